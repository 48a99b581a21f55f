#pragma once
// A desktop of the test program's own: an X server (Xvfb) with a window manager
// (openbox), started before the application object so that the application
// runs on it (xcb) and its windows are stacked, activated and iconified by a
// real window manager. Made as a global object of the test program; without
// the programs the cases skip.
//
// The desktop answers what the window manager did with the program's windows
// (stacking, owners, states) from the X server itself, and sends real input
// through it (xdotool), so clicks reach the window manager as a user's would.
#include "support/VirtualDisplay.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <sys/types.h>

class VirtualDesktop {
public:
    VirtualDesktop();
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool running() const { return _failure.empty(); }
    const std::string& failure() const { return _failure; }

    // The managed windows, bottom to top.
    QList<uint32_t> stacking() const;
    // Whether `upper` is stacked above `lower`; false unless both are managed.
    bool isAbove(uint32_t upper, uint32_t lower) const;
    // The window the window manager is told the window belongs to; 0 for none.
    uint32_t transientFor(uint32_t window) const;
    // The _NET_WM_STATE atoms' names ("_NET_WM_STATE_ABOVE", ...).
    QStringList netWmState(uint32_t window) const;
    // Mapped and not iconified: the user sees it.
    bool isViewable(uint32_t window) const;
    // The window with the frame the window manager put around it
    // (_NET_FRAME_EXTENTS), in screen coordinates; an empty rectangle for a
    // window not shown.
    QRect frame(uint32_t window) const;
    // The screen's area for windows, as the window manager gives it (_NET_WORKAREA).
    QRect workArea() const;

    // Stops the window manager, as a busy machine may hold it up, until resumed:
    // meanwhile windows shown are neither framed nor mapped.
    void pauseWindowManager();
    void resumeWindowManager();

    // A real click of the left button at the point of the screen.
    bool click(int x, int y) const;
    // A real click at the point of the window.
    bool clickWindow(uint32_t window, int x, int y) const;
    // A real key press ("Escape").
    bool key(const QString& keys) const;
    // Asks the window manager to iconify the window.
    bool minimize(uint32_t window) const;

    // A window of another application (another X client), shown; 0 on failure.
    uint32_t showForeignWindow(int x, int y, int width, int height);
    void closeForeignWindow(uint32_t window);

private:
    bool xdotool(const QStringList& arguments) const;
    void stop();
    void fail(const char* failure);

    VirtualDisplay _display;
    pid_t _windowManager = -1;
    std::string _failure;
    std::string _home;
    struct Connection;
    Connection* _connection = nullptr;
};
