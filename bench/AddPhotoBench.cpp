// Adding a photo to a catalog, in the program without a window, against its
// floor: a stat and a 64 KB read of the same file, the least any add that
// looks at the file's header does. The photos are as cameras write them: a
// JPEG of 6 MP with an EXIF block that says the photo stands on its side
// (orientation 6) and holds a thumbnail, and a colour profile. The reading of
// the orientation alone is shown beside them. Target: the add within 1.5 x its
// floor. Exit status 1 when the target is missed, 2 when a figure could not be
// measured or an add came out wrong. The files stay in the page cache, so the
// disk is not what is measured. Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/AddPhotoBench --benchmark_enable_random_interleaving=true
#include "catalog/VQFileCatalog.h"
#include "platform/imaging/ExifOrientation.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Seconds per photo, the least over repetitions: of the thread's processor
// time, and of the clock.
struct Least {
    double cpu = 0;
    double clock = 0;
};
Least gAdd;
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

// Times `step` on the photos in turn; keeps the least seconds a photo.
template <typename Step> void timeEachPhoto(benchmark::State& state, Least& least, Step step) {
    const QStringList& paths = photos().paths;
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadSeconds();
    int64_t count = 0;
    for (auto _ : state) {
        step(paths[int(count % paths.size())]);
        ++count;
    }
    keepLeast(least.cpu, (threadSeconds() - cpu) / double(count));
    keepLeast(least.clock, double(timer.nsecsElapsed()) / 1e9 / double(count));
    state.SetItemsProcessed(count);
}

void BM_StatAnd64KBRead(benchmark::State& state) {
    static char buffer[kFloorBytes];
    timeEachPhoto(state, gFloor, [](const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        const int fd = ::stat(name.constData(), &info) == 0
                           ? ::open(name.constData(), O_RDONLY | O_CLOEXEC)
                           : -1;
        if (fd < 0 || ::read(fd, buffer, sizeof buffer) != qint64(sizeof buffer))
            gWrong = true;
        if (fd >= 0)
            ::close(fd);
    });
}

void BM_Orientation(benchmark::State& state) {
    timeEachPhoto(state, gOrientation, [](const QString& path) {
        if (ExifOrientation::ofFile(path) != 6)
            gWrong = true;
    });
}

void BM_AddPhoto(benchmark::State& state) {
    auto catalog = std::make_shared<VQFileCatalog>();
    int added = 0;
    timeEachPhoto(state, gAdd, [&](const QString& path) {
        if (added == kAddsPerCatalog) {
            state.PauseTiming();
            catalog = std::make_shared<VQFileCatalog>();
            added = 0;
            state.ResumeTiming();
        }
        if (!catalog->addFileEntry(path) ||
            catalog->getFileAttributeAtIndex(kCatalogAttrRotation, added).toFloat() != 90.0f)
            gWrong = true;
        ++added;
    });
}

void repeated(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1)->Repetitions(3);
}

} // namespace

BENCHMARK(BM_StatAnd64KBRead)->Apply(repeated);
BENCHMARK(BM_Orientation)->Apply(repeated);
BENCHMARK(BM_AddPhoto)->Apply(repeated);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestHost host;
    benchmark::Initialize(&argc, argv);
    std::printf("Making %d synthetic 3000 x 2000 camera JPEGs...\n", kPhotoCount);
    photos();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HostServices::install(nullptr);
    if (gWrong) {
        std::printf("An add, a read or an orientation came out wrong\n");
        return 2;
    }
    if (!(gAdd.cpu > 0) || !(gFloor.cpu > 0)) {
        std::printf("A figure or its floor was not measured (a failed or filtered run)\n");
        return 2;
    }
    const double ratio = gAdd.cpu / gFloor.cpu;
    std::printf("Per photo, processor time: add %.1f us, stat and 64 KB read %.1f us, ratio %.2f "
                "(target 1.5)\n",
                gAdd.cpu * 1e6, gFloor.cpu * 1e6, ratio);
    std::printf("Per photo, clock: add %.1f us, stat and 64 KB read %.1f us, ratio %.2f\n",
                gAdd.clock * 1e6, gFloor.clock * 1e6, gAdd.clock / gFloor.clock);
    if (gOrientation.cpu > 0)
        std::printf(
            "Per photo: the orientation alone %.1f us of processor time, %.2f x the floor\n",
            gOrientation.cpu * 1e6, gOrientation.cpu / gFloor.cpu);
    return ratio <= 1.5 ? 0 : 1;
}
