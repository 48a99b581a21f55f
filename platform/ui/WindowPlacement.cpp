#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The window manager's frame of a window it has framed; none before.
QMargins ownFrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

// The frame a window not framed yet was placed with, kept so that the window
// has the same frame until the window manager gives it its own: left, top,
// right, bottom.
constexpr char kAssumedMarginsProperty[] = "lumiskAssumedFrameMargins";

void assumeMargins(QWidget& window, const QMargins& margins) {
    window.setProperty(kAssumedMarginsProperty, QVariantList{margins.left(), margins.top(),
                                                             margins.right(), margins.bottom()});
}

std::optional<QMargins> assumedMargins(const QWidget& window) {
    const QVariantList sides = window.property(kAssumedMarginsProperty).toList();
    if (sides.size() != 4)
        return std::nullopt;
    return QMargins(sides[0].toInt(), sides[1].toInt(), sides[2].toInt(), sides[3].toInt());
}

// Whether a window manager frames the window at all.
bool getsFrame(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
           !(window.windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint));
}

// What a placement asks for: the top-left corner of the frame, of the
// window's own area (a kept geometry), or the frame for the size it has.
struct Wanted {
    QPoint point;
    bool ownArea = false;
    WindowPlacement::FrameShape forSize;

    QRect frame(const QMargins& margins, const QSize& size) const {
        const QSize frameSize = size.grownBy(margins);
        if (forSize)
            return forSize(frameSize);
        return {ownArea ? point - QPoint(margins.left(), margins.top()) : point, frameSize};
    }
};

// The frame a placement gives the window.
QRect placedFrame(const QWidget& window, const QMargins& margins, const Wanted& wanted) {
    QRect frame = wanted.frame(margins, window.size());
    frame.setSize(frame.size().expandedTo(window.minimumSize().grownBy(margins)));
    return WindowPlacement::withinArea(frame, WindowPlacement::availableArea(frame.topLeft()));
}

// Where the window went.
QPoint place(QWidget& window, const QMargins& margins, const Wanted& wanted) {
    window.setGeometry(placedFrame(window, margins, wanted).marginsRemoved(margins));
    return window.geometry().topLeft();
}

// Places a window placed before the window manager framed it again once its
// frame is known, where a frame unlike the others' would have put it
// elsewhere. Done once the window manager has shown the window, framed or not
// (a window manager that frames nothing). Until then the window manager's own
// moves (a window it puts on the screen as it frames it) don't count; a window
// the program moves elsewhere meanwhile is left where it was put.
class FramePlacer : public QObject {
public:
    static constexpr char kName[] = "lumiskFramePlacer";

    FramePlacer(QWidget& window, const Wanted& wanted, const QPoint& placedAt)
        : QObject(&window), _window(&window), _wanted(wanted), _placedAt(placedAt) {
        setObjectName(QString::fromLatin1(kName));
        window.installEventFilter(this);
    }
    void setWanted(const Wanted& wanted, const QPoint& placedAt) {
        _wanted = wanted;
        _placedAt = placedAt;
    }
    // The frame the window will have, framed as the margins say.
    QRect frame(const QMargins& margins) const { return placedFrame(*_window, margins, _wanted); }

    static FramePlacer* of(const QWidget& window) {
        return window.findChild<FramePlacer*>(QString::fromLatin1(kName),
                                              Qt::FindDirectChildrenOnly);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::UpdateRequest:
        case QEvent::Paint: {
            const bool movedByProgram = event->type() == QEvent::Move && !event->spontaneous() &&
                                        _window->geometry().topLeft() != _placedAt;
            const QWindow* handle = _window->windowHandle();
            if (!movedByProgram && !(handle && handle->isExposed()))
                break;
            _window->removeEventFilter(this);
            setObjectName(QString());
            deleteLater();
            if (!movedByProgram)
                place(*_window, ownFrameMargins(*_window), _wanted);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
    Wanted _wanted;
    QPoint _placedAt;
};

// Runs a function from the event loop once the window manager has shown the
// window.
class ShownOnScreen : public QObject {
public:
    ShownOnScreen(QWidget& window, std::function<void()> then)
        : QObject(&window), _window(&window), _then(std::move(then)) {
        window.winId();
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            // After the window has taken the exposure in.
            QMetaObject::invokeMethod(_window, std::exchange(_then, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* _window;
    std::function<void()> _then;
};

bool shownOnScreen(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed();
}

// Windows that the window manager places and Qt does not.
bool keptOnScreen(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
           type != Qt::ForeignWindow &&
           !(window.windowState() &
             (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Makes the window smaller, and moves it, until its frame lies within the
// available area of its screen. Qt sends a shown window's new size with the
// place the window manager last reported, so a resize made before the window
// manager answered a move may have put the window back where it was: either
// place counts, and the place asked for is sent whole.
void fitOnScreen(QWidget& window) {
    const QMargins margins = WindowPlacement::frameMargins(window);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect area = WindowPlacement::availableArea(frame.center());
    if (!area.isValid())
        return;
    QWindow* handle = window.windowHandle();
    const QRect sent = handle && WindowPlacement::programPlacesWindows()
                           ? QRect(handle->position(), window.size()).marginsAdded(margins)
                           : frame;
    if (area.contains(frame) && area.contains(sent))
        return;
    const QSize size =
        window.size().boundedTo(area.size().shrunkBy(margins)).expandedTo(window.minimumSize());
    const QRect fitted =
        WindowPlacement::withinArea(QRect(frame.topLeft(), size.grownBy(margins)), area)
            .marginsRemoved(margins);
    window.setGeometry(fitted);
    if (sent != frame)
        handle->setGeometry(fitted);
}

// Learns the room a compositor gives a window, where the program cannot see
// it: a Wayland compositor keeps its panels to itself, and Qt reports the
// whole output as available. A maximized window is given just that room, so
// the probe asks to be one and takes the size it is given; it never draws,
// so the compositor never shows it.
class RoomProbe : public QWindow {
public:
    RoomProbe(QScreen* screen, std::function<void(const QSize&)> given) : _given(std::move(given)) {
        setScreen(screen);
        setFlags(Qt::FramelessWindowHint);
        showMaximized();
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (!isExposed() || !(windowState() & Qt::WindowMaximized) || !_given)
            return;
        std::exchange(_given, {})(size());
        deleteLater();
    }

private:
    std::function<void(const QSize&)> _given;
};

// Fits each window of the application once it is shown on the screen, and
// after the program resized it while shown; once per turn of the event loop.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QObject* parent) : QObject(parent) {
        if (WindowPlacement::programPlacesWindows())
            return;
        const auto probe = [this] {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (_probe || !screen)
                return;
            _probe = new RoomProbe(screen, [this, screen](const QSize& room) {
                _roomScreen = screen;
                _givenRoom = room;
                fitAll();
            });
        };
        // Again whenever the screens change, and the compositor's panels with them.
        const auto follow = [this, probe](QScreen* screen) {
            if (!screen)
                return;
            connect(screen, &QScreen::geometryChanged, this, probe);
            connect(screen, &QScreen::availableGeometryChanged, this, probe);
            probe();
        };
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, follow);
        follow(QGuiApplication::primaryScreen());
    }

    // The room the compositor gives a window on the screen, where it was learnt.
    QSize givenRoom(const QScreen* screen) const {
        return screen == _roomScreen ? _givenRoom : QSize();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!keptOnScreen(*window) || window->property(kFitPending).toBool())
            return false;
        if (type == QEvent::Show) {
            window->setProperty(kFitPending, true);
            WindowPlacement::whenShownOnScreen(*window, [window] { fit(*window); });
        } else if (!event->spontaneous() && shownOnScreen(*window)) {
            window->setProperty(kFitPending, true);
            QMetaObject::invokeMethod(
                window, [window] { fit(*window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr char kFitPending[] = "lumiskFitOnScreenPending";

    static void fit(QWidget& window) {
        window.setProperty(kFitPending, QVariant());
        if (keptOnScreen(window))
            fitOnScreen(window);
    }

    static void fitAll() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (shownOnScreen(*window) && keptOnScreen(*window))
                fitOnScreen(*window);
    }

    QPointer<RoomProbe> _probe;
    QPointer<QScreen> _roomScreen;
    QSize _givenRoom;
};

QPointer<ScreenKeeper>& screenKeeper() {
    static QPointer<ScreenKeeper> keeper;
    return keeper;
}

void placeAndFollow(QWidget& window, const Wanted& wanted) {
    const QMargins margins = WindowPlacement::frameMargins(window);
    const QPoint placedAt = place(window, margins, wanted);
    const QWindow* handle = window.windowHandle();
    if (!ownFrameMargins(window).isNull() && handle->isExposed())
        return;
    assumeMargins(window, margins);
    if (FramePlacer* placer = FramePlacer::of(window))
        placer->setWanted(wanted, placedAt);
    else
        new FramePlacer(window, wanted, placedAt);
}

} // namespace

namespace WindowPlacement {

QMargins frameMargins(const QWidget& window) {
    if (!getsFrame(window))
        return {};
    if (const QMargins own = ownFrameMargins(window); !own.isNull())
        return own;
    // Not framed yet: as the window manager frames the application's other
    // windows, those of the same kind first; as the window was placed with
    // when none is framed now.
    QMargins other;
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == &window || !shown->isVisible())
            continue;
        const QMargins margins = ownFrameMargins(*shown);
        if (margins.isNull())
            continue;
        if (shown->windowType() == window.windowType())
            return margins;
        if (other.isNull())
            other = margins;
    }
    if (!other.isNull())
        return other;
    return assumedMargins(window).value_or(QMargins());
}

QRect frameGeometry(const QWidget& window) {
    const QMargins margins = frameMargins(window);
    if (const FramePlacer* placer = FramePlacer::of(window))
        return placer->frame(margins);
    return window.geometry().marginsAdded(margins);
}

QRect withinArea(QRect frame, const QRect& area) {
    if (!area.isValid())
        return frame;
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

bool programPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

QRect availableArea(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect area = screen->availableGeometry();
    if (const ScreenKeeper* keeper = screenKeeper(); keeper && keeper->givenRoom(screen).isValid())
        area.setSize(area.size().boundedTo(keeper->givenRoom(screen)));
    return area;
}

void takeShownSize(QWidget& window) {
    if (window.isVisible())
        return;
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
}

void moveFrameTo(QWidget& window, const QPoint& frameTopLeft) {
    placeAndFollow(window, {frameTopLeft, false, {}});
}

void moveFrameTo(QWidget& window, const FramePlace& place) {
    placeAndFollow(window, {{}, false, [place](const QSize& frameSize) {
                                return QRect(place(frameSize), frameSize);
                            }});
}

void setFrame(QWidget& window, const FrameShape& shape) {
    placeAndFollow(window, {{}, false, shape});
}

FramePlace centredIn(const QRect& area) {
    return [area](const QSize& frameSize) {
        QRect frame(QPoint(), frameSize);
        frame.moveCenter(area.center());
        return frame.topLeft();
    };
}

void moveFrameToFitting(QWidget& window, const QPoint& frameTopLeft) {
    const QRect area = availableArea(frameTopLeft);
    if (area.isValid()) {
        // Where the compositor places the window, anywhere in the area.
        const QPoint from = programPlacesWindows() ? frameTopLeft : area.topLeft();
        const QSize room = QSize(area.right() + 1 - from.x(), area.bottom() + 1 - from.y())
                               .shrunkBy(frameMargins(window));
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    }
    moveFrameTo(window, frameTopLeft);
}

void setGeometryOnScreen(QWidget& window, const QRect& geometry) {
    const QSize room = availableArea(geometry.topLeft()).size().shrunkBy(frameMargins(window));
    window.resize(room.isValid() ? geometry.size().boundedTo(room) : geometry.size());
    placeAndFollow(window, {geometry.topLeft(), true, {}});
}

bool comesForwardOnlyShownAnew(const QWidget& window) {
    if (programPlacesWindows() || !window.isVisible() || window.isActiveWindow())
        return false;
    const QList<QWidget*> own = window.findChildren<QWidget*>();
    return std::none_of(own.begin(), own.end(),
                        [](const QWidget* w) { return w->isWindow() && w->isVisible(); });
}

void whenShownOnScreen(QWidget& window, std::function<void()> then) {
    if (shownOnScreen(window))
        then();
    else
        new ShownOnScreen(window, std::move(then));
}

void keepWindowsOnScreen() {
    QPointer<ScreenKeeper>& keeper = screenKeeper();
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

} // namespace WindowPlacement
