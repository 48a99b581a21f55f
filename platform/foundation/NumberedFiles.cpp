#include "platform/foundation/NumberedFiles.h"

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/LeftoverFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stamp of this process's temporaries starts after this.
QByteArray temporaryStem() {
    return QByteArray(NumberedFiles::kTemporaryPrefix) + LeftoverFiles::ownStamp() + '-';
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

// What of a damaged counter is kept: enough to see what was written there,
// never a copy of a huge or sparse file.
constexpr qsizetype kDamagedCopyBytes = 64 * 1024;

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
// its path that is not a plain file (a link, a folder, a pipe, a socket, a
// device) is refused and never opened or written to.
class NumberedFiles::CounterLock {
public:
    explicit CounterLock(const QString& path) : _path(QFile::encodeName(path)) {
        if (path.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Opening a device or a pipe can have effects of its own.
        struct stat status {};
        if (::lstat(_path.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
            refuse(status.st_mode);
            return;
        }
        // No link is followed: the number is never written through one into
        // another file. Not blocking: a FIFO put there meanwhile would
        // otherwise hold us.
        _fd =
            ::open(_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (_fd < 0) {
            // Something put there since the look.
            if ((errno == ELOOP || errno == EISDIR || errno == ENXIO) &&
                ::lstat(_path.constData(), &status) == 0)
                refuse(status.st_mode);
            return;
        }
        while (::flock(_fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                close();
                return;
            }
        // Its size under the lock, for the reading and the storing of this number.
        if (::fstat(_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            refuse(status.st_mode);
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
    // What is there instead (its st_mode's type bits) when it is refused.
    unsigned refusedType() const { return _refusedType; }

    // The last number used; 0 when the file is missing or empty. A damaged
    // counter is set aside and emptied, and answers nothing.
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

    void refuse(mode_t mode) {
        _refusedType = unsigned(mode & S_IFMT);
        _refusal = S_ISLNK(mode) ? ELOOP : S_ISDIR(mode) ? EISDIR : EINVAL;
    }

    // Writes the counter's first bytes to "<name>.damaged" beside it, in place
    // of any copy of an earlier damage: one copy, however often the counter
    // is damaged. Written whole under a new name and renamed over the copy (a
    // link there is replaced, never followed). A copy and not a rename of the
    // counter: writers waiting for the lock hold this file, not its name.
    void setAside() const {
        const QByteArray copy = _path + ".damaged";
        QByteArray head(kDamagedCopyBytes, Qt::Uninitialized);
        qsizetype got = 0;
        int error = 0;
        while (got < head.size()) {
            const ssize_t read = ::pread(_fd, head.data() + got, size_t(head.size() - got), got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                error = read < 0 ? errno : 0;
                break;
            }
            got += read;
        }
        head.truncate(got);
        QByteArray temporary;
        const int out = error ? -1 : FileAccess::createNewFile(copy + '.', &temporary);
        if (out < 0 && !error)
            error = errno;
        if (out >= 0) {
            error = FileAccess::writeAllToDescriptor(out, head);
            if (::close(out) != 0 && !error)
                error = errno;
            if (!error && ::rename(temporary.constData(), copy.constData()) != 0)
                error = errno;
            if (error)
                ::unlink(temporary.constData());
        }
        if (error)
            qWarning("The damaged running number in %s could not be copied: %s", _path.constData(),
                     qPrintable(qt_error_string(error)));
    }

    QByteArray _path;
    int _fd = -1;
    mutable off_t _size = 0;
    int _refusal = 0;
    unsigned _refusedType = 0;
};

NumberedFiles::NumberedFiles(std::shared_ptr<const HeldFolder> folder, QString counterPath,
                             NameOf nameOf)
    : _folder(std::move(folder)), _counterPath(std::move(counterPath)), _nameOf(std::move(nameOf)),
      _unnamed(canLinkUnnamedFiles()) {}

NumberedFiles::~NumberedFiles() = default;

QByteArray NumberedFiles::nameOf(int number) const {
    return QFile::encodeName(_nameOf(number));
}

QString NumberedFiles::pathOf(const QByteArray& name) const {
    return QDir(_folder->path()).filePath(QFile::decodeName(name));
}

NumberedFiles::Result NumberedFiles::write(QByteArrayView bytes) {
    if (_folder->descriptor() < 0)
        return spent(_folder->openError());
    HeldFolder::passGate(HeldFolder::Step::Making);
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
    result.counterType = counter.refusedType();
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
    result.path = pathOf(nameOf(result.number));
    return result;
}

// No number is left above the last: a writer without a counter that took
// them all, or a folder that holds every name above it.
NumberedFiles::Result NumberedFiles::exhausted() const {
    Result result;
    result.error = EOVERFLOW;
    result.path = _counterPath.isEmpty() ? _folder->path() : _counterPath;
    return result;
}

NumberedFiles::Result NumberedFiles::folderGone() const {
    Result result;
    result.error = ENODEV;
    result.folderGone = true;
    result.path = _folder->path();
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
    const int fd = ::openat(_folder->descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        unsupported = notSupported(error);
        if (unsupported)
            return {};
        return spent(error);
    }
    // Until it is linked the file has no name: closed, it is gone.
    int error = FileAccess::writeAllToDescriptor(fd, bytes);
    if (!error)
        error = FileAccess::syncDescriptor(fd);
    if (error) {
        ::close(fd);
        return spent(error);
    }
    HeldFolder::passGate(HeldFolder::Step::Written);
    Result result = place(fd, {});
    ::close(fd);
    return named(std::move(result));
}

NumberedFiles::Result NumberedFiles::writeThroughTemporary(QByteArrayView bytes) {
    // Inside the folder, named with its maker's stamp, so that the next
    // writer's sweep finds it. Held while it is ours, so that no sweep of
    // this process takes it.
    LeftoverFiles::Held temporary;
    if (const int error = _folder->writeTemporary(bytes, temporaryStem(), temporary))
        return spent(error);
    HeldFolder::passGate(HeldFolder::Step::Written);
    Result result = place(-1, temporary.name());
    // Gone already when it was renamed.
    ::unlinkat(_folder->descriptor(), temporary.name().constData(), 0);
    return named(std::move(result));
}

NumberedFiles::Result NumberedFiles::named(Result result) {
    if (!result.ok())
        return result;
    _unsyncedNames = true;
    HeldFolder::passGate(HeldFolder::Step::Named);
    return result;
}

NumberedFiles::Result NumberedFiles::syncNames() {
    Result result;
    if (!_unsyncedNames)
        return result;
    result.error = _folder->sync();
    if (!result.ok()) {
        result.path = _folder->path();
        return result;
    }
    _unsyncedNames = false;
    HeldFolder::passGate(HeldFolder::Step::NamesSynced);
    return result;
}

int NumberedFiles::putTemporaryAt(const QByteArray& temporary, const QByteArray& name) {
    const int folder = _folder->descriptor();
    // The first file tells which ways this folder's file system has; the
    // others go the way that worked.
    if (_placing == Placing::Unknown || _placing == Placing::Link) {
        if (::linkat(folder, temporary.constData(), folder, name.constData(), 0) == 0) {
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
        if (::renameat2(folder, temporary.constData(), folder, name.constData(),
                        RENAME_NOREPLACE) == 0)
            return 0;
        if (!notSupported(errno))
            return errno;
        _placing = Placing::ReservedRename;
    }
    return reservedRename(temporary, name);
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
// its marker and its temporary, both hidden, which a later writer removes.
int NumberedFiles::reservedRename(const QByteArray& temporary, const QByteArray& name) const {
    const int folder = _folder->descriptor();
    struct stat status {};
    // A name taken long ago is passed over without a marker.
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    LeftoverFiles::Held marker;
    marker.hold(NumberedFiles::kMarkerPrefix + name);
    const int fd = ::openat(folder, marker.name().constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return errno;
    const int wrote = FileAccess::writeAllToDescriptor(fd, LeftoverFiles::ownStamp());
    int error = ::close(fd) != 0 && !wrote ? errno : wrote;
    if (!error) {
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            error = EEXIST;
        else if (errno != ENOENT)
            error = errno;
    }
    if (!error) {
        HeldFolder::passGate(HeldFolder::Step::NameReserved);
        if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
            error = errno;
    }
    ::unlinkat(folder, marker.name().constData(), 0);
    return error;
}

NumberedFiles::Result NumberedFiles::place(int fd, const QByteArray& temporary) {
    // Each way either gives the name to the whole file or answers EEXIST,
    // never replacing a file.
    const auto putAt = [&](const QByteArray& name) -> int {
        if (fd < 0)
            return putTemporaryAt(temporary, name);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        return ::linkat(AT_FDCWD, self.constData(), _folder->descriptor(), name.constData(),
                        AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    };

    const CounterLock counter(_counterPath);
    Result result;
    if (refused(counter, result))
        return result;
    // Nothing is named in a folder the user can no longer reach.
    if (!_folder->isStillAtItsPath())
        return folderGone();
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
        const QByteArray name = nameOf(result.number);
        result.path = pathOf(name);
        // A name that does not change with the number would be taken for ever.
        result.error = name == previous ? EEXIST : putAt(name);
        if (result.error != EEXIST || name == previous)
            break;
        previous = name;
    }
    _last = result.number;
    counter.store(result.number);
    return result;
}

// The hidden files of writers that surely no longer run: temporaries (the
// maker's stamp is in the name) and name markers (it is inside; a marker
// still empty is being made, or its maker died making it, and is kept until
// old).
void NumberedFiles::removeDeadLeftovers() const {
    // A descriptor of its own: reading the folder moves its offset.
    const int listing = ::openat(_folder->descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const QByteArrayView temporaryPrefix(kTemporaryPrefix);
    const QByteArrayView markerPrefix(kMarkerPrefix);
    const int folder = _folder->descriptor();
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArrayView name(entry->d_name);
        const bool isTemporary = name.startsWith(temporaryPrefix);
        if (!isTemporary && !name.startsWith(markerPrefix))
            continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        QByteArray stamp;
        if (isTemporary) {
            stamp = name.sliced(temporaryPrefix.size()).toByteArray();
        } else {
            const int fd = ::openat(folder, entry->d_name,
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
                continue;
            char text[512];
            const ssize_t read = ::read(fd, text, sizeof text);
            ::close(fd);
            if (read < 0)
                continue;
            stamp = QByteArray(text, read).trimmed();
        }
        if (LeftoverFiles::mayRemove(stamp, name, status.st_mtime))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}
