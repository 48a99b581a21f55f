// Long work as jobs: print to disk of 24 Letter pages at 300 dpi, one full-page
// area each, and export of 40 photos, each run on one thread and on one thread
// per core; and the longest gap between two events on the main thread while a
// print to disk runs from a catalog window, with its progress sheet.
//
// Targets: on an 8-core machine the run on all cores takes at most a quarter of
// the one-thread run, for both; the main thread never goes 50 ms without an
// event. A shared machine may not have the cores free that the ratio needs:
// the bench then reports the ratio and the free cores it saw, and does not
// judge it. The gap is judged whatever the load: it is the longest of all the
// runs, told with how the main thread spent it (running, or ready and waiting
// for a core) and the cores other processes left free meanwhile. The exit
// status is 1 when a target is missed, 2 when a run failed.
//   bench/LongWorkBench [pages] [photos]
#include "catalog/PhotoExportJob.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/PrintToDiskJob.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/HeldFolder.h"
#include "support/BenchProgram.h"
#include "support/LetterLayout.h"
#include "support/MachineLoad.h"
#include "support/MainThreadGaps.h"
#include "support/RunToEnd.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

int gPageCount = 24;
int gPhotoCount = 40;
constexpr int kDpi = 300;
constexpr int kCodecQuality = 768;
// The cores the ratio's target is set for, and the ratio.
constexpr int kTargetCores = 8;
constexpr double kTargetRatio = 0.25;
// The longest the main thread may go without an event while a job runs.
constexpr double kGapTargetMs = 50;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

struct Setup : LetterLayoutSetup {
    std::unique_ptr<CatalogDocument> exportDocument;
    CatalogWindowController* controller = nullptr;
    std::unique_ptr<Exporter> exporter;

    Setup()
        : LetterLayoutSetup(std::max(gPageCount, gPhotoCount), gPageCount, str("letter-one-area"),
                            true) {
        exportPixelsOnly();
        // The export's photos are in a catalog of their own: the layout's pages stay as they are.
        exportDocument = std::make_unique<CatalogDocument>();
        for (const QString& path : paths.mid(0, gPhotoCount))
            exportDocument->fileCatalog().addFileEntry(path);
        controller = new CatalogWindowController;
        controller->setDocument(document.get());
        exporter = std::make_unique<Exporter>();
        exporter->setActiveExporter(str("JPEG"));
        exporter->setSpatialQuality(kCodecQuality);
    }
};

Setup& setup() {
    static Setup set;
    return set;
}

// Least times, in seconds, of the runs on one thread [0] and on all cores [1].
double gPrintSeconds[2] = {0, 0};
double gExportSeconds[2] = {0, 0};
int gCores = 1;

// The longest gap of all the runs, how the main thread spent it, and the cores
// other processes left free during its run.
struct Gap {
    double ms = 0;
    double ranMs = 0;
    double waitedMs = 0;
    double freeCores = 0;
};
Gap gLongestGap;

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

int threadsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? 1 : gCores;
}

void BM_PrintToDisk(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir out;
        PrintToDiskJob::Settings settings;
        settings.folder = std::make_shared<const HeldFolder>(out.path());
        settings.baseName = str("Vyx_Photo");
        settings.resolution = kDpi;
        PrintToDiskJob job(*setup().document->templateMapper(), setup().document->fileCatalog(),
                           *setup().exporter, settings);
        job.setThreadCount(threadsOf(state));
        keepLeast(gPrintSeconds[state.range(0)], runToEnd(job));
        if (!job.error().isEmpty() || job.writtenPaths().size() != gPageCount)
            state.SkipWithError("print to disk failed");
    }
}

void BM_Export(benchmark::State& state) {
    QList<int> indices;
    for (int i = 0; i < gPhotoCount; ++i)
        indices.append(i);
    for (auto _ : state) {
        QTemporaryDir out;
        PhotoExportJob::Settings settings;
        settings.folder = std::make_shared<const HeldFolder>(out.path());
        settings.taken = TakenName::Replace;
        PhotoExportJob job(setup().exportDocument->fileCatalog(), indices, *setup().exporter,
                           settings);
        job.setThreadCount(threadsOf(state));
        keepLeast(gExportSeconds[state.range(0)], runToEnd(job));
        if (!job.error().isEmpty() || job.writtenPaths().size() != gPhotoCount)
            state.SkipWithError("export failed");
    }
}

// The scripted print to disk from the catalog window, its progress sheet
// shown, while a timer asks for the main thread every millisecond.
void BM_MainThreadDuringPrintToDisk(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir out;
        QEventLoop loop;
        MainThreadGaps gaps(1);
        bool written = false;
        const bool started = setup().controller->printBatchToPath(
            out.path(), str("Vyx_Photo"), str("JPEG"), kCodecQuality, kDpi, false,
            [&](const std::optional<QStringList>& paths) {
                written = paths && paths->size() == gPageCount;
                loop.quit();
            });
        if (!started) {
            state.SkipWithError("print to disk did not start");
            continue;
        }
        const MachineLoad::Moment before = MachineLoad::now();
        gaps.start();
        loop.exec();
        gaps.stop();
        if (gaps.longestMs() > gLongestGap.ms)
            gLongestGap = {gaps.longestMs(), gaps.ranMs(), gaps.waitedMs(),
                           MachineLoad::freeCoresBetween(before, MachineLoad::now())};
        if (!written)
            state.SkipWithError("print to disk failed");
    }
}

BENCHMARK(BM_PrintToDisk)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_MainThreadDuringPrintToDisk)->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);

bool reportRatio(const char* what, const double seconds[2], double free) {
    if (!(seconds[0] > 0) || !(seconds[1] > 0))
        return true;
    const double ratio = seconds[1] / seconds[0];
    std::printf("%s: one thread %.2f s, %d threads %.2f s, ratio %.2f (target %.2f with %d "
                "free cores)\n",
                what, seconds[0], gCores, seconds[1], ratio, kTargetRatio, kTargetCores);
    if (free < kTargetCores - 0.5) {
        std::printf("  not judged: other processes left about %.1f of %d cores free\n", free,
                    QThread::idealThreadCount());
        return true;
    }
    return ratio <= kTargetRatio;
}

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    gPageCount = program.count(1, gPageCount);
    gPhotoCount = program.count(2, gPhotoCount);
    gCores = std::max(1, QThread::idealThreadCount());
    const MachineLoad::Moment before = MachineLoad::now();
    program.run();
    const double free = MachineLoad::freeCoresBetween(before, MachineLoad::now());
    if (!(gPrintSeconds[0] > 0) || !(gExportSeconds[0] > 0) || !(gLongestGap.ms > 0))
        return 2;
    std::printf("\n%d Letter pages at %d dpi; %d photos of 4000 x 3000 exported as JPEG\n",
                gPageCount, kDpi, gPhotoCount);
    bool met = reportRatio("print to disk", gPrintSeconds, free);
    met &= reportRatio("export", gExportSeconds, free);
    std::printf("longest gap between events on the main thread during print to disk: %.1f ms "
                "(target %.0f), of which the main thread ran %.1f ms and waited for a core "
                "%.1f ms; other processes left about %.1f of %d cores free\n",
                gLongestGap.ms, kGapTargetMs, gLongestGap.ranMs, gLongestGap.waitedMs,
                gLongestGap.freeCores, QThread::idealThreadCount());
    met &= gLongestGap.ms < kGapTargetMs;
    return met ? 0 : 1;
}
