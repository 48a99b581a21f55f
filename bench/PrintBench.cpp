// The Print command over 20 Letter pages of 12-megapixel JPEG photos, one
// full-page cell each, limited to page bitmaps at 300 dpi and printed to PDF
// through the print panel (answered by the dialog seam). Yardstick: the same
// pages rendered into 300 dpi images by the renderer. The run draws on a
// worker thread; a 10 ms timer on the main thread measures the longest gap
// between its ticks meanwhile, and a thread beside it that only sleeps 10 ms
// at a time tells what the machine alone does to a thread that waits on
// nothing (a virtual machine whose host stops its processors stalls both).
// Targets: per page within 1.5 x the yardstick; no main-thread stall over 50 ms.
// Exit status 1 when a target is missed, 2 when a figure was not measured.
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/printing/PrintInfo.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ModalAlert.h"
#include "support/BenchProgram.h"
#include "support/IdleThreadGaps.h"
#include "support/LetterLayout.h"
#include "support/MachineLoad.h"
#include "support/MainThreadGaps.h"
#include "support/TestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPageCount = 20;
constexpr int kDpi = 300;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

struct Setup : LetterLayoutSetup {
    CatalogWindowController* controller = nullptr;

    Setup() : LetterLayoutSetup(kPageCount, kPageCount, str("letter-one-cell"), false) {
        host.settings[PrefImportProfiles] = false;
        controller = new CatalogWindowController;
        document->addWindowController(controller);
        document->undoManager()->disableUndoRegistration();
        document->setPrintLimitEnabled(true);
        document->setPrintLimitType(1);
        document->setPrintLimitDPI(kDpi);
    }
};

// Each bench starts from a new document, so that both decode every photo;
// let go before the application ends.
std::unique_ptr<Setup> gSetup;

Setup& setup() {
    return *gSetup;
}

void freshSetup() {
    gSetup.reset();
    gSetup = std::make_unique<Setup>();
}

// Turns the event loop until `done`, sleeping while no event comes: a wait
// that spins takes the core the pages are drawn on.
template <typename Done> void waitUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double gImageSeconds = 0;
double gPrintSeconds = 0;
double gLongestStallMs = 0;
double gStallRanMs = 0;
double gStallWaitedMs = 0;
double gFreeCores = 0;
LongestGap gIdleThreadGap;

void BM_RenderToImages(benchmark::State& state) {
    freshSetup();
    CatalogDocument& document = *setup().document;
    for (auto _ : state) {
        const TemplateMapperRef mapper = document.templateMapper()->copy();
        mapper->setDestinationDevice(DestinationOutput);
        document.fileCatalog().setDeliverScreenResolution(false);
        TemplateRenderer renderer;
        renderer.setTemplate(document.masterTemplate());
        renderer.setImageSource(mapper.get());
        renderer.setRenderDPI(float(kDpi));
        renderer.setIsRenderingOffscreen(true);
        const Size pixels{kLetter.width * kDpi / 72, kLetter.height * kDpi / 72};
        QElapsedTimer timer;
        timer.start();
        for (int p = 0; p < kPageCount; ++p) {
            mapper->setCurrentPageNum(p);
            QImage image(int(std::ceil(pixels.width)), int(std::ceil(pixels.height)),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            GraphicsContext context(painter, pixels, DestinationKind::Image, true);
            GraphicsContext::Focus focus(context);
            renderer.renderInRect(Rect({0, 0}, pixels));
        }
        gImageSeconds = timer.nsecsElapsed() / 1e9;
        document.fileCatalog().setDeliverScreenResolution(true);
    }
}

void BM_PrintCommand(benchmark::State& state) {
    freshSetup();
    for (auto _ : state) {
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath(str("pages.pdf"));
        ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
            auto* printDialog = qobject_cast<QPrintDialog*>(&dialog);
            if (!printDialog)
                return int(QDialog::Rejected);
            printDialog->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        MainThreadGaps gaps(10);
        IdleThreadGaps idle(10);
        QElapsedTimer timer;
        timer.start();
        setup().controller->printDocument();
        // The panel runs from the event loop first; the stall is measured
        // from the moment the pages are being drawn, whose progress comes as
        // an event.
        waitUntil([] {
            return !setup().controller->printOperation() ||
                   setup().controller->printOperation()->currentPage() != 0;
        });
        const MachineLoad::Moment from = MachineLoad::now();
        gaps.start();
        idle.start();
        waitUntil([] { return !setup().controller->printOperation(); });
        gaps.stop();
        idle.stop();
        gFreeCores = MachineLoad::freeCoresBetween(from, MachineLoad::now());
        if (!QFile::exists(pdf)) {
            state.SkipWithError("no PDF was printed");
            continue;
        }
        gPrintSeconds = timer.nsecsElapsed() / 1e9;
        gLongestStallMs = gaps.longestMs();
        gStallRanMs = gaps.ranMs();
        gStallWaitedMs = gaps.waitedMs();
        gIdleThreadGap = idle.longest();
    }
}

BENCHMARK(BM_RenderToImages)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PrintCommand)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // No queue of this machine is reached: the panel's answer prints to a file.
    qputenv("CUPS_SERVER", "/nonexistent/lumisk-bench.sock");
    BenchProgram program(argc, argv);
    if (!program.ready())
        return 2;
    program.run();
    gSetup.reset();
    if (!(gImageSeconds > 0) || !(gPrintSeconds > 0)) {
        std::printf("\nthe pages were not rendered or not printed: nothing to compare\n");
        return 2;
    }
    const double ratio = gPrintSeconds / gImageSeconds;
    std::printf("\n%d Letter pages of 12 MP photos, %d dpi bitmap limit\n", kPageCount, kDpi);
    std::printf("rendered to images: %.3f s per page\n", gImageSeconds / kPageCount);
    std::printf("printed to PDF: %.3f s per page = %.2f x (target 1.5)\n",
                gPrintSeconds / kPageCount, ratio);
    std::printf("longest main-thread stall while printing: %.0f ms (target 50 with a free core); "
                "of it the main thread ran %.0f ms and waited for a core %.0f ms; other programs "
                "left %.1f cores free\n",
                gLongestStallMs, gStallRanMs, gStallWaitedMs, gFreeCores);
    std::printf("meanwhile a thread that waits on nothing went %.0f ms without waking (it ran %.0f "
                "ms of it and waited for a core %.0f ms)\n",
                gIdleThreadGap.ms, gIdleThreadGap.ranMs, gIdleThreadGap.waitedMs);
    std::fflush(stdout);
    return ratio <= 1.5 && gLongestStallMs <= 50 ? 0 : 1;
}
