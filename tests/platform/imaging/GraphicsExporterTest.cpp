/*
 * Tests GraphicsExporter from end to end: its table of formats and their four-char codes, the
 * codec-quality scale, settings as property-list bytes and through dialogs, and the pixels,
 * resolution, profile, EXIF, XMP and thumbnail that each format writes. It also checks the error
 * codes returned when the destination or the disk fails. Helpers build gradient pictures, EXIF
 * items in the catalog's UserData form, and camera-style photo files whose metadata cannot all go
 * into a JPEG. Written files are judged by readers outside the exporter: QImageReader,
 * readMetadataBack, readBackProblems and exiv2's command-line tool. MetadataLibrary's write and
 * rewrite paths must agree byte for byte on the same input.
 */
#include "platform/imaging/GraphicsExporter.h"
#include "catalog/ImageFixtures.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/MetadataLibrary.h"
#include "platform/ui/ModalAlert.h"
#include "support/CameraPhotos.h"
#include "support/FullFileSystem.h"
#include "support/ImageReadBack.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <map>

namespace {

// Builds a picture whose every pixel differs from its neighbours, so a lost, shifted or turned
// pixel shows up. Red rises with x and green with y, and blue mixes both; for a width of 40, x =
// 39 gives red 39 * 255 / 40 = 248.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF));
    return image;
}

// Returns the whole file, or an empty array when the file cannot be opened, so callers can tell a
// missing file by emptiness.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Metadata items as the catalog keeps them: an EXIF block naming a camera maker,
// with an orientation when one is given.
UserData exifItems(const QString& make, int orientation = 0) {
    // An orientation of 0 means none is written; the pixel dimension of 4000 is always present, so
    // the block never holds the maker alone.
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = make.toStdString();
    if (orientation)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);
    Exiv2::Blob blob;
    // Encoded little-endian into a TIFF-structured block, the raw form the importer stores under
    // kExifItemType.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    UserData items;
    items.addItem(GraphicsImporter::kExifItemType,
                  QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size())));
    return items;
}

// Returns whatever bytes the image writer put into the in-memory buffer for the given format name.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A photo file as a camera or a photo editor wrote it.
struct CameraPhoto {
    // Shown in failure messages to say which photo was being tested.
    const char* what;
    // The file name the photo is saved under; the metadata test later finds the photo again by
    // this name.
    const char* name;
    QByteArray bytes;
    // What exiv2 says of the photo's own file; null: nothing.
    const char* complaint = nullptr;
};

// Photos whose metadata, in part, cannot go into a JPEG file: a maker note
// exiv2 writes back in a form that does not read, an XMP packet exiv2 cannot
// read, EXIF data that leave no room for a thumbnail in one segment, and an
// XMP packet larger than a segment, which PNG and TIFF files can hold.
std::vector<CameraPhoto> cameraPhotos() {
    using namespace CameraPhotos;
    // Every photo shares these pixels; only the metadata around them differs between the photos.
    const QByteArray jpeg = encoded(gradient(120, 90), "jpeg");
    const QByteArray thumbnail = encoded(gradient(160, 120), "jpeg");
    const QByteArray rating = xmpPacket("   <xmp:Rating>3</xmp:Rating>\n");
    // Adobe's toolkit refuses a property given twice, here as an attribute and
    // an element, as some cameras' firmware writes it.
    const QByteArray duplicate = xmpPacket("   <xmp:Rating>3</xmp:Rating>\n"
                                           "   <xmp:Rating>4</xmp:Rating>\n");
    // A comment that fills the camera's segment but for a small thumbnail.
    const auto commented = [&](qsizetype length) {
        const QByteArray comment = QByteArray("ASCII\0\0\0", 8) + QByteArray(length, 'c');
        return tiffBlock(
            cameraDirectory("Sony", "DSC-RX100",
                            {{0x9286, Undefined, quint32(comment.size()), comment, {}}}),
            encoded(gradient(16, 12), "jpeg"));
    };
    // Slightly under the largest payload a single JPEG segment's 16-bit length field allows, so a
    // block of this size leaves no room for the exporter's own thumbnail.
    const qsizetype fullSegment = 65400;
    // Measures the block once and then stretches the comment by the difference, so the block comes
    // out exactly fullSegment bytes long. If commented(60000) were 60300 bytes, the length becomes
    // 60000 + 65400 - 60300 = 65100, and the block grows to 65400.
    const QByteArray comment = commented(60000 + fullSegment - commented(60000).size());
    QByteArray words;
    // Repeats the phrase until the text passes 72000 bytes, more than one JPEG segment can carry,
    // so the packet fits in PNG or TIFF but not in a JPEG.
    while (words.size() < 72000)
        words += "harbour quay boats evening tide ";
    const QByteArray longXmp =
        xmpPacket("   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + words +
                  "</rdf:li></rdf:Alt></dc:description>\n");
    // Writes the picture to disk in the given format, then lets exiv2 add the long XMP packet to
    // that file in place, and returns the result.
    const auto withXmp = [&](const QImage& image, const char* format) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.") + QString::fromLatin1(format));
        image.save(path, format);
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        file->setXmpPacket(longXmp.toStdString());
        file->writeMetadata();
        // The bytes are read before the lambda returns, because the temporary directory and its
        // file are deleted when dir goes out of scope.
        return readAll(path);
    };
    // The file names here are the keys the metadata test uses to find each photo, and its
    // expectations are keyed the same way.
    return {
        {"a Canon photo, all of whose metadata goes along", "canon.jpg",
         withSegments(jpeg, exifSegment(tiffBlock(cameraDirectory("Canon", "Canon EOS 5D Mark II",
                                                                  {canonMakerNote()}),
                                                  thumbnail)) +
                                xmpSegment(rating))},
        {"an Olympus photo, whose maker note exiv2 writes back unreadable", "olympus.jpg",
         withSegments(jpeg, exifSegment(tiffBlock(cameraDirectory("OLYMPUS IMAGING CORP.", "E-M5",
                                                                  {olympusMakerNote()}),
                                                  thumbnail)))},
        {"a photo whose XMP gives a property twice", "twice.jpg",
         withSegments(jpeg, exifSegment(tiffBlock(
                                cameraDirectory("NIKON CORPORATION", "NIKON D7000"), thumbnail)) +
                                xmpSegment(duplicate)),
         "Duplicate property"},
        {"a photo whose EXIF data leave no room for a thumbnail", "comment.jpg",
         withSegments(jpeg, exifSegment(comment))},
        {"a PNG whose XMP is larger than a JPEG segment", "long.png",
         withXmp(gradient(120, 90), "png")},
        {"a TIFF whose XMP is larger than a JPEG segment", "long.tif",
         withXmp(gradient(120, 90), "tiff")},
    };
}

// What exiv2's own command-line reader lists of a file's metadata, one key and
// value a line; the error lines with it.
QString listedMetadata(const QString& path) {
    // "-pa" lists every EXIF, IPTC and XMP key with its value; the error stream is added so that
    // exiv2's complaints about the file are checked as well.
    const ToolRun run = runTool(QStringLiteral("exiv2"), {QStringLiteral("-pa"), path});
    // Long values are cut, as they would fill a failure's message.
    QStringList lines;
    // Each line is cut to 160 bytes, so the long XMP description cannot flood a failure message.
    // The key and the start of the value still show within that limit.
    for (const QByteArray& line : (run.output + run.errors).split('\n'))
        lines << QString::fromUtf8(line.left(160));
    return lines.join(u'\n');
}

} // namespace

TEST(GraphicsExporter, FormatsWithTheirCodes) {
    // The order is part of the contract, since later tests loop over formatNames and count files
    // by it.
    EXPECT_EQ(GraphicsExporter::formatNames(),
              (QStringList{QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF"),
                           QStringLiteral("BMP")}));
    struct Case {
        const char* name;
        uint32_t fileType;
        uint32_t extension;
        bool settings;
    };
    // Each format's file-type code, extension code (padded to four characters with a space) and
    // whether it has a settings dialog; only JPEG and TIFF have one.
    for (const Case& c : {Case{"JPEG", fourCharCode("JPEG"), fourCharCode("jpg "), true},
                          Case{"PNG", fourCharCode("PNGf"), fourCharCode("png "), false},
                          Case{"TIFF", fourCharCode("TIFF"), fourCharCode("tif "), true},
                          Case{"BMP", fourCharCode("BMPf"), fourCharCode("bmp "), false}}) {
        const auto exporter = GraphicsExporter::open(QString::fromLatin1(c.name));
        ASSERT_TRUE(exporter) << c.name;
        EXPECT_EQ(exporter->defaultFileType(), c.fileType) << c.name;
        EXPECT_EQ(exporter->defaultFileNameExtension(), c.extension) << c.name;
        EXPECT_EQ(exporter->canRequestSettings(), c.settings) << c.name;
    }
    // GIF is not offered at all, and names are matched exactly, so lower-case "jpeg" is refused.
    EXPECT_FALSE(GraphicsExporter::open(QStringLiteral("GIF")));
    EXPECT_FALSE(GraphicsExporter::open(QStringLiteral("jpeg")));
}

TEST(GraphicsExporter, CodecQualitiesMapOntoTheJpegQualitiesOfTheirNames) {
    // Codec qualities run from 0 to 1024 and map onto Qt's 0..100 JPEG scale. Values below the
    // range clamp to 10 and values at or above 1023 clamp to 100, so -1 gives 10 and 5000 gives
    // 100. The points in between, such as 512 to 75, are fixed mapping points.
    const std::pair<int, int> cases[] = {{-1, 10},  {0, 10},     {128, 25},   {256, 40},
                                         {384, 58}, {512, 75},   {640, 83},   {768, 90},
                                         {896, 95}, {1023, 100}, {1024, 100}, {5000, 100}};
    for (const auto& [codec, qt] : cases)
        EXPECT_EQ(qtQualityForCodecQuality(codec), qt) << codec;
}

TEST(GraphicsExporter, SettingsBytesBelongToTheirFormat) {
    const auto jpeg = GraphicsExporter::open(QStringLiteral("JPEG"));
    const auto tiff = GraphicsExporter::open(QStringLiteral("TIFF"));
    const auto png = GraphicsExporter::open(QStringLiteral("PNG"));
    const QByteArray jpegSettings = jpeg->settingsAsBytes();
    const QByteArray tiffSettings = tiff->settingsAsBytes();
    // Settings are property-list text, so each format's own key appears literally in the bytes.
    EXPECT_TRUE(jpegSettings.contains("<key>Quality</key>"));
    EXPECT_TRUE(tiffSettings.contains("<key>Compression</key>"));

    // Settings from another format, or text that does not parse, are refused with ParamError.
    EXPECT_EQ(tiff->setSettingsFromBytes(jpegSettings), GraphicsExporter::ParamError);
    EXPECT_EQ(png->setSettingsFromBytes(jpegSettings), GraphicsExporter::ParamError);
    EXPECT_EQ(jpeg->setSettingsFromBytes("not a property list"), GraphicsExporter::ParamError);
    QByteArray outOfRange = jpegSettings;
    // This works only because the default JPEG settings hold the integer 768; the ASSERT_NE below
    // stops the test if the replacement found nothing.
    outOfRange.replace("<integer>768</integer>", "<integer>4096</integer>");
    ASSERT_NE(outOfRange, jpegSettings);
    // 4096 is outside the 0..1024 codec range, so the settings are refused, and the check after
    // shows the earlier settings were kept unchanged.
    EXPECT_EQ(jpeg->setSettingsFromBytes(outOfRange), GraphicsExporter::ParamError);
    EXPECT_EQ(jpeg->settingsAsBytes(), jpegSettings);

    QByteArray low = jpegSettings;
    low.replace("<integer>768</integer>", "<integer>256</integer>");
    // An in-range quality is taken and written back out identical to the bytes given, so the round
    // trip is exact.
    EXPECT_EQ(jpeg->setSettingsFromBytes(low), GraphicsExporter::NoError);
    EXPECT_EQ(jpeg->settingsAsBytes(), low);
    // PNG has no settings, yet it accepts its own empty-of-options settings bytes without error.
    EXPECT_EQ(png->setSettingsFromBytes(png->settingsAsBytes()), GraphicsExporter::NoError);
}

TEST(GraphicsExporter, SettingsDialogsAreAnsweredThroughTheDialogSeam) {
    const auto jpeg = GraphicsExporter::open(QStringLiteral("JPEG"));
    const QByteArray before = jpeg->settingsAsBytes();
    // Counts how many dialogs the responders answered; three are expected, one per requestSettings
    // call that has a dialog.
    int shown = 0;
    {
        // Cancelled: nothing changes.
        ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
            ++shown;
            dialog.show();
            auto* slider = dialog.findChild<QSlider*>(QStringLiteral("quality"));
            EXPECT_TRUE(slider);
            if (slider)
                QTest::keyClick(slider, Qt::Key_Home);
            auto* box = dialog.findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            return dialog.result();
        });
        EXPECT_EQ(jpeg->requestSettings(), GraphicsExporter::UserCanceledError);
    }
    EXPECT_EQ(jpeg->settingsAsBytes(), before);
    {
        ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
            ++shown;
            dialog.show();
            auto* slider = dialog.findChild<QSlider*>(QStringLiteral("quality"));
            // The cancel changed nothing, so the slider still shows the exporter's starting
            // quality.
            EXPECT_EQ(slider->value(), GraphicsExporter::kCodecHighQuality);
            // End moves the slider to its maximum, which the settings afterwards record as 1024.
            QTest::keyClick(slider, Qt::Key_End);
            auto* box = dialog.findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result();
        });
        EXPECT_EQ(jpeg->requestSettings(), GraphicsExporter::NoError);
    }
    EXPECT_TRUE(jpeg->settingsAsBytes().contains("<integer>1024</integer>"));

    const auto tiff = GraphicsExporter::open(QStringLiteral("TIFF"));
    {
        ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
            ++shown;
            dialog.show();
            auto* compression = dialog.findChild<QComboBox*>(QStringLiteral("compression"));
            // TIFF starts with LZW compression; Key_Up picks the entry above it, which the
            // settings then store as compression 0.
            EXPECT_EQ(compression->currentText(), QStringLiteral("LZW"));
            compression->setFocus();
            // The combo box takes the key only once it has focus, which is why setFocus comes
            // first.
            QTest::keyClick(compression, Qt::Key_Up);
            auto* box = dialog.findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result();
        });
        EXPECT_EQ(tiff->requestSettings(), GraphicsExporter::NoError);
    }
    EXPECT_TRUE(tiff->settingsAsBytes().contains("<integer>0</integer>"));
    EXPECT_EQ(shown, 3);

    // A format without settings shows no dialog.
    ModalAlert::ScopedDialogResponder never([&](QDialog&) {
        ADD_FAILURE() << "no dialog expected";
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(GraphicsExporter::open(QStringLiteral("PNG"))->requestSettings(),
              GraphicsExporter::ParamError);
}

TEST(GraphicsExporter, EveryFormatWritesItsPixelsAndResolution) {
    QTemporaryDir dir;
    QImage picture = gradient(40, 30);
    // 11811 dots per metre is 300 / 0.0254. The tolerance of 40 below allows for formats that
    // store whole dots per inch or per centimetre.
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(11811);
    for (const QString& name : GraphicsExporter::formatNames()) {
        const auto exporter = GraphicsExporter::open(name);
        const QString path = dir.filePath(QStringLiteral("out.") + name);
        ASSERT_EQ(exporter->exportImage(picture, path), GraphicsExporter::NoError)
            << qPrintable(name);
        QImageReader reader(path);
        // Qt names the JPEG reader "jpeg", while the other formats read back under their own
        // lower-case names.
        EXPECT_EQ(reader.format(),
                  name == QStringLiteral("JPEG") ? QByteArray("jpeg") : name.toLower().toLatin1());
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), picture.size()) << qPrintable(name);
        EXPECT_NEAR(back.dotsPerMeterX(), 11811, 40) << qPrintable(name);
        // JPEG is lossy, so only the other formats must give back exactly the pixels they were
        // given.
        if (name != QStringLiteral("JPEG")) {
            EXPECT_SAME_PICTURE(back.convertToFormat(QImage::Format_RGB32), picture)
                << qPrintable(name);
        }
    }
    // No temporary file is left beside the written ones.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
              GraphicsExporter::formatNames().size());
}

TEST(GraphicsExporter, ProfileExifAndThumbnailReadBackInEveryFormatThatHoldsThem) {
    QTemporaryDir dir;
    // The same profile bytes must come back from every format, through both readMetadataBack and
    // Qt's colour space.
    const QByteArray profile = defaultRGBProfile();
    for (const QString& name :
         {QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")}) {
        const auto exporter = GraphicsExporter::open(name);
        exporter->setColorProfile(profile);
        exporter->setExifEnabled(true);
        exporter->setMetaData(exifItems(QStringLiteral("Maker Ltd")));
        // The thumbnail is fitted inside 96x96 while keeping the aspect ratio: 300x200 becomes 96
        // by 200 * 96 / 300 = 64.
        exporter->setThumbnailSize(QSize(96, 96));
        const QString path = dir.filePath(QStringLiteral("meta.") + name);
        ASSERT_EQ(exporter->exportImage(gradient(300, 200), path), GraphicsExporter::NoError)
            << qPrintable(name);
        const MetadataReadBack back = readMetadataBack(path);
        EXPECT_EQ(back.profile, profile) << qPrintable(name);
        EXPECT_EQ(back.make, QStringLiteral("Maker Ltd")) << qPrintable(name);
        EXPECT_EQ(back.thumbnail, QSize(96, 64)) << qPrintable(name);
        // The pixels are still readable, and of the right size; Qt's readers find the profile too.
        const QImage pixels(path);
        EXPECT_EQ(pixels.size(), QSize(300, 200)) << qPrintable(name);
        EXPECT_EQ(pixels.colorSpace().iccProfile(), profile) << qPrintable(name);
    }
    // BMP files hold pixels only.
    const auto bmp = GraphicsExporter::open(QStringLiteral("BMP"));
    // BMP accepts the profile and the metadata settings without error, but only its pixels are
    // checked.
    bmp->setColorProfile(profile);
    bmp->setExifEnabled(true);
    bmp->setMetaData(exifItems(QStringLiteral("Maker Ltd")));
    const QString path = dir.filePath(QStringLiteral("plain.bmp"));
    ASSERT_EQ(bmp->exportImage(gradient(30, 20), path), GraphicsExporter::NoError);
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));
}

TEST(GraphicsExporter, APictureIsTaggedUprightWhateverOrientationItsMetadataBrought) {
    // The photo's file was stored a quarter turn left and said so in EXIF and XMP;
    // the picture handed over stands upright.
    UserData items = exifItems(QStringLiteral("Maker Ltd"), 6);
    Exiv2::XmpData xmp;
    xmp["Xmp.tiff.Orientation"] = "6";
    std::string packet;
    ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
    items.addItem(GraphicsImporter::kXmpItemType, QByteArray::fromStdString(packet));
    QTemporaryDir dir;
    for (const QString& name :
         {QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF")}) {
        const auto exporter = GraphicsExporter::open(name);
        exporter->setExifEnabled(true);
        exporter->setMetaData(items);
        const QString path = dir.filePath(QStringLiteral("upright.") + name);
        ASSERT_EQ(exporter->exportImage(gradient(60, 40), path), GraphicsExporter::NoError)
            << qPrintable(name);
        const MetadataReadBack back = readMetadataBack(path);
        EXPECT_EQ(back.make, QStringLiteral("Maker Ltd")) << qPrintable(name);
        // Both records are written as 1, meaning upright, since the picture handed over has
        // already been turned.
        EXPECT_EQ(back.orientation, 1) << qPrintable(name);
        EXPECT_EQ(back.xmpOrientation, QStringLiteral("1")) << qPrintable(name);
        // The pixels are written as given, not turned.
        QImageReader reader(path);
        // With auto-transform on, an orientation left at 6 would swap the size to 40x60; reading
        // 60x40 shows the file is tagged upright.
        reader.setAutoTransform(true);
        EXPECT_EQ(reader.read().size(), QSize(60, 40)) << qPrintable(name);
    }
}

TEST(GraphicsExporter, HigherCodecQualityGivesACloserJpeg) {
    QTemporaryDir dir;
    const QImage picture = gradient(128, 128);
    // Exports the picture at one quality through a fresh exporter, reports the file size through
    // the reference, and returns the summed absolute red-channel error over all 128x128 pixels.
    auto errorAt = [&](int quality, qint64& size) {
        const auto exporter = GraphicsExporter::open(QStringLiteral("JPEG"));
        exporter->setCompressionQuality(quality);
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        EXPECT_EQ(exporter->exportImage(picture, path), GraphicsExporter::NoError);
        size = QFileInfo(path).size();
        const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
        double error = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                error += std::abs(qRed(back.pixel(x, y)) - qRed(picture.pixel(x, y)));
        return error;
    };
    qint64 lowSize = 0, highSize = 0;
    const double low = errorAt(GraphicsExporter::kCodecNormalQuality, lowSize);
    const double high = errorAt(GraphicsExporter::kCodecLosslessQuality, highSize);
    // Lossless quality must both lose less and take more bytes than normal quality; if either
    // check failed, the quality setting would not be reaching the encoder.
    EXPECT_LT(high, low);
    EXPECT_GT(highSize, lowSize);
}

TEST(GraphicsExporter, AFailedWriteLeavesTheOldFileAsItWas) {
    const QImage big = gradient(600, 600);
    // The lambda is run in each full file system of 64 KiB that the helper provides; the test
    // fails unless every run passes.
    EXPECT_TRUE(inEachFullFileSystem(64 * 1024, [&](FullFileSystem& full) {
        const auto exporter = GraphicsExporter::open(QStringLiteral("BMP"));
        const QString path = full.filePath(QStringLiteral("photo.bmp"));
        // A 20x20 BMP is a few kilobytes and fits, while the 600x600 one is over a megabyte and
        // cannot fit.
        ASSERT_EQ(exporter->exportImage(gradient(20, 20), path), GraphicsExporter::NoError);
        const QByteArray old = readAll(path);
        ASSERT_FALSE(old.isEmpty());

        // Each cause by its own name: a full disk is not a file over the size limit.
        const int refused = full.kind() == FullFileSystem::Kind::Tmpfs
                                ? GraphicsExporter::DiskFullError
                                : GraphicsExporter::FileTooLargeError;
        EXPECT_EQ(exporter->exportImage(big, path), refused);
        // The old file must be byte-for-byte intact, so the exporter cannot write over the
        // destination in place.
        EXPECT_EQ(readAll(path), old);
        // A failed write into a new name leaves nothing there, nor anything beside it.
        const QString fresh = full.filePath(QStringLiteral("fresh.bmp"));
        EXPECT_EQ(exporter->exportImage(big, fresh), refused);
        EXPECT_FALSE(QFile::exists(fresh));
        // Only the first photo remains, which shows that no partial or temporary file was left
        // behind.
        EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("photo.bmp")});
    }));
}

TEST(GraphicsExporter, ErrorsOfTheDestination) {
    QTemporaryDir dir;
    const auto exporter = GraphicsExporter::open(QStringLiteral("PNG"));
    // A missing parent folder has its own error code, FolderNotFoundError, distinct from a general
    // IOError.
    EXPECT_EQ(exporter->exportImage(gradient(4, 4), dir.filePath(QStringLiteral("none/x.png"))),
              GraphicsExporter::FolderNotFoundError);
    EXPECT_EQ(exporter->exportImage(QImage(), dir.filePath(QStringLiteral("x.png"))),
              GraphicsExporter::ParamError);
    // A path that names an existing directory cannot be written as a file, so it gives an IOError.
    EXPECT_EQ(exporter->exportImage(gradient(4, 4), dir.path()), GraphicsExporter::IOError);

    // An existing file keeps its permissions.
    const QString path = dir.filePath(QStringLiteral("kept.png"));
    ASSERT_EQ(exporter->exportImage(gradient(4, 4), path), GraphicsExporter::NoError);
    // Owner read and write plus group read; writing over the file must keep exactly these
    // permissions.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_EQ(exporter->exportImage(gradient(8, 8), path), GraphicsExporter::NoError);
    // Owner, group and others; not the bits for whoever runs the test.
    const QFile::Permissions modeBits = QFile::Permissions::fromInt(0x7077);
    EXPECT_EQ(QFile::permissions(path) & modeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The new 8x8 content replaced the old 4x4 picture even though the permissions were kept.
    EXPECT_EQ(QImage(path).size(), QSize(8, 8));
}

TEST(GraphicsExporter, MetadataGoesIntoAJpegAsExiv2RewritingTheWholeFileWouldPutIt) {
    const MetadataLibrary* library = MetadataLibrary::shared();
    ASSERT_NE(library, nullptr);
    // A JPEG as the exporter encodes it before its metadata goes in.
    const auto encoded = [](const QImage& pixels, int quality) {
        const auto exporter = GraphicsExporter::open(QStringLiteral("JPEG"));
        exporter->setCompressionQuality(quality);
        int error = GraphicsExporter::NoError;
        return exporter->encodeImage(pixels, error);
    };
    const QByteArray small = encoded(gradient(300, 200), GraphicsExporter::kCodecHighQuality);
    const QByteArray large = encoded(gradient(1500, 1100), GraphicsExporter::kCodecLowQuality);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());

    // Every kind of metadata is given at once (EXIF with orientation, XMP, IPTC, thumbnail and
    // profile) so that each has to find its place in the JPEG.
    const UserData items = exifItems(QStringLiteral("Maker Ltd"), 6);
    Exiv2::XmpData xmp;
    xmp["Xmp.tiff.Orientation"] = "6";
    std::string packet;
    ASSERT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = "A caption";
    const Exiv2::DataBuf iptcBytes = Exiv2::IptcParser::encode(iptc);
    MetadataToWrite everything;
    everything.exifEnabled = true;
    everything.exif = items.item(GraphicsImporter::kExifItemType);
    everything.iptc = QByteArray(reinterpret_cast<const char*>(iptcBytes.pData_), iptcBytes.size_);
    everything.xmp = QByteArray::fromStdString(packet);
    everything.pixelSize = QSize(1500, 1100);
    everything.jpegThumbnail = encoded(gradient(96, 70), GraphicsExporter::kCodecNormalQuality);
    everything.profile = defaultRGBProfile();
    MetadataToWrite profileOnly;
    profileOnly.profile = defaultRGBProfile();
    MetadataToWrite bareExif;
    bareExif.exifEnabled = true;

    QByteArray withMetadata;
    QStringList leftOut;
    // This JPEG already carries metadata, so it tests writing into a file that has metadata
    // segments to replace.
    ASSERT_EQ(library->rewrite(large, everything, withMetadata, leftOut),
              MetadataLibrary::Written::Done);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && gradient(40, 30).save(&buffer, "PNG"));
    // Cuts the file 10 bytes past its first Huffman-table marker (FF C4), so it ends inside the
    // header.
    const QByteArray cutInItsHeader = small.left(small.indexOf("\xFF\xC4") + 10);

    // Besides ordinary JPEGs, the cases hold a PNG and two truncated JPEGs; on these, both paths
    // must report the same Written value and the same output, even when they fail.
    const struct {
        const char* what;
        QByteArray file;
        MetadataToWrite metadata;
    } cases[] = {
        {"a small JPEG with everything", small, everything},
        {"a large JPEG with everything", large, everything},
        {"a profile alone", large, profileOnly},
        {"EXIF without the photo's items", small, bareExif},
        {"a JPEG that has metadata already", withMetadata, bareExif},
        {"a PNG", png, profileOnly},
        {"a JPEG cut in its header", cutInItsHeader, everything},
        {"a JPEG cut just after its scan header", large.left(large.indexOf("\xFF\xDA") + 14),
         everything},
    };
    for (const auto& c : cases) {
        QByteArray fast;
        QByteArray whole;
        QStringList fastLeftOut;
        QStringList wholeLeftOut;
        // write is the fast path, while rewrite has exiv2 rewrite the whole file; for each case
        // the two must agree in result, bytes and left-out list.
        const MetadataLibrary::Written written =
            library->write(c.file, c.metadata, fast, fastLeftOut);
        EXPECT_EQ(written, library->rewrite(c.file, c.metadata, whole, wholeLeftOut)) << c.what;
        EXPECT_TRUE(fast == whole)
            << c.what << ": " << fast.size() << " bytes against " << whole.size();
        EXPECT_EQ(fastLeftOut, wholeLeftOut) << c.what;
    }
    QByteArray fast;
    ASSERT_EQ(library->write(large, everything, fast, leftOut), MetadataLibrary::Written::Done);
    // The fast path copies everything from the scan marker (FF DA) to the end untouched, so the
    // output ends with the input's compressed pixel data.
    EXPECT_TRUE(fast.endsWith(large.mid(large.indexOf("\xFF\xDA"))));
    // The EXIF, XMP, IPTC and profile segments add bytes on top of the thumbnail, so the output
    // must be larger than the input and the thumbnail together.
    EXPECT_GT(fast.size(), large.size() + everything.jpegThumbnail.size());
}

// Metadata is no part of the picture: a photo whose metadata cannot all go
// into a file is written with what can, as independent readers read it, and
// the log names the file and what was left out.
TEST(GraphicsExporter, MetadataThatCannotGoAlongIsLeftOutAndThePictureWritten) {
    struct Expected {
        const char* photo;
        const char* format;
        std::vector<const char*> readBack; // lines exiv2 lists of the written file
        std::vector<const char*> absent;   // texts it must not list
        const char* leftOut;               // what the log says was left out; null: nothing
    };
    // The photos are written to JPEG to show what is left out. The PNG and TIFF cases show that
    // those formats carry the long XMP packet whole and log nothing.
    const Expected expected[] = {
        {"canon.jpg",
         "JPEG",
         {"Exif.Image.Make", "Exif.Canon.ImageType", "Canon EOS 5D Mark II", "Xmp.xmp.Rating"},
         {},
         nullptr},
        {"olympus.jpg",
         "JPEG",
         {"OLYMPUS IMAGING CORP.", "Exif.Photo.ExposureTime",
          "Exif.Thumbnail.JPEGInterchangeFormat"},
         {"Olympus", "MakerNote"},
         "its maker note, which would no longer read"},
        {"twice.jpg",
         "JPEG",
         {"NIKON CORPORATION", "Exif.Thumbnail.JPEGInterchangeFormat"},
         {"Xmp."},
         "its XMP packet, which cannot be read"},
        {"comment.jpg",
         "JPEG",
         {"Exif.Photo.UserComment", "Sony"},
         {"Exif.Thumbnail"},
         "the EXIF thumbnail, as the EXIF data would be"},
        {"long.png",
         "JPEG",
         {"Exif.Thumbnail.JPEGInterchangeFormat"},
         {"Xmp."},
         "its XMP packet, as it"},
        {"long.tif",
         "JPEG",
         {"Exif.Thumbnail.JPEGInterchangeFormat"},
         {"Xmp."},
         "its XMP packet, as it"},
        {"long.png", "PNG", {"Xmp.dc.description", "harbour quay"}, {}, nullptr},
        {"long.tif", "TIFF", {"Xmp.dc.description", "harbour quay"}, {}, nullptr},
    };
    QTemporaryDir dir;
    std::map<QString, QString> photos;
    for (const CameraPhoto& photo : cameraPhotos()) {
        const QString path = dir.filePath(QString::fromLatin1(photo.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) &&
                    file.write(photo.bytes) == photo.bytes.size())
            << photo.what;
        file.close();
        // The camera's own file reads as the camera wrote it.
        QStringList problems = readBackProblems(path);
        if (photo.complaint)
            problems.removeIf([&](const QString& problem) {
                return problem.contains(QLatin1String(photo.complaint));
            });
        EXPECT_EQ(problems, QStringList()) << photo.what;
        // Keyed by file name, because the expectations refer to photos by name and use long.png
        // and long.tif twice each.
        photos[QString::fromLatin1(photo.name)] = path;
    }
    for (const Expected& e : expected) {
        const QString what =
            QStringLiteral("%1 as %2").arg(QLatin1String(e.photo), QLatin1String(e.format));
        SCOPED_TRACE(what.toStdString());
        const QString photo = photos[QString::fromLatin1(e.photo)];
        // Reads the photo's metadata the way the catalog would, so the exporter receives the
        // photo's items unchanged.
        const auto importer = GraphicsImporter::forFile(photo);
        ASSERT_NE(importer, nullptr);
        // The picture as the catalog hands it over: pixels alone.
        const QImage picture = gradient(120, 90);
        ASSERT_FALSE(picture.isNull());
        const auto exporter = GraphicsExporter::open(QString::fromLatin1(e.format));
        exporter->setExifEnabled(true);
        exporter->setMetaData(importer->metaData());
        exporter->setThumbnailSize(QSize(96, 96));
        exporter->setColorProfile(defaultRGBProfile());
        const QString path =
            dir.filePath(QStringLiteral("out-%1.%2")
                             .arg(QLatin1String(e.photo), QString::fromLatin1(e.format).toLower()));
        LogCapture log;
        ASSERT_EQ(exporter->exportImage(picture, path), GraphicsExporter::NoError);
        // The written file must read with no problems even when metadata was left out, since
        // leaving it out is what keeps the file readable.
        EXPECT_EQ(readBackProblems(path), QStringList());
        EXPECT_EQ(QImage(path).size(), picture.size());
        const QString listed = listedMetadata(path);
        for (const char* line : e.readBack) {
            EXPECT_TRUE(listed.contains(QLatin1String(line))) << line << "\n"
                                                              << listed.toStdString();
        }
        for (const char* text : e.absent) {
            EXPECT_FALSE(listed.contains(QLatin1String(text))) << text << "\n"
                                                               << listed.toStdString();
        }
        // The log line begins with the written file's name, so each left-out report can be told
        // apart from the others.
        const QString said = QFileInfo(path).fileName() + QStringLiteral(": metadata left out: ");
        if (e.leftOut) {
            EXPECT_TRUE(log.contains(said + QLatin1String(e.leftOut)))
                << log.lines().join(u'\n').toStdString();
        } else {
            // When nothing should be left out, no line with this prefix may appear in the log at
            // all.
            EXPECT_FALSE(log.contains(said)) << log.lines().join(u'\n').toStdString();
        }
    }
}
