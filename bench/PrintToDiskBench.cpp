// Print to disk of Letter pages at 300 dpi, one full-page area each, from
// synthetic 12-megapixel JPEG photos, against two yardsticks over the same
// photos: the floor, which makes the same files with nothing but Qt's reader and
// writer (each photo decoded by QImageReader with the part the area shows as
// clip rectangle and the area's pixel size as scaled size, written by
// QImageWriter at the same quality), and printing the same pages to PDF through
// the print operation. Print to disk runs with the photo colour matching
// setting off and on. Targets: print to disk within 1.5 x the floor with
// matching off, 2 x with it on. One run of each; all figures are printed at the
// end, and the exit status is 1 when a target is missed, 2 when a run failed.
// Run on one core, the repetitions interleaved:
//   taskset -c 0 bench/PrintToDiskBench [pages] --benchmark_enable_random_interleaving=true
// (pages: default 100)
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "platform/documents/View.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/imaging/GraphicsExporter.h"
#include "platform/printing/PrintInfo.h"
#include "platform/printing/PrintOperation.h"
#include "support/BenchProgram.h"
#include "support/LetterLayout.h"
#include "support/TestHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

int gPageCount = 100;
constexpr int kDpi = 300;
constexpr int kCodecQuality = 768;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

struct Setup : LetterLayoutSetup {
    CatalogWindowController* controller = nullptr;

    Setup() : LetterLayoutSetup(gPageCount, gPageCount, str("letter-one-area"), true) {
        // The floor writes pixels only.
        exportPixelsOnly();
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

// The least time of each over its repetitions.
double gFloorSeconds = 0;
double gDiskSeconds[2] = {0, 0};
double gPdfSeconds = 0;

void keepLeast(double& least, double seconds) {
    if (!(least > 0) || seconds < least)
        least = seconds;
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

// A JPEG of the area's size with nothing in it but the pixels, as the floor
// writes: no colour profile (APP2) and no EXIF block with its thumbnail (APP1).
bool holdsPixelsOnly(const QString& path) {
    QFile file(path);
    if (QImageReader(path).size() != areaPixels() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Markers up to the first scan, each with its length.
    for (qsizetype at = 2; at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF;) {
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xDA)
            return true;
        if (marker == 0xE1 || marker == 0xE2)
            return false;
        at += 2 + (uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]));
    }
    return false;
}

// The files print to disk writes, made by Qt's reader and writer alone.
void BM_Floor(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int n = 0;
        bool failed = false;
        for (const QString& path : setup().paths) {
            QImageReader reader(path);
            reader.setClipRect(
                filledPart(reader.size(), QSizeF(kLetter.width, kLetter.height), insetArea()));
            reader.setScaledSize(areaPixels());
            const QImage page = reader.read();
            QImageWriter writer(QDir(out.path()).filePath(QString::number(++n) + str(".jpg")),
                                "jpeg");
            writer.setQuality(qtQualityForCodecQuality(kCodecQuality));
            if (page.size() != areaPixels() || !writer.write(page))
                failed = true;
        }
        if (failed)
            state.SkipWithError("floor write failed");
        else
            keepLeast(gFloorSeconds, timer.nsecsElapsed() / 1e9);
    }
}

void BM_PrintToDisk(benchmark::State& state) {
    const bool matching = state.range(0) != 0;
    setup().host.settings[PrefImportProfiles] = matching;
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer timer;
        timer.start();
        std::optional<QStringList> written;
        QEventLoop loop;
        if (setup().controller->printBatchToPath(out.path(), str("Vyx_Photo"), str("JPEG"),
                                                 kCodecQuality, kDpi, false,
                                                 [&](const std::optional<QStringList>& paths) {
                                                     written = paths;
                                                     loop.quit();
                                                 }))
            loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The same files as the floor's, or the comparison says nothing.
        if (!written || written->size() != gPageCount || !holdsPixelsOnly(written->first()))
            state.SkipWithError("print to disk failed or wrote more than the floor");
        else
            keepLeast(gDiskSeconds[matching], seconds);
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
BENCHMARK(BM_Floor)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintToDisk)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintToPdf)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    gPageCount = program.count(1, gPageCount);
    program.run();
    if (!(gFloorSeconds > 0))
        return 2;
    std::printf("\n%d Letter pages at %d dpi, areas of %d x %d pixels\n", gPageCount, kDpi,
                areaPixels().width(), areaPixels().height());
    std::printf("floor (QImageReader clipped and scaled, QImageWriter): %.2f s\n", gFloorSeconds);
    bool met = true;
    const double targets[2] = {1.5, 2.0};
    for (int matching = 0; matching < 2; ++matching) {
        if (!(gDiskSeconds[matching] > 0)) {
            std::printf("print to disk with photo colour matching %s was not measured\n",
                        matching ? "on" : "off");
            return 2;
        }
        const double ratio = gDiskSeconds[matching] / gFloorSeconds;
        std::printf("print to disk, photo colour matching %s: %.2f s = %.2f x floor "
                    "(target %.1f)\n",
                    matching ? "on " : "off", gDiskSeconds[matching], ratio, targets[matching]);
        met &= ratio <= targets[matching];
    }
    if (gPdfSeconds > 0)
        std::printf("print to PDF: %.2f s\n", gPdfSeconds);
    return met ? 0 : 1;
}
