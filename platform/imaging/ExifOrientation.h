#pragma once

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/PlatformExport.h"

#include <QByteArrayView>
#include <QString>

// The EXIF orientation of a photo file: how its stored pixels are to be turned,
// and mirrored left to right, to stand upright. The numbers are the tag's: 1 as
// stored, 3 a half turn, 6 a quarter turn right, 8 a quarter turn left, and 2,
// 4, 5 and 7 those four with a mirror.
//
// A JPEG's is read from its EXIF segment and a TIFF's from its first
// directory, only the bytes that hold them; PNG and WebP files, whose EXIF may
// stand anywhere among their chunks, are read whole by the metadata library.
namespace ExifOrientation {

inline constexpr int kUpright = 1;

// The orientation the file's EXIF data gives its pixels: kUpright when it has
// none, or a damaged one or one outside 1 to 8. Never its pixels are read; a
// path that names no regular file is not opened.
LUMISK_PLATFORM_EXPORT int ofFile(const QString& path,
                                  FileAccess::Seen seen = FileAccess::Seen::nothing());
// The same of a file's bytes, whole.
LUMISK_PLATFORM_EXPORT int ofBytes(QByteArrayView file);

} // namespace ExifOrientation
