#include "platform/imaging/PlainTiff.h"
#include "platform/foundation/Resources.h"
#include "support/LargestAllocation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace {

// A TIFF of one directory, in either byte order: a picture of width x height
// with `samples` 8-bit samples a pixel, in strips of `rowsPerStrip` rows.
struct TiffParts {
    bool bigEndian = false;
    quint32 width = 5, height = 3, samples = 4, rowsPerStrip = 2;
    // Field values by tag, on top of those the picture implies; 0 leaves a field out.
    std::map<quint16, quint32> fields;
    qint64 cut = 0; // bytes cut off the end
};

QImage samplePicture(const TiffParts& parts) {
    QImage picture(int(parts.width), int(parts.height),
                   parts.samples == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(40 * x, 70 * y, 200 - 30 * x, 255 - 50 * y));
    return picture;
}

QByteArray makeTiff(const TiffParts& parts) {
    QByteArray out;
    const auto put = [&](quint32 value, int size) {
        char bytes[4];
        if (size == 2)
            parts.bigEndian ? qToBigEndian(quint16(value), bytes)
                            : qToLittleEndian(quint16(value), bytes);
        else
            parts.bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        out.append(bytes, size);
    };
    out.append(parts.bigEndian ? "MM\0*" : "II*\0", 4);
    put(0, 4); // the directory's place, known at the end

    // The strips, then the arrays the directory points to.
    const QImage picture = samplePicture(parts);
    const quint32 rowBytes = parts.width * parts.samples;
    std::vector<quint32> offsets, counts;
    for (quint32 first = 0; first < parts.height; first += parts.rowsPerStrip) {
        const quint32 rows = std::min(parts.rowsPerStrip, parts.height - first);
        offsets.push_back(quint32(out.size()));
        counts.push_back(rows * rowBytes);
        for (quint32 r = 0; r < rows; ++r)
            out.append(reinterpret_cast<const char*>(picture.constScanLine(int(first + r))),
                       rowBytes);
    }
    // An override of a strip field replaces the first strip's value.
    if (parts.fields.count(273))
        offsets[0] = parts.fields.at(273);
    if (parts.fields.count(279))
        counts[0] = parts.fields.at(279);
    const auto array = [&](const std::vector<quint32>& values, int size) {
        const quint32 at = quint32(out.size());
        for (quint32 v : values)
            put(v, size);
        return at;
    };
    const quint32 offsetsAt = array(offsets, 4);
    const quint32 countsAt = array(counts, 4);
    const quint32 bitsAt = array(std::vector<quint32>(parts.samples, 8), 2);

    struct Entry {
        quint16 type;
        quint32 count, value; // the value, or where the values stand
    };
    std::map<quint16, Entry> entries{
        {256, {4, 1, parts.width}},
        {257, {4, 1, parts.height}},
        {258, {3, parts.samples, bitsAt}},
        {259, {3, 1, 1}},
        {262, {3, 1, 2}},
        {273, {4, quint32(offsets.size()), offsets.size() == 1 ? offsets[0] : offsetsAt}},
        {277, {3, 1, parts.samples}},
        {278, {4, 1, parts.rowsPerStrip}},
        {279, {4, quint32(counts.size()), counts.size() == 1 ? counts[0] : countsAt}},
        {284, {3, 1, 1}},
    };
    if (parts.samples == 4)
        entries[338] = {3, 1, 2};
    for (const auto& [tag, value] : parts.fields) {
        if (tag == 273 || tag == 279)
            continue;
        if (value == 0)
            entries.erase(tag);
        else
            entries[tag] = {4, 1, value};
    }

    const quint32 directory = quint32(out.size());
    parts.bigEndian ? qToBigEndian(directory, out.data() + 4)
                    : qToLittleEndian(directory, out.data() + 4);
    put(quint32(entries.size()), 2);
    for (const auto& [tag, entry] : entries) {
        put(tag, 2);
        put(entry.type, 2);
        put(entry.count, 4);
        // One SHORT stands in the first half of its four bytes.
        if (entry.type == 3 && entry.count == 1) {
            put(entry.value, 2);
            put(0, 2);
        } else
            put(entry.value, 4);
    }
    put(0, 4);
    out.chop(parts.cut);
    return out;
}

QImage asArgb(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// Qt's reader premultiplies a picture's alpha as libtiff does, which may round
// a channel the other way.
bool nearlySame(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return false;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            if (std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i])) > 1)
                return false;
    return true;
}

// The shipped pictures are read as Qt's own TIFF reader reads them; those of
// the catalog window's toolbar, drawn at launch, by the plain reader.
TEST(PlainTiffTest, ShippedPicturesReadAsQtReadsThem) {
    const QDir images(Resources::sharePath() + QStringLiteral("/Images"));
    const QStringList names = images.entryList({QStringLiteral("*.tiff")}, QDir::Files);
    ASSERT_GE(names.size(), 20) << qPrintable(images.path());
    QStringList readPlainly;
    for (const QString& name : names) {
        QFile file(images.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QImage ours = PlainTiff::read(file.readAll());
        const QImage qts = QImageReader(images.filePath(name), "tiff").read();
        ASSERT_FALSE(qts.isNull()) << qPrintable(name);
        if (ours.isNull())
            continue;
        readPlainly.append(name);
        EXPECT_TRUE(nearlySame(ours, qts)) << qPrintable(name);
    }
    for (const char* name :
         {"Add_Photo.tiff", "Remove_Photo.tiff", "PhotoInfo.tiff", "Rotate_CW.tiff",
          "Rotate_CCW.tiff", "Crop_Photo.tiff", "Enhance_Selection.tiff", "Red_Eye_Reduce.tiff",
          "BalloonMode.tiff", "Globe.tiff"})
        EXPECT_TRUE(readPlainly.contains(QLatin1String(name))) << name;
}

TEST(PlainTiffTest, PlainPicturesReadOthersAreLeftToQt) {
    struct Case {
        const char* what;
        TiffParts parts;
        bool read;
    };
    const auto with = [](std::map<quint16, quint32> fields) {
        TiffParts parts;
        parts.fields = std::move(fields);
        return parts;
    };
    TiffParts bigEndianRgb;
    bigEndianRgb.bigEndian = true;
    bigEndianRgb.samples = 3;
    bigEndianRgb.rowsPerStrip = 3;
    TiffParts cut;
    cut.cut = 60; // into the directory
    TiffParts huge;
    huge.fields = {{256, 20000}};
    const Case cases[] = {
        {"little-endian RGBA in two strips", TiffParts{}, true},
        {"big-endian RGB in one strip", bigEndianRgb, true},
        {"alpha premultiplied", with({{338, 1}}), true},
        {"compressed", with({{259, 5}}), false},
        {"not RGB", with({{262, 1}}), false},
        {"turned", with({{274, 3}}), false},
        {"planes apart", with({{284, 2}}), false},
        {"alpha of no kind", with({{338, 3}}), false},
        {"a strip past the end", with({{273, 1u << 20}}), false},
        {"strips too short", with({{279, 4}}), false},
        {"no width", with({{256, 0}}), false},
        {"too wide for its strips", huge, false},
        {"cut short", cut, false},
    };
    for (const Case& c : cases) {
        const QImage read = PlainTiff::read(makeTiff(c.parts));
        EXPECT_EQ(!read.isNull(), c.read) << c.what;
        if (c.read && !read.isNull()) {
            QImage expected = samplePicture(c.parts);
            if (c.parts.fields.count(338) && c.parts.fields.at(338) == 1)
                expected.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(asArgb(read) == asArgb(expected)) << c.what;
        }
    }
    // Too short for a header, a header alone, a directory past the end, another format.
    for (const QByteArrayView bytes :
         {QByteArrayView(), QByteArrayView("II*\0", 4), QByteArrayView("MM\0*\xff\xff\xff\xff", 8),
          QByteArrayView("GIF89a")})
        EXPECT_TRUE(PlainTiff::read(bytes).isNull()) << bytes.size();
}

// The strips must lie in the file before the picture is allocated: 222
// bytes claiming a gigabyte cost nothing.
TEST(PlainTiffTest, StripsAreCheckedBeforeThePictureIsAllocated) {
    TiffParts parts;
    parts.rowsPerStrip = parts.height; // one strip
    parts.fields = {{256, 16384}, {257, 16384}, {278, 16384}};
    const QByteArray bytes = makeTiff(parts);
    ASSERT_LT(bytes.size(), 256);
    const LargestAllocation::Watch watch;
    EXPECT_TRUE(PlainTiff::read(bytes).isNull());
    EXPECT_LT(watch.largestBlock(), size_t(1) << 20);
}

// A TIFF the plain reader leaves out still reaches the program through Qt's.
TEST(PlainTiffTest, ApplicationPicturesOfOtherTiffsStillRead) {
    QTemporaryDir share;
    ASSERT_TRUE(QDir(share.path()).mkpath(QStringLiteral("Images")));
    QImage picture(9, 4, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    QImageWriter writer(share.filePath(QStringLiteral("Images/Packed.tiff")), "tiff");
    writer.setCompression(1); // LZW
    ASSERT_TRUE(writer.write(picture)) << qPrintable(writer.errorString());
    QFile file(share.filePath(QStringLiteral("Images/Packed.tiff")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(PlainTiff::read(file.readAll()).isNull());

    Resources::setSharePathForTesting(share.path());
    const QImage read = Resources::applicationImageNamed(QStringLiteral("Packed.tiff"));
    Resources::setSharePathForTesting(QString());
    EXPECT_TRUE(asArgb(read) == picture);
}

} // namespace
