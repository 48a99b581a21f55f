// Memory and speed of print to disk on many threads: Letter pages at 300 and
// 600 dpi, one full-page area each, from synthetic 12-megapixel JPEG photos
// that carry an Adobe RGB profile, written with the settings a user starts with
// (JPEG with EXIF data, a thumbnail and the colour profile). Each print runs in
// a process of its own, so that its peak resident memory is its own; the peak
// counts from the moment the job starts (the layout made before it is in it).
//
// Targets, for 100 pages (the first argument):
// - 300 dpi on 8 threads: peak memory at most 2.5 x that of one thread;
// - 300 dpi on 8 threads with 8 free cores: at least 4 x as fast as one thread
//   (when other processes leave fewer cores free, the figure is reported and
//   not judged, with the free cores it had);
// - 600 dpi on 8 threads: what the job adds to the process's memory stays
//   under the job's pixel budget, both the one this machine gives (a quarter
//   of its memory) and the one a machine of 8 GB gives;
// - 300 dpi on 8 threads, the budget of a machine of 8 GB, the first pages'
//   photos replaced by TIFFs at the door's bound (16384 x 16384 pixels,
//   deflated in one strip, each decoded whole): the same.
// With --bound, five pages alone, each of a photo at the bound of another kind
// (a deflate TIFF in one strip, a smooth BigTIFF in one strip, a CMYK JPEG, a
// run-length Targa and a stored BMP), on 8 threads:
// - on the budget of a machine of 8 GB: the whole program's peak resident
//   memory at most 2.4 GB;
// - on a budget of 256 MB, smaller than any of the photos: what the job
//   added, to be about one photo at a time (reported);
// - on the budget of a machine of 8 GB, Escape pressed (the job cancelled)
//   1, 2, 4 and 8 s after the start: how long until the job has ended
//   (target: a second).
// Every print is made `runs` times (the second argument, default 2), the
// configurations interleaved; times are the least, memory the most. The exit
// status is 1 when a target is missed, 2 when a print failed.
//   bench/PrintToDiskMemoryBench [pages] [runs]
//   bench/PrintToDiskMemoryBench --bound [runs]
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "layout/Exporter.h"
#include "layout/PrintToDiskJob.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/UserDefaults.h"
#include "support/BenchProgram.h"
#include "support/LetterLayout.h"
#include "support/MachineLoad.h"
#include "support/PicturesAtTheBound.h"
#include "support/ProcessFigures.h"
#include "support/RunToEnd.h"
#include "support/SyntheticPhotos.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr double kMemoryRatioTarget = 2.5;
constexpr double kSpeedUpTarget = 4;
constexpr qsizetype kMiB = qsizetype(1) << 20;
// The pixel budget of a machine of 8 GB: a quarter of its memory.
constexpr qsizetype kSmallMachineBudget = qsizetype(2048) * kMiB;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

struct Print {
    int threads = 1;
    int dpi = 300;
    qsizetype budget = 0; // 0: the machine's own
    // Pages whose photos are at the door's bound; -1: the five kinds at the
    // bound, alone.
    int atTheBound = 0;
    // When the job is cancelled, from its start; 0: never.
    int stopAfterMs = 0;
};

// The five kinds of photos at the bound, in page order.
const struct {
    const char* name;
    bool (*write)(const QString&);
} kFiveAtTheBound[] = {
    {"five0.tif", writeOneStripTiffAtTheBound}, {"five1.tif", writeSmoothBigTiffAtTheBound},
    {"five2.jpg", writeCmykJpegAtTheBound},     {"five3.tga", writeRunLengthTargaAtTheBound},
    {"five4.bmp", writeBmpAtTheBound},
};
constexpr int kFive = 5;
// Targets of the five: the whole program's peak, and how long a Stop takes.
constexpr qsizetype kFiveProgramTarget = qsizetype(2400) * 1000 * 1000;
constexpr double kStopTargetSeconds = 1;
constexpr qsizetype kSmallerThanAPhoto = qsizetype(256) * kMiB;

// Photos at the door's bound, for the first pages.
constexpr int kPagesAtTheBound = 4;

struct Result {
    double seconds = 0;
    qint64 peakKiB = 0;
    qint64 startKiB = 0;
    // Resident once the job has ended.
    qint64 afterKiB = 0;
    int mostAtOnce = 0;
    qsizetype peakPixels = 0;
    double freeCores = 0;
    // From the cancel to the job's end.
    double stopSeconds = 0;
};

// In the child: the print, timed, with its peak resident memory.
int printInThisProcess(const QString& photoFolder, int pages, const Print& print) {
    QStringList photos;
    for (const QString& name : QDir(photoFolder).entryList({str("photo*.jpg")}, QDir::Files))
        photos.append(QDir(photoFolder).filePath(name));
    for (int i = 0; i < print.atTheBound && i < photos.size(); ++i)
        photos[i] = QDir(photoFolder).filePath(str("bound%1.tif").arg(i));
    if (print.atTheBound < 0) {
        photos.clear();
        for (const auto& five : kFiveAtTheBound)
            photos.append(QDir(photoFolder).filePath(str(five.name)));
    }
    if (photos.size() < pages)
        return 2;
    LetterLayoutSetup setup(photos, pages, str("letter-one-area"), true);
    // The exporter's settings as a user first gets them.
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
    Exporter exporter;
    exporter.setActiveExporter(str("JPEG"));
    exporter.setSpatialQuality(768);
    QTemporaryDir out;
    PrintToDiskJob::Settings settings;
    settings.folder = std::make_shared<const HeldFolder>(out.path());
    settings.baseName = str("Vyx_Photo");
    settings.resolution = print.dpi;
    settings.counterPath = out.filePath(str(".ptdCounter"));
    PrintToDiskJob job(*setup.document->templateMapper(), setup.document->fileCatalog(), exporter,
                       settings);
    job.setThreadCount(print.threads);
    job.setPixelBudget(print.budget);

    // The peak counts from here.
    QFile clear(str("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 2;
    clear.close();
    const qint64 startKiB = statusKiB("VmRSS");
    QElapsedTimer stop;
    if (print.stopAfterMs > 0)
        QTimer::singleShot(print.stopAfterMs, &job, [&] {
            stop.start();
            job.cancel();
            job.wait();
            std::printf("STOPPED %.4f\n", stop.nsecsElapsed() / 1e9);
        });
    const double seconds = runToEnd(job);
    if (print.stopAfterMs > 0 ? !stop.isValid()
                              : !job.error().isEmpty() || job.writtenPaths().size() != pages)
        return 2;
    std::printf("RESULT %.4f %lld %lld %d %lld %lld\n", seconds, statusKiB("VmHWM"), startKiB,
                job.mostItemsAtOnce(), static_cast<long long>(job.peakPixelBytes()),
                statusKiB("VmRSS"));
    return 0;
}

// In the parent: one print in a child process.
std::optional<Result> printInAChild(const QString& photoFolder, int pages, const Print& print) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const MachineLoad::Moment before = MachineLoad::now();
    child.start(QCoreApplication::applicationFilePath(),
                {str("--print"), photoFolder, QString::number(pages),
                 QString::number(print.threads), QString::number(print.dpi),
                 QString::number(print.budget), QString::number(print.atTheBound),
                 QString::number(print.stopAfterMs)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return std::nullopt;
    Result result;
    result.freeCores = MachineLoad::freeCoresBetween(before, MachineLoad::now());
    long long peakPixels = 0;
    long long peak = 0;
    long long start = 0;
    long long after = 0;
    const QByteArray output = child.readAllStandardOutput();
    const qsizetype at = output.indexOf("RESULT ");
    if (at < 0 ||
        std::sscanf(output.constData() + at, "RESULT %lf %lld %lld %d %lld %lld", &result.seconds,
                    &peak, &start, &result.mostAtOnce, &peakPixels, &after) != 6)
        return std::nullopt;
    if (const qsizetype stopped = output.indexOf("STOPPED "); stopped >= 0)
        std::sscanf(output.constData() + stopped, "STOPPED %lf", &result.stopSeconds);
    result.peakKiB = peak;
    result.startKiB = start;
    result.afterKiB = after;
    result.peakPixels = qsizetype(peakPixels);
    return result;
}

// Each print made `runs` times, each in a child, the prints in turn: the
// results of each; nothing, said, when one failed.
std::optional<std::vector<std::vector<Result>>>
printEach(const QString& photoFolder, int pages, const std::vector<Print>& prints, int runs) {
    std::vector<std::vector<Result>> results(prints.size());
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < prints.size(); ++i) {
            const std::optional<Result> result = printInAChild(photoFolder, pages, prints[i]);
            if (!result) {
                std::printf("print %zu failed\n", i);
                return std::nullopt;
            }
            results[i].push_back(*result);
        }
    return results;
}

// The least time and the most memory of the runs; the free cores of the
// fastest run.
Result summary(const std::vector<Result>& runs) {
    Result all = runs.front();
    for (const Result& run : runs) {
        if (run.seconds < all.seconds) {
            all.seconds = run.seconds;
            all.freeCores = run.freeCores;
        }
        all.peakKiB = std::max(all.peakKiB, run.peakKiB);
        all.startKiB = std::max(all.startKiB, run.startKiB);
        all.afterKiB = std::max(all.afterKiB, run.afterKiB);
        all.mostAtOnce = std::max(all.mostAtOnce, run.mostAtOnce);
        all.peakPixels = std::max(all.peakPixels, run.peakPixels);
        all.stopSeconds = std::max(all.stopSeconds, run.stopSeconds);
    }
    return all;
}

void report(const char* what, const Result& result) {
    std::printf("%-34s %6.2f s  peak %5lld MiB (from %4lld MiB, after %4lld MiB)  pixels %5lld "
                "MiB  pages at once %d  free cores %.1f\n",
                what, result.seconds, result.peakKiB / 1024, result.startKiB / 1024,
                result.afterKiB / 1024, static_cast<long long>(result.peakPixels / kMiB),
                result.mostAtOnce, result.freeCores);
}

// The five kinds of photos at the bound, printed alone (see the top).
int fiveAtTheBound(int runs) {
    QTemporaryDir photos;
    for (const auto& five : kFiveAtTheBound)
        if (!five.write(QDir(photos.path()).filePath(str(five.name))))
            return 2;
    const std::vector<Print> prints = {{kThreads, 300, kSmallMachineBudget, -1},
                                       {kThreads, 300, kSmallerThanAPhoto, -1},
                                       {kThreads, 300, kSmallMachineBudget, -1, 1000},
                                       {kThreads, 300, kSmallMachineBudget, -1, 2000},
                                       {kThreads, 300, kSmallMachineBudget, -1, 4000},
                                       {kThreads, 300, kSmallMachineBudget, -1, 8000}};
    const std::optional<std::vector<std::vector<Result>>> each =
        printEach(photos.path(), kFive, prints, runs);
    if (!each)
        return 2;
    const std::vector<std::vector<Result>>& results = *each;
    std::printf("\n%d Letter pages of a photo at the bound each (TIFF, BigTIFF, CMYK JPEG, "
                "run-length Targa, BMP); %d runs each, least time, most memory\n",
                kFive, runs);
    const Result within = summary(results[0]);
    const Result small = summary(results[1]);
    report("8 threads, 2 GiB budget", within);
    report("8 threads, 256 MiB budget", small);
    bool met = within.peakKiB * 1024 <= kFiveProgramTarget;
    std::printf("2 GiB budget: the program's peak %lld MB (target at most %lld MB)\n",
                static_cast<long long>(within.peakKiB * 1024 / 1000000),
                static_cast<long long>(kFiveProgramTarget / 1000000));
    std::printf("256 MiB budget: the job added %lld MiB at most\n",
                static_cast<long long>((small.peakKiB - small.startKiB) / 1024));
    for (size_t i = 2; i < prints.size(); ++i) {
        std::printf("Stop %d ms after the start: answered in", prints[i].stopAfterMs);
        for (const Result& run : results[i])
            std::printf(" %.3f", run.stopSeconds);
        std::printf(" s (target at most %.1f s)\n", kStopTargetSeconds);
        met &= summary(results[i]).stopSeconds <= kStopTargetSeconds;
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 9 && arguments[1] == str("--print")) {
        Print print{arguments[4].toInt(), arguments[5].toInt(), arguments[6].toLongLong(),
                    arguments[7].toInt(), arguments[8].toInt()};
        return printInThisProcess(arguments[2], arguments[3].toInt(), print);
    }
    if (arguments.size() >= 2 && arguments[1] == str("--bound"))
        return fiveAtTheBound(program.count(2, 2));
    const int pages = program.count(1, 100);
    const int runs = program.count(2, 2);

    QTemporaryDir photos;
    writeSyntheticPhotos(QDir(photos.path()), pages, 4000, 3000,
                         QColorSpace(QColorSpace::AdobeRgb));
    // One picture at the bound, copied: each page reads a file of its own.
    const QString first = QDir(photos.path()).filePath(str("bound0.tif"));
    if (!writeOneStripTiffAtTheBound(first))
        return 2;
    for (int i = 1; i < std::min(kPagesAtTheBound, pages); ++i)
        if (!QFile::copy(first, QDir(photos.path()).filePath(str("bound%1.tif").arg(i))))
            return 2;
    const qsizetype machineBudget = RecycledPixels::Budget::quarterOfMemory();
    const std::vector<Print> prints = {
        {1, 300, 0},
        {kThreads, 300, 0},
        {kThreads, 600, 0},
        {kThreads, 600, kSmallMachineBudget},
        {kThreads, 300, kSmallMachineBudget, std::min(kPagesAtTheBound, pages)}};
    const std::optional<std::vector<std::vector<Result>>> each =
        printEach(photos.path(), pages, prints, runs);
    if (!each)
        return 2;
    const std::vector<std::vector<Result>>& results = *each;

    std::printf("\n%d Letter pages of a 12 MP photo each, JPEG with EXIF, thumbnail and profile; "
                "%d runs each, least time, most memory\n",
                pages, runs);
    const Result one = summary(results[0]);
    const Result all = summary(results[1]);
    const Result fine = summary(results[2]);
    const Result fineSmall = summary(results[3]);
    const Result bound = summary(results[4]);
    report("300 dpi, one thread", one);
    report("300 dpi, 8 threads", all);
    report("600 dpi, 8 threads", fine);
    report("600 dpi, 8 threads, 2 GiB budget", fineSmall);
    report("at the bound, 8 threads, 2 GiB budget", bound);

    bool met = true;
    const double memoryRatio = double(all.peakKiB) / double(one.peakKiB);
    std::printf("300 dpi: 8 threads take %.2f x the memory of one (target at most %.1f)\n",
                memoryRatio, kMemoryRatioTarget);
    met &= memoryRatio <= kMemoryRatioTarget;
    const double speedUp = one.seconds / all.seconds;
    std::printf("300 dpi: 8 threads are %.2f x as fast as one (target at least %.1f with 8 free "
                "cores)",
                speedUp, kSpeedUpTarget);
    if (all.freeCores < kThreads - 0.5)
        std::printf(": not judged, other processes left about %.1f cores free\n", all.freeCores);
    else
        std::printf("\n");
    if (all.freeCores >= kThreads - 0.5)
        met &= speedUp >= kSpeedUpTarget;
    for (const auto& [what, result, budget] :
         {std::tuple{"600 dpi", fine, machineBudget},
          std::tuple{"600 dpi, budget of an 8 GB machine", fineSmall, kSmallMachineBudget},
          std::tuple{"photos at the door's bound, budget of an 8 GB machine", bound,
                     kSmallMachineBudget}}) {
        const qsizetype added = qsizetype(result.peakKiB - result.startKiB) * 1024;
        std::printf("%s: the job added %lld MiB at most, its budget is %lld MiB\n", what,
                    static_cast<long long>(added / kMiB), static_cast<long long>(budget / kMiB));
        met &= added <= budget;
    }
    return met ? 0 : 1;
}
