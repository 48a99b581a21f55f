/*
 * Checks the view that draws a page of photo cells from a template mapper: selection and
 * drop-target outlines, blanking of empty print areas, printing to PDF, pre-rendering at a set
 * resolution, panning and zooming by drags, file and URL drops, the context menu, cursor tracking
 * and which rectangles get marked for redrawing. Each case writes a custom-sized template file,
 * fills the catalog with solid-colored photos, ties a mapper to the view and shows it at one point
 * per pixel, so pixel colors can be read straight from a grab. Helpers synthesize mouse and drag
 * events and count pixels by color predicates. The palette's highlight is swapped for magenta
 * during each case and restored afterwards.
 */
#include "LayoutFixture.h"

#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRectangleObject.h"
#include "layout/TemplateTester.h"
#include "layout/TemplateView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Color.h"
#include "platform/printing/PrintInfo.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TickClock.h"
#include "support/ImageReadBack.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <cmath>

namespace {

// Installed as the palette highlight in SetUp so outlines stand out from the white, red, green and
// blue photos and the page background.
const QColor kHighlight(255, 0, 255);

// Loose thresholds so blended, antialiased outline pixels still count as magenta.
bool highlightPixel(const QColor& c) {
    return c.red() > 200 && c.green() < 60 && c.blue() > 200;
}

// Clips `area` to the image first, so callers may pass rectangles that overrun the grab; an empty
// intersection gives 0. QRect's right and bottom are inclusive, hence the `<=` bounds.
int countPixels(const QImage& image, const QRect& area, bool (*test)(const QColor&)) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Compares the three channels each within `tolerance`, ignoring alpha; the default absorbs
// color-conversion rounding, and the PDF comparison passes a wider 30.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Matches the red photos after color conversion, which need not keep pure 255/0/0.
bool reddishPixel(const QColor& c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

// Used for the blue square, whose fill is a calibrated color and may not stay pure blue on screen.
bool bluePixel(const QColor& c) {
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

// Remembers what the view marks for redrawing.
class RecordingView : public TemplateView {
public:
    // Forwards to the base after recording so the real repaint still happens; cases check
    // membership with `contains`, so order and duplicates in the list don't matter.
    void setNeedsDisplayInRect(const Rect& rect) override {
        marked.append(rect);
        TemplateView::setNeedsDisplayInRect(rect);
    }
    // Cases clear this after the first show so only rectangles marked by the action under test
    // remain.
    QList<Rect> marked;
};

// The event's changing button is always LeftButton while `buttons` gives what is held, so a
// release passes NoButton. sendEvent delivers synchronously, so the view has handled the event
// when this returns.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Press at `from`, drag through `moves` and release at the last.
void dragAlong(QWidget& widget, QPointF from, const QList<QPointF>& moves) {
    // With an empty `moves` this becomes a plain click released where it was pressed.
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (const QPointF& p : moves)
        sendMouse(widget, QEvent::MouseMove, p, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, moves.isEmpty() ? from : moves.last(),
              Qt::NoButton);
}

// Sent as enter, move, drop, the order a real drag delivers, since the view may refuse a drop it
// did not accept on entry. The drag events take a QPoint, the drop a QPointF.
void dropOn(QWidget& widget, QMimeData& data, QPointF at) {
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &drop);
}

} // namespace

// Pages of 240 x 160 points with cells of 50 x 100 at x = 10, 70, 130 (y 10
// from the top: binary pages are flipped), shown at one point a pixel.
class TemplateViewTest : public LayoutFixture {
protected:
    // The palette is saved before it is changed so TearDown can put the original back for later
    // cases.
    void SetUp() override {
        LayoutFixture::SetUp();
        QPalette palette = QApplication::palette();
        _savedPalette = palette;
        palette.setColor(QPalette::Highlight, kHighlight);
        QApplication::setPalette(palette);
    }
    void TearDown() override {
        QApplication::setPalette(_savedPalette);
        LayoutFixture::TearDown();
    }

    // Cell i is a 50 x 100 photo cell at x = 10 + 60 i, so 0, 1, 2 give 10, 70, 130. `extra`
    // objects are added after the cells. The file goes into the temporary dir and is read back as
    // a handle; failures are recorded without stopping, so the handle returned may be null.
    TemplateHandleRef pageTemplate(const char* name, int cells, Size page = {240, 160},
                                   const QList<TMObjectRef>& extra = {}) {
        TemplateDocument doc;
        PrintInfo info;
        info.setPaperName(str("Custom"));
        info.setPaperSize(page);
        doc.setPrintInfo(info);
        for (int i = 0; i < cells; ++i)
            doc.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({float(10 + 60 * i), 10},
                                                                         {50, 100}));
        for (const TMObjectRef& object : extra)
            doc.addObject(object);
        const QString path = dir.filePath(str(name));
        EXPECT_TRUE(doc.writeToFileOfType(path, str(kTemplateDocumentType)));
        const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path);
        EXPECT_TRUE(handle);
        return handle;
    }

    // With no color given, photo i gets hue (40 i) mod 360, so consecutive photos differ (0 and 40
    // for the first two). Each new entry is marked at its index. Draining events lets catalog
    // notices reach the mapper before the caller goes on.
    void addSizedPhotos(int count, QSize size, QColor color = QColor()) {
        for (int i = 0; i < count; ++i) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(color.isValid() ? color : QColor::fromHsv((i * 40) % 360, 200, 200));
            catalog().addImageEntry(Image(picture));
            catalog().setMarkerAtIndexTo(catalog().fileCount() - 1, true);
        }
        drainEvents();
    }

    // Writes a yellow 60 x 80 PNG for each name and puts the files' names on `data`,
    // as a file manager's drag does.
    void dragFiles(QMimeData& data, const QStringList& names) {
        // The ASSERTs here only leave this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        QImage picture(60, 80, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        QStringList files;
        for (const QString& name : names) {
            files << dir.filePath(name);
            ASSERT_TRUE(picture.save(files.last()));
        }
        ASSERT_TRUE(Pasteboard::setPropertyListForType(data, files, str(FilenamesPboardType)));
    }

    // One photo, twice as large in pixels as its cell in points, laid out in a
    // cell at x = 70 turned a quarter.
    TemplateMapperRef turnedCellLayout(const char* name) {
        // 100 x 200 pixels in a 50 x 100 point cell: two pixels per point, so a drag of 10 points
        // pans 20 pixels.
        addSizedPhotos(1, {100, 200});
        const TMObjectRef turned =
            TMPhotoObject::newTemplateObjectWithOriginSize({70, 10}, {50, 100});
        turned->setRotation(90);
        // No plain cells are made, so the turned cell is the only one and has index 0.
        const TemplateMapperRef mapper = makeMapper(pageTemplate(name, 0, {240, 160}, {turned}));
        mapper->setLayoutMode(LayoutModeSequential);
        return mapper;
    }

    // The frame equals the page rectangle so one point is one pixel, letting cell coordinates be
    // used as pixel coordinates. Interaction must be allowed for drags and menus to act; draining
    // events lets the show and first paint finish.
    void showView(TemplateView& view, const TemplateMapperRef& mapper) {
        view.setTemplate(mapper->masterTemplate());
        view.setImageSource(mapper.get());
        const Rect page = mapper->masterTemplate()->pageRect();
        view.setFrame({0, 0, page.width(), page.height()});
        view.setAllowsUserInteraction(true);
        view.show();
        drainEvents();
    }

    QPalette _savedPalette;
};

// Photos are white so they can't pass for magenta. QRect(5, 5, 60, 110) is cell 0 grown by 5 on
// each side; more than 100 magenta pixels there means an outline.
TEST_F(TemplateViewTest, SelectionOutlinedOnlyInModesOneAndTwo) {
    addSizedPhotos(2, {50, 100}, Qt::white);
    const TemplateMapperRef mapper = makeMapper(pageTemplate("two.vyxTemplate", 2));
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        mapper->setLayoutMode(mode);
        // Book mode places photos only where told, so photo 0 is put into cell 0 or the cell would
        // stay empty and the ASSERT below would fail.
        if (mode == LayoutModeBook)
            mapper->setEntryIndexOnPage(0, 0, 0);
        TemplateView view;
        showView(view, mapper);
        ASSERT_GE(mapper->sourceIndexForCell(0), 0);
        mapper->setSelectionStateForCell(true, 0);
        const QImage pixels = view.grab().toImage();
        // Counted at once after selecting, with no drain; the grab repaints the view itself.
        const int around = countPixels(pixels, QRect(5, 5, 60, 110), highlightPixel);
        if (mode == 0)
            EXPECT_EQ(around, 0);
        else
            EXPECT_GT(around, 100);
        // The unselected second cell is never outlined.
        EXPECT_EQ(countPixels(pixels, QRect(66, 5, 58, 110), highlightPixel), 0);
    }
}

// One print area holds only the blue square, the other covers cell 0 and its green photo; blanking
// must drop the first and keep the second.
TEST_F(TemplateViewTest, EmptyPrintAreaBlankedAndOneWithAPhotoKept) {
    addSizedPhotos(1, {50, 100}, Qt::green);
    // A blue square in a print area apart from the cells shows unless blanked.
    const TMRectangleObjectRef square =
        TMRectangleObject::newTemplateObjectWithOriginSize({200, 20}, {20, 20});
    square->setFillState(true);
    square->setFillColor(Color::calibratedRGB(0, 0, 1));
    const TMObjectRef apart =
        TMPrintAreaObject::newTemplateObjectWithOriginSize({195, 15}, {30, 30});
    const TMObjectRef overCell =
        TMPrintAreaObject::newTemplateObjectWithOriginSize({5, 5}, {60, 110});
    const TemplateHandleRef handle =
        pageTemplate("areas.vyxTemplate", 1, {240, 160}, {square, apart, overCell});
    const TemplateMapperRef mapper = makeMapper(handle);
    mapper->setLayoutMode(LayoutModeSequential);
    // Confirms the mapper sees both print areas before their drawing is compared.
    ASSERT_EQ(mapper->masterPrintAreaRects().size(), 2);
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        TemplateView view;
        showView(view, mapper);
        view.setSkipEmptyPrintAreas(skip);
        const QImage pixels = view.grab().toImage();
        // The square is 20 x 20 = 400 pixels; over 300 blue means it was drawn, zero means its
        // area was blanked.
        const int blue = countPixels(pixels, QRect(200, 20, 20, 20), bluePixel);
        if (skip)
            EXPECT_EQ(blue, 0);
        else
            EXPECT_GT(blue, 300);
        // The photo's area prints normally.
        EXPECT_TRUE(near(pixels.pixelColor(35, 60), Qt::green))
            << pixels.pixelColor(35, 60).name().toStdString();
    }
}

// Three photos with one cell in sequential mode make three pages, each showing one photo.
TEST_F(TemplateViewTest, ThreePagesPrintedToPDFMoveTheMappersPage) {
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& color : colors)
        addSizedPhotos(1, {50, 100}, color);
    const TemplateMapperRef mapper = makeMapper(pageTemplate("one.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    ASSERT_EQ(mapper->pageCount(), 3);

    TemplateView view;
    view.setTemplate(mapper->masterTemplate());
    view.setImageSource(mapper.get());
    view.setFrame({0, 0, 240, 160});
    PageRange range;
    EXPECT_TRUE(view.knowsPageRange(range));
    // Pages are counted from 1 here, so three pages give 1 to 3.
    EXPECT_EQ(range, (PageRange{1, 3}));

    PrintInfo info;
    info.setPaperName(str("Custom"));
    info.setPaperSize({240, 160});
    // Zero margins and paper matching the template's page so each PDF page maps point for point
    // onto the template.
    info.setLeftMargin(0);
    info.setRightMargin(0);
    info.setTopMargin(0);
    info.setBottomMargin(0);
    PrintOperation operation(&view, info);
    operation.setShowsPrintPanel(false);
    const QString pdf = dir.filePath(str("pages.pdf"));
    operation.setPDFOutputPath(pdf);
    view.setPrintOp(&operation);
    ASSERT_TRUE(operation.runOperation());
    // The mapper is left on page index 2, the third page, the last one printed.
    EXPECT_EQ(mapper->currentPageNum(), 2);

    // pdftoppm at 72 dpi writes page-1.png, page-2.png and so on under the `page` prefix.
    const ToolRun poppler = runTool(
        str("pdftoppm"), {str("-r"), str("72"), str("-png"), pdf, dir.filePath(str("page"))});
    ASSERT_EQ(poppler.exitCode, 0) << poppler.errors.toStdString();
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QImage pixels(dir.filePath(str("page-%1.png").arg(page)));
        ASSERT_FALSE(pixels.isNull());
        // The cell centre (35, 60) in points is scaled to the image size, so the check holds even
        // if the rasterizer rounds the page size.
        const QPoint cellCentre(pixels.width() * 35 / 240, pixels.height() * 60 / 160);
        EXPECT_TRUE(near(pixels.pixelColor(cellCentre), colors[page - 1], 30))
            << pixels.pixelColor(cellCentre).name().toStdString();
    }
    // No fourth image shows that exactly three pages were printed.
    EXPECT_FALSE(QFile::exists(dir.filePath(str("page-4.png"))));
}

TEST_F(TemplateViewTest, LetterPagePreRenderedAt300DPITaggedWithTheDisplayProfile) {
    addSizedPhotos(1, {50, 100}, Qt::red);
    // Letter is 612 x 792 points; at 300 dpi that is 612 * 300 / 72 = 2550 by 792 * 300 / 72 =
    // 3300 pixels, as checked below.
    const TemplateMapperRef mapper = makeMapper(pageTemplate("letter.vyxTemplate", 1, {612, 792}));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    view.setTemplate(mapper->masterTemplate());
    view.setImageSource(mapper.get());
    view.setFrame({0, 0, 612, 792});
    view.setPreRender(true);
    view.setRenderDPI(300);
    // Called for its effect: laying out page 1 while pre-rendering is on produces the capture
    // image read next.
    view.rectForPage(1);
    ASSERT_TRUE(view.captureImage());
    EXPECT_EQ(view.captureImage()->pixels().size(), QSize(2550, 3300));
    EXPECT_FALSE(view.captureImage()->iccProfile().isEmpty());
    EXPECT_EQ(view.renderer().renderDPI(), 300);
    // The photo at (10, 10) points from the top lands at 300 / 72 the scale.
    const QColor inCell = view.captureImage()->pixels().pixelColor(35 * 300 / 72, 60 * 300 / 72);
    EXPECT_TRUE(reddishPixel(inCell)) << inCell.name().toStdString();
    // The next draw shows it once and lets it go.
    const QImage drawn = view.grab().toImage();
    EXPECT_FALSE(view.captureImage());
    EXPECT_TRUE(reddishPixel(drawn.pixelColor(35, 60)))
        << drawn.pixelColor(35, 60).name().toStdString();
}

TEST_F(TemplateViewTest, PanOfTenUnitsMovesTheOffsetByTwenty) {
    // Twice as wide (and high) in pixels as the cell in points.
    addSizedPhotos(1, {100, 200});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("pan.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    const Point before = mapper->offsetForCell(0);
    dragAlong(view, {30, 50}, {{35, 50}, {40, 50}});
    const Point after = mapper->offsetForCell(0);
    EXPECT_FLOAT_EQ(after.x - before.x, 20);
    EXPECT_FLOAT_EQ(after.y - before.y, 0);
    // The press in the cell also selects it, and the default interaction mode is pan.
    EXPECT_TRUE(mapper->selectionStateForCell(0));
    EXPECT_EQ(view.interactionMode(), TemplateView::InteractionModePan);
}

TEST_F(TemplateViewTest, ZoomOnlyOnVerticalMovesAroundTheCropsCentre) {
    addSizedPhotos(1, {100, 200});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("zoom.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    view.setInteractionMode(TemplateView::InteractionModeZoom);
    const Rect before = mapper->cropRectForCell(0);
    // Horizontal moves in zoom mode, right then left, must leave the crop untouched.
    dragAlong(view, {30, 50}, {{40, 50}, {20, 50}});
    EXPECT_EQ(mapper->cropRectForCell(0), before);
    EXPECT_EQ(view.interactionMode(), TemplateView::InteractionModeZoom);

    // A 5-point drag downward is the only vertical move, so it alone sets the zoom.
    dragAlong(view, {30, 50}, {{30, 55}});
    const Rect natural = mapper->naturalImageBoundsForCell(0);
    const Rect crop = mapper->cropRectForCell(0);
    ASSERT_NE(crop, Rect());
    EXPECT_NE(crop.size, natural.size);
    EXPECT_NEAR(crop.midX(), natural.midX(), 0.01);
    EXPECT_NEAR(crop.midY(), natural.midY(), 0.01);
    // The crop keeps the photo's centre and aspect ratio; only its size changes.
    EXPECT_NEAR(crop.width() / crop.height(), natural.width() / natural.height(), 0.001);
    // 5 units at scale 1, 200 pixels over 100 points: 10 at top and bottom.
    EXPECT_NEAR(std::abs(crop.height() - natural.height()), 20, 0.01);
}

TEST_F(TemplateViewTest, PhotoInSeveralCellsRedrawnInAllWhilePanned) {
    // Two photos, 100 x 200 pixels, for three cells: photo 0 goes into cells 0 and 2, photo 1 into
    // cell 1.
    addSizedPhotos(2, {100, 200});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("book.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    mapper->setEntryIndexOnPage(0, 0, 0);
    mapper->setEntryIndexOnPage(0, 1, 1);
    mapper->setEntryIndexOnPage(0, 2, 0);
    drainEvents();
    // Checked after the drain, as the placement may take effect through notices.
    ASSERT_EQ(mapper->sourceIndexForCell(2), 0);
    RecordingView view;
    showView(view, mapper);
    view.marked.clear();
    dragAlong(view, {30, 50}, {{36, 50}});
    // Each cell of the photo over its outline grown by 2 points; not the other.
    EXPECT_TRUE(view.marked.contains(Rect{8.5f, 8.5f, 54, 104}));
    EXPECT_TRUE(view.marked.contains(Rect{128.5f, 8.5f, 54, 104}));
    EXPECT_FALSE(view.marked.contains(Rect{68.5f, 8.5f, 54, 104}));
}

// One photo is already in the catalog but, in book mode, placed in no cell.
TEST_F(TemplateViewTest, DroppedFilesAddedThenPlacedFromTheCellDroppedOn) {
    addSizedPhotos(1, {50, 100});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("book3.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    TemplateView view;
    showView(view, mapper);
    QMimeData data;
    ASSERT_NO_FATAL_FAILURE(dragFiles(data, {str("drop0.png"), str("drop1.png")}));
    // (95, 60) is the centre of cell 1, which spans x 70 to 120.
    dropOn(view, data, {95, 60});
    drainEvents();
    // The two dropped files become catalog entries 1 and 2 and fill cells 1 and 2, from the cell
    // dropped on onwards; cell 0 stays empty (-1).
    ASSERT_EQ(catalog().fileCount(), 3);
    EXPECT_EQ(mapper->sourceIndexForCell(0), -1);
    EXPECT_EQ(mapper->sourceIndexForCell(1), 1);
    EXPECT_EQ(mapper->sourceIndexForCell(2), 2);
    // After the drop the drag state is cleared: no drag in progress and no target cell.
    EXPECT_FALSE(view.inDragOperation());
    EXPECT_EQ(view.lastDropIdx(), -1);
}

TEST_F(TemplateViewTest, DropOutsideTheCellsAddsNothing) {
    const TemplateMapperRef mapper = makeMapper(pageTemplate("book1.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    TemplateView view;
    showView(view, mapper);
    QMimeData data;
    ASSERT_NO_FATAL_FAILURE(dragFiles(data, {str("outside.png")}));
    // (230, 150) lies right of the last cell, which ends at x = 180, and below all cells, which
    // end at y = 110.
    dropOn(view, data, {230, 150});
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 0);
    EXPECT_EQ(mapper->sourceIndexForCell(0), -1);
}

// Only the drag-enter decision is checked; acceptance shows as a drop action other than
// IgnoreAction. The uppercase JPG case shows the extension is matched without regard to case.
TEST_F(TemplateViewTest, URLDragsOnlyOfReadableImageTypes) {
    const TemplateMapperRef mapper = makeMapper(pageTemplate("url.vyxTemplate", 1));
    TemplateView view;
    showView(view, mapper);
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {{"http://127.0.0.1/photo.png", true},
                 {"http://127.0.0.1/photo.JPG", true},
                 {"http://127.0.0.1/page.html", false},
                 {"http://127.0.0.1/noextension", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QMimeData data;
        data.setUrls({QUrl(str(c.url))});
        QDragEnterEvent enter(QPoint(30, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.dropAction() != Qt::IgnoreAction, c.accepted);
        // Leaving after each case resets the view's drag state before the next URL.
        QDragLeaveEvent leave;
        QApplication::sendEvent(&view, &leave);
    }
}

TEST_F(TemplateViewTest, EntryMenuOnlyOnACellWithAPhoto) {
    // Photos 0 and 1 go into cells 0 and 1; cell 2 stays empty, and cell 0 starts out selected.
    addSizedPhotos(2, {50, 100});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("menu.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    mapper->setEntryIndexOnPage(0, 0, 0);
    mapper->setEntryIndexOnPage(0, 1, 1);
    mapper->setSelectionStateForCell(true, 0);
    drainEvents();
    TemplateView view;
    showView(view, mapper);
    // (155, 60) is the centre of the empty cell 2 and (230, 150) is outside every cell; neither
    // gets a menu.
    EXPECT_EQ(view.menuForPoint({155, 60}), nullptr);
    EXPECT_EQ(view.menuForPoint({230, 150}), nullptr);

    QMenu* menu = view.menuForPoint({95, 60});
    ASSERT_NE(menu, nullptr);
    // Asking for the menu over cell 1 selects that cell and deselects cell 0.
    EXPECT_TRUE(mapper->selectionStateForCell(1));
    EXPECT_FALSE(mapper->selectionStateForCell(0));
    QList<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items << action;
    ASSERT_EQ(items.size(), 17);
    // 17 items plus 5 separators.
    EXPECT_EQ(menu->actions().size(), 17 + 5);
    // Only the data values of the first and last items are checked, fixing the item order at both
    // ends.
    EXPECT_EQ(items[0]->data().toInt(), 303);
    EXPECT_EQ(items[16]->data().toInt(), 2014);
    // The first 13 items are enabled and the last 4 disabled here; the next case shows all 17
    // enabled once the window holds the catalog scroll view.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(items[i]->isEnabled(), i < 13) << i;
    // Built once.
    EXPECT_EQ(view.menuForPoint({35, 60}), menu);
}

TEST_F(TemplateViewTest, CatalogItemsGoToTheWindowsScrollView) {
    addSizedPhotos(1, {50, 100});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("menu2.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    QWidget window;
    // A sibling widget given the catalog scroll view's name; both it and the view are owned by
    // `window` and deleted with it.
    auto* scroll = new QWidget(&window);
    scroll->setObjectName(str(kFileCatalogScrollViewName));
    auto* view = new TemplateView(&window);
    showView(*view, mapper);
    QMenu* menu = view->menuForPoint({35, 60});
    ASSERT_NE(menu, nullptr);
    int enabled = 0;
    for (QAction* action : menu->actions())
        enabled += !action->isSeparator() && action->isEnabled();
    EXPECT_EQ(enabled, 17);
}

TEST_F(TemplateViewTest, PageChangeNoticeOfItsMapperRedrawsThePage) {
    // Two photos with one cell give two pages; their hues 0 and 40 make the cell centre's color
    // differ between them.
    addSizedPhotos(2, {50, 100});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("notice.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    const QColor first = view.grab().toImage().pixelColor(35, 60);
    // Only the mapper's page changes here; the view must repaint from the mapper's notice,
    // delivered by the drain.
    ASSERT_TRUE(mapper->setCurrentPageNum(1));
    drainEvents();
    const QColor second = view.grab().toImage().pixelColor(35, 60);
    EXPECT_NE(first, second);
}

// The single cell spans x 10 to 60, so its centre is at 35 and its mirror at 240 - 35 = 205, where
// the plain page has no photo.
TEST_F(TemplateViewTest, MirroredPageDrawnRightToLeft) {
    addSizedPhotos(1, {50, 100}, Qt::red);
    const TemplateMapperRef mapper = makeMapper(pageTemplate("mirror.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    const QImage plain = view.grab().toImage();
    view.setDrawMirrored(true);
    const QImage mirrored = view.grab().toImage();
    EXPECT_TRUE(reddishPixel(plain.pixelColor(35, 60)));
    EXPECT_FALSE(reddishPixel(plain.pixelColor(240 - 35, 60)));
    EXPECT_TRUE(reddishPixel(mirrored.pixelColor(240 - 35, 60)));
    EXPECT_FALSE(reddishPixel(mirrored.pixelColor(35, 60)));
}

TEST_F(TemplateViewTest, TesterShowsTheBareTemplatePageSizedAndFreesItselfOnClose) {
    // A 300 x 200 page with two cells; the tester's window is expected to take the page's size.
    const TemplateHandleRef handle = pageTemplate("tester.vyxTemplate", 2, {300, 200});
    QPointer<TemplateTester> tester = TemplateTester::testTemplate(handle);
    ASSERT_TRUE(tester);
    EXPECT_TRUE(tester->isVisible());
    EXPECT_EQ(tester->size(), QSize(300, 200));
    EXPECT_EQ(tester->templateView()->renderer().templateHandle(), handle);
    // The tester shows the bare template, so its view has no image source.
    EXPECT_EQ(tester->templateView()->imageSource(), nullptr);
    tester->close();
    drainEvents();
    // Deferred deletions are flushed so that a tester that deletes itself on close is gone, and
    // the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tester);
}

// The cursor follows what lies under the resting pointer as it changes: the
// interaction mode, the pointer's moves, the window's activation.
TEST_F(TemplateViewTest, CursorFollowsTheModeAndThePointerOverAPhoto) {
    // One photo in sequential mode with two cells: cell 0 at x 10 to 60 has the photo, cell 1 at
    // 70 to 120 stays empty.
    addSizedPhotos(1, {50, 100});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("cursor.vyxTemplate", 2));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    view.activateWindow();
    // Cursor changes are checked only for an active window, so activation must complete first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.mouseEnteredView();
    EXPECT_TRUE(view.cursorFollowed());
    QCursor::setPos(view.mapToGlobal(QPoint(35, 60)));
    const struct {
        int32_t mode;
        Qt::CursorShape shape;
    } cases[] = {{TemplateView::InteractionModePan, Qt::OpenHandCursor},
                 {TemplateView::InteractionModeZoom, Qt::SizeVerCursor},
                 {TemplateView::InteractionModeMove, Qt::SizeAllCursor}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        view.setInteractionMode(c.mode);
        // The cursor is updated asynchronously, so the shape is polled until it matches or the
        // wait runs out.
        ASSERT_EQ_EVENTUALLY(view.cursor().shape(), c.shape);
    }
    // Over the empty second cell: the arrow again.
    QCursor::setPos(view.mapToGlobal(QPoint(95, 60)));
    ASSERT_EQ_EVENTUALLY(view.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(view.grabCursorShown() || view.zoomCursorShown() || view.reposCursorShown());
    // Back over the photo the hand shows only while the window is active.
    view.setInteractionMode(TemplateView::InteractionModePan);
    // Beside the view, so that the pointer stays over the view.
    QWidget other;
    // Placed one view width plus 20 to the right, so the real pointer stays over the view while
    // another window becomes active.
    other.setGeometry(view.frameGeometry().translated(view.frameGeometry().width() + 20, 0));
    other.show();
    QApplication::setActiveWindow(&other);
    QCursor::setPos(view.mapToGlobal(QPoint(35, 60)));
    drainEvents();
    // With the view's window inactive the arrow shows even over the photo in pan mode.
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    QApplication::setActiveWindow(&view);
    ASSERT_EQ_EVENTUALLY(view.cursor().shape(), Qt::OpenHandCursor);
    // Leaving the view ends cursor following and restores the arrow.
    view.mouseExitedView();
    EXPECT_FALSE(view.cursorFollowed());
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TemplateViewTest, CursorRefreshedWhileDraggingOnlyAfterFourteenTicks) {
    addSizedPhotos(1, {100, 200});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("ticks.vyxTemplate", 1));
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    showView(view, mapper);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Exiting then entering restarts cursor following from a known state.
    view.mouseExitedView();
    view.mouseEnteredView();
    QCursor::setPos(view.mapToGlobal(QPoint(35, 60)));
    // The press below happens at tick 100; the advances are measured from it.
    ManualTickClock clock(100);
    sendMouse(view, QEvent::MouseButtonPress, {30, 50}, Qt::LeftButton);
    // After 14 ticks the grab cursor is not yet shown; one more tick, 15 in all, and the next move
    // shows it.
    clock.advance(14);
    sendMouse(view, QEvent::MouseMove, {31, 50}, Qt::LeftButton);
    EXPECT_FALSE(view.grabCursorShown());
    clock.advance(1);
    sendMouse(view, QEvent::MouseMove, {32, 50}, Qt::LeftButton);
    EXPECT_TRUE(view.grabCursorShown());
    sendMouse(view, QEvent::MouseButtonRelease, {32, 50}, Qt::NoButton);
}

TEST_F(TemplateViewTest, PanInARotatedCellTurnsTheMoveAndRoundsIt) {
    const TemplateMapperRef mapper = turnedCellLayout("turned.vyxTemplate");
    // The mapper reads the turned cell's rotation from the template as 90.
    ASSERT_EQ(mapper->masterTemplate()->photoCellRotation(0, 0), 90);
    TemplateView view;
    showView(view, mapper);
    const Point before = mapper->offsetForCell(0);
    // (95, 60) is the centre of the turned cell; the drag moves 10 points along x.
    dragAlong(view, {95, 60}, {{105, 60}});
    const Point after = mapper->offsetForCell(0);
    // A move along x turns into one along y, exactly.
    EXPECT_EQ(after.x, before.x);
    // 10 points at two pixels per point make 20 pixels along y; the sign depends on the turn's
    // direction, so only the size is checked.
    EXPECT_FLOAT_EQ(std::abs(after.y - before.y), 20);
}

TEST_F(TemplateViewTest, ADragReadsTheTemplateOnlyAtThePress) {
    const TemplateMapperRef mapper = turnedCellLayout("read-once.vyxTemplate");
    TemplateView view;
    showView(view, mapper);
    const Point before = mapper->offsetForCell(0);
    sendMouse(view, QEvent::MouseButtonPress, {95, 60}, Qt::LeftButton);
    // The moves go on with what the press read: with the file gone they still
    // pan, turned by the cell's rotation.
    ASSERT_TRUE(QFile::remove(mapper->masterTemplate()->path()));
    sendMouse(view, QEvent::MouseMove, {100, 60}, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, {105, 60}, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, {105, 60}, Qt::NoButton);
    const Point after = mapper->offsetForCell(0);
    EXPECT_EQ(after.x, before.x);
    EXPECT_FLOAT_EQ(std::abs(after.y - before.y), 20);
}

TEST_F(TemplateViewTest, PageWithoutAreaDrawsNothingAndPreRendersNothing) {
    addSizedPhotos(1, {50, 100}, Qt::red);
    // A hand-written template whose page is 0 x 0 with one photo object, so the page rectangle is
    // empty.
    const QVariantMap root{
        {str("name"), str("flat")},
        {str("pageDesc"),
         QVariantMap{{str("dpi"), 72.0}, {str("width"), 0.0}, {str("height"), 0.0}}},
        {str("objects"),
         QVariantList{
             QVariantMap{{str("kind"), str("photo")},
                         {str("origin"), QVariantMap{{str("x"), 0.1}, {str("y"), 0.1}}},
                         {str("size"), QVariantMap{{str("width"), 1.0}, {str("height"), 1.0}}}}}}};
    const QString path = dir.filePath(str("flat.template"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::toXml(root));
    file.close();
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->pageRect().isEmpty());
    const TemplateMapperRef mapper = makeMapper(handle);
    mapper->setLayoutMode(LayoutModeSequential);
    TemplateView view;
    view.setTemplate(handle);
    view.setImageSource(mapper.get());
    view.setFrame({0, 0, 100, 100});
    view.setPreRender(true);
    view.setRenderDPI(300);
    // With no page area the page rectangle falls back to the view's bounds and nothing is
    // pre-rendered.
    EXPECT_EQ(view.rectForPage(1), view.bounds());
    EXPECT_FALSE(view.captureImage());
    const QImage drawn = view.grab().toImage();
    // Inset by 2 pixels within the 100 x 100 frame; no red there means the photo was not drawn.
    EXPECT_EQ(countPixels(drawn, QRect(2, 2, 96, 96), reddishPixel), 0);
}

TEST_F(TemplateViewTest, VisibleChangeOfAPhotoRedrawsOnlyItsCells) {
    addSizedPhotos(2, {100, 200});
    const TemplateMapperRef mapper = makeMapper(pageTemplate("changed.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    mapper->setEntryIndexOnPage(0, 0, 0);
    mapper->setEntryIndexOnPage(0, 1, 1);
    mapper->setEntryIndexOnPage(0, 2, 0);
    drainEvents();
    RecordingView view;
    showView(view, mapper);
    view.marked.clear();
    // Turning photo 0 a quarter is a visible change, so cells 0 and 2, which show it, are marked;
    // cell 1 is not.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90);
    drainEvents();
    EXPECT_TRUE(view.marked.contains(Rect{8.5f, 8.5f, 54, 104}));
    EXPECT_TRUE(view.marked.contains(Rect{128.5f, 8.5f, 54, 104}));
    EXPECT_FALSE(view.marked.contains(Rect{68.5f, 8.5f, 54, 104}));

    // Ignored while a press is tracked: the view redraws those cells itself.
    sendMouse(view, QEvent::MouseButtonPress, {95, 60}, Qt::LeftButton);
    view.marked.clear();
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 180);
    drainEvents();
    EXPECT_FALSE(view.marked.contains(Rect{8.5f, 8.5f, 54, 104}));
    // Released so the press doesn't stay tracked when the view is destroyed.
    sendMouse(view, QEvent::MouseButtonRelease, {95, 60}, Qt::NoButton);
}

TEST_F(TemplateViewTest, DropTargetCellHighlightedInBookMode) {
    addSizedPhotos(1, {50, 100}, Qt::white);
    const TemplateMapperRef mapper = makeMapper(pageTemplate("target.vyxTemplate", 3));
    mapper->setLayoutMode(LayoutModeBook);
    TemplateView view;
    showView(view, mapper);
    QMimeData data;
    ASSERT_NO_FATAL_FAILURE(dragFiles(data, {str("target.png")}));
    // Entering over the centre of cell 1 starts a drag operation; the move picks cell 1 as the
    // drop target.
    QDragEnterEvent enter(QPoint(95, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(view.inDragOperation());
    QDragMoveEvent move(QPoint(95, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.lastDropIdx(), 1);
    const QImage pixels = view.grab().toImage();
    // Magenta around cell 1 (grown by 5) but none around cell 0 shows only the target cell is
    // outlined.
    EXPECT_GT(countPixels(pixels, QRect(65, 5, 60, 110), highlightPixel), 100);
    EXPECT_EQ(countPixels(pixels, QRect(5, 5, 58, 110), highlightPixel), 0);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    // Leaving clears the target and the drag state; nothing is added to the catalog without a
    // drop.
    EXPECT_EQ(view.lastDropIdx(), -1);
    EXPECT_FALSE(view.inDragOperation());
    EXPECT_EQ(catalog().fileCount(), 1);
}
