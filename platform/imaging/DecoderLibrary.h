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
// not at all: libtiff for TIFF, libpng for 16-bit colour PNGs with a
// transparent colour, libjpeg for the ink of CMYK JPEGs. They live in a module
// of their own (libLumiskDecoders.so, beside this library), loaded the first
// time a picture needs one, as exiv2 is (MetadataLibrary): start-up maps none
// of them. Each reads its picture from a device holding the file's bytes,
// whose reads fail once the decode has taken too long. Internal to the
// platform library.

// Memory for the picture a decoder makes (RecycledPixels::make), so that a
// job's budget counts it; null when it cannot be had.
using MakePixels = QImage (*)(QSize size, QImage::Format format);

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

// The first picture of a TIFF, as stored (the file's orientation is the
// caller's to apply).
struct TiffPicture {
    // ARGB32 where it has alpha, else RGB32; of CIELab
    // samples, ARGB32 or RGB32 pictures whose pixels hold L*, a* and b* in
    // that order as lcms2 takes 8-bit Lab (L* 0 to 100 as 0 to 255, a* and b*
    // offset by 128), then alpha, to be converted in place.
    QImage pixels;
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
    // The first picture of the TIFF, as `tiffRefusal` reads it, into pixels
    // made by `make`, a row at a time where its kind allows. False with why
    // on failure.
    bool (*readTiff)(QIODevice& file, QByteArrayView whole, MakePixels make, TiffPicture& picture,
                     QString& why);
    // A PNG of any colour type and depth, at 8 bits a sample: ARGB32 where it
    // has alpha (a transparent colour included), else RGB32. Null with
    // why on failure.
    QImage (*readPng)(QIODevice& file, MakePixels make, QString& why);
    // A JPEG of four components, decoded at the smallest of libjpeg's scales
    // that covers `size` (the whole picture when invalid) into RGB32 pixels
    // made by `make`: each band of its rows is handed to `convert` as it is
    // decoded, to turn its ink into colours while it is at hand. Null with
    // why on failure, or where its file ends inside its scan.
    QImage (*readCmykJpeg)(QIODevice& file, QSize size, MakePixels make,
                           const std::function<void(const CmykBand& band)>& convert, QString& why);
    // Why libjpeg, decoding a JPEG whose file ends before its end marker,
    // makes up rows of it: the file ends inside a scan, whose rest it decodes
    // as zeros (grey). Empty when every row comes from the file.
    QString (*jpegRowsMadeUp)(QIODevice& file);
};

// The module's one entry point, by this name: its table.
inline constexpr char kDecoderLibraryEntry[] = "lumiskDecoderLibrary";
