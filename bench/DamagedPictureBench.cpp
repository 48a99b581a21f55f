// What pictures whose headers claim gigabytes in a few bytes cost: opening,
// the natural size, a thumbnail and a screen-size picture, as the catalog asks
// for a photo it is given, and the whole picture, as a template's thumbnail
// or image object is read. Targets: each refused in under 50 ms (the least
// time of the repetitions) and under 64 MB of peak memory (its first try,
// above what the process held before); the exit status is 1 when one is
// missed.
#include "catalog/Importer.h"
#include "platform/imaging/PictureReader.h"
#include "support/HostilePictures.h"
#include "support/OddFiles.h"
#include "support/TestHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kTargetSeconds = 0.05;
constexpr qint64 kTargetPeakBytes = qint64(64) << 20;

struct Figures {
    double seconds = 0; // per try, the least over repetitions
    qint64 peakBytes = -1;
};
std::map<std::string, Figures> gFigures;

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
    return met ? 0 : 1;
}
