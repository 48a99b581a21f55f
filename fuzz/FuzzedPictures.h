#pragma once
// What the fuzz targets of our own picture readers ask of a picture the door
// let through: a thumbnail, and the whole picture where it is of a few
// megapixels. The rows are the same code at either size, and a decode of a
// gigabyte for each input would leave the fuzzer no time for anything else.
#include <QImage>
#include <QSize>
#include <cstdlib>
#include <functional>

namespace FuzzedPictures {

inline constexpr qint64 kWholePixelsMost = qint64(4) << 20;

// Aborts when a decode makes a picture of a size other than the one asked.
inline void decodeAtSizes(QSize stored, const std::function<QImage(QSize)>& decode) {
    const QSize thumbnail = stored.scaled(QSize(72, 72), Qt::KeepAspectRatio).expandedTo({1, 1});
    const QSize made = thumbnail.width() <= stored.width() && thumbnail.height() <= stored.height()
                           ? thumbnail
                           : stored;
    const QImage small = decode(thumbnail);
    if (!small.isNull() && small.size() != made)
        std::abort();
    if (qint64(stored.width()) * stored.height() > kWholePixelsMost)
        return;
    const QImage whole = decode(QSize());
    if (!whole.isNull() && whole.size() != stored)
        std::abort();
}

} // namespace FuzzedPictures
