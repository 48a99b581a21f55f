// Feeds arbitrary bytes, as a photo file, to the reader of its EXIF
// orientation: from the bytes in memory and from the file, read as far as the
// reader asks, the answers agree and lie within 1 to 8, and no byte outside
// the input is read.
#include "ScratchFolders.h"
#include "platform/imaging/ExifOrientation.h"

#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The file the inputs are written to.
const QString& inputPath() {
    static const QString path = runFilePath(QStringLiteral("input"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int inMemory = ExifOrientation::ofBytes(bytes);
    if (inMemory < 1 || inMemory > 8)
        std::abort();
    {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes.data(), bytes.size()) != bytes.size())
            std::abort();
    }
    if (ExifOrientation::ofFile(inputPath()) != inMemory)
        std::abort();
    return 0;
}
