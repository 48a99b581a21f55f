// The decodes that go through the formats' own libraries, against programs
// that decode the same files:
// - a 12-megapixel CMYK JPEG through its embedded profile (ghostscript's CMYK
//   profile), against lcms2's jpgicc, which decodes, transforms and encodes
//   it again (target: within 1.2 x jpgicc's processor time), and ImageMagick
//   decoding and transforming it (shown beside); the same picture as an RGB
//   JPEG is shown beside, for what the ink costs;
// - a 12-megapixel 16-bit RGB TIFF, stored, against ImageMagick decoding it
//   (target: within 1.2 x ImageMagick's processor time).
// Each figure is processor time, the bench's own or its children's, the least
// over the repetitions.
//
// With --peak, the peak memory of decoding a picture at the door's bound,
// 16384 x 16384 pixels (a gigabyte decoded), each in a process of its own: a
// CMYK JPEG with its profile and a deflate TIFF in one strip. Target: what the
// decode adds to the process stays within what the door counts for it (the
// picture, the file's bytes where they are held whole, the decoder's buffers).
//
// With --thumbnails, a thumbnail of pictures at the door's bound as the catalog
// makes one (fitted into 72 x 72), each in a process of its own: a deflate TIFF
// in one strip and in strips of 64 rows, a smooth BigTIFF of 16384 x 16383 in
// one strip, a PNG, a smooth interlaced PNG and a lossy WebP of WebP's largest
// side. Targets: the thumbnail adds at most 64 MB to the process, and takes
// at most 1.2 x the processor time of decoding the file once through its own
// library (libtiff's rows of samples, libpng's rows of every pass, libwebp's
// whole picture), its decompression floor; the least of three tries each.
//
// With --adds, what judging a file as it is added holds (Importer::headerOfFile,
// its EXIF orientation read with it), each in a process of its own: the lossy
// WebP at the bound, whole and with an EXIF chunk last that claims a byte past
// the file's end. Target: the file once, and at most 16 MB beside it.
//
// Exit status 1 when a target is missed, 2 when a figure could not be
// measured. Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/DecoderBench --benchmark_enable_random_interleaving=true
//   bench/DecoderBench --peak
//   taskset -c 0 bench/DecoderBench --thumbnails
//   bench/DecoderBench --adds
#include "catalog/Importer.h"
#include "platform/imaging/DecoderLibrary.h"
#include "platform/imaging/MetadataLibrary.h"
#include "platform/imaging/PictureReader.h"
#include "support/PicturesAtTheBound.h"
#include "support/ProcessFigures.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"
#include "utilities/GeometryUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <png.h>
#include <tiffio.h>
#include <vector>
#include <webp/decode.h>

namespace {

const char* const kIccFolder = "/usr/share/color/icc/ghostscript";

QString str(const char* text) {
    return QString::fromUtf8(text);
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // One thread, as the decodes measured here take one.
    environment.insert(str("MAGICK_THREAD_LIMIT"), str("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The files decoded, made once.
struct Files {
    QTemporaryDir dir;
    QString cmyk;
    QString rgb;
    QString tiff16;

    Files() {
        const QString ppm = dir.filePath(str("photo.ppm"));
        if (!syntheticPhoto(3).save(ppm))
            std::abort();
        cmyk = dir.filePath(str("cmyk.jpg"));
        rgb = dir.filePath(str("rgb.jpg"));
        tiff16 = dir.filePath(str("rgb16.tif"));
        const QString icc = str(kIccFolder);
        if (!run(str("convert"),
                 {ppm, str("-profile"), icc + str("/srgb.icc"), str("-profile"),
                  icc + str("/default_cmyk.icc"), str("-quality"), str("90"), cmyk}) ||
            !run(str("convert"), {ppm, str("-quality"), str("90"), rgb}) ||
            !run(str("convert"),
                 {ppm, str("-depth"), str("16"), str("-compress"), str("none"), tiff16}))
            std::abort();
    }
};

Files& files() {
    static Files made;
    return made;
}

// The least processor seconds a decode, by row.
double gOursCmyk = 0, gOursRgb = 0, gJpgicc = 0, gMagickCmyk = 0, gOursTiff16 = 0,
       gMagickTiff16 = 0;

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

void timeOurs(benchmark::State& state, const QString& path, double& least) {
    double used = 0;
    int64_t count = 0;
    for (auto _ : state) {
        const double from = processSeconds();
        const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
        const QImage pixels = reader ? reader->read() : QImage();
        used += processSeconds() - from;
        if (pixels.isNull())
            state.SkipWithError("the picture was not read");
        ++count;
    }
    keepLeast(least, used / double(count));
}

void timeChild(benchmark::State& state, const QString& program, const QStringList& arguments,
               double& least) {
    double used = 0;
    int64_t count = 0;
    for (auto _ : state) {
        const double from = childrenSeconds();
        if (!run(program, arguments))
            state.SkipWithError("the program failed");
        used += childrenSeconds() - from;
        ++count;
    }
    keepLeast(least, used / double(count));
}

void BM_OursCmykJpeg(benchmark::State& state) {
    timeOurs(state, files().cmyk, gOursCmyk);
}

void BM_OursRgbJpeg(benchmark::State& state) {
    timeOurs(state, files().rgb, gOursRgb);
}

void BM_JpgiccCmykJpeg(benchmark::State& state) {
    timeChild(state, str("jpgicc"),
              {str("-q90"), files().cmyk, files().dir.filePath(str("jpgicc.jpg"))}, gJpgicc);
}

void BM_ImageMagickCmykJpeg(benchmark::State& state) {
    timeChild(state, str("convert"),
              {files().cmyk, str("-profile"), str(kIccFolder) + str("/srgb.icc"), str("null:")},
              gMagickCmyk);
}

void BM_OursTiff16(benchmark::State& state) {
    timeOurs(state, files().tiff16, gOursTiff16);
}

void BM_ImageMagickTiff16(benchmark::State& state) {
    timeChild(state, str("convert"), {files().tiff16, str("null:")}, gMagickTiff16);
}

BENCHMARK(BM_OursCmykJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_OursRgbJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JpgiccCmykJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_ImageMagickCmykJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_OursTiff16)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ImageMagickTiff16)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);

// ---- peak memory ---------------------------------------------------------------

// In the child: the decode, with what it added to the process.
int decodeInThisProcess(const QString& path) {
    // The decoders' module and its libraries are loaded first: their code is
    // not what a decode holds.
    if (!DecoderLibrary::shared())
        return 2;
    const qint64 before = statusKiB("VmRSS") * 1024;
    QFile clear(str("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 2;
    clear.close();
    const std::unique_ptr<PictureReader> reader = PictureReader::ofFile(path);
    if (!reader || !reader->isReadable())
        return 2;
    const QImage pixels = reader->read();
    if (pixels.size() != QSize(kSideAtTheBound, kSideAtTheBound))
        return 2;
    std::printf("RESULT %lld %lld\n", static_cast<long long>(statusKiB("VmHWM") * 1024 - before),
                static_cast<long long>(reader->decodeBytes()));
    return 0;
}

// The figures a child run as `arguments` prints after "RESULT "; empty when
// it failed.
QByteArray childResult(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    const QByteArray output = child.waitForFinished(-1) ? child.readAllStandardOutput() : "";
    const qsizetype at = output.indexOf("RESULT ");
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || at < 0)
        return {};
    return output.mid(at + 7);
}

// The picture written into the folder: its path; empty, saying so, when it
// could not be written.
QString writtenIn(const QTemporaryDir& dir, const PictureAtTheBound& picture) {
    const QString path = dir.filePath(str(picture.name));
    if (picture.write(path))
        return path;
    std::printf("%s: not written\n", picture.what);
    return {};
}

int peaks() {
    QTemporaryDir dir;
    const PictureAtTheBound pictures[] = {
        {"CMYK JPEG with its profile", "peak-cmyk.jpg", writeCmykJpegAtTheBound},
        {"deflate TIFF in one strip", "peak-strip.tif", writeOneStripTiffAtTheBound},
    };
    bool met = true;
    for (const PictureAtTheBound& picture : pictures) {
        const QString path = writtenIn(dir, picture);
        if (path.isEmpty())
            return 2;
        long long added = 0;
        long long figure = 0;
        if (std::sscanf(childResult({str("--decode"), path}).constData(), "%lld %lld", &added,
                        &figure) != 2) {
            std::printf("%s: the decode failed\n", picture.what);
            return 2;
        }
        std::printf("%-28s %6lld MiB added at most; the door counts %lld MiB for it\n",
                    picture.what, added >> 20, figure >> 20);
        met &= added <= figure;
        QFile::remove(path);
    }
    return met ? 0 : 1;
}

// ---- thumbnails at the bound ---------------------------------------------------

constexpr qint64 kThumbnailTargetBytes = qint64(64) << 20;
constexpr double kThumbnailTargetRatio = 1.2;
constexpr int kThumbnailTries = 3;

// The figures of one try in a child: processor seconds, and the bytes added
// to the process at most.
struct Try {
    double seconds = 0;
    qint64 added = 0;
};

// Made before a try: the decoders' modules and their libraries are loaded
// first, as their code is not what a decode holds; the peak counts from here.
bool readyToMeasure(qint64& before) {
    if (!DecoderLibrary::shared() || !MetadataLibrary::shared())
        return false;
    before = statusKiB("VmRSS") * 1024;
    QFile clear(str("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int reportTry(double from, qint64 before) {
    std::printf("RESULT %.6f %lld\n", processSeconds() - from,
                static_cast<long long>(statusKiB("VmHWM") * 1024 - before));
    return 0;
}

// In the child: the thumbnail, as the catalog's loader makes it.
int thumbnailInThisProcess(const QString& path) {
    TestHost host;
    qint64 before = 0;
    if (!readyToMeasure(before))
        return 2;
    const double from = processSeconds();
    const std::unique_ptr<Importer> importer = Importer::initWithFile(path);
    if (!importer)
        return 2;
    const Size size = UTScaleSizeToFit(importer->size(), Size{72, 72});
    const Image thumbnail = importer->getThumbnailWithSize(size);
    if (thumbnail.isNull() || thumbnail.pixels().width() != int(size.width))
        return 2;
    return reportTry(from, before);
}

// In the child: the file decoded once through its own library, as plainly as
// it decodes.
int floorInThisProcess(const QString& path) {
    qint64 before = 0;
    if (!readyToMeasure(before))
        return 2;
    const QByteArray name = QFile::encodeName(path);
    const double from = processSeconds();
    if (path.endsWith(str(".tif"))) {
        TIFF* tiff = TIFFOpen(name.constData(), "r");
        if (!tiff)
            return 2;
        uint32_t height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uchar> row(size_t(TIFFScanlineSize64(tiff)));
        for (uint32_t y = 0; y < height; ++y)
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
                return 2;
        TIFFClose(tiff);
    } else if (path.endsWith(str(".png"))) {
        FILE* in = std::fopen(name.constData(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!in || !info || setjmp(png_jmpbuf(png)))
            return 2;
        png_init_io(png, in);
        png_read_info(png, info);
        // Every row of every pass, put together in one row by libpng.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        std::vector<uchar> row(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
                png_read_row(png, row.data(), nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = file.readAll();
        int width = 0;
        int height = 0;
        uint8_t* pixels = WebPDecodeBGRA(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         size_t(bytes.size()), &width, &height);
        if (!pixels)
            return 2;
        WebPFree(pixels);
    }
    return reportTry(from, before);
}

std::optional<Try> tryInAChild(const char* mode, const QString& path) {
    Try figures;
    long long added = 0;
    if (std::sscanf(childResult({str(mode), path}).constData(), "%lf %lld", &figures.seconds,
                    &added) != 2)
        return std::nullopt;
    figures.added = added;
    return figures;
}

int thumbnails() {
    QTemporaryDir dir;
    const PictureAtTheBound pictures[] = {
        {"deflate TIFF in one strip", "strip.tif", writeOneStripTiffAtTheBound},
        {"deflate TIFF in strips", "strips.tif", writeStripsTiffAtTheBound},
        {"smooth BigTIFF in one strip", "smooth-big.tif", writeSmoothBigTiffAtTheBound},
        {"PNG", "bound.png", writePngAtTheBound},
        {"smooth interlaced PNG", "interlaced.png", writeSmoothInterlacedPngAtTheBound},
        {"lossy WebP", "bound.webp", writeWebpAtTheBound},
    };
    bool met = true;
    for (const PictureAtTheBound& picture : pictures) {
        const QString path = writtenIn(dir, picture);
        if (path.isEmpty())
            return 2;
        std::optional<Try> ours;
        std::optional<Try> floor;
        // In turn, the least time of each; the most memory of ours.
        for (int i = 0; i < kThumbnailTries; ++i) {
            const std::optional<Try> one = tryInAChild("--thumbnail", path);
            const std::optional<Try> plain = tryInAChild("--floor", path);
            if (!one || !plain) {
                std::printf("%s: a decode failed\n", picture.what);
                return 2;
            }
            if (!ours || one->seconds < ours->seconds)
                ours = Try{one->seconds, std::max(one->added, ours ? ours->added : 0)};
            else
                ours->added = std::max(ours->added, one->added);
            if (!floor || plain->seconds < floor->seconds)
                floor = plain;
        }
        const double ratio = ours->seconds / floor->seconds;
        std::printf("%-28s (%5lld MB file): thumbnail %7.3f s, %6.1f MiB added (target %lld); "
                    "its library's decode %7.3f s; %.2f x (target %.1f)\n",
                    picture.what, static_cast<long long>(QFileInfo(path).size() >> 20),
                    ours->seconds, ours->added / 1048576.0,
                    static_cast<long long>(kThumbnailTargetBytes >> 20), floor->seconds, ratio,
                    kThumbnailTargetRatio);
        std::fflush(stdout);
        met &= ours->added <= kThumbnailTargetBytes && ratio <= kThumbnailTargetRatio;
        QFile::remove(path);
    }
    return met ? 0 : 1;
}

// ---- judged as added ---------------------------------------------------------

constexpr qint64 kAddTargetBesideFile = qint64(16) << 20;

// In the child: the file judged as the catalog judges a file added.
int addInThisProcess(const QString& path) {
    TestHost host;
    qint64 before = 0;
    if (!readyToMeasure(before))
        return 2;
    const double from = processSeconds();
    Importer::headerOfFile(path);
    return reportTry(from, before);
}

int adds() {
    QTemporaryDir dir;
    const PictureAtTheBound pictures[] = {
        {"lossy WebP", "bound.webp", writeWebpAtTheBound},
        {"the same, EXIF past its end", "exif-past-end.webp",
         writeWebpWithExifPastItsEndAtTheBound},
    };
    bool met = true;
    for (const PictureAtTheBound& picture : pictures) {
        const QString path = writtenIn(dir, picture);
        if (path.isEmpty())
            return 2;
        const std::optional<Try> added = tryInAChild("--add", path);
        if (!added) {
            std::printf("%s: the add failed\n", picture.what);
            return 2;
        }
        const qint64 fileBytes = QFileInfo(path).size();
        std::printf("%-28s (%5lld MB file): judged in %7.3f s, %6.1f MiB added (target %lld)\n",
                    picture.what, static_cast<long long>(fileBytes >> 20), added->seconds,
                    added->added / 1048576.0,
                    static_cast<long long>((fileBytes + kAddTargetBesideFile) >> 20));
        std::fflush(stdout);
        met &= added->added <= fileBytes + kAddTargetBesideFile;
        QFile::remove(path);
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == str("--decode"))
        return decodeInThisProcess(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == str("--peak"))
        return peaks();
    if (arguments.size() == 3 && arguments[1] == str("--thumbnail"))
        return thumbnailInThisProcess(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == str("--floor"))
        return floorInThisProcess(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == str("--thumbnails"))
        return thumbnails();
    if (arguments.size() == 3 && arguments[1] == str("--add"))
        return addInThisProcess(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == str("--adds"))
        return adds();
    benchmark::Initialize(&argc, argv);
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!(gOursCmyk > 0 && gJpgicc > 0 && gOursTiff16 > 0 && gMagickTiff16 > 0))
        return 2;
    std::printf("\nCMYK JPEG: %.1f ms, %.2f x jpgicc's %.1f ms (target at most 1.2 x); "
                "ImageMagick %.1f ms; the same as RGB %.1f ms\n",
                gOursCmyk * 1e3, gOursCmyk / gJpgicc, gJpgicc * 1e3, gMagickCmyk * 1e3,
                gOursRgb * 1e3);
    std::printf("16-bit TIFF: %.1f ms, %.2f x ImageMagick's %.1f ms (target at most 1.2 x)\n",
                gOursTiff16 * 1e3, gOursTiff16 / gMagickTiff16, gMagickTiff16 * 1e3);
    return gOursCmyk <= 1.2 * gJpgicc && gOursTiff16 <= 1.2 * gMagickTiff16 ? 0 : 1;
}
