#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QImage>
#include <QSize>

// Pictures on memory that is kept when their last holder lets them go, for the
// next picture of about that size: fresh memory costs a page fault per few
// kilobytes on first touch, which for a page or a photo costs about as much as
// drawing it. Each thread keeps what is let go on it, so threads drawing side
// by side never wait on each other, and a thread's memory goes with the thread.
// Small pictures take ordinary memory, which the allocator reuses anyway.
namespace RecycledPixels {

// Smaller pictures are ordinary ones.
inline constexpr qsizetype kMinBytes = qsizetype(1) << 20;
// What a thread keeps at most, in buffers and in bytes.
inline constexpr int kMaxKeptBuffers = 6;
inline constexpr qsizetype kMaxKeptBytes = qsizetype(384) << 20;

// A picture of the size and format, its pixels uninitialised; null when it
// cannot be had.
LUMISK_PLATFORM_EXPORT QImage make(QSize size, QImage::Format format);

// The bytes this thread keeps for its next pictures (for tests).
LUMISK_PLATFORM_EXPORT qsizetype keptBytes();

} // namespace RecycledPixels
