#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// The picture formats' own libraries, for what Qt's readers decode wrongly or
// not at all: libtiff for TIFF, libpng for 16-bit colour PNGs with a
// transparent colour, libjpeg for the ink of CMYK JPEGs. They live in a module
// of their own (libLumiskDecoders.so, beside this library), loaded the first
// time a picture needs one, as exiv2 is (MetadataLibrary): start-up maps none
// of them. Each reads its picture from a device holding the file's bytes,
// whose reads fail once the decode has taken too long. Internal to the
// platform library.

// The samples of a CMYK (or YCCK) JPEG, before any colour matching.
struct CmykSamples {
    QSize size;
    // Four bytes a pixel, cyan first, rows without padding.
    QByteArray samples;
    // Adobe's: 255 is no ink, 0 full ink.
    bool inverted = false;
};

struct DecoderLibrary {
    // Null when the module cannot be loaded (why is logged once).
    LUMISK_PLATFORM_EXPORT static const DecoderLibrary* shared();

    // Why libtiff does not read the first picture of the TIFF as pixels,
    // as libtiff says it; empty when it does.
    QString (*tiffRefusal)(QIODevice& file);
    // The first picture of the TIFF, as stored (the file's orientation is
    // the caller's to apply): RGBA8888_Premultiplied where it has alpha, else
    // RGBX8888. Null with why on failure.
    QImage (*readTiff)(QIODevice& file, QString& why);
    // A PNG of any colour type and depth, at 8 bits a sample: RGBA8888 where
    // it has alpha (a transparent colour included), else RGBX8888. Null with
    // why on failure.
    QImage (*readPng)(QIODevice& file, QString& why);
    // The samples of a JPEG of four components, decoded at the smallest of
    // libjpeg's scales that covers `size` (the whole picture when invalid).
    // False with why on failure.
    bool (*readCmykJpeg)(QIODevice& file, QSize size, CmykSamples& samples, QString& why);
};

// The module's one entry point, by this name: its table.
inline constexpr char kDecoderLibraryEntry[] = "lumiskDecoderLibrary";
