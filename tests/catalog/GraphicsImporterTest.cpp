/*
 * Tests for GraphicsImporter, each working on files written into a temporary folder of its own.
 * They cover opening a file by its content, counting images (an EXIF thumbnail, a TIFF's second
 * directory), reading metadata and an embedded colour profile, drawing through bounds or a matrix
 * into a destination, colour matching, JPEG scaled decodes, and the memory a draw reports. An
 * importer always comes from forFile and is set up with setters: bounds or matrix, destination
 * profile, flags and quality. Only then is it drawn with the drawn helper, which hands it the
 * destination and calls draw.
 */
#include "platform/imaging/GraphicsImporter.h"

#include "ImageFixtures.h"
#include "support/ImageReadBack.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

class GraphicsImporterTest : public ::testing::Test {
protected:
    // Joins a file name to the fixture's temporary folder, which QTemporaryDir removes when the
    // test ends, so files never carry over between tests.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The white fill lets tests see which pixels the draw left alone. A failed draw returns a null
// QImage, so the pixel checks that follow fail instead of passing on the white background.
QImage drawn(GraphicsImporter& importer, QSize size, QPoint origin) {
    QImage world(size, QImage::Format_ARGB32);
    world.fill(Qt::white);
    importer.setGWorld(&world, origin);
    return importer.draw() ? world : QImage();
}

// Detail everywhere, so that any other decoding or scaling shows.
QImage detailedImage(int width, int height, uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    // The seed is added to the start value, so two calls with different seeds give different
    // noise.
    uint32_t noise = 2463534242u + seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One xorshift step per pixel; only the low byte of the state is used as green.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Red ramps across the width (at width 400, x = 200 gives 200 * 255 / 400 = 127),
            // green is noise, and blue is the row shifted by the seed, wrapping at 256.
            image.setPixel(x, y, qRgb(x * 255 / width, int(noise & 255), (y + int(seed)) % 256));
        }
    return image;
}

} // namespace

TEST_F(GraphicsImporterTest, OpensOnlyReadableImages) {
    QFile text(path("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("This is not a picture at all, whatever its name says.");
    text.close();
    // A file whose bytes are not a picture, a missing file and an empty path all give no importer.
    EXPECT_EQ(GraphicsImporter::forFile(path("notes.jpg")), nullptr);
    EXPECT_EQ(GraphicsImporter::forFile(path("missing.png")), nullptr);
    EXPECT_EQ(GraphicsImporter::forFile(QString()), nullptr);

    for (const char* format : {"jpeg", "png", "tiff"}) {
        // The content decides, not the name.
        const QString file =
            writeImage(path(QString("picture-%1.img").arg(format)), quadrantImage(40, 30), format);
        auto importer = GraphicsImporter::forFile(file);
        ASSERT_NE(importer, nullptr) << format;
        EXPECT_EQ(importer->naturalBounds(), QRect(0, 0, 40, 30)) << format;
        // The component name is the format name upper-cased, so "jpeg" gives "JPEG".
        EXPECT_EQ(importer->componentName(), QString(format).toUpper()) << format;
    }
}

TEST_F(GraphicsImporterTest, EmbeddedThumbnailIsImageTwo) {
    const QString withThumbnail = writeImage(path("a.jpg"), solidImage(200, 150, Qt::red), "jpeg");
    // Only this file gets an 80 x 60 blue thumbnail; the second file's EXIF has none.
    ASSERT_TRUE(addExif(withThumbnail, "Cam", solidImage(80, 60, Qt::blue)));
    auto importer = GraphicsImporter::forFile(withThumbnail);
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->imageCount(), 2);
    // Image indices start at 1, so with two images index 3 is refused.
    EXPECT_FALSE(importer->setImageIndex(3));
    ASSERT_TRUE(importer->setImageIndex(2));
    EXPECT_EQ(importer->naturalBounds(), QRect(0, 0, 80, 60));
    const std::optional<UserData> metadata = importer->metaData();
    ASSERT_TRUE(metadata);
    // With image 2 chosen, the metadata carries the thumbnail item with these bytes.
    EXPECT_EQ(metadata->item(GraphicsImporter::kThumbnailItemType), QByteArray("n=th"));
    ASSERT_TRUE(importer->setBoundsRect(QRect(0, 0, 80, 60)));
    const QImage thumbnail = drawn(*importer, QSize(80, 60), QPoint(0, 0));
    // The centre of the 80 x 60 draw is blue, so the thumbnail was drawn and not the red main
    // picture.
    EXPECT_TRUE(near(thumbnail.pixel(40, 30), Qt::blue));

    const QString without = writeImage(path("b.jpg"), solidImage(200, 150, Qt::red), "jpeg");
    ASSERT_TRUE(addExif(without, "Cam"));
    auto plain = GraphicsImporter::forFile(without);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->imageCount(), 1);
    EXPECT_FALSE(plain->setImageIndex(2));
    // A refused setImageIndex leaves the importer on image 1.
    EXPECT_EQ(plain->imageIndex(), 1);
}

// A TIFF's second directory is its image 2, read in the file: exiv2 hands
// over a copy without strips that do not stand in one run (a slide scanner's
// smaller pictures), which judged alone would lie past its end. Nothing is
// logged of it.
TEST_F(GraphicsImporterTest, ATiffsSecondDirectoryIsImageTwoReadInItsFile) {
    ASSERT_TRUE(writePictureFiles(dir.path(), {QStringLiteral("two-directories.tif")}));
    const QString file = path(QStringLiteral("two-directories.tif"));
    const QImage expected = autoOrientedPicture(file + QStringLiteral("[1]"));
    // The expected picture comes from the support reader, given the file name with the "[1]"
    // suffix, and must be 32 x 24 before it is compared.
    ASSERT_EQ(expected.size(), QSize(32, 24));
    // Capture starts before forFile, so anything logged while opening, choosing image 2 or drawing
    // shows up at the end.
    LogCapture log;
    auto importer = GraphicsImporter::forFile(file);
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->naturalBounds(), QRect(0, 0, 64, 48));
    ASSERT_EQ(importer->imageCount(), 2);
    ASSERT_TRUE(importer->setImageIndex(2));
    ASSERT_EQ(importer->naturalBounds(), QRect(0, 0, 32, 24));
    ASSERT_TRUE(importer->setBoundsRect(QRect(0, 0, 32, 24)));
    const QImage second = drawn(*importer, QSize(32, 24), QPoint(0, 0));
    ASSERT_EQ(second.size(), expected.size());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(second.pixel(x, y) | 0xFF000000u, expected.pixel(x, y) | 0xFF000000u)
                << x << ", " << y;
    EXPECT_EQ(log.lines(), QStringList()) << log.lines().join(u'\n').toStdString();
}

TEST_F(GraphicsImporterTest, MetadataAndEmbeddedProfile) {
    // A WebP's chunks of metadata are read, its picture's passed over.
    for (const char* format : {"jpeg", "webp"}) {
        SCOPED_TRACE(format);
        const QString file = writeImage(path(QStringLiteral("c.") + QLatin1String(format)),
                                        solidImage(40, 30, Qt::red), format);
        ASSERT_TRUE(addExif(file, "Lumisk Test Camera"));
        ASSERT_TRUE(embedProfile(file, adobeRGBProfile()));
        auto importer = GraphicsImporter::forFile(file);
        ASSERT_NE(importer, nullptr);
        // The profile read back has the same bytes that were embedded.
        EXPECT_EQ(importer->colorProfile(), adobeRGBProfile());

        const std::optional<UserData> metadata = importer->metaData();
        ASSERT_TRUE(metadata);
        const std::optional<QByteArray> exif = metadata->item(GraphicsImporter::kExifItemType);
        ASSERT_TRUE(exif);
        Exiv2::ExifData decoded;
        // The raw EXIF block is decoded with exiv2 to check that it is the block that was written,
        // camera make and all.
        Exiv2::ExifParser::decode(decoded, reinterpret_cast<const Exiv2::byte*>(exif->constData()),
                                  uint32_t(exif->size()));
        EXPECT_EQ(decoded["Exif.Image.Make"].toString(), "Lumisk Test Camera");
        // Codec type and quality are checked only for the JPEG pass.
        if (QByteArrayView(format) != "jpeg")
            continue;
        const auto description = importer->imageDescription();
        ASSERT_TRUE(description);
        EXPECT_EQ(description->codecType, fourCharCode("jpeg"));
        EXPECT_EQ(description->spatialQuality, GraphicsImporter::kCodecNormalQuality);
    }

    auto png =
        GraphicsImporter::forFile(writeImage(path("d.png"), solidImage(4, 4, Qt::red), "png"));
    ASSERT_NE(png, nullptr);
    EXPECT_TRUE(png->colorProfile().isEmpty());
    ASSERT_TRUE(png->metaData());
    EXPECT_TRUE(png->metaData()->isEmpty());
    // A PNG has no profile and an empty but present metadata set, and its description reports
    // lossless quality, where the JPEG reported normal.
    EXPECT_EQ(png->imageDescription()->spatialQuality, GraphicsImporter::kCodecLosslessQuality);
}

// A file exiv2 takes for a video is not read for metadata: exiv2's readers of
// videos go round for minutes on a few damaged bytes (the fuzzer's file), and
// make XMP of what they find in a sound one, which a picture exiv2 takes for
// a movie would then bring along.
TEST_F(GraphicsImporterTest, AFileTakenForAVideoIsNotReadForMetadata) {
    // An 8 x 8 Targa of greys whose colour map fields, unused, spell "moov".
    QByteArray movieLike(18, '\0');
    movieLike[2] = 3;
    movieLike.replace(4, 4, "moov");
    movieLike[12] = 8;
    movieLike[14] = 8;
    movieLike[16] = 8;
    movieLike[17] = 0x20;
    // These 64 bytes are the 8 x 8 grey pixels, one byte each, rising in steps of 4.
    for (int i = 0; i < 64; ++i)
        movieLike.append(char(i * 4));
    QFile file(path(QStringLiteral("movie-like.tga")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(movieLike) == movieLike.size());
    file.close();

    for (const QString& taken :
         {file.fileName(),
          QStringLiteral(LUMISK_FUZZ_CORPUS_DIR "/ImporterFuzz/taken-for-a-video.bin")}) {
        SCOPED_TRACE(taken.toStdString());
        auto importer = GraphicsImporter::forFile(taken);
        ASSERT_NE(importer, nullptr);
        EXPECT_TRUE(importer->colorProfile().isEmpty());
        const std::optional<UserData> metadata = importer->metaData();
        ASSERT_TRUE(metadata);
        const std::optional<QByteArray> xmp = metadata->item(GraphicsImporter::kXmpItemType);
        EXPECT_FALSE(xmp) << xmp.value_or(QByteArray()).toStdString();
        // Beyond the missing XMP, the metadata must equal an empty UserData, so nothing else was
        // read either.
        EXPECT_TRUE(*metadata == UserData());
    }
}

TEST_F(GraphicsImporterTest, DrawsThroughTheMatrixIntoAnOffsetDestination) {
    auto importer =
        GraphicsImporter::forFile(writeImage(path("q.png"), quadrantImage(40, 30), "png"));
    ASSERT_NE(importer, nullptr);

    // The bounds start at (100, 50) and so does the destination's origin, so the 40 x 30 picture
    // lands scaled to 20 x 16 at the destination's (0, 0).
    ASSERT_TRUE(importer->setBoundsRect(QRect(100, 50, 20, 16)));
    EXPECT_EQ(importer->boundsRect(), QRect(100, 50, 20, 16));
    QImage world = drawn(*importer, QSize(24, 20), QPoint(100, 50));
    // In the 20 x 16 draw the quadrants split at x = 10 and y = 8, so (4, 4), (15, 4), (4, 12) and
    // (15, 12) each sit inside one quadrant.
    EXPECT_TRUE(near(world.pixel(4, 4), kTopLeft));
    EXPECT_TRUE(near(world.pixel(15, 4), kTopRight));
    EXPECT_TRUE(near(world.pixel(4, 12), kBottomLeft));
    EXPECT_TRUE(near(world.pixel(15, 12), kBottomRight));
    // (22, 18) lies outside the 20 x 16 bounds inside the 24 x 20 destination, so it stays white.
    EXPECT_EQ(world.pixel(22, 18), qRgb(255, 255, 255));

    // An angle other than a quarter turn is resampled; the corners stay white.
    QTransform turn;
    // Translating to (20, 15), the centre of the 40 x 30 picture, and back turns the picture about
    // its own centre.
    turn.translate(20, 15);
    turn.rotate(45);
    turn.translate(-20, -15);
    importer->setMatrix(turn);
    world = drawn(*importer, QSize(40, 30), QPoint(0, 0));
    // Turned 45 degrees, the picture no longer reaches the destination's corners, while a point
    // near the centre is still covered.
    EXPECT_EQ(world.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(world.pixel(39, 29), qRgb(255, 255, 255));
    EXPECT_NE(world.pixel(20, 10), qRgb(255, 255, 255));
}

TEST_F(GraphicsImporterTest, MatchesToTheDestinationProfileUnlessTurnedOff) {
    auto importer =
        GraphicsImporter::forFile(writeImage(path("r.png"), solidImage(8, 8, Qt::red), "png"));
    ASSERT_NE(importer, nullptr);
    importer->setBoundsRect(QRect(0, 0, 8, 8));
    importer->setDestinationColorProfile(adobeRGBProfile());
    // sRGB red lies inside Adobe RGB, at about 219.
    const QRgb matched = drawn(*importer, QSize(8, 8), QPoint(0, 0)).pixel(4, 4);
    // With Adobe RGB as the destination profile, full sRGB red comes out near 219, within a
    // tolerance of 4.
    EXPECT_TRUE(near(matched, QColor(219, 0, 0), 4)) << std::hex << matched;

    importer->setFlags(GraphicsImporter::kDontUseColorMatching);
    // With the flag set, no matching is done and the red is written exactly.
    EXPECT_EQ(drawn(*importer, QSize(8, 8), QPoint(0, 0)).pixel(4, 4), qRgb(255, 0, 0));
}

TEST_F(GraphicsImporterTest, FileExtensions) {
    const QStringList extensions = GraphicsImporter::fileExtensions();
    for (const char* extension : {"jpg", "jpeg", "png", "tif", "tiff"})
        EXPECT_TRUE(extensions.contains(extension)) << extension;
}

TEST_F(GraphicsImporterTest, JpegsDrawnAtAnySizeKeepTheirPixelsAndTheDestination) {
    const QString jpeg = writeImage(path("q.jpg"), quadrantImage(64, 48), "jpeg");
    // The reference is Qt's own full-size decode of the same JPEG.
    const QImage reference = QImage(jpeg).convertToFormat(QImage::Format_RGB32);
    struct Case {
        const char* name;
        QSize destination;
        QRect bounds;
    };
    for (const Case& c : {Case{"natural size, in place", {64, 48}, {0, 0, 64, 48}},
                          Case{"scaled", {32, 24}, {0, 0, 32, 24}},
                          Case{"smaller than the destination", {70, 50}, {0, 0, 64, 48}}}) {
        SCOPED_TRACE(c.name);
        auto importer = GraphicsImporter::forFile(jpeg);
        ASSERT_NE(importer, nullptr);
        ASSERT_TRUE(importer->setBoundsRect(c.bounds));
        QImage world(c.destination, QImage::Format_ARGB32);
        world.fill(Qt::white);
        // The pixel buffer is kept so the test can check that the draw wrote into the destination
        // in place, neither reallocating it nor changing its format.
        const uchar* bits = world.constBits();
        importer->setGWorld(&world, QPoint(0, 0));
        ASSERT_TRUE(importer->draw());
        EXPECT_EQ(world.constBits(), bits);
        EXPECT_EQ(world.format(), QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(world.pixel(c.bounds.width() - 1, c.bounds.height() - 1)), 255);
        // Only a draw at natural size is compared pixel by pixel, on every 7th row and 5th column.
        // A scaled draw only has its top-left colour checked.
        if (c.bounds.size() == reference.size()) {
            for (int y = 0; y < reference.height(); y += 7)
                for (int x = 0; x < reference.width(); x += 5)
                    ASSERT_EQ(world.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
        } else {
            EXPECT_TRUE(near(world.pixel(2, 2), kTopLeft));
        }
        // In the 70 x 50 case the 64-wide picture leaves column 69 untouched, so it stays white.
        if (c.destination.width() > c.bounds.width()) {
            EXPECT_EQ(world.pixel(c.destination.width() - 1, 0), qRgb(255, 255, 255));
        }
    }

    // Matching applies when the picture fills the destination too.
    auto red =
        GraphicsImporter::forFile(writeImage(path("r.jpg"), solidImage(16, 16, Qt::red), "jpeg"));
    ASSERT_NE(red, nullptr);
    red->setBoundsRect(QRect(0, 0, 16, 16));
    red->setDestinationColorProfile(adobeRGBProfile());
    EXPECT_TRUE(near(drawn(*red, QSize(16, 16), QPoint(0, 0)).pixel(8, 8), QColor(219, 0, 0), 6));
}

TEST_F(GraphicsImporterTest, ScaledJpegsHaveThePixelsOfQtsScaledRead) {
    // Drawn one after the other, so that memory kept from one decode for the
    // next shows nothing of the last picture.
    const QStringList files{writeImage(path("a.jpg"), detailedImage(400, 300, 1), "jpeg"),
                            writeImage(path("b.jpg"), detailedImage(400, 300, 2), "jpeg")};
    struct Case {
        QSize size;
        uint32_t quality;
        int readerQuality;
    };
    // The importer's normal, lossless and high qualities are matched against the reader at 75, and
    // low against 25. The odd sizes such as 97 x 61 and 33 x 40 change the aspect ratio.
    for (const Case& c : {Case{{160, 120}, GraphicsImporter::kCodecNormalQuality, 75},
                          Case{{200, 150}, GraphicsImporter::kCodecNormalQuality, 75},
                          Case{{97, 61}, GraphicsImporter::kCodecLosslessQuality, 75},
                          Case{{399, 299}, GraphicsImporter::kCodecHighQuality, 75},
                          Case{{160, 120}, GraphicsImporter::kCodecLowQuality, 25},
                          Case{{33, 40}, GraphicsImporter::kCodecLowQuality, 25}}) {
        // Files a, b, a in turn: a leftover from the previous decode would show as a mismatch.
        for (const QString& file : {files[0], files[1], files[0]}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 x %3, quality %4")
                             .arg(file)
                             .arg(c.size.width())
                             .arg(c.size.height())
                             .arg(c.quality)
                             .toStdString());
            QImageReader reader(file);
            reader.setQuality(c.readerQuality);
            reader.setScaledSize(c.size);
            const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
            auto importer = GraphicsImporter::forFile(file);
            ASSERT_NE(importer, nullptr);
            importer->setQuality(c.quality);
            ASSERT_TRUE(importer->setBoundsRect(QRect(QPoint(0, 0), c.size)));
            const QImage world = drawn(*importer, c.size, QPoint(0, 0));
            ASSERT_EQ(world.size(), c.size);
            // The draw must equal the reader's scaled decode exactly, with no tolerance.
            ASSERT_TRUE(world == expected);
        }
    }
}

// A job waits for room for what a draw holds beside the picture it draws into:
// a picture decoded straight into a destination it fills is that destination,
// and counting it again made a photo at the bound ask for more room than a
// budget had; a picture drawn elsewhere, or turned, is memory of its own.
TEST_F(GraphicsImporterTest, WhatADrawHoldsBesideItsDestinationCountsItsOwnPicturesOnly) {
    for (const char* format : {"png", "tiff", "jpeg"}) {
        SCOPED_TRACE(format);
        auto importer = GraphicsImporter::forFile(
            writeImage(path(QString("held.%1").arg(format)), detailedImage(40, 30, 3), format));
        ASSERT_NE(importer, nullptr);
        // One 40 x 30 picture at 4 bytes a pixel is 4800 bytes.
        const qint64 picture = 40 * 30 * 4;
        const qint64 filling = importer->drawBytes(QSize(40, 30), QPoint(0, 0));
        // One column wider, the picture no longer fills the destination, so its decode counts as
        // its own 4800 bytes.
        const qint64 beside = importer->drawBytes(QSize(41, 30), QPoint(0, 0));
        EXPECT_GT(filling, 0);
        EXPECT_EQ(beside, filling + picture);
        // Turned a quarter, the decode is turned into a copy of its own.
        importer->setMatrix(QTransform(0, 1, -1, 0, 30, 0));
        EXPECT_EQ(importer->drawBytes(QSize(30, 40), QPoint(0, 0)), filling + 2 * picture);
        // Nothing is decoded for a destination the picture misses.
        importer->setMatrix(QTransform());
        // With the identity matrix the picture covers (0, 0) to (40, 30), which never meets a 10 x
        // 10 destination at (100, 100), so nothing is counted.
        EXPECT_EQ(importer->drawBytes(QSize(10, 10), QPoint(100, 100)), 0);
    }
}
