// The module that holds libtiff, libpng, libjpeg and libwebp for the platform library
// (see DecoderLibrary.h).
#include "platform/imaging/decoders/Decoders.h"

extern "C" __attribute__((visibility("default"))) const DecoderLibrary* lumiskDecoderLibrary() {
    static const DecoderLibrary library{LibTiff::refusal,    LibTiff::read,
                                        LibPng::read,        LibJpeg::readCmyk,
                                        LibJpeg::rowsMadeUp, LibWebp::readScaled};
    return &library;
}
