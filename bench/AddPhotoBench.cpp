// Adding a photo to a catalog, in the program without a window, against its
// floor: a stat and a 64 KB read of the same file, the least any add that
// looks at the file's header does. Photos are added to a bare catalog, and to
// a catalog document as the catalog window receives files dropped on it: all
// the photos of a drop, then a turn of the event loop, in which the document
// takes its notices of them and closes their undo step, once per drop. Beside
// them, what a script's command adding one photo costs, each command followed
// by a turn of the event loop as each arrives on its own. The photos are as
// cameras write them: a JPEG of 6 MP with an EXIF block that says the photo
// stands on its side (orientation 6) and holds a thumbnail, and a colour
// profile. The reading of the orientation alone is shown beside them. A
// script's command is answered once the photo's first read on the loader is
// known: its processor time is the main thread's, its wait not counted.
// These adds go into catalogs of at most 200 photos, the same 16 files again
// and again. What a user does is shown too: a catalog document growing to
// 10,000 distinct photos in one pass, dropped 16 at a time, against one pass
// of the floor over the same files; its first and last thousand photos, and
// the memory each photo keeps, are shown beside it.
// Targets: the add to a bare catalog and the add of a dropped photo to a
// document within 1.5 x the floor. Exit status 1 when a target is missed, 2
// when a figure could not be measured or an add came out wrong. The files stay
// in the page cache, so the disk is not what is measured. Run on one core, the
// repetitions interleaved:
//   taskset -c 0 bench/AddPhotoBench --benchmark_enable_random_interleaving=true
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/imaging/ExifOrientation.h"
#include "platform/system/ScriptCommand.h"
#include "support/BenchProgram.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotoCount = 16;
// A catalog is begun afresh after this many adds, so that what is measured
// is one add, whatever a longer catalog may cost.
constexpr int kAddsPerCatalog = 200;
constexpr int kFloorBytes = 64 * 1024;

// The camera's EXIF block: the usual tags, the orientation and a thumbnail.
bool addCameraExif(const QString& path, const QImage& photo) {
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    photo.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "jpeg", 80);
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "Bench Camera";
        exif["Exif.Image.Model"] = "Model 6";
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
        exif["Exif.Image.DateTime"] = "2026:06:01 10:20:30";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.DateTimeOriginal"] = "2026:06:01 10:20:30";
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(photo.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(photo.height());
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), long(thumbnail.size()));
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

struct Photos {
    QTemporaryDir dir;
    QStringList paths;

    Photos()
        : paths(writeSyntheticPhotos(QDir(dir.path()), kPhotoCount, 3000, 2000,
                                     QColorSpace(QColorSpace::AdobeRgb))) {
        for (int i = 0; i < paths.size(); ++i)
            if (!addCameraExif(paths[i], syntheticPhoto(i, 160, 120))) {
                std::fprintf(stderr, "Couldn't tag %s\n", qPrintable(paths[i]));
                std::abort();
            }
    }
};

Photos& photos() {
    static Photos set;
    return set;
}

constexpr int kGrowingCount = 10'000;
constexpr int kGrowingRuns = 3;
// Of a camera's photo, the add reads no more than its header: a small picture
// with the same EXIF block and profile keeps the 10,000 files to a few
// hundred megabytes, each still more than the floor reads.
constexpr int kGrowingWidth = 640;
constexpr int kGrowingHeight = 480;

// 10,000 files, each of its own, of 16 photos in turn.
struct ManyPhotos {
    QTemporaryDir dir;
    QStringList paths;

    ManyPhotos() {
        const QStringList originals =
            writeSyntheticPhotos(QDir(dir.path()), kPhotoCount, kGrowingWidth, kGrowingHeight,
                                 QColorSpace(QColorSpace::AdobeRgb), Grain::Camera);
        QList<QByteArray> bytes;
        for (int i = 0; i < originals.size(); ++i) {
            QFile file(originals[i]);
            if (!addCameraExif(originals[i], syntheticPhoto(i, 160, 120)) ||
                !file.open(QIODevice::ReadOnly) || file.size() < kFloorBytes) {
                std::fprintf(stderr, "Couldn't make %s\n", qPrintable(originals[i]));
                std::abort();
            }
            bytes.append(file.readAll());
            file.close();
            file.remove();
        }
        const QDir folder(dir.path());
        for (int i = 0; i < kGrowingCount; ++i) {
            QFile file(
                folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            const QByteArray& photo = bytes[i % bytes.size()];
            if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) {
                std::fprintf(stderr, "Couldn't write %s\n", qPrintable(file.fileName()));
                std::abort();
            }
            paths.append(file.fileName());
        }
    }
};

ManyPhotos& manyPhotos() {
    static ManyPhotos set;
    return set;
}

// Seconds per photo, the least over repetitions: of the thread's processor
// time, and of the clock.
struct Least {
    double cpu = 0;
    double clock = 0;
};
Least gAdd;
Least gDropAdd;
Least gScriptAdd;
Least gOrientation;
Least gFloor;
bool gWrong = false;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

// The processor time and clock of the benchmark's timed parts: what a pause
// leaves out (a new catalog made between runs of adds) is left out of both.
class TimedParts {
public:
    // Made before the benchmark's loop, which starts the timing.
    explicit TimedParts(benchmark::State& state) : _state(state) {
        _cpuFrom = threadSeconds();
        _timer.start();
    }
    void pause() {
        _state.PauseTiming();
        _cpu += threadSeconds() - _cpuFrom;
        _clock += double(_timer.nsecsElapsed()) / 1e9;
    }
    void resume() {
        _cpuFrom = threadSeconds();
        _timer.start();
        _state.ResumeTiming();
    }
    // After the benchmark's loop: keeps the least seconds per item.
    void keep(Least& least, int64_t items) {
        _cpu += threadSeconds() - _cpuFrom;
        _clock += double(_timer.nsecsElapsed()) / 1e9;
        keepLeast(least.cpu, _cpu / double(items));
        keepLeast(least.clock, _clock / double(items));
        _state.SetItemsProcessed(items);
    }

private:
    benchmark::State& _state;
    QElapsedTimer _timer;
    double _cpuFrom = 0;
    double _cpu = 0;
    double _clock = 0;
};

// Times `step` on the photos in turn; keeps the least seconds a photo. The
// step pauses the parts for a new catalog.
template <typename Step> void timeEachPhoto(benchmark::State& state, Least& least, Step step) {
    const QStringList& paths = photos().paths;
    TimedParts timed(state);
    int64_t count = 0;
    for (auto _ : state) {
        step(paths[int(count % paths.size())], timed);
        ++count;
    }
    timed.keep(least, count);
}

// The floor: a stat and a 64 KB read of the file.
void statAndRead(const QString& path) {
    static char buffer[kFloorBytes];
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    const int fd =
        ::stat(name.constData(), &info) == 0 ? ::open(name.constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 || ::read(fd, buffer, sizeof buffer) != qint64(sizeof buffer))
        gWrong = true;
    if (fd >= 0)
        ::close(fd);
}

void BM_StatAnd64KBRead(benchmark::State& state) {
    timeEachPhoto(state, gFloor, [](const QString& path, TimedParts&) { statAndRead(path); });
}

void BM_Orientation(benchmark::State& state) {
    timeEachPhoto(state, gOrientation, [](const QString& path, TimedParts&) {
        if (ExifOrientation::ofFile(path) != 6)
            gWrong = true;
    });
}

void BM_AddPhoto(benchmark::State& state) {
    auto catalog = std::make_shared<VQFileCatalog>();
    int added = 0;
    timeEachPhoto(state, gAdd, [&](const QString& path, TimedParts& timed) {
        if (added == kAddsPerCatalog) {
            timed.pause();
            catalog = std::make_shared<VQFileCatalog>();
            added = 0;
            timed.resume();
        }
        if (!catalog->addFileEntry(path) ||
            catalog->getFileAttributeAtIndex(kCatalogAttrRotation, added).toFloat() != 90.0f)
            gWrong = true;
        ++added;
    });
}

// A catalog document that takes the photos dropped on its window.
struct DropTarget {
    DropTarget() : document(std::make_unique<CatalogDocument>()) {
        controller = new CatalogWindowController;
        document->addWindowController(controller);
    }
    ~DropTarget() {
        document->removeWindowController(controller);
        delete controller;
    }
    std::unique_ptr<CatalogDocument> document;
    CatalogWindowController* controller = nullptr;
};

// Drops of every photo at once, timed per photo.
void BM_DropPhotosOnDocument(benchmark::State& state) {
    const QStringList& paths = photos().paths;
    auto target = std::make_unique<DropTarget>();
    int added = 0;
    TimedParts timed(state);
    int64_t count = 0;
    for (auto _ : state) {
        if (added + paths.size() > kAddsPerCatalog) {
            timed.pause();
            target = std::make_unique<DropTarget>();
            added = 0;
            timed.resume();
        }
        for (const QString& path : paths)
            if (target->controller->receivePathAtPosition(path, -1) != 1)
                gWrong = true;
        // The drop's notices and undo step, in the next turns of the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const VQFileCatalog& catalog = target->document->fileCatalog();
        if (catalog.fileCount() != added + paths.size() ||
            const_cast<VQFileCatalog&>(catalog)
                    .getFileAttributeAtIndex(kCatalogAttrRotation, added)
                    .toFloat() != 90.0f)
            gWrong = true;
        added += int(paths.size());
        count += paths.size();
    }
    timed.keep(gDropAdd, count);
    target.reset();
    QCoreApplication::processEvents();
}

void BM_ScriptAddsPhotoToDocument(benchmark::State& state) {
    auto document = std::make_unique<CatalogDocument>();
    int added = 0;
    timeEachPhoto(state, gScriptAdd, [&](const QString& path, TimedParts& timed) {
        if (added == kAddsPerCatalog) {
            timed.pause();
            document = std::make_unique<CatalogDocument>();
            added = 0;
            timed.resume();
        }
        ScriptCommand command(QStringLiteral("AddPhoto"), {{QStringLiteral("File"), path}});
        std::optional<QString> answered;
        command.setLaterAnswer([&answered](const QString& error) { answered = error; });
        document->scriptCommands().dispatch(command);
        // The next command comes as an event of its own, after this one's
        // notices were taken and its answer given, once the photo's first
        // read on the loader is known; the wait blocks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        while (command.isSuspended() && !answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!command.errorString().isEmpty() || !answered.value_or(QString()).isEmpty() ||
            document->fileCatalog()
                    .getFileAttributeAtIndex(kCatalogAttrRotation, added)
                    .toFloat() != 90.0f)
            gWrong = true;
        ++added;
    });
    document.reset();
    QCoreApplication::processEvents();
}

// One pass over the 10,000 files each run: processor seconds a photo, of the
// whole pass and of its first and last thousand, and bytes kept a photo.
struct Pass {
    double perPhoto = 0;
    double firstThousand = 0;
    double lastThousand = 0;
    double keptBytes = 0;
};
std::vector<Pass> gGrowing;
std::vector<double> gGrowingFloor;

void BM_FloorOverDistinctFiles(benchmark::State& state) {
    const QStringList& paths = manyPhotos().paths;
    for (auto _ : state) {
        const double from = threadSeconds();
        for (const QString& path : paths)
            statAndRead(path);
        gGrowingFloor.push_back((threadSeconds() - from) / double(paths.size()));
    }
}

void BM_DocumentGrowsWithDistinctFiles(benchmark::State& state) {
    const QStringList& paths = manyPhotos().paths;
    for (auto _ : state) {
        auto target = std::make_unique<DropTarget>();
        const size_t heldBefore = mallinfo2().uordblks;
        Pass pass;
        const double from = threadSeconds();
        qsizetype lastFrom = -1;
        double lastFromSeconds = 0;
        for (qsizetype at = 0; at < paths.size(); at += kPhotoCount) {
            if (lastFrom < 0 && at >= paths.size() - 1000) {
                lastFrom = at;
                lastFromSeconds = threadSeconds();
            }
            const qsizetype end = std::min(paths.size(), at + kPhotoCount);
            for (qsizetype i = at; i < end; ++i)
                if (target->controller->receivePathAtPosition(paths[i], -1) != 1)
                    gWrong = true;
            // The drop's notices and undo step, in the next turns of the event loop.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (!(pass.firstThousand > 0) && end >= 1000)
                pass.firstThousand = (threadSeconds() - from) / double(end);
        }
        const double to = threadSeconds();
        pass.perPhoto = (to - from) / double(paths.size());
        pass.lastThousand = (to - lastFromSeconds) / double(paths.size() - lastFrom);
        pass.keptBytes = double(mallinfo2().uordblks - heldBefore) / double(paths.size());
        if (target->document->fileCatalog().fileCount() != paths.size())
            gWrong = true;
        gGrowing.push_back(pass);
        state.PauseTiming();
        target.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void repeated(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.5)->Repetitions(6);
}

} // namespace

BENCHMARK(BM_StatAnd64KBRead)->Apply(repeated);
BENCHMARK(BM_Orientation)->Apply(repeated);
BENCHMARK(BM_AddPhoto)->Apply(repeated);
BENCHMARK(BM_DropPhotosOnDocument)->Apply(repeated);
BENCHMARK(BM_ScriptAddsPhotoToDocument)->Apply(repeated);
BENCHMARK(BM_FloorOverDistinctFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kGrowingRuns);
BENCHMARK(BM_DocumentGrowsWithDistinctFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kGrowingRuns);

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The growing catalog's figures: medians of its runs, with their spread.
void reportGrowing() {
    std::vector<double> perPhoto;
    std::vector<double> ratios;
    std::vector<double> first;
    std::vector<double> last;
    std::vector<double> kept;
    for (size_t i = 0; i < gGrowing.size(); ++i) {
        perPhoto.push_back(gGrowing[i].perPhoto);
        first.push_back(gGrowing[i].firstThousand);
        last.push_back(gGrowing[i].lastThousand);
        kept.push_back(gGrowing[i].keptBytes);
        // The runs were made in turn with the floor's: each is judged by its own.
        if (i < gGrowingFloor.size())
            ratios.push_back(gGrowing[i].perPhoto / gGrowingFloor[i]);
    }
    const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("A catalog document growing to %d distinct photos, one pass, median of %zu: "
                "%.1f us a photo, stat and 64 KB read %.1f us, ratio %.2f (%.2f to %.2f)\n",
                kGrowingCount, ratios.size(), median(perPhoto) * 1e6, median(gGrowingFloor) * 1e6,
                median(ratios), *least, *most);
    std::printf("  its first thousand photos %.1f us a photo, its last %.1f us; %.0f bytes kept "
                "a photo\n",
                median(first) * 1e6, median(last) * 1e6, median(kept));
}

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    TestHost host;
    std::printf("Making %d synthetic 3000 x 2000 camera JPEGs...\n", kPhotoCount);
    photos();
    program.run();
    HostServices::install(nullptr);
    if (gWrong) {
        std::printf("An add, a read or an orientation came out wrong\n");
        return 2;
    }
    if (!(gAdd.cpu > 0) || !(gDropAdd.cpu > 0) || !(gFloor.cpu > 0) || gGrowing.empty() ||
        gGrowingFloor.empty()) {
        std::printf("A figure or its floor was not measured (a failed or filtered run)\n");
        return 2;
    }
    bool met = true;
    for (const auto& [what, least] :
         {std::pair{"add to a bare catalog", gAdd},
          std::pair{"add of a dropped photo to a document", gDropAdd}}) {
        const double ratio = least.cpu / gFloor.cpu;
        std::printf("Per photo, processor time: %s %.1f us, stat and 64 KB read %.1f us, ratio "
                    "%.2f (target 1.5)\n",
                    what, least.cpu * 1e6, gFloor.cpu * 1e6, ratio);
        std::printf("Per photo, clock: %s %.1f us, stat and 64 KB read %.1f us, ratio %.2f\n", what,
                    least.clock * 1e6, gFloor.clock * 1e6, least.clock / gFloor.clock);
        met &= ratio <= 1.5;
    }
    reportGrowing();
    if (gScriptAdd.cpu > 0)
        std::printf("Per command of a script adding one photo: %.1f us of processor time, %.2f x "
                    "the floor\n",
                    gScriptAdd.cpu * 1e6, gScriptAdd.cpu / gFloor.cpu);
    if (gOrientation.cpu > 0)
        std::printf(
            "Per photo: the orientation alone %.1f us of processor time, %.2f x the floor\n",
            gOrientation.cpu * 1e6, gOrientation.cpu / gFloor.cpu);
    return met ? 0 : 1;
}
