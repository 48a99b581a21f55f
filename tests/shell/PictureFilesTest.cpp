// Pictures of the kinds their formats define, made by ImageMagick, libtiff's
// tools and a few lines of Python (support/picture_files.py), each added to the
// real lumisk over its scripting bus, exported and printed to disk, and what
// was written compared with what decoders other than the program's make of the
// same file: ImageMagick, libtiff's tiff2rgba, and lcms2's jpgicc, which takes
// a CMYK JPEG through its embedded profile.
#include "support/PictureFiles.h"
#include "ScriptedLumisk.h"
#include "shell/ScriptingBus.h"
#include "support/ImageReadBack.h"
#include "support/OddFiles.h"
#include "support/PicturesAtTheBound.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QCollator>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// The files as ImageMagick decodes them in one run (their first pictures),
// turned as they say and put on white, at 8 bits a sample.
QList<QImage> imageMagickPictures(const QStringList& paths) {
    QStringList arguments;
    for (const QString& path : paths)
        arguments.append(path + str("[0]"));
    arguments << str("-auto-orient") << str("-background") << str("white") << str("-alpha")
              << str("remove") << str("-alpha") << str("off") << str("-depth") << str("8")
              << str("ppm:-");
    const ToolRun run = runTool(str("convert"), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // One binary PPM after another: "P6", width, height, 255, one blank, samples;
    // comments (a Targa's image ID) between the numbers.
    QList<QImage> pictures;
    qsizetype at = 0;
    const QByteArray& out = run.output;
    while (at < out.size() && pictures.size() < paths.size()) {
        QList<int> fields;
        qsizetype end = at + 2;
        while (fields.size() < 3) {
            while (end < out.size() && (std::isspace(uchar(out[end])) || out[end] == '#'))
                end = out[end] == '#' ? out.indexOf('\n', end) : end + 1;
            qsizetype digits = end;
            while (digits < out.size() && std::isdigit(uchar(out[digits])))
                ++digits;
            fields.append(out.mid(end, digits - end).toInt());
            end = digits;
        }
        const qsizetype bytes = qsizetype(fields[0]) * fields[1] * 3;
        QImage picture(fields[0], fields[1], QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(picture.scanLine(y), out.constData() + end + 1 + y * fields[0] * 3,
                        size_t(fields[0]) * 3);
        pictures.append(picture.convertToFormat(QImage::Format_RGB32));
        at = end + 1 + bytes;
    }
    EXPECT_EQ(pictures.size(), paths.size());
    while (pictures.size() < paths.size())
        pictures.append(QImage());
    return pictures;
}

// A program's picture made of the file, beside it.
QString made(const char* program, const QStringList& options, const QString& path,
             const char* suffix) {
    const QString out = path + str(suffix);
    const ToolRun run = runTool(str(program), options + QStringList{path, out});
    EXPECT_EQ(run.exitCode, 0) << path.toStdString() << ": " << run.errors.toStdString();
    return out;
}

// The root mean square of the differences of the samples of two pictures of one
// size, each sample from 0 to 1.
double rmse(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int shift : {16, 8, 0}) {
                const double d = (int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) / 255.0;
                sum += d * d;
            }
        }
    return std::sqrt(sum / (3.0 * b.width() * b.height()));
}

// CIE L*a*b* of an sRGB colour, white D65.
std::array<double, 3> lab(QRgb colour) {
    const auto linear = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(colour)), g = linear(qGreen(colour)), b = linear(qBlue(colour));
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The mean CIE76 difference of the colours of two pictures of one size.
double meanDeltaE(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::array<double, 3> p = lab(a.pixel(x, y)), q = lab(b.pixel(x, y));
            sum += std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        }
    return sum / (double(b.width()) * b.height());
}

// How the pixels a picture should show are told, by decoders not the program's.
enum class Reference {
    ImageMagick,
    // ImageMagick reads a twin of the same pixels: it misreads or refuses the kind.
    ImageMagickTwin,
    Tiff2rgba,
    // Through the embedded profile: compared by colour difference.
    Jpgicc,
    // libjpeg's own tool, whatever ImageMagick would make of damage.
    Djpeg,
};

// The file ImageMagick reads for the pixels the file at `path` holds.
QString referenceFile(Reference reference, const QString& path, const QString& twin) {
    switch (reference) {
    case Reference::ImageMagick:
        return path;
    case Reference::ImageMagickTwin:
        return twin;
    case Reference::Tiff2rgba:
        // libtiff's own tool turns it into RGBA.
        return made("tiff2rgba", {}, path, ".rgba.tif");
    case Reference::Jpgicc:
        // A JPEG's colours through its embedded profile into sRGB, by lcms2's own tool.
        return made("jpgicc", {str("-q100")}, path, ".srgb.jpg");
    case Reference::Djpeg: {
        // It answers 2 when it warns, as of a file that ends early.
        const QString out = path + str(".ppm");
        const ToolRun run = runTool(str("djpeg"), {str("-pnm"), str("-outfile"), out, path});
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2)
            << path.toStdString() << ": " << run.errors.toStdString();
        return out;
    }
    }
    return {};
}

// Files in a folder, in the order of the numbers in their names.
QStringList inNumberOrder(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(files.begin(), files.end(), numeric);
    for (QString& file : files)
        file = QDir(folder).filePath(file);
    return files;
}

// The real lumisk with a master of `kPage` points (ScriptedLumisk).
class PictureFilesTest : public ScriptedLumisk {
protected:
    static constexpr QSize kPage{64, 48};

    PictureFilesTest() : ScriptedLumisk(kPage) {}

    QString addPhoto(const QString& path) {
        return call(catalog, ScriptingBus::kCatalogInterface, "AddPhoto", {{str("File"), path}});
    }
    QList<int> entries() { return frontCatalogEntries(client).value_or(QList<int>()); }
    QVariant entryProperty(int serial, const char* name) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            str(ScriptingBus::kService), catalog + str("/entry/") + QString::number(serial),
            str("org.freedesktop.DBus.Properties"), str("Get"));
        message.setArguments({str(ScriptingBus::kEntryInterface), str(name)});
        const QDBusMessage reply = client.call(message);
        return reply.arguments().isEmpty()
                   ? QVariant()
                   : reply.arguments().first().value<QDBusVariant>().variant();
    }
    void setEntryProperty(int serial, const char* name, const QVariant& value) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            str(ScriptingBus::kService), catalog + str("/entry/") + QString::number(serial),
            str("org.freedesktop.DBus.Properties"), str("Set"));
        message.setArguments({str(ScriptingBus::kEntryInterface), str(name),
                              QVariant::fromValue(QDBusVariant(value))});
        const QDBusMessage reply = client.call(message);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    QString exportPhoto(int serial, const QString& folder) {
        return call(catalog + str("/entry/") + QString::number(serial),
                    ScriptingBus::kEntryInterface, "Export",
                    {{str("File"), folder}, {str("Format"), str("PNG")}});
    }
    void setLayoutProperty(const char* name, const QVariant& value) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(str(ScriptingBus::kService), catalog,
                                           str("org.freedesktop.DBus.Properties"), str("Set"));
        message.setArguments({str(ScriptingBus::kCatalogInterface), str(name),
                              QVariant::fromValue(QDBusVariant(value))});
        const QDBusMessage reply = client.call(message);
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
};

struct Picture {
    const char* name;
    Reference reference = Reference::ImageMagick;
    const char* twin = nullptr;
};

// Each picture decodes as the independent decoder decodes it, exported and on
// its printed page: a 16-bit colour PNG with a transparent colour and planar
// 16-bit TIFFs (not stripes), a Targa with an image ID (not shifted), a grey
// TIFF with alpha (on white, exported too), BMPs of the 56-byte header, 2-bit
// palettes and alpha masks, and a CMYK JPEG through its profile (one without
// a profile converted as before), JPEGs lacking their end marker as
// libjpeg's djpeg reads them, GIFs interlaced, with a transparent colour
// and animated and cut in a later frame (as its first frame), and a WebP
// whose last chunk lacks its pad byte, as ImageMagick and dwebp read it. Of
// our own readers besides: a 32-bit Targa whose header counts no alpha bits
// (its fourth byte alpha) or whose extension area says that byte is none, a
// Targa's runs going on from row to row, a BMP of the fifth version's header,
// BMP runs that leave pixels out, and BMP runs ending exactly at their row's
// end or passing it, the last row's too (cut there, and said so once for
// each file however often it is decoded). Of other sizes, a photo of
// 1600 x 1000 lacking its last 60 bytes, part of its last row of blocks, as
// djpeg reads it (said so once), and a BMP of one pixel whose row runs on
// past 2^31 pixels (cut to its pixel).
TEST_F(PictureFilesTest, EveryKindExportsAndPrintsAsAnIndependentDecoderReadsIt) {
    const Picture table[] = {
        {"rgb16-transparent.png"},
        {"rgb8-transparent.png"},
        {"grey16-transparent.png"},
        {"grey2.png"},
        {"palette4-transparent.png"},
        {"rgba16.png"},
        {"rgb16-planar.tif"},
        {"rgba16-planar.tif"},
        {"rgb8-planar.tif"},
        {"grey-alpha8.tif"},
        {"grey-alpha16.tif"},
        {"palette8.tif"},
        {"colour24-id.tga"},
        {"colour32-runs-top.tga"},
        {"colour16.tga"},
        {"mapped.tga"},
        {"mapped-runs.tga"},
        {"grey.tga"},
        {"grey-runs-top.tga"},
        {"v3-alpha.bmp"},
        {"alpha-masks.bmp", Reference::ImageMagickTwin, "twin-alpha-masks.bmp"},
        {"v2-565.bmp", Reference::ImageMagickTwin, "twin-v2-565.bmp"},
        {"palette2.bmp", Reference::ImageMagickTwin, "twin-palette2.bmp"},
        {"core24.bmp"},
        {"cmyk.jpg", Reference::Jpgicc},
        {"cmyk-no-profile.jpg"},
        // BigTIFF, which libtiff reads as it reads TIFF.
        {"bigtiff.tif"},
        // Read through the formats' own libraries: most of a picture transparent by its
        // colour, tiles smaller than a kilobyte and tiles whose byte counts claim more than
        // they hold, CIELab samples, planes of grey and alpha, and a CMYK JPEG
        // whose profile is damaged, converted as one without a profile.
        {"rgb16-transparent-half.png"},
        {"grey8-tiled.tif"},
        {"grey8-tiled-loose.tif"},
        {"grey16-tiled-loose.tif"},
        {"grey1-tiled-loose.tif"},
        {"rgb8-tiled-loose.tif"},
        {"lab8.tif"},
        {"lab16.tif"},
        {"grey-alpha8-planar.tif", Reference::ImageMagickTwin, "grey-alpha8.tif"},
        {"cmyk-cut-profile.jpg"},
        // JPEGs whose files end before their end marker, every row of their scans in them.
        {"no-end-marker.jpg", Reference::Djpeg},
        {"no-end-marker-progressive.jpg", Reference::Djpeg},
        // An animation cut in a later frame, as its first frame.
        {"animated-cut.gif", Reference::ImageMagickTwin, "animated.gif"},
        {"interlaced.gif"},
        {"transparent.gif"},
        // A WebP whose last chunk, of odd length, lacks its pad byte.
        {"exif-unpadded.webp"},
    };
    // Pictures of other sizes, exported only: a camera's YCbCr TIFF of two
    // bytes a pixel, and JPEGs a pixel high and wide.
    const Picture others[] = {
        {"camera-ycbcr.tif", Reference::Tiff2rgba},
        {"wide.jpg"},
        {"tall.jpg"},
        // Two pixels turned a quarter either way by their EXIF orientation.
        {"oriented6.jpg"},
        {"oriented8.jpg"},
        {"cut-60.jpg", Reference::Djpeg},
        {"runs-past-2-31.bmp"},
    };
    const Picture ownReaders[] = {
        {"alpha-unsaid32.tga"},
        {"alpha-ignored32.tga", Reference::ImageMagickTwin, "twin-alpha-ignored32.tga"},
        {"runs-across-rows.tga"},
        {"v5-alpha.bmp"},
        {"runs-to-row-end.bmp"},
        {"runs-with-gaps.bmp"},
        {"runs-past-row-by-one.bmp"},
        {"runs-past-last-by-one.bmp"},
        {"runs-past-every-row.bmp"},
    };
    QList<const Picture*> all;
    for (const Picture& picture : table)
        all.append(&picture);
    for (const Picture& picture : ownReaders)
        all.append(&picture);
    for (const Picture& picture : others)
        all.append(&picture);
    QStringList names;
    QStringList twins;
    for (const Picture* picture : all) {
        names.append(str(picture->name));
        if (picture->twin)
            twins.append(str(picture->twin));
    }
    ASSERT_TRUE(writePictureFiles(home(str("pictures")), names));
    ASSERT_TRUE(writePictureFiles(home(str("twins")), twins));
    for (const QString& name : names)
        EXPECT_EQ(addPhoto(home(str("pictures/") + name)).toStdString(), "") << name.toStdString();
    // The photos that joined, by path, in the catalog's order, which is the pages'.
    const QList<int> serials = entries();
    QStringList joined;
    for (const int serial : serials)
        joined.append(entryProperty(serial, "Path").toString());

    // One photo a page, the page the whole photo.
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str("WholePage")}})
                  .toStdString(),
              "");
    setLayoutProperty("LayoutArrangement", 0.0);
    const QString printed = home(str("printed"));
    ASSERT_TRUE(QDir().mkpath(printed));
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
                   {{str("Path"), printed}, {str("Format"), str("PNG")}, {str("Resolution"), 72.0}})
                  .toStdString(),
              "");
    const QStringList pages = inNumberOrder(printed);
    ASSERT_EQ(pages.size(), serials.size());

    // Each joined picture exported, then it, its page and its reference read at once.
    const QString exported = home(str("exported"));
    ASSERT_TRUE(QDir().mkpath(exported));
    QList<std::pair<const Picture*, qsizetype>> compared;
    QStringList read;
    for (const Picture* picture : all) {
        const QString path = home(str("pictures/") + str(picture->name));
        const qsizetype i = joined.indexOf(path);
        if (i < 0) {
            ADD_FAILURE() << picture->name << " is not in the catalog";
            continue;
        }
        if (const QString error = exportPhoto(serials[i], exported); !error.isEmpty()) {
            ADD_FAILURE() << picture->name << " is not exported: " << error.toStdString();
            continue;
        }
        compared.append({picture, i});
        read << referenceFile(picture->reference, path,
                              picture->twin ? home(str("twins/") + str(picture->twin)) : QString())
             << QDir(exported).filePath(QFileInfo(path).completeBaseName() + str(".png"))
             << pages[i];
    }
    const QList<QImage> pictures = imageMagickPictures(read);
    for (qsizetype n = 0; n < compared.size(); ++n) {
        const Picture& picture = *compared[n].first;
        SCOPED_TRACE(picture.name);
        const QImage& expected = pictures[3 * n];
        const QImage& photo = pictures[3 * n + 1];
        const QImage& page = pictures[3 * n + 2];
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(photo.size(), expected.size());
        // The printed page is the photo less its one-pixel edge.
        const bool onItsPage = expected.size() == kPage;
        const QImage pageExpected =
            onItsPage ? expected.copy(1, 1, kPage.width() - 2, kPage.height() - 2) : QImage();
        if (onItsPage) {
            ASSERT_EQ(page.size(), pageExpected.size());
        }
        if (picture.reference == Reference::Jpgicc) {
            EXPECT_LE(meanDeltaE(photo, expected), 2.0) << "exported";
            EXPECT_LE(meanDeltaE(page, pageExpected), 2.0) << "printed";
        } else {
            EXPECT_LE(rmse(photo, expected), 0.02) << "exported";
            if (onItsPage) {
                EXPECT_LE(rmse(page, pageExpected), 0.02) << "printed";
            }
        }
    }
    EXPECT_FALSE(log().contains(str("picture not decoded"))) << log().toStdString();
    EXPECT_TRUE(log().contains(home(str("pictures/cmyk-cut-profile.jpg: its colour profile is "
                                        "left out: it holds "))))
        << log().toStdString();
    // Each file's damage read past is said once, and only of those files.
    const QStringList readPast =
        log().split(QLatin1Char('\n')).filter(str(": picture read past damage: "));
    const std::pair<const char*, const char*> damaged[] = {
        {"runs-past-row-by-one.bmp", "a run passes the end of its row"},
        {"runs-past-last-by-one.bmp", "a run passes the end of its row"},
        {"runs-past-every-row.bmp", "a run passes the end of its row"},
        {"runs-past-2-31.bmp", "a run passes the end of its row"},
        {"cut-60.jpg", "its file ends inside its last row of blocks"},
    };
    for (const auto& [name, what] : damaged) {
        const QString said =
            home(str("pictures/") + str(name)) + str(": picture read past damage: ") + str(what);
        EXPECT_EQ(readPast.filter(said).size(), 1) << name << ":\n" << log().toStdString();
    }
    EXPECT_EQ(readPast.size(), qsizetype(std::size(damaged))) << log().toStdString();
}

// Pictures that no decoder here reads are refused as they are added, the call
// answering why, and each logs one line that names its file and why: none
// joins only to show nothing, whether its kind is told by its header (JPEG's
// processes and sample precisions, TIFF's samples as libtiff tells them, BMP's
// and Targa's kinds) or by its first bytes, named as it is or otherwise.
TEST_F(PictureFilesTest, PicturesNotReadAreRefusedAtTheDoorSayingWhy) {
    const QString folder = home(str("pictures"));
    ASSERT_TRUE(writeRefusedPictures(folder));
    for (const RefusedPicture& picture : kRefusedPictures) {
        SCOPED_TRACE(picture.name);
        const QString path = QDir(folder).filePath(str(picture.name));
        const QString error = addPhoto(path);
        EXPECT_TRUE(error.contains(path) && error.contains(str(picture.reason)))
            << error.toStdString();
    }
    EXPECT_EQ(entries(), QList<int>());
    const QStringList lines = log().split(QLatin1Char('\n'));
    for (const RefusedPicture& picture : kRefusedPictures) {
        const QString path = QDir(folder).filePath(str(picture.name));
        const QStringList named = lines.filter(path + QLatin1Char(':'));
        EXPECT_EQ(named.size(), 1) << picture.name << ":\n" << named.join('\n').toStdString();
        EXPECT_TRUE(named.join(QString()).contains(str(picture.reason)))
            << named.join('\n').toStdString();
    }
}

// Pictures our own readers find damaged only as they decode them (a move of
// a BMP's runs past the picture's edge, a Targa's runs past its last pixel,
// colour indexes outside the palette, map or colour table, GIF codes past
// their table or ending before the frame's last pixel), and JPEGs whose files
// end inside their scan (progressive three bytes short, or where the last row
// of blocks begins) never crash the program. Added over the bus, each is
// refused by the first read of its picture, its header being sound: the call
// answers why, as the log gives it. One that joined whole and is damaged
// afterwards stays, and no export or print of it answers success; the log
// names it with why.
TEST_F(PictureFilesTest, DamagedRunsAndIndexesNeverCrashNorExportAsRead) {
    const struct {
        const char* name;
        const char* why;
        // A sound picture of its format, which it replaces once joined.
        const char* sound;
    } damaged[] = {
        {"runs-move-past-edge.bmp", "a move in its runs passes the picture's edge", "core24.bmp"},
        {"index-outside-palette.bmp", "a colour index lies outside its palette", "core24.bmp"},
        {"runs-past-end.tga", "its runs go on past its last pixel", "grey.tga"},
        {"index-outside-map.tga", "a colour index lies outside its colour map", "grey.tga"},
        {"codes-past-table.gif", "an LZW code lies past its table", "interlaced.gif"},
        {"index-outside-table.gif", "a colour index lies outside its colour table",
         "interlaced.gif"},
        {"codes-end-early.gif", "its frame's codes end before its last pixel", "interlaced.gif"},
        {"cut-at-last-row.jpg", "its file ends inside its picture", "photo.jpg"},
        {"cut-near-end-progressive.jpg", "its file ends inside its picture", "photo.jpg"},
    };
    const QString folder = home(str("damaged"));
    QStringList names{str("core24.bmp"), str("grey.tga"), str("interlaced.gif"), str("photo.jpg")};
    for (const auto& picture : damaged)
        names.append(str(picture.name));
    ASSERT_TRUE(writePictureFiles(folder, names));
    const auto path = [](const QString& in, const char* name) {
        return QDir(in).filePath(str(name));
    };
    const auto logged = [&](const QString& file, const char* why) {
        return log().contains(file + str(": picture not decoded: ") + str(why));
    };
    for (const auto& picture : damaged) {
        SCOPED_TRACE(picture.name);
        const QString file = path(folder, picture.name);
        const QString error = addPhoto(file);
        EXPECT_TRUE(error.contains(file) && error.contains(str(picture.why)))
            << error.toStdString();
        EXPECT_TRUE(logged(file, picture.why)) << log().toStdString();
    }
    EXPECT_EQ(entries(), QList<int>());

    const QString joined = home(str("joined"));
    ASSERT_TRUE(QDir().mkpath(joined));
    for (const auto& picture : damaged) {
        ASSERT_TRUE(QFile::copy(path(folder, picture.sound), path(joined, picture.name)));
        ASSERT_EQ(addPhoto(path(joined, picture.name)).toStdString(), "") << picture.name;
    }
    for (const auto& picture : damaged) {
        QFile from(path(folder, picture.name));
        QFile to(path(joined, picture.name));
        ASSERT_TRUE(from.open(QIODevice::ReadOnly) &&
                    to.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = from.readAll();
        ASSERT_EQ(to.write(bytes), bytes.size());
    }
    // Whatever joined is exported and printed, or is gone by then.
    ASSERT_TRUE(QDir().mkpath(home(str("exported"))));
    for (const int serial : entries()) {
        const QString file = entryProperty(serial, "Path").toString();
        const QString error = exportPhoto(serial, home(str("exported")));
        EXPECT_FALSE(error.isEmpty()) << file.toStdString() << " exported as read";
    }
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str("WholePage")}})
                  .toStdString(),
              "");
    ASSERT_TRUE(QDir().mkpath(home(str("printed"))));
    call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
         {{str("Path"), home(str("printed"))},
          {str("Format"), str("PNG")},
          {str("Resolution"), 72.0}});
    for (const auto& picture : damaged) {
        SCOPED_TRACE(picture.name);
        EXPECT_EVENTUALLY(logged(path(joined, picture.name), picture.why)) << log().toStdString();
    }
    EXPECT_EQ(lumisk.state(), QProcess::Running) << log().toStdString();
    EXPECT_TRUE(frontCatalogEntries(client).has_value());
}

// Pictures damaged after a sound header, each added over the bus behind a
// sound photo that the layout panel keeps showing, then exported and printed
// to disk, its page after the sound photo's. Each case names its one outcome:
// refused at the door or by the first read of its picture, the call saying
// why as the log gives it, the log naming the file once; or it joins and
// stays (its thumbnail, embedded, reads), its export and its print answer an
// error naming it with why and write nothing of it, the print writing the
// sound photo's page alone, and the log names the file with why in one line,
// as the picture is read once however often it is asked for; or its decoder
// reads it after all (the damage passed over) and it is written showing its
// pixels on a page of its own. None crashes lumisk.
TEST_F(PictureFilesTest, DamagedPicturesAreRefusedOrToldButNeverAnsweredAsDone) {
    enum class Outcome {
        RefusedAtTheDoor,
        RefusedAtItsFirstRead,
        StaysLeftOutSayingWhy,
        ReadAfterAll
    };
    const struct {
        const char* name;
        Outcome outcome;
    } damaged[] = {
        {"crc.png", Outcome::RefusedAtItsFirstRead},
        {"damaged-data.png", Outcome::RefusedAtItsFirstRead},
        {"cut.jpg", Outcome::RefusedAtItsFirstRead},
        {"garbage-strip.tif", Outcome::RefusedAtItsFirstRead},
        {"index-outside-palette.bmp", Outcome::RefusedAtItsFirstRead},
        {"unread-frame-with-thumbnail.jpg", Outcome::StaysLeftOutSayingWhy},
    };
    QStringList names{str("core24.bmp")};
    for (const auto& picture : damaged)
        names.append(str(picture.name));
    const QString folder = home(str("damaged"));
    ASSERT_TRUE(writePictureFiles(folder, names));
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str("WholePage")}})
                  .toStdString(),
              "");
    setLayoutProperty("LayoutArrangement", 0.0);
    // The first page, which the layout panel shows: the window reads no other photo.
    ASSERT_EQ(addPhoto(QDir(folder).filePath(names.first())).toStdString(), "");
    // A file ImageMagick reads as one colour or not at all shows nothing.
    const auto blank = [](const QString& file) { return identify(file, str("%k")).toInt() < 2; };
    QList<int> joined;
    for (const auto& picture : damaged) {
        const QString name = str(picture.name);
        SCOPED_TRACE(picture.name);
        const QString path = QDir(folder).filePath(name);
        const auto namedWithWhy = [&](const QString& error) {
            return error.contains(path) && error.contains(str(": "));
        };
        const QString refused = addPhoto(path);
        if (picture.outcome == Outcome::RefusedAtTheDoor ||
            picture.outcome == Outcome::RefusedAtItsFirstRead) {
            const QStringList lines =
                log().split(QLatin1Char('\n')).filter(path + QLatin1Char(':'));
            ASSERT_EQ(lines.size(), 1) << log().toStdString();
            EXPECT_TRUE(refused.contains(path) &&
                        refused.contains(lines.first().section(str(": picture not decoded: "), 1)))
                << refused.toStdString();
            EXPECT_EQ(entries().size(), joined.size() + 1);
            continue;
        }
        ASSERT_EQ(refused.toStdString(), "");
        const QList<int> listed = entries();
        ASSERT_EQ(listed.size(), joined.size() + 2);
        const int serial = listed.last();
        joined.append(serial);

        const QString exported = home(str("exported/") + name);
        const QString printed = home(str("printed/") + name);
        ASSERT_TRUE(QDir().mkpath(exported) && QDir().mkpath(printed));
        const QString exportError = exportPhoto(serial, exported);
        const QStringList exportedFiles = QDir(exported).entryList(QDir::Files);
        const QString printError =
            call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
                 {{str("Path"), printed}, {str("Format"), str("PNG")}, {str("Resolution"), 72.0}});
        const QStringList pages = inNumberOrder(printed);
        for (const QString& page : pages)
            EXPECT_FALSE(blank(page)) << page.toStdString();
        if (picture.outcome == Outcome::ReadAfterAll) {
            EXPECT_EQ(exportError.toStdString(), "");
            ASSERT_EQ(exportedFiles.size(), 1);
            EXPECT_FALSE(blank(QDir(exported).filePath(exportedFiles.first())));
            EXPECT_EQ(printError.toStdString(), "");
            EXPECT_EQ(pages.size(), 2);
        } else {
            EXPECT_TRUE(namedWithWhy(exportError)) << exportError.toStdString();
            EXPECT_EQ(exportedFiles, QStringList());
            EXPECT_TRUE(namedWithWhy(printError)) << printError.toStdString();
            EXPECT_EQ(pages.size(), 1);
            const QStringList lines = log().split(QLatin1Char('\n')).filter(path + str(": "));
            EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.filter(str("picture not decoded")).size(), 1)
                << lines.join('\n').toStdString();
        }
        // The next print is of the sound photo and the next photo.
        setEntryProperty(serial, "Marked", false);
    }
    // Every photo that joined is still there.
    const QList<int> listed = entries();
    for (const int serial : std::as_const(joined))
        EXPECT_TRUE(listed.contains(serial)) << serial;
    EXPECT_TRUE(
        log().split(QLatin1Char('\n')).filter(str("Couldn't retrieve image for")).isEmpty());
    ASSERT_EQ(lumisk.state(), QProcess::Running) << log().toStdString();
    EXPECT_FALSE(frontCatalogPath(client).isEmpty());
}

// A GIF whose first frame is smaller than its canvas, exported three times,
// each time after other photos, stands at its place on the canvas every
// time, the rest of the canvas transparent (white once on white), as
// ImageMagick flattens it: ImageMagick's frames at (50, 60) and at (0, 0),
// in the GIF's background colour, and one pixel in its frame's own colour
// table on a screen whose background is a colour of the global one (which
// Qt's reader took from the frame's table before it was read, whatever the
// memory held). Printed after the others, their pages show the frame alone
// on white.
TEST_F(PictureFilesTest, AGifFrameSmallerThanItsCanvasStandsAtItsPlaceEveryTime) {
    const struct {
        const char* name;
        QRect frame;
        QRgb colour;
    } gifs[] = {
        {"small-frame.gif", QRect(50, 60, 2, 2), qRgb(255, 0, 0)},
        {"small-frame-corner.gif", QRect(0, 0, 2, 2), qRgb(255, 0, 0)},
        {"pixel-local-table.gif", QRect(30, 40, 1, 1), qRgb(200, 30, 30)},
    };
    const QStringList others{str("core24.bmp"),      str("photo.jpg"), str("colour24-id.tga"),
                             str("rgb8-planar.tif"), str("lab8.tif"),  str("mapped.tga")};
    QStringList names = others;
    for (const auto& gif : gifs)
        names.append(str(gif.name));
    const QString folder = home(str("pictures"));
    ASSERT_TRUE(writePictureFiles(folder, names));
    for (const QString& name : std::as_const(names))
        ASSERT_EQ(addPhoto(QDir(folder).filePath(name)).toStdString(), "") << name.toStdString();
    const QList<int> serials = entries();
    ASSERT_EQ(serials.size(), names.size());

    QStringList exported;
    for (int round = 0; round < 3; ++round) {
        const QString into = home(str("exported/") + QString::number(round));
        ASSERT_TRUE(QDir().mkpath(into));
        for (qsizetype i = 0; i < serials.size(); ++i)
            ASSERT_EQ(exportPhoto(serials[i], into).toStdString(), "") << names[i].toStdString();
        for (const auto& gif : gifs)
            exported.append(
                QDir(into).filePath(QFileInfo(str(gif.name)).completeBaseName() + str(".png")));
    }
    const QList<QImage> pictures = imageMagickPictures(exported);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (qsizetype n = 0; n < pictures.size(); ++n) {
        const auto& gif = gifs[n % std::size(gifs)];
        SCOPED_TRACE(exported[n].toStdString());
        const QImage& picture = pictures[n];
        ASSERT_EQ(picture.size(), QSize(120, 124));
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                wrong += !near(picture.pixel(x, y),
                               gif.frame.contains(x, y) ? gif.colour : qRgb(255, 255, 255));
        EXPECT_EQ(wrong, 0);
        if (n >= qsizetype(std::size(gifs))) {
            EXPECT_SAME_PICTURE(picture, pictures[n - qsizetype(std::size(gifs))]);
        }
    }

    // Printed after the others, one a page made smaller: each page white but
    // for the frame, which blends into it, and nothing of the pages before.
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str("WholePage")}})
                  .toStdString(),
              "");
    setLayoutProperty("LayoutArrangement", 0.0);
    const QString printed = home(str("printed"));
    ASSERT_TRUE(QDir().mkpath(printed));
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
                   {{str("Path"), printed}, {str("Format"), str("PNG")}, {str("Resolution"), 72.0}})
                  .toStdString(),
              "");
    const QStringList pages = inNumberOrder(printed);
    ASSERT_EQ(pages.size(), serials.size());
    const QList<QImage> printedGifs = imageMagickPictures(pages.mid(others.size()));
    for (qsizetype n = 0; n < printedGifs.size(); ++n) {
        const auto& gif = gifs[n];
        SCOPED_TRACE(gif.name);
        const QImage& page = printedGifs[n];
        ASSERT_FALSE(page.isNull());
        // How far each pixel lies from white towards the frame's colour, and
        // pixels off that line.
        const int channels[] = {qRed(gif.colour), qGreen(gif.colour), qBlue(gif.colour)};
        const int deepest =
            int(std::min_element(std::begin(channels), std::end(channels)) - std::begin(channels));
        int stray = 0;
        int deep = 0;
        double most = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb pixel = page.pixel(x, y);
                const int got[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
                const double t = (255.0 - got[deepest]) / (255 - channels[deepest]);
                for (int c = 0; c < 3; ++c)
                    stray += std::abs(got[c] - (255 - t * (255 - channels[c]))) > 8;
                deep += t > 0.5;
                most = std::max(most, t);
            }
        EXPECT_EQ(stray, 0);
        // The frame covers a pixel of the page at most, blended; one of two
        // pixels shows, but in the corner, which lies in the page's edge.
        EXPECT_LE(deep, 4);
        if (gif.frame.width() > 1 && gif.frame.topLeft() != QPoint(0, 0)) {
            EXPECT_GT(most, 0.1);
        }
    }
    EXPECT_FALSE(log().contains(str("picture not decoded"))) << log().toStdString();
}

// A photo added over the bus is judged on the main thread by its header: of
// BMPs, Targas, TIFFs, PNGs and WebPs of megabytes, lumisk's main thread reads
// no more than a few kilobytes each, while the first read of its picture, on
// another thread, reads it whole; the call is answered after that, and the
// photo joins at its size.
TEST_F(PictureFilesTest, TheMainThreadReadsAPhotosHeaderAndAnotherThreadItsPixels) {
    const QSize size(2400, 1800);
    const struct {
        const char* name;
        bool (*write)(const QString& path, QSize size);
    } files[] = {
        {"stored.bmp", writeBmp},
        {"stored.tga", writeStoredTarga},
        {"stored.tif", writeStoredTiff},
        {"grain.png", [](const QString& path, QSize size) { return writePng(path, size); }},
        {"grain.webp", [](const QString& path, QSize size) { return writeWebp(path, size, 100); }},
    };
    const QString folder = home(str("large"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The window has set out its views for a first photo before.
    const QString first = QDir(folder).filePath(str("first.bmp"));
    ASSERT_TRUE(writeBmp(first, kPage));
    ASSERT_EQ(addPhoto(first).toStdString(), "");
    // What lumisk has read, and its main thread, whose id is the process's.
    const QString process = str("/proc/%1/io").arg(lumisk.processId());
    const QString mainThread = str("/proc/%1/task/%1/io").arg(lumisk.processId());
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = QDir(folder).filePath(str(file.name));
        ASSERT_TRUE(file.write(path, size));
        const qint64 fileBytes = QFileInfo(path).size();
        ASSERT_GT(fileBytes, qint64(2) << 20);
        const qint64 mainBefore = OddFiles::bytesReadSoFar(mainThread);
        const qint64 allBefore = OddFiles::bytesReadSoFar(process);
        ASSERT_GE(mainBefore, 0);
        ASSERT_EQ(addPhoto(path).toStdString(), "");
        EXPECT_LT(OddFiles::bytesReadSoFar(mainThread) - mainBefore, 256 * 1024)
            << "of " << fileBytes;
        EXPECT_GE(OddFiles::bytesReadSoFar(process) - allBefore, fileBytes);
        const QList<int> listed = entries();
        ASSERT_FALSE(listed.isEmpty());
        EXPECT_EQ(entryProperty(listed.last(), "Dimensions").toString(), str("{2400, 1800}"));
    }
}

// A photo that joined and was turned, whose file is then cut short as a copy
// still being written leaves it, stays in the catalog: a print to disk
// meanwhile leaves it out, naming it with why, and the log says why once. Once
// its file is whole it prints turned, as ImageMagick turns it.
TEST_F(PictureFilesTest, APhotoCutAfterItJoinedAndWasTurnedStaysAndPrintsTurnedOnceWhole) {
    const QString folder = home(str("cut"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(str("turned.png"));
    // Four colours, one a quadrant: a turn the wrong way shows.
    QImage picture(kPage.height(), kPage.width(), QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 160, 40), qRgb(30, 40, 200),
                            qRgb(230, 200, 20)};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             colours[(y * 2 / picture.height()) * 2 + x * 2 / picture.width()]);
    ASSERT_TRUE(picture.save(path, "PNG"));
    ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str("WholePage")}})
                  .toStdString(),
              "");
    setLayoutProperty("LayoutArrangement", 0.0);
    ASSERT_EQ(addPhoto(path).toStdString(), "");
    const int serial = entries().value(0, -1);
    ASSERT_GE(serial, 0);
    setEntryProperty(serial, "Rotation", 90);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();
    const auto printToDisk = [&](const char* into) {
        const QString printed = home(str(into));
        EXPECT_TRUE(QDir().mkpath(printed));
        return std::pair{
            call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
                 {{str("Path"), printed}, {str("Format"), str("PNG")}, {str("Resolution"), 72.0}}),
            inNumberOrder(printed)};
    };
    const auto [leftOut, none] = printToDisk("meanwhile");
    EXPECT_TRUE(leftOut.contains(path)) << leftOut.toStdString();
    EXPECT_EQ(none, QStringList());
    EXPECT_EQ(entries(), QList<int>{serial});
    EXPECT_EQ(entryProperty(serial, "Rotation").toInt(), 90);
    EXPECT_EQ(log().split(QLatin1Char('\n')).filter(path + str(": ")).size(), 1)
        << log().toStdString();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(whole), whole.size());
    file.close();
    const auto [error, pages] = printToDisk("whole");
    EXPECT_EQ(error.toStdString(), "");
    ASSERT_EQ(pages.size(), 1);
    const QString turned = made("convert", {str("-rotate"), str("90")}, path, ".turned.png");
    const QList<QImage> read = imageMagickPictures({turned, pages.first()});
    ASSERT_EQ(read[0].size(), kPage);
    const QImage expected = read[0].copy(1, 1, kPage.width() - 2, kPage.height() - 2);
    ASSERT_EQ(read[1].size(), expected.size());
    EXPECT_LE(rmse(read[1], expected), 0.02);
}

// A JPEG is told by its contents whatever its name (.jpg, .jfif as browsers
// save them, .jpe, none, even .png), and so is a WebP photo: each joins the
// catalog from a script, from a second start's command line and from a
// folder on it.
TEST_F(PictureFilesTest, APhotoOfAnyNameJoinsByScriptCommandLineAndFolder) {
    const QString folder = home(str("names"));
    ASSERT_TRUE(writePictureFiles(folder, {str("photo.jpg"), str("photo.webp")}));
    const QString jpeg = QDir(folder).filePath(str("photo.jpg"));
    QStringList files{jpeg, QDir(folder).filePath(str("photo.webp"))};
    for (const char* name : {"photo.jfif", "photo.jpe", "photo", "photo-named.png"}) {
        files.append(QDir(folder).filePath(str(name)));
        ASSERT_TRUE(QFile::copy(jpeg, files.last()));
    }
    const auto paths = [this](qsizetype from) {
        QStringList joined;
        const QList<int> serials = entries();
        for (qsizetype i = from; i < serials.size(); ++i)
            joined.append(entryProperty(serials[i], "Path").toString());
        std::sort(joined.begin(), joined.end());
        return joined;
    };
    QStringList sorted = files;
    std::sort(sorted.begin(), sorted.end());

    for (const QString& file : files)
        EXPECT_EQ(addPhoto(file).toStdString(), "") << file.toStdString();
    EXPECT_EQ(paths(0), sorted) << "by script";

    for (const QStringList& arguments : {files, QStringList{folder}}) {
        const qsizetype before = entries().size();
        QProcess second;
        start(second, arguments);
        ASSERT_TRUE(waitForEnd(second));
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
        ASSERT_TRUE(frontCatalogHas(client, before + files.size()))
            << arguments.join(' ').toStdString();
        EXPECT_EQ(paths(before), sorted) << arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(log().contains(str("picture not decoded"))) << log().toStdString();
}

} // namespace
