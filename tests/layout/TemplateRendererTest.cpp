/*
 * Tests for TemplateRenderer, which draws one template page into whatever Canvas is alive when
 * renderInRect is called, for both the older plist generation and the binary generation of
 * templates. The fixture writes template files into a temporary folder and opens them as handles.
 * Each test builds a renderer, gives it a handle and usually a TestImageSource, renders, and then
 * checks the sampled pixels together with what the source recorded: call counts, stored offsets,
 * crops. A LayoutView stands in for the view the renderer asks about print areas, and later tests
 * cover the renderer's caches and its notices of changed templates.
 */
#include "RendererFixtures.h"

#include "framework/TestImageSource.h"
#include "framework/model/TMImageObject.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TemplateFileFormat.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateFiles.h"
#include "platform/archiving/ArchivedValues.h"
#include "platform/archiving/Archiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// gtest builds a fresh fixture for every test, so a change to _host (such as the system version
// set in the flipped test) or a file in _folder lasts only for that test.
class TemplateRendererTest : public ::testing::Test {
protected:
    // Every call writes the same "old.plist", so a second call in one test replaces the first
    // file; extra adds top-level keys to the plist beside the page size and objects.
    TemplateHandleRef oldTemplate(Size page, const QVariantList& objects,
                                  const QVariantMap& extra = {}) {
        const QString path = writeOldTemplate(_folder, "old.plist", page, objects, extra);
        return TemplateHandle::templateHandleWithFile(path);
    }

    // A 200 x 100 page that is one photo cell.
    TemplateHandleRef oneCellPage() {
        // The single photo object is the page's only cell, cell 0, which is why the tests put
        // their photos at images[0] and offsets[0].
        return oldTemplate({200, 100}, {oldObject("photo", 0, 0, 200, 100)});
    }

    TestHost _host;
    // QTemporaryDir deletes its folder when destroyed, so each test's templates go away with its
    // fixture.
    QTemporaryDir _folder;
};

// The Canvas must exist before renderInRect, because the renderer is handed no target and draws
// into the current canvas; the rect spans the whole canvas, so a 200 x 100 canvas shows a 200 x
// 100 page at scale 1.
QImage renderOffscreen(TemplateRenderer& renderer, int width, int height, bool flipped = false) {
    Canvas canvas(width, height, DestinationKind::Image, flipped);
    renderer.renderInRect(Rect(0, 0, float(width), float(height)));
    return canvas.pixels();
}

// Top-down rows of a rendered upward page.
QColor at(const QImage& pixels, int x, int row) {
    return pixels.pixelColor(x, row);
}

TEST_F(TemplateRendererTest, FillFitAndStretchPlaceThePhotoInItsCell) {
    // Worked numbers: fit uses the smaller ratio and never enlarges, so a 300 x 600 photo scales
    // by min(200/300, 100/600) = 1/6 to 50 x 100, centred at x 75..125, which is why 70 is white
    // and 80 green. A 1000 x 500 photo scales by 0.2 to exactly 200 x 100. Fill uses the larger
    // ratio, max(200/400, 100/400) = 0.5, and crops the rest.
    const struct {
        const char* what;
        int32_t mode;
        Image photo;
        // Sampled pixels (x, row from the top) and what they show.
        std::vector<std::tuple<int, int, QColor>> samples;
    } cases[] = {
        // Filling the 200 x 100 cell from a square photo shows its middle 400 x 200 band.
        {"fill, square photo",
         ScalingModeFill,
         bandedPhoto(400, 400),
         {{2, 2, Qt::green}, {197, 2, Qt::green}, {100, 50, Qt::green}, {2, 97, Qt::green}}},
        // A fitting photo keeps its size, centred.
        {"fit, small photo",
         ScalingModeFit,
         plainPhoto(100, 100, Qt::green),
         {{45, 50, Qt::white}, {55, 50, Qt::green}, {145, 50, Qt::green}, {155, 50, Qt::white}}},
        // A larger one is reduced to fit.
        {"fit, wide photo",
         ScalingModeFit,
         plainPhoto(1000, 500, Qt::green),
         {{2, 2, Qt::green}, {197, 97, Qt::green}}},
        {"fit, tall photo",
         ScalingModeFit,
         plainPhoto(300, 600, Qt::green),
         {{70, 50, Qt::white}, {80, 50, Qt::green}, {120, 50, Qt::green}, {130, 50, Qt::white}}},
        // Stretching shows the whole photo, squeezed to the cell.
        {"stretch",
         ScalingModeStretch,
         bandedPhoto(400, 400),
         {{100, 10, Qt::red}, {100, 50, Qt::green}, {100, 90, Qt::blue}}},
        {"any other mode stretches",
         7,
         bandedPhoto(400, 400),
         {{100, 10, Qt::red}, {100, 50, Qt::green}, {100, 90, Qt::blue}}},
    };
    // Each case gets its own source and renderer, so call counts and stored offsets never carry
    // over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestImageSource source;
        source.images[0] = c.photo;
        // Mode 7 matches none of the named modes, and the renderer treats it as stretch.
        source.scalingMode = c.mode;
        TemplateRenderer renderer;
        renderer.setTemplate(oneCellPage());
        renderer.setImageSource(&source);
        // The canvas is not flipped here, so QImage row 0 is the top of the drawn cell.
        const QImage pixels = renderOffscreen(renderer, 200, 100);
        for (const auto& [x, row, colour] : c.samples)
            EXPECT_TRUE(near(at(pixels, x, row), colour))
                << x << "," << row << " " << pixels.pixelColor(x, row).name().toStdString();
        // No offset was asked for, so none is stored.
        EXPECT_FALSE(source.offsets.contains(0));
    }
}

TEST_F(TemplateRendererTest, AnOffsetPastThePhotosEdgeIsBoundAndStoredBack) {
    // Worked number: filling the 200 x 100 cell shows a 400 x 200 band of the 400 x 400 photo,
    // leaving 200 units of slack, so the band can move at most 100 from the centre in either
    // direction; 150 is bound to 100, -150 to -100, and 100 is kept.
    const struct {
        Point offset;
        Point stored;
        QColor top;
        QColor bottom;
        bool storedBack;
    } cases[] = {
        // Offsets count y upward, as the photo's natural bounds do: a positive one
        // moves the band to the photo's bottom edge and no further.
        {{0, 150}, {0, 100}, Qt::green, Qt::blue, true},
        {{0, -150}, {0, -100}, Qt::red, Qt::green, true},
        // Within reach: shown as it is, nothing stored.
        {{0, 100}, {0, 100}, Qt::green, Qt::blue, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset.y);
        TestImageSource source;
        source.images[0] = bandedPhoto(400, 400);
        source.offsets[0] = c.offset;
        TemplateRenderer renderer;
        renderer.setTemplate(oneCellPage());
        renderer.setImageSource(&source);
        // Taking a copy of the counts first means only setOffset calls made while rendering are
        // measured; the offsets[0] assignment above writes the map directly and is not counted.
        TestImageSource::Calls before = source.calls;
        const QImage pixels = renderOffscreen(renderer, 200, 100);
        EXPECT_EQ(source.offsets.value(0), c.stored);
        // A bound offset is written back through setOffset exactly once, and an offset already
        // within reach is never written back.
        EXPECT_EQ(source.calls.setOffset - before.setOffset, c.storedBack ? 1 : 0);
        EXPECT_TRUE(near(at(pixels, 100, 10), c.top)) << at(pixels, 100, 10).name().toStdString();
        EXPECT_TRUE(near(at(pixels, 100, 90), c.bottom));
    }
}

TEST_F(TemplateRendererTest, OffsetsMoveThePhotoAlikeOnFlippedPagesAndOnOlderSystems) {
    // Both cases use the +150 offset of the previous test, so the expected colours and the stored
    // {0, 100} are those of the unflipped, current-system case.
    const struct {
        const char* what;
        bool flipped;
        uint32_t system;
        QColor top;
        QColor bottom;
    } cases[] = {
        // A flipped page is drawn top-down, its photos marked flipped: the same picture.
        {"flipped page", true, 0x1046, Qt::green, Qt::blue},
        {"before 10.3", false, 0x1028, Qt::green, Qt::blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The host's system version is set before the renderer is built and used, so each case
        // draws under its own version.
        _host.systemVersion = c.system;
        TestImageSource source;
        source.images[0] = bandedPhoto(400, 400);
        source.offsets[0] = {0, 150};
        TemplateRenderer renderer;
        renderer.setTemplate(TemplateHandle::templateHandleWithFile(
            writeOldTemplate(_folder, "flip.plist", {200, 100},
                             {oldObject("photo", 0, 0, 200, 100)}, {}, c.flipped)));
        // Without this assert a template written unflipped would pass the flipped case for the
        // wrong reason.
        ASSERT_EQ(renderer.templateHandle()->flipped(), c.flipped);
        renderer.setImageSource(&source);
        // The canvas is flipped to match the page, so the row numbers still count from the top.
        const QImage pixels = renderOffscreen(renderer, 200, 100, c.flipped);
        EXPECT_TRUE(near(at(pixels, 100, 10), c.top)) << at(pixels, 100, 10).name().toStdString();
        EXPECT_TRUE(near(at(pixels, 100, 90), c.bottom))
            << at(pixels, 100, 90).name().toStdString();
        EXPECT_EQ(source.offsets.value(0), (Point{0, 100}));
    }
}

// A photo of four quarters, clockwise from the top left: red, green, blue, yellow.
Image quarteredPhoto(int width, int height) {
    // Each right or bottom quarter takes width - width / 2 (or height - height / 2), so odd sizes
    // leave no gap; a width of 5 gives a left quarter of 2 and a right one of 3.
    QImage pixels(width, height, QImage::Format_ARGB32);
    QPainter painter(&pixels);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::blue);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::yellow);
    // The painter is ended before the QImage is wrapped, so the picture holds all four fills.
    painter.end();
    return Image(pixels);
}

// A crop fills the cell with its own part of the photo in both generations, on
// flipped and unflipped pages: each quarter cropped shows that quarter alone.
TEST_F(TemplateRendererTest, ACropShowsItsPartOfThePhotoInBothGenerations) {
    // In y-upward natural bounds the photo's top half spans y 100..200, so "top left" starts at y
    // 100. Each 200 x 100 crop has the cell's shape and fills the 200 x 100 cell at scale 1.
    const struct {
        const char* what;
        Rect crop; // in the 400 x 200 photo's natural bounds, y upward
        QColor shown;
    } crops[] = {
        {"top left", {0, 100, 200, 100}, Qt::red},
        {"top right", {200, 100, 200, 100}, Qt::green},
        {"bottom right", {200, 0, 200, 100}, Qt::blue},
        {"bottom left", {0, 0, 200, 100}, Qt::yellow},
    };
    // The pages are std::function factories, so every crop case opens a fresh handle; the lambdas
    // capture this to reach _folder and rewrite their file on each call.
    const struct {
        const char* what;
        std::function<TemplateHandleRef()> page;
        bool flipped;
    } pages[] = {
        {"older generation", [this] { return oneCellPage(); }, false},
        {"older generation, flipped page",
         [this] {
             return TemplateHandle::templateHandleWithFile(
                 writeOldTemplate(_folder, "flipped.plist", {200, 100},
                                  {oldObject("photo", 0, 0, 200, 100)}, {}, true));
         },
         true},
        {"binary generation",
         [this] {
             return TemplateHandle::templateHandleWithFile(writeNewTemplate(
                 _folder, "new.vyxTemplate", {200, 100},
                 {TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {200, 100})}));
         },
         false},
    };
    // Three pages times four crops give twelve cases, each named in its trace by page and crop.
    for (const auto& page : pages)
        for (const auto& c : crops) {
            SCOPED_TRACE(std::string(page.what) + ", " + c.what);
            TestImageSource source;
            source.images[0] = quarteredPhoto(400, 200);
            source.crops[0] = c.crop;
            TemplateRenderer renderer;
            renderer.setTemplate(page.page());
            ASSERT_NE(renderer.templateHandle(), nullptr);
            renderer.setImageSource(&source);
            const QImage pixels = renderOffscreen(renderer, 200, 100, page.flipped);
            // Four points ten in from the corners and the centre; a crop that leaked a
            // neighbouring quarter would colour one of them differently.
            for (const auto& [x, row] :
                 {std::pair{10, 10}, {190, 10}, {100, 50}, {10, 90}, {190, 90}})
                EXPECT_TRUE(near(at(pixels, x, row), c.shown))
                    << x << "," << row << " " << at(pixels, x, row).name().toStdString();
        }
}

TEST_F(TemplateRendererTest, OutputAsksForTheFullPhotoAndTheScreenForTheScreenOne) {
    // The same source serves all three renderings, so its counts add up across them.
    TestImageSource source;
    source.images[0] = plainPhoto(40, 20, Qt::green);
    TemplateRenderer renderer;
    renderer.setTemplate(oneCellPage());
    renderer.setImageSource(&source);
    {
        Canvas screen(200, 100, DestinationKind::Screen);
        renderer.renderInRect(Rect(0, 0, 200, 100));
    }
    // On a screen destination without the offscreen flag, the renderer asks for the screen image
    // only.
    EXPECT_EQ(source.calls.screenImage, 1);
    EXPECT_EQ(source.calls.hiresImage, 0);
    // Offscreen drawing onto a screen context is output all the same.
    renderer.setIsRenderingOffscreen(true);
    {
        Canvas screen(200, 100, DestinationKind::Screen);
        renderer.renderInRect(Rect(0, 0, 200, 100));
    }
    // The second drawing targets a screen canvas again, but with the offscreen flag set it asks
    // for the full photo.
    EXPECT_EQ(source.calls.hiresImage, 1);
    renderer.setIsRenderingOffscreen(false);
    // With the flag cleared, an Image destination still asks for the full photo, so hiresImage
    // reaches 2 while screenImage stays at 1.
    renderOffscreen(renderer, 200, 100);
    EXPECT_EQ(source.calls.hiresImage, 2);
    EXPECT_EQ(source.calls.screenImage, 1);
}

TEST_F(TemplateRendererTest, AnEmptyOldCellShowsItsNumberOnlyOnScreen) {
    TestImageSource source;
    TemplateRenderer renderer;
    // Two 140-wide cells with a 20-point white gap between them at x 140..160.
    renderer.setTemplate(oldTemplate(
        {300, 100}, {oldObject("photo", 0, 0, 140, 100), oldObject("photo", 160, 0, 140, 100)}));
    renderer.setImageSource(&source);
    const QRect second(160, 0, 140, 100);

    // A thumbnail, drawn offscreen, shows nothing of either cell.
    renderer.setIsRenderingOffscreen(true);
    // Offscreen thumbnail drawing must leave every pixel white: the empty cells get neither
    // highlight nor label.
    renderer.setDrawingThumbnail(true);
    {
        Canvas canvas(300, 100, DestinationKind::Image);
        renderer.renderInRect(Rect(0, 0, 300, 100));
        EXPECT_EQ(countPixels(canvas.pixels(), canvas.pixels().rect(), notWhite), 0);
    }

    renderer.setIsRenderingOffscreen(false);
    renderer.setDrawingThumbnail(false);
    Canvas screen(300, 100, DestinationKind::Screen);
    renderer.renderInRect(Rect(0, 0, 300, 100));
    const QImage& pixels = screen.pixels();
    // Empty cells on screen are filled with this grey, and the checks allow 4 levels of difference
    // per channel.
    const QColor highlight = Color::calibratedWhite(0.85f).toQColor();
    EXPECT_TRUE(near(pixels.pixelColor(170, 5), highlight, 4));
    EXPECT_TRUE(near(pixels.pixelColor(10, 95), highlight, 4));
    // The gap between the cells lies outside both and must stay pure white, with no tolerance.
    EXPECT_TRUE(near(pixels.pixelColor(150, 50), Qt::white, 0));
    // The label, in the grid colour, differs between the cells by its number.
    const auto label = [](const QColor& c) { return c.red() < 180 && c.red() > 60; };
    QImage first = pixels.copy(QRect(0, 0, 140, 100));
    QImage other = pixels.copy(second);
    int firstCount = 0;
    int otherCount = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 140; ++x) {
            firstCount += label(first.pixelColor(x, y)) ? 1 : 0;
            otherCount += label(other.pixelColor(x, y)) ? 1 : 0;
        }
    EXPECT_GT(firstCount, 30);
    EXPECT_GT(otherCount, 30);
    // Both cells show a label of similar size, so only a different number can make their pictures
    // differ.
    EXPECT_PICTURES_DIFFER(first, other);
    // Without an image source the cells are empty too.
    renderer.setImageSource(nullptr);
    Canvas bare(300, 100, DestinationKind::Screen);
    renderer.renderInRect(Rect(0, 0, 300, 100));
    EXPECT_TRUE(near(bare.pixels().pixelColor(170, 5), highlight, 4));
}

TEST_F(TemplateRendererTest, XAndYScaleApart) {
    // A red filled square at the page origin without a stroke, so its edges show no outline
    // colour.
    const QVariantMap filled{{str("kind"), str("rectangle")},
                             {str("origin"), inches(0, 0)},
                             {str("size"), inches(50, 50, "width", "height")},
                             {str("fill"), true},
                             {str("stroke"), 0.0},
                             {str("fillColor"), Archiver::archivedValue(Color::deviceRGB(1, 0, 0))},
                             {str("color"), Archiver::archivedValue(Color::deviceRGB(1, 0, 0))}};
    TemplateRenderer renderer;
    // With no template there is no page to scale, so the scale is zero in both directions.
    EXPECT_EQ(renderer.calculateScaleInRect(Rect(0, 0, 200, 100)), Size{});
    renderer.setTemplate(oldTemplate({100, 100}, {filled, oldObject("photo", 50, 50, 50, 50)}));
    // Worked number: a 100 x 100 page in a 200 x 100 rect scales by 200/100 = 2 across and 100/100
    // = 1 up; the rect's origin only moves the page.
    EXPECT_EQ(renderer.calculateScaleInRect(Rect(10, 10, 200, 100)), (Size{2, 1}));

    // The canvas is 20 larger each way so that the (10, 10) offset keeps the whole page on it.
    Canvas canvas(220, 120, DestinationKind::Image);
    renderer.renderInRect(Rect(10, 10, 200, 100));
    EXPECT_EQ(renderer.renderBounds(), Rect(10, 10, 200, 100));
    // The 50-point square becomes 100 wide and 50 high, moved by (10, 10).
    EXPECT_TRUE(reddish(canvas.atPage(12, 12)));
    EXPECT_TRUE(reddish(canvas.atPage(107, 57)));
    EXPECT_FALSE(reddish(canvas.atPage(113, 30)));
    EXPECT_FALSE(reddish(canvas.atPage(50, 63)));
    EXPECT_FALSE(reddish(canvas.atPage(8, 30)));

    const std::optional<QList<BezierPath>> cells =
        renderer.photoCellPathsInRect(Rect(10, 10, 200, 100));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 1);
    // Worked number: the photo at (50, 50, 50, 50) becomes (10 + 50 * 2, 10 + 50 * 1, 50 * 2, 50 *
    // 1) = (110, 60, 100, 50).
    EXPECT_EQ(cells->first().bounds(), Rect(110, 60, 100, 50));
    // The 1x paths stay in page units, untouched by the rect and its scale.
    EXPECT_EQ(renderer.photoCell1xPaths().first().bounds(), Rect(50, 50, 50, 50));
}

TEST_F(TemplateRendererTest, RenderDPIIsKeptAsAWholeNumber) {
    const struct {
        float set;
        float kept;
    } cases[] = {{299.9f, 299}, {72, 72}, {0.5f, 0}, {-3.7f, -3}, {NAN, 0}, {1e20f, 2147483647.0f}};
    TemplateRenderer renderer;
    // A new renderer starts at 0 DPI.
    EXPECT_EQ(renderer.renderDPI(), 0);
    for (const auto& c : cases) {
        renderer.setRenderDPI(c.set);
        EXPECT_EQ(renderer.renderDPI(), c.kept) << c.set;
    }
}

// A source that looks at the cell asking while it draws.
struct ProbeSource : TestImageSource {
    // The probe runs when a photo object asks for its full image, which happens during drawing, so
    // the test can read the object's settings while they are still in force.
    Image hiresImageForCell(int32_t cell) override {
        // The probe is empty unless a test sets it; without this check the call would be made on
        // an empty std::function.
        if (probe)
            probe();
        return TestImageSource::hiresImageForCell(cell);
    }
    std::function<void()> probe;
};

TEST_F(TemplateRendererTest, TheObjectsDrawWithTheRenderersSettingsAndGetTheirOwnBack) {
    const TMObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {50, 50});
    TemplateRenderer renderer;
    renderer.setTemplate(TemplateHandle::templateHandleWithFile(
        writeNewTemplate(_folder, "dpi.vyxTemplate", {100, 100}, {cell})));
    ProbeSource source;
    source.images[0] = plainPhoto(400, 400, Qt::green);
    renderer.setImageSource(&source);
    renderer.setRenderDPI(299.9f);
    renderer.setIsRenderingOffscreen(true);
    renderer.setDrawingThumbnail(true);
    // The renderer's page objects are its own copies of the template's objects; this one is the
    // object that will draw, so the probe reads the live state.
    const auto copy = std::dynamic_pointer_cast<TMPhotoObject>(renderer.pageObjects().objects[0]);
    ASSERT_TRUE(copy);
    int asked = 0;
    source.probe = [&] {
        ++asked;
        // The DPI is handed to the object after truncation, 299 and not 299.9.
        EXPECT_EQ(copy->destinationDPI(), 299);
        EXPECT_EQ(copy->imageSource(), &source);
        EXPECT_TRUE(copy->isRenderingOffscreen());
        EXPECT_TRUE(copy->drawingThumbnail());
    };
    renderOffscreen(renderer, 100, 100, true);
    // Exactly one full-image request proves that the one offscreen drawing reached the photo cell.
    EXPECT_EQ(asked, 1);
    // After drawing, the object's DPI and image source are cleared again, so the copy keeps no
    // pointer to the source once renderInRect returns.
    EXPECT_EQ(copy->destinationDPI(), 0);
    EXPECT_EQ(copy->imageSource(), nullptr);
}

TEST_F(TemplateRendererTest, AnEmptyPageDrawsNothingAndScalesByZero) {
    // A page description that does not read leaves the page without area.
    const QString path = _folder.filePath(str("nopage.vyxTemplate"));
    // The page-description record holds a string instead of a page description, so the page cannot
    // be read and the handle opens with an empty page rect.
    ASSERT_TRUE(writeBytes(path, handMadeTemplate({{HeaderOffsetsRec::PageDescription,
                                                    kRecordPageDescription, str("no page")}})));
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->pageRect().isEmpty());
    TemplateRenderer renderer;
    renderer.setTemplate(handle);
    // A page without area gives the same zero scale as no template at all.
    EXPECT_EQ(renderer.calculateScaleInRect(Rect(0, 0, 100, 100)), Size{});
    // With no page there are no cell paths either: the result is an empty optional, not an empty
    // list.
    EXPECT_FALSE(renderer.photoCellPathsInRect(Rect(0, 0, 100, 100)));
    Canvas canvas(100, 100, DestinationKind::Image);
    renderer.renderInRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(countPixels(canvas.pixels(), canvas.pixels().rect(), notWhite), 0);
    EXPECT_TRUE(handle->thumbnailProxy().isNull());
}

// ---------------------------------------------------------------------------
// Print areas of the binary generation

// The layout view as the renderer asks it: print areas follow its flag and
// its test for photos.
class LayoutView : public View, public TemplateRendererView {
public:
    // The view keeps a reference to the renderer, so the renderer must outlive it; 400 x 400
    // matches the print-area template's page.
    explicit LayoutView(TemplateRenderer& renderer) : _renderer(renderer) { resize(400, 400); }
    bool isFlipped() const override { return true; }
    bool skipEmptyPrintAreas() const override { return skip; }
    // Every rect the renderer asks about is recorded in order; holdsPhoto must be set before
    // drawing, since it is called unconditionally here.
    bool photoIntersectsRect(const Rect& rect) override {
        asked.append(rect);
        return holdsPhoto(rect);
    }
    bool skip = false;
    std::function<bool(const Rect&)> holdsPhoto;
    QList<Rect> asked;

protected:
    // The dirty rect is ignored and the whole page is drawn into the view's bounds each time.
    void drawRect(const Rect&) override { _renderer.renderInRect(bounds()); }

private:
    TemplateRenderer& _renderer;
};

class PrintAreaTest : public TemplateRendererTest {
protected:
    void SetUp() override {
        // The photo cell spans (40, 40)..(140, 140); the near area (30.5..180.5) contains it, and
        // the far area (250.5..350.5) does not touch it.
        const TMObjectRef cell =
            TMPhotoObject::newTemplateObjectWithOriginSize({40, 40}, {100, 100});
        TMPrintAreaObjectRef nearCell =
            TMPrintAreaObject::newTemplateObjectWithOriginSize({30.5f, 30.5f}, {150, 150});
        TMPrintAreaObjectRef apart =
            TMPrintAreaObject::newTemplateObjectWithOriginSize({250.5f, 250.5f}, {100, 100});
        // Red cut marks make the areas countable against the white page and the green photo.
        for (const auto& area : {nearCell, apart})
            area->setCutMarkColor(Color::deviceRGB(1, 0, 0));
        _handle = TemplateHandle::templateHandleWithFile(
            writeNewTemplate(_folder, "areas.vyxTemplate", {400, 400}, {cell, nearCell, apart}));
        ASSERT_TRUE(_handle);
        // The binary template is written flipped, so the tests render onto flipped canvases.
        ASSERT_TRUE(_handle->flipped());
    }

    // Cut marks are half a point wide: half red over white.
    static bool markPixel(const QColor& c) {
        // Only strongly red pixels count; the green photo and black or grey pixels fail the
        // differences of 60.
        return c.red() > 200 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
    }

    // Which of the two areas show their (red) cut marks.
    static std::pair<bool, bool> areasShown(const QImage& pixels) {
        // Each region holds one area: 0..200 holds the near one and 220..400 the far one; more
        // than 20 mark pixels count as shown.
        return {countPixels(pixels, QRect(0, 0, 200, 200), markPixel) > 20,
                countPixels(pixels, QRect(220, 220, 180, 180), markPixel) > 20};
    }

    TemplateHandleRef _handle;
};

TEST_F(PrintAreaTest, DrawnIntoAnImageByTheRenderersFlags) {
    // Cases with their outcomes: print to disk alone hides both areas, skipping shows only the
    // area around a filled cell, and skipping while printing to disk still shows the area around
    // the filled cell.
    const struct {
        const char* what;
        bool printToDisk;
        bool skip;
        bool photo;
        std::pair<bool, bool> shown;
    } cases[] = {
        {"plain", false, false, false, {true, true}},
        {"print to disk", true, false, true, {false, false}},
        {"skipping, a photo in the cell", false, true, true, {true, false}},
        {"skipping, to disk, a photo in the cell", true, true, true, {true, false}},
        {"skipping, no photo", false, true, false, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestImageSource source;
        // Without a photo, cell 0 stays empty, so a skipping renderer finds no area holding a
        // photo.
        if (c.photo)
            source.images[0] = plainPhoto(100, 100, Qt::green);
        TemplateRenderer renderer;
        renderer.setTemplate(_handle);
        renderer.setImageSource(&source);
        renderer.setIsPrintingToDisk(c.printToDisk);
        renderer.setSkipEmptyPrintAreas(c.skip);
        renderer.setIsRenderingOffscreen(true);
        EXPECT_EQ(areasShown(renderOffscreen(renderer, 400, 400, true)), c.shown);
    }
}

TEST_F(PrintAreaTest, DrawnThroughTheLayoutViewByTheViewsFlags) {
    const struct {
        const char* what;
        bool printToDisk;
        bool viewSkips;
        std::pair<bool, bool> shown;
    } cases[] = {
        {"plain", false, false, {true, true}},
        // Print to disk through the view never shows them, whatever holds a photo.
        {"print to disk", true, false, {false, false}},
        {"print to disk, the view skipping", true, true, {false, false}},
        {"the view skipping", false, true, {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestImageSource source;
        source.images[0] = plainPhoto(100, 100, Qt::green);
        TemplateRenderer renderer;
        renderer.setTemplate(_handle);
        renderer.setImageSource(&source);
        renderer.setIsPrintingToDisk(c.printToDisk);
        // The renderer's own flag does not count while the view draws.
        renderer.setSkipEmptyPrintAreas(!c.viewSkips);
        LayoutView view(renderer);
        view.skip = c.viewSkips;
        // The view answers from geometry alone: any area that meets the cell rect holds a photo.
        view.holdsPhoto = [](const Rect& r) { return intersectsRect(r, Rect(40, 40, 100, 100)); };
        // Grabbing the view makes it draw, which calls drawRect and so renderInRect with the
        // view's bounds.
        const QImage pixels = view.grab().toImage();
        EXPECT_EQ(areasShown(pixels), c.shown);
        // The view is asked about each print area, in page order, only when it skips and the page
        // is not printed to disk; the expected list shows both areas asked exactly once.
        if (c.viewSkips && !c.printToDisk) {
            EXPECT_EQ(view.asked,
                      (QList<Rect>{Rect(30.5f, 30.5f, 150, 150), Rect(250.5f, 250.5f, 100, 100)}));
        }
    }
}

// ---------------------------------------------------------------------------
// Objects of the older generation

TEST_F(TemplateRendererTest, OldShapesLinesAndImagesDraw) {
    QImage blue(10, 10, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // A green-filled square at (10, 10) with a 2-point stroke, so 10,25 lies on its black edge and
    // 25,25 inside its fill.
    QVariantMap rectangle = oldObject("rectangle", 10, 10, 30, 30);
    rectangle.insert(str("fill"), 1);
    rectangle.insert(str("fillColor"), Archiver::archivedValue(Color::deviceRGB(0, 1, 0)));
    rectangle.insert(str("stroke"), 2.0);
    // The oval at x 60..90 has no fill, so its inside at 75,25 stays white, and its left edge
    // falls on x 59 or 60.
    QVariantMap oval = oldObject("oval", 60, 10, 30, 30);
    // No fill: only the outline, black by default.
    QVariantMap line{{str("kind"), str("line")},
                     {str("origin"), inches(10, 60)},
                     {str("vector"), inches(80, 0, "dX", "dY")},
                     {str("startPt"), inches(10, 60)},
                     {str("endPt"), inches(90, 60)},
                     {str("stroke"), 3.0},
                     {str("color"), Archiver::archivedValue(Color::deviceRGB(1, 0, 0))}};
    QVariantMap image = oldObject("image", 110, 10, 30, 30);
    image.insert(str("data"), Archiver::archivedValue(Image(blue)));
    // An unknown operation draws source over.
    image.insert(str("composition"), 99);
    QVariantMap missing = oldObject("image", 110, 60, 30, 30);
    // A kind the renderer does not know, covering the whole page, draws nothing: the white points
    // checked below lie inside it.
    QVariantMap unknown = oldObject("circle", 0, 0, 200, 100);

    TemplateRenderer renderer;
    renderer.setTemplate(oldTemplate({200, 100}, {rectangle, oval, line, image, missing, unknown}));
    renderer.setIsRenderingOffscreen(true);
    Canvas canvas(200, 100, DestinationKind::Image);
    renderer.renderInRect(Rect(0, 0, 200, 100));
    EXPECT_TRUE(near(canvas.atPage(25, 25), Qt::green));
    EXPECT_TRUE(near(canvas.atPage(10, 25), Qt::black, 40));
    EXPECT_TRUE(near(canvas.atPage(75, 25), Qt::white));
    EXPECT_TRUE(notWhite(canvas.atPage(60, 25)) || notWhite(canvas.atPage(59, 25)));
    EXPECT_FALSE(reddish(canvas.atPage(60, 25)));
    // The red line runs along y 60 from x 10 to 90, three points wide.
    EXPECT_TRUE(reddish(canvas.atPage(50, 60)));
    EXPECT_TRUE(near(canvas.atPage(125, 25), Qt::blue));
    // An image object without an image is only framed.
    EXPECT_TRUE(near(canvas.atPage(110, 75), Qt::black, 40));
    EXPECT_TRUE(near(canvas.atPage(125, 75), Qt::white));
    // The decoded image is kept in the copy, not in the template.
    EXPECT_TRUE(renderer.pageObjects().dictionaries[3].contains(str("unarchived_image")));
    EXPECT_FALSE(renderer.pageObjects().dictionaries[3].contains(str("scaled_image")));
    EXPECT_FALSE(renderer.pageObjects().dictionaries[4].contains(str("unarchived_image")));
}

// An older template's image object that keeps a picture file whose header
// claims gigabytes in a few bytes is only framed, at little cost, and the
// refusal names the template.
TEST_F(TemplateRendererTest, OldImagesClaimingGigabytesAreFramedAtLittleCost) {
    // Each picture in the set is tried in turn, with its own renderer, log capture and memory
    // watch.
    for (const HostilePictures::Picture& hostile : HostilePictures::all()) {
        SCOPED_TRACE(hostile.name);
        QVariantMap image = oldObject("image", 20, 20, 60, 60);
        image.insert(str("data"), hostile.bytes);
        TemplateRenderer renderer;
        const TemplateHandleRef handle = oldTemplate({100, 100}, {image});
        renderer.setTemplate(handle);
        renderer.setIsRenderingOffscreen(true);
        LogCapture log;
        const OddFiles::PeakMemory peak;
        Canvas canvas(100, 100, DestinationKind::Image);
        renderer.renderInRect(Rect(0, 0, 100, 100));
        // Peak memory may grow by less than 64 MiB, 64 << 20 = 67,108,864 bytes, far below what
        // the pictures' headers claim.
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        // The object's frame at x 20 is drawn black and its inside at 50,50 left white, the same
        // as an image object without an image.
        EXPECT_TRUE(near(canvas.atPage(20, 50), Qt::black, 40));
        EXPECT_TRUE(near(canvas.atPage(50, 50), Qt::white));
        // The log line names the template's path, so the refusal can be traced back to its file.
        EXPECT_TRUE(log.contains(str("an image object of ") + handle->path() +
                                 str(": picture not decoded: ")))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(hostile.reason)));
    }
}

TEST_F(TemplateRendererTest, OldImagesKeepAScreenCopyAndShowTheSameOnScreen) {
    QImage blue(10, 10, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QVariantMap image = oldObject("image", 20, 20, 40, 40);
    image.insert(str("data"), Archiver::archivedValue(Image(blue)));
    image.insert(str("opacity"), 0.5);
    TemplateRenderer renderer;
    renderer.setTemplate(oldTemplate({100, 100}, {image}));
    // The second pass draws from the cached screen copy, and it must give the same colour and keep
    // the same 40 x 40 copy.
    for (int pass = 0; pass < 2; ++pass) {
        Canvas screen(100, 100, DestinationKind::Screen);
        renderer.renderInRect(Rect(0, 0, 100, 100));
        // Half opaque over white.
        EXPECT_TRUE(near(screen.atPage(40, 40), QColor(127, 127, 255), 8))
            << pass << " " << screen.atPage(40, 40).name().toStdString();
        EXPECT_TRUE(near(screen.atPage(10, 10), Qt::white));
        const QVariantMap& object = renderer.pageObjects().dictionaries[0];
        ASSERT_TRUE(object.contains(str("scaled_image")));
        // The screen copy is scaled to the object's own 40 x 40 size, since the 100 x 100 page is
        // drawn at scale 1.
        EXPECT_EQ(object.value(str("scaled_image")).value<Image>().size(), (Size{40, 40}));
    }
}

TEST_F(TemplateRendererTest, OldObjectRectangles) {
    TemplateRenderer renderer;
    renderer.setTemplate(
        oldTemplate({200, 200}, {QVariantMap{{str("kind"), str("photo")},
                                             {str("center"), inches(100, 100)},
                                             {str("scale"), QVariantMap{{str("ratio"), 0.5}}}},
                                 QVariantMap{{str("kind"), str("photo")}},
                                 oldObject("photo", 10, 20, 30, 40)}));
    const QList<BezierPath> cells = renderer.photoCell1xPaths();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0].bounds(), Rect(75, 75, 50, 50));
    EXPECT_EQ(cells[1].bounds(), Rect(0, 0, 100, 100));
    EXPECT_EQ(cells[2].bounds(), Rect(10, 20, 30, 40));
}

// ---------------------------------------------------------------------------
// Named images

QByteArray pngBytes(int width, int height, QColor colour) {
    // The image is encoded as PNG into memory through a QBuffer, giving the raw file bytes that
    // the srcData entries archive.
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return bytes;
}

TEST_F(TemplateRendererTest, NamedImagesOfTheBinaryGeneration) {
    // Each entry carries a name and one payload, under either "srcData" for archived file bytes or
    // "data" for an archived Image.
    const auto entry = [](const char* name, const char* kind, const QByteArray& archive) {
        return QVariantMap{{str("name"), str(name)}, {str(kind), archive}};
    };
    const QVariantList images{
        // A damaged source file: the search goes on to the next of that name.
        entry("logo", "srcData", Archiver::archivedData(QByteArray("not an image"))),
        entry("logo", "srcData", Archiver::archivedData(pngBytes(30, 20, Qt::red))),
        entry("stamp", "data", Archiver::archivedValue(Image(QImage(), Size{}))),
        entry("stamp", "data", Archiver::archivedValue(plainPhoto(5, 6, Qt::blue))),
    };
    const QString path = _folder.filePath(str("named.vyxTemplate"));
    ASSERT_TRUE(writeBytes(
        path, handMadeTemplate({{HeaderOffsetsRec::NamedImages, kRecordNamedImages, images}})));
    TemplateRenderer renderer;
    // With no template set, every name gives a null image.
    EXPECT_TRUE(renderer.getTemplateImageFileByName(str("logo")).isNull());
    renderer.setTemplate(TemplateHandle::templateHandleWithFile(path));

    const Image logo = renderer.getTemplateImageFileByName(str("logo"));
    ASSERT_FALSE(logo.isNull());
    // The damaged first "logo" is passed over, so the second one's 30 x 20 red PNG is returned,
    // marked flipped.
    EXPECT_EQ(logo.size(), (Size{30, 20}));
    EXPECT_TRUE(logo.isFlipped());
    EXPECT_EQ(logo.pixels().pixelColor(3, 3), QColor(Qt::red));

    const Image stamp = renderer.getTemplateImageFileByName(str("stamp"));
    ASSERT_FALSE(stamp.isNull());
    // The first "stamp" holds a null image, so the search goes on to the 5 x 6 one.
    EXPECT_EQ(stamp.pixelSize(), QSize(5, 6));
    EXPECT_TRUE(renderer.getTemplateImageFileByName(str("other")).isNull());
    // Unknown names and the empty name both give a null image.
    EXPECT_TRUE(renderer.getTemplateImageFileByName(QString()).isNull());
}

TEST_F(TemplateRendererTest, NamedImagesOfTheOlderGenerationAreArchived) {
    const QVariantList images{
        // Source files mean nothing to the older generation.
        QVariantMap{{str("name"), str("logo")},
                    {str("srcData"), Archiver::archivedData(pngBytes(30, 20, Qt::red))}},
        QVariantMap{{str("name"), str("logo")},
                    {str("data"), Archiver::archivedValue(plainPhoto(7, 3, Qt::blue))}}};
    QVariantMap image = oldObject("image", 0, 0, 50, 50);
    // The object names its image by "file", which is looked up among the template's "image files".
    image.insert(str("file"), str("logo"));
    TemplateRenderer renderer;
    renderer.setTemplate(oldTemplate({50, 50}, {image}, {{str("image files"), images}}));
    const Image logo = renderer.getTemplateImageFileByName(str("logo"));
    ASSERT_FALSE(logo.isNull());
    // The srcData entry is passed over by this generation, so the archived 7 x 3 image is the one
    // found.
    EXPECT_EQ(logo.pixelSize(), QSize(7, 3));
    // The image object that names it draws it.
    Canvas canvas(50, 50, DestinationKind::Image);
    renderer.renderInRect(Rect(0, 0, 50, 50));
    EXPECT_TRUE(near(canvas.atPage(25, 25), Qt::blue));
}

TEST_F(TemplateRendererTest, OldImageFilesNotAmongTheNamedImagesAreResources) {
    // The test needs this application image to exist; otherwise the comparison below would be
    // empty.
    const Image grab = TemplateHandle::applicationImageNamed(str("Grab"));
    ASSERT_FALSE(grab.isNull());
    // No size: the resource's own.
    QVariantMap image{
        {str("kind"), str("image")}, {str("origin"), inches(0, 0)}, {str("file"), str("Grab")}};
    QVariantMap elsewhere = image;
    // A name with a "../" path does not load the application image, so that object is left without
    // a decoded image.
    elsewhere.insert(str("file"), str("../Grab"));
    TemplateRenderer renderer;
    renderer.setTemplate(oldTemplate({100, 100}, {image, elsewhere}));
    renderOffscreen(renderer, 100, 100);
    const QList<QVariantMap>& objects = renderer.pageObjects().dictionaries;
    EXPECT_EQ(objects[0].value(str("unarchived_image")).value<Image>(), grab);
    EXPECT_FALSE(objects[1].contains(str("unarchived_image")));
}

TEST_F(TemplateRendererTest, BinaryImageObjectsTakeTheirNamedImage) {
    const TMImageObjectRef image = TMImageObject::newTemplateObjectWithOriginSize({0, 0}, {50, 50});
    TemplateDocument document;
    // The image object is attached to the document before the data is added, so that
    // setSharedImageRef can refer to the document's image.
    image->setParentDocument(&document);
    // The name returned is the one the document stored, and the object uses it exactly as
    // returned.
    const QString name =
        document.addImageSourceDataWithName(Image(), pngBytes(8, 8, Qt::red), str("mark"));
    image->setSharedImageRef(name);
    const QString path =
        writeNewTemplate(_folder, "image.vyxTemplate", {50, 50}, {image}, &document);
    TemplateRenderer renderer;
    renderer.setTemplate(TemplateHandle::templateHandleWithFile(path));
    const auto copy = std::dynamic_pointer_cast<TMImageObject>(renderer.pageObjects().objects[0]);
    ASSERT_TRUE(copy);
    // The copy starts without pixels; the first render fetches the named image, so it is no longer
    // null afterwards.
    ASSERT_TRUE(copy->image().isNull());
    renderOffscreen(renderer, 50, 50, true);
    EXPECT_FALSE(copy->image().isNull());
    Canvas canvas(50, 50, DestinationKind::Image, true);
    renderer.renderInRect(Rect(0, 0, 50, 50));
    EXPECT_TRUE(reddish(canvas.pixels().pixelColor(25, 25)));
}

// ---------------------------------------------------------------------------
// Caches and notices

TEST_F(TemplateRendererTest, RecachingRedrawsTheCellsAsked) {
    // The rectangle sits between the two photos, yet the photo cells are numbered 0 and 1 among
    // photos only, so cell 1 is the third object.
    const QList<TMObjectRef> cells{
        TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {50, 50}),
        TMRectangleObject::newTemplateObjectWithOriginSize({60, 0}, {10, 10}),
        TMPhotoObject::newTemplateObjectWithOriginSize({50, 50}, {50, 50})};
    TemplateRenderer renderer;
    renderer.setTemplate(TemplateHandle::templateHandleWithFile(
        writeNewTemplate(_folder, "two.vyxTemplate", {100, 100}, cells)));
    TestImageSource source;
    source.images[0] = plainPhoto(50, 50, Qt::green);
    source.images[1] = plainPhoto(50, 50, Qt::blue);
    renderer.setImageSource(&source);
    const auto draw = [&] {
        // Screen canvases use the cached screen renderings, so the calls counted per cell show
        // when a cell is drawn again.
        Canvas screen(100, 100, DestinationKind::Screen, true);
        renderer.renderInRect(Rect(0, 0, 100, 100));
    };
    draw();
    const QHash<int32_t, int> first = source.calls.screenImageOfCell;
    EXPECT_EQ(first.value(0), 1);
    EXPECT_EQ(first.value(1), 1);
    // The screen renderings are kept.
    draw();
    // A second draw with nothing recached asks the source for nothing new.
    EXPECT_EQ(source.calls.screenImageOfCell, first);
    // Photo cells are counted apart from the other objects.
    renderer.recachePhotoCell(1);
    draw();
    EXPECT_EQ(source.calls.screenImageOfCell.value(0), 1);
    EXPECT_EQ(source.calls.screenImageOfCell.value(1), 2);
    // Cell 5 names no cell on this page; together with recache() both cells are asked a further
    // time, reaching 2 and 3.
    renderer.recachePhotoCell(5);
    renderer.recache();
    draw();
    EXPECT_EQ(source.calls.screenImageOfCell.value(0), 2);
    EXPECT_EQ(source.calls.screenImageOfCell.value(1), 3);

    // The cells' own outlines, the rectangle left out.
    const QList<BezierPath> outlines = renderer.photoCell2xPaths();
    ASSERT_EQ(outlines.size(), 2);
    EXPECT_EQ(outlines[0].bounds(), renderer.pageObjects().objects[0]->path().bounds());
    EXPECT_EQ(outlines[1].bounds(), renderer.pageObjects().objects[2]->path().bounds());
}

TEST_F(TemplateRendererTest, AChangedTemplateFileGivesANewCopy) {
    TemplateRenderer renderer;
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(
        writeNewTemplate(_folder, "changing.vyxTemplate", {100, 100},
                         {TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {50, 50})}));
    const TemplateHandleRef other = TemplateHandle::templateHandleWithFile(
        writeNewTemplate(_folder, "other.vyxTemplate", {100, 100},
                         {TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {50, 50})}));
    renderer.setTemplate(handle);
    // Held, so that a new copy cannot take the old one's place in memory.
    const TMObjectRef before = renderer.pageObjects().objects.value(0);
    ASSERT_TRUE(before);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A change to another template leaves this renderer's copy alone.
    center.postNotificationName(str(kTemplateChangedNotify), other);
    EXPECT_EQ(renderer.pageObjects().objects.value(0), before);
    // A removal notice, even for this renderer's own template, keeps the current copy.
    center.postNotificationName(str(kTemplateRemovedNotify), handle);
    EXPECT_EQ(renderer.pageObjects().objects.value(0), before);
    // Only a change to the handle the renderer holds replaces the copy, with a new, non-null
    // object.
    center.postNotificationName(str(kTemplateChangedNotify), handle);
    const TMObjectRef after = renderer.pageObjects().objects.value(0);
    EXPECT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // Setting a template drops the copy too.
    renderer.setTemplate(other);
    EXPECT_NE(renderer.pageObjects().objects.value(0), after);
    // Clearing the template empties the copies, and the cell paths become an empty optional, as
    // they do for a page without area.
    renderer.setTemplate(nullptr);
    EXPECT_TRUE(renderer.pageObjects().isEmpty());
    EXPECT_FALSE(renderer.photoCellPathsInRect(Rect(0, 0, 10, 10)));
}

} // namespace
