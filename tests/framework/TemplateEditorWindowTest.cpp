/*
 * Drives the template editor window through its fixture's controller, canvas and window: zoom by
 * menu, by marquee and around a tool's point, the window's size limits as page and toolbar change,
 * rulers, title, focus, toolbar items and their enabling, commands, appearance changes, closing,
 * where further windows open, and printing to a PDF whose first page is rasterised and sampled.
 * Zoom changes the canvas's pixel size while its bounds stay in page coordinates, so visible
 * rectangles are compared in page points. Several steps reach the editor only through the event
 * loop, so tests run pending events before checking their effect.
 */
#include "EditorFixture.h"
#include "framework/model/TMRectangleObject.h"
#include "platform/documents/DocumentController.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/RulerView.h"
#include "support/ImageReadBack.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QImage>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class TemplateEditorWindowTest : public ::testing::Test, public EditorFixture {
protected:
    // Part of the page the scroll view shows, in page coordinates; at 100 % in a window at its
    // largest it equals the canvas bounds.
    Rect visible() const { return controller->scrollView()->documentVisibleRect(); }
};

} // namespace

// Checks the static zoom arithmetic alone, with no window or canvas involved.
TEST(TemplateEditorZoom, StepsInAndOut) {
    using C = TemplateEditorController;
    struct Case {
        float zoom;
        float factor; // 0: zoom out
        float expected;
    };
    // Each row is a starting zoom, a marquee factor and the result. Zooming in does not simply
    // multiply: 4 by 1.4 gives 6 rather than 5.6, 2 by 1.5 stays 2, 1 by 5 gives 4 and 0.5 by 1.5
    // gives 0.75, and nothing goes above 16. Zooming out halves the powers of two but takes 3 to
    // 2, 1.5 to 1 and 5.6 to 4.
    const Case cases[] = {
        {1, 2, 2},
        {2, 2, 4},
        {8, 2, 16},
        {0.25f, 2, 0.5f},
        {0.5f, 2, 1},
        {4, 1.4f, 6},
        {4, 1.1f, 4},
        {2, 1.5f, 2},
        {1, 2.5f, 2},
        {1, 5, 4},
        {1, 7, 4},
        {1, 0.5f, 0.5f},
        {0.5f, 1.5f, 0.75f},
        // A marquee no upper clamp would take to 800.
        {8, 100, 16},
        {1, 800, 16},
        {1, 0, 0.5f},
        {0.5f, 0, 0.25f},
        {3, 0, 2},
        {1.5f, 0, 1},
        {6, 0, 3},
        {16, 0, 8},
        {5.6f, 0, 4},
    };
    for (const Case& k : cases) {
        // Both are called through the class, so the rows need no controller; the streamed values
        // name the failing row.
        const float result = k.factor == 0 ? C::zoomedOut(k.zoom) : C::zoomedIn(k.zoom, k.factor);
        EXPECT_FLOAT_EQ(result, k.expected) << k.zoom << " by " << k.factor;
    }
}

// The fixture's page is 360 by 288 points and opens at 100 %. Two steps out reach 0.25, the floor,
// where a third only beeps; two steps in return to 1, doubling then reaches 16, the ceiling, where
// one more step again only beeps. At each level the canvas's pixel size is the page's times the
// factor, e.g. 288 × 16 = 4608 pixels high, while its bounds stay the page.
TEST_F(TemplateEditorWindowTest, MenuZoomGoesByPowersOfTwoAndBeepsAtTheEnds) {
    const Rect page = document.pageDesc()->frame();
    ASSERT_EQ(page, (Rect{0, 0, 360, 288}));
    EXPECT_EQ(controller->zoomFactor(), 1.0f);
    // Counted from here, so beeps of earlier tests do not matter; each end must add exactly one.
    int beeps = ModalAlert::beepCount();
    for (float expected : {0.5f, 0.25f}) {
        controller->zoomOut();
        EXPECT_EQ(controller->zoomFactor(), expected);
        EXPECT_EQ(canvas->width(), std::lround(360 * expected));
        EXPECT_EQ(canvas->bounds(), page); // page coordinates stay
    }
    controller->zoomOut();
    EXPECT_EQ(controller->zoomFactor(), 0.25f);
    EXPECT_EQ(ModalAlert::beepCount(), ++beeps);
    controller->zoomIn();
    controller->zoomIn();
    for (float expected : {2.0f, 4.0f, 8.0f, 16.0f}) {
        controller->zoomIn();
        EXPECT_EQ(controller->zoomFactor(), expected);
        EXPECT_EQ(canvas->height(), std::lround(288 * expected));
        EXPECT_EQ(canvas->bounds(), page);
    }
    controller->zoomIn();
    EXPECT_EQ(controller->zoomFactor(), 16.0f);
    EXPECT_EQ(ModalAlert::beepCount(), ++beeps);
}

// Marquee zooms follow the same arithmetic as the table's rows: a marquee 1/1.4 of the visible
// rect at 4 gives 6, one 1/1.1 of it leaves 4, and one a hundredth of it at 8 is held at 16,
// making the canvas 360 × 16 = 5760 pixels wide. The menu steps in between go 6 → 3 → 2 → 4, the
// values zoomedOut and zoomedIn give for those starting points.
TEST_F(TemplateEditorWindowTest, AMarqueeSetsTheFactor) {
    controller->zoomIn();
    controller->zoomIn();
    ASSERT_EQ(controller->zoomFactor(), 4.0f);
    const Rect v = visible();
    canvas->setRubberbandRect({v.minX(), v.minY(), v.width() / 1.4f, v.height() / 1.4f});
    controller->zoomIn(canvas);
    EXPECT_EQ(controller->zoomFactor(), 6.0f);
    // A menu item's zoom ignores the canvas's marquee.
    controller->zoomOut();
    EXPECT_EQ(controller->zoomFactor(), 3.0f);
    controller->zoomOut();
    EXPECT_EQ(controller->zoomFactor(), 2.0f);
    controller->zoomIn();
    ASSERT_EQ(controller->zoomFactor(), 4.0f);
    const Rect w = visible();
    canvas->setRubberbandRect({0, 0, w.width() / 1.1f, w.height() / 1.1f});
    controller->zoomIn(canvas);
    EXPECT_EQ(controller->zoomFactor(), 4.0f);
    controller->zoomIn();
    ASSERT_EQ(controller->zoomFactor(), 8.0f);
    const Rect x = visible();
    canvas->setRubberbandRect({0, 0, x.width() / 100, x.height() / 100});
    controller->zoomIn(canvas);
    EXPECT_EQ(controller->zoomFactor(), 16.0f);
    EXPECT_EQ(canvas->width(), 360 * 16);
}

TEST_F(TemplateEditorWindowTest, ZoomingInCentresOnTheToolsPointClampedPerAxis) {
    struct Case {
        Point center;
        const char* what;
    };
    const Case cases[] = {
        {{200, 150}, "inside"},
        {{350, 280}, "past the far edges"},
        {{10, 10}, "before the near edges"},
        {{10, 280}, "near x, far y"},
    };
    for (const Case& k : cases) {
        // Each case starts again from 100 %, so every zoom is the same step to 200 %.
        while (controller->zoomFactor() > 1)
            controller->zoomOut();
        // With no marquee the zoom is a plain step to 2 around the centre point set next.
        canvas->setRubberbandRect({});
        canvas->setZoomCenterPoint(k.center);
        controller->zoomIn(canvas);
        ASSERT_EQ(controller->zoomFactor(), 2.0f);
        const Rect v = visible();
        const Rect b = canvas->bounds();
        // The view must be smaller than the page on both axes, or the clamp below would have no
        // room and the check would prove nothing.
        ASSERT_LT(v.width(), b.width()) << k.what;
        ASSERT_LT(v.height(), b.height()) << k.what;
        // Expected origin: centre minus half the view, kept between 0 and page minus view on each
        // axis on its own. For (350, 280) both axes hit the upper bound, for (10, 10) both hit 0,
        // and for (10, 280) x hits 0 while y hits its upper bound.
        const float x = std::clamp(k.center.x - v.width() / 2, 0.0f, b.width() - v.width());
        const float y = std::clamp(k.center.y - v.height() / 2, 0.0f, b.height() - v.height());
        // The scroll point is a whole pixel: half a page point at 200 %.
        EXPECT_NEAR(v.minX(), x, 0.5f) << k.what;
        EXPECT_NEAR(v.minY(), y, 0.5f) << k.what;
    }
}

// From 800 % scrolled to (300, 250), one step out to 400 % keeps the old centre only as far as the
// page allows; near the far corner the centred view would pass 360 or 288, so the expected origin
// is clamped into the page.
TEST_F(TemplateEditorWindowTest, ZoomingOutKeepsTheCentreWithinThePage) {
    controller->zoomIn();
    controller->zoomIn();
    controller->zoomIn();
    ASSERT_EQ(controller->zoomFactor(), 8.0f);
    controller->scrollView()->contentView()->scrollToPoint({300, 250});
    const Point centre = visible().center();
    controller->zoomOut();
    const Rect v = visible();
    // Twice the area around the same centre, brought back inside the page.
    const float x = std::clamp(centre.x - v.width() / 2, 0.0f, 360 - v.width());
    const float y = std::clamp(centre.y - v.height() / 2, 0.0f, 288 - v.height());
    EXPECT_NEAR(v.minX(), x, 0.5f);
    EXPECT_NEAR(v.minY(), y, 0.5f);
}

// The window's largest size follows the zoom: taller at 200 % than at 100 %. A page of 4 by 3
// gives a 288 by 216 point frame, resets the zoom to 1 and lowers the maximum height by 288 − 216
// = 72 from its value at 100 %; the window itself must fit the new maximum.
TEST_F(TemplateEditorWindowTest, APageSizeChangeResetsZoomAndFrameAndTheMaximumFollows) {
    controller->zoomIn();
    ASSERT_EQ(controller->zoomFactor(), 2.0f);
    const QSize maximumAtTwo = window()->maximumSize();
    controller->zoomOut();
    const QSize maximumAtOne = window()->maximumSize();
    EXPECT_LT(maximumAtOne.height(), maximumAtTwo.height());
    controller->zoomIn();

    document.pageDesc()->setPageSize({4, 3});
    // The page change reaches the editor through the event loop, so events are run before
    // checking.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->zoomFactor(), 1.0f);
    EXPECT_EQ(canvas->frame().size, (Size{288, 216}));
    EXPECT_EQ(canvas->bounds(), (Rect{0, 0, 288, 216}));
    // The window reaches the page and no further: 72 points fewer each way.
    EXPECT_EQ(window()->maximumSize().height(), maximumAtOne.height() - 72);
    EXPECT_LE(window()->height(), window()->maximumSize().height());
}

// A 40 by 4 page is 2880 points wide at 100 %; the window's maximum width is capped at the primary
// screen's available width instead of the page's.
TEST_F(TemplateEditorWindowTest, TheWidestWindowIsTheScreensWidth) {
    document.pageDesc()->setPageSize({40, 4});
    QCoreApplication::processEvents();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_EQ(window()->maximumSize().width(), screen);
}

// Rulers start in inches and switch with the page's display unit once events run. span is how many
// ruler coordinates 72 page points cover: 72 at 100 % and 144 at 200 %, on the horizontal and the
// vertical ruler alike.
TEST_F(TemplateEditorWindowTest, RulersMeasureInThePagesUnitAndFollowTheZoom) {
    RulerView* top = controller->scrollView()->horizontalRulerView();
    RulerView* left = controller->scrollView()->verticalRulerView();
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(top->reservedThicknessForMarkers(), 13.0f);
    EXPECT_EQ(top->clientView(), canvas);
    EXPECT_EQ(top->measurementUnits(), str("Inches"));

    document.pageDesc()->setDisplayUnit(str("Centimeters"));
    QCoreApplication::processEvents();
    EXPECT_EQ(top->measurementUnits(), str("Centimeters"));
    EXPECT_EQ(left->measurementUnits(), str("Centimeters"));

    const auto span = [](RulerView* ruler) {
        return ruler->rulerCoordinateForLocation(72) - ruler->rulerCoordinateForLocation(0);
    };
    EXPECT_DOUBLE_EQ(span(top), 72);
    controller->zoomIn();
    EXPECT_DOUBLE_EQ(span(top), 144);
    EXPECT_DOUBLE_EQ(span(left), 144); // down the flipped page
}

// Only the last extension goes, so a.b.vyxTemplate keeps a.b, and a name without one is kept whole
// before the dash and the kind.
TEST_F(TemplateEditorWindowTest, TitleIsTheNameWithoutExtensionAndWhatItIs) {
    EXPECT_EQ(controller->windowTitleForDocumentDisplayName(str("Card.vyxTemplate")),
              QStringLiteral(u"Card – Template"));
    EXPECT_EQ(controller->windowTitleForDocumentDisplayName(str("a.b.vyxTemplate")),
              QStringLiteral(u"a.b – Template"));
    EXPECT_EQ(controller->windowTitleForDocumentDisplayName(str("Untitled")),
              QStringLiteral(u"Untitled – Template"));
}

// At 100 % in a window at its largest the whole 360 by 288 page is in view, no more and no less.
TEST_F(TemplateEditorWindowTest, AShownWindowIsZoomedToShowTheWholePage) {
    // The clip view shows the page exactly at 100 %.
    EXPECT_EQ(controller->scrollView()->contentSize(), (Size{360, 288}));
    EXPECT_EQ(window()->size(), window()->maximumSize());
    EXPECT_EQ(visible(), canvas->bounds());
}

// Focus moves to the canvas only when the editor's window becomes key again, not while another
// window is key.
TEST_F(TemplateEditorWindowTest, BecomingKeyGivesTheCanvasTheKeyboard) {
    QMainWindow other;
    makeKey(&other);
    ASSERT_NE(QApplication::focusWidget(), canvas);
    makeKey(window());
    EXPECT_EQ(QApplication::focusWidget(), canvas);
}

// The default bar holds ten entries, its two separators included, and 21 identifiers are allowed,
// print first. The table's seventeen identifiers are put on the bar before each is looked up and
// checked for tag, icon, tool tip and, where a label is given, its text.
TEST_F(TemplateEditorWindowTest, TheToolbarItemsAndTheirRules) {
    Toolbar* bar = controller->toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->identifier(), str("com.varnsoft.vyxtm.editortoolbar"));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(bar->sizeMode(), int(Toolbar::SizeModeSmall));
    EXPECT_TRUE(bar->autosavesConfiguration());
    EXPECT_EQ(
        bar->itemIdentifiers(),
        QStringList({str("editortoolbar.importgraphic"), str(kToolbarSeparatorItemIdentifier),
                     str("editortoolbar.alignleftedges"), str("editortoolbar.alignrightedges"),
                     str("editortoolbar.aligntopedges"), str("editortoolbar.alignbottomedges"),
                     str("editortoolbar.alignverticalcenters"),
                     str("editortoolbar.alignhorizcenters"), str(kToolbarSeparatorItemIdentifier),
                     str("editortoolbar.scalebypercent")}));
    const QStringList allowed = controller->toolbarAllowedItemIdentifiers(*bar);
    EXPECT_EQ(allowed.size(), 21);
    EXPECT_EQ(allowed.first(), str(kToolbarPrintItemIdentifier));

    // Every item of the table, with its texts, tag and image.
    struct Row {
        const char* name;
        int tag;
        // nullptr skips the text check for that row.
        const char* label;
    };
    const Row rows[] = {{"save", 0, "Save"},
                        {"saveas", 0, "Save As"},
                        {"pagesetup", 0, "Page Setup"},
                        {"bringtofront", 1401, "Bring to Front"},
                        {"moveforward", 1402, nullptr},
                        {"movebackward", 1403, nullptr},
                        {"sendtoback", 1404, nullptr},
                        {"scalebypercent", 1405, "Scale"},
                        {"alignleftedges", 1411, nullptr},
                        {"alignrightedges", 1412, nullptr},
                        {"aligntopedges", 1413, nullptr},
                        {"alignbottomedges", 1414, nullptr},
                        {"alignhorizcenters", 1415, nullptr},
                        {"alignverticalcenters", 1416, nullptr},
                        {"centeredvertical", 1417, nullptr},
                        {"centeredhorizontal", 1418, nullptr},
                        {"importgraphic", 208, "Import"}};
    QStringList identifiers;
    for (const Row& row : rows)
        identifiers << str("editortoolbar.") + str(row.name);
    bar->setItemIdentifiers(identifiers);
    for (const Row& row : rows) {
        QAction* item =
            controller->findToolbarItemWithIdentifier(str("editortoolbar.") + str(row.name));
        ASSERT_NE(item, nullptr) << row.name;
        EXPECT_EQ(Commands::itemTag(item), row.tag) << row.name;
        EXPECT_FALSE(item->icon().isNull()) << row.name;
        EXPECT_FALSE(item->toolTip().isEmpty()) << row.name;
        if (row.label) {
            EXPECT_EQ(item->text(), str(row.label));
        }
    }
    // An identifier the controller does not know yields no item.
    EXPECT_EQ(controller->toolbarItemForItemIdentifier(*bar, str("editortoolbar.nothing")),
              nullptr);

    QAction* save = controller->findToolbarItemWithIdentifier(str("editortoolbar.save"));
    QAction* front = controller->findToolbarItemWithIdentifier(str("editortoolbar.bringtofront"));
    // The rectangle starts unselected, which the first arranging check relies on.
    TMObjectRef selected = addRectangle(0, 0);
    bar->validateVisibleItems();
    EXPECT_TRUE(save->isEnabled()); // tag 0 in the key window
    // Arranging follows the canvas's rule: on only with a selection.
    EXPECT_FALSE(front->isEnabled());
    selected->setSelected(true);
    bar->validateVisibleItems();
    EXPECT_TRUE(front->isEnabled());

    // With another window key, validation turns off both the tag-0 item and the arranging item.
    QMainWindow other;
    makeKey(&other);
    bar->validateVisibleItems();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(front->isEnabled());
    // Puts the default items back, the bar being set to autosave its configuration.
    bar->setItemIdentifiers(controller->toolbarDefaultItemIdentifiers(*bar));
}

// Actions are named by selector strings: the controller answers zoomIn: and printDocument: but not
// cut:. Sending the toggle must succeed, hide the toolbar and lower the window's largest height;
// sending it again shows the bar; sending zoomIn: steps the zoom from 1 to 2.
TEST_F(TemplateEditorWindowTest, TheWindowsCommands) {
    EXPECT_TRUE(controller->respondsToAction(str("zoomIn:")));
    EXPECT_TRUE(controller->respondsToAction(str("printDocument:")));
    EXPECT_FALSE(controller->respondsToAction(str("cut:")));
    QAction toggle;
    Commands::setItemAction(&toggle, str("toggleToolbar:"));
    ASSERT_TRUE(controller->toolbar()->isVisible());
    const int withToolbar = window()->maximumHeight();
    ASSERT_TRUE(Commands::sendAction(&toggle));
    EXPECT_FALSE(controller->toolbar()->isVisible());
    // The page keeps its room: the window's largest height loses the toolbar's.
    EXPECT_LT(window()->maximumHeight(), withToolbar);
    Commands::sendAction(&toggle);
    EXPECT_TRUE(controller->toolbar()->isVisible());

    QAction zoomIn;
    Commands::setItemAction(&zoomIn, str("zoomIn:"));
    ASSERT_TRUE(Commands::sendAction(&zoomIn));
    EXPECT_EQ(controller->zoomFactor(), 2.0f);
}

// Changing the highlight colour and running events must clear the handle graphics at least once
// more; the default palette is put back so later tests see normal colours.
TEST_F(TemplateEditorWindowTest, AppearanceChangesDropTheHandleGraphics) {
    const int cleared = host.handleGraphicsCleared;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, QColor(10, 200, 30));
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    EXPECT_GT(host.handleGraphicsCleared, cleared);
    QApplication::setPalette(QPalette());
}

// A selected object is deselected once the window's close has been processed.
TEST_F(TemplateEditorWindowTest, ClosingTheWindowDeselects) {
    TMObjectRef a = addRectangle(0, 0);
    a->setSelected(true);
    window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(a->selected());
}

// Each untitled template window opens 22 right and 23 down from the frontmost template window: the
// first is placed at (40, 50) and made key, the second lands at (62, 73), and the third cascades
// from the second. All three are closed newest first and the closes processed.
TEST(TemplateEditorPlacement, AFurtherWindowOpensRightOfAndBelowTheFrontmostTemplateWindow) {
    TestHost host;
    DocumentController& documents = DocumentController::sharedDocumentController();
    const QString type = str(kTemplateDocumentType);
    std::shared_ptr<Document> first = documents.openUntitledDocumentOfType(type, true);
    ASSERT_NE(first, nullptr);
    QWidget* firstWindow = first->windowForSheet();
    firstWindow->move(40, 50);
    makeKey(firstWindow);
    std::shared_ptr<Document> second = documents.openUntitledDocumentOfType(type, true);
    QWidget* secondWindow = second->windowForSheet();
    EXPECT_EQ(secondWindow->pos(), firstWindow->pos() + QPoint(22, 23));
    // The newest is frontmost now: the next one cascades from it.
    std::shared_ptr<Document> third = documents.openUntitledDocumentOfType(type, true);
    EXPECT_EQ(third->windowForSheet()->pos(), secondWindow->pos() + QPoint(22, 23));
    for (const auto& document : {third, second, first})
        document->close();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Printing

namespace {

// The pixels of the first page of a PDF, read by poppler at 72 dpi.
QImage firstPage(const QString& pdf, int* pages) {
    // pdfinfo reports a Pages: line; the text after its six characters becomes *pages, which keeps
    // its value when no such line is found.
    const QString text = QString::fromUtf8(runTool(str("pdfinfo"), {pdf}).output);
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(str("Pages:")))
            *pages = line.mid(6).trimmed().toInt();
    const QString stem = pdf + str("-page");
    // The first page only, at 72 dpi so one pixel is one point: 612 by 792 points of paper give a
    // 612 by 792 image. -singlefile makes the output the stem plus .png.
    runTool(str("pdftoppm"), {str("-r"), str("72"), str("-f"), str("1"), str("-l"), str("1"),
                              str("-png"), str("-singlefile"), pdf, stem});
    return QImage(stem + str(".png"));
}

} // namespace

// Prints a red-filled rectangle at (100, 200) on 612 by 792 paper into a PDF. The panel responder
// takes the place of the print panel: it checks that the operation prints the controller's printed
// template view sized to the paper, points the printer at the PDF and accepts. The printed view
// exists once printing starts and is dropped later, when the operation ends, so the test waits for
// that. Margins end at zero and the change count is unchanged.
TEST_F(TemplateEditorWindowTest, PrintsThePaperWithTheObjectsAndHandsTheObjectsBack) {
    QTemporaryDir folder;
    const QString pdf = folder.filePath(str("page.pdf"));
    auto red = std::static_pointer_cast<TMRectangleObject>(addRectangle(100, 200));
    red->setFillState(true);
    red->setFillColor(Color::fromQColor(QColor(Qt::red)));
    PrintInfo info = document.printInfo();
    info.setPaperSize({612, 792});
    document.Document::setPrintInfo(info);

    // Pending events run first so the change count read next already holds the paper change.
    QCoreApplication::processEvents();
    const int changes = document.changeCount();
    bool asked = false;
    // The previous responder is kept and restored after printing so later tests get it back.
    const PrintOperation::PanelResponder previous =
        PrintOperation::setPanelResponder([&](PrintOperation& operation, QPrinter& printer) {
            asked = true;
            EXPECT_EQ(operation.view(), controller->printedTemplateView());
            EXPECT_EQ(operation.view()->bounds(), (Rect{0, 0, 612, 792}));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
    controller->printDocument();
    ASSERT_NE(controller->printedTemplateView(), nullptr);
    ASSERT_EVENTUALLY(controller->printedTemplateView() == nullptr);
    PrintOperation::setPanelResponder(previous);
    EXPECT_TRUE(asked);
    EXPECT_EQ(document.printInfo().leftMargin(), 0.0f);
    EXPECT_EQ(document.printInfo().topMargin(), 0.0f);
    // Margins for printing are no change of the template.
    EXPECT_EQ(document.changeCount(), changes);

    int pages = 0;
    const QImage page = firstPage(pdf, &pages);
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(page.size(), QSize(612, 792));
    // The rectangle's inside, top-down from the paper's top left; and blank paper.
    const QColor inside = page.pixelColor(120, 215);
    // The sample must be mostly red: red above 200 and green below 60.
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    EXPECT_EQ(page.pixelColor(400, 600), QColor(Qt::white));
    // Afterwards the objects redraw on the screen canvas.
    EXPECT_EQ(red->lastDrawnInView(), canvas);
}
