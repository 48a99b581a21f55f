#include "PrintAreasLayout.h"
#include "UnreadablePhoto.h"
#include "catalog/HeldWebPhoto.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/Exporter.h"
#include "layout/PrintToDiskJob.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NumberedFiles.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ProgressSheet.h"
#include "support/FatFileSystem.h"
#include "support/FullFileSystem.h"
#include "support/ImageReadBack.h"
#include "support/LocalHttpServer.h"
#include "support/OddFiles.h"
#include "support/PicturesAtTheBound.h"
#include "support/RetrieverHost.h"
#include "support/ServerProcess.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

const QColor kColors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};

bool close(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString counterText() {
    QFile file(CatalogWindowController::counterFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void setCounter(const QString& value) {
    const QString path = CatalogWindowController::counterFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value.toUtf8());
}

// A catalog window over a document whose master is written by the template
// file code into the templates folder; one photo of its own colour per cell.
class PrintToDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(str(kExportDefaultConfigKey));
        defaults.removeObjectForKey(str(kPtdExportDefaultConfigKey));
        defaults.removeObjectForKey(str(kDefaultTemplateFileNameKey));
        for (int index : {PrefLayoutScaleMode, PrefPrintUseProfile, PrefPrintBypassColorMatching,
                          PrefPrintExternalMatching})
            host.settings.remove(index);
        // The marked photos fill the cells page after page.
        host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
        host.settings[PrefPTDResolution] = 72;
        host.settings[PrefPTDMirroredEnabled] = false;
        QFile::remove(CatalogWindowController::counterFilePath());
        document = std::make_unique<CatalogDocument>();
        controller = new CatalogWindowController;
        controller->setDocument(document.get());
    }
    void TearDown() override {
        delete controller;
        document.reset();
        drainEvents();
        QFile::remove(CatalogWindowController::counterFilePath());
    }

    // The master: a page of `page` points, a photo cell and a print area on
    // each area, and what `more` adds.
    void useTemplate(const char* id, Size page, const QList<Area>& areas,
                     const std::function<void(TemplateDocument&)>& more = {}) {
        QString error;
        ASSERT_TRUE(layOutOnPrintAreas(*document, str(id), page, areas, &error, more))
            << error.toStdString();
    }

    // A job's settings: its files into `out`, numbered by a counter of its own there.
    static PrintToDiskJob::Settings settingsFor(const QString& out, const QString& baseName,
                                                int resolution) {
        PrintToDiskJob::Settings settings;
        settings.folder = std::make_shared<const HeldFolder>(out);
        settings.baseName = baseName;
        settings.resolution = resolution;
        settings.counterPath = QDir(out).filePath(str("counter"));
        return settings;
    }

    // Photos shaped as the cells, each of its own colour, marked as new photos are.
    void addPhotos(int count) {
        addMarkedPhotos(document->fileCatalog(), QList<QColor>(kColors, kColors + count));
        drainEvents();
    }

    // The scripted batch run to its end: what it wrote, as its end tells it;
    // none when it could not start.
    std::optional<QStringList> scripted(const QVariant& resolution, const QVariant& mirror = {},
                                        const QString& base = str("Vyx_Photo")) {
        return batch(folder.path(), base, str("PNG"), QVariant(), resolution, mirror);
    }
    std::optional<QStringList> batch(const QString& path, const QString& base,
                                     const QVariant& format, const QVariant& quality,
                                     const QVariant& resolution, const QVariant& mirror) {
        std::optional<std::optional<QStringList>> ended;
        if (!controller->printBatchToPath(
                path, base, format, quality, resolution, mirror,
                [&](const std::optional<QStringList>& written) { ended = written; }))
            return std::nullopt;
        EXPECT_EVENTUALLY(ended.has_value());
        return ended.value_or(std::nullopt);
    }
    // Until the document's job, started from a sheet, has ended.
    void waitForTheJob() { EXPECT_EVENTUALLY(!document->runningJob()); }

    QStringList filesInFolder() { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }
    // Hidden ones too, whatever they are.
    QStringList everythingInFolder() {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    // The file shows its own photo's colour and no other photo's.
    void expectShowsOnly(const QString& path, int photo) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_TRUE(close(image.pixelColor(image.width() / 2, image.height() / 2), kColors[photo]))
            << path.toStdString();
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                for (int other = 0; other < 6; ++other)
                    if (other != photo && close(image.pixelColor(x, y), kColors[other], 20)) {
                        ADD_FAILURE() << path.toStdString() << " shows photo " << other << " at "
                                      << x << "," << y;
                        return;
                    }
    }

    TestHost host;
    QTemporaryDir folder;
    std::unique_ptr<CatalogDocument> document;
    CatalogWindowController* controller = nullptr;
};

const QList<Area> kTwoAreas{{10, 10, 100, 150}, {130, 10, 100, 150}};

} // namespace

TEST_F(PrintToDisk, EveryAreaWithAPhotoIsOneFileShowingOnlyThatArea) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(4);
    ASSERT_EQ(document->templateMapper()->pageCount(), 2);
    const std::optional<QStringList> written = scripted(72);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QFileInfo((*written)[i]).fileName(),
                  str("Vyx_Photo_%1.png").arg(i + 1, 4, 10, QLatin1Char('0')));
        expectShowsOnly((*written)[i], i);
    }
    EXPECT_EQ(counterText(), str("4"));
    EXPECT_TRUE(controller->batchError().isEmpty());
    // The catalog is back to screen images.
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
}

TEST_F(PrintToDisk, AreasWithoutAPhotoGiveNoFileAndNoNumber) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(3);
    ASSERT_EQ(document->templateMapper()->pageCount(), 2);
    const std::optional<QStringList> written = scripted(72);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 3);
    EXPECT_EQ(filesInFolder().size(), 3);
    EXPECT_EQ(counterText(), str("3"));
    expectShowsOnly(written->last(), 2);
}

TEST_F(PrintToDisk, NumbersFollowTheCounterFile) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    const struct {
        const char* counter;
        const char* name;
        const char* after;
    } cases[] = {
        {"41", "Vyx_Photo_0042.png", "42"},
        {"12344", "Vyx_Photo_12345.png", "12345"},
        {"not a number", "Vyx_Photo_0001.png", "1"},
    };
    for (const auto& c : cases) {
        setCounter(str(c.counter));
        const std::optional<QStringList> written = scripted(72);
        ASSERT_TRUE(written) << c.counter;
        ASSERT_EQ(written->size(), 1);
        EXPECT_EQ(QFileInfo(written->first()).fileName(), str(c.name));
        EXPECT_EQ(counterText(), str(c.after));
    }
}

// A counter that holds no usable number is kept beside itself as damaged, the
// user is told once which file it was, and the numbers start afresh, passing
// over names already taken; something there that is no plain file is refused
// by name, saying what it is, and nothing is written through a link.
TEST_F(PrintToDisk, ADamagedCounterIsSetAsideAndToldOneThatIsNoFileIsRefused) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    controller->setup();
    const QString counter = CatalogWindowController::counterFilePath();
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(str("linked-to"));
    const QString taken = QDir(folder.path()).filePath(str("Vyx_Photo_0001.png"));
    enum class Kind { Damaged, Fresh, Folder, Link, Pipe, Socket };
    const struct {
        const char* name;
        Kind kind;
        QByteArray text;
        // What the refusal calls it.
        const char* called;
    } cases[] = {
        {"text", Kind::Damaged, "forty-one", nullptr},
        {"negative", Kind::Damaged, "-5", nullptr},
        {"2^31-1", Kind::Damaged, "2147483647", nullptr},
        {"2^63-1", Kind::Damaged, "9223372036854775807", nullptr},
        {"empty", Kind::Fresh, "", nullptr},
        {"a directory", Kind::Folder, "", "which is a folder, not a plain file"},
        {"a symbolic link", Kind::Link, "7", "which is a link, not a plain file"},
        {"a FIFO", Kind::Pipe, "", "which is a pipe, not a plain file"},
        {"a socket", Kind::Socket, "", "which is a socket, not a plain file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : everythingInFolder())
            QFile::remove(QDir(folder.path()).filePath(name));
        if (QFileInfo(counter).isDir() && !QFileInfo(counter).isSymLink())
            QDir(counter).removeRecursively();
        QFile::remove(counter);
        QFile::remove(counter + str(".damaged"));
        {
            QFile file(taken);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("another program's");
        }
        if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(counter));
        } else if (c.kind == Kind::Pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(counter).constData(), 0600), 0);
        } else if (c.kind == Kind::Socket) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(counter);
            ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        } else if (c.kind == Kind::Link) {
            QFile file(linked);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
            file.close();
            ASSERT_TRUE(QFile::link(linked, counter));
        } else {
            ASSERT_NO_FATAL_FAILURE(setCounter(QString::fromLatin1(c.text)));
        }
        QStringList alerts;
        ModalAlert::ScopedResponder alert([&](const ModalAlert::Request& request) {
            alerts << request.message;
            return int(ModalAlert::DefaultReturn);
        });
        const std::optional<QStringList> written = scripted(72);
        drainEvents();
        if (c.kind == Kind::Damaged || c.kind == Kind::Fresh) {
            ASSERT_TRUE(written) << controller->batchError().toStdString();
            ASSERT_EQ(written->size(), 2);
            EXPECT_EQ(QFileInfo(written->at(0)).fileName(), str("Vyx_Photo_0002.png"));
            EXPECT_EQ(QFileInfo(written->at(1)).fileName(), str("Vyx_Photo_0003.png"));
            expectShowsOnly(written->at(0), 0);
            expectShowsOnly(written->at(1), 1);
            EXPECT_EQ(counterText(), str("3"));
        } else {
            EXPECT_FALSE(written);
            EXPECT_TRUE(controller->batchError().contains(counter))
                << controller->batchError().toStdString();
            EXPECT_TRUE(controller->batchError().contains(str(c.called)))
                << controller->batchError().toStdString();
            EXPECT_EQ(everythingInFolder(), QStringList{QFileInfo(taken).fileName()});
        }
        QFile copy(counter + str(".damaged"));
        if (c.kind == Kind::Damaged) {
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(alerts.first().startsWith(localizedString(str("Error 97"))));
            EXPECT_TRUE(alerts.first().contains(counter)) << alerts.first().toStdString();
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.text);
        } else {
            EXPECT_EQ(alerts, QStringList());
            EXPECT_FALSE(copy.exists());
        }
        if (c.kind == Kind::Link) {
            EXPECT_TRUE(QFileInfo(counter).isSymLink());
            QFile target(linked);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), c.text);
        }
        QFile kept(taken);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("another program's"));
        QFile::remove(linked);
    }
    if (QFileInfo(counter).isDir() && !QFileInfo(counter).isSymLink())
        QDir(counter).removeRecursively();
}

TEST_F(PrintToDisk, ANameTakenInTheFolderMovesOnAndDotsStayInTheName) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    {
        QFile taken(QDir(folder.path()).filePath(str("Vyx_Photo_0001.png")));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("keep");
    }
    std::optional<QStringList> written = scripted(72);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2);
    EXPECT_EQ(QFileInfo((*written)[0]).fileName(), str("Vyx_Photo_0002.png"));
    EXPECT_EQ(QFileInfo((*written)[1]).fileName(), str("Vyx_Photo_0003.png"));
    QFile taken(QDir(folder.path()).filePath(str("Vyx_Photo_0001.png")));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep"));
    EXPECT_EQ(counterText(), str("3"));

    written = scripted(72, {}, str("trip.2024"));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2);
    EXPECT_EQ(QFileInfo((*written)[0]).fileName(), str("trip.2024_0004.png"));
    EXPECT_EQ(QFileInfo((*written)[1]).fileName(), str("trip.2024_0005.png"));
}

TEST_F(PrintToDisk, TheFilesRecordTheResolutionChosenAcrossAndDown) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    // An area of 100 x 150 points is cut inset by a point on each side.
    const struct {
        int dpi;
        QSize pixels;
    } cases[] = {{72, {98, 148}}, {150, {204, 308}}, {300, {408, 617}}};
    for (const auto& c : cases) {
        const std::optional<QStringList> written = scripted(c.dpi);
        ASSERT_TRUE(written) << c.dpi;
        ASSERT_EQ(written->size(), 1) << c.dpi;
        // Read back by ImageMagick, which shares no code with the writer.
        const QStringList read =
            identify(written->first(), str("%w %h %x %y %U")).simplified().split(u' ');
        ASSERT_EQ(read.size(), 5) << c.dpi;
        EXPECT_EQ(QSize(read[0].toInt(), read[1].toInt()), c.pixels) << c.dpi;
        const double perInch = read[4] == str("PixelsPerCentimeter") ? 2.54 : 1.0;
        EXPECT_NEAR(read[2].toDouble() * perInch, c.dpi, 0.02) << c.dpi;
        EXPECT_NEAR(read[3].toDouble() * perInch, c.dpi, 0.02) << c.dpi;
    }
}

TEST_F(PrintToDisk, AMirroredPageIsCutFromTheMirroredPlace) {
    // A 600-point page at 72 dpi: the area at x = 10 is cut from x = 540 (inset: 541).
    useTemplate("wide", {600, 200}, {{10, 10, 50, 100}, {300, 10, 50, 100}});
    addPhotos(2);
    const std::optional<QStringList> mirrored = scripted(72, true);
    ASSERT_TRUE(mirrored);
    ASSERT_EQ(mirrored->size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QImage image((*mirrored)[i]);
        EXPECT_EQ(image.size(), QSize(48, 98));
        expectShowsOnly((*mirrored)[i], i);
    }
}

TEST_F(PrintToDisk, ALayoutOfOneAreaRunsWithoutASheet) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    ASSERT_TRUE(scripted(72));
    EXPECT_FALSE(controller->progressPanel());
}

TEST_F(PrintToDisk, PagesWithTextsAreDrawnSideBySideEachWithItsText) {
    // A black caption over the foot of each page's photo: every thread copies
    // the page's text, and a copy writes to the text it copies.
    useTemplate("captioned", {120, 170}, {{10, 10, 100, 150}}, [](TemplateDocument& page) {
        for (int line = 0; line < 40; ++line) {
            const TMTextObjectRef caption =
                TMTextObject::newTemplateObjectWithOriginSize({14, 85 + 1.5f * line}, {92, 10});
            caption->setText(str("WWWWWW"));
            page.addObject(caption);
        }
    });
    constexpr int kPages = 96;
    for (int i = 0; i < kPages / 6; ++i)
        addPhotos(6);
    ASSERT_EQ(document->templateMapper()->pageCount(), kPages);
    const std::optional<QStringList> written = scripted(72);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), kPages);
    for (int page = 0; page < kPages; ++page) {
        const QImage image((*written)[page]);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(
            close(image.pixelColor(image.width() / 2, image.height() / 3), kColors[page % 6]))
            << "page " << page + 1;
        int ink = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += close(image.pixelColor(x, y), Qt::black, 60);
        EXPECT_GT(ink, 20) << "page " << page + 1 << " shows no caption";
    }
}

TEST_F(PrintToDisk, CancelStopsTheBatchWhereItIsAndKeepsWhatItWrote) {
    // Page 1 holds two local photos, page 2 a web photo whose server never
    // answers: the batch writes page 1 and then waits on page 2.
    RetrieverHost webHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), server, "/harbour.jpg"));
    ASSERT_EQ(document->templateMapper()->pageCount(), 2);

    std::optional<std::optional<QStringList>> ended;
    ASSERT_TRUE(controller->printBatchToPath(
        folder.path(), str("Vyx_Photo"), str("PNG"), QVariant(), 72, QVariant(),
        [&](const std::optional<QStringList>& written) { ended = written; }));
    ProgressSheet* sheet = controller->progressPanel();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->maximum(), 4);
    EXPECT_EQ(sheet->windowTitle(), localizedString(str("PRINT_DISK")));
    ASSERT_EVENTUALLY(sheet->value() == 2);
    EXPECT_FALSE(ended);
    sheet->cancelButton()->click();
    ASSERT_EVENTUALLY(ended.has_value());
    EXPECT_FALSE(*ended);
    // Nothing else, under no name: no part of the file of the page it waited on.
    EXPECT_EQ(everythingInFolder(),
              (QStringList{str("Vyx_Photo_0001.png"), str("Vyx_Photo_0002.png")}));
    EXPECT_EQ(counterText(), str("2"));
    EXPECT_TRUE(controller->batchError().isEmpty());
    EXPECT_EVENTUALLY(!sheet->isVisible());
}

// The same batch, but a file appears under the next number while the batch
// waits on its second page: it is passed over, never written over.
TEST_F(PrintToDisk, AFileThatAppearsUnderTheNextNumberMeanwhileIsKept) {
    RetrieverHost webHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), server, "/harbour.png"));

    std::optional<std::optional<QStringList>> ended;
    ASSERT_TRUE(controller->printBatchToPath(
        folder.path(), str("Vyx_Photo"), str("PNG"), QVariant(), 72, QVariant(),
        [&](const std::optional<QStringList>& written) { ended = written; }));
    ASSERT_EVENTUALLY(counterText() == str("2"));
    const QString placed = QDir(folder.path()).filePath(str("Vyx_Photo_0003.png"));
    {
        QFile file(placed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another program's");
    }
    QImage harbour(80, 120, QImage::Format_RGB32);
    harbour.fill(kColors[2]);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && harbour.save(&buffer, "PNG"));
    LocalHttpServer::Reply answer;
    answer.contentType = "image/png";
    answer.body = png;
    server.setReply("/harbour.png", answer);
    ASSERT_EVENTUALLY(ended.has_value());
    ASSERT_TRUE(*ended) << controller->batchError().toStdString();
    const QStringList& written = **ended;
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(QFileInfo(written.last()).fileName(), str("Vyx_Photo_0004.png"));
    expectShowsOnly(written.last(), 2);
    QFile kept(placed);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("another program's"));
    EXPECT_EQ(counterText(), str("4"));
}

// Two catalogs print to disk into one folder at once, twenty times: every file
// is there once, whole, under a number of its own, and the running number is
// their sum. Into two folders at once they take disjoint numbers.
TEST_F(PrintToDisk, TwoCatalogsAtOnceShareTheRunningNumber) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(6);
    // The window goes before its document.
    const auto secondDocument = std::make_unique<CatalogDocument>();
    CatalogDocument& second = *secondDocument;
    const auto secondController = std::make_unique<CatalogWindowController>();
    CatalogWindowController* secondWindow = secondController.get();
    secondWindow->setDocument(&second);
    second.setTemplateMapper(
        std::make_shared<TemplateMapper>(document->masterTemplate(), second.sharedFileCatalog()));
    for (int i = 0; i < 5; ++i) {
        QImage picture(80, 120, QImage::Format_RGB32);
        picture.fill(kColors[i]);
        second.fileCatalog().addImageEntry(Image(picture));
        second.fileCatalog().setMarkerAtIndexTo(i, true);
    }
    drainEvents();
    // Both at once, each to its folder; what each wrote, in order.
    const auto together = [&](const QString& first, const QString& other) {
        std::optional<std::optional<QStringList>> ends[2];
        CatalogWindowController* windows[2] = {controller, secondWindow};
        const QString folders[2] = {first, other};
        for (int w = 0; w < 2; ++w)
            EXPECT_TRUE(windows[w]->printBatchToPath(
                folders[w], str("Vyx_Photo"), str("PNG"), QVariant(), 72, QVariant(),
                [&ends, w](const std::optional<QStringList>& written) { ends[w] = written; }));
        EXPECT_EVENTUALLY(ends[0].has_value() && ends[1].has_value());
        QList<QStringList> written;
        for (const auto& end : ends)
            written.append(end && *end ? **end : QStringList());
        return written;
    };

    constexpr int kRounds = 20;
    QSet<QString> names;
    for (int round = 0; round < kRounds; ++round) {
        const QList<QStringList> written = together(folder.path(), folder.path());
        ASSERT_EQ(written[0].size(), 6) << round;
        ASSERT_EQ(written[1].size(), 5) << round;
        for (const QStringList& files : written)
            for (const QString& path : files) {
                EXPECT_FALSE(names.contains(path)) << path.toStdString();
                names.insert(path);
            }
    }
    const QStringList all = everythingInFolder();
    EXPECT_EQ(all.size(), kRounds * 11);
    for (const QString& name : all) {
        const QString path = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(names.contains(path)) << name.toStdString();
        QImageReader reader(path);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), QSize(98, 148))
            << name.toStdString() << " " << reader.errorString().toStdString();
    }
    EXPECT_EQ(counterText(), QString::number(kRounds * 11));

    QTemporaryDir otherFolder;
    const QList<QStringList> apart = together(folder.path(), otherFolder.path());
    QList<int> numbers;
    for (const QStringList& files : apart)
        for (const QString& path : files)
            numbers << QFileInfo(path).completeBaseName().section(u'_', -1).toInt();
    std::sort(numbers.begin(), numbers.end());
    QList<int> expected;
    for (int n = kRounds * 11 + 1; n <= kRounds * 11 + 11; ++n)
        expected << n;
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(counterText(), QString::number(kRounds * 11 + 11));
}

// A write the system refuses part way (a full disk, or over the file size
// limit, whose signal is ignored as the application does) stops the batch with
// the reason, and leaves nothing of that file in the folder under any name.
TEST_F(PrintToDisk, AFailedWriteLeavesNoFileAndNoTemporary) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    int number = 0;
    EXPECT_TRUE(inEachFullFileSystem(256 * 1024, [&](FullFileSystem& full) {
        const QString out = full.filePath(str("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        // 408 x 617 pixels of BMP: about 750 KB.
        const std::optional<QStringList> written =
            batch(out, str("Vyx_Photo"), str("BMP"), QVariant(), 300, QVariant());
        ++number;
        EXPECT_FALSE(written);
        const QString path =
            QDir(out).filePath(str("Vyx_Photo_%1.bmp").arg(number, 4, 10, QLatin1Char('0')));
        EXPECT_TRUE(controller->batchError().contains(path))
            << controller->batchError().toStdString();
        const char* reason =
            full.kind() == FullFileSystem::Kind::Tmpfs ? "Error code: -34" : "Error code: -1310";
        EXPECT_TRUE(controller->batchError().contains(localizedString(str(reason))))
            << controller->batchError().toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(counterText(), QString::number(number));
    }));
}

// A folder that cannot be opened as it is chosen is refused at once, naming
// it, before a number is taken; a file that cannot be written stops the batch
// and spends its number, the second area never tried.
TEST_F(PrintToDisk, AFailedWriteStopsTheBatchIsReportedAndNotListed) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    const QString notAFolder = QDir(folder.path()).filePath(str("plain"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString out = QDir(folder.path()).filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const struct {
        const char* what;
        QString folder;
        QString baseName;
        QString counter;
    } cases[] = {
        {"a file where the folder should be", notAFolder, str("Vyx_Photo"), QString()},
        {"names too long for the folder", out, QString(250, u'n'), str("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(CatalogWindowController::counterFilePath());
        const std::optional<QStringList> written =
            batch(c.folder, c.baseName, str("PNG"), QVariant(), 72, QVariant());
        EXPECT_FALSE(written);
        EXPECT_TRUE(controller->batchError().contains(c.folder))
            << controller->batchError().toStdString();
        EXPECT_EQ(counterText(), c.counter);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

TEST_F(PrintToDisk, UnusableResolutionsAreRefusedBeforeTheBatch) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    for (int resolution : {0, -72, 2000000}) {
        EXPECT_FALSE(scripted(resolution)) << resolution;
        EXPECT_FALSE(controller->batchError().isEmpty()) << resolution;
    }
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CatalogWindowController::counterFilePath()));
}

TEST_F(PrintToDisk, TheScriptedEntryDefaultsTo72DpiAndTheExportDefaultFormat) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    const std::optional<QStringList> written =
        batch(folder.path(), str("Vyx_Photo"), {}, {}, {}, {});
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1);
    EXPECT_EQ(QFileInfo(written->first()).suffix(), str("jpg"));
    EXPECT_EQ(QImageReader(written->first()).size(), QSize(98, 148));
    EXPECT_FALSE(controller->workingExporter());
    // Nothing reaches the document.
    EXPECT_EQ(document->ptdResolution(), 72);
}

TEST_F(PrintToDisk, EveryFormatIsWrittenOpaqueAndReadsBackCleanly) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    for (const bool thumbnail : {true, false}) {
        // The user's export default: profile and EXIF on, the thumbnail as the case says.
        Exporter defaults;
        defaults.setCreatesThumbnail(thumbnail);
        defaults.makeDefault();
        for (const char* format : {"JPEG", "PNG", "TIFF", "BMP"}) {
            const std::optional<QStringList> written =
                batch(folder.path(), str("Vyx_Photo"), str(format), QVariant(), 150, QVariant());
            ASSERT_TRUE(written) << format;
            ASSERT_EQ(written->size(), 2) << format;
            for (const QString& path : *written) {
                EXPECT_EQ(readBackProblems(path).join(u'\n').toStdString(), "")
                    << format << " thumbnail " << thumbnail;
                // A printed page is opaque: colour channels only.
                EXPECT_EQ(identify(path, str("%[channels] %A|")).section(u'|', 0, 0).toStdString(),
                          "srgb False")
                    << format << " thumbnail " << thumbnail;
            }
            if (str(format) == str("TIFF")) {
                const QString info =
                    QString::fromUtf8(runTool(str("tiffinfo"), {written->first()}).output);
                const QString picture = info.section(str("=== TIFF directory 1"), 0, 0);
                EXPECT_TRUE(picture.contains(str("Samples/Pixel: 3"))) << info.toStdString();
                EXPECT_FALSE(picture.contains(str("Extra Samples"))) << info.toStdString();
            }
        }
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
}

TEST_F(PrintToDisk, AnAreaOverThePageEdgeShowsPaperBeyondIt) {
    // The page ends 40 points into the area.
    useTemplate("edge", {240, 200}, {{200, 10, 100, 150}});
    addPhotos(1);
    const std::optional<QStringList> written = scripted(72);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 1);
    const QImage image(written->first());
    ASSERT_EQ(image.size(), QSize(98, 148));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_TRUE(close(image.pixelColor(20, 74), kColors[0]));
    for (const int x : {45, 97})
        EXPECT_EQ(image.pixelColor(x, 74), QColor(Qt::white)) << x;
}

TEST_F(PrintToDisk, TheSheetRunsTheBatchAndStoresTheChoicesUndoably) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    drainEvents();
    document->undoManager()->removeAllActions();
    // Settings as stored: the make-default button starts disabled.
    UserDefaults::standardUserDefaults().setObjectForKey(Exporter().encodeInDictionary(),
                                                         str(kPtdExportDefaultConfigKey));
    bool asked = false;
    ModalAlert::ScopedPanelResponder answer([&](const ModalAlert::PanelRequest& request) {
        asked = true;
        EXPECT_TRUE(request.chooseDirectories);
        EXPECT_EQ(request.accessory, controller->ptdAccessoryView());
        EXPECT_EQ(controller->ptdFileFormatsPopup()->currentText(), str("JPEG"));
        EXPECT_FALSE(controller->ptdMakeDefaultButton()->isEnabled());
        QComboBox* formats = controller->ptdFileFormatsPopup();
        formats->setCurrentIndex(formats->findText(str("PNG")));
        Q_EMIT formats->activated(formats->currentIndex());
        QComboBox* resolutions = controller->ptdResolutionPopup();
        resolutions->setCurrentIndex(resolutions->findData(150));
        Q_EMIT resolutions->activated(resolutions->currentIndex());
        controller->ptdMirrorEnabledSwitch()->click();
        EXPECT_TRUE(controller->ptdMakeDefaultButton()->isEnabled());
        return QStringList{folder.path()};
    });
    controller->printToDisk();
    drainEvents();
    ASSERT_TRUE(asked);
    waitForTheJob();
    EXPECT_EQ(filesInFolder(), (QStringList{str("Vyx_Photo_0001.png"), str("Vyx_Photo_0002.png")}));
    EXPECT_EQ(QImageReader(QDir(folder.path()).filePath(str("Vyx_Photo_0001.png"))).size(),
              QSize(204, 308));
    EXPECT_FALSE(controller->workingExporter());
    EXPECT_EQ(document->ptdResolution(), 150);
    EXPECT_TRUE(document->ptdMirrorImage());
    EXPECT_EQ(document->ptdExporter().activeExporterName(), str("PNG"));
    UndoManager* undo = document->undoManager();
    EXPECT_EQ(undo->undoActionName(), localizedString(str("PTD_SETTING")));
    drainEvents();
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(document->ptdResolution(), 72);
    EXPECT_FALSE(document->ptdMirrorImage());
    // The exporter is not part of the undo.
    EXPECT_EQ(document->ptdExporter().activeExporterName(), str("PNG"));
}

TEST_F(PrintToDisk, AFailedWriteFromTheSheetIsShownToTheUser) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    const QString notAFolder = QDir(folder.path()).filePath(str("plain"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ModalAlert::ScopedPanelResponder answer(
        [&](const ModalAlert::PanelRequest&) { return QStringList{notAFolder}; });
    QStringList alerts;
    ModalAlert::ScopedResponder alert([&](const ModalAlert::Request& request) {
        alerts << request.message;
        return int(ModalAlert::DefaultReturn);
    });
    controller->printToDisk();
    drainEvents();
    waitForTheJob();
    ASSERT_EQ_EVENTUALLY(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(notAFolder)) << alerts.first().toStdString();
    // Refused as it was chosen, before a number was taken.
    EXPECT_EQ(counterText(), QString());
}

// A photo whose picture cannot be read at full size, or whose file has gone,
// is left out, and the print to disk says so, naming it with why: a script
// hears it as the batch's error, the user in a sheet. The area that held only
// that photo gives no file; the other photo's is written. Once a missing
// file is back, the photo is printed again.
TEST_F(PrintToDisk, APhotoThatCannotBeReadOrIsMissingIsLeftOutAndNamed) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(1);
    const struct {
        LeftOut how;
        const char* why; // said of it; null: the decoder's words
    } cases[] = {{LeftOut::Unreadable, nullptr}, {LeftOut::Missing, "its file can't be found"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.how));
        const QString leftOut = addLeftOutPhoto(document->fileCatalog(), folder.path(), c.how);
        const QString out = QDir(folder.path()).filePath(str("out-%1").arg(int(c.how)));
        ASSERT_TRUE(QDir().mkpath(out));
        const auto written = [&] { return QDir(out).entryList(QDir::Files, QDir::Name); };

        EXPECT_EQ(batch(out, str("Vyx_Photo"), str("PNG"), {}, 72, {}), std::nullopt);
        EXPECT_TRUE(controller->batchError().contains(leftOut))
            << controller->batchError().toStdString();
        if (c.why) {
            EXPECT_TRUE(controller->batchError().contains(str(c.why)))
                << controller->batchError().toStdString();
        }
        ASSERT_EQ(written().size(), 1);
        expectShowsOnly(QDir(out).filePath(written().first()), 0);

        QList<ModalAlert::Request> alerts;
        ModalAlert::ScopedResponder alert([&](const ModalAlert::Request& request) {
            alerts << request;
            return int(ModalAlert::DefaultReturn);
        });
        ModalAlert::ScopedPanelResponder answer(
            [&](const ModalAlert::PanelRequest&) { return QStringList{out}; });
        controller->printToDisk();
        drainEvents();
        waitForTheJob();
        ASSERT_EQ_EVENTUALLY(alerts.size(), 1);
        EXPECT_EQ(alerts.first().title, localizedString(str("PTD_LEFT_OUT")));
        EXPECT_TRUE(alerts.first().message.contains(leftOut))
            << alerts.first().message.toStdString();
        // One more file, of the other photo, in the document's own format.
        EXPECT_EQ(written().size(), 2);
        document->fileCatalog().removeEntryAtIndex(1);
        drainEvents();
    }
}

// A missing photo's file put back prints again at once, before any change
// test has found it, as while the alert that it was missing is still up.
TEST_F(PrintToDisk, AMissingPhotoPrintsAgainOnceItsFileIsBack) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(1);
    const QString path = addMissingPhoto(document->fileCatalog(), folder.path());
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(path, "PNG"));
    const QString out = QDir(folder.path()).filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const std::optional<QStringList> written = batch(out, str("Vyx_Photo"), str("PNG"), {}, 72, {});
    ASSERT_TRUE(written) << controller->batchError().toStdString();
    ASSERT_EQ(written->size(), 2);
    const QImage back(written->at(1));
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(close(back.pixelColor(back.width() / 2, back.height() / 2), Qt::darkGreen));
}

// A photo from the web whose server has no picture for it is left out,
// named with why, as a photo whose file has gone is; no page shows the
// picture that stands in for it on screen.
TEST_F(PrintToDisk, AWebPhotoThatCannotBeFetchedIsLeftOutAndNamed) {
    RetrieverHost webHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(1);
    LocalHttpServer::Reply none;
    none.status = 404;
    server.setReply("/harbour.png", none);
    document->fileCatalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/harbour.png"))));
    document->fileCatalog().setMarkerAtIndexTo(1, true);
    drainEvents();
    EXPECT_EQ(scripted(72), std::nullopt);
    EXPECT_TRUE(controller->batchError().contains(str("harbour.png")))
        << controller->batchError().toStdString();
    EXPECT_TRUE(controller->batchError().contains(str("its picture could not be fetched")))
        << controller->batchError().toStdString();
    ASSERT_EQ(filesInFolder(), QStringList{str("Vyx_Photo_0001.png")});
    expectShowsOnly(QDir(folder.path()).filePath(filesInFolder().first()), 0);
}

TEST_F(PrintToDisk, TheFolderSheetShowsTheAccessoryEachTime) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    controller->window()->show();
    for (int run = 0; run < 2; ++run) {
        controller->printToDisk();
        drainEvents();
        auto* sheet = controller->window()->findChild<QFileDialog*>();
        ASSERT_TRUE(sheet) << run;
        EXPECT_EQ(sheet->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(controller->ptdAccessoryView()->parentWidget(), sheet);
        EXPECT_TRUE(controller->ptdAccessoryView()->isVisible()) << run;
        sheet->reject();
        drainEvents();
        EXPECT_FALSE(controller->ptdAccessoryView()->parentWidget());
        EXPECT_FALSE(controller->workingExporter());
    }
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(PrintToDisk, ACancelledSheetWritesNothing) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    ModalAlert::ScopedPanelResponder answer([&](const ModalAlert::PanelRequest&) {
        controller->ptdMirrorEnabledSwitch()->click();
        return QStringList();
    });
    controller->printToDisk();
    drainEvents();
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_FALSE(document->ptdMirrorImage());
    EXPECT_FALSE(controller->workingExporter());
}

TEST_F(PrintToDisk, MakeDefaultStoresTheChoicesAndIsThenDisabled) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    addPhotos(1);
    ModalAlert::ScopedPanelResponder answer([&](const ModalAlert::PanelRequest&) {
        QComboBox* resolutions = controller->ptdResolutionPopup();
        resolutions->setCurrentIndex(resolutions->findData(300));
        Q_EMIT resolutions->activated(resolutions->currentIndex());
        EXPECT_TRUE(controller->ptdMakeDefaultButton()->isEnabled());
        controller->ptdMakeDefaultButton()->click();
        EXPECT_FALSE(controller->ptdMakeDefaultButton()->isEnabled());
        return QStringList();
    });
    controller->printToDisk();
    drainEvents();
    EXPECT_EQ(host.settings.value(PrefPTDResolution).toInt(), 300);
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .dictionaryForKey(str(kPtdExportDefaultConfigKey))
                     .isEmpty());
}

TEST_F(PrintToDisk, PhotoFilesThroughCatalogAndTemplateToNumberedJpegs) {
    // Camera files with EXIF data and a profile of their own.
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    for (int i = 0; i < 3; ++i) {
        const QString path = writeImage(photos.filePath(str("photo%1.jpg").arg(i)),
                                        solidImage(400, 600, colors[i]), "jpeg");
        ASSERT_TRUE(addExif(path, str("Maker"), solidImage(60, 90, Qt::gray)));
        ASSERT_TRUE(embedProfile(path, adobeRGBProfile()));
        ASSERT_TRUE(document->fileCatalog().addFileEntry(path));
        document->fileCatalog().setMarkerAtIndexTo(document->fileCatalog().fileCount() - 1, true);
    }
    drainEvents();
    useTemplate("cards", {240, 200}, kTwoAreas);
    // The user's export default embeds a profile and an EXIF thumbnail.
    {
        Exporter defaults;
        defaults.setActiveExporter(str("JPEG"));
        defaults.setUsesColorSync(true);
        defaults.setCreatesThumbnail(true);
        defaults.setCreatesEXIF(true);
        defaults.makeDefault();
    }
    setCounter(str("7"));

    const std::optional<QStringList> written = batch(folder.path(), str("Vyx_Photo"), QVariant(),
                                                     QVariant(768), QVariant(150), QVariant());
    ASSERT_TRUE(written) << controller->batchError().toStdString();
    ASSERT_EQ(*written, (QStringList{QDir(folder.path()).filePath(str("Vyx_Photo_0008.jpg")),
                                     QDir(folder.path()).filePath(str("Vyx_Photo_0009.jpg")),
                                     QDir(folder.path()).filePath(str("Vyx_Photo_0010.jpg"))}));
    EXPECT_EQ(counterText(), str("10"));
    for (int i = 0; i < 3; ++i) {
        const QString& path = (*written)[i];
        const QImage image(path);
        // (100 - 2) x 150 / 72 by (150 - 2) x 150 / 72.
        ASSERT_EQ(image.size(), QSize(204, 308)) << i;
        // Full-size photos, each in its own file.
        const QColor middle = image.pixelColor(102, 154);
        const int channels[] = {middle.red(), middle.blue(), middle.green()};
        EXPECT_GT(channels[i], 150) << i;
        for (int other = 0; other < 3; ++other) {
            if (other != i) {
                EXPECT_LT(channels[other], 100) << i;
            }
        }
        const MetadataReadBack embedded = readMetadataBack(path);
        EXPECT_GE(embedded.profile.size(), 128) << i;
        EXPECT_EQ(embedded.profile.mid(36, 4), QByteArray("acsp")) << i;
        ASSERT_TRUE(embedded.thumbnail.isValid()) << i;
        EXPECT_LE(std::max(embedded.thumbnail.width(), embedded.thumbnail.height()), 96) << i;
        EXPECT_EQ(embedded.thumbnail.height(), 96) << i;
    }
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
}

// Each page's cell is drawn into the last page's pixels: a photo that leaves
// part of its cell empty must show the page there, not the photo before it.
TEST_F(PrintToDisk, APhotoThatLeavesPartOfItsCellEmptyShowsNothingOfThePageBefore) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    document->setPrintScaleMode(ScalingModeFit);
    for (const QSize size : {QSize(80, 120), QSize(120, 40)}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(document->fileCatalog().fileCount() == 0 ? Qt::red : Qt::green);
        document->fileCatalog().addImageEntry(Image(picture));
        document->fileCatalog().setMarkerAtIndexTo(document->fileCatalog().fileCount() - 1, true);
    }
    drainEvents();
    ASSERT_EQ(document->templateMapper()->pageCount(), 2);
    const std::optional<QStringList> written = scripted(144);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2);
    const QImage first((*written)[0]);
    EXPECT_TRUE(close(first.pixelColor(first.width() / 2, 10), Qt::red));
    const QImage second((*written)[1]);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(close(second.pixelColor(second.width() / 2, second.height() / 2), Qt::green));
    // Above and below the wide photo: the white page.
    for (const int y : {10, second.height() - 10})
        EXPECT_EQ(second.pixelColor(second.width() / 2, y), QColor(Qt::white)) << y;
}

// A job whose pages do not fit its pixel budget beside each other runs them
// one at a time and writes what it writes with room for all.
TEST_F(PrintToDisk, ASmallPixelBudgetWritesTheSameFilesOnePageAtATime) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    for (int i = 0; i < 4; ++i)
        addPhotos(4);
    const int pages = document->templateMapper()->pageCount();
    ASSERT_EQ(pages, 8);
    Exporter exporter;
    exporter.setActiveExporter(str("PNG"));
    // At 400 dpi a page and a cell are large pictures, which the budget counts.
    int atOnce = 0;
    const auto run = [&](qsizetype budget, const QString& name) {
        const QString out = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(out));
        PrintToDiskJob job(*document->templateMapper(), document->fileCatalog(), exporter,
                           settingsFor(out, name, 400));
        job.setThreadCount(4);
        job.setPixelBudget(budget);
        job.start();
        EXPECT_EVENTUALLY(!job.isRunning());
        EXPECT_TRUE(job.error().isEmpty()) << job.error().toStdString();
        QList<QByteArray> files;
        for (const QString& path : job.writtenPaths()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files.append(file.readAll());
        }
        atOnce = job.mostItemsAtOnce();
        return files;
    };
    const QList<QByteArray> roomy = run(0, str("roomy"));
    const QList<QByteArray> tight = run(1, str("tight"));
    ASSERT_EQ(roomy.size(), 2 * pages);
    EXPECT_EQ(tight, roomy);
    EXPECT_EQ(atOnce, 1);
}

// Large photos, each of a kind another decoder reads (libtiff, Qt's PNG
// reader, our BMP and Targa readers) and of its own size, so that no page's
// world serves the next, on small pages, so that all pages start at once:
// printed on four threads within a budget that holds one such page at a
// time, and within one smaller than any of them. The budget's own count stays
// within the budget, or within one page where the budget is smaller, and what
// the process holds within that count: a decode that did not wait for room,
// a world kept from the page before, or a reader that held a picture of its
// own beside the page's would go past one or the other.
TEST_F(PrintToDisk, PhotosLargerThanTheBudgetPrintWithinIt) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    QTemporaryDir photos;
    const auto picture = [](QSize size, const QColor& colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const auto save = [&](const QImage& image, const char* name, const char* format) {
        const QString path = photos.filePath(str(name));
        EXPECT_TRUE(image.save(path, format)) << name;
        return path;
    };
    const QString targa = photos.filePath(str("runs.tga"));
    {
        QFile file(targa);
        const QByteArray bytes = runLengthTarga(QSize(3600, 3000));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const QStringList paths = {
        save(picture(QSize(4000, 3000), Qt::red), "photo.tif", "tiff"),
        save(picture(QSize(3000, 4000), Qt::green), "photo.png", "png"),
        save(picture(QSize(3800, 3000), Qt::blue), "photo.bmp", "bmp"),
        targa,
    };
    VQFileCatalog& catalog = document->fileCatalog();
    for (const QString& path : paths) {
        catalog.addFileEntry(path);
        catalog.setMarkerAtIndexTo(catalog.fileCount() - 1, true);
    }
    drainEvents();
    ASSERT_EQ(document->templateMapper()->pageCount(), 4);
    // What one page holds at most: its pixels and a photo drawn into its
    // cell, and its photo's decode (its picture, its file and its decoder's
    // working room). A page that asked for more than that beside others
    // would go beyond the budget.
    constexpr int kDpi = 300;
    constexpr qint64 kMiB = qint64(1) << 20;
    constexpr qint64 kPageBytes = qint64(120 * kDpi / 72) * (170 * kDpi / 72) * 4;
    qint64 onePage = 0;
    for (int i = 0; i < 4; ++i) {
        catalog.getFileAttributeAtIndex(kCatalogAttrImageSize, i);
        onePage = std::max(onePage, 2 * kPageBytes + catalog.fullDecodeRoomAt(i).bytes);
    }
    ASSERT_GT(onePage, 2 * kPageBytes + qint64(3800) * 3000 * 4);
    // What no budget counts: the parts of pages encoded, and their files.
    constexpr qint64 kBeside = 16 * kMiB;
    Exporter exporter;
    exporter.setActiveExporter(str("JPEG"));
    const auto print = [&](qsizetype budget, const QString& name) {
        const QString out = QDir(folder.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(out));
        PrintToDiskJob job(*document->templateMapper(), catalog, exporter,
                           settingsFor(out, name, kDpi));
        job.setThreadCount(4);
        job.setPixelBudget(budget);
        const OddFiles::PeakMemory peak;
        job.start();
        job.wait();
        EXPECT_EVENTUALLY(!job.isRunning());
        EXPECT_TRUE(job.error().isEmpty()) << job.error().toStdString();
        EXPECT_EQ(job.writtenPaths().size(), 4);
        return std::pair{job.peakPixelBytes(), peak.growth()};
    };
    // The decoders' libraries are loaded first: their code is not what a page holds.
    print(0, str("first"));
    const struct {
        const char* what;
        qsizetype budget;
    } budgets[] = {{"room for one page", qsizetype(onePage * 5 / 4)},
                   {"smaller than a photo", qsizetype(onePage / 4)}};
    for (const auto& b : budgets) {
        SCOPED_TRACE(b.what);
        const auto [counted, held] = print(b.budget, str(b.what).replace(u' ', u'-'));
        EXPECT_LE(counted, std::max<qint64>(b.budget, onePage));
        EXPECT_LE(held, counted + kBeside);
    }
}

// Escape during the decode of a photo at the bound is answered at once: the
// decoders look at the job's cancel between their rows (libjpeg, which makes
// up the rows of a file that reads no more, between its bands), and the job ends
// having written no more of the photo's page than it had, nor any file. A
// decode that went on to its end would fill the page's gigabyte.
TEST_F(PrintToDisk, EscapeDuringTheDecodeOfAPhotoAtTheBoundStopsItAtOnce) {
    useTemplate("one-area", {120, 170}, {{10, 10, 100, 150}});
    QTemporaryDir photos;
    const struct {
        const char* what;
        const char* name;
        bool (*write)(const QString&);
    } kinds[] = {
        {"a BigTIFF through libtiff", "bound.tif", writeSmoothBigTiffAtTheBound},
        {"a CMYK JPEG through libjpeg and its profile", "bound.jpg", writeCmykJpegAtTheBound},
        {"a run-length Targa through our reader", "bound.tga", writeRunLengthTargaAtTheBound},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QString path = photos.filePath(str(kind.name));
        ASSERT_TRUE(kind.write(path));
        VQFileCatalog& catalog = document->fileCatalog();
        while (catalog.fileCount() > 0)
            catalog.removeEntryAtIndex(0);
        catalog.addFileEntry(path);
        catalog.setMarkerAtIndexTo(0, true);
        drainEvents();
        ASSERT_EQ(document->templateMapper()->pageCount(), 1);
        Exporter exporter;
        exporter.setActiveExporter(str("PNG"));
        PrintToDiskJob job(*document->templateMapper(), catalog, exporter,
                           settingsFor(folder.path(), str("bound"), 72));
        const OddFiles::PeakMemory peak;
        const qint64 start = OddFiles::statusBytes("VmRSS:");
        job.start();
        // The photo's rows are being decoded into its page's world.
        constexpr qint64 kDecoding = qint64(64) << 20;
        ASSERT_TRUE(waitFor([&] { return OddFiles::statusBytes("VmRSS:") - start > kDecoding; }));
        job.cancel();
        job.wait();
        EXPECT_LT(peak.growth(), qint64(384) << 20);
        EXPECT_EVENTUALLY(!job.isRunning());
        EXPECT_TRUE(job.writtenPaths().isEmpty());
        EXPECT_TRUE(job.error().isEmpty()) << job.error().toStdString();
    }
}

// A memory card as a camera user picks it: its root, and a folder in it. The
// card's FAT has no unnamed files, no links and no rename that refuses to
// replace; every file is whole, and nothing is left in the folder or beside it.
TEST_F(PrintToDisk, OntoAFatCardItsRootAndAFolderInItGetWholeFilesAndNothingElse) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(3);
    const QString inFolder = QDir(card.root()).filePath(str("photos"));
    const struct {
        QString folder;
        int first;
    } cases[] = {{card.root(), 1}, {inFolder, 4}};
    ASSERT_TRUE(QDir().mkpath(inFolder));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const std::optional<QStringList> written =
            batch(c.folder, str("Vyx_Photo"), str("JPEG"), QVariant(), 72, QVariant());
        ASSERT_TRUE(written) << controller->batchError().toStdString();
        ASSERT_EQ(written->size(), 3);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << str("Vyx_Photo_%1.jpg").arg(c.first + i, 4, 10, QLatin1Char('0'));
            EXPECT_EQ(written->at(i), QDir(c.folder).filePath(names.last()));
            EXPECT_EQ(readBackProblems(written->at(i)).join(u'\n').toStdString(), "");
        }
        if (c.folder == card.root())
            names << str("photos");
        EXPECT_EQ(
            QDir(c.folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name)
                .join(u' ')
                .toStdString(),
            names.join(u' ').toStdString());
    }
    EXPECT_EQ(QDir(card.outside())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                  .join(u' ')
                  .toStdString(),
              "card card.img fusefat.log");
}

// The program killed at random moments of print to disk onto a card, twenty
// times, as the system kills it (out of memory, a session that ends): every
// file the folder shows is whole, nothing is ever beside the folder, and what
// the kills left hidden in it goes with the next print to disk, but for the
// markers of makers that cannot be told.
TEST_F(PrintToDisk, KilledAtRandomMomentsOntoAFatCardItLeavesNoDamagedFile) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    constexpr int kPages = 6;
    constexpr int kKills = 20;
    const QString counter = QDir(folder.path()).filePath(str("counter"));
    const QString out = QDir(card.root()).filePath(str("photos"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Runs the probe into `where` to its end, or kills it `killAfter` ms
    // after its job starts: the ms from the start to the end, or none when it
    // was killed.
    const auto print = [&](const QString& where, const QString& numbers,
                           std::optional<int> killAfter) -> std::optional<qint64> {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(str(PRINT_TO_DISK_PROBE_PATH), {where, numbers, QString::number(kPages)});
        EXPECT_EQ(firstLine(probe), QByteArray("started"));
        QElapsedTimer timer;
        timer.start();
        const bool ended = probe.waitForFinished(killAfter.value_or(RunNote::msUntilWaitsEnd()));
        if (!ended && killAfter) {
            ::kill(pid_t(probe.processId()), SIGKILL);
            probe.waitForFinished();
            return std::nullopt;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        return timer.elapsed();
    };
    const auto visibleFiles = [](const QString& where) {
        return QDir(where).entryList(QDir::Files | QDir::System, QDir::Name);
    };

    // A whole print onto the local disk: the files every print makes, read
    // back by the image tools.
    const QString reference = QDir(folder.path()).filePath(str("reference"));
    ASSERT_TRUE(QDir().mkpath(reference));
    print(reference, counter + str("-reference"), std::nullopt);
    QSet<QByteArray> whole;
    for (const QString& name : visibleFiles(reference)) {
        const QString path = QDir(reference).filePath(name);
        EXPECT_EQ(readBackProblems(path).join(u'\n').toStdString(), "") << name.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole.insert(file.readAll());
    }
    ASSERT_EQ(whole.size(), 2 * kPages);

    // Each visible file in the folder is one of those, and nothing is beside
    // the folder. The files go once seen, as from a card that is emptied: the
    // card's driver makes a file slowly in a folder of many.
    const auto expectNothingDamaged = [&] {
        for (const QString& name : visibleFiles(out)) {
            QFile file(QDir(out).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(whole.contains(file.readAll())) << name.toStdString() << " is damaged";
            file.remove();
        }
        EXPECT_EQ(QDir(card.root())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .join(u' ')
                      .toStdString(),
                  "photos");
    };

    // A kill comes within the time the last whole print took; one that came
    // after the print's end does not count, and teaches how long a print
    // takes now, as the machine's load changes.
    const auto span = [](qint64 ms) { return int(std::max<qint64>(ms, 20)); };
    int within = span(print(out, counter, std::nullopt).value_or(0));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    int killed = 0;
    for (int tries = 0; killed < kKills; ++tries) {
        ASSERT_LT(tries, 10 * kKills) << "the prints ended before the kills: killed " << killed
                                      << ", a print took " << within << " ms";
        if (const std::optional<qint64> took = print(out, counter, random.bounded(within)))
            within = span(*took);
        else
            ++killed;
        ASSERT_NO_FATAL_FAILURE(expectNothingDamaged());
    }
    print(out, counter, std::nullopt);
    expectNothingDamaged();
    // A name's marker that a kill left empty, as it was being made, tells no
    // maker: it stays until it is a day old, and costs a number, never a file.
    QStringList left;
    for (const QString& name :
         QDir(out).entryList({str(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!name.startsWith(str(NumberedFiles::kMarkerPrefix)) ||
            QFileInfo(QDir(out).filePath(name)).size() != 0)
            left << name;
    EXPECT_EQ(left.join(u' ').toStdString(), "") << "left by the kills";
}

namespace {

// Everything in a folder, hidden files too.
QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A card pulled while print to disk writes onto it, as a user pulls it: the
// card unmounted and its mount point left, an empty folder of the disk. The
// job stops with an error naming the folder, not one page lands in the mount
// point, and the card, put back, holds the pages written before the pull,
// whole, and nothing hidden. Pulled by a gate of the writer while a file is
// written and between two files.
TEST_F(PrintToDisk, APulledCardStopsTheJobAndNoPageLandsAnywhereElse) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(6);
    const struct {
        const char* what;
        HeldFolder::Step step;
        int file;
    } cases[] = {
        {"while the third file is written", HeldFolder::Step::Written, 3},
        {"after the second file", HeldFolder::Step::Named, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        for (const QString& name : everythingIn(card.root()))
            ASSERT_TRUE(QFile::remove(QDir(card.root()).filePath(name)));
        int reached = 0;
        bool pulled = false;
        const HeldFolder::Gate previous = HeldFolder::setGate([&](HeldFolder::Step step) {
            if (step == c.step && ++reached == c.file)
                pulled = card.pull();
        });
        const std::optional<QStringList> written =
            batch(card.root(), str("Vyx_Photo"), str("JPEG"), QVariant(), 72, QVariant());
        HeldFolder::setGate(previous);
        ASSERT_TRUE(pulled);
        EXPECT_FALSE(written);
        EXPECT_TRUE(controller->batchError().contains(card.root()))
            << controller->batchError().toStdString();
        EXPECT_EQ(everythingIn(card.root()).join(u' ').toStdString(), "")
            << "pages in the empty mount point";
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        const QStringList onCard = everythingIn(card.root());
        EXPECT_EQ(onCard.size(), 2) << onCard.join(u' ').toStdString();
        for (const QString& name : onCard)
            EXPECT_EQ(readBackProblems(QDir(card.root()).filePath(name)).join(u'\n').toStdString(),
                      "")
                << name.toStdString();
    }
}

// The same pull at random moments of the job's life, many times: whenever it
// comes, nothing is written into the mount point, the job says which folder
// went, and the card holds whole files only. Each pull sets off from a random
// step of a random file's write, on a thread of its own: the job goes on
// meanwhile, and the card goes a moment later, wherever the job then is
// (writing, between two files, drawing a page). The last file waits, whole
// and not yet named, until the card has gone, so that every pull comes while
// the job runs.
TEST_F(PrintToDisk, ACardPulledAtRandomMomentsNeverGetsAPageWrittenElsewhere) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    constexpr int kPages = 3;
    constexpr int kPulls = 8;
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2 * kPages);
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    for (int i = 0; i < kPulls; ++i) {
        // Not from the last file: the pull then comes while the job runs.
        const int file = 1 + int(random.bounded(2 * kPages - 2));
        const HeldFolder::Step from =
            random.bounded(2) ? HeldFolder::Step::Written : HeldFolder::Step::Named;
        int reached = 0;
        int written = 0;
        std::thread puller;
        const HeldFolder::Gate previous = HeldFolder::setGate([&](HeldFolder::Step step) {
            if (step == from && ++reached == file)
                puller = std::thread([&card] { card.pull(); });
            if (step == HeldFolder::Step::Written && ++written == 2 * kPages && puller.joinable())
                puller.join();
        });
        // Large enough files that writing one lasts beyond the pull's own time.
        const std::optional<QStringList> files =
            batch(card.root(), str("Vyx_Photo"), str("PNG"), QVariant(), 300, QVariant());
        HeldFolder::setGate(previous);
        if (puller.joinable())
            puller.join();
        EXPECT_EQ(everythingIn(card.root()).join(u' ').toStdString(), "")
            << "pages in the empty mount point";
        EXPECT_FALSE(files) << "the job called done";
        EXPECT_TRUE(controller->batchError().contains(card.root()))
            << controller->batchError().toStdString();
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        const QStringList onCard = everythingIn(card.root());
        EXPECT_LT(onCard.size(), 2 * kPages);
        for (const QString& name : onCard) {
            const QString path = QDir(card.root()).filePath(name);
            EXPECT_EQ(readBackProblems(path).join(u'\n').toStdString(), "") << name.toStdString();
            QFile::remove(path);
        }
    }
}

// The folder is synced once, after the last file took its name and before the
// job says it is done or why it stopped, so that a card pulled on hearing it
// holds every file told of; not after each page, which doubled a page's syncs.
// Stopped by the folder moved away after the second file, an empty one left
// at its path.
TEST_F(PrintToDisk, TheFolderIsSyncedOnceBeforeTheJobSaysItEnded) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(6);
    const QString out = QDir(folder.path()).filePath(str("out"));
    const QString away = QDir(folder.path()).filePath(str("away"));
    const struct {
        const char* what;
        int movedAfter;
        int named;
    } cases[] = {{"run through", 0, 6}, {"stopped", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(out));
        QList<HeldFolder::Step> steps;
        const HeldFolder::Gate previous = HeldFolder::setGate([&](HeldFolder::Step step) {
            steps << step;
            if (step == HeldFolder::Step::Named &&
                steps.count(HeldFolder::Step::Named) == c.movedAfter) {
                ASSERT_TRUE(QDir().rename(out, away) && QDir().mkdir(out));
            }
        });
        const std::optional<QStringList> written =
            batch(out, str("Vyx_Photo"), str("PNG"), QVariant(), 72, QVariant());
        HeldFolder::setGate(previous);
        EXPECT_EQ(written.has_value(), c.movedAfter == 0) << controller->batchError().toStdString();
        EXPECT_EQ(steps.count(HeldFolder::Step::Named), c.named);
        EXPECT_EQ(steps.count(HeldFolder::Step::NamesSynced), 1);
        EXPECT_EQ(steps.value(steps.size() - 1), HeldFolder::Step::NamesSynced)
            << "a file named after the sync";
        ASSERT_TRUE(QDir(out).removeRecursively() && QDir(away).removeRecursively());
    }
}

// The work runs as batch work at its owner's priority: the thread that writes
// the files, as it writes them, is scheduled SCHED_BATCH at the nice value of
// the main thread, not ten or more below it.
TEST_F(PrintToDisk, TheJobRunsAsBatchWorkAtItsOwnersPriority) {
    useTemplate("two-areas", {240, 200}, kTwoAreas);
    addPhotos(2);
    errno = 0;
    const int owners = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    int policy = -1;
    int nice = 100;
    const HeldFolder::Gate previous = HeldFolder::setGate([&](HeldFolder::Step step) {
        if (step != HeldFolder::Step::Written || policy >= 0)
            return;
        policy = ::sched_getscheduler(0);
        nice = ::getpriority(PRIO_PROCESS, 0);
    });
    const std::optional<QStringList> written = scripted(72);
    HeldFolder::setGate(previous);
    ASSERT_TRUE(written) << controller->batchError().toStdString();
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(nice, owners);
}
