/*
 * Tests the crop mode of a catalog window's photograph panel: crops drawn and moved with the
 * mouse, knob resizing under ratio constraints, hover cursors, arrow-key nudges, deletion, undo
 * steps, crop notifications, the crop palette and toolbar item, and the effect of a crop on
 * printed output. Every test shows a photo through the fixture, most then store a starting crop in
 * the catalog, clear the undo stack and enter crop mode. They then drive the panel with synthetic
 * Qt mouse and key events placed at photo coordinates, and check the catalog's stored crop and the
 * undo stack. SetUp clears the crop preset and toolbar defaults and closes the shared palette, so
 * no test inherits another's state. TearDown leaves crop mode before the fixture is torn down.
 */
#include "PhotoPanelFixture.h"
#include "catalog/GridFixture.h"
#include "documents/CatalogToolbar.h"
#include "documents/PhotoViewPanel.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "photoview/CropController.h"
#include "photoview/PhotoView.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/TickClock.h"
#include "platform/ui/Toolbar.h"
#include "utilities/GeometryUtilities.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

namespace {

// Notification names, defaults keys and expected texts are C strings in this file; this turns each
// one into a QString from UTF-8.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Each of the red, green and blue channels must lie within the tolerance, and alpha is ignored.
// For example, (200, 10, 10) is near (230, 0, 0) at the default of 40, because no channel differs
// by more than 30.
bool near(const QColor& c, const QColor& expected, int tolerance = 40) {
    return std::abs(c.red() - expected.red()) <= tolerance &&
           std::abs(c.green() - expected.green()) <= tolerance &&
           std::abs(c.blue() - expected.blue()) <= tolerance;
}

// A tolerance is needed because ratio-constrained crops come out fractional, such as an x of
// 123.333.
void expectRect(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// The notifications one panel posts about its crop.
class CropPosts {
public:
    // Adds one observer per name, and each observer only hears notifications whose sender is the
    // given panel. Names are recorded in the order they arrive, so counts can be checked at any
    // moment of a drag.
    explicit CropPosts(const PhotoView* panel) {
        for (const char* name : {kPVNewCropNofity, kPVCropIsChangingNofity})
            NotificationCenter::defaultCenter().addObserver(
                this, str(name), static_cast<const QObject*>(panel),
                [this](const Notification& n) { names.append(n.name()); });
    }
    // Removing the observer here means the lambdas, which capture this, are not called once the
    // object is gone.
    ~CropPosts() { NotificationCenter::defaultCenter().removeObserver(this); }
    int count(const char* name) const { return int(names.count(str(name))); }
    QStringList names;
};

// The usual starting crop, whose right edge is at x 200 and whose far y edge is at 180.
const Rect kCrop{100, 100, 100, 80};

} // namespace

// The catalog window, main, with its photograph panel showing a 400 x 300 photo
// at full size: image space is view space moved by the image frame's origin.
class PhotoViewCropTest : public PhotoPanelFixture {
protected:
    // The presets keys are removed before buildCropPresetsMenu runs, so the menu holds only the
    // built-in presets, which the palette test indexes by position.
    void SetUp() override {
        PhotoPanelFixture::SetUp();
        for (const char* key : {kCropPresetsKey, kCropPresetsInitedKey})
            UserDefaults::standardUserDefaults().removeObjectForKey(str(key));
        UserDefaults::standardUserDefaults().removeObjectForKey(
            Toolbar::configurationKey(str(kPhotoDocToolbarIdentifier)));
        // The palette is shared by every window and outlives each test, so its constraint is reset
        // and it is closed here; tests that open it expect it hidden at the start.
        CropController* palette = CropController::sharedCropController();
        palette->buildCropPresetsMenu();
        palette->setConstraintTag(0);
        palette->close();
    }
    void TearDown() override {
        // The controller can be null if a test failed before one was set up.
        if (controller)
            controller->setEditMode(0);
        CropController::sharedCropController()->close();
        PhotoPanelFixture::TearDown();
    }

    // One photo, selected, with no undo behind it.
    void showPhoto(int width = 400, int height = 300, const char* format = "png") {
        // A failed ASSERT here only returns from this helper, so the calling test goes on without
        // a photo.
        ASSERT_TRUE(
            catalog().addFileEntry(photo(str("crop.%1").arg(str(format)), width, height, format)));
        showFirstPhoto();
    }
    void enterCropMode() { enterMode(&PhotoView::toggleCropMode, PhotoEditModeCrop); }
    // This is the crop the catalog holds for entry 0. The panel's cropRect can differ from it,
    // because during a drag only the panel changes.
    Rect storedCrop() { return catalog().getFileImageCropAtIndex(0); }

    // A widget point of the panel for a point of the photo.
    QPoint at(Point image) const {
        // Maps the point from the photo's pixel rectangle onto the frame it is drawn in, then into
        // widget coordinates through a zero-size rectangle.
        const Point view = UTMapPoint(panel()->imageRect(), panel()->imageFrame(), image);
        return panel()->widgetRectFromBounds({view, kZeroSize}).topLeft().toPoint();
    }
    void press(Point image) {
        QTest::mousePress(panel(), Qt::LeftButton, Qt::NoModifier, at(image));
    }
    void moveTo(Point image) { QTest::mouseMove(panel(), at(image)); }
    void release(Point image) {
        QTest::mouseRelease(panel(), Qt::LeftButton, Qt::NoModifier, at(image));
        // Draining events after the release lets the store and its undo registration finish before
        // any check.
        drainEvents();
    }
    // With an empty list the helper does a plain click, pressing and releasing at the same point.
    void drag(Point from, std::initializer_list<Point> through) {
        press(from);
        Point last = from;
        for (Point p : through)
            moveTo(last = p);
        release(last);
    }
    // How many steps the undo stack holds; the stack is left as it was.
    int undoDepth() {
        int n = 0;
        // The cap of 20 bounds the loop, so the result never exceeds 20.
        while (undo().canUndo() && n < 20) {
            undo().undo();
            ++n;
        }
        // Redoing the same number of steps puts the catalog and the undo stack back as they were.
        for (int i = 0; i < n; ++i)
            undo().redo();
        drainEvents();
        return n;
    }
    QAction* cropItem() {
        // Looks up the photograph toolbar's crop item through the PhotoViewPanel that is found
        // among the panel's children.
        return panel()
            ->findChild<PhotoViewPanel*>()
            ->toolbarDelegate()
            .findToolbarItemWithIdentifier(
                CatalogToolbar::itemIdentifier(CatalogToolbarKind::Photograph, "crop"));
    }
    void chooseConstraint(int tag) {
        QComboBox* popUp = CropController::sharedCropController()->constraintPopUp();
        // The ASSERT fails the helper when no popup item carries this tag as its data.
        const int index = popUp->findData(tag);
        ASSERT_GE(index, 0);
        popUp->setCurrentIndex(index);
        // setCurrentIndex on its own does not emit activated, which Qt reserves for user choices,
        // so the signal is sent by hand to run the palette's handler.
        Q_EMIT popUp->activated(index);
        drainEvents();
    }
};

// Knob 1 starts at kCrop's corner (100, 100). Past the right edge at x 200 the sides swap, so at x
// 240 the left edge is 200 and the width is 240 - 200 = 40. The whole drag leaves a single undo
// step named CROP.
TEST_F(PhotoViewCropTest, KnobOneDraggedPastTheRightEdgeGoesOnAsKnobThree) {
    showPhoto();
    catalog().setFileImageCropAtIndexTo(0, kCrop);
    drainEvents();
    undo().removeAllActions();
    enterCropMode();
    drag({100, 100}, {{150, 100}, {230, 100}, {240, 100}});
    expectRect(storedCrop(), {200, 100, 40, 80});
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CROP")));
}

TEST_F(PhotoViewCropTest, EachKnobResizesUnderEachRatio) {
    // Every knob dragged 20 left and 10 down from a 100 x 80 crop.
    const struct {
        // The constraint ratio, height over width, where 0 means unconstrained. The rows with q 0
        // show how the knobs are numbered: knobs 1 to 3 lie along the minY edge, 4 and 5 at the
        // middle of the minX and maxX sides, and 6 to 8 along the maxY edge.
        float q;
        int knob;
        Rect expected;
    } cases[] = {
        {0, 1, {80, 90, 120, 90}},
        {0, 2, {100, 90, 100, 90}},
        {0, 3, {100, 90, 80, 90}},
        {0, 4, {80, 100, 120, 80}},
        {0, 5, {100, 100, 80, 80}},
        {0, 6, {80, 100, 120, 70}},
        {0, 7, {100, 100, 100, 70}},
        {0, 8, {100, 100, 80, 70}},
        // Below 1 only the side and corner knobs resize; the top edge stays.
        {0.75f, 1, {80, 90, 120, 90}},
        {0.75f, 2, {100, 102.5f, 100, 75}},
        {0.75f, 3, {100, 120, 80, 60}},
        {0.75f, 4, {80, 90, 120, 90}},
        {0.75f, 5, {100, 120, 80, 60}},
        {0.75f, 6, {80, 100, 120, 90}},
        {0.75f, 7, {100, 102.5f, 100, 75}},
        {0.75f, 8, {100, 100, 80, 60}},
        // At 1 both steps act on a corner.
        {1, 1, {110, 90, 90, 90}},
        {1, 2, {100, 90, 90, 90}},
        {1, 3, {100, 90, 90, 90}},
        {1, 4, {80, 60, 120, 120}},
        {1, 5, {100, 100, 80, 80}},
        {1, 6, {130, 100, 70, 70}},
        {1, 7, {100, 100, 70, 70}},
        {1, 8, {100, 100, 70, 70}},
        // Above 1 only the top, bottom and corner knobs resize.
        {1.5f, 1, {140, 90, 60, 90}},
        {1.5f, 2, {100, 90, 60, 90}},
        {1.5f, 3, {100, 90, 60, 90}},
        {1.5f, 4, {123.333f, 100, 53.333f, 80}},
        {1.5f, 5, {123.333f, 100, 53.333f, 80}},
        {1.5f, 6, {153.333f, 100, 46.667f, 70}},
        {1.5f, 7, {100, 100, 46.667f, 70}},
        {1.5f, 8, {100, 100, 46.667f, 70}},
    };
    // At q 1.5, knob 4 keeps the height of 80 and gets a width of 80 / 1.5 = 53.333, centred on
    // kCrop's middle x of 150, which gives an x of 123.333.
    showPhoto();
    enterCropMode();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q " << c.q << " knob " << c.knob);
        // Each case starts from no crop and then sets the ratio and kCrop, so nothing from the
        // previous case carries over.
        panel()->setCropRect(kZeroRect);
        panel()->setConstraintRatio(c.q);
        panel()->setCropRect(kCrop);
        const Point knob = CropGeometry::knobPoint(kCrop, c.knob);
        // The drag passes through a halfway point before ending 20 left of and 10 below the knob.
        drag(knob, {{knob.x - 10, knob.y - 5}, {knob.x - 20, knob.y - 10}});
        expectRect(storedCrop(), c.expected);
        EXPECT_EQ(controller->editMode(), PhotoEditModeCrop);
    }
}

TEST_F(PhotoViewCropTest, HoverShowsTheCursorOfThePointsRectangle) {
    showPhoto();
    catalog().setFileImageCropAtIndexTo(0, kCrop);
    drainEvents();
    enterCropMode();
    using C = CropGeometry::Cursor;
    // The points lie on a knob corner (100, 100), on knob 5 (200, 140), inside the crop (150, 140
    // and 101, 120), 3 units outside the left edge (97, 120), and on the photo away from the crop.
    const struct {
        Point point;
        C cursor;
    } cases[] = {
        {{100, 100}, C::Resize}, {{200, 140}, C::Resize}, {{150, 140}, C::Grab},
        {{101, 120}, C::Grab},   {{97, 120}, C::Cross},   {{30, 30}, C::Cross},
        {{150, 250}, C::Cross},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        QTest::mouseMove(panel(), at(c.point));
        const QCursor expected = PhotoView::cropCursor(c.cursor);
        ASSERT_EQ(panel()->cursor().shape(), expected.shape());
        // All bitmap cursors share one shape, so their pixmaps' cache keys are what tell them
        // apart.
        if (expected.shape() == Qt::BitmapCursor) {
            EXPECT_EQ(panel()->cursor().pixmap().cacheKey(), expected.pixmap().cacheKey());
        }
    }
    // Off the photo the panel has no cursor of its own.
    QTest::mouseMove(panel(), at({-30, 150}));
    // A false WA_SetCursor means the cursor was unset, not merely set to an arrow.
    EXPECT_FALSE(panel()->testAttribute(Qt::WA_SetCursor));
    // Out of crop mode the cursors go.
    QTest::mouseMove(panel(), at({150, 140}));
    panel()->toggleCropMode();
    EXPECT_FALSE(panel()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(PhotoViewCropTest, ArrowKeysNudgeByOneOrEightAndStopAtTheEdge) {
    showPhoto();
    // The crop's right edge is at 390 and its far y edge is at 280, inside the 400 x 300 photo, so
    // a few steps reach the edges.
    catalog().setFileImageCropAtIndexTo(0, {300, 200, 90, 80});
    drainEvents();
    undo().removeAllActions();
    enterCropMode();
    // Alt moves by 8 and no modifier moves by 1. Up increases y. The first Alt-Right reaches 308
    // and the second is clamped to 310, where the right edge meets 400. Up is clamped at 220,
    // where 220 + 80 = 300. A key that moves nothing stores nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Point origin;
        bool stored;
    } steps[] = {
        {Qt::Key_Right, Qt::AltModifier, {308, 200}, true},
        {Qt::Key_Right, Qt::AltModifier, {310, 200}, true}, // 2 left to the edge
        {Qt::Key_Right, Qt::AltModifier, {310, 200}, false},
        {Qt::Key_Right, Qt::NoModifier, {310, 200}, false},
        {Qt::Key_Up, Qt::AltModifier, {310, 208}, true},
        {Qt::Key_Up, Qt::AltModifier, {310, 216}, true},
        {Qt::Key_Up, Qt::AltModifier, {310, 220}, true},
        {Qt::Key_Up, Qt::NoModifier, {310, 220}, false},
        {Qt::Key_Left, Qt::NoModifier, {309, 220}, true},
        {Qt::Key_Down, Qt::NoModifier, {309, 219}, true},
    };
    int expectedSteps = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.origin.x << "," << s.origin.y);
        QTest::keyClick(window(), s.key, s.modifiers);
        drainEvents();
        expectRect(storedCrop(), {s.origin, {90, 80}});
        // The bool adds 1 only for steps that changed the stored crop.
        expectedSteps += s.stored;
        EXPECT_EQ(undoDepth(), expectedSteps);
        // Nudging must keep photo 0 selected, rather than letting the arrow keys move the catalog
        // selection.
        EXPECT_EQ(catalog().getSelectedIndices(), QList<int>{0});
    }
    EXPECT_EQ(controller->editMode(), PhotoEditModeCrop);
}

TEST_F(PhotoViewCropTest, DeleteRemovesTheCropAndBeepsWithoutOne) {
    showPhoto();
    catalog().setFileImageCropAtIndexTo(0, kCrop);
    drainEvents();
    enterCropMode();
    const int beeps = ModalAlert::beepCount();
    // Backspace removes a crop that exists without beeping. The Delete key then finds no crop and
    // beeps once.
    QTest::keyClick(window(), Qt::Key_Backspace);
    drainEvents();
    EXPECT_EQ(storedCrop(), kZeroRect);
    EXPECT_EQ(panel()->cropRect(), kZeroRect);
    EXPECT_EQ(ModalAlert::beepCount(), beeps);
    QTest::keyClick(window(), Qt::Key_Delete);
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
}

TEST_F(PhotoViewCropTest, AClickOffTheCropAndItsKnobsStoresNoCrop) {
    showPhoto();
    catalog().setFileImageCropAtIndexTo(0, kCrop);
    drainEvents();
    undo().removeAllActions();
    enterCropMode();
    // A click outside the photo does nothing.
    drag({-20, 150}, {});
    EXPECT_EQ(storedCrop(), kCrop);
    // A click on the photo outside the crop and its knobs clears the crop, as a single undo step.
    drag({30, 250}, {});
    EXPECT_EQ(storedCrop(), kZeroRect);
    EXPECT_EQ(panel()->cropRect(), kZeroRect);
    EXPECT_EQ(undoDepth(), 1);
    // Clicking again with no crop changes nothing.
    drag({30, 250}, {});
    EXPECT_EQ(undoDepth(), 1);
}

TEST_F(PhotoViewCropTest, ACropOfThreeUnitsOrLessIsNoCrop) {
    showPhoto();
    enterCropMode();
    // A width of 2 discards the crop even though the height is 50, whereas a width of 4 is kept.
    drag({100, 100}, {{102, 150}});
    EXPECT_EQ(storedCrop(), kZeroRect);
    EXPECT_EQ(panel()->cropRect(), kZeroRect);
    drag({100, 100}, {{104, 150}});
    expectRect(storedCrop(), {100, 100, 4, 50});
}

TEST_F(PhotoViewCropTest, ADragReportsProgressEveryFifteenTicksAndStoresOnlyAtRelease) {
    showPhoto();
    catalog().setFileImageCropAtIndexTo(0, kCrop);
    drainEvents();
    undo().removeAllActions();
    enterCropMode();
    // The manual clock starts at 1000 and only moves when advanced, so the 15-tick spacing of
    // progress posts can be checked exactly.
    ManualTickClock clock(1000);
    CropPosts posts(panel());
    // The press lands inside the crop, so the drag moves it. By x 180 it has moved 30, to an
    // origin of 130.
    press({150, 140});
    moveTo({160, 140});
    clock.advance(15);
    moveTo({170, 140});
    EXPECT_EQ(posts.count(kPVCropIsChangingNofity), 0);
    clock.advance(1);
    moveTo({180, 140});
    // A progress post needs more than 15 ticks since the last one: 15 ticks gave none, and 16 give
    // one.
    EXPECT_EQ(posts.count(kPVCropIsChangingNofity), 1);
    clock.advance(16);
    // A move to the same point still posts once 16 more ticks have passed.
    moveTo({180, 140});
    EXPECT_EQ(posts.count(kPVCropIsChangingNofity), 2);
    // Nothing reaches the catalog while the button is down.
    EXPECT_EQ(storedCrop(), kCrop);
    EXPECT_EQ(posts.count(kPVNewCropNofity), 0);
    expectRect(panel()->cropRect(), {130, 100, 100, 80});
    release({180, 140});
    EXPECT_EQ(posts.count(kPVNewCropNofity), 1);
    expectRect(storedCrop(), {130, 100, 100, 80});
    EXPECT_EQ(undoDepth(), 1);
}

TEST_F(PhotoViewCropTest, OriginalProportionsStoreHeightOverWidthAndNothingForAnUnknownSize) {
    showPhoto();
    enterCropMode();
    // A photo whose size the catalog does not know yet: no constraint, nothing stored.
    panel()->setPhotoImageSize(kZeroSize);
    // Tag -1 asks for the photo's own proportions, which cannot be known at a zero size, so the
    // ratio stays 0 and only the tag is stored.
    chooseConstraint(-1);
    EXPECT_EQ(panel()->constraintRatio(), 0.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCropRatio, 0).toFloat(), 0.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCropConstraint, 0).toInt(), -1);

    panel()->setPhotoImageSize({400, 300});
    panel()->setCropRect({0, 0, 200, 200});
    // The constraint is switched to tag 0 and back to -1 once the size is known.
    chooseConstraint(0);
    chooseConstraint(-1);
    EXPECT_FLOAT_EQ(panel()->constraintRatio(), 0.75f);
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCropRatio, 0).toFloat(), 0.75f);
    // The crop follows the new ratio and is stored.
    expectRect(storedCrop(), {0, 25, 200, 150});
}

TEST_F(PhotoViewCropTest, CroppingInOneWindowLeavesAnotherDocumentAlone) {
    showPhoto();
    // A second catalog window whose photograph panel holds a crop it showed
    // before its selection changed under the layout panel.
    CatalogDocument second;
    ASSERT_TRUE(second.fileCatalog().addFileEntry(photo(str("b0.png"), 400, 300)));
    ASSERT_TRUE(second.fileCatalog().addFileEntry(photo(str("b1.png"), 400, 300)));
    second.fileCatalog().setFileImageCropAtIndexTo(0, {10, 10, 50, 50});
    auto* other = new CatalogWindowController;
    other->setDocument(&second);
    other->setup();
    other->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other->window()));
    // The other window's panel shows entry 0 with its crop. It then switches to the layout panel
    // and the selection moves to entry 1, so the hidden photo panel still holds entry 0's crop.
    other->mainView()->setGeometry(0, 0, 500, 400);
    second.fileCatalog().setSelectionAtIndex(0);
    drainEvents();
    auto* otherPanel = other->mainView()->findChild<PhotoView*>();
    ASSERT_EQ(otherPanel->cropRect(), Rect(10, 10, 50, 50));
    other->switchView(CatalogWindowController::LayoutPanel);
    second.fileCatalog().clearSelection();
    second.fileCatalog().setSelectionAtIndex(1);
    drainEvents();
    second.undoManager()->removeAllActions();

    // Makes the fixture's window main again, so crop mode and the drag go to its panel.
    makeMain();
    enterCropMode();
    drag({150, 100}, {{200, 200}, {250, 220}});
    expectRect(storedCrop(), {150, 100, 100, 120});
    // Neither of the second document's entries nor its undo stack may change when the first window
    // is cropped.
    EXPECT_EQ(second.fileCatalog().getFileImageCropAtIndex(1), kZeroRect);
    EXPECT_EQ(second.fileCatalog().getFileImageCropAtIndex(0), Rect(10, 10, 50, 50));
    EXPECT_FALSE(second.undoManager()->canUndo());
    // The test owns the second window controller and deletes it before draining, while the second
    // document is still alive.
    delete other;
    drainEvents();
}

TEST_F(PhotoViewCropTest, TheCropCommandAndThePaletteFromEndToEnd) {
    // A one-cell layout that fills its cell and prints it to disk.
    testHost.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
    testHost.settings[PrefPTDResolution] = 72;
    testHost.settings[PrefPTDMirroredEnabled] = false;
    // The page is 170 x 120 with a single 150 x 100 photo cell and a print area covering it. It is
    // written into the template library folder and rescanned, so the mapper can fetch it by ID.
    TemplateDocument page;
    page.setDocumentID(str("one-cell"));
    page.setDocName(str("one-cell"));
    PrintInfo info;
    info.setPaperName(str("Custom"));
    info.setPaperSize({170, 120});
    page.setPrintInfo(info);
    page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {150, 100}));
    page.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize({10, 10}, {150, 100}));
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    ASSERT_TRUE(QDir().mkpath(library->templatesFolderPath()));
    QString error;
    ASSERT_TRUE(page.writeToFileOfType(
        QDir(library->templatesFolderPath()).filePath(str("one-cell.vyxTemplate")),
        str(kTemplateDocumentType), &error));
    library->scanForChanges();
    const TemplateHandleRef master = library->templateWithID(str("one-cell"));
    ASSERT_TRUE(master);
    document->setTemplateMapper(
        std::make_shared<TemplateMapper>(master, document->sharedFileCatalog()));

    placeMainView(700, 500);
    showPhoto(1200, 800, "jpg");
    // The photo is 1200 x 800, which is larger than the view placed at 700 x 500.
    catalog().setMarkerAtIndexTo(0, true);
    drainEvents();
    undo().removeAllActions();
    QTemporaryDir out;
    int printed = 0;
    // The colours of the one printed file, sampled on a grid.
    const auto print = [&] {
        // The outer optional stays empty until the callback runs. The inner one is nullopt when
        // the print reports no file list.
        std::optional<std::optional<QStringList>> ended;
        EXPECT_TRUE(controller->printBatchToPath(
            out.path(), str("run%1").arg(printed++), str("PNG"), QVariant(), 72, QVariant(),
            [&](const std::optional<QStringList>& result) { ended = result; }));
        EXPECT_EVENTUALLY(ended.has_value());
        const std::optional<QStringList> written = ended.value_or(std::nullopt);
        EXPECT_TRUE(written && written->size() == 1);
        QList<QColor> seen;
        // When no file was written, the image is null with a height of 0, so the sampling loops do
        // not run and the list comes back empty.
        const QImage image(written && !written->isEmpty() ? written->first() : QString());
        // Samples every fourth pixel and skips a 2-pixel border, recording each of the four
        // quadrant colours at most once.
        for (int y = 2; y < image.height() - 2; y += 4)
            for (int x = 2; x < image.width() - 2; x += 4)
                for (const QColor& colour : {kTopLeft, kTopRight, kBottomLeft, kBottomRight})
                    if (near(image.pixelColor(x, y), colour) && !seen.contains(colour))
                        seen.append(colour);
        return seen;
    };
    // With no crop, all four quadrants are printed.
    EXPECT_EQ(print().size(), 4);

    // The toolbar's crop item starts the mode and shows the palette.
    QAction* item = cropItem();
    ASSERT_NE(item, nullptr);
    // As a user waits for it: the item comes back once the window has taken
    // in the print's end, which a loaded machine may deliver a little later.
    ASSERT_EVENTUALLY(item->isEnabled());
    item->trigger();
    drainEvents();
    ASSERT_EQ(controller->editMode(), PhotoEditModeCrop);
    CropController* palette = CropController::sharedCropController();
    EXPECT_TRUE(palette->isVisible());
    // The item's on property marks it as showing the mode.
    EXPECT_TRUE(item->property("lumiskCatalogToolbarOn").toBool());
    // Showing the palette leaves the keyboard with the catalog window.
    EXPECT_TRUE(MainWindowTracker::sharedTracker().isKeyWindow(window()));
    // Its lower-left corner 4 right of and 28 above the window frame's.
    const QRect frame = window()->frameGeometry();
    const QRect placed = palette->window()->frameGeometry();
    EXPECT_EQ(placed.x(), frame.x() + 4);
    // Both checks compare frame geometry, so the window decorations count towards the 4 and the
    // 28.
    EXPECT_EQ(placed.y() + placed.height(), frame.y() + frame.height() - 28);

    // Drag out the top-left quadrant (y up), from its corner to beyond the photo's.
    drag({600, 400}, {{300, 600}, {100, 700}, {-50, 850}});
    expectRect(storedCrop(), {0, 400, 600, 400});
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CROP")));
    // The size field reads pixels on its first line and percentages of the 1200 x 800 photo on its
    // second.
    EXPECT_EQ(palette->cropSizeField()->text(), str("600 x 400\n50% x 50%"));
    EXPECT_EQ(print(), QList<QColor>{kTopLeft});

    // The fifth built-in preset: the centred half of each side.
    QComboBox* presets = palette->presetPopUp();
    presets->setCurrentIndex(CropController::kFirstPresetItem + 4);
    Q_EMIT presets->activated(CropController::kFirstPresetItem + 4);
    drainEvents();
    // The preset gives 600 x 400 at (300, 200), which is half of each side, centred. That crop
    // overlaps every quadrant, so all four colours print.
    expectRect(storedCrop(), {300, 200, 600, 400});
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCropPreset, 0).toString(),
              presets->itemText(CropController::kFirstPresetItem + 4));
    EXPECT_EQ(presets->currentIndex(), CropController::kFirstPresetItem + 4);
    EXPECT_EQ(print().size(), 4);

    // The first undo reverts the preset and the second reverts the drag. The preset was therefore
    // its own undo step.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    expectRect(storedCrop(), {0, 400, 600, 400});
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_EQ(storedCrop(), kZeroRect);
    EXPECT_EQ(print().size(), 4);

    // The palette's close box ends the mode.
    palette->window()->close();
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_FALSE(palette->isVisible());
    EXPECT_FALSE(item->property("lumiskCatalogToolbarOn").toBool());
}

TEST_F(PhotoViewCropTest, ThePhotosMenuCommandReachesThePanelThroughTheWindow) {
    showPhoto();
    // This drives the command through the window controller, not the panel, by action name and
    // tag.
    EXPECT_TRUE(controller->respondsToAction(str("toggleCropMode:")));
    QAction command;
    Commands::setItemTag(&command, 705);
    Commands::setItemAction(&command, str("toggleCropMode:"));
    EXPECT_TRUE(controller->validateMenuItem(command));
    controller->performAction(str("toggleCropMode:"), &command);
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeCrop);
    EXPECT_TRUE(CropController::sharedCropController()->isVisible());
    // The same command toggles the mode off and hides the palette.
    controller->performAction(str("toggleCropMode:"), &command);
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_FALSE(CropController::sharedCropController()->isVisible());
    // Switching to the layout panel closes the palette with the mode.
    controller->performAction(str("toggleCropMode:"), &command);
    // Enters the mode again so that switching panels has a palette and a mode to close.
    controller->switchView(CatalogWindowController::LayoutPanel);
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_FALSE(CropController::sharedCropController()->isVisible());
}

TEST_F(PhotoViewCropTest, AddingAPresetFromTheCropComesBackToCropMode) {
    showPhoto();
    enterCropMode();
    drag({100, 100}, {{200, 150}, {300, 250}});
    expectRect(storedCrop(), {100, 100, 200, 150});
    CropController* palette = CropController::sharedCropController();
    QStringList modesSeen;
    // The responder stands in for the user: it records whether the palette is visible, types the
    // name and accepts.
    ModalAlert::ScopedDialogResponder dialogs([&](QDialog& dialog) {
        // The palette steps aside while its dialog runs.
        modesSeen.append(palette->isVisible() ? str("shown") : str("closed"));
        dialog.findChild<QLineEdit*>(str("name"))->setText(str("Mine"));
        dialog.accept();
        return dialog.result();
    });
    QComboBox* presets = palette->presetPopUp();
    presets->setCurrentIndex(CropController::AddPresetItem);
    Q_EMIT presets->activated(CropController::AddPresetItem);
    drainEvents();
    EXPECT_EQ(modesSeen, QStringList{str("closed")});
    EXPECT_EQ(controller->editMode(), PhotoEditModeCrop);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(presets->currentText(), str("Mine"));
    const QVariantMap added = palette->getPresetByName(str("mine"));
    // The scales are the crop's share of the photo: 200 / 400 and 150 / 300.
    EXPECT_NEAR(added.value(str(kCropPresetXScaleKey)).toDouble(), 0.5, 1e-6);
    EXPECT_NEAR(added.value(str(kCropPresetYScaleKey)).toDouble(), 0.5, 1e-6);
    // Adding applies nothing: the crop stays as it was.
    expectRect(storedCrop(), {100, 100, 200, 150});
}

// A photo shown smaller than itself: the whole points of its frame scale its
// width and height a little differently, yet a constrained crop keeps the
// constraint's ratio in the photo's own pixels.
TEST_F(PhotoViewCropTest, AConstrainedCropHasTheExactRatioInPhotoPixels) {
    showPhoto(1200, 800, "jpg");
    const Rect frame = panel()->imageFrame();
    // The photo is shown smaller than itself, and its frame scales x and y differently, so ratios
    // drawn in view space would drift.
    ASSERT_NE(frame.width() / 1200, frame.height() / 800);
    enterCropMode();
    const struct {
        int tag;
        float ratio;
    } constraints[] = {{-2, 1}, {1, 0.75f}, {13, 1.5f}, {-1, 800.0f / 1200}};
    for (const auto& constraint : constraints) {
        SCOPED_TRACE(testing::Message() << "tag " << constraint.tag);
        panel()->setCropRect(kZeroRect);
        chooseConstraint(constraint.tag);
        // The drag is long enough that a constrained crop is well over 100 wide, and each crop
        // must stay within the 1200 x 800 photo.
        drag({300, 200}, {{500, 430}, {760, 610}});
        const Rect crop = storedCrop();
        ASSERT_GT(crop.width(), 100);
        EXPECT_FLOAT_EQ(crop.height() / crop.width(), constraint.ratio);
        EXPECT_GE(crop.minX(), 0);
        EXPECT_GE(crop.minY(), 0);
        EXPECT_LE(crop.maxX(), 1200);
        EXPECT_LE(crop.maxY(), 800);
    }
    // The square's sides read the same in the palette.
    panel()->setCropRect(kZeroRect);
    chooseConstraint(-2);
    drag({300, 200}, {{500, 430}, {760, 610}});
    const QStringList lines =
        CropController::sharedCropController()->cropSizeField()->text().split(u'\n');
    // The first line of the size field reads as width, " x ", height.
    const QStringList sides = lines.first().split(str(" x "));
    ASSERT_EQ(sides.size(), 2);
    EXPECT_EQ(sides[0], sides[1]);
}
