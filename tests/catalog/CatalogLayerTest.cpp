// The catalog on its own: its document, window and exporter are small doubles
// of the interfaces the catalog declares, so nothing above the catalog is linked.

#include "ImageFixtures.h"
#include "catalog/CatalogEntry.h"
#include "catalog/CatalogGridCommands.h"
#include "catalog/CatalogGridWindow.h"
#include "catalog/CatalogOwner.h"
#include "catalog/ImageFileExporter.h"
#include "catalog/Importer.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "framework/model/GenericDocument.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Image.h"
#include "platform/system/ScriptCommand.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/ModalAlert.h"
#include "support/TestHome.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Converts an ASCII literal to a QString so the tests can compare it with the catalog's strings.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Records what it is asked to write instead of writing it; its clones, which
// a job encodes and writes with, record into the same lists.
class RecordingExporter : public ImageFileExporter {
public:
    // Clones share one Record, so paths and sizes written through any clone show up in the same
    // lists. Setting failing makes every later write return false and makes errorString report
    // "disk full".
    struct Record {
        QStringList writtenPaths;
        QList<QSize> writtenSizes;
        bool failing = false;
    };

    // The copy shares record and mutex through their shared pointers but takes its own copy of
    // settings such as active and quality.
    std::unique_ptr<ImageFileExporter> clone() const override {
        return std::make_unique<RecordingExporter>(*this);
    }
    QStringList exporterNames() const override { return {str("JPEG"), str("PNG")}; }
    void setActiveExporter(const QString& name) override { active = name; }
    void setUsesColorSync(bool flag) override { colorSync = flag; }
    void setCreatesThumbnail(bool flag) override { thumbnail = flag; }
    void setCreatesEXIF(bool flag) override { exif = flag; }
    void setSpatialQuality(int value) override { quality = value; }
    void setMetaData(QByteArray metaData) override { this->metaData = std::move(metaData); }
    bool ignoresCrop() const override { return true; }
    // Swaps the extension for the lowercased active exporter name. For "a.png", active "JPEG"
    // gives "a.jpeg" and active "PNG" gives "a.png". completeBaseName keeps inner dots, so
    // "a.b.png" keeps "a.b".
    QString fileNameWithExtension(const QString& fileName) override {
        return QFileInfo(fileName).completeBaseName() + str(".") + active.toLower();
    }
    bool exportImageToFile(Image image, const QString& path) override {
        // Encoding here never fails, so the result depends only on whether the write is set to
        // fail.
        const std::optional<QByteArray> bytes = encodeImage(std::move(image));
        return bytes && writeEncodedToFile(*bytes, path);
    }
    std::optional<QByteArray> encodeImage(Image image) override {
        // The shared mutex guards the shared Record, since clones used by a job may append to it
        // from another thread. The pixel size is recorded; for example, a 48 by 32 photo records
        // QSize(48, 32).
        std::lock_guard lock(*mutex);
        record->writtenSizes.append(image.pixels().size());
        return QByteArray("encoded");
    }
    bool writeEncodedToFile(const QByteArray&, const QString& path) override {
        std::lock_guard lock(*mutex);
        // The path is recorded before failing is checked, so a failed write still counts as a
        // written path.
        record->writtenPaths.append(path);
        return !record->failing;
    }
    bool writeEncodedInto(const HeldFolder& folder, const QString& name,
                          const QByteArray& bytes) override {
        // Joins the folder path and the name, then records the result like a plain file write.
        return writeEncodedToFile(bytes, QDir(folder.path()).filePath(name));
    }
    QString errorString() const override { return record->failing ? str("disk full") : QString(); }

    QString active = str("JPEG");
    bool colorSync = false;
    bool thumbnail = false;
    bool exif = false;
    int quality = -1;
    QByteArray metaData;
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
};

// A document that keeps one catalog and records what the catalog asks of it.
class RecordingOwner : public CatalogOwner {
public:
    // Links the catalog back to this owner and limits it to the extensions the Importer accepts.
    RecordingOwner() : catalog(std::make_shared<VQFileCatalog>()) {
        catalog->setDocument(this);
        catalog->setFileExtensionFiltersWhenNeeded(Importer::validExtensions);
    }
    ~RecordingOwner() override {
        // Shuts the catalog down while it still has this owner, then clears the link, so a catalog
        // kept alive elsewhere no longer points at a destroyed owner.
        catalog->shutdown();
        catalog->setDocument(nullptr);
    }

    std::shared_ptr<VQFileCatalog> sharedFileCatalog() const override { return catalog; }
    UndoManager* undoManager() override { return &undo; }
    void updateChangeCount(Document::ChangeType change) override { changes.append(change); }
    void setModifiedOnDecode(bool flag) override { modifiedOnDecode = flag; }
    QString fileName() const override { return path; }
    QObject* documentObject() override { return &identity; }
    int defaultSharpness() const override { return sharpness; }
    float defaultContrast() const override { return contrast; }
    float defaultSaturation() const override { return saturation; }
    float defaultBrightness() const override { return brightness; }
    void takeOverBookContainer(const QVariantList& pages) override { bookPages.append(pages); }
    // Counts the requests and returns the same exporter every time, so its settings and records
    // carry over between exports within one test.
    std::shared_ptr<ImageFileExporter> photoExporter() override {
        ++exportersAsked;
        return exporter;
    }
    QWidget* alertWindow() const override { return nullptr; }
    // Keeps ownership of the job, starts it at once and always reports success.
    bool startJob(Job* job) override {
        jobs.emplace_back(job);
        job->start();
        return true;
    }

    std::shared_ptr<VQFileCatalog> catalog;
    std::vector<std::unique_ptr<Job>> jobs;
    UndoManager undo;
    QList<Document::ChangeType> changes;
    bool modifiedOnDecode = false;
    QString path;
    QObject identity;
    // Neutral defaults: sharpness 0 and factors of 1.0; a test changes these before adding
    // entries.
    int sharpness = 0;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float brightness = 1.0f;
    QList<QVariantList> bookPages;
    std::shared_ptr<RecordingExporter> exporter = std::make_shared<RecordingExporter>();
    int exportersAsked = 0;
};

// Records the names of the grid commands in call order. The menu reads arrangement when it
// validates items, and switchView stores the tag that currentViewTag then reports.
class RecordingCommands : public CatalogGridCommands {
public:
    int getPrintArrangementMode() const override { return arrangement; }
    void switchView(int tag) override { viewTag = tag; }
    int currentViewTag() const override { return viewTag; }
    void rotateImageRight(QAction*) override { calls.append(str("rotateImageRight")); }
    void rotateImageLeft(QAction*) override { calls.append(str("rotateImageLeft")); }
    void flipImage(QAction*) override { calls.append(str("flipImage")); }
    void markSelection(QAction*) override { calls.append(str("markSelection")); }
    void unmarkSelection(QAction*) override { calls.append(str("unmarkSelection")); }
    void removeFiles(QAction*) override { calls.append(str("removeFiles")); }
    void exportSelection(QAction*) override { calls.append(str("exportSelection")); }

    int arrangement = 0;
    int viewTag = 0;
    QStringList calls;
};

class RecordingWindow : public CatalogGridWindow {
public:
    CatalogGridCommands* gridCommands() const override { return commands; }
    VQFileCatalog* documentCatalog() const override { return catalog; }
    // Records the dropped file names, read from the pasteboard's filenames type, together with the
    // drop position the grid passes.
    void concludeDragOperationAtPosition(const DraggingInfo& info, int position) override {
        drops.append(
            {info.draggingPasteboard().propertyListForType(str(FilenamesPboardType)), position});
    }

    struct Drop {
        QVariant files;
        int position;
    };
    CatalogGridCommands* commands = nullptr;
    VQFileCatalog* catalog = nullptr;
    QList<Drop> drops;
};

// Tests the catalog with a RecordingOwner in place of a real document, so every call the catalog
// makes back to its owner can be inspected.
class CatalogLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testHost.setPreferencesBOOLFor(false, PrefImportProfiles);
        owner = std::make_unique<RecordingOwner>();
    }
    void TearDown() override {
        // The owner, and with it the catalog, goes first, and queued events are then drained.
        owner.reset();
        drainEvents();
    }

    VQFileCatalog& catalog() { return *owner->catalog; }
    QString photo(const QString& name, int width = 40, int height = 30) {
        return writeImage(dir.filePath(name), quadrantImage(width, height), "png");
    }
    QString entryPath(int index) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
    }

    TestHome home;
    TestHost testHost;
    QTemporaryDir dir;
    std::unique_ptr<RecordingOwner> owner;
};

// The owner's saturation 1.5 and sharpness 3 are copied into the new entry. Draining events lets
// the undo group close before the test checks the action name.
TEST_F(CatalogLayerTest, AddingTakesTheOwnersDefaultsAndUndoesThroughItsUndoManager) {
    owner->saturation = 1.5f;
    owner->sharpness = 3;
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"))));
    // A new entry starts from the owner's enhancement values.
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSaturation, 0).toFloat(), 1.5f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSharpness, 0).toInt(), 3);
    drainEvents();
    ASSERT_TRUE(owner->undo.canUndo());
    EXPECT_EQ(owner->undo.undoActionName(), localizedString(str("ADD")));

    // Undo takes the count from 1 to 0, and redo brings back an entry with the same path.
    owner->undo.undo();
    EXPECT_EQ(catalog().fileCount(), 0);
    ASSERT_TRUE(owner->undo.canRedo());
    owner->undo.redo();
    ASSERT_EQ(catalog().fileCount(), 1);
    EXPECT_EQ(entryPath(0), dir.filePath(str("a.png")));
}

// Once the owner is detached, an add followed by a remove leaves no change count and no undo
// action.
TEST_F(CatalogLayerTest, WithoutAnOwnerEditsRegisterNothing) {
    catalog().setDocument(nullptr);
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"))));
    catalog().removeEntryAtIndex(0);
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 0);
    EXPECT_TRUE(owner->changes.isEmpty());
    EXPECT_FALSE(owner->undo.canUndo());
}

TEST_F(CatalogLayerTest, MovedFilesAreLookedForBesideTheOwnersFile) {
    // Setting the owner's path tells the catalog where to look for moved files. The photo is moved
    // from old/ to new/ beside Catalog.lumisk.
    owner->path = dir.filePath(str("Catalog.lumisk"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(str("old")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(str("new")));
    const QString old = photo(str("old/a.png"));
    ASSERT_TRUE(catalog().addFileEntry(old));
    drainEvents();
    // Clearing the changes here means only the relinking that follows can add ChangeDone.
    owner->changes.clear();
    ASSERT_TRUE(QFile::copy(old, dir.filePath(str("new/a.png"))));
    ASSERT_TRUE(QFile::remove(old));

    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(entryPath(0), dir.filePath(str("new/a.png")));
    EXPECT_TRUE(owner->changes.contains(Document::ChangeDone));
}

// Deleting the file without a copy leaves nothing to find, so the check returns false. Exactly one
// error notice follows, carrying the missing-file code and the owner's identity object.
TEST_F(CatalogLayerTest, AMissingFileIsReportedAsAnErrorOfTheOwner) {
    owner->path = dir.filePath(str("Catalog.lumisk"));
    const QString path = photo(str("a.png"));
    ASSERT_TRUE(catalog().addFileEntry(path));
    drainEvents();
    QList<QVariantMap> errors;
    NotificationCenter::defaultCenter().addObserver(
        this, str(kUTErrorNofity), &catalog(),
        [&](const Notification& n) { errors.append(n.userInfo()); });
    ASSERT_TRUE(QFile::remove(path));

    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    drainEvents();
    NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].value(str(kErrCodeKey)), QVariant(kErrorMissingFile));
    EXPECT_EQ(errors[0].value(str(kErrDocumentKey)).value<QObject*>(), &owner->identity);
}

TEST_F(CatalogLayerTest, BookPagesOfAnOlderRecordGoToTheOwner) {
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"))));
    // A record from the catalog gets a book container key added, as an older record would carry.
    QVariantMap record = catalog().encodedCatalog();
    const QVariantList pages{QVariantMap{{str("page"), 1}}, QVariantMap{{str("page"), 2}}};
    record.insert(str(kCatalogBookContainerKey), pages);

    RecordingOwner reader;
    // Decoding hands the two pages to takeOverBookContainer once and still restores the single
    // entry.
    reader.catalog->decodeCatalog(record);
    EXPECT_EQ(reader.catalog->fileCount(), 1);
    EXPECT_EQ(reader.bookPages, QList<QVariantList>{pages});
    // A record without them hands nothing over.
    reader.catalog->decodeCatalog(catalog().encodedCatalog());
    EXPECT_EQ(reader.bookPages.size(), 1);
}

// Runs the entry's scripted export and answers its error once it is answered.
QString exportedWith(CatalogEntry& entry, ScriptCommand& command) {
    std::optional<QString> answer;
    command.setLaterAnswer([&answer](const QString& error) { answer = error; });
    entry.handleExportScriptCommand(command);
    if (!command.isSuspended())
        return command.errorString();
    EXPECT_EVENTUALLY(answer.has_value());
    return answer.value_or(str("no answer"));
}

TEST_F(CatalogLayerTest, AScriptedExportGoesThroughTheOwnersExporter) {
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"), 48, 32)));
    const std::shared_ptr<CatalogEntry> entry =
        CatalogEntry::initWithEntryInDocument(0, owner.get());
    ASSERT_TRUE(entry);
    ASSERT_TRUE(QDir(dir.path()).mkpath(str("out")));
    const QString folder = dir.filePath(str("out"));

    // Maps the arguments onto the exporter: Format sets the active exporter to PNG, Quality 512
    // becomes the spatial quality and EmbedColorsync turns on color sync. The thumbnail flag stays
    // off, and a.png is written into out/ at 48 by 32.
    ScriptCommand command(str("Export"), {{str("File"), folder},
                                          {str("Format"), str("PNG")},
                                          {str("Quality"), 512},
                                          {str("EmbedColorsync"), true},
                                          {str("Replacing"), true}});
    EXPECT_EQ(exportedWith(*entry, command), QString());
    const RecordingExporter& exporter = *owner->exporter;
    EXPECT_EQ(exporter.active, str("PNG"));
    EXPECT_EQ(exporter.quality, 512);
    EXPECT_TRUE(exporter.colorSync);
    EXPECT_FALSE(exporter.thumbnail);
    EXPECT_EQ(exporter.record->writtenPaths, QStringList{QDir(folder).filePath(str("a.png"))});
    EXPECT_EQ(exporter.record->writtenSizes, QList<QSize>{QSize(48, 32)});

    // A format the exporter lacks is refused before anything is written.
    ScriptCommand unknown(str("Export"), {{str("File"), folder}, {str("Format"), str("GIF")}});
    // The error for GIF lists the exporter's names joined as "JPEG, PNG", and nothing is written.
    EXPECT_TRUE(exportedWith(*entry, unknown).contains(str("JPEG, PNG")));
    // The exporter's failure is the command's error.
    owner->exporter->record->failing = true;
    ScriptCommand failing(str("Export"), {{str("File"), folder}, {str("Replacing"), true}});
    EXPECT_TRUE(exportedWith(*entry, failing).contains(str("disk full")));
    // The first export wrote one path and GIF wrote none; the failed write is still recorded,
    // which makes two.
    EXPECT_EQ(owner->exporter->record->writtenPaths.size(), 2);
}

TEST_F(CatalogLayerTest, AScriptedExportOntoATakenNameIsAnsweredWithoutAsking) {
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"), 48, 32)));
    const std::shared_ptr<CatalogEntry> entry =
        CatalogEntry::initWithEntryInDocument(0, owner.get());
    ASSERT_TRUE(entry);
    // The photo's own folder is the target. With PNG active, the export name a.png is already
    // taken.
    const QString folder = dir.path();
    owner->exporter->active = str("PNG");
    // Nobody may be asked: a question would leave the call unanswered.
    int asked = 0;
    // Counts any modal alert shown during the loop; the count must stay 0.
    ModalAlert::ScopedResponder responder([&](const ModalAlert::Request&) {
        ++asked;
        return int(ModalAlert::DefaultReturn);
    });
    const struct {
        const char* what;
        QVariant replacing;
        bool written;
        bool refused;
    } cases[] = {
        {"without Replacing", QVariant(), false, true},
        {"Replacing false", false, false, false},
        {"Replacing true", true, true, false},
    };
    for (const auto& c : cases) {
        // Clearing the paths on each pass lets each case's written check see only its own writes.
        owner->exporter->record->writtenPaths.clear();
        QVariantMap arguments{{str("File"), folder}};
        if (c.replacing.isValid())
            arguments.insert(str("Replacing"), c.replacing);
        ScriptCommand command(str("Export"), arguments);
        const QString error = exportedWith(*entry, command);
        EXPECT_EQ(error.contains(str("Replacing")), c.refused)
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(!owner->exporter->record->writtenPaths.isEmpty(), c.written) << c.what;
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(CatalogLayerTest, AnEntryWhoseOwnerHasGoneWritesNothing) {
    ASSERT_TRUE(catalog().addFileEntry(photo(str("a.png"))));
    const std::shared_ptr<CatalogEntry> entry =
        CatalogEntry::initWithEntryInDocument(0, owner.get());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pathname(), dir.filePath(str("a.png")));
    // The catalog outlives its owner, as a layout holding it may make it.
    const std::shared_ptr<VQFileCatalog> kept = owner->catalog;
    // Clearing the marker first means that, if setMarked reached the catalog, the check after it
    // would read true.
    kept->setMarkerAtIndexTo(0, false);
    const std::shared_ptr<RecordingExporter> exporter = owner->exporter;
    owner.reset();

    // With no owner, the entry reports an empty path, its marking has no effect and its export
    // gives an error without writing anything.
    EXPECT_TRUE(entry->pathname().isEmpty());
    entry->setMarked(true);
    EXPECT_FALSE(kept->getFileAttributeAtIndex(kCatalogAttrMarked, 0).toBool());
    ScriptCommand command(str("Export"), {{str("File"), dir.path()}});
    EXPECT_FALSE(exportedWith(*entry, command).isEmpty());
    EXPECT_TRUE(exporter->record->writtenPaths.isEmpty());
}

class CatalogGridLayerTest : public CatalogLayerTest {
protected:
    // Wires the window to the commands and the catalog before the scroll view is given the window.
    // It then adds two photos at 92 by 92 cells in a 320 by 240 view.
    void SetUp() override {
        CatalogLayerTest::SetUp();
        window.commands = &commands;
        window.catalog = &catalog();
        scroll = std::make_unique<VQFileCatalogScrollView>();
        scroll->setGridWindow(&window);
        scroll->setFileCatalog(&catalog());
        scroll->setCellSize({92, 92});
        scroll->resize(320, 240);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("p%1.png").arg(i))));
        drainEvents();
    }
    void TearDown() override {
        scroll.reset();
        CatalogLayerTest::TearDown();
    }
    VQFileCatalogView* grid() const { return scroll->fileCatalogView(); }
    // Finds the action whose data equals the tag and asks the grid to validate it. A missing tag
    // fails the test and returns false.
    bool enabled(QMenu* menu, int tag) {
        for (QAction* action : menu->actions())
            if (action->data().toInt() == tag)
                return grid()->validateMenuItem(action);
        ADD_FAILURE() << "no item " << tag;
        return false;
    }

    RecordingCommands commands;
    RecordingWindow window;
    std::unique_ptr<VQFileCatalogScrollView> scroll;
};

TEST_F(CatalogGridLayerTest, TheScrollViewAnswersTheWindowsCatalog) {
    EXPECT_EQ(scroll->fileCatalog(), &catalog());
    // The scroll view answers the window's catalog rather than the one passed to setFileCatalog,
    // so clearing the window's catalog gives null.
    window.catalog = nullptr;
    EXPECT_EQ(scroll->fileCatalog(), nullptr);
}

TEST_F(CatalogGridLayerTest, TheMenusCommandsGoToTheWindowsController) {
    catalog().setSelectionAtIndex(0);
    QWidget parent;
    QMenu* menu = grid()->newContextMenu(&parent);
    EXPECT_TRUE(enabled(menu, kTagMark));
    // Book arrangement has no markers.
    commands.arrangement = 2;
    EXPECT_FALSE(enabled(menu, kTagMark));
    EXPECT_FALSE(enabled(menu, kTagUnmark));

    // Each context action is forwarded to the window's commands in the order called.
    grid()->contextRotateRight();
    grid()->contextRotateLeft();
    grid()->contextFlip();
    grid()->contextMark();
    grid()->contextUnmark();
    grid()->contextExport();
    grid()->contextRemove();
    EXPECT_EQ(commands.calls,
              (QStringList{str("rotateImageRight"), str("rotateImageLeft"), str("flipImage"),
                           str("markSelection"), str("unmarkSelection"), str("exportSelection"),
                           str("removeFiles")}));
    // Without a controller the commands go nowhere and marking stays allowed.
    window.commands = nullptr;
    grid()->contextFlip();
    EXPECT_EQ(commands.calls.size(), 7);
    EXPECT_TRUE(enabled(menu, kTagMark));
}

TEST_F(CatalogGridLayerTest, ADoubleClickSwitchesTheWindowsPanel) {
    scroll->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scroll.get()));
    // Waits until the grid has laid out columns, so the cell rectangle below is meaningful.
    ASSERT_EVENTUALLY(grid()->columns() > 0);
    const Rect cell = grid()->getCellRectAtIndex(1);
    // Converts the centre of cell 1 from grid bounds to widget coordinates for the click.
    const QPoint at =
        grid()->widgetRectFromBounds(Rect{cell.midX(), cell.midY(), 0, 0}).topLeft().toPoint();
    QTest::mouseDClick(grid(), Qt::LeftButton, Qt::NoModifier, at);
    drainEvents();
    // The double click selects index 1 and switches the window's view to tag 1.
    EXPECT_EQ(catalog().getSelectedIndices(), QList<int>{1});
    EXPECT_EQ(commands.viewTag, 1);
}

TEST_F(CatalogGridLayerTest, AForeignDropIsHandedToTheWindowToAppend) {
    scroll->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scroll.get()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo(str("dropped.png")))});
    const QPoint at(10, 10);
    // Enter, move and drop are delivered synchronously, so the drop has been recorded by the time
    // sendEvent returns.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &drop);
    ASSERT_EQ(window.drops.size(), 1);
    // A drop from outside the grid reaches the window with position -1 and the dropped file's
    // local path.
    EXPECT_EQ(window.drops[0].position, -1);
    EXPECT_EQ(window.drops[0].files.toStringList(), QStringList{dir.filePath(str("dropped.png"))});
}

} // namespace
