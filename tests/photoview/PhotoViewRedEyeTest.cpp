/*
 * Tests the red-eye editing mode of the catalog's photo panel and the shared loupe window that
 * goes with it. MagnifierTest drives the shared MagnifierController directly. It resets the loupe
 * to an empty image and zero scale, renders its view into an image, and checks the help text
 * layout, the magnified pixels and when repaints happen. PhotoViewRedEyeTest stores an aperture
 * preference of 15 before the panel fixture starts, then shows synthetic grey photos with a red
 * disc and enters red-eye mode. It then uses pointer moves, clicks, keys, menus and undo, and
 * checks the red-eye rects stored in the catalog, the hot-spot square, the cursor and the loupe.
 * Each test's TearDown leaves edit mode and empties or closes the loupe, because the loupe is one
 * shared object that the next test reuses.
 */
#include "PhotoPanelFixture.h"
#include "PrintedPhoto.h"
#include "catalog/GridFixture.h"
#include "catalog/RedEyeRects.h"
#include "photoview/MagnifierController.h"
#include "photoview/PhotoView.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Mnemonics.h"
#include "utilities/GeometryUtilities.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSet>

namespace {

// Converts UTF-8 text to QString; used for file names, localization keys and action selectors.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The thresholds put the painted disc colour (230, 20, 20) inside and the grey background (120,
// 120, 120) outside; the corrected disc is expected to fall out of this band.
bool isRed(const QColor& c) {
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

// Decodes each stored byte array with rectFromData and keeps the stored order, so index 0 is the
// first rect the catalog holds.
QList<Rect> rects(const QVariantList& list) {
    QList<Rect> out;
    for (const QVariant& item : list)
        out.append(rectFromData(item.toByteArray()));
    return out;
}

// Compares each component on its own so a failure names the one that is off; callers widen the
// tolerance where view points round to whole pixels.
void expectRect(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// A grey photo with a red disc of the radius about a centre given from the top left.
QImage redDiscImage(int width, int height, QPoint centre, int radius) {
    // RGB32 has no alpha, so the grey fill is opaque everywhere; the disc is drawn without a pen,
    // so its edge carries only the fill colour.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(120, 120, 120));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 20, 20));
    painter.drawEllipse(centre, radius, radius);
    return image;
}

// Counts the paint events that reach the watched widget, adding one per paint through the bool;
// returning false lets every event through, so painting still happens.
class Paints : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The loupe

namespace {

// The rows of the image that hold ink, gathered into bands, each with its
// ink's left and right.
struct InkBand {
    int top, bottom, left, right;
};
// A row holds ink when any pixel's grey level is below 128; left starts at the width and right at
// -1, so right < 0 afterwards marks a blank row. For example, ink on rows 10, 11, 12 and 15 gives
// two bands: 10–12 and 15–15.
QList<InkBand> inkBands(const QImage& image) {
    QList<InkBand> bands;
    for (int y = 0; y < image.height(); ++y) {
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0)
            continue;
        // A row joins the last band only when that band ended on the row just above; one blank row
        // between them starts a new band.
        if (!bands.isEmpty() && bands.last().bottom >= y - 1) {
            InkBand& band = bands.last();
            band.bottom = y;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        } else {
            bands.append({y, y, left, right});
        }
    }
    return bands;
}

} // namespace

class MagnifierTest : public ::testing::Test {
protected:
    // Empties the loupe and zeroes its scale, so every test starts from the help display, then
    // drains events so the view is laid out and painted before any grab.
    void SetUp() override {
        MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
        loupe.updateDisplayImageWithCenter(Image(), kZeroPoint);
        loupe.setDisplayScale(0);
        loupe.showWindow(nullptr);
        drainEvents();
    }
    // The loupe is shared: the red-eye tests find it empty, as a new one is.
    void TearDown() override {
        MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
        loupe.updateDisplayImageWithCenter(Image(), kZeroPoint);
        loupe.close();
    }
    MagnifierView* view() {
        return MagnifierController::sharedMagnifierController()->magnifiedPixelView();
    }
    // Renders the widget with grab, so the pixels are what the view paints, independent of what
    // covers it on screen.
    QImage shot() { return view()->grab().toImage(); }

    TestHome home;
};

TEST_F(MagnifierTest, WithoutImageSixHelpLinesSitCentredInThreePairs) {
    ASSERT_EQ(view()->size(),
              QSize(MagnifierController::kViewSide, MagnifierController::kViewSide));
    const QList<InkBand> bands = inkBands(shot());
    ASSERT_EQ(bands.size(), 6);
    // Tops step by one line within a pair and by one and a half between pairs.
    const float h = float(bands[1].top - bands[0].top);
    const float steps[] = {1, 1.5f, 1, 1.5f, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(bands[i + 1].top - bands[i].top, steps[i] * h, 0.35 * h) << i;
    // The pairs lie about the middle, each line centred across.
    EXPECT_NEAR((bands[2].top + bands[3].bottom) / 2.0, 64, 0.5 * h);
    for (const InkBand& band : bands)
        EXPECT_NEAR((band.left + band.right) / 2.0, 64, 4);
}

// A window manager sets the title beside the window's icon and up to four
// buttons: a frame as narrow as the view left it one letter.
TEST_F(MagnifierTest, TheLoupeIsWideEnoughForItsTitleWithTheViewCentred) {
    MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
    QWidget* window = loupe.window();
    const QString title = localizedString(QStringLiteral("RED_EYE"));
    EXPECT_EQ(window->windowTitle(), title);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The title is measured in the bold application font, and the width must also leave
    // kTitleBarButtonsRoom for the icon and buttons.
    EXPECT_GE(window->width(), QFontMetrics(bold).horizontalAdvance(title) +
                                   MagnifierController::kTitleBarButtonsRoom);
    EXPECT_GT(window->width(), MagnifierController::kViewSide);
    EXPECT_EQ(view()->size(),
              QSize(MagnifierController::kViewSide, MagnifierController::kViewSide));
    const QRect shown = view()->geometry();
    // right() is inclusive, so the right margin is width − right − 1; the two margins may differ
    // by one pixel when the spare width is odd.
    EXPECT_LE(std::abs(shown.left() - (window->width() - shown.right() - 1)), 1);
}

TEST_F(MagnifierTest, ScaleFourShowsAFourByFourSquareEnlargedThirtyTwoTimes) {
    // Green all round a checker of red and blue pixels, rows and columns 6 to 9
    // from the top left, so the square about (8, 8) is the checker alone.
    QImage pixels(16, 16, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            pixels.setPixelColor(x, y, (x + y) % 2 ? Qt::blue : Qt::red);
    MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
    // At scale 4 about centre (8, 8), source columns and rows 6 to 9 fill the view, each as a
    // 32-point cell.
    loupe.setDisplayScale(4);
    loupe.updateDisplayImageWithCenter(Image(pixels, {16, 16}), {8, 8});
    const QImage image = shot();
    ASSERT_TRUE(view()->crosshairs().has_value());
    // Each cell's middle lies off the crosshairs and the oval.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Samples the middle of each cell; column 0, row 0 is source pixel (6, 6), at view
            // point (16, 16).
            const QColor c = image.pixelColor(32 * column + 16, 32 * row + 16);
            const QColor expected = (6 + column + 6 + row) % 2 ? Qt::blue : Qt::red;
            // Smoothing may blend a little at the cell's middle, not more.
            EXPECT_NEAR(c.red(), expected.red(), 16) << column << "," << row;
            EXPECT_NEAR(c.green(), expected.green(), 16) << column << "," << row;
            EXPECT_NEAR(c.blue(), expected.blue(), 16) << column << "," << row;
        }
    // The crosshairs are stroked over it, black on white: grey along the middle.
    for (const QPoint& on : {QPoint(64, 10), QPoint(10, 64)}) {
        const QColor c = image.pixelColor(on);
        EXPECT_LT(std::abs(c.red() - c.blue()), 40) << on.x() << "," << on.y();
        EXPECT_LT(std::abs(c.red() - c.green()), 40) << on.x() << "," << on.y();
    }
}

// Setting the scale alone must not repaint; the next image update repaints, and the view then
// reports the new scale of 8.
TEST_F(MagnifierTest, AScaleChangeAloneDoesNotRepaint) {
    QImage pixels(16, 16, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
    loupe.setDisplayScale(4);
    loupe.updateDisplayImageWithCenter(Image(pixels, {16, 16}), {8, 8});
    drainEvents();
    // The filter goes on only after the first image has painted and events have drained, so
    // earlier paints are not counted.
    Paints paints;
    view()->installEventFilter(&paints);
    loupe.setDisplayScale(8);
    drainEvents();
    EXPECT_EQ(paints.count, 0);
    loupe.updateDisplayImageWithCenter(Image(pixels, {16, 16}), {8, 8});
    drainEvents();
    EXPECT_GE(paints.count, 1);
    EXPECT_EQ(view()->displayScale(), 8);
    view()->removeEventFilter(&paints);
}

// ---------------------------------------------------------------------------
// Red-eye mode

// The catalog window, main, with its photograph panel of 498 x 398 points.
class PhotoViewRedEyeTest : public PhotoPanelFixture {
protected:
    void SetUp() override {
        // Set before the fixture's SetUp, so the panel starts with an aperture of 15.
        testHost.setPreferencesIntFor(15, PrefRedEyeAperture);
        PhotoPanelFixture::SetUp();
    }
    void TearDown() override {
        // controller can be null if the fixture failed to build it; leaving edit mode first lets
        // the panel drop red-eye mode before the loupe is closed.
        if (controller)
            controller->setEditMode(0);
        MagnifierController::sharedMagnifierController()->close();
        PhotoPanelFixture::TearDown();
    }
    void showPhoto(const QImage& image, const char* format = "png") {
        // The counter gives each photo its own file name (eye1.png, eye2.png, …), so a second
        // photo in one test does not overwrite the first.
        ++photos;
        ASSERT_TRUE(catalog().addFileEntry(
            writeImage(dir.filePath(str("eye%1.%2").arg(photos).arg(str(format))), image, format)));
        showFirstPhoto();
    }
    void enterRedEyeMode() { enterMode(&PhotoView::toggleRedEyeMode, PhotoEditModeRedEye); }
    // Maps an image point to panel view coordinates through imageRect and imageFrame, then
    // converts a zero-size rect to widget coordinates and takes its top-left as the pointer
    // position.
    QPoint at(Point image) const {
        const Point view = UTMapPoint(panel()->imageRect(), panel()->imageFrame(), image);
        return panel()->widgetRectFromBounds({view, kZeroSize}).topLeft().toPoint();
    }
    // From off the photo, so that a move is seen wherever the pointer was last.
    void hover(Point image) {
        // (2, 2) lies off the photo, so the second move always changes the position and is
        // reported.
        QTest::mouseMove(panel(), QPoint(2, 2));
        QTest::mouseMove(panel(), at(image));
        drainEvents();
    }
    void click(Point image) {
        hover(image);
        QTest::mousePress(panel(), Qt::LeftButton, Qt::NoModifier, at(image));
        QTest::mouseRelease(panel(), Qt::LeftButton, Qt::NoModifier, at(image));
        drainEvents();
    }
    void key(Qt::Key k, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(panel(), k);
    }
    // Reads the red-eye data of catalog entry 0, the photo on show.
    QList<Rect> stored() { return rects(catalog().getFileImageRedEyeAtIndex(0)); }
    int photos = 0;
};

TEST_F(PhotoViewRedEyeTest, FirstClickStoresTheBoundsThenASpotOfTheApertureInImageUnits) {
    // At full size a spot is the aperture wide; at half size twice as wide.
    const struct {
        int width, height;
        float side;
    } cases[] = {{400, 300, 15}, {800, 700, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Empties the catalog so that entry 0 and the shown photo are this case's image.
        while (catalog().fileCount() > 0)
            catalog().removeEntryAtIndex(0);
        drainEvents();
        showPhoto(redDiscImage(c.width, c.height, {c.width / 2, c.height / 2}, 10));
        // Both photos are shown 400 points wide: 400 × 15 / 15 = 400 and 800 × 15 / 30 = 400. So
        // 15 view points cover 15 image pixels in the first case and 30 in the second.
        EXPECT_NEAR(panel()->imageFrame().width(), c.width * 15 / c.side, 0.5);
        enterRedEyeMode();
        click({100, 100});
        EXPECT_TRUE(panel()->mouseInsidePhoto());
        const QList<Rect> spots = stored();
        ASSERT_EQ(spots.size(), 2);
        expectRect(spots[0], {0, 0, float(c.width), float(c.height)});
        // The spot is centred on the click: with a side of 15 its corner is at 100 − 7.5 = 92.5.
        // The 0.6 tolerance absorbs the rounding of the diameter to view points.
        expectRect(spots[1], {100 - c.side / 2, 100 - c.side / 2, c.side, c.side}, 0.6f);
        // Leaves the mode before the next case clears the catalog.
        controller->setEditMode(0);
    }
}

TEST_F(PhotoViewRedEyeTest, HoverHidesThePointerAndFeedsTheApertureAndTheLoupe) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
    EXPECT_TRUE(loupe.isVisible());
    // The loupe is visible but never the active window, so keys keep going to the catalog window.
    EXPECT_NE(QApplication::activeWindow(), loupe.window());
    EXPECT_TRUE(loupe.magnifiedPixelView()->displayImage().isNull());
    hover({200, 150});
    EXPECT_TRUE(panel()->mouseInsidePhoto());
    EXPECT_EQ(panel()->cursor().shape(), Qt::BlankCursor);
    const Point view = UTMapPoint(panel()->imageRect(), panel()->imageFrame(), {200, 150});
    // Half the diameter in whole points: 7 of 15.
    expectRect(panel()->hotSpotRect(), {view.x - 7, view.y - 7, 15, 15}, 0.51f);
    EXPECT_FALSE(loupe.magnifiedPixelView()->displayImage().isNull());
    EXPECT_NEAR(loupe.magnifiedPixelView()->displayScale(), 15, 0.01);
    // Screen image y counts from the bottom: 150 of 300 is the middle either way.
    EXPECT_NEAR(loupe.magnifiedPixelView()->displayCenter().x, 200, 1);
    EXPECT_NEAR(loupe.magnifiedPixelView()->displayCenter().y, 150, 1);
    // Off the photo the loupe shows its help again and the square goes.
    QTest::mouseMove(panel(), QPoint(3, 3));
    drainEvents();
    EXPECT_FALSE(panel()->mouseInsidePhoto());
    EXPECT_EQ(panel()->hotSpotRect(), kZeroRect);
    EXPECT_NE(panel()->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(loupe.magnifiedPixelView()->displayImage().isNull());
}

TEST_F(PhotoViewRedEyeTest, OnACroppedPhotoOnlyTheCropIsTracked) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    // The crop covers image x 100 to 200 and y 100 to 180, so each case below lies inside it, or
    // outside on one side only.
    catalog().setFileImageCropAtIndexTo(0, {100, 100, 100, 80});
    drainEvents();
    enterRedEyeMode();
    const struct {
        Point at;
        bool inside;
    } cases[] = {{{150, 140}, true},
                 {{50, 50}, false},
                 {{250, 140}, false},
                 {{150, 200}, false},
                 {{101, 101}, true}};
    for (const auto& c : cases) {
        hover(c.at);
        EXPECT_EQ(panel()->mouseInsidePhoto(), c.inside) << c.at.x << "," << c.at.y;
    }
    // A click outside the crop adds nothing.
    click({50, 50});
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PhotoViewRedEyeTest, TheApertureStaysBetweenFourAndSixtyFourAndIsRemembered) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    hover({200, 150});
    // Sixty steps up from 15 must stop at the upper limit, and the stored preference follows.
    key(Qt::Key_Up, 60);
    EXPECT_EQ(panel()->redEyeDiameter(), PhotoView::kLargestAperture);
    EXPECT_EQ(host().preferencesIntFor(PrefRedEyeAperture), 64);
    QMenu* menu = panel()->menuForEvent();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), str("Red-eye Aperture"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    const char* keys[] = {"INCREASE_MENU_TITLE", "DECREASE_MENU_TITLE", "INCREASE_MORE_MENU_TITLE",
                          "DECREASE_MORE_MENU_TITLE"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Mnemonics::plainText(items[i]->text()), localizedString(str(keys[i])));
        // The text differs from its key, so the key was localized and not shown as it is.
        EXPECT_NE(items[i]->text(), str(keys[i]));
    }
    const auto enabled = [&] {
        // Rebuilding the menu refreshes the items' enabled states for the current diameter.
        panel()->menuForEvent();
        return QList<bool>{items[0]->isEnabled(), items[1]->isEnabled(), items[2]->isEnabled(),
                           items[3]->isEnabled()};
    };
    // At 64 the two increase items are off and the two decrease items are on.
    EXPECT_EQ(enabled(), (QList<bool>{false, true, false, true}));
    items[0]->trigger();
    items[2]->trigger();
    EXPECT_EQ(panel()->redEyeDiameter(), 64);
    // From 64 the larger decrease step lands on 60, and the square's width follows the diameter.
    items[3]->trigger();
    EXPECT_EQ(panel()->redEyeDiameter(), 60);
    EXPECT_EQ(panel()->hotSpotRect().width(), 60);
    key(Qt::Key_Left, 70);
    EXPECT_EQ(panel()->redEyeDiameter(), PhotoView::kSmallestAperture);
    EXPECT_EQ(host().preferencesIntFor(PrefRedEyeAperture), 4);
    EXPECT_EQ(enabled(), (QList<bool>{true, false, true, false}));
    items[1]->trigger();
    EXPECT_EQ(panel()->redEyeDiameter(), 4);
    // From the lower limit of 4, one Right press raises the diameter by one.
    key(Qt::Key_Right);
    EXPECT_EQ(panel()->redEyeDiameter(), 5);
}

TEST_F(PhotoViewRedEyeTest, ArrowKeysActOnlyWhileThePointerIsOverThePhoto) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    QTest::mouseMove(panel(), QPoint(3, 3));
    drainEvents();
    // Sent directly so its accepted flag can be read; it is accepted even though the pointer is
    // off the photo, where the diameter stays at 15 and no menu is built.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(panel(), &up);
    EXPECT_TRUE(up.isAccepted());
    EXPECT_EQ(panel()->redEyeDiameter(), 15);
    EXPECT_EQ(panel()->menuForEvent(), nullptr);
    hover({200, 150});
    key(Qt::Key_Up);
    EXPECT_EQ(panel()->redEyeDiameter(), 16);
}

TEST_F(PhotoViewRedEyeTest, ARightClickBringsTheMenuAndAddsNoSpot) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    hover({200, 150});
    QContextMenuEvent request(QContextMenuEvent::Mouse, at({200, 150}),
                              panel()->mapToGlobal(at({200, 150})));
    QApplication::sendEvent(panel(), &request);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), str("Red-eye Aperture"));
    // Each item has an accelerator letter of its own.
    QSet<QChar> letters;
    for (const QAction* item : menu->actions())
        letters.insert(Mnemonics::mnemonic(item->text()));
    // Items without an accelerator give a null QChar; removing it means the count matches only
    // when every item has a distinct letter.
    letters.remove(QChar());
    EXPECT_EQ(letters.size(), menu->actions().size());
    menu->hide();
    drainEvents();
    // A real right click may open the popup again; it is hidden before the next step.
    QTest::mouseClick(panel(), Qt::RightButton, Qt::NoModifier, at({200, 150}));
    drainEvents();
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->hide();
    // The platform's Control key with the main button brings the menu too.
    panel()->redEyeSelect(UTMapPoint(panel()->imageRect(), panel()->imageFrame(), {200, 150}),
                          Qt::LeftButton, Qt::MetaModifier);
    drainEvents();
    EXPECT_TRUE(stored().isEmpty());
    // None of the three menu requests stored a spot or added one to the panel's list.
    EXPECT_TRUE(panel()->redEyeArray().isEmpty());
}

// Red-eye mode from the window: the loupe's help shows whole, every line
// inside the view with room to spare at both sides.
TEST_F(PhotoViewRedEyeTest, TheLoupesHelpShowsWholeInItsView) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    MagnifierController& loupe = *MagnifierController::sharedMagnifierController();
    ASSERT_TRUE(loupe.isVisible());
    const QImage shown = loupe.magnifiedPixelView()->grab().toImage();
    const QList<InkBand> bands = inkBands(shown);
    ASSERT_EQ(bands.size(), 6);
    for (const InkBand& band : bands) {
        // Each line keeps at least two clear pixels at the left and at the right of the view.
        EXPECT_GE(band.left, 2) << band.top;
        EXPECT_LE(band.right, shown.width() - 3) << band.top;
    }
    // No band touches the top or bottom row of the view.
    EXPECT_LT(bands.last().bottom, shown.height() - 1);
    EXPECT_GT(bands.first().top, 0);
}

TEST_F(PhotoViewRedEyeTest, ClosingTheLoupeEndsTheMode) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    enterRedEyeMode();
    hover({200, 150});
    // Closing the loupe's window, not calling the mode toggle, must still end the mode and clear
    // the tracking state.
    MagnifierController::sharedMagnifierController()->window()->close();
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_FALSE(panel()->mouseInsidePhoto());
    EXPECT_EQ(panel()->hotSpotRect(), kZeroRect);
    // Toggling twice shows and hides it again.
    enterRedEyeMode();
    EXPECT_TRUE(MagnifierController::sharedMagnifierController()->isVisible());
    panel()->toggleRedEyeMode();
    EXPECT_FALSE(MagnifierController::sharedMagnifierController()->isVisible());
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
}

TEST_F(PhotoViewRedEyeTest, AClickInOneWindowChangesNothingInAnother) {
    showPhoto(redDiscImage(400, 300, {200, 150}, 10));
    // A second document with its own window and panel, also in red-eye mode, to check that a click
    // stays with the panel that received it.
    CatalogDocument other;
    ASSERT_TRUE(other.fileCatalog().addFileEntry(
        writeImage(dir.filePath(str("other.png")), redDiscImage(300, 200, {50, 50}, 10), "png")));
    drainEvents();
    other.fileCatalog().setSelectionAtIndex(0);
    // Allocated with new and deleted after it leaves edit mode, before other goes out of scope.
    auto* otherController = new CatalogWindowController;
    otherController->setDocument(&other);
    otherController->setup();
    place(*otherController);
    otherController->setEditMode(PhotoEditModeRedEye);
    enterRedEyeMode();
    click({200, 150});
    // The main catalog gets the bounds and one spot; the other document gets no spot.
    EXPECT_EQ(stored().size(), 2);
    EXPECT_TRUE(other.fileCatalog().getFileImageRedEyeAtIndex(0).isEmpty());
    otherController->setEditMode(0);
    delete otherController;
    drainEvents();
}

TEST_F(PhotoViewRedEyeTest, AClickOnARedDiscCorrectsItAndUndoBringsTheRedBack) {
    showPhoto(redDiscImage(400, 300, {120, 100}, 6), "jpg");
    // Through the menu command, as the user chooses it.
    QAction command;
    // Built like a menu item, with the selector and tag that validateMenuItem and performAction
    // read.
    Commands::setItemAction(&command, str("toggleRedEyeMode:"));
    Commands::setItemTag(&command, 706);
    ASSERT_TRUE(controller->validateMenuItem(command));
    controller->performAction(str("toggleRedEyeMode:"), &command);
    drainEvents();
    ASSERT_EQ(controller->editMode(), PhotoEditModeRedEye);
    const auto shownAtDisc = [&] {
        const QImage pixels = panel()->photoImage().toQImage();
        // Scales the disc centre (120, 100) to the size of the shown image, which need not be 400
        // × 300.
        return pixels.pixelColor(120 * pixels.width() / 400, 100 * pixels.height() / 300);
    };
    ASSERT_TRUE(isRed(shownAtDisc()));
    // Image space counts y from the bottom.
    hover({120, 200});
    EXPECT_FALSE(MagnifierController::sharedMagnifierController()
                     ->magnifiedPixelView()
                     ->displayImage()
                     .isNull());
    click({120, 200});
    EXPECT_FALSE(isRed(shownAtDisc())) << shownAtDisc().name().toStdString();
    EXPECT_EQ(undo().undoActionName(), localizedString(str("RED_EYE_FILTER")));
    const auto printedAtDisc = [&] {
        // Prints the photo at 400 × 300 and samples the disc centre again, so the printed output
        // carries the correction too.
        const QImage printed = printedPhoto(*controller, *document, {400, 300});
        return printed.pixelColor(120 * printed.width() / 400, 100 * printed.height() / 300);
    };
    EXPECT_FALSE(isRed(printedAtDisc())) << printedAtDisc().name().toStdString();
    // Undo removes the stored spot, and both the shown and the printed pixels become red again.
    undo().undo();
    drainEvents();
    EXPECT_TRUE(isRed(shownAtDisc()));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(isRed(printedAtDisc())) << printedAtDisc().name().toStdString();
}
