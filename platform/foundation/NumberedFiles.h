#pragma once

#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/PlatformExport.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

// Files written into a folder under names made from a running number that
// every writer shares: the jobs of all documents, and other processes.
//
// The folder is held from the moment it was chosen (HeldFolder): every file is
// made in the folder chosen, and once its path leads elsewhere (a card pulled,
// its mount point left empty) the writer refuses to go on and says so.
//
// The last number used is kept as decimal text in a counter file. Each file
// takes its number under an exclusive lock on that file (flock): the number
// is read, bumped and written back in place while the lock is held, so two
// writers never take one number and the counter ends at the sum of what they
// wrote. (In place, not by a rename: a rename would give the next writer
// another file to lock.) The counter is read at every file, so a writer
// follows numbers that others took meanwhile. A counter that holds no usable
// number (not decimal, or at the largest number a name holds) is set aside as
// damaged (its first bytes, beside it) and numbering starts afresh; a link, a
// folder or anything else that is not a plain file there is refused, and
// nothing is written through it.
//
// A file is whole, and synced, before it has a name: its bytes go into an
// unnamed file of the folder (O_TMPFILE), which is linked in under its name
// without replacing anything; a name that appeared meanwhile, from another
// program or a lost counter, is passed over. The names last once the folder
// is synced (syncNames), which a job does once, before it says it is done or
// why it stopped, rather than after each file: a sync of the folder costs
// about as much as one of a file. Nothing of a write that fails, or of a
// process that dies, is left in the folder.
//
// Where the file system has no unnamed files (FAT, exFAT, network and FUSE
// file systems), the bytes go into a hidden temporary inside the folder whose
// name holds its maker's stamp (LeftoverFiles), and take their name by a link
// or a rename that does not replace. Where there is neither, the name is
// reserved first by a hidden marker that only one writer can create, and the
// temporary is then renamed to it (see reservedRename). A process that dies
// leaves at most hidden files; the first write of a writer into such a folder
// removes those whose makers surely no longer run.
//
// One writer serves one thread; writers on other threads or in other
// processes share the counter through its lock.
class LUMISK_PLATFORM_EXPORT NumberedFiles {
public:
    // The file name (no folder) of a number.
    using NameOf = std::function<QString(int number)>;

    // Writes into the folder held; a folder that could not be opened fails
    // every write with the reason.
    NumberedFiles(std::shared_ptr<const HeldFolder> folder, QString counterPath, NameOf nameOf);
    ~NumberedFiles();
    NumberedFiles(const NumberedFiles&) = delete;
    NumberedFiles& operator=(const NumberedFiles&) = delete;

    struct Result {
        // The file written; after a failure, the name of the number spent on
        // it, or the counter file when that was refused.
        QString path;
        int number = 0;
        // The system's error number of a failure (ENOSPC, EFBIG, ...); 0 on success.
        int error = 0;
        // The counter file is no plain file: nothing was written, and `path`
        // names it; `counterType` is what it is (its st_mode's type bits).
        bool counterRefused = false;
        unsigned counterType = 0;
        // The folder's path no longer leads to the folder held: nothing was
        // written, and `path` names the folder.
        bool folderGone = false;
        bool ok() const { return error == 0; }
    };

    // Writes the bytes as the file of the next free number. A failure spends
    // a number all the same, so that no number is handed out twice.
    Result write(QByteArrayView bytes);
    // Spends the next number without a file: an item that failed before its
    // bytes were made.
    Result spend();
    // Makes the names given since the last call lasting (a card pulled next
    // holds every file told of): fails with the system's error number and
    // `path` naming the folder. Nothing to do when no file was named.
    Result syncNames();

    // Whether this writer met a damaged counter, which it set aside.
    bool metDamagedCounter() const { return _metDamagedCounter; }

    // Whether files are made unnamed first; off, they go through the hidden
    // temporaries of file systems without unnamed files. On by default where
    // the system offers them; tests turn it off to take the other way.
    void setUsesUnnamedFiles(bool flag) { _unnamed = flag; }

    // The prefix of the hidden temporaries, for whoever looks at a folder.
    static constexpr char kTemporaryPrefix[] = ".lumisk-part-";
    // The prefix of the hidden markers that reserve a name; the name follows.
    static constexpr char kMarkerPrefix[] = ".lumisk-name-";

private:
    class CounterLock;
    // How a named temporary takes its name, once the folder has told.
    enum class Placing { Unknown, Link, NoReplaceRename, ReservedRename };

    // Links the written file descriptor's file, or renames the named
    // temporary, under the next free number; the counter is then that number.
    Result place(int fd, const QByteArray& temporary);
    // A named file noted for syncNames(), and the gate passed.
    Result named(Result result);
    int putTemporaryAt(const QByteArray& temporary, const QByteArray& name);
    int reservedRename(const QByteArray& temporary, const QByteArray& name) const;
    // The last number used as the locked counter tells it; a damaged one has
    // been set aside and counts as none.
    int lastNumber(const CounterLock& counter);
    // Fills `result` when the counter is refused.
    bool refused(const CounterLock& counter, Result& result) const;
    Result writeUnnamed(QByteArrayView bytes, bool& unsupported);
    Result writeThroughTemporary(QByteArrayView bytes);
    Result spent(int error);
    Result exhausted() const;
    Result folderGone() const;
    void removeDeadLeftovers() const;
    QByteArray nameOf(int number) const;
    QString pathOf(const QByteArray& name) const;

    const std::shared_ptr<const HeldFolder> _folder;
    QString _counterPath;
    NameOf _nameOf;
    bool _unnamed = true;
    bool _leftoversCleaned = false;
    // A file was named since the folder was last synced.
    bool _unsyncedNames = false;
    Placing _placing = Placing::Unknown;
    // The last number this writer took: the counter never goes back below it,
    // so a counter file removed meanwhile costs no search over our own files.
    int _last = 0;
    bool _metDamagedCounter = false;
};
