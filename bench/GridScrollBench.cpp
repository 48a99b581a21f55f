// Scrolls the thumbnail grid in the open drawer of a catalog window over a long
// catalog of small generated JPEGs, top to bottom, one wheel notch a step, with
// the background loader making thumbnails meanwhile. Each step (the wheel event
// and the repaint it causes, drawn at once) must take at most 16.7 ms at the 99th
// percentile and draw the grid; only cells that were shown may have asked for a
// thumbnail, and some must have: a grid that draws nothing measures nothing. The
// memory the run adds must stay within the catalog's image cache budget.
// Usage: bench/GridScrollBench [entries [step points]] (default 10000, 30).
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/ui/ClipView.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <qpa/qwindowsysteminterface.h>
#include <set>
#include <vector>

namespace {

// Small photos keep generation quick; the grid's cost does not depend on their size.
constexpr int kPhotoWidth = 160;
constexpr int kPhotoHeight = 120;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kDrawerWidth = 400;

class PaintCount : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHost host;
    const int entries = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int step = argc > 2 ? std::max(1, atoi(argv[2])) : 30;

    QTemporaryDir dir;
    QElapsedTimer setUp;
    setUp.start();
    const QStringList paths =
        writeSyntheticPhotos(QDir(dir.path()), entries, kPhotoWidth, kPhotoHeight);
    const double writeSeconds = setUp.nsecsElapsed() / 1e9;

    auto document = std::make_unique<CatalogDocument>();
    VQFileCatalog& catalog = document->fileCatalog();
    for (const QString& path : paths)
        catalog.addFileEntry(path);
    // The drawer opens at the width the user left it at.
    host.setPreferencesIntFor(kDrawerWidth, PrefDocumentDrawerWidth);
    auto* controller = new CatalogWindowController;
    controller->setDocument(document.get());
    controller->setup();
    controller->window()->resize(kDrawerWidth + 400, 600);
    VQFileCatalogScrollView* scroll = controller->fileCatalogScrollView();
    VQFileCatalogView* grid = scroll->fileCatalogView();
    std::set<int> rowsShown;
    auto noteShownRows = [&] {
        const float cell = grid->cellSize().height;
        const Rect shown = scroll->documentVisibleRect();
        const float top = grid->bounds().maxY();
        for (int row = int((top - shown.maxY()) / cell); row <= int((top - shown.minY()) / cell);
             ++row)
            rowsShown.insert(row);
    };
    // The grid lives in the drawer, which a new window keeps closed. The
    // window's first drawing shows wherever the grid starts, which counts as
    // shown; then to the top.
    // Input is handled as it is handed over, as with QTest's events.
    QWindowSystemInterface::setSynchronousWindowSystemEvents(true);
    controller->window()->show();
    controller->openCatalogDrawer();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    noteShownRows();
    scroll->firstSelection();
    scroll->repaint();
    QApplication::processEvents();
    if (!grid->isVisible() || grid->width() < 1 || grid->height() < 1) {
        std::printf("the grid is not shown: nothing to measure\n");
        return 2;
    }

    const long residentBefore = residentKiB();
    std::vector<double> stepMs;
    noteShownRows();
    const auto thumbnailsAsked = [&] {
        int asked = 0;
        for (int i = 0; i < catalog.fileCount(); ++i) {
            const VQFileCatalogEntryRef record = catalog.entryAtIndex(i);
            asked += record->contains(QString::fromLatin1(kEntryThumbnailKey)) ||
                     record->contains(QString::fromLatin1(kEntryThumbnailQueueKey));
        }
        return asked;
    };
    // A quarter of the way down, most entries have never been shown: none of
    // those may have asked.
    const float checkpoint = grid->bounds().height() * 0.75f;
    int askedAtCheckpoint = -1;
    int shownAtCheckpoint = 0;
    PaintCount paints;
    grid->installEventFilter(&paints);
    int stepsWithoutPaint = 0;
    QElapsedTimer clock;
    for (;;) {
        const float before = scroll->documentVisibleRect().minY();
        if (before <= 0)
            break;
        // A notch of the wheel over the middle of the grid, handed to Qt the
        // way the window system hands it over: Qt finds the widget under it and
        // passes the event up from there to whoever takes it.
        QWidget* window = controller->window();
        const QPointF at =
            scroll->mapTo(window, QPointF(scroll->width() / 2.0, scroll->height() / 2.0));
        const int paintsBefore = paints.paints;
        clock.start();
        QWindowSystemInterface::handleWheelEvent(
            window->windowHandle(), at, window->mapToGlobal(at), QPoint(0, -step), QPoint(0, -120));
        // The repaint the scroll asked for, drawn now rather than when the
        // event loop gets to it, then whatever else waits (the loader's
        // notices, the heartbeat's redraw).
        scroll->repaint();
        QApplication::processEvents();
        stepMs.push_back(clock.nsecsElapsed() / 1e6);
        stepsWithoutPaint += paints.paints == paintsBefore;
        noteShownRows();
        if (askedAtCheckpoint < 0 && scroll->documentVisibleRect().minY() <= checkpoint) {
            askedAtCheckpoint = thumbnailsAsked();
            shownAtCheckpoint = int(rowsShown.size()) * grid->columns();
        }
        if (scroll->documentVisibleRect().minY() >= before)
            break;
    }
    grid->removeEventFilter(&paints);
    const long residentAfter = residentKiB();

    const int asked = thumbnailsAsked();
    const int shown = int(rowsShown.size()) * grid->columns();

    std::vector<double> sorted = stepMs;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        return sorted.empty() ? 0.0
                              : sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))];
    };
    const double p99 = percentile(0.99);
    const int64_t budget = imageCacheBudgetKiB(host.physicalRAM());
    const long grown = residentAfter - residentBefore;

    std::printf("%d entries of %d x %d (written in %.1f s), %d columns, %zu steps of %d points\n",
                entries, kPhotoWidth, kPhotoHeight, writeSeconds, grid->columns(), stepMs.size(),
                step);
    std::printf("step + repaint: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms "
                "(target p99 <= %.1f ms)\n",
                percentile(0.5), p99, sorted.empty() ? 0.0 : sorted.back(), kFrameMs);
    std::printf("thumbnails asked for: %d of %d cells shown a quarter down, %d of %d at the end "
                "(target asked <= shown)\n",
                askedAtCheckpoint, shownAtCheckpoint, asked, shown);
    std::printf("steps that drew no grid: %d (target 0)\n", stepsWithoutPaint);
    std::printf("memory added: %ld KiB, cache budget %lld KiB\n", grown, (long long)budget);

    catalog.shutdown();
    delete controller;
    const bool ok = !stepMs.empty() && stepsWithoutPaint == 0 && asked > 0 && p99 <= kFrameMs &&
                    asked <= shown && askedAtCheckpoint <= shownAtCheckpoint && grown <= budget;
    return ok ? 0 : 2;
}
