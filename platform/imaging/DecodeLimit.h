#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// What decoding a picture file may cost, told from its bytes before any
// decoder sees them. Decoders allocate the whole picture from the size a
// header claims, and some allocate a chunk from the length its header claims,
// before they read what follows: a few damaged bytes can claim gigabytes.
// So bytes are decoded only when
// - they are in one of the formats a photo comes in (JPEG, PNG, TIFF, GIF,
//   BMP, TGA, WebP), told by their contents whatever their name says;
// - every chunk, block, segment or directory entry fits in the bytes left
//   after it;
// - their decoder takes their kind of the format (JPEG's processes and
//   sample precision, PNG's colour types and depths, BMP's, Targa's and
//   GIF's headers and depths; TIFF's are for libtiff to tell, see
//   PictureReader);
// - the pixels they claim are no more than their coding can pack into the
//   bytes there are, or, for codings that can stand for any picture in a few
//   bytes, than honest files of that coding ever hold (measured on photos,
//   scans, documents, screenshots and gradients); and
// - their 32-bit picture is no larger than kCeilingBytes.
namespace DecodeLimit {

// Never more than this for one picture at 32 bits per pixel, whatever the
// file holds: the largest picture the program decodes.
inline constexpr qint64 kCeilingBytes = qint64(1) << 30;
// What a decoder works with whatever the picture (its state, a few rows of
// samples, a colour transform's tables, a directory): libjpeg's rows of the
// widest JPEG, zlib's window and libtiff's directory take a few megabytes.
inline constexpr qint64 kDecoderWorkingBytes = qint64(8) << 20;

// What decodes the bytes: Qt's reader of their format, or, where that
// decodes them wrongly or not at all, a reader of ours or the format's own
// library (DecoderLibrary).
enum class Decoder {
    Qt,
    Targa,
    Bmp,
    LibTiff,
    // 16-bit colour with a transparent colour, which Qt's reader makes stripes
    // of; and, made smaller, any PNG, which Qt's reader decodes whole first.
    LibPng,
    // Four components and an embedded profile: CMYK through that profile when
    // it is a CMYK one, else as Qt's reader converts it.
    CmykJpeg,
    // A still WebP made smaller, which Qt's reader decodes whole first; and
    // at any size, one whose last chunk lacks its pad byte, which Qt's
    // reader refuses.
    LibWebp,
    // Qt's reader stretches a frame smaller than the canvas over it and makes
    // up pixels for damaged codes.
    Gif,
};

struct Verdict {
    // The format read that the bytes are in, as Qt's readers name it
    // ("jpeg", "png", "tiff", "gif", "bmp", "tga", "webp"); empty for bytes
    // in no format read.
    QByteArray format;
    Decoder decoder = Decoder::Qt;
    // Why the bytes may not be decoded, for a message; empty when they may.
    QString refusal;
    // The size the header claims, when the bytes may be decoded.
    QSize size;
    // What decoding the whole picture holds at once, at most, when the bytes
    // may be decoded: its 32-bit picture, the file's bytes where they are
    // held whole, and what its decoder keeps beside them (libtiff's strips
    // where it reads them whole).
    qint64 decodeBytes = 0;
    // What decoding it at a smaller size holds at once, at most, beside the
    // smaller picture, when its decoder makes that as it decodes the rows and
    // never holds the whole picture (PictureRows, libwebp's own scaling); -1
    // when it decodes the whole picture and scales that. A JPEG's decoder
    // scales by other means, and an interlaced PNG's holds some of its first
    // passes beside, by the size wanted (PictureReader::readBytes).
    qint64 smallerDecodeBytes = -1;
    // The bytes end before what judging them needs (see examineStart).
    bool incomplete = false;
};

// The format read that a file beginning with these bytes is in, told by them
// alone (the first 18 bytes tell every one); empty for any other.
LUMISK_PLATFORM_EXPORT QByteArray formatOf(const QByteArray& firstBytes);

LUMISK_PLATFORM_EXPORT Verdict examine(const QByteArray& bytes);
// The same of a file's first bytes, the file being `fileSize` bytes long. A
// JPEG is judged by its segments up to its first scan, which its first bytes
// may hold, and bytes in no format read by their first bytes; any other
// format is judged whole. The verdict is incomplete when the bytes end before
// what it needs.
LUMISK_PLATFORM_EXPORT Verdict examineStart(const QByteArray& start, qint64 fileSize);

} // namespace DecodeLimit
