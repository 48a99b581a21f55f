/*
 * Tests for the caption balloon model: its defaults, how it reads and writes its dictionary
 * representation, its setters and undo steps, where a dragged tail ends up, when its outline is
 * cached and how stored lengths are clamped, and the pixels it draws. Most tests build an 80 x 40
 * caption from the shared helper and inspect it through calcVertex, basicShape and balloonShape.
 * subpathCount counts the balloon, the tail and each bubble or puff, because each of these starts
 * with a move. Tests that draw clouds seed Random first so that the puffs repeat from run to run.
 * Drawing tests read back red pixels through redPixels.
 */
#include "ChangeCounter.h"
#include "TestImageSource.h"
#include "TestPage.h"
#include "framework/Formwell.h"
#include "framework/model/GenericDocument.h"
#include "framework/model/ShadowAccessors.h"
#include "framework/model/TMCaptionObject.h"
#include "framework/model/TMCloudPath.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMTextObject.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/UndoManager.h"
#include "support/TestHost.h"

#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Builds keys and texts from the constant names, so tests can compare the raw key with its
// looked-up string and show that a lookup took place.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Pure red. isRed matches it and rejects the white page and the blue photograph.
const Color kRed = Color::calibratedRGB(1, 0, 0);

// A view that says whether it is flipped, for the object's last drawn view.
class FlippedView : public View {
public:
    // Always flipped. A caption given this view as its last drawn view treats a drag as if the y
    // axis points down on screen.
    bool isFlipped() const override { return true; }
};

// A caption of 80 x 40 points centred on (140, 220): its rectangle is
// (100, 200, 80, 40), its inner rectangle around the centre (-20, -10, 40, 20).
TMCaptionObjectRef caption80x40() {
    return TMCaptionObject::newTemplateObjectWithOriginSize({100, 200}, {80, 40});
}

// The ovals and polygons of a path: each starts with a move.
int subpathCount(const BezierPath& path) {
    // Each MoveTo adds one, so a balloon with a wedge tail counts one more than the balloon alone,
    // and each bubble adds one more.
    int count = 0;
    for (const BezierPath::Element& e : path.elements())
        count += e.kind == BezierPathElement::MoveTo;
    return count;
}

bool isRed(const QColor& c) {
    // The loose bounds also accept antialiased edge pixels of red text. White (255, 255, 255)
    // fails on green, and the photo blue (40, 90, 160) fails on red.
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

// Where the red pixels of a page lie: their bounds and the mean row.
struct RedPixels {
    int count = 0;
    // The minimums start at 1 << 20 = 1048576, larger than any page drawn here, so the first red
    // pixel replaces them. The maximums start at -1, so an image with no red keeps max < min.
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    double meanY = 0;
};

RedPixels redPixels(const QImage& image) {
    RedPixels red;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixelColor(x, y))) {
                ++red.count;
                red.minX = std::min(red.minX, x);
                red.maxX = std::max(red.maxX, x);
                red.minY = std::min(red.minY, y);
                red.maxY = std::max(red.maxY, y);
                // Holds a running sum of rows until the division below.
                red.meanY += y;
            }
    // With no red pixels the division by zero is skipped and meanY stays 0.
    if (red.count)
        red.meanY /= red.count;
    return red;
}

} // namespace

// ---------------------------------------------------------------------------
// Model and representation

TEST(CaptionObject, ANewCaptionIsAFilledShadowedOvalWithItsTailBelowRight) {
    // Each test builds a TestHost before it creates any framework object.
    TestHost host;
    TMCaptionObjectRef caption = caption80x40();
    EXPECT_EQ(caption->kind(), "TMCaptionObject");
    EXPECT_TRUE(caption->fillState());
    EXPECT_FALSE(caption->strokeState());
    EXPECT_EQ(caption->shadowEnabled(), QVariant(true));
    ASSERT_TRUE(caption->shadow());
    EXPECT_EQ(caption->shadow()->blurRadius, 16.0f);
    // The shadow's cast offset is about one point. The tolerance allows for float rounding.
    EXPECT_NEAR(castOffset(*caption->shadow()), 1.0f, 1e-5);
    EXPECT_EQ(caption->shadow()->color, Color::blackColor().toQColor());
    EXPECT_EQ(caption->font(), Font::systemFontOfSize(14));
    EXPECT_EQ(caption->text(), frameworkString(kCaptionInitialTextKey));
    // This check fails if the raw key is stored as the text, so it shows the text was looked up.
    EXPECT_NE(caption->text(), str(kCaptionInitialTextKey)) << "a text from the string table";
    EXPECT_EQ(caption->textColor(), Color::blackColor());
    EXPECT_EQ(caption->shape(), TMCaptionObject::Oval);
    EXPECT_EQ(caption->tailStyle(), TMCaptionObject::Wedge);
    EXPECT_EQ(caption->tailQuadrant(), 1);
    EXPECT_EQ(caption->relativeTailVertex(), (Point{36, 36}));
    EXPECT_EQ(caption->maxSize(), kZeroSize);
    // No outline is cached until balloonShape or basicShape builds one.
    EXPECT_FALSE(caption->hasCachedOutline());
    // 36 points right of the bottom middle, 36 below the bottom edge.
    EXPECT_EQ(caption->calcVertex(), (Point{176, 164}));
    // Creating an object by its kind name must give a caption, which the representation and
    // factory tests rely on.
    EXPECT_EQ(TMCaptionObject::classObjectControllerClass(), "TMCaptionObjectController");
    EXPECT_TRUE(std::dynamic_pointer_cast<TMCaptionObject>(
        TMObject::newTemplateObjectOfKind(str("TMCaptionObject"))));
}

TEST(CaptionObject, ReadingAlwaysGivesAFilledUnstrokedShadowedBalloon) {
    TestHost host;
    QVariantMap representation = caption80x40()->dictRepresentation();
    // Stroke, fill and shadow are set the opposite way from a caption's. Reading the
    // representation must ignore these stored values.
    representation.insert(str(kStrokeEnabledKey), true);
    representation.insert(str(kFillEnabledKey), false);
    representation.insert(str(kShadowEnabledKey), false);
    const TMCaptionObjectRef read =
        TMCaptionObject::newTemplateObjectWithRepresentation(representation);
    EXPECT_TRUE(read->fillState());
    EXPECT_FALSE(read->strokeState());
    EXPECT_EQ(read->shadowEnabled(), QVariant(true));

    // Nothing of its own stored: the defaults.
    const TMCaptionObjectRef bare = TMCaptionObject::newTemplateObjectWithRepresentation(
        {{str(kKindKey), str("TMCaptionObject")}});
    // A representation holding only the kind falls back to every default, including the shape and
    // tail style values of 0.
    EXPECT_EQ(bare->relativeTailVertex(), TMCaptionObject::kDefaultTailVertex);
    EXPECT_EQ(bare->tailQuadrant(), 1);
    EXPECT_EQ(bare->font(), Font::systemFontOfSize(14));
    EXPECT_EQ(bare->text(), frameworkString(kCaptionInitialTextKey));
    EXPECT_EQ(bare->textColor(), Color::blackColor());
    EXPECT_EQ(bare->shape(), 0);
    EXPECT_EQ(bare->tailStyle(), 0);
    EXPECT_FALSE(bare->hasCachedOutline());
    EXPECT_EQ(bare->maxSize(), kZeroSize);
    EXPECT_TRUE(bare->fillState());
    EXPECT_FALSE(bare->strokeState());
}

TEST(CaptionObject, EveryValueReadsBackFromItsRepresentation) {
    TestHost host;
    TMCaptionObjectRef caption = caption80x40();
    caption->setFont(Font(str("Serif"), 22, QFont::Bold, true));
    caption->setTextColor(kRed);
    caption->setText(str("Over here!"));
    caption->setShape(TMCaptionObject::MediumCloud);
    caption->setTailStyle(TMCaptionObject::Bubbles);
    caption->setMaxSize({1000, 800});
    // The drag ends at (60, 215), 80 left of the centre (140, 220) and 5 below it, past the left
    // edge at x = 100. It gives quadrant 2 and the stored vertex (-40, 5) checked below.
    caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {60, 215});
    // Building the balloon caches its outline, so the representation holds a path and the copy
    // read from it reports hasCachedOutline.
    caption->balloonShape({-40, -20, 80, 40});

    const QVariantMap d = caption->dictRepresentation();
    EXPECT_EQ(d.value(str(kCaptionTailQuadrantKey)).toInt(), 2);
    EXPECT_EQ(pointFromString(d.value(str(kCaptionTailVertexKey)).toString()), (Point{-40, 5}));
    EXPECT_EQ(sizeFromString(d.value(str(kCaptionMaxSizeKey)).toString()), (Size{1000, 800}));

    const TMCaptionObjectRef read = TMCaptionObject::newTemplateObjectWithRepresentation(d);
    EXPECT_EQ(read->font(), caption->font());
    EXPECT_EQ(read->textColor(), kRed);
    EXPECT_EQ(read->text(), "Over here!");
    EXPECT_EQ(read->shape(), TMCaptionObject::MediumCloud);
    EXPECT_EQ(read->tailStyle(), TMCaptionObject::Bubbles);
    EXPECT_EQ(read->maxSize(), (Size{1000, 800}));
    EXPECT_EQ(read->tailQuadrant(), 2);
    EXPECT_EQ(read->relativeTailVertex(), (Point{-40, 5}));
    EXPECT_TRUE(read->hasCachedOutline());
    // Writing the copy gives the same map again. A value lost or changed on reading would show up
    // here and in the copy below.
    EXPECT_EQ(read->dictRepresentation(), d);
    EXPECT_EQ(read->copy()->dictRepresentation(), d);

    // Archived by class, as a photograph's captions are kept.
    const QByteArray archive =
        Archiver::archivedData(std::static_pointer_cast<Archivable>(caption));
    const auto unarchived = Unarchiver::unarchiveObjectOfClass<TMCaptionObject>(archive);
    ASSERT_TRUE(unarchived);
    EXPECT_EQ(unarchived->dictRepresentation(), d);
}

// ---------------------------------------------------------------------------
// Setters and undo

struct CaptionSetters : ::testing::Test {
    // Attaching the caption to the document makes its undoable setters register with the
    // document's undo manager.
    CaptionSetters() {
        undo = document.undoManager();
        caption = caption80x40();
        caption->setParentDocument(&document);
    }
    // Members are built in declaration order, so the host exists before the document and is
    // destroyed after it.
    TestHost host;
    GenericDocument document;
    UndoManager* undo = nullptr;
    TMCaptionObjectRef caption;
};

TEST_F(CaptionSetters, FontColourShapeAndTailStyleUndoUnderTheirNames) {
    // Each case names the undo action key, makes one change and checks whether the new value is in
    // place.
    struct Case {
        const char* action;
        std::function<void(TMCaptionObject&)> set;
        std::function<bool(const TMCaptionObject&)> isNew;
    };
    const Font bigger = Font::systemFontOfSize(30);
    const std::vector<Case> cases = {
        {kFontActionKey, [bigger](auto& c) { c.setFont(bigger); },
         [bigger](const auto& c) { return c.font() == bigger; }},
        {kCaptionColorActionKey, [](auto& c) { c.setTextColor(kRed); },
         [](const auto& c) { return c.textColor() == kRed; }},
        {kCaptionShapeActionKey, [](auto& c) { c.setShape(TMCaptionObject::Rounded); },
         [](const auto& c) { return c.shape() == TMCaptionObject::Rounded; }},
        {kCaptionTailStyleActionKey, [](auto& c) { c.setTailStyle(TMCaptionObject::Bubbles); },
         [](const auto& c) { return c.tailStyle() == TMCaptionObject::Bubbles; }},
    };
    // Each case is grouped, undone, redone and undone again. removeAllActions then clears the
    // stack, so cases do not see one another's steps and canUndo starts false for the checks after
    // the loop.
    for (const Case& c : cases) {
        const QVariantMap before = caption->dictRepresentation();
        ChangeCounter changes(caption);
        undo->beginUndoGrouping();
        c.set(*caption);
        undo->endUndoGrouping();
        EXPECT_TRUE(c.isNew(*caption)) << c.action;
        // The action name is the looked-up string for the key, not the key itself.
        EXPECT_EQ(undo->undoActionName(), frameworkString(c.action));
        EXPECT_NE(undo->undoActionName(), str(c.action)) << "a name from the string table";
        EXPECT_GE(changes.posted(), 1) << c.action;
        ASSERT_TRUE(undo->undo()) << c.action;
        EXPECT_FALSE(c.isNew(*caption)) << c.action;
        // Undo must restore the whole representation, not only the property that was set.
        EXPECT_EQ(caption->dictRepresentation(), before) << c.action;
        ASSERT_TRUE(undo->redo()) << c.action;
        EXPECT_TRUE(c.isNew(*caption)) << c.action;
        ASSERT_TRUE(undo->undo()) << c.action;
        undo->removeAllActions();
    }

    // The same values again register and announce nothing.
    QCoreApplication::processEvents();
    ChangeCounter changes(caption);
    // Setting each value to its current value must neither register an undo step nor post a
    // change.
    caption->setFont(caption->font());
    caption->setTextColor(caption->textColor());
    caption->setShape(caption->shape());
    caption->setTailStyle(caption->tailStyle());
    caption->setText(caption->text());
    caption->setRelativeTailVertex(caption->relativeTailVertex());
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(changes.posted(), 0);
}

TEST_F(CaptionSetters, TextAndTailChangeWithoutAnUndoStep) {
    ChangeCounter changes(caption);
    caption->setText(str("Hello"));
    EXPECT_EQ(caption->text(), "Hello");
    // A change is posted without an undo step. The caller registers any undo step itself, as the
    // tail drag test below does.
    EXPECT_EQ(changes.posted(), 1);
    caption->setRelativeTailVertex({10, 50});
    EXPECT_EQ(caption->relativeTailVertex(), (Point{10, 50}));
    EXPECT_EQ(changes.posted(), 2);
    // A tail drag returns the tail knob, which still counts as a change and still adds no undo
    // step.
    EXPECT_EQ(caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {300, 230}),
              TMCaptionObject::kTailKnob);
    EXPECT_EQ(changes.posted(), 3);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(CaptionSetters, AnUndoneTailDragComesBackWithRedo) {
    // The editor records the geometry before a drag as the drag's undo step.
    const QVariantMap before = caption->geometry();
    // (140, 300) is 80 above the centre in these unflipped coordinates, so the drag takes the tail
    // to the top, quadrant 3.
    caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {140, 300});
    ASSERT_EQ(caption->tailQuadrant(), 3);
    // The closure holds a weak pointer, so the undo stack does not keep the caption alive and does
    // nothing if the caption is gone.
    undo->registerUndo(caption.get(), [weak = std::weak_ptr<TMCaptionObject>(caption), before] {
        if (auto c = weak.lock())
            c->setGeometry(before);
    });
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(caption->tailQuadrant(), 1);
    EXPECT_EQ(caption->relativeTailVertex(), TMCaptionObject::kDefaultTailVertex);
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(caption->tailQuadrant(), 3);
    // Redo returns the tip to the exact drop point, not only to the right quadrant.
    EXPECT_EQ(caption->calcVertex(), (Point{140, 300}));
}

// ---------------------------------------------------------------------------
// The tail

TEST(CaptionTail, ADragChoosesTheEdgeItLeavesFrom) {
    TestHost host;
    // Quadrants in unflipped coordinates: 1 bottom, 2 left, 3 top, 4 right. A flipped view swaps 1
    // and 3.
    struct Case {
        Point to;
        bool flipped;
        int quadrant;
    };
    // Centre (140, 220).
    for (const Case& c : {
             // Each case gives the drop point, whether the last drawn view is flipped, and the
             // expected quadrant. For example, (260, 210) flipped is 120 right of the centre and
             // 10 off it vertically, so it counts as the right edge, quadrant 4.
             Case{{140, 320}, false, 3}, // straight above on screen
             Case{{140, 100}, false, 1},
             Case{{140, 320}, true, 1}, // below on screen in a flipped view
             Case{{140, 100}, true, 3},
             Case{{20, 230}, false, 2},
             Case{{260, 210}, true, 4},
             Case{{190, 270}, false, 3}, // 45 degrees counts as vertical
             Case{{90, 170}, true, 3},
         }) {
        TMCaptionObjectRef caption = caption80x40();
        FlippedView view;
        // Only the flipped cases give the caption a view, and the view flips the vertical sense of
        // the drag.
        if (c.flipped)
            caption->setLastDrawnInView(&view);
        EXPECT_EQ(caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, c.to),
                  TMCaptionObject::kTailKnob);
        EXPECT_EQ(caption->tailQuadrant(), c.quadrant) << c.to.x << "," << c.to.y;
        // Whatever the quadrant, the computed tip lands exactly on the drop point.
        EXPECT_EQ(caption->calcVertex(), c.to) << c.to.x << "," << c.to.y;
        // The view is declared after the caption, so it is destroyed first. Clearing the pointer
        // keeps the caption from holding a destroyed view.
        caption->setLastDrawnInView(nullptr);
    }
}

TEST(CaptionTail, TheTipIsKnobNineAlsoOnATurnedCaption) {
    TestHost host;
    TMCaptionObjectRef caption = caption80x40();
    caption->setRotation(90);
    // calcVertex is in the unturned frame. Turning it about the centre gives the tip as it appears
    // on the page.
    const Point tip = caption->rotatePointOnCenterMagnitude(caption->calcVertex(), 1);
    EXPECT_EQ(caption->knobUnderPoint(tip), TMCaptionObject::kTailKnob);
    // The knob is found within 3 points of the turned tip, but not at the unturned position.
    EXPECT_EQ(caption->knobUnderPoint({tip.x + 3, tip.y - 3}), TMCaptionObject::kTailKnob);
    EXPECT_NE(caption->knobUnderPoint(caption->calcVertex()), TMCaptionObject::kTailKnob);
    // Dragging the turned tip keeps it where it is dropped.
    caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {60, 150});
    const Point moved = caption->rotatePointOnCenterMagnitude(caption->calcVertex(), 1);
    EXPECT_NEAR(moved.x, 60, 1e-3);
    EXPECT_NEAR(moved.y, 150, 1e-3);
    // The tail is hit, and its knob lies in the frame that is redrawn.
    const Point c = caption->center();
    // A point 95% of the way from the centre to the dropped tip lies on the tail, so hit testing
    // covers the tail as well as the balloon.
    EXPECT_TRUE(caption->hitTest({c.x + 0.95f * (moved.x - c.x), c.y + 0.95f * (moved.y - c.y)}));
    caption->setSelected(true);
    // When selected, the frame grows to take in the knob drawn around the tip.
    EXPECT_TRUE(pointInRect({moved.x + 3, moved.y + 3}, caption->encapsulatingFrame()));
}

TEST(CaptionTail, ATipInsideTheBalloonOrShortOfTheInnerEdgeDrawsNoTail) {
    TestHost host;
    struct Case {
        Point tail;
        bool tailDrawn;
    };
    // The vertex is relative to the bottom middle (140, 200), so (60, -15) puts the tip at (200,
    // 215), 5 below the centre. That is outside the balloon's half width of 40 but not past the
    // inner rectangle's edge at -10. With (60, -9) the tip is 11 below the centre, so a tail is
    // drawn.
    for (const Case& c : {
             Case{{36, 36}, true},
             Case{{0, -10}, false},  // inside the balloon
             Case{{60, -15}, false}, // outside, but not below the inner rectangle
             Case{{60, -9}, true},
         }) {
        TMCaptionObjectRef caption = caption80x40();
        caption->setRelativeTailVertex(c.tail);
        const BezierPath balloon = caption->balloonShape({-40, -20, 80, 40});
        const BezierPath shape = caption->basicShape();
        EXPECT_EQ(subpathCount(shape), subpathCount(balloon) + (c.tailDrawn ? 1 : 0))
            << c.tail.x << "," << c.tail.y;
        // Just inside the tip, towards the middle of the tail's base (0, -10).
        const Point v{caption->calcVertex().x - 140, caption->calcVertex().y - 220};
        const Point nearTip{v.x * 0.95f, v.y + 0.05f * (-10 - v.y)};
        if (c.tailDrawn) {
            EXPECT_TRUE(shape.containsPoint(nearTip)) << c.tail.x << "," << c.tail.y;
        }
    }
}

TEST(CaptionTail, TheWedgeAndTheBalloonFillAsOneShape) {
    TestHost host;
    for (int shape : {0, 1, 2, 3, 4, 7}) {
        for (int quadrant = 1; quadrant <= 4; ++quadrant) {
            // Seeding on each pass makes cloud shapes repeat for every shape and quadrant pair.
            Random::setSeed(5);
            TMCaptionObjectRef caption = caption80x40();
            caption->setShape(shape);
            // A tip 30 points out from the middle of each edge.
            const Point tips[] = {{140, 160}, {80, 220}, {140, 280}, {200, 220}};
            caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, tips[quadrant - 1]);
            ASSERT_EQ(caption->tailQuadrant(), quadrant);
            const BezierPath outline = caption->basicShape();
            // Just outside the inner rectangle, where wedge and balloon overlap.
            const Point overlap[] = {{0, -12}, {-22, 0}, {0, 12}, {22, 0}};
            EXPECT_TRUE(outline.containsPoint(overlap[quadrant - 1]))
                << "shape " << shape << " quadrant " << quadrant;
            const Point v{tips[quadrant - 1].x - 140, tips[quadrant - 1].y - 220};
            // A point 95% of the way to the tip must also be inside, so the wedge reaches the tip.
            EXPECT_TRUE(outline.containsPoint({v.x * 0.95f, v.y * 0.95f}))
                << "shape " << shape << " quadrant " << quadrant;
        }
    }
}

TEST(CaptionTail, BubblesGrowFromTheTipAndStopShortOfTheBalloon) {
    TestHost host;
    TMCaptionObjectRef caption = caption80x40();
    caption->setTailStyle(TMCaptionObject::Bubbles);
    // The tip is 100 below the centre, so relative to the centre it is (0, -100) and the trail
    // runs straight down.
    caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {140, 120});
    const BezierPath balloon = caption->balloonShape({-40, -20, 80, 40});
    const BezierPath shape = caption->basicShape();
    const int bubbles = subpathCount(shape) - subpathCount(balloon);
    EXPECT_GE(bubbles, 3);
    // The tip itself carries none.
    EXPECT_FALSE(shape.containsPoint({0, -100}));
    EXPECT_TRUE(pointInRect({0, -90}, shape.bounds()));

    // A tip read from a file far out gets no trail, at once.
    QVariantMap far = caption->dictRepresentation();
    // A tip 3e7 out must give the plain balloon. The time limit fails if building the trail runs
    // over that distance.
    far.insert(str(kCaptionTailVertexKey), stringFromPoint({0, 3.0e7f}));
    const TMCaptionObjectRef read = TMCaptionObject::newTemplateObjectWithRepresentation(far);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(subpathCount(read->basicShape()), subpathCount(balloon));
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(CaptionTail, AnUnknownQuadrantCountsAsTheBottom) {
    TestHost host;
    QVariantMap d = caption80x40()->dictRepresentation();
    // Quadrant 9 is not one of 1 to 4. The tip is placed as for the bottom quadrant, (176, 164),
    // and a tail is still drawn.
    d.insert(str(kCaptionTailQuadrantKey), 9);
    const TMCaptionObjectRef read = TMCaptionObject::newTemplateObjectWithRepresentation(d);
    EXPECT_EQ(read->calcVertex(), (Point{176, 164}));
    EXPECT_GT(subpathCount(read->basicShape()), 1);
}

// ---------------------------------------------------------------------------
// Outlines

TEST(CaptionOutline, ACloudOnAPhotoTakesItsPuffSizeFromThePhoto) {
    TestHost host;
    // The cloud's puffs depend on the seed, so the subpath count checked below is fixed by seeding
    // with 1.
    Random::setSeed(1);
    TMCaptionObjectRef caption =
        TMCaptionObject::newTemplateObjectWithOriginSize({300, 300}, {200, 100});
    caption->setShape(TMCaptionObject::SmallCloud);
    caption->setMaxSize({1000, 800});
    // A maximum size set from a photo makes the puff size depend on the photo, not on the caption.
    const BezierPath cloud = caption->balloonShape({-100, -50, 200, 100});
    // Puffs of 32 points: cells of 200 / 6 by 100 / 3, 33.3 points each way.
    // The middle rectangle is inset by 0.6 of a cell; it is the last subpath.
    const auto& elements = cloud.elements();
    ASSERT_GE(elements.size(), 5u);
    BezierPath middle;
    // The last five elements are the middle rectangle's four corners and its close. Each corner is
    // added as a lone move, so the bounds cover just those corners.
    for (size_t i = elements.size() - 5; i < elements.size(); ++i)
        if (elements[i].kind != BezierPathElement::ClosePath)
            middle.moveToPoint(elements[i].points[0]);
    const double cell = 100.0 / 3;
    // With a cell of 33.33, the inset is 0.6 of a cell, or 20, so minX = -100 + 20 = -80 and minY
    // = -50 + 20 = -30.
    EXPECT_NEAR(middle.bounds().minX(), -100 + 0.6 * cell, 1e-3);
    EXPECT_NEAR(middle.bounds().minY(), -50 + 0.6 * cell, 1e-3);
    // The puffs along the sides and corners, the four added subpaths and the middle rectangle come
    // to 29 subpaths.
    EXPECT_EQ(subpathCount(cloud), 2 * 4 + 2 * 5 + 2 * 1 + 2 * 2 + 4 + 1);
}

TEST(CaptionOutline, LengthsReadFromAFileAreHeldToTheLargestPhoto) {
    TestHost host;
    const float most = TMCaptionObject::kMaxSide;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Size size;
        Size photo;
        Point tail;
        Size expectedSize;
    } cases[] = {
        {{2e6f, 2e6f}, {}, {36, 36}, {most, most}},
        {{1e20f, 3e20f}, {1e-6f, 1e-6f}, {1e30f, -1e30f}, {most, most}},
        {{nan, 120}, {nan, 800}, {nan, 5}, {0, 120}},
        {{200, 100}, {1000, 800}, {36, 36}, {200, 100}},
    };
    for (const auto& c : cases) {
        QVariantMap stored = TMCaptionObject::newTemplateObject()->dictRepresentation();
        stored.insert(str("size"), TMObject::dictionaryFromSize(c.size));
        stored.insert(str(kCaptionMaxSizeKey), stringFromSize(c.photo));
        stored.insert(str(kCaptionTailVertexKey), stringFromPoint(c.tail));
        stored.insert(str(kCaptionShapeKey), int(TMCaptionObject::SmallCloud));
        // Removing the stored path makes the cloud be rebuilt from the clamped lengths, which the
        // puff bound at the end of the loop checks.
        stored.remove(str(kCaptionPathKey));
        // As template and catalog files are read.
        const TMObjectRef read =
            TMObject::newTemplateObjectOfKindWithRepresentation(str("TMCaptionObject"), stored);
        auto* caption = dynamic_cast<TMCaptionObject*>(read.get());
        ASSERT_NE(caption, nullptr);
        ASSERT_EQ(caption->size(), c.expectedSize) << c.size.width;
        const Point tail = caption->relativeTailVertex();
        EXPECT_TRUE(std::abs(tail.x) <= most && std::abs(tail.y) <= most) << c.size.width;
        EXPECT_TRUE(std::isfinite(caption->maxSize().width)) << c.size.width;
        // The cloud of such a caption has a bounded number of puffs.
        EXPECT_LE(subpathCount(caption->basicShape()), int(8 * kMaxCloudCellsPerSide + 6))
            << c.size.width;
    }
}

TEST(CaptionOutline, TheOutlineIsKeptUntilTheSizeOrShapeChanges) {
    TestHost host;
    // A fixed seed makes the first outline repeatable, so comparing the second call with it shows
    // the cached puffs were reused.
    Random::setSeed(2);
    TMCaptionObjectRef caption = caption80x40();
    caption->setShape(TMCaptionObject::LargeCloud);
    const BezierPath first = caption->balloonShape({-40, -20, 80, 40});
    EXPECT_EQ(caption->balloonShape({-40, -20, 80, 40}).elements(), first.elements());
    // Moving the tail or the caption keeps the puffs.
    caption->setRelativeTailVertex({5, 60});
    caption->resizeByMovingKnobToPoint(TMCaptionObject::kTailKnob, {10, 10});
    caption->moveBy({15, 5});
    EXPECT_TRUE(caption->hasCachedOutline());

    struct Case {
        const char* what;
        std::function<void(TMCaptionObject&)> change;
    };
    // Each case changes the size, the geometry or the shape, and each must drop the cached
    // outline, even setGeometry with the same geometry.
    for (const Case& c : std::vector<Case>{
             {"knob",
              [](auto& o) {
                  o.resizeByMovingKnobToPoint(3, {300, 300});
              }},
             {"size",
              [](auto& o) {
                  o.setSize({50, 50});
              }},
             {"geometry", [](auto& o) { o.setGeometry(o.geometry()); }},
             {"shape", [](auto& o) { o.setShape(TMCaptionObject::SmallCloud); }},
         }) {
        // Rebuilds the outline, so every case starts with a cached one whatever the case before it
        // dropped.
        caption->basicShape();
        ASSERT_TRUE(caption->hasCachedOutline()) << c.what;
        c.change(*caption);
        EXPECT_FALSE(caption->hasCachedOutline()) << c.what;
    }
}

TEST(CaptionOutline, ACaptionWithoutAreaDrawsPromptly) {
    TestHost host;
    QElapsedTimer timer;
    timer.start();
    // All nine combinations of zero-area caption and photo sizes must draw and give an empty
    // balloon, and the whole loop must finish within the time limit.
    for (Size size : {Size{0, 0}, Size{0, 100}, Size{200, 0}})
        for (Size max : {Size{0, 0}, Size{0, 800}, Size{1000, 0}}) {
            TMCaptionObjectRef caption =
                TMCaptionObject::newTemplateObjectWithOriginSize({10, 10}, size);
            caption->setShape(TMCaptionObject::MediumCloud);
            caption->setMaxSize(max);
            caption->setTailStyle(TMCaptionObject::Bubbles);
            // The page is the drawing target for drawObject while it is in scope.
            TestPage page(50, 50, DestinationKind::Image);
            caption->drawObject(true);
            EXPECT_TRUE(caption->balloonShape({0, 0, size.width, size.height}).isEmpty());
        }
    EXPECT_LT(timer.elapsed(), 5000);
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// A caption of the size centred at (50, 50) of a 100 x 100 page, with red
// text and no shadow; the red pixels drawn.
RedPixels drawnText(Size size, const QString& text, float rotation = 0, bool flipped = true,
                    float fontSize = 14) {
    // The origin is placed half the size back from (50, 50), so the caption is centred on the
    // page.
    TMCaptionObjectRef caption = TMCaptionObject::newTemplateObjectWithOriginSize(
        {50 - size.width / 2, 50 - size.height / 2}, size);
    caption->setText(text);
    caption->setTextColor(kRed);
    caption->setFont(Font::systemFontOfSize(fontSize));
    caption->setShadowEnabled(false);
    caption->setRotation(rotation);
    // A 100 x 100 white page at scale 1, flipped or not as asked.
    TestPage page(100, 100, DestinationKind::Image, Qt::white, 1, flipped);
    caption->drawObject(false);
    return redPixels(page.pixels());
}

} // namespace

TEST(CaptionDrawing, TheTextBoxShrinksInsideTheEllipseAndVanishesBelowEightPoints) {
    TestHost host;
    // A 12 x 12 caption still fits the eight-point box and an 11 x 11 one does not, so the text is
    // not drawn at all.
    EXPECT_EQ(drawnText({11, 11}, str("WWW")).count, 0);
    const RedPixels small = drawnText({12, 12}, str("WWW"));
    EXPECT_GT(small.count, 0);
    // An 8 x 8 box about the centre (50, 50).
    EXPECT_GE(small.minX, 46);
    EXPECT_LE(small.maxX, 53);
    EXPECT_GE(small.minY, 46);
    EXPECT_LE(small.maxY, 53);
}

TEST(CaptionDrawing, TheTextIsCentredTurnedAndUprightFlippedOrNot) {
    TestHost host;
    const RedPixels level = drawnText({90, 60}, str("MMMM"));
    ASSERT_GT(level.count, 0);
    // A level line of text is more than twice as wide as it is tall. Turned by 90 degrees the
    // relation reverses, and the centre stays at (50, 50) within 3 pixels.
    EXPECT_GT(level.maxX - level.minX, 2 * (level.maxY - level.minY));
    EXPECT_NEAR((level.minX + level.maxX) / 2.0, 50, 3);
    EXPECT_NEAR((level.minY + level.maxY) / 2.0, 50, 3);

    const RedPixels turned = drawnText({90, 60}, str("MMMM"), 90);
    ASSERT_GT(turned.count, 0);
    EXPECT_GT(turned.maxY - turned.minY, 2 * (turned.maxX - turned.minX));
    EXPECT_NEAR((turned.minX + turned.maxX) / 2.0, 50, 3);
    EXPECT_NEAR((turned.minY + turned.maxY) / 2.0, 50, 3);

    // A long text wraps into lines, all within the box of 68 x 38 points
    // that fits in the ellipse.
    const RedPixels wrapped = drawnText({90, 60}, str("one two three four five six seven"));
    ASSERT_GT(wrapped.count, 0);
    // Several lines make the text over 25 pixels tall, yet every red pixel stays within 34 and 19
    // pixels of the centre.
    EXPECT_GT(wrapped.maxY - wrapped.minY, 25);
    EXPECT_GE(wrapped.minX, 50 - 34);
    EXPECT_LE(wrapped.maxX, 50 + 34);
    EXPECT_GE(wrapped.minY, 50 - 19);
    EXPECT_LE(wrapped.maxY, 50 + 19);

    // A T has its weight at the top when it stands upright, on a flipped
    // page and in an unflipped image alike.
    for (bool flipped : {true, false}) {
        const RedPixels t = drawnText({90, 80}, str("T"), 0, flipped, 40);
        ASSERT_GT(t.count, 0) << flipped;
        // Image rows grow downwards, so a T's crossbar pulls the mean row above the middle of its
        // bounds by more than 2 pixels.
        EXPECT_LT(t.meanY, (t.minY + t.maxY) / 2.0 - 2) << flipped;
    }
}

namespace {

// Draws the caption alone on a 300 x 200 image page and returns the pixels.
QImage drawnAlone(const TMCaptionObjectRef& caption) {
    TestPage page(300, 200, DestinationKind::Image);
    caption->drawObject(false);
    return page.pixels();
}

// A 300 x 200 photo cell showing a 300 x 200 photograph with the caption on it.
QImage drawnInACell(const TMCaptionObjectRef& caption) {
    // The source supplies the photograph and the caption list that the cell draws. It is local, so
    // the page is read before the function returns.
    TestImageSource source;
    QImage photo(300, 200, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(40, 90, 160));
    source.images.insert(0, Image(photo));
    source.captions = {caption};
    TMPhotoObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {300, 200});
    cell->setPhotoNumber(1);
    cell->setImageSource(&source);
    TestPage page(300, 200, DestinationKind::Image);
    cell->drawObject(false);
    return page.pixels();
}

} // namespace

TEST(CaptionDrawing, ACloudSavedAndReopenedDrawsTheSamePixels) {
    TestHost host;
    // After seed 3 the puffs are drawn and then saved in the representation. Seed 77 before
    // reopening means puffs built afresh would differ.
    Random::setSeed(3);
    TMCaptionObjectRef caption =
        TMCaptionObject::newTemplateObjectWithOriginSize({60, 50}, {160, 90});
    caption->setShape(TMCaptionObject::MediumCloud);
    caption->setMaxSize({300, 200});
    caption->setTailStyle(TMCaptionObject::Bubbles);
    const QImage alone = drawnAlone(caption);
    const QImage inCell = drawnInACell(caption);
    const QVariantMap saved = caption->dictRepresentation();

    Random::setSeed(77);
    // Read, written and read again, so the stored outline must survive more than one round trip.
    const TMCaptionObjectRef reopened = TMCaptionObject::newTemplateObjectWithRepresentation(
        TMCaptionObject::newTemplateObjectWithRepresentation(saved)->dictRepresentation());
    EXPECT_SAME_PICTURE(drawnAlone(reopened), alone);
    EXPECT_SAME_PICTURE(drawnInACell(reopened), inCell);
    // The cell shows the caption over its photograph.
    EXPECT_NE(inCell.pixelColor(140, 95), QColor(40, 90, 160));

    // Without the stored outline the puffs come out otherwise.
    QVariantMap withoutOutline = saved;
    // Without the stored path the cloud is rebuilt under seed 77, so the puffs and the pixels
    // change.
    withoutOutline.remove(str(kCaptionPathKey));
    EXPECT_PICTURES_DIFFER(
        drawnAlone(TMCaptionObject::newTemplateObjectWithRepresentation(withoutOutline)), alone);
}
