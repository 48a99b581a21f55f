#pragma once

#include "layout/PrintToDiskJob.h"

#include <QtGlobal>
#include <atomic>

// What the files of a print to disk weigh, found by making them as the print
// would (same pages, resolution and exporter) and counting their bytes
// without writing any: the e-mail sheet's estimate of what it sends. While it
// runs, the pages made so far give a figure for the whole.
class PrintedFilesSizeJob : public PrintToDiskJob {
    Q_OBJECT

public:
    using PrintToDiskJob::PrintToDiskJob;
    // Ends before the members the work adds to go.
    ~PrintedFilesSizeJob() override;

    // Safe while it runs: the bytes and pages measured so far.
    qint64 measuredBytes() const { return _bytes; }
    int measuredPages() const { return _pages; }
    // The bytes of all pages, from those measured so far; 0 before the first.
    qint64 estimatedBytes() const;

protected:
    void run() override;

private:
    std::atomic<qint64> _bytes{0};
    std::atomic<int> _pages{0};
};
