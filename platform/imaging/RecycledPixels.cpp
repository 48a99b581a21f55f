#include "platform/imaging/RecycledPixels.h"

#include "platform/foundation/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Large buffers start on a huge page boundary, so that all of them can be
// backed by huge pages where the system has them.
constexpr size_t kHugePage = size_t(2) << 20;

struct Buffer {
    void* memory = nullptr;
    size_t capacity = 0;
};

void* allocate(size_t bytes, size_t& capacity) {
    const bool large = bytes >= size_t(HugePages::kLargeBuffer);
    const size_t alignment = large ? kHugePage : 64;
    capacity = (bytes + alignment - 1) & ~(alignment - 1);
    void* memory = std::aligned_alloc(alignment, capacity);
    if (memory && large)
        HugePages::advise(memory, qsizetype(capacity));
    return memory;
}

class Pool {
public:
    ~Pool() {
        for (Buffer& buffer : _kept)
            std::free(buffer.memory);
        _kept.clear();
        tAlive = false;
    }

    // The smallest kept buffer that holds the bytes and is not more than
    // twice their size, taken out of the pool.
    Buffer take(size_t bytes) {
        auto best = _kept.end();
        for (auto it = _kept.begin(); it != _kept.end(); ++it)
            if (it->capacity >= bytes && it->capacity / 2 <= bytes &&
                (best == _kept.end() || it->capacity < best->capacity))
                best = it;
        if (best == _kept.end())
            return {};
        const Buffer buffer = *best;
        _kept.erase(best);
        return buffer;
    }

    // Keeps the buffer, letting the oldest go while over the bounds.
    void keep(Buffer buffer) {
        if (buffer.capacity > size_t(RecycledPixels::kMaxKeptBytes)) {
            std::free(buffer.memory);
            return;
        }
        _kept.push_back(buffer);
        while (int(_kept.size()) > RecycledPixels::kMaxKeptBuffers ||
               keptBytes() > size_t(RecycledPixels::kMaxKeptBytes)) {
            std::free(_kept.front().memory);
            _kept.erase(_kept.begin());
        }
    }

    size_t keptBytes() const {
        size_t bytes = 0;
        for (const Buffer& buffer : _kept)
            bytes += buffer.capacity;
        return bytes;
    }

    // False once this thread's pool has gone: a picture let go after that,
    // while the thread ends, frees its memory itself.
    static inline thread_local bool tAlive = true;

private:
    std::vector<Buffer> _kept;
};

Pool* pool() {
    thread_local Pool threadPool;
    return Pool::tAlive ? &threadPool : nullptr;
}

void letGo(void* info) {
    const std::unique_ptr<Buffer> buffer(static_cast<Buffer*>(info));
    if (Pool* kept = pool())
        kept->keep(*buffer);
    else
        std::free(buffer->memory);
}

} // namespace

QImage RecycledPixels::make(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth == 0)
        return {};
    // Rows 32-bit aligned, as QImage lays them out.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    if (bytesPerLine > std::numeric_limits<int>::max() ||
        bytesPerLine > std::numeric_limits<qint64>::max() / size.height())
        return {};
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < kMinBytes || bytes > std::numeric_limits<qsizetype>::max() / 2)
        return QImage(size, format);

    Pool* kept = pool();
    auto buffer = std::make_unique<Buffer>(kept ? kept->take(size_t(bytes)) : Buffer());
    if (!buffer->memory)
        buffer->memory = allocate(size_t(bytes), buffer->capacity);
    if (!buffer->memory)
        return {};
    void* memory = buffer->memory;
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(bytesPerLine),
                 format, letGo, buffer.get());
    if (image.isNull()) {
        letGo(buffer.release());
        return {};
    }
    buffer.release();
    return image;
}

qsizetype RecycledPixels::keptBytes() {
    const Pool* kept = pool();
    return kept ? qsizetype(kept->keptBytes()) : 0;
}
