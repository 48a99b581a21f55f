// Thumbnails and screen-size decodes of 12-megapixel JPEG photos, against
// Debian's vipsthumbnail on the same files and Qt's own scaled decode
// (QImageReader with a scaled size) of them. Target: the screen-size decode
// within 1.15 x Qt's; the exit status is 1 when it is missed. Run on one core:
//   taskset -c 0 bench/ImporterBench
#include "catalog/Importer.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kPhotoCount = 8;
constexpr float kThumbnailSide = 256;

struct Photos {
    QTemporaryDir dir;
    QStringList paths;
    double megabytes = 0;

    Photos() : paths(writeSyntheticPhotos(QDir(dir.path()), kPhotoCount)) {
        for (const QString& path : paths)
            megabytes += QFileInfo(path).size() / 1e6;
    }
};

Photos& photos() {
    static Photos set;
    return set;
}

double gOurThumbnailSeconds = 0;
double gVipsThumbnailSeconds = 0;
// Seconds per picture, the least over repetitions.
double gScreenSizeSeconds = 0;
double gQtScaledSeconds = 0;
const QSize kScreenSize(1600, 1200);

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

void BM_ThumbnailWithSize(benchmark::State& state) {
    const QStringList& paths = photos().paths;
    QElapsedTimer timer;
    timer.start();
    int64_t count = 0;
    for (auto _ : state) {
        auto importer = Importer::initWithFile(paths[count % paths.size()]);
        const Size natural = importer->size();
        const float scale = kThumbnailSide / std::max(natural.width, natural.height);
        const Image thumbnail =
            importer->getThumbnailWithSize(Size{natural.width * scale, natural.height * scale});
        if (thumbnail.pixelSize() != QSize(256, 192))
            state.SkipWithError("wrong thumbnail size");
        ++count;
    }
    gOurThumbnailSeconds = timer.nsecsElapsed() / 1e9 / double(count);
    state.SetItemsProcessed(count);
}

void BM_VipsThumbnail(benchmark::State& state) {
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    QTemporaryDir out;
    QStringList arguments{QStringLiteral("--size"), QStringLiteral("256"), QStringLiteral("-o"),
                          out.filePath(QStringLiteral("%s.jpg"))};
    arguments += photos().paths;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    QElapsedTimer timer;
    timer.start();
    int64_t count = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(vips, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("vipsthumbnail failed");
        count += photos().paths.size();
    }
    gVipsThumbnailSeconds = timer.nsecsElapsed() / 1e9 / double(count);
    state.SetItemsProcessed(count);
}

void BM_ImageWithScreenSize(benchmark::State& state) {
    const QStringList& paths = photos().paths;
    int64_t count = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        // A different file each time, so the decoded-picture cache never answers.
        auto importer = Importer::initWithFile(paths[count % paths.size()]);
        importer->size();
        const Image picture = importer->getImageWithSize(Size{1600, 1200});
        if (picture.pixelSize() != kScreenSize)
            state.SkipWithError("wrong picture size");
        ++count;
    }
    keepLeast(gScreenSizeSeconds, timer.nsecsElapsed() / 1e9 / double(count));
    state.SetItemsProcessed(count);
}

// The same pictures from Qt alone: the reader scaling while it decodes.
void BM_QtScaledDecode(benchmark::State& state) {
    const QStringList& paths = photos().paths;
    int64_t count = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        QImageReader reader(paths[count % paths.size()]);
        reader.setScaledSize(kScreenSize);
        const QImage picture = reader.read();
        if (picture.size() != kScreenSize)
            state.SkipWithError("wrong picture size");
        ++count;
    }
    keepLeast(gQtScaledSeconds, timer.nsecsElapsed() / 1e9 / double(count));
    state.SetItemsProcessed(count);
}

} // namespace

BENCHMARK(BM_ThumbnailWithSize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// Repeated, and run interleaved (--benchmark_enable_random_interleaving=true)
// on a shared machine: the ratio comes from the least times.
BENCHMARK(BM_ImageWithScreenSize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2)
    ->Repetitions(3);
BENCHMARK(BM_QtScaledDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2)
    ->Repetitions(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestHost host;
    host.systemVersion = 0x1049;
    benchmark::Initialize(&argc, argv);
    std::printf("Making %d synthetic %d x %d JPEG photos...\n", kPhotoCount, 4000, 3000);
    std::printf("%.1f MB in all\n", photos().megabytes);
    benchmark::RunSpecifiedBenchmarks();
    if (gOurThumbnailSeconds > 0 && gVipsThumbnailSeconds > 0)
        std::printf("Thumbnail per photo: importer %.1f ms, vipsthumbnail %.1f ms, ratio %.2f "
                    "(below 1: faster than vipsthumbnail)\n",
                    gOurThumbnailSeconds * 1e3, gVipsThumbnailSeconds * 1e3,
                    gOurThumbnailSeconds / gVipsThumbnailSeconds);
    benchmark::Shutdown();
    HostServices::install(nullptr);
    if (!(gScreenSizeSeconds > 0) || !(gQtScaledSeconds > 0))
        return 0;
    const double ratio = gScreenSizeSeconds / gQtScaledSeconds;
    std::printf("Screen-size decode per photo: importer %.1f ms, Qt's scaled decode %.1f ms, "
                "ratio %.2f (target 1.15)\n",
                gScreenSizeSeconds * 1e3, gQtScaledSeconds * 1e3, ratio);
    return ratio <= 1.15 ? 0 : 1;
}
