/*
 * Drives a catalog window's controller and window through their commands and checks the document
 * state each one leaves behind. Each test starts from the fixture's main window with an empty
 * clipboard. It adds photos, sets a selection, and calls a controller method or sends an action by
 * name. It then runs drainEvents so queued work finishes before it reads crops, attributes, page
 * numbers or the clipboard. Undo checks use the same undo manager, so most tests also prove that
 * one command is one undo step. The paste tests build a second window with its own document to
 * move entries between catalogs.
 */
#include "catalog/GridFixture.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogToolbar.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TMCaptionObject.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// Every literal passed through this helper is plain ASCII, so the Latin-1 conversion is exact.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

class CatalogCommandsTest : public GridFixture {
protected:
    // The clipboard is cleared before the main window is made, so data left by an earlier test
    // can't satisfy this test's clipboard checks; draining afterwards lets the new window finish
    // its queued setup.
    void SetUp() override {
        GridFixture::SetUp();
        QGuiApplication::clipboard()->clear();
        makeMain();
        drainEvents();
    }
    // qobject_cast yields null if the fixture's window is some other class; callers dereference
    // the result without checking.
    CatalogWindow* catalogWindow() const { return qobject_cast<CatalogWindow*>(window()); }
    // Photos of one colour each, named c0.png, c1.png, ...
    void addColouredPhotos(const QList<QColor>& colours, QSize size = {40, 30}) {
        for (const QColor& colour : colours) {
            // The name takes the current file count, so with an empty catalog the first colour is
            // written as c0.png, the second as c1.png, and so on, matching the order of addition.
            const QString path = writeImage(dir.filePath(qs("c%1.png").arg(catalog().fileCount())),
                                            solidImage(size.width(), size.height(), colour), "png");
            // A fatal assertion inside a void helper returns only from the helper, so the calling
            // test goes on with fewer photos than asked for.
            ASSERT_TRUE(catalog().addFileEntry(path));
        }
        drainEvents();
    }
    const QMimeData* clipboard() const { return QGuiApplication::clipboard()->mimeData(); }
    Rect crop(int index) { return catalog().getFileImageCropAtIndex(index); }
    // Rotation is stored as a catalog attribute and read back as a float number of degrees, as the
    // turn cases compare it with 90, -90 and 180.
    float rotation(int index) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrRotation, index).toFloat();
    }
    // A second catalog window with its own document.
    struct OtherWindow {
        // The document member is built by its default initializer before this body runs, so the
        // controller is given a live document before setup is called.
        OtherWindow() {
            controller = new CatalogWindowController;
            controller->setDocument(document.get());
            controller->setup();
        }
        ~OtherWindow() { close(); }
        // The controller is deleted before the document is released, so it never outlives the
        // document it shows; a second call (the destructor after an explicit close) only deletes
        // null and resets an empty pointer.
        void close() {
            delete controller;
            controller = nullptr;
            document.reset();
            drainEvents();
        }
        // Declared before controller so it is initialized first, which the constructor body relies
        // on.
        std::unique_ptr<CatalogDocument> document = std::make_unique<CatalogDocument>();
        CatalogWindowController* controller = nullptr;
    };
};

} // namespace

// The photo is 40 by 30, and each case sets a crop, runs one turn command, then checks that one
// undo restores both crop and rotation.
TEST_F(CatalogCommandsTest, TurnsTakeTheCropAlongAndUndoAsOne) {
    addPhotos(1);
    ASSERT_EQ(catalog().getFileImageSizeAtIndex(0), (Size{40, 30}));
    const Rect none = kZeroRect;
    struct Case {
        const char* name;
        void (CatalogWindowController::*command)(QAction*);
        Rect before;
        Rect after;
        // The rotation attribute expected after the command, starting from 0.
        float turned;
    } cases[] = {
        {"right", &CatalogWindowController::rotateImageRight, {2, 4, 10, 6}, {4, 28, 6, 10}, 90},
        {"left", &CatalogWindowController::rotateImageLeft, {2, 4, 10, 6}, {20, 2, 6, 10}, -90},
        {"flip", &CatalogWindowController::flipImage, {2, 4, 10, 6}, {28, 20, 10, 6}, 180},
        {"right without crop", &CatalogWindowController::rotateImageRight, none, none, 90},
        {"flip without crop", &CatalogWindowController::flipImage, none, none, 180},
    };
    // All cases reuse photo 0, so each one must end with a successful undo to hand the next case a
    // rotation of 0.
    for (const Case& c : cases) {
        catalog().setSelectionAtIndex(0);
        // Setting the crop is not part of the checked undo step; only the turn that follows is
        // undone.
        catalog().setFileImageCropAtIndexTo(0, c.before);
        drainEvents();
        (controller->*c.command)(nullptr);
        drainEvents();
        EXPECT_EQ(crop(0), c.after) << c.name;
        EXPECT_FLOAT_EQ(rotation(0), c.turned) << c.name;
        // A single undo must bring back both values, which shows the crop change and the turn are
        // recorded as one step.
        ASSERT_TRUE(undo().undo()) << c.name;
        drainEvents();
        EXPECT_EQ(crop(0), c.before) << c.name << ": one undo brings the crop back";
        EXPECT_FLOAT_EQ(rotation(0), 0) << c.name << ": and the turn";
    }
}

TEST_F(CatalogCommandsTest, SelectionQueriesAndMarkerCommands) {
    // Before any photo is added, the query gives an empty or false result.
    EXPECT_FALSE(controller->getAllIndices());
    addPhotos(3);
    EXPECT_EQ(controller->getAllIndices(), (QList<int>{0, 1, 2}));
    controller->selectAll();
    EXPECT_EQ(controller->getSelection(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(controller->isSelectionEnabled());
    EXPECT_FALSE(controller->isSelectionDisabled());
    EXPECT_TRUE(controller->isSelectionFile());
    EXPECT_FALSE(controller->isSelectionURL());
    // Disabling only the third of three selected photos is enough for the disabled query to turn
    // true.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEnabled, 2, false);
    EXPECT_TRUE(controller->isSelectionDisabled());
    controller->deselect();
    EXPECT_FALSE(controller->getSelection());
    EXPECT_FALSE(controller->isSelectionEnabled());

    // Only photo 1 is selected, so the marker toggles touch that photo alone.
    catalog().setSelectionAtIndex(1);
    const bool before = catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool();
    controller->toggleMarker();
    EXPECT_NE(catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool(), before);
    // Sending the action by its selector name must reach the same toggle, so the marker returns to
    // its starting value.
    Commands::sendActionToObject(controller, qs("toggleMarkerAction:"), nullptr);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool(), before);
}

TEST_F(CatalogCommandsTest, EnhancementValuesAreKeptAndReachTheSelection) {
    addPhotos(3);
    // No adjustment has been applied through this window yet, so the last sharpness is still 0.
    EXPECT_EQ(controller->getSharpness(), 0);
    // Until the window applies some, its last values are the document's defaults.
    EXPECT_FLOAT_EQ(controller->getBrightness(), document->defaultBrightness());
    // Photo 1 stays unselected; its brightness is the baseline that both the untouched photo and
    // the undone photo are compared against.
    const float neutral = catalog().getFileAttributeAtIndex(kCatalogAttrBrightness, 1).toFloat();
    catalog().setSelectionAtIndex(0);
    catalog().setSelectionAtIndexTo(2, true);
    drainEvents();
    // Arguments follow the method name's order: sharpness 3, contrast 0.25, saturation -0.5,
    // brightness 0.75.
    controller->setAdjustmentSharpnessContrastSaturationBrightness(3, 0.25f, -0.5f, 0.75f);
    drainEvents();
    EXPECT_EQ(controller->getSharpness(), 3);
    EXPECT_FLOAT_EQ(controller->getContrast(), 0.25f);
    EXPECT_FLOAT_EQ(controller->getSaturation(), -0.5f);
    EXPECT_FLOAT_EQ(controller->getBrightness(), 0.75f);
    for (int index : {0, 2}) {
        EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSharpness, index).toFloat(),
                        3);
        EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrBrightness, index).toFloat(),
                        0.75f);
    }
    // Photo 1 was not selected and keeps its value.
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrBrightness, 1).toFloat(),
                    neutral);
    // One undo resets photo 2 as well, so the change to both selected photos was a single step.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrBrightness, 2).toFloat(),
                    neutral);
}

TEST_F(CatalogCommandsTest, PagesOfTheBookAreAddedRemovedAndTurnedWithUndo) {
    addPhotos(2);
    document->setPrintArrangementMode(LayoutModeBook);
    drainEvents();
    ASSERT_EQ(controller->getPrintArrangementMode(), LayoutModeBook);
    // The page commands below run with the layout panel shown.
    controller->switchView(CatalogWindowController::LayoutPanel);
    const TemplateMapperRef mapper = document->templateMapper();
    ASSERT_EQ(mapper->pageCount(), 1);

    // With one page left, removing does nothing.
    controller->removeLayoutPage();
    EXPECT_EQ(mapper->pageCount(), 1) << "the only page stays";
    controller->addLayoutPage();
    controller->addLayoutPage();
    EXPECT_EQ(mapper->pageCount(), 3);
    // Page numbers count from 0, so after two additions the new third page (number 2) is current.
    EXPECT_EQ(mapper->currentPageNum(), 2);
    drainEvents();

    struct Case {
        void (CatalogWindowController::*command)();
        const char* name;
        int page;
    } cases[] = {
        {&CatalogWindowController::previousLayoutPage, "PREV_PAGE", 1},
        {&CatalogWindowController::nextLayoutPage, "NEXT_PAGE", 2},
    };
    for (const Case& c : cases) {
        // Each case starts from the other page so the command has somewhere to go: previous from 2
        // lands on 1, next from 1 lands on 2.
        mapper->setCurrentPageNum(c.page == 1 ? 2 : 1);
        const int from = mapper->currentPageNum();
        (controller->*c.command)();
        EXPECT_EQ(mapper->currentPageNum(), c.page) << c.name;
        drainEvents();
        // The undo step carries the localized text for the case's key.
        EXPECT_EQ(undo().undoActionName(), localizedString(qs(c.name)));
        // This fails if the lookup fell back to the key itself, which shows the strings table
        // holds an entry.
        EXPECT_NE(undo().undoActionName(), qs(c.name)) << "the table has the text";
        // Undo and redo must move the current page back and forth between the start page and the
        // target.
        ASSERT_TRUE(undo().undo());
        drainEvents();
        EXPECT_EQ(mapper->currentPageNum(), from) << c.name;
        ASSERT_TRUE(undo().redo());
        drainEvents();
        EXPECT_EQ(mapper->currentPageNum(), c.page) << c.name << " again";
    }

    // Removing the current last page makes the one before it current.
    mapper->setCurrentPageNum(2);
    // Three pages with page 2 current: one is removed, leaving 2 pages with page 1 current.
    controller->removeLayoutPage();
    EXPECT_EQ(mapper->pageCount(), 2);
    EXPECT_EQ(mapper->currentPageNum(), 1);
    // Removing a page in the middle keeps the number.
    controller->addLayoutPage();
    // After the addition there are three pages again; removing page 1 of three leaves the new page
    // 1 current.
    mapper->setCurrentPageNum(1);
    controller->removeLayoutPage();
    EXPECT_EQ(mapper->pageCount(), 2);
    EXPECT_EQ(mapper->currentPageNum(), 1);
}

// The cases run in order on one catalog and each setUp builds on the state the previous one left,
// so reordering them changes what every later case starts from.
TEST_F(CatalogCommandsTest, NewMenuItemsFollowTheirRules) {
    // The enabled list is built by walking this list in order, so each expected list must keep the
    // same order.
    const QList<int> tags{212, 402, 403, 404, 405, 406, 407, 408, 502, 503,
                          504, 510, 602, 603, 604, 605, 606, 607, 608, 609};
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QList<int> enabled;
    } cases[] = {
        {"empty catalog", [] {}, {}},
        {"photos, none selected", [this] { addPhotos(3); }, {402, 403, 404, 405}},
        {"one selected",
         [this] { catalog().setSelectionAtIndex(1); },
         {402, 403, 404, 405, 406, 407, 502, 503, 504, 510}},
        {"a disabled one selected",
         [this] { catalog().setFileAttributeAtIndexToValue(kCatalogAttrEnabled, 1, false); },
         {212, 402, 403, 404, 405, 406, 407, 502, 503, 504, 510}},
        // One photo a page: two pages follow the first.
        {"layout panel",
         [this] { controller->switchView(CatalogWindowController::LayoutPanel); },
         {212, 402, 403, 404, 405, 406, 407, 502, 503, 504, 510, 602, 606, 609}},
        {"book of one page",
         [this] {
             // The mode change reaches the window through queued events, which must run before the
             // tags are checked.
             document->setPrintArrangementMode(LayoutModeBook);
             drainEvents();
         },
         {212, 402, 403, 404, 405, 502, 503, 504, 510, 602, 604, 609}},
        {"book of three pages, the middle one shown",
         [this] {
             controller->addLayoutPage();
             controller->addLayoutPage();
             // With three pages, number 1 is the middle one.
             document->templateMapper()->setCurrentPageNum(1);
         },
         {212, 402, 403, 404, 405, 502, 503, 504, 510, 602, 604, 605, 606, 607, 609}},
        {"the last page shown",
         [this] { document->templateMapper()->setCurrentPageNum(2); },
         {212, 402, 403, 404, 405, 502, 503, 504, 510, 602, 604, 605, 607, 609}},
        {"photograph panel again",
         [this] { controller->switchView(CatalogWindowController::PhotographPanel); },
         {212, 402, 403, 404, 405, 502, 503, 504, 510}},
    };
    // Each tag the controller validates is collected, and the result must equal the case's list
    // exactly, so an extra enabled tag fails as surely as a missing one.
    for (const Case& c : cases) {
        c.setUp();
        QList<int> enabled;
        for (int tag : tags)
            if (controller->validateItemTag(tag))
                enabled.append(tag);
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

// For each toolbar kind, checks that every listed item's action is answered by the object the item
// targets.
TEST_F(CatalogCommandsTest, EveryToolbarItemHasAReceiver) {
    // Red-eye and caption mode come with their own panel work.
    const QStringList elsewhere{qs("redeyereduce"), qs("balloonMode")};
    for (CatalogToolbarKind kind : {CatalogToolbarKind::Photograph, CatalogToolbarKind::Layout}) {
        // Switching the view makes activeViewPanel return the panel that goes with this toolbar
        // kind.
        controller->switchView(kind == CatalogToolbarKind::Photograph
                                   ? CatalogWindowController::PhotographPanel
                                   : CatalogWindowController::LayoutPanel);
        QWidget* panel = controller->activeViewPanel()->panelView();
        for (const QString& identifier : CatalogToolbar::allowedItemIdentifiers(kind)) {
            const CatalogToolbarItem* row = CatalogToolbar::itemForIdentifier(kind, identifier);
            // Identifiers without a table row, and the two suffixes listed above, are skipped.
            if (!row || elsewhere.contains(qs(row->suffix)))
                continue;
            const QString action = qs(row->action);
            switch (row->target) {
            case CatalogToolbarTarget::Panel:
                EXPECT_TRUE(Commands::objectRespondsToAction(panel, action))
                    << identifier.toStdString();
                // Panel actions must also be answered by the controller, except the crop item,
                // which only the panel answers.
                if (qs(row->suffix) != qs("crop")) {
                    EXPECT_TRUE(Commands::objectRespondsToAction(controller, action))
                        << identifier.toStdString();
                }
                break;
            case CatalogToolbarTarget::Controller:
                EXPECT_TRUE(Commands::objectRespondsToAction(controller, action))
                    << identifier.toStdString();
                break;
            // Actions aimed at the application are not checked here.
            case CatalogToolbarTarget::Application:
                break;
            }
        }
    }
}

// Copying one photo must not build its TIFF until that format is read, and the TIFF must show the
// copied photo even after the selection moves.
TEST_F(CatalogCommandsTest, CopyOfOnePhotoMakesItsTIFFOnlyWhenAskedAndOfThatPhoto) {
    // Larger than the screen pictures, so that full size shows.
    addColouredPhotos({Qt::red, Qt::blue}, {1600, 1000});
    catalog().setSelectionAtIndex(0);
    controller->copySelectionToPasteboard();
    // The clipboard must hold the project's own PasteboardData; any other mime data makes the cast
    // null and stops the test.
    const auto* data = qobject_cast<const PasteboardData*>(clipboard());
    ASSERT_NE(data, nullptr);
    // The first three mime formats are the catalog object's type, TIFF and the URI list, in that
    // order.
    EXPECT_EQ(data->formats().mid(0, 3),
              (QStringList{Pasteboard::mimeTypeForType(qs(kVQFileCatalogObjectPboardType)),
                           qs("image/tiff"), qs("text/uri-list")}));
    // Seen through Pasteboard, the type names come in a different order from the mime formats.
    EXPECT_EQ(Pasteboard(data).types(), (QStringList{qs(FilenamesPboardType), qs(TIFFPboardType),
                                                     qs(kVQFileCatalogObjectPboardType)}));
    // The TIFF is offered but not yet made.
    EXPECT_FALSE(data->isTypeMade(qs(TIFFPboardType)));
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(dir.filePath(qs("c0.png")))}));
    // Reading the URL list must not trigger the TIFF either.
    EXPECT_FALSE(data->isTypeMade(qs(TIFFPboardType))) << "the other types make no TIFF";

    // The selection moves to the blue photo before the TIFF is first asked for.
    catalog().clearSelection();
    catalog().setSelectionAtIndex(1);
    drainEvents();
    // Reading the TIFF format is what makes it.
    const QByteArray tiff = clipboard()->data(qs("image/tiff"));
    EXPECT_TRUE(data->isTypeMade(qs(TIFFPboardType)));
    QBuffer buffer;
    buffer.setData(tiff);
    QImageReader reader(&buffer, "tiff");
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
    // Full 1600x1000 size, not a screen-sized picture.
    EXPECT_EQ(picture.size(), QSize(1600, 1000));
    EXPECT_TRUE(near(picture.pixel(800, 500), Qt::red)) << "the copied photo, not the selected one";
    // The catalog is back to delivering screen resolution after the full-size TIFF was made.
    EXPECT_TRUE(catalog().deliverScreenResolution());
}

TEST_F(CatalogCommandsTest, CopyOffersNoTIFFForTwoPhotosAndNoneOnceThePhotoIsGone) {
    // Three 40x30 photos named c0.png to c2.png.
    addColouredPhotos({Qt::red, Qt::blue, Qt::green});
    catalog().setSelectionAtIndex(0);
    catalog().setSelectionAtIndexTo(2, true);
    controller->copySelectionToPasteboard();
    // With two photos copied, no TIFF is offered under either name.
    EXPECT_FALSE(clipboard()->hasFormat(qs("image/tiff")));
    EXPECT_FALSE(Pasteboard(clipboard()).hasType(qs(TIFFPboardType)));
    // The file name list holds both selected paths in index order.
    EXPECT_EQ(Pasteboard(clipboard()).propertyListForType(qs(FilenamesPboardType)),
              (QVariantList{dir.filePath(qs("c0.png")), dir.filePath(qs("c2.png"))}));

    catalog().clearSelection();
    catalog().setSelectionAtIndex(1);
    controller->copySelectionToPasteboard();
    // A single copied photo does offer TIFF.
    ASSERT_TRUE(clipboard()->hasFormat(qs("image/tiff")));
    // The copied photo is removed before the TIFF is read.
    controller->removeSelectedFiles();
    drainEvents();
    catalog().setSelectionAtIndex(0);
    // With the source gone, the TIFF data is empty even though another photo is now selected.
    EXPECT_TRUE(clipboard()->data(qs("image/tiff")).isEmpty());

    // Nothing selected: nothing is written.
    QGuiApplication::clipboard()->clear();
    catalog().clearSelection();
    controller->copySelectionToPasteboard();
    // With nothing selected, the clipboard is either absent or has no formats.
    EXPECT_TRUE(clipboard() == nullptr || clipboard()->formats().isEmpty());
}

// Crop, rotation, contrast and captions set on one entry must arrive in another window's catalog
// after copy and paste.
TEST_F(CatalogCommandsTest, APastedEntryKeepsItsEditsInAnotherCatalog) {
    addColouredPhotos({Qt::red});
    catalog().setSelectionAtIndex(0);
    catalog().setFileImageCropAtIndexTo(0, {2, 4, 10, 6});
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, QVariant::fromValue(90.0f));
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrContrast, 0, QVariant::fromValue(0.5f));
    const TMCaptionObjectRef caption =
        TMCaptionObject::newTemplateObjectWithOriginSize({1, 2}, {8, 4});
    // The caption list holds one template object wrapped in a QVariant.
    catalog().setFileImageCaptionsAtIndexTo(0, {QVariant::fromValue<TMObjectRef>(caption)});
    drainEvents();
    controller->copySelectionToPasteboard();

    // A second window with its own document receives the paste.
    OtherWindow other;
    qobject_cast<CatalogWindow*>(other.controller->window())
        ->pasteFromPasteboard(Pasteboard(clipboard()));
    drainEvents();
    VQFileCatalog& pasted = other.document->fileCatalog();
    ASSERT_EQ(pasted.fileCount(), 1);
    EXPECT_EQ(pasted.getFileImageCropAtIndex(0), (Rect{2, 4, 10, 6}));
    EXPECT_FLOAT_EQ(pasted.getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90);
    EXPECT_FLOAT_EQ(pasted.getFileAttributeAtIndex(kCatalogAttrContrast, 0).toFloat(), 0.5f);
    const QVariantList captions = pasted.getFileImageCaptionsAtIndex(0);
    ASSERT_EQ(captions.size(), 1);
    const TMObjectRef copy = captions[0].value<TMObjectRef>();
    ASSERT_TRUE(copy);
    // The pasted caption is a separate object with the same frame, not the original one shared.
    EXPECT_NE(copy.get(), caption.get());
    EXPECT_EQ(copy->frame(), caption->frame());
    // The pasted entry still points at the same source file.
    EXPECT_EQ(pasted.getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(),
              dir.filePath(qs("c0.png")));
}

// An entry made from an in-memory picture must stay usable after the document it was copied from
// is closed.
TEST_F(CatalogCommandsTest, APastedPictureEntryOutlivesItsSourceDocument) {
    OtherWindow source;
    // The entry is made from an image, not a file.
    source.document->fileCatalog().addImageEntry(Image(solidImage(30, 20, Qt::blue)));
    drainEvents();
    source.document->fileCatalog().setSelectionAtIndex(0);
    // The source writes its temporary file when asked for the path.
    const QString sourceFile =
        source.document->fileCatalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    source.controller->copySelectionToPasteboard();
    source.close();
    // After closing, the source's temporary file has either been removed or was never written.
    EXPECT_TRUE(sourceFile.isEmpty() || !QFileInfo::exists(sourceFile));

    catalogWindow()->pasteFromPasteboard(Pasteboard(clipboard()));
    drainEvents();
    ASSERT_EQ(catalog().fileCount(), 1);
    // Checking entries for changes could drop entries it can't read; the pasted one must survive
    // and stay enabled.
    catalog().testAllEntriesForChanges();
    drainEvents();
    ASSERT_EQ(catalog().fileCount(), 1) << "not removed as unreadable";
    EXPECT_TRUE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 0).toBool());
    // Screen resolution is switched off only long enough to read the full image, then switched
    // back on.
    catalog().setDeliverScreenResolution(false);
    const Image image = catalog().getFileAttributeAtIndex(kCatalogAttrFullImage, 0).value<Image>();
    catalog().setDeliverScreenResolution(true);
    ASSERT_FALSE(image.isNull());
    // The centre of the 30x20 blue picture is still blue.
    EXPECT_TRUE(near(image.toQImage().pixel(15, 10), Qt::blue));
}

TEST_F(CatalogCommandsTest, DuplicatesStandInFrontOfTheirSourcesAndUndoAsOne) {
    addPhotos(6);
    const QList<int> before = serials();
    // Photos 3 and 5 are selected, and photo 5 has a crop that its copy must keep.
    catalog().setSelectionAtIndex(3);
    catalog().setSelectionAtIndexTo(5, true);
    catalog().setFileImageCropAtIndexTo(5, {1, 1, 5, 5});
    drainEvents();
    controller->duplicateSelectionInCatalog();
    drainEvents();
    // Both copies are inserted together before index 3, the first selected photo, in selection
    // order; the originals shift to 5 and 7.
    EXPECT_EQ(names(), (QStringList{"p0.png", "p1.png", "p2.png", "p3.png", "p5.png", "p3.png",
                                    "p4.png", "p5.png"}));
    // The selection moves to the two copies.
    EXPECT_EQ(selected(), (QList<int>{3, 4}));
    EXPECT_EQ(crop(4), (Rect{1, 1, 5, 5}));
    // The copies get new serial numbers that differ from each other and from every original.
    const QList<int> after = serials();
    EXPECT_FALSE(before.contains(after[3]));
    EXPECT_FALSE(before.contains(after[4]));
    EXPECT_NE(after[3], after[4]);
    // One undo removes both copies, so the serial list is the same as before.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_EQ(serials(), before);

    // Through the Edit menu's action, and nothing for no selection.
    catalog().clearSelection();
    // The Edit menu's duplicate action with nothing selected adds nothing.
    catalogWindow()->performAction(qs("duplicate:"), nullptr);
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 6);
}

TEST_F(CatalogCommandsTest, CutCopiesThenRemovesAndNothingSelectedDoesNothing) {
    addPhotos(3);
    // Cut with nothing selected removes nothing and writes nothing to the clipboard.
    catalogWindow()->performAction(qs("cut:"), nullptr);
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 3);
    EXPECT_TRUE(clipboard() == nullptr || clipboard()->formats().isEmpty());

    catalog().setSelectionAtIndex(1);
    // Cutting photo 1 removes it and copies it.
    catalogWindow()->performAction(qs("cut:"), nullptr);
    drainEvents();
    EXPECT_EQ(names(), (QStringList{"p0.png", "p2.png"}));
    // With no selection, the pasted entry lands at the end of the list.
    catalog().clearSelection();
    catalogWindow()->pasteFromPasteboard(Pasteboard(clipboard()));
    drainEvents();
    EXPECT_EQ(names(), (QStringList{"p0.png", "p2.png", "p1.png"}));
}
