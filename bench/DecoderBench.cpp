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
// Exit status 1 when a target is missed, 2 when a figure could not be
// measured. Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/DecoderBench --benchmark_enable_random_interleaving=true
//   bench/DecoderBench --peak
#include "platform/imaging/DecoderLibrary.h"
#include "platform/imaging/PictureReader.h"
#include "support/PicturesAtTheBound.h"
#include "support/ProcessFigures.h"
#include "support/SyntheticPhotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <vector>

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

int peaks() {
    QTemporaryDir dir;
    const struct {
        const char* what;
        QString path;
        bool (*write)(const QString&);
    } pictures[] = {
        {"CMYK JPEG with its profile", dir.filePath(str("peak-cmyk.jpg")), writeCmykJpegAtTheBound},
        {"deflate TIFF in one strip", dir.filePath(str("peak-strip.tif")),
         writeOneStripTiffAtTheBound},
    };
    bool met = true;
    for (const auto& picture : pictures) {
        if (!picture.write(picture.path)) {
            std::printf("%s: not written\n", picture.what);
            return 2;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {str("--decode"), picture.path});
        long long added = 0;
        long long figure = 0;
        const QByteArray output = child.waitForFinished(-1) ? child.readAllStandardOutput() : "";
        const qsizetype at = output.indexOf("RESULT ");
        if (child.exitCode() != 0 || at < 0 ||
            std::sscanf(output.constData() + at, "RESULT %lld %lld", &added, &figure) != 2) {
            std::printf("%s: the decode failed\n", picture.what);
            return 2;
        }
        std::printf("%-28s %6lld MiB added at most; the door counts %lld MiB for it\n",
                    picture.what, added >> 20, figure >> 20);
        met &= added <= figure;
        QFile::remove(picture.path);
    }
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == str("--decode"))
        return decodeInThisProcess(arguments[2]);
    if (arguments.size() == 2 && arguments[1] == str("--peak"))
        return peaks();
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
