#include "platform/imaging/PictureReader.h"

#include "platform/graphics/Image.h"
#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/imaging/TiffDirectory.h"
#include "support/HostilePictures.h"
#include "support/ImageReadBack.h"
#include "support/LargestAllocation.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/PictureFiles.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace HostilePictures;

// Four colours, one a quadrant, so that a picture read upside down or
// mirrored shows; with `grain`, each pixel off by up to that much, as a
// photo's are.
QImage quadrants(int width, int height, int grain = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 11;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb colour = y < height / 2
                                    ? (x < width / 2 ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                                    : (x < width / 2 ? qRgb(30, 40, 210) : qRgb(240, 220, 30));
            seed = seed * 1664525u + 1013904223u;
            const int off = grain ? int(seed >> 24) % (2 * grain + 1) - grain : 0;
            line[x] = qRgb(std::clamp(qRed(colour) + off, 0, 255),
                           std::clamp(qGreen(colour) + off, 0, 255),
                           std::clamp(qBlue(colour) + off, 0, 255));
        }
    }
    return image;
}

// The test's files are made without Qt's writers, which load every image
// plugin there is: this program checks that refused formats load none.

// A binary PPM, written by hand.
QByteArray ppm(const QImage& image) {
    const QByteArray header =
        QStringLiteral("P6\n%1 %2\n255\n").arg(image.width()).arg(image.height()).toLatin1();
    QByteArray bytes(header.size() + qsizetype(image.width()) * image.height() * 3,
                     Qt::Uninitialized);
    char* at = std::copy(header.begin(), header.end(), bytes.data());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        at = std::copy_n(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3, at);
    return bytes;
}

// Where each of an interlaced PNG's seven passes starts across and down, and
// its steps.
struct Pass {
    int x, y, across, down;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// A PNG of 8-bit RGB rows, written by hand: its data compressed at zlib's
// `level` in image data chunks of at most `chunkBytes`, and its colour space,
// when it has one, as an ICC profile. Interlaced, the rows of each pass, of
// its own pixels, come one pass after another.
QByteArray png(const QImage& image, int level = 1, qsizetype chunkBytes = 1 << 30,
               bool interlaced = false) {
    QByteArray rows;
    for (const Pass& pass : interlaced ? std::vector<Pass>(std::begin(kAdam7), std::end(kAdam7))
                                       : std::vector<Pass>{{0, 0, 1, 1}}) {
        for (int y = pass.y; y < image.height() && pass.x < image.width(); y += pass.down) {
            rows += '\0';
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = pass.x; x < image.width(); x += pass.across) {
                rows += char(qRed(line[x]));
                rows += char(qGreen(line[x]));
                rows += char(qBlue(line[x]));
            }
        }
    }
    const QByteArray header = bigEndian32(quint32(image.width())) +
                              bigEndian32(quint32(image.height())) + QByteArray("\x08\x02\0\0", 4) +
                              char(interlaced ? 1 : 0);
    QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
    if (image.colorSpace().isValid())
        bytes += pngChunk("iCCP", QByteArray("profile\0\0", 9) +
                                      qCompress(image.colorSpace().iccProfile()).mid(4));
    const QByteArray data = qCompress(rows, level).mid(4);
    for (qsizetype at = 0; at < data.size(); at += chunkBytes)
        bytes += pngChunk("IDAT", data.mid(at, chunkBytes));
    return bytes + pngChunk("IEND", {});
}

// What a tool makes of the picture: `command` takes the PPM's path and the
// path to write, or writes to its output when it names none.
QByteArray made(const QImage& image, const QString& program, const QStringList& arguments,
                const char* extension) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from.ppm"));
    const QString to = dir.filePath(QStringLiteral("to.") + QString::fromLatin1(extension));
    QFile source(from);
    if (!source.open(QIODevice::WriteOnly) || source.write(ppm(image)) < 0)
        return {};
    source.close();
    const ToolRun run = runTool(program, QStringList(arguments)
                                             .replaceInStrings(QStringLiteral("%in"), from)
                                             .replaceInStrings(QStringLiteral("%out"), to));
    EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.errors.toStdString();
    if (!arguments.contains(QStringLiteral("%out")))
        return run.output;
    QFile file(to);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray converted(const QImage& image, const char* extension) {
    return made(image, QStringLiteral("convert"), {QStringLiteral("%in"), QStringLiteral("%out")},
                extension);
}

// The pixels of the binary PPM a tool writes to its output, as RGB32 (read
// here: Qt's readers would load every image plugin); null when it writes
// none whole. Its exit code is not asked: djpeg answers 2 for a warning.
QImage toolPixels(const QString& program, const QStringList& arguments) {
    const ToolRun run = runTool(program, arguments);
    if (run.exitCode < 0)
        return {};
    const QByteArray& out = run.output;
    // "P6", width, height, 255, one blank, samples.
    const QList<QByteArray> fields = out.left(32).simplified().split(' ');
    if (fields.size() < 4 || fields[0] != "P6")
        return {};
    const QSize size(fields[1].toInt(), fields[2].toInt());
    const qsizetype samples = qsizetype(size.width()) * size.height() * 3;
    if (size.isEmpty() || out.size() < samples)
        return {};
    const auto* from = reinterpret_cast<const uchar*>(out.constData() + out.size() - samples);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x, from += 3)
            image.setPixel(x, y, qRgb(from[0], from[1], from[2]));
    return image;
}

QByteArray jpeg(const QImage& image, const char* coding = "-optimize") {
    return made(image, QStringLiteral("cjpeg"),
                {QStringLiteral("-quality"), QStringLiteral("90"), QString::fromLatin1(coding),
                 QStringLiteral("%in")},
                "jpg");
}

// An uncompressed TrueVision 2.0 file, the kind Qt's reader reads, rows
// bottom first as the format stores them.
QByteArray targa(const QImage& image) {
    QByteArray bytes = QByteArray("\0\0\x02", 3) + QByteArray(9, '\0') +
                       littleEndian16(quint16(image.width())) +
                       littleEndian16(quint16(image.height())) + QByteArray("\x18\0", 2);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            bytes += char(qBlue(pixel));
            bytes += char(qGreen(pixel));
            bytes += char(qRed(pixel));
        }
    return bytes + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

void expectQuadrants(const QImage& image, const char* what) {
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(near(image.pixel(w / 4, h / 4), qRgb(220, 30, 30))) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, h / 4), qRgb(30, 200, 40))) << what;
    EXPECT_TRUE(near(image.pixel(w / 4, 3 * h / 4), qRgb(30, 40, 210))) << what;
    EXPECT_TRUE(near(image.pixel(3 * w / 4, 3 * h / 4), qRgb(240, 220, 30))) << what;
}

// An A4 page of text in DejaVu Sans 11 pt, as a scanner sees it at `dpi`:
// lines of words from the top margin down, `lines` of them, in greys or, as a
// scanner's text setting makes it, in black and white.
QImage textPage(int dpi, int lines, bool blackAndWhite = false) {
    QImage page(dpi * 210 * 10 / 254, dpi * 297 * 10 / 254, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleStrategy(blackAndWhite ? QFont::NoAntialias : QFont::PreferAntialias);
    font.setPixelSize(11 * dpi / 72);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString words = QStringLiteral("The minutes of the meeting of the harbour board, held "
                                         "on the fourth of May: present were the chair, ");
    const int margin = dpi;
    for (int line = 0; line < lines; ++line)
        painter.drawText(margin, margin + line * 16 * dpi / 72, words);
    return page;
}

// A sky: blue at the top paling to the horizon, a whole colour a row.
QImage sky(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int t = y * 255 / (height - 1);
        picture.scanLine(y);
        std::fill_n(
            reinterpret_cast<QRgb*>(picture.scanLine(y)), width,
            qRgb(74 + t * (232 - 74) / 255, 144 + t * (244 - 144) / 255, 217 + t * 38 / 255));
    }
    return picture;
}

// A desktop with one window, as a screenshot holds it.
QImage screenshot(int width, int height) {
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(QColor(0x30, 0x5a, 0x80));
    QPainter painter(&screen);
    painter.fillRect(0, height - 40, width, 40, QColor(0x20, 0x20, 0x24));
    const QRect window(width / 6, height / 8, width / 3, height / 3);
    painter.fillRect(window, Qt::white);
    painter.fillRect(window.left(), window.top(), window.width(), 30, QColor(0xe0, 0xe0, 0xe4));
    painter.setPen(Qt::black);
    for (int line = 0; line < 12; ++line)
        painter.drawText(window.left() + 20, window.top() + 60 + line * 22,
                         QStringLiteral("Photos of the harbour, 4 May: 36 items, 212 MB"));
    return screen;
}

// A TIFF's first two bytes: its byte order.
constexpr char kBigEndianTiff[] = "MM";
constexpr char kLittleEndianTiff[] = "II";

// ImageMagick's options that write a TIFF in that byte order: its -endian
// leaves a TIFF in this machine's.
QStringList tiffByteOrder(const char* order) {
    return {QStringLiteral("-define"), QByteArrayView(order) == kBigEndianTiff
                                           ? QStringLiteral("tiff:endian=msb")
                                           : QStringLiteral("tiff:endian=lsb")};
}

QString written(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// A baseline JPEG of `side` x `side` pixels whose one scan holds `scanBytes`
// bytes: its first bytes say what it claims, the file's size what it holds.
QByteArray jpegWithScanOf(quint16 side, qsizetype scanBytes) {
    return QByteArray("\xff\xd8", 2) + QByteArray("\xff\xc0\x00\x11\x08", 5) + bigEndian16(side) +
           bigEndian16(side) + QByteArray("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10) +
           QByteArray("\xff\xda\x00\x0c\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00", 14) +
           QByteArray(scanBytes, '\0') + QByteArray("\xff\xd9", 2);
}

// Whether the process has loaded a library whose name holds the text.
bool loaded(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// The formats a photo comes in are read by what the bytes are, whatever they
// are called; the rest are refused by their contents, named, before any of
// their readers is loaded.
TEST(PictureReaderTest, PhotoFormatsAreReadAndOthersRefusedByTheirContents) {
    const QImage picture = quadrants(64, 48);
    struct Readable {
        const char* format;
        QByteArray bytes;
    };
    const Readable readable[] = {
        {"jpeg", jpeg(picture)},
        {"png", png(picture)},
        {"tiff", converted(picture, "tif")},
        {"bmp", converted(picture, "bmp")},
        {"webp", converted(picture, "webp")},
        {"gif", converted(picture, "gif")},
        {"tga", targa(picture)},
    };
    for (const Readable& r : readable) {
        SCOPED_TRACE(r.format);
        const PictureReader reader(QStringLiteral("photo.jpg"), r.bytes);
        ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
        EXPECT_EQ(reader.format(), QByteArray(r.format));
        EXPECT_EQ(reader.size(), picture.size());
        const QImage pixels = reader.read();
        ASSERT_EQ(pixels.size(), picture.size());
        expectQuadrants(pixels, r.format);
        const Image image = Image::fromFileData(r.bytes);
        ASSERT_EQ(image.pixelSize(), picture.size());
        expectQuadrants(image.pixels(), r.format);
    }

    const QByteArray icon = png(quadrants(16, 16));
    struct Refused {
        const char* format;
        QByteArray bytes;
        const char* plugin; // the reader's own library, when it has one
    };
    const Refused refused[] = {
        {"MNG", mngWithAFrameClaimingGigabytes(), "libqmng"},
        {"XBM", converted(picture, "xbm"), nullptr},
        {"XPM", converted(picture, "xpm"), nullptr},
        {"PBM", converted(picture, "pbm"), nullptr},
        {"PGM", converted(picture, "pgm"), nullptr},
        {"PPM", ppm(picture), nullptr},
        {"WBMP", converted(picture, "wbmp"), "libqwbmp"},
        {"ICO", converted(picture, "ico"), "libqico"},
        {"ICNS",
         "icns" + bigEndian32(quint32(16 + icon.size())) + "ic07" +
             bigEndian32(quint32(8 + icon.size())) + icon,
         "libqicns"},
        {"JPEG 2000",
         QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12) + bigEndian32(20) + "ftypjp2 " +
             bigEndian32(0) + "jp2 ",
         nullptr},
        {"JPEG 2000", QByteArray("\xff\x4f\xff\x51\0\x2f\0\0", 8), nullptr},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.format);
        LogCapture log;
        const PictureReader reader(QStringLiteral("photo.jpg"), r.bytes);
        EXPECT_FALSE(reader.isReadable());
        EXPECT_TRUE(reader.format().isEmpty());
        EXPECT_TRUE(reader.read().isNull());
        EXPECT_TRUE(Image::fromFileData(r.bytes).isNull());
        const QString said = QStringLiteral("photo.jpg: picture not decoded: it is a picture in %1 "
                                            "format, which is not read")
                                 .arg(QString::fromLatin1(r.format));
        EXPECT_TRUE(log.contains(said)) << log.lines().join(u'\n').toStdString();
        if (r.plugin) {
            EXPECT_FALSE(loaded(r.plugin));
        }
    }
    LogCapture log;
    EXPECT_FALSE(PictureReader(QStringLiteral("list.png"), "1. bread\n2. milk\n").isReadable());
    EXPECT_TRUE(log.contains(QStringLiteral("list.png: picture not decoded: it is in no picture "
                                            "format that is read")));
}

// Headers that claim gigabytes in a few bytes are refused before any decoder
// allocates what they claim, each with a line that names the bytes and why.
TEST(PictureReaderTest, PicturesClaimingGigabytesInAFewBytesAreRefusedCheaplyByName) {
    for (const Picture& hostile : all()) {
        SCOPED_TRACE(hostile.name);
        const QString name = QString::fromLatin1(hostile.name);
        LogCapture log;
        const OddFiles::PeakMemory peak;
        const LargestAllocation::Watch watch;
        const PictureReader reader(name, hostile.bytes);
        EXPECT_TRUE(reader.read().isNull());
        PictureReader::Request thumbnail;
        thumbnail.size = QSize(72, 54);
        EXPECT_TRUE(reader.read(thumbnail).isNull());
        EXPECT_TRUE(Image::fromFileData(hostile.bytes).isNull());
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        EXPECT_LT(watch.largestBlock(), size_t(64) << 20);
        EXPECT_FALSE(reader.isReadable());
        // Once for the reader, once for the bytes without a name.
        const QString unnamed = QStringLiteral("a picture of %1 bytes").arg(hostile.bytes.size());
        int named = 0;
        int bytesOnly = 0;
        for (const QString& line : log.lines()) {
            named += line.startsWith(name + QStringLiteral(": picture not decoded: ")) &&
                     line.contains(QLatin1String(hostile.reason));
            bytesOnly += line.startsWith(unnamed + QStringLiteral(": picture not decoded: ")) &&
                         line.contains(QLatin1String(hostile.reason));
        }
        EXPECT_EQ(named, 1) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(bytesOnly, 1) << log.lines().join(u'\n').toStdString();
    }
}

// A decode that runs past its time stops where it is and is refused, also
// where the reader itself would answer a picture greyed below the cut (JPEG);
// the same picture reads once there is time.
TEST(PictureReaderTest, ADecodePastItsTimeStopsAndIsRefused) {
    QImage noise(2400, 2400, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u) | 0xff000000u;
    }
    // A JPEG file's scan is read as it is decoded: its decode stops alike.
    QTemporaryDir dir;
    const QByteArray noiseJpeg = jpeg(noise);
    const QString noiseFile = written(dir, "noise-file.jpg", noiseJpeg);
    ASSERT_FALSE(noiseFile.isEmpty());
    const auto fromBytes = [](QString name, QByteArray bytes) {
        return [name, bytes] { return std::make_unique<PictureReader>(name, bytes); };
    };
    const struct {
        QString name;
        std::function<std::unique_ptr<PictureReader>()> reader;
        // The size read; the whole picture's when invalid.
        QSize size;
    } sources[] = {
        {QStringLiteral("noise.png"), fromBytes(QStringLiteral("noise.png"), png(noise)), {}},
        {QStringLiteral("noise.jpg"), fromBytes(QStringLiteral("noise.jpg"), noiseJpeg), {}},
        {noiseFile, [&] { return PictureReader::ofFile(noiseFile); }, {}},
        // Made smaller of its first six passes, held, and its last.
        {QStringLiteral("interlaced.png"),
         fromBytes(QStringLiteral("interlaced.png"), png(noise, 1, 1 << 30, true)),
         QSize(2000, 2000)},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name.toStdString());
        PictureReader::Request request;
        request.size = source.size;
        PictureReader::setTimeBudgetForTesting(std::chrono::milliseconds(5),
                                               std::chrono::milliseconds(0));
        LogCapture log;
        const QImage refused = source.reader()->read(request);
        PictureReader::setTimeBudgetForTesting({}, {});
        EXPECT_TRUE(refused.isNull());
        EXPECT_TRUE(
            log.contains(source.name + QStringLiteral(": picture not decoded: its decode took "
                                                      "longer than 5 ms")))
            << log.lines().join(u'\n').toStdString();
        const QImage read = source.reader()->read(request);
        EXPECT_EQ(read.size(), source.size.isValid() ? source.size : noise.size());
        if (source.name == QLatin1String("noise.png")) {
            EXPECT_TRUE(read == noise);
        }
    }
}

// A JPEG file is judged by its first bytes, up to its scan, which hold its
// metadata, and its scan is read as it is decoded, in place: every byte of
// the file is read once, and the pixels are those of the bytes read whole.
// A file cut short after it was judged is refused, not shown greyed.
TEST(PictureReaderTest, AJpegFileIsReadOnceItsScanAsItIsDecoded) {
    QTemporaryDir dir;
    const QByteArray bytes = jpeg(quadrants(2000, 1500, 40));
    ASSERT_GT(bytes.size(), 256 * 1024);
    const QString path = written(dir, "photo.jpg", bytes);
    ASSERT_FALSE(path.isEmpty());

    const OddFiles::BytesRead read;
    const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
    const qint64 judging = read.since();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->isReadable()) << reader->refusal().toStdString();
    EXPECT_EQ(reader->format(), QByteArray("jpeg"));
    EXPECT_EQ(reader->size(), QSize(2000, 1500));
    EXPECT_LT(reader->bytes().size(), bytes.size());
    EXPECT_TRUE(bytes.startsWith(reader->bytes()));
    EXPECT_LE(judging, 64 * 1024 + OddFiles::BytesRead::kSlack);

    const QImage pixels = reader->read();
    const qint64 decoding = read.since();
    EXPECT_GE(decoding, bytes.size());
    EXPECT_LE(decoding, bytes.size() + OddFiles::BytesRead::kSlack);
    const QImage whole = PictureReader(QStringLiteral("photo.jpg"), bytes).read();
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(pixels == whole);
    PictureReader::Request scaled;
    scaled.size = QSize(500, 375);
    EXPECT_TRUE(reader->read(scaled) ==
                PictureReader(QStringLiteral("photo.jpg"), bytes).read(scaled));

    ASSERT_TRUE(QFile::resize(path, bytes.size() / 2));
    LogCapture log;
    EXPECT_TRUE(reader->read().isNull());
    EXPECT_TRUE(log.contains(path + QStringLiteral(": picture not decoded: its file ended before "
                                                   "its %1 bytes")
                                        .arg(bytes.size())))
        << log.lines().join(u'\n').toStdString();
}

// Readers made one after another, each from its file's first bytes: a
// reader's bytes are its own file's, however long the file read before.
TEST(PictureReaderTest, FilesReadInTurnKeepTheirOwnFirstBytes) {
    QTemporaryDir dir;
    const QByteArray large = jpeg(quadrants(2000, 1500, 40));
    const QByteArray small = png(quadrants(8, 8));
    ASSERT_LT(small.size(), 4096);
    const QString largePath = written(dir, "large.jpg", large);
    const QString smallPath = written(dir, "small.png", small);
    for (int round = 0; round < 3; ++round) {
        const std::unique_ptr<PictureReader> first = PictureReader::ofFile(largePath);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(large.startsWith(first->bytes()));
        std::unique_ptr<PictureReader> second = PictureReader::ofFile(smallPath);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->bytes(), small);
        EXPECT_EQ(second->size(), QSize(8, 8));
        const QByteArray kept = second->bytes();
        second.reset();
        // Bytes another holder still has are never written over.
        const std::unique_ptr<PictureReader> third = PictureReader::ofFile(largePath);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(kept, small);
        EXPECT_EQ(third->size(), QSize(2000, 1500));
    }
}

// A reader let go of as its thread ends, after what the thread keeps for the
// next reader is gone, keeps its bytes to itself.
TEST(PictureReaderTest, AReaderLetGoOfAsItsThreadEndsEndsCleanly) {
    QTemporaryDir dir;
    const QString path = written(dir, "photo.jpg", jpeg(quadrants(64, 48)));
    std::atomic<bool> read{false};
    std::thread([&] {
        // Made before the reader, so destroyed after what readers share.
        thread_local std::unique_ptr<PictureReader> held;
        held = PictureReader::ofFile(path);
        // A second reader on the thread hands its bytes on when it goes.
        PictureReader::ofFile(path).reset();
        read = held && held->size() == QSize(64, 48);
    }).join();
    EXPECT_TRUE(read);
}

// A caller that has just seen a regular file at a path (links not followed)
// spares the reader a look of its own; a link put there since is refused, not
// followed, and what else is there now is still not read as a picture.
TEST(PictureReaderTest, AFileJustSeenIsOpenedAsSeenAndNeverThroughALink) {
    QTemporaryDir dir;
    const QByteArray bytes = jpeg(quadrants(64, 48));
    const QString path = written(dir, "photo.jpg", bytes);
    const FileAccess::Seen seen = FileAccess::Seen::regularFile(bytes.size());
    const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path, seen);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size(), QSize(64, 48));

    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(path, link));
    const auto refused = [](const std::unique_ptr<PictureReader>& reader) {
        return reader && !reader->isReadable();
    };
    EXPECT_TRUE(refused(PictureReader::ofFile(link, seen)));
    const std::unique_ptr<PictureReader> followed = PictureReader::ofFile(link);
    ASSERT_NE(followed, nullptr);
    EXPECT_TRUE(followed->isReadable());

    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_TRUE(OddFiles::makeFifo(pipe));
    OddFiles::PipeWatchdog watchdog(pipe, std::chrono::seconds(10));
    for (const QString& now : {pipe, dir.path()})
        EXPECT_TRUE(refused(PictureReader::ofFile(now, seen))) << now.toStdString();
    EXPECT_FALSE(watchdog.release()) << "the pipe was waited on";
}

// What a JPEG file's first bytes claim is judged against the whole file's
// size, as the bytes read whole are, without reading the rest: a scan too
// small for the pixels claimed is refused, one large enough is not.
TEST(PictureReaderTest, AJpegFilesFirstBytesAreJudgedByTheWholeFilesSize) {
    QTemporaryDir dir;
    // 64 megapixels take at least 125,000 bytes of scan.
    for (const auto& [scan, readable] :
         {std::pair{qsizetype(110'000), false}, std::pair{qsizetype(140'000), true}}) {
        SCOPED_TRACE(scan);
        const QByteArray bytes = jpegWithScanOf(8000, scan);
        const QString path = written(dir, readable ? "held.jpg" : "claimed.jpg", bytes);
        ASSERT_FALSE(path.isEmpty());
        LogCapture log;
        const OddFiles::BytesRead read;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        EXPECT_LE(read.since(), 64 * 1024 + OddFiles::BytesRead::kSlack);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->isReadable(), readable);
        EXPECT_EQ(PictureReader(path, bytes).isReadable(), readable);
        if (readable) {
            EXPECT_EQ(reader->size(), QSize(8000, 8000));
        } else {
            EXPECT_TRUE(
                log.contains(QStringLiteral("more than its %1 bytes can hold").arg(bytes.size())))
                << log.lines().join(u'\n').toStdString();
        }
    }
}

// A JPEG is decoded at the smallest of its coding's scales that covers the
// size asked for, arithmetic coding as Huffman coding: a thumbnail of a large
// photo costs little more than the thumbnail.
TEST(PictureReaderTest, ThumbnailsOfJpegsOfEitherCodingDecodeAtTheirOwnSize) {
    const QImage photo = quadrants(6000, 4000, 6);
    for (const char* coding : {"-optimize", "-arithmetic"}) {
        SCOPED_TRACE(coding);
        const PictureReader reader(QStringLiteral("photo.jpg"), jpeg(photo, coding));
        ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
        const OddFiles::PeakMemory peak;
        PictureReader::Request request;
        request.size = QSize(150, 100);
        const QImage thumbnail = reader.read(request);
        // The whole photo would take 96 MB.
        EXPECT_LT(peak.growth(), qint64(24) << 20);
        ASSERT_EQ(thumbnail.size(), QSize(150, 100));
        expectQuadrants(thumbnail, coding);
    }
}

// A photo decoded into the pixels handed over fills them, with no copy of the
// photo beside them: that copy was as large as the photo.
TEST(PictureReaderTest, APhotoIsDecodedIntoThePixelsHandedOver) {
    const QImage photo = quadrants(3000, 2000, 6);
    const PictureReader reader(QStringLiteral("photo.jpg"), jpeg(photo));
    ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
    const QImage plain = reader.read();
    ASSERT_EQ(plain.format(), QImage::Format_RGB32);

    QImage memory(photo.size(), QImage::Format_RGB32);
    memory.fill(Qt::black);
    uchar* const bits = memory.bits();
    PictureReader::Request request;
    request.into =
        QImage(bits, memory.width(), memory.height(), memory.bytesPerLine(), QImage::Format_RGB32);
    const OddFiles::PeakMemory peak;
    const QImage decoded = reader.read(std::move(request));
    // The photo takes 24 MB.
    EXPECT_LT(peak.growth(), qint64(12) << 20);
    EXPECT_EQ(decoded.constBits(), bits);
    EXPECT_TRUE(decoded == plain);
    EXPECT_TRUE(memory == plain);
}

// A picture handed over to decode into (a page's memory, recycled memory)
// holds the picture decoded before: no decoder leaves any of it showing, of
// any format and kind, whole or made smaller as it decodes. Each is decoded
// twice, into pictures of two loud colours, and the two decodes are alike:
// a pixel a decoder left unwritten shows either colour.
TEST(PictureReaderTest, NothingOfAPictureHandedOverShowsThroughWhatIsDecodedIntoIt) {
    const QStringList fixtures{
        QStringLiteral("photo.jpg"),
        QStringLiteral("cmyk.jpg"),
        QStringLiteral("cut-near-end.jpg"),
        QStringLiteral("rgb8-transparent.png"),
        QStringLiteral("palette4-transparent.png"),
        QStringLiteral("grey2.png"),
        QStringLiteral("rgb16-transparent.png"),
        QStringLiteral("rgb8-planar.tif"),
        QStringLiteral("grey-alpha8.tif"),
        QStringLiteral("palette8.tif"),
        QStringLiteral("grey8-tiled.tif"),
        QStringLiteral("lab8.tif"),
        QStringLiteral("camera-ycbcr.tif"),
        QStringLiteral("bigtiff.tif"),
        QStringLiteral("small-frame.gif"),
        QStringLiteral("small-frame-corner.gif"),
        QStringLiteral("pixel-local-table.gif"),
        QStringLiteral("interlaced.gif"),
        QStringLiteral("transparent.gif"),
        QStringLiteral("core24.bmp"),
        QStringLiteral("palette2.bmp"),
        QStringLiteral("v3-alpha.bmp"),
        QStringLiteral("runs-with-gaps.bmp"),
        QStringLiteral("runs-past-every-row.bmp"),
        QStringLiteral("colour24-id.tga"),
        QStringLiteral("colour32-runs-top.tga"),
        QStringLiteral("mapped-runs.tga"),
        QStringLiteral("grey.tga"),
        QStringLiteral("photo.webp"),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(writePictureFiles(dir.path(), fixtures));
    QStringList paths;
    for (const QString& name : fixtures)
        paths.append(dir.filePath(name));
    // Kinds made here: of JPEG's codings, of PNG's interlacing, of TIFF's
    // tiles where the picture ends inside its last ones, of lossless WebP
    // and of WebP with alpha.
    const QImage picture = quadrants(97, 61, 20);
    const QString in = QStringLiteral("%in");
    const QString out = QStringLiteral("%out");
    const std::pair<const char*, QByteArray> kinds[] = {
        {"progressive.jpg", jpeg(picture, "-progressive")},
        {"arithmetic.jpg", jpeg(picture, "-arithmetic")},
        {"grey.jpg", jpeg(picture, "-grayscale")},
        {"interlaced.png",
         made(picture, QStringLiteral("convert"),
              {in, QStringLiteral("-interlace"), QStringLiteral("PNG"), out}, "png")},
        {"tiles.tif",
         made(picture, QStringLiteral("convert"),
              {in, QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=16x16"), out},
              "tif")},
        {"lossless.webp", made(picture, QStringLiteral("cwebp"),
                               {QStringLiteral("-quiet"), QStringLiteral("-lossless"), in,
                                QStringLiteral("-o"), out},
                               "webp")},
        // Alpha falling off down the picture.
        {"alpha.webp", made(picture, QStringLiteral("convert"),
                            {in, QStringLiteral("-alpha"), QStringLiteral("set"),
                             QStringLiteral("-channel"), QStringLiteral("A"), QStringLiteral("-fx"),
                             QStringLiteral("1-j/h"), QStringLiteral("+channel"), out},
                            "webp")},
    };
    for (const auto& [name, bytes] : kinds) {
        ASSERT_FALSE(bytes.isEmpty()) << name;
        paths.append(written(dir, name, bytes));
    }

    const QRgb loud[] = {qRgba(255, 0, 255, 255), qRgba(0, 255, 0, 128)};
    for (const QString& path : std::as_const(paths)) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable()) << reader->refusal().toStdString();
        const QImage::Format format = reader->pixelFormat();
        for (const QSize size : {reader->size(), (reader->size() / 2).expandedTo(QSize(1, 1))}) {
            SCOPED_TRACE(size.width());
            QImage decoded[2];
            for (int i = 0; i < 2; ++i) {
                QImage into(size, format);
                into.fill(loud[i]);
                PictureReader::Request request;
                request.size = size;
                request.into = std::move(into);
                decoded[i] = reader->read(std::move(request));
                ASSERT_EQ(decoded[i].size(), size);
                decoded[i].convertTo(QImage::Format_ARGB32);
            }
            EXPECT_SAME_PICTURE(decoded[0], decoded[1]);
        }
    }
}

// Lossless WebP packs documents, screenshots and gradients far tighter than
// photos, and one colour tightest of all; such pictures as cwebp makes them
// are read, while the table of hostile pictures above stays refused.
TEST(PictureReaderTest, LosslessWebpDocumentsScreenshotsAndGradientsAreRead) {
    const struct {
        const char* what;
        QImage picture;
        QStringList options;
    } pictures[] = {
        {"a page of text at 300 dpi", textPage(300, 40), {}},
        {"a letter in black and white at 600 dpi", textPage(600, 8, true), {}},
        {"a sky of 4000 x 3000", sky(4000, 3000), {}},
        {"a screenshot", screenshot(3840, 2160), {}},
        // cwebp's fastest coding spends no bits on a pixel of one colour.
        {"a blank page, coded fastest",
         textPage(300, 0),
         {QStringLiteral("-z"), QStringLiteral("0")}},
    };
    // cwebp takes seconds for the largest: they are made side by side.
    std::vector<QByteArray> files(std::size(pictures));
    std::vector<std::thread> makers;
    for (size_t i = 0; i < std::size(pictures); ++i)
        makers.emplace_back([&, i] {
            files[i] = made(pictures[i].picture, QStringLiteral("cwebp"),
                            QStringList{QStringLiteral("-quiet"), QStringLiteral("-lossless")} +
                                pictures[i].options +
                                QStringList{QStringLiteral("%in"), QStringLiteral("-o"),
                                            QStringLiteral("%out")},
                            "webp");
        });
    for (std::thread& maker : makers)
        maker.join();
    for (size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(pictures[i].what);
        const QImage& picture = pictures[i].picture;
        ASSERT_FALSE(files[i].isEmpty());
        const PictureReader reader(QStringLiteral("page.webp"), files[i]);
        ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
        EXPECT_EQ(reader.format(), QByteArray("webp"));
        EXPECT_EQ(reader.size(), picture.size());
        // Lossless: every pixel as drawn.
        EXPECT_TRUE(reader.read().convertToFormat(QImage::Format_RGB32) == picture);
    }
}

namespace {

// A Targa of the picture, 24-bit, its rows in the order and direction the
// descriptor gives; in runs of up to 128 like pixels, running on from row to
// row, or stored.
QByteArray targaOf(const QImage& image, quint8 descriptor, bool runs) {
    const bool topFirst = descriptor & 0x20;
    const bool rightToLeft = descriptor & 0x10;
    std::vector<QRgb> pixels;
    pixels.reserve(size_t(image.width()) * image.height());
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            pixels.push_back(image.pixel(rightToLeft ? image.width() - 1 - column : column,
                                         topFirst ? row : image.height() - 1 - row));
    const auto bgr = [](QRgb pixel) {
        const char bytes[] = {char(qBlue(pixel)), char(qGreen(pixel)), char(qRed(pixel))};
        return QByteArray(bytes, 3);
    };
    QByteArray bytes = QByteArray(2, '\0') + char(runs ? 10 : 2) + QByteArray(9, '\0') +
                       littleEndian16(quint16(image.width())) +
                       littleEndian16(quint16(image.height())) + '\x18' + char(descriptor);
    for (size_t i = 0; i < pixels.size();) {
        size_t same = 1;
        while (runs && same < 128 && i + same < pixels.size() && pixels[i + same] == pixels[i])
            ++same;
        if (runs)
            bytes += char(0x80 | (same - 1));
        bytes += bgr(pixels[i]);
        i += same;
    }
    return bytes;
}

// A BMP of the picture with a 40-byte header: stored at 24 bits, bottom or top
// row first, or, of a picture of at most 256 colours, in runs of 8-bit indexes.
QByteArray bmpOf(const QImage& image, bool topFirst, bool runs) {
    std::vector<QRgb> palette;
    QByteArray pixels;
    for (int row = 0; row < image.height(); ++row) {
        const int y = topFirst ? row : image.height() - 1 - row;
        QByteArray line;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!runs) {
                const char bytes[] = {char(qBlue(pixel)), char(qGreen(pixel)), char(qRed(pixel))};
                line += QByteArray(bytes, 3);
                continue;
            }
            auto at = std::find(palette.begin(), palette.end(), pixel);
            if (at == palette.end())
                at = palette.insert(palette.end(), pixel);
            int same = 1;
            while (same < 255 && x + same < image.width() && image.pixel(x + same, y) == pixel)
                ++same;
            line += char(same);
            line += char(at - palette.begin());
            x += same - 1;
        }
        pixels += runs ? line + QByteArray(2, '\0') : line + QByteArray(-line.size() & 3, '\0');
    }
    if (runs)
        pixels += QByteArray("\0\1", 2);
    QByteArray colours;
    for (const QRgb colour : palette) {
        const char bytes[] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), 0};
        colours += QByteArray(bytes, 4);
    }
    const QByteArray info = littleEndian32(40) + littleEndian32(quint32(image.width())) +
                            littleEndian32(quint32(topFirst ? -image.height() : image.height())) +
                            littleEndian16(1) + littleEndian16(runs ? 8 : 24) +
                            littleEndian32(runs ? 1 : 0) + littleEndian32(quint32(pixels.size())) +
                            littleEndian32(2835) + littleEndian32(2835) +
                            littleEndian32(quint32(palette.size())) + littleEndian32(0);
    const quint32 offset = quint32(14 + info.size() + colours.size());
    return "BM" + littleEndian32(offset + quint32(pixels.size())) + littleEndian32(0) +
           littleEndian32(offset) + info + colours + pixels;
}

// The root mean square of the differences of the samples (alpha too) of two
// pictures of one size, each from 0 to 1.
double rmse(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int shift : {24, 16, 8, 0}) {
                const double d = (int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) / 255.0;
                sum += d * d;
            }
        }
    return std::sqrt(sum / (4.0 * a.width() * a.height()));
}

} // namespace

// Our own readers (Targa, BMP, GIF) refuse what the header and the file's size
// tell at the door, and a decode whose runs pass the picture's last pixel, even
// by one, or whose index names no colour, or whose LZW codes name a string past
// their table or end before the frame's last pixel, fails saying why, in one
// line that names the file, as ImageMagick refuses each.
TEST(PictureReaderTest, DamagedRunsAndIndexesOfOurOwnReadersFailSayingWhy) {
    const struct {
        const char* name;
        const char* why;
        bool atTheDoor;
    } damaged[] = {
        {"runs-move-past-edge.bmp", "a move in its runs passes the picture's edge", false},
        {"index-outside-palette.bmp", "a colour index lies outside its palette", false},
        {"runs-past-end.tga", "its runs go on past its last pixel", false},
        {"index-outside-map.tga", "a colour index lies outside its colour map", false},
        {"codes-past-table.gif", "an LZW code lies past its table", false},
        {"index-outside-table.gif", "a colour index lies outside its colour table", false},
        {"codes-end-early.gif", "its frame's codes end before its last pixel", false},
        {"cut-stored.bmp", "its pixels end before its 64 x 48 pixels", true},
        {"cut-stored.tga", "its pixels end before its 64 x 48 pixels", true},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const auto& picture : damaged)
        names.append(QString::fromLatin1(picture.name));
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const auto& picture : damaged) {
        SCOPED_TRACE(picture.name);
        const QString path = dir.filePath(QString::fromLatin1(picture.name));
        const QString line =
            path + QStringLiteral(": picture not decoded: ") + QString::fromLatin1(picture.why);
        LogCapture log;
        const OddFiles::PeakMemory peak;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->isReadable(), !picture.atTheDoor) << reader->refusal().toStdString();
        EXPECT_TRUE(reader->read().isNull());
        PictureReader::Request thumbnail;
        thumbnail.size = QSize(32, 24);
        EXPECT_TRUE(reader->read(thumbnail).isNull());
        // The file itself, read whole, and little more.
        EXPECT_LT(peak.growth(), QFileInfo(path).size() + (qint64(16) << 20));
        const QStringList lines = log.lines().filter(line);
        EXPECT_EQ(lines.size(), picture.atTheDoor ? 1 : 2) << log.lines().join(u'\n').toStdString();
    }
}

// A BMP's run, of one colour or of literal pixels, that passes the end of its
// row, the last row's too, is cut there, as ImageMagick and other readers cut
// it, and the reader says so in one line that names the file, however often
// it decodes it; runs ending exactly at their row's end read without a word.
// A one-pixel BMP whose row runs on past 2^31 pixels is cut to its pixel,
// in little memory.
TEST(PictureReaderTest, BmpRunsPastTheirRowAreCutThereSayingSoOnce) {
    const struct {
        const char* name;
        bool cut;
        QSize size;
    } files[] = {
        {"runs-to-row-end.bmp", false, QSize(64, 48)},
        {"runs-past-row-by-one.bmp", true, QSize(64, 48)},
        {"runs-past-last-by-one.bmp", true, QSize(64, 48)},
        {"runs-past-every-row.bmp", true, QSize(64, 48)},
        {"runs-past-2-31.bmp", true, QSize(1, 1)},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const auto& file : files)
        names.append(QString::fromLatin1(file.name));
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        const QImage expected =
            toolPixels(QStringLiteral("convert"), {path, QStringLiteral("-depth"),
                                                   QStringLiteral("8"), QStringLiteral("ppm:-")});
        ASSERT_EQ(expected.size(), file.size);
        LogCapture log;
        const OddFiles::PeakMemory peak;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable());
        EXPECT_SAME_PICTURE(reader->read(), expected);
        // The file itself, read whole, and little more.
        EXPECT_LT(peak.growth(), QFileInfo(path).size() + (qint64(16) << 20));
        PictureReader::Request thumbnail;
        thumbnail.size = QSize(32, 24);
        const QImage small = reader->read(thumbnail);
        ASSERT_EQ(small.size(), thumbnail.size);
        EXPECT_LE(rmse(small, expected.scaled(thumbnail.size, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation)),
                  0.05);
        const QString said = path + QStringLiteral(": picture read past damage: a run passes "
                                                   "the end of its row, and is cut there");
        const QStringList expectedLines = file.cut ? QStringList{said} : QStringList();
        EXPECT_EQ(log.lines(), expectedLines) << log.lines().join(u'\n').toStdString();
    }
}

// A picture's file, as the cases below list them.
struct PictureFile {
    const char* what;
    QByteArray bytes;
};

// Each file of a picture of `pictureSize` read whole, and then at each size,
// smaller than the whole: such a picture is made as the rows are decoded,
// holding far less than the whole picture and taking room for none, and shows
// what the whole picture scaled down shows.
void expectMadeSmallerAsDecoded(const std::vector<PictureFile>& files, QSize pictureSize,
                                const std::vector<QSize>& sizes, double tolerance) {
    const qint64 pictureBytes = qint64(pictureSize.width()) * pictureSize.height() * 4;
    for (const PictureFile& file : files) {
        SCOPED_TRACE(file.what);
        const PictureReader reader(QStringLiteral("picture"), file.bytes);
        ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
        const QImage whole = reader.read();
        ASSERT_EQ(whole.size(), pictureSize);
        expectQuadrants(whole, file.what);
        for (const QSize size : sizes) {
            SCOPED_TRACE(size.width());
            PictureReader::Request request;
            request.size = size;
            const OddFiles::PeakMemory peak;
            const LargestAllocation::Watch watch;
            const QImage smaller = reader.read(request);
            EXPECT_LT(peak.growth(), pictureBytes / 8);
            EXPECT_LT(qint64(watch.largestBlock()), pictureBytes / 8);
            EXPECT_LE(reader.readBytes(size), reader.decodeBytes() - pictureBytes +
                                                  qint64(size.width()) * size.height() * 4);
            ASSERT_EQ(smaller.size(), size);
            EXPECT_LE(
                rmse(smaller, whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                tolerance);
            if (size.width() > 2 && size.height() > 2) {
                expectQuadrants(smaller, file.what);
            }
        }
    }
}

// A thumbnail of a picture our own readers decode is made as its rows are
// decoded, never holding the whole picture, from whichever corner the file
// starts and whether stored or in runs; it shows what the whole picture
// scaled down shows.
TEST(PictureReaderTest, ThumbnailsOfOurOwnReadersAreMadeAsTheyDecode) {
    const QImage picture = quadrants(2400, 1800);
    // Sizes that divide the picture's and sizes that do not.
    expectMadeSmallerAsDecoded(
        {
            {"Targa, bottom row first", targaOf(picture, 0x00, false)},
            {"Targa, right to left", targaOf(picture, 0x10, false)},
            {"Targa, top row first, in runs", targaOf(picture, 0x20, true)},
            {"Targa, from the top right, in runs", targaOf(picture, 0x30, true)},
            {"BMP, bottom row first", bmpOf(picture, false, false)},
            {"BMP, top row first", bmpOf(picture, true, false)},
            {"BMP, in runs", bmpOf(picture, false, true)},
        },
        picture.size(), {QSize(240, 180), QSize(71, 53), QSize(2400, 30), QSize(1, 1)}, 0.02);
}

// A 32-bit Targa whose descriptor counts no alpha bits has alpha in its fourth
// byte, as other readers take it, unless its extension area says the byte is
// no alpha; alpha its extension area says is premultiplied is made straight.
// The same for 32-bit colour map entries.
TEST(PictureReaderTest, ThirtyTwoBitTargaAlphaIsAsItsExtensionAreaSays) {
    // One pixel: blue 40, green 80, red 120, fourth byte 128.
    const auto targa = [](quint8 descriptor, int attributesType, bool mapped) {
        QByteArray bytes = mapped
                               ? QByteArray("\0\1\1\0\0\1\0\x20", 8) + QByteArray(4, '\0') +
                                     littleEndian16(1) + littleEndian16(1) + QByteArray("\x08", 1)
                               : QByteArray("\0\0\2", 3) + QByteArray(9, '\0') + littleEndian16(1) +
                                     littleEndian16(1) + QByteArray("\x20", 1);
        bytes += char(descriptor);
        bytes += QByteArray("\x28\x50\x78\x80", 4);
        if (mapped)
            bytes += '\0';
        if (attributesType >= 0) {
            const quint32 at = quint32(bytes.size());
            bytes += littleEndian16(495) + QByteArray(492, '\0') + char(attributesType) +
                     littleEndian32(at) + littleEndian32(0) + QByteArray("TRUEVISION-XFILE.\0", 18);
        }
        return bytes;
    };
    const QRgb straight = qRgba(120, 80, 40, 128);
    const QRgb opaque = qRgb(120, 80, 40);
    const QRgb unpremultiplied = qRgba(239, 159, 80, 128);
    const struct {
        quint8 descriptor;
        int attributesType; // -1: no extension area
        bool mapped;
        QRgb expected;
    } cases[] = {
        {0x00, -1, false, straight}, {0x00, 0, false, opaque},
        {0x00, 1, false, opaque},    {0x00, 2, false, opaque},
        {0x00, 3, false, straight},  {0x00, 4, false, unpremultiplied},
        {0x08, -1, false, straight}, {0x08, 4, false, unpremultiplied},
        {0x00, -1, true, straight},  {0x00, 2, true, opaque},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "descriptor " << int(c.descriptor) << ", attributes "
                                        << c.attributesType << (c.mapped ? ", mapped" : ""));
        const PictureReader reader(QStringLiteral("pixel.tga"),
                                   targa(c.descriptor, c.attributesType, c.mapped));
        ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
        const bool alpha = qAlpha(c.expected) != 255;
        EXPECT_EQ(reader.pixelFormat(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QImage pixel = reader.read();
        ASSERT_EQ(pixel.size(), QSize(1, 1));
        EXPECT_EQ(pixel.hasAlphaChannel(), alpha);
        EXPECT_EQ(pixel.pixel(0, 0), c.expected)
            << std::hex << pixel.pixel(0, 0) << " for " << c.expected;
    }
}

// Pictures whose headers are sound and whose data is damaged are not read:
// the decode answers nothing, with one line that names the file and why, and
// no other line (Qt's JPEG reader warns of the damage it reads past, and
// answers a JPEG cut short greyed below the cut: cut at half, cut where its
// last row of blocks begins, or progressive and cut three bytes short); a
// CMYK JPEG whose profile is damaged is read without it, saying so once.
TEST(PictureReaderTest, DamagedDataIsNotReadAndSaysWhyOnce) {
    struct Damaged {
        const char* name;
        // What the line says; empty where the picture is read.
        const char* why;
    };
    const Damaged table[] = {
        {"crc.png", "Unable to read image data"},
        {"damaged-data.png", "Unable to read image data"},
        {"cut.jpg", "its file ends inside its picture"},
        {"cut-at-last-row.jpg", "its file ends inside its picture"},
        {"cut-near-end-progressive.jpg", "its file ends inside its picture"},
        {"garbage-strip.tif", "its pixels cannot be inflated"},
        {"cmyk-cut-profile.jpg", ""},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const Damaged& damaged : table)
        names.append(QString::fromLatin1(damaged.name));
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const Damaged& damaged : table) {
        SCOPED_TRACE(damaged.name);
        const QString path = dir.filePath(QString::fromLatin1(damaged.name));
        LogCapture log;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->isReadable()) << reader->refusal().toStdString();
        QString failure;
        PictureReader::Request request;
        request.failure = &failure;
        const QImage pixels = reader->read(request);
        // Whoever asked hears why too.
        EXPECT_TRUE(failure.contains(QLatin1String(damaged.why))) << failure.toStdString();
        EXPECT_EQ(failure.isEmpty(), *damaged.why == '\0') << failure.toStdString();
        const QString said = *damaged.why
                                 ? path + QStringLiteral(": picture not decoded: ")
                                 : path + QStringLiteral(": its colour profile is left out: ");
        EXPECT_EQ(pixels.isNull(), *damaged.why != '\0');
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.lines().first().startsWith(said)) << log.lines().first().toStdString();
        EXPECT_TRUE(log.lines().first().contains(QLatin1String(damaged.why)))
            << log.lines().first().toStdString();
    }
}

// A JPEG whose file lacks its end marker, or half of it, every row of its
// scans in it, reads as libjpeg's djpeg reads it, whole and as a thumbnail,
// from its file or its bytes, without a word; one of ink reads as it does
// with its marker.
TEST(PictureReaderTest, AJpegLackingItsEndMarkerReadsAsLibjpegReadsIt) {
    const struct {
        const char* name;
        // Read with its marker, where djpeg does not make colours of ink.
        const char* whole;
    } files[] = {
        {"no-end-marker.jpg", nullptr},
        {"half-end-marker.jpg", nullptr},
        {"no-end-marker-progressive.jpg", nullptr},
        {"cmyk-no-end-marker.jpg", "cmyk.jpg"},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const auto& file : files)
        names << QString::fromLatin1(file.name) << QString::fromLatin1(file.whole);
    names.removeAll(QString());
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        QImage expected;
        if (file.whole) {
            const std::unique_ptr<PictureReader> whole =
                PictureReader::ofFile(dir.filePath(QString::fromLatin1(file.whole)));
            ASSERT_TRUE(whole);
            expected = whole->read();
        } else {
            expected = toolPixels(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), path});
        }
        ASSERT_EQ(expected.size(), QSize(64, 48));
        QFile bytes(path);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        LogCapture log;
        const std::unique_ptr<PictureReader> fromFile = PictureReader::ofFile(path);
        ASSERT_TRUE(fromFile && fromFile->isReadable());
        PictureReader fromBytes(path, bytes.readAll());
        for (const PictureReader* reader : {fromFile.get(), &fromBytes}) {
            EXPECT_SAME_PICTURE(reader->read().convertToFormat(QImage::Format_RGB32), expected);
            PictureReader::Request thumbnail;
            thumbnail.size = QSize(32, 24);
            const QImage small = reader->read(thumbnail);
            ASSERT_EQ(small.size(), thumbnail.size);
            EXPECT_LE(rmse(small.convertToFormat(QImage::Format_RGB32),
                           expected.scaled(thumbnail.size, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation)),
                      0.05);
        }
        EXPECT_EQ(log.lines(), QStringList()) << log.lines().join(u'\n').toStdString();
    }
}

// A JPEG in one scan whose file ends inside its last row of blocks, past the
// row's first, reads as libjpeg's djpeg reads it, its last few blocks made up,
// whole and as a thumbnail, from its file or its bytes, saying so in one line
// however often it is decoded; one of ink reads as the whole file reads but
// for its last row of blocks.
TEST(PictureReaderTest, AJpegLackingPartOfItsLastRowOfBlocksReadsAsLibjpegReadsIt) {
    const struct {
        const char* name;
        // Read with the bytes it lacks, where djpeg does not make colours of ink.
        const char* whole;
        QSize size;
    } files[] = {
        {"cut-60.jpg", nullptr, QSize(1600, 1000)},
        {"cut-near-end.jpg", nullptr, QSize(64, 48)},
        {"cmyk-cut-near-end.jpg", "cmyk.jpg", QSize(64, 48)},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const auto& file : files)
        names << QString::fromLatin1(file.name) << QString::fromLatin1(file.whole);
    names.removeAll(QString());
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        QImage expected;
        // Of ink, the rows above its last row of blocks of 16 rows, less those
        // whose colours are drawn from it.
        int comparedRows = file.size.height();
        if (file.whole) {
            const std::unique_ptr<PictureReader> whole =
                PictureReader::ofFile(dir.filePath(QString::fromLatin1(file.whole)));
            ASSERT_TRUE(whole);
            expected = whole->read();
            comparedRows = (file.size.height() - 1) / 16 * 16 - 8;
        } else {
            expected = toolPixels(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), path});
        }
        ASSERT_EQ(expected.size(), file.size);
        QFile bytes(path);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        LogCapture log;
        const std::unique_ptr<PictureReader> fromFile = PictureReader::ofFile(path);
        ASSERT_TRUE(fromFile && fromFile->isReadable());
        PictureReader fromBytes(path, bytes.readAll());
        for (const PictureReader* reader : {fromFile.get(), &fromBytes}) {
            const QImage pixels = reader->read().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(pixels.size(), file.size);
            EXPECT_SAME_PICTURE(pixels.copy(0, 0, file.size.width(), comparedRows),
                                expected.copy(0, 0, file.size.width(), comparedRows));
            PictureReader::Request thumbnail;
            thumbnail.size = file.size / 2;
            const QImage small = reader->read(thumbnail);
            ASSERT_EQ(small.size(), thumbnail.size);
            EXPECT_LE(rmse(small.convertToFormat(QImage::Format_RGB32),
                           expected.scaled(thumbnail.size, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation)),
                      0.05);
        }
        const QStringList said = log.lines();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.first().startsWith(
            path + QStringLiteral(": picture read past damage: its file ends inside its last "
                                  "row of blocks")))
            << said.first().toStdString();
    }
}

// An animated GIF whose first frame is whole and a later one cut, in its
// data or just past the first frame, reads as its first frame, as ImageMagick
// reads the whole file's, without a word.
TEST(PictureReaderTest, AnAnimationCutAfterItsFirstFrameReadsAsItsFirstFrame) {
    QTemporaryDir dir;
    const QStringList cut{QStringLiteral("animated-cut.gif"),
                          QStringLiteral("animated-cut-after-first.gif")};
    ASSERT_TRUE(writePictureFiles(dir.path(), cut + QStringList{QStringLiteral("animated.gif")}));
    const QImage first =
        toolPixels(QStringLiteral("convert"),
                   {dir.filePath(QStringLiteral("animated.gif[0]")), QStringLiteral("-depth"),
                    QStringLiteral("8"), QStringLiteral("ppm:-")});
    ASSERT_EQ(first.size(), QSize(64, 48));
    for (const QString& name : cut) {
        SCOPED_TRACE(name.toStdString());
        LogCapture log;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(dir.filePath(name));
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->isReadable()) << reader->refusal().toStdString();
        EXPECT_EQ(reader->size(), QSize(64, 48));
        EXPECT_SAME_PICTURE(reader->read().convertToFormat(QImage::Format_RGB32), first);
        EXPECT_EQ(log.lines(), QStringList()) << log.lines().join(u'\n').toStdString();
    }
}

namespace {

// The picture on white, as paper shows it.
QImage onWhite(const QImage& picture) {
    QImage page(picture.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, picture);
    return page;
}

} // namespace

// A GIF's first frame stands where its descriptor puts it on the canvas,
// which it leaves transparent where it does not cover it, as ImageMagick
// flattens it: a frame of ImageMagick's in its background colour, at (50, 60)
// and at (0, 0), and one pixel in the frame's own colour table on a screen
// whose background is a colour of the global one; an interlaced frame and one
// with a transparent colour read as ImageMagick reads them. Whole and as a
// thumbnail.
TEST(PictureReaderTest, AGifsFirstFrameStandsWhereItIsOnATransparentCanvas) {
    const struct {
        const char* name;
        QSize size;
        QRect frame;
    } files[] = {
        {"small-frame.gif", QSize(120, 124), QRect(50, 60, 2, 2)},
        {"small-frame-corner.gif", QSize(120, 124), QRect(0, 0, 2, 2)},
        {"pixel-local-table.gif", QSize(120, 124), QRect(30, 40, 1, 1)},
        {"interlaced.gif", QSize(64, 48), QRect(0, 0, 64, 48)},
        {"transparent.gif", QSize(64, 48), QRect(0, 0, 64, 48)},
    };
    QTemporaryDir dir;
    QStringList names;
    for (const auto& file : files)
        names.append(QString::fromLatin1(file.name));
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        const QImage expected =
            toolPixels(QStringLiteral("convert"),
                       {path + QStringLiteral("[0]"), QStringLiteral("-background"),
                        QStringLiteral("white"), QStringLiteral("-flatten"),
                        QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("ppm:-")});
        ASSERT_EQ(expected.size(), file.size);
        LogCapture log;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable()) << reader->refusal().toStdString();
        EXPECT_EQ(reader->size(), file.size);
        const QImage pixels = reader->read();
        ASSERT_EQ(pixels.size(), file.size);
        EXPECT_SAME_PICTURE(onWhite(pixels), expected);
        // Outside the frame the canvas is transparent.
        const bool covers = file.frame == QRect(QPoint(0, 0), file.size);
        EXPECT_EQ(pixels.hasAlphaChannel(), !covers || QByteArray(file.name) == "transparent.gif");
        if (!covers) {
            EXPECT_EQ(qAlpha(pixels.pixel(file.frame.right() + 1, file.frame.bottom() + 1)), 0);
            EXPECT_EQ(qAlpha(pixels.pixel(file.frame.topLeft())), 255);
        }
        PictureReader::Request thumbnail;
        thumbnail.size = file.size / 2;
        const QImage small = reader->read(thumbnail);
        ASSERT_EQ(small.size(), thumbnail.size);
        EXPECT_LE(rmse(onWhite(small), expected.scaled(thumbnail.size, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation)),
                  0.05);
        EXPECT_EQ(log.lines(), QStringList()) << log.lines().join(u'\n').toStdString();
    }
}

// Pictures no decoder here reads, and pictures whose header and file's size
// tell their damage (a GIF whose frame's data runs past its file's end), are
// refused at the door, before any decode, each saying why in one line.
TEST(PictureReaderTest, PicturesNoDecoderReadsAreRefusedAtTheDoorSayingWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeRefusedPictures(dir.path()));
    for (const RefusedPicture& picture : kRefusedPictures) {
        SCOPED_TRACE(picture.name);
        const QString path = dir.filePath(QString::fromLatin1(picture.name));
        LogCapture log;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(reader->isReadable());
        EXPECT_TRUE(reader->refusal().contains(QLatin1String(picture.reason)))
            << reader->refusal().toStdString();
        EXPECT_TRUE(reader->read().isNull());
        const QStringList said = log.lines().filter(path + QStringLiteral(": "));
        ASSERT_EQ(said.size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(said.first().startsWith(path + QStringLiteral(": picture not decoded: ")))
            << said.first().toStdString();
        EXPECT_TRUE(said.first().contains(QLatin1String(picture.reason)))
            << said.first().toStdString();
    }
}

// A JPEG followed by other data (a camera's second picture, a phone's video)
// reads as the JPEG alone, from its bytes or its file, the reader handing
// back what it read past the picture's end quietly.
TEST(PictureReaderTest, AJpegFollowedByOtherDataReadsQuietly) {
    QTemporaryDir dir;
    const QByteArray photo = jpeg(quadrants(640, 480, 20));
    QByteArray trailer(100 * 1024, '\0');
    for (qsizetype i = 0; i < trailer.size(); ++i)
        trailer[i] = char(i * 7);
    const QString path = written(dir, "followed.jpg", photo + trailer);
    ASSERT_FALSE(path.isEmpty());
    const QImage alone = PictureReader(QStringLiteral("alone.jpg"), photo).read();
    ASSERT_FALSE(alone.isNull());
    LogCapture log;
    EXPECT_TRUE(PictureReader(QStringLiteral("followed.jpg"), photo + trailer).read() == alone);
    const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->read() == alone);
    EXPECT_EQ(log.lines(), QStringList());
}

// TIFFs the fuzzer found, read through the path a photo added takes:
// - 16-bit planes whose strip byte counts are missing and whose planes run
//   past the file's bytes: libtiff seeks past the end of the bytes held in
//   memory and reads there, finding nothing, and the decode fails saying why;
// - a directory giving the picture's width twice, which libtiff reads as
//   16,529,272 pixels and the door as 2: refused at the door, where it once
//   asked for 940 GB at its decode.
TEST(PictureReaderTest, PicturesTheFuzzerFoundAreRefusedOrFailSayingWhyOnce) {
    const struct {
        const char* name;
        const char* refusal; // empty: read, and its decode fails
    } found[] = {
        {"planes-read-past-the-end.tif", ""},
        {"size-given-twice.tif",
         "its directory gives its size two ways, 2 x 14200 and 16529272 x 14200"},
    };
    for (const auto& file : found) {
        SCOPED_TRACE(file.name);
        const QString path = QStringLiteral(LUMISK_FUZZ_CORPUS_DIR "/ImporterFuzz/") +
                             QString::fromLatin1(file.name);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        LogCapture log;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->refusal().toStdString(), file.refusal);
        EXPECT_TRUE(reader->read().isNull());
        EXPECT_EQ(log.lines().filter(QStringLiteral("picture not decoded")).size(), 1)
            << log.lines().join(u'\n').toStdString();
    }
}

// A thumbnail or a screen-size picture of a TIFF, a PNG or a WebP is made as
// the file's rows are decoded, never holding the whole picture: TIFFs in one
// strip, in strips and in tiles, classic and big, PNGs whose rows come one by
// one, lossy WebPs through libwebp's own scaling (lossless ones, whose codes
// refer back anywhere into the picture, libwebp decodes whole). It shows
// what the whole picture scaled down shows.
TEST(PictureReaderTest, SmallerPicturesOfTiffsPngsAndWebpsAreMadeAsTheyDecode) {
    const QImage picture = quadrants(3200, 2400, 4);
    const QString in = QStringLiteral("%in");
    const QString out = QStringLiteral("%out");
    const auto tiff = [&](const QStringList& options) {
        return made(picture, QStringLiteral("convert"),
                    QStringList{in, QStringLiteral("-compress"), QStringLiteral("zip")} + options +
                        QStringList{out},
                    "tif");
    };
    // libtiff's copy with offsets of 8 bytes.
    const auto bigTiff = [](const QByteArray& classic) {
        QTemporaryDir dir;
        const QString from = written(dir, "classic.tif", classic);
        const QString to = dir.filePath(QStringLiteral("big.tif"));
        const ToolRun tiffcp = runTool(QStringLiteral("tiffcp"), {QStringLiteral("-8"), from, to});
        EXPECT_EQ(tiffcp.exitCode, 0) << tiffcp.errors.toStdString();
        QFile file(to);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const std::pair<const char*, std::function<QByteArray()>> makers[] = {
        {"TIFF in one strip",
         [&] {
             return tiff({QStringLiteral("-define"), QStringLiteral("tiff:rows-per-strip=2400")});
         }},
        {"TIFF in strips", [&] { return tiff({}); }},
        {"TIFF in tiles",
         [&] {
             return tiff({QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=256x256")});
         }},
        {"BigTIFF", [&] { return bigTiff(tiff({})); }},
        {"PNG", [&] { return png(picture); }},
        {"lossy WebP",
         [&] {
             return made(picture, QStringLiteral("cwebp"),
                         {QStringLiteral("-quiet"), in, QStringLiteral("-o"), out}, "webp");
         }},
    };
    // The tools take seconds each: the files are made side by side.
    std::vector<PictureFile> files(std::size(makers));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(makers); ++i)
        threads.emplace_back([&, i] { files[i] = {makers[i].first, makers[i].second()}; });
    for (std::thread& thread : threads)
        thread.join();
    expectMadeSmallerAsDecoded(files, picture.size(),
                               {QSize(240, 180), QSize(71, 53), QSize(800, 600)}, 0.03);
}

// TIFFs of the kinds photos and scans come in, in strips, deflated or not,
// differenced or not, of either byte order, read as ImageMagick reads them.
TEST(PictureReaderTest, TiffsOfTheKindsPhotosComeInReadAsAnotherReaderReadsThem) {
    const QImage picture = quadrants(97, 61, 40);
    const QStringList grey{QStringLiteral("-colorspace"), QStringLiteral("Gray")};
    const QStringList deflated{QStringLiteral("-compress"), QStringLiteral("zip")};
    const QStringList differenced{QStringLiteral("-define"), QStringLiteral("tiff:predictor=2")};
    const QStringList bigEndian =
        QStringList{QStringLiteral("-depth"), QStringLiteral("16")} + tiffByteOrder(kBigEndianTiff);
    const QStringList littleEndian = QStringList{QStringLiteral("-depth"), QStringLiteral("16")} +
                                     tiffByteOrder(kLittleEndianTiff);
    const struct {
        const char* what;
        QStringList options;
        const char* byteOrder = kLittleEndianTiff;
    } kinds[] = {
        {"RGB", {QStringLiteral("-compress"), QStringLiteral("none")}},
        {"RGB deflated",
         deflated + QStringList{QStringLiteral("-define"), QStringLiteral("tiff:predictor=1")}},
        {"RGB deflated, differenced", deflated + differenced},
        {"grey", grey + QStringList{QStringLiteral("-compress"), QStringLiteral("none")}},
        {"grey deflated, differenced", grey + deflated + differenced},
        {"16-bit RGB deflated, differenced, big-endian", bigEndian + deflated + differenced,
         kBigEndianTiff},
        // Their greys at 8 bits: libtiff's 16 to 8 bits and ImageMagick's round apart.
        {"16-bit grey deflated, differenced, big-endian",
         grey + QStringList{QStringLiteral("-depth"), QStringLiteral("8")} + bigEndian + deflated +
             differenced,
         kBigEndianTiff},
        {"16-bit grey deflated, little-endian",
         grey + QStringList{QStringLiteral("-depth"), QStringLiteral("8")} + littleEndian +
             deflated},
    };
    QTemporaryDir dir;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Strips of 7 rows, the last of 5.
        const QByteArray bytes =
            made(picture, QStringLiteral("convert"),
                 QStringList{QStringLiteral("%in")} + kind.options +
                     QStringList{QStringLiteral("-define"), QStringLiteral("tiff:rows-per-strip=7"),
                                 QStringLiteral("%out")},
                 "tif");
        ASSERT_TRUE(bytes.startsWith(kind.byteOrder)) << bytes.left(2).toStdString();
        const QString path = written(dir, "kind.tif", bytes);
        const QImage expected =
            toolPixels(QStringLiteral("convert"), {path, QStringLiteral("-depth"),
                                                   QStringLiteral("8"), QStringLiteral("ppm:-")});
        ASSERT_EQ(expected.size(), picture.size());
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable());
        EXPECT_SAME_PICTURE(reader->read().convertToFormat(QImage::Format_RGB32), expected);
    }
}

namespace {

// Reads the large file at `path`, of `fileBytes`, as the catalog does: a
// thumbnail of 72 x 54, then the whole picture, which must be `expected`. One
// held but for its pixels holds far less than its file for the thumbnail.
// The reader; null, the test failed, when it reads nothing.
std::unique_ptr<PictureReader> readFromItsFile(const QString& path, qint64 fileBytes,
                                               const QImage& expected, bool heldButForPixels) {
    const OddFiles::PeakMemory peak;
    std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
    if (!reader || !reader->isReadable()) {
        ADD_FAILURE() << "no reader of " << path.toStdString();
        return nullptr;
    }
    PictureReader::Request request;
    request.size = QSize(72, 54);
    const QImage thumbnail = reader->read(request);
    if (heldButForPixels) {
        EXPECT_LT(peak.growth(), fileBytes / 4);
        EXPECT_LT(reader->readBytes(request.size), fileBytes);
    }
    EXPECT_EQ(thumbnail.size(), request.size);
    EXPECT_TRUE(reader->read() == expected);
    return reader;
}

} // namespace

// A large TIFF file in strips or tiles is held but for them, which libtiff
// reads from the file as it decodes them: a thumbnail of it holds far less
// than its file, while its picture and its metadata (the orientation and the
// profile in its directory, as exiv2 reads them) are as they are when the
// file is held whole. A profile within a strip, whose bytes are read where
// they stand, is read as the file's all the same.
TEST(PictureReaderTest, LargeTiffsAreHeldButForTheirStripsOrTiles) {
    const QImage picture = quadrants(4000, 3000, 6);
    const QString profile = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");
    QFile profileFile(profile);
    ASSERT_TRUE(profileFile.open(QIODevice::ReadOnly));
    const QByteArray profileBytes = profileFile.readAll();
    const auto tiff = [&](const QStringList& options, const QImage& of) {
        return made(of, QStringLiteral("convert"),
                    QStringList{QStringLiteral("%in"), QStringLiteral("-compress"),
                                QStringLiteral("none"), QStringLiteral("-orient"),
                                QStringLiteral("right-top"), QStringLiteral("-profile"), profile} +
                        options + QStringList{QStringLiteral("%out")},
                    "tif");
    };
    // The classic TIFF with its profile moved into its first strip, over
    // the pixels there.
    const auto profileInAStrip = [](QByteArray bytes) {
        const TiffDirectory directory(bytes);
        std::optional<quint32> strip;
        qint64 pointer = -1;
        qint64 profileAt = 0;
        qint64 profileBytes = 0;
        for (size_t i = 0; i < directory.entries().size(); ++i) {
            const TiffDirectory::Entry& entry = directory.entries()[i];
            if (entry.tag == 273)
                strip = directory.value(entry);
            if (entry.tag == 34675) {
                // Where the entry gives its values' offset.
                pointer = TiffDirectory::firstAt(bytes) + 2 + qint64(i) * 12 + 8;
                profileAt = entry.at;
                profileBytes = entry.bytes;
            }
        }
        EXPECT_TRUE(bytes.startsWith("II*") && strip && pointer > 0);
        if (!bytes.startsWith("II*") || !strip || pointer <= 0)
            return QByteArray();
        bytes.replace(qsizetype(*strip), qsizetype(profileBytes),
                      bytes.mid(qsizetype(profileAt), qsizetype(profileBytes)));
        qToLittleEndian<quint32>(*strip, bytes.data() + pointer);
        return bytes;
    };
    const QByteArray strips = tiff({}, picture);
    // Inflated, a strip is larger than the file.
    const QImage grainy = quadrants(4500, 3400, 120);
    const struct {
        const char* what;
        QByteArray bytes;
        bool heldButForStrips;
    } files[] = {
        {"in strips", strips, true},
        {"in tiles",
         tiff({QStringLiteral("-define"), QStringLiteral("tiff:tile-geometry=256x256")}, picture),
         true},
        {"its profile in a strip", profileInAStrip(strips), false},
        // libtiff reads a strip's bytes whole before it inflates them.
        {"deflated in one strip",
         tiff({QStringLiteral("-compress"), QStringLiteral("zip"), QStringLiteral("-define"),
               QStringLiteral("tiff:rows-per-strip=3400")},
              grainy),
         true},
        {"deflated in one strip, differenced, 16-bit, big-endian",
         tiff(QStringList{QStringLiteral("-depth"), QStringLiteral("16"),
                          QStringLiteral("-compress"), QStringLiteral("zip"),
                          QStringLiteral("-define"), QStringLiteral("tiff:predictor=2"),
                          QStringLiteral("-define"), QStringLiteral("tiff:rows-per-strip=3400")} +
                  tiffByteOrder(kBigEndianTiff),
              grainy),
         true},
    };
    QTemporaryDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        if (QByteArrayView(file.what).endsWith("big-endian")) {
            ASSERT_TRUE(file.bytes.startsWith(kBigEndianTiff));
        }
        const QString path = written(dir, file.what, file.bytes);
        ASSERT_GT(file.bytes.size(), qint64(32) << 20);
        const PictureReader whole(QStringLiteral("whole"), file.bytes);
        const QImage expected = whole.read();
        ASSERT_FALSE(expected.isNull());
        const std::unique_ptr<PictureReader> reader =
            readFromItsFile(path, file.bytes.size(), expected, file.heldButForStrips);
        ASSERT_TRUE(reader);
        EXPECT_EQ(ExifOrientation::ofBytes(reader->bytes()), 6);
        const std::unique_ptr<GraphicsImporter> importer = GraphicsImporter::forFile(path);
        ASSERT_NE(importer, nullptr);
        EXPECT_EQ(importer->colorProfile(), profileBytes);
    }

    // A deflated strip that is not a zlib stream is read by neither, once.
    QByteArray damaged = files[3].bytes;
    const TiffDirectory directory(damaged);
    const auto strip =
        std::find_if(directory.entries().begin(), directory.entries().end(),
                     [](const TiffDirectory::Entry& entry) { return entry.tag == 273; });
    ASSERT_NE(strip, directory.entries().end());
    damaged.replace(qsizetype(directory.value(*strip).value_or(0)), 2, "\xff\xff");
    EXPECT_TRUE(PictureReader(QStringLiteral("whole"), damaged).read().isNull());
    const std::unique_ptr<PictureReader> reader =
        PictureReader::ofFile(written(dir, "damaged", damaged));
    ASSERT_TRUE(reader && reader->isReadable());
    LogCapture log;
    QString failure;
    PictureReader::Request request;
    request.failure = &failure;
    EXPECT_TRUE(reader->read(request).isNull());
    EXPECT_TRUE(failure.contains(QStringLiteral("its pixels cannot be inflated")))
        << failure.toStdString();
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
}

// A large PNG is held but for its image data, which libpng reads from the
// file as it decodes: its thumbnail holds little, its picture is the one its
// bytes make, and its metadata is read on both sides of its image data.
TEST(PictureReaderTest, LargePngsAreHeldButForTheirImageData) {
    QImage picture = quadrants(4000, 3000, 6);
    picture.setColorSpace(QColorSpace::AdobeRgb);
    // Stored, in chunks of 8 KB.
    QByteArray bytes = png(picture, 0, 8192);
    ASSERT_GT(bytes.size(), qint64(32) << 20);
    // XMP after the image data, where some writers put it.
    const QByteArray xmp(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/png</dc:format>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>");
    bytes.insert(bytes.lastIndexOf("IEND") - 4,
                 pngChunk("iTXt", QByteArray("XML:com.adobe.xmp") + QByteArray(5, '\0') + xmp));
    QTemporaryDir dir;
    const QString path = written(dir, "large.png", bytes);
    const PictureReader whole(QStringLiteral("whole"), bytes);
    const QImage expected = whole.read();
    ASSERT_EQ(expected.size(), picture.size());

    ASSERT_TRUE(readFromItsFile(path, bytes.size(), expected, true));
    const std::unique_ptr<GraphicsImporter> importer = GraphicsImporter::forFile(path);
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->colorProfile(), picture.colorSpace().iccProfile());
    const std::optional<UserData> metadata = importer->metaData();
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->item(GraphicsImporter::kXmpItemType)
                    .value_or(QByteArray())
                    .contains("image/png"));
}

namespace {

// The pixels ImageMagick reads of the file, alpha too, at 8 bits a sample,
// or makes of it at `size` by the mean of the pixels each covers; null unless
// they are of that size.
QImage magickPixels(const QString& path, QSize size, bool scaled = false) {
    const QStringList scale{QStringLiteral("-scale"),
                            QStringLiteral("%1x%2!").arg(size.width()).arg(size.height())};
    const ToolRun run = runTool(
        QStringLiteral("convert"),
        QStringList{path} + (scaled ? scale : QStringList()) +
            QStringList{QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    if (run.output.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    QImage image(size, QImage::Format_ARGB32);
    const auto* from = reinterpret_cast<const uchar*>(run.output.constData());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x, from += 4)
            image.setPixel(x, y, qRgba(from[0], from[1], from[2], from[3]));
    return image;
}

// The most two pixels' samples differ by, alpha too.
int farthest(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

// An interlaced PNG made smaller is made of the fewest first passes that give
// it its pixels each way, as they are decoded. At the size the first passes
// make, each pixel is the one stored where they sample the picture, as
// ImageMagick reads it, the passes empty at the picture's edges passed over;
// between those sizes, it shows what the whole picture made smaller shows.
TEST(PictureReaderTest, InterlacedPngsAreMadeSmallerOfTheFirstPassesTheirSizeNeeds) {
    // What the first one to six passes sample of the picture: every this many
    // pixels across, of every this many rows.
    const QSize steps[] = {{8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    const QSize stored(67, 45);
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("rgba16-interlaced-odd.png"),
                            QStringLiteral("grey2-interlaced-odd.png")};
    ASSERT_TRUE(writePictureFiles(dir.path(), names));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        const QImage expected = magickPixels(path, stored);
        ASSERT_FALSE(expected.isNull());
        ASSERT_TRUE(identify(path, QStringLiteral("%[interlace]")).contains(QLatin1String("PNG")));
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable());
        for (const QSize step : steps) {
            SCOPED_TRACE(
                QStringLiteral("every %1 x %2").arg(step.width()).arg(step.height()).toStdString());
            PictureReader::Request request;
            request.size = QSize((stored.width() + step.width() - 1) / step.width(),
                                 (stored.height() + step.height() - 1) / step.height());
            const QImage smaller = reader->read(request);
            ASSERT_EQ(smaller.size(), request.size);
            int worst = 0;
            for (int y = 0; y < smaller.height(); ++y)
                for (int x = 0; x < smaller.width(); ++x)
                    worst = std::max(worst,
                                     farthest(smaller.pixel(x, y),
                                              expected.pixel(x * step.width(), y * step.height())));
            EXPECT_LE(worst, 1);
        }
        // Of four passes, of all seven, and of the first: against the means of
        // the stored pixels each covers, which a sample of them comes near.
        // Alpha premultiplied, as the colour of a pixel all but transparent
        // shows nothing.
        const struct {
            QSize size;
            double tolerance;
        } between[] = {{{20, 10}, 0.03}, {{60, 40}, 0.005}, {{1, 1}, 0.04}};
        for (const auto& made : between) {
            SCOPED_TRACE(made.size.width());
            PictureReader::Request request;
            request.size = made.size;
            const QImage smaller = reader->read(request);
            ASSERT_EQ(smaller.size(), made.size);
            const QImage means = magickPixels(path, made.size, true);
            ASSERT_FALSE(means.isNull());
            EXPECT_LE(rmse(smaller.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                           means.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
                      made.tolerance);
        }
    }
}

// A large interlaced PNG's thumbnail reads the image data of the passes it
// needs from the file, and no more, holding far less than its picture and
// taking room for far less; it shows what the same picture not interlaced
// shows.
TEST(PictureReaderTest, ThumbnailsOfLargeInterlacedPngsReadOnlyThePassesTheyNeed) {
    const QImage picture = quadrants(4000, 3000, 6);
    const qint64 pictureBytes = qint64(picture.width()) * picture.height() * 4;
    QTemporaryDir dir;
    // Stored, so that a pass's share of the file is its share of the pixels.
    const QByteArray bytes = png(picture, 0, 8192, true);
    ASSERT_GT(bytes.size(), qint64(32) << 20);
    const QString path = written(dir, "interlaced.png", bytes);
    const QString plainPath = written(dir, "plain.png", png(picture, 0, 8192));
    ASSERT_TRUE(identify(path, QStringLiteral("%[interlace]")).contains(QLatin1String("PNG")));
    const std::unique_ptr<PictureReader> plain = PictureReader::ofFile(plainPath);
    ASSERT_TRUE(plain && plain->isReadable());
    const struct {
        QSize size;
        // The pixels of the passes it needs, the first or three, are one in
        // this many.
        qint64 share;
    } thumbnails[] = {{QSize(72, 54), 64}, {QSize(800, 600), 16}};
    for (const auto& thumbnail : thumbnails) {
        SCOPED_TRACE(thumbnail.size.width());
        const OddFiles::PeakMemory peak;
        const OddFiles::BytesRead read;
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        ASSERT_TRUE(reader && reader->isReadable());
        PictureReader::Request request;
        request.size = thumbnail.size;
        const QImage smaller = reader->read(request);
        EXPECT_LT(read.since(), bytes.size() / thumbnail.share + (qint64(1) << 20));
        EXPECT_LT(peak.growth(), pictureBytes / 8);
        EXPECT_LT(reader->readBytes(request.size),
                  reader->decodeBytes() - pictureBytes + pictureBytes / 8);
        ASSERT_EQ(smaller.size(), thumbnail.size);
        expectQuadrants(smaller, "interlaced");
        EXPECT_LE(rmse(smaller, plain->read(request)), 0.02);
    }
}

// The decodes of no job (thumbnails, screen sizes, the photo view) on many
// threads at once take room in one budget for the whole process: they go on
// one by one when their pictures fit it only one at a time, and what the
// process holds stays within it.
TEST(PictureReaderTest, DecodesOfNoJobOnManyThreadsStayWithinOneBudget) {
    // A GIF is decoded whole at its own size.
    const QByteArray gif = converted(quadrants(3000, 2000), "gif");
    const PictureReader reader(QStringLiteral("picture.gif"), gif);
    ASSERT_TRUE(reader.isReadable()) << reader.refusal().toStdString();
    ASSERT_FALSE(reader.read().isNull());
    const qint64 one = reader.readBytes(reader.size());
    // Pictures let go go back to the system at once, rather than stay in the
    // heap of the thread that decoded them, so that the peak shows what was
    // held at once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    RecycledPixels::OutsideJobs::setBytes(one + one / 2);
    RecycledPixels::OutsideJobs::takePeak();
    std::atomic<int> read{0};
    const OddFiles::PeakMemory peak;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] { read += reader.read().isNull() ? 0 : 1; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(read, 6);
    EXPECT_LE(RecycledPixels::OutsideJobs::takePeak(), one + one / 2);
    EXPECT_LT(peak.growth(), one + one / 2);
    RecycledPixels::OutsideJobs::setBytes(0);
}

namespace {

// A TIFF block of one entry, the EXIF orientation.
QByteArray exifOrientedAs(quint16 orientation) {
    return QByteArray("II*\0", 4) + littleEndian32(8) + littleEndian16(1) + littleEndian16(274) +
           littleEndian16(3) + littleEndian32(1) + littleEndian16(orientation) + littleEndian16(0) +
           littleEndian32(0);
}

// A WebP's picture chunk with a canvas and an EXIF chunk after it, which
// claims `exifOff` bytes more than it holds.
QByteArray webpWithExif(const QByteArray& webp, QSize size, const QByteArray& exif,
                        qint64 exifOff = 0) {
    const QByteArray canvas = QByteArray("\x08\0\0\0", 4) +
                              littleEndian32(quint32(size.width() - 1)).left(3) +
                              littleEndian32(quint32(size.height() - 1)).left(3);
    QByteArray chunks = "WEBP" + QByteArray("VP8X") + littleEndian32(10) + canvas + webp.mid(12) +
                        "EXIF" + littleEndian32(quint32(exif.size() + exifOff)) + exif;
    if (exif.size() % 2)
        chunks += '\0';
    return "RIFF" + littleEndian32(quint32(chunks.size())) + chunks;
}

} // namespace

// The door judges a file as it judges its whole bytes, and finds its
// orientation, from its structure without its pixels: a few kilobytes of a
// BMP, a Targa, a TIFF and a PNG under the size held but for their pixels
// when decoded, and a WebP, however large, and of a file in no format read
// its first bytes; so too where a header claims more than its file holds. A
// PNG whose chunks run past its end is read whole to be judged.
TEST(PictureReaderTest, TheDoorReadsAFilesStructureWithoutItsPixels) {
    const QImage picture = quadrants(1600, 1200, 120);
    const QStringList orientedRightTop{QStringLiteral("-orient"), QStringLiteral("right-top")};
    const auto convert = [&](const char* extension, const QStringList& options) {
        return made(picture, QStringLiteral("convert"),
                    QStringList{QStringLiteral("%in")} + options +
                        QStringList{QStringLiteral("%out")},
                    extension);
    };
    const QByteArray bmp = convert("bmp", {QStringLiteral("-type"), QStringLiteral("TrueColor")});
    const QByteArray targa = convert("tga", {QStringLiteral("-compress"), QStringLiteral("none")});
    const QByteArray webp = convert("webp", {QStringLiteral("-quality"), QStringLiteral("100")});
    // Stored, in chunks of 8 KB, its orientation after its image data.
    QByteArray stored = png(picture, 0, 8192);
    stored.insert(stored.lastIndexOf("IEND") - 4, pngChunk("eXIf", exifOrientedAs(6)));
    QByteArray noPicture(1 << 20, 'x');
    noPicture.replace(0, 20, "ordinary text, long ");
    const struct {
        const char* what;
        QByteArray bytes;
        int orientation;
        bool readsLittle;
    } files[] = {
        {"BMP", bmp, 1, true},
        {"Targa", targa, 1, true},
        {"TIFF",
         convert("tif", orientedRightTop +
                            QStringList{QStringLiteral("-compress"), QStringLiteral("none")}),
         6, true},
        {"PNG", stored, 6, true},
        {"WebP", webpWithExif(webp, picture.size(), exifOrientedAs(6)), 6, true},
        {"cut BMP", bmp.left(bmp.size() - 1000), 1, true},
        {"cut Targa", targa.left(targa.size() - 1000), 1, true},
        {"WebP whose EXIF claims a byte past its end",
         webpWithExif(webp, picture.size(), exifOrientedAs(6), 1), 1, true},
        {"no picture", noPicture, 1, true},
        {"cut PNG", stored.left(stored.size() / 2), 1, false},
    };
    QTemporaryDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        ASSERT_GT(file.bytes.size(), 512 * 1024);
        const QString path = written(dir, file.what, file.bytes);
        const PictureReader whole(QStringLiteral("whole"), file.bytes, false);
        ASSERT_EQ(ExifOrientation::ofBytes(file.bytes), file.orientation);
        LogCapture log;
        const OddFiles::BytesRead read;
        const std::optional<PictureReader::Header> header = PictureReader::headerOfFile(path);
        const qint64 judging = read.since();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->refusal, whole.refusal());
        EXPECT_EQ(header->size, whole.size());
        EXPECT_EQ(header->orientation, file.orientation);
        if (file.readsLittle)
            EXPECT_LE(judging, 64 * 1024 + OddFiles::BytesRead::kSlack);
        else
            EXPECT_GE(judging, file.bytes.size());
        // A refusal is logged once, saying why.
        EXPECT_EQ(log.lines().size(), whole.isReadable() ? 0 : 1)
            << log.lines().join(u'\n').toStdString();
    }
}
