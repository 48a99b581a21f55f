#include "platform/foundation/HeldFolder.h"

#include "platform/foundation/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int HeldFolder::sync() const {
    if (_descriptor < 0)
        return _openError;
    // Folders of some file systems take no sync (EINVAL, EBADF on a few FUSE
    // ones): their entries go out with the file system's own writes.
    const int error = FileAccess::syncDescriptor(_descriptor);
    return error == EBADF ? 0 : error;
}
