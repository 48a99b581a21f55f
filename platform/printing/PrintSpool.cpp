#include "platform/printing/PrintSpool.h"

#include "platform/foundation/FileAccess.h"
#include "platform/printing/PrintQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPrinter>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes an empty file of a free hidden name beside `target`, with the rights
// a new file gets there; its name, or empty with the system's reason.
QString makeFileBeside(const QString& target, QString* failure) {
    const QFileInfo info(target);
    QByteArray name;
    const int fd = FileAccess::createNewFile(QFile::encodeName(info.absolutePath()) + "/." +
                                                 QFile::encodeName(info.fileName()) + '.',
                                             &name);
    if (fd < 0) {
        *failure = systemReason(errno);
        return {};
    }
    ::close(fd);
    return QFile::decodeName(name);
}

} // namespace

PrintSpool::~PrintSpool() {
    discard();
}

void PrintSpool::discard() {
    if (!_spool.isEmpty())
        QFile::remove(_spool);
    _spool.clear();
}

QString PrintSpool::begin(QPrinter& printer) {
    discard();
    _target = printer.outputFileName();
    QString failure;
    if (!_target.isEmpty()) {
        _spool = makeFileBeside(_target, &failure);
        if (_spool.isEmpty())
            return QObject::tr("The file \"%1\" cannot be written: %2").arg(_target, failure);
    } else if (printer.outputFormat() == QPrinter::NativeFormat) {
        // No ".pdf" at the end: that would turn the queue's printer into a
        // PDF writer of Qt's and lose the queue's paper names.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lumisk-print-XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open())
            return QObject::tr("No room for the printed pages in \"%1\": %2")
                .arg(QDir::tempPath(), file.errorString());
        _spool = file.fileName();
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
    if (::rename(spool.constData(), target.constData()) != 0) {
        const QString reason = systemReason(errno);
        const QString failure =
            QObject::tr("The file \"%1\" cannot be written: %2").arg(_target, reason);
        discard();
        return failure;
    }
    _spool.clear();
    return {};
}
