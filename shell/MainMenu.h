#pragma once

#include "platform/ui/Commands.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

// The application's one main menu: a row of menus, the application menu first,
// then the command menus, the Window menu and the Help menu. Every main window
// shows in its own menu bar the menus whose commands it can reach: a catalog
// window its File, Edit, View, Photos and Layout menus and of Arrange the
// items of caption mode, a template window the editor's menus (its View menu
// without the catalog's panels), any other window the application's. Menus
// may be added and dropped while windows show them; every menu bar follows,
// and a window is kept at least as wide as its bar's titles (as the screen
// allows), so that none hides behind the bar's overflow arrow.
// The Window menu ends with the shown windows, the main one checked.
//
// Every menu and item has an accelerator letter: the string table gives the
// command menus theirs, and items without one (a script's, a window's, a
// title a command gives its item) get a free letter of their own as their
// menu opens. F10 opens a window's first menu.
//
// The command menus (File, Edit, View, Format and the palettes of the Window
// menu) come from one table of rows: title key, tag, action and shortcut.
// Their items send their actions along the responder chain (the key window's
// canvas, its controller, its document, then the application's own commands
// here), and are enabled by whoever answers them, so one Edit menu serves the
// catalog and the template windows alike.
class MainMenu : public QObject, public CommandResponder {
    Q_OBJECT

public:
    // The keys of an item: a sequence of its own, or a standard key with
    // every binding the platform gives it (Copy is Ctrl+C and Ctrl+Insert),
    // the first shown in the menu.
    class Shortcut {
    public:
        Shortcut() = default;
        Shortcut(const QKeySequence& keys) : _keys(keys) {}
        Shortcut(QKeySequence::StandardKey key) : _standardKey(key) {}
        QList<QKeySequence> keys() const;

    private:
        QKeySequence _keys;
        QKeySequence::StandardKey _standardKey = QKeySequence::UnknownKey;
    };
    // A row of the command table. A separator row has no title key.
    struct CommandRow {
        const char* menuTitleKey;
        const char* titleKey;
        int tag;
        const char* action;
        Shortcut shortcut;
        // A further shortcut, kept out of the menu's text.
        QKeySequence alternateShortcut = {};
    };
    static const std::vector<CommandRow>& commandRows();

    MainMenu();
    ~MainMenu() override;

    QList<QMenu*> menus() const;
    // The first menu whose title is `title` (accelerator letters aside), or null.
    QMenu* menuWithTitle(const QString& title) const;
    // -1 when the menu isn't in the row.
    int indexOfMenu(const QMenu* menu) const;
    // Takes the menu into the row before `index` (at the end when out of range).
    void insertMenu(std::unique_ptr<QMenu> menu, int index);
    // Drops the menu from the row and deletes it once control is back in the
    // event loop (it may be the one whose item is running).
    void removeMenu(QMenu* menu);

    QMenu* applicationMenu() const { return _applicationMenu; }
    QMenu* windowsMenu() const { return _windowsMenu; }
    QAction* aboutItem() const { return _aboutItem; }
    QAction* checkForUpdatesItem() const { return _checkForUpdatesItem; }
    QAction* preferencesItem() const { return _preferencesItem; }

    // A main window shows the menu; windows are taken up as they are first shown.
    void showInWindow(QMainWindow* window);
    // A window without a menu bar of its own takes the menu's shortcuts while it
    // is in front: they act along its responder chain, then the main window's.
    // Tool windows (the palettes, the Template Manager) take them as they show.
    void serveShortcutsIn(QWidget* window);

    // The first command item with the action, or null.
    QAction* itemWithAction(const QString& action) const;
    // The application's own commands ("newTemplateDocument:", "openDocument:").
    void setApplicationAction(const QString& action, std::function<void()> handler);
    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action, QAction* sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildMenuBars();
    void rebuildMenuBar(QMainWindow* window);
    void buildCommandMenus();
    void buildMenuParts();
    // What a kind of window shows of the menu instead of all of it; null: all.
    QMenu* menuPart(const QMenu* whole, int windowKind) const;
    void assignMenuBarMnemonics();
    void addMenuKey(QMainWindow* window);
    void updateWindowList();

    std::vector<std::unique_ptr<QMenu>> _menus;
    // The kinds of window (bits) each command menu is shown in; menus not
    // listed show in every window.
    QHash<const QMenu*, int> _windowKinds;
    // By whole menu: the kind of window that shows a part of it, and the part.
    std::unordered_map<const QMenu*, std::pair<int, std::unique_ptr<QMenu>>> _menuParts;
    // The shown windows at the end of the Window menu, after a separator.
    QList<QAction*> _windowListItems;
    QActionGroup* _windowListGroup = nullptr;
    QList<QPointer<QMainWindow>> _windows;
    QMenu* _applicationMenu = nullptr;
    QMenu* _windowsMenu = nullptr;
    QAction* _aboutItem = nullptr;
    QAction* _checkForUpdatesItem = nullptr;
    QAction* _preferencesItem = nullptr;
    QList<QAction*> _commandItems;
    QHash<QString, std::function<void()>> _applicationActions;
};
