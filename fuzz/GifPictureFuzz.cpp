// Feeds arbitrary bytes to the GIF reader, as the picture reader does: only
// bytes the door lets through (DecodeLimit) are decoded, into a picture of the
// size the header names, or of the smaller size asked, or nothing, never
// reading or writing outside the bytes or the picture.
#include "FuzzedPictures.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/GifPicture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const PictureHeader header = GifPicture::header(bytes);
    const DecodeLimit::Verdict verdict = DecodeLimit::examine(bytes);
    if (!verdict.refusal.isEmpty() || verdict.decoder != DecodeLimit::Decoder::Gif)
        return 0;
    FuzzedPictures::decodeAtSizes(
        header.size, [&](QSize wanted) { return GifPicture::read(bytes, nullptr, wanted); });
    return 0;
}
