#include "platform/imaging/PlainTiff.h"

#include <QtEndian>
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

enum Type : quint16 { kShort = 3, kLong = 4 };

constexpr quint32 kMaxSide = 16384;
constexpr quint32 kMaxEntries = 4096;

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : _bytes(bytes) {}

    std::optional<quint32> word(qint64 at, int size) const {
        if (at < 0 || size > 4 || at > _bytes.size() - size)
            return std::nullopt;
        const char* p = _bytes.data() + at;
        if (size == 2)
            return _bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        return _bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }

    bool readHeader() {
        if (_bytes.size() < 8)
            return false;
        if (std::memcmp(_bytes.data(), "II*\0", 4) == 0)
            _bigEndian = false;
        else if (std::memcmp(_bytes.data(), "MM\0*", 4) == 0)
            _bigEndian = true;
        else
            return false;
        return true;
    }

    // The values of a field of SHORTs or LONGs, where they stand.
    struct Field {
        quint16 type = 0;
        quint32 count = 0;
        qint64 at = 0;
    };

    std::optional<quint32> value(const Field& field, quint32 index) const {
        if (index >= field.count)
            return std::nullopt;
        const int size = field.type == kShort ? 2 : 4;
        return word(field.at + qint64(index) * size, size);
    }

private:
    QByteArrayView _bytes;
    bool _bigEndian = false;
};

} // namespace

namespace PlainTiff {

QImage read(QByteArrayView bytes) {
    Reader reader(bytes);
    if (!reader.readHeader())
        return {};
    const std::optional<quint32> directory = reader.word(4, 4);
    const std::optional<quint32> entries = directory ? reader.word(*directory, 2) : std::nullopt;
    if (!entries || *entries > kMaxEntries)
        return {};

    std::optional<Reader::Field> fields[kExtraSamples + 1];
    for (quint32 i = 0; i < *entries; ++i) {
        const qint64 at = qint64(*directory) + 2 + qint64(i) * 12;
        const std::optional<quint32> tag = reader.word(at, 2);
        const std::optional<quint32> type = reader.word(at + 2, 2);
        const std::optional<quint32> count = reader.word(at + 4, 4);
        if (!tag || !type || !count)
            return {};
        if (*tag > kExtraSamples || (*type != kShort && *type != kLong))
            continue;
        const qint64 size = qint64(*count) * (*type == kShort ? 2 : 4);
        Reader::Field field{quint16(*type), *count, at + 8};
        if (size > 4) {
            const std::optional<quint32> offset = reader.word(at + 8, 4);
            if (!offset || qint64(*offset) > bytes.size() - size)
                return {};
            field.at = *offset;
        }
        fields[*tag] = field;
    }
    // A field's first value, or `absent` when the file leaves it out.
    const auto first = [&](Tag tag, std::optional<quint32> absent) -> std::optional<quint32> {
        return fields[tag] ? reader.value(*fields[tag], 0) : absent;
    };

    const std::optional<quint32> width = first(kImageWidth, std::nullopt);
    const std::optional<quint32> height = first(kImageLength, std::nullopt);
    const std::optional<quint32> samples = first(kSamplesPerPixel, 1);
    if (!width || !height || !samples || *width == 0 || *height == 0 || *width > kMaxSide ||
        *height > kMaxSide || (*samples != 3 && *samples != 4))
        return {};
    if (first(kCompression, 1) != 1u || first(kPhotometric, std::nullopt) != 2u ||
        first(kPlanarConfiguration, 1) != 1u || first(kOrientation, 1) != 1u)
        return {};
    if (!fields[kBitsPerSample] || fields[kBitsPerSample]->count != *samples)
        return {};
    for (quint32 s = 0; s < *samples; ++s)
        if (reader.value(*fields[kBitsPerSample], s) != 8u)
            return {};
    QImage::Format format = QImage::Format_RGB888;
    if (*samples == 4) {
        const std::optional<quint32> extra = first(kExtraSamples, std::nullopt);
        if (extra == 1u)
            format = QImage::Format_RGBA8888_Premultiplied;
        else if (extra == 2u)
            format = QImage::Format_RGBA8888;
        else
            return {};
    }

    const quint32 rowsPerStrip =
        std::min(*height, first(kRowsPerStrip, std::numeric_limits<quint32>::max()).value_or(0));
    if (rowsPerStrip == 0 || !fields[kStripOffsets] || !fields[kStripByteCounts])
        return {};
    const quint32 strips = (*height + rowsPerStrip - 1) / rowsPerStrip;
    if (fields[kStripOffsets]->count != strips || fields[kStripByteCounts]->count != strips)
        return {};

    QImage image(int(*width), int(*height), format);
    if (image.isNull())
        return {};
    const qint64 rowBytes = qint64(*width) * *samples;
    for (quint32 strip = 0; strip < strips; ++strip) {
        const quint32 firstRow = strip * rowsPerStrip;
        const quint32 rows = std::min(rowsPerStrip, *height - firstRow);
        const std::optional<quint32> offset = reader.value(*fields[kStripOffsets], strip);
        const std::optional<quint32> count = reader.value(*fields[kStripByteCounts], strip);
        if (!offset || !count || qint64(*count) < rowBytes * rows ||
            qint64(*offset) > bytes.size() - rowBytes * rows)
            return {};
        for (quint32 row = 0; row < rows; ++row)
            std::memcpy(image.scanLine(int(firstRow + row)),
                        bytes.data() + *offset + qint64(row) * rowBytes, size_t(rowBytes));
    }
    return image;
}

} // namespace PlainTiff
