/*
 * Reads a TIFF's first directory into a QImage only when it is uncompressed, chunky, upright RGB
 * or RGBA of 8 bits a sample, stored in strips that all lie within the bytes; any other file gives
 * a null image. The directory's SHORT and LONG entries are gathered into a table indexed by tag,
 * defaults stand in for absent fields, and every strip is checked against the file's size before
 * the picture is allocated. Rows are then copied straight from their strips.
 */
#include "platform/imaging/PlainTiff.h"
#include "platform/imaging/TiffDirectory.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

enum Tag : quint16 {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kExtraSamples = 338,
};

// Largest width or height taken; a larger side gives a null image.
constexpr quint32 kMaxSide = 16384;

} // namespace

namespace PlainTiff {

// The byte-order marks, "II" little-endian and "MM" big-endian, each followed by 42.
QImage read(QByteArrayView bytes) {
    if (!bytes.startsWith(QByteArrayView("II*\0", 4)) &&
        !bytes.startsWith(QByteArrayView("MM\0*", 4)))
        return {};
    const TiffDirectory directory(bytes);
    if (directory.fault())
        return {};
    // The fields this reader takes: of SHORTs or LONGs, the last of a tag counting.
    std::optional<TiffDirectory::Entry> fields[kExtraSamples + 1];
    for (const TiffDirectory::Entry& entry : directory.entries())
        if (entry.tag <= kExtraSamples &&
            (entry.type == TiffDirectory::kShort || entry.type == TiffDirectory::kLong))
            fields[entry.tag] = entry;
    // A field's first value, or `absent` when the file leaves it out.
    const auto first = [&](Tag tag, std::optional<quint32> absent) -> std::optional<quint32> {
        return fields[tag] ? directory.value(*fields[tag], 0) : absent;
    };

    const std::optional<quint32> width = first(kImageWidth, std::nullopt);
    const std::optional<quint32> height = first(kImageLength, std::nullopt);
    const std::optional<quint32> samples = first(kSamplesPerPixel, 1);
    if (!width || !height || !samples || *width == 0 || *height == 0 || *width > kMaxSide ||
        *height > kMaxSide || (*samples != 3 && *samples != 4))
        return {};
    // Compression 1 is none, photometric 2 is RGB, planar configuration 1 is chunky and
    // orientation 1 is top-left; anything else is left to Qt's reader.
    if (first(kCompression, 1) != 1u || first(kPhotometric, std::nullopt) != 2u ||
        first(kPlanarConfiguration, 1) != 1u || first(kOrientation, 1) != 1u)
        return {};
    if (!fields[kBitsPerSample] || fields[kBitsPerSample]->count != *samples)
        return {};
    for (quint32 s = 0; s < *samples; ++s)
        if (directory.value(*fields[kBitsPerSample], s) != 8u)
            return {};
    QImage::Format format = QImage::Format_RGB888;
    if (*samples == 4) {
        // ExtraSamples 1 is associated, premultiplied alpha, 2 unassociated alpha.
        const std::optional<quint32> extra = first(kExtraSamples, std::nullopt);
        if (extra == 1u)
            format = QImage::Format_RGBA8888_Premultiplied;
        else if (extra == 2u)
            format = QImage::Format_RGBA8888;
        else
            return {};
    }

    // An absent RowsPerStrip means one strip of the whole height; one whose value cannot be read
    // becomes 0 and is refused below.
    const quint32 rowsPerStrip =
        std::min(*height, first(kRowsPerStrip, std::numeric_limits<quint32>::max()).value_or(0));
    if (rowsPerStrip == 0 || !fields[kStripOffsets] || !fields[kStripByteCounts])
        return {};
    // Height 100 with 30 rows a strip gives 4 strips, the last of 10 rows.
    const quint32 strips = (*height + rowsPerStrip - 1) / rowsPerStrip;
    if (fields[kStripOffsets]->count != strips || fields[kStripByteCounts]->count != strips)
        return {};

    // Every strip must lie whole in the file before the picture is allocated:
    // a few bytes can claim a gigabyte.
    const qint64 rowBytes = qint64(*width) * *samples;
    std::vector<qint64> offsets(strips);
    for (quint32 strip = 0; strip < strips; ++strip) {
        const quint32 rows = std::min(rowsPerStrip, *height - strip * rowsPerStrip);
        const std::optional<quint32> offset = directory.value(*fields[kStripOffsets], strip);
        const std::optional<quint32> count = directory.value(*fields[kStripByteCounts], strip);
        // The offset is compared with the size less the strip's length, so adding the two never
        // overflows.
        if (!offset || !count || qint64(*count) < rowBytes * rows ||
            qint64(*offset) > bytes.size() - rowBytes * rows)
            return {};
        offsets[strip] = *offset;
    }
    QImage image(int(*width), int(*height), format);
    if (image.isNull())
        return {};
    // Row 95 of 30-row strips lies in strip 3, five rows in.
    for (quint32 row = 0; row < *height; ++row)
        std::memcpy(image.scanLine(int(row)),
                    bytes.data() + offsets[row / rowsPerStrip] +
                        qint64(row % rowsPerStrip) * rowBytes,
                    size_t(rowBytes));
    return image;
}

} // namespace PlainTiff
