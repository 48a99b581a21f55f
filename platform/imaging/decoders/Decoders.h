#pragma once

// The decoders module's wrappers, one of each library (see DecoderLibrary.h).
#include "platform/imaging/DecoderLibrary.h"

class QIODevice;

namespace LibTiff {
QString refusal(QIODevice& file);
QImage read(QIODevice& file, QString& why);
} // namespace LibTiff

namespace LibPng {
QImage read(QIODevice& file, QString& why);
} // namespace LibPng

namespace LibJpeg {
bool readCmyk(QIODevice& file, QSize size, CmykSamples& samples, QString& why);
} // namespace LibJpeg
