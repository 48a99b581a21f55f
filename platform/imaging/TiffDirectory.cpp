#include "platform/imaging/TiffDirectory.h"

#include <QtEndian>
#include <algorithm>

namespace {

// Bytes a value of the type takes; 0 for types unknown, whose values are
// passed over.
int typeSize(quint32 type) {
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
    return at >= 0 && count >= 0 && at <= size - count;
}

quint32 number(const char* p, int width, bool bigEndian) {
    if (width == 2)
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

} // namespace

TiffDirectory::TiffDirectory(QByteArrayView bytes) : TiffDirectory(bytes, bytes, 0, bytes.size()) {}

TiffDirectory::TiffDirectory(QByteArrayView header, QByteArrayView part, qint64 offset, qint64 size)
    : _part(part), _offset(offset), _bigEndian(header.startsWith("MM")) {
    const qint64 directory =
        header.size() >= 8 ? qint64(number(header.data() + 4, 4, _bigEndian)) : -1;
    // Where the bytes at hand end: a file that shrank meanwhile ends there too.
    const qint64 end = std::min(size, _offset + part.size());
    if (!(directory >= _offset && within(end, directory, 2))) {
        _fault = Fault{true, {}, 0, 0};
        return;
    }
    const qint64 count = u16(directory);
    const qint64 room = (end - directory - 2) / 12;
    if (count > room)
        _fault = Fault{false, "first directory", 2 + count * 12, end - directory};
    _entries.reserve(size_t(std::min(count, room)));
    for (qint64 i = 0; i < std::min(count, room); ++i) {
        const qint64 at = directory + 2 + i * 12;
        Entry entry{quint16(u16(at)), quint16(u16(at + 2)), u32(at + 4), at + 8};
        const qint64 bytes = qint64(entry.count) * typeSize(entry.type);
        if (bytes > 4) {
            entry.at = u32(at + 8);
            if (!within(size, entry.at, bytes)) {
                if (!_fault)
                    _fault = Fault{false, "entry " + QByteArray::number(entry.tag), bytes,
                                   std::max<qint64>(size - entry.at, 0)};
                continue;
            }
        }
        _entries.push_back(entry);
    }
}

std::optional<quint32> TiffDirectory::value(const Entry& entry, quint32 index) const {
    if ((entry.type != kShort && entry.type != kLong) || index >= entry.count)
        return std::nullopt;
    const int width = entry.type == kShort ? 2 : 4;
    const qint64 at = entry.at + width * qint64(index);
    if (!atHand(at, width))
        return std::nullopt;
    return width == 2 ? u16(at) : u32(at);
}

bool TiffDirectory::atHand(qint64 at, qint64 count) const {
    return within(_part.size(), at - _offset, count);
}

quint32 TiffDirectory::u16(qint64 at) const {
    return number(_part.data() + (at - _offset), 2, _bigEndian);
}

quint32 TiffDirectory::u32(qint64 at) const {
    return number(_part.data() + (at - _offset), 4, _bigEndian);
}
