/*
 * Routes command items to responders. Each QAction carries an action name and a tag as dynamic
 * properties. targetForAction walks the chain built from the tracker's key and main windows, with
 * the application responders last, and returns the first one that answers. validateItem and
 * sendAction both ask that responder: validateItem also sets the item's enabled state, while
 * sendAction performs the action only when validation passes. Menus validate their items as they
 * open and re-enable them as they close, so a shortcut press is validated by the gate instead.
 */
#include "platform/ui/Commands.h"

#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcutEvent>
#include <QVariant>
#include <memory>

namespace {

// Dynamic property names on QAction; an unset tag reads as 0 and an unset action as an empty
// string.
constexpr char kTagProperty[] = "lumiskCommandTag";
constexpr char kActionProperty[] = "lumiskCommandAction";

// A function-local static, so the list exists before any responder registers, whatever the static
// initialisation order.
QList<CommandResponder*>& applicationResponders() {
    static QList<CommandResponder*> responders;
    return responders;
}

// The window itself at the end of its chain: a window that nothing else
// closes closes as its close box does.
class WindowResponder : public QObject, public CommandResponder {
public:
    static constexpr char kName[] = "lumiskWindowResponder";
    // Parented to the window, so it is deleted with it and findChild can find it again by name.
    explicit WindowResponder(QWidget& window) : QObject(&window), _window(window) {
        setObjectName(QString::fromLatin1(kName));
    }
    // Keeps at most one per window: reuses the named direct child, else makes one.
    static WindowResponder& of(QWidget& window) {
        auto* responder = window.findChild<WindowResponder*>(QString::fromLatin1(kName),
                                                             Qt::FindDirectChildrenOnly);
        return responder ? *responder : *new WindowResponder(window);
    }
    bool respondsToAction(const QString& action) const override {
        return action == QLatin1String(kPerformCloseAction);
    }
    void performAction(const QString&, QAction*) override { _window.close(); }

private:
    static constexpr char kPerformCloseAction[] = "performClose:";
    QWidget& _window;
};

// Duplicates are skipped, so an object reached twice keeps its first place in the chain.
void appendChainOf(QWidget* window, QList<CommandResponder*>& chain) {
    if (!window)
        return;
    auto append = [&chain](QObject* object) {
        if (auto* responder = dynamic_cast<CommandResponder*>(object);
            responder && !chain.contains(responder))
            chain.append(responder);
    };
    // When the focus widget lies in another window, or there is none, the walk starts at the
    // window itself.
    QWidget* focus = MenuBarKeys::keyWidget(*window);
    for (QWidget* widget = focus && focus->window() == window ? focus : window; widget;
         widget = widget->parentWidget()) {
        append(widget);
        // Stops at the window, so a parent window of a dialog or palette is not asked through this
        // walk.
        if (widget == window)
            break;
    }
    if (WindowController* controller = WindowController::forWindow(window)) {
        append(controller);
        append(controller->document());
    }
    // Palettes and dialogs leave closing to the window they serve.
    if (window->windowType() == Qt::Window)
        append(&WindowResponder::of(*window));
}

// Validates shortcuts before they act and lets them carry their modifiers as
// the current event.
class ShortcutGate : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns true for every Shortcut event on an action, so Qt never triggers the action itself.
    // sendAction runs in its place, whether it succeeds or not.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* item = qobject_cast<QAction*>(watched);
        if (!item || event->type() != QEvent::Shortcut)
            return QObject::eventFilter(watched, event);
        const QKeySequence& keys = static_cast<QShortcutEvent*>(event)->key();
        // Only the first key of a multi-key sequence supplies the modifiers; an empty sequence
        // gives none.
        const Qt::KeyboardModifiers modifiers =
            keys.isEmpty() ? Qt::KeyboardModifiers() : keys[0].keyboardModifiers();
        CurrentEvent::Scope current(CurrentEvent::modifierFlagsFromQt(modifiers));
        // sendAction validates without disabling the item, whose shortcut
        // must stay live for the next press.
        Commands::sendAction(item);
        return true;
    }
};

ShortcutGate& shortcutGate() {
    // The QPointer resets if qApp deletes the gate, so a later call makes a new one.
    static QPointer<ShortcutGate> gate;
    if (!gate)
        gate = new ShortcutGate(qApp);
    return *gate;
}

} // namespace

CommandResponder::~CommandResponder() {
    // Keeps the application list free of dangling pointers. Window chains are rebuilt on every
    // lookup and hold nothing to remove.
    applicationResponders().removeAll(this);
}

bool CommandResponder::validateMenuItem(QAction&) {
    return true;
}

namespace Commands {

void setItemTag(QAction* item, int tag) {
    if (item)
        item->setProperty(kTagProperty, tag);
}

int itemTag(const QAction* item) {
    return item ? item->property(kTagProperty).toInt() : 0;
}

void setItemAction(QAction* item, const QString& action) {
    if (item)
        item->setProperty(kActionProperty, action);
}

QString itemAction(const QAction* item) {
    return item ? item->property(kActionProperty).toString() : QString();
}

void addApplicationResponder(CommandResponder* responder) {
    if (responder && !applicationResponders().contains(responder))
        applicationResponders().append(responder);
}

void removeApplicationResponder(CommandResponder* responder) {
    applicationResponders().removeAll(responder);
}

QList<CommandResponder*> responderChain(QWidget* keyWindow, QWidget* mainWindow) {
    QList<CommandResponder*> chain;
    appendChainOf(keyWindow, chain);
    // When the key and main windows are the same, that chain is added once.
    if (mainWindow != keyWindow)
        appendChainOf(mainWindow, chain);
    for (CommandResponder* responder : applicationResponders())
        if (!chain.contains(responder))
            chain.append(responder);
    return chain;
}

CommandResponder* targetForAction(const QString& action) {
    if (action.isEmpty())
        return nullptr;
    MainWindowTracker& tracker = MainWindowTracker::sharedTracker();
    // Refreshes key and main first, since the tracker otherwise updates only on a queued call
    // after activation events.
    tracker.update();
    for (CommandResponder* responder : responderChain(tracker.keyWindow(), tracker.mainWindow()))
        if (responder->respondsToAction(action))
            return responder;
    return nullptr;
}

bool validateItem(QAction* item) {
    if (!item)
        return false;
    CommandResponder* target = targetForAction(itemAction(item));
    const bool valid = target && target->validateMenuItem(*item);
    // Sets the enabled state on every call, disabling the item when nothing answers its action.
    item->setEnabled(valid);
    return valid;
}

bool sendAction(QAction* item) {
    if (!item)
        return false;
    const QString action = itemAction(item);
    CommandResponder* target = targetForAction(action);
    // A refused or unanswered action returns false and leaves the item's enabled state alone.
    if (!target || !target->validateMenuItem(*item))
        return false;
    target->performAction(action, item);
    return true;
}

namespace {

QByteArray slotName(const QString& action) {
    // Only names ending in ':' map to slots: "flipImage:" gives "flipImage", while "zoom" gives an
    // empty name that hasActionSlot rejects.
    return action.endsWith(QLatin1Char(':')) ? action.chopped(1).toLatin1() : QByteArray();
}

bool hasActionSlot(const QObject* target, const QString& action) {
    const QByteArray name = slotName(action);
    // Matches the exact signature name(QAction*); a slot with other parameters does not count.
    return !name.isEmpty() && target->metaObject()->indexOfMethod(name + "(QAction*)") >= 0;
}

} // namespace

bool objectRespondsToAction(QObject* target, const QString& action) {
    if (!target || action.isEmpty())
        return false;
    // A CommandResponder that declines the action may still answer it by slot.
    if (auto* responder = dynamic_cast<CommandResponder*>(target))
        if (responder->respondsToAction(action))
            return true;
    return hasActionSlot(target, action);
}

bool sendActionToObject(QObject* target, const QString& action, QAction* sender) {
    if (!target || action.isEmpty())
        return false;
    if (auto* responder = dynamic_cast<CommandResponder*>(target)) {
        if (responder->respondsToAction(action)) {
            responder->performAction(action, sender);
            return true;
        }
    }
    if (!hasActionSlot(target, action))
        return false;
    // invokeMethod takes the bare slot name and returns false if the call cannot be made.
    return QMetaObject::invokeMethod(target, slotName(action).constData(), Q_ARG(QAction*, sender));
}

void connectItem(QAction* item) {
    if (!item)
        return;
    item->installEventFilter(&shortcutGate());
    // The item is the connection's context, so the connection ends when the item is deleted.
    QObject::connect(item, &QAction::triggered, item, [item] { sendAction(item); });
}

void installValidation(QMenu* menu) {
    if (!menu)
        return;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Items without an action name are not command items and keep their state.
        for (QAction* item : menu->actions())
            if (!itemAction(item).isEmpty())
                validateItem(item);
    });
    // A closed menu keeps its items enabled, so that their shortcuts reach the
    // gate, which validates them when they are pressed.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        // Re-enables every command item, including ones nothing answers; the gate refuses those
        // when pressed.
        for (QAction* item : menu->actions())
            if (!itemAction(item).isEmpty())
                item->setEnabled(true);
    });
}

} // namespace Commands
