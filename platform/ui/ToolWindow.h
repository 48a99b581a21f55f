#pragma once

#include "platform/foundation/PlatformExport.h"

class QWidget;

// Shows a tool window in front of the window it serves, its owner (none: no
// window), without taking the activation from the window the user works in:
// some platforms activate every window they show, whatever it asks, so the
// window that was active takes the activation back.
//
// The tool window belongs to its owner: a window manager keeps it above the
// owner and hides it with the owner, instead of letting a click on the owner
// bury it or leaving it over other applications. The window manager reads the
// owner when the window is shown, so a shown tool window that changes owner is
// shown again.
//
// A window that appears is raised again once the window manager has shown it:
// one may stack a window it was not asked to activate below the active
// window, whatever was asked before. Unless `inFront` is false: a window
// shown again as the user comes back to the application by a click on
// another window stays where the window manager puts it.
LUMISK_PLATFORM_EXPORT void showToolWindow(QWidget& window, QWidget* owner, bool inFront = true);
