#pragma once

// A folder in which writes run out of room: a small tmpfs mounted on it when
// the test may mount one (as root, outside restricted containers), otherwise
// a file size limit on the whole process, with SIGXFSZ ignored so that a
// write past it fails instead of ending the process. Either is undone when
// the object goes.

#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class FullFileSystem {
public:
    enum class Kind { Tmpfs, SizeLimit };

    // `capacity`: bytes that fit (a tmpfs rounds it up to whole pages).
    FullFileSystem(Kind kind, qint64 capacity) : _kind(kind) {
        if (!_folder.isValid())
            return;
        if (kind == Kind::Tmpfs) {
            const QByteArray options = "size=" + QByteArray::number(capacity) + ",mode=0700";
            _ready = ::mount("tmpfs", QFile::encodeName(_folder.path()).constData(), "tmpfs",
                             MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0;
            return;
        }
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &_oldLimit) != 0)
            return;
        rlimit limit = _oldLimit;
        limit.rlim_cur = rlim_t(capacity);
        _ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }

    ~FullFileSystem() { release(); }

    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // Undoes the mount or the limit early (the folder stays until the end).
    void release() {
        if (!_ready)
            return;
        _ready = false;
        if (_kind == Kind::Tmpfs) {
            ::umount2(QFile::encodeName(_folder.path()).constData(), MNT_DETACH);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &_oldLimit);
            std::signal(SIGXFSZ, _oldHandler);
        }
    }

    bool ready() const { return _ready; }
    Kind kind() const { return _kind; }
    QString filePath(const QString& name) const { return _folder.filePath(name); }
    // What the system says when a write does not fit.
    QString systemReason() const {
        return QString::fromLocal8Bit(std::strerror(_kind == Kind::Tmpfs ? ENOSPC : EFBIG));
    }

private:
    Kind _kind;
    QTemporaryDir _folder;
    bool _ready = false;
    rlimit _oldLimit{};
    void (*_oldHandler)(int) = SIG_DFL;
};

// Runs `test` in each kind of full folder this process can make, so that both
// ways of running out of room are met where the system allows them. False when
// neither could be made.
template <class Test> bool inEachFullFileSystem(qint64 capacity, Test test) {
    bool tried = false;
    for (const auto kind : {FullFileSystem::Kind::Tmpfs, FullFileSystem::Kind::SizeLimit}) {
        FullFileSystem full(kind, capacity);
        if (!full.ready())
            continue;
        tried = true;
        test(full);
    }
    return tried;
}

// A folder nobody may write to: a read-only tmpfs mounted on it where the test
// may mount one (root writes anywhere else), otherwise a folder without write
// permission. Undone when the object goes.
class ReadOnlyFolder {
public:
    ReadOnlyFolder() {
        if (!_folder.isValid())
            return;
        const QByteArray native = QFile::encodeName(_folder.path());
        _mounted = ::mount("tmpfs", native.constData(), "tmpfs",
                           MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4096") == 0;
        if (!_mounted)
            ::chmod(native.constData(), 0500);
        _ready = ::access(native.constData(), W_OK) != 0;
    }
    ~ReadOnlyFolder() {
        const QByteArray native = QFile::encodeName(_folder.path());
        if (_mounted)
            ::umount2(native.constData(), MNT_DETACH);
        else
            ::chmod(native.constData(), 0700);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ready() const { return _ready; }
    QString path() const { return _folder.path(); }

private:
    QTemporaryDir _folder;
    bool _mounted = false;
    bool _ready = false;
};
