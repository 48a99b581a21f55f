#include "platform/ui/ToolWindow.h"

#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

void showToolWindow(QWidget& window, QWidget* owner, ToolWindowShown how) {
    QWidget* active = QApplication::activeWindow();
    bool appearing = !window.isVisible();
    const bool placesWindows = WindowPlacement::programPlacesWindows();

    QWidget* ownerWindow = owner && placesWindows ? owner->window() : nullptr;
    if (ownerWindow == &window)
        ownerWindow = nullptr;
    // Both need their native windows for the link; making one shows nothing.
    QWindow* parent = nullptr;
    if (ownerWindow) {
        ownerWindow->winId();
        parent = ownerWindow->windowHandle();
    }
    window.winId();
    if (QWindow* handle = window.windowHandle(); handle && handle->transientParent() != parent) {
        if (!appearing) {
            window.hide();
            appearing = true;
        }
        handle->setTransientParent(parent);
    }

    // A window iconified with its earlier owner would come back iconified,
    // and a window manager iconifies an owner with its tool windows.
    if (window.windowState() & Qt::WindowMinimized)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    if (appearing && how != ToolWindowShown::WhereStacked)
        WindowPlacement::whenShownOnScreen(window, [&window] { window.raise(); });
    // A compositor activates every window it maps, and no other on request.
    if (!placesWindows)
        return;
    if (how == ToolWindowShown::TakingKeys)
        window.activateWindow();
    else if (appearing && active && active != &window)
        active->activateWindow();
}
