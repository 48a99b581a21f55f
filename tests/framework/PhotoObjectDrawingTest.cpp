/*
 * Tests what a photo cell draws on screen and for output: the fill, fit and stretch scaling,
 * offsets and crops in natural pixels with the clamped offset written back, screen versus full
 * pictures and colour matching, masks, captions, the numbered placeholder, output resolution, the
 * screen cache, undo of a resize and an absurd resolution. `PhotoSource` is a fake image source
 * whose fields the tests set, and it records offset writes and matched images. `Page` paints into
 * a QImage through a GraphicsContext whose focus lasts until `pixels()` ends painting.
 * `drawObject` draws into whichever page holds the focus, so each test makes its page before
 * drawing and reads pixels only afterwards.
 */
#include "framework/model/GenericDocument.h"
#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/model/TMOvalPhotoMask.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateImageSource.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/ColorMatching.h"
#include "support/TestHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// A photograph of 200 x 100 pixels in three columns: red up to x 50,
// green to 150, blue beyond.
QImage columns() {
    // The three fills together cover every column, 0 to 50, 50 to 150 and 150 to 200, so no pixel
    // is left as the uninitialised data a new QImage holds.
    QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    p.fillRect(0, 0, 50, 100, Qt::red);
    p.fillRect(50, 0, 100, 100, Qt::green);
    p.fillRect(150, 0, 50, 100, Qt::blue);
    return picture;
}

QImage plain(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    return picture;
}

// An image source with one photograph per cell, the rest set by the test.
class PhotoSource : public TemplateImageSource {
public:
    // A missing cell gives a null Image through `QHash::value`, and the full picture falls back to
    // the screen one when none is set.
    Image imageForCell(int32_t cell) override { return screen.value(cell); }
    Image hiresImageForCell(int32_t cell) override {
        return hires.contains(cell) ? hires.value(cell) : screen.value(cell);
    }
    Rect naturalImageBoundsForCell(int32_t cell) override {
        // `natural` overrides; otherwise the bounds are the full picture's pixel size, e.g. 0, 0,
        // 200, 100 for `columns()`, or a zero rect with no picture.
        if (natural)
            return *natural;
        const Image image = hiresImageForCell(cell);
        return image.isNull() ? kZeroRect
                              : Rect(0, 0, float(image.pixelSize().width()),
                                     float(image.pixelSize().height()));
    }
    // With the default zero crop the tests see the whole picture placed.
    Rect cropRectForCell(int32_t) override { return crop; }
    Point offsetForCell(int32_t) override { return offset; }
    void setOffsetForCell(Point o, int32_t cell) override {
        // The cell, the count and whether notifications were disabled at the moment of writing are
        // recorded, so the tests can check how the cell writes a clamped offset back.
        offset = o;
        writtenCell = cell;
        disabledWhileWriting = disabled;
        ++offsetWrites;
    }
    int32_t scalingModeForCell(int32_t) override { return mode; }
    std::vector<std::shared_ptr<TMObject>> captionArrayForCell(int32_t) override {
        return captions;
    }
    float preferredDPI() override { return dpi; }
    int32_t destinationDevice() override { return device; }
    bool notificationsDisabled() override { return disabled; }
    void setNotificationsDisabled(bool value) override { disabled = value; }
    // Images are recorded instead of altered, so the tests can count and measure what is sent to
    // matching.
    void colorMatchImage(Image& image) override { matched.push_back(image); }
    QString editValueForField(int32_t) override { return QString(); }
    QString propertyForCell(const QString&, int32_t) override { return QString(); }

    QHash<int32_t, Image> screen;
    QHash<int32_t, Image> hires;
    std::optional<Rect> natural;
    Rect crop = kZeroRect;
    Point offset = kZeroPoint;
    int32_t mode = ScalingModeFill;
    float dpi = 0;
    int32_t device = 0;
    bool disabled = false;
    std::vector<std::shared_ptr<TMObject>> captions;
    std::vector<Image> matched;
    int offsetWrites = 0;
    int32_t writtenCell = -1;
    bool disabledWhileWriting = false;
};

// A page one pixel a point, top-down as the editor's canvas and the
// renderer's images are, white unless told otherwise.
class Page {
public:
    Page(int width, int height, DestinationKind kind, QColor background = Qt::white)
        : _pixels(width, height, QImage::Format_ARGB32_Premultiplied) {
        _pixels.fill(background);
        _painter.begin(&_pixels);
        _context = std::make_unique<GraphicsContext>(_painter, Size{float(width), float(height)},
                                                     kind, true);
        _focus = std::make_unique<GraphicsContext::Focus>(*_context);
    }
    const QImage& pixels() {
        // The teardown runs in reverse order of setup, and only once, since the painter is then
        // inactive; later Pages thus start with this one's focus gone.
        if (_painter.isActive()) {
            _focus.reset();
            _context.reset();
            _painter.end();
        }
        return _pixels;
    }
    QColor at(int x, int y) { return pixels().pixelColor(x, y); }

private:
    // The declaration order makes the destructor release the focus, the context and the painter
    // before the pixels, even if `pixels()` was never called.
    QImage _pixels;
    QPainter _painter;
    std::unique_ptr<GraphicsContext> _context;
    std::unique_ptr<GraphicsContext::Focus> _focus;
};

// Every channel, alpha included, must lie within the tolerance, by default 8, which absorbs
// antialiasing and scaling.
bool near(const QColor& a, const QColor& b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

std::string text(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

// The macro calls `at` twice; the first call ends painting, and the second reads the same finished
// pixels.
#define EXPECT_COLOUR(page, x, y, colour)                                                          \
    EXPECT_TRUE(near((page).at(x, y), colour))                                                     \
        << "at " << (x) << "," << (y) << ": " << text((page).at(x, y))

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);

// Photo cell 1 at the top left of the page, 50 x 100 points: a portrait cell.
struct PhotoCell : ::testing::Test {
    PhotoCell() {
        // Photo number 1 reads source cell 0, the key of `screen` and the cell the offset test
        // sees written.
        cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {50, 100});
        cell->setPhotoNumber(1);
        cell->setImageSource(&source);
        source.screen.insert(0, Image(columns()));
    }
    void draw(Page& page) {
        // The page's `pixels()` ends painting so the checks read finished drawing.
        cell->drawObject(false);
        page.pixels();
    }

    TestHost host;
    PhotoSource source;
    TMPhotoObjectRef cell;
};

} // namespace

TEST_F(PhotoCell, FillCoversTheCellWithTheMiddleOfALandscapePhotograph) {
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    // Fill takes the larger of 50/200 and 100/100, which is 1, so the 200 x 100 photograph keeps
    // its size and the cell shows its middle columns 75 to 125, all green.
    for (auto [x, y] : {std::pair{1, 1}, {25, 50}, {48, 98}, {1, 98}})
        EXPECT_COLOUR(page, x, y, kGreen);
    EXPECT_COLOUR(page, 55, 50, kWhite);
    // A zero offset needs no clamping, so nothing is written back.
    EXPECT_EQ(source.offsetWrites, 0);
}

TEST_F(PhotoCell, FitShowsAllOfThePhotographCentredInTheCell) {
    // Fit takes the smaller of 50/200 and 100/100, which is 0.25, giving 50 x 25 at y 37.5 to
    // 62.5: red to x 12.5, green to 37.5, blue beyond.
    source.mode = ScalingModeFit;
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    // 50 x 25 points in the middle of the cell's height.
    EXPECT_COLOUR(page, 5, 50, kRed);
    EXPECT_COLOUR(page, 25, 50, kGreen);
    EXPECT_COLOUR(page, 45, 50, kBlue);
    EXPECT_COLOUR(page, 25, 30, kWhite);
    EXPECT_COLOUR(page, 25, 70, kWhite);
}

TEST_F(PhotoCell, FitEnlargesASmallPhotograph) {
    source.mode = ScalingModeFit;
    // The smaller of 50/10 and 100/10 is 5, so the picture becomes 50 x 50 at y 25 to 75; y 27 and
    // 72 lie just inside it, and 22 and 78 just outside.
    source.screen.insert(0, Image(plain(10, 10, Qt::blue)));
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    // 50 x 50, centred.
    EXPECT_COLOUR(page, 2, 27, kBlue);
    EXPECT_COLOUR(page, 47, 72, kBlue);
    EXPECT_COLOUR(page, 25, 22, kWhite);
    EXPECT_COLOUR(page, 25, 78, kWhite);
}

TEST_F(PhotoCell, StretchDistortsThePhotographToTheCell) {
    // Stretch scales x by 0.25 and y by 1: red to x 12.5, green to 37.5, blue beyond, with green
    // down the full height.
    source.mode = ScalingModeStretch;
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 5, 50, kRed);
    EXPECT_COLOUR(page, 25, 2, kGreen);
    EXPECT_COLOUR(page, 25, 97, kGreen);
    EXPECT_COLOUR(page, 45, 50, kBlue);
}

TEST_F(PhotoCell, ThePhotographIsUprightOnThePage) {
    source.mode = ScalingModeStretch;
    QImage picture = plain(20, 20, Qt::blue);
    // The temporary painter ends with the statement, so the picture is finished before it is
    // wrapped; its top rows are red, and the page is top-down.
    QPainter(&picture).fillRect(0, 0, 20, 10, Qt::red); // top half
    source.screen.insert(0, Image(picture));
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 25, 10, kRed);
    EXPECT_COLOUR(page, 25, 90, kBlue);
}

TEST_F(PhotoCell, TheOffsetMovesThePhotographAndIsHeldAtItsEdge) {
    // The screen picture is half the natural size; offsets are natural pixels.
    source.natural = Rect(0, 0, 400, 200);
    // The screen picture is 200 pixels wide against a natural 400, so 60 natural pixels are 30
    // screen ones. The middle view of columns 75 to 125 moves to 45 to 95: x 2 shows column 47,
    // red, and x 20 shows column 65, green. That is within range, so nothing is written.
    source.offset = {60, 0};
    {
        Page page(60, 110, DestinationKind::Screen);
        draw(page);
        EXPECT_COLOUR(page, 2, 50, kRed);
        EXPECT_COLOUR(page, 20, 50, kGreen);
        EXPECT_EQ(source.offsetWrites, 0);
    }
    for (bool disabledBefore : {false, true}) {
        // Recaching drops the kept rendering so placement is worked out again. 200 natural pixels
        // are 100 screen ones, more than the 75 columns left of the middle view, so the offset is
        // held at 75, showing columns 0 to 50, all red, and 150 natural pixels are written back.
        cell->recache();
        source.offset = {200, 0};
        source.disabled = disabledBefore;
        Page page(60, 110, DestinationKind::Screen);
        draw(page);
        EXPECT_COLOUR(page, 2, 50, kRed);
        EXPECT_COLOUR(page, 47, 50, kRed);
        // 75 photograph pixels were as far as it goes: 150 natural ones.
        EXPECT_EQ(source.offset, (Point{150, 0}));
        EXPECT_EQ(source.writtenCell, 0);
        // The write happens with notifications disabled, and their earlier state, on or off, is
        // restored afterwards.
        EXPECT_TRUE(source.disabledWhileWriting);
        EXPECT_EQ(source.disabled, disabledBefore);
    }
}

TEST_F(PhotoCell, OnlyTheCroppedPartIsPlacedAndTheOffsetStaysInsideIt) {
    source.mode = ScalingModeStretch;
    // Stretching only the crop's columns 150 to 200 fills the cell with blue.
    source.crop = Rect(150, 0, 50, 100);
    {
        Page page(60, 110, DestinationKind::Screen);
        draw(page);
        EXPECT_COLOUR(page, 2, 2, kBlue);
        EXPECT_COLOUR(page, 47, 97, kBlue);
    }
    source.mode = ScalingModeFill;
    // The 100 x 100 crop fills at scale 1, so the cell shows 50 of its columns, with 25 spare on
    // each side. Natural is unset here, so natural pixels equal picture pixels, and the offset of
    // 100 is held at 25, showing crop columns 0 to 50, which are columns 100 to 150 of the
    // picture, green.
    source.crop = Rect(100, 0, 100, 100);
    source.offset = {100, 0};
    cell->recache();
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 2, 50, kGreen);
    EXPECT_COLOUR(page, 47, 50, kGreen);
    EXPECT_EQ(source.offset, (Point{25, 0}));
}

TEST_F(PhotoCell, TheScreenShowsTheScreenPictureOutputTheFullOne) {
    source.mode = ScalingModeStretch;
    // The red screen picture and the blue full picture tell apart which one was drawn.
    source.screen.insert(0, Image(plain(20, 40, Qt::red)));
    source.hires.insert(0, Image(plain(200, 400, Qt::blue)));
    {
        Page page(60, 110, DestinationKind::Screen);
        draw(page);
        EXPECT_COLOUR(page, 25, 50, kRed);
        EXPECT_TRUE(cell->cachedImage());
        EXPECT_TRUE(source.matched.empty());
    }
    // With device 1 and an Image page, the full picture is drawn, nothing is kept, and it is sent
    // to matching once.
    source.device = 1;
    Page page(60, 110, DestinationKind::Image);
    draw(page);
    EXPECT_COLOUR(page, 25, 50, kBlue);
    EXPECT_FALSE(cell->cachedImage());
    EXPECT_EQ(source.matched.size(), 1u);
}

TEST_F(PhotoCell, AnOvalMaskCutsTheRenderedPhotograph) {
    // No mask is given, so this checks what masking applies by default: the corners and the middle
    // of the top edge are left uncovered, while the centre and a point near the left edge at
    // mid-height stay green.
    cell->setMaskEnabled(true);
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 25, 50, kGreen);
    EXPECT_COLOUR(page, 5, 50, kGreen);
    EXPECT_COLOUR(page, 2, 2, kWhite);
    EXPECT_COLOUR(page, 47, 97, kWhite);
    EXPECT_COLOUR(page, 25, 0, kWhite);
}

TEST_F(PhotoCell, ABitmapMaskKeepsItsLightPartTheRightWayUp) {
    QTemporaryDir masks;
    // The pattern is loaded when its name is set, so the folder must be in place first.
    host.masksPath = masks.path();
    QImage picture(4, 4, QImage::Format_Grayscale8);
    // Rows 0 and 1 are light and kept; on a top-down page that keeps y 20 and clears y 80.
    picture.fill(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.scanLine(y)[x] = 255; // the top half is light
    ASSERT_TRUE(picture.save(masks.path() + "/top.png", "PNG"));
    auto bitmap = TMPhotoMask::create<TMBitmapPhotoMask>();
    bitmap->setMaskPatternName("top.png");
    cell->setMask(bitmap);
    cell->setMaskEnabled(true);
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 25, 20, kGreen);
    EXPECT_COLOUR(page, 25, 80, kWhite);
}

TEST_F(PhotoCell, CaptionsArePlacedInTheNaturalPixelsOfThePhotograph) {
    source.mode = ScalingModeStretch;
    // A white photograph on a white page leaves only the caption's drawing dark.
    source.screen.insert(0, Image(plain(200, 100, Qt::white)));
    // A square of 20 natural pixels about the photograph's centre.
    TMObjectRef caption = TMObject::newTemplateObjectWithOriginSize({90, 40}, {20, 20});
    source.captions = {caption};
    Page page(60, 110, DestinationKind::Screen, Qt::white);
    draw(page);
    EXPECT_EQ(caption->zoomFactor(), 4.0f);
    // Stretched 1/4 across and 1 down: its sides at x 22.5 and 27.5.
    int dark = 0;
    // Each dark pixel must lie in a box a pixel or two beyond x 22.5 to 27.5 and y 40 to 60 for
    // antialiasing, and at least 8 of them show that the caption was drawn.
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 60; ++x)
            if (page.at(x, y).value() < 128) {
                ++dark;
                EXPECT_TRUE(x >= 21 && x <= 29 && y >= 38 && y <= 62) << x << "," << y;
            }
    EXPECT_GE(dark, 8);
}

// ---------------------------------------------------------------------------
// The placeholder

namespace {

QImage drawnPlaceholder(int number, bool thumbnail = false) {
    // Without an image source the cell draws its placeholder; the 130 x 70 page leaves a white
    // margin right and below it.
    TMPhotoObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {120, 60});
    cell->setPhotoNumber(number);
    cell->setDrawingThumbnail(thumbnail);
    // The page is made before drawing so that its focus receives the placeholder.
    Page page(130, 70, DestinationKind::Screen);
    cell->drawObject(false);
    return page.pixels();
}

} // namespace

TEST(PhotoCellPlaceholder, TheEditorShowsAGreyCellWithItsNumberedLabel) {
    TestHost host;
    // The expected grey is the Dark role of the active application palette.
    const QColor shadow = QGuiApplication::palette().color(QPalette::Active, QPalette::Dark);
    const QImage one = drawnPlaceholder(1);
    EXPECT_TRUE(near(one.pixelColor(10, 8), shadow)) << text(one.pixelColor(10, 8));
    EXPECT_TRUE(near(one.pixelColor(110, 52), shadow));
    EXPECT_TRUE(near(one.pixelColor(125, 30), kWhite));
    // The outline in the same colour along the edge, half of it outside.
    EXPECT_TRUE(near(one.pixelColor(120, 30), shadow)) << text(one.pixelColor(120, 30));
    EXPECT_TRUE(near(one.pixelColor(122, 30), kWhite));

    // Pixels darker than 110 inside the cell's inner area are taken as the label.
    int label = 0;
    for (int y = 15; y < 45; ++y)
        for (int x = 5; x < 115; ++x)
            if (one.pixelColor(x, y).value() < 110)
                ++label;
    EXPECT_GT(label, 40);
    // The label has the number: another number draws another label.
    EXPECT_PICTURES_DIFFER(one.copy(5, 15, 110, 30), drawnPlaceholder(2).copy(5, 15, 110, 30));
    // Drawing the same number again gives the same pixels, so the label depends only on the
    // number.
    EXPECT_SAME_PICTURE(one.copy(5, 15, 110, 30), drawnPlaceholder(1).copy(5, 15, 110, 30));

    // A thumbnail has the grey cell without the label.
    const QImage thumbnail = drawnPlaceholder(1, true);
    for (int y = 15; y < 45; ++y)
        for (int x = 5; x < 115; ++x)
            ASSERT_FALSE(thumbnail.pixelColor(x, y).value() < 110) << x << "," << y;
}

TEST_F(PhotoCell, OffscreenACellWithoutAPhotographStaysEmpty) {
    // With no screen picture, the full picture has nothing to fall back to either.
    source.screen.clear();
    source.device = 1;
    Page page(60, 110, DestinationKind::Image);
    draw(page);
    for (auto [x, y] : {std::pair{2, 2}, {25, 50}, {47, 97}})
        EXPECT_COLOUR(page, x, y, kWhite);
    // Without an image source at all it shows the placeholder.
    cell->setImageSource(nullptr);
    // The first page's painting was ended by `draw`, so this page receives the drawing.
    Page library(60, 110, DestinationKind::Image);
    cell->drawObject(false);
    EXPECT_FALSE(near(library.at(25, 10), kWhite));
}

TEST_F(PhotoCell, ACellWithoutAreaDrawsNothing) {
    // A zero width gives the cell no area, so neither drawing nor a kept rendering follows.
    cell->setSize({0, 100});
    Page page(60, 110, DestinationKind::Screen);
    draw(page);
    EXPECT_COLOUR(page, 0, 50, kWhite);
    EXPECT_FALSE(cell->cachedImage());
}

// ---------------------------------------------------------------------------
// Output resolution

TEST_F(PhotoCell, OutputRendersAtThePreferredOrTheNaturalResolution) {
    // 144 points are 2 inches at 72 points an inch, so each pixel side is twice the resolution.
    cell->setSize({144, 144});
    source.device = 1;
    struct Case {
        float dpi;
        Size natural;
        bool shadow;
        QSize pixels;
    };
    const Case cases[] = {
        {0, {100, 80}, false, {144, 144}},     // below 72 dpi: 72
        {300, {100, 80}, false, {600, 600}},   // the preferred resolution
        {0, {1200, 900}, false, {1200, 1200}}, // 1200 / 2 inches: 600 dpi
        // The shadow's room: 2 x (7.071068 + 6) points at 600/144 pixels a point.
        {300, {100, 80}, true, {709, 709}},
    };
    for (const Case& c : cases) {
        source.dpi = c.dpi;
        source.natural = Rect({0, 0}, c.natural);
        // Matching is cleared so that each case sees only its own rendering.
        source.matched.clear();
        cell->setShadowEnabled(c.shadow);
        Page page(200, 200, DestinationKind::Image);
        // The photo cell's size excludes the shadow's room: 2 x (7.071068 + 6) points, about
        // 26.14, times 600/144 is about 108.9, taken as 109, e.g. 709 - 109 = 600.
        EXPECT_EQ(cell->destPhotoCellSize(),
                  (Size{float(c.pixels.width() - (c.shadow ? 109 : 0)),
                        float(c.pixels.height() - (c.shadow ? 109 : 0))}));
        draw(page);
        ASSERT_EQ(source.matched.size(), 1u) << c.dpi;
        EXPECT_EQ(source.matched[0].pixelSize(), c.pixels) << c.dpi;
        // The rendering carries the display's profile into the source's matching.
        EXPECT_EQ(source.matched[0].iccProfile(), defaultDisplayProfile());
    }
}

TEST_F(PhotoCell, OnScreenTheRenderingIsKeptUntilRecached) {
    auto drawOnScreen = [&] {
        Page page(60, 110, DestinationKind::Screen);
        draw(page);
    };
    drawOnScreen();
    ASSERT_TRUE(cell->cachedImage());
    // On screen one pixel a point, so the kept rendering is 50 x 100.
    EXPECT_EQ(cell->cachedImage()->pixelSize(), QSize(50, 100));
    cell->recache();
    EXPECT_FALSE(cell->cachedImage());
    drawOnScreen();
    ASSERT_TRUE(cell->cachedImage());
    cell->setPhotoNumber(2);
    EXPECT_FALSE(cell->cachedImage());
    drawOnScreen();
    ASSERT_TRUE(cell->cachedImage());
    // Changes to the photo number and the opacity each drop the kept rendering, as recaching does.
    cell->setOpacity(0.5f);
    EXPECT_FALSE(cell->cachedImage());
    // While being resized nothing is kept.
    cell->setInResize(true);
    drawOnScreen();
    EXPECT_FALSE(cell->cachedImage());
}

TEST_F(PhotoCell, UndoAndRedoOfAResizeRedrawTheCellAtItsSize) {
    GenericDocument document;
    cell->setParentDocument(&document);
    UndoManager* undo = document.undoManager();
    // The page is 210 wide, so a 200-point cell fits on it.
    const auto drawOnScreen = [](const TMPhotoObjectRef& c) {
        Page page(210, 110, DestinationKind::Screen);
        c->drawObject(false);
        return page.pixels();
    };
    // The reference rendering comes from a fresh cell of the given size on the same source.
    const auto freshCell = [&](Size size) {
        TMPhotoObjectRef fresh = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, size);
        fresh->setPhotoNumber(1);
        fresh->setImageSource(&source);
        return drawOnScreen(fresh);
    };
    drawOnScreen(cell);
    ASSERT_TRUE(cell->cachedImage());

    // The editor's drag of the right edge out to 200 points: it records the
    // geometry first, the cell renders anew while the drag lasts and keeps
    // its rendering once the drag is over.
    undo->beginUndoGrouping();
    // The closure captures the geometry from before the resize, and undoing restores it.
    undo->registerUndo(cell.get(), [c = cell, g = cell->geometry()] { c->setGeometry(g); });
    undo->endUndoGrouping();
    cell->setInResize(true);
    // While in resize the cell renders anew but keeps nothing, as the cache test shows.
    cell->resizeByMovingKnobToPoint(5, {200, 50});
    drawOnScreen(cell);
    cell->setInResize(false);
    const QImage wide = drawOnScreen(cell);
    ASSERT_EQ(cell->size(), (Size{200, 100}));
    EXPECT_SAME_PICTURE(wide, freshCell({200, 100}));

    ASSERT_TRUE(undo->undo());
    ASSERT_EQ(cell->size(), (Size{50, 100}));
    const QImage undone = drawOnScreen(cell);
    EXPECT_SAME_PICTURE(undone, freshCell({50, 100}));
    // The narrow cell shows the middle of the photograph, not the squeezed wide one.
    EXPECT_TRUE(near(undone.pixelColor(5, 50), kGreen)) << text(undone.pixelColor(5, 50));

    ASSERT_TRUE(undo->redo());
    ASSERT_EQ(cell->size(), (Size{200, 100}));
    EXPECT_SAME_PICTURE(drawOnScreen(cell), freshCell({200, 100}));
}

TEST_F(PhotoCell, AnAbsurdResolutionRendersNothingInsteadOfExhaustingMemory) {
    source.device = 1;
    // At 1e7 dpi the 50-point width alone would be about 6.9 million pixels, so nothing is
    // rendered or sent to matching.
    source.dpi = 1e7f;
    Page page(60, 110, DestinationKind::Image);
    draw(page);
    EXPECT_TRUE(source.matched.empty());
    EXPECT_COLOUR(page, 25, 50, kWhite);
    // A sound resolution afterwards renders again.
    source.dpi = 144;
    Page again(60, 110, DestinationKind::Image);
    draw(again);
    ASSERT_EQ(source.matched.size(), 1u);
    // 144 dpi is 2 pixels a point, so 50 x 100 points become 100 x 200 pixels.
    EXPECT_EQ(source.matched[0].pixelSize(), QSize(100, 200));
    EXPECT_COLOUR(again, 25, 50, kGreen);
}

TEST(PhotoCellPlaceholder, ALabelTooWideForTheCellShrinksUntilItFits) {
    TestHost host;
    TMPhotoObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {40, 60});
    cell->setPhotoNumber(1);
    Page page(50, 70, DestinationKind::Screen);
    cell->drawObject(false);
    const QImage pixels = page.pixels();
    // The bounds start inverted so that the first dark pixel sets all four, and `right >= left`
    // then shows that one was found.
    int left = 40, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (pixels.pixelColor(x, y).value() < 110) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // At 24 points the label would run across the whole cell and be some 17
    // pixels high; shrunk it fits the width with room to spare.
    EXPECT_GE(left, 1);
    EXPECT_LE(right, 38);
    EXPECT_LT(bottom - top, 12);
}
