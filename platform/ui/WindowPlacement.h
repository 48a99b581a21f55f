#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// Where a top-level window goes, by its frame: the window's own area with the
// title bar and borders a window manager puts around it. Users see frames, so
// cascades, default places and kept places are all frames; Qt places a window
// by its own area, and knows the frame only once the window manager has
// framed the window, some time after it is first shown. Until then the frame
// is taken to be like the frames of the application's other windows (of the
// same kind first), and the window is placed again by its real frame as soon
// as that is known.
//
// A placed frame lies wholly within the available area of the screen it is
// placed on; one larger than that area keeps its top-left corner (and so its
// title bar) on the screen. Windows are made smaller where they would not fit
// (keepWindowsOnScreen): only one whose minimum size is larger stays so.
//
// Under Wayland the compositor places every window, by the size it first
// shows with, and tells no program where: places asked for do nothing there,
// and the fitting is of the window's size to the room the compositor gives
// a window (the available area less its panels, which Qt does not report).
namespace WindowPlacement {

// Whether the program places its windows and learns where they are: an X11
// window manager lets it, a Wayland compositor does not.
LUMISK_PLATFORM_EXPORT bool programPlacesWindows();

// What the window manager puts around the window; none where windows get no
// frame (offscreen, or before any window of the application was framed).
LUMISK_PLATFORM_EXPORT QMargins frameMargins(const QWidget& window);

// The window's frame as it is, or will be once framed, in screen coordinates.
LUMISK_PLATFORM_EXPORT QRect frameGeometry(const QWidget& window);

// The frame moved as little as needed to lie within the area, its top-left
// corner kept in the area when it is the larger.
LUMISK_PLATFORM_EXPORT QRect withinArea(QRect frame, const QRect& area);

// The available area of the screen a frame at the point is on (the primary
// screen's for a point off every screen); under Wayland no larger than the
// room the compositor gives a window, once learnt.
LUMISK_PLATFORM_EXPORT QRect availableArea(const QPoint& point);

// Gives a window not shown yet the size it takes as it first shows (its
// layout's minimum, or its size hint where nothing sized it), so that it can
// be placed by that size before the window manager first sees it.
LUMISK_PLATFORM_EXPORT void takeShownSize(QWidget& window);

// Moves the window, its size kept, so that its frame's top-left corner is at
// the point, within the available area of that point's screen.
LUMISK_PLATFORM_EXPORT void moveFrameTo(QWidget& window, const QPoint& frameTopLeft);

// Where a frame's top-left corner goes, for a frame of that size: a place at
// the right or bottom of the screen.
using FramePlace = std::function<QPoint(const QSize& frameSize)>;

// As moveFrameTo, the point taken for the frame's size; again for the frame
// the window manager gives the window, should it be another size.
LUMISK_PLATFORM_EXPORT void moveFrameTo(QWidget& window, const FramePlace& place);

// The place of a frame centred in the area.
LUMISK_PLATFORM_EXPORT FramePlace centredIn(const QRect& area);

// The frame a window gets, for a frame of that size: its place and its size.
using FrameShape = std::function<QRect(const QSize& frameSize)>;

// Gives the window the frame the shape makes of its frame's size (made no
// smaller than the window's minimum size), within the available area of its
// screen; again for the frame the window manager gives the window.
LUMISK_PLATFORM_EXPORT void setFrame(QWidget& window, const FrameShape& shape);

// As moveFrameTo, the window first made smaller (down to its minimum size)
// where its frame would run past the right or bottom edge of the available
// area: a cascaded window keeps its offset from the window before it.
LUMISK_PLATFORM_EXPORT void moveFrameToFitting(QWidget& window, const QPoint& frameTopLeft);

// Gives the window its own area's geometry (a kept one), made smaller where
// its frame would be larger than the screen and moved as moveFrameTo would,
// so that the frame lies on the screen.
LUMISK_PLATFORM_EXPORT void setGeometryOnScreen(QWidget& window, const QRect& geometry);

// Whether the shown window comes in front with the keys only when shown anew:
// a Wayland compositor activates only the windows it maps. Not a window
// already active, nor one holding a window of its own (a sheet), which would
// be left behind.
LUMISK_PLATFORM_EXPORT bool comesForwardOnlyShownAnew(const QWidget& window);

// Runs `then` once the window manager has shown the window (at once when it
// is shown now): only then is the window framed, and stacked where the
// window manager put it.
LUMISK_PLATFORM_EXPORT void whenShownOnScreen(QWidget& window, std::function<void()> then);

// From now on every window of the application is fitted to the available
// area of its screen, once the window manager has shown it and whenever the
// program resizes it while shown: made smaller (not below its minimum size)
// where its frame is larger, and moved as little as needed to lie within it.
// What the user does to a window is the window manager's affair.
LUMISK_PLATFORM_EXPORT void keepWindowsOnScreen();

} // namespace WindowPlacement
