/*
 * Drives the shared tool palette and the canvas's mouse tracking with synthetic events. Covered
 * are tool choice, sticky mode, option-to-zoom-out, menu tags and palette activation; drawing,
 * moving, resizing, grid and guide snapping; the hold delay, rubber-band selection, polygons, the
 * zoom tool and cursors; groups edited through the Geometry palette and saved; and the arc tool.
 * Points are given in page coordinates and mapped to widget pixels before each event is sent. A
 * ManualTickClock moves only when a test advances it, so hold-time rules can be tested exactly.
 * The palette is a singleton, so every fixture resets it before and after each case.
 */
#include "EditorFixture.h"
#include "framework/editor/GeometryController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/model/TMArcObject.h"
#include "framework/model/TMObjectGroup.h"
#include "framework/model/TMOvalObject.h"
#include "framework/model/TMPolygonObject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/TickClock.h"

#include "support/WaitFor.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The notice name that NoticeCount counts in these tests.
const char kToolChanged[] = "ToolSelectionChanged";

ToolPaletteController* palette() {
    return ToolPaletteController::sharedToolPaletteController();
}

// The shared palette with its buttons, the select tool chosen, not sticky.
void resetPalette() {
    palette()->toolButton(kTMToolSelect);
    palette()->setStickyMode(false);
    palette()->setCurrentTool(kTMToolSelect);
}

class ToolPaletteTest : public ::testing::Test, public EditorFixture {
protected:
    // Reset on both sides of each test, because the palette outlives the fixture and an earlier
    // case's sticky mode or tool would leak into the next.
    ToolPaletteTest() { resetPalette(); }
    ~ToolPaletteTest() override { resetPalette(); }
};

TEST_F(ToolPaletteTest, DoubleClickMakesAToolStickyAndAgainEndsIt) {
    QAbstractButton* rect = palette()->toolButton(kTMToolRect);
    QTest::mouseDClick(rect, Qt::LeftButton);
    EXPECT_EQ(palette()->currentTool(), kTMToolRect);
    EXPECT_TRUE(palette()->stickyMode());
    EXPECT_TRUE(palette()->isHighlighted(kTMToolRect));
    palette()->resetTool();
    // While sticky, resetTool keeps the chosen tool instead of going back to select.
    EXPECT_EQ(palette()->currentTool(), kTMToolRect);

    QTest::mouseDClick(rect, Qt::LeftButton);
    EXPECT_FALSE(palette()->stickyMode());
    EXPECT_FALSE(palette()->isHighlighted(kTMToolRect));
    palette()->resetTool();
    EXPECT_EQ(palette()->currentTool(), kTMToolSelect);
}

TEST_F(ToolPaletteTest, ClickChoosesAToolAndChoosingAnotherEndsStickyMode) {
    // Counts the tool-change notices the palette posts from here on.
    NoticeCount changes(kToolChanged, palette());
    QTest::mouseClick(palette()->toolButton(kTMToolOval), Qt::LeftButton);
    EXPECT_EQ(palette()->currentTool(), kTMToolOval);
    EXPECT_EQ(changes.count, 1);
    palette()->setStickyMode(true);
    // The tool already current: nothing posted, sticky mode kept.
    palette()->setCurrentTool(kTMToolOval);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(palette()->stickyMode());
    QTest::mouseClick(palette()->toolButton(kTMToolLine), Qt::LeftButton);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(palette()->stickyMode());
    EXPECT_FALSE(palette()->isHighlighted(kTMToolOval));
}

// Option turns the zoom tool into zoom out as it is pressed and back as it is
// let go, each told once; over any other tool it tells nothing.
TEST_F(ToolPaletteTest, OptionOverZoomIsZoomOutAnnouncedAsItIsPressed) {
    palette()->setCurrentTool(kTMToolZoom);
    NoticeCount changes(kToolChanged, palette());
    // The tool changes at once, but the notice arrives later, hence the eventual check.
    QTest::keyPress(window(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(palette()->currentTool(), kTMToolZoomOut);
    EXPECT_EVENTUALLY(changes.count == 1);
    // A key typed with option still held posts no second notice.
    QTest::keyClick(window(), Qt::Key_A, Qt::AltModifier);
    drainEvents();
    EXPECT_EQ(changes.count, 1);
    QTest::keyRelease(window(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(palette()->currentTool(), kTMToolZoom);
    EXPECT_EVENTUALLY(changes.count == 2);

    palette()->setCurrentTool(kTMToolRect);
    // Choosing a tool directly counts at once, with no eventual wait.
    ASSERT_EQ(changes.count, 3);
    QTest::keyPress(window(), Qt::Key_Alt, Qt::AltModifier);
    drainEvents();
    QTest::keyRelease(window(), Qt::Key_Alt, Qt::NoModifier);
    drainEvents();
    // Option over any tool but zoom changes nothing and posts nothing.
    EXPECT_EQ(changes.count, 3);
}

TEST_F(ToolPaletteTest, MenuItemsChooseToolsByTag) {
    QAction item;
    // The tool is carried by the item's tag, which the action reads.
    Commands::setItemTag(&item, kTMToolFilledArc);
    canvas->performAction(str("toolPaletteEquivalent:"), &item);
    EXPECT_EQ(palette()->currentTool(), kTMToolFilledArc);
    // The same tag is reported as enabled in the menu.
    EXPECT_TRUE(canvas->validateMenuItemTag(kTMToolFilledArc));
}

TEST_F(ToolPaletteTest, ActivatedWithoutAnEditorWindowShowsWhenOneBecomesMain) {
    palette()->close();
    QWidget other;
    makeKey(&other);
    // No editor window is key, so the palette follows no document.
    EXPECT_EQ(palette()->followedDocument(), nullptr);
    palette()->activate();
    EXPECT_TRUE(palette()->isActivated());
    // Activated but hidden until an editor window becomes main.
    EXPECT_FALSE(palette()->window()->isVisible());
    makeKey(window());
    EXPECT_EQ(palette()->followedDocument(),
              static_cast<const void*>(static_cast<Document*>(&document)));
    EXPECT_TRUE(palette()->window()->isVisible());
    palette()->close();
}

// ---------------------------------------------------------------------------
// Tracking on the canvas

class CanvasTrackingTest : public ::testing::Test, public EditorFixture {
protected:
    CanvasTrackingTest() {
        // The keyboard's modifiers are those of the last event a test sent as
        // the user's: an earlier case's option-click leaves option held.
        QTest::keyRelease(canvas, Qt::Key_Alt, Qt::NoModifier);
        resetPalette();
        // Focus on the canvas so the key clicks in these tests reach it.
        canvas->setFocus();
    }
    ~CanvasTrackingTest() override { resetPalette(); }

    // Maps a page point to widget pixels through a zero-size rect, so the events follow the
    // current zoom.
    QPointF at(Point p) const { return canvas->widgetRectFromBounds({p.x, p.y, 0, 0}).topLeft(); }
    void send(QEvent::Type type, Point p, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF w = at(p);
        // As Qt expects, button is the one that caused the event (none for a move) and buttons is
        // what is held. A release therefore passes LeftButton as the cause and no buttons held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, w, canvas->mapToGlobal(w), button, buttons, modifiers);
        QApplication::sendEvent(canvas, &event);
    }
    void press(Point p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, modifiers);
    }
    void drag(Point p) { send(QEvent::MouseMove, p, Qt::LeftButton); }
    void hover(Point p) { send(QEvent::MouseMove, p, Qt::NoButton); }
    void release(Point p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // Qt's own order for a double click: press, release, double-click, release. The polygon tests
    // use it to end a shape.
    void doublePress(Point p) {
        press(p);
        release(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        release(p);
    }
    // Eight divisions an inch: 9 points.
    void gridOn(bool snaps = true) {
        document.pageDesc()->setGridDivisions(8);
        document.pageDesc()->setSnapsToGrid(snaps);
    }
    // A filled rectangle of 40 by 30 points at (x, y), hit anywhere inside.
    TMObjectRef addRectangle(float x, float y) {
        TMObjectRef object = TMRectangleObject::newTemplateObjectWithRepresentation(
            TMRectangleObject::filledRepresentation());
        object->setFrameCornersFromTo({x, y}, {x + 40, y + 30});
        document.addObject(object);
        return object;
    }
    TMObjectRef only() const {
        // Null unless there is exactly one object, so a stray or missing object fails the test.
        return document.objects().size() == 1 ? document.objects().first() : nullptr;
    }
    UndoManager* undo() { return document.undoManager(); }
    // Starts at 1000. Tests call advance and then periodicEvent to let hold time pass during a
    // press.
    ManualTickClock clock{1000};
};

TEST_F(CanvasTrackingTest, ADrawnRectangleIsOneUndoStepAndTheToolSpringsBack) {
    palette()->setCurrentTool(kTMToolRect);
    press({50, 50});
    drag({80, 70});
    clock.advance(10);
    canvas->periodicEvent();
    drag({100.4f, 90.6f});
    release({100.4f, 90.6f});
    const TMObjectRef rect = only();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->kind(), str("TMRectangleObject"));
    // With the grid off the corner lands on whole points.
    EXPECT_EQ(rect->frame(), Rect(50, 50, 50, 41));
    EXPECT_TRUE(rect->selected());
    EXPECT_EQ(undo()->undoActionName(), str("Create Rectangle"));
    EXPECT_EQ(palette()->currentTool(), kTMToolSelect);
    EXPECT_FALSE(canvas->isTracking());

    // One undo removes the rectangle and leaves nothing more to undo, so the creation was a single
    // step.
    undo()->undo();
    EXPECT_TRUE(document.objects().isEmpty());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(CanvasTrackingTest, AStickyToolStaysAndAPressWithoutDragCreatesNothing) {
    palette()->setCurrentTool(kTMToolOval);
    palette()->setStickyMode(true);
    press({30, 30});
    // A move of 0.2 point between press and release is not a drag, so no oval is made and no undo
    // step is recorded.
    release({30.2f, 29.8f});
    EXPECT_TRUE(document.objects().isEmpty());
    EXPECT_FALSE(undo()->canUndo());
    press({30, 30});
    drag({60, 60});
    release({60, 60});
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->kind(), str("TMOvalObject"));
    // Sticky mode keeps the oval tool after the oval is made.
    EXPECT_EQ(palette()->currentTool(), kTMToolOval);
}

TEST_F(CanvasTrackingTest, MovesGoInWholePointsWithTheGridOff) {
    const TMObjectRef a = addRectangle(10, 10);
    // Clears the undo history so the only step left is the move.
    undo()->removeAllActions();
    press({20, 20});
    EXPECT_TRUE(a->selected());
    drag({35.3f, 20.2f});
    release({35.3f, 20.2f});
    // A pointer move of 15.3, 0.2 is rounded to 15, 0, so minX goes from 10 to 25.
    EXPECT_EQ(a->frame(), Rect(25, 10, 40, 30));
    EXPECT_EQ(undo()->undoActionName(), str("Move"));
    undo()->undo();
    EXPECT_EQ(a->frame(), Rect(10, 10, 40, 30));
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(CanvasTrackingTest, WithTheGridOnMovesGoInGridStepsAndTheLeadingEdgeLandsOnIt) {
    gridOn();
    const TMObjectRef a = addRectangle(10, 10);
    press({20, 20});
    drag({40, 20});
    // The pointer moved two steps; the right edge went from 50 to the grid line at 72.
    EXPECT_EQ(a->frame(), Rect(32, 10, 40, 30));
    // One more grid step: the right edge goes from the line at 72 to the next at 81, and the left
    // edge follows to 41.
    drag({49, 20});
    EXPECT_EQ(a->frame(), Rect(41, 10, 40, 30));
    // Back at the press point the frame does not return to x = 10; moving left, it snaps instead.
    drag({20, 20});
    // Moving left, the left edge lands on the grid.
    EXPECT_EQ(a->frame(), Rect(18, 10, 40, 30));
    release({20, 20});
}

TEST_F(CanvasTrackingTest, AShortQuickDragMovesNothingButHoldingArmsTheMove) {
    const TMObjectRef a = addRectangle(10, 10);
    undo()->removeAllActions();
    press({20, 20});
    // An 8-point drag released with no time passed moves nothing and records no undo step.
    drag({28, 28});
    release({28, 28});
    EXPECT_EQ(a->frame(), Rect(10, 10, 40, 30));
    EXPECT_FALSE(undo()->canUndo());

    press({20, 20});
    // After 31 ticks of holding, even a 1-point drag moves the object.
    clock.advance(31);
    canvas->periodicEvent();
    drag({21, 20});
    release({21, 20});
    EXPECT_EQ(a->frame(), Rect(11, 10, 40, 30));
    EXPECT_TRUE(undo()->canUndo());
}

TEST_F(CanvasTrackingTest, ASelectionNearAGuideJumpsToItAndStaysWhileThePointerIsNear) {
    // Guide threshold 9 points, grid snapping off: steps of 1 point.
    gridOn(false);
    canvas->setHorizontalGuides({100.0});
    const TMObjectRef a = addRectangle(10, 10);
    press({20, 20});
    drag({70, 20});
    EXPECT_EQ(a->frame().minX(), 60);
    // Unsnapped, the right edge would be at 101. Within the 9-point threshold of the guide, it is
    // pulled onto the guide.
    drag({71, 20});
    // The right edge went onto the guide (standing at 100.5).
    EXPECT_FLOAT_EQ(a->frame().maxX(), 100.5f);
    drag({71, 20});
    EXPECT_FLOAT_EQ(a->frame().maxX(), 100.5f);
    // Two points further, the selection leaves the guide and follows the pointer again.
    drag({73, 20});
    EXPECT_GT(a->frame().maxX(), 101.0f);
    release({73, 20});
}

TEST_F(CanvasTrackingTest, AKnobDragResizesAndAClickOnAKnobOffTheGridChangesNothing) {
    const TMObjectRef a = addRectangle(10, 10);
    a->setSelected(true);
    undo()->removeAllActions();
    // (50, 40) is the bottom-right corner of the 10..50 × 10..40 frame, which is where a knob is
    // hit.
    press({50, 40});
    drag({70.4f, 60.6f});
    release({70.4f, 60.6f});
    // Rounded as in a draw: 60.4 gives a width of 60 and 50.6 a height of 51.
    EXPECT_EQ(a->frame(), Rect(10, 10, 60, 51));
    EXPECT_EQ(undo()->undoActionName(), str("Resize"));
    undo()->undo();
    EXPECT_EQ(a->frame(), Rect(10, 10, 40, 30));

    undo()->removeAllActions();
    gridOn();
    // 50 and 40 are off the 9-point grid, yet a press held 40 ticks and released in place leaves
    // the corner where it was, with no undo step.
    press({50, 40});
    clock.advance(40);
    canvas->periodicEvent();
    release({50, 40});
    EXPECT_EQ(a->frame(), Rect(10, 10, 40, 30));
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(CanvasTrackingTest, ShiftClickOnASelectedObjectDeselectsItAndMovesNothing) {
    const TMObjectRef a = addRectangle(10, 10);
    const TMObjectRef b = addRectangle(100, 10);
    a->setSelected(true);
    // Shift-click on the unselected b adds it to the selection, keeping a.
    press({110, 20}, Qt::ShiftModifier);
    release({110, 20});
    EXPECT_TRUE(a->selected() && b->selected());
    // Shift-press on the already selected a deselects it, and the drag after it moves nothing.
    press({20, 20}, Qt::ShiftModifier);
    drag({60, 20});
    release({60, 20});
    EXPECT_FALSE(a->selected());
    EXPECT_EQ(a->frame(), Rect(10, 10, 40, 30));
}

TEST_F(CanvasTrackingTest, ADoublePressOnAnUnselectedObjectDoesNothing) {
    const TMObjectRef a = addRectangle(10, 10);
    // A double-click with no press before it on an unselected object neither selects it nor starts
    // anything.
    send(QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton);
    release({20, 20});
    EXPECT_FALSE(a->selected());
}

TEST_F(CanvasTrackingTest, TheRubberBandSelectsWhatItTouchesAndGoesAway) {
    const TMObjectRef a = addRectangle(10, 10);
    const TMObjectRef b = addRectangle(100, 10);
    press({200, 200});
    // Dragging from empty space at (200, 200) up to (30, 30) makes a band of 30..200 square. It
    // touches both a (10..50) and b (100..140).
    drag({30, 30});
    EXPECT_EQ(canvas->zoomRect(), Rect(30, 30, 170, 170));
    EXPECT_TRUE(a->selected());
    EXPECT_TRUE(b->selected());
    // The band now spans x 120..200 only, which no longer reaches a.
    drag({120, 200});
    EXPECT_FALSE(a->selected());
    release({120, 200});
    EXPECT_EQ(canvas->zoomRect(), Rect());
}

TEST_F(CanvasTrackingTest, APolygonIsDrawnByClicksAndEndsOnADoublePress) {
    palette()->setCurrentTool(kTMToolPolygon);
    press({50, 50});
    drag({100, 50});
    // The first press-drag-release lays down one segment, and tracking goes on waiting for more
    // points.
    release({100, 50});
    EXPECT_TRUE(canvas->isTracking());
    hover({100, 100});
    press({100, 100});
    release({100, 100});
    hover({50, 100});
    // The double press adds the last point and ends the polygon.
    doublePress({50, 100});
    EXPECT_FALSE(canvas->isTracking());
    const TMObjectRef object = only();
    ASSERT_TRUE(object);
    auto* polygon = dynamic_cast<TMPolygonObject*>(object.get());
    ASSERT_TRUE(polygon);
    EXPECT_GE(polygon->segmentCount(), 2);
    EXPECT_EQ(polygon->lastSegmentPoint(), Point(50, 100));
    EXPECT_EQ(undo()->undoActionName(), str("Create Polygon"));
    EXPECT_EQ(palette()->currentTool(), kTMToolSelect);
}

TEST_F(CanvasTrackingTest, AQuickZoomDragIsAClickAndASlowOneZoomsToItsMarquee) {
    palette()->setCurrentTool(kTMToolZoom);
    const float before = controller->zoomFactor();
    press({100, 100});
    drag({200, 180});
    // Released after 29 ticks, the drag counts as a click: it zooms 2× about the press point and
    // leaves no marquee.
    clock.advance(29);
    release({200, 180});
    EXPECT_FLOAT_EQ(controller->zoomFactor(), before * 2);
    EXPECT_EQ(canvas->zoomCenter(), Point(100, 100));
    EXPECT_EQ(canvas->zoomRect(), Rect());

    press({10, 10});
    drag({60.3f, 50.6f});
    // After 30 ticks, the same kind of drag zooms to fit its marquee. The zoom centre is reported
    // in whole points.
    clock.advance(30);
    release({60.3f, 50.6f});
    EXPECT_EQ(canvas->zoomCenter(), Point(36, 31));
    EXPECT_EQ(canvas->zoomRect(), Rect());
    EXPECT_GT(controller->zoomFactor(), before * 2);
}

TEST_F(CanvasTrackingTest, AnOptionClickWithTheZoomToolZoomsOut) {
    palette()->setCurrentTool(kTMToolZoom);
    const float before = controller->zoomFactor();
    // Option with the zoom tool halves the zoom instead of doubling it.
    press({100, 100}, Qt::AltModifier);
    release({100, 100});
    EXPECT_FLOAT_EQ(controller->zoomFactor(), before / 2);
    EXPECT_FALSE(canvas->isTracking());
}

TEST_F(CanvasTrackingTest, TheCursorFollowsTheTool) {
    palette()->setCurrentTool(kTMToolRect);
    EXPECT_EQ(canvas->cursor().shape(), Qt::BitmapCursor);
    // Each drawing tool's bitmap cursor has its own hot spot; select uses the standard arrow.
    EXPECT_EQ(canvas->cursor().hotSpot(), QPoint(8, 8));
    palette()->setCurrentTool(kTMToolZoom);
    EXPECT_EQ(canvas->cursor().hotSpot(), QPoint(6, 11));
    palette()->setCurrentTool(kTMToolSelect);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasTrackingTest, APolygonTakesFurtherSegmentsWithoutAnUndoStep) {
    auto polygon =
        TMPolygonObject::newTemplateObjectWithRepresentation(TMPolygonObject::stdRepresentation());
    document.addObject(polygon);
    polygon->setFrameCornersFromTo({20, 20}, {60, 20});
    polygon->endSegment({60, 20});
    const int segments = polygon->segmentCount();
    undo()->removeAllActions();
    palette()->setCurrentTool(kTMToolLine);

    // Resumes tracking on the existing polygon, so more segments are appended even though the line
    // tool is current.
    canvas->recreateObject(polygon);
    EXPECT_TRUE(canvas->isTracking());
    hover({60, 70});
    press({60, 70});
    release({60, 70});
    hover({90, 70});
    doublePress({90, 70});
    EXPECT_FALSE(canvas->isTracking());
    EXPECT_GT(polygon->segmentCount(), segments);
    EXPECT_EQ(polygon->lastSegmentPoint(), Point(90, 70));
    EXPECT_TRUE(polygon->selected());
    // Undo was cleared after the polygon was made, and extending it recorded no new step.
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_EQ(palette()->currentTool(), kTMToolSelect);
}

TEST_F(CanvasTrackingTest, KeysAndCommandsWaitForTheGesture) {
    const TMObjectRef a = addRectangle(10, 10);
    a->setSelected(true);
    press({20, 20});
    // During a press, SelectAll is reported as disabled.
    EXPECT_FALSE(canvas->validateMenuItemTag(EditorTag::SelectAll));
    QTest::keyClick(canvas, Qt::Key_Right);
    // The arrow key does not move the object during the press; the 1-point nudge is applied only
    // after the release.
    EXPECT_EQ(a->frame().minX(), 10);
    release({20, 20});
    EXPECT_EQ(a->frame().minX(), 11);
    EXPECT_TRUE(canvas->validateMenuItemTag(EditorTag::SelectAll));
}

TEST_F(CanvasTrackingTest, OvalFromThePaletteMovedResizedUndoneAndRedone) {
    gridOn();
    // Makes the editor key so the palette's button click goes to this document.
    makeKey(window());
    QTest::mouseClick(palette()->toolButton(kTMToolOval), Qt::LeftButton);
    ASSERT_EQ(palette()->currentTool(), kTMToolOval);
    press({45, 45});
    drag({99, 81});
    release({99, 81});
    const TMObjectRef oval = only();
    ASSERT_TRUE(oval);
    EXPECT_EQ(oval->kind(), str("TMOvalObject"));
    // 45, 99 and 81 are all on the 9-point grid, so the frame is exactly 54 by 36.
    EXPECT_EQ(oval->frame(), Rect(45, 45, 54, 36));

    // The pointer moves 40 points; the right edge lands on the grid.
    // On its outline, away from the knobs.
    press({95.4f, 72});
    drag({135.4f, 72});
    release({135.4f, 72});
    // Unsnapped, the right edge would reach 99 + 40 = 139. It snaps to 135 (15 × 9), so the left
    // edge ends at 81.
    EXPECT_EQ(oval->frame(), Rect(81, 45, 54, 36));

    // (135, 81) is the new bottom-right corner. Dragging it by 18, 18 makes the oval 72 by 54.
    press({135, 81});
    drag({153, 99});
    release({153, 99});
    EXPECT_EQ(oval->frame(), Rect(81, 45, 72, 54));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(undo()->undo());
    EXPECT_TRUE(document.objects().isEmpty());
    ASSERT_TRUE(undo()->redo());
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->frame(), Rect(45, 45, 54, 36));
}

TEST_F(CanvasTrackingTest, AGroupMovesScalesAndTurnsAsOneAndReopensWhereItWasLeft) {
    // Points, so the numbers typed into the Geometry fields below are read as points.
    document.pageDesc()->setDisplayUnit(str("Points"));
    // Two rectangles side by side, the left one locked every way.
    const TMObjectRef held = addRectangle(40, 40);
    const TMObjectRef other = addRectangle(120, 40);
    held->setLockedControlPtMask(3);
    held->setLockedSizeMask(3);
    held->setRotationLocked(true);
    canvas->selectAll();
    canvas->performAction(str("group:"), nullptr);
    const TMObjectRef group = only();
    ASSERT_TRUE(group);
    ASSERT_EQ(group->kind(), str("TMObjectGroup"));
    // The members span x 40..160 and y 40..70, so the group's centre is (100, 55).
    ASSERT_EQ(group->center(), (Point{100, 55}));

    // Dragged by the free member, 30 right and 20 down.
    press({140, 55});
    drag({170, 75});
    release({170, 75});
    EXPECT_EQ(group->center(), (Point{130, 75}));
    // The locks do not stop the group from carrying the held member: its centre moves from (60,
    // 55) to (90, 75).
    EXPECT_EQ(held->center(), (Point{90, 75}));

    // Twice as wide, then a quarter turn, typed into the Geometry palette.
    GeometryController* geometry = GeometryController::sharedGeometryController();
    geometry->setEditingTemplateView(canvas);
    geometry->activatePalette();
    ASSERT_EQ(geometry->geometryObject(), group);
    const auto type = [geometry](int tag, const char* text) {
        auto* field = qobject_cast<QLineEdit*>(geometry->control(tag));
        field->setText(str(text));
        Q_EMIT field->editingFinished();
    };
    type(GeometryController::Width, "240");
    // The group doubles from 120 to 240 wide about its centre at 130. The held member's offset
    // goes from −40 to −80, which puts its centre at 50 and makes it 80 wide.
    EXPECT_EQ(held->size(), (Size{80, 30}));
    EXPECT_EQ(held->center(), (Point{50, 75}));
    type(GeometryController::Rotation, "90");
    geometry->setEditingTemplateView(nullptr);
    EXPECT_FLOAT_EQ(held->rotation(), 90);
    EXPECT_NEAR(held->center().x, 130, 1e-3);
    // A quarter turn about (130, 75) moves the −80 x offset onto the y axis. The sign depends on
    // the turn's direction, so only its size is checked.
    EXPECT_NEAR(std::abs(held->center().y - 75), 80, 1e-3);
    // The locks still guard the member's own editing.
    EXPECT_EQ(held->lockedControlPtMask(), 3);
    EXPECT_TRUE(held->rotationLocked());

    QTemporaryDir folder;
    const QString path = folder.filePath(str("group.vyxTemplate"));
    ASSERT_TRUE(document.writeToFileOfType(path, str(kTemplateDocumentType)));
    TemplateDocument reopened;
    QString error;
    ASSERT_TRUE(reopened.readFromFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
    ASSERT_EQ(reopened.objects().size(), 1);
    const auto* back = dynamic_cast<const TMObjectGroup*>(reopened.objects().first().get());
    ASSERT_NE(back, nullptr);
    // A turned outline starts on a half point, and so may a turned member's
    // frame, from which the group's is made again: no further than that.
    EXPECT_NEAR(back->center().x, group->center().x, 0.5);
    EXPECT_NEAR(back->center().y, group->center().y, 0.5);
    ASSERT_EQ(back->groupedObjects().size(), 2);
    // The reopened group is expected to keep its members in their original order, with the held
    // member first.
    EXPECT_EQ(back->groupedObjects().first()->center(), held->center());
    EXPECT_EQ(back->groupedObjects().first()->rotation(), held->rotation());
}

// The arc tool, dragged on the canvas: the arc begins where the drag began and
// bulges as the arc's own example has it, in either direction of the drag.
TEST_F(CanvasTrackingTest, AnArcDrawnWithTheToolBeginsWhereTheDragBegan) {
    const struct {
        Point from, to;
        // Each pair of points lies on an ellipse of radii 100 by 50 about the centre named below.
        // For example, from (20, 70), (70.71 / 100)² + (35.36 / 50)² = 0.5 + 0.5 = 1.
        Point bulge;  // on the curve, halfway round
        Point hollow; // where the other side's curve would run
    } drags[] = {
        // Centred on (20, 70): from (20, 20) round towards (120, 20).
        {{20, 20}, {120, 70}, {90.71f, 34.64f}, {49.29f, 55.36f}},
        // Centred on (120, 20): from (120, 70) round towards (20, 70).
        {{120, 70}, {20, 20}, {49.29f, 55.36f}, {90.71f, 34.64f}},
    };
    for (const auto& d : drags) {
        // Iterates over a copy of the list, so removing objects does not disturb the loop.
        for (const TMObjectRef& drawn : QList<TMObjectRef>(document.objects()))
            document.removeObject(drawn);
        palette()->setCurrentTool(kTMToolArc);
        press(d.from);
        // The drag passes through the midpoint before the end, so the tracking sees a move in the
        // drag's own direction.
        drag({(d.from.x + d.to.x) / 2, (d.from.y + d.to.y) / 2});
        drag(d.to);
        release(d.to);
        const auto arc = std::dynamic_pointer_cast<TMArcObject>(only());
        ASSERT_TRUE(arc) << d.from.x;
        EXPECT_EQ(arc->origin(), d.from);
        // Both directions give the same convex shape; only which end is the origin changes.
        EXPECT_FALSE(arc->concavity());
        arc->setSelected(false);
        EXPECT_TRUE(arc->hitTest(d.bulge)) << d.from.x;
        EXPECT_FALSE(arc->hitTest(d.hollow)) << d.from.x;
    }
}

} // namespace
