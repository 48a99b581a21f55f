#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QString>

// What decoding a picture file may cost, told from its bytes before any
// decoder sees them. Decoders allocate the whole picture from the size a
// header claims, and some allocate a chunk from the length its header claims,
// before they read what follows: a few damaged bytes can claim gigabytes.
// So a file is decoded only when
// - every chunk, block, segment or directory entry fits in the bytes left
//   after it,
// - the pixels it claims are no more than its format's coding can pack into
//   the bytes the file holds, and
// - its 32-bit picture is no larger than kCeilingBytes, the limit the
//   importer holds Qt's readers to (a limit of the whole process).
//
// Formats whose coding can describe any picture in a few bytes (arithmetic
// coded JPEG, WebP, TIFF's fax and deflate codings, run-length BMP, vector
// formats) are held to the ceiling alone.
namespace DecodeLimit {

// Never more than this for one picture at 32 bits per pixel, whatever the
// file holds: the largest picture the importer draws into.
inline constexpr qint64 kCeilingBytes = qint64(1) << 30;

// Why the bytes may not be decoded, for a message; empty when they may.
LUMISK_PLATFORM_EXPORT QString refusal(const QByteArray& bytes);

} // namespace DecodeLimit
