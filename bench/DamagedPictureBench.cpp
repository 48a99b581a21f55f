// What pictures whose headers claim far more than their bytes hold cost the
// catalog: opening, the natural size, a thumbnail and a screen-size picture,
// as the catalog asks for a photo it is given. The files are those the
// importer's fuzz corpus keeps. Target: each under 0.5 s (the least time of
// the repetitions); the exit status is 1 when one is missed.
#include "catalog/Importer.h"
#include "support/TestHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kTargetSeconds = 0.5;
const char* const kFiles[] = {"text-chunk-claiming-1.7-GB.png", "screen-claiming-1-GB.gif",
                              "pixel-on-screen-claiming-1-GB.gif"};

// Seconds per try, the least over repetitions, by file.
std::map<std::string, double> gSeconds;

void BM_DamagedPicture(benchmark::State& state, const char* name) {
    const QString path =
        QDir(QStringLiteral(LUMISK_IMPORTER_CORPUS)).filePath(QString::fromLatin1(name));
    if (!QFileInfo(path).isFile()) {
        state.SkipWithError("the corpus file is missing");
        return;
    }
    QElapsedTimer timer;
    timer.start();
    int64_t count = 0;
    for (auto _ : state) {
        if (std::unique_ptr<Importer> importer = Importer::initWithFile(path)) {
            importer->size();
            importer->getThumbnailWithSize(Size{72, 72});
            importer->getImageWithSize(Size{800, 600});
        }
        ++count;
    }
    const double seconds = timer.nsecsElapsed() / 1e9 / double(count);
    double& least = gSeconds[name];
    if (!(least > 0) || seconds < least)
        least = seconds;
    state.SetItemsProcessed(count);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Every try logs its refusal.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    TestHost host;
    for (const char* name : kFiles)
        benchmark::RegisterBenchmark(name, BM_DamagedPicture, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5)
            ->Repetitions(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HostServices::install(nullptr);
    bool met = true;
    for (const char* name : kFiles) {
        const double seconds = gSeconds[name];
        std::printf("%s: %.3f ms per try (target %.0f ms)\n", name, seconds * 1e3,
                    kTargetSeconds * 1e3);
        met = met && seconds > 0 && seconds < kTargetSeconds;
    }
    return met ? 0 : 1;
}
