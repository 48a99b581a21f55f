/*
 * Estimates the size of a print to disk by making every page's area files as the print would and
 * adding up their bytes without writing any, scaling the pages measured so far up to all pages.
 */
#include "layout/PrintedFilesSizeJob.h"

PrintedFilesSizeJob::~PrintedFilesSizeJob() {
    cancel();
    wait();
}

qint64 PrintedFilesSizeJob::estimatedBytes() const {
    const int pages = _pages;
    // The pages are read once, so the check and the division use the same count; for example
    // 900000 bytes over 3 of 12 pages give 3600000.
    return pages > 0 ? _bytes * pageCount() / pages : 0;
}

void PrintedFilesSizeJob::run() {
    if (!refusal().isEmpty())
        return;
    runItems<RenderedPage>(
        pageCount(), [this](int page) { return renderPage(page); },
        [this](int, const RenderedPage& rendered) {
            if (!rendered.error.isEmpty())
                return false;
            for (const QByteArray& file : rendered.files)
                _bytes += file.size();
            reportProgress(++_pages, pageCount(), QString());
            return !isCancelled();
        });
}
