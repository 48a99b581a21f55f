#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/imaging/PictureHeader.h"

#include <QByteArrayView>
#include <QImage>
#include <functional>

// BMP pictures, read here rather than by Qt's reader, which refuses the
// 52- and 56-byte headers, 2-bit palettes and masks given after a 40-byte
// header with alpha. Read: every header up to the fifth version (and OS/2's),
// palettes of 1, 2, 4 and 8 bits, runs of 4 and 8 bits, 16, 24 and 32 bits a
// pixel with or without masks, alpha where a mask gives it, bottom row or top
// row first. Not read: pictures coded as JPEG or PNG inside, OS/2's Huffman
// and 24-bit runs.
namespace BmpPicture {

// What the file's headers say, its palette, masks and stored pixels checked
// to lie within `bytes`.
LUMISK_PLATFORM_EXPORT PictureHeader header(QByteArrayView bytes);
// The picture, 32-bit (ARGB32 where it has alpha, else RGB32), at `wanted`
// size where that is smaller (see PictureRows: never held whole for it), else
// at its own; null, with why in *why, when its header is refused, its runs end
// early, a move passes a row's end or the picture's, or an index lies outside
// its palette, or when `stopped` answers true at a row's end (see
// PictureRows). A run past the end of its row, the last row's too, is cut
// there, as other readers cut it, and *mended says so. Pixels that runs leave
// out take the palette's first colour.
LUMISK_PLATFORM_EXPORT QImage read(QByteArrayView bytes, QString* why = nullptr,
                                   QSize wanted = QSize(), QString* mended = nullptr,
                                   std::function<bool()> stopped = {});

} // namespace BmpPicture
