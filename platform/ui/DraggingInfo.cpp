/*
 * Captures a drop event's data, source, location and allowed actions at construction, so a copy
 * can be used after the event. The data is held through a QPointer, so draggingPasteboard answers
 * an empty pasteboard once the mime data is gone. The source operation mask is derived from Qt's
 * drop actions.
 */
#include "platform/ui/DraggingInfo.h"

#include "platform/documents/View.h"

#include <QDropEvent>

namespace {

QObject* sourceOf(const QDropEvent& event) {
    if (QObject* source = event.source())
        return source;
    // When Qt reports no source, falls back to the source recorded in PasteboardData.
    const auto* data = qobject_cast<const PasteboardData*>(event.mimeData());
    return data ? data->source() : nullptr;
}

} // namespace

DraggingInfo::DraggingInfo(const QDropEvent& event, const View& view)
    : _data(event.mimeData()), _pasteboard(view.pasteboardOfDrag(event.mimeData())),
      _source(sourceOf(event)), _location(view.boundsPointFromWidget(event.position())),
      _actions(event.possibleActions()) {}

DraggingInfo::DraggingInfo(const QDropEvent& event)
    : _data(event.mimeData()), _pasteboard(event.mimeData()), _source(sourceOf(event)),
      _location(Point::fromQPointF(event.position())), _actions(event.possibleActions()) {}

Pasteboard DraggingInfo::draggingPasteboard() const {
    return _data ? _pasteboard : Pasteboard(nullptr);
}

uint32_t DraggingInfo::draggingSourceOperationMask() const {
    uint32_t mask = DragOperationNone;
    // Copy and Move each add Generic: Copy with Move gives 1|4|16 = 21, and Link alone gives 2.
    if (_actions & Qt::CopyAction)
        mask |= DragOperationCopy | DragOperationGeneric;
    if (_actions & Qt::MoveAction)
        mask |= DragOperationMove | DragOperationGeneric;
    if (_actions & Qt::LinkAction)
        mask |= DragOperationLink;
    return mask;
}
