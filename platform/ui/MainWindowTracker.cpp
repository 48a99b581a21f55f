/*
 * Keeps the key and main windows in step with QApplication::activeWindow and posts a become or
 * resign notification for each change. An application-wide event filter watches activation, hide,
 * close and state events of top-level widgets and queues a single update per burst. update first
 * drops a main window that can no longer be main, then takes the active window as main if it
 * qualifies, and always as key.
 */
#include "platform/ui/MainWindowTracker.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QEvent>

namespace {
void post(const char* name, const QObject* window) {
    NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(name),
                                                             Notification::Sender(window));
}
} // namespace

MainWindowTracker& MainWindowTracker::sharedTracker() {
    static MainWindowTracker* tracker = nullptr;
    if (!tracker) {
        tracker = new MainWindowTracker;
        // Resets the pointer as well, so a call after a new application object exists makes a new
        // tracker.
        qAddPostRoutine([] {
            delete tracker;
            tracker = nullptr;
        });
    }
    return *tracker;
}

MainWindowTracker::MainWindowTracker() {
    qApp->installEventFilter(this);
    // Takes the current state at once rather than waiting for the first activation event.
    update();
}

bool MainWindowTracker::canBecomeMainWindow(const QWidget* window) {
    return window && window->isWindow() && window->windowType() == Qt::Window &&
           window->isVisible();
}

void MainWindowTracker::update() {
    // Cleared first, so an event raised during the notifications below can schedule another look.
    _updateScheduled = false;
    QWidget* active = QApplication::activeWindow();
    // A hidden main window resigns even when the active window cannot replace it, such as a
    // palette.
    if (_main && !canBecomeMainWindow(_main))
        setMain(nullptr);
    if (canBecomeMainWindow(active))
        setMain(active);
    setKey(active);
}

void MainWindowTracker::setKey(QWidget* window) {
    if (window == _key)
        return;
    if (QWidget* old = _key) {
        // Disconnected first, so a later deletion of the old window posts no second resign.
        disconnect(_keyGone);
        // Cleared before posting, so observers asking keyWindow during the resign see none.
        _key = nullptr;
        post(kWindowDidResignKeyNotification, old);
    }
    _key = window;
    if (window) {
        // A window deleted while key resigns as it goes; observers compare addresses only.
        _keyGone = connect(window, &QObject::destroyed, this,
                           [](QObject* gone) { post(kWindowDidResignKeyNotification, gone); });
        post(kWindowDidBecomeKeyNotification, window);
    }
}

void MainWindowTracker::setMain(QWidget* window) {
    if (window == _main)
        return;
    if (QWidget* old = _main) {
        disconnect(_mainGone);
        _main = nullptr;
        post(kWindowDidResignMainNotification, old);
    }
    _main = window;
    if (window) {
        _mainGone = connect(window, &QObject::destroyed, this,
                            [](QObject* gone) { post(kWindowDidResignMainNotification, gone); });
        post(kWindowDidBecomeMainNotification, window);
    }
}

bool MainWindowTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // Emitted synchronously from the filter, before the Show event reaches the window.
        if (watched->isWidgetType() && canBecomeMainWindow(static_cast<QWidget*>(watched)))
            Q_EMIT windowShowing(static_cast<QWidget*>(watched));
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::ApplicationStateChange:
        // Activation reaches every widget of a window; one look after the
        // events of this change is enough.
        if (watched->isWidgetType() && !static_cast<QWidget*>(watched)->isWindow())
            break;
        // Several events from one activation change collapse into one queued update.
        if (!_updateScheduled) {
            _updateScheduled = true;
            QMetaObject::invokeMethod(this, &MainWindowTracker::update, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // Never consumes the event.
    return QObject::eventFilter(watched, event);
}
