/*
 * Exercises print areas through their defaults, dictionary reading and writing, clamping of stored
 * and set cut-mark values, undo action names, pixel placement of cut marks on three destinations,
 * the editor-only fill and label, and label font sizing. Each test builds its own area, and often
 * its own document and TestPage, so no state passes between tests. The undo tests get their area
 * from addedWithManualUndo, which clears the stack and turns off grouping by event so that each
 * change the test groups becomes exactly one action. The drawing tests read the page back through
 * small colour classifiers.
 */
#include "TestImageSource.h"
#include "TestPage.h"
#include "framework/model/TMLabelText.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRenderPass.h"
#include "framework/model/TemplateDocument.h"
#include "platform/archiving/Archiver.h"
#include "platform/foundation/UndoManager.h"
#include "support/TestHost.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// Turns a Latin-1 literal into a QString so that dictionary keys and undo names compare against
// the values the model returns.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Red must be above 200 and green below 200, with at least 41 between them. Pure red (255, 0)
// passes, while white (255, 255) and black (0, 0) fail.
bool reddish(const QColor& c) {
    return c.red() > 200 && c.green() < 200 && c.red() - c.green() > 40;
}

// Passes colours within tolerance 6 of white under nearColour, which allows a little antialiasing
// and blending.
bool white(const QColor& c) {
    return nearColour(c, Qt::white, 6);
}

// Pixels of the label: darker than the editor's translucent fill ever is.
int labelPixels(const QImage& pixels, const QRect& area) {
    // Counts the pixels in the rectangle whose HSV value is below 150. QRect's right() and
    // bottom() are inclusive, so the loops cover exactly width × height pixels.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixels.pixelColor(x, y).value() < 150)
                ++count;
    return count;
}

struct PrintArea : ::testing::Test {
    // A new print area added to the document, whose undo manager starts empty
    // and groups only when told to.
    static TMPrintAreaObjectRef addedWithManualUndo(TemplateDocument& document) {
        // The area is added before the stack is cleared, so the addition itself never appears as
        // an undoable step. Manual grouping means nothing registers until a test opens and closes
        // a group.
        const TMPrintAreaObjectRef area = TMPrintAreaObject::newTemplateObject();
        document.addObject(area);
        document.undoManager()->setGroupsByEvent(false);
        document.undoManager()->removeAllActions();
        return area;
    }

    // Lives for the whole test, so the host's environment is in place before any area is built.
    TestHost host;
};

} // namespace

TEST_F(PrintArea, ANewAreaHasLongMarksAtItsFrameAndNeverRotates) {
    // A 50 × 40 area at (100, 100) checks the default marks: length 18, offset 0, black, number 0.
    const auto area = TMPrintAreaObject::newTemplateObjectWithOriginSize({100, 100}, {50, 40});
    EXPECT_TRUE(area->cutMarksState());
    EXPECT_FLOAT_EQ(area->cutMarkLength(), 18);
    EXPECT_FLOAT_EQ(area->cutMarkOffset(), 0);
    EXPECT_EQ(area->cutMarkColor(), Color::blackColor());
    EXPECT_EQ(area->printAreaNumber(), 0);
    // With marks on, the visible frame grows by the mark length on every side. An offset of 0 adds
    // nothing, so 50 × 40 becomes 86 × 76.
    EXPECT_EQ(area->visibleFrame(), insetRect(area->encapsulatingFrame(), -18, -18));
    area->setCutMarksState(false);
    EXPECT_EQ(area->visibleFrame(), area->encapsulatingFrame());

    EXPECT_TRUE(area->rotationLocked());
    EXPECT_FALSE(area->supportsRotation());
    // Clearing the lock and setting a turn are both ignored on a new, unturned area.
    area->setRotationLocked(false);
    EXPECT_TRUE(area->rotationLocked());
    area->setRotation(30);
    EXPECT_EQ(area->rotation(), 0);
}

TEST_F(PrintArea, MissingKeysReadAsOnePointMarksAtOnePoint) {
    // Holds only a kind and a false lock, so every cut-mark key is missing. The lock still reads
    // as set.
    const QVariantMap bare{{str("kind"), str("TMPrintAreaObject")}, {str("rotation_lock"), false}};
    const auto read = TMPrintAreaObject::newTemplateObjectWithRepresentation(bare);
    EXPECT_TRUE(read->cutMarksState());
    EXPECT_FLOAT_EQ(read->cutMarkLength(), 1);
    EXPECT_FLOAT_EQ(read->cutMarkOffset(), 1);
    EXPECT_EQ(read->cutMarkColor(), Color::blackColor());
    EXPECT_EQ(read->printAreaNumber(), 0);
    EXPECT_TRUE(read->rotationLocked());

    const auto area = TMPrintAreaObject::newTemplateObjectWithOriginSize({0, 0}, {30, 20});
    area->setCutMarksState(false);
    area->setCutMarkLength(7.5f);
    area->setCutMarkOffset(2.25f);
    area->setCutMarkColor(Color::deviceRGB(0.2f, 0.4f, 0.6f, 0.8f));
    area->setPrintAreaNumber(3);
    // The written dictionary must carry each of the five keys. Reading it back must give an
    // identical dictionary, which checks that nothing is lost or added in the round trip.
    const QVariantMap written = area->dictRepresentation();
    for (const char* key :
         {kTMPrintAreaObjectCutMarksEnabledKey, kTMPrintAreaObjectCutMarksLengthKey,
          kTMPrintAreaObjectCutMarksOffsetKey, kTMPrintAreaObjectCutMarksColorKey,
          kTMPrintAreaNumberKey})
        EXPECT_TRUE(written.contains(str(key))) << key;
    const auto back = TMPrintAreaObject::newTemplateObjectWithRepresentation(written);
    EXPECT_EQ(back->dictRepresentation(), written);
    EXPECT_EQ(back->cutMarkColor(), Color::deviceRGB(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(back->printAreaNumber(), 3);
}

TEST_F(PrintArea, AFileCannotUnlockTheAreaNorSetMarksBeyondTheirRange) {
    // A NaN length is treated like a missing key (1). An offset of 1e30 is held to
    // kMaxCutMarkOffset rather than rejected.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QVariantMap stored{{str("kind"), str("TMPrintAreaObject")},
                             {str("rot"), 30.0f},
                             {str("rotation_lock"), false},
                             {str(kTMPrintAreaObjectCutMarksLengthKey), nan},
                             {str(kTMPrintAreaObjectCutMarksOffsetKey), 1e30f}};
    const TMObjectRef read =
        TMObject::newTemplateObjectOfKindWithRepresentation(str("TMPrintAreaObject"), stored);
    const auto* area = dynamic_cast<const TMPrintAreaObject*>(read.get());
    ASSERT_NE(area, nullptr);
    EXPECT_FLOAT_EQ(area->cutMarkLength(), 1); // as if missing
    EXPECT_FLOAT_EQ(area->cutMarkOffset(), TMPrintAreaObject::kMaxCutMarkOffset);
    // The turn a group gave it is kept. Turned, it cannot be turned further,
    // only stood upright; the file's lock plays no part.
    EXPECT_EQ(area->rotation(), 30);
    // A request for 45 on an area stored at 30 is refused and the turn stays at 30.
    read->setRotation(45);
    EXPECT_EQ(read->rotation(), 30);
    EXPECT_TRUE(read->supportsRotation());
    EXPECT_FALSE(read->rotationLocked());
    // Captures the geometry while the area is turned, so it can be restored after the area is set
    // upright and locked again.
    const QVariantMap turned = read->geometry();
    read->setRotation(0);
    EXPECT_EQ(read->rotation(), 0);
    EXPECT_TRUE(read->rotationLocked());
    EXPECT_FALSE(read->supportsRotation());
    // A geometry it held, as undo and redo give it, brings its turn back.
    read->setGeometry(turned);
    EXPECT_EQ(read->rotation(), 30);
}

TEST_F(PrintArea, MarkSettersHoldTheirValuesAsTheInspectorDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each given value goes to both setters. The expected columns show NaN leaving the defaults 18
    // and 0 unchanged, negatives clamping to 0, and anything from 500 up, infinity included,
    // clamping to 72.
    const struct {
        float given, length, offset;
    } cases[] = {
        {10, 10, 10}, {nan, 18, 0}, {-4, 0, 0}, {500, 72, 72}, {inf, 72, 72}, {-inf, 0, 0},
    };
    for (const auto& c : cases) {
        TemplateDocument document;
        const TMPrintAreaObjectRef area = addedWithManualUndo(document);
        UndoManager* undo = document.undoManager();
        undo->beginUndoGrouping();
        area->setCutMarkLength(c.given);
        area->setCutMarkOffset(c.given);
        undo->endUndoGrouping();
        EXPECT_FLOAT_EQ(area->cutMarkLength(), c.length) << c.given;
        EXPECT_FLOAT_EQ(area->cutMarkOffset(), c.offset) << c.given;
        // Holds even for infinite input, because the clamped length is what feeds the visible
        // frame.
        EXPECT_TRUE(std::isfinite(area->visibleFrame().width())) << c.given;
        // A value that is not a number is no step either.
        EXPECT_EQ(undo->canUndo(), !std::isnan(c.given)) << c.given;
    }
}

TEST_F(PrintArea, MarkSettingsAreUndoableUnderTheirNames) {
    TemplateDocument document;
    const TMPrintAreaObjectRef area = addedWithManualUndo(document);
    UndoManager* undo = document.undoManager();

    // Wraps each change in its own group, so every setter call that changes something becomes one
    // named action on the stack.
    const auto step = [&](const std::function<void()>& change) {
        undo->beginUndoGrouping();
        change();
        undo->endUndoGrouping();
    };
    step([&] { area->setCutMarkOffset(5); });
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Distance"));
    step([&] { area->setCutMarkLength(10); });
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Length"));
    step([&] { area->setCutMarksState(false); });
    EXPECT_EQ(undo->undoActionName(), str("Cut Marks On/Off"));
    step([&] { area->setCutMarkColor(Color::deviceRGB(1, 0, 0)); });
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Color"));
    // The same value again registers nothing.
    step([&] { area->setCutMarkOffset(5); });
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Color"));

    // Undo pops in reverse order: colour, then on/off, then length, then offset. Each pop restores
    // the default it replaced.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(area->cutMarkColor(), Color::blackColor());
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(area->cutMarksState());
    ASSERT_TRUE(undo->undo());
    EXPECT_FLOAT_EQ(area->cutMarkLength(), 18);
    ASSERT_TRUE(undo->undo());
    EXPECT_FLOAT_EQ(area->cutMarkOffset(), 0);
    EXPECT_FALSE(undo->canUndo());
    // Redo reapplies the first step (offset 5), which puts its name back on top.
    ASSERT_TRUE(undo->redo());
    EXPECT_FLOAT_EQ(area->cutMarkOffset(), 5);
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Distance"));

    // The number is the document's to give.
    area->setPrintAreaNumber(9);
    EXPECT_EQ(undo->undoActionName(), str("Cut Mark Distance"));
}

TEST_F(PrintArea, CutMarksAtOffsetFiveAndLengthTenWhereverDrawn) {
    // Covers the same area drawn to an image, as a screen thumbnail, and on screen as the editor.
    const struct {
        const char* what;
        DestinationKind kind;
        bool thumbnail;
    } destinations[] = {
        {"output", DestinationKind::Image, false},
        {"thumbnail", DestinationKind::Screen, true},
        {"editor", DestinationKind::Screen, false},
    };
    for (const auto& d : destinations) {
        SCOPED_TRACE(d.what);
        // Edges on half points, so each 0.5-point mark lies within one row or column.
        const auto area =
            TMPrintAreaObject::newTemplateObjectWithOriginSize({30.5f, 30.5f}, {40, 20});
        area->setCutMarkOffset(5);
        area->setCutMarkLength(10);
        area->setCutMarkColor(Color::deviceRGB(1, 0, 0));
        TestPage page(100, 80, d.kind);
        {
            // The pass exists only around drawObject, and the page is read after the block closes.
            TMRenderPass pass({area}, TMRenderState{.drawingThumbnail = d.thumbnail},
                              TMRenderPass::Renderings::Drop);
            area->drawObject(false);
        }
        const QImage& pixels = page.pixels();
        // Horizontal marks on the rows of the lower and upper edges, vertical
        // marks on the columns of the left and right edges: from 5 to 15
        // points beyond the frame.
        for (const int row : {30, 50}) {
            for (int x = 16; x <= 24; ++x)
                EXPECT_TRUE(reddish(pixels.pixelColor(x, row))) << x << "," << row;
            for (int x = 76; x <= 84; ++x)
                EXPECT_TRUE(reddish(pixels.pixelColor(x, row))) << x << "," << row;
            for (const int x : {14, 26, 29, 72, 74, 87})
                EXPECT_TRUE(white(pixels.pixelColor(x, row))) << x << "," << row;
        }
        for (const int column : {30, 70}) {
            for (int y = 16; y <= 24; ++y)
                EXPECT_TRUE(reddish(pixels.pixelColor(column, y))) << column << "," << y;
            for (int y = 56; y <= 64; ++y)
                EXPECT_TRUE(reddish(pixels.pixelColor(column, y))) << column << "," << y;
            for (const int y : {14, 26, 29, 52, 54, 67})
                EXPECT_TRUE(white(pixels.pixelColor(column, y))) << column << "," << y;
        }
        // Nothing is drawn where no mark runs.
        EXPECT_TRUE(white(pixels.pixelColor(20, 20)));
        EXPECT_TRUE(white(pixels.pixelColor(80, 60)));
    }
}

TEST_F(PrintArea, TheEditorLookAndLabelShowOnlyInTheEditor) {
    TestImageSource source;
    const auto drawn = [&](DestinationKind kind, bool thumbnail, TemplateImageSource* imageSource) {
        // Marks are off, so any non-white pixel inside comes from the fill or the label of area
        // number 2.
        const auto area = TMPrintAreaObject::newTemplateObjectWithOriginSize({20, 20}, {200, 60});
        area->setPrintAreaNumber(2);
        area->setCutMarksState(false);
        TestPage page(240, 100, kind);
        {
            TMRenderPass pass(
                {area}, TMRenderState{.drawingThumbnail = thumbnail, .imageSource = imageSource},
                TMRenderPass::Renderings::Drop);
            area->drawObject(false);
        }
        return page.pixels();
    };
    // Lies 5 points inside the 200 × 60 frame, so the border of the area is not counted.
    const QRect inside(25, 25, 190, 50);

    const QImage editor = drawn(DestinationKind::Screen, false, nullptr);
    // In the editor the interior is tinted, the outside stays white, and more than 40 pixels are
    // dark enough to be label text.
    EXPECT_FALSE(white(editor.pixelColor(30, 30))) << colourText(editor.pixelColor(30, 30));
    EXPECT_TRUE(white(editor.pixelColor(10, 10)));
    EXPECT_GT(labelPixels(editor, inside), 40);

    // Neither in output, nor in a thumbnail, nor in a layout on screen.
    const struct {
        const char* what;
        QImage pixels;
    } others[] = {
        {"output", drawn(DestinationKind::Image, false, nullptr)},
        {"printer-bound source", drawn(DestinationKind::Image, false, &source)},
        {"thumbnail", drawn(DestinationKind::Screen, true, nullptr)},
        {"layout on screen", drawn(DestinationKind::Screen, false, &source)},
    };
    for (const auto& other : others) {
        EXPECT_TRUE(white(other.pixels.pixelColor(30, 30))) << other.what;
        EXPECT_EQ(labelPixels(other.pixels, inside), 0) << other.what;
    }
}

namespace {

// The strokes of a text in a picture: the pixels nearer its darkest than its
// lightest shade, whatever the colours of text and ground.
std::vector<bool> strokes(const QImage& pixels) {
    // The first pass finds the darkest and lightest HSV values in the image. The second marks, in
    // row-major order, each pixel below their midpoint. Comparing 2·v against the sum avoids
    // halving: with 0 and 255, v = 127 counts as dark and v = 128 does not.
    int darkest = 255, lightest = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            darkest = std::min(darkest, pixels.pixelColor(x, y).value());
            lightest = std::max(lightest, pixels.pixelColor(x, y).value());
        }
    std::vector<bool> dark;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            dark.push_back(2 * pixels.pixelColor(x, y).value() < darkest + lightest);
    return dark;
}

// Compares position by position over the shorter vector and counts mismatches.
int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

} // namespace

TEST_F(PrintArea, TheLabelShowsTheAreasNumber) {
    const Rect frame(20, 20, 200, 60);
    // Draws a numbered area with marks off directly on a screen page, with no render pass, and
    // keeps the stroke mask of the frame's 200 × 60 region.
    const auto labelOf = [&](int32_t number) {
        const auto area =
            TMPrintAreaObject::newTemplateObjectWithOriginSize(frame.origin, frame.size);
        area->setPrintAreaNumber(number);
        area->setCutMarksState(false);
        TestPage page(240, 100, DestinationKind::Screen);
        area->drawObject(false);
        return strokes(page.pixels().copy(20, 20, 200, 60));
    };
    // The words as the label's font sets them, alone on a blank page.
    const auto words = [&](const char* text) {
        TestPage page(240, 100, DestinationKind::Screen);
        // Draws the words in black in the same frame, so their strokes line up pixel for pixel
        // with the label's.
        TMLabelText::drawInRect(str(text), frame, Qt::black);
        return strokes(page.pixels().copy(20, 20, 200, 60));
    };
    for (const auto& [number, text, other] :
         {std::tuple{7, "Print Area 7", "Print Area 1"}, {12, "Print Area 12", "Print Area 7"}}) {
        SCOPED_TRACE(text);
        const std::vector<bool> label = labelOf(number);
        const int fromText = differing(label, words(text));
        const int fromOther = differing(label, words(other));
        // The label must differ from its own text by less than a quarter as many pixels as it
        // differs from the other text. Both 7 and 12 are checked against a different number.
        EXPECT_LT(4 * fromText, fromOther)
            << fromText << " pixels differ from " << text << ", " << fromOther << " from " << other;
    }
}

TEST_F(PrintArea, LabelsShrinkToFitAndNoFurtherThanSevenPoints) {
    const QString label = str("Print Area 1");
    // Room enough: 24 points.
    EXPECT_FLOAT_EQ(TMLabelText::fontSizeForText(label, 400, 30), 24);
    // The height limit is the area's height less 2, at most 30.
    EXPECT_FLOAT_EQ(TMLabelText::heightLimitForRect(Rect(0, 0, 100, 20)), 18);
    EXPECT_FLOAT_EQ(TMLabelText::heightLimitForRect(Rect(0, 0, 100, 80)), 30);
    // A 20-high rectangle gives an 18-high text rectangle moved down by 1, from y = 11 to 29.
    EXPECT_EQ(TMLabelText::textRectInRect(Rect(10, 10, 100, 20)), Rect(10, 11, 100, 18));
    // A width of 60 forces a size below the roomy 24 but not below 8. Width 5 then shows the floor
    // of 7.
    const float narrower = TMLabelText::fontSizeForText(label, 60, 18);
    EXPECT_LT(narrower, 24);
    EXPECT_GE(narrower, 8);
    // Too narrow for any size: drawn at 7.
    EXPECT_FLOAT_EQ(TMLabelText::fontSizeForText(label, 5, 18), 7);
}
