#pragma once

#include "platform/foundation/FileAccess.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

// A large TIFF or PNG file's bytes at their places, but for its first
// picture's pixel data, left unread: a TIFF's strips or tiles, a PNG's image
// data. For the door alone, a file of another format too (forTheDoor). What judges the file
// (DecodeLimit) and what reads its metadata (exiv2, the orientation) read its structure there,
// never its pixels, which libtiff reads from the file a strip at a time, and libpng as it decodes.
// The memory where the pixel data would stand is never written, and so never held: a thumbnail of a
// picture at the bound does not hold its file of hundreds of megabytes. A PNG's image data comes in
// chunks of a few kilobytes, each with a header: each run of them reads as one chunk, whose CRC
// reads as zeros. Internal to the platform library.
namespace PixelFreeBytes {

struct Read {
    // As long as the file; the pixel data's bytes read as zeros.
    QByteArray bytes;
    // What `bytes` lie in, which must outlive them.
    std::shared_ptr<const void> memory;
    // The bytes of pixel data left out.
    qint64 leftOut = 0;
};

// The file's bytes but for its pixel data, of which `first` are its first;
// nothing when its pixel data cannot be told from its structure (another
// format, or one whose structure runs past its end), when a TIFF's strip or
// tile is larger than `largestPart` and read whole as it is decoded (as
// libtiff reads one from the file, but for strips inflated as they are
// read), or when `stopped` answers true between two of its reads. The file
// is read whole then, or refused, as before.
std::optional<Read> read(const FileAccess::RegularFileReader& file, const QByteArray& first,
                         qint64 largestPart, const std::function<bool()>& stopped);

// The same of a file of any size in any format but JPEG and GIF, for judging
// it at the door and reading its orientation, and nothing else: the bytes
// that tell its picture at their places, its pixel data left unread however
// little there is of it, whatever the size of a TIFF's strips or tiles. A
// BMP's bytes past its headers, masks and palette, a Targa's pixels but for
// its footer and the extension area it names, and a WebP's picture chunks
// but for their first bytes are left out besides, which their own readers
// read in place: the picture cannot be decoded from these bytes. Nothing
// when `read` would answer nothing for a TIFF or PNG, for another format, or
// when `stopped` answers true.
std::optional<Read> forTheDoor(const FileAccess::RegularFileReader& file, const QByteArray& first,
                               const std::function<bool()>& stopped);

} // namespace PixelFreeBytes
