// A user's session with the arrange commands through the application's own
// toolbar, menus and Geometry palette: align, group, rotate, then undo all.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "framework/editor/GeometryController.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TMObjectGroup.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPolygonObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Toolbar.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Converts a Latin-1 literal for titles, action names, units and paths.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Writes a 360 by 288 point page in points with three 50 by 40 rectangles; a failed write ends the
// calling test through the assertion.
void writeTemplate(const QString& path) {
    TemplateDocument document;
    document.pageDesc()->setAutoPageSize(false);
    document.pageDesc()->setDisplayUnit(str("Points"));
    document.pageDesc()->setPageSize({360, 288});
    // The origins are (20, 50), (90, 120) and (160, 190): every left edge differs, and the
    // leftmost, 20, is what Align Left should give all three.
    for (float x : {20.0f, 90.0f, 160.0f})
        document.addObject(
            TMRectangleObject::newTemplateObjectWithOriginSize({x, 30 + x}, {50, 40}));
    QString error;
    ASSERT_TRUE(document.writeToFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
}

} // namespace

TEST(TemplateEditorArrangeSession, AlignGroupRotateAndUndoThroughToolbarMenuAndPalette) {
    // Each test builds its own delegate with a fake environment, so menus and documents come from
    // the application's own setup.
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("Three.vyxTemplate"));
    writeTemplate(path);
    MainMenu& menu = *delegate.mainMenu();
    for (const char* title : {"Arrange", "Align", "Polygon"})
        EXPECT_NE(menu.menuWithTitle(str(title)), nullptr) << title;

    // While this responder is in scope, the open panel is answered with the written file instead
    // of waiting for a user.
    ModalAlert::ScopedPanelResponder panel(
        [&](const ModalAlert::PanelRequest&) { return QStringList{path}; });
    ASSERT_TRUE(choose(menu, "openDocument:"));
    // The first document is taken as the one just opened, so no other document may be open when
    // the test starts.
    auto* document = qobject_cast<TemplateDocument*>(
        DocumentController::sharedDocumentController().documents().first());
    ASSERT_NE(document, nullptr);
    auto* controller =
        qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    QWidget* window = controller->window();
    // The Geometry palette comes up with the new editor window and leaves it active.
    GeometryController* palette = GeometryController::sharedGeometryController();
    // A few rounds of events let the Geometry palette appear and let activation settle before the
    // checks.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(palette->window()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(window));
    // Activating the editor and updating the tracker makes it the main window, so menu and toolbar
    // validation act on this editor.
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    MainWindowTracker::sharedTracker().update();
    QCoreApplication::processEvents();
    TM_TemplateView* canvas = controller->templateView();
    // The object references and their geometry are kept so the three undos can be checked against
    // them.
    const QList<TMObjectRef> objects = document->objects();
    QList<QVariantMap> before;
    for (const TMObjectRef& object : objects)
        before.append(object->geometry());

    ASSERT_TRUE(choose(menu, "selectAll:"));
    // Align Left from the toolbar.
    Toolbar* bar = controller->toolbar();
    QAction* alignLeft =
        controller->findToolbarItemWithIdentifier(str("editortoolbar.alignleftedges"));
    ASSERT_NE(alignLeft, nullptr);
    // Items are validated once, then again after the window is made main again, since whether
    // Align Left is enabled depends on the main editor and its selection.
    bar->validateVisibleItems();
    QApplication::setActiveWindow(window);
    MainWindowTracker::sharedTracker().update();
    bar->validateVisibleItems();
    ASSERT_TRUE(alignLeft->isEnabled());
    alignLeft->trigger();
    QCoreApplication::processEvents();
    // Each left edge becomes 20, the leftmost rectangle's minX.
    for (const TMObjectRef& object : objects)
        EXPECT_EQ(object->frame().minX(), 20.0f);

    // Group from the menu.
    ASSERT_TRUE(choose(menu, "group:"));
    // Grouping replaces the three objects with one group.
    ASSERT_EQ(document->objects().size(), 1);
    auto group = std::dynamic_pointer_cast<TMObjectGroup>(document->objects().first());
    ASSERT_NE(group, nullptr);

    // Rotation 30 typed into the Geometry palette.
    ASSERT_EQ(palette->editingTemplateView(), canvas);
    ASSERT_EQ(palette->geometryObject(), group);
    auto* rotation = qobject_cast<QLineEdit*>(palette->control(GeometryController::Rotation));
    ASSERT_NE(rotation, nullptr);
    // Selecting first makes the typed text replace the field; Return commits it.
    rotation->selectAll();
    QTest::keyClicks(rotation, str("30"));
    QTest::keyClick(rotation, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(group->rotation(), 30.0f);

    // A screenshot is saved only when the variable names a file; grabWindow(0) takes the whole
    // screen.
    if (const QByteArray shot = qgetenv("LUMISK_SCREENSHOT"); !shot.isEmpty()) {
        // The whole screen: the editor with its rulers and the palette over it.
        QCoreApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }

    // Undo three times: as before.
    ASSERT_TRUE(choose(menu, "undo:"));
    ASSERT_TRUE(choose(menu, "undo:"));
    ASSERT_TRUE(choose(menu, "undo:"));
    // The same object references come back, each with its recorded geometry, and undoing
    // everything leaves the document unedited.
    EXPECT_EQ(document->objects(), objects);
    for (qsizetype i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects.at(i)->geometry(), before.at(i)) << i;
    EXPECT_FALSE(document->isDocumentEdited());

    // The palette is shared across tests, so it is hidden before the document closes.
    palette->hide();
    document->close();
    QCoreApplication::processEvents();
}

namespace {

// A template whose one object is a polygon of three segments.
void writePolygonTemplate(const QString& path) {
    // Snapping is off so the drawn corners stay exactly where they are given.
    TemplateDocument document;
    document.pageDesc()->setAutoPageSize(false);
    document.pageDesc()->setDisplayUnit(str("Points"));
    document.pageDesc()->setPageSize({360, 288});
    document.pageDesc()->setSnapsToGrid(false);
    auto polygon =
        TMPolygonObject::newTemplateObjectWithRepresentation(TMPolygonObject::stdRepresentation());
    // As drawn: each next segment fixes the start of the one before.
    polygon->setFrameCornersFromTo({20, 20}, {60, 20});
    // The corner (90, 70) is given three times, and endSegment gives it once more; the test below
    // expects three segments as the result.
    for (Point corner : {Point(60, 70), Point(90, 70), Point(90, 70)})
        polygon->nextSegment(corner);
    polygon->endSegment({90, 70});
    document.addObject(polygon);
    QString error;
    ASSERT_TRUE(document.writeToFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
}

// A template opened with File > Open…, its editor window then made main;
// nulls when it did not open.
struct OpenedTemplate {
    // Both stay null when the open fails, so callers check document before using canvas.
    TemplateDocument* document = nullptr;
    TM_TemplateView* canvas = nullptr;
};
// Returns an empty result at each failure point: the menu item refused, no document, not a
// template document, or no editor controller.
OpenedTemplate openTemplate(MainMenu& menu, const QString& path) {
    ModalAlert::ScopedPanelResponder panel(
        [&](const ModalAlert::PanelRequest&) { return QStringList{path}; });
    if (!choose(menu, "openDocument:"))
        return {};
    const QList<Document*> open = DocumentController::sharedDocumentController().documents();
    auto* document = open.isEmpty() ? nullptr : qobject_cast<TemplateDocument*>(open.first());
    auto* controller =
        !document || document->windowControllers().isEmpty()
            ? nullptr
            : qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    if (!controller)
        return {};
    // Makes the editor main so later menu choices act on it.
    QApplication::setActiveWindow(controller->window());
    QCoreApplication::processEvents();
    MainWindowTracker::sharedTracker().update();
    return {document, controller->templateView()};
}

// Sends a mouse event to the canvas at a page point.
void mouse(TM_TemplateView* canvas, QEvent::Type type, Point p) {
    // A zero-size rect at the page point gives its widget position; the global position comes from
    // mapToGlobal.
    const QPointF at = canvas->widgetRectFromBounds({p.x, p.y, 0, 0}).topLeft();
    // A move carries no button; press and double press carry the left button held; a release names
    // the left button with none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseMove || type == QEvent::MouseButtonRelease
                                         ? Qt::NoButton
                                         : Qt::LeftButton;
    QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

} // namespace

TEST(TemplateEditorArrangeSession, PolygonMenuAddsInsertsAndDeletesSegmentsEachOneUndoStep) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("Polygon.vyxTemplate"));
    writePolygonTemplate(path);
    MainMenu& menu = *delegate.mainMenu();
    // The structured binding takes the document and canvas from openTemplate's result.
    const auto [document, canvas] = openTemplate(menu, path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->objects().size(), 1);
    auto polygon = std::dynamic_pointer_cast<TMPolygonObject>(document->objects().first());
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->segmentCount(), 3);
    const QVariantMap before = polygon->geometry();

    // Nothing selected: the Polygon menu is off.
    for (const char* action : {"addSegments:", "insertSegment:", "deleteSegment:"})
        EXPECT_FALSE(choose(menu, action)) << action;
    // Selecting the polygon turns on only Add Segments until a corner is chosen.
    ASSERT_TRUE(choose(menu, "selectAll:"));
    // Without a chosen corner only Add Segments is on.
    EXPECT_FALSE(choose(menu, "insertSegment:"));
    EXPECT_FALSE(choose(menu, "deleteSegment:"));

    // Add Segments: two more corners drawn on, the last by a double press.
    ASSERT_TRUE(choose(menu, "addSegments:"));
    // Add Segments puts the canvas into tracking, where each move then press and release sets a
    // corner and the double press at (120, 120) ends it.
    ASSERT_TRUE(canvas->isTracking());
    mouse(canvas, QEvent::MouseMove, {120, 70});
    mouse(canvas, QEvent::MouseButtonPress, {120, 70});
    mouse(canvas, QEvent::MouseButtonRelease, {120, 70});
    mouse(canvas, QEvent::MouseMove, {120, 120});
    mouse(canvas, QEvent::MouseButtonPress, {120, 120});
    mouse(canvas, QEvent::MouseButtonRelease, {120, 120});
    mouse(canvas, QEvent::MouseButtonDblClick, {120, 120});
    mouse(canvas, QEvent::MouseButtonRelease, {120, 120});
    EXPECT_FALSE(canvas->isTracking());
    EXPECT_GT(polygon->segmentCount(), 3);
    EXPECT_EQ(polygon->lastSegmentPoint(), Point(120, 120));
    UndoManager* undo = document->undoManager();
    // Adding segments is recorded under the undo name Resize, and one undo takes all the added
    // corners back.
    EXPECT_EQ(undo->undoActionName(), str("Resize"));
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_EQ(polygon->geometry(), before);

    // Insert Segment halves the segment that ends at the chosen corner.
    polygon->setSelectedKnob(2);
    ASSERT_TRUE(choose(menu, "insertSegment:"));
    EXPECT_EQ(polygon->segmentCount(), 4);
    // The segment from (20, 20) to (60, 20) is halved, so the new point at index 1 is its midpoint
    // (40, 20).
    EXPECT_EQ(polygon->segmentPoint(1), Point(40, 20));
    EXPECT_EQ(undo->undoActionName(), str("Resize"));
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_EQ(polygon->geometry(), before);

    // Delete Segment takes the chosen corner away.
    polygon->setSelectedKnob(2);
    ASSERT_TRUE(choose(menu, "deleteSegment:"));
    // Taking the chosen corner away leaves two segments, with (60, 70) now at index 1.
    EXPECT_EQ(polygon->segmentCount(), 2);
    EXPECT_EQ(polygon->segmentPoint(1), Point(60, 70));
    EXPECT_EQ(undo->undoActionName(), str("Resize"));
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_EQ(polygon->geometry(), before);
    // After each change was undone, the document counts as unedited.
    EXPECT_FALSE(document->isDocumentEdited());

    document->close();
    QCoreApplication::processEvents();
}

// A print area turned with its group and then ungrouped stands upright again
// from the Geometry palette on its own, and Undo turns it back.
TEST(TemplateEditorArrangeSession, APrintAreaTurnedWithItsGroupIsStoodUprightAloneAfterUngroup) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("Area.vyxTemplate"));
    {
        TemplateDocument made;
        made.pageDesc()->setAutoPageSize(false);
        made.pageDesc()->setDisplayUnit(str("Points"));
        made.pageDesc()->setPageSize({360, 288});
        made.pageDesc()->setSnapsToGrid(false);
        // The print area, from (30, 30) to (170, 130), encloses the photo cell, from (40, 40) to
        // (160, 120).
        made.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({40, 40}, {120, 80}));
        made.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize({30, 30}, {140, 100}));
        QString error;
        ASSERT_TRUE(made.writeToFileOfType(path, str(kTemplateDocumentType), &error))
            << error.toStdString();
    }
    MainMenu& menu = *delegate.mainMenu();
    const auto [document, canvas] = openTemplate(menu, path);
    ASSERT_NE(document, nullptr);
    GeometryController* palette = GeometryController::sharedGeometryController();
    auto* rotation = qobject_cast<QLineEdit*>(palette->control(GeometryController::Rotation));
    ASSERT_NE(rotation, nullptr);
    // Types a rotation into the Geometry palette's field and commits it with Return.
    const auto turnTo = [&](const char* degrees) {
        rotation->selectAll();
        QTest::keyClicks(rotation, str(degrees));
        QTest::keyClick(rotation, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    // The print area was added second, so it is the last object.
    const auto area = std::dynamic_pointer_cast<TMPrintAreaObject>(document->objects().last());
    ASSERT_NE(area, nullptr);
    const Rect upright = area->frame();

    ASSERT_TRUE(choose(menu, "selectAll:"));
    ASSERT_TRUE(choose(menu, "group:"));
    // After grouping, the palette edits the group, so the rotation turns both objects together.
    ASSERT_EQ(palette->geometryObject(), document->objects().first());
    turnTo("90");
    ASSERT_FLOAT_EQ(area->rotation(), 90);
    // Ungrouping keeps the area at the 90 degrees it got from its group.
    ASSERT_TRUE(choose(menu, "ungroup:"));
    ASSERT_EQ(document->objects().size(), 2);

    // The area alone: nothing selected, then a click on it where the cell is not.
    ASSERT_TRUE(choose(menu, "deselect:"));
    // (100, 15) is above both frames before the turn, which start at y 30 and y 40, so hitting the
    // area here depends on its turned shape.
    mouse(canvas, QEvent::MouseButtonPress, {100, 15});
    mouse(canvas, QEvent::MouseButtonRelease, {100, 15});
    QCoreApplication::processEvents();
    ASSERT_EQ(palette->geometryObject(), area);
    EXPECT_TRUE(rotation->isEnabled());
    // Turning back to 0 restores the frame recorded before grouping.
    turnTo("0");
    EXPECT_FLOAT_EQ(area->rotation(), 0);
    EXPECT_EQ(area->frame(), upright);
    // Upright, it stays so.
    EXPECT_FALSE(rotation->isEnabled());
    area->setRotation(30);
    EXPECT_FLOAT_EQ(area->rotation(), 0);

    // Undo brings back the 90 degrees and redo stands it upright again.
    ASSERT_TRUE(choose(menu, "undo:"));
    EXPECT_FLOAT_EQ(area->rotation(), 90);
    ASSERT_TRUE(choose(menu, "redo:"));
    EXPECT_FLOAT_EQ(area->rotation(), 0);

    palette->hide();
    document->close();
    QCoreApplication::processEvents();
}
