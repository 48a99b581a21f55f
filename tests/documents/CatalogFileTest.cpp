/*
 * Drives CatalogDocument end to end through a DocumentController: making, saving, reopening and
 * reverting .lumisk catalog files. It checks each key a file holds, the kind of value stored under
 * it, and how newer-format, partial, damaged and oversized files are read, filled in or refused.
 * Helpers read and rewrite a saved file's top-level dictionary with the archive reader and writer,
 * so a test can change one key and reopen the file. The fixture fixes layout and window settings
 * in the test host, installs three print-area templates and clears user-defaults keys before each
 * test. Later tests go through the real window for closing, the quit review, print to disk,
 * thumbnails, pipes and EXIF orientation.
 */
#include "PrintAreasLayout.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TMObject.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "photoview/PhotoView.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/ModalAlert.h"
#include "support/FullFileSystem.h"
#include "support/LocalHttpServer.h"
#include "support/OddFiles.h"
#include "support/RetrieverHost.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Used for every key, file name and expected text below, all of which are written as UTF-8
// literals.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The one document type name, passed to save, revert, dataOfType and the type lookups.
const QString kType = str(kCatalogDocumentType);

// A file that cannot be opened reads as an empty array rather than failing the test. Callers check
// the result themselves.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fatal assertion here returns only from this helper, so the calling test goes on and fails at
// its next check.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The file's dictionary, read by the archive reader alone.
QVariantMap rawFile(const QString& path) {
    QString error;
    // When the root is not a dictionary, a non-fatal failure is recorded with the reader's error
    // text and an empty map is returned. Later lookups on it then give invalid values.
    const QVariant root = Unarchiver::unarchiveObject(contents(path), &error);
    EXPECT_EQ(root.typeId(), QMetaType::QVariantMap) << error.toStdString();
    return root.toMap();
}

// The inverse of rawFile: the map archived as a QVariant becomes the file's whole contents.
void writeRaw(const QString& path, const QVariantMap& file) {
    writeBytes(path, Archiver::archivedData(QVariant(file)));
}

// Reads the file's dictionary, changes it and writes it back.
void rewrite(const QString& path, const std::function<void(QVariantMap&)>& change) {
    // The change sees exactly what the archive holds, so a test can drop or retype a single key
    // without going through CatalogDocument's writer.
    QVariantMap file = rawFile(path);
    change(file);
    writeRaw(path, file);
}

// Counts the alerts shown while it lives, each answered with its default button.
struct AlertCount {
    int shown = 0;
    // The responder's lambda holds this object's address, so an AlertCount is only ever used where
    // it is declared. Answering with the default button lets any alert return at once instead of
    // blocking the test.
    ModalAlert::ScopedResponder user{[this](const ModalAlert::Request&) {
        ++shown;
        return int(ModalAlert::DefaultReturn);
    }};
};

// Two 100 x 150 areas side by side, at x 10 and x 130, on the 240 x 200 "cards" page. In
// sequential layout, three photos on two areas per page fill two pages.
const QList<Area> kTwoAreas{{10, 10, 100, 150}, {130, 10, 100, 150}};

class CatalogFileTest : public ::testing::Test {
protected:
    // Gives every test the same starting point: the layout is sequential with fill scaling, the
    // print-to-disk resolution is 72, and windows remember their place. Only the three templates
    // installed here exist. The default template answers to the localized default ID, "cards" has
    // two areas, and "postcard" has one.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const char* key : {kExportDefaultConfigKey, kPtdExportDefaultConfigKey,
                                kDefaultTemplateFileNameKey, kDefaultContrastKey,
                                kDefaultSharpnessKey, kDefaultSaturationKey, kDefaultBrightnessKey})
            defaults.removeObjectForKey(str(key));
        // These four print settings are dropped so that no value left by another test reaches the
        // documents.
        for (int index : {PrefPrintUseProfile, PrefPrintBypassColorMatching,
                          PrefPrintExternalMatching, PrefImportProfiles})
            host.settings.remove(index);
        host.settings[PrefRememberWindowSizeAndPos] = true;
        host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
        host.settings[PrefLayoutScaleMode] = int(ScalingModeFill);
        host.settings[PrefPTDResolution] = 72;
        // The window counter file is removed both here and in TearDown, so no test starts with one
        // left behind by another.
        QFile::remove(CatalogWindowController::counterFilePath());
        controller.registerDocumentType(CatalogDocument::documentType());
        // Emptying the templates folder makes "not-installed" truly absent, which the
        // fallback-to-default test relies on.
        QDir(library()->templatesFolderPath()).removeRecursively();
        installTemplate(localizedString(str("DEFAULT_DOC_ID")), {612, 792}, {{20, 20, 500, 700}});
        installTemplate(str("cards"), {240, 200}, kTwoAreas);
        installTemplate(str("postcard"), {420, 300}, {{10, 10, 400, 280}});
    }

    // Documents are closed while the controller still exists. Draining events afterwards lets
    // their deferred teardown finish before the next test builds its own.
    void TearDown() override {
        for (Document* document : controller.documents())
            document->close();
        drainEvents();
        QFile::remove(CatalogWindowController::counterFilePath());
    }

    static NewTemplateManager* library() { return NewTemplateManager::sharedTemplateManager(); }

    // Written by the template file code into the templates folder.
    static void installTemplate(const QString& id, Size page, const QList<Area>& areas) {
        QString error;
        ASSERT_TRUE(installPrintAreasTemplate(id, page, areas, &error)) << error.toStdString();
    }

    CatalogDocument* newCatalog() {
        // The returned shared_ptr goes away at the end of this function. Using the raw pointer
        // afterwards relies on the controller holding the document until it is closed.
        std::shared_ptr<Document> made = controller.openUntitledDocumentOfType(kType, true);
        EXPECT_TRUE(made);
        return static_cast<CatalogDocument*>(made.get());
    }

    // Returns null when the controller refuses the file. The reason is copied out only when the
    // caller asks for it.
    CatalogDocument* open(const QString& path, QString* error = nullptr) {
        QString reason;
        std::shared_ptr<Document> document =
            controller.openDocumentWithContentsOfFile(path, true, &reason);
        if (error)
            *error = reason;
        return static_cast<CatalogDocument*>(document.get());
    }

    // Writes the document to `path` (it becomes the document's file).
    static void save(CatalogDocument* document, const QString& path) {
        std::optional<std::pair<bool, QString>> result;
        // With SaveAs, the path becomes the document's own file. The completion must run before
        // saveToFile returns, because the result is asserted right away without waiting.
        document->saveToFile(path, kType, Document::SaveOperation::SaveAs,
                             [&](bool saved, const QString& reason) {
                                 result = {saved, reason};
                             });
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->first) << result->second.toStdString();
    }

    void closeAll() {
        for (Document* document : controller.documents())
            document->close();
        drainEvents();
    }

    // Writes a 200 x 300 JPEG of one colour named photo<i>.jpg in the temporary folder and returns
    // the path that writeImage reports.
    QString photo(int i, const QColor& color) {
        return writeImage(folder.filePath(str("photo%1.jpg").arg(i)), solidImage(200, 300, color),
                          "jpeg");
    }

    // Lists the entries' file paths in catalog order; the round-trip tests compare these lists.
    QStringList entryPaths(CatalogDocument* document) {
        QStringList paths;
        for (int i = 0; i < document->fileCatalog().fileCount(); ++i)
            paths << document->fileCatalog().getFilePathAtIndex(i);
        return paths;
    }

    // A catalog with every part the file holds set away from its first value.
    CatalogDocument* fullCatalog() {
        // A null document is passed on as null so that callers can assert on it.
        CatalogDocument* document = newCatalog();
        if (!document)
            return nullptr;
        const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(document->fileCatalog().addFileEntry(photo(i, colors[i])));
            document->fileCatalog().setMarkerAtIndexTo(i, true);
        }
        // Calling templateMapper() creates the mapper, so the master template and modes set next
        // apply to it and the mapper is written at save. A save without a mapper leaves its key
        // out.
        document->templateMapper();
        // The "cards" template sets the paper size to 240 x 200, which the print-info checks
        // expect.
        document->setMasterTemplate(library()->templateWithID(str("cards")));
        document->setPrintArrangementMode(LayoutModeBook);
        document->setPrintScaleMode(ScalingModeFit);
        document->setPrintMirrorImage(true);
        document->setPrintLimitEnabled(true);
        document->setPrintSkipEmptyPrintAreas(true);
        document->setPrintLimitType(1);
        document->setPrintLimitDPI(200);
        document->setPtdMirrorImage(true);
        document->setPtdResolution(300);
        document->ptdExporter().setActiveExporter(str("PNG"));
        auto exporter = std::make_shared<Exporter>();
        exporter->setActiveExporter(str("TIFF"));
        document->setExporter(exporter);
        document->setCurrentPanel(DocumentPanelLayout);
        // Stored at save as the window frame text "{{40, 60}, {700, 500}}".
        document->windowController()->window()->setGeometry(40, 60, 700, 500);
        // Lets queued updates from the setters and the geometry change run before the document is
        // saved.
        drainEvents();
        return document;
    }

    // A full catalog saved as `name` in the folder and closed; the file's path.
    QString savedFullCatalog(const char* name) {
        // The file is written and every document closed, so a test opens a clean copy and the
        // controller's list starts empty.
        const QString path = folder.filePath(str(name));
        CatalogDocument* document = fullCatalog();
        EXPECT_TRUE(document);
        if (document) {
            save(document, path);
            closeAll();
        }
        return path;
    }

    // Members are built in this order and destroyed in reverse, so the controller and its
    // documents go before the folder and the host settings.
    TestHost host;
    QTemporaryDir folder;
    DocumentController controller;
};

} // namespace

TEST_F(CatalogFileTest, TheTypeIsKnownByItsExtension) {
    // The extension lookup ignores case: "LUMISK" gives the same type as "lumisk".
    EXPECT_EQ(controller.typeFromFileExtension(str("lumisk")), kType);
    EXPECT_EQ(controller.typeForFileName(str("a/b.LUMISK")), kType);
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->windowControllers().size(), 1);
    EXPECT_TRUE(document->windowController());
    EXPECT_TRUE(document->windowController()->shouldCloseDocument());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
    // No other type is written or read.
    QString error;
    // Asked for any other type, dataOfType returns a null array and fills the error, and loading
    // rejects the bytes without reading them.
    EXPECT_TRUE(document->dataOfType(str("Vyx Template Document"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(document->loadDataOfType(QByteArray("x"), str("Vyx Template Document")));
}

// Every part set by fullCatalog is saved, closed and reopened, then compared. This includes entry
// order, the three markers, the master template, both modes, the print and print-to-disk settings,
// both exporters, print info, the panel and the frame. After reopening, the document is unedited
// and has nothing to undo.
TEST_F(CatalogFileTest, AFullCatalogComesBackAsItWasSaved) {
    CatalogDocument* document = fullCatalog();
    ASSERT_TRUE(document);
    const QStringList paths = entryPaths(document);
    const PrintInfo info = document->printInfo();
    EXPECT_EQ(info.paperSize(), (Size{240, 200}));
    const QString path = folder.filePath(str("full.lumisk"));
    save(document, path);
    EXPECT_FALSE(document->isDocumentEdited());
    closeAll();

    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_EQ(entryPaths(reopened), paths);
    EXPECT_EQ(reopened->fileCatalog().getMarkedIndices(), (QList<int>{0, 1, 2}));
    ASSERT_TRUE(reopened->masterTemplate());
    EXPECT_EQ(reopened->masterTemplate()->documentID(), str("cards"));
    // The reopened mapper must share the document's own catalog object, not a copy decoded
    // separately.
    EXPECT_EQ(reopened->templateMapper()->fileCatalog(), reopened->sharedFileCatalog());
    EXPECT_EQ(reopened->getPrintArrangementMode(), int(LayoutModeBook));
    EXPECT_EQ(reopened->getPrintScaleMode(), int(ScalingModeFit));
    EXPECT_EQ(reopened->templateMapper()->layoutMode(), int(LayoutModeBook));
    EXPECT_EQ(reopened->templateMapper()->scalingMode(), int(ScalingModeFit));
    EXPECT_TRUE(reopened->printMirrorImage());
    EXPECT_TRUE(reopened->printLimitEnabled());
    EXPECT_TRUE(reopened->printSkipEmptyPrintAreas());
    EXPECT_EQ(reopened->printLimitType(), 1);
    EXPECT_EQ(reopened->printLimitDPI(), 200);
    EXPECT_TRUE(reopened->ptdMirrorImage());
    EXPECT_EQ(reopened->ptdResolution(), 300);
    EXPECT_EQ(reopened->ptdExporter().activeExporterName(), str("PNG"));
    ASSERT_TRUE(reopened->exporter());
    EXPECT_EQ(reopened->exporter()->activeExporterName(), str("TIFF"));
    EXPECT_EQ(reopened->printInfo(), info);
    EXPECT_EQ(reopened->currentPanel(), int(DocumentPanelLayout));
    EXPECT_EQ(reopened->savedWindowFrame(), (Rect{40, 60, 700, 500}));
    EXPECT_EQ(reopened->windowController()->window()->geometry(), QRect(40, 60, 700, 500));
    EXPECT_FALSE(reopened->undoManager()->canUndo());
}

// When windows do not keep their place, the saved frame is still read into the document, but the
// window is not moved to it.
TEST_F(CatalogFileTest, TheSavedFrameIsUsedOnlyWhileWindowsKeepTheirPlace) {
    const QString path = savedFullCatalog("frame.lumisk");
    host.settings[PrefRememberWindowSizeAndPos] = false;
    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->savedWindowFrame(), (Rect{40, 60, 700, 500}));
    EXPECT_NE(reopened->windowController()->window()->geometry(), QRect(40, 60, 700, 500));
}

// Checks the exact QVariant type stored under every key, and then that the file holds no key
// beyond the expected set.
TEST_F(CatalogFileTest, TheFileHoldsEachKeyAsItsKindOfValue) {
    CatalogDocument* document = fullCatalog();
    ASSERT_TRUE(document);
    const QString path = folder.filePath(str("kinds.lumisk"));
    save(document, path);
    const QVariantMap file = rawFile(path);

    const char* integers[] = {
        "fileFmt",          "cmpFileFmt",     "printScaleMode", "printArrangementMode",
        "defaultSharpness", "printLimitType", "printLimitDPI",  "ptdResolution",
        "currentPanel"};
    const char* reals[] = {"defaultContrast", "defaultSaturation", "defaultBrightness"};
    const char* flags[] = {"useAppEnhDefaults", "printMirrorImage", "printLimitEnabled",
                           "printSkipEmptyPrintAreasEnabled", "ptdMirrorImage"};
    const char* archives[] = {"exporter", "ptd_exporter", "templateMapper", "printInfo"};
    // These two are added first because their kinds are checked separately below: the catalog is a
    // dictionary and the frame is text.
    QStringList expected{str("catalog"), str("windowFrame")};
    for (const char* k : integers) {
        expected << str(k);
        EXPECT_EQ(file.value(str(k)).typeId(), QMetaType::Int) << k;
    }
    for (const char* k : reals) {
        expected << str(k);
        EXPECT_EQ(file.value(str(k)).typeId(), QMetaType::Float) << k;
    }
    for (const char* k : flags) {
        expected << str(k);
        EXPECT_EQ(file.value(str(k)).typeId(), QMetaType::Bool) << k;
    }
    for (const char* k : archives) {
        expected << str(k);
        EXPECT_EQ(file.value(str(k)).typeId(), QMetaType::QByteArray) << k;
    }
    QStringList keys = file.keys();
    keys.sort();
    expected.sort();
    // Sorting both lists makes the comparison ignore the order of the map's keys and fail on any
    // extra or missing key.
    EXPECT_EQ(keys, expected);

    // Both format numbers are written as 512. The layout panel is written as 1.
    EXPECT_EQ(file.value(str("fileFmt")), QVariant(512));
    EXPECT_EQ(file.value(str("cmpFileFmt")), QVariant(512));
    EXPECT_EQ(file.value(str("printScaleMode")), QVariant(int(ScalingModeFit)));
    EXPECT_EQ(file.value(str("printArrangementMode")), QVariant(int(LayoutModeBook)));
    EXPECT_EQ(file.value(str("ptdResolution")), QVariant(300));
    EXPECT_EQ(file.value(str("currentPanel")), QVariant(1));
    EXPECT_EQ(file.value(str("printLimitDPI")), QVariant(200));
    EXPECT_EQ(file.value(str("catalog")).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(file.value(str("catalog")).toMap().value(str("entries")).toList().size(), 3);
    EXPECT_EQ(file.value(str("windowFrame")), QVariant(str("{{40, 60}, {700, 500}}")));
    // Each archived part must decode as its own class, and the print info's paper size must
    // survive as 240 x 200.
    EXPECT_TRUE(Unarchiver::unarchiveObjectOfClass<TemplateMapper>(
        file.value(str("templateMapper")).toByteArray()));
    EXPECT_TRUE(Unarchiver::unarchiveObjectOfClass<Exporter>(
        file.value(str("ptd_exporter")).toByteArray()));
    const std::optional<PrintInfo> info =
        Unarchiver::unarchiveValue<PrintInfo>(file.value(str("printInfo")).toByteArray());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->paperSize(), (Size{240, 200}));
}

TEST_F(CatalogFileTest, ADocumentWithoutWindowExportersOrMapperLeavesTheirKeysOut) {
    // A document built directly, outside the controller, has no window, mapper or exporters, so
    // those keys are left out. The catalog, print info, print-to-disk resolution and panel are
    // still written.
    CatalogDocument document;
    QString error;
    const QByteArray data = document.dataOfType(kType, &error);
    ASSERT_FALSE(data.isNull()) << error.toStdString();
    const QVariantMap file = Unarchiver::unarchiveObject(data).toMap();
    for (const char* k : {"windowFrame", "templateMapper", "exporter", "ptd_exporter"})
        EXPECT_FALSE(file.contains(str(k))) << k;
    for (const char* k : {"catalog", "printInfo", "ptdResolution", "currentPanel"})
        EXPECT_TRUE(file.contains(str(k))) << k;
}

TEST_F(CatalogFileTest, ThePrintToDiskResolutionIsWrittenAsStored) {
    // A host resolution of 0 is written unchanged at first. Reading ptdResolution() returns 72,
    // and after that read the file also holds 72. The stored 0 is replaced on the first read, not
    // when writing.
    host.settings[PrefPTDResolution] = 0;
    CatalogDocument document;
    const auto written = [&] {
        return Unarchiver::unarchiveObject(document.dataOfType(kType))
            .toMap()
            .value(str("ptdResolution"));
    };
    EXPECT_EQ(written(), QVariant(0));
    EXPECT_EQ(document.ptdResolution(), 72);
    EXPECT_EQ(written(), QVariant(72));
}

// A save sets the document back to the app's enhancement defaults (sharpness 0, the rest 1.0) and
// posts exactly one change notice for this document. The file then holds the reset values.
TEST_F(CatalogFileTest, SavingResetsOwnEnhancementDefaultsAndTellsThePalette) {
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    document->setUsesAppEnhancementDefaults(false);
    document->setDefaultSharpness(5);
    document->setDefaultContrast(1.5f);
    document->setDefaultSaturation(0.5f);
    document->setDefaultBrightness(1.25f);
    // Notices posted by the setters are drained before the observer is added, so only the one from
    // the save is counted.
    drainEvents();
    int notices = 0;
    NotificationCenter::defaultCenter().addObserver(this, str(kPixelEnhancemntChangedNotify),
                                                    static_cast<const void*>(document),
                                                    [&](const Notification&) { ++notices; });
    const QString path = folder.filePath(str("own.lumisk"));
    save(document, path);
    EXPECT_TRUE(document->usesAppEnhancementDefaults());
    EXPECT_EQ(document->defaultSharpness(), 0);
    EXPECT_EQ(document->defaultContrast(), 1.0f);
    drainEvents();
    EXPECT_EQ(notices, 1);
    NotificationCenter::defaultCenter().removeObserver(this);

    const QVariantMap file = rawFile(path);
    EXPECT_EQ(file.value(str("useAppEnhDefaults")), QVariant(true));
    EXPECT_EQ(file.value(str("defaultSharpness")), QVariant(0));
    for (const char* k : {"defaultContrast", "defaultSaturation", "defaultBrightness"})
        EXPECT_EQ(file.value(str(k)), QVariant(1.0f)) << k;
}

// Without a mapper in the file, the document falls back to the default template. The arrangement
// mode read from its own key still applies: Book, not the host's sequential default.
TEST_F(CatalogFileTest, AFileWithoutLayoutOpensOnTheDefaultTemplate) {
    const QString path = savedFullCatalog("older.lumisk");
    rewrite(path, [](QVariantMap& file) { file.remove(str("templateMapper")); });
    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->templateMapper()->masterTemplate());
    EXPECT_EQ(reopened->masterTemplate()->documentID(), localizedString(str("DEFAULT_DOC_ID")));
    EXPECT_EQ(reopened->templateMapper()->layoutMode(), int(LayoutModeBook));
}

// Older files name their master template by ID. An installed ID is used as given, while an unknown
// one falls back to the default template. Opening either kind of file does not mark the document
// edited.
TEST_F(CatalogFileTest, AnOlderFileNamesItsMasterByDocumentID) {
    const QString path = savedFullCatalog("named.lumisk");
    const struct {
        const char* id;
        QString master;
    } cases[] = {{"postcard", str("postcard")},
                 {"not-installed", localizedString(str("DEFAULT_DOC_ID"))}};
    for (const auto& c : cases) {
        rewrite(path, [&](QVariantMap& file) {
            file.remove(str("templateMapper"));
            file.insert(str("templateFileName"), str(c.id));
            // A shown layout panel uses the layout; only the calls below may.
            file.insert(str("currentPanel"), int(DocumentPanelPhotograph));
        });
        CatalogDocument* reopened = open(path);
        ASSERT_TRUE(reopened) << c.id;
        // The mapper is made on first use when the library has no such template.
        ASSERT_TRUE(reopened->templateMapper()->masterTemplate()) << c.id;
        EXPECT_EQ(reopened->masterTemplate()->documentID(), c.master) << c.id;
        EXPECT_FALSE(reopened->isDocumentEdited()) << c.id;
        closeAll();
    }
    // Never written back.
    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    save(reopened, path);
    EXPECT_FALSE(rawFile(path).contains(str("templateFileName")));
    EXPECT_FALSE(rawFile(path).contains(str("templateMapper")));
    // Creating the mapper is what makes the next save write it; the old name key is still never
    // written back.
    reopened->templateMapper();
    save(reopened, path);
    EXPECT_FALSE(rawFile(path).contains(str("templateFileName")));
    EXPECT_TRUE(rawFile(path).contains(str("templateMapper")));
}

// A compatible-format number of 513, above the 512 written, refuses the file with one localized
// alert and leaves no document open. A writer format of 600 with a compatible format of 512 opens,
// so only the compatible number decides. A missing compatible key also opens, and shows no further
// alert.
TEST_F(CatalogFileTest, ANewerFileIsRefusedWithTheAlertAndANewerWriterIsRead) {
    const QString path = savedFullCatalog("newer.lumisk");
    std::vector<ModalAlert::Request> alerts;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        alerts.push_back(r);
        return int(ModalAlert::DefaultReturn);
    });

    rewrite(path, [](QVariantMap& file) { file.insert(str("cmpFileFmt"), 513); });
    QString error;
    EXPECT_FALSE(open(path, &error));
    EXPECT_TRUE(controller.documents().isEmpty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, localizedString(str("FILE_FORMAT_TITLE")));
    EXPECT_EQ(alerts[0].message, localizedString(str("FILE_FORMAT_MESSAGE")));
    // Shows that the title is a translated string rather than the bare lookup key.
    EXPECT_NE(alerts[0].title, str("FILE_FORMAT_TITLE"));

    rewrite(path, [](QVariantMap& file) {
        file.insert(str("cmpFileFmt"), 512);
        file.insert(str("fileFmt"), 600);
    });
    CatalogDocument* reopened = open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(reopened->fileCatalog().fileCount(), 3);
    closeAll();
    rewrite(path, [](QVariantMap& file) { file.remove(str("cmpFileFmt")); });
    EXPECT_TRUE(open(path));
    EXPECT_EQ(alerts.size(), 1u);
}

// Where a key is missing, the print-to-disk mirror flag, the print-to-disk resolution and the
// limit DPI take the host values set here. Both modes instead fall to 0, even though the host asks
// for 2 and 1. The panel becomes the photograph panel and the frame is the zero rect.
TEST_F(CatalogFileTest, MissingKeysKeepTheNewDocumentsValuesExceptTheModes) {
    const QString path = savedFullCatalog("sparse.lumisk");
    rewrite(path, [](QVariantMap& file) {
        for (const char* k : {"printScaleMode", "printArrangementMode", "ptdMirrorImage",
                              "ptdResolution", "printLimitDPI", "windowFrame", "currentPanel"})
            file.remove(str(k));
    });
    host.settings[PrefLayoutScaleMode] = 2;
    host.settings[PrefLayoutArrangementMode] = 1;
    host.settings[PrefPTDMirroredEnabled] = false;
    host.settings[PrefPTDResolution] = 150;
    host.settings[PrefPrintLimitResolution] = 90;
    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->getPrintScaleMode(), 0);
    EXPECT_EQ(reopened->getPrintArrangementMode(), 0);
    EXPECT_EQ(reopened->templateMapper()->scalingMode(), 0);
    EXPECT_FALSE(reopened->ptdMirrorImage());
    EXPECT_EQ(reopened->ptdResolution(), 150);
    EXPECT_EQ(reopened->printLimitDPI(), 90);
    EXPECT_EQ(reopened->currentPanel(), int(DocumentPanelPhotograph));
    EXPECT_EQ(reopened->savedWindowFrame(), kZeroRect);
}

// The photo is renamed after the save. On reading, the catalog finds it under its new name, so the
// document opens with the new path and marked as edited, while modifiedOnDecode reads false. A
// later revert to the unchanged saved file restores fill scaling in both the document and its
// mapper and leaves nothing to undo.
TEST_F(CatalogFileTest, ACatalogRepairedWhileReadOpensEditedAndARevertOfAnUnchangedFileIsSaved) {
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    const QString before = photo(0, Qt::red);
    ASSERT_TRUE(document->fileCatalog().addFileEntry(before));
    const QString path = folder.filePath(str("moved.lumisk"));
    save(document, path);
    closeAll();
    const QString after = folder.filePath(str("renamed.jpg"));
    ASSERT_TRUE(QFile::rename(before, after));

    CatalogDocument* reopened = open(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(entryPaths(reopened), QStringList{after});
    EXPECT_TRUE(reopened->isDocumentEdited());
    EXPECT_FALSE(reopened->modifiedOnDecode());

    save(reopened, path);
    // Stretch is an edit made after the save, so the revert must bring back the saved fill mode.
    reopened->setPrintScaleMode(ScalingModeStretch);
    drainEvents();
    EXPECT_TRUE(reopened->isDocumentEdited());
    QString error;
    ASSERT_TRUE(reopened->revertToSavedFromFile(path, kType, &error)) << error.toStdString();
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_EQ(reopened->getPrintScaleMode(), int(ScalingModeFill));
    EXPECT_EQ(reopened->templateMapper()->scalingMode(), int(ScalingModeFill));
    EXPECT_FALSE(reopened->undoManager()->canUndo());
}

namespace {

// A file that is refused, made from a sound one.
struct Damage {
    const char* name;
    std::function<QByteArray(const QVariantMap& sound)> bytes;
};

// The map is taken by value, so each row changes only its own copy and the sound map stays intact
// for the next row.
QByteArray with(QVariantMap file, const char* key, const QVariant& value) {
    file.insert(str(key), value);
    return Archiver::archivedData(QVariant(file));
}

const QList<Damage>& damages() {
    // Each row builds one refused file from a sound dictionary. The rows cover bytes that are not
    // an archive, an empty file, a root that is a list, a truncated archive, values of the wrong
    // kind, out-of-range numbers, damaged nested archives and nested archives of another class.
    // The static table is built once and shared by both damage tests.
    static const QList<Damage> table{
        {"no archive", [](const QVariantMap&) { return QByteArray("not an archive at all"); }},
        {"empty", [](const QVariantMap&) { return QByteArray(); }},
        {"a list",
         [](const QVariantMap&) {
             return Archiver::archivedData(QVariantList{1, 2});
         }},
        {"cut short",
         [](const QVariantMap& f) {
             const QByteArray whole = Archiver::archivedData(QVariant(f));
             // Keeps only the first half of the archive, so reading stops partway through.
             return whole.left(whole.size() / 2);
         }},
        {"catalog text", [](const QVariantMap& f) { return with(f, "catalog", str("x")); }},
        {"scale mode real", [](const QVariantMap& f) { return with(f, "printScaleMode", 1.0f); }},
        {"flag as number", [](const QVariantMap& f) { return with(f, "useAppEnhDefaults", 1); }},
        {"contrast text",
         [](const QVariantMap& f) { return with(f, "defaultContrast", str("1.0")); }},
        {"resolution too large",
         [](const QVariantMap& f) { return with(f, "ptdResolution", qlonglong(1) << 40); }},
        {"panel 7", [](const QVariantMap& f) { return with(f, "currentPanel", 7); }},
        {"format text", [](const QVariantMap& f) { return with(f, "cmpFileFmt", str("512")); }},
        {"frame number", [](const QVariantMap& f) { return with(f, "windowFrame", 12); }},
        {"template name number",
         [](const QVariantMap& f) { return with(f, "templateFileName", 3); }},
        {"exporter garbage",
         [](const QVariantMap& f) { return with(f, "exporter", QByteArray("garbage")); }},
        {"ptd exporter cut short",
         [](const QVariantMap& f) {
             // Dropping the last three bytes of the print-to-disk exporter's archive leaves the
             // outer file sound but its nested part truncated.
             const QByteArray whole = f.value(str("ptd_exporter")).toByteArray();
             return with(f, "ptd_exporter", whole.left(whole.size() - 3));
         }},
        {"mapper of another class",
         [](const QVariantMap& f) {
             // The print-to-disk exporter's archive is readable but holds an Exporter, so reading
             // it as the mapper must fail on class.
             return with(f, "templateMapper", f.value(str("ptd_exporter")).toByteArray());
         }},
        {"mapper as dictionary",
         [](const QVariantMap& f) { return with(f, "templateMapper", QVariantMap()); }},
        {"print info text", [](const QVariantMap& f) { return with(f, "printInfo", str("A4")); }},
        {"print info of another class",
         [](const QVariantMap& f) {
             return with(f, "printInfo", f.value(str("ptd_exporter")).toByteArray());
         }},
    };
    return table;
}

} // namespace

// Every damaged file must be refused with an error that names the file, must leave no document
// open and must show no alert. The reason is returned to the caller rather than shown.
TEST_F(CatalogFileTest, DamagedFilesAreNotOpened) {
    const QString sound = savedFullCatalog("sound.lumisk");
    const QVariantMap file = rawFile(sound);
    AlertCount alerts;
    for (const Damage& d : damages()) {
        const QString path = folder.filePath(str("damaged %1.lumisk").arg(str(d.name)));
        writeBytes(path, d.bytes(file));
        QString error;
        EXPECT_FALSE(open(path, &error)) << d.name;
        EXPECT_TRUE(error.contains(QFileInfo(path).fileName()))
            << d.name << ": " << error.toStdString();
        EXPECT_TRUE(controller.documents().isEmpty()) << d.name;
    }
    EXPECT_EQ(alerts.shown, 0);
}

TEST_F(CatalogFileTest, EveryDamagedByteOfThePartsKeysIsRefusedNotReadAsLess) {
    const QString sound = savedFullCatalog("sound.lumisk");
    const QByteArray bytes = contents(sound);
    // The sound file must open before any damaged copy is tried, so a refusal can only come from
    // the flipped bit.
    ASSERT_TRUE(open(sound));
    closeAll();
    AlertCount alerts;
    const QString path = folder.filePath(str("flipped.lumisk"));
    for (const char* name : {"catalog", "entries", "templateMapper"}) {
        // Keys are stored as their length (32 bits, little-endian) and their UTF-8 bytes.
        const QByteArray key(name);
        // For "catalog" the stored form is the bytes 07 00 00 00 followed by the seven letters.
        // The loop then writes 7 x 8 = 56 damaged files for that key alone.
        QByteArray stored(4, 0);
        qToLittleEndian(quint32(key.size()), stored.data());
        stored += key;
        const qsizetype at = bytes.indexOf(stored);
        ASSERT_GE(at, 0) << name;
        // Each key must occur exactly once in the file, so the flipped byte is known to belong to
        // that key.
        ASSERT_EQ(bytes.indexOf(stored, at + 1), -1) << name;
        for (qsizetype i = 0; i < key.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray damaged = bytes;
                // Skips the 4 length bytes and flips one bit of the i-th letter, keeping the
                // length so the archive still parses.
                damaged[at + 4 + i] = char(damaged[at + 4 + i] ^ (1 << bit));
                writeBytes(path, damaged);
                QString error;
                EXPECT_FALSE(open(path, &error)) << name << " byte " << i << " bit " << bit;
                EXPECT_TRUE(error.contains(str("flipped.lumisk")))
                    << name << " byte " << i << " bit " << bit << ": " << error.toStdString();
                // A damaged byte that still leaves text names the key it took.
                if (bit < 7) {
                    EXPECT_TRUE(error.contains(str(name)))
                        << name << " byte " << i << " bit " << bit << ": " << error.toStdString();
                }
                closeAll();
            }
        }
    }
    // None of the refusals may show an alert; each returns only its error text.
    EXPECT_EQ(alerts.shown, 0);
}

// A damaged byte in a key of a photo's record would read as that photo
// without its path, crop, captions or picture, and the next save would write
// the loss: the file is refused, naming the photo and the key.
TEST_F(CatalogFileTest, EveryDamagedByteOfAPhotosKeysIsRefusedNamingThePhotoAndTheKey) {
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    VQFileCatalog& photos = document->fileCatalog();
    ASSERT_TRUE(photos.addFileEntry(photo(0, Qt::red)));
    // The crop is stored as the raw bytes of four floats.
    const float crop[] = {10, 20, 100, 150};
    photos.setFileAttributeAtIndexToValue(
        kCatalogAttrCrop, 0, QByteArray(reinterpret_cast<const char*>(crop), sizeof crop));
    photos.setFileAttributeAtIndexToValue(
        kCatalogAttrCaptions, 0,
        QVariantList{QVariant::fromValue(TMObject::newTemplateObjectOfKind(str("TMOvalObject")))});
    // A second photo held in memory, with no file path, so its record carries the picture itself.
    photos.addImageEntry(Image(solidImage(30, 20, Qt::blue)));
    const QString sound = folder.filePath(str("photos.lumisk"));
    save(document, sound);
    closeAll();
    const QByteArray bytes = contents(sound);
    ASSERT_TRUE(open(sound));
    closeAll();

    AlertCount alerts;
    const QString path = folder.filePath(str("flipped.lumisk"));
    const struct {
        const char* key;
        const char* photo;
    } cases[] = {
        {"en_path", "photo 1"},
        {"en_crop", "photo 1 (\"photo0.jpg\")"},
        {"en_captions", "photo 1 (\"photo0.jpg\")"},
        {"en_raw_image_data", "photo 2 (\""},
    };
    for (const auto& c : cases) {
        // Keys are stored as their length (32 bits, little-endian) and their
        // UTF-8 bytes; the first photo's are written first.
        const QByteArray key(c.key);
        QByteArray stored(4, 0);
        qToLittleEndian(quint32(key.size()), stored.data());
        stored += key;
        // Only the first occurrence is used, with no uniqueness check, because the same keys
        // repeat in each photo's record.
        const qsizetype at = bytes.indexOf(stored);
        ASSERT_GE(at, 0) << c.key;
        for (qsizetype i = 0; i < key.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                SCOPED_TRACE(testing::Message() << c.key << " byte " << i << " bit " << bit);
                QByteArray damaged = bytes;
                damaged[at + 4 + i] = char(damaged[at + 4 + i] ^ (1 << bit));
                writeBytes(path, damaged);
                QString error;
                EXPECT_FALSE(open(path, &error));
                EXPECT_TRUE(error.contains(str("flipped.lumisk"))) << error.toStdString();
                // A damaged byte that still leaves text names the photo and the key.
                if (bit < 7) {
                    EXPECT_TRUE(error.contains(str(c.photo))) << error.toStdString();
                    EXPECT_TRUE(
                        error.contains(str("its key \"") + str(c.key) + str("\" is missing")))
                        << error.toStdString();
                }
                closeAll();
            }
        }
    }
    EXPECT_EQ(alerts.shown, 0);
}

TEST_F(CatalogFileTest, AFileLargerThanAnyCatalogIsRefusedBeforeItIsRead) {
    const QString path = folder.filePath(str("huge.lumisk"));
    // Takes no room on disk; read, it would take its whole size in memory.
    ASSERT_TRUE(OddFiles::makeSparseFile(path, CatalogDocument::kMaxCatalogFileSize + 1));
    const qint64 peakBefore = OddFiles::peakResidentBytes();
    QString error;
    EXPECT_FALSE(open(path, &error));
    // The refusal text must mention 256.
    EXPECT_TRUE(error.contains(str("256"))) << error.toStdString();
    // The peak resident memory may grow by less than 64 MiB (67108864 bytes), which shows the
    // file's contents were never read into memory.
    EXPECT_LT(OddFiles::peakResidentBytes() - peakBefore, qint64(64) * 1024 * 1024);
    EXPECT_TRUE(controller.documents().isEmpty());
}

// A catalog dictionary without its entries list is refused with an error naming "entries". Once an
// empty list is put back, the same file opens with no photos.
TEST_F(CatalogFileTest, ACatalogWithoutItsListOfEntriesIsRefused) {
    const QString path = savedFullCatalog("no entries.lumisk");
    rewrite(path, [](QVariantMap& file) {
        QVariantMap catalog = file.value(str("catalog")).toMap();
        catalog.remove(str("entries"));
        file.insert(str("catalog"), catalog);
    });
    QString error;
    EXPECT_FALSE(open(path, &error));
    EXPECT_TRUE(error.contains(str("entries"))) << error.toStdString();
    // An empty catalog is a catalog.
    rewrite(path, [](QVariantMap& file) {
        QVariantMap catalog = file.value(str("catalog")).toMap();
        catalog.insert(str("entries"), QVariantList());
        file.insert(str("catalog"), catalog);
    });
    CatalogDocument* reopened = open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(reopened->fileCatalog().fileCount(), 0);
}

// After edits made since the save, a revert to each damaged file must fail and leave everything
// unchanged. That includes the entries, both settings, the same mapper and master objects, the
// change count and the undo stack. A revert to the sound file then restores the three entries and
// the saved values, and the document is unedited.
TEST_F(CatalogFileTest, ARevertToADamagedFileLeavesTheDocumentAsItWas) {
    CatalogDocument* document = fullCatalog();
    ASSERT_TRUE(document);
    const QString path = folder.filePath(str("revert.lumisk"));
    save(document, path);
    const QVariantMap file = rawFile(path);
    // Kept as shared pointers so the checks below compare object identity: a failed revert must
    // not swap in new objects.
    const TemplateHandleRef master = document->masterTemplate();
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    // Edits since the save.
    document->setPrintScaleMode(ScalingModeStretch);
    document->setPtdResolution(600);
    document->fileCatalog().removeEntryAtIndex(0);
    drainEvents();
    ASSERT_TRUE(document->isDocumentEdited());
    const int changes = document->changeCount();
    const QStringList paths = entryPaths(document);

    for (const Damage& d : damages()) {
        writeBytes(path, d.bytes(file));
        QString error;
        EXPECT_FALSE(document->revertToSavedFromFile(path, kType, &error)) << d.name;
        EXPECT_TRUE(error.contains(str("revert.lumisk"))) << d.name << ": " << error.toStdString();
        EXPECT_EQ(entryPaths(document), paths) << d.name;
        EXPECT_EQ(document->getPrintScaleMode(), int(ScalingModeStretch)) << d.name;
        EXPECT_EQ(document->ptdResolution(), 600) << d.name;
        EXPECT_EQ(document->templateMapper(), mapper) << d.name;
        EXPECT_EQ(document->masterTemplate(), master) << d.name;
        EXPECT_EQ(document->changeCount(), changes) << d.name;
        EXPECT_TRUE(document->undoManager()->canUndo()) << d.name;
    }

    // The sound file takes the document back.
    writeRaw(path, file);
    QString error;
    ASSERT_TRUE(document->revertToSavedFromFile(path, kType, &error)) << error.toStdString();
    EXPECT_EQ(document->fileCatalog().fileCount(), 3);
    EXPECT_EQ(document->getPrintScaleMode(), int(ScalingModeFit));
    EXPECT_EQ(document->ptdResolution(), 300);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(CatalogFileTest, AFailedWriteKeepsTheOldFileAndTheEdits) {
    // A volume limited to 64 KiB, so a catalog holding pictures cannot be written to it.
    FullFileSystem full(FullFileSystem::Kind::SizeLimit, 64 * 1024);
    ASSERT_TRUE(full.ready());
    const QString path = full.filePath(str("big.lumisk"));
    {
        CatalogDocument* document = newCatalog();
        ASSERT_TRUE(document);
        save(document, path);
        closeAll();
    }
    const QByteArray before = contents(path);
    ASSERT_FALSE(before.isEmpty());
    CatalogDocument* document = open(path);
    ASSERT_TRUE(document);
    // Photos kept in the document: far more than the folder takes.
    for (int i = 0; i < 4; ++i) {
        // Each picture is 160 x 160 pixels at 4 bytes, 102400 raw bytes, so four of them far
        // exceed the 64 KiB volume.
        QImage noise(160, 160, QImage::Format_RGB32);
        uint32_t state = 11u + uint32_t(i);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                // A linear congruential sequence seeded differently per picture fills it with
                // noise that compresses poorly. OR-ing 0xFF000000 keeps every pixel opaque.
                state = state * 1664525u + 1013904223u;
                noise.setPixel(x, y, state | 0xFF000000u);
            }
        document->fileCatalog().addImageEntry(Image(noise));
    }
    document->setUsesAppEnhancementDefaults(false);
    document->setDefaultContrast(1.5f);
    drainEvents();
    ASSERT_TRUE(document->isDocumentEdited());

    std::vector<ModalAlert::Request> alerts;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        alerts.push_back(r);
        return int(ModalAlert::DefaultReturn);
    });
    std::optional<std::pair<bool, QString>> result;
    document->saveDocument([&](bool ok, const QString& reason) { result = {ok, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    // The file's contents and the folder listing are taken before the volume is released.
    const QByteArray after = contents(path);
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    full.release();

    EXPECT_FALSE(result->first);
    // The failed save reports the file system's own reason and shows exactly one alert whose
    // message is that reason. The old file's bytes are unchanged and no other file is left beside
    // it.
    EXPECT_TRUE(result->second.contains(full.systemReason())) << result->second.toStdString();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, result->second);
    EXPECT_EQ(after, before);
    EXPECT_EQ(left, QStringList{str("big.lumisk")});
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->fileCatalog().fileCount(), 4);
    EXPECT_EQ(document->fileName(), path);
    // The document's own enhancement values go only with a save that succeeded.
    EXPECT_FALSE(document->usesAppEnhancementDefaults());
    EXPECT_EQ(document->defaultContrast(), 1.5f);
}

// Closing the window of an edited, saved catalog asks once, with a title naming the file. The
// default answer saves the change, closes the document and destroys the window.
TEST_F(CatalogFileTest, ClosingTheWindowOfAnEditedCatalogSavesWhenAskedAndCloses) {
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    const QString path = folder.filePath(str("close.lumisk"));
    save(document, path);
    document->setPrintScaleMode(ScalingModeFit);
    drainEvents();
    ASSERT_TRUE(document->isDocumentEdited());
    // A QPointer becomes null when the window is deleted, which is what the wait below watches
    // for.
    QPointer<QWidget> window = document->windowController()->window();
    ASSERT_TRUE(window && window->isVisible());

    std::vector<ModalAlert::Request> asked;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        asked.push_back(r);
        return int(ModalAlert::DefaultReturn); // Save
    });
    window->close();
    ASSERT_EVENTUALLY(window.isNull());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].title.contains(str("close.lumisk")));
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(rawFile(path).value(str("printScaleMode")), QVariant(int(ScalingModeFit)));
}

// Closing all documents reviews each edited one. The saved catalog is written to its own file, and
// the untitled one goes through a save panel. The panel is answered with "second" without an
// extension, and the file is written as second.lumisk, so the extension is added.
TEST_F(CatalogFileTest, TheQuitReviewSavesAndClosesEveryEditedCatalog) {
    CatalogDocument* first = newCatalog();
    CatalogDocument* second = newCatalog();
    ASSERT_TRUE(first && second);
    const QString firstPath = folder.filePath(str("first.lumisk"));
    save(first, firstPath);
    first->setPrintLimitDPI(123);
    second->setPrintLimitDPI(456);
    drainEvents();
    AlertCount alerts; // each answered Save
    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& r) {
        // The save panel must offer only the catalog extension.
        EXPECT_EQ(r.extensions, QStringList{str("lumisk")});
        return QStringList{folder.filePath(str("second"))};
    });
    std::optional<bool> allClosed;
    controller.closeAllDocuments([&](bool closed) { allClosed = closed; });
    ASSERT_EVENTUALLY(allClosed.has_value());
    EXPECT_TRUE(*allClosed);
    EXPECT_EQ(alerts.shown, 2);
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_EQ(rawFile(firstPath).value(str("printLimitDPI")), QVariant(123));
    EXPECT_EQ(rawFile(folder.filePath(str("second.lumisk"))).value(str("printLimitDPI")),
              QVariant(456));
}

// An untitled catalog of three JPEGs carrying EXIF data is laid out on the two-area template in
// sequential fit, which gives two pages. It is then printed to disk at 150 dpi, saved through the
// panel as "trip" and reopened. Neither the source photos nor the printed files may be removed by
// any of these steps.
TEST_F(CatalogFileTest, NewCatalogOfCameraPhotosPrintedToDiskSavedAndReopened) {
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->displayName(), str("Untitled"));

    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        const QString path = writeImage(folder.filePath(str("camera%1.jpg").arg(i)),
                                        solidImage(400, 600, colors[i]), "jpeg");
        ASSERT_TRUE(addExif(path, str("Maker")));
        ASSERT_TRUE(document->fileCatalog().addFileEntry(path));
        document->fileCatalog().setMarkerAtIndexTo(i, true);
        photos << path;
    }
    document->templateMapper();
    document->setMasterTemplate(library()->templateWithID(str("cards")));
    document->setPrintArrangementMode(LayoutModeSequential);
    document->setPrintScaleMode(ScalingModeFit);
    drainEvents();
    ASSERT_EQ(document->templateMapper()->pageCount(), 2);

    // Print to disk through the folder sheet, at 150 dots per inch.
    CatalogWindowController* window = document->windowController();
    ASSERT_TRUE(window);
    // The folder sheet is told apart from the save panel by chooseDirectories. While it is up, the
    // resolution popup is set to 150 and activated is emitted as a user's pick would, so the
    // document stores 150.
    ModalAlert::ScopedPanelResponder choose([&](const ModalAlert::PanelRequest& r) {
        if (r.chooseDirectories) {
            QComboBox* resolutions = window->ptdResolutionPopup();
            resolutions->setCurrentIndex(resolutions->findData(150));
            Q_EMIT resolutions->activated(resolutions->currentIndex());
            return QStringList{output.path()};
        }
        return QStringList{folder.filePath(str("trip"))};
    });
    window->printToDisk();
    drainEvents();
    // The batch runs as the document's job.
    EXPECT_EVENTUALLY(QDir(output.path()).entryList(QDir::Files).size() >= 3 &&
                      !document->runningJob());
    const QStringList printed = QDir(output.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(printed, (QStringList{str("Vyx_Photo_0001.jpg"), str("Vyx_Photo_0002.jpg"),
                                    str("Vyx_Photo_0003.jpg")}));

    std::optional<bool> saved;
    // Untitled, so the save goes through the panel, whose answer "trip" becomes trip.lumisk in the
    // folder.
    document->saveDocument([&](bool ok, const QString&) { saved = ok; });
    ASSERT_EVENTUALLY(saved.has_value());
    ASSERT_TRUE(*saved);
    const QString path = folder.filePath(str("trip.lumisk"));
    EXPECT_EQ(document->fileName(), path);
    closeAll();
    ASSERT_TRUE(controller.documents().isEmpty());

    QString error;
    CatalogDocument* reopened = open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(reopened->displayName(), str("trip.lumisk"));
    EXPECT_EQ(entryPaths(reopened), photos);
    ASSERT_TRUE(reopened->masterTemplate());
    EXPECT_EQ(reopened->masterTemplate()->documentID(), str("cards"));
    EXPECT_EQ(reopened->getPrintArrangementMode(), int(LayoutModeSequential));
    EXPECT_EQ(reopened->getPrintScaleMode(), int(ScalingModeFit));
    EXPECT_EQ(reopened->templateMapper()->pageCount(), 2);
    EXPECT_EQ(reopened->ptdResolution(), 150);
    EXPECT_FALSE(reopened->isDocumentEdited());
    for (const QString& photoPath : photos)
        EXPECT_TRUE(QFileInfo::exists(photoPath)) << photoPath.toStdString();
    for (const QString& name : printed)
        EXPECT_TRUE(QFileInfo::exists(QDir(output.path()).filePath(name))) << name.toStdString();
}

// Saved right after photos and a slow web address were added, while their
// thumbnails wait in line: reopened, the grid shows every photo.
TEST_F(CatalogFileTest, ACatalogSavedWhileThumbnailsWaitShowsEveryPhotoWhenReopened) {
    // The host for the web retriever copies the test host's settings. The server leaves every
    // request for harbour.jpg unanswered, so that photo's thumbnail is still pending when the
    // catalog is saved.
    RetrieverHost urlHost;
    urlHost.settings = host.settings;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    LocalHttpServer::Reply hang;
    hang.hang = true;
    server.setReply("/trip/harbour.jpg", hang);
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    VQFileCatalog& catalog = document->fileCatalog();
    catalog.addURLEntry(QUrl(QString::fromLatin1(server.url("/trip/harbour.jpg"))));
    const QColor colors[] = {Qt::yellow, Qt::red, Qt::green, Qt::blue};
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(catalog.addFileEntry(photo(i, colors[i])));
    drainEvents();

    // The window's grid draws its cells, which queues their thumbnails.
    const auto showGrid = [](CatalogDocument* shown) {
        // Opens the catalog drawer, shows the window at 900 x 700 and widens the drawer dock to
        // 420. Its grid then draws cells, and drawing them queues their thumbnails.
        CatalogWindowController* window = shown->windowController();
        window->openCatalogDrawer();
        window->window()->resize(900, 700);
        window->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        auto* own = qobject_cast<CatalogWindow*>(window->window());
        own->resizeDocks({own->catalogDrawer()}, {420}, Qt::Horizontal);
        drainEvents();
        return window->fileCatalogScrollView()->fileCatalogView();
    };
    VQFileCatalogView* grid = showGrid(document);
    // Grabbing the grid makes it paint, which asks for every cell's thumbnail.
    grid->grab();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(catalog.entryAtIndex(i)->contains(str(kEntryThumbnailKey))) << i;
    // The save must come only after the hanging request has reached the server.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/trip/harbour.jpg") > 0; }));
    const QString path = folder.filePath(str("trip.lumisk"));
    save(document, path);
    closeAll();

    LocalHttpServer::Reply answer;
    answer.contentType = "image/jpeg";
    QFile harbour(
        writeImage(folder.filePath(str("harbour.jpg")), solidImage(200, 300, colors[0]), "jpeg"));
    ASSERT_TRUE(harbour.open(QIODevice::ReadOnly));
    answer.body = harbour.readAll();
    // After reopening, the same address answers with a real JPEG in the first colour, so index 0
    // must show yellow.
    server.setReply("/trip/harbour.jpg", answer);
    QString error;
    CatalogDocument* reopened = open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    grid = showGrid(reopened);
    ASSERT_EQ(reopened->fileCatalog().fileCount(), 4);
    const auto shows = [&](int index) {
        const QImage shot = grid->grab().toImage();
        // The centre of the cell's image box is found in widget coordinates and scaled by the
        // grab's device pixel ratio to pick the pixel. A cell counts as shown when that pixel is
        // within 24 of the photo's colour.
        const QPointF centre =
            grid->widgetRectFromBounds(grid->imageBoxOfCell(grid->getCellRectAtIndex(index)))
                .center() *
            shot.devicePixelRatio();
        return near(shot.pixel(centre.toPoint()), colors[index], 24);
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(waitFor([&] { return shows(i); })) << i;
    closeAll();
}

// A photo of a reopened catalog whose file has become a pipe is never opened
// and waited on: the window goes on, and the photo stays, shown as one that
// cannot be read, saying why; one alert names it.
TEST_F(CatalogFileTest, APhotoThatBecameAPipeIsShownUnreadableWithoutFreezingTheWindow) {
    // After the save, the first photo's path is replaced by a FIFO. Reading it would block until a
    // writer appeared, and the watchdog gives up on the pipe after 20 seconds.
    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    const QString pipe = photo(0, Qt::red);
    const QString sound = photo(1, Qt::blue);
    ASSERT_TRUE(document->fileCatalog().addFileEntry(pipe));
    ASSERT_TRUE(document->fileCatalog().addFileEntry(sound));
    const QString path = folder.filePath(str("pipe.lumisk"));
    save(document, path);
    closeAll();
    ASSERT_TRUE(QFile::remove(pipe));
    ASSERT_TRUE(OddFiles::makeFifo(pipe));

    OddFiles::PipeWatchdog watchdog(pipe, std::chrono::seconds(20));
    QStringList alerts;
    ModalAlert::ScopedResponder user([&](const ModalAlert::Request& r) {
        alerts << r.message;
        return int(ModalAlert::DefaultReturn);
    });

    CatalogDocument* reopened = open(path);
    bool settled = false;
    if (reopened) {
        VQFileCatalog& catalog = reopened->fileCatalog();
        // The photograph panel asks for the pipe's picture on the main thread.
        catalog.setSelectionAtIndex(0);
        reopened->windowController()->window()->repaint();
        // Waits for the catalog to record why the entry cannot be read. That reason is set only
        // once the pipe has been turned away.
        settled = waitFor([&] { return !catalog.getFileUnreadableReasonAtIndex(0).isEmpty(); });
    }
    // Released before asserting on the document, so the watchdog is freed even when the open
    // failed. A true result means the pipe was opened.
    EXPECT_FALSE(watchdog.release()) << "the pipe was opened and waited on";
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(settled);
    drainEvents();
    VQFileCatalog& catalog = reopened->fileCatalog();
    EXPECT_EQ(catalog.fileCount(), 2);
    EXPECT_EQ(catalog.getFilePathAtIndex(0), pipe);
    EXPECT_TRUE(catalog.getFileUnreadableReasonAtIndex(0).contains(str("pipe")))
        << catalog.getFileUnreadableReasonAtIndex(0).toStdString();
    // Exactly one alert is shown; it begins with the localized "Error 99" text and names the
    // pipe's file.
    ASSERT_EQ(alerts.size(), 1) << alerts.join(str("; ")).toStdString();
    EXPECT_TRUE(alerts.first().startsWith(localizedString(str("Error 99"))))
        << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains(QFileInfo(pipe).fileName()))
        << alerts.first().toStdString();
}

namespace {

// The photograph panel of the document's window, shown with the photo selected.
PhotoView* shownPhoto(CatalogDocument* document) {
    // Shows the window, sizes the main view to 500 x 400 and the PhotoView inside it to 498 x 398,
    // then selects the first photo so the panel decodes and draws it.
    CatalogWindowController* window = document->windowController();
    window->window()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    window->mainView()->setGeometry(0, 0, 500, 400);
    window->mainView()->show();
    auto* panel = window->mainView()->findChild<PhotoView*>();
    panel->setGeometry(1, 1, 498, 398);
    document->fileCatalog().setSelectionAtIndex(0);
    drainEvents();
    return panel;
}

// What the panel shows of the photo's quadrants that is not the colours.
QString panelMismatches(PhotoView* panel, const QuadrantColours& colours) {
    // Maps the panel's image frame into the grab's pixels, then compares each quadrant with a
    // tolerance of 40; an empty result means every quadrant matched.
    const QImage shot = panel->grab().toImage();
    const QRectF frame = panel->widgetRectFromBounds(panel->imageFrame());
    return quadrantMismatches(
        shot,
        QRectF(frame.topLeft() * shot.devicePixelRatio(), frame.size() * shot.devicePixelRatio()),
        colours, 40);
}

} // namespace

TEST_F(CatalogFileTest, ACatalogSavedBeforePhotosTookTheirTurnKeepsItsPhotoAsItWas) {
    // Saved by the program before photos took their first turn from their EXIF
    // orientation: the scene stored a quarter turn left, 60 x 80, orientation 6.
    for (const char* name : {"Sideways.lumisk", "sideways.jpg"}) {
        // Both files are copied from the resources, and read and write rights are set for the
        // owner so the copies can be changed.
        const QString copy = folder.filePath(str(name));
        ASSERT_TRUE(QFile::copy(str(":/saved/") + str(name), copy)) << name;
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString photoPath = folder.filePath(str("sideways.jpg"));
    ASSERT_EQ(readMetadataBack(photoPath).orientation, 6);
    QString error;
    CatalogDocument* document = open(folder.filePath(str("Sideways.lumisk")), &error);
    ASSERT_TRUE(document) << error.toStdString();
    VQFileCatalog& catalog = document->fileCatalog();
    ASSERT_EQ(catalog.fileCount(), 1);
    // Found again beside the catalog, under its own name.
    EXPECT_EQ(catalog.getFilePathAtIndex(0), photoPath);
    // The stored rotation of 0 and the size of 60 x 80 come from the file, not from the photo's
    // orientation 6.
    EXPECT_EQ(catalog.getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 0.0f);
    EXPECT_EQ(catalog.getFileImageSizeAtIndex(0), (Size{60, 80}));
    // The panel decodes the file afresh: as stored, as it was.
    PhotoView* panel = shownPhoto(document);
    // The expected quadrants are the stored scene: the file's EXIF turn is not applied on top of
    // what the catalog saved.
    const QuadrantColours stored{kTopRight, kBottomRight, kTopLeft, kBottomLeft};
    QString shown;
    EXPECT_TRUE(waitFor([&] {
        shown = panelMismatches(panel, stored);
        return shown.isEmpty();
    })) << shown.toStdString();
}

// A JPEG with orientation 6 is served over HTTP and dropped on the window as an address, the way a
// browser drops one. Once it arrives, the panel shows the scene upright and the entry records a
// 90-degree rotation. After save and reopen, the rotation is still 90 and the scene still upright,
// so the turn is not applied twice.
TEST_F(CatalogFileTest, APhotoFromTheWebTakesItsTurnWhenItArrivesAndNotAgainWhenReopened) {
    RetrieverHost urlHost;
    urlHost.settings = host.settings;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QString stored =
        writeOrientedJpeg(folder.filePath(str("turned.jpg")), quadrantImage(160, 120), 6);
    ASSERT_FALSE(stored.isEmpty());
    LocalHttpServer::Reply answer;
    answer.contentType = "image/jpeg";
    answer.body = contents(stored);
    server.setReply("/trip/turned.jpg", answer);
    const QUrl url(QString::fromLatin1(server.url("/trip/turned.jpg")));

    CatalogDocument* document = newCatalog();
    ASSERT_TRUE(document);
    VQFileCatalog& catalog = document->fileCatalog();
    // Dropped on the window, as a browser drops a picture's address.
    QWidget* window = document->windowController()->window();
    QWidget* mainView = document->windowController()->mainView();
    // The drop point is the main view's centre, mapped into window coordinates because the events
    // are sent to the window.
    const QPoint at = mainView->mapTo(window, mainView->rect().center());
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // The drop is sent only if the window accepted the drag-enter event.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    ASSERT_EQ_EVENTUALLY(catalog.fileCount(), 1);

    const QuadrantColours scene{kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    const auto uprightIn = [&](CatalogDocument* shown) {
        PhotoView* panel = shownPhoto(shown);
        QString mismatches;
        EXPECT_TRUE(waitFor([&] {
            mismatches = panelMismatches(panel, scene);
            return mismatches.isEmpty();
        })) << mismatches.toStdString();
        // Returns the stored rotation after the panel has shown the scene upright, so both checks
        // come from one call.
        return shown->fileCatalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat();
    };
    EXPECT_EQ(uprightIn(document), 90.0f);
    const QString path = folder.filePath(str("web.lumisk"));
    save(document, path);
    closeAll();

    QString error;
    CatalogDocument* reopened = open(path, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    ASSERT_EQ(reopened->fileCatalog().fileCount(), 1);
    EXPECT_EQ(uprightIn(reopened), 90.0f);
}
