#include "platform/foundation/NumberedFiles.h"

#include "platform/foundation/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QByteArray hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    return QByteArray(name).replace('/', '_');
}

// The hidden temporaries of this host's processes start with this.
QByteArray hostTemporaryPrefix() {
    return QByteArray(NumberedFiles::kTemporaryPrefix) + hostName() + '-';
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

} // namespace

// The counter file, opened and locked for one number; unlocked and closed when
// it goes. Without a counter file (none given, or none can be made) numbers
// are this writer's own, and taken names are still passed over.
class NumberedFiles::CounterLock {
public:
    explicit CounterLock(const QString& path) {
        if (path.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        _fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (_fd < 0)
            return;
        while (::flock(_fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                ::close(_fd);
                _fd = -1;
                return;
            }
    }
    ~CounterLock() {
        // Closing the last descriptor of the file unlocks it.
        if (_fd >= 0)
            ::close(_fd);
    }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;

    // The last number used; 0 when the file is missing, empty or holds no number.
    int value() const {
        if (_fd < 0)
            return 0;
        char text[32];
        const ssize_t read = ::pread(_fd, text, sizeof text - 1, 0);
        if (read <= 0)
            return 0;
        bool ok = false;
        const qlonglong number = QByteArray(text, read).trimmed().toLongLong(&ok);
        if (!ok || number < 0)
            return 0;
        return int(std::min<qlonglong>(number, INT_MAX));
    }
    // Written over the old number, which has no more digits (the number only
    // grows), and cut after it: a reader that comes between sees a number at
    // least as large, never a smaller one.
    void store(int number) const {
        if (_fd < 0)
            return;
        const QByteArray text = QByteArray::number(number);
        if (::pwrite(_fd, text.constData(), size_t(text.size()), 0) != text.size() ||
            ::ftruncate(_fd, text.size()) != 0)
            qWarning("The running number %d could not be stored: %s", number,
                     qPrintable(qt_error_string(errno)));
    }

private:
    int _fd = -1;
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

NumberedFiles::Result NumberedFiles::spend() {
    const CounterLock counter(_counterPath);
    Result result;
    result.number = std::max(counter.value(), _last);
    if (result.number == INT_MAX) {
        result.error = EOVERFLOW;
        return result;
    }
    _last = ++result.number;
    counter.store(result.number);
    result.path = QFile::decodeName(pathOf(result.number));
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
        Result spent = spend();
        spent.error = error;
        return spent;
    }
    // Until it is linked the file has no name: closed, it is gone.
    if (const int error = FileAccess::writeAllToDescriptor(fd, bytes)) {
        ::close(fd);
        Result spent = spend();
        spent.error = error;
        return spent;
    }
    Result result = place(fd, {}, bytes);
    ::close(fd);
    return result;
}

NumberedFiles::Result NumberedFiles::writeThroughTemporary(QByteArrayView bytes) {
    if (!_temporariesCleaned) {
        _temporariesCleaned = true;
        removeDeadTemporaries();
    }
    const QByteArray stem = QFile::encodeName(QDir(_folder).filePath(QString())) +
                            hostTemporaryPrefix() + QByteArray::number(::getpid()) + '-';
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        Result spent = spend();
        spent.error = error;
        return spent;
    }
    int error = FileAccess::writeAllToDescriptor(fd, bytes);
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        Result spent = spend();
        spent.error = error;
        return spent;
    }
    Result result = place(-1, temporary, bytes);
    ::unlink(temporary.constData());
    return result;
}

NumberedFiles::Result NumberedFiles::place(int fd, const QByteArray& temporary,
                                           QByteArrayView bytes) {
    // Each way either gives the name to the whole file or answers EEXIST,
    // never replacing a file.
    const auto putAt = [&](const QByteArray& path) -> int {
        if (fd >= 0) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(),
                            AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        }
        if (::link(temporary.constData(), path.constData()) == 0)
            return 0;
        if (errno == EEXIST || !(errno == EPERM || errno == EMLINK || notSupported(errno)))
            return errno;
        // No links here (a FAT or some network file systems): a rename that
        // refuses to replace.
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(),
                        RENAME_NOREPLACE) == 0)
            return 0;
        if (!notSupported(errno))
            return errno;
        // Neither: the name is taken first and written in place, so that at
        // least nothing is replaced.
        const int target = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (target < 0)
            return errno;
        int error = FileAccess::writeAllToDescriptor(target, bytes);
        if (::close(target) != 0 && !error)
            error = errno;
        if (error)
            ::unlink(path.constData());
        return error;
    };

    const CounterLock counter(_counterPath);
    Result result;
    result.number = std::max(counter.value(), _last);
    QByteArray previous;
    for (;;) {
        if (result.number == INT_MAX) {
            result.error = EOVERFLOW;
            return result;
        }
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

void NumberedFiles::removeDeadTemporaries() {
    const QString prefix = QFile::decodeName(hostTemporaryPrefix());
    const QDir folder(_folder);
    const QStringList found =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : found) {
        // <prefix><pid>-<random>
        const QString rest = name.mid(prefix.size());
        bool ok = false;
        const qint64 pid = rest.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > INT_MAX)
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}
