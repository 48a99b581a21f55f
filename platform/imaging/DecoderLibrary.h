#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QIODevice;

// The picture formats' own libraries, for what Qt's readers decode wrongly or
// not at all, or not at a smaller size without the whole picture: libtiff for
// TIFF, libpng for 16-bit colour PNGs with a transparent colour and for PNGs
// made smaller, libjpeg for the ink of CMYK JPEGs, libwebp for WebPs made
// smaller and those whose last chunk lacks its pad byte. They live in a
// module of their own (libLumiskDecoders.so, beside this library), loaded the
// first time a picture needs one, as exiv2 is (MetadataLibrary): start-up
// maps none of them. Each reads its picture from a device holding the file's
// bytes, whose reads fail once the decode has taken too long or its job is
// cancelled. Internal to the platform library.

// Memory for the picture a decoder makes (RecycledPixels::make), so that a
// job's budget counts it; null when it cannot be had.
using MakePixels = QImage (*)(QSize size, QImage::Format format);

// The picture a decoder of the module makes, held by the reader that asked
// for it: given a row at a time, top first, each made into the size wanted as
// it comes (PictureRows), so that a decode for a thumbnail never holds the
// whole picture; or given whole, by decoders whose rows do not come one at a
// time, and scaled by the reader afterwards.
class DecodedPicture {
public:
    // Begins the picture, of `size` as stored, given a row at a time: ARGB32
    // (straight alpha) where `alpha`, else RGB32. False when its memory
    // cannot be had.
    virtual bool beginRows(QSize size, bool alpha) = 0;
    // Where the next row goes: the stored width's pixels, written whole
    // before the next is asked for. Null when the decode is to stop.
    virtual QRgb* nextRow() = 0;
    // The picture whole, of that size and format, made by
    // RecycledPixels::make; null when its memory cannot be had.
    virtual QImage* pixels(QSize size, QImage::Format format) = 0;
    // Whether the decode is to stop: its time is up, or its job is cancelled.
    virtual bool stopped() = 0;

protected:
    ~DecodedPicture() = default;
};

// A band of rows of a CMYK (or YCCK) JPEG's ink, decoded into the picture
// it is converted into in place: four bytes a pixel, cyan first, in the rows
// of a 32-bit picture.
struct CmykBand {
    uchar* first = nullptr;
    int width = 0;
    int rows = 0;
    qsizetype bytesPerLine = 0;
    // Adobe's: 255 is no ink, 0 full ink.
    bool inverted = false;
};

// What the first picture of a TIFF is in, beside its pixels.
struct TiffPicture {
    // Of CIELab samples, given whole: ARGB32 or RGB32 pictures whose pixels
    // hold L*, a* and b* in that order as lcms2 takes 8-bit Lab (L* 0 to 100
    // as 0 to 255, a* and b* offset by 128), then alpha, to be converted in
    // place.
    bool lab = false;
    // The white the Lab samples are relative to, as chromaticity x, y.
    double whiteX = 0;
    double whiteY = 0;
};

struct DecoderLibrary {
    // Null when the module cannot be loaded (why is logged once).
    LUMISK_PLATFORM_EXPORT static const DecoderLibrary* shared();

    // Why libtiff, or a reader here beside it, does not read the first
    // picture of the TIFF as pixels, as libtiff says it; empty when it does.
    // `whole` is the file's bytes when they are at hand whole, which libtiff
    // then reads in place; the device serves them either way. `judged` is the
    // size the door read: a directory libtiff reads another size from (a tag
    // given twice) is refused, so that a decode holds what the door counted.
    QString (*tiffRefusal)(QIODevice& file, QByteArrayView whole, QSize judged);
    // The first picture of the TIFF, as `tiffRefusal` reads it, as stored
    // (the file's orientation is the caller's to apply), ARGB32 where it has
    // alpha, else RGB32: a row at a time where its kind allows. False with
    // why on failure.
    bool (*readTiff)(QIODevice& file, QByteArrayView whole, DecodedPicture& out,
                     TiffPicture& picture, QString& why);
    // A PNG of any colour type and depth, at 8 bits a sample: ARGB32 where it
    // has alpha (a transparent colour included), else RGB32; a row at a time,
    // but an interlaced one at its own size or larger. Made smaller than its
    // own, an interlaced one is given at the size of the fewest first passes
    // that cover `size` (PngPasses). False with why on failure.
    bool (*readPng)(QIODevice& file, QSize size, DecodedPicture& out, QString& why);
    // A JPEG of four components, decoded at the smallest of libjpeg's scales
    // that covers `size` (the whole picture when invalid) into RGB32 pixels
    // made by `make`: each band of its rows is handed to `convert` as it is
    // decoded, to turn its ink into colours while it is at hand; the decode
    // stops where `convert` answers false (its time is up, its job is
    // cancelled): libjpeg would make up the rows left from a file that reads
    // no more, and they would be converted. Null with why on failure, once
    // stopped, or where its file ends inside its scan, but for where
    // `jpegRowsMadeUp` reads past that, saying so in `mended`.
    QImage (*readCmykJpeg)(QIODevice& file, QSize size, MakePixels make,
                           const std::function<bool(const CmykBand& band)>& convert, QString& why,
                           QString& mended);
    // Why libjpeg, decoding a JPEG whose file ends before its end marker,
    // makes up rows of it: the file ends inside a scan, whose rest it decodes
    // as zeros (grey). Empty when every row comes from the file, and where
    // only part of the last row of blocks of a picture in one scan is made
    // up, past its first block: every row of pixels holds pixels of the file,
    // and the rest is read as libjpeg, and every reader on it, makes it;
    // `mended` then says what was made up.
    QString (*jpegRowsMadeUp)(QIODevice& file, QString& mended);
    // A still WebP, whose file's bytes are `whole`, decoded at `size` (no
    // larger than its own) by libwebp as it reads it, straight into the
    // picture of that size: ARGB32 where it has alpha, else RGB32. False with
    // why on failure.
    bool (*readWebp)(QByteArrayView whole, QSize size, DecodedPicture& out, QString& why);
};

// The module's one entry point, by this name: its table.
inline constexpr char kDecoderLibraryEntry[] = "lumiskDecoderLibrary";
