/*
 * Tests that a shadow set on a GraphicsContext paints an offset, optionally blurred copy under
 * each drawing, by sampling pixels of a DrawingTestCanvas or a raw QImage. Most cases share
 * kHardShadow and the red fillRect helper, and judge samples with isRed, isBlack and isClear. The
 * cases cover the offset's direction on flipped and unflipped contexts, transforms, image
 * resolution, the blur's profile, colour alpha, clipping and restore, strokes and images, printer
 * output as an image, absurd values, ShadowRenderer's blur helpers, and its reuse of a kept mask
 * across draws and contexts.
 */
#include "DrawingTestCanvas.h"

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/ShadowRenderer.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An offset of 10 by 10 with a blur of 0 gives a hard edge, so each sample can sit just inside or
// just outside a square moved by exactly 10 points.
const ShadowValue kHardShadow{{10, 10}, 0, Qt::black};

// Red by default so the drawing and its black shadow can be told apart by colour alone.
void fillRect(GraphicsContext& ctx, const Rect& r, const QColor& color = Qt::red) {
    ctx.setFillColor(color);
    ctx.fillPath(BezierPath::bezierPathWithRect(r));
}

bool isRed(const QColor& c) {
    // isRed and isBlack both require alpha above 240, so half-covered edge pixels pass neither;
    // isBlack looks only at red and green.
    return c.red() > 240 && c.green() < 15 && c.alpha() > 240;
}
bool isBlack(const QColor& c) {
    return c.red() < 15 && c.green() < 15 && c.alpha() > 240;
}
bool isClear(const QColor& c) {
    return c.alpha() < 10;
}

} // namespace

// The square covers 20 to 50 on each axis and its shadow 30 to 60, so (55, 55) lies in the shadow
// alone, while (25, 15) and (15, 55) are where a shadow moved down or left would land.
TEST(DrawingShadow, PositiveHeightOffsetMovesTheShadowUpOnThePage) {
    DrawingTestCanvas canvas(100, 100);
    canvas.context().setShadow(kHardShadow);
    fillRect(canvas.context(), {20, 20, 30, 30});
    EXPECT_TRUE(isRed(canvas.at(35, 35)));   // the drawing covers its own shadow
    EXPECT_TRUE(isBlack(canvas.at(55, 55))); // up and to the right
    EXPECT_TRUE(isClear(canvas.at(25, 15))); // nothing below
    EXPECT_TRUE(isClear(canvas.at(15, 55))); // nothing to the left
}

TEST(DrawingShadow, FlippedScreenContextKeepsThePageDirection) {
    QImage device(100, 100, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    {
        // The painter lives in this block so it has finished painting before the pixels are read.
        QPainter painter(&device);
        // With the flipped argument set, page y grows down the device, so the positive height
        // moves the shadow to device rows 10 to 40, where (55, 15) falls.
        GraphicsContext ctx(painter, {100, 100}, DestinationKind::Screen, true);
        ctx.setShadow(kHardShadow);
        fillRect(ctx, {20, 20, 30, 30}); // device rows 20 to 50
    }
    EXPECT_TRUE(isBlack(device.pixelColor(55, 15))); // above, on the page
    EXPECT_TRUE(isClear(device.pixelColor(55, 55)));
}

TEST(DrawingShadow, FlippedImageCastsInItsOwnDownwardSpace) {
    // On a flipped canvas the 10-point height goes towards larger y in the canvas's own pixels,
    // rows 30 to 60.
    DrawingTestCanvas canvas(100, 100, true);
    canvas.context().setShadow(kHardShadow);
    fillRect(canvas.context(), {20, 20, 30, 30});
    const QImage& px = canvas.pixels();
    EXPECT_TRUE(isBlack(px.pixelColor(55, 55))); // towards larger y: down
    EXPECT_TRUE(isClear(px.pixelColor(55, 15)));
}

TEST(DrawingShadow, TransformsDoNotTurnOrScaleTheShadow) {
    DrawingTestCanvas canvas(100, 100);
    GraphicsContext& ctx = canvas.context();
    AffineTransform t;
    t.translateXByYBy(35, 35);
    t.rotateByDegrees(180);
    t.scaleBy(0.5f);
    // Composed, the steps take -30 to 35 - 15 = 50 and 30 to 35 - 15 = 20, so the 60-point square
    // lands on 20 to 50; an offset put through them would become (-5, -5) and cover 15 to 45,
    // where both clear samples lie.
    ctx.concat(t);
    ctx.setShadow(kHardShadow);
    fillRect(ctx, {-30, -30, 60, 60}); // the same square as above
    EXPECT_TRUE(isBlack(canvas.at(55, 55)));
    EXPECT_TRUE(isClear(canvas.at(17, 40))); // where a turned, shrunk offset would fall
    EXPECT_TRUE(isClear(canvas.at(40, 17)));
}

TEST(DrawingShadow, OffsetAndBlurScaleWithTheImageResolution) {
    // 300 x 300 pixels for 100 x 100 points: a 10-point offset is 30 pixels.
    DrawingTestCanvas canvas(100, 100, false, [] {
        QImage q(300, 300, QImage::Format_ARGB32_Premultiplied);
        q.fill(Qt::transparent);
        return q;
    }());
    canvas.context().setShadow(kHardShadow);
    fillRect(canvas.context(), {20, 20, 30, 30});
    // The shadow must reach 60 points; an offset left at 10 pixels would be about 3.3 points and
    // would end the shadow near 53.3, leaving (58, 58) clear.
    EXPECT_TRUE(isBlack(canvas.at(58, 58)));
    EXPECT_TRUE(isClear(canvas.at(61, 58)));
}

TEST(DrawingShadow, BlurGivesASoftEdgeCentredOnTheHardOne) {
    DrawingTestCanvas canvas(200, 100);
    // The 10-point gap between the shadow's top edge at 50 and the drawing at 60 lets the outer
    // fade be measured without the red square covering it.
    canvas.context().setShadow({{0, -40}, 8, Qt::black});
    fillRect(canvas.context(), {50, 60, 100, 30}); // shadow spans y 20 to 50
    // Along x = 100 across the shadow's top edge at y = 50 (the drawing starts at 60).
    const int edge = 50;
    // Halfway across a blurred edge the coverage should be about one half.
    EXPECT_NEAR(canvas.at(100, edge).alphaF(), 0.5, 0.08);
    double previous = 1.0;
    for (int d = -9; d <= 9; ++d) {
        // Each pair sits half a point to either side of the edge, e.g. 50.5 and 49.5 for d = 0; a
        // blur symmetric about the hard edge makes each pair sum to about 1.
        const double a = canvas.at(100, edge + d + 0.5).alphaF();
        EXPECT_LE(a, previous + 0.01) << d; // fades outward
        previous = a;
        const double mirror = canvas.at(100, edge - d - 0.5).alphaF();
        EXPECT_NEAR(a + mirror, 1.0, 0.05) << d; // symmetric about the edge
    }
    // Ten points inside the edge the shadow is near opaque; eight points outside it, near clear.
    EXPECT_GT(canvas.at(100, 40).alphaF(), 0.97);
    EXPECT_LT(canvas.at(100, 58).alphaF(), 0.03);
    // Three points inside, a hard step would read fully opaque.
    const double inside = canvas.at(100, edge - 3).alphaF();
    EXPECT_GT(inside, 0.6); // graded, not a hard step
    EXPECT_LT(inside, 0.97);
}

TEST(DrawingShadow, ColourAlphaAndFadedDrawingLightenTheShadow) {
    DrawingTestCanvas canvas(100, 100);
    // A half-alpha shadow colour under a half-alpha drawing is expected to give 0.5 × 0.5 = 0.25
    // alpha, with the hue of the shadow colour, not the drawing's.
    canvas.context().setShadow({{10, 10}, 0, QColor(0, 0, 255, 128)});
    fillRect(canvas.context(), {20, 20, 30, 30}, QColor(255, 0, 0, 128));
    const QColor shadow = canvas.at(55, 55);
    EXPECT_NEAR(shadow.alphaF(), 0.25, 0.02);
    EXPECT_GT(shadow.blue(), 240);
}

TEST(DrawingShadow, ClipCutsTheShadowAndRestoreRemovesIt) {
    DrawingTestCanvas canvas(100, 100);
    GraphicsContext& ctx = canvas.context();
    ctx.saveGraphicsState();
    // Clip and shadow are both set after the save; the clip stops at x = 52, inside the shadow's
    // 30 to 60 span, so (51, 55) is black and (55, 55) clear.
    ctx.rectClip({0, 0, 52, 100});
    ctx.setShadow(kHardShadow);
    fillRect(ctx, {20, 20, 30, 30});
    ctx.restoreGraphicsState();
    // Drawn after the restore, this square must find the shadow no longer in force.
    fillRect(ctx, {20, 70, 10, 10}, Qt::blue);
    EXPECT_TRUE(isBlack(canvas.at(51, 55)));
    EXPECT_TRUE(isClear(canvas.at(55, 55)));
    EXPECT_TRUE(isClear(canvas.at(35, 75))); // the blue square casts none
}

TEST(DrawingShadow, StrokesImagesAndCustomDrawingCastShadows) {
    DrawingTestCanvas canvas(100, 100);
    GraphicsContext& ctx = canvas.context();
    ctx.setShadow(kHardShadow);
    BezierPath line;
    line.moveToPoint({10, 10});
    line.lineToPoint({40, 10});
    line.setLineWidth(4);
    // The 4-point line spans y 8 to 12, so its shadow spans y 18 to 22 from x 20 to 50, where (30,
    // 20) lies.
    ctx.strokePath(line);
    QImage red(10, 10, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // The image fills 60 to 70 by 10 to 20: its shadow covers (75, 25), and the image itself stays
    // red at (65, 15).
    ctx.drawImage(Image(red), {60, 10, 10, 10}, kZeroRect, CompositingOperation::SourceOver, 1);
    // The first argument bounds what the callback draws, here the very square it fills; the shadow
    // of that square covers 20 to 30 by 70 to 80.
    ctx.drawWithPainter({10, 60, 10, 10},
                        [](QPainter& p) { p.fillRect(QRectF(10, 60, 10, 10), Qt::green); });
    EXPECT_TRUE(isBlack(canvas.at(30, 20)));
    EXPECT_TRUE(isBlack(canvas.at(75, 25)));
    EXPECT_TRUE(isBlack(canvas.at(25, 75)));
    EXPECT_TRUE(isRed(canvas.at(65, 15)));
}

TEST(DrawingShadow, PrinterContextsGetTheShadowAsAnImage) {
    // A printer at 1200 dpi: shadows are made at 300 dpi and scaled up.
    QImage device(400, 400, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::white);
    {
        QPainter painter(&device);
        // 24 points across 400 device pixels is about 16.7 pixels a point, i.e. 1200 dpi.
        GraphicsContext ctx(painter, {24, 24}, DestinationKind::Printer);
        ctx.setShadow({{3, 3}, 0, Qt::black});
        fillRect(ctx, {6, 6, 6, 6});
    }
    // Converts points to device pixels with y counted up from the bottom row: point (9, 9) maps to
    // column 150, row 250.
    auto at = [&](double x, double y) {
        return device.pixelColor(int(x * 400 / 24), int(400 - y * 400 / 24));
    };
    EXPECT_TRUE(isRed(at(9, 9)));
    EXPECT_TRUE(isBlack(at(14, 14)));
    // Exact white where a shadow moved down instead of up would fall.
    EXPECT_EQ(at(10, 4), QColor(Qt::white));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("shadow.pdf"));
    {
        // Writer and painter end with this block, so the PDF is complete before it is read back.
        QPdfWriter pdf(file);
        pdf.setResolution(1200);
        QPainter painter(&pdf);
        const QRectF page(0, 0, pdf.width(), pdf.height());
        const QSizeF points = pdf.pageLayout().paintRect(QPageLayout::Point).size();
        // Here the page rectangle in device units is passed too, with the page size in points
        // taken from the paint rectangle.
        GraphicsContext ctx(painter, Size::fromQSizeF(points), DestinationKind::Printer, false,
                            page);
        // Drawn before any shadow is set, this square must add no image to the file.
        fillRect(ctx, {72, 72, 72, 72}, Qt::blue); // no shadow: vector only
        ctx.setShadow({{5, -5}, 4, Qt::black});
        fillRect(ctx, {200, 200, 72, 72});
    }
    QFile pdfFile(file);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdfFile.readAll();
    EXPECT_EQ(bytes.count("/Subtype /Image"), 2); // the shadow and its soft mask
    EXPECT_TRUE(bytes.contains("/SMask"));
}

TEST(DrawingShadow, AbsurdShadowValuesStillDrawTheObject) {
    DrawingTestCanvas canvas(100, 100);
    GraphicsContext& ctx = canvas.context();
    // NaN, 1e30 and 1e9 must not stop the drawings themselves; the NaN shadow must leave (20, 35)
    // clear, where its 5-point height would otherwise reach.
    ctx.setShadow({{NAN, 5}, 2, Qt::black});
    fillRect(ctx, {10, 10, 20, 20});
    ctx.setShadow({{1e30f, 1e30f}, 4, Qt::black});
    fillRect(ctx, {40, 10, 20, 20});
    ctx.setShadow({{0, 0}, 1e9f, Qt::black});
    fillRect(ctx, {70, 10, 20, 20});
    EXPECT_TRUE(isRed(canvas.at(20, 20)));
    EXPECT_TRUE(isRed(canvas.at(50, 20)));
    EXPECT_TRUE(isRed(canvas.at(80, 20)));
    EXPECT_TRUE(isClear(canvas.at(20, 35)));
}

TEST(DrawingShadow, BlurExtentGrowsWithSigmaAndZeroLeavesValues) {
    // The extent is 0 at sigma 0, grows with sigma, and is at least twice sigma at sigma 10.
    EXPECT_EQ(ShadowRenderer::blurExtent(0), 0);
    EXPECT_GT(ShadowRenderer::blurExtent(10), ShadowRenderer::blurExtent(2));
    EXPECT_GE(ShadowRenderer::blurExtent(10), 20);
    // A 21 by 21 alpha buffer holding one opaque pixel at row 10, column 10.
    std::vector<uchar> data(21 * 21, 0);
    data[10 * 21 + 10] = 255;
    std::vector<uchar> same = data;
    // Sigma 0 must leave the buffer unchanged byte for byte.
    ShadowRenderer::blurAlpha(same.data(), 21, 21, 21, 0);
    EXPECT_EQ(same, data);
    // At sigma 1.5 the centre spreads: it drops below 255, its four neighbours match, and the
    // corner ten pixels away stays 0.
    ShadowRenderer::blurAlpha(data.data(), 21, 21, 21, 1.5);
    EXPECT_LT(data[10 * 21 + 10], 255);
    EXPECT_EQ(data[10 * 21 + 9], data[10 * 21 + 11]);
    EXPECT_EQ(data[9 * 21 + 10], data[10 * 21 + 9]);
    EXPECT_EQ(data[0], 0);
}

TEST(DrawingShadow, KeptMaskFollowsAMovedDrawingPixelForPixel) {
    const ShadowRenderer::Shadow shadow{{3.5, 4}, 9, QColor(0, 0, 80, 200), 1};
    QPainterPath oval;
    oval.addEllipse(QRectF(0, 0, 37.3, 21.6));
    const QByteArray key("oval");
    // Draws the oval scaled by 1.5 and then moved by at in device pixels, under the clip, onto a
    // white image; render gets the oval's device box grown by one pixel each side, and k as the
    // drawing's name.
    const auto draw = [&](ShadowRenderer& renderer, const QPointF& at, const QRect& clip,
                          const QByteArray& k) {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(clip);
        painter.setWorldTransform(QTransform::fromScale(1.5, 1.5) *
                                  QTransform::fromTranslate(at.x(), at.y()));
        const QRectF bounds = painter.worldTransform().mapRect(oval.boundingRect());
        renderer.render(
            painter, bounds.adjusted(-1, -1, 1, 1), shadow,
            [&](QPainter& p) { p.fillPath(oval, Qt::black); }, k);
        return image;
    };
    struct Step {
        QPointF at;
        QRect clip;
        qint64 blurs; // by the keeping renderer so far
    };
    const Step steps[] = {
        {{20.25, 30.5}, {0, 0, 160, 120}, 1},
        {{47.25, 12.5}, {0, 0, 160, 120}, 1},  // whole pixels: kept
        {{60.25, 50.5}, {70, 40, 30, 25}, 1},  // a dirty rectangle only
        {{60.75, 50.5}, {0, 0, 160, 120}, 2},  // half a pixel: blurred again
        {{-20.25, 90.5}, {0, 0, 160, 120}, 2}, // partly off the device
    };
    // One renderer keeps its mask through every step, and its blur count shows when that mask was
    // reused; 20.25 to 47.25, for instance, keeps the quarter-pixel fraction.
    ShadowRenderer keeping;
    for (const Step& step : steps) {
        ShadowRenderer fresh;
        const QImage expected = draw(fresh, step.at, step.clip, {});
        EXPECT_SAME_PICTURE(draw(keeping, step.at, step.clip, key), expected) << step.at.x();
        EXPECT_EQ(keeping.blurCount(), step.blurs) << step.at.x();
    }
    // Another drawing under another name is not taken for the kept one.
    oval = QPainterPath();
    // A bar drawn where the oval's mask was first kept must come out as a fresh renderer draws it.
    oval.addRect(QRectF(0, 0, 10, 50));
    ShadowRenderer fresh;
    EXPECT_SAME_PICTURE(draw(keeping, {20.25, 30.5}, {0, 0, 160, 120}, "bar"),
                        draw(fresh, {20.25, 30.5}, {0, 0, 160, 120}, {}));
}

TEST(DrawingShadow, ContextsGivenOneRendererShareItsBlurredShadows) {
    // Paints one shadowed rectangle through a flipped screen context, handing it the given
    // renderer or nullptr.
    const auto paint = [](ShadowRenderer* shared) {
        QImage device(120, 120, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::white);
        QPainter painter(&device);
        GraphicsContext ctx(painter, {120, 120}, DestinationKind::Screen, true);
        ctx.setShadowRenderer(shared);
        ctx.setShadow({{6, 6}, 8, Qt::black});
        fillRect(ctx, {20, 20, 40, 30});
        return device;
    };
    ShadowRenderer shared;
    const QImage first = paint(&shared);
    // A later repaint of the same view: the same pixels, no second blur.
    EXPECT_SAME_PICTURE(paint(&shared), first);
    // Two paints through the shared renderer cost one blur; painting with nullptr must still give
    // the same pixels.
    EXPECT_EQ(shared.blurCount(), 1);
    EXPECT_SAME_PICTURE(paint(nullptr), first);
}
