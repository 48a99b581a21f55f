/*
 * A straight line object between a start and an end point, plus an origin point that marks the end
 * its drawing began at, with stroke width, colour, dash and cap. Reading a representation accepts
 * the current keys and older ones; older ends are given in inches and scaled to points. Writing
 * uses only the current keys. Stroke setters pass through changeValue and call changeMade only
 * when it reports a change. Base geometry operations (move, centre, size) are mirrored onto the
 * three points. Knob drags rebuild the ends in the unrotated frame, keep any locks, and place the
 * centre again through rotation.
 */
#include "framework/model/TMLineObject.h"
#include "framework/model/TMShapeValues.h"

#include "framework/model/TMGeometry.h"
#include "framework/model/TMStrokeFill.h"
#include "framework/model/TMStrokeFillObject.h"
#include "framework/model/TMUtilities.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Runs once when this unit is loaded, registering the kind under the name "TMLineObject".
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<TMLineObject>(QStringLiteral("TMLineObject"));
    return true;
}();

// Older representations hold ends in inches: an old start of {1, 0.5} becomes {72, 36}.
constexpr float kPointsPerInch = 72.0f;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Knobs 1, 4 and 6 move the start and knobs 3, 5 and 8 move the end in resizeByMovingKnobToPoint;
// any other knob leaves the line as it is.
bool isLeftKnob(int k) {
    return k == 1 || k == 4 || k == 6;
}
bool isRightKnob(int k) {
    return k == 3 || k == 5 || k == 8;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and representation

TMLineObject::TMLineObject() : _dashPattern(QString::fromLatin1(kSolidDashPattern)) {}

TMLineObject::~TMLineObject() = default;

TMLineObjectRef TMLineObject::newTemplateObject() {
    return create<TMLineObject>();
}

TMLineObjectRef
TMLineObject::newTemplateObjectWithRepresentation(const QVariantMap& representation) {
    return createWithRepresentation<TMLineObject>(representation);
}

TMLineObjectRef TMLineObject::newTemplateObjectWithOriginSize(Point origin, Size size) {
    return createWithOriginSize<TMLineObject>(origin, size);
}

void TMLineObject::initWithRepresentation(const QVariantMap& representation) {
    TMObject::initWithRepresentation(representation);
    auto value = [&](const char* name) -> std::optional<QVariant> {
        if (const auto it = representation.constFind(key(name)); it != representation.cend())
            return *it;
        return std::nullopt;
    };
    auto inches = [](Point p) { return Point{p.x * kPointsPerInch, p.y * kPointsPerInch}; };

    // Every field is reset first, so a missing key gives the default rather than a value left from
    // before.
    _startPt = {};
    if (const auto v = value(kStartPtKey))
        _startPt = pointFromDictionary(*v);
    else if (const auto old = value(kOldStartPtKey))
        _startPt = inches(pointFromDictionary(*old));
    _endPt = {};
    if (const auto v = value(kEndPtKey))
        _endPt = pointFromDictionary(*v);
    else if (const auto old = value(kOldEndPtKey))
        _endPt = inches(pointFromDictionary(*old));
    // The origin is taken from its own key if present, else the start when any end key is present
    // (current or old), else it is unset.
    if (const auto v = value(kOriginPtKey))
        _originPt = pointFromDictionary(*v);
    else if (value(kStartPtKey) || value(kOldStartPtKey) || value(kEndPtKey) || value(kOldEndPtKey))
        _originPt = _startPt;
    else
        // No ends at all (a tool's representation): not drawn yet, so the
        // first drag step gives the origin where it begins.
        _originPt = kUnsetOrigin;

    const auto strokeEnabled = value(kStrokeEnabledKey);
    // A missing stroke-enabled key means the stroke is on.
    _strokeEnabled = strokeEnabled ? strokeEnabled->toBool() : true;
    if (const auto v = value(kStrokeWidthKey))
        _strokeWidth = v->toFloat();
    else if (const auto old = value(kOldStrokeWidthKey))
        _strokeWidth = old->toFloat();
    else
        _strokeWidth = 1.0f;
    std::optional<Color> color;
    if (const auto v = value(kStrokeColorKey))
        color = colorFromData(*v);
    else if (const auto old = value(kOldStrokeColorKey))
        color = colorFromData(*old);
    _strokeColor = color.value_or(Color::blackColor());
    const auto dash = value(kDashPatternKey);
    _dashPattern = dash ? dash->toString() : key(kSolidDashPattern);
    const auto cap = value(kLineCapKey);
    // The cap is written as a float and read back through toInt.
    _lineCap = cap ? cap->toInt() : 0;
}

QVariantMap TMLineObject::dictRepresentation() const {
    // Only the current keys are written, so reading the result again never takes the old-key
    // branches.
    QVariantMap d = TMObject::dictRepresentation();
    d.insert(key(kStartPtKey), dictionaryFromPoint(_startPt));
    d.insert(key(kEndPtKey), dictionaryFromPoint(_endPt));
    d.insert(key(kOriginPtKey), dictionaryFromPoint(_originPt));
    d.insert(key(kStrokeEnabledKey), QVariant(_strokeEnabled));
    d.insert(key(kStrokeWidthKey), QVariant(_strokeWidth));
    d.insert(key(kStrokeColorKey), Archiver::archivedValue(_strokeColor));
    d.insert(key(kDashPatternKey), _dashPattern);
    d.insert(key(kLineCapKey), QVariant(float(_lineCap)));
    return d;
}

// ---------------------------------------------------------------------------
// Stroke settings

void TMLineObject::setStrokeState(bool enabled) {
    if (changeValue(_strokeEnabled, enabled, &TMLineObject::setStrokeState, kStrokeStateActionKey))
        changeMade();
}

void TMLineObject::setStrokeWidth(float width) {
    // std::clamp returns NaN unchanged, and NaN never equals the stored width, so without this
    // early return every NaN would count as a change.
    if (std::isnan(width))
        return;
    // Clamped before comparing: a width beyond a limit that keeps the stored
    // one leaves no empty step to undo.
    width =
        std::clamp(width, TMStrokeFillObject::kMinStrokeWidth, TMStrokeFillObject::kMaxStrokeWidth);
    if (changeValue(_strokeWidth, width, &TMLineObject::setStrokeWidth, kStrokeWidthActionKey))
        changeMade();
}

void TMLineObject::setStrokeColor(const Color& color) {
    if (changeValue(_strokeColor, color, &TMLineObject::setStrokeColor, kStrokeColorActionKey))
        changeMade();
}

void TMLineObject::setDashPattern(const QString& pattern) {
    // The pattern is validated before comparing, so two spellings of one valid pattern count as
    // equal.
    if (changeValue(_dashPattern, TMStrokeFillObject::validateDashPattern(pattern),
                    &TMLineObject::setDashPattern, kDashPatternActionKey))
        changeMade();
}

void TMLineObject::setLineCap(int32_t cap) {
    if (changeValue(_lineCap, cap, &TMLineObject::setLineCap, kLineCapActionKey))
        changeMade();
}

void TMLineObject::applyDashPatternToPath(BezierPath& path) const {
    TMStrokeFillObject::applyDashPatternStringToPath(_dashPattern, path);
}

// ---------------------------------------------------------------------------
// Knobs and geometry

bool TMLineObject::startsAtUpperLeft() const {
    // True when the end is at or beyond the start on both axes, or before it on both. For example,
    // start (0,0) to end (10,10) gives true; start (0,10) to end (10,0) gives false.
    return (_endPt.x >= _startPt.x && _endPt.y >= _startPt.y) ||
           (_endPt.x < _startPt.x && _startPt.y > _endPt.y);
}

int32_t TMLineObject::knobMask() const {
    // Picks the pair of knobs at the line's ends: 1 and 8 for one diagonal, 3 and 6 for the other.
    return startsAtUpperLeft() ? (1 << 1) | (1 << 8) : (1 << 3) | (1 << 6);
}

QVariantMap TMLineObject::geometry() const {
    QVariantMap g = TMObject::geometry();
    g.insert(key(kStartPtKey), dictionaryFromPoint(_startPt));
    g.insert(key(kEndPtKey), dictionaryFromPoint(_endPt));
    g.insert(key(kOriginPtKey), dictionaryFromPoint(_originPt));
    return g;
}

void TMLineObject::setGeometry(const QVariantMap& geometry) {
    TMObject::setGeometry(geometry);
    Point start = _startPt;
    Point end = _endPt;
    Point origin = _originPt;
    // A key missing from the geometry keeps the current value of that point.
    if (const auto v = geometry.constFind(key(kStartPtKey)); v != geometry.cend())
        start = pointFromDictionary(*v);
    if (const auto v = geometry.constFind(key(kEndPtKey)); v != geometry.cend())
        end = pointFromDictionary(*v);
    if (const auto v = geometry.constFind(key(kOriginPtKey)); v != geometry.cend())
        origin = pointFromDictionary(*v);
    // If no point changed, nothing is registered, redrawn or announced.
    if (start == _startPt && end == _endPt && origin == _originPt)
        return;
    // An undo step is registered here only while the manager is undoing or redoing. It captures
    // the geometry from before the fields change.
    if (UndoManager* undo = documentUndoManager(); undo && (undo->isUndoing() || undo->isRedoing()))
        registerUndo([old = this->geometry()](TMObject& self) { self.setGeometry(old); },
                     kResizeActionKey);
    _startPt = start;
    _endPt = end;
    _originPt = origin;
    // The new points are stored before recache, then the view bounds are checked and the change is
    // announced.
    recache();
    assertViewBounds();
    changeMade();
}

void TMLineObject::moveEndsBy(float dx, float dy) {
    if (dx == 0 && dy == 0)
        return;
    // All three points move together, so an origin that matched an end still matches it.
    for (Point* p : {&_startPt, &_endPt, &_originPt}) {
        p->x += dx;
        p->y += dy;
    }
}

void TMLineObject::moveBy(Point delta) {
    if (delta.x == 0 && delta.y == 0)
        return;
    // A position lock holds the centre; the ends must stay with it.
    const Point before = _center;
    TMObject::moveBy(delta);
    // The ends follow the centre's actual change, not the delta asked for. If the base moves the
    // centre only by (0, 3) for a delta of (5, 3), the ends move by (0, 3).
    moveEndsBy(_center.x - before.x, _center.y - before.y);
}

void TMLineObject::setCenter(Point center) {
    const Point before = _center;
    TMObject::setCenter(center);
    moveEndsBy(_center.x - before.x, _center.y - before.y);
}

void TMLineObject::setSize(Size size) {
    // Taken before the ends move, because the match with the start is lost once they change.
    const bool originAtStart = _originPt == _startPt;
    const Size before = _size;
    TMObject::setSize(size);
    // The growth is split in half between the two ends along each axis. For example, start (0,0)
    // and end (10,4) resized from 10×4 to 14×4 give start x −2 and end x 12.
    const float halfWidth = (_size.width - before.width) / 2;
    const float halfHeight = (_size.height - before.height) / 2;
    if (_endPt.x > _startPt.x) {
        _startPt.x -= halfWidth;
        _endPt.x += halfWidth;
    } else {
        _startPt.x += halfWidth;
        _endPt.x -= halfWidth;
    }
    if (_endPt.y > _startPt.y) {
        _startPt.y -= halfHeight;
        _endPt.y += halfHeight;
    } else {
        _startPt.y += halfHeight;
        _endPt.y -= halfHeight;
    }
    // The origin is set to the moved start if it matched the start before, and to the moved end
    // otherwise.
    _originPt = originAtStart ? _startPt : _endPt;
}

Rect TMLineObject::frame() const {
    Rect f = TMObject::frame();
    // The frame is widened by the stroke only along an axis thinner than the stroke. A horizontal
    // line of height 0 with stroke 4 gets origin y −2 and height 4.
    if (_strokeWidth > f.width()) {
        f.origin.x -= _strokeWidth / 2;
        f.size.width += _strokeWidth;
    }
    if (_strokeWidth > f.height()) {
        f.origin.y -= _strokeWidth / 2;
        f.size.height += _strokeWidth;
    }
    return f;
}

void TMLineObject::setFrameCornersFromTo(Point from, Point to) {
    // The corners are ordered by x, so the start is always the leftmost point; when x is equal,
    // from becomes the start.
    const Point start = from.x <= to.x ? from : to;
    const Point end = from.x <= to.x ? to : from;
    const bool startChanges = start != _startPt;
    const bool endChanges = end != _endPt;
    // A line not drawn before begins where the drag began, even when that
    // point or the other happens to be an end it has already.
    if (_originPt == kUnsetOrigin) {
        _originPt = from;
    } else if (startChanges && endChanges) {
        if (_originPt == _startPt)
            _originPt = end;
        else
            _originPt = start;
    } else if (_originPt == _startPt) {
        _originPt = start;
    } else if (_originPt == _endPt) {
        _originPt = end;
    }
    _startPt = start;
    _endPt = end;
    TMObject::setFrameCornersFromTo(from, to);
}

int TMLineObject::resizeByMovingKnobToPoint(int knob, Point point) {
    // A locked size mask of 3 leaves the line unchanged and returns the knob as given.
    if (_lockedSizeMask == 3)
        return knob;
    // The pointer is mapped into the unrotated frame, so the ends are compared and rebuilt
    // unrotated; the centre is rotated back at the end.
    const Point q = rotatePointOnCenterMagnitude(point, -1);
    Point start = _startPt;
    Point end = _endPt;
    bool movedStart = false;
    if (isLeftKnob(knob)) {
        start = q;
        movedStart = true;
    } else if (isRightKnob(knob)) {
        end = q;
    } else {
        return knob;
    }
    // Keeps the start on the left. A swap also switches which end was dragged and flips the knob,
    // and the flipped knob is what gets returned.
    auto order = [&] {
        if (start.x > end.x) {
            std::swap(start, end);
            movedStart = !movedStart;
            knob = flipKnobHorizontal(knob, true);
        }
    };
    order();
    if (start == _startPt && end == _endPt)
        return knob;

    const Rect old = unrotatedRect();
    Point center{(start.x + end.x) / 2, (start.y + end.y) / 2};
    if (_lockedControlPtMask != 0 && center != old.center()) {
        // The locked coordinate of the centre stays: the other end mirrors the
        // dragged one about it.
        Point& moved = movedStart ? start : end;
        Point& other = movedStart ? end : start;
        // Mirroring example: with the old centre at x 50 and the start dragged to x 30, the end's
        // x becomes 70.
        if (_lockedControlPtMask & 1)
            other.x = 2 * old.center().x - moved.x;
        if (_lockedControlPtMask & 2)
            other.y = 2 * old.center().y - moved.y;
        // Mirroring can carry the other end across the dragged one, so the pair is ordered again.
        order();
        center = {(start.x + end.x) / 2, (start.y + end.y) / 2};
    }

    const Point placed = rotatePointOnCenterMagnitude(center, 1);
    setNeedsDisplay();
    // setFrameCornersFromTo sets the unrotated corners; setCenter then moves everything, ends
    // included through moveEndsBy, to the rotated centre.
    setFrameCornersFromTo(start, end);
    setCenter(placed);
    changeMade();
    return knob;
}

void TMLineObject::flipHorizontally() {
    // Only the coordinates are swapped; the centre and size stay as they were.
    std::swap(_startPt.x, _endPt.x);
}

void TMLineObject::flipVertically() {
    std::swap(_startPt.y, _endPt.y);
}

// ---------------------------------------------------------------------------
// Paths, hit testing and drawing

BezierPath TMLineObject::basicShape() const {
    BezierPath p;
    // The segment is built relative to the centre, like the other basic shapes built around the
    // origin.
    p.moveToPoint({_startPt.x - _center.x, _startPt.y - _center.y});
    p.lineToPoint({_endPt.x - _center.x, _endPt.y - _center.y});
    return p;
}

BezierPath TMLineObject::path() const {
    // The base path is taken first, then given the width, cap and dash of this line.
    BezierPath p = TMObject::path();
    p.setLineWidth(_strokeWidth);
    p.setLineCapStyle(capStyle(_lineCap));
    applyDashPatternToPath(p);
    return p;
}

Point TMLineObject::placedStart() const {
    // Magnitude 1 places the unrotated end on the page, the reverse of the −1 used when dragging.
    return rotatePointOnCenterMagnitude(_startPt, 1);
}

Point TMLineObject::placedEnd() const {
    return rotatePointOnCenterMagnitude(_endPt, 1);
}

bool TMLineObject::hitTest(Point point) const {
    // On a selected line a knob under the point counts as a hit before the segment is tested
    // against the stroke width.
    if (selected() && knobUnderPoint(point) != 0)
        return true;
    return TMHitTestLineSegment(placedStart(), placedEnd(), _strokeWidth, point);
}

void TMLineObject::drawObject(bool drawHandles) {
    GraphicsContext* context = GraphicsContext::currentContext();
    // The stroke is drawn only when a context exists and the stroke is enabled; afterwards the
    // colour is set back to black.
    if (context && _strokeEnabled) {
        TMDrawStroke(*this, path(), true);
        context->setColor(Color::blackColor().toQColor());
    }
    // Handles are not drawn while the line is still being created.
    if (drawHandles && selected() && !inCreation())
        this->drawHandles();
    _lastDrawnInView = View::focusView();
}
