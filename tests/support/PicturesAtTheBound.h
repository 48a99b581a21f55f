#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// Pictures at the door's bound, 16384 x 16384 pixels (a gigabyte decoded), for
// the benches and tests of what decoding them holds, how long it takes and
// how soon it stops: of smooth colour with a photo's grain, unless said
// smooth. False when the file could not be written.

// Side of the pictures.
inline constexpr int kSideAtTheBound = 16384;
// WebP's longest side.
inline constexpr int kWebpSideAtTheBound = 16383;

// A CMYK JPEG with ghostscript's CMYK profile embedded.
bool writeCmykJpegAtTheBound(const QString& path);
// An RGB TIFF of 8-bit samples, deflated in one strip.
bool writeOneStripTiffAtTheBound(const QString& path);
// The same in strips of 64 rows, as libtiff's writers cut them.
bool writeStripsTiffAtTheBound(const QString& path);
// An RGB BigTIFF of 16384 x 16383 pixels of smooth colour, deflated in one
// strip: a file of a megabyte or so.
bool writeSmoothBigTiffAtTheBound(const QString& path);
// An RGB PNG of 8-bit samples, not interlaced.
bool writePngAtTheBound(const QString& path);
// The same, interlaced, of smooth colour: a file of a megabyte or so.
bool writeSmoothInterlacedPngAtTheBound(const QString& path);
// A lossy WebP of WebP's largest side.
bool writeWebpAtTheBound(const QString& path);
// The same with an EXIF chunk last, within its RIFF, that claims a byte past
// the file's end.
bool writeWebpWithExifPastItsEndAtTheBound(const QString& path);
// A 24-bit Targa of runs of 128 pixels of one colour each, the colours a
// gradient across and down, as honest coders write them: 8 MB at the bound.
QByteArray runLengthTarga(QSize size);
QByteArray runLengthTargaAtTheBound();
bool writeRunLengthTargaAtTheBound(const QString& path);
// A 24-bit BMP, stored, bottom row first.
bool writeBmpAtTheBound(const QString& path);

// Pictures of the same grain at other sizes, for what needs no picture at the
// bound: a 24-bit BMP, stored, bottom row first; a 24-bit Targa, stored,
// bottom row first; an RGB TIFF of 8-bit samples, stored in strips of 64
// rows; an RGB PNG of 8-bit samples at zlib's `level`; a lossy WebP.
bool writeBmp(const QString& path, QSize size);
bool writeStoredTarga(const QString& path, QSize size);
bool writeStoredTiff(const QString& path, QSize size);
bool writePng(const QString& path, QSize size, int level = 1);
bool writeWebp(const QString& path, QSize size, float quality = 80);

// One of the pictures above, as a bench or a test lists them: what it is, the
// name of its file, and its writer.
struct PictureAtTheBound {
    const char* what;
    const char* name;
    bool (*write)(const QString& path);
};
