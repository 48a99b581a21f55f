#pragma once
// Where each shared palette opens when it has no kept frame, and where
// "ResetAllPalettes" sends it: the top-left corner of its frame, in screen
// coordinates (y down), for a frame of the given size. The places are given
// from the main screen's visible frame, as y grows upward there (a window's
// origin is its lower-left corner); the frame then lies within the visible
// frame, as every window of the program does.
#include "platform/ui/WindowPlacement.h"

#include <QPoint>
#include <QRect>
#include <QSize>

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
    // The gradient panel.
    Centred,
};

inline QPoint palettePlace(PalettePlace place, const QRect& visible, const QSize& frame,
                           const QRect& screen) {
    const int right = visible.x() + visible.width() - frame.width() - 2;
    // Origin y = visible minimum y + 10, the visible frame's minimum y at its bottom.
    const int bottom10 = visible.y() + visible.height() - frame.height() - 10;
    QPoint origin;
    switch (place) {
    case PalettePlace::TopRight:
        origin = {right, visible.y() + 2};
        break;
    case PalettePlace::RightBelowTop377:
        origin = {right, visible.y() + 377};
        break;
    case PalettePlace::BottomRight:
        origin = {right, bottom10};
        break;
    case PalettePlace::Geometry:
        origin = {screen.x() + 116, bottom10};
        break;
    case PalettePlace::Tools:
        origin = {screen.x() + 1, visible.y()};
        break;
    case PalettePlace::Centred:
        origin = {visible.x() + (visible.width() - frame.width()) / 2,
                  visible.y() + (visible.height() - frame.height()) / 2};
        break;
    }
    return WindowPlacement::withinArea(QRect(origin, frame), visible).topLeft();
}
