#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

// Files written into a folder under names made from a running number that
// every writer shares: the jobs of all documents, and other processes.
//
// The last number used is kept as decimal text in a counter file. Each file
// takes its number under an exclusive lock on that file (flock): the number
// is read, bumped and written back in place while the lock is held, so two
// writers never take one number and the counter ends at the sum of what they
// wrote. (In place, not by a rename: a rename would give the next writer
// another file to lock.) A file is whole before it has a name: its bytes go
// into an unnamed file of the folder (O_TMPFILE), which is linked in under its
// name without replacing anything; a name that appeared meanwhile, from
// another program or a lost counter, is passed over. Nothing of a write that
// fails, or of a process that dies, is left in the folder.
//
// Where the file system has no unnamed files, the bytes go into a hidden
// temporary whose name holds the host and the process id; the first write of
// a writer into such a folder removes the temporaries of this host's
// processes that no longer run.
//
// One writer serves one thread; writers on other threads or in other
// processes share the counter through its lock.
class LUMISK_PLATFORM_EXPORT NumberedFiles {
public:
    // The file name (no folder) of a number.
    using NameOf = std::function<QString(int number)>;

    NumberedFiles(QString folder, QString counterPath, NameOf nameOf);
    ~NumberedFiles();
    NumberedFiles(const NumberedFiles&) = delete;
    NumberedFiles& operator=(const NumberedFiles&) = delete;

    struct Result {
        // The file written; after a failure, the name of the number spent on it.
        QString path;
        int number = 0;
        // The system's error number of a failure (ENOSPC, EFBIG, ...); 0 on success.
        int error = 0;
        bool ok() const { return error == 0; }
    };

    // Writes the bytes as the file of the next free number. A failure spends
    // a number all the same, so that no number is handed out twice.
    Result write(QByteArrayView bytes);
    // Spends the next number without a file: an item that failed before its
    // bytes were made.
    Result spend();

    // Whether files are made unnamed first; off, they go through the hidden
    // temporaries of file systems without unnamed files. On by default where
    // the system offers them; tests turn it off to take the other way.
    void setUsesUnnamedFiles(bool flag) { _unnamed = flag; }

    // The prefix of the hidden temporaries, for whoever looks at a folder.
    static constexpr char kTemporaryPrefix[] = ".lumisk-part-";

private:
    class CounterLock;
    // Links the written file descriptor's file, or renames the named
    // temporary, under the next free number; the counter is then that number.
    Result place(int fd, const QByteArray& temporary, QByteArrayView bytes);
    Result writeUnnamed(QByteArrayView bytes, bool& unsupported);
    Result writeThroughTemporary(QByteArrayView bytes);
    void removeDeadTemporaries();
    QByteArray pathOf(int number) const;

    QString _folder;
    QString _counterPath;
    NameOf _nameOf;
    bool _unnamed = true;
    bool _temporariesCleaned = false;
    // The last number this writer took: the counter never goes back below it,
    // so a counter file removed meanwhile costs no search over our own files.
    int _last = 0;
};
