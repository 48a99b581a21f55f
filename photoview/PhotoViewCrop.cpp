/*
 * Implements PhotoView's crop mode: the shared crop palette is shown and closed here, and its
 * notifications arrive through NotificationCenter. The crop lives in _cropRect in the photo's
 * natural units, and viewCrop and imageRectFromView map it to and from _imageFrame for drawing,
 * hit testing and dragging. A press starts a CropDrag (create, move or resize) held in _cropDrag,
 * each drag event rewrites _cropRect, and release posts kPVNewCropNofity, which cropChanged
 * answers by storing the crop in the catalog entry of the single selected file. Constraint tag and
 * ratio come from the palette, are kept as catalog attributes, and assertNewCropConstraint
 * reshapes any existing crop to the ratio.
 */
#include "catalog/VQFileCatalog.h"
#include "photoview/CropController.h"
#include "photoview/PhotoPanelHost.h"
#include "photoview/PhotoView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/TickClock.h"
#include "utilities/GeometryUtilities.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPixmap>
#include <cmath>

namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Colours of the handles and the rubber band.
QColor knobColor() {
    return QColor(232, 232, 232);
}

QColor controlDarkShadowColor() {
    return QColor(40, 40, 40);
}

// Side in view points of each square handle; drawHandleAtPoint centres it on the knob point with a
// half side of 2.5.
constexpr float kHandleSide = 5;

} // namespace

// Made once from the application's images with their hot spot at (8, 8); the
// system's nearest shapes stand in for missing images.
QCursor PhotoView::cropCursor(CropGeometry::Cursor kind) {
    // A missing image gives a null pixmap, which selects the fallback system shape.
    const auto make = [](const char* name, Qt::CursorShape fallback) {
        const QPixmap image = QPixmap::fromImage(Resources::applicationImageNamed(qs(name)));
        return image.isNull() ? QCursor(fallback) : QCursor(image, 8, 8);
    };
    // Static, so each image is loaded on the first call only and the same cursor is returned
    // afterwards.
    static const QCursor grab = make("Grab", Qt::OpenHandCursor);
    static const QCursor resize = make("Resize", Qt::SizeAllCursor);
    switch (kind) {
    case CropGeometry::Cursor::Cross:
        return QCursor(Qt::CrossCursor);
    case CropGeometry::Cursor::Grab:
        return grab;
    case CropGeometry::Cursor::Resize:
        return resize;
    case CropGeometry::Cursor::None:
        break;
    }
    // None falls through to the plain arrow.
    return QCursor(Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Wiring

void PhotoView::observeCropPanel() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only this panel's own posts: another window's panel has its own photo.
    const void* self = static_cast<const QObject*>(this);
    // Passing this view as the sender filter means only posts from this same view reach
    // cropChanged, never those of another PhotoView.
    center.addObserver(this, qs(kPVNewCropNofity), self,
                       [this](const Notification&) { cropChanged(); });
    // Progress posts during a drag refresh the palette's figures only while crop mode is on.
    center.addObserver(this, qs(kPVCropIsChangingNofity), self, [this](const Notification&) {
        if (editMode() == PhotoEditModeCrop)
            updateCropInfo();
    });
    // A null sender accepts the palette's posts whoever makes them.
    center.addObserver(this, qs(kCropPanelClosedNofity), nullptr,
                       [this](const Notification&) { cropPanelClosed(); });
    center.addObserver(this, qs(kCropPanelConstraintChangedNofity), nullptr,
                       [this](const Notification&) { cropConstraintChanged(); });
    center.addObserver(this, qs(kCropPresetsChangedNofity), nullptr,
                       [this](const Notification&) { cropPresetApplied(); });
    center.addObserver(this, qs(kCropPresetInvalidatedNofity), nullptr,
                       [this](const Notification&) { cropPresetInvalidated(); });
}

// The view itself is the sender, so the self-filtered observers registered in observeCropPanel
// receive it and other views ignore it.
void PhotoView::postCropNotification(const char* name) {
    NotificationCenter::defaultCenter().postNotificationName(qs(name),
                                                             static_cast<const QObject*>(this));
}

// Yields an index only when exactly one file is selected; with no document, no selection or
// several, it is empty and callers skip every catalog write.
std::optional<int> PhotoView::singleSelection() const {
    if (!_document)
        return std::nullopt;
    const QList<int> selected = _document->fileCatalog().getSelectedIndices();
    if (selected.size() != 1)
        return std::nullopt;
    return selected.first();
}

// ---------------------------------------------------------------------------
// The mode and the palette

void PhotoView::toggleCropMode() {
    toggleEditMode(PhotoEditModeCrop, &PhotoView::showCropPanel, &PhotoView::closeCropPanel);
}

// The palette gets this view's tag before its ratio is read back, then the view's own figures are
// sent to it.
void PhotoView::showCropPanel() {
    CropController* palette = CropController::sharedCropController();
    palette->setOrigin(modePanelOrigin());
    palette->setConstraintTag(_cropConstraintTag);
    palette->setDocumentController(panelHost());
    palette->showWindow();
    setConstraintRatio(palette->constraintRatio());
    updateCropInfo();
}

void PhotoView::closeCropPanel() {
    // A palette never made is not open; making it to ask builds its window.
    if (!CropController::sharedCropControllerExists())
        return;
    CropController* palette = CropController::sharedCropController();
    if (palette->isVisible())
        palette->close();
}

// Acts only when the host is still in crop mode, so a close that happens after the mode ended is
// ignored.
void PhotoView::cropPanelClosed() {
    PhotoPanelHost* controller = panelHost();
    if (!controller || controller->editMode() != PhotoEditModeCrop)
        return;
    closeCropPanel();
    controller->setEditMode(PhotoEditModeNone);
}

void PhotoView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
    // Hidden by a panel switch or with its window: the mode ends, and the panel
    // switch tells only the panel it shows.
    if (CropController::sharedCropControllerExists()) {
        PhotoPanelHost* owner = CropController::sharedCropController()->documentController();
        // The palette is closed only when it serves this view's host or no host, leaving one
        // opened by another view alone.
        if (!owner || owner == panelHost())
            closeCropPanel();
    }
    if (editMode() == PhotoEditModeRedEye)
        closeRedEyePanel();
    endCaptionDrag();
}

// ---------------------------------------------------------------------------
// Constraint

void PhotoView::setConstraintTag(int tag) {
    // The tag is kept even with no single selection; the catalog is written only when its stored
    // value differs.
    _cropConstraintTag = tag;
    if (const std::optional<int> index = singleSelection()) {
        VQFileCatalog& catalog = _document->fileCatalog();
        if (catalog.getFileAttributeAtIndex(kCatalogAttrCropConstraint, *index).toInt() != tag)
            catalog.setFileAttributeAtIndexToValue(kCatalogAttrCropConstraint, *index, tag);
    }
}

// A ratio of -1 asks for the photo's own height-to-width ratio, e.g. natural 3000 by 2000 gives
// 2000 / 3000 = 0.667; with no natural size it becomes 0, which the reshaping code treats as no
// constraint.
void PhotoView::setConstraintRatio(float ratio) {
    bool known = true;
    if (ratio == -1.0f) {
        const Size natural = _imageNaturalBounds.size;
        known = natural.width > 0 && natural.height > 0;
        ratio = known ? natural.height / natural.width : 0;
    }
    // An unchanged ratio returns early, so nothing is stored or posted.
    if (ratio == _constraintRatio)
        return;
    _constraintRatio = ratio;
    // A ratio derived from a missing natural size is never stored.
    if (const std::optional<int> index = singleSelection(); index && known) {
        VQFileCatalog& catalog = _document->fileCatalog();
        if (catalog.getFileAttributeAtIndex(kCatalogAttrCropRatio, *index).toFloat() != ratio)
            catalog.setFileAttributeAtIndexToValue(kCatalogAttrCropRatio, *index, ratio);
    }
    assertNewCropConstraint();
}

Rect PhotoView::calcConstrainedScaledCropRect(const Rect& viewRect) const {
    return CropGeometry::constrainedRect(viewRect, _constraintRatio, _imageFrame);
}

// Reshapes the current crop only when there is a crop, a positive ratio and a frame; old and new
// areas are redrawn with a 4-point margin that covers the handles. The new-crop post goes out in
// every case, so cropChanged stores the result.
void PhotoView::assertNewCropConstraint() {
    if (_cropRect != kZeroRect && _constraintRatio > 0 && !_imageFrame.isEmpty()) {
        const Rect old = viewCrop();
        const Rect constrained = calcConstrainedScaledCropRect(old);
        redrawViewRect(old, 4);
        redrawViewRect(constrained, 4);
        _cropRect = imageRectFromView(constrained);
    }
    resetCropCursor();
    update();
    postCropNotification(kPVNewCropNofity);
}

// ---------------------------------------------------------------------------
// Storing and the palette's figures

Rect PhotoView::viewCrop() const {
    if (_cropRect == kZeroRect || _imageNaturalBounds.isEmpty())
        return kZeroRect;
    return UTMapRect(_imageNaturalBounds, _imageFrame, _cropRect);
}

Rect PhotoView::imageRectFromView(const Rect& viewRect) const {
    Rect r = UTMapRect(_imageFrame, _imageNaturalBounds, viewRect);
    // The frame's whole points scale the photo's sides a little differently,
    // so a crop held to the ratio on the screen is held to it again in the
    // photo's own units, about its centre: the side that is too long gives way.
    const float q = _constraintRatio;
    // The ratio is height over width; e.g. q 0.75 and a 400 by 320 result: 320 exceeds 300, so the
    // height drops to 300 and the rect is recentred, moving its top by 10.
    if (std::isfinite(q) && q > 0 && r.width() > 0 && r.height() > 0) {
        const Point centre = r.center();
        if (r.height() > q * r.width())
            r.size.height = q * r.width();
        else
            r.size.width = r.height() / q;
        r = UTCenterRectOnPoint({kZeroPoint, r.size}, centre);
    }
    return r;
}

// Returns without a single selection, so the crop is then neither checked nor stored.
void PhotoView::cropChanged() {
    const std::optional<int> index = singleSelection();
    if (!index)
        return;
    // A crop whose side is no larger than kSmallestCrop is cleared through setCropRect before the
    // comparison, so the catalog receives the cleared value.
    if (_cropRect != kZeroRect &&
        (_cropRect.width() <= kSmallestCrop || _cropRect.height() <= kSmallestCrop))
        setCropRect(kZeroRect);
    VQFileCatalog& catalog = _document->fileCatalog();
    if (catalog.getFileImageCropAtIndex(*index) != _cropRect)
        catalog.setFileImageCropAtIndexTo(*index, _cropRect);
    updateCropInfo();
}

// The figures the palette displays; both rects go as strings, the ratio and tag as numbers.
QVariantMap PhotoView::cropInfo() const {
    return {{qs(kCropInfoImageRectKey), stringFromRect(imageRect())},
            {qs(kCropInfoCropRectKey), stringFromRect(_cropRect)},
            {qs(kCropInfoConstraintRatioKey), _constraintRatio},
            {qs(kCropInfoConstraintTagKey), _cropConstraintTag}};
}

// Asking for the shared palette makes it when it does not yet exist, as noted in closeCropPanel.
void PhotoView::updateCropInfo() {
    CropController::sharedCropController()->setCropInfo(cropInfo());
}

// ---------------------------------------------------------------------------
// The palette's notifications

void PhotoView::cropConstraintChanged() {
    if (editMode() != PhotoEditModeCrop)
        return;
    CropController* palette = CropController::sharedCropController();
    setConstraintTag(palette->constraintTag());
    setConstraintRatio(palette->constraintRatio());
}

// A preset sets tag and ratio, then builds a crop from its size keys and its position keys; an
// empty preset clears name, ratio, tag and crop. Either way the crop is set and passed to
// cropChanged to be stored.
void PhotoView::cropPresetApplied() {
    if (editMode() != PhotoEditModeCrop)
        return;
    CropController* palette = CropController::sharedCropController();
    const QVariantMap preset = palette->selectedPreset();
    const std::optional<int> index = singleSelection();
    VQFileCatalog* catalog = _document ? &_document->fileCatalog() : nullptr;
    Rect crop = kZeroRect;
    if (!preset.isEmpty()) {
        const auto has = [&](const char* key) { return preset.contains(qs(key)); };
        const auto value = [&](const char* key) { return preset.value(qs(key)).toFloat(); };
        // A preset without a constraint key uses tag 0; the palette is given the same tag so the
        // ratio read back from it matches.
        const int tag = preset.value(qs(kCropPresetConstraintKey), 0).toInt();
        setConstraintTag(tag);
        palette->setConstraintTag(tag);
        setConstraintRatio(palette->constraintRatio());
        const Rect image = imageRect();
        Size size = kZeroSize;
        // Scale keys win over pixel keys, and only the x key's presence is tested; e.g. an image
        // 2000 wide with x scale 0.5 gives width 1000. Pixel sizes are truncated to whole numbers,
        // and with neither key the size stays zero.
        if (has(kCropPresetXScaleKey))
            size = {value(kCropPresetXScaleKey) * image.width(),
                    value(kCropPresetYScaleKey) * image.height()};
        else if (has(kCropPresetXPixelsKey))
            size = {float(int(value(kCropPresetXPixelsKey))),
                    float(int(value(kCropPresetYPixelsKey)))};
        // With no position keys the crop is centred on the image; relative positions are fractions
        // of the image's width and height, absolute ones are rounded.
        Point centre = image.center();
        if (has(kCropPresetXPositionRelKey))
            centre = {value(kCropPresetXPositionRelKey) * image.width(),
                      value(kCropPresetYPositionRelKey) * image.height()};
        else if (has(kCropPresetXPositionAbsKey))
            centre = {std::round(value(kCropPresetXPositionAbsKey)),
                      std::round(value(kCropPresetYPositionAbsKey))};
        crop = UTCenterRectOnPoint({kZeroPoint, size}, centre);
        if (index && catalog)
            catalog->setFileAttributeAtIndexToValue(kCatalogAttrCropPreset, *index,
                                                    preset.value(qs(kCropPresetNameKey)));
    } else {
        if (index && catalog)
            catalog->setFileAttributeAtIndexToValue(kCatalogAttrCropPreset, *index, QString());
        setConstraintRatio(0);
        setConstraintTag(0);
    }
    // setCropRect then cropChanged, so a preset's crop is stored or, if too small, cleared.
    setCropRect(crop);
    cropChanged();
}

// Clears only the stored preset name; the crop and constraint stay as they are.
void PhotoView::cropPresetInvalidated() {
    if (editMode() != PhotoEditModeCrop)
        return;
    if (const std::optional<int> index = singleSelection())
        _document->fileCatalog().setFileAttributeAtIndexToValue(kCatalogAttrCropPreset, *index,
                                                                QString());
}

// ---------------------------------------------------------------------------
// Mouse: press, drag and release, one event at a time

void PhotoView::redrawViewRect(const Rect& viewRect, float outset) {
    if (viewRect != kZeroRect)
        setNeedsDisplayInRect(insetRect(viewRect, -outset, -outset));
}

// Knobs are tested first, so a handle lying just outside the image frame still starts a resize; a
// press outside the frame on no knob is ignored. Knob 0 means none.
void PhotoView::cropMouseDown(Point point) {
    const Rect crop = viewCrop();
    const int knob = crop != kZeroRect ? CropGeometry::cropKnobUnderPoint(point, crop) : 0;
    if (!pointInRect(point, _imageFrame) && knob == 0)
        return;
    CropDrag drag;
    // The start point is clamped into the frame, as every later drag point is.
    drag.start = CropGeometry::clampPointToRect(point, _imageFrame);
    drag.previous = drag.start;
    drag.lastReport = TickClock::tickCount();
    drag.viewCrop = crop;
    if (knob != 0) {
        drag.kind = CropDrag::Resize;
        drag.knob = knob;
    } else if (crop != kZeroRect && pointInRect(point, crop)) {
        drag.kind = CropDrag::Move;
    } else {
        // A press outside the crop starts a new one: the old crop is erased at once and the drag
        // is marked changed, so release posts the change even if no new crop is drawn.
        drag.kind = CropDrag::Create;
        _inCropCreate = true;
        if (_cropRect != kZeroRect) {
            redrawViewRect(crop, 8);
            _cropRect = kZeroRect;
            drag.changed = true;
        }
    }
    _cropDrag = drag;
}

void PhotoView::cropDragTo(Point point, bool up) {
    if (!_cropDrag)
        return;
    // Points are clamped into the image frame before each tracker sees them.
    const Point p = CropGeometry::clampPointToRect(point, _imageFrame);
    switch (_cropDrag->kind) {
    case CropDrag::Create:
        trackCreate(p, up);
        break;
    case CropDrag::Move:
        trackMove(p);
        break;
    case CropDrag::Resize:
        trackResize(p);
        break;
    }
    if (!_cropDrag)
        return;
    const uint32_t now = TickClock::tickCount();
    // Progress is posted at most once per kReportTicks ticks and only after movement; the unsigned
    // subtraction stays correct when the tick count wraps.
    if (_cropDrag->moved && now - _cropDrag->lastReport > CropGeometry::kReportTicks) {
        _cropDrag->lastReport = now;
        postCropNotification(kPVCropIsChangingNofity);
    }
    // On release the last point is tracked before the drag ends.
    if (up)
        endCropDrag();
}

// Draws the rubber band from the start point; a band with area becomes the crop, and the drag then
// turns into a resize.
void PhotoView::trackCreate(Point p, bool up) {
    CropDrag& drag = *_cropDrag;
    // Back at the start point the band vanishes.
    if (p == drag.start) {
        redrawViewRect(_rubberbandRect, 1);
        _rubberbandRect = kZeroRect;
        return;
    }
    const Rect band = UTRectFromPoints(drag.start, p);
    redrawViewRect(_rubberbandRect, 1);
    redrawViewRect(band, 1);
    // A band without area is no crop yet: the drag goes on drawing it.
    if (band.isEmpty() && !up) {
        _rubberbandRect = band;
        return;
    }
    _rubberbandRect = kZeroRect;
    // A release with an empty band makes no crop, though an old crop cleared on press stays
    // cleared.
    if (band.isEmpty())
        return;
    _cropRect = imageRectFromView(band);
    drag.changed = true;
    resetCropCursor();
    update();
    // The same drag goes on resizing the new crop by the knob under the pointer;
    // the crop it made counts as its change.
    drag.kind = CropDrag::Resize;
    drag.viewCrop = viewCrop();
    // The knob is looked up against the new crop as mapped back to the view, which may differ
    // slightly from the band after the ratio is reapplied in photo units.
    drag.knob = CropGeometry::cropKnobUnderPoint(p, drag.viewCrop);
    drag.previous = p;
    drag.lastReport = TickClock::tickCount();
}

// Moves by the pointer's change since the last event, then pushes the rect back inside the frame,
// so at an edge the crop stops while the pointer goes on.
void PhotoView::trackMove(Point p) {
    CropDrag& drag = *_cropDrag;
    if (p == drag.previous)
        return;
    const Rect moved = offsetRect(drag.viewCrop, p.x - drag.previous.x, p.y - drag.previous.y);
    drag.previous = p;
    drag.moved = true;
    if (moved == drag.viewCrop)
        return;
    redrawViewRect(drag.viewCrop, 8);
    drag.viewCrop = CropGeometry::pushRectInside(moved, _imageFrame);
    redrawViewRect(drag.viewCrop, 8);
    _cropRect = imageRectFromView(drag.viewCrop);
    drag.changed = true;
}

// Knob 0 never resizes; resizeCrop also returns the knob to follow from now on, which can differ
// from the one pressed.
void PhotoView::trackResize(Point p) {
    CropDrag& drag = *_cropDrag;
    if (p == drag.previous || drag.knob == 0)
        return;
    redrawViewRect(drag.viewCrop, 4);
    const CropGeometry::ResizeStep step =
        CropGeometry::resizeCrop(drag.viewCrop, drag.knob, p, _constraintRatio, _imageFrame);
    drag.viewCrop = step.crop;
    drag.knob = step.knob;
    drag.previous = p;
    drag.moved = true;
    redrawViewRect(drag.viewCrop, 4);
    _cropRect = imageRectFromView(drag.viewCrop);
    drag.changed = true;
}

// The changed flag is read before the drag is dropped; only a changed drag posts a new crop.
void PhotoView::endCropDrag() {
    const bool changed = _cropDrag && _cropDrag->changed;
    _cropDrag.reset();
    if (_rubberbandRect != kZeroRect) {
        redrawViewRect(_rubberbandRect, 1);
        _rubberbandRect = kZeroRect;
    }
    _inCropCreate = false;
    if (changed) {
        update();
        postCropNotification(kPVNewCropNofity);
    }
    resetCropCursor();
}

// ---------------------------------------------------------------------------
// Keys and cursors

void PhotoView::keyPressEvent(QKeyEvent* event) {
    event->setAccepted(keyDown(event));
}

// Returns whether the key was used; in crop mode with no photo, arrows are still taken so they go
// nowhere else.
bool PhotoView::keyDown(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (editMode() == PhotoEditModeRedEye && arrow) {
        // Only over the photo; the keys never go on to another receiver.
        redEyeKey(key);
        return true;
    }
    if (editMode() == PhotoEditModeCaption)
        return !_myImage.isNull() && captionKey(event);
    if (editMode() != PhotoEditModeCrop || !arrow)
        return false;
    if (_myImage.isNull())
        return true;
    // Alt moves 8 points per press instead of 1; Down gives a negative dy and Up a positive one,
    // matching a bounds space whose y grows upward.
    const float step = event->modifiers() & Qt::AltModifier ? 8 : 1;
    switch (key) {
    case Qt::Key_Left:
        nudgeCropByXByY(-step, 0);
        break;
    case Qt::Key_Right:
        nudgeCropByXByY(step, 0);
        break;
    case Qt::Key_Down:
        nudgeCropByXByY(0, -step);
        break;
    default:
        nudgeCropByXByY(0, step);
        break;
    }
    return true;
}

// Without a crop nothing moves; the moved rect is pushed back inside the frame before it is
// compared.
void PhotoView::nudgeCropByXByY(float dx, float dy) {
    if (_cropRect == kZeroRect)
        return;
    const Rect old = viewCrop();
    const Rect moved = CropGeometry::pushRectInside(offsetRect(old, dx, dy), _imageFrame);
    // At the edge nothing moves and nothing is stored.
    if (moved == old)
        return;
    redrawViewRect(old, 4);
    redrawViewRect(moved, 4);
    _cropRect = imageRectFromView(moved);
    resetCropCursor();
    update();
    postCropNotification(kPVNewCropNofity);
}

// Without a photo or frame there are no cursor rects; otherwise they are clipped to the parent
// widget's area expressed in this view's bounds.
QList<CropGeometry::CursorRect> PhotoView::cropCursorRects() const {
    if (_myImage.isNull() || _imageFrame.isEmpty())
        return {};
    Rect clip = bounds();
    if (const QWidget* parent = parentWidget()) {
        // The superview's bounds in this view's space.
        const QRect area(mapFromParent(QPoint(0, 0)), parent->size());
        const Point a = boundsPointFromWidget(area.topLeft());
        const Point b =
            boundsPointFromWidget(QPointF(area.x() + area.width(), area.y() + area.height()));
        clip = UTRectFromPoints(a, b);
    }
    return CropGeometry::cursorRects(_imageFrame, viewCrop(), _inCropCreate, clip);
}

// Uses the pointer's present position, so the cursor is right after changes not caused by the
// mouse.
void PhotoView::resetCropCursor() {
    resetCropCursorAt(boundsPointFromWidget(mapFromGlobal(QCursor::pos())));
}

// Outside crop mode the cursor is always released back to the widget's default.
void PhotoView::resetCropCursorAt(Point point) {
    if (editMode() != PhotoEditModeCrop) {
        unsetCursor();
        return;
    }
    const CropGeometry::Cursor kind = CropGeometry::cursorAtPoint(point, cropCursorRects());
    if (kind == CropGeometry::Cursor::None)
        unsetCursor();
    else
        setCursor(cropCursor(kind));
}

// ---------------------------------------------------------------------------
// Drawing

void PhotoView::drawCropHandles(const Rect& crop) {
    // Knobs are numbered 1 to 8; 0 means no knob elsewhere.
    for (int knob = 1; knob <= 8; ++knob)
        drawHandleAtPoint(CropGeometry::knobPoint(crop, knob));
}

// A dark square is filled, then a light square shifted by (-1, +1) over it, leaving a one-point
// dark edge on two sides; the rect is snapped to whole points first.
void PhotoView::drawHandleAtPoint(Point point) {
    GraphicsContext& context = *GraphicsContext::currentContext();
    const float half = kHandleSide / 2;
    const Rect mark = integralRect({point.x - half, point.y - half, kHandleSide, kHandleSide});
    context.setFillColor(controlDarkShadowColor());
    context.rectFill(mark);
    context.setFillColor(knobColor());
    context.rectFill(offsetRect(mark, -1, 1));
}
