#pragma once
// Picture files of the kinds the formats define, written once a build by
// support/picture_files.py (with ImageMagick and libtiff's tools), and those
// among them that no decoder here reads, with the words of why each is refused.

#include <QString>
#include <QStringList>

// Copies the pictures of those names into the folder (made when missing);
// false, failing the test with why, when one could not be written.
bool writePictureFiles(const QString& folder, const QStringList& names);

struct RefusedPicture {
    const char* name;
    const char* reason;
};

// Told by their headers (JPEG's processes and precisions, TIFF's samples in
// libtiff's own words, BMP's and Targa's kinds) or by their first bytes, under
// their own names or another's (an icon named .png).
inline constexpr RefusedPicture kRefusedPictures[] = {
    {"lossless.jpg", "lossless JPEG"},
    {"twelve-bit.jpg", "12 bits"},
    {"float.tif", "32-bit samples"},
    {"thirty-two-bit.tif", "32-bit samples"},
    {"interleaved.tga", "interleaved"},
    // Its first bytes look like an icon's directory: named for what it is.
    {"mapped-no-map-type.tga",
     "it is a Targa picture of a kind that is not read: it has no colour map for its colour "
     "indexes"},
    {"jpeg-inside.bmp", "JPEG picture"},
    {"icon.ico", "ICO format"},
    {"bitmap.pbm", "PBM format"},
    {"radiance.hdr", "Radiance HDR format"},
    {"open.exr", "OpenEXR format"},
    {"farbfeld.ff", "farbfeld format"},
    {"quite-ok.qoi", "QOI format"},
    {"icon.png", "ICO format"},
    // Of our own readers, cut short: their stored pixels end before the
    // picture their header claims.
    {"cut-stored.bmp", "its pixels end before its 64 x 48 pixels"},
    {"cut-stored.tga", "its pixels end before its 64 x 48 pixels"},
    // Damaged where the header and the file's size tell it.
    {"strip-past-end.tif", "its strip 1 lies past the end of its file"},
    {"cut.gif", "its frame's data runs past the end of its file"},
    {"no-palette.png", "its colour indexes come before any palette"},
    // Reasons that name what the file is and what it claims: a chunk type
    // whose bytes do not print, escaped; ISO media that are no HEIF or AVIF
    // picture; files beginning with two zero bytes that are no WBMP; a TIFF
    // entry's count and its first directory's, as they claim; a BigTIFF
    // header that gives no offsets of 8 bytes.
    {"nul-chunk.png", "its chunk \"ID\\x00\\x7f\" claims 2147483647 bytes where"},
    {"movie.mp4", "it is in no picture format that is read"},
    {"movie.mov", "it is in no picture format that is read"},
    {"old.mov", "it is in no picture format that is read"},
    {"voice.m4a", "it is in no picture format that is read"},
    {"phone.3gp", "it is in no picture format that is read"},
    {"photo.heic", "it is a picture in HEIF format"},
    {"photo.avif", "it is a picture in AVIF format"},
    {"scan.dcm", "it is in no picture format that is read"},
    {"profile.icc", "it is in no picture format that is read"},
    {"bitmap.wbmp", "it is a picture in WBMP format"},
    {"count-past-end.tif", "its entry 273 claims 1073741824 bytes where"},
    {"directory-past-end.tif", "its first directory claims 786422 bytes where"},
    {"bigtiff-offsets-0.tif", "its BigTIFF header gives offsets of 0 bytes"},
};

// Writes every refused picture into the folder, as writePictureFiles.
bool writeRefusedPictures(const QString& folder);
