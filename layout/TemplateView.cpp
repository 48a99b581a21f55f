/*
 * Shows one template page filled from a TemplateMapper and lets the user work with its photo
 * cells. It draws and prints through its own TemplateRenderer, and tracks clicks, drags and drops
 * onto cells. The cell outlines in view coordinates are held in _photoCellPaths only while the
 * pointer is followed or a drag is under way: fetchCellPaths fills them and schedules a cursor
 * update, and leaving the view or ending a drag drops them. Notices from the mapper, the template
 * and the file catalog recache renderer objects and redraw the affected outlines. A left press on
 * a filled cell opens one undo group that endTracking closes; the moves in between pan, move or
 * zoom that cell's photo by the interaction mode.
 */
#include "layout/TemplateView.h"

#include "catalog/DroppedPhotos.h"
#include "catalog/VQFileCatalog.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TickClock.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QUrl>
#include <cmath>

namespace {

// Latin-1 conversion of the C string constants used here as keys, pasteboard types and
// notification names.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Outsets the path's bounds by 2 on every side, which also covers a 3-wide stroke along the
// outline, since that reaches 1.5 beyond it.
Rect grownBy2(const BezierPath& path) {
    return insetRect(path.bounds(), -2, -2);
}

// The ring colour of selected and drop-target cells is the palette's highlight colour.
QColor focusRingColor() {
    return QApplication::palette().color(QPalette::Highlight);
}

// Rounded to the nearest whole number, halves away from 0.
Point rotatedDelta(float dx, float dy, float degrees) {
    // Standard rotation of the vector by the angle in radians: (10, 0) turned by 90 degrees gives
    // (0, 10), the tiny cosine residue rounding away.
    const double r = degrees * M_PI / 180.0;
    return {float(std::round(dx * std::cos(r) - dy * std::sin(r))),
            float(std::round(dx * std::sin(r) + dy * std::cos(r)))};
}

// One context menu entry: its localization key, a selector naming the slot to call, the tag stored
// as the action's data, whether it goes to the catalog's scroll view instead of up the focus
// chain, and whether a separator comes before it.
struct MenuItem {
    const char* titleKey;
    const char* selector;
    int tag;
    bool catalogTarget;
    bool separatorBefore;
};

// Order here is menu order. The two entries sending contextProcessInFinder: differ only in title
// and tag, so the receiving slot can tell them apart only by the sender's data.
constexpr MenuItem kContextItems[] = {
    {"CUT_MENU_TITLE", "cut:", 303, false, false},
    {"COPY_MENU_TITLE", "copy:", 304, false, false},
    {"PASTE_MENU_TITLE", "paste:", 305, false, false},
    {"CLEAR_MENU_TITLE", "clear:", 306, false, false},
    {"DUP_MENU_TITLE", "duplicate:", 308, false, false},
    {"ROTATE_90", "rotateImageRight:", 503, false, true},
    {"ROTATE_270", "rotateImageLeft:", 504, false, false},
    {"ROTATE_180", "flipImage:", 510, false, false},
    {"EXPORT_MENU", "exportSelection:", 208, false, true},
    {"REMOVE_MENU", "removeFiles:", 502, false, false},
    {"RENAME_MENU", "renameFiles:", 509, false, false},
    {"MARK_MENU", "markSelection:", 406, false, true},
    {"UNMARK_MENU", "unmarkSelection:", 407, false, false},
    {"REFRESH", "contextRefresh:", 2011, true, true},
    {"LOCATE", "contextLocate:", 2012, true, false},
    {"OPEN_IN_FINDER", "contextProcessInFinder:", 2013, true, true},
    {"REVEAL_IN_FINDER", "contextProcessInFinder:", 2014, true, false},
};

// A selector "name:" as a Qt method taking the sending action.
QByteArray slotSignature(const char* selector) {
    // For example "copy:" becomes "copy(QAction*)", the normalized form that indexOfMethod looks
    // up.
    QByteArray name(selector);
    name.chop(1);
    return name + "(QAction*)";
}

bool invokeSelector(QObject* target, const char* selector, QAction* sender) {
    // Checking the signature first makes a target without such a slot return false instead of
    // attempting the call, which lets sendMenuAction walk on up the parent chain.
    if (!target || target->metaObject()->indexOfMethod(slotSignature(selector)) < 0)
        return false;
    QByteArray name(selector);
    name.chop(1);
    // The method name without the colon, called with the sending action as its one argument.
    return QMetaObject::invokeMethod(target, name.constData(), Q_ARG(QAction*, sender));
}

} // namespace

// Accepts drops of file names, URLs, TIFF data and catalog selections. The notices are observed
// from any sender, so each handler checks the sender itself.
TemplateView::TemplateView(QWidget* parent) : View(parent) {
    registerForDraggedTypes({qs(FilenamesPboardType), qs(URLPboardType), qs(TIFFPboardType),
                             qs(kVQFileCatalogSelectionPboardType)});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, qs(kTemplateMapperMasterChangedNotify), nullptr,
                       [this](const Notification& n) { templateMapperMasterChanged(n); });
    center.addObserver(this, qs(kTemplateMapperPageChangedNotify), nullptr,
                       [this](const Notification& n) { templateMapperPageChanged(n); });
    center.addObserver(this, qs(kVQFileCatalogPhotoVisiblyChangedNotify), nullptr,
                       [this](const Notification& n) { fileCatalogPhotoAttributeChanged(n); });
    center.addObserver(this, qs(kVQFileCatalogPropertyChangedNotify), nullptr,
                       [this](const Notification& n) { fileCatalogPhotoAttributeChanged(n); });
    center.addObserver(this, qs(kTemplateChangedNotify), nullptr,
                       [this](const Notification& n) { templateChanged(n); });
    center.addObserver(this, qs(kVQFileCatalogSelectionChangedNotify), nullptr,
                       [this](const Notification& n) { fileCatalogSelectionChanged(n); });
}

// An unfinished drag would leave its undo group open, so it is closed before the observers are
// removed.
TemplateView::~TemplateView() {
    if (_tracking)
        endTracking();
    NotificationCenter::defaultCenter().removeObserver(this);
    unregisterDraggedTypes();
}

// Null when no source is set or the source is not a TemplateMapper; most interaction then does
// nothing.
TemplateMapper* TemplateView::mapper() const {
    return dynamic_cast<TemplateMapper*>(_myRenderer.imageSource());
}

void TemplateView::setTemplate(const TemplateHandleRef& handle) {
    // Setting the same handle again keeps the renderer's page-object copy and the images it
    // cached.
    if (handle == _myRenderer.templateHandle())
        return;
    _myRenderer.setTemplate(handle);
    refreshCellPaths();
    update();
}

void TemplateView::setImageSource(TemplateImageSource* source) {
    _myRenderer.setImageSource(source);
}

void TemplateView::setAllowsUserInteraction(bool flag) {
    if (flag == _allowsUserInteraction)
        return;
    _allowsUserInteraction = flag;
    // Pointer tracking follows the flag.
    resetTrackingRect();
}

bool TemplateView::isFlipped() const {
    const TemplateHandleRef& handle = _myRenderer.templateHandle();
    // Without a template the view is not flipped.
    return handle && handle->flipped();
}

void TemplateView::setFrame(const Rect& frame) {
    // Each value is rounded to the nearest whole pixel, since widget geometry is integral; the
    // cell outlines are then fetched again for the new bounds.
    setGeometry(int(std::lround(frame.minX())), int(std::lround(frame.minY())),
                int(std::lround(frame.width())), int(std::lround(frame.height())));
    resetTrackingRect();
    refreshCellPaths();
}

void TemplateView::resetTrackingRect() {
    // Pointer movement reaches the view only while it works with the user.
    setMouseTracking(_allowsUserInteraction);
}

void TemplateView::fetchCellPaths() {
    // Outlines are mapped into the view's current bounds; none when the renderer has no template,
    // page area or known generation.
    _photoCellPaths = _myRenderer.photoCellPathsInRect(bounds());
    scheduleCursorUpdate();
}

// Held while the pointer is over the view: a click, a drag or the cursor there
// must meet the cells shown now, not those of the page the pointer came in on.
void TemplateView::refreshCellPaths() {
    // With neither paths held nor the pointer followed nothing is fetched, so a view the pointer
    // is not over holds none.
    if (_photoCellPaths || _cursorFollowed)
        fetchCellPaths();
}

// Searched from the last cell back, so where outlines overlap the one later in page order wins; -1
// with no paths or no hit.
int32_t TemplateView::indexOfPhotoCellAtPoint(Point point) {
    if (!_photoCellPaths)
        return -1;
    for (int32_t i = int32_t(_photoCellPaths->size()) - 1; i >= 0; --i)
        if ((*_photoCellPaths)[i].containsPoint(point))
            return i;
    return -1;
}

// True only when a cell whose bounds meet the rectangle holds a photo, judged by non-empty natural
// image bounds. The paths are fetched fresh rather than taken from the cache, which may be empty.
bool TemplateView::photoIntersectsRect(const Rect& rect) {
    TemplateImageSource* source = _myRenderer.imageSource();
    const std::optional<QList<BezierPath>> paths = _myRenderer.photoCellPathsInRect(bounds());
    if (!source || !paths)
        return false;
    for (int32_t i = 0; i < int32_t(paths->size()); ++i)
        if (intersectsRect((*paths)[i].bounds(), rect) &&
            source->naturalImageBoundsForCell(i) != Rect())
            return true;
    return false;
}

// Redraws the outline of every selected cell, so their rings appear or go as drawRect's conditions
// for them change, such as a drag starting or ending.
void TemplateView::touchFocusedCells() {
    TemplateMapper* m = mapper();
    const std::optional<QList<BezierPath>> paths = _myRenderer.photoCellPathsInRect(bounds());
    if (!m || !paths)
        return;
    for (int32_t i = 0; i < int32_t(paths->size()); ++i)
        if (m->selectionStateForCell(i))
            markCellDirty((*paths)[i]);
}

void TemplateView::markCellDirty(const BezierPath& path) {
    setNeedsDisplayInRect(grownBy2(path));
}

// ---------------------------------------------------------------------------
// Printing

bool TemplateView::knowsPageRange(PageRange& range) {
    TemplateMapper* m = mapper();
    // Pages run from 1 to the mapper's page count, or just page 1 without a mapper.
    range = {1, m ? int(m->pageCount()) : 1};
    return true;
}

Rect TemplateView::rectForPage(int page) {
    PrintOperation* operation = _printOp ? _printOp : PrintOperation::currentOperation();
    // The page the running operation is on wins over the asked page once it is known, that is
    // above 0; the mapper counts pages from 0, hence p - 1.
    const int p = operation && operation->currentPage() > 0 ? operation->currentPage() : page;
    TemplateMapper* m = mapper();
    if (m)
        m->setCurrentPageNum(p - 1);
    // Set on each page, so both the bitmap and direct drawing use this view's value.
    _myRenderer.setRenderDPI(_renderDPI);
    // A page all of whose photos are left out would print none of them: it
    // gives no sheet, as print to disk gives no file for such an area.
    if (m && m->destinationDevice() == DestinationOutput && m->currentPageLeavesOutEveryPhoto())
        return Rect();
    // Without pre-rendering, drawRect draws the page straight into the print context.
    if (!_preRender)
        return bounds();

    const TemplateHandleRef& handle = _myRenderer.templateHandle();
    const Rect pageRect = handle ? handle->pageRect() : Rect();
    // Page points at 72 per inch turned into pixels: a 612 x 792 page at 300 DPI gives 2550 x
    // 3300.
    const float w = pageRect.width() / 72 * _renderDPI;
    const float h = pageRect.height() / 72 * _renderDPI;
    _captureImage.reset();
    // The 0.001 keeps a size that should be whole, such as 2550.0001, from gaining an extra pixel:
    // it rounds up to 2550, not 2551.
    const int pw = int(std::ceil(w - 0.001f));
    const int ph = int(std::ceil(h - 0.001f));
    // An empty page or a zero DPI leaves no capture, and drawRect then draws directly.
    if (pw <= 0 || ph <= 0)
        return bounds();

    // On the memory of the last page printed: fresh memory for a page costs
    // about as much as drawing it.
    QImage pixels = RecycledPixels::make(QSize(pw, ph), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return bounds();
    // Filled white first, since drawRect draws the bitmap with Copy compositing and would
    // otherwise carry transparent pixels.
    pixels.fill(Qt::white);
    {
        QPainter painter(&pixels);
        // The context gets the float size while the bitmap has the rounded-up one, and follows the
        // template's flipping.
        GraphicsContext context(painter, Size{w, h}, DestinationKind::Image, isFlipped());
        GraphicsContext::Focus focus(context);
        context.setColor(Qt::black);
        // The output profile is off while drawing the bitmap and restored afterwards; drawRect
        // colour-matches the finished image once instead.
        const bool usedOutputProfile = m && m->usesOutputProfile();
        if (m)
            m->setUsesOutputProfile(false);
        // The offscreen and skip flags hold only for this drawing and are reset after it, so later
        // screen drawing is not affected.
        _myRenderer.setIsRenderingOffscreen(true);
        _myRenderer.setSkipEmptyPrintAreas(_skipEmptyPrintAreas);
        const Rect bitmapRect{0, 0, w, h};
        _myRenderer.renderInRect(bitmapRect);
        // Empty print areas are painted over in bitmap coordinates, since the bitmap rectangle
        // differs from the view's bounds.
        blankEmptyPrintAreas(bitmapRect);
        _myRenderer.setSkipEmptyPrintAreas(false);
        _myRenderer.setIsRenderingOffscreen(false);
        if (m)
            m->setUsesOutputProfile(usedOutputProfile);
    }
    // The image keeps the float size as its logical size, which drawRect then draws into the
    // bounds.
    Image captured(pixels, Size{w, h});
    captured.setFlipped(isFlipped());
    // Tagged with the display profile only when there is one.
    const QByteArray display = defaultDisplayProfile();
    if (!display.isEmpty())
        captured.setIccProfile(display);
    // Taken by the next drawRect, which draws it once and clears it.
    _captureImage = std::move(captured);
    return bounds();
}

// Paints white over each master print area that holds no photo, only while skipping is on. Areas
// are in page coordinates; with a bitmap rectangle they are grown by half a point and mapped into
// it, without one they are painted as they are.
void TemplateView::blankEmptyPrintAreas(const std::optional<Rect>& bitmapRect) {
    TemplateMapper* m = mapper();
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!_skipEmptyPrintAreas || !m || !context)
        return;
    const TemplateHandleRef& handle = _myRenderer.templateHandle();
    for (const QString& text : m->masterPrintAreaRects()) {
        const Rect area = rectFromString(text);
        if (photoIntersectsRect(area))
            continue;
        Rect painted = area;
        if (bitmapRect && handle)
            painted = UTMapRect(handle->pageRect(), *bitmapRect, insetRect(area, -0.5f, -0.5f));
        BezierPath path = BezierPath::bezierPathWithRect(painted);
        // The 2-wide white stroke also covers the area's border, which the fill alone would leave.
        path.setLineWidth(2);
        context->setColor(Qt::white);
        context->fillPath(path);
        context->strokePath(path);
        // Black comes back for whatever is drawn next.
        context->setColor(Qt::black);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TemplateView::drawRect(const Rect&) {
    GraphicsContext* context = GraphicsContext::currentContext();
    // Without a current context there is nothing to draw into.
    if (!context)
        return;
    const bool toScreen = context->isDrawingToScreen();
    HostServices* services = HostServices::current();
    // The host's wait monitor is resumed only for screen drawing without pre-rendering, and
    // suspended again at the end under the same condition.
    if (toScreen && !_preRender && services)
        services->resumeWaitMonitor();
    AffineTransform mirror;
    // Mirroring flips x about the view's width, so x becomes width - x; the same transform
    // inverted is applied at the end to undo it.
    if (_drawMirrored) {
        mirror.translateXByYBy(frame().width(), 0);
        mirror.scaleXByYBy(-1, 1);
        context->concat(mirror);
    }
    const Rect b = bounds();
    context->setColor(Qt::white);
    context->rectFill(b);
    context->setColor(Qt::black);

    // A pre-rendered page is used once: it is moved out and cleared, so the next drawing renders
    // afresh unless rectForPage makes another.
    if (_captureImage) {
        Image image = std::move(*_captureImage);
        _captureImage.reset();
        if (TemplateMapper* m = mapper())
            m->colorMatchImage(image);
        // Drawn over the whole bounds with Copy compositing, replacing the white fill.
        context->drawImage(image, b, Rect(), CompositingOperation::Copy, 1);
    } else {
        // The gray frame marks the page edge on screen only, never in print.
        if (toScreen) {
            context->setColor(Qt::gray);
            context->frameRect(b, 1);
            context->setColor(Qt::black);
        }
        _myRenderer.renderInRect(b);
        blankEmptyPrintAreas(std::nullopt);

        TemplateMapper* m = mapper();
        // Rings are drawn only on screen, with interaction allowed and a mapper.
        if (toScreen && _allowsUserInteraction && m) {
            // While a drop target is set its ring replaces every selection ring.
            if (_lastDropIdx != -1 && _lastDropPath) {
                context->saveGraphicsState();
                BezierPath path = *_lastDropPath;
                path.setLineWidth(3);
                context->setStrokeColor(focusRingColor());
                context->strokePath(path);
                context->restoreGraphicsState();
            } else if ((m->layoutMode() == 1 || m->layoutMode() == 2) && !_inDragOperation) {
                // Paths are fetched fresh for these bounds rather than from the cache, which is
                // empty while the pointer is away.
                if (const auto paths = _myRenderer.photoCellPathsInRect(b)) {
                    for (int32_t i = 0; i < int32_t(paths->size()); ++i) {
                        if (!m->selectionStateForCell(i))
                            continue;
                        context->saveGraphicsState();
                        BezierPath path = (*paths)[i];
                        path.setLineWidth(3);
                        context->setStrokeColor(focusRingColor());
                        context->strokePath(path);
                        context->restoreGraphicsState();
                    }
                }
            }
        }
    }

    if (_drawMirrored) {
        mirror.invert();
        context->concat(mirror);
    }
    if (toScreen && !_preRender && services)
        services->suspendWaitMonitor();
}

// ---------------------------------------------------------------------------
// Notices

void TemplateView::templateMapperPageChanged(const Notification& notification) {
    // Only notices from the source this view draws from count.
    if (!notification.object() || notification.object() != _myRenderer.imageSource())
        return;
    // Cached objects are dropped on whatever thread sent the notice, so the next drawing, even on
    // a print thread, uses the new page.
    _myRenderer.recache();
    // A print run may turn the pages on its drawing thread; widgets are the
    // main thread's.
    if (QThread::currentThread() != thread())
        return;
    refreshCellPaths();
    update();
}

void TemplateView::templateMapperMasterChanged(const Notification& notification) {
    if (!notification.object() || notification.object() != _myRenderer.imageSource())
        return;
    // The cells may have moved with the master; a pointer already inside that is not yet followed
    // starts being followed now.
    refreshCellPaths();
    const QPoint inside = mapFromGlobal(QCursor::pos());
    if (rect().contains(inside) && !_cursorFollowed)
        mouseEnteredView();
}

void TemplateView::templateChanged(const Notification& notification) {
    // Only the template this view draws counts.
    if (!notification.object() || notification.object() != _myRenderer.templateHandle().get())
        return;
    refreshCellPaths();
    update();
}

void TemplateView::fileCatalogPhotoAttributeChanged(const Notification& notification) {
    // Ignored during a press, since the drag itself redraws and recaches the cells it changes.
    if (_inMouseDown)
        return;
    TemplateMapper* m = mapper();
    if (!m || !m->fileCatalog() || notification.object() != m->fileCatalog().get())
        return;
    // The changed photo's catalog index; a notice without one changes nothing here.
    const QVariant indexValue = notification.userInfo().value(qs(kIndexKey));
    if (!indexValue.isValid())
        return;
    const int32_t index = indexValue.toInt();
    // Paths are fetched on demand here and then stay held.
    if (!_photoCellPaths)
        fetchCellPaths();
    if (!_photoCellPaths)
        return;
    // Every cell showing that photo is redrawn and recached, since one photo may fill several
    // cells.
    for (int32_t i = 0; i < int32_t(_photoCellPaths->size()); ++i) {
        if (m->sourceIndexForCell(i) != index)
            continue;
        markCellDirty((*_photoCellPaths)[i]);
        _myRenderer.recachePhotoCell(i);
    }
}

// The outlines of the cells whose photo was selected or let go: the old one
// goes as the new one comes.
void TemplateView::fileCatalogSelectionChanged(const Notification& notification) {
    TemplateMapper* m = mapper();
    if (!m || !m->fileCatalog() || notification.object() != m->fileCatalog().get())
        return;
    const QVariantList changed = notification.userInfo().value(qs(kUpdatedIndexesKey)).toList();
    // Held paths are used when present, else fresh ones that are not kept.
    const std::optional<QList<BezierPath>> paths =
        _photoCellPaths ? _photoCellPaths : _myRenderer.photoCellPathsInRect(bounds());
    if (changed.isEmpty() || !paths)
        return;
    // A cell is redrawn when its source index is among the changed ones, compared as QVariants.
    for (int32_t i = 0; i < int32_t(paths->size()); ++i)
        if (changed.contains(QVariant(m->sourceIndexForCell(i))))
            markCellDirty((*paths)[i]);
}

// ---------------------------------------------------------------------------
// Cursor

void TemplateView::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    // Entering and leaving matter only while the user may interact.
    if (_allowsUserInteraction)
        mouseEnteredView();
}

void TemplateView::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    if (_allowsUserInteraction)
        mouseExitedView();
}

void TemplateView::mouseEnteredView() {
    // Nothing changes during a drag, which keeps its paths until it ends.
    if (!_myRenderer.imageSource() || _inDragOperation)
        return;
    _cursorFollowed = true;
    fetchCellPaths();
}

void TemplateView::mouseExitedView() {
    if (!_myRenderer.imageSource() || _inDragOperation)
        return;
    _cursorFollowed = false;
    // The arrow comes back only if one of the mode cursors was set.
    if (_grabCursorShown || _zoomCursorShown || _reposCursorShown) {
        setCursor(Qt::ArrowCursor);
        _grabCursorShown = _zoomCursorShown = _reposCursorShown = false;
    }
    // Dropping the paths lets later notices skip work while the pointer is away.
    _photoCellPaths.reset();
}

void TemplateView::scheduleCursorUpdate() {
    // At most one update is queued at a time: exchange sets the flag and reports whether it was
    // already set.
    if (!_cursorFollowed || _cursorUpdateQueued.exchange(true))
        return;
    // Queued, so it runs on the view's thread after the current event; the pointer may have left
    // by then, hence the second check.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _cursorUpdateQueued = false;
            if (_cursorFollowed)
                updateCursor();
        },
        Qt::QueuedConnection);
}

void TemplateView::setInteractionMode(int32_t mode) {
    _interactionMode = mode;
    scheduleCursorUpdate();
}

bool TemplateView::event(QEvent* event) {
    // The window became main or stopped being so, or a sheet came or went.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        scheduleCursorUpdate();
    return View::event(event);
}

void TemplateView::updateCursor() {
    // An inactive window or missing paths return at once, without even restoring the arrow.
    if (!window()->isActiveWindow() || !_photoCellPaths)
        return;
    bool sheetShown = false;
    // Any visible modal dialog of the window counts as a sheet and keeps the cell cursors off.
    for (const QDialog* dialog : window()->findChildren<QDialog*>())
        sheetShown |= dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    TemplateMapper* m = mapper();
    if (!sheetShown && m) {
        const int32_t cell =
            indexOfPhotoCellAtPoint(boundsPointFromWidget(mapFromGlobal(QCursor::pos())));
        // Only a cell holding a photo, a source index of 0 or more, gets a mode cursor; each mode
        // records which cursor it set so the arrow can be restored later.
        if (cell >= 0 && m->sourceIndexForCell(cell) >= 0) {
            HostServices& services = host();
            switch (_interactionMode) {
            case InteractionModeMove:
                setCursor(services.crossArrowsCursor());
                _reposCursorShown = true;
                _grabCursorShown = _zoomCursorShown = false;
                return;
            case InteractionModeZoom:
                setCursor(services.zoomArrowsCursor());
                _zoomCursorShown = true;
                _grabCursorShown = _reposCursorShown = false;
                return;
            case InteractionModePan:
                setCursor(services.openHandCursor());
                _grabCursorShown = true;
                _zoomCursorShown = _reposCursorShown = false;
                return;
            default:
                // Other modes leave the cursor as it is.
                return;
            }
        }
    }
    // Off a filled cell, under a sheet or without a mapper, any mode cursor goes back to the
    // arrow.
    if (_grabCursorShown || _zoomCursorShown || _reposCursorShown) {
        setCursor(Qt::ArrowCursor);
        _grabCursorShown = _zoomCursorShown = _reposCursorShown = false;
    }
}

// ---------------------------------------------------------------------------
// Mouse

void TemplateView::mousePressEvent(QMouseEvent* event) {
    TemplateMapper* m = mapper();
    // Other buttons, or no mapper, go to the base view.
    if (event->button() != Qt::LeftButton || !m) {
        View::mousePressEvent(event);
        return;
    }
    const Point p0 = boundsPointFromWidget(event->position());
    if (!_photoCellPaths)
        fetchCellPaths();
    const int32_t cell = indexOfPhotoCellAtPoint(p0);
    const int32_t source = cell >= 0 ? m->sourceIndexForCell(cell) : -1;
    // A press outside every filled cell starts nothing and is not passed on.
    if (cell < 0 || source < 0)
        return;
    Tracking tracking;
    tracking.cell = cell;
    tracking.source = source;
    tracking.startMode = _interactionMode;
    // Scale, cell size, rotation and outline are taken once at the press, and every move of this
    // drag uses them.
    tracking.scale = _myRenderer.calculateScaleInRect(bounds());
    if (const TemplateHandleRef& handle = _myRenderer.templateHandle()) {
        const int32_t page = m->currentPageNum();
        tracking.cellSize = handle->photoCellSize(cell, page);
        tracking.cellRotation = handle->photoCellRotation(cell, page);
    }
    tracking.path = (*_photoCellPaths)[cell];
    // The press time starts the cursor refresh clock that trackTo checks.
    tracking.cursorTicks = TickClock::tickCount();
    tracking.last = p0;
    // Press to release is one undo step, however many moves it takes.
    tracking.undo = m->undoManager();
    if (tracking.undo)
        tracking.undo->beginUndoGrouping();
    _tracking = tracking;
    _inMouseDown = true;
    // The pressed cell becomes selected.
    m->setSelectionStateForCell(true, cell);
}

void TemplateView::mouseMoveEvent(QMouseEvent* event) {
    // While tracking with the left button down every move goes to trackTo; other moves only
    // refresh the cursor.
    if (_tracking && (event->buttons() & Qt::LeftButton)) {
        trackTo(boundsPointFromWidget(event->position()));
        return;
    }
    View::mouseMoveEvent(event);
    scheduleCursorUpdate();
}

void TemplateView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_tracking || event->button() != Qt::LeftButton) {
        View::mouseReleaseEvent(event);
        return;
    }
    // The release point is tracked too, then the drag ends and its undo group closes.
    trackTo(boundsPointFromWidget(event->position()));
    endTracking();
}

// The cell's crop, or its photo's natural bounds when the crop is an empty rectangle.
std::optional<Rect> TemplateView::cropOrNaturalBounds(int32_t cell) {
    TemplateMapper* m = mapper();
    Rect crop = m->cropRectForCell(cell);
    if (crop == Rect())
        crop = m->naturalImageBoundsForCell(cell);
    return crop;
}

void TemplateView::trackTo(Point p) {
    TemplateMapper* m = mapper();
    Tracking& t = *_tracking;
    if (!m)
        return;
    const uint32_t now = TickClock::tickCount();
    // Unsigned subtraction stays right across a wraparound of the tick count.
    if (now - t.cursorTicks > kCursorRefreshTicks) {
        updateCursor();
        t.cursorTicks = now;
    }
    // A move outside the pressed cell's outline, or to the same point, does nothing and leaves
    // last alone, so the next move inside counts from the last point inside.
    if (!t.path.containsPoint(p) || p == t.last)
        return;
    float dx = p.x - t.last.x;
    float dy = p.y - t.last.y;
    HostServices* services = HostServices::current();
    // The vertical delta is negated in a flipped view, or when the host reports a system version
    // above that value.
    if (isFlipped() || (services && services->osSystemVersion() > 0x102F))
        dy = -dy;

    const int32_t cell = t.cell;
    const Size cellSize = t.cellSize;
    const Size natural = m->naturalImageBoundsForCell(cell).size;
    const float rotation = t.cellRotation;
    const float sx = t.scale.width;
    const float sy = t.scale.height;
    bool changed = false;
    switch (_interactionMode) {
    case InteractionModePan:
    case InteractionModeMove: {
        if (!(cellSize.width > 0) || !(cellSize.height > 0))
            break;
        // Pan and move deltas are turned by the cell's rotation to run along the photo's axes.
        if (rotation != 0) {
            const Point turned = rotatedDelta(dx, dy, rotation);
            dx = turned.x;
            dy = turned.y;
        }
        // View delta to photo units: with scale 1, a 10-point move over a 200-wide cell of a
        // 2000-wide photo gives 100.
        const float mx = sx * dx * natural.width / cellSize.width;
        const float my = sy * dy * natural.height / cellSize.height;
        // Pan adds the amount to the photo's offset; move subtracts it from the crop's origin.
        if (_interactionMode == InteractionModePan) {
            const Point offset = m->offsetForCell(cell);
            m->setOffsetForCell({offset.x + mx, offset.y + my}, cell);
        } else {
            Rect crop = *cropOrNaturalBounds(cell);
            crop.origin.x -= mx;
            crop.origin.y -= my;
            m->setCropRectForCell(crop, cell);
        }
        changed = true;
        break;
    }
    case InteractionModeZoom: {
        // Zoom follows vertical motion only; a zero delta or a cell without height does nothing.
        if (dy == 0 || !(cellSize.height > 0))
            break;
        Rect crop = *cropOrNaturalBounds(cell);
        if (!(crop.height() > 0))
            break;
        const float d = sy * dy * natural.height / cellSize.height;
        // The crop grows by d above and below and by d times its aspect on each side, keeping
        // aspect and centre: a 400 x 300 crop with d = 15 becomes 440 x 330. A negative d shrinks
        // it.
        const float dw = d * (crop.width() / crop.height());
        crop = {crop.minX() - dw, crop.minY() - d, crop.width() + 2 * dw, crop.height() + 2 * d};
        m->setCropRectForCell(crop, cell);
        changed = true;
        break;
    }
    default:
        break;
    }
    // Every cell showing the same photo is redrawn and recached, not just the one dragged.
    if (changed && _photoCellPaths) {
        for (int32_t i = 0; i < int32_t(_photoCellPaths->size()); ++i) {
            if (m->sourceIndexForCell(i) != t.source)
                continue;
            markCellDirty((*_photoCellPaths)[i]);
            _myRenderer.recachePhotoCell(i);
        }
    }
    t.last = p;
}

void TemplateView::endTracking() {
    // The mode set at the press is restored, so a mode changed during the drag lasts only for it.
    _inMouseDown = false;
    _interactionMode = _tracking->startMode;
    if (UndoManager* undo = _tracking->undo)
        undo->endUndoGrouping();
    _tracking.reset();
}

void TemplateView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
    // Hidden with its panel or window while the button is down: no release
    // comes, and the drag ends where it is.
    if (_tracking)
        endTracking();
}

// ---------------------------------------------------------------------------
// Context menu

void TemplateView::contextMenuEvent(QContextMenuEvent* event) {
    if (!_photoCellPaths)
        fetchCellPaths();
    // Nothing pops up unless the point lies on a filled cell.
    if (QMenu* menu = menuForPoint(boundsPointFromWidget(event->pos())))
        menu->popup(event->globalPos());
}

// Returns the shared menu only for a filled cell, selecting that cell first. The menu is built
// once, so its catalog items keep the scroll view found at that time.
QMenu* TemplateView::menuForPoint(Point point) {
    TemplateMapper* m = mapper();
    if (!m)
        return nullptr;
    if (!_photoCellPaths)
        fetchCellPaths();
    const int32_t cell = indexOfPhotoCellAtPoint(point);
    if (cell < 0 || m->sourceIndexForCell(cell) < 0)
        return nullptr;
    m->setSelectionStateForCell(true, cell);
    if (!_stdContextMenu)
        _stdContextMenu = buildContextMenu();
    return _stdContextMenu;
}

QMenu* TemplateView::buildContextMenu() {
    // A child of the view, kept for reuse.
    auto* menu = new QMenu(localizedString(qs("Entry Context")), this);
    menu->setObjectName(qs("Entry Context"));
    // The catalog's scroll view as the window has it now; items sent to it
    // stay off without one.
    QObject* scrollView = window()->findChild<QObject*>(qs(kFileCatalogScrollViewName));
    for (const MenuItem& item : kContextItems) {
        if (item.separatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(localizedString(qs(item.titleKey)));
        action->setData(item.tag);
        action->setObjectName(qs(item.selector));
        const char* selector = item.selector;
        if (item.catalogTarget) {
            // A guarded pointer: a scroll view deleted later becomes null, and invokeSelector then
            // returns false without calling it.
            QPointer<QObject> target = scrollView;
            action->setEnabled(target != nullptr);
            connect(action, &QAction::triggered, this,
                    [target, selector, action] { invokeSelector(target, selector, action); });
        } else {
            // The other items go up the focus chain when triggered.
            connect(action, &QAction::triggered, this,
                    [this, selector] { sendMenuAction(selector); });
        }
    }
    // Mnemonics are added to the titles that lack one.
    Mnemonics::assignMissing(menu->actions());
    return menu;
}

// Up the chain from the focused widget (else this view) to the first that
// answers the action.
void TemplateView::sendMenuAction(const char* selector) {
    // The menu's action named by the selector goes along as the sender.
    QAction* sender = nullptr;
    if (_stdContextMenu)
        for (QAction* action : _stdContextMenu->actions())
            if (action->objectName() == qs(selector))
                sender = action;
    QObject* target = QApplication::focusWidget();
    if (!target)
        target = this;
    // Stops at the first object with a matching slot; when none has one, the action is dropped.
    for (; target; target = target->parent())
        if (invokeSelector(target, selector, sender))
            return;
}

// ---------------------------------------------------------------------------
// Drag and drop

// Whether the drag comes from the grid of the catalog this view shows.
bool TemplateView::fromOwnCatalog(const DraggingInfo& info) {
    TemplateMapper* m = mapper();
    // Compared by catalog object, so a drag from another catalog's grid counts as foreign.
    const VQFileCatalog* source = VQFileCatalogView::catalogOfDragSource(info.draggingSource());
    return source && m && m->fileCatalog().get() == source;
}

bool TemplateView::canIHandleDrag(const DraggingInfo& info) {
    if (!_myRenderer.imageSource())
        return false;
    const Pasteboard pasteboard = info.draggingPasteboard();
    // File names, TIFF data, catalog selections, or any pasteboard from which an image URL can be
    // read.
    if (pasteboard.hasType(qs(FilenamesPboardType)) || pasteboard.hasType(qs(TIFFPboardType)) ||
        pasteboard.hasType(qs(kVQFileCatalogSelectionPboardType)))
        return true;
    return DroppedPhotos::imageURL(pasteboard).isValid();
}

int32_t TemplateView::determineDropIdx(const DraggingInfo& info) {
    // -1 over no cell or without paths; unlike a press, an empty cell also counts.
    return indexOfPhotoCellAtPoint(info.draggingLocation());
}

void TemplateView::setDragHilightOfSuperview(bool flag) {
    QWidget* superview = parentWidget();
    // The parent is asked to switch its drag highlight only when it has a slot for it.
    if (superview && superview->metaObject()->indexOfMethod("setDragHilight(bool)") >= 0)
        QMetaObject::invokeMethod(superview, "setDragHilight", Q_ARG(bool, flag));
}

uint32_t TemplateView::draggingEntered(const DraggingInfo& info) {
    if (!_myRenderer.imageSource())
        return DragOperationNone;
    // Paths are fetched first and held while the drag lasts.
    fetchCellPaths();
    if (!canIHandleDrag(info))
        return DragOperationNone;
    _lastDropIdx = -1;
    _inDragOperation = true;
    // With the drag flag set, selection rings give way, so the selected cells are redrawn.
    touchFocusedCells();
    return DragOperationGeneric;
}

uint32_t TemplateView::draggingUpdated(const DraggingInfo& info) {
    if (!canIHandleDrag(info))
        return DragOperationNone;
    TemplateMapper* m = mapper();
    const int32_t cell = determineDropIdx(info);
    // In layout mode 2 a drag over a cell targets it: its ring moves there, and the previous ring
    // is redrawn or, with none, the parent's highlight goes off.
    if (m && m->layoutMode() == 2 && cell >= 0) {
        if (cell == _lastDropIdx)
            return DragOperationGeneric;
        if (_lastDropIdx != -1 && _lastDropPath)
            markCellDirty(*_lastDropPath);
        else
            setDragHilightOfSuperview(false);
        _lastDropIdx = cell;
        _lastDropPath = (*_photoCellPaths)[cell];
        markCellDirty(*_lastDropPath);
        return DragOperationGeneric;
    }
    // Anywhere else the cell target is cleared and, unless the drag comes from this view's own
    // catalog, the parent is highlighted instead.
    if (_lastDropIdx != -1 && _lastDropPath)
        markCellDirty(*_lastDropPath);
    _lastDropPath.reset();
    _lastDropIdx = -1;
    if (!fromOwnCatalog(info))
        setDragHilightOfSuperview(true);
    return DragOperationGeneric;
}

void TemplateView::draggingExited() {
    if (!_myRenderer.imageSource())
        return;
    // Clears whichever highlight shows, then restores the selection rings and drops the paths.
    if (_lastDropIdx == -1 || !_lastDropPath) {
        setDragHilightOfSuperview(false);
    } else {
        markCellDirty(*_lastDropPath);
        _lastDropIdx = -1;
        _lastDropPath.reset();
    }
    touchFocusedCells();
    _photoCellPaths.reset();
    _inDragOperation = false;
}

bool TemplateView::prepareForDragOperation(const DraggingInfo& info) {
    // Both steps only recheck the pasteboard; the drop itself happens in concludeDragOperation.
    return canIHandleDrag(info);
}

bool TemplateView::performDragOperation(const DraggingInfo& info) {
    return canIHandleDrag(info);
}

void TemplateView::concludeDragOperation(const DraggingInfo& info) {
    if (!_photoCellPaths)
        fetchCellPaths();
    // The drop cell comes from the final location.
    const int32_t drop = determineDropIdx(info);
    if (_lastDropIdx != -1 && _lastDropPath)
        markCellDirty(*_lastDropPath);
    _lastDropIdx = -1;
    _lastDropPath.reset();

    TemplateMapper* m = mapper();
    const std::shared_ptr<VQFileCatalog> catalog = m ? m->fileCatalog() : nullptr;
    if (drop >= 0 && catalog) {
        const Pasteboard pasteboard = info.draggingPasteboard();
        QList<int32_t> indices;
        // From its own catalog the dragged entries' indexes are used as they are; anything else is
        // added to the catalog first.
        if (fromOwnCatalog(info) && pasteboard.hasType(qs(kVQFileCatalogSelectionPboardType))) {
            const QVariantList items =
                pasteboard.propertyListForType(qs(kVQFileCatalogSelectionPboardType)).toList();
            for (const QVariant& item : items)
                indices.append(item.toMap().value(qs(kVQSelectionIndexKey)).toInt());
        } else {
            // Added here, at once, so that the new entries exist to be placed.
            const int32_t before = catalog->fileCount();
            DroppedPhotos::addFromPasteboard(*catalog, pasteboard, -1);
            // The new entries are those past the old file count; when none was added, nothing is
            // placed.
            for (int32_t i = before; i < catalog->fileCount(); ++i)
                indices.append(i);
        }
        const int32_t page = m->currentPageNum();
        // Entries go to consecutive cells from the drop cell: three photos dropped on cell 2 fill
        // cells 2, 3 and 4 of the current page.
        for (int32_t k = 0; k < int32_t(indices.size()); ++k)
            m->setEntryIndexOnPage(page, drop + k, indices[k]);
    }
    // The drag's highlight, rings and paths are cleared whether or not anything was placed.
    setDragHilightOfSuperview(false);
    touchFocusedCells();
    _photoCellPaths.reset();
    _inDragOperation = false;
}
