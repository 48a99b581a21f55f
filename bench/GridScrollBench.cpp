// Scrolls the thumbnail grid in the open drawer of a catalog window over a long
// catalog of small generated JPEGs, top to bottom, one wheel notch a step, with
// the background loader making thumbnails meanwhile. Each step (the wheel event
// and the repaint it causes, drawn at once) must take at most 16.7 ms at the 99th
// percentile and draw the grid; only cells that were shown may have asked for a
// thumbnail, and some must have: a grid that draws nothing measures nothing.
// Once the loader has made every thumbnail asked for, the memory the scroll
// added is set beside the thumbnails the catalog keeps.
// Without a number of entries the scroll runs over 2,500, 5,000 and 10,000
// photos, each in a process of its own, and the memory the scroll adds must
// grow with the photos no faster than the thumbnails the catalog keeps (with a
// twentieth more for each thumbnail's own keeping).
// Usage: bench/GridScrollBench [entries [step points]] (default: the three
// catalogs; 30 points a step). Exit status 1 when a target is missed, 2 when
// nothing could be measured.
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ClipView.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <qpa/qwindowsysteminterface.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// Small photos keep generation quick; the grid's cost does not depend on their size.
constexpr int kPhotoWidth = 160;
constexpr int kPhotoHeight = 120;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kDrawerWidth = 400;
constexpr int kCatalogSizes[] = {2500, 5000, 10000};
// A thumbnail's image header, its record's entry and the allocator's share.
constexpr double kKeepingAllowance = 1.05;
constexpr int kLoaderPatienceMs = 120000;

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

// One scroll over a catalog of that many photos, in this process.
int runOne(TestHost& host, int entries, int step) {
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
    std::atomic<int> thumbnailsMade{0};
    int observer = 0;
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString::fromLatin1(kVQFileCatalogThumbnailLoadCompletNofity), &catalog,
        [&thumbnailsMade](const Notification&) { ++thumbnailsMade; });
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
            asked += record->contains(entryKey<kEntryThumbnailKey>()) ||
                     record->contains(entryKey<kEntryThumbnailQueueKey>());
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

    const int asked = thumbnailsAsked();
    // Every thumbnail asked for made, the memory the scroll added is what it keeps.
    const QDeadlineTimer patience(kLoaderPatienceMs);
    while (thumbnailsMade.load() < asked && !patience.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QApplication::processEvents();
    const long residentAfter = residentKiB();
    int kept = 0;
    qint64 keptBytes = 0;
    for (int i = 0; i < catalog.fileCount(); ++i) {
        const QVariant thumbnail = catalog.entryAtIndex(i)->value(entryKey<kEntryThumbnailKey>());
        if (!thumbnail.isValid())
            continue;
        ++kept;
        keptBytes += thumbnail.value<Image>().pixels().sizeInBytes();
    }
    NotificationCenter::defaultCenter().removeObserver(&observer);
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
    std::printf("memory of %d photos: added %ld KiB; thumbnails kept %d, %lld KiB\n", entries,
                grown, kept, keptBytes / 1024);

    catalog.shutdown();
    delete controller;
    if (stepMs.empty() || asked == 0 || thumbnailsMade.load() < asked) {
        std::printf("no step, no thumbnail asked for or not all made: nothing to compare\n");
        return 2;
    }
    const bool ok = stepsWithoutPaint == 0 && p99 <= kFrameMs && asked <= shown &&
                    askedAtCheckpoint <= shownAtCheckpoint && grown <= budget;
    return ok ? 0 : 1;
}

struct MemoryFigure {
    int photos = 0;
    double addedKiB = 0, thumbnailKiB = 0;
};

// Each catalog size in a process of its own, so that one run's freed memory
// does not serve the next.
int runSizes(const QString& program, int step) {
    std::vector<MemoryFigure> figures;
    bool met = true;
    const QRegularExpression line(QStringLiteral(
        R"(memory of (\d+) photos: added (-?\d+) KiB; thumbnails kept (\d+), (\d+) KiB)"));
    for (const int photos : kCatalogSizes) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, {QString::number(photos), QString::number(step)});
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit) {
            std::printf("the run over %d photos did not end normally\n", photos);
            return 2;
        }
        const QByteArray output = run.readAllStandardOutput();
        std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
        if (run.exitCode() == 2)
            return 2;
        met &= run.exitCode() == 0;
        const QRegularExpressionMatch found = line.match(QString::fromUtf8(output));
        if (!found.hasMatch()) {
            std::printf("the run over %d photos reported no memory\n", photos);
            return 2;
        }
        figures.push_back({photos, found.captured(2).toDouble(), found.captured(4).toDouble()});
        std::printf("\n");
    }
    std::printf("%8s %16s %20s\n", "photos", "memory added", "thumbnails kept");
    for (const MemoryFigure& figure : figures)
        std::printf("%8d %12.0f KiB %16.0f KiB\n", figure.photos, figure.addedKiB,
                    figure.thumbnailKiB);
    const MemoryFigure& first = figures.front();
    const MemoryFigure& last = figures.back();
    const double memoryGrowth = (last.addedKiB - first.addedKiB) / (last.photos - first.photos);
    const double thumbnailGrowth =
        (last.thumbnailKiB - first.thumbnailKiB) / (last.photos - first.photos);
    const bool grows = memoryGrowth <= kKeepingAllowance * thumbnailGrowth;
    std::printf("memory added per photo more: %.2f KiB; thumbnails kept per photo more: %.2f "
                "KiB (target memory <= %.1f x thumbnails) %s\n",
                memoryGrowth, thumbnailGrowth, kKeepingAllowance, grows ? "met" : "MISSED");
    return met && grows ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHost host;
    const int step = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    if (argc > 1)
        return runOne(host, std::max(1, atoi(argv[1])), step);
    return runSizes(QCoreApplication::applicationFilePath(), step);
}
