/*
 * Drives the shared Geometry palette through the fixture's editor. The cases cover the selection
 * messages, typed position, rotation and size values, the rotation dial, size presets, lock boxes,
 * a comma locale, following the editor window, control layout and the saved frame. Each case
 * selects through the fixture, which deselects the canvas first and reactivates the palette. The
 * fixture's type helper emits editingFinished and then closes the undo group. Most cases then
 * check both the rectangle's new geometry and the name of the top undo action.
 */
#include "GeometryPaletteFixture.h"
#include "framework/inspectors/SSCircularSlider.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"

#include "platform/ui/AngleDial.h"
#include "support/WaitFor.h"
#include <QCheckBox>
#include <QDial>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST_F(GeometryPaletteTest, MessagesForNoneAndSeveralAndControlsForOne) {
    // An empty list leaves the canvas with nothing selected, so the palette shows its notice in
    // place of fields.
    select({});
    EXPECT_EQ(palette->message(), str("No Objects Selected"));
    select({a, b});
    EXPECT_EQ(palette->message(), str("Multiple Objects Selected"));
    // With exactly one object the notice is empty and the palette's geometry object is that
    // rectangle.
    select({a});
    EXPECT_EQ(palette->message(), QString());
    EXPECT_EQ(palette->geometryObject(), a);
    // Inches: the centre of a 40 by 30 rectangle at (10, 20).
    EXPECT_EQ(field(GeometryController::AnchorX)->text(), str("0.417 in"));
    // The width is 40 points: 40 / 72 = 0.5556, shown to three places as 0.556 in, just as the
    // centre x of 30 shows as 0.417.
    EXPECT_EQ(field(GeometryController::Width)->text(), str("0.556 in"));

    // The selection notice rebuilds at the end of the pass.
    canvas->deselect();
    // The notice is read only after the queued events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(palette->message(), str("No Objects Selected"));
}

TEST_F(GeometryPaletteTest, LowerRightAnchorMovesTheRightEdgeToTheTypedValue) {
    // With Points as the display unit, the typed 200 is compared directly with the frame's
    // coordinates.
    document.pageDesc()->setDisplayUnit(str("Points"));
    select({a});
    // Anchor index 4 is labelled LR, and X then measures the right edge: typing 200 moves a
    // 40-wide frame to origin 160 instead of resizing it.
    palette->anchorPtChanged(4);
    EXPECT_EQ(palette->anchorLabel()->text(), str("LR"));
    type(GeometryController::AnchorX, str("200"));
    EXPECT_EQ(a->frame().maxX(), 200.0f);
    EXPECT_EQ(a->size(), (Size{40, 30}));
    EXPECT_EQ(undo()->undoActionName(), str("Move"));
    // The same number again registers nothing.
    const bool before = undo()->canUndo();
    undo()->removeAllActions();
    // Typing 200 again matches the current right edge, so the emptied undo stack stays empty.
    type(GeometryController::AnchorX, str("200"));
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_TRUE(before);
}

TEST_F(GeometryPaletteTest, RotationIsBroughtIntoATurnAndNonFiniteInputIsIgnored) {
    select({a});
    struct Case {
        const char* typed;
        float expected;
    };
    // Each case starts from rotation 0. Values wrap into a turn: -30 gives 330, -400 + 720 gives
    // 320, and 720 is kept as 360 and not 0. An expected value of -1 marks 1e30 and inf, which are
    // checked only for a finite rotation from 0 to 360.
    for (const Case& k : {Case{"-30", 330}, Case{"720", 360}, Case{"-400", 320}, Case{"1e30", -1},
                          Case{"inf", -1}, Case{"90", 90}}) {
        SCOPED_TRACE(k.typed);
        // Resetting the rotation and refreshing the fields makes each typed value a change from 0,
        // whatever the previous case left.
        a->setRotation(0);
        palette->updatePaletteValues();
        type(GeometryController::Rotation, str(k.typed));
        if (k.expected >= 0) {
            EXPECT_FLOAT_EQ(a->rotation(), k.expected);
        } else {
            EXPECT_TRUE(std::isfinite(a->rotation()));
            EXPECT_GE(a->rotation(), 0.0f);
            EXPECT_LE(a->rotation(), 360.0f);
        }
    }
    // The last registered change carries the Rotation name.
    EXPECT_EQ(undo()->undoActionName(), str("Rotation"));
}

TEST_F(GeometryPaletteTest, TheDialCountsDegreesClockwiseFromTheTop) {
    // An old host's round slider would stay for the process: that case runs in
    // a program of its own.
    ASSERT_EQ(palette->circularSlider(), nullptr);
    select({a});
    // The dial is found by its control tag and must cast to AngleDial; a null result stops the
    // case.
    auto* dial = qobject_cast<AngleDial*>(palette->control(GeometryController::RotationSlider));
    ASSERT_NE(dial, nullptr);
    struct Case {
        const char* typed;
        int degrees;
    };
    // Each typed rotation comes back unchanged as the dial's degrees, including 0 after 270.
    for (const Case& k : {Case{"90", 90}, Case{"270", 270}, Case{"0", 0}}) {
        SCOPED_TRACE(k.typed);
        type(GeometryController::Rotation, str(k.typed));
        EXPECT_EQ(dial->degrees(), k.degrees);
    }
    // Turned to the left, a quarter turn short of a whole one.
    dial->setValue(-90);
    // The dial change is grouped like a typed one, and closing the group ends it as one step.
    undo()->endUndoGrouping();
    // A dial value of -90 is stored as 360 - 90 = 270.
    EXPECT_FLOAT_EQ(a->rotation(), 270);
    EXPECT_EQ(undo()->undoActionName(), str("Rotation"));
}

TEST_F(GeometryPaletteTest, SizeMenusFollowTheUnitAndAPresetIsTwoResizeSteps) {
    // Centimeters choose the metric menu, and the pop-up's own text is a single space, which names
    // no size.
    document.pageDesc()->setDisplayUnit(str("Centimeters"));
    select({a});
    QMenu* menu = palette->sizePresetPopUp()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), str("Metric Sizes"));
    EXPECT_EQ(palette->sizePresetPopUp()->text(), str(" "));
    document.pageDesc()->setDisplayUnit(str("Points"));
    // The new unit takes effect after an event pass, and the menu pointer is fetched again because
    // it changes.
    QCoreApplication::processEvents();
    menu = palette->sizePresetPopUp()->menu();
    EXPECT_EQ(menu->title(), str("US Sizes"));
    QAction* preset = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == str("4 x 6"))
            preset = item;
    ASSERT_NE(preset, nullptr);
    undo()->removeAllActions();
    preset->trigger();
    undo()->endUndoGrouping();
    // The preset's two numbers become the width and height as they stand, 4 by 6.
    EXPECT_EQ(a->size(), (Size{4, 6}));
    EXPECT_EQ(undo()->undoActionName(), str("Resize"));
    // The preset applied width and height as two Resize steps: one undo restores only the width (4
    // by 30), and a second restores 40 by 30.
    ASSERT_TRUE(undo()->undo());
    EXPECT_EQ(a->size(), (Size{4, 30}));
    EXPECT_EQ(undo()->undoActionName(), str("Resize"));
    ASSERT_TRUE(undo()->undo());
    EXPECT_EQ(a->size(), (Size{40, 30}));
}

TEST_F(GeometryPaletteTest, LocksDisableTheirFieldsAndAnUnchangedSwitchRegistersNothing) {
    select({a});
    auto* lock = qobject_cast<QCheckBox*>(palette->control(GeometryController::SizeLock));
    // Calling the lock action with the box state unchanged adds no undo step.
    lock->setCheckState(Qt::Unchecked);
    palette->geometryLocked(lock);
    EXPECT_FALSE(undo()->canUndo());
    // Setting bit 1 alone in the mask makes the box partly checked and disables the Width field.
    a->setLockedSizeMask(1);
    palette->updatePaletteValues();
    EXPECT_EQ(lock->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(field(GeometryController::Width)->isEnabled());
    // A click on the partly checked box sets both bits, giving mask 3, as one step named Lock.
    QTest::mouseClick(lock, Qt::LeftButton);
    undo()->endUndoGrouping();
    EXPECT_EQ(a->lockedSizeMask(), 3);
    EXPECT_EQ(undo()->undoActionName(), str("Lock"));
}

TEST_F(GeometryPaletteTest, FieldsReadNumbersAsTheyAreShownInACommaLocale) {
    // A German default locale shows and reads a comma as the decimal separator; the fixture's
    // destructor restores the C locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    select({a});
    EXPECT_EQ(field(GeometryController::Width)->text(), str("0,556 in"));
    type(GeometryController::Width, str("1,250 in"));
    // 1.25 in at 72 points per inch is 90 points.
    EXPECT_FLOAT_EQ(a->size().width, 90.0f);
}

} // namespace

namespace {

TEST_F(GeometryPaletteTest, ComesUpWithTheMainEditorWindowAndLeavesItActive) {
    // Once activated, the palette hides and drops its editing view when another window becomes
    // key, but stays activated so that it can return.
    palette->activate();
    QWidget other;
    makeKey(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(palette->editingTemplateView(), nullptr);
    EXPECT_FALSE(palette->window()->isVisible());
    EXPECT_TRUE(palette->isActivated());

    // The palette's response to the editor becoming key again is checked only after two event
    // passes.
    makeKey(window());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    MainWindowTracker& tracker = MainWindowTracker::sharedTracker();
    EXPECT_TRUE(palette->window()->isVisible());
    EXPECT_EQ(palette->editingTemplateView(), canvas);
    EXPECT_EQ(QApplication::activeWindow(), window());
    EXPECT_TRUE(tracker.isMainWindow(window()));
    EXPECT_TRUE(tracker.isKeyWindow(window()));
    // Hidden at the end, so the shared palette leaves no window open for later cases.
    palette->hide();
}

TEST_F(GeometryPaletteTest, EveryControlIsNamedAndTheAnchorAbbreviationShowsFromTheStart) {
    select({a});
    palette->activate();
    QWidget* shown = palette->window();
    ASSERT_EVENTUALLY(shown->isVisible());
    // The anchor the fields measure from is named before it is ever chosen.
    EXPECT_EQ(palette->anchorPoint(), 0);
    EXPECT_EQ(palette->anchorLabel()->text(), str("C"));

    // Shown, inside the window and not squeezed below the room it asks for.
    const auto whole = [shown](QWidget* w) {
        // A widget counts as whole when it is visible, lies fully inside the palette window, and
        // is at least as wide as its minimum width, or as its minimum size hint when no minimum
        // width is set.
        return w->isVisible() &&
               shown->rect().contains(QRect(w->mapTo(shown, QPoint()), w->size())) &&
               w->width() >=
                   (w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width());
    };
    // A control's name is the visible label that has it as buddy; if there is no such label the
    // result is null.
    const auto nameOf = [shown](QWidget* control) {
        for (QLabel* label : shown->findChildren<QLabel*>())
            if (label->buddy() == control && label->isVisible())
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    const struct {
        QWidget* control;
        const char* name;
    } named[] = {
        {palette->anchorPopUp(), "Position"},
        {palette->control(GeometryController::AnchorX), "X"},
        {palette->control(GeometryController::AnchorY), "Y"},
        {palette->sizePresetPopUp(), "Size"},
        {palette->control(GeometryController::Width), "W"},
        {palette->control(GeometryController::Height), "H"},
        {palette->control(GeometryController::RotationSlider), "Rotation"},
        {palette->control(GeometryController::Rotation), "Angle"},
    };
    // Each row needs a label with the expected text, and both the label and the control must be
    // whole.
    for (const auto& row : named) {
        QLabel* label = nameOf(row.control);
        ASSERT_NE(label, nullptr) << row.name;
        EXPECT_EQ(label->text(), str(row.name));
        EXPECT_TRUE(whole(label)) << row.name;
        EXPECT_TRUE(whole(row.control)) << row.name;
    }
    // The three lock boxes carry their own Lock text in place of a buddy label.
    for (int tag : {GeometryController::ControlPointLock, GeometryController::SizeLock,
                    GeometryController::RotationLock}) {
        auto* box = qobject_cast<QCheckBox*>(palette->control(tag));
        ASSERT_NE(box, nullptr) << tag;
        EXPECT_EQ(box->text(), str("Lock")) << tag;
        EXPECT_TRUE(whole(box)) << tag;
    }
    palette->hide();
}

TEST_F(GeometryPaletteTest, TheFrameIsKeptUnderItsDefaultsKeyAsItMoves) {
    // The palette's frame is stored in the user defaults under this name.
    EXPECT_EQ(palette->frameAutosaveName(), str("_geometry_window_Y"));
    select({a});
    palette->activate();
    QCoreApplication::processEvents();
    palette->window()->move(300, 200);
    QCoreApplication::processEvents();
    // After the move the stored value holds four space-separated numbers, and the first two match
    // the frame's x and y.
    const QStringList parts =
        UserDefaults::standardUserDefaults().stringForKey(str("_geometry_window_Y")).split(u' ');
    palette->hide();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0).toInt(), palette->window()->frameGeometry().x());
    EXPECT_EQ(parts.at(1).toInt(), palette->window()->frameGeometry().y());
}

} // namespace
