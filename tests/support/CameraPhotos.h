#pragma once

// Photo files as cameras and photo editors write them, built byte by byte
// rather than by a metadata library, so that what is odd in them stays as a
// camera made it: an EXIF block of little-endian TIFF directories with a maker
// note and a thumbnail, and an XMP packet, spliced into a JPEG after its
// start-of-image marker.

#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace CameraPhotos {

inline QByteArray le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray be16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// TIFF field types.
enum Type : quint16 { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Undefined = 7 };

// One directory of little-endian TIFF entries. A value of more than four bytes
// is put after the directory, and a sub-directory after that; the offsets
// written count from `base`, the directory's place being `at`, as the
// directory's reader counts them.
struct Directory {
    struct Entry {
        quint16 tag;
        Type type;
        quint32 count;
        QByteArray value;
        // A directory the entry points to, in place of a value.
        std::function<QByteArray(quint32 at, quint32 base)> subDirectory;
    };
    QList<Entry> entries;

    Directory& add(quint16 tag, Type type, quint32 count, QByteArray value) {
        entries.append({tag, type, count, std::move(value), {}});
        return *this;
    }
    Directory& text(quint16 tag, const QByteArray& text) {
        return add(tag, Ascii, quint32(text.size() + 1), text + '\0');
    }
    Directory& shortValue(quint16 tag, quint16 value) { return add(tag, Short, 1, le16(value)); }
    Directory& longValue(quint16 tag, quint32 value) { return add(tag, Long, 1, le32(value)); }
    Directory& rational(quint16 tag, quint32 numerator, quint32 denominator) {
        return add(tag, Rational, 1, le32(numerator) + le32(denominator));
    }
    Directory& pointer(quint16 tag, Type type, Directory directory) {
        entries.append({tag, type, 1, {}, [directory](quint32 at, quint32 base) {
                            return directory.bytes(at, base);
                        }});
        return *this;
    }

    // The directory's bytes, to stand at `at`; `next`: the offset of the next
    // directory, 0 for none.
    QByteArray bytes(quint32 at, quint32 base, quint32 next = 0) const {
        QList<Entry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const quint32 tableSize = 2 + 12 * quint32(sorted.size()) + 4;
        QByteArray table = le16(quint16(sorted.size()));
        QByteArray after;
        for (const Entry& entry : sorted) {
            const quint32 place = at + tableSize + quint32(after.size());
            if (entry.subDirectory) {
                // A maker note is one value of undefined bytes, counted as such.
                const QByteArray sub = entry.subDirectory(place, base);
                const quint32 count = entry.type == Undefined ? quint32(sub.size()) : entry.count;
                table += le16(entry.tag) + le16(entry.type) + le32(count) + le32(place - base);
                after += sub;
                if (after.size() % 2)
                    after += '\0';
                continue;
            }
            table += le16(entry.tag) + le16(entry.type) + le32(entry.count);
            if (entry.value.size() <= 4) {
                table += entry.value + QByteArray(4 - entry.value.size(), '\0');
            } else {
                table += le32(place - base);
                after += entry.value;
            }
            if (after.size() % 2)
                after += '\0';
        }
        return table + le32(next) + after;
    }
};

// The TIFF block of an EXIF segment: IFD0 and, when given, IFD1 after it with
// the thumbnail's JPEG bytes.
inline QByteArray tiffBlock(const Directory& ifd0, const QByteArray& thumbnail = {}) {
    const QByteArray header = QByteArray("II*\0", 4) + le32(8);
    QByteArray first = ifd0.bytes(8, 0);
    if (thumbnail.isEmpty())
        return header + first;
    const quint32 second = 8 + quint32(first.size());
    first = ifd0.bytes(8, 0, second);
    Directory ifd1;
    ifd1.shortValue(0x0103, 6); // JPEG compression
    // The thumbnail's bytes come just after IFD1, whose size is known ahead.
    const quint32 ifd1Size = 2 + 12 * 3 + 4;
    ifd1.longValue(0x0201, second + ifd1Size);
    ifd1.longValue(0x0202, quint32(thumbnail.size()));
    return header + first + ifd1.bytes(second, 0) + thumbnail;
}

// An Olympus maker note of the kind cameras have written since 2003: its own
// header, and offsets that count from the note's start; one entry points to
// the equipment directory.
inline Directory::Entry olympusMakerNote() {
    Directory::Entry note{0x927C, Undefined, 1, {}, {}};
    note.subDirectory = [](quint32 at, quint32) {
        Directory equipment;
        equipment.add(0x0000, Undefined, 4, "0100").text(0x0100, "S0050").text(0x0101, "BHP212345");
        Directory main;
        main.add(0x0000, Undefined, 4, "0100")
            .add(0x0200, Long, 3, le32(0) + le32(1) + le32(0))
            .text(0x0207, "D4555")
            .pointer(0x2010, Type(13), equipment);
        return QByteArray("OLYMPUS\0II\x03\0", 12) + main.bytes(at + 12, at);
    };
    return note;
}

// A Canon maker note: a bare directory whose offsets count from the TIFF
// header, as the block's own do.
inline Directory::Entry canonMakerNote() {
    Directory::Entry note{0x927C, Undefined, 1, {}, {}};
    note.subDirectory = [](quint32 at, quint32 base) {
        Directory main;
        main.text(0x0006, "Canon EOS 5D Mark II")
            .text(0x0007, "Firmware Version 2.1.0")
            .text(0x0009, "A. Photographer");
        return main.bytes(at, base);
    };
    return note;
}

// A camera's IFD0 and Exif directory, with the maker note when given and any
// further Exif entries.
inline Directory cameraDirectory(const QByteArray& make, const QByteArray& model,
                                 const QList<Directory::Entry>& exifEntries = {}) {
    Directory exif;
    exif.rational(0x829A, 1, 125)
        .rational(0x829D, 28, 10)
        .add(0x9000, Undefined, 4, "0230")
        .text(0x9003, "2012:05:06 10:20:30")
        .longValue(0xA002, 4608)
        .longValue(0xA003, 3456);
    exif.entries.append(exifEntries);
    Directory ifd0;
    ifd0.text(0x010F, make)
        .text(0x0110, model)
        .shortValue(0x0112, 1)
        .rational(0x011A, 72, 1)
        .rational(0x011B, 72, 1)
        .shortValue(0x0128, 2)
        .pointer(0x8769, Long, exif);
    return ifd0;
}

// APP1 segments.
inline QByteArray exifSegment(const QByteArray& tiff) {
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    return QByteArray("\xFF\xE1", 2) + be16(quint16(body.size() + 2)) + body;
}

inline QByteArray xmpSegment(const QByteArray& packet) {
    const QByteArray body = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
    return QByteArray("\xFF\xE1", 2) + be16(quint16(body.size() + 2)) + body;
}

// The JPEG with the segments put first, as a camera puts them.
inline QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments) {
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// An XMP packet whose description holds the properties given as XML.
inline QByteArray xmpPacket(const QByteArray& properties) {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n" +
           properties +
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

} // namespace CameraPhotos
