#include "platform/imaging/TiffDirectory.h"

#include <QtEndian>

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

bool has(QByteArrayView bytes, qint64 at, qint64 count) {
    return at >= 0 && count >= 0 && at <= bytes.size() - count;
}

} // namespace

TiffDirectory::TiffDirectory(QByteArrayView bytes)
    : _bytes(bytes), _bigEndian(bytes.startsWith("MM")) {
    const qint64 directory = has(bytes, 4, 4) ? qint64(u32(4)) : -1;
    if (!has(bytes, directory, 2)) {
        _fault = Fault{true, {}, 0, 0};
        return;
    }
    const qint64 count = u16(directory);
    if (!has(bytes, directory + 2, count * 12)) {
        _fault = Fault{false, "first directory", 2 + count * 12, bytes.size() - directory};
        return;
    }
    _entries.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = directory + 2 + i * 12;
        Entry entry{quint16(u16(at)), quint16(u16(at + 2)), u32(at + 4), at + 8};
        const qint64 size = qint64(entry.count) * typeSize(entry.type);
        if (size > 4) {
            entry.at = u32(at + 8);
            if (!has(bytes, entry.at, size)) {
                _fault = Fault{false, "entry " + QByteArray::number(entry.tag), size,
                               std::max<qint64>(bytes.size() - entry.at, 0)};
                _entries.clear();
                return;
            }
        }
        _entries.push_back(entry);
    }
}

std::optional<quint32> TiffDirectory::value(const Entry& entry, quint32 index) const {
    if ((entry.type != kShort && entry.type != kLong) || index >= entry.count)
        return std::nullopt;
    return entry.type == kShort ? u16(entry.at + 2 * qint64(index))
                                : u32(entry.at + 4 * qint64(index));
}

quint32 TiffDirectory::u16(qint64 at) const {
    const char* p = _bytes.data() + at;
    return _bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
}

quint32 TiffDirectory::u32(qint64 at) const {
    const char* p = _bytes.data() + at;
    return _bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}
