#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/imaging/PictureHeader.h"

#include <QByteArrayView>
#include <QImage>
#include <functional>

// Targa pictures, read here rather than by Qt's reader, which takes
// uncompressed true colour alone and shifts the pixels of a file with an image
// ID by the ID's length. Every kind the format defines is read: true colour of
// 15, 16, 24 and 32 bits, colour-mapped with 8- or 16-bit indexes, grey (with
// alpha at 16 bits), each stored or in runs, from any corner. Alpha counts
// where the header gives it bits, and, as other readers take it, in the fourth
// byte of a 32-bit colour whose header gives none, unless the file's extension
// area says that byte is no alpha. A run may go on into the next row, as the
// format's first version lets it; a run or a row of pixels past the picture's
// last pixel is damage.
namespace TargaPicture {

// What the file's header says, its image ID, colour map and stored pixels
// checked to lie within `bytes`.
LUMISK_PLATFORM_EXPORT PictureHeader header(QByteArrayView bytes);
// The picture, 32-bit (ARGB32 where it has alpha, else RGB32), at `wanted`
// size where that is smaller (see PictureRows: never held whole for it), else
// at its own; null, with why in *why, when its header is refused or its pixels
// end early, run past its end or name colours its map does not hold, or when
// `stopped` answers true at a row's end (see PictureRows).
LUMISK_PLATFORM_EXPORT QImage read(QByteArrayView bytes, QString* why = nullptr,
                                   QSize wanted = QSize(), std::function<bool()> stopped = {});

} // namespace TargaPicture
