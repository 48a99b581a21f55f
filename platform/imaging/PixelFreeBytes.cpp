#include "platform/imaging/PixelFreeBytes.h"

#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/TiffDirectory.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace {

// A range of the file's bytes: from, to.
using Range = std::pair<qint64, qint64>;

// Bytes of the file read at a time: a job cancelled meanwhile stops it
// between two.
constexpr qint64 kReadBytes = qint64(16) << 20;
// Pixel data of less than this is not worth leaving out.
constexpr qint64 kLeftOutLeast = qint64(4) << 20;

// Small reads of the file's structure, a block at a time.
class Structure {
public:
    // The file's first bytes at hand, `first`, are not read again.
    Structure(const FileAccess::RegularFileReader& file, const QByteArray& first,
              qint64 block = 64 * 1024)
        : _file(file), _blockBytes(block), _block(first), _blockAt(0) {}
    qint64 size() const { return _file.size(); }
    // The `count` bytes at `at`; fewer where the file ends.
    QByteArray at(qint64 at, qint64 count) {
        if (at < 0 || count < 0 || at >= size())
            return {};
        count = std::min(count, size() - at);
        if (at < _blockAt || at + count > _blockAt + _block.size()) {
            _block.resize(qsizetype(std::min(std::max(count, _blockBytes), size() - at)));
            const qint64 got = _file.read(at, _block.data(), _block.size());
            _block.truncate(qsizetype(std::max<qint64>(got, 0)));
            _blockAt = at;
        }
        return _block.mid(qsizetype(at - _blockAt), qsizetype(count));
    }

private:
    const FileAccess::RegularFileReader& _file;
    const qint64 _blockBytes;
    QByteArray _block;
    qint64 _blockAt = -1;
};

// The strips or tiles of a TIFF's first picture, where its first directory
// tells them; nothing when it does not, tells ranges past the file's end, or
// lays one over the bytes that tell the picture (the header, the directory,
// its entries' values): those are read where they stand, by the door and the
// metadata's readers, and must read as the file's own. Nothing either when
// one is larger than `largestPart` and read whole as it is decoded.
std::optional<std::vector<Range>> tiffPixels(Structure& in, qint64 largestPart) {
    const QByteArray header = in.at(0, 16);
    const qint64 at = TiffDirectory::firstAt(header);
    if (at < 0)
        return std::nullopt;
    const QByteArray part = in.at(at, TiffDirectory::kLargestDirectory);
    const TiffDirectory directory(header, part, at, in.size());
    if (directory.fault())
        return std::nullopt;
    // A BigTIFF's header (version 43) takes 16 bytes, a classic one's 8.
    const qint64 headerBytes = header[2] == 43 || header[3] == 43 ? 16 : 8;
    std::vector<Range> told = {{0, headerBytes}, {at, directory.end()}};
    // The offsets' and the byte counts' entries, and their values.
    std::optional<TiffDirectory::Entry> entries[2];
    QByteArray values[2];
    // What tells how the strips are decoded, as each tag's default has it.
    quint16 compression = 1;
    quint16 predictor = 1;
    quint16 fillOrder = 1;
    quint16 bits = 1;
    for (const TiffDirectory::Entry& entry : directory.entries()) {
        told.emplace_back(entry.at, entry.at + entry.bytes);
        quint16* field = entry.tag == 259   ? &compression
                         : entry.tag == 317 ? &predictor
                         : entry.tag == 266 ? &fillOrder
                         : entry.tag == 258 ? &bits
                                            : nullptr;
        // A sample size's values may lie apart; the first tells.
        if (field)
            *field =
                quint16(directory.value(entry, in.at(entry.at, entry.bytes), 0).value_or(0xffff));
        const int which = entry.tag == 273 || entry.tag == 324   ? 0
                          : entry.tag == 279 || entry.tag == 325 ? 1
                                                                 : -1;
        if (which < 0)
            continue;
        entries[which] = entry;
        values[which] = in.at(entry.at, entry.bytes);
        if (values[which].size() < entry.bytes)
            return std::nullopt;
    }
    if (!entries[0] || !entries[1] || entries[0]->count != entries[1]->count)
        return std::nullopt;
    const bool anySize = entries[0]->tag == 273 &&
                         TiffDirectory::inflatedAsDecoded(compression, predictor, fillOrder, bits);
    std::vector<Range> ranges;
    for (quint32 i = 0; i < entries[0]->count; ++i) {
        const std::optional<quint32> from = directory.value(*entries[0], values[0], i);
        const std::optional<quint32> length = directory.value(*entries[1], values[1], i);
        if (!from || !length || *from > in.size() || *length > in.size() - *from)
            return std::nullopt;
        if (*length == 0)
            continue;
        if (*length > largestPart && !anySize)
            return std::nullopt;
        const Range range(*from, qint64(*from) + *length);
        if (std::any_of(told.begin(), told.end(), [&](const Range& bytes) {
                return bytes.first < range.second && range.first < bytes.second;
            }))
            return std::nullopt;
        ranges.push_back(range);
    }
    return ranges;
}

// The runs of a PNG's image data chunks, each from its first chunk's start to
// its last one's end; nothing when a chunk runs past the file's end. Each run
// reads as one chunk of image data (see writePngRunHeader): its chunks' headers
// come every few kilobytes, and written where they stand they would hold
// every page of the file.
std::optional<std::vector<Range>> pngImageData(Structure& in) {
    std::vector<Range> runs;
    bool inRun = false;
    for (qint64 at = 8; at < in.size();) {
        const QByteArray header = in.at(at, 8);
        if (header.size() < 8)
            return std::nullopt;
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        const qint64 end = at + 12 + length;
        if (end > in.size())
            return std::nullopt;
        const QByteArrayView type = QByteArrayView(header).sliced(4);
        const bool imageData = type == "IDAT";
        if (imageData && inRun)
            runs.back().second = end;
        else if (imageData)
            runs.emplace_back(at, end);
        inRun = imageData;
        if (type == "IEND")
            break;
        at = end;
    }
    return runs;
}

// The header of one chunk of image data over the whole run, its CRC reading
// as zeros: no reader of the structure looks at a CRC.
void writePngRunHeader(char* bytes, const Range& run) {
    qToBigEndian<quint32>(quint32(run.second - run.first - 12), bytes + run.first);
    std::memcpy(bytes + run.first + 4, "IDAT", 4);
}

// A BMP's headers, masks and palette lie within this many bytes of its start
// (the fifth version's header of 124 bytes, then 256 colours of 4 bytes):
// BmpPicture's header reads nothing past them but where its pixels end.
constexpr qint64 kBmpHeadersMost = 14 + 124 + 256 * 4;

std::vector<Range> bmpPixels(Structure& in) {
    if (in.size() <= kBmpHeadersMost)
        return {};
    return {{kBmpHeadersMost, in.size()}};
}

// A Targa's pixels follow its header, image ID and colour map; its footer
// ends the file, and may name an extension area, both read by TargaPicture's
// header.
constexpr qint64 kTargaHeaderBytes = 18;
constexpr qint64 kTargaFooterBytes = 26;
constexpr qint64 kTargaExtensionBytes = 495;
constexpr QByteArrayView kTargaSignature("TRUEVISION-XFILE.\0", 18);

std::optional<std::vector<Range>> targaPixels(Structure& in) {
    const QByteArray header = in.at(0, kTargaHeaderBytes);
    if (header.size() < kTargaHeaderBytes)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const qint64 mapBytes =
        bytes[1] == 1 ? qint64(qFromLittleEndian<quint16>(bytes + 5)) * ((bytes[7] + 7) / 8) : 0;
    const qint64 pixelsAt = kTargaHeaderBytes + bytes[0] + mapBytes;
    const qint64 footer = in.size() - kTargaFooterBytes;
    std::vector<Range> ranges;
    if (pixelsAt >= footer)
        return ranges;
    ranges.emplace_back(pixelsAt, footer);
    const QByteArray tail = in.at(footer, kTargaFooterBytes);
    if (tail.size() == kTargaFooterBytes && QByteArrayView(tail).sliced(8) == kTargaSignature) {
        const qint64 area = qFromLittleEndian<quint32>(tail.constData());
        if (area >= pixelsAt && area + kTargaExtensionBytes <= footer)
            ranges = {{pixelsAt, area}, {area + kTargaExtensionBytes, footer}};
    }
    return ranges;
}

// A WebP's picture chunks, but for their first bytes, which tell the
// picture's size; of a file whose container claims more than the file holds,
// all but its first bytes, by which the door refuses it.
constexpr qint64 kWebpChunkBytesKept = 32;

std::optional<std::vector<Range>> webpPictureData(Structure& in) {
    const QByteArray head = in.at(0, 12);
    if (head.size() < 12 || !head.startsWith("RIFF") || QByteArrayView(head).sliced(8) != "WEBP")
        return std::nullopt;
    const qint64 end = 8 + qint64(qFromLittleEndian<quint32>(head.constData() + 4));
    if (end > in.size())
        return std::vector<Range>{{12, in.size()}};
    std::vector<Range> ranges;
    for (qint64 at = 12; at + 8 <= end;) {
        const QByteArray header = in.at(at, 8);
        if (header.size() < 8)
            return std::nullopt;
        const qint64 length = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 data = at + 8;
        // The door refuses the file at this chunk's header.
        if (length > end - data) {
            ranges.emplace_back(data, in.size());
            break;
        }
        const QByteArrayView type = QByteArrayView(header).first(4);
        if ((type == "VP8 " || type == "VP8L" || type == "ALPH" || type == "ANMF") &&
            length > kWebpChunkBytesKept)
            ranges.emplace_back(data + kWebpChunkBytesKept, data + length);
        at = data + length + (length & 1);
    }
    return ranges;
}

// The file's bytes at their places but for the ranges left out, a PNG's runs
// of image data each read as one chunk; nothing when less than
// `leastLeftOut` would be left out, or when `stopped` answers true.
std::optional<PixelFreeBytes::Read> without(const FileAccess::RegularFileReader& file,
                                            const std::vector<Range>& pixels, bool png,
                                            qint64 leastLeftOut,
                                            const std::function<bool()>& stopped) {
    std::vector<Range> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    // Ranges that overlap are left out once.
    std::vector<Range> merged;
    for (const Range& range : sorted)
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    qint64 leftOut = 0;
    for (const Range& range : merged)
        leftOut += range.second - range.first;
    if (leftOut < leastLeftOut)
        return std::nullopt;
    const qint64 size = file.size();
    // Pages never written are never held: reading them finds zeros.
    void* memory = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return std::nullopt;
    PixelFreeBytes::Read read;
    read.memory = std::shared_ptr<const void>(
        memory, [size](const void* at) { ::munmap(const_cast<void*>(at), size_t(size)); });
    char* const bytes = static_cast<char*>(memory);
    // The bytes between the ranges left out, and after the last.
    merged.emplace_back(size, size);
    qint64 at = 0;
    for (const Range& range : merged) {
        while (at < range.first) {
            if (stopped && stopped())
                return std::nullopt;
            const qint64 got = file.read(at, bytes + at, std::min(kReadBytes, range.first - at));
            // A file cut short meanwhile is read whole, and judged as it is.
            if (got <= 0)
                return std::nullopt;
            at += got;
        }
        at = std::max(at, range.second);
    }
    if (png)
        for (const Range& run : pixels)
            writePngRunHeader(bytes, run);
    read.bytes = QByteArray::fromRawData(bytes, qsizetype(size));
    read.leftOut = leftOut;
    return read;
}

} // namespace

namespace PixelFreeBytes {

std::optional<Read> read(const FileAccess::RegularFileReader& file, const QByteArray& first,
                         qint64 largestPart, const std::function<bool()>& stopped) {
    const bool png = first.startsWith("\x89PNG\r\n\x1a\n");
    if (!png && !first.startsWith("II") && !first.startsWith("MM"))
        return std::nullopt;
    // A PNG's chunk headers are read alone, never the image data between them.
    Structure in(file, first, png ? 8 : 64 * 1024);
    // libpng reads its image data from the file as it decodes, a little at a time.
    const std::optional<std::vector<Range>> pixels =
        png ? pngImageData(in) : tiffPixels(in, largestPart);
    if (!pixels)
        return std::nullopt;
    return without(file, *pixels, png, kLeftOutLeast, stopped);
}

std::optional<Read> forTheDoor(const FileAccess::RegularFileReader& file, const QByteArray& first,
                               const std::function<bool()>& stopped) {
    const QByteArray format = DecodeLimit::formatOf(first);
    const bool png = format == "png";
    // Only a TIFF's directory and its values are worth reading a block at a
    // time; the other formats' headers are read alone.
    Structure in(file, first, format == "tiff" ? 64 * 1024 : 32);
    std::optional<std::vector<Range>> pixels;
    if (png)
        pixels = pngImageData(in);
    else if (format == "tiff")
        pixels = tiffPixels(in, std::numeric_limits<qint64>::max());
    else if (format == "bmp")
        pixels = bmpPixels(in);
    else if (format == "tga")
        pixels = targaPixels(in);
    else if (format == "webp")
        pixels = webpPictureData(in);
    if (!pixels)
        return std::nullopt;
    return without(file, *pixels, png, 0, stopped);
}

} // namespace PixelFreeBytes
