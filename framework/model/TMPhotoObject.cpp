/*
 * Draws a numbered photo cell and keeps its settings. With an image source, placePhotoInRect works
 * out which part of the source's photograph shows in a rectangle and where, and drawPlacedPhoto
 * draws it with its captions. render puts that, or the grey placeholder, and then the mask into an
 * offscreen image sized by destPhotoCellSize plus shadow margins. drawObject keeps that image in
 * _cachedImage on screen until recache, creation or resizing drops it, and renders anew for every
 * draw off screen. The representation holds number, opacity, the masking flag and the archived
 * mask. Adopted masks are tracked weakly so that the destructor can detach those still naming this
 * cell.
 */
#include "framework/model/TMPhotoObject.h"
#include "framework/Formwell.h"

#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/model/TMLabelText.h"
#include "framework/model/TMPhotoMaskManager.h"
#include "framework/model/TMUtilities.h"
#include "framework/model/TemplateImageSource.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageFocus.h"
#include "platform/imaging/ColorMatching.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Registers the class under its kind name when the library loads, before any representation is
// read; the flag exists only so that the lambda runs.
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<TMPhotoObject>(QStringLiteral("TMPhotoObject"));
    return true;
}();

constexpr float kPointsPerInch = 72.0f;
constexpr float kOutlineWidth = 2.0f;
// The room kept around the cell for the rendered shadow, in points.
constexpr float kVisibleFrameGrowth = 72.0f;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

QColor controlShadowColor() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Dark);
}

QColor blackColor() {
    return Color::blackColor().toQColor();
}

// Clamps to 0…1, so 1.5 gives 1 and -0.2 gives 0; NaN fails the comparison and gives 0.
float clampedFraction(float value) {
    return value >= 0 ? std::min(value, 1.0f) : 0.0f;
}

// The image source counts cells from 0.
int32_t cellIndexOfNumber(int32_t photoNumber) {
    // The subtraction is done in 64 bits so it cannot overflow: number 1 is cell 0, and the
    // default number 0 gives -1.
    return int32_t(int64_t(photoNumber) - 1);
}

// Placement and captions divide by these widths and map through these rects, so a rect with any
// non-finite part is refused.
bool isFinite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TMPhotoObject::TMPhotoObject() {
    // Each new cell starts owning the shared manager's default mask, so mask() is non-null until a
    // representation or setMask sets none.
    adoptMask(TMPhotoMaskManager::sharedManager()->defaultPhotoMask());
}

// Detaches each adopted mask that still exists and still names this cell; masks since adopted by
// another object keep their parent.
TMPhotoObject::~TMPhotoObject() {
    for (const std::weak_ptr<TMPhotoMask>& weak : _adoptedMasks)
        if (TMPhotoMaskRef mask = weak.lock(); mask && mask->parentObject() == this)
            mask->setParentObject(nullptr);
}

TMPhotoObjectRef TMPhotoObject::newTemplateObject() {
    return create<TMPhotoObject>();
}

TMPhotoObjectRef
TMPhotoObject::newTemplateObjectWithRepresentation(const QVariantMap& representation) {
    return createWithRepresentation<TMPhotoObject>(representation);
}

TMPhotoObjectRef TMPhotoObject::newTemplateObjectWithOriginSize(Point origin, Size size) {
    return createWithOriginSize<TMPhotoObject>(origin, size);
}

void TMPhotoObject::initShadow() {
    TMObject::initShadow();
    if (_shadow)
        _shadow->offset = {7.071068f, -7.071068f};
}

// A null mask clears the cell's mask and is not tracked. Expired entries are pruned first, so the
// list holds only live masks; a mask adopted again is listed again.
void TMPhotoObject::adoptMask(const TMPhotoMaskRef& mask) {
    _photoMask = mask;
    if (!mask)
        return;
    mask->setParentObject(this);
    std::erase_if(_adoptedMasks, [](const std::weak_ptr<TMPhotoMask>& m) { return m.expired(); });
    _adoptedMasks.push_back(mask);
}

// Each key is applied only when present, so missing keys keep the constructor's defaults.
void TMPhotoObject::initWithRepresentation(const QVariantMap& representation) {
    TMObject::initWithRepresentation(representation);
    if (const auto v = representation.constFind(key(kPhotoNumKey)); v != representation.cend())
        _photoNumber = v->toInt();
    if (const auto v = representation.constFind(key(kPhotoOpacityKey)); v != representation.cend())
        _opacity = v->toFloat();
    if (const auto v = representation.constFind(key(kPhotoMaskEnabledKey));
        v != representation.cend())
        _photoMaskEnabled = v->toBool();
    // Three outcomes: a mask is adopted; an invalid result with no error is the archive of no
    // mask, leaving the cell without one; anything else records a problem and keeps the current
    // mask.
    if (const auto v = representation.constFind(key(kPhotoMaskKey)); v != representation.cend()) {
        QString error;
        const QVariant root = Unarchiver::unarchiveObject(v->toByteArray(), &error);
        if (TMPhotoMaskRef mask = objectFromVariantAs<TMPhotoMask>(root)) {
            adoptMask(mask);
        } else if (!root.isValid() && error.isEmpty()) {
            // The archive of no mask.
            adoptMask(nullptr);
        } else {
            // The read goes on: the rest of the representation stays applied, and the message is
            // reported through readProblems.
            _maskReadProblem =
                QStringLiteral("A photo cell's mask could not be read (%1) and was left out; "
                               "the cell shows its default mask.")
                    .arg(error.isEmpty() ? QStringLiteral("not a mask") : error);
        }
    }
}

QStringList TMPhotoObject::readProblems() const {
    return _maskReadProblem.isEmpty() ? QStringList() : QStringList{_maskReadProblem};
}

QVariantMap TMPhotoObject::dictRepresentation() const {
    QVariantMap d = TMObject::dictRepresentation();
    d.insert(key(kPhotoNumKey), QVariant(int(_photoNumber)));
    d.insert(key(kPhotoOpacityKey), QVariant(_opacity));
    d.insert(key(kPhotoMaskEnabledKey), QVariant(_photoMaskEnabled));
    // The const cast only lets the mask be handed to the archiver as an Archivable.
    d.insert(key(kPhotoMaskKey), Archiver::archivedData(std::static_pointer_cast<Archivable>(
                                     std::const_pointer_cast<TMPhotoMask>(_photoMask))));
    return d;
}

Rect TMPhotoObject::visibleFrame() const {
    // A negative inset grows the rect, so a 100 × 50 base frame becomes 244 × 194.
    return insetRect(TMObject::visibleFrame(), -kVisibleFrameGrowth, -kVisibleFrameGrowth);
}

// ---------------------------------------------------------------------------
// Properties

void TMPhotoObject::setPhotoNumber(int32_t number) {
    // The number picks which cell of the source is drawn, so the rendering has to be redone.
    if (number == _photoNumber)
        return;
    _photoNumber = number;
    recache();
    setNeedsDisplay();
}

void TMPhotoObject::setOpacity(float opacity) {
    // Opacity is baked into the rendering, so it is dropped and the change announced only when
    // changeValue reports a change.
    if (changeValue(_opacity, opacity, &TMPhotoObject::setOpacity, kOpacityActionKey)) {
        recache();
        changeMade();
    }
}

// Masking is applied inside render, so the kept rendering is stale after a change.
void TMPhotoObject::setMaskEnabled(bool enabled) {
    if (changeValue(_photoMaskEnabled, enabled, &TMPhotoObject::setMaskEnabled,
                    kMaskEnabledActionKey)) {
        recache();
        changeMade();
    }
}

void TMPhotoObject::setMask(const TMPhotoMaskRef& mask) {
    if (mask == _photoMask)
        return;
    // The closure holds the old mask by shared pointer, keeping it alive for undo; undoing calls
    // setMask, which registers the opposite step.
    registerUndo(
        [old = _photoMask](TMObject& self) { static_cast<TMPhotoObject&>(self).setMask(old); },
        kMaskChangeActionKey);
    adoptMask(mask);
    recache();
    changeMade();
}

bool TMPhotoObject::supportsSharedIamges() const {
    // Only a bitmap mask has a picture the document can share.
    return std::dynamic_pointer_cast<TMBitmapPhotoMask>(_photoMask) != nullptr;
}

QString TMPhotoObject::sharedImageRef() const {
    const auto bitmap = std::dynamic_pointer_cast<TMBitmapPhotoMask>(_photoMask);
    // Other masks give an empty reference.
    return bitmap ? key(kMaskImageNamePrefix) + bitmap->maskPatternName() : QString();
}

void TMPhotoObject::setParentDocument(Document* document) {
    TMObject::setParentDocument(document);
    // The base moves the cell first; the mask is then re-parented so it sees the new document. On
    // detach the mask keeps its parent.
    if (document && _photoMask)
        _photoMask->setParentObject(this);
}

// The next draw renders again; setNeedsDisplay asks for that draw.
void TMPhotoObject::recache() {
    _cachedImage.reset();
    setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Drawing

Size TMPhotoObject::destPhotoCellSize() const {
    const float w = _size.width;
    const float h = _size.height;
    // Pixels equal points on screen or without a source, since only printing needs the
    // photograph's resolution.
    if (isDrawingToScreen() || !_imageSource)
        return {w, h};
    const Rect natural = _imageSource->naturalImageBoundsForCell(cellIndexOfNumber(_photoNumber));
    const float preferred = _imageSource->preferredDPI();
    float dpi;
    if (preferred > 0) {
        dpi = preferred;
    } else {
        // The higher of the photograph's pixels per inch along each axis: a 144 × 72 point cell (2
        // × 1 in) with a 600 × 400 natural photo gives max(400, 300) = 400 dpi, so 800 × 400
        // pixels.
        dpi = std::max(natural.height() / (h / kPointsPerInch),
                       natural.width() / (w / kPointsPerInch));
        if (dpi < kPointsPerInch)
            dpi = kPointsPerInch;
    }
    return {float(double(w) / 72.0 * double(dpi)), float(double(dpi) * double(h) / 72.0)};
}

std::optional<Image> TMPhotoObject::render(bool toScreen, float marginX, float marginY) {
    const Size dest = destPhotoCellSize();
    const float pw = std::round(dest.width);
    const float ph = std::round(dest.height);
    if (!(pw > 0) || !(ph > 0))
        return std::nullopt;
    // Pixels per point, used to turn the shadow margins, given in points, into pixels; with 800
    // pixels for 144 points and a 40-point margin, ceil(222.2) = 223 pixels are added.
    const float sx = pw / _size.width;
    const float sy = ph / _size.height;
    const float width = pw + std::ceil(marginX * sx);
    const float height = ph + std::ceil(marginY * sy);
    // The comparisons are negated so that NaN sizes are refused as well.
    if (!(width <= kMaxRenderSide) || !(height <= kMaxRenderSide) ||
        double(width) * double(height) > kMaxRenderPixels) {
        qWarning().noquote() << QStringLiteral("A photo cell of %1 x %2 pixels is too large to "
                                               "render; it is left out.")
                                    .arg(double(width))
                                    .arg(double(height));
        return std::nullopt;
    }
    // Half of each margin goes on either side, centring the photo in the image.
    const Rect photoRect = integralRect(
        Rect(float(std::round(0.5 * marginX * sx)), float(std::round(0.5 * marginY * sy)), pw, ph));

    Image image;
    image.setSize({width, height});
    ImageFocus focus(image);
    GraphicsContext* context = focus.context();
    if (!context)
        return std::nullopt;
    const std::optional<PhotoPlacement> placed = placePhotoInRect(photoRect, toScreen);
    // A photo copied at full opacity over the whole cell replaces every pixel
    // there: only the room around the cell needs clearing then.
    const bool coversCell = placed && _opacity >= 1.0f && placed->destination == photoRect;
    // Copying a transparent colour replaces pixels instead of blending, which clears them.
    context->setFillColor(Color::calibratedWhite(0, 0).toQColor());
    if (coversCell) {
        const Rect all(0, 0, width, height);
        // The strips above, below, left and right of the photo; empty ones are skipped.
        for (const Rect& around : {Rect(0, 0, width, photoRect.minY()),
                                   Rect(0, photoRect.maxY(), width, height - photoRect.maxY()),
                                   Rect(0, photoRect.minY(), photoRect.minX(), photoRect.height()),
                                   Rect(photoRect.maxX(), photoRect.minY(),
                                        width - photoRect.maxX(), photoRect.height())})
            if (around.width() > 0 && around.height() > 0)
                context->rectFillUsingOperation(intersectionRect(around, all),
                                                CompositingOperation::Copy);
    } else {
        context->rectFillUsingOperation(Rect(0, 0, width, height), CompositingOperation::Copy);
    }
    // Printing with a source that has no photograph for this cell leaves the cell transparent
    // instead of showing the placeholder.
    if (placed)
        drawPlacedPhoto(*placed);
    else if (toScreen || !_imageSource)
        drawObjectContentsInRect(photoRect);
    // The mask comes after the content so that it cuts photograph or placeholder, within photoRect
    // only.
    if (_photoMaskEnabled && _photoMask)
        _photoMask->applyMasktoRect(photoRect);
    // Drawing ends before the image is tagged and colour matched.
    focus.unlockFocus();

    if (!toScreen) {
        // The rendering is in the display's colours until the source matches
        // it to its output profile, if it uses one.
        const QByteArray profile = defaultDisplayProfile();
        // Without a display profile the image is left untagged.
        if (!profile.isEmpty())
            image.setIccProfile(profile);
        if (_imageSource)
            _imageSource->colorMatchImage(image);
    }
    return image;
}

void TMPhotoObject::drawObject(bool drawHandles) {
    const float w = _size.width;
    const float h = _size.height;
    // A zero, negative or NaN size draws nothing, and no rendering is made.
    if (!(w > 0) || !(h > 0))
        return;
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    const bool toScreen = isDrawingToScreen();
    const bool shadowOn = shadowEnabled().toBool();

    float marginX = 0;
    float marginY = 0;
    // The image is centred on the cell, so each axis needs the shadow's reach on both sides:
    // offset (10, -10) with blur 2.5 gives 2 × (10 + 3) = 26 points per axis.
    if (shadowOn && _shadow) {
        const float blur = std::ceil(_shadow->blurRadius);
        marginX = 2 * (std::fabs(_shadow->offset.width) + blur);
        marginY = 2 * (std::fabs(_shadow->offset.height) + blur);
    }

    // Printing always renders anew, at print resolution.
    if (!toScreen)
        _cachedImage.reset();
    if (!_cachedImage)
        _cachedImage = render(toScreen, marginX, marginY);

    if (_cachedImage) {
        // In points, centred on the origin and grown by the same margins as the image, so the
        // image's photo rect lands on the cell.
        const Rect destination(-w / 2 - marginX / 2, -h / 2 - marginY / 2, w + marginX,
                               h + marginY);
        const AffineTransform saved = context->transform();
        // Moves the origin to the cell's centre, then flips and rotates, turning the rendering's
        // top-down pixels into the page's orientation.
        AffineTransform place;
        place.translateXByYBy(_center.x, _center.y);
        place.scaleXByYBy(1, -1);
        place.rotateByDegrees(-_rotation);
        place.concat();
        // The shadow applies only to the image; restoring the state keeps it off the outline and
        // handles.
        if (shadowOn) {
            context->saveGraphicsState();
            applyShadow();
        }
        context->drawImage(*_cachedImage, destination, kZeroRect, CompositingOperation::SourceOver,
                           1.0f);
        if (shadowOn)
            context->restoreGraphicsState();
        // Puts back the page's coordinates for the outline and handles, which use path() in them.
        context->setTransform(saved);
    }

    // The outline marks an empty cell in the editor only.
    if (toScreen && !_imageSource) {
        BezierPath outline = path();
        outline.setLineJoinStyle(LineJoinStyle::Round);
        outline.setLineWidth(kOutlineWidth);
        context->setStrokeColor(controlShadowColor());
        outline.stroke();
    }
    // Leaves black as the current colour for whatever draws next.
    context->setColor(blackColor());

    if (toScreen) {
        if (drawHandles && selected() && !inCreation())
            this->drawHandles();
        _lastDrawnInView = View::focusView();
        // Size changes on each draw while creating or resizing, so the rendering is not kept.
        if (inCreation() || inResize())
            _cachedImage.reset();
    } else {
        // Its pixels go back for the next page's rendering.
        _cachedImage.reset();
    }
}

bool TMPhotoObject::drawPhotoInRect(const Rect& r) {
    return drawPhotoInRectToScreen(r, isDrawingToScreen());
}

// toScreen is decided by the destination the cell is drawn into, not by the
// offscreen image it renders into.
bool TMPhotoObject::drawPhotoInRectToScreen(const Rect& r, bool toScreen) {
    const std::optional<PhotoPlacement> placed = placePhotoInRect(r, toScreen);
    if (!placed)
        return false;
    drawPlacedPhoto(*placed);
    return true;
}

void TMPhotoObject::drawPlacedPhoto(const PhotoPlacement& placed) {
    // Copy replaces what lies beneath; opacity is the fraction passed to the draw.
    placed.photo.drawInRectFromRectOperationFraction(placed.destination, placed.visible,
                                                     CompositingOperation::Copy, _opacity);
    if (!placed.captions.empty())
        drawCaptions(placed.captions, placed.visible, placed.destination, placed.bounds,
                     placed.natural);
}

std::optional<TMPhotoObject::PhotoPlacement> TMPhotoObject::placePhotoInRect(const Rect& r,
                                                                             bool toScreen) {
    // Nothing is placed without a source, without a photograph or with an empty or non-finite
    // source rect; callers then fall back to the placeholder or nothing.
    if (!_imageSource)
        return std::nullopt;
    const int32_t cell = cellIndexOfNumber(_photoNumber);
    // The screen image for the editor, the high-resolution one for output.
    const Image photo =
        toScreen ? _imageSource->imageForCell(cell) : _imageSource->hiresImageForCell(cell);
    if (photo.isNull())
        return std::nullopt;
    const std::vector<std::shared_ptr<TMObject>> captions = _imageSource->captionArrayForCell(cell);
    const Rect crop = _imageSource->cropRectForCell(cell);
    const Rect natural = _imageSource->naturalImageBoundsForCell(cell);
    const int32_t mode = _imageSource->scalingModeForCell(cell);
    const Point offset = _imageSource->offsetForCell(cell);

    const Rect bounds(0, 0, photo.size().width, photo.size().height);
    // A zero crop shows the whole picture; otherwise the crop, given against the natural bounds,
    // is mapped onto the picture's pixel bounds.
    const Rect source = crop == kZeroRect ? bounds : TMMapRect(natural, bounds, crop);
    const float sw = source.width();
    const float sh = source.height();
    if (!(sw > 0) || !(sh > 0) || !isFinite(source))
        return std::nullopt;

    Rect visible;
    Rect destination;
    if (mode == ScalingModeFill) {
        // The picture's height at r's width and its width at r's height. Source 400 × 300 into r
        // 100 × 100: hAtW 75 is short, wAtH 133.3 covers, so the cover is 133.3 × 100.
        const float hAtW = sh / sw * r.width();
        const float wAtH = sw / sh * r.height();
        Size cover;
        if (hAtW >= r.height() && wAtH >= r.width()) {
            // When both sizes cover r, the one overshooting less is taken.
            if ((wAtH - r.width()) * r.height() > (hAtW - r.height()) * r.width())
                cover = {r.width(), hAtW};
            else
                cover = {wAtH, r.height()};
        } else if (hAtW >= r.height()) {
            cover = {r.width(), hAtW};
        } else {
            cover = {wAtH, r.height()};
        }
        // The part of the source that lands in r once the cover is laid over r, centred in the
        // source.
        visible = TMMapRect(Rect(r.origin, cover), source, r);
        visible = TMCenterRectInRect(visible, source);
        // The offset is in natural units; it is mapped to pixels, applied, and the result kept
        // inside the source.
        if (!(offset == kZeroPoint) && !natural.isEmpty()) {
            const Point p = TMMapPoint(natural, bounds, offset);
            const Rect moved = offsetRect(visible, -p.x, -p.y);
            visible = TMBindRectInRect(moved, source);
            // Binding moved the rect, so the offset asked for went past the picture's edge.
            if (!(visible.origin == moved.origin)) {
                // Too far: the source may keep the largest offset that keeps
                // the cell covered.
                const Point held{moved.minX() - visible.minX() + p.x,
                                 moved.minY() - visible.minY() + p.y};
                _imageSource->keepDrawnOffsetForCell(TMMapPoint(bounds, natural, held), cell);
            }
        }
        destination = r;
    } else if (mode == ScalingModeFit) {
        Size fitted{sw, sh};
        // A picture smaller than r on both axes is first enlarged by the larger factor: 200 × 100
        // into 400 × 400 becomes 800 × 400 before TMScaleSizeToFit fits it to r.
        if (r.width() > sw && r.height() > sh) {
            const float factor = std::max(r.height() / sh, r.width() / sw);
            fitted = {fitted.width * factor, fitted.height * factor};
        }
        fitted = TMScaleSizeToFit(fitted, r.size);
        destination = TMCenterRectInRect(Rect(r.origin, fitted), r);
        visible = source;
    } else {
        // Any other mode stretches the whole source over r.
        visible = source;
        destination = r;
    }

    return PhotoPlacement{photo, visible, destination, bounds, natural, captions};
}

void TMPhotoObject::drawCaptions(const std::vector<std::shared_ptr<TMObject>>& captions,
                                 const Rect& drawn, const Rect& destination,
                                 const Rect& imageBounds, const Rect& natural) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    // The part shown, mapped back to natural coordinates, where the captions are placed.
    const Rect m = TMMapRect(imageBounds, natural, drawn);
    if (!(m.width() > 0) || !(m.height() > 0) || !isFinite(m))
        return;
    // Natural units per destination point: 600 natural units shown in 300 points gives 2.
    const float zoom = m.width() / destination.width();
    context->saveGraphicsState();
    AffineTransform onto;
    onto.translateXByYBy(destination.minX(), destination.minY());
    // Maps the shown natural rect onto the destination, so captions follow crop, offset and
    // scaling.
    onto.scaleXByYBy(destination.width() / m.width(), destination.height() / m.height());
    onto.translateXByYBy(-m.minX(), -m.minY());
    onto.concat();
    for (const std::shared_ptr<TMObject>& caption : captions) {
        if (!caption)
            continue;
        caption->setZoomFactor(zoom);
        caption->drawObject(false);
        // Captions are drawn into another object's rendering, so no view is kept as where they
        // were last drawn.
        caption->setLastDrawnInView(nullptr);
    }
    context->restoreGraphicsState();
}

void TMPhotoObject::drawObjectContentsInRect(const Rect& r) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    const QString label = frameworkString(kPhotoCellLabelKey) + QString::number(_photoNumber);
    QColor fill = controlShadowColor();
    // The placeholder's transparency follows the cell's opacity, clamped to a valid alpha.
    fill.setAlphaF(clampedFraction(_opacity));
    context->setFillColor(fill);
    context->fillPath(BezierPath::bezierPathWithRect(r));
    // Thumbnails get the fill alone, without the label.
    if (drawingThumbnail()) {
        context->setColor(blackColor());
        return;
    }

    TMLabelText::drawInRect(label, r, Color::calibratedWhite(1.0f / 3.0f).toQColor());
    context->setColor(blackColor());
}
