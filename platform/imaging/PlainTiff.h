#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArrayView>
#include <QImage>

// Uncompressed TIFF pictures of 8-bit RGB or RGBA, as the shipped pictures
// are, read without Qt's TIFF reader: that brings libtiff and eight libraries
// more into the process, about a megabyte, for the toolbar's first drawing.
namespace PlainTiff {

// The picture of the file's first directory; null for any other TIFF (or a
// damaged one), which Qt's reader is left to read.
LUMISK_PLATFORM_EXPORT QImage read(QByteArrayView bytes);

} // namespace PlainTiff
