// Feeds arbitrary bytes to the BMP reader, as the picture reader does: only
// bytes the door lets through (DecodeLimit) are decoded, into a picture of the
// size the header names or nothing, never reading outside the bytes.
#include "platform/imaging/BmpPicture.h"
#include "platform/imaging/DecodeLimit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PictureHeader header = BmpPicture::header(bytes);
    const DecodeLimit::Verdict verdict = DecodeLimit::examine(bytes);
    if (!verdict.refusal.isEmpty() || verdict.decoder != DecodeLimit::Decoder::Bmp)
        return 0;
    const QImage picture = BmpPicture::read(bytes);
    if (!picture.isNull() && picture.size() != header.size)
        std::abort();
    return 0;
}
