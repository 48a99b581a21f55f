#include "platform/ui/MenuBarKeys.h"

#include <QActionEvent>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <utility>

namespace {

// Watches one bar: who had the keys before it, and when it is done.
class BarWatch : public QObject {
public:
    static constexpr char kName[] = "lumiskMenuBarKeys";

    explicit BarWatch(QMenuBar& bar) : QObject(&bar), _bar(bar) {
        setObjectName(QString::fromLatin1(kName));
        bar.installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &BarWatch::focusChanged);
        for (QAction* title : bar.actions())
            followMenu(title->menu());
    }

    static BarWatch* of(const QMenuBar& bar) {
        return bar.findChild<BarWatch*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    }

    // The widget the keys go back to; null for the window itself.
    QWidget* previous() const {
        return _previous && _previous->window() == _bar.window() && _previous->isVisible()
                   ? _previous.data()
                   : nullptr;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ActionAdded:
            followMenu(static_cast<QActionEvent*>(event)->action()->menu());
            break;
        case QEvent::FocusIn:
            _takingKeys = static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason;
            break;
        case QEvent::KeyPress:
            // A bar in keyboard menu mode has a title highlighted; any other
            // key is the window's.
            if (_bar.activeAction() || QApplication::activePopupWidget())
                break;
            giveBack();
            if (QWidget* receiver =
                    QApplication::focusWidget() ? QApplication::focusWidget() : _bar.window();
                receiver != &_bar) {
                QCoreApplication::sendEvent(receiver, event);
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void followMenu(QMenu* menu) {
        if (menu)
            connect(menu, &QMenu::aboutToHide, this, &BarWatch::menuClosing, Qt::UniqueConnection);
    }

    void focusChanged(QWidget* old, QWidget* now) {
        if (now && now != &_bar && now->window() == _bar.window()) {
            _previous = now;
        } else if (now == &_bar && std::exchange(_takingKeys, false)) {
            // From a popup (a menu of the bar) nothing is learnt.
            if (!old)
                _previous = nullptr;
            else if (old->window() == _bar.window())
                _previous = old;
        }
    }

    void menuClosing() {
        // Once the closing has run its course: a chosen item acted, or the
        // next menu (Left, Right) opened.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_bar.hasFocus() && !QApplication::activePopupWidget())
                    giveBack();
            },
            Qt::QueuedConnection);
    }

    void giveBack() {
        if (QWidget* to = previous(); to && to->isEnabled())
            to->setFocus(Qt::MenuBarFocusReason);
        else
            _bar.clearFocus();
    }

    QMenuBar& _bar;
    QPointer<QWidget> _previous;
    bool _takingKeys = false;
};

} // namespace

namespace MenuBarKeys {

void watch(QMenuBar& bar) {
    if (!BarWatch::of(bar))
        new BarWatch(bar);
}

QWidget* keyWidget(const QWidget& window) {
    QWidget* focus = window.focusWidget();
    const auto* bar = qobject_cast<const QMenuBar*>(focus);
    if (!bar)
        return focus;
    const BarWatch* watch = BarWatch::of(*bar);
    return watch ? watch->previous() : nullptr;
}

} // namespace MenuBarKeys
