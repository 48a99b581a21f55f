#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// The first directory of a TIFF file, each entry's values checked to lie
// within the file. The file's bytes may be at hand whole, or only the header
// and the part that holds the directory; they must outlive the reader.
class LUMISK_PLATFORM_EXPORT TiffDirectory {
public:
    struct Entry {
        quint16 tag = 0;
        quint16 type = 0;
        // Of a BigTIFF's counts past 32 bits, the most 32 bits hold.
        quint32 count = 0;
        // Where the values stand, in the file: in the entry, or where it points.
        qint64 at = 0;
        // The bytes they take there; 0 for types unknown.
        qint64 bytes = 0;
    };
    // What stops the directory, or one of its entries, being read.
    struct Fault {
        // The directory itself lies beyond the end of the file.
        bool beyondEnd = false;
        // Otherwise: what runs past the end, the bytes it claims (the most a
        // quint64 holds for more) and those left.
        QByteArray what;
        quint64 claimed = 0;
        qint64 left = 0;
    };

    // The directory of bytes that begin as a TIFF file does ("II*\0" or
    // "MM\0*"), or a BigTIFF file (version 43, offsets of 8 bytes).
    explicit TiffDirectory(QByteArrayView bytes);
    // The directory of a TIFF file of `size` bytes of which only some are at
    // hand: the header (its first eight bytes at least), and `part`, the bytes
    // from `offset` on, which hold the directory as far as the file does.
    TiffDirectory(QByteArrayView header, QByteArrayView part, qint64 offset, qint64 size);
    // Where the header (its first sixteen bytes, or all the file has) says
    // the first directory stands; -1 where it says none.
    static qint64 firstAt(QByteArrayView header);
    // The most bytes a directory takes, its entries' count and the next's
    // offset included.
    static constexpr qint64 kLargestDirectory = 8 + 65535 * 20 + 8;

    // The first fault found; a reader that trusts the file refuses it.
    const std::optional<Fault>& fault() const { return _fault; }
    // The entries whose values lie within the file, also when a fault stopped
    // the others: those that do not, and those past a directory that runs past
    // the end.
    const std::vector<Entry>& entries() const { return _entries; }
    // The index-th value of an entry of SHORTs, LONGs or LONG8s; nothing for
    // other types, past its count, for values that are not at hand or that
    // do not fit 32 bits.
    std::optional<quint32> value(const Entry& entry, quint32 index = 0) const;
    // The same, of an entry whose values, not at hand, were read apart into
    // `values`.
    std::optional<quint32> value(const Entry& entry, QByteArrayView values, quint32 index) const;
    // Where the directory ends in the file, past its next directory's offset.
    qint64 end() const { return _end; }

    // Whether the strips of a picture so stored are inflated as their rows are
    // decoded, read from the file a little at a time whatever their size:
    // deflated 8- or 16-bit samples, differenced or not, in the usual bit
    // order. libtiff reads any other strip whole before it decodes it.
    static constexpr bool inflatedAsDecoded(quint16 compression, quint16 predictor,
                                            quint16 fillOrder, quint16 bitsPerSample) {
        return (compression == 8 || compression == 32946) && (predictor == 1 || predictor == 2) &&
               fillOrder == 1 && (bitsPerSample == 8 || bitsPerSample == 16);
    }

    // The file whole, its header pointing to its second directory, which a
    // reader then reads as its first, strips and all within the file; empty
    // when its first directory cannot be read whole or names no second.
    static QByteArray withSecondDirectoryFirst(const QByteArray& file);

    static constexpr quint16 kShort = 3;
    static constexpr quint16 kLong = 4;
    static constexpr quint16 kLong8 = 16;

private:
    bool atHand(qint64 at, qint64 count) const;
    // The bytes at an offset of the file, which are at hand.
    const char* bytesAt(qint64 at) const;
    quint32 u16(qint64 at) const;

    QByteArrayView _part;
    qint64 _offset = 0;
    bool _bigEndian = false;
    bool _big = false;
    // Where the directory after it stands; 0 for none.
    quint64 _next = 0;
    qint64 _end = 0;
    std::optional<Fault> _fault;
    std::vector<Entry> _entries;
};
