// The application's windows as a user meets them: the menus each window's own
// menu bar shows, the Help and Window items, the key for the preferences, the
// preferences window going from pane to pane, and a catalog window's size
// taken by the catalog pane and given to the next catalog window.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogWindowController.h"
#include "documents/LayoutPanelView.h"
#include "framework/editor/GeometryController.h"
#include "framework/editor/InspectorController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/inspectors/VQGradientFillPanel.h"
#include "framework/model/TMCaptionObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/TemplateView.h"
#include "library/TemplateManagerWindowController.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PhotoView.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/SS_PrefsController.h"
#include "shell/ScriptsMenu.h"
#include "support/MasterTemplates.h"
#include "support/PalettePlaces.h"
#include "support/RecordingWorkspace.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

constexpr char kCatalogPane[] = "com.varnsoft.preference.catalog.halverin";
constexpr char kTemplatePane[] = "com.varnsoft.preference.template.halverin";

QStringList menuTitles(QMainWindow* window) {
    QStringList titles;
    for (const QAction* each : window->menuBar()->actions())
        titles << Mnemonics::plainText(each->text());
    return titles;
}

QMenu* menuOf(QMainWindow* window, const char* title) {
    for (const QAction* each : window->menuBar()->actions())
        if (Mnemonics::plainText(each->text()) == str(title))
            return each->menu();
    return nullptr;
}

// The items of a menu as it opens (validated, its titles as shown).
QList<QAction*> openedItems(QMenu* menu) {
    QMetaObject::invokeMethod(menu, "aboutToShow");
    const QList<QAction*> items = menu->actions();
    QMetaObject::invokeMethod(menu, "aboutToHide");
    return items;
}

// The actions of the menu's command items, in order.
QStringList actionsOf(QMenu* menu) {
    QStringList actions;
    for (const QAction* item : openedItems(menu))
        if (!Commands::itemAction(item).isEmpty())
            actions << Commands::itemAction(item);
    return actions;
}

// The Window menu's window items (checkable, after the last separator): each
// one's shown title, and the checked one's.
struct WindowList {
    QList<QAction*> items;
    QStringList titles;
    QString checked;
};
WindowList windowList(QMainWindow* window) {
    WindowList list;
    const QList<QAction*> items = openedItems(menuOf(window, "Window"));
    for (qsizetype i = items.size() - 1; i >= 0 && !items[i]->isSeparator(); --i) {
        if (!items[i]->isCheckable())
            break;
        list.items.prepend(items[i]);
        list.titles.prepend(Mnemonics::plainText(items[i]->text()));
        if (items[i]->isChecked())
            list.checked = list.titles.first();
    }
    return list;
}

// Every shown item of the menu (the titles of a bar, the items of a menu and
// of its submenus) has an accelerator letter, and no two share one: a letter
// chooses its item at once.
void expectDistinctLetters(const QList<QAction*>& items, const QString& where) {
    QHash<QChar, QString> holders;
    for (const QAction* item : items) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        const QString shown = Mnemonics::plainText(item->text());
        const QChar mark = Mnemonics::mnemonic(item->text());
        EXPECT_FALSE(mark.isNull())
            << qPrintable(where) << ": " << qPrintable(shown) << " has no letter";
        if (!mark.isNull() && holders.contains(mark))
            ADD_FAILURE() << qPrintable(where) << ": '" << qPrintable(QString(mark))
                          << "' is the letter of " << qPrintable(holders.value(mark)) << " and of "
                          << qPrintable(shown);
        holders.insert(mark, shown);
        if (QMenu* submenu = item->menu())
            expectDistinctLetters(openedItems(submenu), where + QStringLiteral(" > ") + shown);
    }
}

// The items of the menu that a right click at the point pops up, as shown;
// none when no menu comes up.
QList<QAction*> contextMenuItems(QWidget* widget, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    const QList<QAction*> items = menu->actions();
    menu->hide();
    QCoreApplication::processEvents();
    return items;
}

// Whether the bar shows its overflow arrow: titles that do not fit hide behind it.
bool menuBarOverflows(QMainWindow* window) {
    const auto* arrow = window->menuBar()->findChild<QToolButton*>(str("qt_menubar_ext_button"));
    return arrow && arrow->isVisible();
}

// Chooses the item with the action from the window's own menu bar as the user
// would: the window in front, the item's menu opened (validating it) first.
// False when the window shows no such item or it is disabled.
bool chooseIn(QMainWindow* window, const char* action) {
    activate(window);
    for (const QAction* title : window->menuBar()->actions()) {
        QMenu* menu = title->menu();
        for (QAction* item : menu ? menu->actions() : QList<QAction*>()) {
            if (Commands::itemAction(item) != str(action))
                continue;
            QMetaObject::invokeMethod(menu, "aboutToShow");
            const bool enabled = item->isEnabled();
            QMetaObject::invokeMethod(menu, "aboutToHide");
            if (!enabled)
                return false;
            item->trigger();
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// The offscreen platform's screen at a size of its own while it lives, then
// as it was.
class ScreenOfSize {
public:
    explicit ScreenOfSize(const QSize& size) {
        if (!_get || !_set)
            return;
        _kept = _get(_native);
        QJsonObject changed = _kept;
        QJsonArray screens = changed.value(str("screens")).toArray();
        if (screens.isEmpty())
            return;
        QJsonObject screen = screens.first().toObject();
        screen.insert(str("width"), size.width());
        screen.insert(str("height"), size.height());
        screens.replace(0, screen);
        changed.insert(str("screens"), screens);
        _set(changed, _native);
        // The screen tells its new geometry through the event loop.
        QCoreApplication::processEvents();
    }
    ~ScreenOfSize() {
        if (_set && !_kept.isEmpty())
            _set(_kept, _native);
        QCoreApplication::processEvents();
    }
    ScreenOfSize(const ScreenOfSize&) = delete;
    ScreenOfSize& operator=(const ScreenOfSize&) = delete;

private:
    QPlatformNativeInterface* _native = QGuiApplication::platformNativeInterface();
    QJsonObject (*_get)(QPlatformNativeInterface*) =
        reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
            _native->nativeResourceForIntegration("configuration"));
    void (*_set)(QJsonObject, QPlatformNativeInterface*) =
        reinterpret_cast<void (*)(QJsonObject, QPlatformNativeInterface*)>(
            _native->nativeResourceForIntegration("setConfiguration"));
    QJsonObject _kept;
};

class WindowsSession : public ::testing::Test {
protected:
    WindowsSession() {
        DocumentController::sharedDocumentController().registerDocumentType(
            CatalogDocument::documentType());
    }
    ~WindowsSession() override { closeEveryDocument(); }

    // A new catalog's window, in front.
    QMainWindow* newCatalogWindow() {
        const QList<Document*> before = DocumentController::sharedDocumentController().documents();
        EXPECT_TRUE(choose(*delegate.mainMenu(), "newCatalogDocument:"));
        const QList<Document*> open = DocumentController::sharedDocumentController().documents();
        if (open.size() != before.size() + 1)
            return nullptr;
        // The new one, not whichever is listed in front: an earlier window
        // still coming to the front on a busy machine goes back there.
        for (Document* document : open) {
            if (before.contains(document) || !qobject_cast<CatalogDocument*>(document) ||
                !controllerOf(document))
                continue;
            auto* window = qobject_cast<QMainWindow*>(controllerOf(document)->window());
            activate(window);
            return window;
        }
        return nullptr;
    }
    QMainWindow* newTemplateWindow() {
        EXPECT_TRUE(choose(*delegate.mainMenu(), "newTemplateDocument:"));
        for (Document* open : DocumentController::sharedDocumentController().documents())
            if (qobject_cast<TemplateDocument*>(open) && !open->windowControllers().isEmpty())
                return qobject_cast<QMainWindow*>(open->windowControllers().first()->window());
        return nullptr;
    }
    // Two catalog windows and a template window, the Window menu's list.
    void openTwoCatalogsAndATemplate(QMainWindow*& first, QMainWindow*& second,
                                     QMainWindow*& editor) {
        first = newCatalogWindow();
        ASSERT_NE(first, nullptr);
        second = newCatalogWindow();
        ASSERT_NE(second, nullptr);
        editor = newTemplateWindow();
        ASSERT_NE(editor, nullptr);
    }
    QMainWindow* preferencesWindow() {
        SS_PrefsController* prefs = delegate.preferenceWindowController();
        return prefs ? prefs->preferencesWindow() : nullptr;
    }

    TestHome account;
    AppDelegate delegate{std::make_unique<FakeEnvironment>()};
};

} // namespace

// Each window's menu bar holds the menus whose commands reach it; the catalog
// window's Arrange menu holds what caption mode stacks captions with.
TEST_F(WindowsSession, EachWindowShowsTheMenusItsCommandsReach) {
    QMainWindow* catalog = newCatalogWindow();
    ASSERT_NE(catalog, nullptr);
    QMainWindow* editor = newTemplateWindow();
    ASSERT_NE(editor, nullptr);
    delegate.mainMenu()->preferencesItem()->trigger();
    QMainWindow* preferences = preferencesWindow();
    ASSERT_NE(preferences, nullptr);

    EXPECT_EQ(menuTitles(catalog),
              QStringList({str("Lumisk"), str("File"), str("Edit"), str("View"), str("Photos"),
                           str("Layout"), str("Arrange"), str("Window"), str("Help")}));
    EXPECT_EQ(menuTitles(editor),
              QStringList({str("Lumisk"), str("File"), str("Edit"), str("View"), str("Format"),
                           str("Arrange"), str("Align"), str("Polygon"), str("Guides"),
                           str("Tools"), str("Window"), str("Help")}));
    EXPECT_EQ(menuTitles(preferences),
              QStringList({str("Lumisk"), str("File"), str("Window"), str("Help")}));

    // The stacking items, with the editor's tags; the editor has the rest too.
    const std::pair<const char*, int> stacking[] = {{"bringToFront:", 1401},
                                                    {"moveForward:", 1402},
                                                    {"moveBackward:", 1403},
                                                    {"sendToBack:", 1404}};
    const QList<QAction*> captionItems = menuOf(catalog, "Arrange")->actions();
    ASSERT_EQ(captionItems.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Commands::itemAction(captionItems[i]), str(stacking[i].first));
        EXPECT_EQ(Commands::itemTag(captionItems[i]), stacking[i].second);
    }
    const QList<QAction*> editorItems = menuOf(editor, "Arrange")->actions();
    for (QAction* item : captionItems)
        EXPECT_TRUE(editorItems.contains(item));
    EXPECT_GT(editorItems.size(), captionItems.size());
}

// Caption mode's stacking is chosen from the catalog window's own Arrange menu.
TEST_F(WindowsSession, TheCatalogWindowsArrangeMenuStacksCaptions) {
    QMainWindow* window = newCatalogWindow();
    ASSERT_NE(window, nullptr);
    CatalogDocument* document = frontCatalog();
    QTemporaryDir folder;
    const QString path = folder.filePath(str("photo.png"));
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(path));
    VQFileCatalog& catalog = document->fileCatalog();
    ASSERT_TRUE(catalog.addFileEntry(path));
    catalog.clearSelection();
    catalog.setSelectionAtIndex(0);
    QCoreApplication::processEvents();
    // The Arrange items wait for caption mode and a selected caption.
    EXPECT_FALSE(chooseIn(window, "bringToFront:"));

    TMObjectRef back = TMCaptionObject::newTemplateObjectWithOriginSize({20, 20}, {60, 40});
    TMObjectRef front = TMCaptionObject::newTemplateObjectWithOriginSize({90, 60}, {60, 40});
    back->setSelected(true);
    catalog.setFileImageCaptionsAtIndexTo(0,
                                          {QVariant::fromValue(back), QVariant::fromValue(front)});
    QCoreApplication::processEvents();
    ASSERT_TRUE(chooseIn(window, "toggleCaptionMode:"));
    ASSERT_EQ(controllerOf(document)->editMode(), PhotoEditModeCaption);
    ASSERT_TRUE(chooseIn(window, "bringToFront:"));
    const QVariantList stacked = catalog.getFileImageCaptionsAtIndex(0);
    ASSERT_EQ(stacked.size(), 2);
    EXPECT_EQ(stacked.last().value<TMObjectRef>(), back);
    ASSERT_TRUE(chooseIn(window, "toggleCaptionMode:"));
}

// The Help menu's items open the application's pages; the Window menu's Reset
// sends the palettes back to their places.
TEST_F(WindowsSession, TheHelpItemsOpenTheirPagesAndResetBringsThePalettesBack) {
    RecordingWorkspace workspace;
    Workspace::setSharedWorkspace(&workspace);
    QMainWindow* window = newCatalogWindow();
    ASSERT_NE(window, nullptr);
    for (const char* action : {"openTips:", "openTechSupport:", "openComment:", "openVarnWeb:"})
        EXPECT_TRUE(chooseIn(window, action)) << action;
    Workspace::setSharedWorkspace(nullptr);
    EXPECT_EQ(workspace.opened, QList<QUrl>({QUrl(str("https://www.lumisk.org/tips/")),
                                             QUrl(str("https://www.lumisk.org/support/")),
                                             QUrl(str("https://www.lumisk.org/feedback/")),
                                             QUrl(str("https://www.lumisk.org/"))}));

    ASSERT_TRUE(chooseIn(window, "showPhotoInfo:"));
    QWidget* palette = PhotoInfoWindowController::sharedPhotoInfoController()->window();
    ASSERT_TRUE(palette->isVisible());
    const QPoint home = palette->pos();
    palette->move(home + QPoint(120, 90));
    ASSERT_NE(palette->pos(), home);
    ASSERT_TRUE(chooseIn(window, "resetPalettes:"));
    EXPECT_EQ(palette->pos(), home);
    PhotoInfoWindowController::sharedPhotoInfoController()->close();
}

// Preferences come with Ctrl+Comma, from any window.
TEST_F(WindowsSession, ControlCommaOpensThePreferences) {
    QMainWindow* window = newCatalogWindow();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(preferencesWindow(), nullptr);
    EXPECT_TRUE(preferencesWindow()->isVisible());
}

// Going from pane to pane, each pane keeps its own size, whole under the menu
// bar and the toolbar: nothing is squeezed, however often the user switches.
TEST_F(WindowsSession, EveryPaneSwitchShowsThePaneAtItsOwnSize) {
    delegate.mainMenu()->preferencesItem()->trigger();
    QMainWindow* window = preferencesWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SS_PrefsController* prefs = delegate.preferenceWindowController();
    ASSERT_NE(prefs->toolbarItem(str(kCatalogPane)), nullptr);
    ASSERT_NE(prefs->toolbarItem(str(kTemplatePane)), nullptr);
    ASSERT_NE(prefs->preferencesToolbar(), nullptr);
    // The window opens on the catalog pane, as a first run has it.
    QHash<QWidget*, QSize> sizes;
    const auto check = [&] {
        QWidget* view = window->centralWidget();
        ASSERT_NE(view, nullptr);
        if (!sizes.contains(view))
            sizes.insert(view, view->size());
        EXPECT_EQ(view->size(), sizes.value(view));
        EXPECT_GE(view->height(), view->minimumSizeHint().height());
        EXPECT_GE(view->width(), view->minimumSizeHint().width());
        const int bars = window->menuBar()->height() + prefs->preferencesToolbar()->height();
        EXPECT_GT(window->menuBar()->height(), 0);
        EXPECT_EQ(view->y(), bars);
        EXPECT_EQ(window->height(), bars + view->height());
    };
    check();
    for (int round = 0; round < 6; ++round) {
        const char* pane = round % 2 ? kCatalogPane : kTemplatePane;
        SCOPED_TRACE(testing::Message() << "switch " << round << " to " << pane);
        prefs->toolbarItem(str(pane))->trigger();
        QCoreApplication::processEvents();
        check();
    }
    EXPECT_EQ(sizes.size(), 2);
}

// "Use Current Window" takes the content's size from a catalog window; the
// next catalog window opens with its content at that size.
TEST_F(WindowsSession, TheSizeTakenFromAWindowIsTheNextWindowsContentSize) {
    delegate.setPreferencesBOOLFor(true, PrefDocumentDrawerOpen);
    QMainWindow* first = newCatalogWindow();
    ASSERT_NE(first, nullptr);
    // Sized once its drawer has opened, which a slow machine may see before
    // or after the resize: the content stands beside the drawer.
    CatalogWindowController* firstController = controllerOf(frontCatalog());
    ASSERT_TRUE(waitFor([&] { return !firstController->openTimerPending(); }));
    first->resize(first->width() - first->centralWidget()->width() + 690, 640);
    QCoreApplication::processEvents();
    const QSize content = first->centralWidget()->size();
    ASSERT_GE(content.width(), 600);
    ASSERT_GE(content.height(), 528);

    delegate.mainMenu()->preferencesItem()->trigger();
    SS_PrefsController* prefs = delegate.preferenceWindowController();
    prefs->toolbarItem(str(kCatalogPane))->trigger();
    auto* useCurrent =
        preferencesWindow()->findChild<QPushButton*>(str("_windowCurrentSizeButton"));
    ASSERT_NE(useCurrent, nullptr);
    ASSERT_TRUE(waitFor([&] { return useCurrent->isEnabled(); }));
    useCurrent->click();
    EXPECT_EQ(QSize(delegate.preferencesIntFor(PrefDocumentWindowWidth),
                    delegate.preferencesIntFor(PrefDocumentWindowHeight)),
              content);

    QMainWindow* second = newCatalogWindow();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    CatalogWindowController* controller = controllerOf(frontCatalog());
    // The drawer opens with the window's open timer, beside the content.
    ASSERT_TRUE(waitFor([&] { return !controller->openTimerPending(); }));
    EXPECT_FALSE(controller->getCatalogDrawer()->isHidden());
    EXPECT_EQ(second->centralWidget()->size(), content);
}

// The Window menu lists the shown windows, the front one checked, as the
// window manager's switcher would; choosing one brings it to the front.
TEST_F(WindowsSession, TheWindowMenuListsTheOpenWindowsWithTheFrontOneChecked) {
    QMainWindow *first, *second, *editor;
    ASSERT_NO_FATAL_FAILURE(openTwoCatalogsAndATemplate(first, second, editor));
    activate(second);
    const auto title = [](const QWidget* window) {
        return window->windowTitle().remove(str("[*]"));
    };

    WindowList list = windowList(second);
    EXPECT_EQ(list.titles, QStringList({title(first), title(second), title(editor)}));
    EXPECT_EQ(list.checked, title(second));

    // Chosen from the list, the first catalog comes to the front.
    ASSERT_EQ(list.items.size(), 3);
    list.items[0]->trigger();
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return QApplication::activeWindow() == first;
    }));
    MainWindowTracker::sharedTracker().update();
    list = windowList(first);
    EXPECT_EQ(list.checked, title(first));

    // A closed window leaves the list.
    second->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(windowList(first).titles, QStringList({title(first), title(editor)}));
}

// File > Close closes the window in front, the preferences window too.
TEST_F(WindowsSession, FileCloseClosesThePreferencesWindow) {
    QMainWindow* catalog = newCatalogWindow();
    ASSERT_NE(catalog, nullptr);
    delegate.mainMenu()->preferencesItem()->trigger();
    QMainWindow* preferences = preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    activate(preferences);
    ASSERT_TRUE(chooseIn(preferences, "performClose:"));
    EXPECT_FALSE(preferences->isVisible());
    EXPECT_TRUE(catalog->isVisible());
}

// A template window's View menu holds what serves it: the catalog's panels
// and drawer are in the catalog window's View menu only.
TEST_F(WindowsSession, TheEditorsViewMenuLeavesOutTheCatalogsItems) {
    QMainWindow* catalog = newCatalogWindow();
    ASSERT_NE(catalog, nullptr);
    QMainWindow* editor = newTemplateWindow();
    ASSERT_NE(editor, nullptr);
    const QStringList catalogItems = {str("switchViewFromMenu:"), str("switchViewFromMenu:"),
                                      str("toggleCatalogDrawer:")};
    const QStringList common = {str("zoomIn:"), str("zoomOut:"), str("toggleToolbar:")};
    EXPECT_EQ(actionsOf(menuOf(catalog, "View")), common + catalogItems);
    EXPECT_EQ(actionsOf(menuOf(editor, "View")), common);
    const QList<QAction*> shown = openedItems(menuOf(editor, "View"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.last()->isSeparator());
}

// At the size each window first takes, its bar shows every menu title: none
// hides behind the bar's overflow arrow.
TEST_F(WindowsSession, EveryWindowShowsAllItsMenuTitlesAtItsFirstSize) {
    // A screen of 96 dots an inch shows the font a third larger than this
    // offscreen one does: the titles take that much more room.
    struct LargerFont {
        const QFont kept = QApplication::font();
        LargerFont() {
            QFont larger = kept;
            larger.setPointSizeF(kept.pointSizeF() * 4 / 3);
            QApplication::setFont(larger);
        }
        ~LargerFont() { QApplication::setFont(kept); }
    } largerFont;
    QMainWindow *catalog, *other, *editor;
    ASSERT_NO_FATAL_FAILURE(openTwoCatalogsAndATemplate(catalog, other, editor));
    delegate.mainMenu()->preferencesItem()->trigger();
    QMainWindow* preferences = preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    for (QMainWindow* window : {catalog, editor, preferences}) {
        activate(window);
        EXPECT_FALSE(menuBarOverflows(window))
            << qPrintable(Mnemonics::plainText(window->windowTitle())) << " at " << window->width()
            << " wide";
    }
}

// Alt and a letter opens a menu, a letter chooses an item: every menu and
// item of every kind of window, its context menus too, has a letter of its own.
TEST_F(WindowsSession, EveryMenuOfEveryWindowHasDistinctAcceleratorLetters) {
    EmptyLibraryAtEnd emptyLibraryAtEnd;
    ASSERT_TRUE(installPrintAreaMaster(str("Letters")));
    QMainWindow *catalog, *other, *editor;
    ASSERT_NO_FATAL_FAILURE(openTwoCatalogsAndATemplate(catalog, other, editor));
    delegate.mainMenu()->preferencesItem()->trigger();
    QMainWindow* preferences = preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    ASSERT_TRUE(chooseIn(catalog, "showTemplateManager:"));
    // A script with a name of its own, in a folder of its own.
    QTemporaryDir scripts;
    ASSERT_TRUE(QDir(scripts.path()).mkpath(str("Tools & Tricks")));
    for (const char* name : {"Tidy.sh", "Tools & Tricks/Tile.sh"}) {
        QFile script(scripts.filePath(str(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    delegate.mainMenu()->insertMenu(
        ScriptsMenu::build(str("Scripts"), ScriptsMenu::scan(scripts.path()),
                           [](const QString&) {}),
        delegate.mainMenu()->indexOfMenu(delegate.mainMenu()->windowsMenu()));
    for (QMainWindow* window : {catalog, editor, preferences}) {
        activate(window);
        expectDistinctLetters(window->menuBar()->actions(),
                              Mnemonics::plainText(window->windowTitle()));
    }

    // The catalog window's context menus: the grid's over a photo and beside
    // the photos, the layout page's over a photo in its cell.
    activate(catalog);
    auto* controller = qobject_cast<CatalogWindowController*>(WindowController::forWindow(catalog));
    ASSERT_NE(controller, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(str("photo.png"));
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(path));
    VQFileCatalog& photos = controller->catalogDocument()->fileCatalog();
    ASSERT_TRUE(photos.addFileEntry(path));
    photos.setMarkerAtIndexTo(0, true);
    QCoreApplication::processEvents();
    VQFileCatalogView* grid = controller->fileCatalogScrollView()->fileCatalogView();
    const QPoint onPhoto =
        grid->widgetRectFromBounds(grid->getCellRectAtIndex(0)).center().toPoint();
    expectDistinctLetters(contextMenuItems(grid, onPhoto), str("grid, on a photo"));
    expectDistinctLetters(contextMenuItems(grid, QPoint(grid->width() - 2, grid->height() - 2)),
                          str("grid, beside the photos"));
    ASSERT_TRUE(
        choose(*delegate.mainMenu(), "switchViewFromMenu:", CatalogWindowController::LayoutPanel));
    auto* layout = qobject_cast<LayoutPanelView*>(controller->layoutPanel()->panelView());
    ASSERT_NE(layout, nullptr);
    TemplateView* page = layout->templateView();
    ASSERT_NE(page, nullptr);
    // The master's cell: 216 points square, 36 from the page's corner.
    const QPointF cellCentre = page->widgetRectFromBounds(Rect(36, 36, 216, 216)).center();
    const QList<QAction*> pageItems = contextMenuItems(page, cellCentre.toPoint());
    EXPECT_FALSE(pageItems.isEmpty());
    expectDistinctLetters(pageItems, str("layout page, on a photo"));

    // The Template Manager, a tool window with no bar of its own: its action
    // menus, as a right click in either panel brings them.
    activate(manager->window());
    expectDistinctLetters(contextMenuItems(manager->installedTemplatesTable()->viewport(), {5, 5}),
                          str("installed templates"));
    QTabBar* tabs = manager->tabPanelView()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    ASSERT_EQ(manager->tabPanelView()->currentIndex(), 1);
    expectDistinctLetters(contextMenuItems(manager->exchangeTable()->viewport(), {5, 5}),
                          str("template exchange"));
    manager->window()->hide();
    // Names from outside show as they are.
    QMenu* scriptsMenu = menuOf(catalog, "Scripts");
    ASSERT_NE(scriptsMenu, nullptr);
    QStringList shown;
    for (const QAction* item : scriptsMenu->actions())
        shown << Mnemonics::plainText(item->text());
    EXPECT_TRUE(shown.contains(str("Tools & Tricks"))) << qPrintable(shown.join(str(", ")));
}

// Each palette's default place, on the screens of laptops and desktops: its
// own, whether the window it serves stands there or not, on the screen.
TEST_F(WindowsSession, EachPalettesDefaultPlaceIsItsOwnOnEveryScreen) {
    const QSize screens[] = {{1024, 768}, {1280, 720}, {1280, 1024},
                             {1366, 768}, {1440, 900}, {1920, 1080}};
    for (const QSize& size : screens) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        ScreenOfSize screen(size);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_EQ(area.size(), size) << "the offscreen screen cannot be sized";
        QMainWindow* catalog = newCatalogWindow();
        ASSERT_NE(catalog, nullptr);
        ASSERT_TRUE(chooseIn(catalog, "showTemplateManager:"));
        ASSERT_TRUE(chooseIn(catalog, "showPhotoInfo:"));
        PixelAdjusterController::sharedPixelAdjusterController()->activate();
        QMainWindow* editor = newTemplateWindow();
        ASSERT_NE(editor, nullptr);
        activate(editor);
        for (const char* action : {"showToolPalette:", "showInspector:", "showGeometry:"})
            ASSERT_TRUE(chooseIn(editor, action)) << action;
        VQGradientFillPanel::sharedGradientFillPanelController()->activate();
        ASSERT_TRUE(chooseIn(editor, "resetPalettes:"));

        const struct {
            const char* name;
            PaletteController* palette;
            PalettePlace place;
        } palettes[] = {
            {"the tool palette", ToolPaletteController::sharedToolPaletteController(),
             PalettePlace::Tools},
            {"the Inspector", InspectorController::sharedInspectorController(),
             PalettePlace::TopRight},
            {"the Geometry palette", GeometryController::sharedGeometryController(),
             PalettePlace::Geometry},
            {"the gradient panel", VQGradientFillPanel::sharedGradientFillPanelController(),
             PalettePlace::Centred},
            {"the Template Manager",
             TemplateManagerWindowController::sharedTemplateManagerController(),
             PalettePlace::BottomRight},
            {"the photo information palette",
             PhotoInfoWindowController::sharedPhotoInfoController(),
             PalettePlace::RightBelowTop377},
            {"the enhancement palette", PixelAdjusterController::sharedPixelAdjusterController(),
             PalettePlace::TopRight},
        };
        for (const auto& each : palettes) {
            const QRect frame = WindowPlacement::frameGeometry(*each.palette->window());
            EXPECT_EQ(frame.topLeft(), palettePlace(each.place, area, frame.size(),
                                                    QGuiApplication::primaryScreen()->geometry()))
                << each.name << " at " << frame.x() << "," << frame.y() << " " << frame.width()
                << "x" << frame.height();
            EXPECT_TRUE(area.contains(frame)) << each.name << " off the screen";
        }
        for (const auto& each : palettes)
            each.palette->close();
        closeEveryDocument();
    }
}
