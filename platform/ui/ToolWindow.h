#pragma once

#include "platform/foundation/PlatformExport.h"

class QWidget;

// How a tool window comes up.
enum class ToolWindowShown {
    // In front of the window it serves, which keeps the keys: some platforms
    // activate every window they show, whatever it asks, so the window that
    // was active takes the activation back. A window that appears is raised
    // again once the window manager has shown it: one may stack a window it
    // was not asked to activate below the active window.
    InFront,
    // As InFront, but where the window manager stacks it: shown again as the
    // user comes back to the application by a click on another window.
    WhereStacked,
    // In front, taking the keys: a window of its own the user chose.
    TakingKeys,
};

// Shows a tool window for the window it serves, its owner (none: no window).
//
// The tool window belongs to its owner: a window manager keeps it above the
// owner and hides it with the owner, instead of letting a click on the owner
// bury it or leaving it over other applications. The window manager reads the
// owner when the window is shown, so a shown tool window that changes owner is
// shown again. Not under Wayland: a compositor activates a window's last
// child in its place (weston does), so the owner would never get its keys.
LUMISK_PLATFORM_EXPORT void showToolWindow(QWidget& window, QWidget* owner,
                                           ToolWindowShown how = ToolWindowShown::InFront);
