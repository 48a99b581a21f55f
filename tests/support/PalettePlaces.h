#pragma once
// Where each shared palette opens when it has no kept frame, and where
// "ResetAllPalettes" sends it: the top-left corner of its frame, in screen
// coordinates (y down), for a frame of the given size.
//
// Each place is written as its numbers are given for the palette: the origin
// (lower-left corner) of the frame in a space whose y grows upward from the
// main screen's bottom edge, from the main screen's visible frame (vx, vy, vw,
// vh) and the frame's size (ww, wh). It is then turned into screen
// coordinates and kept within the visible frame, as every window of the
// program is: moved as little as needed, its top-left corner kept when the
// frame is the larger. Nothing here comes from the program's own code, so
// that a place changed there is seen here.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

enum class PalettePlace {
    // The Inspector and the enhancement palette: 2 in from the right and top edges.
    TopRight,
    // The photo information palette: 2 in from the right edge, its top 377 below the top.
    RightBelowTop377,
    // The Template Manager: 2 in from the right edge, 10 above the bottom.
    BottomRight,
    // The Geometry palette: x 116 of the main screen, 10 above the bottom.
    Geometry,
    // The tool palette: x 1 of the main screen, its top at the top.
    Tools,
    // The gradient panel: centred.
    Centred,
};

// `screen` is the main screen's whole frame, `visible` its visible frame.
inline QPoint palettePlace(PalettePlace place, const QRect& visible, const QSize& frame,
                           const QRect& screen) {
    const int bottom = screen.y() + screen.height();
    const int vx = visible.x() - screen.x();
    const int vy = bottom - (visible.y() + visible.height());
    const int vw = visible.width();
    const int vh = visible.height();
    const int ww = frame.width();
    const int wh = frame.height();
    int x = 0;
    int y = 0;
    switch (place) {
    case PalettePlace::TopRight:
        x = vx + vw - ww - 2;
        y = vy + vh - wh - 2;
        break;
    case PalettePlace::RightBelowTop377:
        x = vx + vw - ww - 2;
        y = vy + vh - wh - 377;
        break;
    case PalettePlace::BottomRight:
        x = vx + vw - ww - 2;
        y = vy + 10;
        break;
    case PalettePlace::Geometry:
        x = 116;
        y = vy + 10;
        break;
    case PalettePlace::Tools:
        x = 1;
        y = vy + vh - wh;
        break;
    case PalettePlace::Centred:
        x = vx + (vw - ww) / 2;
        // Halved downward on the screen, as a window is centred there.
        y = bottom - visible.y() - wh - (vh - wh) / 2;
        break;
    }
    // The frame's top-left corner on the screen, y down.
    const QPoint corner(screen.x() + x, bottom - (y + wh));
    const auto within = [](int at, int first, int room, int size) {
        return std::max(first, std::min(at, first + room - size));
    };
    return {within(corner.x(), visible.x(), visible.width(), ww),
            within(corner.y(), visible.y(), visible.height(), wh)};
}
