#pragma once

#include <QString>

// Pictures at the door's bound, 16384 x 16384 pixels (a gigabyte decoded), of
// smooth colour with a photo's grain, for the benches of what decoding them
// holds. False when the file could not be written.

// Side of the pictures.
inline constexpr int kSideAtTheBound = 16384;

// A CMYK JPEG with ghostscript's CMYK profile embedded.
bool writeCmykJpegAtTheBound(const QString& path);
// An RGB TIFF of 8-bit samples, deflated in one strip.
bool writeOneStripTiffAtTheBound(const QString& path);
