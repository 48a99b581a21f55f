#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

// Targa pictures, read here rather than by Qt's reader, which takes
// uncompressed true colour alone and shifts the pixels of a file with an image
// ID by the ID's length. Every kind the format defines is read: true colour of
// 15, 16, 24 and 32 bits, colour-mapped with 8- or 16-bit indexes, grey (with
// alpha at 16 bits), each stored or in runs, from any corner. Alpha counts
// where the header gives it bits.
namespace TargaPicture {

struct Header {
    // Why the picture is not read; empty when it is.
    QString refusal;
    QSize size;
    // Where the pixels, or their runs, begin.
    qint64 pixelsAt = 0;
    int bitsPerPixel = 0;
    bool runs = false;
    bool alpha = false;
};

// What the file's header says, its image ID and colour map checked to lie
// within `bytes`.
LUMISK_PLATFORM_EXPORT Header header(QByteArrayView bytes);
// The picture, 32-bit (ARGB32 where it has alpha, else RGB32); null, with why
// in *why, when its header is refused or its pixels end early or name colours
// its map does not hold.
LUMISK_PLATFORM_EXPORT QImage read(QByteArrayView bytes, QString* why = nullptr);

} // namespace TargaPicture
