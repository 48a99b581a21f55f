/*
 * Tests ExifOrientation, which reads the orientation from a file's first bytes, against what exiv2
 * reads of the whole file. The first test builds files of many kinds: JPEGs tagged with each
 * value, big-endian, LONG, TIFF and PNG files, JPEGs with other segments in front, untagged files,
 * invalid values, and JPEGs damaged at offsets ExifLayout finds. ofFile, ofBytes and the exiv2
 * reading must agree on each. The second test gives ofFile paths that are no photo: a truncated
 * JPEG, a FIFO, a 64 GiB sparse file, a missing file, a directory and an empty path, and expects
 * upright without waiting on the pipe.
 */
#include "platform/imaging/ExifOrientation.h"
#include "catalog/ExifFixtures.h"
#include "catalog/ImageFixtures.h"
#include "support/OddFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which the case loop rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The orientation exiv2 reads from the file, by the program's rule: one SHORT
// or LONG of 1 to 8, else upright.
int exiv2Orientation(const QString& path) {
    // 0x112 is the TIFF Orientation tag; type 3 is SHORT and 4 is LONG, so a tag stored as text,
    // or with two values, reads as upright.
    for (const ExifReadBack& tag : readExifTags(path))
        if (tag.group == str("Image") && tag.tag == 0x112) {
            const int value = readMetadataBack(path).orientation;
            const bool number = tag.count == 1 && (tag.type == 3 || tag.type == 4);
            return number && value >= 1 && value <= 8 ? value : 1;
        }
    return 1;
}

// The places in a JPEG file of exiv2's writing (little-endian) that the
// damaged cases change.
struct ExifLayout {
    qsizetype segment = -1; // the APP1 marker
    qsizetype end = -1;     // and the end of its segment
    qsizetype tiff = -1;    // the TIFF block in it
    qsizetype directory = -1;

    // The segment starts 4 bytes before "Exif" (marker, then a big-endian length that counts
    // itself); the directory offset is at TIFF start + 4. With Exif at 24 and length 256: segment
    // 20, end 278, tiff 30. Not found, all stay -1.
    explicit ExifLayout(const QByteArray& jpeg) {
        const qsizetype exif = jpeg.indexOf(QByteArrayView("Exif\0\0", 6));
        if (exif < 4)
            return;
        segment = exif - 4;
        end = exif - 2 + qFromBigEndian<quint16>(jpeg.constData() + exif - 2);
        tiff = exif + 6;
        directory = tiff + qFromLittleEndian<quint32>(jpeg.constData() + tiff + 4);
    }
    // Where the entry of the tag stands in the first directory; -1 when it has none.
    qsizetype entry(const QByteArray& jpeg, quint16 tag) const {
        // A 2-byte entry count heads the directory, then 12-byte entries with the tag in their
        // first 2 bytes, so entry i sits at directory + 2 + 12 × i.
        const int count = qFromLittleEndian<quint16>(jpeg.constData() + directory);
        for (int i = 0; i < count; ++i) {
            const qsizetype at = directory + 2 + 12 * i;
            if (qFromLittleEndian<quint16>(jpeg.constData() + at) == tag)
                return at;
        }
        return -1;
    }
};

void put16(QByteArray& bytes, qsizetype at, quint16 value) {
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray inserted(QByteArray bytes, qsizetype at, const QByteArray& more) {
    return bytes.insert(at, more);
}

// A JPEG segment with the marker's code and the payload.
QByteArray segment(uchar code, const QByteArray& payload) {
    // The big-endian length counts its own two bytes but not the marker: a 10000-byte comment
    // gives 10002.
    QByteArray bytes("\xFF");
    bytes.append(char(code));
    const quint16 length = quint16(payload.size() + 2);
    bytes.append(char(length >> 8)).append(char(length & 0xFF));
    return bytes + payload;
}

} // namespace

TEST(ExifOrientation, TheFirstBytesSayWhatExiv2ReadsOfTheWholeFile) {
    QTemporaryDir dir;
    const QImage picture = quadrantImage(40, 30);
    // A file of a format, tagged by exiv2.
    const auto tagged = [&](const char* name, const char* format, QSize size,
                            const std::vector<ExifTag>& tags, bool bigEndian) {
        // Writes the picture in the format, adds the tags in the chosen byte order with exiv2, and
        // returns the file's bytes, or empty on any failure.
        const QString path =
            writeImage(dir.filePath(str(name)), quadrantImage(size.width(), size.height()), format);
        return !path.isEmpty() && writeExifTags(path, tags, bigEndian) ? contents(path)
                                                                       : QByteArray();
    };
    const auto jpeg = [&](const char* orientation, const char* type = nullptr) {
        return tagged("base.jpg", "jpeg", picture.size(),
                      {{"Exif.Image.Make", "Maker"}, {"Exif.Image.Orientation", orientation, type}},
                      false);
    };
    // Make is written before Orientation, so a damaged case can break an entry ahead of the
    // orientation one.
    const QByteArray six = jpeg("6");
    const ExifLayout at(six);
    // Written by libtiff, which puts the directory after the pixels.
    QByteArray turnedTiff;
    {
        // The 270-degree rotation is stored as orientation 8, the value its case expects.
        QBuffer buffer(&turnedTiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setTransformation(QImageIOHandler::TransformationRotate270);
        ASSERT_TRUE(writer.write(quadrantImage(300, 300)));
    }
    // The byte offsets below are used only once the layout and both entries have been found.
    ASSERT_GT(at.directory, 0);
    ASSERT_GT(at.entry(six, 0x10F), 0);
    ASSERT_GT(at.entry(six, 0x112), at.entry(six, 0x10F)) << "the make comes first";
    const auto changed = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = six;
        change(bytes);
        return bytes;
    };
    // The segment again, in front of it, saying 3.
    QByteArray threeInFirstSegment = six.mid(at.segment, at.end - at.segment);
    // The entry's offset minus the segment start places it in the copy, and + 8 is its value
    // field, where a single little-endian SHORT sits; set to 3, this copy goes in front of the
    // original and its value is expected to win.
    put16(threeInFirstSegment, at.entry(six, 0x112) - at.segment + 8, 3);

    // Each case holds the value all three readings must agree on: the written 1 to 8, 8 for the
    // rotated TIFF, 1 for no tag, a bad value, a segment after start-of-scan, an empty first
    // segment or most damage; a 200-entry count or a make value out of the segment still gives 6,
    // 4000 entries gives 1.
    const struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    } cases[] = {
        {"1.jpg", jpeg("1"), 1},
        {"2.jpg", jpeg("2"), 2},
        {"3.jpg", jpeg("3"), 3},
        {"4.jpg", jpeg("4"), 4},
        {"5.jpg", jpeg("5"), 5},
        {"6.jpg", six, 6},
        {"7.jpg", jpeg("7"), 7},
        {"8.jpg", jpeg("8"), 8},
        {"big-endian.jpg",
         tagged("big.jpg", "jpeg", picture.size(), {{"Exif.Image.Orientation", "5"}}, true), 5},
        {"long.jpg", jpeg("7", "Long"), 7},
        {"tiff.tif",
         tagged("t.tif", "tiff", picture.size(), {{"Exif.Image.Orientation", "3"}}, true), 3},
        {"directory-after-the-pixels.tif", turnedTiff, 8},
        {"png.png",
         tagged("p.png", "png", picture.size(), {{"Exif.Image.Orientation", "7"}}, false), 7},
        // Where the segment is sought.
        {"after-10-KB-comment.jpg", inserted(six, 2, segment(0xFE, QByteArray(10000, 'c'))), 6},
        {"after-xmp.jpg",
         inserted(six, 2, segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34))), 6},
        {"junk-before-it.jpg", inserted(six, 2, "junk"), 6},
        {"fill-bytes-before-it.jpg", inserted(six, 2, "\xFF\xFF\xFF"), 6},
        {"unknown-marker-before-it.jpg", inserted(six, 2, "\xFF\x5B\x73\x84"), 6},
        {"two-segments.jpg", inserted(six, at.segment, threeInFirstSegment), 3},
        // No orientation.
        {"none.jpg", tagged("n.jpg", "jpeg", picture.size(), {{"Exif.Image.Make", "M"}}, false), 1},
        {"plain.jpg", contents(writeImage(dir.filePath(str("plain.jpg")), picture, "jpeg")), 1},
        {"plain.png", contents(writeImage(dir.filePath(str("plain.png")), picture, "png")), 1},
        {"plain.tif", contents(writeImage(dir.filePath(str("plain.tif")), picture, "tiff")), 1},
        {"plain.bmp", contents(writeImage(dir.filePath(str("plain.bmp")), picture, "bmp")), 1},
        {"zero.jpg", jpeg("0"), 1},
        {"nine.jpg", jpeg("9"), 1},
        {"text.jpg", jpeg("6", "Ascii"), 1},
        {"two-values.jpg", jpeg("6 6"), 1},
        {"after-the-picture-data.jpg", inserted(six, 2, segment(0xDA, QByteArray(1, '\0'))), 1},
        // Damaged segments.
        {"segment-cut-short.jpg", six.left(at.end - 3), 1},
        {"no-tiff-header.jpg", changed([&](QByteArray& b) { b[at.tiff + 2] = 'X'; }), 1},
        {"directory-past-the-segment.jpg",
         changed([&](QByteArray& b) { put32(b, at.tiff + 4, 0x7FFFFFF0); }), 1},
        {"directory-longer-than-the-segment.jpg",
         changed([&](QByteArray& b) { put16(b, at.directory, 200); }), 6},
        {"directory-of-4000-entries.jpg",
         changed([&](QByteArray& b) { put16(b, at.directory, 4000); }), 1},
        {"make-past-the-segment.jpg",
         changed([&](QByteArray& b) { put32(b, at.entry(six, 0x10F) + 8, 0xFFFF0); }), 6},
        {"orientation-past-the-segment.jpg", changed([&](QByteArray& b) {
             const qsizetype entry = at.entry(six, 0x112);
             // With five values the SHORTs no longer fit in the entry's four bytes, so the field
             // at + 8 becomes an offset, here far past the segment.
             put32(b, entry + 4, 5);
             put32(b, entry + 8, 0xFFFF0);
         }),
         1},
        {"empty-segment-first.jpg", inserted(six, 2, QByteArray("\xFF\xE0\x00\x01", 4)), 1},
        {"directory-cut-short.tif",
         turnedTiff.left(qFromLittleEndian<quint32>(turnedTiff.constData() + 4) + 30), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty case means its fixture failed to build.
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.filePath(str(c.name));
        ASSERT_TRUE(write(path, c.bytes));
        EXPECT_EQ(exiv2Orientation(path), c.expected) << "exiv2";
        EXPECT_EQ(ExifOrientation::ofFile(path), c.expected) << "file";
        EXPECT_EQ(ExifOrientation::ofBytes(c.bytes), c.expected) << "bytes";
    }
}

TEST(ExifOrientation, WhatIsNoPhotoFileIsReadAsUprightWithoutWaitingOnIt) {
    QTemporaryDir dir;
    const QString plain = writeImage(dir.filePath(str("plain.png")), quadrantImage(4, 4), "png");
    QFile damaged(dir.filePath(str("damaged.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A JPEG start and an APP1 segment whose declared length runs far past the 20 bytes written.
    damaged.write(QByteArray("\xFF\xD8\xFF\xE1\x7F\xFF"
                             "Exif\0\0MM\0*\0\0\0\x08",
                             20));
    damaged.close();
    const QString pipe = dir.filePath(str("pipe.jpg"));
    ASSERT_TRUE(OddFiles::makeFifo(pipe));
    const QString sparse = dir.filePath(str("huge.tif"));
    // A sparse file of 2^36 bytes, 64 GiB.
    ASSERT_TRUE(OddFiles::makeSparseFile(sparse, qint64(1) << 36));

    // Set up on the pipe with a 10-second limit before any read.
    OddFiles::PipeWatchdog watchdog(pipe, std::chrono::seconds(10));
    // Nor when a caller saw a regular file there a moment ago.
    for (const QString& path : {plain, damaged.fileName(), pipe, sparse,
                                dir.filePath(str("missing.jpg")), dir.path(), QString()})
        for (const FileAccess::Seen seen :
             {FileAccess::Seen::nothing(), FileAccess::Seen::regularFile(4096)})
            EXPECT_EQ(ExifOrientation::ofFile(path, seen), 1) << path.toStdString();
    EXPECT_FALSE(watchdog.release()) << "the pipe was opened and waited on";
}
