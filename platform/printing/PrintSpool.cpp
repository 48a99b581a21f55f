#include "platform/printing/PrintSpool.h"

#include "platform/foundation/FileAccess.h"
#include "platform/printing/PrintQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPrinter>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// "lumisk-print-<stamp>-": what this process's spools are named from.
QByteArray ownStem() {
    return QByteArray(PrintSpool::kPrefix) + LeftoverFiles::ownStamp() + '-';
}

QByteArray temporaryFolder() {
    return QFile::encodeName(QDir::tempPath());
}

// The leftovers in `folder` whose names match `pattern`, a stamp following
// their last "lumisk-print-", and whose makers surely no longer run: `remove`
// takes each one's path and what lstat says of it.
template <class Remove>
void forEachLeftover(const QByteArray& folder, const QString& pattern, const Remove& remove) {
    QDir dir(QFile::decodeName(folder));
    const QStringList names =
        dir.entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& found : names) {
        const QByteArray name = QFile::encodeName(found);
        struct stat status {};
        // Only the user's own: the temporary folder is everybody's.
        if (::lstat((folder + '/' + name).constData(), &status) != 0 ||
            status.st_uid != ::geteuid())
            continue;
        const QByteArray stamp = name.mid(name.lastIndexOf(PrintSpool::kPrefix) +
                                          qsizetype(std::strlen(PrintSpool::kPrefix)));
        if (LeftoverFiles::mayRemove(stamp, name, status.st_mtime))
            remove(folder + '/' + name, status);
    }
}

// A spool beside a chosen file: ".<file name>.lumisk-print-<stamp>-<random>".
bool isSpoolBeside(const QByteArray& path) {
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return name.startsWith('.') && name.contains(PrintSpool::kPrefix);
}

} // namespace

PrintSpool::~PrintSpool() {
    discard();
}

void PrintSpool::discard() {
    if (!_spool.isEmpty())
        QFile::remove(_spool);
    _spool.clear();
    _spoolName.release();
    // After the spool: a kill between the two leaves a link to nothing, which
    // goes with the next sweep.
    if (!_link.isEmpty())
        QFile::remove(_link);
    _link.clear();
    _linkName.release();
}

// An empty file of a free hidden name beside `target`, with the rights a new
// file gets there, named first by a link in the temporary folder: empty when
// it is made, or the system's reason why not.
QString PrintSpool::makeSpoolBeside(const QString& target) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray stem = '.' + QFile::encodeName(info.fileName()) + '.' + ownStem();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QByteArray ending = QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const QByteArray link = temporaryFolder() + '/' + ownStem() + ending;
        const QByteArray spool = folder + '/' + stem + ending;
        _linkName.hold(link.mid(link.lastIndexOf('/') + 1));
        if (::symlink(spool.constData(), link.constData()) != 0) {
            error = errno;
            // No temporary folder to note it in: the spool beside the file
            // goes by its own stamp, with a print into that folder.
            if (error != EEXIST)
                _linkName.release();
            else
                continue;
        } else {
            _link = QFile::decodeName(link);
        }
        _spoolName.hold(spool.mid(spool.lastIndexOf('/') + 1));
        const int fd = ::open(spool.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
            _spool = QFile::decodeName(spool);
            return {};
        }
        if (!_link.isEmpty())
            QFile::remove(_link);
        _link.clear();
        _linkName.release();
        _spoolName.release();
    }
    return systemReason(error);
}

QString PrintSpool::begin(QPrinter& printer) {
    discard();
    removeLeftovers();
    _target = printer.outputFileName();
    if (!_target.isEmpty()) {
        // Those whose links went with the temporary folder's files (a restart).
        forEachLeftover(QFile::encodeName(QFileInfo(_target).absolutePath()),
                        QStringLiteral(".*.") + QLatin1String(kPrefix) + QLatin1Char('*'),
                        [](const QByteArray& path, const struct stat& status) {
                            if (S_ISREG(status.st_mode))
                                ::unlink(path.constData());
                        });
        if (const QString reason = makeSpoolBeside(_target); !reason.isEmpty())
            return QObject::tr("The file \"%1\" cannot be written: %2").arg(_target, reason);
    } else if (printer.outputFormat() == QPrinter::NativeFormat) {
        // No ".pdf" at the end: that would turn the queue's printer into a
        // PDF writer of Qt's and lose the queue's paper names.
        const int fd = _spoolName.createFile(AT_FDCWD, temporaryFolder() + '/' + ownStem());
        if (fd < 0)
            return QObject::tr("No room for the printed pages in \"%1\": %2")
                .arg(QDir::tempPath(), systemReason(errno));
        ::close(fd);
        _spool = QDir::tempPath() + u'/' + QFile::decodeName(_spoolName.name());
    } else {
        // A PDF printer without a file: Qt refuses to begin and says so.
        return {};
    }
    printer.setOutputFileName(_spool);
    return {};
}

QString PrintSpool::deliver(const QPrinter& printer) {
    if (_spool.isEmpty())
        return {};
    if (_target.isEmpty()) {
        const QString failure = PrintQueue::submitFile(printer, _spool);
        // The queue has its own copy of the pages now, or refused them.
        discard();
        return failure;
    }
    const QByteArray spool = QFile::encodeName(_spool);
    const QByteArray target = QFile::encodeName(_target);
    // A file printed over keeps the rights it had.
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0)
        ::chmod(spool.constData(), existing.st_mode & 07777);
    // Whole on the disk before it takes the name: a file printed over is
    // never left empty by a crash or a card pulled right after.
    int error = 0;
    const int fd = ::open(spool.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno;
    } else {
        error = FileAccess::syncDescriptor(fd);
        ::close(fd);
    }
    if (!error && ::rename(spool.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        const QString failure =
            QObject::tr("The file \"%1\" cannot be written: %2").arg(_target, systemReason(error));
        discard();
        return failure;
    }
    _spool.clear();
    discard();
    return {};
}

void PrintSpool::removeLeftovers() {
    forEachLeftover(
        temporaryFolder(), QLatin1String(kPrefix) + QLatin1Char('*'),
        [](const QByteArray& path, const struct stat& status) {
            if (S_ISLNK(status.st_mode)) {
                // The spool it names, if that is one: nothing else is removed.
                char target[PATH_MAX];
                const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
                struct stat spool {};
                if (length > 0) {
                    const QByteArray named(target, length);
                    if (isSpoolBeside(named) && ::lstat(named.constData(), &spool) == 0 &&
                        S_ISREG(spool.st_mode) && spool.st_uid == ::geteuid())
                        ::unlink(named.constData());
                }
            } else if (!S_ISREG(status.st_mode)) {
                return;
            }
            ::unlink(path.constData());
        });
}
