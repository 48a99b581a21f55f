#pragma once
// An X server (Xvfb) of the test's own, on a display number the server picks
// itself, so that test programs running side by side never share one. It ends
// with the object, or with the test program should that die first.
#include <QString>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class VirtualDisplay {
public:
    // One screen of that size and depth; back once the server accepts clients.
    explicit VirtualDisplay(const char* screen = "1280x1024x24") {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            _failure = "no pipe for the display number";
            return;
        }
        const std::string fd = std::to_string(pipe[1]);
        _server = ::fork();
        if (_server == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::fcntl(pipe[1], F_SETFD, 0);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd ready{pipe[0], POLLIN, 0};
        char c = 0;
        // However long a busy machine takes: a server that dies closes the pipe.
        while (_server > 0 && ::poll(&ready, 1, -1) == 1 && ::read(pipe[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        ::close(pipe[0]);
        if (_server < 0 || number.empty() || c != '\n') {
            _failure = "Xvfb did not start (is it installed?)";
            stop();
            return;
        }
        _name = ":" + number;
    }
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return !_name.empty(); }
    const std::string& failure() const { return _failure; }
    // ":N"; empty when the server did not start.
    QString name() const { return QString::fromStdString(_name); }

    // The application object made after this runs on the display (xcb).
    void useInThisProcess() const {
        ::setenv("DISPLAY", _name.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    void stop() {
        if (_server > 0) {
            ::kill(_server, SIGTERM);
            ::waitpid(_server, nullptr, 0);
        }
        _server = -1;
        _name.clear();
    }

private:
    pid_t _server = -1;
    std::string _name;
    std::string _failure;
};
