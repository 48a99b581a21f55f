/*
 * Runs openbox on the display that _display holds and talks to the X server through xcb. It waits
 * until the window manager actually takes windows, then answers questions from EWMH properties on
 * the root and on client windows, and drives input through xdotool. A failure during setup records
 * _failure through fail(), which tears everything down and leaves the application offscreen.
 * stop() can run more than once. After it, _connection is null, so each query returns an empty,
 * zero or false answer.
 */
#include "support/VirtualDesktop.h"
#include "support/WaitFor.h"

#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

// A null _connection means there is no usable desktop, either from the start or after stop().
struct VirtualDesktop::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
};

namespace {

// The child gets SIGTERM when this process dies, so a crashed test leaves no window manager
// behind. Its output goes to /dev/null, and it exits with 127 when exec fails. The parent receives
// the pid.
pid_t spawn(const char* const* argv, const std::string& home) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        // The window manager keeps its files in the desktop's own folder.
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    return pid;
}

// Passing 0 for only_if_exists creates the atom when the server lacks it. A failed round trip
// gives XCB_ATOM_NONE. The reply is malloc'd by xcb and freed here.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The 32-bit items of a window's property.
QList<uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    QList<uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    // Items of any format other than 32 give an empty list. The value length is in bytes, so 16
    // bytes of _NET_FRAME_EXTENTS make 4 items. At most 4096 32-bit units are read.
    if (reply && reply->format == 32) {
        const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i)
            values.append(items[i]);
    }
    std::free(reply);
    return values;
}

} // namespace

// The steps depend on one another in order: the folder for openbox's home, the display, the
// connection, and then the window manager. Each early return leaves _failure set.
VirtualDesktop::VirtualDesktop() {
    char folder[] = "/tmp/lumisk-desktop-XXXXXX";
    // mkdtemp fills in the XXXXXX of the array in place, so the array then holds the real name.
    if (!::mkdtemp(folder)) {
        _failure = "no folder for the desktop";
        return;
    }
    _home = folder;

    if (!_display.running()) {
        fail(_display.failure().c_str());
        return;
    }
    _display.useInThisProcess();
    const std::string display = _display.name().toStdString();

    _connection = new Connection;
    _connection->xcb = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(_connection->xcb)) {
        fail("cannot reach the X server");
        return;
    }
    // The first screen's root window is where the window manager publishes its properties.
    _connection->root = xcb_setup_roots_iterator(xcb_get_setup(_connection->xcb)).data->root;

    const char* const openbox[] = {"openbox", "--sm-disable", nullptr};
    _windowManager = spawn(openbox, _home);
    const xcb_atom_t check = atom(_connection->xcb, "_NET_SUPPORTING_WM_CHECK");
    // However long a busy machine takes, unless it ends meanwhile.
    const auto ended = [this] {
        int status = 0;
        return ::waitpid(_windowManager, &status, WNOHANG) == _windowManager;
    };
    // openbox sets _NET_SUPPORTING_WM_CHECK on the root once it runs. The poll every 20 ms has no
    // deadline of its own, so only the window manager's exit or the run's time limit ends it.
    while (property(_connection->xcb, _connection->root, check).isEmpty()) {
        if (ended()) {
            fail("openbox did not start (is it installed?)");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The window manager tells that it runs before it is ready for windows: a
    // window shown in its first moments may never be mapped. Ready once it
    // manages one; one it let go is shown anew.
    const xcb_atom_t clients = atom(_connection->xcb, "_NET_CLIENT_LIST");
    // Each attempt shows a fresh 10×10 window and polls _NET_CLIENT_LIST for up to 1 s. The window
    // is closed whether or not it was managed, and the loop ends only once one is managed or
    // openbox has exited.
    for (bool managed = false; !managed;) {
        const uint32_t probe = showForeignWindow(0, 0, 10, 10);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (
            !(managed = property(_connection->xcb, _connection->root, clients).contains(probe)) &&
            std::chrono::steady_clock::now() < retry)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        closeForeignWindow(probe);
        if (!managed && ended()) {
            fail("openbox ended before it took a window");
            return;
        }
    }
}

VirtualDesktop::~VirtualDesktop() {
    stop();
}

// stop() runs first, so every query after a failure sees no connection.
void VirtualDesktop::fail(const char* failure) {
    _failure = failure;
    stop();
    // The cases skip; the application runs offscreen meanwhile.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void VirtualDesktop::stop() {
    if (_connection) {
        if (_connection->xcb)
            xcb_disconnect(_connection->xcb);
        delete _connection;
        _connection = nullptr;
    }
    // A SIGTERM sent to a stopped process stays pending, so SIGCONT first undoes
    // pauseWindowManager. Without it, waitpid would block forever.
    if (_windowManager > 0) {
        ::kill(_windowManager, SIGCONT);
        ::kill(_windowManager, SIGTERM);
        ::waitpid(_windowManager, nullptr, 0);
    }
    _windowManager = -1;
    _display.stop();
    if (!_home.empty()) {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so the destructor cannot
        // throw here.
        std::filesystem::remove_all(_home, ignored);
        _home.clear();
    }
}

// EWMH lists the managed windows from bottom to top.
QList<uint32_t> VirtualDesktop::stacking() const {
    if (!_connection)
        return {};
    return property(_connection->xcb, _connection->root,
                    atom(_connection->xcb, "_NET_CLIENT_LIST_STACKING"));
}

// The later index is higher in the stack. With the order [a, b, c], isAbove(c, a) compares 2 > 0
// and is true. A window missing from the list makes the answer false.
bool VirtualDesktop::isAbove(uint32_t upper, uint32_t lower) const {
    const QList<uint32_t> order = stacking();
    const qsizetype u = order.indexOf(upper);
    const qsizetype l = order.indexOf(lower);
    return u >= 0 && l >= 0 && u > l;
}

uint32_t VirtualDesktop::transientFor(uint32_t window) const {
    if (!_connection)
        return 0;
    // WM_TRANSIENT_FOR holds one window id. The answer is 0 when the property is absent or there
    // is no connection.
    const QList<uint32_t> owner = property(_connection->xcb, window, XCB_ATOM_WM_TRANSIENT_FOR);
    return owner.isEmpty() ? 0 : owner.first();
}

QStringList VirtualDesktop::netWmState(uint32_t window) const {
    QStringList names;
    if (!_connection)
        return names;
    xcb_connection_t* c = _connection->xcb;
    // Each state atom costs a round trip to get its name. Atoms whose lookup fails are left out.
    for (uint32_t a : property(c, window, atom(c, "_NET_WM_STATE"))) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
        if (reply)
            names << QString::fromLatin1(xcb_get_atom_name_name(reply),
                                         xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    return names;
}

bool VirtualDesktop::isViewable(uint32_t window) const {
    if (!_connection)
        return false;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        _connection->xcb, xcb_get_window_attributes(_connection->xcb, window), nullptr);
    // The state is viewable only when the window and all of its ancestors are mapped.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// The client's size at its position in root coordinates, grown by the frame extents. A window at
// (100,50) of 200×100 with extents 1,1,20,1 gives (99,30) and 202×121. An unmapped window gives a
// null rectangle.
QRect VirtualDesktop::frame(uint32_t window) const {
    if (!_connection || !isViewable(window))
        return {};
    xcb_connection_t* c = _connection->xcb;
    xcb_get_geometry_reply_t* size =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, _connection->root, 0, 0), nullptr);
    QRect shown;
    if (size && place)
        shown = QRect(place->dst_x, place->dst_y, size->width, size->height);
    std::free(size);
    std::free(place);
    // Left, right, top, bottom.
    const QList<uint32_t> sides = property(c, window, atom(c, "_NET_FRAME_EXTENTS"));
    if (sides.size() == 4)
        shown.adjust(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
    return shown;
}

QRect VirtualDesktop::workArea() const {
    if (!_connection)
        return {};
    const QList<uint32_t> area =
        property(_connection->xcb, _connection->root, atom(_connection->xcb, "_NET_WORKAREA"));
    // _NET_WORKAREA holds x, y, width and height for each desktop, and only the first desktop's
    // four are read.
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]))
                            : QRect();
}

// A stopped window manager maps and answers nothing, which lets tests see the application while no
// manager responds.
void VirtualDesktop::pauseWindowManager() {
    if (_windowManager > 0)
        ::kill(_windowManager, SIGSTOP);
}

void VirtualDesktop::resumeWindowManager() {
    if (_windowManager > 0)
        ::kill(_windowManager, SIGCONT);
}

bool VirtualDesktop::xdotool(const QStringList& arguments) const {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // The result is true only for a normal exit with code 0. A tool that cannot start or does not
    // end gives false.
    return waitForEnd(tool) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Each --sync move waits until the pointer has arrived before the next step runs.
bool VirtualDesktop::click(int x, int y) const {
    // The pointer comes from elsewhere, as a hand moves it, so that the
    // window under it sees it arrive before the press.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x + 7),
                    QString::number(y + 5), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool VirtualDesktop::clickWindow(uint32_t window, int x, int y) const {
    // The coordinates are relative to the given window, not the root.
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool VirtualDesktop::key(const QString& keys) const {
    return xdotool({QStringLiteral("key"), keys});
}

bool VirtualDesktop::minimize(uint32_t window) const {
    return xdotool({QStringLiteral("windowminimize"), QString::number(window)});
}

void VirtualDesktop::closeForeignWindow(uint32_t window) {
    if (!_connection || !window)
        return;
    // The flush sends the request now, because nothing else here would do so before the next poll.
    xcb_destroy_window(_connection->xcb, window);
    xcb_flush(_connection->xcb);
}

// The window is made on this connection rather than through Qt, so to the application it belongs
// to another client. The answer is 0 when there is no connection.
uint32_t VirtualDesktop::showForeignWindow(int x, int y, int width, int height) {
    if (!_connection)
        return 0;
    xcb_connection_t* c = _connection->xcb;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const char title[] = "Another application";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    // Placed where asked (USPosition, USSize), not where the window manager would.
    uint32_t hints[18] = {};
    // These are the ICCCM flags USPosition and USSize. The 18 items follow the WM_SIZE_HINTS
    // layout, and items 1 to 4 carry x, y, width and height.
    hints[0] = 1 | 2;
    hints[1] = uint32_t(x);
    hints[2] = uint32_t(y);
    hints[3] = uint32_t(width);
    hints[4] = uint32_t(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // The flush makes sure the server has the map request before a caller polls the client list.
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}
