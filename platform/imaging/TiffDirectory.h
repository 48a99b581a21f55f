#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// The first directory of a TIFF file, each entry's values checked to lie
// within the file's bytes, which must outlive it.
class LUMISK_PLATFORM_EXPORT TiffDirectory {
public:
    struct Entry {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        // Where the values stand: in the entry, or where it points.
        qint64 at = 0;
    };
    // What stops the directory being read.
    struct Fault {
        // The directory itself lies beyond the end of the file.
        bool beyondEnd = false;
        // Otherwise: what runs past the end, the bytes it claims and those left.
        QByteArray what;
        qint64 claimed = 0;
        qint64 left = 0;
    };

    // The directory of bytes that begin as a TIFF file does ("II*\0" or
    // "MM\0*").
    explicit TiffDirectory(QByteArrayView bytes);

    const std::optional<Fault>& fault() const { return _fault; }
    const std::vector<Entry>& entries() const { return _entries; }
    // The index-th value of an entry of SHORTs or LONGs; nothing for other
    // types or past its count.
    std::optional<quint32> value(const Entry& entry, quint32 index = 0) const;

    static constexpr quint16 kShort = 3;
    static constexpr quint16 kLong = 4;

private:
    quint32 u16(qint64 at) const;
    quint32 u32(qint64 at) const;

    QByteArrayView _bytes;
    bool _bigEndian = false;
    std::optional<Fault> _fault;
    std::vector<Entry> _entries;
};
