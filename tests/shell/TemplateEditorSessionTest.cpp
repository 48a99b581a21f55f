// A user's session with the template editor, through the application's own
// menus: open a template, zoom, walk to an object, move it, undo.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "platform/documents/DocumentController.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/RulerView.h"
#include "platform/ui/ScrollView.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Converts a Latin-1 C string to a QString for paths, type names and units.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// A template of 10 by 8 centimetres holding three rectangles.
void writeTemplate(const QString& path) {
    TemplateDocument document;
    document.pageDesc()->setAutoPageSize(false);
    document.pageDesc()->setDisplayUnit(str("Centimeters"));
    document.pageDesc()->setPageSize({10, 8});
    // Three rectangles of 50 by 40 in one row at y 30, their left edges 70 apart.
    for (float x : {20.0f, 90.0f, 160.0f})
        document.addObject(TMRectangleObject::newTemplateObjectWithOriginSize({x, 30}, {50, 40}));
    QString error;
    ASSERT_TRUE(document.writeToFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
}

} // namespace

TEST(TemplateEditorSession, OpenZoomWalkMoveAndUndoThroughTheMenus) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("Three.vyxTemplate"));
    writeTemplate(path);
    MainMenu& menu = *delegate.mainMenu();

    // The shared Edit menu: its items and tags.
    const std::pair<const char*, int> edit[] = {
        {"undo:", 301},      {"redo:", 302},      {"cut:", 303},
        {"copy:", 304},      {"paste:", 305},     {"clear:", 306},
        {"selectAll:", 307}, {"duplicate:", 308}, {"deselect:", 310}};
    // Each Edit command must exist in the main menu, carry its numeric tag and sit in the Edit
    // menu itself.
    for (const auto& [action, tag] : edit) {
        QAction* item = menu.itemWithAction(str(action));
        ASSERT_NE(item, nullptr) << action;
        EXPECT_EQ(Commands::itemTag(item), tag) << action;
        EXPECT_EQ(menu.menuWithTitle(str("Edit"))->actions().contains(item), true) << action;
    }

    // File > Open, the panel answered with the template.
    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
        // The open panel must list the template extension among the types it offers.
        EXPECT_TRUE(request.extensions.contains(str(kTemplateDocumentExtension)));
        return QStringList{path};
    });
    ASSERT_TRUE(choose(menu, "openDocument:"));
    DocumentController& documents = DocumentController::sharedDocumentController();
    // Exactly one document must be open, so the case expects none open before it.
    ASSERT_EQ(documents.documents().size(), 1);
    auto* document = qobject_cast<TemplateDocument*>(documents.documents().first());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->objects().size(), 3);
    auto* controller =
        qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    auto* window = qobject_cast<QMainWindow*>(controller->window());
    // The key-window check below depends on the activation having been handled; events are
    // processed twice before it.
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(MainWindowTracker::sharedTracker().isKeyWindow(window));
    // [*] is Qt's placeholder, drawn as a mark only while the window is modified; windowTitle()
    // returns it as set.
    EXPECT_EQ(window->windowTitle(), QStringLiteral(u"Three – Template[*]"));
    // The editor's menus, and none of the catalog's.
    QStringList titles;
    // Mnemonic markers are stripped so titles compare as the user reads them.
    for (const QAction* each : window->menuBar()->actions())
        titles << Mnemonics::plainText(each->text());
    // The exact list and order; any catalog-only menu in the bar would make it differ.
    EXPECT_EQ(titles, QStringList({str("Lumisk"), str("File"), str("Edit"), str("View"),
                                   str("Format"), str("Arrange"), str("Align"), str("Polygon"),
                                   str("Guides"), str("Tools"), str("Window"), str("Help")}));

    ScrollView* scroll = controller->scrollView();
    RulerView* ruler = scroll->horizontalRulerView();
    EXPECT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->measurementUnits(), str("Centimeters"));
    EXPECT_EQ(scroll->verticalRulerView()->measurementUnits(), str("Centimeters"));
    ASSERT_NE(controller->toolbar(), nullptr);
    EXPECT_TRUE(controller->toolbar()->isVisible());
    // Exactly one toolbar lives in the window.
    EXPECT_EQ(window->findChildren<QToolBar*>().size(), 1);

    // View > Zoom In, twice.
    TM_TemplateView* canvas = controller->templateView();
    const Rect page = document->pageDesc()->frame();
    // The ruler's span for 10 units at the opening zoom, the measure the zoomed span is compared
    // against.
    const double before =
        ruler->rulerCoordinateForLocation(10) - ruler->rulerCoordinateForLocation(0);
    ASSERT_TRUE(choose(menu, "zoomIn:"));
    ASSERT_TRUE(choose(menu, "zoomIn:"));
    // Two steps reach 4.0, as the other case's labels 100, 200 and 400 % agree.
    EXPECT_EQ(controller->zoomFactor(), 4.0f);
    // The canvas is the page size times the zoom, rounded: 10 cm is 283.46 points, times 4 is
    // 1133.86, so 1134; 8 cm, 226.77 points, gives 907.09, so 907.
    EXPECT_EQ(canvas->width(), std::lround(page.width() * 4));
    EXPECT_EQ(canvas->height(), std::lround(page.height() * 4));
    // The canvas's bounds stay the page's frame in points while its widget grows, so drawing keeps
    // page coordinates.
    EXPECT_EQ(canvas->bounds(), page);
    // Widgets are whole pixels: a page of 283.46 points is 1134 of them at 400 %.
    EXPECT_NEAR(ruler->rulerCoordinateForLocation(10) - ruler->rulerCoordinateForLocation(0),
                before * 4, 0.1);

    // A click gives the canvas the keyboard; Tab takes the first object; an
    // arrow moves it a point.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
    // A click near the canvas's corner must give it focus, or the keys below would go elsewhere.
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    // Tab must select the first object in the document's order.
    QTest::keyClick(canvas, Qt::Key_Tab);
    const TMObjectRef first = document->objects().first();
    ASSERT_TRUE(first->selected());
    const Point start = first->center();
    // At 400 % the arrow still moves one point, not one pixel: the centre's x grows by exactly 1.
    QTest::keyClick(canvas, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->center(), (Point{start.x + 1, start.y}));
    // The move marks both the document edited and the window modified, which turns on the title's
    // mark.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(window->isWindowModified());

    // Edit > Undo puts it back and the document is clean again.
    ASSERT_TRUE(choose(menu, "undo:"));
    // Undo restores the centre and the clean state the document opened with.
    EXPECT_EQ(first->center(), start);
    EXPECT_FALSE(document->isDocumentEdited());
    // With nothing left to undo the item is off.
    EXPECT_FALSE(choose(menu, "undo:"));

    // The same commands through their shortcuts.
    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    // Ctrl+Minus reaches the same zoom-out command, taking 4.0 down to 2.0.
    EXPECT_EQ(controller->zoomFactor(), 2.0f);
    // Ctrl+A must select every object, as Select All does.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const TMObjectRef& object : document->objects())
        EXPECT_TRUE(object->selected());

    // Undo left the document clean, so it closes without its change count being cleared.
    document->close();
    QCoreApplication::processEvents();
}

// View > Zoom In and Out keep the window as the menu bar, toolbar and page
// share it: the toolbar whole below the menu bar, the page's scroll view below
// it to the window's foot.
TEST(TemplateEditorSession, ZoomingKeepsTheToolbarWholeBelowTheMenuBar) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    QTemporaryDir folder;
    const QString path = folder.filePath(str("Three.vyxTemplate"));
    writeTemplate(path);
    MainMenu& menu = *delegate.mainMenu();
    // This responder stays installed for the whole case.
    ModalAlert::ScopedPanelResponder panel(
        [&](const ModalAlert::PanelRequest&) { return QStringList{path}; });
    ASSERT_TRUE(choose(menu, "openDocument:"));
    DocumentController& documents = DocumentController::sharedDocumentController();
    ASSERT_EQ(documents.documents().size(), 1);
    Document* document = documents.documents().first();
    auto* controller =
        qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    ASSERT_NE(controller, nullptr);
    auto* window = qobject_cast<QMainWindow*>(controller->window());
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    QToolBar* bar = controller->toolbar();
    ASSERT_NE(bar, nullptr);
    // Waits until both bars are shown before reading the toolbar's size hint.
    ASSERT_EVENTUALLY(bar->isVisible() && window->menuBar()->isVisible());
    // The toolbar's natural height, the reference every layout check holds it to, so a squeezed
    // toolbar fails.
    const int barHeight = bar->sizeHint().height();

    // Maps each widget's origin into window coordinates. QRect's bottom() is the last row inside,
    // so a menu bar of height 24 at 0 ends at 23: a toolbar whose top is 24 passes, one at 23
    // overlaps and fails.
    const auto laidOut = [&](const char* when) {
        QCoreApplication::processEvents();
        const auto place = [window](const QWidget* w) {
            return QRect(w->mapTo(window, QPoint()), w->size());
        };
        const QRect menuBar = place(window->menuBar());
        const QRect toolbar = place(bar);
        const QRect scroll = place(controller->scrollView());
        EXPECT_EQ(toolbar.height(), barHeight) << when;
        EXPECT_GT(toolbar.top(), menuBar.bottom()) << when;
        EXPECT_GT(scroll.top(), toolbar.bottom()) << when;
        EXPECT_TRUE(window->rect().contains(toolbar)) << when;
        EXPECT_TRUE(window->rect().contains(scroll)) << when;
        // The scroll view must reach the window's last row, taking all the height left below the
        // toolbar.
        EXPECT_EQ(scroll.bottom(), window->rect().bottom()) << when;
    };
    // Layout is checked at each zoom in turn: 100, 200, 400, 200, 100 and 50 %.
    laidOut("opened");
    ASSERT_TRUE(choose(menu, "zoomIn:"));
    laidOut("zoomed in");
    ASSERT_TRUE(choose(menu, "zoomIn:"));
    laidOut("zoomed in twice");
    ASSERT_TRUE(choose(menu, "zoomOut:"));
    ASSERT_TRUE(choose(menu, "zoomOut:"));
    laidOut("zoomed out to 100 %");
    ASSERT_TRUE(choose(menu, "zoomOut:"));
    laidOut("zoomed out to 50 %");

    document->close();
    QCoreApplication::processEvents();
}

TEST(TemplateEditorSession, NewTemplateOpensAnEditorWindow) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    DocumentController& documents = DocumentController::sharedDocumentController();
    // Counted first, so the new template shows as one more document whatever was already open.
    const qsizetype before = documents.documents().size();
    QAction* item = delegate.mainMenu()->itemWithAction(str("newTemplateDocument:"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_EQ(documents.documents().size(), before + 1);
    // The case takes the new document to be the first in the list.
    Document* document = documents.documents().first();
    ASSERT_NE(qobject_cast<TemplateDocument*>(document), nullptr);
    // The new document must have a window, and it must be showing.
    ASSERT_NE(document->windowForSheet(), nullptr);
    EXPECT_TRUE(document->windowForSheet()->isVisible());
    document->close();
    QCoreApplication::processEvents();
}

TEST(TemplateEditorSession, ANewTemplateIsSavedWhereTheApplicationListsTemplates) {
    AppDelegate delegate(std::make_unique<FakeEnvironment>());
    DocumentController& documents = DocumentController::sharedDocumentController();
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    QAction* item = delegate.mainMenu()->itemWithAction(str("newTemplateDocument:"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* document = qobject_cast<TemplateDocument*>(documents.documents().first());
    ASSERT_NE(document, nullptr);
    activate(document->windowForSheet());

    QString offered;
    QString saved;
    // Expects a Save panel, records the folder it proposes, and answers with the proposed name
    // plus .vyxTemplate in that folder.
    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
        EXPECT_EQ(request.kind, ModalAlert::PanelRequest::Kind::Save);
        offered = request.directory;
        saved = QDir(request.directory).filePath(request.fileName + str(".vyxTemplate"));
        return QStringList{saved};
    });
    ASSERT_TRUE(choose(*delegate.mainMenu(), "saveDocument:"));
    // Waits, since the file may only appear on disk after the menu command returns.
    EXPECT_EVENTUALLY(!saved.isEmpty() && QFileInfo::exists(saved));
    // The folder proposed must be the library's templates folder.
    EXPECT_EQ(offered, library->templatesFolderPath());
    // Saved there, the template is among those the chooser offers.
    library->scanForChanges();
    EXPECT_TRUE(library->templateWithPath(saved)) << saved.toStdString();
    document->close();
    QCoreApplication::processEvents();
    // The saved file is removed and the library rescanned, so later cases do not find this
    // template.
    QFile::remove(saved);
    library->scanForChanges();
}
