#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QSize>

class QMainWindow;

// A main window's content is its central area: the menu bar, toolbars and
// docked panels (a catalog window's drawer) come on top of it, as a window's
// frame and toolbar and a drawer lie outside a window's content elsewhere.
// Whoever stores a window's size and whoever gives a window a stored size
// both mean this one.
namespace WindowContentSize {

// A hidden window is laid out first.
LUMISK_PLATFORM_EXPORT QSize contentSize(QMainWindow& window);

// Resizes the window (its top-left corner stays) so that its content has the
// size, with the bars and docks it has now.
LUMISK_PLATFORM_EXPORT void setContentSize(QMainWindow& window, const QSize& size);

} // namespace WindowContentSize
