/*
 * Tests how the application delegate routes image files and folders into catalog documents. It
 * covers which image types get registered, which catalog receives a photo, what happens to paths
 * named before launch finishes, how other types are refused, how a second process hands paths
 * over, and what the installed desktop entry offers. The fixture registers the catalog type and
 * the image types with the shared DocumentController, then builds an AppDelegate over a
 * FakeEnvironment and a defaults file under the test home. Most tests call launch() first and then
 * drive the delegate's open entry points, letting queued events run through settle() before they
 * check results. TearDown closes every document and terminates the delegate only when its launch
 * completed.
 */
#include "FakeEnvironment.h"
#include "FrontCatalog.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TemplateDocument.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "shell/ImageLoader.h"
#include "shell/InstanceChannel.h"
#include "shell/PreferenceTable.h"
#include "shell/ScriptingBus.h"
#include "support/ImageReadBack.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Every literal in these tests goes through this function to become a QString, decoded as UTF-8.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Resolved against whatever home path is current, so it must be called after the fixture's
// TestHome exists.
QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// A small JPEG at the path under HOME; answers its absolute path.
QString writeJpeg(const QString& relative) {
    // Parent folders are made first so that nested paths such as Pictures/Trip/one.jpg can be
    // saved. A failed save is reported, but the path is still returned.
    const QString path = home(relative);
    QDir().mkpath(QFileInfo(path).path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPEG")) << path.toStdString();
    return path;
}

// Reads the path attribute for indices 0 to fileCount-1, so the list keeps the catalog's entry
// order. An empty catalog gives an empty list.
QStringList entryPaths(VQFileCatalog& catalog) {
    QStringList paths;
    for (int i = 0; i < catalog.fileCount(); ++i)
        paths << catalog.getFileAttributeAtIndex(kCatalogAttrPath, i).toString();
    return paths;
}

// Filters the controller's documents with qobject_cast and keeps their order; template and image
// documents are skipped.
QList<CatalogDocument*> openCatalogs() {
    QList<CatalogDocument*> catalogs;
    for (Document* document : DocumentController::sharedDocumentController().documents())
        if (auto* catalog = qobject_cast<CatalogDocument*>(document))
            catalogs << catalog;
    return catalogs;
}

// A set, so that a test can subtract an earlier snapshot and see only the windows that became
// visible in between.
QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            windows.insert(widget);
    return windows;
}

// The window is shown and made active before the events are processed, so the activation can be
// delivered before MainWindowTracker::update reads it. One more pass then delivers whatever that
// update posted.
void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    MainWindowTracker::sharedTracker().update();
    QCoreApplication::processEvents();
}

// Lets queued and idle notices arrive.
void settle() {
    // Five passes of at most 20 ms each; the loop has no exit condition, so work that takes longer
    // than that is not waited for.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A lumisk started by the test with the test's HOME and bus, on the offscreen
// platform.
class LumiskProcess : public QProcess {
public:
    // The child inherits the test's environment, but runs on the offscreen platform and talks on
    // the private bus address it is given. waitForStarted blocks until the process is running or
    // fails to start.
    LumiskProcess(const QString& busAddress, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
        environment.insert(str("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        setProcessEnvironment(environment);
        start(str(LUMISK_BINARY), arguments);
        waitForStarted();
    }
    // A child that is still running when the test ends is killed and reaped, so a failed assertion
    // does not leave it behind.
    ~LumiskProcess() override {
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }
    // Polls with waitFor until the child has exited and returns whether that happened.
    bool ended() {
        return waitFor([this] { return state() == NotRunning; });
    }
};

class OpenImageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentController& documents = DocumentController::sharedDocumentController();
        documents.registerDocumentType(CatalogDocument::documentType());
        ImageLoader::registerDocumentTypes(documents);
        // The delegate gets a pointer to the fixture's defaults, which are declared earlier and so
        // outlive it.
        delegate = std::make_unique<AppDelegate>(std::make_unique<FakeEnvironment>(), &defaults);
    }
    // takeDocument removes each document from the controller before it is closed. settle then lets
    // the close notices arrive before termination. Tests that never launch skip
    // applicationWillTerminate.
    void TearDown() override {
        DocumentController& documents = DocumentController::sharedDocumentController();
        for (Document* document : documents.documents())
            if (std::shared_ptr<Document> taken = documents.takeDocument(document))
                taken->close();
        settle();
        if (delegate->launchComplete())
            delegate->applicationWillTerminate();
        delegate.reset();
    }
    void launch() {
        // The two launch steps run in this order, as they do at a real start.
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
        // A first launch shows the template manager once it has set itself up,
        // on a thread: that is awaited, so that no window appears later.
        QWidget* manager =
            TemplateManagerWindowController::sharedTemplateManagerController()->window();
        EXPECT_EVENTUALLY(manager->isVisible()) << ": the template manager of a first launch";
    }
    CatalogDocument* newCatalog() {
        // The new catalog is expected to be first in documents(), which lists documents front to
        // back. The result is EXPECTed rather than ASSERTed because gtest's fatal assertions need
        // a void function, so a caller may receive nullptr.
        delegate->newCatalogDocument();
        auto* catalog = qobject_cast<CatalogDocument*>(
            DocumentController::sharedDocumentController().documents().first());
        EXPECT_NE(catalog, nullptr);
        return catalog;
    }

    // Declared first, because members are initialised in declaration order; defaults calls home()
    // when it is constructed.
    TestHome account;
    UserDefaults defaults{home(str("defaults.plist"))};
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// Each extension is looked up in upper case, which also tests case-insensitive matching. The
// expected type depends on the reader: if "tga" is not in fileExtensions, "/p/photo.TGA" must map
// to an empty type.
TEST_F(OpenImageFilesTest, ImageTypesAreRegisteredWhereAReaderTakesThem) {
    const QStringList readable = PictureReader::fileExtensions();
    const struct {
        const char* type;
        const char* extension;
    } cases[] = {
        {"JPEG Image", "jpg"},     {"JPEG Image", "jpeg"},    {"JPEG Image", "jpe"},
        {"JPEG Image", "jfif"},    {"PNG File", "png"},       {"GIF Image", "gif"},
        {"BMP Image", "bmp"},      {"TIFF Image", "tif"},     {"TIFF Image", "tiff"},
        {"TARGA File", "tga"},     {"WebP Image", "webp"},    {"PICT Image", "pict"},
        {"PDF File", "pdf"},       {"EPS File", "eps"},       {"QTIF Image", "qtif"},
        {"SGI File", "sgi"},       {"Photoshop File", "psd"}, {"MacPaint File", "pntg"},
        {"Flashpix Image", "fpx"},
    };
    const DocumentController& documents = DocumentController::sharedDocumentController();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const bool hasReader = readable.contains(str(c.extension));
        EXPECT_EQ(documents.typeForFileName(str("/p/photo.") + str(c.extension).toUpper()),
                  hasReader ? str(c.type) : QString());
    }
    // Qt reads these itself, so they are always there.
    for (const char* name : {"JPEG Image", "PNG File"})
        EXPECT_TRUE(documents.documentTypes().contains(str(name))) << name;
    // Every type ImageLoader registers must be one it accepts, and each of its extensions must be
    // readable, so no type is registered without a reader.
    for (const DocumentController::DocumentType& type : ImageLoader::documentTypes()) {
        EXPECT_TRUE(ImageLoader::acceptedTypeNames().contains(type.name));
        for (const QString& extension : type.extensions)
            EXPECT_TRUE(readable.contains(extension)) << extension.toStdString();
    }
}

// The photo should go to the front-most catalog, which sits behind the template window, and not to
// the catalog further back.
TEST_F(OpenImageFilesTest, AJpegOpenedBehindATemplateGoesToThatCatalog) {
    launch();
    CatalogDocument* catalog = newCatalog();
    auto* other = qobject_cast<CatalogDocument*>(
        DocumentController::sharedDocumentController()
            .openUntitledDocumentOfType(str(kCatalogDocumentType), true)
            .get());
    ASSERT_NE(other, nullptr);
    // Front to back: the template (current), the catalog, the other catalog.
    activate(other->windowControllers().first()->window());
    activate(catalog->windowControllers().first()->window());
    std::shared_ptr<Document> templateDocument =
        DocumentController::sharedDocumentController().openUntitledDocumentOfType(
            str(kTemplateDocumentType), true);
    ASSERT_NE(templateDocument, nullptr);
    activate(templateDocument->windowControllers().first()->window());
    // Confirms the front-to-back order that the activations set up before the photo is opened.
    ASSERT_EQ(DocumentController::sharedDocumentController().documents(),
              (QList<Document*>{templateDocument.get(), catalog, other}));
    ASSERT_EQ(DocumentController::sharedDocumentController().currentDocument(),
              templateDocument.get());
    const QString photo = writeJpeg(str("Pictures/beach.jpg"));
    // Snapshot taken just before opening; subtract later leaves only the windows that appeared,
    // and each one is reported.
    const QSet<QWidget*> before = visibleWindows();

    delegate->openPaths({photo});
    settle();

    EXPECT_EQ(entryPaths(catalog->fileCatalog()), QStringList(photo));
    EXPECT_EQ(other->fileCatalog().fileCount(), 0);
    // Not const, because QSet::subtract changes the set in place.
    QSet<QWidget*> after = visibleWindows();
    for (QWidget* opened : after.subtract(before))
        ADD_FAILURE() << "opened: " << opened->metaObject()->className() << " "
                      << opened->windowTitle().toStdString();
    EXPECT_EQ(openCatalogs().size(), 2);
    // The image is read through its own document type, but only the two catalogs and the template
    // may remain afterwards.
    EXPECT_EQ(DocumentController::sharedDocumentController().documents().size(), 3)
        << "the image's own document does not stay open";
    // Added with auto-selection: nothing was selected, so the new photo is.
    EXPECT_EQ(catalog->fileCatalog().getSelectedIndices(), QList<int>{0});
}

TEST_F(OpenImageFilesTest, WithNothingOpenANewCatalogHoldsThePhoto) {
    launch();
    // A first launch must leave no documents behind, since the template manager is not a document.
    ASSERT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty());
    const QString photo = writeJpeg(str("Pictures/dog.jpeg"));

    delegate->openPaths({photo});
    settle();

    const QList<CatalogDocument*> catalogs = openCatalogs();
    ASSERT_EQ(catalogs.size(), 1);
    // An empty file name means the new catalog was never saved.
    EXPECT_TRUE(catalogs.first()->fileName().isEmpty()) << "untitled";
    EXPECT_EQ(entryPaths(catalogs.first()->fileCatalog()), QStringList(photo));
    EXPECT_EQ(DocumentController::sharedDocumentController().documents().size(), 1);
}

// Runs without launch(): the loader is called directly with three types it does not accept, the
// empty type among them. Each call must write exactly one log line naming the path and the type.
TEST_F(OpenImageFilesTest, OtherTypesAreLoggedAndRefused) {
    const QString photo = writeJpeg(str("Pictures/cat.jpg"));
    for (const char* type : {"Photo Catalog", "Vyx Template Document", ""}) {
        SCOPED_TRACE(type);
        ImageLoader loader;
        LogCapture log;
        EXPECT_FALSE(loader.readFromFileOfType(photo, str(type)));
        EXPECT_EQ(log.lines(),
                  QStringList(str("ImageLoader: %1 for type %2").arg(photo, str(type))));
        EXPECT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty())
            << "no catalog is made for a refused file";
    }
}

// The names are given in the order zebra, ant, so an appended order of zebra then ant shows the
// paths are not sorted. The kept entry stays at index 0 and stays selected.
TEST_F(OpenImageFilesTest, TwoFilesAppendInTheOrderGiven) {
    launch();
    CatalogDocument* catalog = newCatalog();
    const QString first = writeJpeg(str("Pictures/zebra.jpg"));
    const QString second = writeJpeg(str("Pictures/ant.jpg"));
    // One entry is added and selected first, so the test can check that an existing selection is
    // not replaced by auto-selection.
    catalog->fileCatalog().addFileEntry(writeJpeg(str("Pictures/kept.jpg")));
    catalog->fileCatalog().setFileSelectionStateAtIndexTo(0, true);

    delegate->openPaths({first, second});
    settle();

    EXPECT_EQ(entryPaths(catalog->fileCatalog()),
              (QStringList{home(str("Pictures/kept.jpg")), first, second}));
    EXPECT_EQ(catalog->fileCatalog().getSelectedIndices(), QList<int>{0})
        << "a selection that is there stays";
}

TEST_F(OpenImageFilesTest, FilesNamedBeforeLaunchWaitForItAsFoldersDo) {
    const QString folder = home(str("Pictures/Trip"));
    const QString inFolder = writeJpeg(str("Pictures/Trip/one.jpg"));
    const QString second = writeJpeg(str("Pictures/b.jpg"));
    const QString first = writeJpeg(str("Pictures/a.jpg"));

    delegate->applicationWillFinishLaunching();
    // Between the two launch steps the delegate only records paths. The files keep their given
    // order, and the folder is held apart from them.
    delegate->openPaths({second, folder, first});
    EXPECT_EQ(delegate->pendingFiles(), (QStringList{second, first}));
    EXPECT_EQ(delegate->pendingFolder(), folder);
    EXPECT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty());

    delegate->applicationDidFinishLaunching();
    settle();

    EXPECT_TRUE(delegate->pendingFiles().isEmpty());
    const QList<CatalogDocument*> catalogs = openCatalogs();
    ASSERT_EQ(catalogs.size(), 1);
    // The folder's photo comes first, then the pending files in the order they were named.
    EXPECT_EQ(entryPaths(catalogs.first()->fileCatalog()), (QStringList{inFolder, second, first}));
}

// The Open command and the command line take a photo of any name, told by its
// contents: a JPEG named .jfif, .jpe, with no extension or as a PNG, and a
// WebP photo.
TEST_F(OpenImageFilesTest, APhotoOfAnyNameOpensByOpenAndFromTheCommandLine) {
    launch();
    CatalogDocument* catalog = newCatalog();
    const QString jpeg = writeJpeg(str("Pictures/photo.jpg"));
    QStringList photos{jpeg};
    // Byte-for-byte copies of the JPEG under other names, so only the file's contents can identify
    // it as a JPEG.
    for (const char* name : {"photo.jfif", "photo.jpe", "photo", "photo-named.png"}) {
        photos.append(home(str("Pictures/") + str(name)));
        ASSERT_TRUE(QFile::copy(jpeg, photos.last()));
    }
    QImage webp(8, 8, QImage::Format_RGB32);
    webp.fill(Qt::darkMagenta);
    photos.append(home(str("Pictures/photo.webp")));
    ASSERT_TRUE(webp.save(photos.last(), "WEBP"));

    {
        // The open panel answers with every photo, and any alert fails the test. Both responders
        // last only until the closing brace.
        ModalAlert::ScopedPanelResponder panel(
            [&](const ModalAlert::PanelRequest&) { return photos; });
        ModalAlert::ScopedResponder alerts([](const ModalAlert::Request& request) {
            ADD_FAILURE() << request.title.toStdString() << ": " << request.message.toStdString();
            return int(ModalAlert::DefaultReturn);
        });
        DocumentController::sharedDocumentController().openDocument();
        settle();
    }
    EXPECT_EQ(entryPaths(catalog->fileCatalog()), photos) << "by Open";

    LogCapture log;
    delegate->openPaths(photos);
    settle();
    // The same paths opened a second time are appended again, so duplicates are kept and the list
    // doubles.
    EXPECT_EQ(entryPaths(catalog->fileCatalog()), photos + photos) << "from the command line";
    // A photo that opens without trouble must write nothing to the log.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(OpenImageFilesTest, AFileOfNoImageTypeIsNotOpened) {
    launch();
    const QString notes = home(str("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a photo");
    file.close();
    LogCapture log;

    // No settle() is called, so the refusal and its log line must happen during openPaths itself.
    delegate->openPaths({notes});

    EXPECT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty());
    EXPECT_TRUE(log.contains(str("Not opened: ") + notes)) << log.lines().join('\n').toStdString();
}

// A folder opened while no window of this process is active goes into the main catalog window, and
// no new catalog is made.
TEST_F(OpenImageFilesTest, WhileAnotherProgramIsActiveTheMainCatalogWindowTakesAFolder) {
    launch();
    CatalogDocument* catalog = newCatalog();
    activate(catalog->windowControllers().first()->window());
    // The file manager, or the second lumisk, is the active program now.
    QApplication::setActiveWindow(nullptr);
    settle();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const QString photo = writeJpeg(str("Pictures/Scans/scan.jpg"));

    delegate->openPaths({home(str("Pictures/Scans"))});

    EXPECT_EQ(openCatalogs(), QList<CatalogDocument*>{catalog});
    EXPECT_EQ(entryPaths(catalog->fileCatalog()), QStringList(photo));
}

// The real program started a second time, with two photos: it hands them to the
// running Lumisk, here this process listening on the same runtime folder.
TEST_F(OpenImageFilesTest, ASecondLumiskHandsItsFilesToTheRunningOne) {
    launch();
    CatalogDocument* catalog = newCatalog();
    // An empty list with no other instance present must make this channel listen; the socket has
    // to lie under the test's home so that it cannot meet a real instance.
    InstanceChannel channel;
    ASSERT_EQ(channel.handOverOrListen({}), InstanceChannel::Outcome::Listening);
    ASSERT_TRUE(channel.socketPath().startsWith(QDir::homePath())) << "the test's own folder";
    // Paths arriving on the socket are passed to the delegate as a second start would hand them
    // over.
    QObject::connect(&channel, &InstanceChannel::pathsReceived,
                     [this](const QStringList& paths) { delegate->openHandedOverPaths(paths); });
    const QString first = writeJpeg(str("Pictures/first.jpg"));
    const QString second = writeJpeg(str("Pictures/Second Folder/second.jpg"));

    QProcess lumisk;
    // No bus address is set here, unlike in LumiskProcess; the hand-over goes through the
    // channel's socket. The working folder is where the relative first.jpg gets resolved.
    lumisk.setWorkingDirectory(home(str("Pictures")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
    lumisk.setProcessEnvironment(environment);
    // The first relative to the working folder: it is made absolute on the way.
    lumisk.start(str(LUMISK_BINARY), {str("first.jpg"), second});
    ASSERT_TRUE(lumisk.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return lumisk.state() == QProcess::NotRunning; }))
        << "the second lumisk ended";
    settle();

    EXPECT_EQ(lumisk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lumisk.exitCode(), 0) << lumisk.readAllStandardError().toStdString();
    // Both paths arrive absolute and in the order given on the command line.
    EXPECT_EQ(entryPaths(catalog->fileCatalog()), (QStringList{first, second}));
    EXPECT_EQ(openCatalogs().size(), 1);
}

// Both values of the preference are tried. The saved value is restored at the end because the test
// changes it through the delegate.
TEST_F(OpenImageFilesTest, StartedAgainWithNothingToOpenTheRunningLumiskComesForward) {
    launch();
    const bool saved = delegate->preferencesBOOLFor(PrefAppNewDocumentOnActivate);
    for (const bool newOnActivate : {false, true}) {
        SCOPED_TRACE(newOnActivate);
        delegate->setPreferencesBOOLFor(newOnActivate, PrefAppNewDocumentOnActivate);
        for (CatalogDocument* open : openCatalogs())
            open->close();
        settle();
        ASSERT_TRUE(openCatalogs().isEmpty());
        // An empty hand-over with no catalog open makes a new catalog only when the preference is
        // on.
        delegate->openHandedOverPaths({});
        settle();
        EXPECT_EQ(openCatalogs().size(), newOnActivate ? 1 : 0);
        // With a window shown, that window comes forward and nothing new opens.
        CatalogDocument* catalog = newOnActivate ? openCatalogs().first() : newCatalog();
        QWidget* window = catalog->windowControllers().first()->window();
        window->show();
        // A second top-level widget takes activation, so the hand-over has to bring the catalog
        // window back to the front. It is destroyed at the end of each pass.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        settle();
        delegate->openHandedOverPaths({});
        settle();
        EXPECT_EQ(openCatalogs().size(), 1);
        EXPECT_EQ(QApplication::activeWindow(), window);
    }
    delegate->setPreferencesBOOLFor(saved, PrefAppNewDocumentOnActivate);
}

// Installs only the DesktopEntry component into a temporary prefix and reads the installed file
// back.
TEST_F(OpenImageFilesTest, TheInstalledDesktopEntryOffersLumiskForTheImageTypes) {
    QTemporaryDir prefix;
    const ToolRun install =
        runTool(str(CMAKE_COMMAND), {str("--install"), str(LUMISK_BUILD_DIR), str("--prefix"),
                                     prefix.path(), str("--component"), str("DesktopEntry")});
    ASSERT_EQ(install.exitCode, 0) << install.errors.toStdString();
    QFile entry(prefix.filePath(str("share/applications/lumisk.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));

    QHash<QString, QString> keys;
    bool inEntry = false;
    // Only key=value lines inside the [Desktop Entry] group are kept. The key is the text before
    // the first '=', and the value is the rest, so "Exec=lumisk %F" gives key Exec and value
    // "lumisk %F".
    for (const QByteArray& raw : entry.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Every group header resets inEntry, so keys from any later group are ignored.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == str("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    EXPECT_EQ(keys.value(str("Type")), str("Application"));
    EXPECT_EQ(keys.value(str("Exec")), str("lumisk %F"));
    const QStringList offered =
        keys.value(str("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QMimeDatabase mimeTypes;
    for (const DocumentController::DocumentType& type : ImageLoader::documentTypes()) {
        for (const QString& extension : type.extensions) {
            const QMimeType mime =
                mimeTypes.mimeTypeForFile(str("photo.") + extension, QMimeDatabase::MatchExtension);
            // A file manager offers programs for the types its database knows.
            if (mime.isDefault())
                continue;
            EXPECT_TRUE(offered.contains(mime.name()))
                << extension.toStdString() << " is " << mime.name().toStdString();
        }
    }
}

// The real program both times: the running one takes a second start's photos
// into its front catalog; once it has crashed, its socket does not keep the
// next start from running.
TEST(SecondLumiskTest, TheRunningLumiskTakesASecondStartsPhotosAndACrashLeavesNoBlock) {
    // This test has no fixture: it gets its own home and a private bus, and the client connection
    // is used to query the running process.
    TestHome account;
    PrivateBus bus;
    ASSERT_TRUE(bus.listening()) << "the test's bus daemon did not start";
    QDBusConnection client = bus.connect(str("client"));
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(writeStartSettings());
    const QString first = writeJpeg(str("Pictures/first.jpg"));
    const QString second = writeJpeg(str("Pictures/second.jpg"));

    auto running = std::make_unique<LumiskProcess>(bus.address, QStringList());
    // The first start must be running with an empty front catalog before the second start is made.
    ASSERT_TRUE(frontCatalogHas(client, 0)) << "the running Lumisk shows an empty catalog";

    LumiskProcess secondStart(bus.address, {first, second});
    // The second start must exit normally with code 0 after handing its two photos over.
    ASSERT_TRUE(secondStart.ended());
    EXPECT_EQ(secondStart.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondStart.exitCode(), 0) << secondStart.readAllStandardError().toStdString();
    EXPECT_TRUE(frontCatalogHas(client, 2));

    ::kill(pid_t(running->processId()), SIGKILL);
    ASSERT_TRUE(running->ended());
    running.reset();
    ASSERT_TRUE(QFileInfo::exists(InstanceChannel(InstanceChannel::runtimeFolder()).socketPath()))
        << "the crash left its socket";

    // A third start given one photo must take that photo into a catalog even though the old socket
    // file exists. It must also still be running rather than exiting as a second start does.
    LumiskProcess afterCrash(bus.address, {first});
    EXPECT_TRUE(frontCatalogHas(client, 1)) << "it runs, with the photo it was given";
    EXPECT_EQ(afterCrash.state(), QProcess::Running);
}
