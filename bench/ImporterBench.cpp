// Thumbnails and screen-size decodes of 12-megapixel JPEG photos, against
// their floors: for the thumbnail, libjpeg decoding each file at the smallest
// DCT scale that is at least the thumbnail's size and Qt scaling that down
// smoothly, which makes the same picture; for the screen size, Qt's own scaled
// decode (QImageReader with a scaled size). Thumbnails are made of two sets of
// photos: smooth ones with fine noise, and grainy ones as cameras write them,
// whose scans are several times larger and slower to read. Debian's
// vipsthumbnail on the smooth files is shown beside them. Targets: the
// thumbnail of either set within 1.1 x its floor, the screen-size decode
// within 1.15 x Qt's. Each figure is processor time, the bench's own or
// vipsthumbnail's, so that other programs on the machine do not count.
// Exit status 1 when a target is missed, 2 when a figure could not be
// measured. Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/ImporterBench --benchmark_enable_random_interleaving=true
#include "catalog/Importer.h"
#include "support/ProcessFigures.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr int kPhotoCount = 8;
constexpr float kThumbnailSide = 256;

struct Photos {
    QTemporaryDir dir;
    QStringList paths;
    double megabytes = 0;

    explicit Photos(Grain grain)
        : paths(writeSyntheticPhotos(QDir(dir.path()), kPhotoCount, 4000, 3000, QColorSpace(),
                                     grain)) {
        for (const QString& path : paths)
            megabytes += QFileInfo(path).size() / 1e6;
    }
};

// The bench's argument: 0 for the smooth photos, 1 for the grainy ones.
constexpr Grain kGrains[] = {Grain::Fine, Grain::Camera};
const char* const kGrainNames[] = {"smooth", "grainy"};

Photos& photos(Grain grain = Grain::Fine) {
    static Photos smooth(Grain::Fine);
    static Photos grainy(Grain::Camera);
    return grain == Grain::Fine ? smooth : grainy;
}

// Processor seconds per picture, the least over repetitions; of thumbnails, per set. The clock is
// shown beside them: on a machine other programs keep busy, it measures them.
double gOurThumbnailSeconds[2] = {};
double gThumbnailFloorSeconds[2] = {};
double gVipsThumbnailSeconds = 0;
double gScreenSizeSeconds = 0;
double gQtScaledSeconds = 0;
const QSize kScreenSize(1600, 1200);
const QSize kThumbnailSize(256, 192);

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

// Times `make` on the photos in turn, a different file each iteration, so
// that no decoded-picture cache answers; keeps the least seconds a photo in
// `least`. `make` answers whether it made the picture; `failure` says what
// went wrong when it did not.
template <typename Make>
void timeEachPhoto(benchmark::State& state, double& least, const char* failure, Make make,
                   Grain grain = Grain::Fine) {
    const QStringList& paths = photos(grain).paths;
    const double from = processSeconds();
    int64_t count = 0;
    for (auto _ : state) {
        if (!make(paths[count % paths.size()]))
            state.SkipWithError(failure);
        ++count;
    }
    keepLeast(least, (processSeconds() - from) / double(count));
    state.SetItemsProcessed(count);
}

void BM_ThumbnailWithSize(benchmark::State& state) {
    const int set = int(state.range(0));
    timeEachPhoto(
        state, gOurThumbnailSeconds[set], "wrong thumbnail size",
        [](const QString& path) {
            auto importer = Importer::initWithFile(path);
            const Size natural = importer->size();
            const float scale = kThumbnailSide / std::max(natural.width, natural.height);
            const Image thumbnail =
                importer->getThumbnailWithSize(Size{natural.width * scale, natural.height * scale});
            return thumbnail.pixelSize() == kThumbnailSize;
        },
        kGrains[set]);
}

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// Decodes the JPEG file's bytes at the smallest scale in eighths that is at
// least the thumbnail's size, as Qt's reader does, into out. False when
// libjpeg fails. As in libjpeg's own example, only what lives outside this
// function is kept across its error jump.
bool decodeAtThumbnailScale(const QByteArray& bytes, QImage& out) {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegFailure*>(common->err)->back, 1);
    };
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    info.scale_denom = 8;
    for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= kThumbnailSize.width() &&
            int(info.output_height) >= kThumbnailSize.height())
            break;
    }
    jpeg_start_decompress(&info);
    out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// The thumbnail from libjpeg alone: the file read, decoded at the smallest
// DCT scale that is at least the thumbnail's size, and scaled down to it
// smoothly as Qt's reader scales what it decodes. Null when libjpeg fails.
QImage libjpegThumbnail(const QString& path) {
    QFile file(path);
    QImage decoded;
    if (!file.open(QIODevice::ReadOnly) || !decodeAtThumbnailScale(file.readAll(), decoded))
        return {};
    return decoded.scaled(kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void BM_LibjpegThumbnailFloor(benchmark::State& state) {
    const int set = int(state.range(0));
    timeEachPhoto(
        state, gThumbnailFloorSeconds[set], "libjpeg made no thumbnail",
        [](const QString& path) { return libjpegThumbnail(path).size() == kThumbnailSize; },
        kGrains[set]);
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
    const double from = childrenSeconds();
    int64_t count = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(vips, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("vipsthumbnail failed");
        count += photos().paths.size();
    }
    keepLeast(gVipsThumbnailSeconds, (childrenSeconds() - from) / double(count));
    state.SetItemsProcessed(count);
}

void BM_ImageWithScreenSize(benchmark::State& state) {
    timeEachPhoto(state, gScreenSizeSeconds, "wrong picture size", [](const QString& path) {
        auto importer = Importer::initWithFile(path);
        importer->size();
        return importer->getImageWithSize(Size{1600, 1200}).pixelSize() == kScreenSize;
    });
}

// The same pictures from Qt alone: the reader scaling while it decodes.
void BM_QtScaledDecode(benchmark::State& state) {
    timeEachPhoto(state, gQtScaledSeconds, "wrong picture size", [](const QString& path) {
        QImageReader reader(path);
        reader.setScaledSize(kScreenSize);
        return reader.read().size() == kScreenSize;
    });
}

// Repeated, and run interleaved (--benchmark_enable_random_interleaving=true)
// on a shared machine: the ratios come from the least times.
void repeated(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(3);
}

} // namespace

BENCHMARK(BM_ThumbnailWithSize)->Arg(0)->Arg(1)->Apply(repeated);
BENCHMARK(BM_LibjpegThumbnailFloor)->Arg(0)->Arg(1)->Apply(repeated);
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ImageWithScreenSize)->Apply(repeated);
BENCHMARK(BM_QtScaledDecode)->Apply(repeated);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestHost host;
    host.systemVersion = 0x1049;
    benchmark::Initialize(&argc, argv);
    std::printf("Making %d smooth and %d grainy synthetic %d x %d JPEG photos...\n", kPhotoCount,
                kPhotoCount, 4000, 3000);
    std::printf("%.1f MB and %.1f MB in all\n", photos(Grain::Fine).megabytes,
                photos(Grain::Camera).megabytes);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HostServices::install(nullptr);
    if (gOurThumbnailSeconds[0] > 0 && gVipsThumbnailSeconds > 0)
        std::printf("Thumbnail per smooth photo: importer %.1f ms, vipsthumbnail %.1f ms, ratio "
                    "%.2f (below 1: faster than vipsthumbnail)\n",
                    gOurThumbnailSeconds[0] * 1e3, gVipsThumbnailSeconds * 1e3,
                    gOurThumbnailSeconds[0] / gVipsThumbnailSeconds);
    bool met = true;
    bool measured = true;
    for (int set = 0; set < 2; ++set) {
        if (!(gOurThumbnailSeconds[set] > 0) || !(gThumbnailFloorSeconds[set] > 0)) {
            measured = false;
            continue;
        }
        const double ratio = gOurThumbnailSeconds[set] / gThumbnailFloorSeconds[set];
        std::printf("Thumbnail per %s photo: importer %.1f ms, libjpeg DCT-scaled floor %.1f ms, "
                    "ratio %.2f (target 1.1)\n",
                    kGrainNames[set], gOurThumbnailSeconds[set] * 1e3,
                    gThumbnailFloorSeconds[set] * 1e3, ratio);
        met &= ratio <= 1.1;
    }
    if (gScreenSizeSeconds > 0 && gQtScaledSeconds > 0) {
        const double ratio = gScreenSizeSeconds / gQtScaledSeconds;
        std::printf("Screen-size decode per photo: importer %.1f ms, Qt's scaled decode %.1f ms, "
                    "ratio %.2f (target 1.15)\n",
                    gScreenSizeSeconds * 1e3, gQtScaledSeconds * 1e3, ratio);
        met &= ratio <= 1.15;
    }
    if (!measured || !(gScreenSizeSeconds > 0) || !(gQtScaledSeconds > 0)) {
        std::printf("A figure or its floor was not measured (a failed or filtered run)\n");
        return 2;
    }
    return met ? 0 : 1;
}
