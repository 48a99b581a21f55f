#include "catalog/Importer.h"

#include "ImageFixtures.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/UserData.h"
#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <random>

namespace {

using namespace HostilePictures;

class ImporterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    Image decode(const QString& file, Size size, float rotation = 0, float brightness = 1.0f,
                 bool colorSync = false) {
        auto importer = Importer::initWithFile(file);
        if (!importer)
            return {};
        importer->setRotationAngle(rotation);
        importer->setBrightness(brightness);
        importer->setUsesColorSync(colorSync);
        return importer->getImageWithSize(size);
    }

    void useDisplayProfile(const QByteArray& profile, const char* name = "display.icc") {
        QFile file(path(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(profile);
        file.close();
        UserDefaults::standardUserDefaults().setObjectForKey(file.fileName(),
                                                             kDisplayProfilePathKey);
    }

    TestHost host;
    QTemporaryDir dir;
};

struct Quadrants {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

// Samples the middle of each quadrant and checks that no white border shows.
void expectQuadrants(const QImage& image, const Quadrants& q, const char* what) {
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(near(image.pixel(w / 4, h / 4), q.topLeft)) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, h / 4), q.topRight)) << what;
    EXPECT_TRUE(near(image.pixel(w / 4, 3 * h / 4), q.bottomLeft)) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, 3 * h / 4), q.bottomRight)) << what;
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_NE(image.pixel(corner), qRgb(255, 255, 255)) << what;
}

const Quadrants kUpright{kTopLeft, kTopRight, kBottomLeft, kBottomRight};

// An RGB profile whose four colour tables each claim a grid of 255 points on
// three axes for 15 channels, some 500 MB, in a tag of 52 bytes that holds
// none of it: what a few damaged bytes make of a profile.
QByteArray profileClaimingHugeTables() {
    QByteArray table = "mft2" + QByteArray(4, '\0');
    table += QByteArray("\x03\x0f\xff\x00", 4);
    for (const int entry : {65536, 0, 0, 0, 65536, 0, 0, 0, 65536})
        table += bigEndian32(quint32(entry));
    table += QByteArray("\x00\x02\x00\x02", 4);
    const char* tags[] = {"A2B0", "A2B1", "A2B2", "B2A0"};
    const int count = 4;
    const int dataStart = 128 + 4 + 12 * count;
    QByteArray directory = bigEndian32(count);
    QByteArray data;
    for (const char* tag : tags) {
        directory += QByteArray(tag) + bigEndian32(quint32(dataStart + data.size())) +
                     bigEndian32(quint32(table.size()));
        data += table;
    }
    QByteArray header = bigEndian32(quint32(dataStart + data.size())) + "lcms" +
                        QByteArray("\x02\x10\x00\x00", 4) + "mntrRGB XYZ " + QByteArray(12, '\0') +
                        "acspAPPL" + QByteArray(24, '\0');
    for (const int white : {63190, 65536, 54061})
        header += bigEndian32(quint32(white));
    header += "lcms" + QByteArray(44, '\0');
    return header + directory + data;
}

// A picture of 4 x 4 black pixels with the profile embedded, as a PNG file.
QByteArray pngWithProfile(const QByteArray& profile) {
    QByteArray header = bigEndian32(4) + bigEndian32(4) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray rows;
    for (int row = 0; row < 4; ++row)
        rows += QByteArray(1 + 4 * 3, '\0');
    // qCompress puts the length in front of the zlib stream.
    const QByteArray compressedProfile = qCompress(profile, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("iCCP", QByteArray("p\0\0", 3) + compressedProfile) +
           pngChunk("IDAT", qCompress(rows, 9).mid(4)) + pngChunk("IEND", {});
}

} // namespace

TEST_F(ImporterTest, OpensOnlyReadableImages) {
    QFile text(path("list.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("1. bread\n2. milk\n");
    text.close();
    EXPECT_EQ(Importer::initWithFile(path("list.png")), nullptr);
    EXPECT_EQ(Importer::initWithFile(path("missing.jpg")), nullptr);
}

TEST_F(ImporterTest, NaturalSizeAndNaturalDecode) {
    for (const char* format : {"jpeg", "png", "tiff"}) {
        const QString file =
            writeImage(path(QString("q.%1").arg(format)), quadrantImage(160, 120), format);
        auto importer = Importer::initWithFile(file);
        ASSERT_NE(importer, nullptr) << format;
        EXPECT_EQ(importer->size(), (Size{160, 120})) << format;
        const Image picture = importer->getImageWithSize(kZeroSize);
        ASSERT_FALSE(picture.isNull()) << format;
        EXPECT_EQ(picture.pixelSize(), QSize(160, 120)) << format;
        EXPECT_EQ(picture.size(), (Size{160, 120})) << format;
        EXPECT_EQ(picture.pixels().depth(), 32) << format;
        EXPECT_FALSE(picture.pixels().hasAlphaChannel()) << format;
        expectQuadrants(picture.pixels(), kUpright, format);
    }
}

TEST_F(ImporterTest, RequestedSizeAndUnusableRequests) {
    const QString file = writeImage(path("q.png"), quadrantImage(160, 120), "png");
    const Image smaller = decode(file, Size{80, 60});
    ASSERT_EQ(smaller.pixelSize(), QSize(80, 60));
    expectQuadrants(smaller.pixels(), kUpright, "80 x 60");
    const Image larger = decode(file, Size{321.9f, 240.5f});
    ASSERT_EQ(larger.pixelSize(), QSize(321, 240));
    expectQuadrants(larger.pixels(), kUpright, "321 x 240");

    for (Size unusable : {Size{-5, 10}, Size{0, 10}, Size{40000, 40000}, Size{NAN, 10}})
        EXPECT_TRUE(decode(file, unusable).isNull()) << unusable.width << " " << unusable.height;
}

TEST_F(ImporterTest, RotationLandsInTheDestination) {
    struct Case {
        float rotation;
        Size requested;
        Quadrants expected;
    };
    // Positive angles turn clockwise.
    const Case cases[] = {
        {90, {60, 80}, {kBottomLeft, kTopLeft, kBottomRight, kTopRight}},
        {180, {80, 60}, {kBottomRight, kBottomLeft, kTopRight, kTopLeft}},
        {270, {60, 80}, {kTopRight, kBottomRight, kTopLeft, kBottomLeft}},
        {-90, {60, 80}, {kTopRight, kBottomRight, kTopLeft, kBottomLeft}},
    };
    const QString file = writeImage(path("q.png"), quadrantImage(160, 120), "png");
    for (const Case& c : cases) {
        const std::string what = std::to_string(int(c.rotation));
        const Image picture = decode(file, c.requested, c.rotation);
        ASSERT_EQ(picture.pixelSize(), c.requested.toQSizeF().toSize()) << what;
        expectQuadrants(picture.pixels(), c.expected, what.c_str());

        // Thumbnails turn their pixels afterwards and end up the same way.
        auto importer = Importer::initWithFile(file);
        importer->setRotationAngle(c.rotation);
        const Image thumbnail = importer->getThumbnailWithSize(c.requested);
        ASSERT_EQ(thumbnail.pixelSize(), c.requested.toQSizeF().toSize()) << what;
        expectQuadrants(thumbnail.pixels(), c.expected, ("thumbnail " + what).c_str());
    }
}

TEST_F(ImporterTest, PortraitRequestOfALandscapePictureWithoutRotation) {
    // The bounds are exchanged to 80 x 60 and centred, so the picture is cut at
    // the sides and white shows above and below.
    const QString file = writeImage(path("q.png"), quadrantImage(160, 120), "png");
    const QImage pixels = decode(file, Size{60, 80}).pixels();
    ASSERT_EQ(pixels.size(), QSize(60, 80));
    EXPECT_EQ(pixels.pixel(30, 5), qRgb(255, 255, 255));
    EXPECT_EQ(pixels.pixel(30, 75), qRgb(255, 255, 255));
    EXPECT_TRUE(near(pixels.pixel(5, 20), kTopLeft));
    EXPECT_TRUE(near(pixels.pixel(55, 20), kTopRight));
    EXPECT_TRUE(near(pixels.pixel(5, 60), kBottomLeft));
    EXPECT_TRUE(near(pixels.pixel(55, 60), kBottomRight));
}

// Decodes reuse the last world's and the last picture's memory when nobody
// holds them any more: what a decode leaves uncovered must still be white, and
// a picture still held must keep its pixels.
TEST_F(ImporterTest, ReusedMemoryNeverShowsAnEarlierPhoto) {
    const QString red = writeImage(path("red.png"), solidImage(40, 30, Qt::red), "png");
    const QString blue = writeImage(path("blue.png"), solidImage(40, 30, Qt::blue), "png");
    QImage transparent(40, 30, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const QString clear = writeImage(path("clear.png"), transparent, "png");

    const Image held = decode(red, Size{40, 30});
    EXPECT_EQ(decode(blue, Size{40, 30}).pixels().pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(held.pixels().pixel(5, 5), qRgb(255, 0, 0));
    // The blue world and picture are free now; a transparent photo shows white.
    EXPECT_EQ(decode(clear, Size{40, 30}).pixels().pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(decode(clear, Size{40, 30}, 0, 0.5f).pixels().pixel(5, 5), qRgb(127, 127, 127));
    EXPECT_EQ(held.pixels().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(ImporterTest, WritingToAPictureThatNoAdjustmentChangedLeavesTheCacheAlone) {
    const QString file = writeImage(path("p.png"), solidImage(40, 30, Qt::red), "png");
    QImage written = decode(file, Size{40, 30}).pixels();
    ASSERT_TRUE(Importer::isGWorldCached(file));
    written.fill(Qt::blue);
    EXPECT_EQ(written.pixel(5, 5), qRgb(0, 0, 255));
    const Image again = decode(file, Size{40, 30});
    EXPECT_EQ(again.pixels().pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(ImporterTest, CacheIsReusedWhenOnlyAnAdjustmentChanges) {
    const QString file = writeImage(path("p.png"), solidImage(40, 30, Qt::red), "png");
    const QString other = writeImage(path("o.png"), solidImage(40, 30, Qt::blue), "png");
    EXPECT_EQ(decode(file, Size{40, 30}).pixels().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_TRUE(Importer::isGWorldCached(file));

    // The file changes behind the cache's back: a hit shows the old pixels.
    writeImage(file, solidImage(40, 30, Qt::green), "png");
    EXPECT_EQ(decode(file, Size{40, 30}, 0, 0.5f).pixels().pixel(5, 5), qRgb(127, 0, 0));
    // Another size or rotation decodes again.
    EXPECT_EQ(decode(file, Size{20, 15}).pixels().pixel(5, 5), qRgb(0, 255, 0));
    writeImage(file, solidImage(40, 30, Qt::red), "png");
    EXPECT_EQ(decode(file, Size{20, 15}, 180).pixels().pixel(5, 5), qRgb(255, 0, 0));

    Importer::flushCachedGWorld(other);
    EXPECT_TRUE(Importer::isGWorldCached(file));
    Importer::flushCachedGWorld(file);
    EXPECT_FALSE(Importer::isGWorldCached(file));
    writeImage(file, solidImage(40, 30, Qt::green), "png");
    EXPECT_EQ(decode(file, Size{20, 15}, 180).pixels().pixel(5, 5), qRgb(0, 255, 0));
    decode(other, Size{40, 30});
    EXPECT_FALSE(Importer::isGWorldCached(file));
    EXPECT_TRUE(Importer::isGWorldCached(other));
}

TEST_F(ImporterTest, ColourMatchingToTheDisplayProfile) {
    useDisplayProfile(adobeRGBProfile());
    const QString file = writeImage(path("red.png"), solidImage(40, 30, Qt::red), "png");

    const Image raw = decode(file, Size{40, 30});
    EXPECT_EQ(raw.pixels().pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_TRUE(raw.iccProfile().isEmpty());

    // The colour-matching flag is part of the cache key.
    auto importer = Importer::initWithFile(file);
    importer->setUsesColorSync(true);
    const Image matched = importer->getImageWithSize(Size{40, 30});
    const QRgb pixel = matched.pixels().pixel(5, 5);
    EXPECT_TRUE(near(pixel, QColor(219, 0, 0), 4)) << std::hex << pixel;
    EXPECT_EQ(matched.iccProfile(), adobeRGBProfile());
    EXPECT_TRUE(importer->getComponentInfo().value(kHadColorSyncKey).toBool());

    // A hit gives the same picture as the decode, profile included.
    importer = Importer::initWithFile(file);
    importer->setUsesColorSync(true);
    importer->setContrast(1.0f);
    const Image again = importer->getImageWithSize(Size{40, 30});
    EXPECT_EQ(again, matched);
    EXPECT_TRUE(importer->getComponentInfo().value(kHadColorSyncKey).toBool());

    // Systems before the importer matched colours itself get the same result.
    Importer::flushCachedGWorld(file);
    host.systemVersion = 0x1029;
    const Image early = decode(file, Size{40, 30}, 0, 1.0f, true);
    EXPECT_TRUE(near(early.pixels().pixel(5, 5), QColor(pixel), 1));
    EXPECT_EQ(early.iccProfile(), adobeRGBProfile());
}

TEST_F(ImporterTest, AChangedDisplayProfileIsDecodedAgain) {
    useDisplayProfile(adobeRGBProfile());
    const QString file = writeImage(path("red.png"), solidImage(40, 30, Qt::red), "png");
    const Image adobe = decode(file, Size{40, 30}, 0, 1.0f, true);
    ASSERT_EQ(adobe.iccProfile(), adobeRGBProfile());

    // The user picks another display profile; the file is not touched.
    ASSERT_TRUE(isRGBProfile(wideGamutProfile()));
    useDisplayProfile(wideGamutProfile(), "wide.icc");
    const Image changed = decode(file, Size{40, 30}, 0, 1.0f, true);
    Importer::flushCachedGWorld(file);
    const Image fresh = decode(file, Size{40, 30}, 0, 1.0f, true);
    EXPECT_EQ(changed, fresh);
    EXPECT_EQ(changed.iccProfile(), wideGamutProfile());
    EXPECT_FALSE(near(changed.pixels().pixel(5, 5), QColor(adobe.pixels().pixel(5, 5)), 4))
        << std::hex << changed.pixels().pixel(5, 5);
}

TEST_F(ImporterTest, EmbeddedProfileTravelsWithThePicture) {
    const QString file = writeImage(path("tagged.jpg"), solidImage(40, 30, Qt::red), "jpeg");
    ASSERT_TRUE(embedProfile(file, adobeRGBProfile()));
    const Image first = decode(file, Size{40, 30});
    EXPECT_EQ(first.iccProfile(), adobeRGBProfile());
    const Image hit = decode(file, Size{40, 30}, 0, 0.8f);
    EXPECT_EQ(hit.iccProfile(), adobeRGBProfile());

    // Only an RGB profile describes the decoded pixels.
    const QString grey = writeImage(path("grey.jpg"), solidImage(40, 30, Qt::gray), "jpeg");
    ASSERT_TRUE(embedProfile(grey, grayProfile()));
    auto importer = Importer::initWithFile(grey);
    ASSERT_FALSE(importer->getImageWithSize(Size{40, 30}).isNull());
    EXPECT_FALSE(importer->getComponentInfo().value(kHadColorSyncKey).toBool());
}

TEST_F(ImporterTest, AProfileClaimingTablesItDoesNotHoldCostsNoMoreThanItsBytes) {
    const QByteArray bytes = pngWithProfile(profileClaimingHugeTables());
    ASSERT_LT(bytes.size(), 300);
    QFile file(path("claims.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const OddFiles::PeakMemory peak;
    // Matched to the display, the picture's profile is taken as its colours' source.
    const Image picture = decode(file.fileName(), Size{4, 4}, 0, 1.0f, true);
    EXPECT_LT(peak.growth(), qint64(48) * 1024 * 1024);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelSize(), QSize(4, 4));
    EXPECT_EQ(qRed(picture.pixels().pixel(1, 1)), 0);
}

TEST_F(ImporterTest, ThumbnailComesFromTheEmbeddedThumbnail) {
    const QString with = writeImage(path("with.jpg"), solidImage(320, 240, Qt::red), "jpeg");
    ASSERT_TRUE(addExif(with, "Cam", solidImage(160, 120, Qt::blue)));
    const QString without = writeImage(path("without.jpg"), solidImage(320, 240, Qt::red), "jpeg");

    auto importer = Importer::initWithFile(with);
    ASSERT_NE(importer, nullptr);
    const Image thumbnail = importer->getThumbnailWithSize(Size{160, 120});
    ASSERT_EQ(thumbnail.pixelSize(), QSize(160, 120));
    EXPECT_TRUE(near(thumbnail.pixels().pixel(80, 60), Qt::blue));
    EXPECT_EQ(importer->getThumbnailWithSize(kZeroSize).pixelSize(), QSize(160, 120));
    EXPECT_TRUE(near(importer->getImageWithSize(Size{160, 120}).pixels().pixel(80, 60), Qt::red));
    EXPECT_TRUE(importer->getComponentInfo().value(kHadThumbnailKey).toBool());

    auto plain = Importer::initWithFile(without);
    EXPECT_TRUE(near(plain->getThumbnailWithSize(Size{160, 120}).pixels().pixel(80, 60), Qt::red));
    EXPECT_FALSE(plain->getComponentInfo().value(kHadThumbnailKey).toBool());
    // Thumbnails leave the cache alone.
    EXPECT_FALSE(Importer::isGWorldCached(without));
}

TEST_F(ImporterTest, ComponentInformation) {
    const QString jpeg = writeImage(path("Photo.JPG"), solidImage(40, 30, Qt::red), "jpeg");
    ASSERT_TRUE(addExif(jpeg, "Cam", solidImage(16, 12, Qt::red)));
    QVariantMap info = Importer::initWithFile(jpeg)->getComponentInfo();
    EXPECT_EQ(info.value(kComponentNameKey), QString("JPEG"));
    EXPECT_EQ(info.value(kCodecTypeKey), int(fourCharCode("jpeg")));
    EXPECT_EQ(info.value(kSpatialQualityKey), int(GraphicsImporter::kCodecNormalQuality));
    EXPECT_EQ(info.value(kHadColorSyncKey), false);
    EXPECT_EQ(info.value(kHadThumbnailKey), true);
    EXPECT_EQ(info.value(kFileTypeKey), 0);
    EXPECT_EQ(info.value(kExtensionKey), QString("jpg"));
    EXPECT_EQ(info.size(), 7);

    const QString png = writeImage(path("shot.png"), solidImage(4, 4, Qt::red), "png");
    info = Importer::initWithFile(png)->getComponentInfo();
    EXPECT_EQ(info.value(kComponentNameKey), QString("PNG"));
    EXPECT_EQ(info.value(kCodecTypeKey), int(fourCharCode("png ")));
    EXPECT_EQ(info.value(kSpatialQualityKey), int(GraphicsImporter::kCodecLosslessQuality));
    EXPECT_EQ(info.value(kHadThumbnailKey), false);
    EXPECT_EQ(info.value(kExtensionKey), QString("png"));
}

TEST_F(ImporterTest, MetaDataIsTheFlattenedMetadata) {
    const QString jpeg = writeImage(path("m.jpg"), solidImage(40, 30, Qt::red), "jpeg");
    ASSERT_TRUE(addExif(jpeg, "Lumisk Test Camera"));
    const std::optional<UserData> items =
        UserData::fromFlattened(Importer::initWithFile(jpeg)->getMetaData());
    ASSERT_TRUE(items);
    const std::optional<QByteArray> exif = items->item(GraphicsImporter::kExifItemType);
    ASSERT_TRUE(exif);
    EXPECT_TRUE(exif->contains("Lumisk Test Camera"));

    const QString png = writeImage(path("m.png"), solidImage(4, 4, Qt::red), "png");
    EXPECT_TRUE(Importer::initWithFile(png)->getMetaData().isEmpty());
}

TEST_F(ImporterTest, RedEyeIsCorrectedInTheDecodedPicture) {
    const QString file = writeImage(path("eye.png"), solidImage(32, 32, Qt::red), "png");
    const float frame[4] = {0, 0, 32, 32}, spot[4] = {0, 0, 16, 16};
    auto importer = Importer::initWithFile(file);
    importer->setRedEyeArray({QByteArray(reinterpret_cast<const char*>(frame), sizeof frame),
                              QByteArray(reinterpret_cast<const char*>(spot), sizeof spot)});
    const QImage pixels = importer->getImageWithSize(kZeroSize).pixels();
    EXPECT_EQ(pixels.pixel(8, 23), qRgb(0, 0, 0));
    EXPECT_EQ(pixels.pixel(8, 8), qRgb(255, 0, 0));
}

TEST_F(ImporterTest, ValidExtensions) {
    const QStringList extensions = Importer::validExtensions();
    for (const char* extension : {"jpg", "jpeg", "png", "tif", "tiff"})
        EXPECT_TRUE(extensions.contains(extension)) << extension;
}

// A large WebP is judged, as it is added, and made small holding its file
// once: the metadata's reader, which reads each chunk whole, is never handed
// the picture's chunk, nor a chunk claiming a byte past the file's end, which
// it would meet only after the picture's; within the file's RIFF such a chunk
// is refused at the door.
TEST_F(ImporterTest, ALargeWebpIsJudgedAndMadeSmallHoldingItsFileOnce) {
    // Blocks this large mapped of their own, as a program that has freed none
    // maps them: once one is freed, malloc keeps those up to its size in its
    // heap, where memory freed before would hide a second copy of the file.
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 128 * 1024), 1);
    // Noise, so that the file is large beside what a decode holds beside it;
    // lossy, as libwebp decodes a lossless picture whole to make it smaller.
    QImage noise(4800, 3200, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = random() | 0xff000000u;
    }
    const QString whole = path(QStringLiteral("noise.webp"));
    ASSERT_TRUE(noise.save(whole, "WEBP", 95));
    noise = QImage();
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = wholeFile.readAll();
    ASSERT_GT(bytes.size(), qint64(12) << 20);
    const QByteArray exif = QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);
    const QByteArray pastEnd = "EXIF" + littleEndian32(quint32(exif.size() + 1)) + exif;
    QByteArray withinRiff = bytes + pastEnd;
    withinRiff.replace(4, 4, littleEndian32(quint32(withinRiff.size() - 8)));
    const struct {
        const char* what;
        QByteArray bytes;
        bool refused;
    } files[] = {
        {"whole", bytes, false},
        {"an EXIF chunk past its end", withinRiff, true},
        {"an EXIF chunk past its end, after its RIFF", bytes + pastEnd, false},
    };
    for (const auto& webp : files) {
        SCOPED_TRACE(webp.what);
        const QString file = path(QString::fromLatin1(webp.what) + QStringLiteral(".webp"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(webp.bytes) == webp.bytes.size());
        out.close();
        const qint64 once = webp.bytes.size() + (qint64(8) << 20);
        {
            const OddFiles::PeakMemory peak;
            const Importer::Header header = Importer::headerOfFile(file);
            EXPECT_LT(peak.growth(), once) << webp.bytes.size() << " bytes of file";
            EXPECT_EQ(!header.refusal.isEmpty(), webp.refused) << header.refusal.toStdString();
        }
        if (webp.refused)
            continue;
        const OddFiles::PeakMemory peak;
        const std::unique_ptr<Importer> importer = Importer::initWithFile(file);
        ASSERT_TRUE(importer);
        const Image thumbnail = importer->getThumbnailWithSize(Size{72, 48});
        EXPECT_LT(peak.growth(), once) << webp.bytes.size() << " bytes of file";
        EXPECT_EQ(thumbnail.pixelSize(), QSize(72, 48));
    }
}

// A large interlaced PNG's thumbnail, as the catalog makes one, is made of its
// first passes as they come: it holds a small share of its picture, and shows
// what the whole picture shows.
TEST_F(ImporterTest, AThumbnailOfALargeInterlacedPngHoldsLittleOfItsPicture) {
    const QImage picture = quadrantImage(6000, 4000);
    const qint64 pictureBytes = qint64(picture.width()) * picture.height() * 4;
    const QString plain = path(QStringLiteral("plain.png"));
    const QString file = path(QStringLiteral("interlaced.png"));
    ASSERT_TRUE(picture.save(plain, "png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {plain, QStringLiteral("-interlace"), QStringLiteral("PNG"), file}),
              0);
    // Byte 28, the header's last, says how its rows are stored: 1 in passes.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_EQ(written.read(29).back(), '\1');

    const OddFiles::PeakMemory peak;
    const std::unique_ptr<Importer> importer = Importer::initWithFile(file);
    ASSERT_TRUE(importer);
    const Image thumbnail = importer->getThumbnailWithSize(Size{72, 48});
    EXPECT_LT(peak.growth(), pictureBytes / 8) << pictureBytes << " bytes of picture";
    ASSERT_EQ(thumbnail.pixelSize(), QSize(72, 48));
    expectQuadrants(thumbnail.pixels(), kUpright, "interlaced");
}

// What the catalog asks of a photo it is given: its size, its thumbnail and its
// picture at screen size. Pictures whose headers claim far more than their
// bytes can hold are refused before any reader allocates what they claim,
// each with a line that names the file and why.
TEST_F(ImporterTest, PicturesClaimingMoreThanTheirBytesHoldCostLittleAndAreRefusedByName) {
    for (const Picture& c : all()) {
        SCOPED_TRACE(c.name);
        QFile file(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();

        LogCapture log;
        const OddFiles::PeakMemory peak;
        std::unique_ptr<Importer> importer = Importer::initWithFile(file.fileName());
        if (importer) {
            importer->size();
            importer->getThumbnailWithSize(Size{72, 72});
            importer->getImageWithSize(Size{800, 600});
        }
        EXPECT_LT(peak.growth(), qint64(64) * 1024 * 1024);
        EXPECT_EQ(importer, nullptr);
        int lines = 0;
        for (const QString& line : log.lines())
            lines += line.contains(file.fileName()) && line.contains(QLatin1String(c.reason));
        EXPECT_EQ(lines, 1) << log.lines().join(u'\n').toStdString();
    }
}

// Headers whose chunks, segments or entries run past the end, or whose
// pictures are larger than their data can code, in every format read.
TEST_F(ImporterTest, DamagedHeadersOfEveryFormatAreRefusedNamingWhatIsWrong) {
    const auto written = [&](const QImage& image, const char* format, int quality = -1) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << format;
        return bytes;
    };
    const QImage small = quadrantImage(40, 30);
    const QByteArray png = written(small, "png");
    const QByteArray jpeg = written(small, "jpeg");
    const QByteArray tiff = written(small, "tiff");
    const QByteArray bmp = written(small, "bmp");
    const QByteArray webp = written(small, "webp", 100);
    const auto patched = [](QByteArray bytes, qsizetype at, const QByteArray& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    const qsizetype app = jpeg.indexOf("\xff\xe0");
    const qsizetype vp8l = webp.indexOf("VP8L");
    const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"idat.png", patched(png, idat, bigEndian32(0x10000000)), "chunk \"IDAT\" claims"},
        {"large.png", patched(png, 16, bigEndian32(8000) + bigEndian32(8000)), "more than its"},
        {"huge.png", patched(png, 16, bigEndian32(30000) + bigEndian32(30000)),
         "would take 3433 MB, more than 1024 MB"},
        {"segment.jpg", patched(jpeg, app + 2, bigEndian16(0xFFF0)), "segment e0 claims"},
        {"frame.jpg", patched(jpeg, sof + 5, bigEndian16(8000) + bigEndian16(8000)),
         "more than its"},
        {"chunk.webp", patched(webp, vp8l + 4, QByteArray("\xff\xff\xff\x0f", 4)),
         "chunk \"VP8L\" claims"},
        {"entry.tiff", patched(tiff, directory, littleEndian16(0xFFFF)), "first directory claims"},
        {"header.bmp", patched(bmp, 14, QByteArray("\xff\xff\xff\x0f", 4)), "header claims"},
        {"large.gif", patched(gifClaimingAGigabyteScreen(), 6, littleEndian16(2000)),
         "more than its"},
        // Lossless WebP codes one flat colour in no bits a pixel: a page or a
        // screen of it is read, while a hostile file claims gigabytes so.
        {"flat.webp", losslessWebpOfNothingClaimingAGigabyte(), "more than its"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        LogCapture log;
        EXPECT_EQ(Importer::initWithFile(file.fileName()), nullptr);
        EXPECT_TRUE(log.contains(file.fileName() + QStringLiteral(": picture not decoded: ")))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QLatin1String(c.reason))) << log.lines().join(u'\n').toStdString();
    }
}

// Pictures of one colour pack as tightly as their formats allow; each still
// opens at its full size with its colour.
TEST_F(ImporterTest, PicturesPackedAsTightlyAsTheirFormatsAllowStillOpen) {
    const QColor colour(40, 120, 200);
    const auto withWriter = [](QImage image, const char* format, int quality,
                               bool progressive = false) {
        return [=](const QString& file) {
            QImageWriter writer(file, format);
            writer.setQuality(quality);
            writer.setCompression(quality);
            writer.setProgressiveScanWrite(progressive);
            return writer.write(image);
        };
    };
    QImage mono(6000, 4000, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    const QImage solid = solidImage(4000, 3000, colour);
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        QSize size;
        QColor shown;
    };
    const Case cases[] = {
        {"solid.png", withWriter(solid, "png", 0), solid.size(), colour},
        {"deep.png",
         withWriter(solidImage(1500, 1000, colour).convertToFormat(QImage::Format_RGBA64), "png",
                    0),
         QSize(1500, 1000), colour},
        {"mono.png", withWriter(mono, "png", 0), mono.size(), Qt::white},
        {"solid.jpg", withWriter(solid, "jpeg", 50), solid.size(), colour},
        {"progressive.jpg", withWriter(solid, "jpeg", 50, true), solid.size(), colour},
        {"solid.tiff", withWriter(solid, "tiff", 1), solid.size(), colour},
        {"solid.bmp", withWriter(solid, "bmp", -1), solid.size(), colour},
        // No Qt writer makes GIF files.
        {"solid.gif",
         [&](const QString& file) {
             return QProcess::execute(QStringLiteral("convert"),
                                      {QStringLiteral("-size"), QStringLiteral("4000x3000"),
                                       QStringLiteral("xc:") + colour.name(), file}) == 0;
         },
         solid.size(), colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.write(file));
        auto importer = Importer::initWithFile(file);
        ASSERT_NE(importer, nullptr);
        EXPECT_EQ(importer->size(), Size::fromQSizeF(QSizeF(c.size)));
        const Image thumbnail = importer->getThumbnailWithSize(Size{72, 54});
        ASSERT_EQ(thumbnail.pixelSize(), QSize(72, 54));
        const QRgb shown = thumbnail.pixels().pixel(36, 27);
        EXPECT_TRUE(near(shown, c.shown, 12)) << QColor(shown).name().toStdString();
    }
}
