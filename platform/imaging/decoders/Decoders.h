#pragma once

// The decoders module's wrappers, one of each library (see DecoderLibrary.h).
#include "platform/imaging/DecoderLibrary.h"

class QIODevice;

namespace LibTiff {
QString refusal(QIODevice& file, QByteArrayView whole, QSize judged);
bool read(QIODevice& file, QByteArrayView whole, DecodedPicture& out, TiffPicture& picture,
          QString& why);
} // namespace LibTiff

namespace LibPng {
bool read(QIODevice& file, QSize size, DecodedPicture& out, QString& why);
} // namespace LibPng

namespace LibJpeg {
QImage readCmyk(QIODevice& file, QSize size, MakePixels make,
                const std::function<bool(const CmykBand& band)>& convert, QString& why,
                QString& mended);
QString rowsMadeUp(QIODevice& file, QString& mended);
} // namespace LibJpeg

namespace LibWebp {
bool readScaled(QByteArrayView whole, QSize size, DecodedPicture& out, QString& why);
} // namespace LibWebp
