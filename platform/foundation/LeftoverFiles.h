#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <ctime>

// Hidden files a process makes while it works (a temporary being written, a
// name's marker, a print spool) and leaves behind when it dies. Each carries
// its maker's stamp, "<boot id>-<pid namespace>-<pid>": the running kernel's
// boot id, the inode of the maker's pid namespace and its pid there. A pid
// alone tells nothing for sure: a sandbox or a container has pid namespaces of
// its own with the host's name, and another machine on a share has pids of
// its own too.
//
// A later process removes such a file only when its maker surely no longer
// runs: made under this boot in this pid namespace by a pid that is gone, or
// by this very process and held by none of its writers (a file whose removal
// failed, say on a card that was pulled). A maker that cannot be seen, or a
// file without a stamp this program reads, may still be at work: its file is
// kept until it is a day old.
namespace LeftoverFiles {

// This process's stamp.
LUMISK_PLATFORM_EXPORT const QByteArray& ownStamp();

// Whether a leftover whose name or contents begin with `stamp` (anything after
// its three parts is ignored), named `name` in its folder and last changed at
// `modified`, may be removed now.
LUMISK_PLATFORM_EXPORT bool mayRemove(QByteArrayView stamp, QByteArrayView name, time_t modified);

// A name this process holds while one of its writers uses the file: the
// process's own sweep passes over it. Held from before the file exists, so
// that no sweep on another thread sees the new file unheld.
class LUMISK_PLATFORM_EXPORT Held {
public:
    Held() = default;
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Holds `name` (a file name, no folder), letting go of any name held before.
    void hold(const QByteArray& name);
    void release();
    const QByteArray& name() const { return _name; }

    // Makes a new file in `folder` (a descriptor) named `stem` and a random
    // ending, by an exclusive create, each name held before it is tried: its
    // descriptor open for writing, or -1 with errno set.
    int createFile(int folder, const QByteArray& stem);

private:
    QByteArray _name;
};

// Whether a writer of this process holds the name.
LUMISK_PLATFORM_EXPORT bool isHeld(QByteArrayView name);

} // namespace LeftoverFiles
