/*
 * Owns one palette tool window that follows whichever main window shows a document it serves. It
 * shows when such a window becomes main and the user has activated it, hides when that window
 * resigns, hides and comes back with the application where the program places windows itself, and
 * saves its frame under an autosave key. Main-window changes arrive as NotificationCenter
 * notifications and from MainWindowTracker. documentOfWindow decides which windows are served, and
 * as defined here it answers null for every window. observeMainWindows must be called to start
 * following; activate places the window once before its first show.
 */
#include "platform/ui/PaletteController.h"

#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/UserDefaults.h"

#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ToolWindow.h"
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

class PaletteController::Window : public QWidget, public CommandResponder {
public:
    // Top-level with no parent: its lifetime is the controller's unique_ptr, not another window's.
    explicit Window(std::function<void()> willClose)
        : QWidget(nullptr, Qt::Tool), _willClose(std::move(willClose)) {
        // A palette serves the main window: showing it takes no activation from it.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // Set by setFrameAutosaveName; called only while visible, so moves before the first show save
    // nothing.
    std::function<void()> didMove;
    bool closedByKeyboard = false;

    // The close command is claimed only when keyboard closing is on; otherwise it goes to other
    // responders.
    bool respondsToAction(const QString& action) const override {
        return closedByKeyboard && action == QLatin1String("performClose:");
    }
    void performAction(const QString&, QAction*) override { close(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only an Escape that nothing inside the window took.
        if (closedByKeyboard && event->key() == Qt::Key_Escape &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (didMove && isVisible())
            didMove();
    }
    void closeEvent(QCloseEvent* event) override {
        // Clears the controller's activation before the close proceeds, so later main-window
        // changes do not bring the palette back.
        _willClose();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> _willClose;
};

namespace {

QWidget* widgetOf(const void* window) {
    // The notification's object must be a QObject or null; anything that is not a widget gives
    // null.
    return qobject_cast<QWidget*>(const_cast<QObject*>(static_cast<const QObject*>(window)));
}

// Calls back once as the window hides, the window still there.
class HideWatch : public QObject {
public:
    // Parented to `owner`, so it is deleted with the palette window at the latest; the window is a
    // QPointer, so the destructor skips removing the filter from a window already gone.
    HideWatch(QWidget& window, QObject* owner, std::function<void(QWidget&)> hidden)
        : QObject(owner), _window(&window), _hidden(std::move(hidden)) {
        window.installEventFilter(this);
    }
    ~HideWatch() override {
        if (_window)
            _window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Hide && _hidden) {
            QWidget& window = *_window;
            // The callback is cleared first, so a second Hide arriving before deleteLater takes
            // effect does nothing; deleteLater rather than delete because this runs inside the
            // filter.
            const auto hidden = std::exchange(_hidden, {});
            deleteLater();
            hidden(window);
        }
        // Never consumes the event: the window hides as usual.
        return false;
    }

private:
    QPointer<QWidget> _window;
    std::function<void(QWidget&)> _hidden;
};

} // namespace

PaletteController::PaletteController(const QString& name, const QSize& size)
    : _window(std::make_unique<Window>([this] { windowWillClose(); })) {
    _window->setObjectName(name);
    _window->resize(size);
    // The connection's context is the palette window, so it ends when the window is discarded.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, _window.get(),
                     [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    // Observed with `this` as key, which the destructor uses to remove it.
    NotificationCenter::defaultCenter().addObserver(
        static_cast<const void*>(this), QString::fromLatin1(kResetAllPalettesNotification), nullptr,
        [this](const Notification& notification) { resetPosition(notification); });
}

PaletteController::~PaletteController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

void PaletteController::discardWindow() {
    if (!_window)
        return;
    // Fields losing focus as the window goes would report an edit to a palette
    // on its way out.
    for (QWidget* field : _window->findChildren<QWidget*>())
        field->blockSignals(true);
    _window.reset();
}

void PaletteController::observeMainWindows() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* self = this;
    const QString becameMain = QString::fromLatin1(kWindowDidBecomeMainNotification);
    center.addObserver(self, becameMain, nullptr, [this](const Notification& n) {
        // A served window becoming main ends any kept watch; deleting a null _kept does nothing.
        if (documentOfWindow(n.object()))
            delete _kept;
        mainWindowChanged(n);
    });
    center.addObserver(self, QString::fromLatin1(kWindowDidResignMainNotification), nullptr,
                       [this](const Notification& n) {
                           QWidget* window = widgetOf(n.object());
                           // Where the window manager places windows, a served window that resigns
                           // main while still visible keeps the palette until it hides; elsewhere
                           // the palette resigns at once.
                           if (!WindowPlacement::programPlacesWindows() && window &&
                               window->isVisible() && documentOfWindow(n.object()))
                               keepServing(*window);
                           else
                               mainWindowResigned(n);
                       });
    MainWindowTracker& tracker = MainWindowTracker::sharedTracker();
    // Only where the window manager places windows: a served window shown again brings the palette
    // back.
    if (!WindowPlacement::programPlacesWindows())
        QObject::connect(&tracker, &MainWindowTracker::windowShowing, _window.get(),
                         [this](QWidget* window) { windowShowing(*window); });
    // Adopts the current main window at once, as if it had just become main, so a palette created
    // late still follows it.
    if (QWidget* main = tracker.mainWindow())
        mainWindowChanged(
            Notification(becameMain, Notification::Sender(static_cast<const QObject*>(main))));
}

void PaletteController::keepServing(QWidget& window) {
    // At most one watch at a time; a new one replaces the previous.
    delete _kept;
    // Resigns once the window goes; until then it is served as it was.
    _kept = new HideWatch(window, _window.get(), [this](QWidget& gone) {
        mainWindowResigned(Notification(QString::fromLatin1(kWindowDidResignMainNotification),
                                        Notification::Sender(static_cast<const QObject*>(&gone))));
    });
}

void PaletteController::windowShowing(QWidget& window) {
    // Acts only for a palette the user activated and that is hidden, and only for a served window.
    if (!_activated || _window->isVisible() ||
        !documentOfWindow(static_cast<const QObject*>(&window)))
        return;
    mainWindowChanged(Notification(QString::fromLatin1(kWindowDidBecomeMainNotification),
                                   Notification::Sender(static_cast<const QObject*>(&window))));
}

QRect PaletteController::mainScreenVisibleFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // An empty rectangle when there is no primary screen.
    return screen ? screen->availableGeometry() : QRect();
}

QRect PaletteController::mainScreenFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void PaletteController::placeAtDefaultOrigin() {
    // The origin is computed from the frame size moveFrameTo passes, within the primary screen's
    // available area.
    WindowPlacement::moveFrameTo(*_window, [this](const QSize& frameSize) {
        return defaultOrigin(mainScreenVisibleFrame(), frameSize);
    });
    _placed = true;
    _placedFromKeptFrame = false;
    // Marks the frame as placed and not kept, then saves it, since no move event saves it while
    // the window is hidden.
    saveFrame();
}

QList<QRect> PaletteController::servedWindowFrames() const {
    QList<QRect> frames;
    // Empty where the window manager places windows; otherwise the frames of visible,
    // non-minimised top-level windows that show a served document.
    if (!WindowPlacement::programPlacesWindows())
        return frames;
    for (const QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && !shown->isMinimized() &&
            documentOfWindow(static_cast<const QObject*>(shown)))
            frames.append(WindowPlacement::frameGeometry(*shown));
    return frames;
}

// Defaults as defined here: a saved frame restores only the position, the palette is shown in
// front, and it takes no keys.
bool PaletteController::keepsFrameSize() const {
    return false;
}

bool PaletteController::comesInFront() const {
    return true;
}

bool PaletteController::takesKeys() const {
    return false;
}

void PaletteController::setFrameAutosaveName(const QString& key) {
    _frameAutosaveName = key;
    // An empty key turns off saving on moves as well as saveFrame itself.
    _window->didMove = key.isEmpty() ? std::function<void()>() : [this] { saveFrame(); };
}

void PaletteController::saveFrame() {
    if (_frameAutosaveName.isEmpty())
        return;
    const QRect frame = WindowPlacement::frameGeometry(*_window);
    // Stored as "x y width height": a frame at 100,50 sized 200 by 300 gives "100 50 200 300".
    UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("%1 %2 %3 %4")
                                                             .arg(frame.x())
                                                             .arg(frame.y())
                                                             .arg(frame.width())
                                                             .arg(frame.height()),
                                                         _frameAutosaveName);
}

bool PaletteController::placeAtSavedFrame() {
    if (_frameAutosaveName.isEmpty())
        return false;
    const QStringList parts =
        UserDefaults::standardUserDefaults().stringForKey(_frameAutosaveName).split(u' ');
    // Any other count of space-separated parts, none included, falls back to the default origin
    // through placeOnce.
    if (parts.size() != 4)
        return false;
    bool ok[4] = {};
    const QRect frame(parts.at(0).toInt(&ok[0]), parts.at(1).toInt(&ok[1]),
                      parts.at(2).toInt(&ok[2]), parts.at(3).toInt(&ok[3]));
    if (!ok[0] || !ok[1])
        return false;
    // The size is used only when this controller keeps it and both numbers parsed to a non-empty
    // size; "100 50 abc 300" only moves the frame to 100,50.
    if (keepsFrameSize() && ok[2] && ok[3] && !frame.isEmpty())
        WindowPlacement::setFrame(*_window, [frame](const QSize&) { return frame; });
    else
        WindowPlacement::moveFrameTo(*_window, frame.topLeft());
    _placed = true;
    _placedFromKeptFrame = true;
    return true;
}

void PaletteController::placeOnce() {
    // Only the first call places the window: a saved frame first, else the default origin.
    if (!_placed && !placeAtSavedFrame())
        placeAtDefaultOrigin();
}

void PaletteController::activate() {
    // Placed before it first shows: a window manager places a window that
    // appears without a place of its own, and may keep it there.
    if (!_placed)
        WindowPlacement::takeShownSize(*_window);
    placeOnce();
    // Shown only while following a document; _activated is set even when not shown, so the next
    // served main window brings the palette up.
    if (canShow())
        showToolWindow(*_window, _followedWindow,
                       takesKeys()      ? ToolWindowShown::TakingKeys
                       : comesInFront() ? ToolWindowShown::InFront
                                        : ToolWindowShown::WhereStacked);
    _activated = true;
}

void PaletteController::orderFront() {
    // Where a window comes forward only when shown anew, it is hidden first so activate shows it
    // again.
    if (WindowPlacement::comesForwardOnlyShownAnew(*_window))
        _window->hide();
    activate();
}

void PaletteController::hide() {
    _window->hide();
}

bool PaletteController::isActivated() const {
    return _activated;
}

void PaletteController::resetPosition(const Notification&) {
    placeAtDefaultOrigin();
}

void PaletteController::mainWindowChanged(const Notification& notification) {
    const void* document = documentOfWindow(notification.object());
    // Windows showing no served document leave the followed window as it was.
    if (!document)
        return;
    _followedDocument = document;
    _followedWindow = qobject_cast<QWidget*>(
        const_cast<QObject*>(static_cast<const QObject*>(notification.object())));
    // Following a new window never shows a palette the user has not activated.
    if (_activated)
        activate();
}

void PaletteController::mainWindowResigned(const Notification& notification) {
    if (!documentOfWindow(notification.object()))
        return;
    // Hides without clearing _activated, so the next served main window brings the palette back.
    delete _kept;
    _followedDocument = nullptr;
    _followedWindow = nullptr;
    if (_activated)
        hide();
}

void PaletteController::applicationStateChanged(Qt::ApplicationState state) {
    // A Wayland compositor keeps a palette by the window it serves, not over
    // other applications; shown again, it would be placed anew, and take the
    // activation from the window the user came back to.
    if (!WindowPlacement::programPlacesWindows())
        return;
    if (state == Qt::ApplicationActive) {
        // Not over a window that is iconified meanwhile.
        if (std::exchange(_hiddenWithApplication, false) && _activated && canShow() &&
            !(_followedWindow && _followedWindow->isMinimized())) {
            showToolWindow(*_window, _followedWindow, ToolWindowShown::WhereStacked);
            // Shown again, the palette comes in front of everything; the
            // window the user came back to by clicking it belongs there. That
            // window is known once the activation has been handled.
            QTimer::singleShot(0, _window.get(), [palette = _window.get()] {
                if (QWidget* active = QApplication::activeWindow(); active && active != palette)
                    active->raise();
            });
        }
    } else if (_window->isVisible()) {
        _hiddenWithApplication = true;
        _window->hide();
    }
}

void PaletteController::close() {
    _window->close();
    // A window whose native window is gone gets no close event; the user's
    // wish to close it holds all the same.
    if (_activated)
        windowWillClose();
}

void PaletteController::setClosedByKeyboard(bool flag) {
    _window->closedByKeyboard = flag;
}

QWidget* PaletteController::window() const {
    return _window.get();
}

bool PaletteController::canShow() const {
    // Showing needs a followed document.
    return _followedDocument != nullptr;
}

const void* PaletteController::documentOfWindow(const void*) const {
    return nullptr;
}

bool PaletteController::servesMainWindow() const {
    const QWidget* main = MainWindowTracker::sharedTracker().mainWindow();
    // False when there is no main window, or when it shows no served document.
    return main && documentOfWindow(static_cast<const QObject*>(main));
}

void PaletteController::windowWillClose() {
    // Only clears activation; the window stays as it is and can be activated again.
    _activated = false;
}
