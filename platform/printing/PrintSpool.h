#pragma once

#include "platform/foundation/LeftoverFiles.h"
#include "platform/foundation/PlatformExport.h"

#include <QString>

class QPrinter;

// Holds a print run's pages in a file of its own until the run has drawn them
// all; only then do they go where the user sent them. Qt's printer hands its
// queue, when its painter ends, whatever was drawn by then (its abort() does
// not withdraw that), and a PDF printer writes the chosen file from the first
// page on. Drawn into the spool, a stopped or failed run leaves no job in the
// queue and the chosen file as it was; a job that is never submitted needs no
// withdrawing, which could come too late for a fast printer.
//
// For a queue the spool is a file in the temporary folder that goes to the
// queue as one job; for a file it is a hidden file beside it that is synced
// and renamed over it, so that a reader never sees half a file. Either name
// holds its maker's stamp (LeftoverFiles), and a spool beside a file is also
// named by a link in the temporary folder, made before the spool: the spools
// of a process that was killed go with the next print and at the next start
// (removeLeftovers), wherever they are.
class LUMISK_PLATFORM_EXPORT PrintSpool {
public:
    PrintSpool() = default;
    // Removes the spool file unless it was delivered.
    ~PrintSpool();
    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;

    // Points the printer at the spool file, before its painter begins. Empty
    // when it is ready; otherwise why not.
    QString begin(QPrinter& printer);
    // Once the printer's painter has ended with every page: the pages replace
    // the chosen file or go to the queue. Empty when they did; otherwise why
    // not, and nothing was delivered.
    QString deliver(const QPrinter& printer);

    // Removes the spools of processes that surely no longer run from the
    // temporary folder, and those its links name beside chosen files.
    static void removeLeftovers();

    // What the names of spools and of their links start with.
    static constexpr char kPrefix[] = "lumisk-print-";

private:
    void discard();
    QString makeSpoolBeside(const QString& target);

    // The file the pages are drawn into; empty when there is none.
    QString _spool;
    // The file the user chose; empty for a queue.
    QString _target;
    // The names this process holds: the spool's, and its link's.
    LeftoverFiles::Held _spoolName;
    LeftoverFiles::Held _linkName;
    QString _link;
};
