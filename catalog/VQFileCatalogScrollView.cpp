/*
 * Hosts a VQFileCatalogView grid as its document view and keeps that grid sized to the clip view
 * whenever the frame changes. Most commands pass straight through to the grid. Scroll notices that
 * the grid posts during a drag move the visible rectangle by kAutoscrollStep. The selection
 * commands first change the catalog's selection, then anchor the grid's keyboard cursor on it,
 * scroll the cell into view and repaint. The action pop-up button must be set before awakeFromNib,
 * which builds the button's menu from the grid's full command list.
 */
#include "catalog/VQFileCatalogScrollView.h"

#include "catalog/CatalogGridWindow.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/ClipView.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

namespace {

// Name of the action image that awakeFromNib looks up through Resources for the pop-up button's
// icon.
constexpr char kActionImage[] = "TM_Action";

} // namespace

VQFileCatalogScrollView::VQFileCatalogScrollView(QWidget* parent)
    : ScrollView(parent), _myCatalogView(new VQFileCatalogView) {
    setObjectName(QString::fromLatin1(kFileCatalogScrollViewName));
    setHasVerticalScroller(true);
    setBorderType(BorderType::BezelBorder);
    setDocumentView(_myCatalogView);
    // Only works after setDocumentView, because sizeToSuperView returns early while the grid has
    // no parent widget.
    _myCatalogView->sizeToSuperView();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kVQFScrollUpNotify), nullptr,
                       [this](const Notification& n) {
                           // The observer is registered for any sender, so this test drops the
                           // scroll notices posted by other grids.
                           if (n.object() == _myCatalogView)
                               scroll(true);
                       });
    center.addObserver(this, QString::fromLatin1(kVQFScrollDownNotify), nullptr,
                       [this](const Notification& n) {
                           if (n.object() == _myCatalogView)
                               scroll(false);
                       });
}

VQFileCatalogScrollView::~VQFileCatalogScrollView() {
    // Removing the observer keeps the lambdas, which capture this, from running after destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QToolButton* VQFileCatalogScrollView::actionPopUpMenu() const {
    return _actionPopUpMenu;
}

void VQFileCatalogScrollView::setActionPopUpMenu(QToolButton* button) {
    _actionPopUpMenu = button;
}

void VQFileCatalogScrollView::awakeFromNib() {
    // Without a button set through setActionPopUpMenu there is nothing to dress or connect.
    if (!_actionPopUpMenu)
        return;
    _actionPopUpMenu->setIcon(QIcon(
        QPixmap::fromImage(Resources::applicationImageNamed(QString::fromLatin1(kActionImage)))));
    _actionPopUpMenu->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _actionPopUpMenu->setAutoRaise(true);
    // The menu is parented to this scroll view and holds every grid command, validated item by
    // item as it opens.
    _actionMenu = _myCatalogView->newContextMenu(this);
    // Opened by hand rather than as the button's own menu: no arrow on the face,
    // and the menu on the side the drawer has room.
    connect(_actionPopUpMenu, &QToolButton::pressed, this, [this] { popUpActionMenu(); });
}

void VQFileCatalogScrollView::popUpActionMenu() {
    if (!_actionPopUpMenu || !_actionMenu)
        return;
    const QPoint corner = _actionPopUpMenu->mapToGlobal(QPoint(0, 0));
    // The menu's right edge is placed at the button's top-left corner. Example: with the button at
    // global (500, 300) and a menu 180 wide, the menu opens at (320, 300).
    _actionMenu->popup(corner - QPoint(_actionMenu->sizeHint().width(), 0));
    // The press left the button drawn down, and popup returns at once, so the pressed look is
    // cleared here.
    _actionPopUpMenu->setDown(false);
}

void VQFileCatalogScrollView::viewFrameChanged() {
    // Refits the grid to the clip view's new size, which may also change its column count.
    _myCatalogView->sizeToSuperView();
}

// Goes through the grid window's document. This can differ from attachedCatalog, which is the
// catalog the grid shows. Returns null when no grid window is set.
VQFileCatalog* VQFileCatalogScrollView::fileCatalog() const {
    CatalogGridWindow* window = _myCatalogView->gridWindow();
    return window ? window->documentCatalog() : nullptr;
}

// The grid's catalog: the one it shows, which the window set.
VQFileCatalog* VQFileCatalogScrollView::attachedCatalog() const {
    return _myCatalogView->fileCatalog();
}

void VQFileCatalogScrollView::setParentWindow(QWidget* window) {
    _parentWindow = window;
    _myCatalogView->setParentWindow(window);
}

void VQFileCatalogScrollView::setGridWindow(CatalogGridWindow* window) {
    _myCatalogView->setGridWindow(window);
}

void VQFileCatalogScrollView::setFileCatalog(VQFileCatalog* catalog) {
    _myCatalogView->setFileCatalog(catalog);
}

Size VQFileCatalogScrollView::cellSize() const {
    return _myCatalogView->cellSize();
}

void VQFileCatalogScrollView::setCellSize(Size size) {
    _myCatalogView->setCellSize(size);
}

bool VQFileCatalogScrollView::autoSelection() const {
    return _myCatalogView->autoSelection();
}

void VQFileCatalogScrollView::setAutoSelection(bool flag) {
    _myCatalogView->setAutoSelection(flag);
}

void VQFileCatalogScrollView::setDragHilight(bool flag) {
    _myCatalogView->setDragHilight(flag);
}

bool VQFileCatalogScrollView::validateMenuItem(const QAction* item) const {
    return _myCatalogView->validateMenuItem(item);
}

void VQFileCatalogScrollView::renameSelection() {
    _myCatalogView->renameSelection();
}

void VQFileCatalogScrollView::rotateSelection(float degrees) {
    _myCatalogView->rotateSelection(degrees);
}

void VQFileCatalogScrollView::contextRotateRight(QAction* sender) {
    _myCatalogView->contextRotateRight(sender);
}
void VQFileCatalogScrollView::contextRotateLeft(QAction* sender) {
    _myCatalogView->contextRotateLeft(sender);
}
void VQFileCatalogScrollView::contextMark(QAction* sender) {
    _myCatalogView->contextMark(sender);
}
void VQFileCatalogScrollView::contextUnmark(QAction* sender) {
    _myCatalogView->contextUnmark(sender);
}
void VQFileCatalogScrollView::contextFlip(QAction* sender) {
    _myCatalogView->contextFlip(sender);
}
void VQFileCatalogScrollView::contextRename(QAction* sender) {
    _myCatalogView->contextRename(sender);
}
void VQFileCatalogScrollView::contextRemove(QAction* sender) {
    _myCatalogView->contextRemove(sender);
}
void VQFileCatalogScrollView::contextExport(QAction* sender) {
    _myCatalogView->contextExport(sender);
}
void VQFileCatalogScrollView::contextRefresh(QAction* sender) {
    _myCatalogView->contextRefresh(sender);
}
void VQFileCatalogScrollView::contextLocate(QAction* sender) {
    _myCatalogView->contextLocate(sender);
}
void VQFileCatalogScrollView::contextProcessInFinder(QAction* sender) {
    _myCatalogView->contextProcessInFinder(sender);
}
void VQFileCatalogScrollView::contextCopy(QAction* sender) {
    _myCatalogView->contextCopy(sender);
}
void VQFileCatalogScrollView::contextCut(QAction* sender) {
    _myCatalogView->contextCut(sender);
}
void VQFileCatalogScrollView::contextPaste(QAction* sender) {
    _myCatalogView->contextPaste(sender);
}
void VQFileCatalogScrollView::contextClear(QAction* sender) {
    _myCatalogView->contextClear(sender);
}
void VQFileCatalogScrollView::contextDuplicate(QAction* sender) {
    _myCatalogView->contextDuplicate(sender);
}

void VQFileCatalogScrollView::locateSelection() {
    _myCatalogView->contextLocate();
}

void VQFileCatalogScrollView::refreshSelection() {
    _myCatalogView->contextRefresh();
}

// After a command that left one cell selected: the keys go on from it.
void VQFileCatalogScrollView::showMovedSelection() {
    _myCatalogView->anchorAtSelection();
    scrollToSelection();
    _myCatalogView->update();
}

void VQFileCatalogScrollView::firstSelection() {
    VQFileCatalog* catalog = attachedCatalog();
    // On an empty catalog the selection is left alone rather than cleared.
    if (!catalog || catalog->fileCount() == 0)
        return;
    catalog->clearSelection();
    catalog->setSelectionAtIndex(0);
    showMovedSelection();
}

void VQFileCatalogScrollView::lastSelection() {
    VQFileCatalog* catalog = attachedCatalog();
    if (!catalog || catalog->fileCount() == 0)
        return;
    catalog->clearSelection();
    // Selects the last entry; the check above guarantees fileCount() - 1 is at least 0.
    catalog->setSelectionAtIndex(catalog->fileCount() - 1);
    showMovedSelection();
}

void VQFileCatalogScrollView::advanceSelection() {
    // showMovedSelection still runs without a catalog: anchorAtSelection then clears the cursor,
    // and scrollToSelection returns.
    if (VQFileCatalog* catalog = attachedCatalog())
        catalog->advanceSelection();
    showMovedSelection();
}

void VQFileCatalogScrollView::retreatSelection() {
    if (VQFileCatalog* catalog = attachedCatalog())
        catalog->retreatSelection();
    showMovedSelection();
}

void VQFileCatalogScrollView::advanceSelectionRow() {
    _myCatalogView->advanceSelectionRow();
    showMovedSelection();
}

void VQFileCatalogScrollView::retreatSelectionRow() {
    _myCatalogView->retreatSelectionRow();
    showMovedSelection();
}

void VQFileCatalogScrollView::stepSelection(GridStep step) {
    // The grid returns -1 when it moved nothing (no catalog, no columns or no entries); the
    // repaint happens regardless.
    if (const int cell = _myCatalogView->stepSelection(step); cell >= 0)
        scrollToCellRectAtIndex(cell);
    _myCatalogView->update();
}

void VQFileCatalogScrollView::extendSelection(GridStep step) {
    if (const int cursor = _myCatalogView->extendSelection(step); cursor >= 0)
        scrollToCellRectAtIndex(cursor);
    _myCatalogView->update();
}

void VQFileCatalogScrollView::setSelectionIndex(int index) {
    VQFileCatalog* catalog = attachedCatalog();
    // An out-of-range index changes nothing. Example: with 10 entries, only 0 to 9 are accepted.
    if (!catalog || index < 0 || index >= catalog->fileCount())
        return;
    catalog->clearSelection();
    catalog->setSelectionAtIndex(index);
    _myCatalogView->anchorAtSelection();
    scrollToSelection();
}

void VQFileCatalogScrollView::scrollToSelection() {
    VQFileCatalog* catalog = attachedCatalog();
    if (!catalog)
        return;
    const QList<int> selected = catalog->getSelectedIndices();
    // With nothing selected, cell 0 is brought into view.
    scrollToCellRectAtIndex(selected.isEmpty() ? 0 : selected.first());
}

void VQFileCatalogScrollView::scrollToCellRectAtIndex(int index) {
    const Rect cell = _myCatalogView->getCellRectAtIndex(index);
    // No cell (no columns, or no such entry): nothing to show.
    if (cell.isEmpty())
        return;
    const Rect document = _myCatalogView->bounds();
    Rect v = documentVisibleRect();
    // Coordinates run upward: maxY is a rectangle's top edge, and the document's top row lies at
    // its maxY.
    if (v.height() < cell.height() || v.width() < cell.width()) {
        // Lower or narrower than a cell: its top-left corner is what shows.
        v.origin = {cell.minX(), cell.maxY() - v.height()};
    } else {
        // Horizontally, the view snaps to the cell's left edge only when the cell sticks out by
        // more than a pixel on either side.
        if (cell.minX() < v.minX() - 1 || cell.maxX() > v.maxX() + 1)
            v.origin.x = cell.minX();
        // Whole cell heights, as many as it takes; the count is known, so the
        // stepping never runs past the document.
        const float h = cell.height();
        // Bounds the loop. Example: a document 1000 high with cells 120 high allows 8 + 2 = 10
        // steps.
        int guard = int(document.height() / h) + 2;
        // Steps whole cell heights toward the cell until the view, grown by a pixel on each side,
        // contains it. Example: view y 0 to 400 and cell y 500 to 620 step to 120, then to 240,
        // where 239 to 641 holds the cell.
        while (!containsRect(insetRect(v, -1, -1), cell) && guard-- > 0)
            v.origin.y += v.minY() > cell.minY() ? -h : h;
    }
    // Keeps the view's top from passing the document's top edge.
    if (v.maxY() > document.maxY())
        v.origin.y = document.maxY() - v.height();
    contentView()->scrollToPoint(v.origin);
    // Brings the scrollers in line with the clip view's new position.
    reflectScrolledClipView(contentView());
}

void VQFileCatalogScrollView::removeSelectedFiles() {
    // The visible rectangle is recorded before removal, because the grid's relayout and resize
    // that follow can move the clip view's origin.
    const Rect before = documentVisibleRect();
    const float top = before.maxY();
    _myCatalogView->removeSelectedFiles();
    _myCatalogView->calculateCellLayout();
    _myCatalogView->sizeToSuperView();
    // While the shrunk document still reaches above the old visible top, the old origin is put
    // back so the view does not jump. Otherwise the origin the resize left is kept.
    if (_myCatalogView->bounds().maxY() > top) {
        contentView()->scrollToPoint(before.origin);
        reflectScrolledClipView(contentView());
    }
    // The grid selected the entry after the removed ones, so that entry is the one scrolled to.
    scrollToSelection();
}

void VQFileCatalogScrollView::scroll(bool up) {
    Rect v = documentVisibleRect();
    v.origin.y += up ? -kAutoscrollStep : kAutoscrollStep;
    // constrainScrollPoint keeps the stepped origin inside the scrollable range, so repeated
    // notices stop at the document's ends.
    contentView()->scrollToPoint(contentView()->constrainScrollPoint(v.origin));
    reflectScrolledClipView(contentView());
    // The drop frame goes around what shows, not with the pixels that moved.
    _myCatalogView->update();
}
