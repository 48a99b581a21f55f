#include "platform/imaging/PixelFreeBytes.h"

#include <QtEndian>
#include <algorithm>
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
    explicit Structure(const FileAccess::RegularFileReader& file) : _file(file) {}
    qint64 size() const { return _file.size(); }
    // The `count` bytes at `at`; fewer where the file ends.
    QByteArray at(qint64 at, qint64 count) {
        if (at < 0 || count < 0 || at >= size())
            return {};
        count = std::min(count, size() - at);
        if (at < _blockAt || at + count > _blockAt + _block.size()) {
            _block.resize(qsizetype(std::min(std::max(count, kBlock), size() - at)));
            const qint64 got = _file.read(at, _block.data(), _block.size());
            _block.truncate(qsizetype(std::max<qint64>(got, 0)));
            _blockAt = at;
        }
        return _block.mid(qsizetype(at - _blockAt), qsizetype(count));
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;
    const FileAccess::RegularFileReader& _file;
    QByteArray _block;
    qint64 _blockAt = -1;
};

quint64 number(const QByteArray& bytes, qsizetype at, int width, bool bigEndian) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    switch (width) {
    case 2:
        return bigEndian ? qFromBigEndian<quint16>(data) : qFromLittleEndian<quint16>(data);
    case 4:
        return bigEndian ? qFromBigEndian<quint32>(data) : qFromLittleEndian<quint32>(data);
    default:
        return bigEndian ? qFromBigEndian<quint64>(data) : qFromLittleEndian<quint64>(data);
    }
}

// The strips or tiles of a TIFF's first picture, where its first directory
// tells them; nothing when it does not, or tells ranges past the file's end.
std::optional<std::vector<Range>> tiffPixels(Structure& in) {
    const QByteArray header = in.at(0, 16);
    if (header.size() < 8)
        return std::nullopt;
    const bool bigEndian = header.startsWith("MM");
    const bool big = number(header, 2, 2, bigEndian) == 43;
    if (big && header.size() < 16)
        return std::nullopt;
    const int wide = big ? 8 : 4;
    const quint64 directory = number(header, big ? 8 : 4, wide, bigEndian);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const QByteArray count = in.at(qint64(std::min<quint64>(directory, INT64_MAX)), countBytes);
    if (count.size() < countBytes)
        return std::nullopt;
    const quint64 entries = number(count, 0, countBytes, bigEndian);
    if (entries > 4096)
        return std::nullopt;
    const QByteArray table = in.at(qint64(directory) + countBytes, qint64(entries) * entryBytes);
    if (table.size() < qsizetype(entries) * entryBytes)
        return std::nullopt;
    // The values of the offsets' and the byte counts' entries.
    std::vector<quint64> values[2];
    for (quint64 i = 0; i < entries; ++i) {
        const qsizetype at = qsizetype(i) * entryBytes;
        const quint64 tag = number(table, at, 2, bigEndian);
        const int which = tag == 273 || tag == 324 ? 0 : tag == 279 || tag == 325 ? 1 : -1;
        if (which < 0)
            continue;
        const quint64 type = number(table, at + 2, 2, bigEndian);
        const int unit = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        const quint64 n = number(table, at + 4, wide, bigEndian);
        if (unit == 0 || n == 0 || n > quint64(in.size()) / quint64(unit))
            return std::nullopt;
        const qint64 bytes = qint64(n) * unit;
        const QByteArray data =
            bytes <= wide ? table.mid(at + 4 + wide, bytes)
                          : in.at(qint64(std::min<quint64>(
                                      number(table, at + 4 + wide, wide, bigEndian), INT64_MAX)),
                                  bytes);
        if (data.size() < bytes)
            return std::nullopt;
        for (quint64 k = 0; k < n; ++k)
            values[which].push_back(number(data, qsizetype(k) * unit, unit, bigEndian));
    }
    if (values[0].empty() || values[0].size() != values[1].size())
        return std::nullopt;
    std::vector<Range> ranges;
    for (size_t i = 0; i < values[0].size(); ++i) {
        const quint64 from = values[0][i];
        const quint64 length = values[1][i];
        if (from > quint64(in.size()) || length > quint64(in.size()) - from)
            return std::nullopt;
        if (length > 0)
            ranges.emplace_back(qint64(from), qint64(from + length));
    }
    return ranges;
}

} // namespace

namespace PixelFreeBytes {

std::optional<Read> read(const FileAccess::RegularFileReader& file, const QByteArray& first,
                         qint64 largestPart, const std::function<bool()>& stopped) {
    if (!first.startsWith("II") && !first.startsWith("MM"))
        return std::nullopt;
    Structure in(file);
    const std::optional<std::vector<Range>> pixels = tiffPixels(in);
    if (!pixels || std::any_of(pixels->begin(), pixels->end(), [&](const Range& range) {
            return range.second - range.first > largestPart;
        }))
        return std::nullopt;
    std::vector<Range> sorted = *pixels;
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
    if (leftOut < kLeftOutLeast)
        return std::nullopt;
    const qint64 size = file.size();
    // Pages never written are never held: reading them finds zeros.
    void* memory = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return std::nullopt;
    Read read;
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
    read.bytes = QByteArray::fromRawData(bytes, qsizetype(size));
    read.leftOut = leftOut;
    return read;
}

} // namespace PixelFreeBytes
