/*
 * Lends a QImage laid over raw memory and reuses one process-wide buffer kept behind a mutex. The
 * constructor takes the kept buffer when it is large enough and otherwise allocates its own; the
 * destructor releases the picture and then hands back its memory when it is larger than the kept
 * buffer.
 */
#include "platform/imaging/ScratchPixels.h"

#include <limits>
#include <mutex>
#include <new>

namespace {

struct Kept {
    std::mutex lock;
    std::unique_ptr<uchar[]> memory;
    qsizetype capacity = 0;
};

Kept& kept() {
    static Kept buffer;
    return buffer;
}

} // namespace

ScratchPixels::ScratchPixels(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth == 0)
        return;
    // Rows 32-bit aligned, as QImage lays them out.
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
    // Each row is rounded up to whole 32-bit words: a width of 1000 at 24 bits gives 3000 bytes.
    // The check that follows refuses a row length past int, which QImage takes, and a total that
    // overflowed.
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytesPerLine > std::numeric_limits<int>::max() || bytes / bytesPerLine != size.height())
        return;
    {
        std::lock_guard lock(kept().lock);
        if (kept().memory && kept().capacity >= bytes) {
            // Moving the buffer out leaves none kept, so a loan taken meanwhile on another thread
            // allocates its own.
            _memory = std::move(kept().memory);
            _capacity = kept().capacity;
            kept().capacity = 0;
        }
    }
    if (!_memory) {
        _memory.reset(new (std::nothrow) uchar[size_t(bytes)]);
        if (!_memory)
            return;
        _capacity = bytes;
    }
    _image = QImage(_memory.get(), size.width(), size.height(), bytesPerLine, format);
}

ScratchPixels::~ScratchPixels() {
    // The picture points into _memory, so it is released before that memory can change hands.
    _image = QImage();
    if (!_memory || _capacity > kMaxKeptBytes)
        return;
    std::lock_guard lock(kept().lock);
    // The larger of two serves more loans.
    if (_capacity > kept().capacity) {
        // After the swap this object holds the smaller old buffer, which its unique_ptr then
        // frees.
        std::swap(kept().memory, _memory);
        kept().capacity = _capacity;
    }
}

bool ScratchPixels::holds(const QImage& image) const {
    const auto at = quintptr(image.constBits());
    const auto start = quintptr(_memory.get());
    return _memory && at >= start && at < start + quintptr(_capacity);
}

qsizetype ScratchPixels::keptBytes() {
    std::lock_guard lock(kept().lock);
    return kept().memory ? kept().capacity : 0;
}
