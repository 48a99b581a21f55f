/*
 * Low-level file reading and writing on POSIX calls, beneath Qt's file classes. Reading goes
 * through openRegularFile, which checks the file type by path before opening, opens without
 * blocking and checks the type again on the descriptor; openRegularFileForReading,
 * RegularFileReader and readRegularFile all build on it. The writing helpers loop until every byte
 * is out and keep the system's error as the reason a caller can show. writeFileAtomically combines
 * QSaveFile, writeAll and ReplacedFile. Failure reasons go to an optional QString out-parameter,
 * which setError leaves alone when it is null.
 */
#include "platform/foundation/FileAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileAccess {

namespace {

void setError(QString* error, const QString& reason) {
    if (error)
        *error = reason;
}

QString systemReason(int code) {
    return qt_error_string(code);
}

QString notRegularReason(mode_t mode) {
    return S_ISREG(mode) ? QStringLiteral("it is not a regular file")
                         : QStringLiteral("it is %1, not a file").arg(kindOf(mode));
}

} // namespace

namespace {

// The descriptor of the regular file at the path, open for reading (and not
// blocking, which reads of a regular file ignore), with its size; -1 and the
// reason in *error when it is no regular file or cannot be opened.
int openRegularFile(const QString& path, qint64* size, QString* error,
                    Seen seen = Seen::nothing()) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Most of what is no file is refused before it is even opened: opening a
    // device can have effects of its own.
    if (!seen.isRegularFile()) {
        // stat follows links, so a link to a regular file passes; only the type of its target
        // counts here.
        if (::stat(native.constData(), &info) != 0) {
            setError(error, systemReason(errno));
            return -1;
        }
        if (!S_ISREG(info.st_mode)) {
            setError(error, notRegularReason(info.st_mode));
            return -1;
        }
    }
    // Without a writer, a FIFO put in its place meanwhile would block a plain open.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                                  (seen.isRegularFile() ? O_NOFOLLOW : 0));
    if (fd < 0) {
        setError(error, systemReason(errno));
        return -1;
    }
    // When the caller has already seen a regular file, O_NOFOLLOW made the open fail on any link
    // put there since, so the size the caller saw is taken without an fstat.
    if (seen.isRegularFile()) {
        *size = seen.regularFileSize;
        return fd;
    }
    // The type is checked again on the open descriptor, because the path may have been swapped
    // between stat and open. Example: a regular file replaced by a folder after the stat opens
    // fine read-only but is refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString reason = notRegularReason(info.st_mode);
        ::close(fd);
        setError(error, reason);
        return -1;
    }
    *size = qint64(info.st_size);
    return fd;
}

} // namespace

bool openRegularFileForReading(QFile& file, const QString& path, QString* error) {
    qint64 size = 0;
    const int fd = openRegularFile(path, &size, error);
    if (fd < 0)
        return false;
    // O_NONBLOCK was only needed for the open, so it is cleared and QFile's reads block as usual.
    // If F_GETFL fails, the flag stays set, and reads of a regular file ignore it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // AutoCloseHandle hands the descriptor to the QFile, which closes it; if the open fails, the
    // descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        ::close(fd);
        setError(error, reason);
        return false;
    }
    return true;
}

RegularFileReader::RegularFileReader(const QString& path, QString* error, Seen seen) {
    _descriptor = openRegularFile(path, &_size, error, seen);
}

RegularFileReader::~RegularFileReader() {
    if (_descriptor >= 0)
        ::close(_descriptor);
}

// pread leaves the descriptor's offset untouched, which is why this can be const and can be called
// at any position in any order.
qint64 RegularFileReader::read(qint64 at, char* into, qint64 count) const {
    if (_descriptor < 0)
        return -1;
    qint64 done = 0;
    // Loops over partial reads: EINTR retries, and zero means end of file. Example: count 100 at
    // offset 950 in a 1000-byte file answers 50.
    while (done < count) {
        const ssize_t got =
            ::pread(_descriptor, into + done, size_t(count - done), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxSize, QString* error) {
    QFile file;
    if (!openRegularFileForReading(file, path, error))
        return std::nullopt;
    const qint64 size = file.size();
    // Checked before anything is allocated, so an oversized file costs no memory.
    if (size > maxSize) {
        setError(error, QStringLiteral("it is larger than %1, the most such a file may hold")
                            .arg(QLocale::c().formattedDataSize(maxSize)));
        return std::nullopt;
    }
    // Exactly the size found: a file that grows meanwhile is not followed.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got < 0) {
            setError(error, file.errorString());
            return std::nullopt;
        }
        // If the file shrank meanwhile, the loop stops here and the truncate below drops the
        // unread tail.
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

bool writeAll(QFileDevice& file, QByteArrayView bytes, QString* error) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written < 0) {
            setError(error, file.errorString());
            return false;
        }
        // A short write is how a full disk or a file size limit first shows;
        // the next attempt fails with the system's reason.
        if (written == 0) {
            setError(error, QStringLiteral("The file could not be written."));
            return false;
        }
        done += written;
    }
    return true;
}

int createNewFile(const QByteArray& stem, QByteArray* path) {
    return createNewFileIn(AT_FDCWD, stem, path);
}

int createNewFileIn(int folder, const QByteArray& stem, QByteArray* name,
                    const std::function<void(const QByteArray&)>& claim) {
    // Up to 100 names are tried, each the stem followed by a random 32-bit number written in base
    // 36 (at most seven characters).
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // claim hears each name before the create, so a caller can note it before the file can
        // exist.
        if (claim)
            claim(*name);
        const int fd =
            ::openat(folder, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Any outcome other than a taken name ends the loop: success, or an error that another
        // name would not cure, with errno as the open left it.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int syncDescriptor(int descriptor) {
    int result;
    do
        result = ::fdatasync(descriptor);
    while (result != 0 && errno == EINTR);
    // EINVAL, ENOSYS and EOPNOTSUPP mean the file system offers no sync, and they count as
    // success; errno is read here before any other call can change it.
    if (result == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return 0;
    return errno;
}

QString kindOf(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFIFO:
        return QStringLiteral("a pipe");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    case S_IFLNK:
        return QStringLiteral("a link");
    default:
        return QStringLiteral("a file");
    }
}

// Answers an error number instead of a message. A zero-byte write becomes EIO, so the loop cannot
// spin without progress.
int writeAllToDescriptor(int descriptor, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

bool syncData(QFileDevice& file, QString* error) {
    const int descriptor = file.handle();
    if (descriptor < 0) {
        setError(error, QStringLiteral("The file is not open."));
        return false;
    }
    int result;
    do
        result = ::fdatasync(descriptor);
    while (result != 0 && errno == EINTR);
    // Unlike syncDescriptor, every failure is reported, including one from a file system that
    // cannot sync.
    if (result != 0) {
        setError(error, systemReason(errno));
        return false;
    }
    return true;
}

// O_PATH holds on to the inode without opening it for I/O. If the open fails, the descriptor is -1
// and the destructor does nothing.
ReplacedFile::ReplacedFile(const QString& path)
    // A path only: nothing is read, and no FIFO or device is waited on.
    : _descriptor(::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC)) {}

ReplacedFile::~ReplacedFile() {
    if (_descriptor < 0)
        return;
    // The descriptor is copied into the task, so the task never touches this object after it is
    // gone; the close, which may free the old file's blocks, runs off this thread.
    const int descriptor = _descriptor;
    // None once the program is being torn down.
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->start([descriptor] { ::close(descriptor); });
    else
        ::close(descriptor);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!writeAll(file, bytes, error)) {
        // The QSaveFile is never committed, so its temporary file is discarded and the old file is
        // left untouched.
        file.cancelWriting();
        return false;
    }
    // Opened after the write and before the commit, so it holds the old file across the rename; it
    // goes out of scope only after commit returns, whether or not the commit succeeded.
    const ReplacedFile replaced(path);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString damagedCopyName(const QString& path) {
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString copy = stem;
    // A dangling link reads as not existing, so isSymLink also marks a name as taken. Example: if
    // "a.json.damaged-<stamp>" is taken, the next tries are "-2" appended, then "-3".
    for (int n = 2; QFileInfo(copy).exists() || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + u'-' + QString::number(n);
    return copy;
}

QString setAsideAsDamaged(const QString& path) {
    const QString copy = damagedCopyName(path);
    // If the rename fails, the file keeps its name and a null string is answered.
    if (!QFile::rename(path, copy))
        return {};
    // A failed permission change is only logged, because the file has already been set aside.
    if (!QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qWarning("Could not make %s readable by its owner only", qPrintable(copy));
    return copy;
}

QString expandTilde(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Example: "~/notes" becomes the home folder followed by "/notes"; mid(1) keeps the slash.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace FileAccess
