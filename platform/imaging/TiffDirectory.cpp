/*
 * Reads the first directory of a classic or BigTIFF file into entries whose values are checked
 * against the file's size. It works from the whole file or from the header plus a part that holds
 * the directory. Offsets are always the file's own; bytesAt turns them into offsets within the
 * part, and atHand checks a range before value reads it. The constructor keeps the first fault it
 * meets but still collects each entry that lies within the file.
 */
#include "platform/imaging/TiffDirectory.h"

#include <QtEndian>
#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace {

// Bytes a value of the type takes; 0 for types unknown, whose values are
// passed over.
int typeSize(quint32 type) {
    // Sizes follow the TIFF and BigTIFF field type codes; an unknown type gets 0, so its entry is
    // taken to hold no bytes.
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

// Whether the `count` bytes at `at` lie within `size` bytes.
bool within(qint64 size, qint64 at, qint64 count) {
    // Written as at <= size - count rather than at + count <= size, so large offsets cannot
    // overflow; a negative at or count is refused.
    return at >= 0 && count >= 0 && at <= size - count;
}

quint64 number(const char* p, int width, bool bigEndian) {
    if (width == 2)
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    if (width == 8)
        return bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

// The bytes `count` items of `unit` bytes take after `extra` more; the most a
// quint64 holds when they take more.
quint64 claimedBytes(quint64 count, quint64 unit, quint64 extra = 0) {
    quint64 bytes = 0;
    // For example 2^62 items of 8 bytes overflow and give the quint64 maximum, which a Fault then
    // reports as more than a quint64 holds.
    if (qMulOverflow(count, unit, &bytes) || qAddOverflow(bytes, extra, &bytes))
        return std::numeric_limits<quint64>::max();
    return bytes;
}

// Whether the header is a BigTIFF's: version 43, offsets of 8 bytes.
bool isBig(QByteArrayView header, bool bigEndian) {
    return header.size() >= 16 && number(header.data() + 2, 2, bigEndian) == 43 &&
           number(header.data() + 4, 2, bigEndian) == 8 &&
           number(header.data() + 6, 2, bigEndian) == 0;
}

// Whether the entry holds numbers, and one at `index`.
bool numbers(const TiffDirectory::Entry& entry, quint32 index) {
    return (entry.type == TiffDirectory::kShort || entry.type == TiffDirectory::kLong ||
            entry.type == TiffDirectory::kLong8) &&
           index < entry.count;
}

// The value, where it fits 32 bits.
std::optional<quint32> fitting(quint64 value) {
    // Larger values, possible in LONG8 entries, give nothing rather than a cut-down number.
    if (value > UINT32_MAX)
        return std::nullopt;
    return quint32(value);
}

} // namespace

TiffDirectory::TiffDirectory(QByteArrayView bytes) : TiffDirectory(bytes, bytes, 0, bytes.size()) {}

TiffDirectory::TiffDirectory(QByteArrayView header, QByteArrayView part, qint64 offset, qint64 size)
    : _part(part), _offset(offset), _bigEndian(header.startsWith("MM")),
      _big(isBig(header, _bigEndian)) {
    // A BigTIFF's offsets and counts take 8 bytes, its directory's count too.
    const int wide = _big ? 8 : 4;
    const int countBytes = _big ? 8 : 2;
    const int entryBytes = _big ? 20 : 12;
    const qint64 first = firstAt(header);
    const qint64 directory = first <= size ? first : -1;
    // Where the bytes at hand end: a file that shrank meanwhile ends there too.
    const qint64 end = std::min(size, _offset + part.size());
    // The directory must start within the part and have room for its count before the end;
    // otherwise no entry is read.
    if (!(directory >= _offset && within(end, directory, countBytes))) {
        _fault = Fault{true, {}, 0, 0};
        return;
    }
    const quint64 claimed = number(_part.data() + (directory - _offset), countBytes, _bigEndian);
    const qint64 room = (end - directory - countBytes) / entryBytes;
    // A claimed count past the room is held as room + 1, which marks the directory as running past
    // the end without keeping a huge number. Example: a classic file with end 100 and the
    // directory at 8 gives room = (100 - 8 - 2) / 12 = 7. A claim of 10 then gives count 8 and a
    // fault claiming 10 * 12 + 2 = 122 bytes with 92 left, and 7 entries are read.
    const qint64 count = claimed > quint64(room) ? room + 1 : qint64(claimed);
    if (count > room)
        _fault = Fault{false, "first directory", claimedBytes(claimed, entryBytes, countBytes),
                       end - directory};
    _end = directory + countBytes + std::min(count, room) * entryBytes + wide;
    // The next directory's offset is read only when every claimed entry fits and its bytes stand
    // before the end; otherwise _next stays 0.
    if (count <= room && within(end, directory + countBytes + count * entryBytes, wide))
        _next = number(bytesAt(directory + countBytes + count * entryBytes), wide, _bigEndian);
    // Bounded by room, so a huge claimed count never reserves more than the part can hold.
    _entries.reserve(size_t(std::min(count, room)));
    for (qint64 i = 0; i < std::min(count, room); ++i) {
        const qint64 entryAt = directory + countBytes + i * entryBytes;
        const quint64 values = number(bytesAt(entryAt + 4), wide, _bigEndian);
        Entry entry{quint16(u16(entryAt)), quint16(u16(entryAt + 2)),
                    quint32(std::min<quint64>(values, UINT32_MAX)), entryAt + 4 + wide};
        const int unit = typeSize(entry.type);
        // Counts past what any file holds are past its end, whatever they say.
        const qint64 bytes = values > quint64(size) ? size + 1 : qint64(values) * unit;
        entry.bytes = bytes;
        // Values that fit in the entry's own offset field of wide bytes stay there; larger ones
        // lie where that field points.
        if (bytes > wide) {
            const quint64 pointed = number(bytesAt(entryAt + 4 + wide), wide, _bigEndian);
            entry.at = pointed <= quint64(size) ? qint64(pointed) : size + 1;
            // Checked against the whole file's size, not the part: an entry pointing outside the
            // part is kept, and value then finds its bytes not at hand.
            if (!within(size, entry.at, bytes)) {
                if (!_fault)
                    _fault =
                        Fault{false, "entry " + QByteArray::number(entry.tag),
                              claimedBytes(values, unit), std::max<qint64>(size - entry.at, 0)};
                continue;
            }
        }
        _entries.push_back(entry);
    }
}

qint64 TiffDirectory::firstAt(QByteArrayView header) {
    const bool bigEndian = header.startsWith("MM");
    const bool big = isBig(header, bigEndian);
    if (header.size() < 8 + (big ? 8 : 0))
        return -1;
    const quint64 at = number(header.data() + (big ? 8 : 4), big ? 8 : 4, bigEndian);
    return at <= quint64(std::numeric_limits<qint64>::max()) ? qint64(at) : -1;
}

QByteArray TiffDirectory::withSecondDirectoryFirst(const QByteArray& file) {
    const TiffDirectory first(file);
    if (first._fault || first._next == 0 || first._next >= quint64(file.size()))
        return {};
    QByteArray moved = file;
    // The header's first-directory offset, 4 bytes at 4 in a classic file or 8 bytes at 8 in a
    // BigTIFF, is written in the file's own byte order.
    char* at = moved.data() + (first._big ? 8 : 4);
    if (first._big && first._bigEndian)
        qToBigEndian<quint64>(first._next, at);
    else if (first._big)
        qToLittleEndian<quint64>(first._next, at);
    else if (first._bigEndian)
        qToBigEndian<quint32>(quint32(first._next), at);
    else
        qToLittleEndian<quint32>(quint32(first._next), at);
    return moved;
}

std::optional<quint32> TiffDirectory::value(const Entry& entry, quint32 index) const {
    if (!numbers(entry, index))
        return std::nullopt;
    const int width = typeSize(entry.type);
    // Values stand one after another from entry.at, so SHORT index 3 starts 6 bytes in.
    const qint64 at = entry.at + width * qint64(index);
    if (!atHand(at, width))
        return std::nullopt;
    return fitting(number(bytesAt(at), width, _bigEndian));
}

std::optional<quint32> TiffDirectory::value(const Entry& entry, QByteArrayView values,
                                            quint32 index) const {
    if (!numbers(entry, index))
        return std::nullopt;
    const int width = typeSize(entry.type);
    // Here the values are counted from the start of `values`, not from entry.at.
    if (!within(values.size(), width * qint64(index), width))
        return std::nullopt;
    return fitting(number(values.data() + width * qint64(index), width, _bigEndian));
}

bool TiffDirectory::atHand(qint64 at, qint64 count) const {
    return within(_part.size(), at - _offset, count);
}

const char* TiffDirectory::bytesAt(qint64 at) const {
    return _part.data() + (at - _offset);
}

quint32 TiffDirectory::u16(qint64 at) const {
    return quint32(number(bytesAt(at), 2, _bigEndian));
}
