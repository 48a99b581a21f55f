// Cost of drop shadows at output resolution: a 1000 x 1000 point object on a
// page rendered at 300 dpi, with the page objects' default shadow (blur 6
// points, offset 10 points at minus 45 degrees, black at 75 %), filled and as
// a drawn picture. Their floor is the same drawing without a shadow, plus the
// blur of a layer of the shadow's size and the compositing of such a layer
// onto the page, the steps a shadow cannot do without; a picture, whose
// coverage its pixels tell, is drawn once more for the shadow's mask.
// Targets: each shadowed drawing within 1.25 x its floor. Each figure is the
// fastest of its runs; run them interleaved on a shared machine:
//   taskset -c 0 bench/ShadowRendererBench --benchmark_enable_random_interleaving=true
// Exit status 1 when a target is missed, 2 when a figure was not measured.
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ShadowRenderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kPixelsPerPoint = 300.0 / 72.0;
constexpr float kPagePoints = 1100;
constexpr float kObjectPoints = 1000;
constexpr double kTarget = 1.25;
const ShadowValue kShadow{{7.071068f, -7.071068f}, 6, QColor(0, 0, 0, 191)};

QImage page() {
    const int side = int(kPagePoints * kPixelsPerPoint);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

const Rect kObject{50, 50, kObjectPoints, kObjectPoints};

double shadowSigma() {
    return kShadow.blurRadius * kPixelsPerPoint / 2;
}

// Pixels a side of the layer the shadow of the object needs.
int layerSide() {
    return int(kObjectPoints * kPixelsPerPoint) + 2 * ShadowRenderer::blurExtent(shadowSigma());
}

// Seconds of the fastest run, by name.
std::map<std::string, double>& figures() {
    static std::map<std::string, double> table;
    return table;
}

template <class Step> void measure(benchmark::State& state, const std::string& name, Step step) {
    QElapsedTimer timer;
    double fastest = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        timer.start();
        step();
        benchmark::ClobberMemory();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    double& kept = figures()[name];
    kept = kept > 0 ? std::min(kept, fastest) : fastest;
}

void fillObject(benchmark::State& state, bool withShadow) {
    QImage target = page();
    QPainter painter(&target);
    GraphicsContext ctx(painter, {kPagePoints, kPagePoints}, DestinationKind::Image);
    ctx.setFillColor(QColor(200, 60, 60));
    if (withShadow)
        ctx.setShadow(kShadow);
    const BezierPath path = BezierPath::bezierPathWithRect(kObject);
    measure(state, withShadow ? "fill with shadow" : "fill", [&] { ctx.fillPath(path); });
}

void BM_FillObjectWithoutShadow(benchmark::State& state) {
    fillObject(state, false);
}
void BM_FillObjectWithShadow(benchmark::State& state) {
    fillObject(state, true);
}

// The photo cell's case: its rendered picture drawn onto the page.
void drawPicture(benchmark::State& state, bool withShadow) {
    const int side = int(kObjectPoints * kPixelsPerPoint);
    QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(40, 120, 200));
    const Image picture(pixels, Size{kObjectPoints, kObjectPoints});
    QImage target = page();
    QPainter painter(&target);
    GraphicsContext ctx(painter, {kPagePoints, kPagePoints}, DestinationKind::Image);
    if (withShadow)
        ctx.setShadow(kShadow);
    measure(state, withShadow ? "picture with shadow" : "picture", [&] {
        ctx.drawImage(picture, kObject, kZeroRect, CompositingOperation::SourceOver, 1);
    });
}

void BM_DrawPictureWithoutShadow(benchmark::State& state) {
    drawPicture(state, false);
}
void BM_DrawPictureWithShadow(benchmark::State& state) {
    drawPicture(state, true);
}

// The blur alone on the layer such an object needs.
void BM_BlurLayerAlpha(benchmark::State& state) {
    const double sigma = shadowSigma();
    const int extent = ShadowRenderer::blurExtent(sigma);
    const int side = layerSide();
    std::vector<uchar> alpha(size_t(side) * size_t(side), 0);
    for (int y = extent; y < side - extent; ++y)
        std::fill_n(alpha.begin() + ptrdiff_t(y) * side + extent, side - 2 * extent, uchar(255));
    measure(state, "blur",
            [&] { ShadowRenderer::blurAlpha(alpha.data(), side, side, side, sigma); });
}

// A layer of the shadow's colour and size composited onto the page.
void BM_CompositeShadowLayer(benchmark::State& state) {
    QImage layer(layerSide(), layerSide(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(kShadow.color);
    QImage target = page();
    QPainter painter(&target);
    measure(state, "composite", [&] { painter.drawImage(QPoint(0, 0), layer); });
}

bool check(const char* what, double seconds, double floor) {
    const bool met = seconds > 0 && floor > 0 && seconds <= kTarget * floor;
    std::printf("%-28s %8.1f ms  floor %8.1f ms  %.2f x (target %.2f)  %s\n", what, seconds * 1e3,
                floor * 1e3, floor > 0 ? seconds / floor : 0.0, kTarget, met ? "met" : "MISSED");
    return met;
}

} // namespace

BENCHMARK(BM_FillObjectWithoutShadow)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FillObjectWithShadow)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DrawPictureWithoutShadow)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_DrawPictureWithShadow)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BlurLayerAlpha)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_CompositeShadowLayer)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::map<std::string, double>& f = figures();
    for (const char* name :
         {"fill", "fill with shadow", "picture", "picture with shadow", "blur", "composite"})
        if (!(f[name] > 0)) {
            std::printf("\"%s\" was not measured (a failed or filtered run)\n", name);
            return 2;
        }
    const double shadow = f["blur"] + f["composite"];
    std::printf("\nfloors: the drawing without its shadow, plus blur %.1f ms and composite "
                "%.1f ms\n",
                f["blur"] * 1e3, f["composite"] * 1e3);
    bool met = check("filled object with shadow", f["fill with shadow"], f["fill"] + shadow);
    met &= check("picture with shadow", f["picture with shadow"], 2 * f["picture"] + shadow);
    return met ? 0 : 1;
}
