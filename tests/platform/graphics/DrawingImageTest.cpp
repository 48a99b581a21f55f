#include "DrawingTestCanvas.h"

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Top half red, bottom half blue as stored (top row first).
QImage redOverBlue(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// Opaque pixels of every colour, none like its neighbours.
QImage noise(int w, int h, QImage::Format format) {
    QImage image(w, h, format);
    std::mt19937 random(w * 7919 + h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random() | 0xFF000000u);
    return image;
}

// How many pixels of two pictures of one size differ; all of them when the sizes do.
qsizetype differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return qsizetype(a.width()) * a.height();
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

QColor drawn(bool contextFlipped, bool imageFlipped, double x, double y,
             const Rect& source = kZeroRect) {
    DrawingTestCanvas canvas(10, 10, contextFlipped);
    Image image(redOverBlue(10, 10));
    image.setFlipped(imageFlipped);
    canvas.context().drawImage(image, {0, 0, 10, 10}, source, CompositingOperation::SourceOver, 1);
    const QImage& px = canvas.pixels();
    return px.pixelColor(int(x), int(y)); // device pixels, top row first
}

} // namespace

TEST(DrawingImage, UnflippedImagesShowUprightInUnflippedContexts) {
    EXPECT_EQ(drawn(false, false, 5, 2), QColor(Qt::red));
    EXPECT_EQ(drawn(false, false, 5, 8), QColor(Qt::blue));
    // A flipped image shows upside down there...
    EXPECT_EQ(drawn(false, true, 5, 2), QColor(Qt::blue));
    // ...and upright in a flipped context, where an unflipped one turns over.
    EXPECT_EQ(drawn(true, true, 5, 2), QColor(Qt::red));
    EXPECT_EQ(drawn(true, false, 5, 2), QColor(Qt::blue));
}

TEST(DrawingImage, SourceRectangleCountsFromTheLowerLeft) {
    // The lower half of the image (blue) stretched over the whole destination,
    // flipped or not.
    EXPECT_EQ(drawn(false, false, 5, 2, {0, 0, 10, 5}), QColor(Qt::blue));
    EXPECT_EQ(drawn(false, false, 5, 8, {0, 0, 10, 5}), QColor(Qt::blue));
    EXPECT_EQ(drawn(false, true, 5, 2, {0, 5, 10, 5}), QColor(Qt::red));
    EXPECT_EQ(drawn(false, true, 5, 8, {0, 5, 10, 5}), QColor(Qt::red));
}

TEST(DrawingImage, SourceRectangleIsInPointsNotPixels) {
    // 40 x 40 pixels for a 10 x 10 point image.
    DrawingTestCanvas canvas(20, 20);
    Image image(redOverBlue(40, 40), Size{10, 10});
    canvas.context().drawImage(image, {0, 0, 20, 20}, {0, 5, 10, 5},
                               CompositingOperation::SourceOver, 1);
    EXPECT_EQ(canvas.at(10, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.at(2, 2), QColor(Qt::red));
}

TEST(DrawingImage, EmptyOrOutsideSourcesDrawNothing) {
    DrawingTestCanvas canvas(10, 10);
    Image image(redOverBlue(10, 10));
    canvas.context().drawImage(image, {0, 0, 10, 10}, {2, 2, 0, 5},
                               CompositingOperation::SourceOver, 1);
    canvas.context().drawImage(image, {0, 0, 10, 10}, {20, 20, 5, 5},
                               CompositingOperation::SourceOver, 1);
    canvas.context().drawImage(Image(), {0, 0, 10, 10}, kZeroRect, CompositingOperation::Copy, 1);
    EXPECT_EQ(canvas.at(5, 5).alpha(), 0);
}

TEST(DrawingImage, MirroringAndTurningThroughTheTransform) {
    // An image whose left half is green: mirrored left-right it shows on the right.
    QImage leftGreen(10, 10, QImage::Format_ARGB32_Premultiplied);
    leftGreen.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            leftGreen.setPixel(x, y, qRgb(0, 255, 0));
    DrawingTestCanvas canvas(40, 20);
    GraphicsContext& ctx = canvas.context();
    AffineTransform t;
    t.translateXByYBy(10, 10);
    t.scaleXByYBy(-1, 1);
    ctx.saveGraphicsState();
    ctx.concat(t);
    ctx.drawImage(Image(leftGreen), {-5, -5, 10, 10}, kZeroRect, CompositingOperation::SourceOver,
                  1);
    ctx.restoreGraphicsState();

    // Turned a quarter counter-clockwise: the top (red) goes to the left.
    AffineTransform turn;
    turn.translateXByYBy(30, 10);
    turn.rotateByDegrees(90);
    ctx.concat(turn);
    ctx.drawImage(Image(redOverBlue(10, 10)), {-5, -5, 10, 10}, kZeroRect,
                  CompositingOperation::SourceOver, 1);
    EXPECT_EQ(canvas.at(7, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.at(13, 10), QColor(Qt::green));
    EXPECT_EQ(canvas.at(27, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.at(33, 10), QColor(Qt::blue));
}

TEST(DrawingImage, PicturesDrawnIntoImagesComeBackTheSameWayUp) {
    for (bool flipped : {false, true}) {
        Image picture;
        picture.setSize({10, 10});
        picture.setFlipped(flipped);
        {
            ImageFocus focus(picture);
            focus.context()->setFillColor(Qt::red);
            // the upper half as the picture's own coordinates see it
            focus.context()->rectFill(flipped ? Rect{0, 0, 10, 5} : Rect{0, 5, 10, 5});
        }
        DrawingTestCanvas canvas(10, 10, flipped);
        canvas.context().drawImage(picture, {0, 0, 10, 10}, kZeroRect,
                                   CompositingOperation::SourceOver, 1);
        SCOPED_TRACE(flipped);
        EXPECT_EQ(canvas.at(5, flipped ? 2 : 8), QColor(Qt::red));
        EXPECT_EQ(canvas.at(5, flipped ? 8 : 2).alpha(), 0);
    }
}

TEST(DrawingImage, ConversionsKeepPixelsAndResolution) {
    const QImage pixels = redOverBlue(300, 150);
    const Image image = Image::fromQImage(pixels, 300.0 / 72.0);
    EXPECT_FLOAT_EQ(image.size().width, 72);
    EXPECT_FLOAT_EQ(image.size().height, 36);
    EXPECT_EQ(image.toQImage().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.toQImage(QImage::Format_RGB32).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixels().size(), QSize(300, 150));

    DrawingTestCanvas canvas(72, 36);
    image.drawInRectFromRectOperationFraction({0, 0, 72, 36}, kZeroRect, CompositingOperation::Copy,
                                              1);
    EXPECT_EQ(canvas.at(10, 30), QColor(Qt::red));
    EXPECT_EQ(canvas.at(10, 5), QColor(Qt::blue));
}

TEST(DrawingImage, FocusDrawsInPlaceButLeavesCopiesAlone) {
    QImage start(4, 4, QImage::Format_ARGB32_Premultiplied);
    start.fill(Qt::blue);
    Image picture(start);
    const Image copy = picture;
    const uchar* ownBits = nullptr;
    {
        ImageFocus focus(picture);
        focus.context()->setFillColor(Qt::red);
        focus.context()->rectFill({0, 0, 4, 4});
    }
    EXPECT_EQ(picture.pixels().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(copy.pixels().pixelColor(1, 1), QColor(Qt::blue));

    // Unshared pixels are drawn into where they are, not copied first.
    start = QImage();
    Image alone(QImage(4, 4, QImage::Format_ARGB32_Premultiplied));
    ownBits = alone.pixels().constBits();
    {
        ImageFocus focus(alone);
        focus.context()->setFillColor(Qt::green);
        focus.context()->rectFill({0, 0, 4, 4});
    }
    EXPECT_EQ(alone.pixels().constBits(), ownBits);
    EXPECT_EQ(alone.pixels().pixelColor(2, 2), QColor(Qt::green));
}

// A picture drawn at the size of the pixels under it, the way a photo cell's
// rendering goes onto a page at a printer's resolution, lands pixel for pixel:
// rounding in the arithmetic must not resample it, which changes colours by a
// step here and there.
TEST(DrawingImage, PicturesAtTheDestinationsResolutionArePixelExact) {
    // A Letter page's cell at 50 pixels an inch, as a page at that resolution
    // draws it: in pixels, scaled from points, the cell's picture turned upright.
    const float w = 612, h = 792;
    const QImage pixels = noise(425, 550, QImage::Format_ARGB32_Premultiplied);
    QImage page(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    DrawingTestCanvas canvas(425, 550, true, page);
    AffineTransform place;
    place.scaleXByYBy(425 / w, 550 / h);
    place.translateXByYBy(w / 2, h / 2);
    place.scaleXByYBy(1, -1);
    place.concat();
    canvas.context().drawImage(Image(pixels, Size{w, h}), {-w / 2, -h / 2, w, h}, kZeroRect,
                               CompositingOperation::SourceOver, 1);
    EXPECT_EQ(differingPixels(canvas.pixels(), pixels), 0);
}

// Pictures in 8-bit RGBA order, the importer's, are resampled like the same
// pixels in Qt's own 32-bit order, part of the picture or all of it.
TEST(DrawingImage, ScaledRGBAOrderPicturesMatchTheSamePixelsInQtsOrder) {
    const QImage rgbx = noise(97, 61, QImage::Format_RGBX8888);
    const QImage rgb32 = rgbx.convertToFormat(QImage::Format_RGB32);
    for (const Rect& source : {kZeroRect, Rect{10.3f, 7.6f, 60.2f, 40.9f}}) {
        QImage result[2];
        for (int i = 0; i < 2; ++i) {
            DrawingTestCanvas canvas(131, 83);
            canvas.context().drawImage(Image(i == 0 ? rgbx : rgb32), {3.5f, 2.25f, 120, 77}, source,
                                       CompositingOperation::Copy, 1);
            result[i] = canvas.pixels();
        }
        EXPECT_EQ(differingPixels(result[0], result[1]), 0) << source.minX();
    }
}
