#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace LeftoverFiles {
class Held;
}

// The folder a job writes into, held open from the moment the user or a
// script chose it to the job's end: taken on the thread that takes the
// choice and handed to the job, never opened again by its path later, when
// the path may lead elsewhere. Its files are made relative to the descriptor
// (openat, linkat, renameat), so they land in the folder chosen even when its
// path comes to lead elsewhere: a card pulled leaves its empty mount point, a
// folder renamed or replaced leaves another in its place. Before each file is
// named the job asks whether the path still leads here, and stops when it
// does not, rather than write on into a folder nobody can reach.
//
// Its members are safe on any thread.
class LUMISK_PLATFORM_EXPORT HeldFolder {
public:
    // The moments of a file's write into a held folder at which a test may
    // hold the writer (a gate); every writer passes them.
    enum class Step {
        // A file is to be written: nothing of it is made yet.
        Making,
        // The bytes are whole, in an unnamed file or a hidden temporary.
        Written,
        // A name's marker is made and the name was free: the rename comes next.
        NameReserved,
        // The file has its name.
        Named,
        // The names given so far last: the folder is synced.
        NamesSynced,
    };
    using Gate = std::function<void(Step)>;
    // Installs a gate that every writer of the process passes at each step
    // (an empty one removes it) and answers the one it replaces. For tests,
    // which set it while no writer runs.
    static Gate setGate(Gate gate);
    // From a writer, at each step.
    static void passGate(Step step);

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
    // Whether anything has the name (no folder) in it, a dangling link included.
    bool holds(const QString& name) const;
    // Makes the names given in it lasting, where the file system can: 0, or
    // the system's error number.
    int sync() const;

    // Writes the bytes into a new file of the folder named `stem` and a
    // random ending, held by `temporary` while it is the writer's (see
    // LeftoverFiles). The file is whole and synced before this returns, so
    // that it may take a name at once; `mode` gives it the permissions of a
    // file it is to replace. 0, or the system's error number, nothing being
    // left of the file then.
    int writeTemporary(QByteArrayView bytes, const QByteArray& stem, LeftoverFiles::Held& temporary,
                       std::optional<mode_t> mode = std::nullopt) const;

private:
    QString _path;
    int _descriptor = -1;
    int _openError = 0;
    dev_t _device = 0;
    ino_t _inode = 0;
};
