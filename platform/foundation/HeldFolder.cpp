#include "platform/foundation/HeldFolder.h"

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/LeftoverFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

HeldFolder::Gate& gate() {
    static HeldFolder::Gate installed;
    return installed;
}

} // namespace

HeldFolder::Gate HeldFolder::setGate(Gate installed) {
    return std::exchange(gate(), std::move(installed));
}

void HeldFolder::passGate(Step step) {
    if (const Gate& installed = gate())
        installed(step);
}

HeldFolder::HeldFolder(QString path) : _path(std::move(path)) {
    _descriptor = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (_descriptor < 0 || ::fstat(_descriptor, &status) != 0) {
        _openError = errno;
        if (_descriptor >= 0)
            ::close(_descriptor);
        _descriptor = -1;
        return;
    }
    _device = status.st_dev;
    _inode = status.st_ino;
}

HeldFolder::~HeldFolder() {
    if (_descriptor >= 0)
        ::close(_descriptor);
}

bool HeldFolder::isStillAtItsPath() const {
    struct stat status {};
    // A path that cannot be looked at (gone, or a card failing with EIO) leads nowhere.
    return _descriptor >= 0 && ::stat(QFile::encodeName(_path).constData(), &status) == 0 &&
           status.st_dev == _device && status.st_ino == _inode;
}

bool HeldFolder::holds(const QString& name) const {
    struct stat status {};
    return _descriptor >= 0 && ::fstatat(_descriptor, QFile::encodeName(name).constData(), &status,
                                         AT_SYMLINK_NOFOLLOW) == 0;
}

int HeldFolder::sync() const {
    if (_descriptor < 0)
        return _openError;
    // Folders of some file systems take no sync (EINVAL, EBADF on a few FUSE
    // ones): their entries go out with the file system's own writes.
    const int error = FileAccess::syncDescriptor(_descriptor);
    return error == EBADF ? 0 : error;
}

int HeldFolder::writeTemporary(QByteArrayView bytes, const QByteArray& stem,
                               LeftoverFiles::Held& temporary, std::optional<mode_t> mode) const {
    if (_descriptor < 0)
        return _openError;
    // Inside the folder, so that it is on the folder's file system (a card's
    // root has no other) and takes its name there by a rename.
    const int fd = temporary.createFile(_descriptor, stem);
    if (fd < 0)
        return errno;
    int error = FileAccess::writeAllToDescriptor(fd, bytes);
    // A file system that keeps no permissions (FAT under FUSE answers ENOSYS,
    // the kernel's EPERM) gives the file its own.
    if (!error && mode && ::fchmod(fd, *mode & 07777) != 0 && errno != ENOSYS &&
        errno != EOPNOTSUPP && errno != EPERM)
        error = errno;
    // Whole on the disk before it can take a name: a card pulled right after
    // never holds an empty or cut file under it.
    if (!error)
        error = FileAccess::syncDescriptor(fd);
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        ::unlinkat(_descriptor, temporary.name().constData(), 0);
    return error;
}
