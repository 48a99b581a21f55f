/*
 * Models a speech or thought balloon: a rectangle object holding wrapped, centred text and a tail
 * reaching to a vertex on one side. The balloon outline (oval, rounded rectangle or cloud) is
 * built from the size and cached in `_cachedPath`, and each path request then adds the tail to a
 * copy. Every change to size, shape or geometry must reset that cache, because `balloonShape`
 * returns it regardless of the rectangle passed. The tail is kept as a vertex and a quadrant,
 * archived with the rectangle's keys and part of its undoable geometry. Fill and shadow are always
 * forced on and stroke off. Drawing fills the path, then lays the text out with Qt and paints it
 * rotated about the centre.
 */
#include "framework/model/TMCaptionObject.h"
#include "framework/Formwell.h"

#include "framework/model/ShadowAccessors.h"
#include "framework/model/TMCaptionGeometry.h"
#include "framework/model/TMCloudPath.h"
#include "framework/model/TMGeometry.h"
#include "framework/model/TMShapeValues.h"
#include "framework/model/TMStrokeFill.h"
#include "framework/model/TMTextObject.h"
#include "platform/archiving/ArchivedValues.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// Registers the kind under its class name during static initialisation.
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<TMCaptionObject>(QStringLiteral("TMCaptionObject"));
    return true;
}();

constexpr float kShadowBlur = 16;
constexpr float kShadowCastOffset = 1;
// The corner radius is this share of the shorter side: a 200 by 100 balloon gets a radius of 10.
constexpr float kRoundedRadiusFraction = 0.1f;
// Text is laid out this much narrower than its box, as a text cell keeps
// clear of its frame's sides.
constexpr float kTextSideMargin = 4;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The text laid out centred, wrapped to the width, in page points.
std::unique_ptr<QTextDocument> captionLayout(const QString& text, const Font& font, float width) {
    auto document = std::make_unique<QTextDocument>();
    TMTextObject::layOutInPagePoints(*document);
    document->setDefaultFont(font.toQFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    document->setTextWidth(width);
    return document;
}

// A length read from a file, within the largest a caption can have; 0 for
// one that is not a number.
float heldLength(float value, float least) {
    // NaN must be caught first, since `std::clamp` gives no meaningful result for it. Infinities
    // clamp to the bounds, e.g. +inf becomes `kMaxSide`.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, least, TMCaptionObject::kMaxSide);
}

Size heldSize(Size size) {
    // Sizes are held within 0 to `kMaxSide`; tail offsets elsewhere pass `-kMaxSide` so negative
    // offsets survive.
    return {heldLength(size.width, 0), heldLength(size.height, 0)};
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and representation

TMCaptionObject::TMCaptionObject()
    : _font(Font::systemFontOfSize(kDefaultFontSize)),
      _text(frameworkString(kCaptionInitialTextKey)) {
    _fillEnabled = true;
    _strokeEnabled = false;
    _shadowEnabled = true;
}

TMCaptionObject::~TMCaptionObject() = default;

TMCaptionObjectRef TMCaptionObject::newTemplateObject() {
    return create<TMCaptionObject>();
}

TMCaptionObjectRef
TMCaptionObject::newTemplateObjectWithRepresentation(const QVariantMap& representation) {
    return createWithRepresentation<TMCaptionObject>(representation);
}

TMCaptionObjectRef TMCaptionObject::newTemplateObjectWithOriginSize(Point origin, Size size) {
    return createWithOriginSize<TMCaptionObject>(origin, size);
}

void TMCaptionObject::initShadow() {
    TMObject::initShadow();
    // The base's shadow is copied, altered and reassigned, keeping whatever else
    // `TMObject::initShadow` set.
    ShadowValue shadow = *_shadow;
    shadow.blurRadius = kShadowBlur;
    shadow.color = Color::blackColor().toQColor();
    setCastOffset(shadow, kShadowCastOffset);
    _shadow = shadow;
}

void TMCaptionObject::initWithRepresentation(const QVariantMap& representation) {
    TMRectangleObject::initWithRepresentation(representation);
    const auto find = [&representation](const char* name) -> QVariant {
        return representation.value(key(name));
    };

    // `_size` was set by the base from the file and is held within range here.
    _size = heldSize(_size);
    const QVariant tail = find(kCaptionTailVertexKey);
    // Missing keys fall back to defaults: tail vertex, bottom quadrant, system font, initial text
    // and black text colour.
    _tailVertex = tail.isValid() ? pointFromString(tail.toString()) : kDefaultTailVertex;
    _tailVertex = {heldLength(_tailVertex.x, -kMaxSide), heldLength(_tailVertex.y, -kMaxSide)};
    const QVariant quadrant = find(kCaptionTailQuadrantKey);
    _tailQuadrant = quadrant.isValid() ? quadrant.toInt() : kCaptionTailBottom;
    std::optional<Font> font;
    if (const QVariant data = find(kCaptionFontKey); data.isValid())
        font = Unarchiver::unarchiveValue<Font>(data.toByteArray());
    _font = font.value_or(Font::systemFontOfSize(kDefaultFontSize));
    const QVariant text = find(kCaptionTextKey);
    _text = text.isValid() ? text.toString() : frameworkString(kCaptionInitialTextKey);
    _textColor = colorFromData(find(kCaptionTextColorKey)).value_or(Color::blackColor());
    // A missing shape or tail style reads as 0 through `toInt`.
    _balloonShape = find(kCaptionShapeKey).toInt();
    _tailStyle = find(kCaptionTailStyleKey).toInt();
    // A path stored as anything but bytes is dropped, so the outline is rebuilt from the size on
    // first use.
    _cachedPath.reset();
    if (const QVariant data = find(kCaptionPathKey);
        data.metaType() == QMetaType::fromType<QByteArray>())
        _cachedPath = Unarchiver::unarchiveValue<BezierPath>(data.toByteArray());
    const QVariant maxSize = find(kCaptionMaxSizeKey);
    _maxSize = maxSize.isValid() ? heldSize(sizeFromString(maxSize.toString())) : kZeroSize;

    // A caption is a filled, shadowed balloon whatever the rectangle's keys say.
    _fillEnabled = true;
    _strokeEnabled = false;
    _shadowEnabled = true;
}

QVariantMap TMCaptionObject::dictRepresentation() const {
    QVariantMap d = TMRectangleObject::dictRepresentation();
    d.insert(key(kCaptionTailVertexKey), stringFromPoint(_tailVertex));
    d.insert(key(kCaptionTailQuadrantKey), QVariant(int(_tailQuadrant)));
    d.insert(key(kCaptionFontKey), Archiver::archivedValue(_font));
    d.insert(key(kCaptionTextKey), _text);
    d.insert(key(kCaptionTextColorKey), Archiver::archivedValue(_textColor));
    d.insert(key(kCaptionShapeKey), QVariant(int(_balloonShape)));
    d.insert(key(kCaptionTailStyleKey), QVariant(int(_tailStyle)));
    // Without a cached outline an empty variant is archived, which reads back as no path.
    d.insert(key(kCaptionPathKey),
             Archiver::archivedData(_cachedPath ? QVariant::fromValue(*_cachedPath) : QVariant()));
    d.insert(key(kCaptionMaxSizeKey), stringFromSize(_maxSize));
    return d;
}

QVariantMap TMCaptionObject::geometry() const {
    QVariantMap g = TMRectangleObject::geometry();
    // Adding the tail to the geometry lets undoing a move restore the tail with the frame.
    g.insert(key(kCaptionTailVertexKey), stringFromPoint(_tailVertex));
    g.insert(key(kCaptionTailQuadrantKey), QVariant(int(_tailQuadrant)));
    return g;
}

void TMCaptionObject::setGeometry(const QVariantMap& values) {
    Point tail = _tailVertex;
    int32_t quadrant = _tailQuadrant;
    // Keys absent from `values` keep the current tail, so a geometry from the base alone never
    // moves it.
    if (const auto v = values.constFind(key(kCaptionTailVertexKey)); v != values.cend())
        tail = pointFromString(v->toString());
    if (const auto v = values.constFind(key(kCaptionTailQuadrantKey)); v != values.cend())
        quadrant = v->toInt();
    const bool tailChanges = tail != _tailVertex || quadrant != _tailQuadrant;

    // The base records the inverse of an undo or redo step only when its own
    // values change; a step that moved nothing but the tail records it here.
    const QVariantMap before = geometry();
    // The base geometry is captured first to detect below whether the base changed anything.
    const QVariantMap baseBefore = TMRectangleObject::geometry();
    TMRectangleObject::setGeometry(values);
    if (tailChanges) {
        // The step restores `before`, which holds the tail too, so undoing and redoing alternate
        // correctly.
        if (UndoManager* undo = documentUndoManager(); undo &&
                                                       (undo->isUndoing() || undo->isRedoing()) &&
                                                       TMRectangleObject::geometry() == baseBefore)
            registerUndo([before](TMObject& self) { self.setGeometry(before); }, kMoveActionKey);
        // Marking dirty before and after the tail moves redraws both the old and the new tail
        // area.
        setNeedsDisplay();
        _tailVertex = tail;
        _tailQuadrant = quadrant;
        changeMade();
    }
    // The cache is reset even when nothing changed, since the base may have resized the balloon.
    _cachedPath.reset();
    setNeedsDisplay();
}

void TMCaptionObject::setAbsoluteSize(Size size) {
    // The size is compared before the base applies it; equal sizes keep the outline.
    if (size != _size)
        _cachedPath.reset();
    TMRectangleObject::setAbsoluteSize(size);
}

// ---------------------------------------------------------------------------
// Properties

void TMCaptionObject::setFont(const Font& font) {
    if (!changeValue(_font, font, &TMCaptionObject::setFont, kFontActionKey))
        return;
    recache();
    changeMade();
}

void TMCaptionObject::setTextColor(const Color& color) {
    // Unlike font, shape and text changes, a colour change calls no cache reset or `recache`.
    if (changeValue(_textColor, color, &TMCaptionObject::setTextColor, kCaptionColorActionKey))
        changeMade();
}

void TMCaptionObject::setShape(int32_t shape) {
    if (!changeValue(_balloonShape, shape, &TMCaptionObject::setShape, kCaptionShapeActionKey))
        return;
    // The shape chooses the outline, so the cached balloon must be rebuilt.
    _cachedPath.reset();
    changeMade();
}

void TMCaptionObject::setTailStyle(int32_t style) {
    // The tail style needs no cache reset: only the balloon is cached, and `basicShape` adds the
    // tail afresh on each call.
    if (changeValue(_tailStyle, style, &TMCaptionObject::setTailStyle, kCaptionTailStyleActionKey))
        changeMade();
}

void TMCaptionObject::setText(const QString& text) {
    // Unlike the other setters, this one registers no undo step.
    if (text == _text)
        return;
    _text = text;
    recache();
    changeMade();
}

void TMCaptionObject::setRelativeTailVertex(Point vertex) {
    if (vertex == _tailVertex)
        return;
    // Marked dirty before the vertex moves so the old tail's area is redrawn.
    setNeedsDisplay();
    _tailVertex = vertex;
    recache();
    changeMade();
}

// ---------------------------------------------------------------------------
// Outline

bool TMCaptionObject::viewIsFlipped() const {
    const View* view = lastDrawnInView();
    // An object never drawn counts as unflipped.
    return view && view->isFlipped();
}

Point TMCaptionObject::calcVertex() const {
    return TMCaptionTailVertex(_tailQuadrant, _tailVertex, unrotatedRect(), viewIsFlipped());
}

Rect TMCaptionObject::randomizeRect(const Rect& r) {
    return TMRandomizeRect(r);
}

BezierPath TMCaptionObject::cloudPathInRect(const Rect& r) const {
    return TMCaptionCloudPathInRect(r, _balloonShape, _maxSize);
}

BezierPath TMCaptionObject::balloonShape(const Rect& r) const {
    // Once cached, the outline is returned whatever `r` is, which is why every size change resets
    // the cache.
    if (_cachedPath)
        return *_cachedPath;
    BezierPath outline;
    switch (_balloonShape) {
    case Rounded:
        outline = TMRoundedRectangle(r, kRoundedRadiusFraction * std::min(r.width(), r.height()));
        break;
    case SmallCloud:
    case MediumCloud:
    case LargeCloud:
        outline = cloudPathInRect(r);
        break;
    // Any shape value other than the rounded and cloud ones falls back to an oval.
    default:
        outline = BezierPath::bezierPathWithOvalInRect(r);
        break;
    }
    _cachedPath = outline;
    return outline;
}

BezierPath TMCaptionObject::basicShape() const {
    const float w = _size.width, h = _size.height;
    // The balloon is centred on the origin, so the tip is made relative to `_center` to match.
    BezierPath outline = balloonShape({-w / 2, -h / 2, w, h});
    const Point tip = calcVertex();
    const Point v{tip.x - _center.x, tip.y - _center.y};
    // A tip inside the balloon needs no tail.
    if (outline.containsPoint(v))
        return outline;
    // Tail bases come from a box half the balloon's size: 200 by 100 gives (-50, -25, 100, 50).
    const Rect inner(-w / 4, -h / 4, w / 2, h / 2);
    const auto base = TMCaptionTailBase(_tailQuadrant, v, inner, viewIsFlipped());
    if (!base)
        return outline;
    const auto [a, b] = *base;
    if (_tailStyle == Wedge) {
        // Wound as the balloon is, so that the two fill as one shape.
        const bool rounded = _balloonShape == Rounded;
        outline.moveToPoint(rounded ? b : a);
        outline.lineToPoint(rounded ? a : b);
        outline.lineToPoint(v);
        outline.closePath();
        outline.setWindingRule(WindingRule::NonZero);
        return outline;
    }
    // The ratio passes the balloon's proportions on; a 200 by 100 balloon gives 0.5.
    TMCaptionAppendBubbleTrail(outline, a, b, v, inner, double(h) / double(w));
    return outline;
}

Rect TMCaptionObject::frame() const {
    const BezierPath p = path();
    if (p.isEmpty())
        return TMRectangleObject::frame();
    // Control-point bounds can extend past the drawn curve, so the frame may be slightly larger
    // than the ink.
    return p.controlPointBounds();
}

Rect TMCaptionObject::encapsulatingFrame() const {
    // Grown by 1 on each side, then by half a knob when selected, then by the tail knob's square
    // plus 1.
    Rect r = insetRect(frame(), -1, -1);
    if (selected()) {
        r = insetRect(r, -halfKnobWidth(), -halfKnobWidth());
        // The tail's knob shows even where no tail is drawn.
        const Point tip = rotatePointOnCenterMagnitude(calcVertex(), 1);
        r = unionRect(r, {tip.x - halfKnobWidth() - 1, tip.y - halfKnobWidth() - 1, knobWidth() + 2,
                          knobWidth() + 2});
    }
    return r;
}

// ---------------------------------------------------------------------------
// Knobs

int TMCaptionObject::knobUnderPoint(Point point) const {
    // The point is turned back into the unrotated frame the tip is computed in. The tail knob is
    // tested before the rectangle's knobs, so it wins where they overlap.
    const Point q = rotatePointOnCenterMagnitude(point, -1);
    const Point tip = calcVertex();
    if (pointInRect(q,
                    {tip.x - halfKnobWidth(), tip.y - halfKnobWidth(), knobWidth(), knobWidth()}))
        return kTailKnob;
    return TMRectangleObject::knobUnderPoint(point);
}

void TMCaptionObject::drawHandles() const {
    TMRectangleObject::drawHandles();
    drawHandleAtPoint(rotatePointOnCenterMagnitude(calcVertex(), 1));
}

int TMCaptionObject::resizeByMovingKnobToPoint(int knob, Point point) {
    // Other knobs resize the balloon, so the cached outline is dropped first.
    if (knob != kTailKnob) {
        _cachedPath.reset();
        return TMRectangleObject::resizeByMovingKnobToPoint(knob, point);
    }
    const Point p = rotatePointOnCenterMagnitude(point, -1);
    setNeedsDisplay();
    // The dragged point picks both the quadrant and the vertex. `kTailKnob` is returned so the
    // drag keeps tracking the tail.
    const TMCaptionTail tail = TMCaptionTailForPoint(p, unrotatedRect(), viewIsFlipped());
    _tailQuadrant = tail.quadrant;
    _tailVertex = tail.tail;
    changeMade();
    setNeedsDisplay();
    return kTailKnob;
}

// ---------------------------------------------------------------------------
// Drawing

void TMCaptionObject::drawObject(bool drawHandles) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    // While being dragged out the balloon follows the size.
    if (inCreation())
        _cachedPath.reset();
    TMDrawStrokeAndFill(*this, path(), unrotatedRect(), _rotation);
    drawText();
    if (drawHandles && selected() && !inCreation())
        this->drawHandles();
    // The view is remembered so `viewIsFlipped` can answer outside drawing.
    _lastDrawnInView = View::focusView();
}

void TMCaptionObject::drawText() {
    const std::optional<Size> box = TMCaptionTextBoxSize(_size);
    // Nothing is drawn when the size leaves no text box or the text is empty.
    if (!box || _text.isEmpty())
        return;
    GraphicsContext* context = GraphicsContext::currentContext();
    const float lineWidth = std::max(box->width - 2 * kTextSideMargin, 1.0f);
    const std::unique_ptr<QTextDocument> document = captionLayout(_text, _font, lineWidth);
    const float width = box->width;
    // The height is the laid-out text's, capped at the box, so short text is centred vertically
    // about the centre.
    const float height = std::min(box->height, float(document->size().height()));

    context->saveGraphicsState();
    // Text is drawn without the balloon's shadow.
    context->clearShadow();
    AffineTransform turn;
    turn.rotateByDegrees(_rotation);
    // With a box 100 by 40 and no rotation, `m` is (50, 20), so the box's corner lands 50 left of
    // and 20 from the centre, placing its middle on `_center`.
    const Point m = turn.transformPoint({width / 2, height / 2});
    AffineTransform place;
    place.translateXByYBy(_center.x - m.x, _center.y - m.y);
    place.rotateByDegrees(_rotation);
    context->concat(place);
    // Lines run down the device: where the box's y grows up on it (an
    // unflipped page or offscreen image), the box is turned over in place.
    if (context->deviceTransform().determinant() < 0) {
        AffineTransform over;
        over.translateXByYBy(0, height);
        over.scaleXByYBy(1, -1);
        context->concat(over);
    }
    const Rect frame(0, 0, width, height);
    context->rectClip(frame);
    const QColor color = _textColor.toQColor();
    context->drawWithPainter(frame, [&document, color](QPainter& painter) {
        // The shift keeps the text inside the margin subtracted from the line width.
        painter.translate(kTextSideMargin, 0);
        QAbstractTextDocumentLayout::PaintContext paint;
        paint.palette.setColor(QPalette::Text, color);
        document->documentLayout()->draw(&painter, paint);
    });
    context->restoreGraphicsState();
}
