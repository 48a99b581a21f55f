#pragma once

// Files a reader must refuse without reading them whole: a sparse file far
// larger than memory allows to read cheaply, links to endless devices, pipes
// without a writer. And the peak memory of the process, to show that none of
// them was read.

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace OddFiles {

// A file of `size` zero bytes that takes no room on disk.
inline bool makeSparseFile(const QString& path, qint64 size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return ok;
}

inline bool makeSymbolicLink(const QString& path, const char* target) {
    return ::symlink(target, QFile::encodeName(path).constData()) == 0;
}

inline bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Whoever opens a pipe without a writer waits for one. Past the deadline
// the watchdog becomes that writer, again and again until it is let go, so
// that a program frozen on the pipe ends the test as a failure, not a hang.
class PipeWatchdog {
public:
    PipeWatchdog(const QString& pipe, std::chrono::milliseconds deadline)
        : _thread([this, native = QFile::encodeName(pipe), deadline] {
              const auto end = std::chrono::steady_clock::now() + deadline;
              while (!_done) {
                  if (std::chrono::steady_clock::now() > end) {
                      const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0) {
                          _rescued = true;
                          ::close(fd);
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~PipeWatchdog() { release(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Ends the watch; whether a reader had to be freed from the pipe.
    bool release() {
        _done = true;
        if (_thread.joinable())
            _thread.join();
        return _rescued;
    }

private:
    std::atomic<bool> _done{false};
    std::atomic<bool> _rescued{false};
    std::thread _thread;
};

// A figure of the process's status in bytes ("VmRSS:", "VmHWM:").
inline qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .first()
                       .toLongLong() *
                   1024;
    return 0;
}

// The most memory the process has held at once so far.
inline qint64 peakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The most memory the process holds at once from the moment it is made, above
// what it held then. The kernel's high-water mark is reset for it where the
// system allows that; elsewhere the peak of the whole run stands in.
class PeakMemory {
public:
    PeakMemory() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        _reset = clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5") == 1;
        _start = statusBytes("VmRSS:");
    }
    qint64 growth() const {
        const qint64 peak = _reset ? statusBytes("VmHWM:") : peakResidentBytes();
        return peak - _start;
    }

private:
    bool _reset = false;
    qint64 _start = 0;
};

// The bytes read from files and sockets so far, as the system counts them in
// an io file of /proc: this process's, another's ("/proc/<pid>/io"), or one
// thread's ("/proc/<pid>/task/<thread>/io"); -1 when it cannot be read.
inline qint64 bytesReadSoFar(const QString& ioFile = QStringLiteral("/proc/self/io")) {
    QFile io(ioFile);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The bytes the process has read from files since it was made, as the
// system counts them: whether a reader read a file whole or its first bytes.
class BytesRead {
public:
    BytesRead() : _start(bytesReadSoFar()) {}
    qint64 since() const { return bytesReadSoFar() - _start; }
    // What reading the count itself and the odd library adds.
    static constexpr qint64 kSlack = 16 * 1024;

private:
    qint64 _start;
};

} // namespace OddFiles
