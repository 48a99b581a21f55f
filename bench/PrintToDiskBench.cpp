// Print to disk of Letter pages at 300 dpi, one full-page area each, from
// synthetic 12-megapixel JPEG photos that carry an Adobe RGB profile, with the
// settings a user starts with (the files embed EXIF data with a thumbnail and
// the colour profile), against two yardsticks over the same photos: the floor,
// which makes the same files with the least machinery (each photo decoded by
// QImageReader with the part the area shows as clip rectangle and the area's
// pixel size as scaled size, its colours matched to the display profile when
// print to disk matches them, written by QImageWriter at the same quality,
// and the EXIF block with its thumbnail and the profile added by exiv2), and
// printing the same pages to PDF through the print operation. Print to disk
// runs with the photo colour matching setting off and on (on is the default).
// Target: print to disk within 1.2 x its floor per page with matching on, 1.3 x
// with it off, in processor time (the process's, all its threads): a machine
// busy with other work stretches the clock of both, not by the same amount.
// The clock's figures are shown beside. All figures are printed at the end,
// and the exit status is 1 when a target is missed, 2 when a run failed.
// Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/PrintToDiskBench [pages] --benchmark_enable_random_interleaving=true
// (pages: default 100). With --hand-over FOLDER it measures the floor with
// matching on and copies the photos and the template into the folder, for
// bench/print_to_disk_real.py, which prints them through the real program.
//
// With --first-prints N, the first and the second print of a process, as a
// user's first prints come: N processes of their own, in turn, each
// printing the pages twice with the defaults (matching on) once its catalog
// has settled, each against the floor with matching on measured right before
// and right after it; figures of each print: processor time and the page
// faults it took, and how many cores other processes left free. Targets: the
// first print within 1.3 x the floor, the second within 1.2 x, the medians of
// the N.
//   taskset -c 0 bench/PrintToDiskBench [pages] --first-prints N
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "library/NewTemplateManager.h"
#include "platform/documents/View.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/GraphicsExporter.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/printing/PrintInfo.h"
#include "platform/printing/PrintOperation.h"
#include "support/BenchProgram.h"
#include "support/LetterLayout.h"
#include "support/MachineLoad.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

int gPageCount = 100;
constexpr int kDpi = 300;
constexpr int kCodecQuality = 768;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

struct Setup : LetterLayoutSetup {
    CatalogWindowController* controller = nullptr;

    Setup()
        : LetterLayoutSetup(gPageCount, gPageCount, str("letter-one-area"), true,
                            QColorSpace::AdobeRgb) {
        makeController();
    }
    // Over photos written by another process of the bench.
    explicit Setup(const QStringList& photoPaths)
        : LetterLayoutSetup(photoPaths, gPageCount, str("letter-one-area"), true) {
        makeController();
    }

private:
    void makeController() {
        // The exporter's settings as a user first gets them.
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
        controller = new CatalogWindowController;
        controller->setDocument(document.get());
    }
};

Setup& setup() {
    static Setup set;
    return set;
}

// The pages of the document's layout as a print operation asks for them.
class LayoutPages : public View {
public:
    explicit LayoutPages(CatalogDocument& document) : _mapper(document.templateMapper()->copy()) {
        setBoundsSize(kLetter);
        _mapper->setDestinationDevice(1);
        _renderer.setTemplate(document.masterTemplate());
        _renderer.setImageSource(_mapper.get());
        _renderer.setRenderDPI(float(kDpi));
    }
    bool isFlipped() const override { return true; }
    bool knowsPageRange(PageRange& range) override {
        range = PageRange{1, _mapper->pageCount()};
        return true;
    }
    Rect rectForPage(int page) override {
        _mapper->setCurrentPageNum(page - 1);
        return Rect({0, 0}, kLetter);
    }

protected:
    void drawRect(const Rect&) override { _renderer.renderInRect(Rect({0, 0}, kLetter)); }

private:
    TemplateMapperRef _mapper;
    TemplateRenderer _renderer;
};

// The processor time of the process, all its threads, in seconds.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds of processor time and of the clock, from the moment it is made.
struct Seconds {
    double cpu = 0;
    double clock = 0;
};

class Stopwatch {
public:
    Stopwatch() : _cpu(processorSeconds()) { _timer.start(); }
    Seconds elapsed() const { return {processorSeconds() - _cpu, _timer.nsecsElapsed() / 1e9}; }

private:
    QElapsedTimer _timer;
    double _cpu;
};

// The least of each over its repetitions.
Seconds gFloorSeconds[2];
Seconds gDiskSeconds[2];
double gPdfSeconds = 0;

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
}

void keepLeast(Seconds& least, const Seconds& seconds) {
    keepLeast(least.cpu, seconds.cpu);
    keepLeast(least.clock, seconds.clock);
}

// What the layout shows of a photo of `photo` pixels in a cell of `cell`
// points filled the way the photo cell fills it (covering the cell, centred),
// cut to the part `area` of the cell: a rectangle of the photo's pixels.
QRect filledPart(QSize photo, QSizeF cell, QRectF area) {
    const double scale = std::max(cell.width() / photo.width(), cell.height() / photo.height());
    const QPointF corner((photo.width() - cell.width() / scale) / 2,
                         (photo.height() - cell.height() / scale) / 2);
    return QRectF(corner + area.topLeft() / scale, area.size() / scale).toRect();
}

// The print area less one point on each side, as print to disk cuts it.
QRectF insetArea() {
    return QRectF(1, 1, kLetter.width - 2, kLetter.height - 2);
}

QSize areaPixels() {
    const QRectF area = insetArea();
    return QSize(int(std::lround(area.width() * kDpi / 72.0)),
                 int(std::lround(area.height() * kDpi / 72.0)));
}

// Whether a JPEG has the area's size and, as print to disk writes by default,
// an EXIF block with a thumbnail and a colour profile.
bool holdsExifAndProfile(const QString& path) {
    QFile file(path);
    if (QImageReader(path).size() != areaPixels() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    bool exif = false;
    bool profile = false;
    // Markers up to the first scan, each with its length.
    for (qsizetype at = 2; at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF;) {
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xDA)
            break;
        const QByteArray start = bytes.mid(at + 4, 12);
        exif |= marker == 0xE1 && start.startsWith(QByteArray("Exif\0\0", 6));
        profile |= marker == 0xE2 && start.startsWith("ICC_PROFILE");
        at += 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
    }
    if (!exif || !profile)
        return false;
    const auto image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    image->readMetadata();
    return Exiv2::ExifThumbC(image->exifData()).copy().size_ > 0;
}

QByteArray jpegBytes(const QImage& picture, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(picture) ? bytes : QByteArray();
}

// The JPEG with an EXIF block (pixel size and a thumbnail of at most 96
// pixels) and the profile, as exiv2 adds them.
QByteArray withExifAndProfile(const QByteArray& jpeg, const QImage& page,
                              const QByteArray& profile) {
    const QByteArray thumbnail =
        jpegBytes(page.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation), 75);
    const auto image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    Exiv2::ExifData exif;
    exif["Exif.Photo.PixelXDimension"] = uint32_t(page.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(page.height());
    Exiv2::ExifThumb(exif).setJpegThumbnail(
        reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()), long(thumbnail.size()));
    image->setExifData(exif);
    Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(profile.constData()),
                       long(profile.size()));
    image->setIccProfile(icc, true);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf written = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(written.pData_), written.size_);
}

// The files print to disk writes, made with the least machinery, into the
// folder; the seconds that took, or nothing when a file failed.
std::optional<Seconds> writeFloorFiles(bool matching, const QString& folder) {
    const QByteArray display = defaultDisplayProfile();
    const Stopwatch stopwatch;
    int n = 0;
    for (const QString& path : setup().paths) {
        QImageReader reader(path);
        reader.setClipRect(
            filledPart(reader.size(), QSizeF(kLetter.width, kLetter.height), insetArea()));
        reader.setScaledSize(areaPixels());
        QImage page = reader.read();
        if (matching && !matchPixels(page, page.colorSpace().iccProfile(), display))
            return std::nullopt;
        page.setColorSpace(QColorSpace());
        const QByteArray bytes = withExifAndProfile(
            jpegBytes(page, qtQualityForCodecQuality(kCodecQuality)), page, display);
        QFile file(QDir(folder).filePath(QString::number(++n) + str(".jpg")));
        if (page.size() != areaPixels() || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes) != bytes.size())
            return std::nullopt;
    }
    const Seconds seconds = stopwatch.elapsed();
    if (!holdsExifAndProfile(QDir(folder).filePath(str("1.jpg"))))
        return std::nullopt;
    return seconds;
}

void BM_Floor(benchmark::State& state) {
    const bool matching = state.range(0) != 0;
    QTemporaryDir out;
    for (auto _ : state) {
        if (const std::optional<Seconds> seconds = writeFloorFiles(matching, out.path()))
            keepLeast(gFloorSeconds[matching], *seconds);
        else
            state.SkipWithError("floor write failed");
    }
}

// One print to disk of the setup's pages; its seconds, or nothing when it
// failed or wrote other files than the floor's, when the comparison would say
// nothing.
std::optional<Seconds> printToDisk(Setup& set) {
    QTemporaryDir out;
    const Stopwatch stopwatch;
    std::optional<QStringList> written;
    QEventLoop loop;
    if (set.controller->printBatchToPath(out.path(), str("Vyx_Photo"), str("JPEG"), kCodecQuality,
                                         kDpi, false, [&](const std::optional<QStringList>& paths) {
                                             written = paths;
                                             loop.quit();
                                         }))
        loop.exec();
    const Seconds seconds = stopwatch.elapsed();
    if (!written || written->size() != gPageCount || !holdsExifAndProfile(written->first()))
        return std::nullopt;
    return seconds;
}

void BM_PrintToDisk(benchmark::State& state) {
    const bool matching = state.range(0) != 0;
    setup().host.settings[PrefImportProfiles] = matching;
    for (auto _ : state) {
        if (const std::optional<Seconds> seconds = printToDisk(setup()))
            keepLeast(gDiskSeconds[matching], *seconds);
        else
            state.SkipWithError("print to disk failed or wrote other files than the floor");
    }
}

void BM_PrintToPdf(benchmark::State& state) {
    setup().host.settings[PrefImportProfiles] = false;
    for (auto _ : state) {
        QTemporaryDir out;
        VQFileCatalog& catalog = setup().document->fileCatalog();
        catalog.setDeliverScreenResolution(false);
        LayoutPages pages(*setup().document);
        PrintInfo info;
        info.setPaperSize(kLetter);
        PrintOperation operation(&pages, info);
        operation.setShowsPrintPanel(false);
        operation.setPDFOutputPath(QDir(out.path()).filePath(str("pages.pdf")));
        QElapsedTimer timer;
        timer.start();
        if (!operation.runOperation())
            state.SkipWithError("printing failed");
        else
            keepLeast(gPdfSeconds, timer.nsecsElapsed() / 1e9);
        catalog.setDeliverScreenResolution(true);
    }
}

// Repeated, and run interleaved (--benchmark_enable_random_interleaving=true)
// on a shared machine: the ratios come from the least times.
BENCHMARK(BM_Floor)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintToDisk)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintToPdf)->Iterations(1)->Unit(benchmark::kSecond);

// The page faults this process has taken so far.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Once the process has used under 2 % of a core over a tenth of a second: the
// catalog's own work on its photos is done.
void settle() {
    for (;;) {
        const double before = processorSeconds();
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        if (processorSeconds() - before < 0.002)
            return;
    }
}

// In a process of its own (--first-prints): the first two prints of the
// photos, with the defaults, each as "PRINT seconds clock faults".
int firstPrintsInThisProcess(const QStringList& photos) {
    Setup set(photos);
    set.host.settings[PrefImportProfiles] = true;
    settle();
    for (int print = 0; print < 2; ++print) {
        const long faults = pageFaults();
        const std::optional<Seconds> seconds = printToDisk(set);
        if (!seconds)
            return 2;
        std::printf("PRINT %.4f %.4f %ld\n", seconds->cpu, seconds->clock, pageFaults() - faults);
    }
    return 0;
}

struct FirstPrints {
    Seconds seconds[2];
    long faults[2] = {};
};

std::optional<FirstPrints> firstPrintsInAChild() {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{str("--first-prints-here"), QString::number(gPageCount)} +
                    setup().paths);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return std::nullopt;
    FirstPrints prints;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    int n = 0;
    for (const QByteArray& line : lines)
        if (n < 2 && std::sscanf(line.constData(), "PRINT %lf %lf %ld", &prints.seconds[n].cpu,
                                 &prints.seconds[n].clock, &prints.faults[n]) == 3)
            ++n;
    if (n != 2)
        return std::nullopt;
    return prints;
}

// The targets of --first-prints, medians of the processes against the floor.
constexpr double kFirstPrintTarget = 1.3;
constexpr double kSecondPrintTarget = 1.2;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --first-prints: see the top.
int firstPrints(int processes) {
    setup().host.settings[PrefImportProfiles] = true;
    QTemporaryDir out;
    // Warm, as the floor's least of three is in the other modes.
    if (!writeFloorFiles(true, out.path()))
        return 2;
    struct Run {
        FirstPrints prints;
        double floor = 0;
        long floorFaults = 0;
        double freeCores = 0;
    };
    std::vector<Run> runs;
    for (int n = 0; n < processes; ++n) {
        // The floor right before and right after each child, so that a load
        // that comes and goes on a shared machine stretches both alike.
        Run run;
        const MachineLoad::Moment from = MachineLoad::now();
        const long faults = pageFaults();
        const std::optional<Seconds> before = writeFloorFiles(true, out.path());
        run.floorFaults = pageFaults() - faults;
        const std::optional<FirstPrints> prints = firstPrintsInAChild();
        const std::optional<Seconds> after = writeFloorFiles(true, out.path());
        run.freeCores = MachineLoad::freeCoresBetween(from, MachineLoad::now());
        if (!before || !after || !prints) {
            std::printf("the floor or a print failed\n");
            return 2;
        }
        run.prints = *prints;
        run.floor = (before->cpu + after->cpu) / 2;
        runs.push_back(run);
    }
    std::printf("\n%d Letter pages at %d dpi, matching on, %d processes; each against the mean "
                "of the floors right before and after it\n",
                gPageCount, kDpi, processes);
    const auto perPage = [](double seconds) { return seconds * 1e3 / gPageCount; };
    std::printf("floor, ms a page of processor time:");
    for (const Run& run : runs)
        std::printf(" %.1f", perPage(run.floor));
    std::printf("; page faults a page:");
    for (const Run& run : runs)
        std::printf(" %ld", run.floorFaults / gPageCount);
    std::printf("\ncores other processes left free:");
    for (const Run& run : runs)
        std::printf(" %.1f", run.freeCores);
    std::printf(" of %d\n", MachineLoad::cores());
    const char* names[2] = {"first", "second"};
    const double targets[2] = {kFirstPrintTarget, kSecondPrintTarget};
    bool met = true;
    for (int print = 0; print < 2; ++print) {
        std::vector<double> ratios;
        std::printf("%s print of a process, ms a page of processor time:", names[print]);
        for (const Run& run : runs)
            std::printf(" %.1f", perPage(run.prints.seconds[print].cpu));
        std::printf("; page faults a page:");
        for (const Run& run : runs)
            std::printf(" %ld", run.prints.faults[print] / gPageCount);
        std::printf("\n  against the floor:");
        for (const Run& run : runs) {
            ratios.push_back(run.prints.seconds[print].cpu / run.floor);
            std::printf(" %.2f", ratios.back());
        }
        const double middle = median(ratios);
        std::printf(" x; median %.2f x (target %.1f)\n", middle, targets[print]);
        met &= middle <= targets[print];
    }
    return met ? 0 : 1;
}

} // namespace

// For the run through the real program: the floor with the defaults a user
// gets, then the photos and the template copied into the folder.
int handOver(const QString& folder) {
    QTemporaryDir out;
    for (int run = 0; run < 3; ++run) {
        const std::optional<Seconds> seconds = writeFloorFiles(true, out.path());
        if (!seconds)
            return 2;
        keepLeast(gFloorSeconds[1], *seconds);
    }
    const QDir into(folder);
    if (!into.mkpath(str("photos")))
        return 2;
    for (const QString& path : setup().paths)
        if (!QFile::copy(path, into.filePath(str("photos/") + QFileInfo(path).fileName())))
            return 2;
    const QString file = str("letter-one-area.vyxTemplate");
    if (!QFile::copy(
            QDir(NewTemplateManager::sharedTemplateManager()->templatesFolderPath()).filePath(file),
            into.filePath(file)))
        return 2;
    std::printf("floor %.1f ms a page of processor time (%.1f ms of the clock), %d pages of %d x "
                "%d pixels\n",
                gFloorSeconds[1].cpu * 1e3 / gPageCount, gFloorSeconds[1].clock * 1e3 / gPageCount,
                gPageCount, areaPixels().width(), areaPixels().height());
    return 0;
}

int main(int argc, char** argv) {
    // --hand-over FOLDER: see handOver().
    QString handOverFolder;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--hand-over") == 0) {
            handOverFolder = QString::fromLocal8Bit(argv[i + 1]);
            std::copy(argv + i + 2, argv + argc + 1, argv + i);
            argc -= 2;
            break;
        }
    // --first-prints N: see firstPrints().
    int firstPrintProcesses = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--first-prints") == 0) {
            firstPrintProcesses = std::max(1, std::atoi(argv[i + 1]));
            std::copy(argv + i + 2, argv + argc + 1, argv + i);
            argc -= 2;
            break;
        }
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 2 && arguments[1] == str("--first-prints-here")) {
        gPageCount = arguments[2].toInt();
        return firstPrintsInThisProcess(arguments.mid(3));
    }
    gPageCount = program.count(1, gPageCount);
    if (!handOverFolder.isEmpty())
        return handOver(handOverFolder);
    if (firstPrintProcesses > 0)
        return firstPrints(firstPrintProcesses);
    // Matching changes the pixels only when the photos' profile is another
    // than the display's.
    const std::unique_ptr<GraphicsImporter> photo =
        GraphicsImporter::forFile(setup().paths.first());
    if (!photo || !isRGBProfile(photo->colorProfile()) ||
        photo->colorProfile() == defaultDisplayProfile()) {
        std::printf("the photos carry no profile that colour matching would change\n");
        return 2;
    }
    program.run();
    std::printf("\n%d Letter pages at %d dpi, areas of %d x %d pixels\n", gPageCount, kDpi,
                areaPixels().width(), areaPixels().height());
    bool met = true;
    bool measured = true;
    const double targets[2] = {1.3, 1.2};
    for (int matching = 0; matching < 2; ++matching) {
        const char* state = matching ? "on " : "off";
        if (!(gFloorSeconds[matching].cpu > 0) || !(gDiskSeconds[matching].cpu > 0)) {
            std::printf("print to disk or its floor with photo colour matching %s was not "
                        "measured\n",
                        state);
            measured = false;
            continue;
        }
        const Seconds& floor = gFloorSeconds[matching];
        const Seconds& disk = gDiskSeconds[matching];
        const double ratio = disk.cpu / floor.cpu;
        std::printf("photo colour matching %s, processor time: floor %.1f ms a page, print to "
                    "disk %.1f ms a page = %.2f x floor (target %.1f)\n",
                    state, floor.cpu * 1e3 / gPageCount, disk.cpu * 1e3 / gPageCount, ratio,
                    targets[matching]);
        std::printf("photo colour matching %s, clock: floor %.1f ms a page, print to disk %.1f "
                    "ms a page = %.2f x floor\n",
                    state, floor.clock * 1e3 / gPageCount, disk.clock * 1e3 / gPageCount,
                    disk.clock / floor.clock);
        met &= ratio <= targets[matching];
    }
    if (gPdfSeconds > 0)
        std::printf("print to PDF: %.1f ms a page\n", gPdfSeconds * 1e3 / gPageCount);
    return !measured ? 2 : met ? 0 : 1;
}
