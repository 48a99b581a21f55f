/*
 * Exercises command dispatch through a responder chain built from a shown main window. The chain
 * holds a focused line edit that also responds, a window controller that responds, a document and
 * application responders. The tests check chain order, which responder becomes an action's target,
 * and how items are enabled when a menu opens. They also check shortcuts with their modifiers,
 * undo and redo from the document's undo manager, and focus coming back from the menu bar. Each
 * responder's answers and enabledTags lists decide what it claims and validates, and its performed
 * and modifiers lists record what reached it.
 */
#include "platform/ui/Commands.h"
#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString str(const char* text) {
    return QString::fromLatin1(text);
}

// A responder for a set of actions: enables the items whose tag is in
// `enabledTags`, and records what it performed with which modifiers.
struct Recorder : CommandResponder {
    // Actions this responder claims; targetForAction picks the first responder in the chain whose
    // list contains the action.
    QStringList answers;
    // Tags of menu items that validate; an item whose tag is absent is refused even when its
    // action is answered.
    QList<int> enabledTags;
    QStringList performed;
    // Modifier flags read from CurrentEvent while each action runs, matching performed entry by
    // entry.
    QList<uint32_t> modifiers;
    bool respondsToAction(const QString& action) const override { return answers.contains(action); }
    bool validateMenuItem(QAction& item) override {
        return enabledTags.contains(Commands::itemTag(&item));
    }
    void performAction(const QString& action, QAction*) override {
        performed << action;
        modifiers << CurrentEvent::modifierFlags();
    }
};

// Mixing Recorder into a real widget and a real controller lets the focus widget and the window
// controller sit in the chain as responders.
class RespondingEdit : public QLineEdit, public Recorder {};
class RespondingController : public WindowController, public Recorder {
public:
    using WindowController::WindowController;
};

// Builds a menu item that carries an action name and a tag and is connected to dispatch.
// Recorder::validateMenuItem checks the tag, so the action and the tag vary independently.
QAction* commandItem(QMenu& menu, const char* action, int tag, QKeySequence shortcut = {}) {
    QAction* item = menu.addAction(str(action));
    Commands::setItemAction(item, str(action));
    Commands::setItemTag(item, tag);
    item->setShortcut(shortcut);
    Commands::connectItem(item);
    return item;
}

// A main window with a focused text field, its controller and a document.
struct Fixture {
    // The menu gets validation once it is in the bar, and the window is shown and activated before
    // the edit takes focus. Events are processed before the tracker updates, so activation and
    // focus have been delivered when it runs.
    Fixture() {
        auto* window = new QMainWindow;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        edit = new RespondingEdit;
        layout->addWidget(edit);
        window->setCentralWidget(content);
        window->menuBar()->addMenu(&menu);
        Commands::installValidation(&menu);
        controller = new RespondingController(window);
        document.addWindowController(controller);
        window->resize(300, 200);
        window->show();
        QApplication::setActiveWindow(window);
        edit->setFocus();
        QCoreApplication::processEvents();
        MainWindowTracker::sharedTracker().update();
    }
    // The controller's window is the QMainWindow built in the constructor and handed to the
    // controller when it was made.
    QWidget* window() const { return controller->window(); }

    QMenu menu{str("Commands")};
    Document document;
    RespondingEdit* edit;
    RespondingController* controller;
};

} // namespace

TEST(Commands, TheChainRunsFromTheFocusThroughTheControllerAndDocumentToTheApplication) {
    Fixture f;
    Recorder application;
    Commands::addApplicationResponder(&application);
    // The chain runs edit, controller, document and then the application responder last, so four
    // is the least size it can have.
    const QList<CommandResponder*> chain = Commands::responderChain(f.window(), f.window());
    ASSERT_GE(chain.size(), 4);
    EXPECT_EQ(chain[0], static_cast<CommandResponder*>(f.edit));
    EXPECT_EQ(chain[1], static_cast<CommandResponder*>(f.controller));
    EXPECT_EQ(chain[2], static_cast<CommandResponder*>(&f.document));
    EXPECT_EQ(chain.last(), &application);

    // The first that answers the action is its target.
    f.edit->answers = {str("cut:")};
    // Edit and controller both answer cut:, so the earlier edit wins; zoomIn: passes the edit and
    // lands on the controller; newTemplateDocument: falls through to the application; an
    // unanswered action yields null.
    f.controller->answers = {str("cut:"), str("zoomIn:")};
    application.answers = {str("newTemplateDocument:"), str("zoomIn:")};
    EXPECT_EQ(Commands::targetForAction(str("cut:")), static_cast<CommandResponder*>(f.edit));
    EXPECT_EQ(Commands::targetForAction(str("zoomIn:")),
              static_cast<CommandResponder*>(f.controller));
    EXPECT_EQ(Commands::targetForAction(str("newTemplateDocument:")), &application);
    EXPECT_EQ(Commands::targetForAction(str("nothing:")), nullptr);
    // Removed so that later tests, each with a fresh fixture, do not find this stack object in
    // their chain.
    Commands::removeApplicationResponder(&application);
}

TEST(Commands, OpeningAMenuEnablesItsItemsByTheirTargetsAnswer) {
    Fixture f;
    f.controller->answers = {str("zoomIn:"), str("zoomOut:")};
    // Only tag 1 validates. zoomIn: is answered and has tag 1, so it is enabled. zoomOut: is
    // answered but has tag 2, so it is disabled. nobodyAnswers: has tag 1 but no target, so it is
    // disabled. The plain action carries no command data and is left as it was.
    f.controller->enabledTags = {1};
    QAction* in = commandItem(f.menu, "zoomIn:", 1);
    QAction* out = commandItem(f.menu, "zoomOut:", 2);
    QAction* orphan = commandItem(f.menu, "nobodyAnswers:", 1);
    QAction* plain = f.menu.addAction(str("Not a command"));
    plain->setEnabled(true);

    // Emitting aboutToShow directly runs the validation installed on the menu without popping it
    // up.
    QMetaObject::invokeMethod(&f.menu, "aboutToShow");
    EXPECT_TRUE(in->isEnabled());
    EXPECT_FALSE(out->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(plain->isEnabled());

    in->trigger();
    EXPECT_EQ(f.controller->performed, QStringList(str("zoomIn:")));
    // Closed, the items are live again so that their shortcuts reach the check.
    QMetaObject::invokeMethod(&f.menu, "aboutToHide");
    EXPECT_TRUE(out->isEnabled());
}

TEST(Commands, AShortcutActsOnlyWhenItsItemValidatesAndCarriesItsModifiers) {
    Fixture f;
    f.controller->answers = {str("selectAll:")};
    // Tag 307 is not among enabledTags yet, so the first Ctrl+A reaches the check and is refused
    // even though the controller answers selectAll:.
    QAction* item = commandItem(f.menu, "selectAll:", 307, QKeySequence(Qt::CTRL | Qt::Key_A));
    item->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_A),
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A)});

    QTest::keyClick(f.window(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(f.controller->performed.isEmpty()); // tag 307 not enabled
    // The item itself stays enabled while the menu is closed; the refusal happens at the check,
    // not by disabling the item.
    EXPECT_TRUE(item->isEnabled());

    f.controller->enabledTags = {307};
    QTest::keyClick(f.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.window(), Qt::Key_A,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(f.controller->performed, QStringList({str("selectAll:"), str("selectAll:")}));
    // Ctrl arrives as CommandKeyMask, and Ctrl+Alt+Shift adds AlternateKeyMask and ShiftKeyMask,
    // as read from CurrentEvent while the action ran.
    EXPECT_EQ(f.controller->modifiers[0], uint32_t(CommandKeyMask));
    EXPECT_EQ(f.controller->modifiers[1],
              uint32_t(CommandKeyMask | AlternateKeyMask | ShiftKeyMask));
}

TEST(Commands, TheDocumentAnswersUndoAndRedoFromItsUndoManager) {
    Fixture f;
    QAction* undo = commandItem(f.menu, "undo:", 301);
    QAction* redo = commandItem(f.menu, "redo:", 302);
    int value = 0;
    UndoManager* manager = f.document.undoManager();
    QMetaObject::invokeMethod(&f.menu, "aboutToShow");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Each call registers an undo that restores the old value through set itself, so undoing
    // registers the reverse change. This is why redo is enabled afterwards, and why the lambda
    // captures set by reference.
    std::function<void(int)> set = [&](int v) {
        manager->registerUndo(&value, [&set, old = value] { set(old); });
        value = v;
    };
    set(1);
    manager->setActionName(str("Move & Turn"));
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(&f.menu, "aboutToShow");
    EXPECT_TRUE(undo->isEnabled());
    // One "&" goes, as it would otherwise mark a shortcut letter.
    EXPECT_EQ(undo->text(), str("Undo Move  Turn"));
    // Registering the change marks the document edited; undoing back to the start clears the mark
    // again.
    EXPECT_TRUE(f.document.isDocumentEdited());

    undo->trigger();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(f.document.isDocumentEdited());
    QMetaObject::invokeMethod(&f.menu, "aboutToShow");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

// A menu bar used from the keyboard takes the focus, as Qt's keyboard menu
// mode does (no title highlighted once the mode ends). Commands still start
// at the widget that had the keys; a key reaching the bar goes there, as do
// the keys once a menu of the bar closes; in a window without a focus
// widget, to the window itself.
TEST(Commands, AMenuBarGivesTheKeysBackToTheWindowsContent) {
    Fixture f;
    QMenuBar* bar = static_cast<QMainWindow*>(f.window())->menuBar();
    // Watching the bar makes keys it receives, and the closing of its menus, hand the focus back
    // to the window's content.
    MenuBarKeys::watch(*bar);
    // Gives the bar focus as keyboard menu mode does and reports whether it took it; each use is
    // asserted as a precondition.
    const auto barTakesKeys = [bar] {
        bar->setFocus(Qt::MenuBarFocusReason);
        QCoreApplication::processEvents();
        return bar->hasFocus();
    };
    // Emitting aboutToHide directly stands for a menu of the bar closing.
    const auto menuCloses = [&f] {
        QMetaObject::invokeMethod(&f.menu, "aboutToHide");
        QCoreApplication::processEvents();
    };

    ASSERT_TRUE(barTakesKeys());
    // While the bar holds focus, the chain still starts at the edit, the widget that had the keys.
    EXPECT_EQ(Commands::responderChain(f.window(), f.window()).first(),
              static_cast<CommandResponder*>(f.edit));
    // A plain key sent to the bar goes on to the edit, which takes the focus and types the letter.
    QTest::keyClick(bar, Qt::Key_E);
    EXPECT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->text(), str("e"));

    ASSERT_TRUE(barTakesKeys());
    menuCloses();
    EXPECT_TRUE(f.edit->hasFocus());

    // With no focus widget, the chain starts at the controller, and closing the menu leaves no
    // focus widget while the window stays active.
    f.edit->clearFocus();
    ASSERT_TRUE(barTakesKeys());
    EXPECT_EQ(Commands::responderChain(f.window(), f.window()).first(),
              static_cast<CommandResponder*>(f.controller));
    menuCloses();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), f.window());
}
