#pragma once

#include "platform/foundation/PlatformExport.h"

class QMenuBar;
class QWidget;

// The keys of a window go back to its content once its menu bar is done with
// them. A menu bar used from the keyboard takes the focus, and gives it back
// only to a widget it saw having it: a window without a focus widget, or one
// whose menu was already open as the bar took over, kept its keys in the bar,
// where plain letters open menus and commands find no document.
//
// So whenever a menu of the bar has closed (by a chosen item or Escape) and
// none is open, and whenever a key reaches the bar while it is not in keyboard
// menu mode, the focus goes back to the widget that had it before the bar
// took it, or to none (the window itself); that key goes there too.
namespace MenuBarKeys {

// Gives the keys back from the bar from now on; once per bar.
LUMISK_PLATFORM_EXPORT void watch(QMenuBar& bar);

// The widget whose keys the window's commands act on: its focus widget, or
// for a menu bar holding the focus the widget the bar will give it back to;
// null for the window itself.
LUMISK_PLATFORM_EXPORT QWidget* keyWidget(const QWidget& window);

} // namespace MenuBarKeys
