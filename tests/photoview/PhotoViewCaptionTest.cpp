/*
 * Checks caption editing on the photo panel. Each drawing, move, resize, deletion, restacking and
 * text change is one undo step. It also covers selection by click and shift-click, arrow nudges
 * and typing, the double-click text sheet, the caption palette's ties to edit mode and the active
 * window, and how captions look on screen and in print. The fixture adds 400 x 300 photos and
 * shows the first, and lay() stores captions straight into entry 0 with an empty undo stack. Tests
 * then drive the panel with QTest mouse and key events at points that at() maps from image
 * coordinates. TearDown ends any edit mode and closes the shared caption palette.
 */
#include "PhotoPanelFixture.h"
#include "PrintedPhoto.h"
#include "catalog/GridFixture.h"
#include "framework/model/TMCaptionObject.h"
#include "photoview/CaptionController.h"
#include "photoview/PhotoView.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/GeometryUtilities.h"

#include "support/WaitFor.h"
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <functional>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// dynamic_cast yields null for an object that is not a TMCaptionObject.
TMCaptionObject* balloon(const TMObjectRef& caption) {
    return dynamic_cast<TMCaptionObject*>(caption.get());
}

} // namespace

// The catalog window, main, with its photograph panel showing a 400 x 300 photo
// at full size, in caption mode.
class PhotoViewCaptionTest : public PhotoPanelFixture {
public:
    void TearDown() override {
        // A test may have deleted the controller and set it to null; the mode is only reset when
        // one is left.
        if (controller)
            controller->setEditMode(0);
        CaptionController::sharedCaptionController()->close();
        drainEvents();
        PhotoPanelFixture::TearDown();
    }
    // Photos named c1.png, c2.png, ...; the first is selected and shown.
    void showPhotos(int count = 1) {
        // Every photo is 400 x 300, which the tests' image coordinates rely on.
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(catalog().addFileEntry(photo(str("c%1.png").arg(i), 400, 300)));
        showFirstPhoto();
    }
    void enterCaptionMode() { enterMode(&PhotoView::toggleCaptionMode, PhotoEditModeCaption); }
    // Captions A, B, C ... back to front, 60 x 40 each, 80 apart, stored in entry 0.
    QList<TMObjectRef> lay(int count) {
        QList<TMObjectRef> captions;
        QVariantList stored;
        for (int i = 0; i < count; ++i) {
            TMObjectRef c = TMCaptionObject::newTemplateObjectWithOriginSize(
                {float(40 + 80 * i), 150}, {60, 40});
            balloon(c)->setText(QString(QChar('A' + i)));
            captions.append(c);
            stored.append(QVariant::fromValue(c));
        }
        // Stored in entry 0 directly, not through the panel, so the panel learns of them from the
        // catalog.
        catalog().setFileImageCaptionsAtIndexTo(0, stored);
        drainEvents();
        undo().removeAllActions();
        return captions;
    }
    QList<TMObjectRef> storedCaptions(int index = 0) {
        QList<TMObjectRef> list;
        for (const QVariant& item : catalog().getFileImageCaptionsAtIndex(index))
            list.append(item.value<TMObjectRef>());
        return list;
    }
    // Texts back to front, such as "ABC" for three untouched captions; it is only meaningful while
    // every caption has a one-letter text.
    QString order(int index = 0) {
        QString names;
        for (const TMObjectRef& c : storedCaptions(index))
            names += balloon(c)->text();
        return names;
    }
    // Image point to view point through the image rectangle and frame, then to widget pixels by
    // mapping a zero-size rectangle and taking its corner.
    QPoint at(Point image) const {
        const Point view = UTMapPoint(panel()->imageRect(), panel()->imageFrame(), image);
        return panel()->widgetRectFromBounds({view, kZeroSize}).topLeft().toPoint();
    }
    void press(Point image, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(panel(), Qt::LeftButton, modifiers, at(image));
    }
    // Each move goes to the next point, and `last` tracks it so the release lands where the last
    // move ended; with no points the release lands on the press.
    void drag(Point from, std::initializer_list<Point> through) {
        press(from);
        Point last = from;
        for (Point p : through)
            QTest::mouseMove(panel(), at(last = p));
        QTest::mouseRelease(panel(), Qt::LeftButton, Qt::NoModifier, at(last));
        drainEvents();
    }
    void click(Point image, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(image, modifiers);
        QTest::mouseRelease(panel(), Qt::LeftButton, modifiers, at(image));
        drainEvents();
    }
    // Counts steps by undoing up to 20 and redoing as many, so the stack ends as it began; deeper
    // stacks read as 20.
    int undoDepth() {
        int n = 0;
        while (undo().canUndo() && n < 20) {
            undo().undo();
            ++n;
        }
        for (int i = 0; i < n; ++i)
            undo().redo();
        drainEvents();
        return n;
    }
    CaptionController& palette() { return *CaptionController::sharedCaptionController(); }
};

// leftAfter traced case by case: the drag adds 30 to A's left edge of 40, giving 70; resizing by
// A's top-right corner (100, 190) leaves it at 40; bringing A to front puts B (120) first; sending
// C back puts C (200) first; moving A and B forward puts C first; moving C backward puts it
// between A and B, so A (40) stays first.
TEST_F(PhotoViewCaptionTest, EachChangeIsOneStepThatUndoesAndRedoes) {
    // Captions A (40..100), B (120..180), C (200..260) across y 150..190.
    struct Case {
        const char* name;
        QList<int> selected;
        std::function<void(PhotoViewCaptionTest&)> act;
        const char* actionKey;
        QString before, after;
        // The first caption's left edge after the change, or none.
        float leftAfter;
    };
    const Case cases[] = {
        {"drag in three steps",
         {0},
         [](PhotoViewCaptionTest& t) {
             t.drag({70, 170}, {{80, 170}, {90, 175}, {100, 180}});
         },
         "CAP_MOVE",
         "ABC",
         "ABC",
         70},
        {"resize by the top right handle",
         {0},
         [](PhotoViewCaptionTest& t) {
             t.drag({100, 190}, {{110, 195}, {120, 200}});
         },
         "CAP_RESIZE",
         "ABC",
         "ABC",
         40},
        {"draw a new one on empty photo",
         {},
         [](PhotoViewCaptionTest& t) {
             t.drag({300, 40}, {{320, 60}, {360, 90}});
         },
         "CAP_CREATE",
         "ABC",
         "ABC?",
         40},
        {"delete key",
         {1},
         [](PhotoViewCaptionTest& t) {
             QTest::keyClick(t.panel(), Qt::Key_Delete);
             drainEvents();
         },
         "CAP_DELETE",
         "ABC",
         "AC",
         40},
        {"bring to front",
         {0},
         [](PhotoViewCaptionTest& t) {
             t.panel()->bringSelectedCaptionsToFront();
             drainEvents();
         },
         "CAP_LAYER",
         "ABC",
         "BCA",
         120},
        {"send to back",
         {2},
         [](PhotoViewCaptionTest& t) {
             t.panel()->sendSelectedCaptionsToBack();
             drainEvents();
         },
         "CAP_LAYER",
         "ABC",
         "CAB",
         200},
        {"forward with two selected",
         {0, 1},
         [](PhotoViewCaptionTest& t) {
             t.panel()->moveSelectedCaptionsForward();
             drainEvents();
         },
         "CAP_LAYER",
         "ABC",
         "CAB",
         200},
        {"backward",
         {2},
         [](PhotoViewCaptionTest& t) {
             t.panel()->moveSelectedCaptionsBackward();
             drainEvents();
         },
         "CAP_LAYER",
         "ABC",
         "ACB",
         40},
    };
    showPhotos();
    enterCaptionMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case lays fresh captions over the previous case's ones, then selects its own.
        const QList<TMObjectRef> captions = lay(3);
        for (int i : c.selected)
            captions[i]->setSelected(true);
        drainEvents();
        // Emptied again after selecting, so the single step counted below is the case's action
        // alone.
        undo().removeAllActions();
        const QVariantMap geometry = captions[0]->geometry();
        c.act(*this);
        // A new caption, with the framework's first text, shows as "?".
        const auto named = [&] {
            QString names;
            for (const TMObjectRef& caption : storedCaptions()) {
                const QString text = balloon(caption)->text();
                names += text.size() == 1 ? text : str("?");
            }
            return names;
        };
        EXPECT_EQ(named(), c.after);
        const TMObjectRef first = storedCaptions().first();
        // The left edge is the centre minus half the width, held to half a point.
        EXPECT_NEAR(first->center().x - first->size().width / 2, c.leftAfter, 0.5);
        const QVariantMap after = captions[0]->geometry();
        EXPECT_EQ(undoDepth(), 1);
        EXPECT_EQ(undo().undoActionName(), localizedString(str(c.actionKey)));
        undo().undo();
        drainEvents();
        EXPECT_EQ(named(), c.before);
        // Undo must also restore A's geometry exactly, and leave all three captions on the panel.
        EXPECT_EQ(captions[0]->geometry(), geometry);
        EXPECT_EQ(panel()->captions().size(), 3);
        undo().redo();
        drainEvents();
        EXPECT_EQ(named(), c.after);
        EXPECT_EQ(captions[0]->geometry(), after);
        // The next case starts with nothing selected.
        panel()->deselectAllCaptions();
        drainEvents();
    }
}

TEST_F(PhotoViewCaptionTest, AClickOnEmptyPhotoOnlyDeselects) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(2);
    enterCaptionMode();
    // A click on A selects the very object stored in the catalog.
    click({70, 170});
    EXPECT_TRUE(captions[0]->selected());
    EXPECT_TRUE(storedCaptions()[0]->selected());
    undo().removeAllActions();
    // A click on empty photo keeps the caption count at two, deselects, and leaves no step to
    // undo.
    click({300, 50});
    EXPECT_EQ(storedCaptions().size(), 2);
    EXPECT_FALSE(storedCaptions()[0]->selected());
    EXPECT_FALSE(undo().canUndo());
    // Shift adds to the selection and takes away from it.
    click({70, 170});
    click({150, 170}, Qt::ShiftModifier);
    EXPECT_EQ(panel()->selectedCaptions().size(), 2);
    click({70, 170}, Qt::ShiftModifier);
    EXPECT_EQ(panel()->selectedCaptions(), QList<TMObjectRef>{captions[1]});
}

// With nothing selected, an arrow and Delete each beep. Bringing nothing to the front still
// records one CAP_LAYER step and keeps the order.
TEST_F(PhotoViewCaptionTest, RefusedRequestsBeepAndAnEmptyBringToFrontIsStillAStep) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(3);
    enterCaptionMode();
    const int beeps = ModalAlert::beepCount();
    QTest::keyClick(panel(), Qt::Key_Left);
    QTest::keyClick(panel(), Qt::Key_Delete);
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 2);
    panel()->bringSelectedCaptionsToFront();
    drainEvents();
    EXPECT_EQ(order(), str("ABC"));
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CAP_LAYER")));
    captions[1]->setSelected(true);
    captions[2]->setSelected(true);
    drainEvents();
    // B and C are already the front two, so moving them forward is refused with one more beep and
    // the order stays "ABC".
    panel()->moveSelectedCaptionsForward();
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 3);
    EXPECT_EQ(order(), str("ABC"));
}

// Keyboard cases: Right adds 1 to x and Up adds 1 to y (image y grows upwards); with Alt, Left and
// Down move 8 the other way.
TEST_F(PhotoViewCaptionTest, ArrowsNudgeByViewPointsAndDragsFollowTheClampedPoint) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(1);
    enterCaptionMode();
    click({70, 170});
    const Point start = captions[0]->center();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Point moved;
    } cases[] = {{Qt::Key_Right, Qt::NoModifier, {1, 0}},
                 {Qt::Key_Up, Qt::NoModifier, {0, 1}},
                 {Qt::Key_Left, Qt::AltModifier, {-8, 0}},
                 {Qt::Key_Down, Qt::AltModifier, {0, -8}}};
    Point expected = start;
    for (const auto& c : cases) {
        QTest::keyClick(panel(), c.key, c.modifiers);
        expected = {expected.x + c.moved.x, expected.y + c.moved.y};
        // The model moves on each key press; the stored copy is checked only after events drain.
        EXPECT_NEAR(captions[0]->center().x, expected.x, 1e-3);
        EXPECT_NEAR(captions[0]->center().y, expected.y, 1e-3);
    }
    drainEvents();
    EXPECT_NEAR(storedCaptions()[0]->center().x, expected.x, 1e-3);
    // Far beyond the panel's right edge the point stops at the edge, off the photo.
    const Point grab{captions[0]->center().x, captions[0]->center().y};
    // The panel's right edge mapped back into image coordinates, the reverse of at().
    const Point edge =
        UTMapPoint(panel()->imageFrame(), panel()->imageRect(), {panel()->bounds().maxX(), 0});
    press(grab);
    // 2000 pixels lies well past the panel, so the drag point is clamped to the edge. The caption
    // therefore moves by edge.x - grab.x and its centre ends past the photo's width of 400.
    QTest::mouseMove(panel(), at(grab) + QPoint(2000, 0));
    QTest::mouseRelease(panel(), Qt::LeftButton, Qt::NoModifier, at(grab) + QPoint(2000, 0));
    drainEvents();
    EXPECT_NEAR(captions[0]->center().x, expected.x + (edge.x - grab.x), 1.0);
    EXPECT_GT(captions[0]->center().x, 400);
}

TEST_F(PhotoViewCaptionTest, UndoAfterSelectingAnotherPhotoChangesOnlyTheFirst) {
    showPhotos(2);
    lay(2);
    enterCaptionMode();
    click({70, 170});
    QTest::keyClick(panel(), Qt::Key_Delete);
    drainEvents();
    ASSERT_EQ(order(0), str("B"));
    catalog().clearSelection();
    // Entry 1 has no captions, so the panel shows none after the change of selection.
    catalog().setSelectionAtIndex(1);
    drainEvents();
    ASSERT_TRUE(panel()->captions().isEmpty());
    // The undo still applies to entry 0, where the deletion happened, and touches neither entry 1
    // nor the panel's current captions.
    undo().undo();
    drainEvents();
    EXPECT_EQ(order(0), str("AB"));
    EXPECT_TRUE(storedCaptions(1).isEmpty());
    EXPECT_TRUE(panel()->captions().isEmpty());
    undo().redo();
    drainEvents();
    EXPECT_EQ(order(0), str("B"));
    EXPECT_TRUE(storedCaptions(1).isEmpty());
}

TEST_F(PhotoViewCaptionTest, TheTextSheetChangesTheTextAsOneStepOnlyWithOK) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(1);
    enterCaptionMode();
    click({70, 170});
    // Cancel first and then OK: Cancel must leave "A" and no step, and OK gives "Hello" as one
    // step.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Answers the modal sheet in place of a user. It checks the panel is editing and the field
        // starts with the caption's text, then types "Hello".
        ModalAlert::ScopedDialogResponder answer([&](QDialog& dialog) {
            EXPECT_TRUE(panel()->isEditingCaptionText());
            QLineEdit* field = dialog.findChild<QLineEdit*>(str("captionTextField"));
            EXPECT_NE(field, nullptr);
            if (field) {
                EXPECT_EQ(field->text(), str("A"));
                field->setText(str("Hello"));
            }
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
        // A double-click on A opens the text sheet.
        QTest::mouseDClick(panel(), Qt::LeftButton, Qt::NoModifier, at({70, 170}));
        drainEvents();
        EXPECT_FALSE(panel()->isEditingCaptionText());
        EXPECT_EQ(balloon(storedCaptions()[0])->text(), ok ? str("Hello") : str("A"));
        EXPECT_EQ(undo().canUndo(), ok);
    }
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CAP_TEXT")));
    undo().undo();
    drainEvents();
    EXPECT_EQ(balloon(storedCaptions()[0])->text(), str("A"));
    undo().redo();
    drainEvents();
    EXPECT_EQ(balloon(storedCaptions()[0])->text(), str("Hello"));
}

// Keys as the window system hands them over to the window that had the
// keyboard when they were typed, through its focus widget.
void typeKeys(QWindow* keyboard, const QString& text) {
    // Keys are sent to the window, not to a widget, so they reach whichever widget has focus, as
    // typed keys would.
    for (const QChar c : text)
        QTest::keyClick(keyboard, c.toLatin1());
}

// Typing right after drawing a caption goes into its text, every key of it
// however fast they come, and Return puts it on the balloon as one step.
TEST_F(PhotoViewCaptionTest, KeysTypedAfterDrawingACaptionBecomeItsText) {
    showPhotos();
    enterCaptionMode();
    drag({100, 100}, {{150, 140}, {250, 200}});
    ASSERT_EQ(storedCaptions().size(), 1);
    const TMObjectRef drawn = storedCaptions()[0];
    const QString initial = balloon(drawn)->text();
    // The caption's frame mapped from image to view to widget pixels, so grabs cover just the
    // balloon.
    const QRect box = panel()
                          ->widgetRectFromBounds(UTMapRect(panel()->imageRect(),
                                                           panel()->imageFrame(), drawn->frame()))
                          .toAlignedRect();
    const auto shown = [&] { return panel()->grab(box).toImage(); };
    const QImage withInitialText = shown();

    QWindow* keyboard = window()->windowHandle();
    // The keys must go to the catalog window, which has the keyboard right after drawing.
    ASSERT_EQ(QGuiApplication::focusWindow(), keyboard);
    typeKeys(keyboard, str("Word by word"));
    // QPointer, because Return may delete the field; the check after Return accepts a deleted
    // field or a hidden one.
    const QPointer<QLineEdit> field = panel()->findChild<QLineEdit*>(str("captionTypingField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), str("Word by word"));
    // Over the balloon's middle, where its text shows.
    EXPECT_TRUE(field->geometry().contains(at(drawn->center())));
    EXPECT_EQ(storedCaptions().size(), 1);
    QTest::keyClick(keyboard, Qt::Key_Return);
    drainEvents();

    EXPECT_TRUE(!field || !field->isVisible());
    ASSERT_EQ(storedCaptions().size(), 1);
    EXPECT_EQ(balloon(storedCaptions()[0])->text(), str("Word by word"));
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CAP_TEXT")));
    const QImage withTypedText = shown();
    // The typed text must change the pixels drawn; undo must bring back the first picture exactly
    // and redo the typed one.
    EXPECT_PICTURES_DIFFER(withTypedText, withInitialText);
    undo().undo();
    drainEvents();
    EXPECT_EQ(balloon(storedCaptions()[0])->text(), initial);
    EXPECT_SAME_PICTURE(shown(), withInitialText);
    undo().redo();
    drainEvents();
    EXPECT_SAME_PICTURE(shown(), withTypedText);
    // The keys are the window's again: an arrow moves the caption.
    const Point centre = storedCaptions()[0]->center();
    // An arrow after Return moves the caption, showing the typing field no longer takes the keys.
    QTest::keyClick(keyboard, Qt::Key_Right);
    drainEvents();
    EXPECT_GT(storedCaptions()[0]->center().x, centre.x);
}

// What ends the typing: Return and a click elsewhere keep the text, Escape
// lets it go and leaves no step behind.
TEST_F(PhotoViewCaptionTest, TypingOverACaptionEndsByReturnClickOrEscape) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(1);
    enterCaptionMode();
    const struct {
        const char* name;
        std::function<void()> end;
        bool kept;
    } cases[] = {
        {"Return", [&] { QTest::keyClick(window()->windowHandle(), Qt::Key_Return); }, true},
        {"a click on the photo",
         [&] {
             // A click on empty photo ends the typing and also deselects, which is why each pass
             // clicks on A again first.
             click({300, 50});
         },
         true},
        {"Escape", [&] { QTest::keyClick(window()->windowHandle(), Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click({70, 170});
        undo().removeAllActions();
        typeKeys(window()->windowHandle(), str("Typed"));
        c.end();
        drainEvents();
        EXPECT_EQ(balloon(captions[0])->text(), c.kept ? str("Typed") : str("A"));
        EXPECT_EQ(balloon(storedCaptions()[0])->text(), c.kept ? str("Typed") : str("A"));
        EXPECT_EQ(undo().canUndo(), c.kept);
        // Reset on the model directly, outside undo, so every case starts from "A".
        balloon(captions[0])->setText(str("A"));
        drainEvents();
    }
}

// Typing goes to one caption: with none or several selected it beeps and
// opens nothing; keys with Control stay shortcuts.
TEST_F(PhotoViewCaptionTest, TypingWithoutOneSelectedCaptionOnlyBeeps) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(2);
    enterCaptionMode();
    const struct {
        const char* name;
        QList<int> selected;
    } cases[] = {{"none selected", {}}, {"both selected", {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel()->deselectAllCaptions();
        for (const int i : c.selected)
            captions[i]->setSelected(true);
        drainEvents();
        const int beeps = ModalAlert::beepCount();
        typeKeys(window()->windowHandle(), str("x"));
        drainEvents();
        // One beep for the one key, and no typing field is created.
        EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
        EXPECT_EQ(panel()->findChild<QLineEdit*>(str("captionTypingField")), nullptr);
    }
    click({70, 170});
    const int beeps = ModalAlert::beepCount();
    // Control+B, with one caption selected, beeps nothing, opens no field and leaves the order as
    // it was.
    QTest::keyClick(window()->windowHandle(), Qt::Key_B, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(panel()->findChild<QLineEdit*>(str("captionTypingField")), nullptr);
    EXPECT_EQ(ModalAlert::beepCount(), beeps);
    EXPECT_EQ(order(), str("AB"));
}

TEST_F(PhotoViewCaptionTest, TheStackingCommandsReachThePanelOnlyInCaptionMode) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(2);
    // A stand-alone action carrying the tag and action name that the controller uses to validate
    // and perform the command.
    QAction command;
    Commands::setItemTag(&command, 1401);
    Commands::setItemAction(&command, str("bringToFront:"));
    // Outside caption mode the command is refused, and performing it anyway leaves the order "AB".
    EXPECT_FALSE(controller->validateMenuItem(command));
    captions[0]->setSelected(true);
    drainEvents();
    controller->performAction(str("bringToFront:"), &command);
    drainEvents();
    EXPECT_EQ(order(), str("AB"));
    QAction toggle;
    Commands::setItemTag(&toggle, 707);
    Commands::setItemAction(&toggle, str("toggleCaptionMode:"));
    ASSERT_TRUE(controller->validateMenuItem(toggle));
    // Toggling caption mode through the command opens the palette; after that bringToFront:
    // validates and puts A in front.
    controller->performAction(str("toggleCaptionMode:"), &toggle);
    drainEvents();
    ASSERT_EQ(controller->editMode(), PhotoEditModeCaption);
    EXPECT_TRUE(palette().isVisible());
    EXPECT_TRUE(controller->validateMenuItem(command));
    controller->performAction(str("bringToFront:"), &command);
    drainEvents();
    EXPECT_EQ(order(), str("BA"));
    // Toggling again ends the mode and hides the palette.
    controller->performAction(str("toggleCaptionMode:"), &toggle);
    drainEvents();
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_FALSE(palette().isVisible());
}

// ---------------------------------------------------------------------------
// The palette

TEST_F(PhotoViewCaptionTest, ThePaletteTurnsByQuartersAndUndoesAFontChange) {
    showPhotos();
    const QList<TMObjectRef> captions = lay(2);
    enterCaptionMode();
    EXPECT_EQ(palette().content(), CaptionController::NoSelection);
    click({70, 170});
    ASSERT_EQ(palette().content(), CaptionController::Properties);
    ASSERT_EQ(palette().currentCaption(), captions[0]);
    // A quarter turn right gives 270 and one left returns to 0, each recorded as a CAP_PROPERTY
    // step.
    palette().rotateRightButton()->click();
    EXPECT_EQ(captions[0]->rotation(), 270);
    palette().rotateLeftButton()->click();
    EXPECT_EQ(captions[0]->rotation(), 0);
    EXPECT_EQ(undo().undoActionName(), localizedString(str("CAP_PROPERTY")));

    const Font before = balloon(captions[0])->font();
    QComboBox* size = palette().fontSizeComboBox();
    size->setCurrentText(str("36"));
    // Setting the combo's text is followed by a direct call to sizeChanged, which reads that text.
    palette().sizeChanged();
    EXPECT_EQ(balloon(captions[0])->font().pointSize(), 36);
    const int beeps = ModalAlert::beepCount();
    // 0.5 is refused: one beep, the font keeps 36 points and the combo shows "36" again.
    size->setCurrentText(str("0.5"));
    palette().sizeChanged();
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    EXPECT_EQ(balloon(captions[0])->font().pointSize(), 36);
    EXPECT_EQ(size->currentText(), str("36"));
    // Undoing the size restores the font both on the caption and in the catalog, and the combo
    // shows the restored size as a whole number.
    undo().undo();
    drainEvents();
    EXPECT_EQ(balloon(captions[0])->font(), before);
    EXPECT_EQ(balloon(storedCaptions()[0])->font(), before);
    EXPECT_EQ(size->currentText(), QString::number(int(before.pointSize())));

    // Shift-clicking B selects two captions, and the palette switches to its multi-selection
    // content.
    click({150, 170}, Qt::ShiftModifier);
    EXPECT_EQ(palette().content(), CaptionController::MultiSelection);
    // Closing deselects the panel's captions.
    palette().close();
    drainEvents();
    EXPECT_TRUE(panel()->selectedCaptions().isEmpty());
    EXPECT_EQ(controller->editMode(), PhotoEditModeCaption);
}

TEST_F(PhotoViewCaptionTest, WorkInAnotherCatalogWindowClosesThePaletteAndEndsEveryMode) {
    showPhotos();
    lay(1);
    CatalogDocument other;
    auto* otherController = new CatalogWindowController;
    otherController->setDocument(&other);
    otherController->setup();
    // The other window starts in red-eye mode, so the test can see that every catalog window's
    // mode ends.
    otherController->setEditMode(PhotoEditModeRedEye);
    enterCaptionMode();
    int posted = 0;
    // Counts posts of the palette-closed notification; the observer is removed before the counter
    // goes out of scope.
    NotificationCenter::defaultCenter().addObserver(this, str(kCaptionPanelClosedNofity), nullptr,
                                                    [&](const Notification&) { ++posted; });
    // The colour panel and the text sheet are part of the work.
    palette().fillColorWell()->activate();
    // While the colour panel is active, a heartbeat keeps the palette open: the colour panel
    // counts as part of the caption work.
    QApplication::setActiveWindow(ColorPanel::sharedColorPanel()->dialog());
    palette().heartbeat();
    EXPECT_TRUE(palette().isVisible());
    palette().fillColorWell()->deactivate();
    ColorPanel::sharedColorPanel()->close();
    QApplication::setActiveWindow(window());
    palette().heartbeat();
    EXPECT_TRUE(palette().isVisible());
    EXPECT_EQ(posted, 0);

    // Another catalog window becoming active hides the palette, posts once, and ends edit mode in
    // both windows.
    QApplication::setActiveWindow(otherController->window());
    // The palette notices the other window as it becomes active.
    EXPECT_EVENTUALLY(!palette().isVisible());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(controller->editMode(), PhotoEditModeNone);
    EXPECT_EQ(otherController->editMode(), PhotoEditModeNone);
    NotificationCenter::defaultCenter().removeObserver(this);
    // Deleted before the stack document it was given, which is destroyed when the test returns.
    delete otherController;
    drainEvents();
}

TEST_F(PhotoViewCaptionTest, APaletteWhosePanelGoesClosesWithoutPosting) {
    showPhotos();
    lay(1);
    enterCaptionMode();
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(this, str(kCaptionPanelClosedNofity), nullptr,
                                                    [&](const Notification&) { ++posted; });
    // Deleting the controller removes the panel; the null pointer keeps TearDown from touching it.
    delete controller;
    controller = nullptr;
    drainEvents();
    EXPECT_EQ(palette().associatedView(), nullptr);
    // With no panel left, the heartbeat hides the palette without posting.
    palette().heartbeat();
    EXPECT_FALSE(palette().isVisible());
    EXPECT_EQ(posted, 0);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(PhotoViewCaptionTest, ADrawnCaptionWithTextAndFillShowsOnThePhotoUntilThreeUndos) {
    showPhotos();
    enterCaptionMode();
    drag({100, 100}, {{150, 140}, {250, 200}});
    ASSERT_EQ(storedCaptions().size(), 1);
    {
        ModalAlert::ScopedDialogResponder answer([](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(str("captionTextField"))->setText(str("Hello"));
            return QDialog::Accepted;
        });
        QTest::mouseDClick(panel(), Qt::LeftButton, Qt::NoModifier, at({175, 150}));
        drainEvents();
    }
    ASSERT_EQ(palette().currentCaption(), storedCaptions()[0]);
    const QColor fill(20, 160, 40);
    // The colour well's signal, its colour and the palette's handler are each driven by hand, as a
    // choice in the colour panel would.
    Q_EMIT palette().fillColorWell()->colorChosen(fill);
    palette().fillColorWell()->setColor(fill);
    palette().fillColorChanged();
    drainEvents();
    EXPECT_EQ(balloon(storedCaptions()[0])->text(), str("Hello"));
    EXPECT_EQ(balloon(storedCaptions()[0])->fillColor().toQColor().rgb(), fill.rgb());
    const auto shownAt = [&](Point image) {
        return panel()->grab().toImage().pixelColor(at(image));
    };
    const QColor shown = shownAt({120, 175});
    // The red and green differences together must stay under 40 for the pixel to count as the
    // fill.
    EXPECT_LT(std::abs(shown.green() - fill.green()) + std::abs(shown.red() - fill.red()), 40)
        << shown.name().toStdString();
    // Printed too: image point (120, 175) counts y from the bottom of 400 x 300.
    const QImage printed = printedPhoto(*controller, *document, {400, 300});
    // On a 400 x 300 print the image point (120, 175) is pixel (120, 125).
    const QColor ink =
        printed.pixelColor(120 * printed.width() / 400, (300 - 175) * printed.height() / 300);
    EXPECT_LT(std::abs(ink.green() - fill.green()) + std::abs(ink.red() - fill.red()), 40)
        << ink.name().toStdString();
    // Three undos take away the fill, the text and the drawing, in that order.
    for (int i = 0; i < 3; ++i) {
        undo().undo();
        drainEvents();
    }
    EXPECT_TRUE(storedCaptions().isEmpty());
    EXPECT_TRUE(panel()->captions().isEmpty());
    const QImage bare = printedPhoto(*controller, *document, {400, 300});
    const QColor photoInk =
        bare.pixelColor(120 * bare.width() / 400, (300 - 175) * bare.height() / 300);
    // With the caption gone the same printed pixel must differ from the fill by at least 40.
    EXPECT_GE(std::abs(photoInk.green() - fill.green()) + std::abs(photoInk.red() - fill.red()), 40)
        << photoInk.name().toStdString();
}

// A new caption's font is one the font pop-ups know: its family is chosen and
// its typefaces are listed, the caption's own among them.
TEST_F(PhotoViewCaptionTest, ANewCaptionShowsItsFamilyAndTypefacesInThePalette) {
    showPhotos();
    enterCaptionMode();
    drag({100, 100}, {{150, 140}, {250, 200}});
    ASSERT_EQ(storedCaptions().size(), 1);
    ASSERT_EQ(palette().content(), CaptionController::Properties);
    const Font font = balloon(storedCaptions()[0])->font();
    EXPECT_EQ(palette().fontFamilyPopUp()->currentText(), font.familyName());
    QComboBox* typefaces = palette().fontTypefacePopUp();
    EXPECT_GT(typefaces->count(), 0);
    ASSERT_GE(typefaces->currentIndex(), 0);

    // Choosing another of its typefaces gives the caption that face.
    const int other = typefaces->currentIndex() == 0 ? 1 : 0;
    if (typefaces->count() > 1) {
        const QString face = typefaces->itemText(other);
        typefaces->setCurrentIndex(other);
        // QComboBox emits activated only on user interaction, so it is emitted here after setting
        // the index.
        Q_EMIT typefaces->activated(other);
        drainEvents();
        EXPECT_EQ(typefaces->currentText(), face);
        EXPECT_NE(balloon(storedCaptions()[0])->font(), font);
    }
}

// Selection handles are as large on the screen whatever the photo's size, as
// the squares that take a press on them are.
TEST_F(PhotoViewCaptionTest, SelectionHandlesKeepOneSizeOnTheScreen) {
    const struct {
        int width;
        int height;
    } photos[] = {{400, 300}, {1200, 800}, {3000, 2000}};
    for (const auto& size : photos) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        // The catalog is emptied so the new white photo is entry 0.
        while (catalog().fileCount() > 0)
            catalog().removeEntryAtIndex(0);
        QImage white(size.width, size.height, QImage::Format_RGB32);
        white.fill(Qt::white);
        ASSERT_TRUE(catalog().addFileEntry(
            writeImage(dir.filePath(str("white%1.png").arg(size.width)), white, "png")));
        showFirstPhoto();
        // One selected caption over the middle of the photo.
        const Point origin{size.width * 0.3f, size.height * 0.3f};
        TMObjectRef caption = TMCaptionObject::newTemplateObjectWithOriginSize(
            origin, {size.width * 0.4f, size.height * 0.3f});
        caption->setSelected(true);
        catalog().setFileImageCaptionsAtIndexTo(0, {QVariant::fromValue(caption)});
        drainEvents();
        enterCaptionMode();

        // The handle on the balloon's lower-left corner, found by its blue.
        const QPoint corner = at(origin);
        const QImage shown = panel()->grab().toImage();
        QRect handle;
        // Scans 12 pixels around the caption's lower-left corner. Pixels clearly bluer and greener
        // than red join a bounding rectangle, which must measure 6 to 10 pixels each way.
        for (int y = corner.y() - 12; y <= corner.y() + 12; ++y)
            for (int x = corner.x() - 12; x <= corner.x() + 12; ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.blue() - c.red() > 40 && c.green() - c.red() > 30)
                    handle |= QRect(x, y, 1, 1);
            }
        EXPECT_GE(handle.width(), 6);
        EXPECT_LE(handle.width(), 10);
        EXPECT_GE(handle.height(), 6);
        EXPECT_LE(handle.height(), 10);
        // Its middle takes a press as a handle: a drag from there resizes.
        EXPECT_NE(caption->knobUnderPoint(
                      UTMapPoint(panel()->imageFrame(), panel()->imageRect(),
                                 panel()->boundsPointFromWidget(QPointF(handle.center())))),
                  0);
        // The mode ends here, so the next size's enterCaptionMode starts from no edit mode.
        controller->setEditMode(0);
        drainEvents();
    }
}
