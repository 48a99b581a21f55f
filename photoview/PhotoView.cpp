/*
 * Draws the catalog window's photograph panel and routes its input. Catalog notices reach
 * fetchSelectedImage, which reads the single selected entry's image, crop, constraint, red-eye
 * list and captions into the view's fields. setPhotoImage and calculateLayout then fit the image
 * frame to the parent and centre it, and drawRect paints only from those fields. Mouse events
 * branch on the edit mode, which is read from the window's PhotoPanelHost and set there by
 * toggleEditMode. With no mode, a press on the photo that moves far enough starts a drag of it.
 * Listed actions go to the host's controller unchanged.
 */
#include "photoview/PhotoView.h"

#include "catalog/Importer.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "library/NewTemplateManager.h"
#include "photoview/CropController.h"
#include "photoview/PhotoPanelHost.h"
#include "photoview/PhotoViewAccessible.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Pasteboard.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {

// Turns the char constant keys used below into QStrings as Latin-1.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The actions that reach the window controller through the panel.
constexpr const char* kForwardedActions[] = {
    "rotateImageRight:", "rotateImageLeft:", "flipImage:",     "removeFiles:",   "renameFiles:",
    "saveBack:",         "firstSelection:",  "prevSelection:", "nextSelection:", "lastSelection:",
    "markSelection:",    "unmarkSelection:", "locateEntry:",   "refreshPhoto:",  "showPhotoInfo:",
    "adjustImage:",      "exportSelection:", "printToDisk:",   "printToEmail:",
};

// Linear scan by string comparison; an action absent from the list is neither answered for by
// respondsToAction nor sent on by performAction.
bool isForwarded(const QString& action) {
    return std::any_of(std::begin(kForwardedActions), std::end(kForwardedActions),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

// The light grey used for the text of the empty-panel messages.
QColor gridColor() {
    return QColor(204, 204, 204);
}

QColor selectedTextBackgroundColor() {
    return QApplication::palette().color(QPalette::Highlight);
}

// Namespace-scope, so while one panel's layout pass runs, a nested calculateLayout on any other
// panel also returns at once.
bool gCalculatingLayout = false;

constexpr char kToggleCropModeAction[] = "toggleCropMode:";
constexpr char kToggleRedEyeModeAction[] = "toggleRedEyeMode:";
constexpr char kToggleCaptionModeAction[] = "toggleCaptionMode:";

// The negated comparisons make a NaN side count as empty too, as well as a width of 0 or -2.
bool isEmptyRect(const Rect& r) {
    return !(r.width() > 0) || !(r.height() > 0);
}

} // namespace

// Drops are accepted only for installed templates; the three catalog notices share one handler,
// which drops other catalogs' notices through isOwnCatalog.
PhotoView::PhotoView(QWidget* parent) : View(parent) {
    registerForDraggedTypes({qs(kDragDropInstalledTemplatePboardType)});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto changed = [this](const Notification& n) { fileCatalogSelectionChanged(n); };
    for (const char* name :
         {kVQFileCatalogSelectionChangedNotify, kVQFileCatalogPropertyChangedNotify,
          kVQFileCatalogPhotoVisiblyChangedNotify})
        center.addObserver(this, qs(name), nullptr, changed);
    // The crop, red-eye and caption observers are set up here, once per panel.
    observeCropPanel();
    observeRedEye();
    observeCaptions();
    PhotoViewAccessible::install();
    // The stored aperture preference is clamped to 4..64, so a stored 100 becomes 64 and a stored
    // 0 becomes 4.
    _redEyeDiameter = std::clamp(host().preferencesIntFor(PrefRedEyeAperture), kSmallestAperture,
                                 kLargestAperture);
}

// Removes all of this view's registrations, so the default centre keeps no handler bound to a
// destroyed view.
PhotoView::~PhotoView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    unregisterDraggedTypes();
}

void PhotoView::setDocument(PhotoCatalogDocument* document) {
    _document = document;
}

PhotoCatalogDocument* PhotoView::document() const {
    return _document;
}

// Looked up from the window on each call; null when the window's controller is not a
// PhotoPanelHost, and the callers in this file check for that.
PhotoPanelHost* PhotoView::panelHost() const {
    return PhotoPanelHost::forWindow(window());
}

// Without a host the mode reads as 0.
int PhotoView::editMode() const {
    const PhotoPanelHost* controller = panelHost();
    return controller ? controller->editMode() : 0;
}

// Clears the state of each mode that is not the new one: leaving crop drops a drag and the rubber
// band, leaving caption mode keeps typed text and ends a caption drag.
void PhotoView::setEditMode(int mode) {
    if (mode != PhotoEditModeCrop) {
        _cropDrag.reset();
        _inCropCreate = false;
        _rubberbandRect = kZeroRect;
    }
    if (mode != PhotoEditModeCaption) {
        endCaptionTyping(true);
        endCaptionDrag();
        // The cursor is left as it is while the controller reports crop mode; resetCropCursor
        // below sets it in any case.
        if (editMode() != PhotoEditModeCrop)
            unsetCursor();
    }
    // The red-eye exit runs while the flag still says inside; the flag is then cleared whatever
    // the mode.
    if (_mouseInsidePhoto)
        redEyeMouseExited();
    _mouseInsidePhoto = false;
    // Hover moves set the crop cursors and follow the red-eye aperture.
    setMouseTracking(mode != PhotoEditModeNone);
    resetCropCursor();
    update();
}

void PhotoView::toggleEditMode(int mode, void (PhotoView::*showPanel)(),
                               void (PhotoView::*closePanel)()) {
    PhotoPanelHost* controller = panelHost();
    if (!controller)
        return;
    // Choosing the current mode again closes its palette before the controller leaves the mode.
    if (controller->editMode() == mode) {
        (this->*closePanel)();
        controller->setEditMode(PhotoEditModeNone);
        return;
    }
    // With one selected entry, the image and natural size are loaded again before the palette
    // opens; with none or several, the panel keeps what it shows.
    if (const std::optional<int> index = singleSelection()) {
        VQFileCatalog& catalog = _document->fileCatalog();
        setPhotoImage(catalog.getFileImageAtIndex(*index));
        setPhotoImageSize(catalog.getFileImageSizeAtIndex(*index));
    }
    (this->*showPanel)();
    controller->setEditMode(mode);
}

// Screen coordinates, y down: 4 right of the frame's left edge and 28 above its bottom, so a frame
// at (100, 50) of height 600 gives (104, 622).
QPoint PhotoView::modePanelOrigin() const {
    const QRect frame = window()->frameGeometry();
    return {frame.x() + kCropPanelOffsetX, frame.y() + frame.height() - kCropPanelOffsetY};
}

// ---------------------------------------------------------------------------
// The shown photo

bool PhotoView::isOwnCatalog(const Notification& notification) const {
    // Compares the notice's object by address with this document's catalog; false while no
    // document is set.
    return _document && notification.object() == &_document->fileCatalog();
}

void PhotoView::fileCatalogSelectionChanged(const Notification& notification) {
    if (!isOwnCatalog(notification))
        return;
    // While hidden, the image is dropped and the fetch is put off until the next drawRect, so a
    // hidden panel makes no catalog reads.
    if (isVisible()) {
        fetchSelectedImage();
        update();
    } else {
        // Shown again with the next draw.
        setPhotoImage(Image());
        _needsRefetch = true;
    }
}

void PhotoView::fetchSelectedImage() {
    if (!_document)
        return;
    VQFileCatalog& catalog = _document->fileCatalog();
    const QList<int> selected = catalog.getSelectedIndices();
    // Zero or several selected: the multi flag is set only for several, so drawRect shows the
    // multiple message for two or more and the no-selection message for none.
    if (selected.size() != 1) {
        setMultiSelection(!selected.isEmpty());
        setPhotoImage(Image());
        calculateLayout();
        return;
    }
    const int index = selected.first();
    WaitMonitorScope waiting;
    const QVariant serial = catalog.getSerialNumberAtIndex(index);
    const Rect crop = catalog.getFileImageCropAtIndex(index);
    const QVariantList redEyes = catalog.getFileImageRedEyeAtIndex(index);
    const QVariantList captions = catalog.getFileImageCaptionsAtIndex(index);

    // The loading message gets an immediate repaint only for an undecoded, uncached entry other
    // than the one shown whose data exceeds 512000 bytes; it is skipped for the fetch drawRect
    // makes, where a repaint would come from inside painting.
    if (!_needsRefetch && !catalog.fileImageLoadedAtIndex(index) && serial != _imageSerialNumber &&
        catalog.getFileImageDataSizeAtIndex(index).toLongLong() > kLoadingMessageBytes &&
        !Importer::isGWorldCached(catalog.getFilePathAtIndex(index))) {
        _loadingImageFlag = true;
        repaint();
    }
    _imageName = QFileInfo(catalog.getFilePathAtIndex(index)).fileName();
    setPhotoImage(catalog.getFileImageAtIndex(index));
    // Cleared as soon as the image arrives, so the message lasts only through the load above.
    _loadingImageFlag = false;
    // The natural size is set before setCropRect, so the crop is pushed inside this photo's bounds
    // rather than the previous one's.
    setPhotoImageSize(catalog.getFileImageSizeAtIndex(index));
    setPhotoSerialNumber(serial);
    setCropRect(crop);
    // The constraint tag and ratio come from the entry's attributes; a missing attribute converts
    // to 0.
    _cropConstraintTag = catalog.getFileAttributeAtIndex(kCatalogAttrCropConstraint, index).toInt();
    _constraintRatio = catalog.getFileAttributeAtIndex(kCatalogAttrCropRatio, index).toFloat();
    _redEyeArray = redEyes;
    // Only caption values that convert to a non-null TMObjectRef are kept; others are skipped
    // without notice.
    QList<TMObjectRef> objects;
    for (const QVariant& item : captions)
        if (TMObjectRef caption = item.value<TMObjectRef>())
            objects.append(caption);
    setCaptions(objects);
    // The shared crop controller's preset follows the name stored for this entry.
    CropController::sharedCropController()->selectPresetByName(
        catalog.getFileAttributeAtIndex(kCatalogAttrCropPreset, index).toString());
    calculateLayout();
}

void PhotoView::setPhotoImage(const Image& image) {
    // Read first, so the fit below uses the parent's size at this moment.
    const Rect parent = parentFrame();
    const bool changed = !(image == _myImage);
    if (changed) {
        _myImage = image;
        // A null image resets the scale to 1 and the frame to zero, which showsPhoto treats as
        // nothing to draw.
        if (image.isNull()) {
            _imageScale = 1;
            _imageFrame = kZeroRect;
        } else {
            setMultiSelection(false);
        }
        // Accessibility hears of the photo only when it actually changes.
        PhotoViewAccessible::photoChanged(this);
    }
    if (!_myImage.isNull()) {
        const Size size = _myImage.size();
        float scale = 1;
        // Shrinks the scale by 0.05 from 1 until both sides fit in 90% of the parent: a 2000x1000
        // photo in an 800x600 parent stops near 0.35 (700x350), since 0.4 gives 800, over 720.
        while (size.width * scale > kFitFraction * parent.width() ||
               size.height * scale > kFitFraction * parent.height()) {
            scale -= kScaleStep;
            // Stops once the scale reaches zero, as with a parent of no size; the frame is then
            // the zero rectangle.
            if (scale <= 0)
                break;
        }
        const Rect frame =
            scale > 0 ? integralRect({0, 0, size.width * scale, size.height * scale}) : kZeroRect;
        // The same image at the same scale and frame size returns here, without another layout or
        // repaint.
        if (!changed && scale == _imageScale && frame.size == _imageFrame.size)
            return;
        _imageScale = scale;
        // Centred in the view's bounds here; calculateLayout centres it again in the larger of
        // bounds and frame.
        _imageFrame = UTCenterRectInRect(frame, bounds());
    }
    // For a null image this clears the frame.
    calculateLayout();
    update();
}

void PhotoView::setPhotoImageSize(Size size) {
    _imageNaturalBounds = {0, 0, size.width, size.height};
}

Rect PhotoView::parentFrame() {
    if (const QWidget* parent = parentWidget()) {
        const QRect g = parent->geometry();
        _parentFrame = {float(g.x()), float(g.y()), float(g.width()), float(g.height())};
    }
    return _parentFrame;
}

bool PhotoView::showsPhoto() const {
    return !_myImage.isNull() && !_loadingImageFlag && !isEmptyRect(_imageFrame);
}

// Rounded outward to whole pixels by toAlignedRect, then moved to global coordinates by its
// top-left corner.
QRect PhotoView::photoOnScreen() const {
    const QRect shown = widgetRectFromBounds(_imageFrame).toAlignedRect();
    return {mapToGlobal(shown.topLeft()), shown.size()};
}

Rect PhotoView::imageRect() const {
    return _myImage.isNull() ? kZeroRect : _imageNaturalBounds;
}

// A non-zero crop is pushed inside the natural bounds; the zero crop, meaning none, or any crop
// when there are no bounds, is stored as given.
void PhotoView::setCropRect(const Rect& crop) {
    const Rect image = imageRect();
    _cropRect =
        crop != kZeroRect && !image.isEmpty() ? CropGeometry::pushRectInside(crop, image) : crop;
    resetCropCursor();
    update();
}

void PhotoView::setCaptions(const QList<TMObjectRef>& captions) {
    _captions = captions;
    // A list fetched again keeps the caption typed into; one without it ends the typing.
    if (_captionTyping && !_captions.contains(_captionTyping->caption))
        endCaptionTyping(false);
    update();
}

void PhotoView::calculateLayout() {
    // One guard for every panel: setPhotoImage comes back here.
    if (gCalculatingLayout)
        return;
    gCalculatingLayout = true;
    if (!_myImage.isNull()) {
        // Fits the image to the parent's current size before centring.
        setPhotoImage(_myImage);
        const Rect b = bounds();
        const Rect f = frame();
        // The area keeps the bounds' origin with the larger of bounds and frame on each side:
        // bounds 400x300 and frame 500x250 give 500x300.
        const Rect area{b.minX(), b.minY(), std::max(b.width(), f.width()),
                        std::max(b.height(), f.height())};
        const Rect centred = UTCenterRectInRect({kZeroPoint, _imageFrame.size}, area);
        // Only a changed position schedules a repaint.
        if (centred != _imageFrame) {
            _imageFrame = centred;
            update();
        }
    } else {
        _imageFrame = kZeroRect;
    }
    gCalculatingLayout = false;
}

// Layout follows the new size first, then the typing field is placed again.
void PhotoView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    calculateLayout();
    placeCaptionTypingField();
}

// ---------------------------------------------------------------------------
// Drawing

void PhotoView::drawRect(const Rect& dirtyRect) {
    // Nothing is drawn without a current context.
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    // Runs the fetch put off while hidden; the flag is cleared only afterwards, so
    // fetchSelectedImage sees it set and skips its repaint.
    if (_needsRefetch) {
        fetchSelectedImage();
        _needsRefetch = false;
    }
    context->setFillColor(QApplication::palette().color(QPalette::Window));
    context->rectFill(bounds());
    // At most one message, by priority: several selected, then loading, then no image.
    if (_multiSelectFlag)
        drawEmptyMessage(localizedString(qs(kMultiSelectionKey)));
    else if (_loadingImageFlag)
        drawEmptyMessage(localizedString(qs(kLoadingImageKey)));
    else if (_myImage.isNull())
        drawEmptyMessage(localizedString(qs(kNoSelectionKey)));

    const bool cropMode = editMode() == PhotoEditModeCrop;
    if (showsPhoto())
        drawPhoto();
    if (_rubberbandRect != kZeroRect)
        drawRubberband(_rubberbandRect);
    if (_hotSpotRect != kZeroRect)
        drawRubberband(_hotSpotRect);
    // While loading, captions and the crop frame are left out.
    if (!_loadingImageFlag) {
        // Captions are hidden in red-eye mode.
        if (!_myImage.isNull() && !_captions.isEmpty() && editMode() != PhotoEditModeRedEye)
            drawCaptions(dirtyRect);
        // A white frame around the crop in view space, with handles in crop mode only.
        if (_cropRect != kZeroRect && !isEmptyRect(_imageFrame) && !_myImage.isNull()) {
            const Rect crop = viewCrop();
            context->setFillColor(Qt::white);
            context->frameRect(crop);
            if (cropMode)
                drawCropHandles(crop);
        }
    }
    context->setFillColor(Qt::gray);
    context->frameRect(bounds());
    // While dragHilight is set, an inner frame in the palette's highlight colour.
    if (dragHilight()) {
        context->setFillColor(selectedTextBackgroundColor());
        context->frameRect(insetRect(bounds(), 1, 1), 3);
    }
}

void PhotoView::drawRubberband(const Rect& rect) {
    GraphicsContext& context = *GraphicsContext::currentContext();
    context.setFillColor(Qt::white);
    context.frameRect(offsetRect(rect, 1, -1));
    context.setFillColor(Qt::darkGray);
    context.frameRect(rect);
}

void PhotoView::drawPhoto() {
    GraphicsContext& context = *GraphicsContext::currentContext();
    context.saveGraphicsState();
    const Rect f = _imageFrame;
    // The shadow rectangle sits 2 right and 2 lower (y up) and is 15 shorter than the frame, so it
    // shows along the right and bottom edges.
    BezierPath shadow =
        BezierPath::bezierPathWithRect({f.minX() + 2, f.minY() - 2, f.width(), f.height() - 15});
    shadow.setLineJoinStyle(LineJoinStyle::Round);
    // Alpha is 7.5%, about 19 of 255; stroking the same path at widths 0 to 16 stacks five layers,
    // so the shadow is darkest along the path.
    context.setStrokeColor(QColor(0, 0, 0, int(std::lround(0.075 * 255))));
    for (float width : {0.f, 4.f, 8.f, 12.f, 16.f}) {
        shadow.setLineWidth(width);
        context.strokePath(shadow);
    }
    // A white backing, so transparent pixels show white.
    context.setFillColor(Qt::white);
    context.rectFill(f);
    const Image& shown = fittedImage();
    // With a crop, the whole photo is drawn at 40% opacity, then clipped to the crop, so the
    // full-opacity draw below shows only inside it.
    if (_cropRect != kZeroRect) {
        const Rect crop = viewCrop();
        context.drawImage(shown, f, kZeroRect, CompositingOperation::SourceOver, 0.4f);
        if (editMode() == PhotoEditModeCrop)
            drawCropHandles(crop);
        context.rectClip(crop);
    }
    context.drawImage(shown, f, kZeroRect, CompositingOperation::SourceOver, 1);
    // Restoring drops the clip, so the black frame goes around the whole image frame.
    context.restoreGraphicsState();
    context.setFillColor(Qt::black);
    context.frameRect(f);
}

const Image& PhotoView::fittedImage() {
    // The target is the frame's size in device pixels: a 300x200 frame at ratio 2 needs 600x400.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(_imageFrame.width() * ratio)),
                       int(std::lround(_imageFrame.height() * ratio)));
    const QSize own = _myImage.pixelSize();
    // The photo itself is used when the target is no smaller on either side or is empty; only a
    // downscaled copy is cached.
    if (pixels.width() >= own.width() || pixels.height() >= own.height() || pixels.isEmpty())
        return _myImage;
    const qint64 key = _myImage.pixels().cacheKey();
    // Scales again only when the source pixels' cache key or the target size has changed.
    if (_fittedFrom != key || _fittedImage.pixelSize() != pixels) {
        // Starts from _myImage so its other properties come along, then takes the scaled pixels;
        // the aspect ratio is not forced because the target already comes from an evenly scaled
        // frame.
        _fittedImage = _myImage;
        _fittedImage.setPixels(
            _myImage.pixels().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        _fittedFrom = key;
    }
    return _fittedImage;
}

void PhotoView::drawCaptions(const Rect& dirtyRect) {
    const Rect natural = _imageNaturalBounds;
    // Empty natural bounds or frame return early, as the scale below divides by their sides.
    if (isEmptyRect(natural) || isEmptyRect(_imageFrame))
        return;
    GraphicsContext& context = *GraphicsContext::currentContext();
    context.saveGraphicsState();
    context.rectClip(_imageFrame);
    // Maps image space onto the frame by translating between the origins and scaling by frame over
    // bounds: a 4000-wide photo in a 400-wide frame scales by 0.1.
    AffineTransform onto;
    onto.translateXByYBy(_imageFrame.minX() - natural.minX(), _imageFrame.minY() - natural.minY());
    onto.scaleXByYBy(_imageFrame.width() / natural.width(),
                     _imageFrame.height() / natural.height());
    context.concat(onto);
    const bool captionMode = editMode() == PhotoEditModeCaption;
    for (const TMObjectRef& caption : _captions) {
        // Skips captions whose visible frame, mapped into view space, misses the dirty rectangle.
        if (!intersectsRect(UTMapRect(natural, _imageFrame, caption->visibleFrame()), dirtyRect))
            continue;
        // The zoom factor is the inverse of the drawing scale, 10 in the example above.
        caption->setZoomFactor(natural.width() / _imageFrame.width());
        // The view is the caption's last-drawn view only while the draw runs, then it is cleared.
        caption->setLastDrawnInView(this);
        caption->drawObject(captionMode);
        caption->setLastDrawnInView(nullptr);
    }
    context.restoreGraphicsState();
}

void PhotoView::drawEmptyMessage(const QString& text) {
    GraphicsContext& context = *GraphicsContext::currentContext();
    const Rect b = bounds();
    // A 30-point band across the full width, centred vertically in the bounds.
    const Rect band{b.minX(), b.minY() + (b.height() - 30) / 2, b.width(), 30};
    const QFont font = Font::systemFontOfSize(24).toQFont();
    context.drawWithPainter(band, [&](QPainter& painter) {
        // Text reads downward: turn the upward user space over inside the band.
        painter.translate(band.minX(), band.maxY());
        painter.scale(1, -1);
        painter.setFont(font);
        painter.setPen(gridColor());
        painter.drawText(QRectF(0, 0, band.width(), band.height()), Qt::AlignCenter, text);
    });
}

// ---------------------------------------------------------------------------
// Mouse: a press on the photo drags it out

void PhotoView::mousePressEvent(QMouseEvent* event) {
    // A press elsewhere keeps what was typed over a caption.
    endCaptionTyping(true);
    // Each press forgets an earlier press point; only a left press on the photo with no mode sets
    // it again.
    _pressPoint.reset();
    if (event->button() != Qt::LeftButton)
        return;
    const Point point = boundsPointFromWidget(event->position());
    if (editMode() == PhotoEditModeRedEye) {
        // A press shows where the pointer is, whatever moves were seen before.
        redEyeTrack(point);
        // A spot is added only for a press inside the image frame.
        if (pointInRect(point, _imageFrame))
            redEyeSelect(point, event->button(), event->modifiers());
        return;
    }
    if (editMode() == PhotoEditModeCaption) {
        // Ignored while a caption drag is under way; the press counts as one click.
        if (!_myImage.isNull() && pointInRect(point, _imageFrame) && !_captionDrag)
            testCaptionSelection(point, event->modifiers(), 1);
        return;
    }
    if (editMode() == PhotoEditModeCrop) {
        // The point is not checked against the frame here; cropMouseDown receives it as it is.
        if (!_myImage.isNull() && !_imageFrame.isEmpty())
            cropMouseDown(point);
        return;
    }
    // With no mode, only presses on the photo count.
    if (!pointInRect(point, _imageFrame))
        return;
    if (editMode() == PhotoEditModeNone)
        _pressPoint = point;
}

void PhotoView::mouseMoveEvent(QMouseEvent* event) {
    // A crop or caption drag under way takes every move, whatever the mode.
    if (_cropDrag) {
        cropDragTo(boundsPointFromWidget(event->position()), false);
        return;
    }
    if (_captionDrag) {
        captionDragTo(boundsPointFromWidget(event->position()), false);
        return;
    }
    if (editMode() == PhotoEditModeCaption) {
        updateCaptionCursorAt(boundsPointFromWidget(event->position()));
        return;
    }
    if (editMode() == PhotoEditModeRedEye) {
        redEyeTrack(boundsPointFromWidget(event->position()));
        return;
    }
    // In crop mode with no left button held, a hover only updates the cursor.
    if (editMode() == PhotoEditModeCrop && !(event->buttons() & Qt::LeftButton)) {
        resetCropCursorAt(boundsPointFromWidget(event->position()));
        return;
    }
    // Only a press point kept with no mode can start a photo drag.
    if (!_pressPoint)
        return;
    const Point point = boundsPointFromWidget(event->position());
    // The threshold is per axis and strict: a move of (3, 4) stays a click, while (5, 0) starts
    // the drag.
    if (std::abs(point.x - _pressPoint->x) > kDragStartDistance ||
        std::abs(point.y - _pressPoint->y) > kDragStartDistance) {
        // Cleared before dragPhoto, so a move arriving after the drag starts no second one.
        _pressPoint.reset();
        dragPhoto(point);
    }
}

// Only a left release ends a crop or caption drag, with the last point marked as the end.
void PhotoView::mouseReleaseEvent(QMouseEvent* event) {
    _pressPoint.reset();
    if (_cropDrag && event->button() == Qt::LeftButton)
        cropDragTo(boundsPointFromWidget(event->position()), true);
    if (_captionDrag && event->button() == Qt::LeftButton)
        captionDragTo(boundsPointFromWidget(event->position()), true);
}

void PhotoView::dragPhoto(Point current) {
    PhotoPanelHost* controller = panelHost();
    if (!controller || !_document || _myImage.isNull())
        return;
    // A selection from the controller is required; only its first index goes on the pasteboard.
    const std::optional<QList<int>> selection = controller->getSelection();
    if (!selection)
        return;
    VQFileCatalog& catalog = _document->fileCatalog();
    // One map in the property list: the catalog's description and the index.
    const QVariantList items{QVariantMap{{qs(kVQSelectionCatalogKey), catalog.description()},
                                         {qs(kVQSelectionIndexKey), selection->first()}}};
    // The grid is the drag's source: it decides what a drop may do.
    VQFileCatalogScrollView* scroll = controller->fileCatalogScrollView();
    // With no grid in the window, the panel itself is the source.
    QObject* source = scroll ? static_cast<QObject*>(scroll->fileCatalogView()) : this;
    auto* data = new PasteboardData(source);
    Pasteboard::setPropertyListForType(*data, items, qs(kVQFileCatalogSelectionPboardType));
    // The TIFF is declared lazily: the callback runs when a receiver asks, and the QPointer makes
    // it return empty bytes if the panel is gone by then.
    data->declareType(qs(TIFFPboardType), [self = QPointer<PhotoView>(this)] {
        return self ? self->draggedTIFF() : QByteArray();
    });

    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QRectF shown = widgetRectFromBounds(_imageFrame);
    // The drag picture is the photo at half opacity, the size of the frame in widget pixels.
    QPixmap picture(shown.size().toSize());
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setOpacity(0.5);
        painter.drawImage(picture.rect(), _myImage.toQImage());
    }
    drag->setPixmap(picture);
    // The hot spot is the pointer's offset from the frame's top-left in widget coordinates, so the
    // picture stays where it was grabbed.
    const QPointF pointer = widgetRectFromBounds({current, kZeroSize}).topLeft();
    drag->setHotSpot((pointer - shown.topLeft()).toPoint());
    DragSession::runDrag(*drag, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    drag->deleteLater();
}

// Reads the catalog's selection at the time of the request, not when the drag began.
QByteArray PhotoView::draggedTIFF() const {
    if (!_document)
        return {};
    return _document->fileCatalog().selectionTIFFData();
}

// ---------------------------------------------------------------------------
// Drop of an installed template

bool PhotoView::canIHandleDrag(const DraggingInfo& info) {
    // Matches the one type registered in the constructor.
    return info.draggingPasteboard().hasType(qs(kDragDropInstalledTemplatePboardType));
}

void PhotoView::concludeDragOperation(const DraggingInfo& info) {
    const QVariant id =
        info.draggingPasteboard().propertyListForType(qs(kDragDropInstalledTemplatePboardType));
    // Nothing happens without a document or a property list on the pasteboard.
    if (!_document || !id.isValid())
        return;
    // When the master cannot be set, the window is left where it is.
    if (!_document->setMasterTemplateWithID(id.toString()))
        return;
    // The window is raised and activated before the layout panel is shown.
    window()->raise();
    window()->activateWindow();
    if (PhotoPanelHost* controller = panelHost())
        controller->showLayoutPanel();
}

// ---------------------------------------------------------------------------
// Actions

bool PhotoView::respondsToAction(const QString& action) const {
    // The three toggles are answered even without a host; any other action only when it is listed
    // and the controller responds to it.
    if (action == QLatin1String(kToggleCropModeAction) ||
        action == QLatin1String(kToggleRedEyeModeAction) ||
        action == QLatin1String(kToggleCaptionModeAction))
        return true;
    PhotoPanelHost* controller = panelHost();
    return isForwarded(action) && controller &&
           Commands::objectRespondsToAction(&controller->photoPanelController(), action);
}

// False without a host.
bool PhotoView::validateMenuItem(QAction& item) {
    PhotoPanelHost* controller = panelHost();
    return controller && controller->validateMenuItem(item);
}

// Toggles are handled here, listed actions go to the controller with the original sender, and any
// other action is dropped.
void PhotoView::performAction(const QString& action, QAction* sender) {
    if (action == QLatin1String(kToggleCropModeAction))
        toggleCropMode();
    else if (action == QLatin1String(kToggleRedEyeModeAction))
        toggleRedEyeMode();
    else if (action == QLatin1String(kToggleCaptionModeAction))
        toggleCaptionMode();
    else if (PhotoPanelHost* controller = isForwarded(action) ? panelHost() : nullptr)
        Commands::sendActionToObject(&controller->photoPanelController(), action, sender);
}
