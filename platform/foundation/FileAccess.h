#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

class QFile;
class QFileDevice;

// Reading files that come from outside and writing files whose failures must
// keep their cause.
namespace FileAccess {

// Opens the file at `path` for reading when it is a regular file, links
// followed. Devices, FIFOs and sockets are refused without being read from or
// waited on. On failure the reason (the system's, where it has one) goes to
// *error.
LUMISK_PLATFORM_EXPORT bool openRegularFileForReading(QFile& file, const QString& path,
                                                      QString* error = nullptr);

// What a caller has just seen at a path, links not followed (lstat): nothing,
// or a regular file of a size. A path seen so is opened without a look of its
// own, and never through a link: a link put in its place meanwhile is refused
// as it opens. Nothing else can be put there that reads as a file: a FIFO or
// folder fails the first read, and only the administrator makes devices.
struct Seen {
    static Seen nothing() { return Seen(); }
    static Seen regularFile(qint64 size) {
        Seen seen;
        seen.regularFileSize = size;
        return seen;
    }
    bool isRegularFile() const { return regularFileSize >= 0; }
    // Negative when nothing was seen.
    qint64 regularFileSize = -1;
};

// A regular file read by position with the system's calls alone, for a few
// bytes of a large file: no buffer of its own, and no more calls than that
// takes. Refuses what openRegularFileForReading refuses.
class LUMISK_PLATFORM_EXPORT RegularFileReader {
public:
    explicit RegularFileReader(const QString& path, QString* error = nullptr,
                               Seen seen = Seen::nothing());
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    bool isOpen() const { return _descriptor >= 0; }
    // The size it had when it was opened.
    qint64 size() const { return _size; }
    // Up to `count` bytes from `at` on into `into`: how many were read, fewer
    // where the file now ends; -1 on failure.
    qint64 read(qint64 at, char* into, qint64 count) const;

private:
    int _descriptor = -1;
    qint64 _size = 0;
};

// The whole contents of a regular file of at most `maxSize` bytes; a larger
// file is refused before anything of it is read.
LUMISK_PLATFORM_EXPORT std::optional<QByteArray>
readRegularFile(const QString& path, qint64 maxSize, QString* error = nullptr);

// Writes every byte or answers false with the system's reason in *error (for
// example "No space left on device"). A write the system cut short is asked
// for again, so that the system names what stopped it. Open the file
// unbuffered: a buffered device meets the failure only when it flushes at
// close, where the cause is lost (and a short last flush can even pass).
LUMISK_PLATFORM_EXPORT bool writeAll(QFileDevice& file, QByteArrayView bytes,
                                     QString* error = nullptr);

// The same for an open file descriptor: 0 when every byte is written, else
// the system's error number (ENOSPC, EFBIG, ...). Interrupted writes go on.
LUMISK_PLATFORM_EXPORT int writeAllToDescriptor(int descriptor, QByteArrayView bytes);

// Makes a new file named `stem` and a random ending, by an exclusive create,
// so that it is never a file another writer made, with the rights a new file
// gets there. Its descriptor, open for writing, and its name in *path; -1
// with errno set when none could be made (EEXIST when every name tried was
// taken).
LUMISK_PLATFORM_EXPORT int createNewFile(const QByteArray& stem, QByteArray* path);
// The same in the folder of a descriptor (AT_FDCWD: the working folder), the
// name in *name relative to it; `claim` hears each name before it is tried.
LUMISK_PLATFORM_EXPORT int
createNewFileIn(int folder, const QByteArray& stem, QByteArray* name,
                const std::function<void(const QByteArray&)>& claim = {});

// Waits until the open file's bytes are on the disk, so that a name given to
// it afterwards never shows an empty or cut file: 0, or the system's error
// number. A file system that cannot sync (some FUSE ones) answers 0: nothing
// more can be done there.
LUMISK_PLATFORM_EXPORT int syncDescriptor(int descriptor);

// What a file of this mode (st_mode) is, for messages: "a folder", "a pipe",
// "a socket", "a device", "a link", "a file".
LUMISK_PLATFORM_EXPORT QString kindOf(unsigned mode);

// Waits until what was written to the open file is on the disk; false with
// the system's reason in *error. The system reports a failed write-back to
// one sync only, so a failure here must not be passed over.
LUMISK_PLATFORM_EXPORT bool syncData(QFileDevice& file, QString* error = nullptr);

// Keeps the file at `path`, if any, for as long as it lives, and lets go of it
// on a thread of the global pool. Replacing a file frees the old one's blocks
// when its last link goes, which on ext4 takes about a millisecond for every
// 3 MB: held across the rename that replaces it, the old file is freed off
// the saving thread.
class LUMISK_PLATFORM_EXPORT ReplacedFile {
public:
    explicit ReplacedFile(const QString& path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    int _descriptor;
};

// Replaces the file at `path` with `bytes`: they go to a temporary file in the
// same folder, which is renamed over the old file only once all of it is
// written. On failure the old file is as it was, the temporary one is gone
// and the reason is in *error.
LUMISK_PLATFORM_EXPORT bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                                                QString* error = nullptr);

// A damaged file is never overwritten or deleted: it is renamed beside itself
// to "<name>.damaged-<date and time>" (a free name, numbered when taken),
// readable by its owner alone, as it may hold the user's secrets. Answers the
// new name; null when it could not be renamed.
LUMISK_PLATFORM_EXPORT QString setAsideAsDamaged(const QString& path);
// The free name setAsideAsDamaged would give the file now.
LUMISK_PLATFORM_EXPORT QString damagedCopyName(const QString& path);

// "~" and a leading "~/" stand for the home folder; "~user" and a "~" further
// on stay as they are.
LUMISK_PLATFORM_EXPORT QString expandTilde(const QString& path);

} // namespace FileAccess
