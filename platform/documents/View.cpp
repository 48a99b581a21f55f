/*
 * Gives a QWidget its own bounds coordinates: an origin, a scale per axis and, unless flipped, a y
 * axis that points up from the bottom. paintEvent translates a GraphicsContext to the bounds
 * origin, turns the dirty area into bounds coordinates and hands it to drawRect. A thread-local
 * stack records which view draws into which context, so focusView can answer during drawing. Qt's
 * drag events are turned into the draggingEntered, draggingUpdated, draggingExited,
 * prepareForDragOperation, performDragOperation and concludeDragOperation calls, and only drags
 * that offer a registered type reach them.
 */
#include "platform/documents/View.h"

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ShadowRenderer.h"
#include "platform/ui/DraggingInfo.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The context is kept beside the view so that focusView can tell whether that context is still the
// one drawn into.
struct FocusEntry {
    View* view;
    GraphicsContext* context;
};

// Views drawing on this thread, innermost last.
thread_local std::vector<FocusEntry> tFocusViews;

struct FocusViewScope {
    // The push and pop are tied to a scope, so a nested display restores the outer entry when it
    // ends.
    FocusViewScope(View* v, GraphicsContext* c) { tFocusViews.push_back({v, c}); }
    ~FocusViewScope() { tFocusViews.pop_back(); }
};

// The Qt action that carries a destination's answer out, within what the source allows.
Qt::DropAction dropActionFor(uint32_t operation, const QDropEvent& event) {
    // Preference goes copy, then move, then link, each only if the source allows it. Generic or
    // private answers defer to the proposed action. Example: an answer of copy and move, with only
    // move allowed, gives MoveAction. An answer of none gives IgnoreAction.
    const Qt::DropActions allowed = event.possibleActions();
    if ((operation & DragOperationCopy) && (allowed & Qt::CopyAction))
        return Qt::CopyAction;
    if ((operation & DragOperationMove) && (allowed & Qt::MoveAction))
        return Qt::MoveAction;
    if ((operation & DragOperationLink) && (allowed & Qt::LinkAction))
        return Qt::LinkAction;
    if (operation & (DragOperationGeneric | DragOperationPrivate))
        return event.proposedAction();
    return Qt::IgnoreAction;
}

} // namespace

View::View(QWidget* parent) : QWidget(parent) {}

View::~View() = default;

Rect View::frame() const {
    const QRect g = geometry();
    return {float(g.x()), float(g.y()), float(g.width()), float(g.height())};
}

Rect View::bounds() const {
    // Dividing by the scale gives the bounds size: a widget 200 wide at scale 2 is 100 wide in
    // bounds.
    return {_boundsOrigin, Size{float(width() / _scaleX), float(height() / _scaleY)}};
}

void View::setBoundsOrigin(Point origin) {
    _boundsOrigin = origin;
    update();
}

void View::setBoundsSize(Size size) {
    // The !(x > 0) checks also refuse NaN. The scale is not worked out again on resize, so the
    // bounds grow with the widget afterwards. Example: a 400×300 widget given 200×150 gets a scale
    // of 2 on each axis.
    if (!(size.width > 0) || !(size.height > 0) || width() <= 0 || height() <= 0)
        return;
    _scaleX = width() / double(size.width);
    _scaleY = height() / double(size.height);
    update();
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    // toAlignedRect rounds outward to whole pixels, so partly covered pixels are repainted.
    update(widgetRectFromBounds(rect).toAlignedRect());
}

void View::setNeedsDisplay(bool flag) {
    if (flag)
        update();
}

QRectF View::widgetRectFromBounds(const Rect& rect) const {
    const double x = (rect.minX() - _boundsOrigin.x) * _scaleX;
    const double w = rect.width() * _scaleX;
    const double h = rect.height() * _scaleY;
    // Unflipped, the top edge of the rectangle comes from its maxY. Example: height 100, origin 0,
    // scale 1, a rectangle at y 10 with height 20 gives widget y = 100 − 30 = 70.
    const double y = isFlipped() ? (rect.minY() - _boundsOrigin.y) * _scaleY
                                 : height() - (rect.maxY() - _boundsOrigin.y) * _scaleY;
    return {x, y, w, h};
}

Point View::boundsPointFromWidget(const QPointF& point) const {
    // This is the inverse of widgetRectFromBounds for a single point.
    const double y = isFlipped() ? point.y() : height() - point.y();
    return {float(point.x() / _scaleX + _boundsOrigin.x), float(y / _scaleY + _boundsOrigin.y)};
}

View* View::focusView() {
    if (tFocusViews.empty())
        return nullptr;
    const FocusEntry& top = tFocusViews.back();
    // The result is null when the innermost entry's context is not the current one.
    return top.context == GraphicsContext::currentContext() ? top.view : nullptr;
}

void View::drawRect(const Rect&) {}

void View::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Rect b = bounds();
    GraphicsContext context(painter, b.size, DestinationKind::Screen, isFlipped(), QRectF(rect()));
    // The renderer is made on the first paint and reused on every later one.
    if (!_shadowRenderer)
        _shadowRenderer = std::make_unique<ShadowRenderer>();
    context.setShadowRenderer(_shadowRenderer.get());
    AffineTransform toBounds;
    toBounds.translateXByYBy(-b.minX(), -b.minY());
    context.concat(toBounds);
    GraphicsContext::Focus focus(context);
    FocusViewScope scope(this, &context);
    const QRectF dirty = event->rect();
    const Point a = boundsPointFromWidget(dirty.topLeft());
    const Point c = boundsPointFromWidget(dirty.bottomRight());
    // min and abs are needed because, when unflipped, the widget's top-left corner maps to the
    // higher y in bounds.
    drawRect({std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y)});
}

void View::displayRectInContext(const Rect& rect, GraphicsContext& context) {
    // The given context is used as it is: no bounds translation or shadow renderer is set up here.
    GraphicsContext::Focus focus(context);
    FocusViewScope scope(this, &context);
    drawRect(rect);
}

bool View::knowsPageRange(PageRange&) {
    return false;
}

Rect View::rectForPage(int) {
    return bounds();
}

// ---------------------------------------------------------------------------
// Drag destination

void View::registerForDraggedTypes(const QStringList& types) {
    // Types are added without duplicates. Drops are accepted only while at least one type is
    // registered.
    for (const QString& type : types)
        if (!_draggedTypes.contains(type))
            _draggedTypes.append(type);
    setAcceptDrops(!_draggedTypes.isEmpty());
}

void View::unregisterDraggedTypes() {
    _draggedTypes.clear();
    setAcceptDrops(false);
}

bool View::offersDraggedType(const QDropEvent& event) const {
    // A null result from availableTypeFromArray means the drag offers none of the registered
    // types.
    return !pasteboardOfDrag(event.mimeData()).availableTypeFromArray(_draggedTypes).isNull();
}

Pasteboard View::pasteboardOfDrag(const QMimeData* data) const {
    // The pasteboard made at drag enter is reused for as long as events carry the same mime data;
    // any other data gets a fresh one.
    return _drag && _drag->mimeData() == data ? *_drag : Pasteboard(data);
}

void View::setDragHilight(bool flag) {
    // A repaint is requested only when the highlight actually changes.
    if (flag == _dragHilightState)
        return;
    _dragHilightState = flag;
    update();
}

bool View::canIHandleDrag(const DraggingInfo&) {
    return false;
}

uint32_t View::draggingEntered(const DraggingInfo& info) {
    // A refused drag gets no highlight. An accepted one answers generic, which dragEnterEvent
    // stores in _enteredOperation.
    if (!canIHandleDrag(info))
        return DragOperationNone;
    setDragHilight(true);
    return DragOperationGeneric;
}

uint32_t View::draggingUpdated(const DraggingInfo&) {
    // By default the answer given on entering holds across the whole view.
    return _enteredOperation;
}

void View::draggingExited() {
    setDragHilight(false);
}

bool View::prepareForDragOperation(const DraggingInfo& info) {
    setDragHilight(false);
    return canIHandleDrag(info);
}

bool View::performDragOperation(const DraggingInfo& info) {
    setDragHilight(false);
    return canIHandleDrag(info);
}

void View::concludeDragOperation(const DraggingInfo&) {}

void View::dragEnterEvent(QDragEnterEvent* event) {
    // Resetting first keeps an earlier drag's answer from lingering. _drag is set before
    // offersDraggedType so that the check reads it.
    _enteredOperation = DragOperationNone;
    _drag.emplace(event->mimeData());
    if (!offersDraggedType(*event)) {
        _drag.reset();
        // Ignoring the enter means Qt sends no moves or drop for this drag.
        event->ignore();
        return;
    }
    _enteredOperation = draggingEntered(DraggingInfo(*event, *this));
    // Accepted whatever the answer, so that moves keep arriving and the
    // answer may change over the view.
    event->accept();
    // An answer of none gives IgnoreAction, even though the event was accepted.
    event->setDropAction(dropActionFor(_enteredOperation, *event));
}

void View::dragMoveEvent(QDragMoveEvent* event) {
    if (!offersDraggedType(*event)) {
        event->ignore();
        return;
    }
    const Qt::DropAction action =
        dropActionFor(draggingUpdated(DraggingInfo(*event, *this)), *event);
    event->setDropAction(action);
    // A move with no allowed action is ignored, so the drop is refused at this spot.
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

void View::dragLeaveEvent(QDragLeaveEvent* event) {
    draggingExited();
    // The cached pasteboard belongs to this drag only.
    _drag.reset();
    event->accept();
}

void View::dropEvent(QDropEvent* event) {
    const DraggingInfo info(*event, *this);
    // Only a view that saw an accepted enter has _drag set, and only such a view gets
    // draggingExited here.
    const bool entered = _drag.has_value();
    _drag.reset();
    if (info.draggingPasteboard().availableTypeFromArray(_draggedTypes).isNull()) {
        // Data that no longer reads (its source went) ends the drag it began as a leave does.
        if (entered)
            draggingExited();
        event->ignore();
        return;
    }
    // performDragOperation runs only after prepareForDragOperation agreed, and
    // concludeDragOperation runs only after the drop was accepted.
    if (!prepareForDragOperation(info) || !performDragOperation(info)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    concludeDragOperation(info);
}
