// Pixel adjustments and red-eye correction on a 12-megapixel picture, each
// set against its floor: copying the same bytes into a reused buffer. Every
// figure and the floor are timed in turns, call after call in one run, and the
// fastest call of each counts: the neighbours' memory traffic comes and goes
// on a shared machine, and the fastest calls are those it spared. Run on one
// core for the one-core targets, or on four or more for the all-thread one:
//   taskset -c 0 bench/PixelAdjustmentsBench [rounds]   (default 30)
// Targets: a plain copy at 0.8 x memcpy, all four adjustments at 0.25 x
// memcpy on one thread and as the importer makes them, all threads 3 x one
// thread with four cores or more. Exit status 1 when a target is missed, 2
// when a figure could not be measured.
#include "catalog/PixelAdjustments.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMegapixels = double(kWidth) * kHeight / 1e6;

// Smooth gradients with fine noise, like a photo's detail.
QImage makePhoto() {
    QImage made(kWidth, kHeight, QImage::Format_ARGB32);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 31) - 16;
            row[x] = qRgb(std::clamp(x * 255 / kWidth + grain, 0, 255),
                          std::clamp(y * 255 / kHeight + grain, 0, 255),
                          std::clamp((x + y) * 255 / (kWidth + kHeight) + grain, 0, 255));
        }
    }
    return made;
}

QByteArray spot(float x, float y, float width, float height) {
    const float values[4] = {x, y, width, height};
    return QByteArray(reinterpret_cast<const char*>(values), sizeof values);
}

// One timed call of each kind per round; the fastest call counts.
struct Step {
    std::string name;
    std::function<bool()> call;
    qint64 fastest = std::numeric_limits<qint64>::max();
    bool failed = false;

    // Megapixels per second of the fastest call; 0 when it was not measured.
    double rate() const {
        return failed || fastest == std::numeric_limits<qint64>::max()
                   ? 0
                   : kMegapixels / (double(std::max<qint64>(fastest, 1)) / 1e9);
    }
};

bool check(const char* what, double figure, double floor) {
    const bool met = figure > 0 && floor > 0 && figure >= floor;
    std::printf("%-52s %9.1f MP/s  floor %9.1f  %s\n", what, figure, floor, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const QImage photo = makePhoto();

    QImage copy(photo.size(), photo.format());
    const auto adjustInto = [&](QImage& result, bool sharpen, bool matrix, int threads) {
        return ApplyPixelAdjustmentsInto(photo, result, sharpen ? 3 : 0, matrix ? 1.2f : 1.0f,
                                         matrix ? 1.3f : 1.0f, matrix ? 1.1f : 1.0f, threads) &&
               result.size() == photo.size();
    };
    QImage plainOne, sharpOne, matrixOne, allOne, plainAll, allAll, spare;

    // Two red eyes marked on an 800 x 600 view of the photo, each 300 pixels
    // wide in the full picture. Each call first puts the eyes' pixels back,
    // which is included in its time (a copy of 2 x 300 rows of 300 pixels).
    QImage eyes = ApplyPixelAdjustments(photo, 0, 1.0f, 1.0f, 1.0f);
    const QRect areas[] = {{1500, 1200, 300, 300}, {2100, 1200, 300, 300}};
    {
        QPainter painter(&eyes);
        for (const QRect& area : areas)
            painter.fillRect(area, QColor(200, 40, 30));
    }
    const QList<QByteArray> spots = {spot(0, 0, 800, 600), spot(300, 300, 60, 60),
                                     spot(420, 300, 60, 60)};
    QImage bitmap = eyes.copy();

    std::vector<Step> steps = {
        {"memcpy",
         [&] {
             std::memcpy(copy.bits(), photo.constBits(), size_t(photo.sizeInBytes()));
             benchmark::ClobberMemory();
             return true;
         }},
        {"plain copy, one thread", [&] { return adjustInto(plainOne, false, false, 1); }},
        {"sharpening, one thread", [&] { return adjustInto(sharpOne, true, false, 1); }},
        {"colour matrix, one thread", [&] { return adjustInto(matrixOne, false, true, 1); }},
        {"all four, one thread", [&] { return adjustInto(allOne, true, true, 1); }},
        {"plain copy, all threads", [&] { return adjustInto(plainAll, false, false, 0); }},
        {"all four, all threads", [&] { return adjustInto(allAll, true, true, 0); }},
        // What the importer does: all four into the picture it handed out
        // last, whose pixels it reuses once nobody holds it, with as many
        // threads as the cores allow.
        {"all four, as the importer does",
         [&] {
             QImage result = std::move(spare);
             const bool ok = adjustInto(result, true, true, 0);
             spare = result;
             return ok;
         }},
        // For comparison: fresh memory costs a page fault per few kilobytes
        // on first write.
        {"all four, new picture",
         [&] {
             const QImage result = ApplyPixelAdjustments(photo, 3, 1.2f, 1.3f, 1.1f);
             benchmark::DoNotOptimize(result.constBits());
             return result.size() == photo.size();
         }},
        {"red-eye correction (two eyes)",
         [&] {
             for (const QRect& area : areas)
                 for (int y = area.top(); y <= area.bottom(); ++y)
                     std::memcpy(bitmap.scanLine(y) + area.left() * 4,
                                 eyes.constScanLine(y) + area.left() * 4, size_t(area.width()) * 4);
             ApplyRedEyeCorrection(bitmap, spots);
             // At the centre the red falls to the least of green and blue.
             return qRed(bitmap.pixel(1650, 1350)) == 30;
         }},
    };
    // The first calls make the pictures the others reuse.
    for (Step& step : steps)
        step.failed |= !step.call();
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round)
        for (Step& step : steps) {
            timer.start();
            const bool ok = step.call();
            step.fastest = std::min(step.fastest, timer.nsecsElapsed());
            step.failed |= !ok;
        }

    const auto rate = [&](const char* name) {
        for (const Step& step : steps)
            if (step.name == name)
                return step.rate();
        return 0.0;
    };
    const double memcpyRate = rate("memcpy");
    const int cores = QThread::idealThreadCount();
    std::printf("fastest of %d calls each, taken in turns; %d cores available\n", rounds, cores);
    for (const Step& step : steps)
        std::printf("%-40s %8.2f ms  %9.1f MP/s  %5.2f x memcpy\n", step.name.c_str(),
                    step.rate() > 0 ? kMegapixels / step.rate() * 1e3 : 0.0, step.rate(),
                    memcpyRate > 0 ? step.rate() / memcpyRate : 0.0);
    std::printf("\n");
    for (const Step& step : steps)
        if (step.rate() <= 0) {
            std::printf("%s failed: its figure was not measured\n", step.name.c_str());
            return 2;
        }
    bool met = true;
    met &= check("plain copy, one thread (0.8 x memcpy)", rate("plain copy, one thread"),
                 0.8 * memcpyRate);
    met &= check("all four, one thread (0.25 x memcpy)", rate("all four, one thread"),
                 0.25 * memcpyRate);
    met &= check("all four as the importer does (0.25 x memcpy)",
                 rate("all four, as the importer does"), 0.25 * memcpyRate);
    if (cores >= 4)
        met &= check("all four, all threads (3 x one thread)", rate("all four, all threads"),
                     3 * rate("all four, one thread"));
    else
        std::printf("all threads: fewer than 4 cores, not checked\n");
    return met ? 0 : 1;
}
