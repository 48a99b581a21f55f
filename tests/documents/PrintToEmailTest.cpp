/*
 * Tests print to e-mail end to end: the sheet's estimates, composing, scripted runs, failed sends
 * and stopped runs. SetUp writes a "Recorder" bridge script into the mailer's bridge folder. It
 * also clears the stored export and route defaults, the sender settings and earlier "vyx*" temp
 * folders, so each test starts without another's leftovers. A test picks a template, adds marked
 * photos and names a route, whose name matches a bridge file's base name (Recorder, Noisy). It
 * then starts the e-mail from the controller's sheet, answered by a ScopedDialogResponder, or from
 * a ScriptCommand. recorded() waits for the bridge's "record" file and splits it, and
 * attachments() picks the file paths out of it.
 */
#include "PrintFixture.h"
#include "UnreadablePhoto.h"
#include "catalog/HeldWebPhoto.h"
#include "layout/Exporter.h"
#include "layout/VQMailer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/system/ScriptCommand.h"
#include "platform/ui/ProgressSheet.h"
#include "support/ImageReadBack.h"
#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>

namespace {

// Writes every value it is given, each ended by a NUL, to "record" beside it.
constexpr char kRecordingBridge[] =
    "printf '%s\\0' @SENDFLAG@ @SUBJECT@ @BODY@ @NAMES@ @ADDRESSES@ @ATTACHMENTS@ > record.part && "
    "mv record.part record\n";

// Asks a fresh VQMailer for its bridge path, so the fixture's bridges land in the folder the
// mailer reads them from.
QString bridgesFolder() {
    return VQMailer().bridgePath();
}

// Print areas (and photo cells) of 200 x 300 and 400 x 100 points.
const QList<Area> kTwoAreas{{10, 10, 200, 300}, {220, 10, 400, 100}};

class PrintToEmail : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        // Drops the stored export choice and mail route so an earlier test's picks cannot carry
        // over.
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
        UserDefaults::standardUserDefaults().removeObjectForKey(str(VQMailer::kMailerRouteKey));
        // Removing the whole folder before recreating it leaves only Recorder.txt, plus whatever a
        // test writes itself, as bridges.
        QDir(bridgesFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(bridgesFolder()));
        QFile bridge(QDir(bridgesFolder()).filePath(str("Recorder.txt")));
        ASSERT_TRUE(bridge.open(QIODevice::WriteOnly));
        bridge.write(kRecordingBridge);
        // Clears earlier "vyx*" folders so that mailFolders() counts only what this test renders.
        removeMailFolders();
        // With no sender name, address or mail host, the SMTP route has nothing to send with; the
        // failed-send test expects MAIL_NOT_CONFIGURED from that.
        for (int index : {PrefSendersFullName, PrefSendersEmailAddress, PrefSendMailHost})
            host.settings.remove(index);
    }

    void removeMailFolders() {
        for (const QString& made : mailFolders())
            QDir(made).removeRecursively();
    }

    // Photo files of one colour each, added and marked as the user adds them.
    void addPhotoFiles(const QList<QColor>& colors) {
        // Each file is named after its colour's hex without the '#', so passing the same colour
        // twice overwrites one file.
        for (const QColor& color : colors) {
            QImage picture(80, 120, QImage::Format_RGB32);
            picture.fill(color);
            const QString path = folder.filePath(color.name().mid(1) + str(".png"));
            ASSERT_TRUE(picture.save(path));
            ASSERT_TRUE(document->fileCatalog().addFileEntry(path));
            // Marks the entry just added, which is always at fileCount() - 1.
            document->fileCatalog().setMarkerAtIndexTo(document->fileCatalog().fileCount() - 1,
                                                       true);
        }
        drainEvents();
    }

    void useRoute(const char* route) {
        UserDefaults::standardUserDefaults().setObjectForKey(str(route),
                                                             str(VQMailer::kMailerRouteKey));
    }

    // The values the recording bridge got, once it has run.
    QStringList recorded() {
        const QString path = QDir(bridgesFolder()).filePath(str("record"));
        // The bridge writes record.part and then renames it, so "record" appears only once it is
        // complete; if the wait times out, the open below fails and the result is empty.
        waitFor([&path] { return QFileInfo::exists(path); });
        drainEvents();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Every value ends with a NUL, so splitting leaves one empty string at the end: "0\0a\0"
        // splits to "0", "a" and "". removeLast drops it.
        QStringList values = QString::fromUtf8(file.readAll()).split(QChar(u'\0'));
        values.removeLast();
        return values;
    }

    // The attachments among the recorded values: words ending in a comma but the last.
    static QStringList attachments(const QStringList& values) {
        // Skips the send flag, subject and body. Everything after them counts as an attachment,
        // which holds while names and addresses expand to no words, as here, where two files give
        // five values.
        QStringList paths = values.mid(3);
        for (QString& path : paths)
            if (path.endsWith(u','))
                path.chop(1);
        return paths;
    }

    // The folders print to e-mail made.
    QStringList mailFolders() {
        QStringList folders;
        const QDir temp(host.tempFolder());
        // Only directories whose names start with "vyx" in the host's temp folder count.
        for (const QString& name : temp.entryList({str("vyx*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            folders << temp.filePath(name);
        return folders;
    }

    void chooseTag(QComboBox* popUp, int tag) {
        // If no item carries the tag, findData returns -1 and the popup is left with no selection.
        popUp->setCurrentIndex(popUp->findData(tag));
        // Qt emits activated only for user interaction, not for setCurrentIndex, so it is emitted
        // by hand to drive the controller's handler.
        Q_EMIT popUp->activated(popUp->currentIndex());
    }

    // A photo of noise, so that the quality shows in the files' sizes.
    void addNoisyPhoto() {
        QImage picture(400, 600, QImage::Format_RGB32);
        // A fixed seed gives the same noise on every run, so file sizes compare between runs.
        QRandomGenerator random(7);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, random.generate() | 0xFF000000u);
        const QString path = folder.filePath(str("noise.png"));
        ASSERT_TRUE(picture.save(path));
        ASSERT_TRUE(document->fileCatalog().addFileEntry(path));
        document->fileCatalog().setMarkerAtIndexTo(document->fileCatalog().fileCount() - 1, true);
        drainEvents();
    }
};

} // namespace

// The sheet's figures for each choice: the resolution at which the largest
// area fits the size, and about three bytes a pixel of every area at that
// resolution times the quality's factor (-1 0.08, 1 0.25, 0 0.16), figures
// worked out by hand from the areas inset by a point.
TEST_F(PrintToEmail, TheSheetEstimatesCountResolutionAndSize) {
    // dims and quality are the tags chosen in the two popups; count, dpi and bytes are what the
    // sheet must then show.
    const struct {
        const char* layout;
        Size page;
        QList<Area> areas;
        QList<QSize> photos;
        int dims;
        int quality;
        int count;
        int dpi;
        qint64 bytes;
    } cases[] = {
        // 198 x 298 and 398 x 98 points: 398 x 298 fits 640 x 480 at s = 1.608.
        {"two-areas", {640, 330}, kTwoAreas, {{80, 120}, {80, 120}}, 0, 0, 2, 115, 121645},
        {"two-areas", {640, 330}, kTwoAreas, {{80, 120}, {80, 120}}, 0, -1, 2, 115, 60822},
        {"two-areas", {640, 330}, kTwoAreas, {{80, 120}, {80, 120}}, 0, 1, 2, 115, 190071},
        {"two-areas", {640, 330}, kTwoAreas, {{80, 120}, {80, 120}}, -1, 1, 2, 57, 47517},
        {"two-areas", {640, 330}, kTwoAreas, {{80, 120}, {80, 120}}, 1, -1, 2, 231, 243291},
        // A photo whatever its pixels on a Letter page's one area: 610 x 790
        // points fit 640 x 480 at s = 0.6076, 370.6 x 480 pixels.
        {"letter", {612, 792}, {{0, 0, 612, 792}}, {{3000, 2000}}, 0, 0, 1, 43, 85393},
        {"letter", {612, 792}, {{0, 0, 612, 792}}, {{3000, 2000}, {40, 30}}, 0, 0, 2, 43, 170787},
    };
    // Worked check of the ratios: quality -1 gives 60822, half of 121645 as 0.08 is half of 0.16,
    // and quality 1 gives 190071, 1.5625 times as much as 0.25 / 0.16. Dims -1 gives 57 dpi, the
    // figure the scripted 320 x 240 tests also use.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " with " << c.photos.size()
                                        << " photos, tags " << c.dims << ", " << c.quality);
        // Empties the catalog so each case counts only its own photos.
        while (document->fileCatalog().fileCount() > 0)
            document->fileCatalog().removeEntryAtIndex(0);
        useTemplate(c.layout, c.page, c.areas, c.areas);
        for (const QSize& size : c.photos)
            addPhotos({Qt::red}, size);
        int asked = 0;
        // The responder runs while the sheet is modal; it checks the figures and then rejects, so
        // nothing is rendered.
        ModalAlert::ScopedDialogResponder answer([&](QDialog& dialog) {
            EXPECT_EQ(&dialog, controller->pteConfigWindow());
            // The first choices, as the sheet opens.
            EXPECT_EQ(controller->pteDimsPopup()->currentData().toInt(), 0);
            EXPECT_EQ(controller->pteQualityPopup()->currentData().toInt(), 0);
            // Choosing the tags through the popups' activated signal makes the sheet recompute the
            // figures read below.
            chooseTag(controller->pteDimsPopup(), c.dims);
            chooseTag(controller->pteQualityPopup(), c.quality);
            // The second Letter case puts two photos on a one-area page and doubles both count and
            // bytes (170787 against 85393), so a photo's own pixel size does not enter the
            // estimate.
            EXPECT_EQ(controller->pteFileCount(), c.count);
            EXPECT_EQ(controller->pteCountField()->text(), QString::number(c.count));
            EXPECT_EQ(controller->pteRenderDPI(), c.dpi);
            EXPECT_EQ(controller->pteDataSize(), c.bytes);
            EXPECT_EQ(controller->pteDataSizeField()->text(), host.fileSizeString(c.bytes));
            EXPECT_TRUE(controller->pteComposeButton()->isEnabled());
            ++asked;
            return int(QDialog::Rejected);
        });
        controller->printToEmail();
        drainEvents();
        // Exactly one sheet per case: a second printToEmail in the same pass would count twice.
        EXPECT_EQ(asked, 1);
    }
    // Cancel renders nothing.
    EXPECT_TRUE(mailFolders().isEmpty());
    // Called after the loop, this works on the last case's Letter layout: 610 x 790 points into
    // 640 x 480 gives 43 dpi.
    EXPECT_EQ(controller->calcPTEDPIwithWidthHeight(640, 480), 43);
}

TEST_F(PrintToEmail, ALayoutWithoutPhotosInItsAreasCannotCompose) {
    // Areas exist but no photos were added, so nothing fills them.
    useTemplate("two-areas", {640, 330}, kTwoAreas, kTwoAreas);
    ModalAlert::ScopedDialogResponder answer([&](QDialog&) {
        EXPECT_EQ(controller->pteFileCount(), 0);
        EXPECT_EQ(controller->pteDataSize(), 0);
        // With nothing to render, the resolution falls back to 72 and the size to 0, and the
        // compose button stays disabled.
        EXPECT_EQ(controller->pteRenderDPI(), 72);
        EXPECT_EQ(controller->pteCountField()->text(), str("0"));
        EXPECT_FALSE(controller->pteComposeButton()->isEnabled());
        return int(QDialog::Rejected);
    });
    controller->printToEmail();
    drainEvents();
    // The same 72 comes from the calculation outside the sheet, while the Letter layout with
    // photos gives 43 for the same size.
    EXPECT_EQ(controller->calcPTEDPIwithWidthHeight(640, 480), 72);
}

TEST_F(PrintToEmail, ComposeHandsTheRenderedFilesToTheBridge) {
    useTemplate("two-areas", {640, 330}, kTwoAreas, kTwoAreas);
    addPhotoFiles({Qt::red, Qt::green});
    useRoute("Recorder");
    ModalAlert::ScopedDialogResponder answer([&](QDialog&) {
        // Clicking compose inside the modal responder starts rendering before the sheet is
        // accepted.
        controller->pteComposeButton()->click();
        return int(QDialog::Accepted);
    });
    controller->printToEmail();
    const QStringList values = recorded();
    // Five values: send flag, subject, body and the two rendered files.
    ASSERT_EQ(values.size(), 5);
    ASSERT_TRUE(controller->progressPanel());
    EXPECT_EQ(controller->progressPanel()->windowTitle(), localizedString(str("PTE_TITLE")));
    // Send flag "0", subject "2 photos", and a body of two newlines.
    EXPECT_EQ(values.mid(0, 3), (QStringList{str("0"), str("2 photos"), str("\n\n")}));
    const QStringList files = attachments(values);
    ASSERT_EQ(files.size(), 2);
    // All images of one e-mail go into a single folder named "vyx" and digits.
    ASSERT_EQ(mailFolders().size(), 1);
    EXPECT_TRUE(
        QFileInfo(mailFolders().first()).fileName().contains(QRegularExpression(str("^vyx\\d+$"))));
    // 198 x 298 and 398 x 98 points at 115 dpi.
    const QSize expected[] = {{316, 476}, {636, 157}};
    // Each size is points times 115 / 72: 198 gives 316.25 and 398 gives 635.7; the tolerance of
    // one pixel absorbs rounding either way.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(QFileInfo(files[i]).absolutePath(), mailFolders().first());
        const QSize size = QImageReader(files[i]).size();
        EXPECT_LE(std::abs(size.width() - expected[i].width()), 1) << i;
        EXPECT_LE(std::abs(size.height() - expected[i].height()), 1) << i;
        EXPECT_LE(size.width(), 640);
        EXPECT_LE(size.height(), 480);
    }
    // Once the bridge has run, the controller no longer holds an exporter.
    EXPECT_FALSE(controller->workingExporter());
}

TEST_F(PrintToEmail, OneFileTakesTheSingularSubject) {
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    addPhotoFiles({Qt::red});
    useRoute("Recorder");
    for (bool scripted : {false, true}) {
        // Removing the old record makes recorded() wait for this pass's bridge run rather than
        // read the last one.
        QFile::remove(QDir(bridgesFolder()).filePath(str("record")));
        // Accepting the sheet alone, without clicking compose, is enough to send.
        ModalAlert::ScopedDialogResponder answer([](QDialog&) { return int(QDialog::Accepted); });
        if (scripted) {
            ScriptCommand command(str("PrintToEmail"));
            document->doPrintToEmail(command);
        } else
            controller->printToEmail();
        const QStringList values = recorded();
        // Four values: flag, subject, body and one file.
        ASSERT_EQ(values.size(), 4) << scripted;
        // Both checks together pin the singular format and its English text, "1 photo".
        EXPECT_EQ(values[1], stringWithFormat(localizedString(str("SUBJECT_FORMAT1")), 1));
        EXPECT_EQ(values[1], str("1 photo"));
    }
}

TEST_F(PrintToEmail, TheScriptedCommandDefaultsTo320By240AtQuality512) {
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    addNoisyPhoto();
    useRoute("Recorder");
    // Starting on the photograph panel lets the check below show that the command switches to the
    // layout.
    controller->switchView(CatalogWindowController::PhotographPanel);
    // Runs one command with the given arguments and returns its one attachment, or an empty path
    // when none came back.
    const auto run = [&](const QVariantMap& arguments) {
        QFile::remove(QDir(bridgesFolder()).filePath(str("record")));
        ScriptCommand command(str("PrintToEmail"), arguments);
        document->doPrintToEmail(command);
        const QStringList files = attachments(recorded());
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QString() : files.first();
    };
    const QString plain = run({});
    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    // 198 x 298 points fit 320 x 240 at 57 dpi.
    const QSize size = QImageReader(plain).size();
    // 198 x 57 / 72 = 156.75 and 298 x 57 / 72 = 235.9, so 157 x 236 within a pixel.
    EXPECT_LE(std::abs(size.width() - 157), 1);
    EXPECT_LE(std::abs(size.height() - 236), 1);
    EXPECT_EQ(QImageReader(plain).format(), QByteArray("jpeg"));
    EXPECT_FALSE(controller->workingExporter());

    // Noise keeps JPEG from compressing much, so a lower Quality gives a smaller file; the default
    // lies between 256 and 768.
    const qint64 low = QFileInfo(run({{str("Quality"), 256}})).size();
    const qint64 high = QFileInfo(run({{str("Quality"), 768}})).size();
    EXPECT_LT(low, QFileInfo(plain).size());
    EXPECT_LT(QFileInfo(plain).size(), high);

    // Dimensions is passed as the string "{640, 480}" and gives 115 dpi: 316 x 476 as in the
    // sheet's middle size.
    const QString larger = run({{str("Dimensions"), str("{640, 480}")}});
    const QSize largerSize = QImageReader(larger).size();
    EXPECT_LE(std::abs(largerSize.width() - 316), 1);
    EXPECT_LE(std::abs(largerSize.height() - 476), 1);
}

TEST_F(PrintToEmail, EachQualityOfTheSheetWritesTheJpegQualityOfItsName) {
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    addNoisyPhoto();
    useRoute("Recorder");
    // The items as the user reads them, top to bottom, each with the JPEG
    // quality of its name.
    const struct {
        const char* label;
        const char* quality;
    } items[] = {
        {"PTE_QUALITY_LOW", "40"}, {"PTE_QUALITY_MEDIUM", "75"}, {"PTE_QUALITY_HIGH", "90"}};
    // Each row selects one item, sends through the sheet and reads back the quality written into
    // the JPEG.
    for (int row = 0; row < int(std::size(items)); ++row) {
        const QString label = localizedString(str(items[row].label));
        QFile::remove(QDir(bridgesFolder()).filePath(str("record")));
        ModalAlert::ScopedDialogResponder answer([&](QDialog&) {
            QComboBox* popUp = controller->pteQualityPopup();
            // The popup has exactly these three items, in this order.
            EXPECT_EQ(popUp->count(), int(std::size(items)));
            EXPECT_EQ(popUp->itemText(row), label);
            // The row is chosen by position rather than tag, as a user picks it.
            popUp->setCurrentIndex(row);
            Q_EMIT popUp->activated(row);
            controller->pteComposeButton()->click();
            return int(QDialog::Accepted);
        });
        controller->printToEmail();
        const QStringList files = attachments(recorded());
        ASSERT_EQ(files.size(), 1) << label.toStdString();
        // "%Q" asks for the quality recorded in the file, which must equal the item's number.
        EXPECT_EQ(identify(files.first(), str("%Q")).toStdString(), items[row].quality)
            << label.toStdString();
        // The file must also decode without any reported problem.
        EXPECT_EQ(readBackProblems(files.first()).join(u'\n').toStdString(), "")
            << label.toStdString();
    }
}

TEST_F(PrintToEmail, AFailedSendIsShownWithItsReasonAndTheFilesStay) {
    useTemplate("two-areas", {640, 330}, kTwoAreas, kTwoAreas);
    addPhotoFiles({Qt::red, Qt::green});
    const struct {
        const char* route;
        const char* reason;
    } cases[] = {
        {VQMailer::kSMTPRoute, "MAIL_NOT_CONFIGURED"},
        {"Missing", nullptr},
    };
    // The SMTP route fails because SetUp cleared the sender settings; "Missing" names a route with
    // no bridge file, and only the title and folder are checked for it.
    for (const auto& c : cases) {
        useRoute(c.route);
        removeMailFolders();
        std::optional<ModalAlert::Request> shown;
        // Captures the alert's request rather than showing it, and answers with the default
        // button.
        ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& request) {
            shown = request;
            return int(ModalAlert::DefaultReturn);
        });
        ModalAlert::ScopedDialogResponder answer([](QDialog&) { return int(QDialog::Accepted); });
        controller->printToEmail();
        // The failure is reported asynchronously, so the test waits for the alert instead of
        // checking right after printToEmail.
        ASSERT_TRUE(waitFor([&shown] { return shown.has_value(); })) << c.route;
        ASSERT_EQ(mailFolders().size(), 1);
        const QString folder = mailFolders().first();
        EXPECT_EQ(shown->title, localizedString(str("PTE_FAILED")));
        if (c.reason) {
            EXPECT_TRUE(shown->message.contains(localizedString(str(c.reason))))
                << shown->message.toStdString();
        }
        // The message names the folder, which keeps both rendered files after the failed send.
        EXPECT_TRUE(shown->message.contains(folder)) << shown->message.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    }
}

// The alert the user sees, not a responder: a bridge that fails with a long
// error output gets an alert that fits the screen, its first lines shown and
// the whole output in the log.
TEST_F(PrintToEmail, ABridgesLongErrorOutputShowsItsFirstLinesAndLogsTheRest) {
    useTemplate("two-areas", {640, 330}, kTwoAreas, kTwoAreas);
    addPhotoFiles({Qt::red, Qt::green});
    QFile bridge(QDir(bridgesFolder()).filePath(str("Noisy.txt")));
    ASSERT_TRUE(bridge.open(QIODevice::WriteOnly));
    // Writes 300 numbered lines to standard error and exits with 1, so the bridge fails with a
    // long output.
    bridge.write("i=1; while [ $i -le 300 ]; do echo \"bridge trouble $i\" >&2; i=$((i+1)); done; "
                 "exit 1\n");
    bridge.close();
    useRoute("Noisy");
    // The message handler must be a plain function pointer, so the lambda cannot capture; a static
    // list collects the log instead and is cleared first.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    ModalAlert::ScopedDialogResponder answer([](QDialog&) { return int(QDialog::Accepted); });
    controller->printToEmail();
    QMessageBox* alert = nullptr;
    // No ModalAlert responder is installed, so the real QMessageBox is found as a child of the
    // window.
    const bool shown = waitFor([&] {
        return (alert = controller->window()->findChild<QMessageBox*>()) && alert->isVisible();
    });
    // The old handler is restored before the ASSERT, so a failed wait does not leave the capturing
    // handler installed.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(shown);
    EXPECT_EQ(alert->windowTitle(), localizedString(str("PTE_FAILED")));
    const QString message = alert->text();
    EXPECT_TRUE(message.contains(str("bridge trouble 1\n"))) << message.toStdString();
    EXPECT_FALSE(message.contains(str("bridge trouble 300"))) << message.toStdString();
    // At most 16 line breaks, so only the first lines of the 300 are shown.
    EXPECT_LE(message.count(QLatin1Char('\n')), 16) << message.toStdString();
    EXPECT_TRUE(message.contains(mailFolders().value(0))) << message.toStdString();
    const QRect screen = alert->screen()->availableGeometry();
    // The alert's preferred height fits the available screen area.
    EXPECT_LE(alert->sizeHint().height(), screen.height());
    // The full output, down to its last line, went to the log.
    EXPECT_TRUE(logged.join(u'\n').contains(str("bridge trouble 300")));
    alert->close();
    drainEvents();
}

// A script mails the layout while the user chooses the folder of a print to
// disk: the script's images are made at their own size, and the user's OK then
// writes her files at the resolution and in the format she chose, which alone
// reach the document.
TEST_F(PrintToEmail, AScriptedEMailDuringThePrintToDiskSheetLeavesTheUsersChoicesAlone) {
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    addPhotoFiles({Qt::red});
    useRoute("Recorder");
    // The resolution must differ from 150 beforehand, or the check at the end would prove nothing.
    ASSERT_NE(document->ptdResolution(), 150);
    // The window is shown so the print-to-disk file dialog opens as its child and can be found.
    controller->window()->show();
    controller->printToDisk();
    drainEvents();
    auto* sheet = controller->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(sheet);
    QComboBox* formats = controller->ptdFileFormatsPopup();
    formats->setCurrentIndex(formats->findText(str("PNG")));
    Q_EMIT formats->activated(formats->currentIndex());
    chooseTag(controller->ptdResolutionPopup(), 150);

    ScriptCommand command(str("PrintToEmail"), {});
    std::optional<QString> answered;
    // The command answers later; an empty string means success.
    command.setLaterAnswer([&answered](const QString& error) { answered = error; });
    document->doPrintToEmail(command);
    ASSERT_TRUE(waitFor([&answered] { return answered.has_value(); }));
    EXPECT_EQ(*answered, QString());
    const QStringList mailed = attachments(recorded());
    ASSERT_EQ(mailed.size(), 1);
    // 198 x 298 points fit 320 x 240 at 57 dpi.
    EXPECT_LE(std::abs(QImageReader(mailed.first()).size().width() - 157), 1);
    EXPECT_EQ(QFileInfo(mailed.first()).suffix(), str("jpg"));

    const QString out = folder.filePath(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    sheet->setDirectory(out);
    // Invokes the dialog's accept slot as if the user pressed OK, after the scripted e-mail has
    // finished.
    QMetaObject::invokeMethod(sheet, "accept");
    // Waits until the print-to-disk job has ended and written its file.
    ASSERT_TRUE(waitFor([&] { return !document->runningJob() && !QDir(out).isEmpty(); }));
    const QStringList written = QDir(out).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(QFileInfo(written.first()).suffix(), str("png"));
    // 198 x 298 points at 150 dpi.
    const QSize size = QImageReader(QDir(out).filePath(written.first())).size();
    // 198 x 150 / 72 = 412.5 and 298 x 150 / 72 = 620.8, so 412 x 621 within a pixel.
    EXPECT_LE(std::abs(size.width() - 412), 1);
    EXPECT_LE(std::abs(size.height() - 621), 1);
    EXPECT_EQ(document->ptdResolution(), 150);
    EXPECT_EQ(document->ptdExporter().activeExporterName(), str("PNG"));
}

// The e-mail's images are made with the e-mail's own settings: the user's
// export format, the size chosen for the e-mail and no mirroring, whatever
// the document keeps for print to disk (here PNG, 300 dpi, mirrored).
TEST_F(PrintToEmail, TheEMailStartsFromItsOwnSettingsNotTheDocumentsPrintToDisk) {
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    // Red on the left, blue on the right: a mirrored image shows them swapped.
    QImage halves(80, 120, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < halves.height(); ++y)
        for (int x = halves.width() / 2; x < halves.width(); ++x)
            halves.setPixelColor(x, y, Qt::blue);
    const QString photo = folder.filePath(str("halves.png"));
    ASSERT_TRUE(halves.save(photo));
    ASSERT_TRUE(document->fileCatalog().addFileEntry(photo));
    // Index 0 is the photo just added, as the catalog starts empty here.
    document->fileCatalog().setMarkerAtIndexTo(0, true);
    drainEvents();
    // The document's print-to-disk settings are PNG, 300 dpi and mirrored; the e-mail must use
    // none of them.
    auto stored = std::make_shared<Exporter>();
    stored->setActiveExporter(str("PNG"));
    document->setPtdExporter(stored);
    document->setPtdResolution(300);
    document->setPtdMirrorImage(true);
    useRoute("Recorder");

    const struct {
        const char* how;
        bool scripted;
    } cases[] = {{"sheet", false}, {"script", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        removeMailFolders();
        // Removing the record makes recorded() wait for this case's bridge run.
        QFile::remove(QDir(bridgesFolder()).filePath(str("record")));
        ModalAlert::ScopedDialogResponder answer([](QDialog&) { return int(QDialog::Accepted); });
        if (c.scripted) {
            ScriptCommand command(str("PrintToEmail"));
            document->doPrintToEmail(command);
        } else {
            controller->printToEmail();
        }
        const QStringList files = attachments(recorded());
        ASSERT_EQ(files.size(), 1);
        // JPEG despite the stored PNG exporter.
        EXPECT_EQ(QImageReader(files.first()).format(), QByteArray("jpeg"));
        // 198 x 298 points fit 320 x 240 (script) or 640 x 480 (the sheet's middle size).
        const QImage image(files.first());
        EXPECT_LE(image.width(), c.scripted ? 320 : 640);
        EXPECT_LE(image.height(), c.scripted ? 240 : 480);
        // Red at a quarter of the width and blue at three quarters means the image was not
        // mirrored.
        EXPECT_TRUE(near(image.pixelColor(image.width() / 4, image.height() / 2), Qt::red))
            << image.pixelColor(image.width() / 4, image.height() / 2).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(image.width() * 3 / 4, image.height() / 2), Qt::blue));
    }
    // What the document keeps is left as it was.
    EXPECT_EQ(document->ptdExporter().activeExporterName(), str("PNG"));
    EXPECT_EQ(document->ptdResolution(), 300);
    EXPECT_TRUE(document->ptdMirrorImage());
}

// A scripted e-mail stopped in the progress sheet, while an image waits on its
// photo from the web, says it was stopped and that nothing was sent; it names
// the folder of the images only when some were made, and a folder that got
// none is not left behind.
TEST_F(PrintToEmail, AStoppedScriptedEMailSaysSoAndNamesTheFolderOnlyWhenItHoldsImages) {
    // These provide the local web server the held photo is fetched from.
    RetrieverHost webHost;
    LocalHttpServer web;
    useTemplate("one-area", {220, 320}, {kTwoAreas.first()}, {kTwoAreas.first()});
    useRoute("Recorder");
    const auto addLatePhoto = [&] {
        // Adds a photo whose download from the server waits, so rendering stops there; the
        // fatal-failure assert stops this case if adding fails.
        ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), web, "/late.png"));
    };
    const struct {
        const char* what;
        bool webPhotoFirst;
        int made;
    } cases[] = {{"stopped before any image", true, 0}, {"stopped after one image", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (document->fileCatalog().fileCount() > 0)
            document->fileCatalog().removeEntryAtIndex(0);
        if (c.webPhotoFirst) {
            addLatePhoto();
            addPhotoFiles({Qt::red});
        } else {
            addPhotoFiles({Qt::red});
            addLatePhoto();
        }
        removeMailFolders();
        QFile::remove(QDir(bridgesFolder()).filePath(str("record")));

        ScriptCommand command(str("PrintToEmail"));
        std::optional<QString> answered;
        command.setLaterAnswer([&answered](const QString& error) { answered = error; });
        document->doPrintToEmail(command);
        ASSERT_EVENTUALLY(controller->progressPanel() && controller->progressPanel()->isVisible());
        // Cancel comes only once the folder holds exactly the images made before the wait.
        ASSERT_EVENTUALLY(mailFolders().size() == 1 &&
                          QDir(mailFolders().first()).entryList(QDir::Files).size() == c.made);
        const QString made = mailFolders().first();
        controller->progressPanel()->cancelButton()->click();
        ASSERT_EVENTUALLY(answered.has_value());
        // No record means the bridge never ran.
        EXPECT_FALSE(QFileInfo::exists(QDir(bridgesFolder()).filePath(str("record"))));
        if (c.made == 0) {
            EXPECT_EQ(*answered, localizedString(str("PTE_STOPPED")));
            // A folder with no images is removed, and the answer does not name it.
            EXPECT_FALSE(QFileInfo::exists(made));
        } else {
            // A folder with images stays, and the answer names its path.
            EXPECT_EQ(*answered, stringWithFormat(localizedString(str("PTE_STOPPED_KEPT")), made));
            EXPECT_EQ(QDir(made).entryList(QDir::Files).size(), c.made);
        }
        // The job must end before the next case empties the catalog.
        ASSERT_EVENTUALLY(!document->runningJob());
    }
}

// A scripted e-mail of a layout with a photo whose picture cannot be read at
// full size, or whose file has gone, answers an error naming it with why,
// and nothing is handed to the mail program; so does one of that photo alone.
TEST_F(PrintToEmail, AScriptedEMailWithAPhotoThatCannotBeReadOrIsMissingNamesItAndSendsNothing) {
    useTemplate("two-areas", {640, 320}, kTwoAreas, kTwoAreas);
    useRoute("Recorder");
    // Four cases: an unreadable photo or a missing one, each alone or after a readable red photo.
    for (const LeftOut how : {LeftOut::Unreadable, LeftOut::Missing})
        for (const bool alone : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(how)) + (alone ? " alone" : " and another"));
            while (document->fileCatalog().fileCount() > 0)
                document->fileCatalog().removeEntryAtIndex(0);
            if (!alone)
                addPhotoFiles({Qt::red});
            // Adds the photo that cannot be rendered and returns the name the answer must contain.
            const QString leftOut = addLeftOutPhoto(document->fileCatalog(), folder.path(), how);
            ScriptCommand command(str("PrintToEmail"));
            std::optional<QString> answered;
            command.setLaterAnswer([&answered](const QString& error) { answered = error; });
            document->doPrintToEmail(command);
            ASSERT_EVENTUALLY(answered.has_value());
            EXPECT_TRUE(answered->contains(leftOut)) << answered->toStdString();
            // The answer must end with PTE_NOT_READ's text, so the reason follows the photo's
            // name.
            EXPECT_TRUE(
                answered->endsWith(stringWithFormat(localizedString(str("PTE_NOT_READ")), str(""))))
                << answered->toStdString();
            ASSERT_EVENTUALLY(!document->runningJob());
            // The bridge never ran, even when the other photo could be rendered.
            EXPECT_FALSE(QFileInfo::exists(QDir(bridgesFolder()).filePath(str("record"))));
        }
}
