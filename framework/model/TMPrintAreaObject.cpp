/*
 * Implements the print area: a page object locked against rotation that saves its cut-mark
 * settings and widens its visible frame by the marks' reach. On screen it draws as a translucent
 * box with its label, and it draws eight short cut marks outside its corners. The mark setters
 * clamp the value and register an undo that calls the same setter with the old value. They store
 * through changeMarks, so both the old and the new extent are redrawn. Rotation is refused except
 * to 0, or while setGeometry restores stored geometry under a flag.
 */
#include "framework/model/TMPrintAreaObject.h"
#include "framework/Formwell.h"

#include "framework/model/TMLabelText.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Registers the kind under its class name once, during static initialization, before any area is
// made.
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<TMPrintAreaObject>(QStringLiteral("TMPrintAreaObject"));
    return true;
}();

// What a stored area without length or offset had: marks of 1 point at 1 point.
constexpr float kStoredDefaultCutMarkLength = 1;
constexpr float kStoredDefaultCutMarkOffset = 1;
// Alphas of the editor's fill and outline; the outline is stronger so the box's edge shows over
// its fill.
constexpr float kAreaFillAlpha = 0.2f;
constexpr float kAreaOutlineAlpha = 0.4f;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Within 0 to the most; nothing for a value that is not a number.
std::optional<float> heldMark(float value, float most) {
    // NaN fails every comparison, so it is rejected here rather than passed to clamp. For example,
    // with a most of 72, -5 gives 0 and 100 gives 72.
    if (std::isnan(value))
        return std::nullopt;
    return std::clamp(value, 0.0f, most);
}

// A stored mark value as the setters hold it; the default when it is missing
// or not a number.
float storedMark(const QVariant& stored, float fallback, float most) {
    // A present value is clamped like a setter's, and only NaN falls back. QVariant::toFloat gives
    // 0 for a value it cannot convert, so such a value is stored as 0, not as the fallback.
    if (!stored.isValid())
        return fallback;
    return heldMark(stored.toFloat(), most).value_or(fallback);
}

QColor disabledControlTextColor(float alpha) {
    // Read from the application palette at each draw, so the box follows the current theme's
    // disabled text colour.
    QColor color = QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    color.setAlphaF(alpha);
    return color;
}

QColor labelColor() {
    return Color::calibratedWhite(1.0f / 3.0f, 0.75f).toQColor();
}

void strokeMark(GraphicsContext& context, Point from, Point to) {
    // One straight segment of fixed width; the caller sets the stroke colour before it.
    BezierPath mark;
    mark.moveToPoint(from);
    mark.lineToPoint(to);
    mark.setLineWidth(TMPrintAreaObject::kCutMarkLineWidth);
    context.strokePath(mark);
}

} // namespace

TMPrintAreaObject::TMPrintAreaObject() {
    // The base's constructor runs first, so the lock set here holds for every new area.
    _rotationLocked = true;
}

TMPrintAreaObjectRef TMPrintAreaObject::newTemplateObject() {
    return create<TMPrintAreaObject>();
}

TMPrintAreaObjectRef
TMPrintAreaObject::newTemplateObjectWithRepresentation(const QVariantMap& representation) {
    return createWithRepresentation<TMPrintAreaObject>(representation);
}

TMPrintAreaObjectRef TMPrintAreaObject::newTemplateObjectWithOriginSize(Point origin, Size size) {
    return createWithOriginSize<TMPrintAreaObject>(origin, size);
}

void TMPrintAreaObject::initWithRepresentation(const QVariantMap& representation) {
    // The base reads the shared geometry and properties first. Each key below is read on its own,
    // so any key that is absent takes its default.
    TMObject::initWithRepresentation(representation);
    // Whatever the file says, the area stays locked; a turn it holds is the
    // one its group gave it.
    _rotationLocked = true;
    const auto value = [&](const char* name) { return representation.value(key(name)); };
    const QVariant enabled = value(kTMPrintAreaObjectCutMarksEnabledKey);
    // An area saved without the key shows its marks.
    _cutMarksEnabled = enabled.isValid() ? enabled.toBool() : true;
    _cutMarkLen = storedMark(value(kTMPrintAreaObjectCutMarksLengthKey),
                             kStoredDefaultCutMarkLength, kMaxCutMarkLength);
    _cutMarkOffset = storedMark(value(kTMPrintAreaObjectCutMarksOffsetKey),
                                kStoredDefaultCutMarkOffset, kMaxCutMarkOffset);
    // Black is set first, so a missing colour, or one that cannot be unarchived, leaves black
    // rather than the value the object had before.
    _cutMarkColor = Color::blackColor();
    if (const QVariant color = value(kTMPrintAreaObjectCutMarksColorKey); color.isValid())
        if (const std::optional<Color> stored =
                Unarchiver::unarchiveValue<Color>(color.toByteArray()))
            _cutMarkColor = *stored;
    // toInt gives 0 when the key is absent.
    _printAreaNumber = value(kTMPrintAreaNumberKey).toInt();
}

QVariantMap TMPrintAreaObject::dictRepresentation() const {
    // All five keys are always written, so reading the result back never falls into the defaults
    // of initWithRepresentation.
    QVariantMap d = TMObject::dictRepresentation();
    d.insert(key(kTMPrintAreaObjectCutMarksEnabledKey), QVariant(_cutMarksEnabled));
    d.insert(key(kTMPrintAreaObjectCutMarksLengthKey), QVariant(_cutMarkLen));
    d.insert(key(kTMPrintAreaObjectCutMarksOffsetKey), QVariant(_cutMarkOffset));
    d.insert(key(kTMPrintAreaObjectCutMarksColorKey), Archiver::archivedValue(_cutMarkColor));
    d.insert(key(kTMPrintAreaNumberKey), QVariant(int(_printAreaNumber)));
    return d;
}

Rect TMPrintAreaObject::visibleFrame() const {
    const Rect r = TMObject::visibleFrame();
    if (!_cutMarksEnabled)
        return r;
    // With the default length 18 and offset 0, a 100 by 50 frame grows by 18 on every side, to 136
    // by 86.
    const float reach = _cutMarkLen + _cutMarkOffset;
    return insetRect(r, -reach, -reach);
}

// Ignored: the lock is fixed at construction, and rotationLocked derives the rest from the current
// turn.
void TMPrintAreaObject::setRotationLocked(bool) {}

void TMPrintAreaObject::setAbsoluteRotation(float rotation) {
    // Only three cases pass: the lock is lifted, geometry is being restored, or the area is turned
    // back upright.
    if (!_rotationLocked || _restoringGeometry || rotation == 0)
        TMObject::setAbsoluteRotation(rotation);
}

void TMPrintAreaObject::setGeometry(const QVariantMap& geometry) {
    // The previous flag is kept and put back, so a nested restore does not clear the outer one
    // early.
    const bool restoring = std::exchange(_restoringGeometry, true);
    TMObject::setGeometry(geometry);
    _restoringGeometry = restoring;
}

// ---------------------------------------------------------------------------
// Properties

template <class Store> void TMPrintAreaObject::changeMarks(Store&& store) {
    // The first call marks the extent that the old values reach and the second the new one. A
    // longer mark would otherwise leave its new tip, or a shorter one its old tip, undrawn.
    changeMade();
    store();
    changeMade();
}

void TMPrintAreaObject::setCutMarksState(bool enabled) {
    // An unchanged value registers no undo step.
    if (enabled == _cutMarksEnabled)
        return;
    // The closure calls the same setter with the old value. When the undo runs, that setter
    // registers the redo through the same path.
    registerUndo(
        [old = _cutMarksEnabled](TMObject& self) {
            static_cast<TMPrintAreaObject&>(self).setCutMarksState(old);
        },
        kCutMarksStateActionKey);
    changeMarks([&] { _cutMarksEnabled = enabled; });
}

void TMPrintAreaObject::setCutMarkLength(float value) {
    const std::optional<float> held = heldMark(value, kMaxCutMarkLength);
    // The value is compared after clamping: setting 100 when the length is already 72 is no change
    // and registers nothing.
    if (!held || *held == _cutMarkLen)
        return;
    const float length = *held;
    registerUndo(
        [old = _cutMarkLen](TMObject& self) {
            static_cast<TMPrintAreaObject&>(self).setCutMarkLength(old);
        },
        kCutMarksLengthActionKey);
    changeMarks([&] { _cutMarkLen = length; });
}

void TMPrintAreaObject::setCutMarkOffset(float value) {
    const std::optional<float> held = heldMark(value, kMaxCutMarkOffset);
    if (!held || *held == _cutMarkOffset)
        return;
    const float offset = *held;
    registerUndo(
        [old = _cutMarkOffset](TMObject& self) {
            static_cast<TMPrintAreaObject&>(self).setCutMarkOffset(old);
        },
        kCutMarksOffsetActionKey);
    changeMarks([&] { _cutMarkOffset = offset; });
}

void TMPrintAreaObject::setCutMarkColor(const Color& color) {
    if (color == _cutMarkColor)
        return;
    registerUndo(
        [old = _cutMarkColor](TMObject& self) {
            static_cast<TMPrintAreaObject&>(self).setCutMarkColor(old);
        },
        kCutMarksColorActionKey);
    // The colour does not move the marks' extent, so a single changeMade is enough here.
    _cutMarkColor = color;
    changeMade();
}

void TMPrintAreaObject::setPrintAreaNumber(int32_t number) {
    if (number == _printAreaNumber)
        return;
    _printAreaNumber = number;
    // The label's text depends on the number, so the cached drawing is rebuilt before it is shown
    // again.
    recache();
    setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Drawing

void TMPrintAreaObject::drawObject(bool drawHandles) {
    GraphicsContext* context = GraphicsContext::currentContext();
    // Without a current context nothing is drawn and the focus view is not recorded.
    if (!context)
        return;
    const bool toScreen = isDrawingToScreen();
    const QColor black = Color::blackColor().toQColor();

    // The editor's look: only on screen, and neither in a layout nor in a thumbnail.
    if (toScreen && !_imageSource && !drawingThumbnail()) {
        const BezierPath area = path();
        context->setFillColor(disabledControlTextColor(kAreaFillAlpha));
        context->fillPath(area);
        context->setStrokeColor(disabledControlTextColor(kAreaOutlineAlpha));
        context->strokePath(area);
        context->setColor(black);
        // The label uses the unrotated frame, which is also the rectangle the marks surround.
        drawPrintAreaLabelInRect(frame());
    }

    // Marks are drawn to every destination, the printer included.
    if (_cutMarksEnabled) {
        const Rect f = frame();
        const float o = _cutMarkOffset;
        const float l = _cutMarkLen;
        context->setStrokeColor(_cutMarkColor.toQColor());
        // For each horizontal edge, one mark leaves the left side and one the right. With the
        // frame from 0 to 100, offset 0 and length 18, they run from 0 to -18 and from 100 to 118.
        for (const float y : {f.minY(), f.maxY()}) {
            strokeMark(*context, {f.minX() - o, y}, {f.minX() - o - l, y});
            strokeMark(*context, {f.maxX() + o, y}, {f.maxX() + o + l, y});
        }
        // The same marks on the vertical edges, so each corner gets two, eight in all.
        for (const float x : {f.minX(), f.maxX()}) {
            strokeMark(*context, {x, f.minY() - o}, {x, f.minY() - o - l});
            strokeMark(*context, {x, f.maxY() + o}, {x, f.maxY() + o + l});
        }
        // The colour is reset to black so the next object does not draw in the marks' colour.
        context->setColor(black);
    }

    if (toScreen && drawHandles && selected() && !inCreation())
        this->drawHandles();
    // Recorded on every draw that has a context, including drawing to print or thumbnail.
    _lastDrawnInView = View::focusView();
}

void TMPrintAreaObject::drawPrintAreaLabelInRect(const Rect& r) {
    // Checked here as well as in drawObject, because other callers may draw the label directly.
    if (drawingThumbnail())
        return;
    // The localized prefix followed by the number; area 3 shows the prefix and then "3".
    const QString label = stringWithFormat(
        QStringLiteral("%@%d"), frameworkString(kPrintAreaLabelKey), int(_printAreaNumber));
    TMLabelText::drawInRect(label, r, labelColor());
    if (GraphicsContext* context = GraphicsContext::currentContext())
        context->setColor(Color::blackColor().toQColor());
}
