/*
 * Tests Exporter, which writes an Image to JPEG, PNG, TIFF or BMP and decides whether the file
 * carries a colour profile, EXIF metadata and a thumbnail. The tests cover the built-in defaults,
 * the user's stored export default, the dictionary and archive forms, file name extensions,
 * picking a format by extension or type code, and how a codec quality becomes a JPEG quality.
 * Files are read back with helper tools to check the written metadata and resolution, and full
 * file systems are used to check failed writes. The fixture clears the stored default around every
 * test and sets the host's save-back quality to 640.
 */
#include "layout/Exporter.h"

#include "catalog/ImageFixtures.h"
#include "catalog/Importer.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/OrderedParallel.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/ui/ModalAlert.h"
#include "support/FullFileSystem.h"
#include "support/ImageReadBack.h"
#include "support/TestHost.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kDefaultKey = QString::fromLatin1(kExportDefaultConfigKey);

class ExporterTest : public ::testing::Test {
protected:
    // With the stored default removed, each new Exporter starts from the built-in settings. 640 is
    // the quality setupWithComponentInfo is expected to report when it does not take the photo's
    // own quality.
    void SetUp() override {
        UserDefaults::standardUserDefaults().removeObjectForKey(kDefaultKey);
        host.settings[PrefSaveBackSpatialQuality] = 640;
    }
    void TearDown() override {
        // Removed again after each test because makeDefault in one test writes this key, and a
        // stored default would change what every later Exporter starts with.
        UserDefaults::standardUserDefaults().removeObjectForKey(kDefaultKey);
    }

    // A photo file with EXIF data and a profile, and the metadata the catalog keeps of it.
    QByteArray photoMetadata(const QString& make) {
        // Writes a 200 x 100 JPEG, adds EXIF with the given camera make and a 40 x 20 grey
        // thumbnail, then flattens what GraphicsImporter reads. Failures are recorded and give
        // empty bytes.
        const QString path =
            writeImage(dir.filePath(QStringLiteral("source.jpg")), quadrantImage(200, 100), "jpeg");
        EXPECT_TRUE(addExif(path, make, solidImage(40, 20, Qt::gray)));
        const auto importer = GraphicsImporter::forFile(path);
        const std::optional<UserData> items = importer->metaData();
        EXPECT_TRUE(items && items->item(GraphicsImporter::kExifItemType));
        return items ? items->flatten() : QByteArray();
    }

    TestHost host;
    QTemporaryDir dir;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives empty bytes; the full file system test uses this to compare a
    // file's contents before and after a failed export.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture with detail everywhere, so that the JPEG quality shows.
Image detailedImage(int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    // Red and green ramp across the picture, and blue follows a sine and cosine pattern between 28
    // and 228, so no block is flat and JPEG losses show at every quality.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y,
                            qRgb(x * 255 / width, y * 255 / height,
                                 int(128 + 100 * std::sin(x / 3.0) * std::cos(y / 4.0))));
    return Image(pixels);
}

// Summed over every channel of every pixel.
double differenceBetween(const QImage& a, const QImage& b) {
    double sum = 0;
    // Walks a's size and reads b at the same positions, so b must be at least as large; alpha is
    // not compared.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum;
}

QString key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

TEST_F(ExporterTest, AFreshExporterWritesJpegWithEveryChoiceOn) {
    // The four formats come in this order with JPEG active, every choice on and a quality of -1,
    // which means none has been set. JPEG starts without settings bytes, so the dictionary has the
    // four flags and the name but no configuration entry.
    Exporter exporter;
    EXPECT_EQ(exporter.exporterNames(),
              (QStringList{QStringLiteral("JPEG"), QStringLiteral("PNG"), QStringLiteral("TIFF"),
                           QStringLiteral("BMP")}));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("JPEG"));
    EXPECT_TRUE(exporter.usesColorSync());
    EXPECT_TRUE(exporter.createsThumbnail());
    EXPECT_TRUE(exporter.createsEXIF());
    EXPECT_TRUE(exporter.ignoresCrop());
    EXPECT_EQ(exporter.spatialQuality(), -1);
    EXPECT_TRUE(exporter.getConfig().isNull());
    EXPECT_TRUE(exporter.optionsAvailable());
    EXPECT_TRUE(exporter.errorString().isEmpty());
    EXPECT_EQ(exporter.encodeInDictionary(),
              (QVariantMap{{key(kExporterUseColorSyncKey), true},
                           {key(kExporterCreateThumbnailKey), true},
                           {key(kExporterCreateEXIFKey), true},
                           {key(kExporterIgnoreCropKey), true},
                           {key(kExporterNameKey), QStringLiteral("JPEG")}}));
}

TEST_F(ExporterTest, ANewExporterStartsFromTheUsersExportDefault) {
    {
        Exporter exporter;
        exporter.setActiveExporter(QStringLiteral("TIFF"));
        exporter.setCreatesEXIF(false);
        exporter.setIgnoresCrop(false);
        exporter.setSpatialQuality(1024);
        // makeDefault stores the exporter's dictionary under the export default key; the next
        // Exporter reads it, including the TIFF settings, whose bytes mention Compression.
        exporter.makeDefault();
    }
    const QVariantMap stored = UserDefaults::standardUserDefaults().dictionaryForKey(kDefaultKey);
    EXPECT_EQ(stored.value(key(kExporterNameKey)).toString(), QStringLiteral("TIFF"));
    EXPECT_TRUE(stored.value(key(kExporterConfigKey)).toByteArray().contains("Compression"));

    Exporter exporter;
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("TIFF"));
    EXPECT_FALSE(exporter.createsEXIF());
    EXPECT_FALSE(exporter.ignoresCrop());
    EXPECT_TRUE(exporter.createsThumbnail());
    // The quality is not part of the configuration.
    EXPECT_EQ(exporter.spatialQuality(), -1);
    // The new exporter encodes exactly what was stored, so the stored form and the dictionary form
    // are the same.
    EXPECT_EQ(exporter.encodeInDictionary(), stored);
    EXPECT_TRUE(exporter.optionsAvailable());
}

TEST_F(ExporterTest, ADictionaryWithoutANameMakesJpegActiveWithoutSettings) {
    Exporter exporter;
    // A format that is not installed clears the wanted name.
    exporter.decodeFromDictionary({{key(kExporterNameKey), QStringLiteral("QuickDraw PICT")},
                                   {key(kExporterConfigKey), QByteArray("bytes")},
                                   {key(kExporterCreateThumbnailKey), false}});
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("JPEG"));
    EXPECT_FALSE(exporter.createsThumbnail());
    const QVariantMap nameless = exporter.encodeInDictionary();
    EXPECT_FALSE(nameless.contains(key(kExporterNameKey)));
    EXPECT_FALSE(nameless.contains(key(kExporterConfigKey)));

    Exporter other;
    other.setActiveExporter(QStringLiteral("PNG"));
    ASSERT_FALSE(other.getConfig().isNull());
    // Decoding a dictionary without a name resets the active format to JPEG and clears the
    // settings PNG had, rather than leaving them as they were.
    other.decodeFromDictionary(nameless);
    EXPECT_EQ(other.activeExporterName(), QStringLiteral("JPEG"));
    EXPECT_TRUE(other.getConfig().isNull());
    EXPECT_FALSE(other.createsThumbnail());

    // Settings are taken only with the name they belong to.
    Exporter named;
    // Settings given with a known name are kept byte for byte; here they are only an empty
    // property list.
    named.decodeFromDictionary({{key(kExporterNameKey), QStringLiteral("PNG")},
                                {key(kExporterConfigKey), QByteArray("<plist/>")}});
    EXPECT_EQ(named.activeExporterName(), QStringLiteral("PNG"));
    EXPECT_EQ(named.getConfig(), QByteArray("<plist/>"));
}

TEST_F(ExporterTest, FileNamesTakeTheActiveFormatsExtension) {
    Exporter exporter;
    struct Case {
        const char* format;
        const char* name;
        const char* expected;
    };
    // Only the last extension of the file name is replaced: "a.b.c" becomes "a.b.jpg". A dot in a
    // folder name or at the start of a name does not count, so ".hidden" gains ".jpg". A trailing
    // dot is replaced, and a name that already has the right extension comes back unchanged.
    for (const Case& c :
         {Case{"JPEG", "Photo.tiff", "Photo.jpg"}, Case{"JPEG", "IMG_0001", "IMG_0001.jpg"},
          Case{"JPEG", "Vyx_Photo_0042", "Vyx_Photo_0042.jpg"}, Case{"JPEG", "a.b.c", "a.b.jpg"},
          Case{"JPEG", "/folder.d/name", "/folder.d/name.jpg"},
          Case{"JPEG", ".hidden", ".hidden.jpg"}, Case{"TIFF", "Photo.JPG", "Photo.tif"},
          Case{"PNG", "x.", "x.png"}, Case{"BMP", "scan.bmp", "scan.bmp"}}) {
        exporter.setActiveExporter(QString::fromLatin1(c.format));
        EXPECT_EQ(exporter.fileNameWithExtension(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.format << " " << c.name;
    }
}

TEST_F(ExporterTest, ExtensionsMatchExactlyInLowerCase) {
    Exporter exporter;
    exporter.setActiveExporter(QStringLiteral("PNG"));
    // Matching is exact and case-sensitive: "JPG", "jpeg" and "jpg " with a trailing space all
    // fail, and a failure leaves the active format as it was.
    EXPECT_FALSE(exporter.setActiveExporterWithExtension(QStringLiteral("JPG")));
    EXPECT_FALSE(exporter.setActiveExporterWithExtension(QStringLiteral("jpeg")));
    EXPECT_FALSE(exporter.setActiveExporterWithExtension(QStringLiteral("jpg ")));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("PNG"));
    EXPECT_TRUE(exporter.setActiveExporterWithExtension(QStringLiteral("jpg")));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("JPEG"));
    EXPECT_TRUE(exporter.setActiveExporterWithExtension(QStringLiteral("tif")));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("TIFF"));
    // Already active is a match too.
    EXPECT_TRUE(exporter.setActiveExporterWithExtension(QStringLiteral("tif")));

    // Formats can also be chosen by a four-character file type code; an unknown code returns false
    // and changes nothing.
    EXPECT_TRUE(exporter.setActiveExporterWithFileType(fourCharCode("BMPf")));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("BMP"));
    EXPECT_FALSE(exporter.setActiveExporterWithFileType(fourCharCode("GIFf")));
    EXPECT_EQ(exporter.activeExporterName(), QStringLiteral("BMP"));
}

TEST_F(ExporterTest, SetupWithComponentInfoTakesThePhotosFormatAndQuality) {
    struct Case {
        QVariantMap info;
        bool found;
        const char* format;
        int quality;
    };
    // A quality is taken from the info only when it is 1024; 512, 1023 or none give the host's
    // 640. A nonzero file type wins over the extension, and 0 falls through to it. When no format
    // matches, the call returns false and leaves both PNG and the quality of -1 in place, even if
    // the info gives 1024.
    const Case cases[] = {
        {{{key(kExtensionKey), QStringLiteral("jpg")}, {key(kSpatialQualityKey), 1024}},
         true,
         "JPEG",
         1024},
        {{{key(kExtensionKey), QStringLiteral("jpg")}, {key(kSpatialQualityKey), 512}},
         true,
         "JPEG",
         640},
        {{{key(kExtensionKey), QStringLiteral("jpg")}, {key(kSpatialQualityKey), 1023}},
         true,
         "JPEG",
         640},
        {{{key(kExtensionKey), QStringLiteral("tif")}}, true, "TIFF", 640},
        {{{key(kFileTypeKey), int(fourCharCode("PNGf"))},
          {key(kExtensionKey), QStringLiteral("jpg")}},
         true,
         "PNG",
         640},
        // Files here carry no type code, so 0 falls through to the extension.
        {{{key(kFileTypeKey), 0}, {key(kExtensionKey), QStringLiteral("bmp")}}, true, "BMP", 640},
        {{{key(kExtensionKey), QStringLiteral("JPG")}, {key(kSpatialQualityKey), 1024}},
         false,
         "PNG",
         -1},
        {{{key(kExtensionKey), QStringLiteral("gif")}}, false, "PNG", -1},
    };
    for (const Case& c : cases) {
        Exporter exporter;
        exporter.setActiveExporter(QStringLiteral("PNG"));
        EXPECT_EQ(exporter.setupWithComponentInfo(c.info), c.found) << c.format;
        EXPECT_EQ(exporter.activeExporterName(), QString::fromLatin1(c.format));
        EXPECT_EQ(exporter.spatialQuality(), c.quality) << c.format;
    }

    Exporter exporter;
    // The Had flags turn colour sync and the thumbnail off. EXIF has no flag in the info, so it
    // keeps its default and stays on.
    ASSERT_TRUE(exporter.setupWithComponentInfo({{key(kExtensionKey), QStringLiteral("jpg")},
                                                 {key(kHadColorSyncKey), false},
                                                 {key(kHadThumbnailKey), false}}));
    EXPECT_FALSE(exporter.usesColorSync());
    EXPECT_FALSE(exporter.createsThumbnail());
    EXPECT_TRUE(exporter.createsEXIF());
}

TEST_F(ExporterTest, QualityOf1024KeepsMoreThan512) {
    const Image picture = detailedImage(160, 120);
    // Writes the picture at one quality, stores its summed pixel error through the reference and
    // returns the file size.
    auto write = [&](int quality, double& error) {
        Exporter exporter;
        exporter.setSpatialQuality(quality);
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        EXPECT_TRUE(exporter.exportImageToFile(picture, path));
        error = differenceBetween(QImage(path), picture.pixels());
        return QFileInfo(path).size();
    };
    double lossless = 0, normal = 0;
    const qint64 losslessSize = write(1024, lossless);
    const qint64 normalSize = write(512, normal);
    // At 1024 the file must be larger and its error less than half of the error at 512.
    EXPECT_GT(losslessSize, normalSize);
    EXPECT_LT(lossless * 2, normal);
}

TEST_F(ExporterTest, BothFlagsOffWriteNoExifAndNoThumbnail) {
    Exporter exporter;
    exporter.setMetaData(photoMetadata(QStringLiteral("Quadrant Cameras")));
    exporter.setCreatesEXIF(false);
    exporter.setCreatesThumbnail(false);
    // With EXIF and the thumbnail off, JPEG, PNG and TIFF files carry neither, yet still hold a
    // profile, because colour sync is still on.
    for (const char* format : {"JPEG", "PNG", "TIFF"}) {
        exporter.setActiveExporter(QString::fromLatin1(format));
        const QString path = dir.filePath(exporter.fileNameWithExtension(QStringLiteral("plain")));
        ASSERT_TRUE(exporter.exportImageToFile(Image(quadrantImage(200, 100)), path)) << format;
        const MetadataReadBack back = readMetadataBack(path);
        ASSERT_TRUE(back.readable) << format;
        EXPECT_FALSE(back.hasExif) << format;
        EXPECT_TRUE(back.make.isEmpty()) << format;
        EXPECT_TRUE(back.thumbnail.isEmpty()) << format;
        // The profile is a choice of its own.
        EXPECT_FALSE(back.profile.isEmpty()) << format;
    }
    // With colour sync off as well, no profile is written.
    exporter.setUsesColorSync(false);
    exporter.setActiveExporter(QStringLiteral("JPEG"));
    const QString path = dir.filePath(QStringLiteral("bare.jpg"));
    ASSERT_TRUE(exporter.exportImageToFile(Image(quadrantImage(20, 10)), path));
    EXPECT_TRUE(readMetadataBack(path).profile.isEmpty());
}

TEST_F(ExporterTest, ProfileExifAndThumbnailReadBackWhenOn) {
    Exporter exporter;
    exporter.setMetaData(photoMetadata(QStringLiteral("Quadrant Cameras")));
    const QByteArray adobe = adobeRGBProfile();
    Image picture(quadrantImage(300, 150));
    picture.setIccProfile(adobe);
    const QString path = dir.filePath(QStringLiteral("full.jpg"));
    // The picture's own Adobe RGB profile is embedded as is. The thumbnail is made from this 300 x
    // 150 picture scaled to fit 96 x 96: 300 x 150 times 0.32 gives 96 x 48.
    ASSERT_TRUE(exporter.exportImageToFile(picture, path));
    MetadataReadBack back = readMetadataBack(path);
    EXPECT_EQ(back.profile, adobe);
    EXPECT_EQ(back.make, QStringLiteral("Quadrant Cameras"));
    // The thumbnail shows this picture (not the one the source file carried), within 96 x 96.
    EXPECT_EQ(back.thumbnail, QSize(96, 48));

    // A picture without a profile gets the display's.
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    // A 50 x 100 picture without a profile is tagged with the display profile, and its thumbnail
    // fits the other way round, as 48 x 96.
    ASSERT_TRUE(exporter.exportImageToFile(Image(quadrantImage(50, 100)), plain));
    back = readMetadataBack(plain);
    EXPECT_EQ(back.profile, defaultDisplayProfile());
    EXPECT_EQ(back.thumbnail, QSize(48, 96));

    // Only the thumbnail: an EXIF block without the photo's metadata.
    exporter.setCreatesEXIF(false);
    // With EXIF off but the thumbnail on, the file still has an EXIF block for the thumbnail, but
    // none of the camera's tags.
    ASSERT_TRUE(exporter.exportImageToFile(picture, plain));
    back = readMetadataBack(plain);
    EXPECT_TRUE(back.make.isEmpty());
    EXPECT_EQ(back.thumbnail, QSize(96, 48));

    // Only the metadata.
    exporter.setCreatesEXIF(true);
    exporter.setCreatesThumbnail(false);
    ASSERT_TRUE(exporter.exportImageToFile(picture, plain));
    back = readMetadataBack(plain);
    EXPECT_EQ(back.make, QStringLiteral("Quadrant Cameras"));
    EXPECT_TRUE(back.thumbnail.isEmpty());

    // Damaged metadata is left out, and the picture still written.
    exporter.setMetaData(QByteArray("\0\0\0\x40junk", 8));
    // Metadata that cannot be parsed is left out entirely, and the export still succeeds at full
    // size.
    ASSERT_TRUE(exporter.exportImageToFile(picture, plain));
    back = readMetadataBack(plain);
    EXPECT_FALSE(back.hasExif);
    EXPECT_EQ(QImage(plain).size(), QSize(300, 150));
}

TEST_F(ExporterTest, EveryFormatWithAndWithoutThumbnailAndProfileReadsBackCleanly) {
    // The photo's metadata from a camera's JPEG file, and from a TIFF file with a
    // thumbnail written here (a photo exported before and exported again).
    const QByteArray camera = photoMetadata(QStringLiteral("Quadrant Cameras"));
    QByteArray exported;
    {
        // Exports to TIFF with the camera metadata and reads it back, so the second source is
        // metadata that already carries a thumbnail made by an earlier export.
        Exporter first;
        first.setActiveExporter(QStringLiteral("TIFF"));
        first.setMetaData(camera);
        const QString path = dir.filePath(QStringLiteral("exported.tif"));
        ASSERT_TRUE(first.exportImageToFile(Image(quadrantImage(200, 100)), path));
        const std::optional<UserData> items = GraphicsImporter::forFile(path)->metaData();
        ASSERT_TRUE(items && items->item(GraphicsImporter::kExifItemType));
        exported = items->flatten();
    }
    const QByteArray adobe = adobeRGBProfile();
    // 300 x 150 pixels over 150 x 75 points, which gives 144 dpi by the resolution rule checked
    // further down.
    Image picture(quadrantImage(300, 150), Size{150, 75});
    picture.setIccProfile(adobe);
    // Builds settings bytes as an XML property list with the format's name and one setting.
    const auto settings = [](const char* format, const char* key, int value) {
        return PropertyList::toXml(
            QVariantMap{{QStringLiteral("Format"), QString::fromLatin1(format)},
                        {QString::fromLatin1(key), value}});
    };
    // Each format with its own settings: JPEG at its lowest quality, TIFF uncompressed too.
    const struct {
        const char* format;
        QByteArray config;
    } formats[] = {
        {"JPEG", {}}, {"JPEG", settings("JPEG", "Quality", 256)},   {"PNG", {}},
        {"TIFF", {}}, {"TIFF", settings("TIFF", "Compression", 0)}, {"BMP", {}},
    };
    struct Written {
        std::string name;
        QString path;
        bool thumbnail, profile, exif, bmp;
    };
    std::vector<Written> written;
    // 2 metadata sources times 6 format settings times 8 flag combinations give 96 files.
    for (const QByteArray& metadata : {camera, exported}) {
        for (const auto& f : formats) {
            Exporter exporter;
            exporter.setMetaData(metadata);
            exporter.setActiveExporter(QString::fromLatin1(f.format));
            exporter.setConfig(f.config);
            for (const int choices : {0, 1, 2, 3, 4, 5, 6, 7}) {
                // Each bit of choices turns one flag on: 1 the thumbnail, 2 the profile, 4 EXIF;
                // for example, 5 means a thumbnail and EXIF but no profile.
                const bool thumbnail = choices & 1, profile = choices & 2, exif = choices & 4;
                exporter.setCreatesThumbnail(thumbnail);
                exporter.setUsesColorSync(profile);
                exporter.setCreatesEXIF(exif);
                // n is the number of files written so far; it keeps each output file name unique
                // and names the case in failure messages.
                const int n = int(written.size());
                const std::string name = std::string(f.format) + " case " + std::to_string(n) +
                                         " thumbnail " + std::to_string(thumbnail) + " profile " +
                                         std::to_string(profile) + " exif " + std::to_string(exif);
                const QString path =
                    dir.filePath(exporter.fileNameWithExtension(QStringLiteral("out%1").arg(n)));
                ASSERT_TRUE(exporter.exportImageToFile(picture, path)) << name;
                written.push_back({name, path, thumbnail, profile, exif,
                                   QLatin1String(f.format) == QLatin1String("BMP")});
            }
        }
    }
    // Some 700 tool runs: side by side, so a loaded machine gives them the
    // time of a few.
    struct Read {
        QStringList problems;
        QString sizes;
        ToolRun previews, icc, tags;
    };
    std::vector<Read> read(written.size());
    // Never set, so every file is read.
    const std::atomic<bool> stop{false};
    orderedParallel<Read>(
        int(written.size()), int(std::thread::hardware_concurrency()), stop,
        [&](int i) {
            const QString& path = written[size_t(i)].path;
            Read r;
            r.problems = readBackProblems(path);
            r.sizes = identify(path, QStringLiteral("%w %h|"));
            // BMP files carry no metadata here, so the exiv2 reads are skipped and only the
            // general checks apply to them.
            if (!written[size_t(i)].bmp) {
                // exiv2's own reading: the thumbnail, the profile and the camera.
                r.previews = runTool(QStringLiteral("exiv2"), {"-pp", path});
                r.icc = runTool(QStringLiteral("exiv2"), {"-pC", path});
                r.tags = runTool(QStringLiteral("exiv2"), {"-pa", path});
            }
            return r;
        },
        [&](int i, Read r) {
            // Results are stored by index, so the checks below pair each file with its flags.
            // Returning true lets the run continue.
            read[size_t(i)] = std::move(r);
            return true;
        });
    for (size_t i = 0; i < written.size(); ++i) {
        const Written& w = written[i];
        const Read& r = read[i];
        // Joining the problems into one string makes any failure print every problem found for
        // that file.
        EXPECT_EQ(r.problems.join(u'\n').toStdString(), "") << w.name;
        // The first image is the picture, whatever else the file holds.
        EXPECT_EQ(r.sizes.section(u'|', 0, 0).toStdString(), "300 150") << w.name;
        if (w.bmp)
            continue;
        // The thumbnail, the exact Adobe profile bytes and the camera make must each be present
        // exactly when their flag was on.
        EXPECT_EQ(r.previews.output.contains("96x48 pixels"), w.thumbnail)
            << w.name << r.previews.output.constData();
        EXPECT_EQ(r.icc.output == adobe, w.profile) << w.name;
        EXPECT_EQ(r.tags.output.contains("Quadrant Cameras"), w.exif) << w.name;
    }
}

TEST_F(ExporterTest, CodecQualitiesAreJpegQualitiesAPersonWouldChoose) {
    const Image picture = detailedImage(160, 120);
    const struct {
        int codec;
        const char* jpeg;
    } cases[] = {{256, "40"}, {384, "58"}, {512, "75"}, {768, "90"}, {1023, "100"}, {1024, "100"}};
    for (const auto& c : cases) {
        Exporter exporter;
        exporter.setSpatialQuality(c.codec);
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(c.codec));
        ASSERT_TRUE(exporter.exportImageToFile(picture, path));
        EXPECT_EQ(identify(path, QStringLiteral("%Q")).toStdString(), c.jpeg) << c.codec;
    }
    // Without a quality of its own the exporter writes its format's setting.
    Exporter exporter;
    const auto settings = [&](int quality) {
        QVariantMap jpeg{{QStringLiteral("Format"), QStringLiteral("JPEG")},
                         {QStringLiteral("Quality"), quality}};
        return PropertyList::toXml(jpeg);
    };
    // A Quality in the settings uses the same mapping as setSpatialQuality: 256 again gives 40 and
    // 512 gives 75.
    for (const auto& [codec, jpeg] : {std::pair{256, "40"}, std::pair{512, "75"}}) {
        exporter.setConfig(settings(codec));
        const QString path = dir.filePath(QStringLiteral("setting%1.jpg").arg(codec));
        ASSERT_TRUE(exporter.exportImageToFile(picture, path));
        EXPECT_EQ(identify(path, QStringLiteral("%Q")).toStdString(), jpeg) << codec;
    }
}

TEST_F(ExporterTest, TheSizeInPointsGivesTheFilesResolution) {
    Exporter exporter;
    // 408 x 617 pixels cut from a page at 300 dpi for an area of about 98 x 148 points.
    const Image picture(quadrantImage(408, 617), Size{97.92f, 148.08f});
    const QString path = dir.filePath(QStringLiteral("area.jpg"));
    ASSERT_TRUE(exporter.exportImageToFile(picture, path));
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(408, 617));
    // dotsPerMeter times 0.0254 gives dots per inch; a margin of 1 allows for rounding in the
    // file's units.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 300, 1);
    EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 300, 1);
}

TEST_F(ExporterTest, AFailedExportKeepsTheOldFileAndSaysWhy) {
    // Runs the body once for each kind of full file system offered, each 64 KiB in size: a 30 x 30
    // BMP fits, an 800 x 800 one does not.
    EXPECT_TRUE(inEachFullFileSystem(64 * 1024, [&](FullFileSystem& full) {
        Exporter exporter;
        exporter.setActiveExporter(QStringLiteral("BMP"));
        const QString path = full.filePath(QStringLiteral("photo.bmp"));
        ASSERT_TRUE(exporter.exportImageToFile(Image(quadrantImage(30, 30)), path));
        const QByteArray old = readAll(path);

        EXPECT_FALSE(exporter.exportImageToFile(Image(quadrantImage(800, 800)), path));
        // The error code depends on the file system: tmpfs gives -34 with the disk-full text, and
        // the other kind gives -1310 with the file-size text.
        if (full.kind() == FullFileSystem::Kind::Tmpfs) {
            EXPECT_EQ(exporter.lastError(), -34);
            EXPECT_EQ(exporter.errorString(), QStringLiteral("The disk is full (error code -34)."));
        } else {
            EXPECT_EQ(exporter.lastError(), -1310);
            EXPECT_EQ(
                exporter.errorString(),
                QStringLiteral("The file is larger than the system allows (error code -1310)."));
        }
        // The old file must survive byte for byte, so a failed export does not replace it.
        EXPECT_EQ(readAll(path), old);

        ASSERT_TRUE(exporter.exportImageToFile(Image(quadrantImage(31, 30)), path));
        // A later success clears the error text.
        EXPECT_TRUE(exporter.errorString().isEmpty());
        EXPECT_EQ(QImage(path).size(), QSize(31, 30));
    }));

    // A code without a text of its own shows the code.
    Exporter exporter;
    // An empty image fails with -50, which has no text of its own, so the message falls back to
    // the bare code.
    EXPECT_FALSE(exporter.exportImageToFile(Image(), dir.filePath(QStringLiteral("x.jpg"))));
    EXPECT_EQ(exporter.errorString(), QStringLiteral("Error code: -50"));
}

TEST_F(ExporterTest, OptionsRecordTheConfirmedSettingsAsTheConfiguration) {
    Exporter exporter;
    ASSERT_TRUE(exporter.optionsAvailable());
    auto setQuality = [](Qt::Key key, QDialogButtonBox::StandardButton button) {
        // Each responder shows the dialog, presses one key on the slider named "quality" and
        // clicks one button, then returns the dialog's result. Home moves the slider to its lowest
        // value and End to its highest.
        return [key, button](QDialog& dialog) {
            dialog.show();
            auto* slider = dialog.findChild<QSlider*>(QStringLiteral("quality"));
            QTest::keyClick(slider, key);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(button),
                              Qt::LeftButton);
            return dialog.result();
        };
    };
    {
        ModalAlert::ScopedDialogResponder responder(setQuality(Qt::Key_Home, QDialogButtonBox::Ok));
        exporter.options();
    }
    // OK on the lowest setting stores a Quality of 256 in the settings bytes.
    const QByteArray low = exporter.getConfig();
    EXPECT_TRUE(low.contains("<integer>256</integer>"));
    {
        ModalAlert::ScopedDialogResponder responder(
            setQuality(Qt::Key_End, QDialogButtonBox::Cancel));
        exporter.options();
    }
    // Cancel leaves the settings exactly as they were, even though the slider was moved.
    EXPECT_EQ(exporter.getConfig(), low);

    // The settings travel with the dictionary and decide the quality when none is given.
    const Image picture = detailedImage(160, 120);
    const QString lowPath = dir.filePath(QStringLiteral("low.jpg"));
    ASSERT_TRUE(exporter.exportImageToFile(picture, lowPath));
    Exporter copy;
    // The settings travel through the dictionary, and the copy's confirmed highest setting gives a
    // larger file than 256 did.
    copy.decodeFromDictionary(exporter.encodeInDictionary());
    EXPECT_EQ(copy.getConfig(), low);
    {
        ModalAlert::ScopedDialogResponder responder(setQuality(Qt::Key_End, QDialogButtonBox::Ok));
        copy.options();
    }
    const QString bestPath = dir.filePath(QStringLiteral("best.jpg"));
    ASSERT_TRUE(copy.exportImageToFile(picture, bestPath));
    EXPECT_GT(QFileInfo(bestPath).size(), QFileInfo(lowPath).size());

    // Making another format active replaces the bytes with that format's settings.
    copy.setActiveExporter(QStringLiteral("PNG"));
    // PNG offers no options, and its settings carry no Quality. Going back to JPEG brings back the
    // 1024 chosen earlier rather than the lowest setting.
    EXPECT_FALSE(copy.optionsAvailable());
    EXPECT_FALSE(copy.getConfig().contains("Quality"));
    copy.setActiveExporter(QStringLiteral("JPEG"));
    EXPECT_TRUE(copy.getConfig().contains("<integer>1024</integer>"));
}

TEST_F(ExporterTest, ArchivedAsItsDictionary) {
    Exporter::registerArchivableClass();
    auto exporter = std::make_shared<Exporter>();
    exporter->setActiveExporter(QStringLiteral("TIFF"));
    exporter->setUsesColorSync(false);
    exporter->setSpatialQuality(900);
    // The archive holds the dictionary, so the round trip keeps the format and flags, but drops
    // the spatial quality of 900, which comes back as -1.
    const QByteArray data = Archiver::archivedData(ArchivableRef(exporter));
    ASSERT_FALSE(data.isNull());
    const auto back = Unarchiver::unarchiveObjectOfClass<Exporter>(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encodeInDictionary(), exporter->encodeInDictionary());
    EXPECT_EQ(back->activeExporterName(), QStringLiteral("TIFF"));
    EXPECT_EQ(back->spatialQuality(), -1);
}
