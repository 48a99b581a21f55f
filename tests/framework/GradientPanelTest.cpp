/*
 * Exercises the shared gradient fill panel together with a gradient well and a colour well, both
 * placed in a small tool window that plays the inspector. Clicking the well binds it. The panel
 * then edits a copy of the well's fill and passes edits back through the well, and in some cases
 * on to a rectangle through a connected slot, as undo steps. The cases cover markers and their
 * selection, the colour panel, the angle field, dial and circular slider, adding and deleting
 * steps, the preset grid kept in the user defaults, drag and drop, following windows, archiving,
 * and quitting with the angle field focused. Before each case the fixture clears the stored
 * presets and resets the panel, so every case starts from the default presets and the standard
 * fill.
 */
#include "EditorFixture.h"
#include "framework/Formwell.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/inspectors/SSCircularSlider.h"
#include "framework/inspectors/VQColorMarker.h"
#include "framework/inspectors/VQGradientFillPanel.h"
#include "framework/inspectors/VQGradientFillWell.h"
#include "framework/inspectors/VQGradientView.h"
#include "framework/inspectors/VQGradientViewMatrix.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AngleDial.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/DragReferences.h"
#include "platform/ui/Pasteboard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDial>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Built from the same constant that storedPresets reads, so the fixture removes exactly the entry
// the panel fills.
const QString kPresetsKey = QString::fromLatin1(kGradientPresetsKey);

// The presets as stored in the user defaults, read without the panel.
QVariantMap storedPresets() {
    // QVariant::toMap gives an empty map for anything that is not a map, so a missing or foreign
    // entry reads as no presets.
    return Unarchiver::unarchiveObject(UserDefaults::standardUserDefaults().dataForKey(
                                           QString::fromLatin1(kGradientPresetsKey)))
        .toMap();
}

// The grey level of one pixel, used to compare the dark and light ends of drawn gradients.
int grey(const QImage& image, QPoint p) {
    return qGray(image.pixel(p));
}

// A fill of three steps: black, red at the weight, white.
VQGradientFillRef threeSteps(float weight) {
    VQGradientFillRef fill = VQGradientFill::stdFill();
    // Index 1 puts the red step between the standard fill's two ends, at the given weight.
    fill->insertColorWithWeightAtStep(Color::calibratedRGB(1, 0, 0), weight, 1);
    return fill;
}

// Matches an action by the framework's text for the key; if no action matches, the result is null.
QAction* item(QMenu* menu, const char* key) {
    for (QAction* a : menu->actions())
        if (a->text() == frameworkString(key))
            return a;
    return nullptr;
}

class GradientPanelTest : public ::testing::Test, public EditorFixture {
protected:
    GradientPanelTest() {
        // presetsTableFrameDidChange below reads the defaults again; with the key removed it
        // stores the default set, so each case sees eight presets.
        UserDefaults::standardUserDefaults().removeObjectForKey(kPresetsKey);
        ToolPaletteController::sharedToolPaletteController()->setCurrentTool(kTMToolSelect);
        panel = VQGradientFillPanel::sharedGradientFillPanelController();
        // The panel is shared across cases, so it is unbound, activated, given the standard fill
        // and has its markers rebuilt before each case.
        panel->setActiveGradientFillWell(nullptr);
        panel->activate();
        panel->setGradientFill(VQGradientFill::stdFill());
        panel->rebuildMarkers();
        panel->presetsTableFrameDidChange();
        // The inspector stand-in: a palette with the gradient well and a colour well.
        palette.setWindowFlag(Qt::Tool);
        palette.resize(120, 40);
        // Both wells are children of palette and go with it.
        well = new VQGradientFillWell(&palette);
        well->setGeometry(4, 4, 44, 24);
        colorWell = new ColorWell(&palette);
        colorWell->setGeometry(60, 4, 44, 24);
        palette.show();
        // The undo stack is cleared after the setup has run, so setup changes leave nothing to
        // undo.
        QCoreApplication::processEvents();
        undo()->removeAllActions();
    }
    ~GradientPanelTest() override {
        // The colour panel is shared too; it is closed only after both wells have let it go.
        panel->setActiveGradientFillWell(nullptr);
        colorWell->deactivate();
        ColorPanel::sharedColorPanel()->close();
        QCoreApplication::processEvents();
    }
    UndoManager* undo() { return document.undoManager(); }
    QWidget* content() const { return panel->window(); }
    // Indexes the panel's current marker list; i must be below markerCount().
    VQColorMarker* marker(int i) const { return panel->colorMarkers().at(size_t(i)); }
    int markerCount() const { return int(panel->colorMarkers().size()); }

    // Mouse events at a point of the widget's window, as the pointer there sends them.
    static void mouse(QEvent::Type type, QWidget* w, QPointF inWindow, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        // The point is given in window coordinates and mapped through global coordinates into the
        // widget's own, so a drag can run past the widget's edges. The event is sent directly,
        // with no event loop.
        const QPointF global = w->window()->mapToGlobal(inWindow);
        QMouseEvent event(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    // Presses the marker at its middle, drags it by each offset in turn and lets go.
    void dragMarker(VQColorMarker* m, std::initializer_list<QPointF> offsets) {
        const QPointF start = QRectF(m->geometry()).center();
        mouse(QEvent::MouseButtonPress, m, start, Qt::LeftButton, Qt::LeftButton);
        QPointF at = start;
        for (const QPointF& d : offsets) {
            // Each offset counts from the start, not from the last point: {-20, 0} then {-40, 3}
            // ends 40 left and 3 down of the start.
            at = start + d;
            mouse(QEvent::MouseMove, m, at, Qt::NoButton, Qt::LeftButton);
        }
        // The release comes at the last point reached, or at the start when there are no offsets;
        // that is how clickMarker clicks.
        mouse(QEvent::MouseButtonRelease, m, at, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    void clickMarker(VQColorMarker* m) { dragMarker(m, {}); }
    // The context menu of a widget at a point of it.
    QMenu* rightClick(QWidget* w, QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
        // The spectrum and the markers share the panel's context menu, while the preset grid has
        // its own menu for cells.
        QMenu* menu =
            w == panel->presetsTable() ? panel->presetsTable()->cellMenu() : panel->contextMenu();
        // Looked at and used without its popup, which would take the mouse.
        if (menu)
            menu->hide();
        return menu;
    }
    QPoint cellCentre(int row, int column) const {
        const Rect f = panel->presetsTable()->cellFrameAtRowColumn(row, column);
        // The cell frame is in the grid's bounds coordinates; it is turned into a widget rectangle
        // and its centre rounded to a whole point.
        return panel->presetsTable()->widgetRectFromBounds(f).center().toPoint();
    }
    void typeAngle(const QString& text) {
        QLineEdit* field = panel->axialRotationField();
        field->setText(text);
        // Emitting editingFinished applies the text as Return would; unlike the Geometry fixture,
        // no undo group is closed here.
        Q_EMIT field->editingFinished();
    }
    // The well, holding the fill, clicked: the panel serves it.
    void bindWell(const VQGradientFillRef& fill) {
        well->setGradientFill(fill);
        // This click hands the well to the panel.
        QTest::mouseClick(well, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    VQGradientFillPanel* panel = nullptr;
    QWidget palette;
    VQGradientFillWell* well = nullptr;
    ColorWell* colorWell = nullptr;
};

// ---------------------------------------------------------------------------
// Markers

TEST_F(GradientPanelTest, ClickOnAMarkerSelectsItAloneAndOpensTheColourPanelOnItsColour) {
    bindWell(threeSteps(0.5f));
    // threeSteps gives three markers: black, red at 0.5, and white.
    ASSERT_EQ(markerCount(), 3);
    clickMarker(marker(0));
    EXPECT_TRUE(marker(0)->selected());
    // Each click selects only its own marker and clears the one before.
    clickMarker(marker(1));
    EXPECT_TRUE(marker(1)->selected());
    EXPECT_FALSE(marker(0)->selected());
    EXPECT_FALSE(marker(2)->selected());
    EXPECT_EQ(panel->selectedMarkerIdx(), 1);
    ColorPanel* colors = ColorPanel::sharedColorPanel();
    EXPECT_TRUE(colors->isVisible());
    EXPECT_EQ(colors->color().rgb(), QColor(Qt::red).rgb());
    // Nothing moved or changed: the well got nothing and there is nothing to undo.
    EXPECT_EQ(*well->gradientFill(), *threeSteps(0.5f));
    // Selecting a marker copies nothing to the well and registers no step.
    EXPECT_FALSE(undo()->canUndo());

    // A colour chosen now recolours that step, through the well.
    colors->setColor(QColor(0, 0, 255));
    // The blue reaches step 1 only; step 0 keeps its black.
    EXPECT_EQ(well->gradientFill()->colorAtStep(1), Color::fromQColor(QColor(0, 0, 255)));
    EXPECT_EQ(well->gradientFill()->colorAtStep(0), Color::calibratedRGB(0, 0, 0));
}

TEST_F(GradientPanelTest, EachMarkersWellShowsItsStepsColourSelectedOrNot) {
    bindWell(threeSteps(0.5f));
    ASSERT_EQ(markerCount(), 3);
    // The middle of the well as the panel shows it on screen.
    const auto wellColour = [this](int i) {
        // The panel's window is grabbed and the well's centre mapped into it; the point is scaled
        // by the device pixel ratio so that high-density screens read the right pixel.
        const QPixmap shot = content()->grab();
        const QPoint middle = marker(i)->mapTo(content(), marker(i)->wellRect().center());
        return QColor(shot.toImage().pixel(middle * shot.devicePixelRatio()));
    };
    const struct {
        int marker;
        QColor colour;
    } steps[] = {{0, Qt::black}, {1, Qt::red}};
    for (const auto& step : steps)
        EXPECT_EQ(wellColour(step.marker), step.colour) << "marker " << step.marker;
    // Selecting marker 1 must change neither its own well colour nor marker 0's.
    clickMarker(marker(1));
    ASSERT_TRUE(marker(1)->selected());
    EXPECT_EQ(wellColour(1), QColor(Qt::red)) << "selected";
    EXPECT_EQ(wellColour(0), QColor(Qt::black)) << "deselected";
}

TEST_F(GradientPanelTest, MarkerDragsMoveOnlyInnerMarkersSidewaysBetweenTheirNeighbours) {
    const struct {
        const char* what;
        int marker;
        QPointF by;
        float weight; // expected weight of step 1; < 0: unchanged
    } cases[] = {
        {"straight down", 1, {0, 20}, -1},
        {"left by 40", 1, {-40, 0}, -2},
        {"onto the left neighbour", 1, {-400, 0}, -1},
        {"onto the right neighbour", 1, {400, 0}, -1},
        {"an end marker", 0, {60, 0}, -1},
    };
    // An expected weight of -1 wants no move, an unchanged weight and no undo step; -2 wants the
    // weight to follow the marker's new x. Only the sideways move of 40 qualifies. A move straight
    // down, one past either neighbour, or any move of an end marker is refused.
    for (const auto& c : cases) {
        // Each case binds a fresh fill and rebuilds the markers, since an earlier case may have
        // moved one.
        bindWell(threeSteps(0.5f));
        panel->rebuildMarkers();
        const QPointF before = marker(c.marker)->anchorPoint();
        const float weight = panel->gradientFill()->weightAtStep(1);
        dragMarker(marker(c.marker), {c.by});
        if (c.weight == -1) {
            EXPECT_EQ(marker(c.marker)->anchorPoint(), before) << c.what;
            EXPECT_EQ(panel->gradientFill()->weightAtStep(1), weight) << c.what;
            EXPECT_FALSE(undo()->canUndo()) << c.what;
        } else {
            const QRect s = panel->spectrumGradient()->geometry();
            EXPECT_EQ(marker(c.marker)->anchorPoint(), before + c.by) << c.what;
            // The weight is the anchor's x less the spectrum's left edge, divided by its width:
            // starting at the middle of a spectrum W wide, a move of -40 gives 0.5 - 40 / W.
            EXPECT_FLOAT_EQ(panel->gradientFill()->weightAtStep(1),
                            float((before.x() + c.by.x() - s.x()) / s.width()))
                << c.what;
            // The new weight has reached the well as well.
            EXPECT_EQ(*well->gradientFill(), *panel->gradientFill()) << c.what;
        }
        // Every marker still hangs from the spectrum's lower edge.
        const QRect s = panel->spectrumGradient()->geometry();
        for (VQColorMarker* m : panel->colorMarkers())
            EXPECT_EQ(m->geometry().top(), s.y() + s.height()) << c.what;
        // Unbinding and clearing the undo stack keep one case's step out of the next case's
        // canUndo check.
        panel->setActiveGradientFillWell(nullptr);
        undo()->removeAllActions();
    }
}

TEST_F(GradientPanelTest, AColourWellTakingThePanelWhileAMarkerIsSelectedUnbindsTheGradientWell) {
    bindWell(threeSteps(0.5f));
    clickMarker(marker(1));
    // Clicking a marker leaves the gradient well bound.
    ASSERT_TRUE(well->isActive());
    const VQGradientFill before = *well->gradientFill();

    // The colour well's click takes over the colour panel: the gradient well is unbound and the
    // marker selection drops to -1.
    QTest::mouseClick(colorWell, Qt::LeftButton);
    EXPECT_TRUE(colorWell->isActive());
    EXPECT_FALSE(well->isActive());
    EXPECT_EQ(panel->activeGradientFillWell(), nullptr);
    EXPECT_EQ(panel->selectedMarkerIdx(), -1);

    // Colours now go to the colour well only, and the gradient well keeps the fill it held before.
    ColorPanel::sharedColorPanel()->setColor(QColor(0, 200, 0));
    EXPECT_EQ(colorWell->color().rgb(), QColor(0, 200, 0).rgb());
    EXPECT_EQ(*well->gradientFill(), before);

    // A marker clicked now takes the colour panel from the colour well.
    clickMarker(marker(0));
    // The colour well keeps its green while the colour panel shows marker 0's black.
    EXPECT_FALSE(colorWell->isActive());
    EXPECT_EQ(colorWell->color().rgb(), QColor(0, 200, 0).rgb());
    EXPECT_EQ(ColorPanel::sharedColorPanel()->color().rgb(), QColor(Qt::black).rgb());
}

// ---------------------------------------------------------------------------
// The well

TEST_F(GradientPanelTest, ClickingTheActiveWellLetsThePanelGoAndEditsStayInThePanel) {
    bindWell(threeSteps(0.5f));
    EXPECT_EQ(panel->activeGradientFillWell(), well);
    EXPECT_EQ(*panel->gradientFill(), *well->gradientFill());
    EXPECT_NE(panel->gradientFill(), well->gradientFill()); // a copy
    // held keeps the well's own fill object so it can be compared later.
    const VQGradientFillRef held = well->gradientFill();

    // A second click on the bound well lets it go.
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_FALSE(well->isActive());
    EXPECT_EQ(panel->activeGradientFillWell(), nullptr);
    // With no well bound, the typed 45 changes only the panel's copy; the well still holds the
    // same object at angle 0.
    typeAngle(QStringLiteral("45"));
    EXPECT_EQ(panel->gradientFill()->angle(), 45.0f);
    EXPECT_EQ(well->gradientFill(), held);
    EXPECT_EQ(held->angle(), 0.0f);
}

TEST_F(GradientPanelTest, AnotherFillInTheActiveWellBringsItsOwnMarkers) {
    bindWell(threeSteps(0.5f));
    clickMarker(marker(1));
    // An edit comes back through the well: the selection stays.
    typeAngle(QStringLiteral("30"));
    // The selection and the three markers survive the edit's trip through the well.
    EXPECT_EQ(panel->selectedMarkerIdx(), 1);
    EXPECT_EQ(markerCount(), 3);
    // Another fill put into the well (an Undo, another object): its own markers.
    const struct {
        const char* what;
        VQGradientFillRef fill;
        int markers;
    } cases[] = {{"two steps", VQGradientFill::stdFill(), 2},
                 {"three steps elsewhere", threeSteps(0.75f), 3}};
    for (const auto& c : cases) {
        // A fill set on the bound well replaces the panel's copy and rebuilds the markers, each
        // placed at anchorForWeight of its step's weight. In both cases the remove button ends
        // disabled, even though marker 1 was selected before.
        well->setGradientFill(c.fill);
        EXPECT_EQ(*panel->gradientFill(), *c.fill) << c.what;
        ASSERT_EQ(markerCount(), c.markers) << c.what;
        for (int i = 0; i < c.markers; ++i)
            EXPECT_EQ(marker(i)->anchorPoint(), panel->anchorForWeight(c.fill->weightAtStep(i)))
                << c.what;
        EXPECT_FALSE(panel->removeMarkerButton()->isEnabled()) << c.what;
    }
}

TEST_F(GradientPanelTest, APressLeavingTheWellChangesNothingAndAWellDeletedLeavesThePanelWithNone) {
    // The press lands inside the well, which sits at 4, 4 and is 44 by 24, but the release at
    // (100, 100) of the window lies outside it, so the well is not activated.
    mouse(QEvent::MouseButtonPress, well, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, well, QPointF(100, 100), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, well, QPointF(100, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(well->isActive());
    EXPECT_EQ(panel->activeGradientFillWell(), nullptr);

    bindWell(threeSteps(0.25f));
    ASSERT_EQ(panel->activeGradientFillWell(), well);
    // Deleting the bound well leaves the panel with none; a new well takes the fixture's pointer.
    delete well;
    well = new VQGradientFillWell(&palette);
    EXPECT_EQ(panel->activeGradientFillWell(), nullptr);
    typeAngle(QStringLiteral("90")); // no well to reach
    EXPECT_EQ(panel->gradientFill()->angle(), 90.0f);
}

// ---------------------------------------------------------------------------
// Angle and style

TEST_F(GradientPanelTest, TurningTheDialIsOneUndoStepOfTheServedDocument) {
    TMObjectRef object = addRectangle(20, 20);
    // The cast relies on addRectangle giving a rectangle object.
    auto* rect = static_cast<TMRectangleObject*>(object.get());
    well->setGradientFill(rect->gradientFill());
    // The well's change signal writes the fill back to the rectangle, as the rectangle inspector
    // binds it.
    QObject::connect(well, &VQGradientFillWell::gradientFillChanged, well,
                     [&] { rect->setGradientFill(well->gradientFill()); });
    bindWell(rect->gradientFill());
    QCoreApplication::processEvents();
    undo()->removeAllActions();
    const VQGradientFillRef original = rect->gradientFill();

    QDial* dial = panel->axialRotationSlider();
    const QPointF centre = QRectF(dial->geometry()).center();
    // Pressed at the top, turned through the right to the bottom, let go.
    const QPointF path[] = {{0, -15}, {10, -10}, {15, 0}, {10, 10}, {0, 15}};
    // After the press, the moves run through all five points including the first, with an event
    // pass after each.
    mouse(QEvent::MouseButtonPress, dial, centre + path[0], Qt::LeftButton, Qt::LeftButton);
    for (const QPointF& p : path) {
        mouse(QEvent::MouseMove, dial, centre + p, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    mouse(QEvent::MouseButtonRelease, dial, centre + path[4], Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    // The top of the dial is 270 degrees, its bottom 90.
    EXPECT_NEAR(rect->gradientFill()->angle(), 90, 2);
    // The whole turn is one undo step under the framework's gradient name; one undo brings back
    // the original fill and leaves nothing to undo.
    EXPECT_EQ(undo()->undoActionName(), frameworkString("FGRADIENT"));
    ASSERT_TRUE(undo()->undo());
    EXPECT_EQ(*rect->gradientFill(), *original);
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(GradientPanelTest, AngleFieldAndDial) {
    const struct {
        const char* typed;
        float angle;
        int dial;
    } typed[] = {
        {"45", 45, 135}, {"360", 0, 90}, {"-5", 0, 90}, {"300", 300, 30}, {"abc", 0, 90},
    };
    bindWell(VQGradientFill::stdFill());
    for (const auto& c : typed) {
        typeAngle(QString::fromLatin1(c.typed));
        EXPECT_EQ(panel->gradientFill()->angle(), c.angle) << c.typed;
        EXPECT_EQ(well->gradientFill()->angle(), c.angle) << c.typed;
        // The field is rewritten with the stored angle in the default locale's number format.
        EXPECT_EQ(panel->axialRotationField()->text(), QLocale().toString(double(c.angle)))
            << c.typed;
        EXPECT_EQ(panel->dialDegrees(), c.dial) << c.typed;
    }
    const struct {
        int dial;
        float angle;
    } turned[] = {{0, 270}, {180, 90}, {359, 269}, {90, 0}};
    for (const auto& c : turned) {
        // Dial degrees of 180 or more are set as their negative counterpart, so 359 is set as -1,
        // and dialDegrees still reads 359.
        panel->axialRotationSlider()->setValue(c.dial >= 180 ? c.dial - 360 : c.dial);
        EXPECT_EQ(panel->dialDegrees(), c.dial);
        EXPECT_EQ(panel->gradientFill()->angle(), c.angle) << c.dial;
        EXPECT_EQ(well->gradientFill()->angle(), c.angle) << c.dial;
    }
}

TEST_F(GradientPanelTest, RadialFillsHideTheAngleControls) {
    bindWell(VQGradientFill::stdFill());
    QComboBox* style = panel->fillStylePopUp();
    // setCurrentIndex alone does not emit activated; emitting it runs the panel's handler as a
    // user's choice would.
    style->setCurrentIndex(style->findData(int(VQGradientFill::Radial)));
    Q_EMIT style->activated(style->currentIndex());
    // The new kind reaches the well, and a radial fill hides both angle controls; choosing Axial
    // again shows them.
    EXPECT_EQ(well->gradientFill()->kind(), int(VQGradientFill::Radial));
    EXPECT_FALSE(panel->axialRotationField()->isVisible());
    EXPECT_FALSE(panel->axialRotationSlider()->isVisible());
    style->setCurrentIndex(style->findData(int(VQGradientFill::Axial)));
    Q_EMIT style->activated(style->currentIndex());
    EXPECT_TRUE(panel->axialRotationField()->isVisible());
    EXPECT_TRUE(panel->axialRotationSlider()->isVisible());
}

TEST_F(GradientPanelTest, HostsBefore10_3TurnTheAngleWithACircularSlider) {
    // With the older host version, updateDisplayedValues builds a 46 by 46 circular slider and
    // hides the dial.
    host.systemVersion = 0x1028;
    panel->updateDisplayedValues();
    SSCircularSlider* slider = panel->circularSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->size(), QSize(46, 46));
    EXPECT_FALSE(panel->axialRotationSlider()->isVisible());
    const struct {
        float angle;
        float radians;
    } cases[] = {{0, 0}, {90, float(1.5 * M_PI)}, {270, float(0.5 * M_PI)}};
    for (const auto& c : cases) {
        panel->setAxialSliderValue(c.angle);
        float radians = -1;
        slider->getAngleAndDistance(&radians, nullptr);
        // fmod folds a reading of a full turn, 2 pi, back to 0 before the comparison.
        EXPECT_NEAR(std::fmod(double(radians), 2 * M_PI), c.radians, 1e-5) << c.angle;
        EXPECT_NEAR(panel->axialSliderValue(), c.angle, 1e-3) << c.angle;
    }
    // With the newer host version set again, the next update drops the slider and shows the dial.
    host.systemVersion = 0x1046;
    panel->updateDisplayedValues();
    EXPECT_EQ(panel->circularSlider(), nullptr);
    EXPECT_TRUE(panel->axialRotationSlider()->isVisible());
}

// ---------------------------------------------------------------------------
// Steps

TEST_F(GradientPanelTest, AStepAddedMidwayLeavesTheSpectrumAsItWas) {
    bindWell(VQGradientFill::stdFill());
    // The spectrum is grabbed while it still shows two steps.
    const QImage before = panel->spectrumGradient()->grab().toImage();
    panel->addMarkerButton()->click();
    ASSERT_EQ(markerCount(), 3);
    EXPECT_EQ(panel->gradientFill()->steps(), 3);
    EXPECT_TRUE(marker(1)->selected());
    // Pushed with the next edit only.
    EXPECT_EQ(well->gradientFill()->steps(), 2);
    // updateDisplayedValues brings the spectrum view up to three steps before it is grabbed again.
    panel->updateDisplayedValues();
    ASSERT_EQ(panel->spectrumGradient()->gradientFill()->steps(), 3);
    const QImage after = panel->spectrumGradient()->grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    int worst = 0;
    // worst ends as the largest difference in any colour channel over all pixels; a difference of
    // at most 1 means the new step sits on the fill's own colour.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
    // The new step's colour is the fill's own there.
    const float w = panel->gradientFill()->weightAtStep(1);
    EXPECT_EQ(panel->gradientFill()->colorAtStep(1), VQGradientFill::stdFill()->colorWithWeight(w));
}

TEST_F(GradientPanelTest, ContextMenusAndButtonsByStepCount) {
    const struct {
        int steps;
        int onMarker; // -1: the spectrum
        bool add, before, after, remove;
    } cases[] = {
        {2, -1, true, false, false, false}, {5, -1, false, false, false, false},
        {3, 0, true, false, true, false},   {3, 1, true, true, true, true},
        {3, 2, true, true, false, false},   {5, 2, false, false, false, true},
    };
    // Adding stays possible below five steps. The before item is off on the first marker and the
    // after item on the last. Deleting is allowed only for inner markers. With five steps every
    // add item is off, but inner markers can still be deleted.
    for (const auto& c : cases) {
        VQGradientFillRef fill = VQGradientFill::stdFill();
        // Extra grey steps go in at weight 0.1 × i and index i - 1: with five steps, 0.2, 0.3 and
        // 0.4 at indexes 1, 2 and 3.
        for (int i = 2; i < c.steps; ++i)
            fill->insertColorWithWeightAtStep(Color::calibratedWhite(0.5f), 0.1f * float(i), i - 1);
        bindWell(fill);
        ASSERT_EQ(markerCount(), c.steps);
        const std::string what =
            std::to_string(c.steps) + " steps, marker " + std::to_string(c.onMarker);
        if (c.onMarker < 0) {
            QMenu* menu = rightClick(panel->spectrumGradient(), QPoint(100, 10));
            ASSERT_NE(menu, nullptr) << what;
            EXPECT_EQ(menu->title(), QStringLiteral("Gradient Actions")) << what;
            EXPECT_EQ(item(menu, "ADD_COLORMARKER")->isEnabled(), c.add) << what;
        } else {
            QMenu* menu = rightClick(marker(c.onMarker), QPoint(7, 15));
            ASSERT_NE(menu, nullptr) << what;
            EXPECT_EQ(menu->title(), QStringLiteral("Color Marker Actions")) << what;
            EXPECT_TRUE(item(menu, "EDIT_COLORMARKER")->isEnabled()) << what;
            EXPECT_EQ(item(menu, "ADD_COLORMARKER_BEFORE")->isEnabled(), c.before) << what;
            EXPECT_EQ(item(menu, "ADD_COLORMARKER_AFTER")->isEnabled(), c.after) << what;
            EXPECT_EQ(item(menu, "DELETE_COLORMARKER")->isEnabled(), c.remove) << what;
            // A right click also selects the marker, so the remove button follows the same rule as
            // the delete item.
            EXPECT_TRUE(marker(c.onMarker)->selected()) << what;
            EXPECT_EQ(panel->removeMarkerButton()->isEnabled(), c.remove) << what;
            menu->close();
        }
        EXPECT_EQ(panel->addMarkerButton()->isEnabled(), c.steps < 5) << what;
        // Each case ends with the well unbound, before the next case binds its own fill.
        panel->setActiveGradientFillWell(nullptr);
    }
}

TEST_F(GradientPanelTest, MenuItemsAddAndDeleteSteps) {
    bindWell(VQGradientFill::stdFill());
    // On the spectrum at a quarter of its width.
    const QRect s = panel->spectrumGradient()->geometry();
    // The new step's weight is the click's x divided by the spectrum width: W / 4 in whole pixels
    // over W, near 0.25, with the marker at the spectrum's left edge plus that quarter.
    const int quarter = s.width() / 4;
    item(rightClick(panel->spectrumGradient(), QPoint(quarter, 10)), "ADD_COLORMARKER")->trigger();
    ASSERT_EQ(panel->gradientFill()->steps(), 3);
    EXPECT_FLOAT_EQ(panel->gradientFill()->weightAtStep(1), float(quarter) / float(s.width()));
    EXPECT_EQ(marker(1)->anchorPoint().x(), s.x() + quarter);
    // After the new marker, halfway to the end.
    item(rightClick(marker(1), QPoint(7, 15)), "ADD_COLORMARKER_AFTER")->trigger();
    ASSERT_EQ(markerCount(), 4);
    // The marker added after becomes index 2 and is selected.
    EXPECT_EQ(panel->selectedMarkerIdx(), 2);
    EXPECT_DOUBLE_EQ(marker(2)->anchorPoint().x(),
                     (marker(1)->anchorPoint().x() + marker(3)->anchorPoint().x()) / 2);
    // Before the last one.
    item(rightClick(marker(3), QPoint(7, 15)), "ADD_COLORMARKER_BEFORE")->trigger();
    ASSERT_EQ(markerCount(), 5);
    // Adding before marker 3 puts the new one at index 3 and pushes the old last marker to 4.
    EXPECT_EQ(panel->selectedMarkerIdx(), 3);
    EXPECT_EQ(panel->gradientFill()->steps(), 5);
    // The weights stay strictly increasing after all three inserts.
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(panel->gradientFill()->weightAtStep(i - 1),
                  panel->gradientFill()->weightAtStep(i));
    // Deleting pushes at once.
    item(rightClick(marker(2), QPoint(7, 15)), "DELETE_COLORMARKER")->trigger();
    EXPECT_EQ(markerCount(), 4);
    EXPECT_EQ(panel->gradientFill()->steps(), 4);
    // Unlike adding a step, deleting one reaches the well at once.
    EXPECT_EQ(*well->gradientFill(), *panel->gradientFill());
}

// ---------------------------------------------------------------------------
// Presets

TEST_F(GradientPanelTest, AFreshUserHasEightAxialSwatchesAtEvery45Degrees) {
    const QVariantMap stored = storedPresets();
    EXPECT_EQ(stored.size(), 8);
    VQGradientViewMatrix* matrix = panel->presetsTable();
    const QImage shown = matrix->grab().toImage();
    for (int c = 0; c < 8; ++c) {
        // Presets are stored under row:column keys, four digits each, so cell (1, 2) is 0001:0002.
        const auto fill =
            objectFromVariantAs<VQGradientFill>(stored.value(QString::asprintf("0000:%04d", c)));
        ASSERT_TRUE(fill) << c;
        VQGradientFillRef expected = VQGradientFill::stdFill();
        // Preset c is the standard fill turned to c × 45 degrees, from 0 to 315.
        expected->setAngle(float(c * 45));
        EXPECT_EQ(*fill, *expected) << c;
        // Dark where the angle starts, light where it points, clockwise on the screen.
        const double a = c * 45 * M_PI / 180;
        const QPoint centre = cellCentre(0, c);
        // d is 5 pixels along the angle; since y grows downward, this runs clockwise on screen. At
        // c = 2 (90 degrees), d is (0, 5), so the pixel below the centre must be over 60 grey
        // levels lighter than the one above.
        const QPoint d(int(std::lround(5 * std::cos(a))), int(std::lround(5 * std::sin(a))));
        EXPECT_LT(grey(shown, centre - d) + 60, grey(shown, centre + d)) << c * 45;
    }
    // The second row is empty: the grid's background.
    EXPECT_EQ(matrix->cellAtRowColumn(1, 0)->representedObject(), nullptr);
    // Empty cells draw only the grid background, so the centres of two empty cells give the same
    // pixel.
    EXPECT_EQ(shown.pixel(cellCentre(1, 3)), shown.pixel(cellCentre(2, 3)));
}

TEST_F(GradientPanelTest, GridSizeFollowsTheMatrixFrame) {
    VQGradientViewMatrix* matrix = panel->presetsTable();
    const QSize old = matrix->size();
    const struct {
        QSize size;
        int columns, rows;
    } cases[] = {{{105, 42}, 6, 3}, {{20, 20}, 1, 1}, {{21, 63}, 2, 4}};
    for (const auto& c : cases) {
        matrix->resize(c.size);
        // The smallest frame still gives one column and one row.
        EXPECT_EQ(panel->presetColumns(), c.columns);
        EXPECT_EQ(panel->presetRows(), c.rows);
        EXPECT_EQ(matrix->numberOfColumns(), c.columns);
    }
    // The grid belongs to the shared panel, so its old size is restored.
    matrix->resize(old);
}

TEST_F(GradientPanelTest, DamagedPresetStoresCountAsMissingAndStrangeValuesAsEmptyCells) {
    VQGradientFillRef red = VQGradientFill::stdFill();
    red->setColorAtStep(Color::calibratedRGB(1, 0, 0), 0);
    const struct {
        const char* what;
        QByteArray data;
        int stored;        // presets stored afterwards
        bool firstIsStd;   // cell (0, 0) holds the standard fill
        bool secondFilled; // cell (0, 1) holds a fill
    } cases[] = {
        {"not an archive", QByteArray("garbage"), 8, true, true},
        {"an archived list", Archiver::archivedData(QVariantList{variantFromObject(red)}), 8, true,
         true},
        {"an archived text", Archiver::archivedData(QStringLiteral("presets")), 8, true, true},
        {"a dictionary with a text and a fill",
         Archiver::archivedData(QVariantMap{{QStringLiteral("0000:0000"), QStringLiteral("x")},
                                            {QStringLiteral("0000:0001"), variantFromObject(red)}}),
         2, false, true},
        {"an empty dictionary", Archiver::archivedData(QVariantMap()), 0, false, false},
    };
    // Data that is not an archived dictionary counts as no presets and is replaced by the default
    // eight. A dictionary is kept as stored, with a value that is not a fill shown as an empty
    // cell. An empty dictionary stays empty, with the first cells blank.
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setObjectForKey(c.data, kPresetsKey);
        // The defaults are read again after each damaged entry is written.
        panel->presetsTableFrameDidChange();
        EXPECT_EQ(storedPresets().size(), c.stored) << c.what;
        const VQGradientFillRef first =
            panel->presetsTable()->cellAtRowColumn(0, 0)->representedObject();
        EXPECT_EQ(first && *first == *VQGradientFill::stdFill(), c.firstIsStd) << c.what;
        // This compares emptiness only: cell (0, 0) is empty exactly when it is not expected to
        // hold the standard fill.
        EXPECT_EQ(!first, !c.firstIsStd) << c.what;
        EXPECT_EQ(panel->presetsTable()->cellAtRowColumn(0, 1)->representedObject() != nullptr,
                  c.secondFilled)
            << c.what;
    }
}

TEST_F(GradientPanelTest, ClearingAndDroppingStoreTheCellAndUnknownIdsDropNothing) {
    VQGradientViewMatrix* matrix = panel->presetsTable();
    // An empty cell's menu: its item disabled.
    QMenu* menu = rightClick(matrix, cellCentre(1, 1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Cell Actions"));
    EXPECT_FALSE(item(menu, "CLEAR_CELL")->isEnabled());
    menu->close();
    // Clearing a full one removes its key.
    menu = rightClick(matrix, cellCentre(0, 3));
    ASSERT_TRUE(item(menu, "CLEAR_CELL")->isEnabled());
    item(menu, "CLEAR_CELL")->trigger();
    EXPECT_EQ(matrix->cellAtRowColumn(0, 3)->representedObject(), nullptr);
    QVariantMap stored = storedPresets();
    EXPECT_FALSE(stored.contains(QStringLiteral("0000:0003")));
    // Eight presets minus the cleared one leaves seven.
    EXPECT_EQ(stored.size(), 7);

    // The preview dragged out and dropped on an empty cell: a copy is stored there.
    bindWell(threeSteps(0.3f));
    std::unique_ptr<PasteboardData> dragged;
    {
        // The observer lives only for this block and copies whatever the preview's drag puts on
        // the pasteboard.
        const DragSession::ScopedObserver observe(
            [&](const PasteboardData& data) { dragged.reset(data.clone()); });
        VQGradientView* preview = panel->previewGradient();
        const QPoint at = preview->mapTo(preview->window(), QPoint(20, 20));
        // The press and a 20-pixel move to the right are given in window coordinates.
        mouse(QEvent::MouseButtonPress, preview, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, preview, at + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, preview, at + QPoint(20, 0), Qt::LeftButton,
              Qt::NoButton);
    }
    ASSERT_TRUE(dragged);
    const auto drop = [&](const QMimeData* data, QPoint at) {
        // An enter event comes before each drop, as in a real drag.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(matrix, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(matrix, &event);
    };
    // An id this process never gave out drops nothing.
    PasteboardData forged;
    Pasteboard::setDataForType(forged, QByteArray("1:1"),
                               QStringLiteral("DragDropGradientViewPboardType"));
    drop(&forged, cellCentre(1, 2));
    EXPECT_EQ(matrix->cellAtRowColumn(1, 2)->representedObject(), nullptr);
    EXPECT_EQ(storedPresets().size(), 7);

    // The captured drag drops a copy: equal to the panel's fill but a separate object, stored
    // under 0001:0002 for row 1, column 2.
    drop(dragged.get(), cellCentre(1, 2));
    const VQGradientFillRef cell = matrix->cellAtRowColumn(1, 2)->representedObject();
    ASSERT_TRUE(cell);
    EXPECT_EQ(*cell, *panel->gradientFill());
    EXPECT_NE(cell, panel->gradientFill());
    stored = storedPresets();
    const auto kept =
        objectFromVariantAs<VQGradientFill>(stored.value(QStringLiteral("0001:0002")));
    ASSERT_TRUE(kept);
    // The stored preset matches the three-step fill that was bound when the drag began.
    EXPECT_EQ(*kept, *threeSteps(0.3f));

    // A preset cell drags out as settings (its press also chooses it).
    std::unique_ptr<PasteboardData> cellDrag;
    {
        const DragSession::ScopedObserver observe(
            [&](const PasteboardData& data) { cellDrag.reset(data.clone()); });
        // A press and a 3-pixel move inside cell (0, 1), in window coordinates.
        const QPoint at = matrix->mapTo(matrix->window(), cellCentre(0, 1));
        mouse(QEvent::MouseButtonPress, matrix, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, matrix, at + QPoint(3, 3), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, matrix, at + QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    }
    ASSERT_TRUE(cellDrag);
    // The reference on the pasteboard is the cell's own fill object, not a copy.
    EXPECT_EQ(
        DragReferences::readReference<VQGradientFill>(
            Pasteboard(cellDrag.get()), QString::fromLatin1(kDragDropGradientSettingsPboardType)),
        matrix->cellAtRowColumn(0, 1)->representedObject());
}

TEST_F(GradientPanelTest, EditingAfterChoosingAPresetLeavesItsSwatchAsItWas) {
    bindWell(threeSteps(0.3f));
    VQGradientViewMatrix* matrix = panel->presetsTable();
    const QImage before = matrix->grab().toImage();
    // Cell (0, 2) holds the 90-degree preset; clicking it puts that fill into both the well and
    // the panel.
    QTest::mouseClick(matrix, Qt::LeftButton, {}, cellCentre(0, 2));
    VQGradientFillRef expected = VQGradientFill::stdFill();
    expected->setAngle(90);
    EXPECT_EQ(*well->gradientFill(), *expected);
    EXPECT_EQ(*panel->gradientFill(), *expected);
    EXPECT_EQ(markerCount(), 2);
    // A new angle and an added step change the well but leave the cell's fill and the grid's
    // picture as they were.
    typeAngle(QStringLiteral("10"));
    panel->addMarkerButton()->click();
    EXPECT_EQ(well->gradientFill()->angle(), 10.0f);
    EXPECT_EQ(*matrix->cellAtRowColumn(0, 2)->representedObject(), *expected);
    EXPECT_SAME_PICTURE(matrix->grab().toImage(), before);
}

TEST_F(GradientPanelTest, FollowsEditorWindowsAndClosingLetsTheWellGo) {
    bindWell(VQGradientFill::stdFill());
    EXPECT_TRUE(panel->window()->isVisible());
    // Another kind of window main: hidden, still wanted, serving no document.
    QWidget other;
    other.resize(200, 100);
    makeKey(&other);
    // While another kind of window is key, the panel is hidden, still activated, and serving no
    // document.
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_TRUE(panel->isActivated());
    EXPECT_EQ(panel->document(), nullptr);
    // The editor window's return shows the panel again, serving this document, with the same well
    // still bound.
    makeKey(window());
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->document(), &document);
    EXPECT_EQ(panel->activeGradientFillWell(), well);

    // Its frame is kept under its key, centred on a reset, over the editor
    // window or not.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("ResetAllPalettes"));
    const QRect frame = panel->window()->frameGeometry();
    // After the reset notification the frame sits centred on the main screen's visible area.
    const QRect visible = PaletteController::mainScreenVisibleFrame();
    QRect centred(QPoint(), frame.size());
    centred.moveCenter(visible.center());
    EXPECT_EQ(frame, centred);
    // The stored string is x, y, width and height, separated by spaces.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(
                  QStringLiteral("_gradient_fill_window_Y")),
              QStringLiteral("%1 %2 %3 %4")
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(frame.width())
                  .arg(frame.height()));

    // The close box: no well, not wanted.
    panel->close();
    EXPECT_FALSE(panel->isActivated());
    EXPECT_EQ(panel->activeGradientFillWell(), nullptr);
    EXPECT_FALSE(well->isActive());
    // Activated again so that the shared panel is wanted in later cases.
    panel->activate();
}

TEST_F(GradientPanelTest, TheWellDrawsItsFill) {
    VQGradientFillRef fill = VQGradientFill::stdFill();
    fill->setAngle(90);
    well->setGradientFill(fill);
    const QImage shown = well->grab().toImage();
    // A 6-pixel inset keeps the samples off the well's border.
    const QRect inside = well->rect().adjusted(6, 6, -6, -6);
    // Dark at the top, light at the bottom, as the fill points down.
    EXPECT_LT(grey(shown, {inside.center().x(), inside.top()}) + 80,
              grey(shown, {inside.center().x(), inside.bottom()}));
    EXPECT_TRUE(fill->drawsFlipped()); // given back as it was
}

// ---------------------------------------------------------------------------
// Views

TEST_F(GradientPanelTest, GradientViewsDrawOnlyWithADelegateAndCompassOnlyForAxialFills) {
    QWidget holder;
    holder.resize(80, 40);
    auto* view = new VQGradientView(&holder);
    view->setGeometry(0, 0, 80, 40);
    // The green background marks the pixels the view leaves undrawn.
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, QColor(0, 255, 0));
    view->setPalette(p);
    VQGradientFillRef fill = VQGradientFill::stdFill();
    view->setGradientFill(fill);
    // Without a delegate the view paints only its background, so the pixel stays pure green.
    EXPECT_EQ(view->grab().toImage().pixel(60, 20), qRgb(0, 255, 0));
    view->setDelegate(panel);
    EXPECT_NE(view->grab().toImage().pixel(60, 20), qRgb(0, 255, 0));

    // The compass: a line through the middle along the angle, only for axial fills.
    const auto compassShows = [&] {
        // Returns the largest grey difference in column 60, rows 10 to 29, between drawing with
        // and without the compass.
        view->setDrawsCompass(false);
        const QImage plain = view->grab().toImage();
        view->setDrawsCompass(true);
        const QImage compass = view->grab().toImage();
        int most = 0;
        for (int y = 10; y < 30; ++y)
            most = std::max(most, std::abs(grey(plain, {60, y}) - grey(compass, {60, y})));
        return most;
    };
    EXPECT_GT(compassShows(), 60);
    // The view shares this fill object, so making it radial removes every trace of the compass.
    fill->setKind(VQGradientFill::Radial);
    EXPECT_EQ(compassShows(), 0);

    // A preset cell dropped on a view is refused.
    PasteboardData data;
    DragReferences::writeReference(data, QString::fromLatin1(kDragDropGradientSettingsPboardType),
                                   threeSteps(0.5f));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    // The view keeps its own fill object after the refused drop.
    EXPECT_EQ(view->gradientFill(), fill);
}

TEST_F(GradientPanelTest, ArchivesHoldTheDictionariesAndCopiesShare) {
    VQColorMarker source(QPointF(40, 30), &palette);
    source.setMarkerSize(VQColorMarker::Small);
    source.setColor(QColor(255, 0, 0));
    source.setDelegate(panel);
    source.setSelected(true);
    const QVariantMap dictionary = Unarchiver::unarchiveObject(source.archivedData()).toMap();
    // The Small size is stored as 0, and the anchor and the well rectangle as text.
    EXPECT_EQ(dictionary.value(QString::fromLatin1(kVQCMSizeKey)).toInt(), 0);
    EXPECT_EQ(dictionary.value(QString::fromLatin1(kVQCMAnchorKey)).toString(),
              QStringLiteral("{40, 30}"));
    EXPECT_EQ(dictionary.value(QString::fromLatin1(kVQCMWellKey)).toString(),
              QStringLiteral("{{3, 6}, {9, 20}}"));
    EXPECT_TRUE(dictionary.contains(QString::fromLatin1(kVQCMColorKey)));

    VQColorMarker read(QPointF(), &palette);
    read.setDelegate(panel);
    ASSERT_TRUE(read.initWithArchivedData(source.archivedData()));
    EXPECT_EQ(read.markerSize(), 0);
    EXPECT_EQ(read.anchorPoint(), QPointF(40, 30));
    EXPECT_EQ(read.color(), QColor(255, 0, 0));
    // Reading from an archive restores size, anchor and colour but leaves the delegate null, even
    // though one was set before.
    EXPECT_EQ(read.delegate(), nullptr);
    std::unique_ptr<VQColorMarker> copy(source.copy(&palette));
    // A copy keeps the delegate and geometry but starts unselected.
    EXPECT_FALSE(copy->selected());
    EXPECT_EQ(copy->delegate(), panel);
    EXPECT_EQ(copy->geometry(), source.geometry());

    VQGradientView view;
    view.setDelegate(panel);
    view.setGradientFill(threeSteps(0.5f));
    VQGradientView back;
    back.setDelegate(panel);
    ASSERT_TRUE(back.initWithArchivedData(view.archivedData()));
    EXPECT_EQ(*back.gradientFill(), *threeSteps(0.5f));
    // An archived view comes back with no delegate, while a copy shares the same fill object and
    // keeps the delegate.
    EXPECT_EQ(back.delegate(), nullptr);
    std::unique_ptr<VQGradientView> shared(view.copy());
    EXPECT_EQ(shared->gradientFill(), view.gradientFill());
    EXPECT_EQ(shared->delegate(), panel);
}

// ---------------------------------------------------------------------------
// The whole road: editor window, rectangle, well, panel

TEST_F(GradientPanelTest, EditingARectanglesFillThroughTheWellAndThePanel) {
    TMObjectRef object = TMRectangleObject::newTemplateObjectWithOriginSize({40, 40}, {200, 100});
    auto* rect = static_cast<TMRectangleObject*>(object.get());
    // Only the fill is drawn, and as a gradient, so the canvas pixels show the gradient alone.
    rect->setStrokeState(false);
    rect->setFillState(true);
    rect->setGradientFillState(true);
    document.addObject(object);
    // As the rectangle inspector binds its well.
    well->setGradientFill(rect->gradientFill());
    QObject::connect(well, &VQGradientFillWell::gradientFillChanged, well,
                     [&] { rect->setGradientFill(well->gradientFill()); });
    QCoreApplication::processEvents();
    undo()->removeAllActions();
    const VQGradientFillRef original = rect->gradientFill();

    // The click binds the well, and the panel shows and serves this document.
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_EQ(panel->activeGradientFillWell(), well);
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->document(), &document);

    panel->addMarkerButton()->click();
    QCoreApplication::processEvents();
    // The added step is not passed on yet, so there is nothing to undo until the drag.
    EXPECT_FALSE(undo()->canUndo());
    // Offsets count from the start, so the marker ends 60 left of where it was pressed.
    dragMarker(marker(1), {{-20, 0}, {-40, 3}, {-60, 0}});
    ASSERT_EQ(rect->gradientFill()->steps(), 3);
    const QRect s = panel->spectrumGradient()->geometry();
    const float weight = float((marker(1)->anchorPoint().x() - s.x()) / s.width());
    // The weight read from the marker's position is the one the rectangle's fill received.
    EXPECT_FLOAT_EQ(rect->gradientFill()->weightAtStep(1), weight);
    EXPECT_NEAR(weight, 0.277f, 0.01f);
    EXPECT_EQ(undo()->undoActionName(), frameworkString("FGRADIENT"));
    const VQGradientFill dragged = *rect->gradientFill();

    // Drawn: black at the left, white at the right, the mid grey at the step.
    canvas->repaint();
    const QImage shown = canvas->grab().toImage();
    const auto at = [&](float x) {
        // Samples lie at y 90, halfway down the rectangle that starts at 40 and is 100 high, at x
        // offsets within its 200 width.
        const QPointF w = canvas->widgetRectFromBounds({40 + x, 90, 0, 0}).topLeft();
        return grey(shown, w.toPoint());
    };
    EXPECT_LT(at(3), 20);
    EXPECT_GT(at(197), 235);
    EXPECT_NEAR(at(200 * weight), 127, 12);
    // The old two-step fill would be near 255 × weight there, about 71 for weight 0.277; the drawn
    // grey must be over 40 above that.
    EXPECT_GT(at(200 * weight) - 40, int(255 * weight)); // not the old fill's grey there

    // A screenshot of the screen and of the panel is saved only when this environment variable
    // names a file.
    if (const QByteArray shot = qgetenv("LUMISK_SCREENSHOT"); !shot.isEmpty()) {
        ColorPanel::sharedColorPanel()->close(); // it would stand over the panel
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
        panel->window()->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral(".panel.png"));
    }

    // Choosing cell (0, 1), the 45-degree preset, is the second undo step.
    QTest::mouseClick(panel->presetsTable(), Qt::LeftButton, {}, cellCentre(0, 1));
    QCoreApplication::processEvents();
    VQGradientFillRef preset = VQGradientFill::stdFill();
    preset->setAngle(45);
    EXPECT_EQ(*rect->gradientFill(), *preset);

    // One step per edit, walked back by Undo.
    ASSERT_TRUE(undo()->undo());
    EXPECT_EQ(*rect->gradientFill(), dragged);
    ASSERT_TRUE(undo()->undo());
    EXPECT_EQ(*rect->gradientFill(), *original);
    EXPECT_FALSE(undo()->canUndo());
}

} // namespace

// The panel goes with the application object. Quitting while the angle field
// has the focus closes its window, and the field's last edit must not reach a
// panel half gone.
TEST_F(GradientPanelTest, TheApplicationEndsWhileTheAngleFieldHasTheFocus) {
    // The threadsafe style runs the child by re-executing the test program instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 3 means the focus never reached the field; 0 means the application object was
    // destroyed without a crash. std::_Exit skips static destructors and atexit handlers, so only
    // that destruction runs.
    EXPECT_EXIT(
        {
            content()->show();
            content()->activateWindow();
            QLineEdit* field = panel->axialRotationField();
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("45"));
            QCoreApplication::processEvents();
            if (QApplication::focusWidget() != field)
                std::_Exit(3);
            // What main's return does to the application object.
            qApp->~QCoreApplication();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
