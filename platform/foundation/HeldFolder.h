#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// The folder a job writes into, held open from the job's start to its end.
// Its files are made relative to the descriptor (openat, linkat, renameat), so
// they land in the folder chosen even when its path comes to lead elsewhere:
// a card pulled leaves its empty mount point, a folder renamed or replaced
// leaves another in its place. Before each file the job asks whether the path
// still leads here, and stops when it does not, rather than write on into a
// folder nobody can reach.
class LUMISK_PLATFORM_EXPORT HeldFolder {
public:
    explicit HeldFolder(QString path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const QString& path() const { return _path; }
    // -1 when the folder could not be opened; openError() then says why.
    int descriptor() const { return _descriptor; }
    int openError() const { return _openError; }

    // Whether the path still leads to the folder held (its device and inode).
    bool isStillAtItsPath() const;
    // Makes the names given in it lasting, where the file system can: 0, or
    // the system's error number.
    int sync() const;

private:
    QString _path;
    int _descriptor = -1;
    int _openError = 0;
    dev_t _device = 0;
    ino_t _inode = 0;
};
