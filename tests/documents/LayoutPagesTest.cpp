#include "PrintFixture.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogWindow.h"
#include "documents/LayoutPanelView.h"
#include "layout/TemplateView.h"
#include "platform/foundation/UndoManager.h"
#include "platform/system/ScriptCommand.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTest>
#include <QToolButton>

namespace {

class LayoutPages : public PrintFixture {
protected:
    void SetUp() override {
        PrintFixture::SetUp();
        // The grid follows the page only once it shows the catalog.
        controller->setup();
    }
    VQFileCatalog& catalog() { return document->fileCatalog(); }
    QList<int> selected() { return catalog().getSelectedIndices(); }

    // The window in front, on its layout panel: the page view, or null.
    TemplateView* showLayoutPage() {
        QWidget* window = controller->window();
        window->resize(900, 600);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        controller->switchView(CatalogWindowController::LayoutPanel);
        drainEvents();
        return controller->layoutPanel()
                   ? qobject_cast<LayoutPanelView*>(controller->layoutPanel()->panelView())
                         ->templateView()
                   : nullptr;
    }
    // Whether the selection outline is drawn across the point, give or take
    // its width.
    static bool outlinedAt(const QImage& shown, QPoint at) {
        const QColor outline = QApplication::palette().color(QPalette::Highlight);
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = shown.pixelColor(at + QPoint(dx, 0));
            if (std::abs(c.red() - outline.red()) < 24 &&
                std::abs(c.green() - outline.green()) < 24 &&
                std::abs(c.blue() - outline.blue()) < 24)
                return true;
        }
        return false;
    }
    // Where the page view shows a point of its 400-point-wide page (y downward).
    static QPoint onPage(const TemplateView& view, float x, float y) {
        const float scale = float(view.width()) / 400;
        return QPointF(x * scale, y * scale).toPoint();
    }
};

} // namespace

TEST_F(LayoutPages, TheSelectionFollowsThePageAmongTheMarkedPhotos) {
    // Four cells a page.
    useTemplate("four", {400, 400},
                {{10, 10, 80, 80}, {110, 10, 80, 80}, {10, 110, 80, 80}, {110, 110, 80, 80}});
    const QList<QColor> colours(12, Qt::gray);
    addPhotos(colours);
    // Photo 1 is not marked: the marked list is 0, 2, 3, ..., 11.
    catalog().setMarkerAtIndexTo(1, false);
    drainEvents();
    const TemplateMapperRef mapper = document->templateMapper();
    ASSERT_EQ(mapper->pageCount(), 3);

    struct Case {
        const char* name;
        int arrangement;
        int page;
        int selectedIndex; // -1: none
        bool next;
        int expectedPage;
        QList<int> expectedSelection;
    } cases[] = {
        // The sixth marked photo (index 6) on page 2: next goes to the ninth (index 9).
        {"sequential next", LayoutModeSequential, 1, 6, true, 2, {9}},
        {"sequential previous", LayoutModeSequential, 1, 6, false, 0, {0}},
        // The tenth marked photo (index 10): no page after the third, none selected.
        {"sequential next past the end", LayoutModeSequential, 2, 10, true, 2, {10}},
        {"an unmarked photo stays", LayoutModeSequential, 0, 1, true, 1, {1}},
        {"nothing selected stays so", LayoutModeSequential, 0, -1, true, 1, {}},
        // The sixth marked photo on its own page, the sixth.
        {"one a page, next", LayoutModeOnePhotoPerPage, 5, 6, true, 6, {7}},
        {"one a page, previous", LayoutModeOnePhotoPerPage, 5, 6, false, 4, {5}},
        {"one a page, first has no previous", LayoutModeOnePhotoPerPage, 0, 0, false, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->setPrintArrangementMode(c.arrangement);
        controller->setPrintArrangementMode(c.arrangement);
        drainEvents();
        catalog().clearSelection();
        if (c.selectedIndex >= 0)
            catalog().setSelectionAtIndex(c.selectedIndex);
        drainEvents();
        mapper->setCurrentPageNum(c.page);
        c.next ? controller->nextLayoutPage() : controller->previousLayoutPage();
        drainEvents();
        EXPECT_EQ(mapper->currentPageNum(), c.expectedPage);
        EXPECT_EQ(selected(), c.expectedSelection);
    }
}

TEST_F(LayoutPages, UndoOfNextPageGoesBackFromTheCurrentPage) {
    useTemplate("one", {200, 200}, {{10, 10, 80, 80}});
    addPhotos({Qt::red, Qt::green, Qt::blue, Qt::yellow});
    document->setPrintArrangementMode(LayoutModeOnePhotoPerPage);
    controller->setPrintArrangementMode(LayoutModeOnePhotoPerPage);
    drainEvents();
    const TemplateMapperRef mapper = document->templateMapper();
    mapper->setCurrentPageNum(0);
    controller->nextLayoutPage();
    drainEvents();
    EXPECT_EQ(mapper->currentPageNum(), 1);
    EXPECT_EQ(document->undoManager()->undoActionName(), localizedString(str("NEXT_PAGE")));
    // The page changed meanwhile: the inverse goes one back from where it is.
    mapper->setCurrentPageNum(3);
    ASSERT_TRUE(document->undoManager()->undo());
    drainEvents();
    EXPECT_EQ(mapper->currentPageNum(), 2);
    EXPECT_EQ(document->undoManager()->redoActionName(), localizedString(str("NEXT_PAGE")));
}

// A master chosen while the pointer rests on the page (a script's, or one
// taken with the keyboard): clicks and drags meet the new template's cells.
TEST_F(LayoutPages, AMasterChangedUnderTheRestingPointerTakesClicksAndDragsInItsOwnCells) {
    const QList<Area> quarters{
        {10, 10, 80, 180}, {110, 10, 80, 180}, {210, 10, 80, 180}, {310, 10, 80, 180}};
    useTemplate("Quarters", {400, 200}, quarters);
    useTemplate("Halves", {400, 200}, {{10, 10, 180, 180}, {210, 10, 180, 180}});
    addPhotos({Qt::red, Qt::green, Qt::blue, Qt::yellow}, {360, 360});
    TemplateView* view = showLayoutPage();
    ASSERT_NE(view, nullptr);
    // The pointer comes in over the second half and rests there.
    QTest::mouseMove(view, onPage(*view, 300, 100));
    ASSERT_TRUE(view->cursorFollowed());

    ScriptCommand choose(str("SelectMasterTemplate"), {{str("DocumentID"), str("Quarters")}});
    document->scriptCommands().dispatch(choose);
    drainEvents();
    ASSERT_EQ(choose.errorString(), QString());
    ASSERT_EQ(view->renderer().templateHandle()->documentID(), str("Quarters"));
    const TemplateMapperRef mapper = document->templateMapper();
    ASSERT_EQ(mapper->sourceIndexForCell(3), 3);

    // A click in the last quarter selects its photo, and the outline goes there.
    const QPoint inLast = onPage(*view, 350, 100);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inLast);
    drainEvents();
    EXPECT_EQ(selected(), QList<int>{3});
    const QImage shown = view->grab().toImage();
    EXPECT_TRUE(outlinedAt(shown, onPage(*view, 310, 100)));
    EXPECT_FALSE(outlinedAt(shown, onPage(*view, 210, 100)));

    // A drag there moves that photo in its cell, and no other.
    const Point before = mapper->offsetForCell(3);
    const Point otherBefore = mapper->offsetForCell(1);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, inLast);
    QTest::mouseMove(view, inLast + QPoint(8, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, inLast + QPoint(8, 0));
    drainEvents();
    EXPECT_NE(mapper->offsetForCell(3), before);
    EXPECT_EQ(mapper->offsetForCell(1), otherBefore);
}

// However many moves a drag takes, it is one step for Undo, as in the
// photograph panel.
TEST_F(LayoutPages, ADragInACellIsOneUndoStep) {
    useTemplate("one", {400, 200}, {{10, 10, 180, 180}});
    addPhotos({Qt::red}, {720, 360});
    TemplateView* view = showLayoutPage();
    ASSERT_NE(view, nullptr);
    const TemplateMapperRef mapper = document->templateMapper();
    UndoManager* undo = document->undoManager();
    undo->removeAllActions();
    const Point before = mapper->offsetForCell(0);
    QPoint at = onPage(*view, 100, 100);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
    // Each move in a pass of the event loop of its own, as the pointer's come.
    for (int i = 0; i < 10; ++i) {
        at += QPoint(2, 1);
        QTest::mouseMove(view, at);
        drainEvents();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    drainEvents();
    ASSERT_NE(mapper->offsetForCell(0), before);

    ASSERT_TRUE(undo->undo());
    drainEvents();
    EXPECT_EQ(mapper->offsetForCell(0), before);
    EXPECT_FALSE(undo->canUndo());
    // And back in one step.
    ASSERT_TRUE(undo->redo());
    EXPECT_NE(mapper->offsetForCell(0), before);
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(LayoutPages, NextToolStepsThroughTheThreeModes) {
    useTemplate("one", {200, 200}, {{10, 10, 80, 80}});
    controller->switchView(CatalogWindowController::LayoutPanel);
    TemplateView* view = controller->layoutPanel()->templateView();
    ASSERT_NE(view, nullptr);
    view->setInteractionMode(TemplateView::InteractionModePan);
    controller->getToolModeSwitcher()->setValue(0);
    for (int expected : {1, 2, 0, 1}) {
        controller->cycleInteractionMode();
        EXPECT_EQ(view->interactionMode(), expected);
        EXPECT_EQ(controller->getToolModeSwitcher()->value(), expected);
    }
}

TEST_F(LayoutPages, TheStatusLinePageButtonsTurnThePages) {
    useTemplate("one", {200, 200}, {{10, 10, 80, 80}});
    document->setPrintArrangementMode(LayoutModeBook);
    drainEvents();
    controller->switchView(CatalogWindowController::LayoutPanel);
    controller->addLayoutPage();
    controller->addLayoutPage();
    const TemplateMapperRef mapper = document->templateMapper();
    mapper->setCurrentPageNum(1);
    drainEvents();
    auto* window = qobject_cast<CatalogWindow*>(controller->window());
    ASSERT_NE(window, nullptr);
    QToolButton* previous = window->statusPrevButton();
    QToolButton* next = window->statusNextButton();
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(mapper->currentPageNum(), 2);
    EXPECT_FALSE(next->isEnabled());
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(previous, Qt::LeftButton);
        drainEvents();
    }
    EXPECT_EQ(mapper->currentPageNum(), 0);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
}
