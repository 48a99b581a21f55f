#include "platform/foundation/NumberedFiles.h"

#include "platform/foundation/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    return QByteArray(name).replace('/', '_').replace(' ', '_');
}

// The hidden temporaries of this host's processes start with this.
QByteArray hostTemporaryPrefix() {
    return QByteArray(NumberedFiles::kTemporaryPrefix) + hostName() + '-';
}

// What a marker holds: who made it.
QByteArray ownerText() {
    return hostName() + ' ' + QByteArray::number(::getpid());
}

bool processIsGone(qint64 pid) {
    return pid > 0 && pid <= INT_MAX && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A file descriptor's file can be given a name through /proc; without /proc
// unnamed files could never be linked in.
bool canLinkUnnamedFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool notSupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// A counter longer than this holds no number we wrote.
constexpr qsizetype kLongestCounter = 64;

// The last number a counter's text holds: 0 for an empty (new) counter,
// nothing when the text is no usable number. Numbers go up to INT_MAX, so a
// counter there has none left to give.
std::optional<int> counterNumber(const QByteArray& text) {
    const QByteArray digits = text.trimmed();
    if (digits.isEmpty())
        return 0;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    if (!ok || number >= INT_MAX)
        return std::nullopt;
    return int(number);
}

} // namespace

// The counter file, opened and locked for one number; unlocked and closed when
// it goes. Without a counter file (none given, or none can be made) numbers
// are this writer's own, and taken names are still passed over. Something at
// its path that is not a plain file (a link, a folder, a device) is refused
// and never written to.
class NumberedFiles::CounterLock {
public:
    explicit CounterLock(const QString& path) : _path(QFile::encodeName(path)) {
        if (path.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // No link is followed: the number is never written through one into
        // another file. Not blocking: a FIFO there would otherwise hold us.
        _fd =
            ::open(_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (_fd < 0) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
                _refusal = errno;
            return;
        }
        while (::flock(_fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                close();
                return;
            }
        // Its size under the lock, for the reading and the storing of this number.
        struct stat status {};
        if (::fstat(_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            _refusal = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            close();
            return;
        }
        _size = status.st_size;
    }
    ~CounterLock() { close(); }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;

    // Why the file at the path is not used as the counter (ELOOP, EISDIR, ...); 0 when it is.
    int refusal() const { return _refusal; }

    // The last number used; 0 when the file is missing or empty. A damaged
    // counter is copied beside itself and emptied, and answers nothing.
    std::optional<int> value() const {
        if (_fd < 0)
            return 0;
        if (_size <= kLongestCounter) {
            char text[kLongestCounter];
            const ssize_t read = ::pread(_fd, text, sizeof text, 0);
            if (read < 0)
                return 0;
            if (const std::optional<int> number = counterNumber(QByteArray(text, read)))
                return number;
        }
        setAside();
        _size = 0;
        if (::ftruncate(_fd, 0) != 0)
            qWarning("The damaged running number in %s could not be cleared: %s", _path.constData(),
                     qPrintable(qt_error_string(errno)));
        return std::nullopt;
    }

    // A number with fewer digits than the file holds cuts the file first: a
    // process that dies between the two steps leaves an empty counter, which
    // starts afresh over names that are passed over, never a wrong number.
    void store(int number) const {
        if (_fd < 0)
            return;
        const QByteArray text = QByteArray::number(number);
        const bool shorter = _size > text.size();
        if ((shorter && ::ftruncate(_fd, 0) != 0) ||
            ::pwrite(_fd, text.constData(), size_t(text.size()), 0) != text.size() ||
            (!shorter && ::ftruncate(_fd, text.size()) != 0))
            qWarning("The running number %d could not be stored: %s", number,
                     qPrintable(qt_error_string(errno)));
    }

private:
    void close() {
        // Closing the last descriptor of the file unlocks it.
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
    }

    // Copies the whole counter to a new file beside it, "<name>.damaged" or
    // "<name>.damaged-<n>", never over an earlier copy. A copy and not a
    // rename: writers waiting for the lock hold this file, not its name.
    void setAside() const {
        int error = EEXIST;
        for (int n = 1; n <= 100 && error == EEXIST; ++n) {
            const QByteArray copy =
                _path + ".damaged" + (n == 1 ? QByteArray() : '-' + QByteArray::number(n));
            const int out = ::open(copy.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            error = out < 0 ? errno : 0;
            char buffer[64 * 1024];
            for (off_t at = 0; out >= 0 && !error;) {
                const ssize_t read = ::pread(_fd, buffer, sizeof buffer, at);
                if (read <= 0) {
                    error = read < 0 && errno != EINTR ? errno : 0;
                    if (read == 0 || error)
                        break;
                    continue;
                }
                error = FileAccess::writeAllToDescriptor(out, QByteArrayView(buffer, read));
                at += read;
            }
            if (out >= 0 && ::close(out) != 0 && !error)
                error = errno;
            if (out >= 0 && error)
                ::unlink(copy.constData());
        }
        if (error)
            qWarning("The damaged running number in %s could not be copied: %s", _path.constData(),
                     qPrintable(qt_error_string(error)));
    }

    QByteArray _path;
    int _fd = -1;
    mutable off_t _size = 0;
    int _refusal = 0;
};

NumberedFiles::NumberedFiles(QString folder, QString counterPath, NameOf nameOf)
    : _folder(std::move(folder)), _counterPath(std::move(counterPath)), _nameOf(std::move(nameOf)),
      _unnamed(canLinkUnnamedFiles()) {}

NumberedFiles::~NumberedFiles() = default;

QByteArray NumberedFiles::pathOf(int number) const {
    return QFile::encodeName(QDir(_folder).filePath(_nameOf(number)));
}

NumberedFiles::Result NumberedFiles::write(QByteArrayView bytes) {
    if (_unnamed) {
        bool unsupported = false;
        Result result = writeUnnamed(bytes, unsupported);
        if (!unsupported)
            return result;
        // This folder's file system has none: the other way from now on.
        _unnamed = false;
    }
    return writeThroughTemporary(bytes);
}

int NumberedFiles::lastNumber(const CounterLock& counter) {
    if (const std::optional<int> number = counter.value())
        return std::max(*number, _last);
    _metDamagedCounter = true;
    // A fresh start; the names taken meanwhile are passed over.
    _last = 0;
    return 0;
}

bool NumberedFiles::refused(const CounterLock& counter, Result& result) const {
    if (!counter.refusal())
        return false;
    result.error = counter.refusal();
    result.counterRefused = true;
    result.path = _counterPath;
    return true;
}

NumberedFiles::Result NumberedFiles::spend() {
    const CounterLock counter(_counterPath);
    Result result;
    if (refused(counter, result))
        return result;
    result.number = lastNumber(counter);
    if (result.number == INT_MAX)
        return exhausted();
    _last = ++result.number;
    counter.store(result.number);
    result.path = QFile::decodeName(pathOf(result.number));
    return result;
}

// No number is left above the last: a writer without a counter that took
// them all, or a folder that holds every name above it.
NumberedFiles::Result NumberedFiles::exhausted() const {
    Result result;
    result.error = EOVERFLOW;
    result.path = _counterPath.isEmpty() ? _folder : _counterPath;
    return result;
}

// The failure of a write whose bytes never got a name: its number is spent.
NumberedFiles::Result NumberedFiles::spent(int error) {
    Result result = spend();
    if (!result.counterRefused)
        result.error = error;
    return result;
}

NumberedFiles::Result NumberedFiles::writeUnnamed(QByteArrayView bytes, bool& unsupported) {
    const int fd =
        ::open(QFile::encodeName(_folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        unsupported = notSupported(error);
        if (unsupported)
            return {};
        return spent(error);
    }
    // Until it is linked the file has no name: closed, it is gone.
    if (const int error = FileAccess::writeAllToDescriptor(fd, bytes)) {
        ::close(fd);
        return spent(error);
    }
    Result result = place(fd, {});
    ::close(fd);
    return result;
}

NumberedFiles::Result NumberedFiles::writeThroughTemporary(QByteArrayView bytes) {
    // Inside the folder, so that it is on the folder's file system (a card's
    // root has no other) and the next writer's sweep finds it.
    const QByteArray stem =
        QFile::encodeName(QDir(_folder).filePath(QFile::decodeName(hostTemporaryPrefix()))) +
        QByteArray::number(::getpid()) + '-';
    QByteArray temporary;
    const int fd = FileAccess::createNewFile(stem, &temporary);
    if (fd < 0)
        return spent(errno);
    int error = FileAccess::writeAllToDescriptor(fd, bytes);
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        return spent(error);
    }
    Result result = place(-1, temporary);
    // Gone already when it was renamed.
    ::unlink(temporary.constData());
    return result;
}

int NumberedFiles::putTemporaryAt(const QByteArray& temporary, const QByteArray& path) {
    // The first file tells which ways this folder's file system has; the
    // others go the way that worked.
    if (_placing == Placing::Unknown || _placing == Placing::Link) {
        if (::link(temporary.constData(), path.constData()) == 0) {
            _placing = Placing::Link;
            return 0;
        }
        if (_placing == Placing::Link || errno == EEXIST ||
            !(errno == EPERM || errno == EMLINK || notSupported(errno)))
            return errno;
        // No links here (FAT, some network file systems).
        _placing = Placing::NoReplaceRename;
    }
    if (_placing == Placing::NoReplaceRename) {
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(),
                        RENAME_NOREPLACE) == 0)
            return 0;
        if (!notSupported(errno))
            return errno;
        _placing = Placing::ReservedRename;
    }
    return reservedRename(temporary, path);
}

// For file systems with neither links nor a rename that refuses to replace
// (FUSE mounts of FAT and exFAT, some network shares), where a plain rename
// replaces whatever has the name. The name is reserved by creating its
// marker exclusively, which one writer only can do, whatever its counter,
// process or host; the holder then looks whether the name is taken and, when
// it is not, renames the whole temporary onto it. So no writer of this program
// replaces another's file, a file of another program that is there is passed
// over, and a name is never seen before its file is whole. What these file
// systems cannot close is the moment between that look and the rename: a file
// another program makes in it would be replaced. A process that dies leaves
// its marker and its temporary, both hidden, which the next writer removes.
int NumberedFiles::reservedRename(const QByteArray& temporary, const QByteArray& path) const {
    struct stat status {};
    // A name taken long ago is passed over without a marker.
    if (::lstat(path.constData(), &status) == 0)
        return EEXIST;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray marker =
        path.left(slash + 1) + NumberedFiles::kMarkerPrefix + path.mid(slash + 1);
    const int fd =
        ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno;
    const int wrote = FileAccess::writeAllToDescriptor(fd, ownerText());
    int error = ::close(fd) != 0 && !wrote ? errno : wrote;
    if (!error) {
        if (::lstat(path.constData(), &status) == 0)
            error = EEXIST;
        else if (errno != ENOENT)
            error = errno;
        else if (::rename(temporary.constData(), path.constData()) != 0)
            error = errno;
    }
    ::unlink(marker.constData());
    return error;
}

NumberedFiles::Result NumberedFiles::place(int fd, const QByteArray& temporary) {
    // Each way either gives the name to the whole file or answers EEXIST,
    // never replacing a file.
    const auto putAt = [&](const QByteArray& path) -> int {
        if (fd < 0)
            return putTemporaryAt(temporary, path);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                        AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    };

    const CounterLock counter(_counterPath);
    Result result;
    if (refused(counter, result))
        return result;
    // Under the lock: no writer that shares the counter holds a marker now.
    if (fd < 0 && !_leftoversCleaned) {
        _leftoversCleaned = true;
        removeDeadLeftovers();
    }
    result.number = lastNumber(counter);
    QByteArray previous;
    for (;;) {
        if (result.number == INT_MAX)
            return exhausted();
        ++result.number;
        const QByteArray path = pathOf(result.number);
        result.path = QFile::decodeName(path);
        // A name that does not change with the number would be taken for ever.
        result.error = path == previous ? EEXIST : putAt(path);
        if (result.error != EEXIST || path == previous)
            break;
        previous = path;
    }
    _last = result.number;
    counter.store(result.number);
    return result;
}

// The hidden files of this host's processes that no longer run: temporaries
// (the process id is in the name) and name markers (it is inside). A marker
// with no owner in it was left by a process that died as it made it: writers
// that share our counter make theirs under the lock we hold, and those of
// other counters write their owner at once.
void NumberedFiles::removeDeadLeftovers() const {
    const QString temporaryPrefix = QFile::decodeName(hostTemporaryPrefix());
    const QString markerPrefix = QString::fromLatin1(kMarkerPrefix);
    const QDir folder(_folder);
    const QStringList found =
        folder.entryList({temporaryPrefix + QLatin1Char('*'), markerPrefix + QLatin1Char('*')},
                         QDir::Files | QDir::Hidden | QDir::System);
    const QByteArray host = hostName();
    for (const QString& name : found) {
        const QString path = folder.filePath(name);
        bool ok = false;
        if (name.startsWith(temporaryPrefix)) {
            // <prefix><pid>-<random>
            const qint64 pid =
                name.mid(temporaryPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
            if (ok && processIsGone(pid))
                QFile::remove(path);
            continue;
        }
        // "<host> <pid>"
        const std::optional<QByteArray> owner = FileAccess::readRegularFile(path, 512);
        if (!owner)
            continue;
        const QList<QByteArray> parts = owner->trimmed().split(' ');
        const qint64 pid = parts.size() == 2 && parts[0] == host ? parts[1].toLongLong(&ok) : 0;
        if (owner->trimmed().isEmpty() || (ok && processIsGone(pid)))
            QFile::remove(path);
    }
}
