// What pictures whose headers claim gigabytes in a few bytes cost: opening,
// the natural size, a thumbnail and a screen-size picture, as the catalog asks
// for a photo it is given, and the whole picture, as a template's thumbnail
// or image object is read. Targets: each refused in under 50 ms (the least
// time of the repetitions) and under 64 MB of peak memory (its first try,
// above what the process held before); the exit status is 1 when one is
// missed.
// Beside them, honest pictures of the formats our own readers read: in runs
// and far larger than their files (a Targa and a BMP of 16384 x 16384 pixels,
// 268 megapixels in 8.4 and 2.1 MB), and stored as a camera's picture (4000 x
// 3000, 36 MB each): a thumbnail and a screen-size picture of each, as the
// catalog asks for them. Targets: each in under 2 s and 64 MB of peak memory,
// as the picture is never held whole for them.
#include "catalog/Importer.h"
#include "platform/imaging/PictureReader.h"
#include "support/HostilePictures.h"
#include "support/OddFiles.h"
#include "support/PicturesAtTheBound.h"
#include "support/TestHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kTargetSeconds = 0.05;
constexpr qint64 kTargetPeakBytes = qint64(64) << 20;

struct Figures {
    double seconds = 0; // per try, the least over repetitions
    qint64 peakBytes = -1;
};
std::map<std::string, Figures> gFigures;

// The peak memory of the first try, the time of each.
void measure(benchmark::State& state, Figures& figures, const std::function<void()>& tryOnce) {
    if (figures.peakBytes < 0) {
        const OddFiles::PeakMemory peak;
        tryOnce();
        figures.peakBytes = peak.growth();
    }
    QElapsedTimer timer;
    timer.start();
    int64_t count = 0;
    for (auto _ : state) {
        tryOnce();
        ++count;
    }
    const double seconds = timer.nsecsElapsed() / 1e9 / double(count);
    if (!(figures.seconds > 0) || seconds < figures.seconds)
        figures.seconds = seconds;
    state.SetItemsProcessed(count);
}

// Runs as honest coders write them: a row of runs of one colour each, the
// colours a gradient across and down.
constexpr int kLargeSide = kSideAtTheBound;
// A camera's picture, stored whole: what our readers read most.
constexpr QSize kCameraSize(4000, 3000);

QRgb gradient(int x, int y, QSize size) {
    return qRgb(x * 255 / (size.width() - 1), y * 255 / (size.height() - 1), 128);
}

void le16(QByteArray& to, quint32 value) {
    to += char(value & 0xFF);
    to += char((value >> 8) & 0xFF);
}

void le32(QByteArray& to, quint32 value) {
    le16(to, value & 0xFFFF);
    le16(to, value >> 16);
}

void bgr(QByteArray& to, QRgb colour) {
    to += char(qBlue(colour));
    to += char(qGreen(colour));
    to += char(qRed(colour));
}

QByteArray targaHeader(int type, QSize size) {
    QByteArray bytes = QByteArray(2, '\0') + char(type) + QByteArray(9, '\0');
    le16(bytes, quint32(size.width()));
    le16(bytes, quint32(size.height()));
    return bytes + QByteArray("\x18\0", 2);
}

QByteArray storedTarga() {
    QByteArray bytes = targaHeader(2, kCameraSize);
    bytes.reserve(bytes.size() + qsizetype(kCameraSize.width()) * kCameraSize.height() * 3);
    for (int y = 0; y < kCameraSize.height(); ++y)
        for (int x = 0; x < kCameraSize.width(); ++x)
            bgr(bytes, gradient(x, y, kCameraSize));
    return bytes;
}

// With a 40-byte header, bottom row first.
QByteArray bmp(QSize size, int bits, int compression, const QByteArray& palette,
               const QByteArray& pixels) {
    QByteArray info;
    le32(info, 40);
    le32(info, quint32(size.width()));
    le32(info, quint32(size.height()));
    le16(info, 1);
    le16(info, quint32(bits));
    le32(info, quint32(compression));
    le32(info, quint32(pixels.size()));
    le32(info, 2835);
    le32(info, 2835);
    le32(info, quint32(palette.size() / 4));
    le32(info, 0);
    const quint32 offset = quint32(14 + info.size() + palette.size());
    QByteArray bytes("BM");
    le32(bytes, offset + quint32(pixels.size()));
    le32(bytes, 0);
    le32(bytes, offset);
    return bytes + info + palette + pixels;
}

// 8-bit indexes into a palette of the gradient across, in runs of up to 255
// pixels and an end of line a row.
QByteArray largeRunLengthBmp() {
    QByteArray pixels;
    pixels.reserve(qsizetype(kLargeSide) * 136);
    for (int y = 0; y < kLargeSide; ++y) {
        for (int x = 0; x < kLargeSide; x += 255) {
            pixels += char(std::min(255, kLargeSide - x));
            pixels += char((x + y) * 255 / (2 * kLargeSide - 2));
        }
        pixels += QByteArray("\0\0", 2);
    }
    pixels += QByteArray("\0\1", 2);
    QByteArray palette;
    for (int i = 0; i < 256; ++i) {
        palette += char(255 - i);
        palette += char(i);
        palette += char(i / 2);
        palette += '\0';
    }
    return bmp(QSize(kLargeSide, kLargeSide), 8, 1, palette, pixels);
}

// 24-bit, rows padded to 32 bits.
QByteArray storedBmp() {
    const qsizetype rowBytes = (qsizetype(kCameraSize.width()) * 3 + 3) / 4 * 4;
    QByteArray pixels;
    pixels.reserve(rowBytes * kCameraSize.height());
    for (int y = kCameraSize.height() - 1; y >= 0; --y) {
        const qsizetype start = pixels.size();
        for (int x = 0; x < kCameraSize.width(); ++x)
            bgr(pixels, gradient(x, y, kCameraSize));
        pixels += QByteArray(start + rowBytes - pixels.size(), '\0');
    }
    return bmp(kCameraSize, 24, 0, QByteArray(), pixels);
}

struct LargePicture {
    const char* name;
    QSize size;
    QByteArray (*make)();
};
const LargePicture kLargePictures[] = {
    {"run-length-268MP.tga", QSize(kLargeSide, kLargeSide), runLengthTargaAtTheBound},
    {"run-length-268MP.bmp", QSize(kLargeSide, kLargeSide), largeRunLengthBmp},
    {"stored-12MP.tga", kCameraSize, storedTarga},
    {"stored-12MP.bmp", kCameraSize, storedBmp},
};
constexpr double kLargeTargetSeconds = 2;

enum class Wanted { Thumbnail, ScreenSize };

void BM_LargePicture(benchmark::State& state, const QString& path, QSize size, Wanted wanted) {
    const std::string name = (QFileInfo(path).fileName() + (wanted == Wanted::Thumbnail
                                                                ? QStringLiteral(" thumbnail")
                                                                : QStringLiteral(" screen size")))
                                 .toStdString();
    Figures& figures = gFigures[name];
    const auto tryOnce = [&] {
        Importer::flushCachedGWorld(path);
        const std::unique_ptr<Importer> importer = Importer::initWithFile(path);
        if (!importer || importer->size() != Size{float(size.width()), float(size.height())}) {
            state.SkipWithError("the picture was not opened");
            return;
        }
        const Image picture = wanted == Wanted::Thumbnail
                                  ? importer->getThumbnailWithSize(Size{72, 72})
                                  : importer->getImageWithSize(Size{800, 600});
        if (picture.isNull())
            state.SkipWithError("the picture was not read");
    };
    measure(state, figures, tryOnce);
}

void BM_DamagedPicture(benchmark::State& state, const QString& path,
                       const HostilePictures::Picture& picture) {
    Figures& figures = gFigures[picture.name];
    const auto tryOnce = [&] {
        if (std::unique_ptr<Importer> importer = Importer::initWithFile(path)) {
            importer->size();
            importer->getThumbnailWithSize(Size{72, 72});
            importer->getImageWithSize(Size{800, 600});
        }
        if (!PictureReader(QString::fromLatin1(picture.name), picture.bytes).read().isNull())
            state.SkipWithError("the picture was read");
    };
    measure(state, figures, tryOnce);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Every try logs its refusal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    TestHost host;
    QTemporaryDir dir;
    const std::vector<HostilePictures::Picture> pictures = HostilePictures::all();
    for (const HostilePictures::Picture& picture : pictures) {
        const QString path = dir.filePath(QString::fromLatin1(picture.name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size())
            return 1;
        file.close();
        benchmark::RegisterBenchmark(picture.name, BM_DamagedPicture, path, picture)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.2)
            ->Repetitions(3);
    }
    std::vector<std::string> large;
    for (const LargePicture& picture : kLargePictures) {
        const QString path = dir.filePath(QString::fromLatin1(picture.name));
        QFile file(path);
        const QByteArray bytes = picture.make();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        file.close();
        std::printf("%s: %.1f MB\n", picture.name, bytes.size() / 1048576.0);
        for (const Wanted wanted : {Wanted::Thumbnail, Wanted::ScreenSize}) {
            const std::string name = std::string(picture.name) +
                                     (wanted == Wanted::Thumbnail ? " thumbnail" : " screen size");
            large.push_back(name);
            benchmark::RegisterBenchmark(name.c_str(), BM_LargePicture, path, picture.size, wanted)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(2);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HostServices::install(nullptr);
    bool met = true;
    for (const HostilePictures::Picture& picture : pictures) {
        const Figures& figures = gFigures[picture.name];
        std::printf("%s (%lld bytes): %.3f ms per try (target %.0f ms), peak %.1f MB (target %lld "
                    "MB)\n",
                    picture.name, qlonglong(picture.bytes.size()), figures.seconds * 1e3,
                    kTargetSeconds * 1e3, figures.peakBytes / 1048576.0,
                    qlonglong(kTargetPeakBytes >> 20));
        met = met && figures.seconds > 0 && figures.seconds < kTargetSeconds &&
              figures.peakBytes >= 0 && figures.peakBytes < kTargetPeakBytes;
    }
    for (const std::string& name : large) {
        const Figures& figures = gFigures[name];
        std::printf("%s: %.3f s per try (target %.0f s), peak %.1f MB (target %lld MB)\n",
                    name.c_str(), figures.seconds, kLargeTargetSeconds,
                    figures.peakBytes / 1048576.0, qlonglong(kTargetPeakBytes >> 20));
        met = met && figures.seconds > 0 && figures.seconds < kLargeTargetSeconds &&
              figures.peakBytes >= 0 && figures.peakBytes < kTargetPeakBytes;
    }
    return met ? 0 : 1;
}
