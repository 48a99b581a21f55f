#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <optional>

// exiv2's part in reading and writing pictures, in a module of its own
// (libLumiskExiv2.so, beside this library) that is loaded the first time a
// picture's metadata is read or written rather than with the application:
// exiv2 is the largest library start-up would otherwise map and relocate, for a
// first window that shows no photo. Internal to the platform library.

// What a picture's file holds besides its pixels; empty where it holds nothing.
struct PictureMetadata {
    QByteArray profile;   // ICC
    QByteArray thumbnail; // the EXIF thumbnail's file
    QByteArray exif;      // in the file's byte order
    QByteArray iptc;
    QByteArray xmp;
};

// What goes into a newly encoded picture's file.
struct MetadataToWrite {
    bool exifEnabled = false;
    // The photo's, from its own file.
    std::optional<QByteArray> exif, iptc, xmp;
    // Replaces the pixel size the photo's EXIF gives.
    QSize pixelSize;
    // Set as the EXIF thumbnail when not empty.
    QByteArray jpegThumbnail;
    // Written as a TIFF file's reduced-resolution second image when not null (RGB888).
    QImage tiffThumbnail;
    QByteArray profile;
};

struct MetadataLibrary {
    enum class Written { Done, CodecError, OutOfMemory };

    // Null when the module cannot be loaded: pictures then read as having no
    // metadata, and adding metadata to one fails.
    LUMISK_PLATFORM_EXPORT static const MetadataLibrary* shared();

    // Unreadable metadata reads as none; the picture may still be fine.
    PictureMetadata (*read)(const QByteArray& file);
    // The encoded file with the metadata in it, into `result`. An item that
    // cannot go along (it cannot be read, the file cannot hold it, it would no
    // longer read there) is left out, and `leftOut` says which and why, one
    // line each ("its XMP packet, which cannot be read"). Fails only when the
    // file can take none of it.
    Written (*write)(const QByteArray& encoded, const MetadataToWrite& metadata, QByteArray& result,
                     QStringList& leftOut);
    // The same by exiv2 rewriting the whole file: the bytes `write` gives, made
    // the slow way (for tests).
    Written (*rewrite)(const QByteArray& encoded, const MetadataToWrite& metadata,
                       QByteArray& result, QStringList& leftOut);
    // The value of the file's EXIF orientation tag, as it stands; 0 when the
    // file has none that is one number, or its metadata cannot be read.
    long (*orientation)(const uchar* file, qsizetype size);
};

// The module's one entry point, by this name: its table.
inline constexpr char kMetadataLibraryEntry[] = "lumiskMetadataLibrary";
