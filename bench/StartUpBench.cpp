// Start-up of lumisk against a bare Qt window (bench/BareWindow): whole
// processes, run in turn, each on a new account (first launch: the shipped
// templates are installed) and again on the account of the run before (second
// launch). Each program reports, through the file named by
// LUMISK_START_UP_REPORT, the processor time it used by the time its first
// window was drawn and its loop waited, and its peak resident memory once
// launch had finished (the bare window's launch ends with its first drawing).
// And, the programs left running after a second launch, their resident memory
// 3 s after it, as the user finds them.
// Targets: processor time within 2.5 x the bare window's, peak memory within
// 2 x, resident memory after 3 s within 2 x; the least of the runs count. Exit
// status 1 when a target is missed, 2 when a run failed or reported nothing.
// Usage: taskset -c 0 bench/StartUpBench [runs] (default 10)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kTimeLimit = 60; // seconds
constexpr double kResidentAfter = 3;

struct Run {
    double processorSeconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Resident memory of a running process, in KiB; 0 when it cannot be read.
long residentKiB(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Runs the program with HOME and the XDG folders in `home`, offscreen, and
// reads its report; or, with `residentAfter`, lets it run that long without
// a report and takes its resident memory then, as the user finds it.
Run runProgram(const std::string& program, const QString& home, double residentAfter = 0) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "QT_QPA_PLATFORM" &&
            name != "DBUS_SESSION_BUS_ADDRESS" && name != "LUMISK_START_UP_REPORT")
            environment.push_back(entry);
    }
    const std::string h = QDir(home).absolutePath().toStdString();
    // Outside the account, so that the program finds nothing of it there.
    QTemporaryDir reportDir;
    const QString reportPath = reportDir.filePath(QStringLiteral("report"));
    for (const std::string& entry :
         {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share",
          "XDG_CACHE_HOME=" + h + "/.cache", "XDG_RUNTIME_DIR=" + h + "/run",
          std::string("QT_QPA_PLATFORM=offscreen")})
        environment.push_back(entry);
    if (!(residentAfter > 0))
        environment.push_back("LUMISK_START_UP_REPORT=" + reportPath.toStdString());
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const double start = now();
    pid_t pid = 0;
    if (residentAfter > 0 &&
        posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        while (now() - start < residentAfter && wait4(pid, &status, WNOHANG, &usage) == 0)
            usleep(10000);
        run.peakKiB = residentKiB(pid);
        run.ok = run.peakKiB > 0;
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    } else if (!(residentAfter > 0) &&
               posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        // A program that never gets to drawing its window is ended and fails the run.
        pid_t ended = 0;
        while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && now() - start < kTimeLimit)
            usleep(200);
        if (ended == 0) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        } else if (ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            QFile report(reportPath);
            const QList<QByteArray> figures = report.open(QIODevice::ReadOnly)
                                                  ? report.readAll().trimmed().split(' ')
                                                  : QList<QByteArray>();
            const long long microseconds = figures.value(0).toLongLong();
            run.processorSeconds = double(microseconds) / 1e6;
            run.peakKiB = figures.value(1).toLong();
            run.ok = figures.size() == 2 && microseconds > 0 && run.peakKiB > 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

struct Least {
    double processorSeconds = 1e9;
    long peakKiB = 0;
    void add(const Run& run) {
        processorSeconds = std::min(processorSeconds, run.processorSeconds);
        peakKiB = peakKiB ? std::min(peakKiB, run.peakKiB) : run.peakKiB;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString folder = QCoreApplication::applicationDirPath();
    const std::string lumisk = (folder + QStringLiteral("/../bin/lumisk")).toStdString();
    const std::string bare = (folder + QStringLiteral("/BareWindow")).toStdString();

    Least lumiskFirst, lumiskSecond, bareFirst, bareSecond;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir lumiskHome, bareHome;
        const Run runs[4] = {
            runProgram(bare, bareHome.path()), runProgram(lumisk, lumiskHome.path()),
            runProgram(bare, bareHome.path()), runProgram(lumisk, lumiskHome.path())};
        for (const Run& run : runs)
            if (!run.ok) {
                std::printf("a run failed: nothing to compare\n");
                return 2;
            }
        bareFirst.add(runs[0]);
        lumiskFirst.add(runs[1]);
        bareSecond.add(runs[2]);
        lumiskSecond.add(runs[3]);
    }
    bool met = true;
    const auto report = [&](const char* what, const Least& ours, const Least& yardstick) {
        const double time = ours.processorSeconds / yardstick.processorSeconds;
        const double memory = double(ours.peakKiB) / double(yardstick.peakKiB);
        std::printf("%s: lumisk %.0f ms, %ld KiB; bare Qt window %.0f ms, %ld KiB; "
                    "%.2f x the processor time (target 2.5), %.2f x the memory (target 2)\n",
                    what, ours.processorSeconds * 1e3, ours.peakKiB,
                    yardstick.processorSeconds * 1e3, yardstick.peakKiB, time, memory);
        met &= time <= 2.5 && memory <= 2;
    };
    std::printf("least of %d runs each: processor time to the first drawn window, "
                "peak memory once launch has finished\n",
                runs);
    report("first launch ", lumiskFirst, bareFirst);
    report("second launch", lumiskSecond, bareSecond);

    // Resident memory 3 s after a second launch, as the user finds the program.
    long lumiskResident = 0;
    long bareResident = 0;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir lumiskHome, bareHome;
        runProgram(lumisk, lumiskHome.path());
        runProgram(bare, bareHome.path());
        const Run ours = runProgram(lumisk, lumiskHome.path(), kResidentAfter);
        const Run yardstick = runProgram(bare, bareHome.path(), kResidentAfter);
        if (!ours.ok || !yardstick.ok) {
            std::printf("a run failed: nothing to compare\n");
            return 2;
        }
        lumiskResident = lumiskResident ? std::min(lumiskResident, ours.peakKiB) : ours.peakKiB;
        bareResident = bareResident ? std::min(bareResident, yardstick.peakKiB) : yardstick.peakKiB;
    }
    const double resident = double(lumiskResident) / double(bareResident);
    std::printf("resident %.0f s after launch: lumisk %ld KiB, bare Qt window %ld KiB, %.2f x "
                "(target 2)\n",
                kResidentAfter, lumiskResident, bareResident, resident);
    met &= resident <= 2;
    return met ? 0 : 1;
}
