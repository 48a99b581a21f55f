#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QImage>
#include <QSize>
#include <memory>

// Pixels a decode passes through on its way to the picture it answers, on
// memory kept from one loan to the next: fresh memory costs a page fault per
// few kilobytes on first touch, which for a decoded photo costs about as much
// as decoding it. The process keeps one buffer of at most kMaxKeptBytes; a
// loan taken while it is out, or larger than that, gets memory of its own that
// goes with the loan. Safe to use from any thread.
class LUMISK_PLATFORM_EXPORT ScratchPixels {
public:
    static constexpr qsizetype kMaxKeptBytes = qsizetype(64) << 20;

    // A picture of the size and format, uninitialised, on lent memory; null
    // when it cannot be had. The picture must not outlive the loan, nor be
    // shared: copy what is to be kept.
    ScratchPixels(QSize size, QImage::Format format);
    ~ScratchPixels();
    ScratchPixels(const ScratchPixels&) = delete;
    ScratchPixels& operator=(const ScratchPixels&) = delete;

    QImage& image() { return _image; }
    // Whether the picture uses the lent memory.
    bool holds(const QImage& image) const;

    // The bytes kept for the next loan (for tests).
    static qsizetype keptBytes();

private:
    std::unique_ptr<uchar[]> _memory;
    qsizetype _capacity = 0;
    QImage _image;
};
