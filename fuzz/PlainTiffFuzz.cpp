// Feeds arbitrary bytes to the plain TIFF reader: it reads a picture of the
// size the file names, or nothing, and never reads outside the bytes.
#include "platform/imaging/PlainTiff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image =
        PlainTiff::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Every pixel comes from the input.
    if (!image.isNull() && qint64(image.width()) * image.height() * 3 > qint64(size))
        std::abort();
    return 0;
}
