#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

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

// What a placement asks for: the top-left corner of the frame, or of the
// window's own area (a kept geometry).
struct Wanted {
    QPoint point;
    bool ownArea = false;

    QPoint frameTopLeft(const QMargins& margins) const {
        return ownArea ? point - QPoint(margins.left(), margins.top()) : point;
    }
};

// Where the window went.
QPoint place(QWidget& window, const QMargins& margins, const Wanted& wanted) {
    const QPoint topLeft = wanted.frameTopLeft(margins);
    const QRect frame = WindowPlacement::withinArea(QRect(topLeft, window.size().grownBy(margins)),
                                                    WindowPlacement::availableArea(topLeft));
    window.setGeometry(frame.marginsRemoved(margins));
    return window.geometry().topLeft();
}

// Places a window placed before the window manager framed it again once its
// frame is known, where a frame unlike the others' would have put it
// elsewhere. Done once the frame is known, or when the window is on the
// screen without one (a window manager that frames nothing); a window moved
// by anyone else meanwhile is left where it was put.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::UpdateRequest:
        case QEvent::Paint: {
            const bool movedElsewhere = _window->geometry().topLeft() != _placedAt;
            const QMargins margins = ownFrameMargins(*_window);
            const QWindow* handle = _window->windowHandle();
            if (!movedElsewhere && margins.isNull() && !(handle && handle->isExposed()))
                break;
            _window->removeEventFilter(this);
            setObjectName(QString());
            deleteLater();
            if (!movedElsewhere)
                place(*_window, margins, _wanted);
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

void placeAndFollow(QWidget& window, const Wanted& wanted) {
    const QMargins margins = WindowPlacement::frameMargins(window);
    const QPoint placedAt = place(window, margins, wanted);
    const QWindow* handle = window.windowHandle();
    if (!ownFrameMargins(window).isNull() && handle->isExposed())
        return;
    assumeMargins(window, margins);
    if (auto* placer = window.findChild<FramePlacer*>(QString::fromLatin1(FramePlacer::kName),
                                                      Qt::FindDirectChildrenOnly))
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
    if (const std::optional<QMargins> assumed = assumedMargins(window))
        return *assumed;
    // Not framed yet: as the window manager frames the application's other
    // windows, those of the same kind first.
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
    return other;
}

QRect frameGeometry(const QWidget& window) {
    return window.geometry().marginsAdded(frameMargins(window));
}

QRect withinArea(QRect frame, const QRect& area) {
    if (!area.isValid())
        return frame;
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

QRect availableArea(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveFrameTo(QWidget& window, const QPoint& frameTopLeft) {
    placeAndFollow(window, {frameTopLeft, false});
}

void moveFrameToFitting(QWidget& window, const QPoint& frameTopLeft) {
    const QRect area = availableArea(frameTopLeft);
    if (area.isValid()) {
        const QSize room =
            QSize(area.right() + 1 - frameTopLeft.x(), area.bottom() + 1 - frameTopLeft.y())
                .shrunkBy(frameMargins(window));
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    }
    moveFrameTo(window, frameTopLeft);
}

void setGeometryOnScreen(QWidget& window, const QRect& geometry) {
    const QSize room = availableArea(geometry.topLeft()).size().shrunkBy(frameMargins(window));
    window.resize(room.isValid() ? geometry.size().boundedTo(room) : geometry.size());
    placeAndFollow(window, {geometry.topLeft(), true});
}

} // namespace WindowPlacement
