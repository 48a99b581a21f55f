#pragma once

// A FAT file system of the test's own, as on a memory card or a USB stick: an
// image made by mkfs.vfat (dosfstools) and mounted read-write by fusefat
// (FUSE), which has no unnamed files, no hard links and no rename that
// refuses to replace. Unmounted when the object goes; should the test process
// die first, fusefat dies with it and its auto_unmount helper unmounts, so no
// mount is left behind.
//
// Where FUSE cannot be had the fixture says why; requireFat() then fails the
// test as the administrator (as CI runs) or under CI, and skips it elsewhere.

#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <unistd.h>

class FatFileSystem {
public:
    explicit FatFileSystem(int megabytes = 64) {
        if (!_folder.isValid()) {
            _failure = QStringLiteral("no temporary folder");
            return;
        }
        for (const char* name : {"mkfs.vfat", "fusefat", "fusermount"})
            if (tool(name).isEmpty()) {
                _failure =
                    QStringLiteral("%1 is not installed (packages dosfstools, fusefat, fuse)")
                        .arg(QString::fromLatin1(name));
                return;
            }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            _failure = QStringLiteral("/dev/fuse is missing: FUSE cannot be had here");
            return;
        }
        const QString image = this->image();
        _mountPoint = _folder.filePath(QStringLiteral("card"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20) ||
            !QDir().mkpath(_mountPoint)) {
            _failure = QStringLiteral("the image could not be made");
            return;
        }
        file.close();
        QProcess mkfs;
        mkfs.setProcessChannelMode(QProcess::MergedChannels);
        // FAT32: on FAT16, fusefat loses names in a folder that grows after
        // renames. Either way it makes a file slowly in a folder of many files
        // (in time that grows with their square), so tests keep folders small.
        mkfs.start(tool("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), image});
        if (!waitForEnd(mkfs) || mkfs.exitStatus() != QProcess::NormalExit ||
            mkfs.exitCode() != 0) {
            _failure =
                QStringLiteral("mkfs.vfat failed: ") + QString::fromLocal8Bit(mkfs.readAll());
            return;
        }
        _ready = mount();
    }

    ~FatFileSystem() {
        if (_ready) {
            QProcess unmount;
            unmount.start(tool("fusermount"), {QStringLiteral("-u"), _mountPoint});
            if (!waitForEnd(unmount) || unmount.exitCode() != 0) {
                // Busy: a test that failed may still hold a file there.
                QProcess::execute(tool("fusermount"),
                                  {QStringLiteral("-u"), QStringLiteral("-z"), _mountPoint});
            }
        }
        stopFuse();
    }
    FatFileSystem(const FatFileSystem&) = delete;
    FatFileSystem& operator=(const FatFileSystem&) = delete;

    bool ready() const { return _ready; }
    // Why it is not.
    const QString& failure() const { return _failure; }
    // The root folder of the mounted file system.
    const QString& root() const { return _mountPoint; }
    // The folder that holds the image and the mount point, outside the file system.
    QString outside() const { return _folder.path(); }

    // The card pulled as a user pulls it: unmounted lazily, so that what
    // holds a file or folder of it keeps it, and the mount point left as an
    // empty folder of the disk beneath.
    bool pull() {
        if (!_ready)
            return false;
        _ready = QProcess::execute(tool("fusermount"),
                                   {QStringLiteral("-u"), QStringLiteral("-z"), _mountPoint}) != 0;
        return !_ready;
    }
    // The card put back once what held it has let go: mounted again, with
    // what was written to it before and after the pull. False, with
    // failure() saying why, when it could not be.
    bool insert() {
        if (_ready)
            return true;
        // fusefat ends once nothing holds the file system pulled.
        if (!waitForEnd(_fuse)) {
            _failure = QStringLiteral("something still holds the pulled card");
            return false;
        }
        // fusefat's auto_unmount helper outlives it a moment, and it unmounts
        // whatever FUSE file system it then finds at the mount point: mounted
        // again before it has gone, the card would be pulled once more.
        if (!waitFor([this] { return !unmountHelperRuns(); })) {
            _failure = QStringLiteral("the pulled card's unmount helper still runs");
            return false;
        }
        _ready = mount();
        return _ready;
    }

private:
    QString image() const { return _folder.filePath(QStringLiteral("card.img")); }

    bool mount() {
        const QString image = this->image();
        // Into a file: fusefat says something of every write, and a pipe no
        // one reads would hold it, and every writer on the card with it.
        const QString log = _folder.filePath(QStringLiteral("fusefat.log"));
        _fuse.setProcessChannelMode(QProcess::MergedChannels);
        _fuse.setStandardOutputFile(log);
        _fuse.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // In the foreground, one thread; "rw+" is read-write for fusefat.
        _fuse.start(tool("fusefat"),
                    {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("-o"),
                     QStringLiteral("rw+,auto_unmount"), image, _mountPoint});
        const RunNote::Waiting noted("fusefat to mount the image");
        while (!mounted()) {
            if (_fuse.state() == QProcess::NotRunning || RunNote::waitsEnd().hasExpired()) {
                _fuse.waitForFinished(100);
                QFile said(log);
                said.open(QIODevice::ReadOnly);
                _failure = QStringLiteral("fusefat did not mount the image: ") +
                           QString::fromLocal8Bit(said.readAll());
                _fuse.kill();
                _fuse.waitForFinished();
                return false;
            }
            _fuse.waitForFinished(20);
        }
        return true;
    }

    // The program's path; empty when it is not installed.
    static QString tool(const char* name) {
        const QString program = QString::fromLatin1(name);
        const QString found = QStandardPaths::findExecutable(program);
        return found.isEmpty()
                   ? QStandardPaths::findExecutable(
                         program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                   : found;
    }

    // Whether the fusermount that fusefat started for this mount point, to
    // unmount it once fusefat ends, is still there.
    bool unmountHelperRuns() const {
        // fusermount names the mount point by its real path.
        const QByteArray mountPoint = QFile::encodeName(QFileInfo(_mountPoint).canonicalFilePath());
        for (const QString& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile file(QStringLiteral("/proc/%1/cmdline").arg(process));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> arguments = file.readAll().split('\0');
            if (arguments.first().endsWith("fusermount") && arguments.contains("--") &&
                arguments.contains(mountPoint))
                return true;
        }
        return false;
    }

    bool mounted() const {
        constexpr long kFuseMagic = 0x65735546;
        struct statfs status {};
        return ::statfs(QFile::encodeName(_mountPoint).constData(), &status) == 0 &&
               long(status.f_type) == kFuseMagic;
    }

    void stopFuse() {
        if (_fuse.state() == QProcess::NotRunning)
            return;
        // fusefat ends by itself once unmounted.
        if (!_fuse.waitForFinished(10000)) {
            _fuse.kill();
            _fuse.waitForFinished();
        }
    }

    QTemporaryDir _folder;
    QString _mountPoint;
    QProcess _fuse;
    QString _failure;
    bool _ready = false;
};

// Fails, or skips with the reason, when the FAT file system could not be had:
// CI runs as the administrator with FUSE, so there its absence is a fault.
#define REQUIRE_FAT(fat)                                                                           \
    do {                                                                                           \
        if (!(fat).ready()) {                                                                      \
            if (::geteuid() == 0 || qEnvironmentVariableIsSet("CI"))                               \
                FAIL() << "no FAT file system: " << (fat).failure().toStdString();                 \
            GTEST_SKIP() << "no FAT file system: " << (fat).failure().toStdString();               \
        }                                                                                          \
    } while (false)
