/*
 * Keeps a group of page objects that is stored, moved, scaled, turned, mirrored, hit-tested and
 * drawn as one object. Reading a representation unarchives the stored member list, makes each
 * member through the kind registry and descends into nested groups only to a fixed depth,
 * gathering every member's read problems into the group's own. setGroupedObjects derives the
 * group's centre and size from the union of its members' frames. Each geometry change first
 * updates the group through the base class, then carries the same change to each member through
 * changeQuietly, which lifts the member's locks and detaches its view for the length of the
 * change.
 */
#include "framework/model/TMObjectGroup.h"

#include "framework/model/TMPrintAreaObject.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/ModalAlert.h"

#include <cmath>

namespace {

// Registers the class under its kind when the library loads; the flag itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<TMObjectGroup>(QStringLiteral("TMObjectGroup"));
    return true;
}();

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Into 0 <= angle < 360 by one turn at most, as rotations of members are kept.
float withinOneTurn(float degrees) {
    // Moves the angle by at most one turn: 370 becomes 10 and -30 becomes 330, but 725 only
    // becomes 365.
    if (degrees >= 360)
        return degrees - 360;
    if (degrees < 0)
        return degrees + 360;
    return degrees;
}

// Scale factors come from dividing by the group's current size, so a zero-sized group gives an
// infinite factor or NaN (0/0); both are refused, as is a factor of 0.
bool usableFactor(float factor) {
    return factor != 0 && std::isfinite(factor);
}

} // namespace

// ---------------------------------------------------------------------------
// Queries

bool TMObjectGroup::takes(Query query, const TMObject& object) {
    // Print areas have no predicate of their own, so they are recognised by type; a value outside
    // the enumeration falls through to false.
    switch (query) {
    case Query::PhotoObjects:
        return object.isPhotoObject();
    case Query::EditableTextObjects:
        return object.isEditableTextObject();
    case Query::PropertyTextObjects:
        return object.isPropertyObject();
    case Query::SharedImageObjects:
        return object.supportsSharedIamges();
    case Query::PrintAreaObjects:
        return dynamic_cast<const TMPrintAreaObject*>(&object) != nullptr;
    }
    return false;
}

// Walks depth first in list order. A group that the query itself takes is kept whole and not
// searched, and null entries are skipped.
QList<TMObjectRef> TMObjectGroup::objectsTakenBy(const QList<TMObjectRef>& objects, Query query) {
    QList<TMObjectRef> taken;
    for (const TMObjectRef& object : objects) {
        if (!object)
            continue;
        if (takes(query, *object))
            taken.append(object);
        else if (const auto* group = dynamic_cast<const TMObjectGroup*>(object.get()))
            taken.append(objectsTakenBy(group->_groupedObjects, query));
    }
    return taken;
}

QList<TMObjectRef> TMObjectGroup::containedPhotoObjects() const {
    return objectsTakenBy(_groupedObjects, Query::PhotoObjects);
}

QList<TMObjectRef> TMObjectGroup::containedEditableTextObjects() const {
    return objectsTakenBy(_groupedObjects, Query::EditableTextObjects);
}

QList<TMObjectRef> TMObjectGroup::containedPropertyTextObjects() const {
    return objectsTakenBy(_groupedObjects, Query::PropertyTextObjects);
}

QList<TMObjectRef> TMObjectGroup::containedSharedImageObjects() const {
    return objectsTakenBy(_groupedObjects, Query::SharedImageObjects);
}

QList<TMObjectRef> TMObjectGroup::containedPrintAreaObjects() const {
    return objectsTakenBy(_groupedObjects, Query::PrintAreaObjects);
}

// ---------------------------------------------------------------------------
// Construction and representation

TMObjectGroupRef TMObjectGroup::newTemplateObject() {
    return create<TMObjectGroup>();
}

TMObjectGroupRef
TMObjectGroup::newTemplateObjectWithRepresentation(const QVariantMap& representation) {
    return createWithRepresentation<TMObjectGroup>(representation);
}

TMObjectGroupRef TMObjectGroup::newTemplateObjectWithOriginSize(Point origin, Size size) {
    return createWithOriginSize<TMObjectGroup>(origin, size);
}

void TMObjectGroup::initWithRepresentation(const QVariantMap& representation) {
    initWithRepresentationAtDepth(representation, 1);
}

// The top group reads at depth 1. A nested group at depth kMaxNestingDepth or deeper is dropped
// with a problem message instead of being read, which bounds recursion on deeply nested data.
void TMObjectGroup::initWithRepresentationAtDepth(const QVariantMap& representation, int depth) {
    TMObject::initWithRepresentation(representation);
    const auto container = representation.constFind(key(kGroupContainerKey));
    if (container == representation.cend())
        return;
    // setGroupedObjects clears the size lock, so the stored one is kept here and put back at the
    // end.
    const int32_t storedSizeLock = _lockedSizeMask;

    QList<TMObjectRef> members;
    // Data that does not unarchive to a list yields an empty list; the group then has no members
    // and keeps the centre and size read by the base.
    const QVariantList stored = Unarchiver::unarchiveObject(container->toByteArray()).toList();
    for (const QVariant& item : stored) {
        if (item.metaType() != QMetaType::fromType<QVariantMap>()) {
            _readProblems.append(
                QStringLiteral("A group member that is no page object was left out."));
            continue;
        }
        const QVariantMap member = item.toMap();
        const QString kind = member.value(key(kKindKey)).toString();
        // A kind with no registered page-object class yields null and is reported rather than
        // read.
        TMObjectRef object = newTemplateObjectOfKind(kind);
        if (!object) {
            _readProblems.append(
                QStringLiteral("A group member of the unknown kind \"%1\" was left out.")
                    .arg(kind));
            continue;
        }
        // Nested groups go through the depth-aware reader so that the depth keeps counting down
        // the tree.
        if (auto* group = dynamic_cast<TMObjectGroup*>(object.get())) {
            if (depth >= kMaxNestingDepth) {
                _readProblems.append(
                    QStringLiteral("Groups nested deeper than %1 levels were left out.")
                        .arg(kMaxNestingDepth));
                continue;
            }
            group->initWithRepresentationAtDepth(member, depth + 1);
        } else {
            object->initWithRepresentation(member);
        }
        // Nested groups have already gathered their own members' problems, so every message
        // reaches the top group.
        _readProblems.append(object->readProblems());
        members.append(object);
    }
    // Recomputes the group's centre and size from the members read, replacing the stored values.
    setGroupedObjects(members);
    // The lock the group was saved with holds again, unless rotated members
    // now forbid resizing altogether.
    if (!_disallowResize)
        _lockedSizeMask = storedSizeLock;
}

// Writes members as an archived list of their own representations, the form the reader unarchives.
QVariantMap TMObjectGroup::dictRepresentation() const {
    QVariantMap d = TMObject::dictRepresentation();
    QVariantList members;
    members.reserve(_groupedObjects.size());
    for (const TMObjectRef& member : _groupedObjects)
        members.append(member->dictRepresentation());
    d.insert(key(kGroupContainerKey), Archiver::archivedData(members));
    return d;
}

// ---------------------------------------------------------------------------
// Members

void TMObjectGroup::setGroupedObjects(const QList<TMObjectRef>& objects) {
    // Null entries are dropped and each member is deselected. The frame is the union of member
    // frames: frames (0,0,10,10) and (20,0,10,10) give size 30x10 and centre (15,5). Any rotated
    // member sets the size lock mask to 3 and forbids later size-lock changes; an empty list
    // returns early and leaves centre and size as they were.
    _disallowResize = false;
    _lockedSizeMask = 0;
    _groupedObjects.clear();
    for (const TMObjectRef& object : objects)
        if (object)
            _groupedObjects.append(object);
    if (_groupedObjects.isEmpty())
        return;

    Rect united = kZeroRect;
    for (const TMObjectRef& member : std::as_const(_groupedObjects)) {
        member->setSelected(false);
        united = unionRect(united, member->frame());
        if (member->rotation() != 0) {
            _disallowResize = true;
            _lockedSizeMask = 3;
        }
    }
    _center = united.center();
    _size = united.size;
}

// Members get the document before the group itself.
void TMObjectGroup::setParentDocument(Document* document) {
    for (const TMObjectRef& member : std::as_const(_groupedObjects))
        member->setParentDocument(document);
    TMObject::setParentDocument(document);
}

// While rotated members forbid resizing, any new mask is refused with a beep; setGroupedObjects
// writes the field directly and is not affected.
void TMObjectGroup::setLockedSizeMask(int32_t mask) {
    if (_disallowResize) {
        ModalAlert::beep();
        return;
    }
    TMObject::setLockedSizeMask(mask);
}

// The member's view is cleared during the change so that its own redraw requests go nowhere, then
// set to the view the group was last drawn in.
template <class Change> void TMObjectGroup::changeQuietly(TMObject& member, Change&& change) {
    member.setLastDrawnInView(nullptr);
    // The group moves, scales and turns as one: a member's own locks do not
    // hold it back, or the group would come apart (and jump when reopened,
    // as its frame is its members' union).
    member.changeUnlocked(change);
    member.setLastDrawnInView(_lastDrawnInView.data());
}

// ---------------------------------------------------------------------------
// Geometry

Rect TMObjectGroup::encapsulatingFrame() const {
    // Covers the members' frames, a half-knob margin for the group's handles when it is selected,
    // and the base frame.
    Rect united = kZeroRect;
    for (const TMObjectRef& member : _groupedObjects)
        united = unionRect(united, member->encapsulatingFrame());
    if (selected())
        united = insetRect(united, -halfKnobWidth(), -halfKnobWidth());
    return unionRect(united, TMObject::encapsulatingFrame());
}

Rect TMObjectGroup::visibleFrame() const {
    Rect united = kZeroRect;
    for (const TMObjectRef& member : _groupedObjects)
        united = unionRect(united, member->visibleFrame());
    if (selected())
        united = insetRect(united, -halfKnobWidth(), -halfKnobWidth());
    return unionRect(united, TMObject::visibleFrame());
}

// Bit 1 of the control-point mask pins x and bit 2 pins y. With delta (5,3) and mask 1 the centre
// moves only by 3 in y. assertViewBounds may adjust the centre further, so members move by the
// distance actually covered, not by delta.
void TMObjectGroup::moveBy(Point delta) {
    if (delta.x == 0 && delta.y == 0)
        return;
    const Point old = _center;
    setNeedsDisplay();
    if (!(_lockedControlPtMask & 1))
        _center.x += delta.x;
    if (!(_lockedControlPtMask & 2))
        _center.y += delta.y;
    assertViewBounds();
    // The members follow the group as far as it really went.
    const Point moved{_center.x - old.x, _center.y - old.y};
    if (moved.x != 0 || moved.y != 0)
        for (const TMObjectRef& member : std::as_const(_groupedObjects))
            changeQuietly(*member, [moved](TMObject& m) { m.moveBy(moved); });
    changeMade();
    setNeedsDisplay();
}

// The base may change the requested centre, so members are shifted by the measured difference.
void TMObjectGroup::setAbsoluteCenter(Point center) {
    const Point old = _center;
    TMObject::setAbsoluteCenter(center);
    const Point moved{_center.x - old.x, _center.y - old.y};
    if (moved.x == 0 && moved.y == 0)
        return;
    for (const TMObjectRef& member : std::as_const(_groupedObjects))
        changeQuietly(*member, [moved](TMObject& m) {
            m.setCenter({m.center().x + moved.x, m.center().y + moved.y});
        });
}

// Resizing 100x50 to 200x50 gives sx 2 and sy 1: with the group unrotated, a member 30 units right
// of the centre ends 60 units right, and its width doubles.
void TMObjectGroup::setAbsoluteSize(Size size) {
    const float sx = size.width / _size.width;
    const float sy = size.height / _size.height;
    if (!usableFactor(sx) || !usableFactor(sy))
        return;
    TMObject::setAbsoluteSize(size);
    if (sx == 1 && sy == 1)
        return;
    const Point c = _center;
    for (const TMObjectRef& member : std::as_const(_groupedObjects)) {
        changeQuietly(*member, [&](TMObject& m) {
            const float rotation = m.rotation();
            // Scaled along the group's own axes: turned back into the group's
            // frame, scaled about its centre, turned forward again.
            const Point q = rotatePointOnCenterMagnitude(m.center(), -1);
            // The member's rotation is made relative to the group while it is resized, then
            // restored below, so on balance only its centre and size change.
            m.setRotation(withinOneTurn(rotation - _rotation));
            const Point scaled{c.x + sx * (q.x - c.x), c.y + sy * (q.y - c.y)};
            m.setCenter(scaled);
            m.setSize({sx * m.size().width, sy * m.size().height});
            m.setCenter(rotatePointOnCenterMagnitude(scaled, 1));
            m.setRotation(rotation);
        });
    }
}

// The turn is taken from the group's rotation before the base updates it. A member at 300 degrees
// turned by 90 ends at 30, and its offset from the centre is rotated by the same angle and added
// back onto the centre.
void TMObjectGroup::setAbsoluteRotation(float rotation) {
    const float turn = rotation - _rotation;
    TMObject::setAbsoluteRotation(rotation);
    if (turn == 0)
        return;
    const Point c = _center;
    AffineTransform about;
    about.translateXByYBy(c.x, c.y);
    about.rotateByDegrees(turn);
    for (const TMObjectRef& member : std::as_const(_groupedObjects)) {
        changeQuietly(*member, [&](TMObject& m) {
            m.setRotation(withinOneTurn(m.rotation() + turn));
            const Point relative{m.center().x - c.x, m.center().y - c.y};
            m.setCenter(about.transformPoint(relative));
        });
    }
}

void TMObjectGroup::flipHorizontally() {
    flip(true);
}

void TMObjectGroup::flipVertically() {
    flip(false);
}

// The group's own frame is flipped first. Each member's centre is then mirrored about the group
// centre along the group's axis: horizontally, with the centre at x 50, a member at x 70 goes to x
// 30. Finally the member flips its own contents.
void TMObjectGroup::flip(bool horizontal) {
    if (horizontal)
        TMObject::flipHorizontally();
    else
        TMObject::flipVertically();
    const Point c = _center;
    for (const TMObjectRef& member : std::as_const(_groupedObjects)) {
        changeQuietly(*member, [&](TMObject& m) {
            const float rotation = m.rotation();
            // Mirrored across the group's own axis: turned back into the
            // group's frame, mirrored, turned forward again.
            Point q = rotatePointOnCenterMagnitude(m.center(), -1);
            m.setRotation(withinOneTurn(rotation - _rotation));
            if (horizontal)
                q.x = c.x - (q.x - c.x);
            else
                q.y = c.y - (q.y - c.y);
            m.setCenter(q);
            m.setCenter(rotatePointOnCenterMagnitude(q, 1));
            m.setRotation(rotation);
            if (horizontal)
                m.flipHorizontally();
            else
                m.flipVertically();
        });
    }
}

// ---------------------------------------------------------------------------
// Hit testing and drawing

bool TMObjectGroup::hitTest(Point point) const {
    // Knobs of a selected group are tested first. The encapsulating frame then rejects distant
    // points cheaply, and members are tried from last to first, so the one drawn on top wins.
    if (selected() && knobUnderPoint(point) != 0)
        return true;
    if (!pointInRect(point, encapsulatingFrame()))
        return false;
    for (qsizetype i = _groupedObjects.size() - 1; i >= 0; --i)
        if (_groupedObjects.at(i)->hitTest(point))
            return true;
    return false;
}

// Members are drawn without their own handles; the group's handles are drawn over them. The view
// in focus is kept so that changeQuietly can hand it to the members.
void TMObjectGroup::drawObject(bool drawHandles) {
    for (const TMObjectRef& member : std::as_const(_groupedObjects))
        member->drawObject(false);
    if (drawHandles && selected())
        this->drawHandles();
    _lastDrawnInView = View::focusView();
}
