// The template chooser sheet on a catalog window, answered through the dialog
// seam with its controls worked as a user would.
#include "PrintFixture.h"

#include "documents/TemplateSelectorWindowController.h"
#include "platform/foundation/UndoManager.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

class TemplateChooser : public PrintFixture {
protected:
    // Removing the kept chooser size makes every test open the sheet at its default size; the
    // accepting test relies on this to see the size written back only by the chooser.
    void SetUp() override {
        PrintFixture::SetUp();
        emptyTemplateLibrary();
        host.settings.remove(PrefTemplateSelectorSize);
    }

    // Templates "T1" to "Tn" of one category, the master the last.
    void installTemplates(int count) {
        // Templates are appended in install order, so templates[i] is "T" + (i + 1), each 200 ×
        // 100 with one photo cell.
        for (int i = 1; i <= count; ++i) {
            const QByteArray id = "T" + QByteArray::number(i);
            templates.append(useTemplate(id.constData(), {200, 100}, {{10, 10, 50, 50}}));
        }
        // Clearing the undo stack after installing means a later canUndo() is true only if the
        // chooser itself changed the master.
        document->undoManager()->removeAllActions();
    }

    // Runs the chooser; `work` gets it shown, before it answers for the user.
    void runChooser(const std::function<void(TemplateSelectorWindowController&)>& work) {
        // The responder only runs if the chooser really opened as a modal dialog; `ran` records
        // that, and it is checked after the action returns.
        bool ran = false;
        ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
            // The dialog is mapped back to its controller; anything other than a chooser is
            // rejected at once so the modal run still ends.
            auto* chooser = qobject_cast<TemplateSelectorWindowController*>(
                WindowController::forWindow(&dialog));
            EXPECT_NE(chooser, nullptr);
            if (!chooser)
                return int(QDialog::Rejected);
            // Showing the dialog and draining events gives the grid and scroll view their real
            // geometry before `work` measures widths or clicks cells.
            dialog.show();
            drainEvents();
            ran = true;
            work(*chooser);
            // Whatever the buttons or keys inside `work` set (accepted or rejected) becomes the
            // modal's answer.
            return dialog.result();
        });
        controller->performAction(str("chooseTemplate:"), nullptr);
        drainEvents();
        EXPECT_TRUE(ran);
    }

    // Widens or narrows the sheet until the grid's scroll view holds `width`.
    static void setContentWidth(TemplateSelectorWindowController& chooser, int width) {
        QDialog& dialog = *chooser.dialog();
        // The dialog is resized by the difference: a 460-wide dialog whose content is 400 becomes
        // 410 to reach 350. This assumes the content grows one-for-one with the dialog, which the
        // assertion checks.
        dialog.resize(dialog.width() + width - chooser.contentWidth(), dialog.height());
        drainEvents();
        ASSERT_EQ(chooser.contentWidth(), width);
    }

    // Heightens or lowers the sheet until the grid's scroll view shows `rows`
    // whole rows and a part of the next.
    static void setShownRows(TemplateSelectorWindowController& chooser, int rows) {
        QDialog& dialog = *chooser.dialog();
        const QWidget* viewport = chooser.templateScrollView()->viewport();
        // The extra quarter row shows part of the next row, so exactly `rows` rows count as shown,
        // which the PageDown step relies on. With 2 rows this is 2 × kHeight + kHeight / 4.
        const int wanted = rows * TemplateButtonCell::kHeight + TemplateButtonCell::kHeight / 4;
        dialog.resize(dialog.width(), dialog.height() + wanted - viewport->height());
        drainEvents();
        ASSERT_EQ(viewport->height(), wanted);
    }

    static QString selectedID(TemplateSelectorWindowController& chooser) {
        // An empty string comes back when there is no grid or no selected cell.
        const TemplateButtonCell* cell =
            chooser.matrix() ? chooser.matrix()->selectedCell() : nullptr;
        return cell ? cell->documentID() : QString();
    }

    static void click(TemplateSelectorWindowController& chooser, int index) {
        TemplateButtonMatrix& matrix = *chooser.matrix();
        const int columns = matrix.numberOfColumns();
        // Cells are numbered row by row: index 4 in 3 columns is row 1, column 1.
        const QRect frame = matrix.cellFrameAtRowColumn(index / columns, index % columns);
        QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier, frame.center());
    }

    // The last entry is the document's master when a test starts.
    QList<TemplateHandleRef> templates;
};

TEST_F(TemplateChooser, SevenTemplatesReflowFromThreeToTwoColumnsKeepingTheSelection) {
    installTemplates(7);
    // Low enough that the master's row is below the first.
    host.setPreferencesNSSizeFor({460, 300}, PrefTemplateSelectorSize);
    runChooser([&](TemplateSelectorWindowController& chooser) {
        TemplateButtonMatrix* matrix = chooser.matrix();
        ASSERT_NE(matrix, nullptr);
        // The size stored in preferences is the size the sheet opens at.
        EXPECT_EQ(chooser.dialog()->size(), QSize(460, 300));
        // The master is the one checked cell, selected and scrolled into view.
        EXPECT_EQ(selectedID(chooser), str("T7"));
        EXPECT_TRUE(matrix->selectedCell()->drawsCheckmark());
        EXPECT_EQ(
            std::count_if(matrix->cells().begin(), matrix->cells().end(),
                          [](const TemplateButtonCell& cell) { return cell.drawsCheckmark(); }),
            1);
        QWidget* viewport = chooser.templateScrollView()->viewport();
        const QRect cell = matrix->selectedCellFrame();
        EXPECT_GT(chooser.templateScrollView()->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(
            viewport->rect().contains(QRect(matrix->mapTo(viewport, cell.topLeft()), cell.size())));
        EXPECT_EQ(chooser.selectionName()->text(), str("T7"));

        struct Case {
            int width, columns, rows;
        };
        // Seven cells in 3 columns need 3 rows (9 slots); in 2 columns they need 4 rows (8 slots).
        // The slots left over are filler.
        for (const Case c : {Case{350, 3, 3}, Case{250, 2, 4}}) {
            setContentWidth(chooser, c.width);
            matrix = chooser.matrix();
            EXPECT_EQ(matrix->numberOfColumns(), c.columns) << c.width;
            EXPECT_EQ(matrix->numberOfRows(), c.rows) << c.width;
            EXPECT_EQ(selectedID(chooser), str("T7")) << c.width;
            // Only the seven real templates are enabled, however many filler slots the reflow
            // adds.
            int enabled = 0;
            for (const TemplateButtonCell& each : matrix->cells())
                enabled += each.isEnabled();
            EXPECT_EQ(enabled, 7);
        }
        // The cell left over is not selectable.
        EXPECT_FALSE(matrix->selectCellAtIndex(7));
        EXPECT_EQ(selectedID(chooser), str("T7"));
        chooser.cancelButton()->click();
    });
    // Cancelling leaves T7 as master and records nothing to undo.
    EXPECT_EQ(document->masterTemplate(), templates.last());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

TEST_F(TemplateChooser, TheA4AndLetterVersionsOfATemplateReadDifferentlyAndWhole) {
    const char* names[] = {"2-Up with Cut Marks (A4)", "2-Up with Cut Marks (Letter)"};
    for (const char* name : names)
        useTemplate(name, {200, 100}, {{10, 10, 50, 50}});
    // A separate master keeps both tested cells unchecked, so their drawings differ only by their
    // names.
    useTemplate("Master", {200, 100}, {{10, 10, 50, 50}});
    runChooser([&](TemplateSelectorWindowController& chooser) {
        TemplateButtonMatrix* matrix = chooser.matrix();
        ASSERT_NE(matrix, nullptr);
        ASSERT_GE(matrix->numberOfColumns(), 2);
        // The whole grid is grabbed once and cut up per cell, matching what the screen shows.
        const QImage drawn = matrix->grab().toImage();
        QList<QImage> bands;
        QList<QImage> pictures;
        for (int i = 0; i < 2; ++i) {
            const TemplateButtonCell& cell = matrix->cells()[i];
            ASSERT_EQ(cell.title(), str(names[i]));
            ASSERT_FALSE(cell.drawsCheckmark());
            const QRect frame = matrix->cellFrameAtRowColumn(0, i);
            // The name's band and the thumbnail's area above it, as the screen
            // shows them.
            const int bandTop = frame.bottom() + 1 - TemplateButtonCell::kTitleBand;
            bands << drawn.copy(frame.left(), bandTop, frame.width(),
                                TemplateButtonCell::kTitleBand);
            pictures << drawn.copy(frame.left(), frame.top(), frame.width(), bandTop - frame.top());
            // The lines shown end as the name does.
            const QStringList lines = TemplateButtonCell::titleLines(
                cell.title(), TemplateButtonCell::titleFont(), frame.width());
            EXPECT_TRUE(lines.last().endsWith(str(i == 0 ? "(A4)" : "(Letter)")))
                << lines.join(u'|').toStdString();
            // Over the cell, the tool tip holds the whole name.
            QHelpEvent help(QEvent::ToolTip, frame.center(), matrix->mapToGlobal(frame.center()));
            QApplication::sendEvent(matrix, &help);
            EXPECT_EQ(QToolTip::text(), str(names[i]));
            QToolTip::hideText();
        }
        EXPECT_PICTURES_DIFFER(bands[0], bands[1]) << "the two names are drawn alike";
        // The names stay in their band, off the thumbnails.
        EXPECT_SAME_PICTURE(pictures[0], pictures[1]);
        chooser.cancelButton()->click();
    });
}

TEST_F(TemplateChooser, ATemplateInstalledWhileOpenGetsItsCellAtOnce) {
    installTemplates(2);
    runChooser([&](TemplateSelectorWindowController& chooser) {
        EXPECT_EQ(chooser.templateCount(), 2);
        // Installing while the sheet is open must add the cell without reopening it.
        useTemplate("T3", {200, 100}, {{10, 10, 50, 50}});
        EXPECT_EQ(chooser.templateCount(), 3);
        EXPECT_EQ(chooser.matrix()->cells()[2].documentID(), str("T3"));
        chooser.cancelButton()->click();
    });
}

TEST_F(TemplateChooser, AcceptingMakesTheClickedTemplateMasterWithUndoAndKeepsTheSize) {
    installTemplates(3);
    QSize size;
    runChooser([&](TemplateSelectorWindowController& chooser) {
        setContentWidth(chooser, 300);
        QComboBox& categories = *chooser.templateCategoryMenu();
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would.
        categories.setCurrentIndex(categories.findText(localizedString(str("ALL"))));
        Q_EMIT categories.activated(categories.currentIndex());
        EXPECT_EQ(chooser.templateCount(), 3);
        click(chooser, 0);
        EXPECT_EQ(selectedID(chooser), str("T1"));
        EXPECT_EQ(chooser.selectionName()->text(), str("T1"));
        size = chooser.dialog()->size();
        chooser.acceptButton()->click();
    });
    EXPECT_EQ(document->masterTemplate(), templates.first());
    // The chosen category is kept on the document's mapper.
    EXPECT_EQ(document->templateMapper()->getCategoryHint(), localizedString(str("ALL")));
    // Accepting stores the sheet's current size in preferences.
    EXPECT_EQ(host.preferencesNSSizeFor(PrefTemplateSelectorSize), Size::fromQSizeF(QSizeF(size)));
    ASSERT_TRUE(document->undoManager()->canUndo());
    // One undo puts the previous master, T7, back.
    document->undoManager()->undo();
    EXPECT_EQ(document->masterTemplate(), templates.last());

    // The next showing opens at the kept size.
    runChooser([&](TemplateSelectorWindowController& chooser) {
        EXPECT_EQ(chooser.dialog()->size(), size);
        chooser.cancelButton()->click();
    });
}

// The grid from the keyboard alone: Tab reaches it from the category pop-up
// and frames the selected template, the keys choose as the table says and
// bring the choice into view, and Return takes it where Escape leaves the
// master as it was.
TEST_F(TemplateChooser, TheKeysChooseATemplateAndReturnTakesIt) {
    installTemplates(7);
    const struct {
        Qt::Key key;
        const char* chosen;
    } keys[] = {
        {Qt::Key_Up, "T4"}, // from the master, T7
        {Qt::Key_Right, "T5"},
        {Qt::Key_Down, "T7"}, // the last row doesn't reach the column
        {Qt::Key_Left, "T6"},
        {Qt::Key_Home, "T1"},
        {Qt::Key_Left, "T1"},
        {Qt::Key_Up, "T1"},
        {Qt::Key_Right, "T2"},
        {Qt::Key_PageDown, "T7"}, // two rows shown: two down, where the
                                  // column ends early
        {Qt::Key_PageUp, "T1"},
        {Qt::Key_End, "T7"},
        {Qt::Key_Right, "T7"},
        {Qt::Key_Up, "T4"},
    };
    // Escape runs first and leaves T7 as master; the Return run then starts again from T7. The
    // same key table ends on T4, so only Return makes templates[3] the master.
    for (const Qt::Key end : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(QKeySequence(end).toString().toStdString());
        int result = -1;
        runChooser([&](TemplateSelectorWindowController& chooser) {
            setContentWidth(chooser, 350); // T1 T2 T3 / T4 T5 T6 / T7
            setShownRows(chooser, 2);
            // Making the dialog the active window lets key clicks and focus changes reach its
            // widgets under test.
            QApplication::setActiveWindow(chooser.dialog());
            TemplateButtonMatrix* matrix = chooser.matrix();
            ASSERT_NE(matrix, nullptr);
            QComboBox* categories = chooser.templateCategoryMenu();
            categories->setFocus(Qt::OtherFocusReason);
            // The master's cell is grabbed before the grid has focus; after Tab, a different
            // picture shows the focus frame being drawn.
            const QRect master = matrix->selectedCellFrame();
            const QImage unframed = matrix->grab(master).toImage();
            QTest::keyClick(categories, Qt::Key_Tab);
            ASSERT_TRUE(matrix->hasFocus());
            EXPECT_PICTURES_DIFFER(matrix->grab(master).toImage(), unframed);

            const QWidget* viewport = chooser.templateScrollView()->viewport();
            for (const auto& step : keys) {
                SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
                QTest::keyClick(matrix, step.key);
                EXPECT_EQ(selectedID(chooser), str(step.chosen));
                EXPECT_EQ(chooser.selectionName()->text(), str(step.chosen));
                const QRect cell = matrix->selectedCellFrame();
                EXPECT_TRUE(viewport->rect().contains(
                    QRect(matrix->mapTo(viewport, cell.topLeft()), cell.size())));
            }
            QTest::keyClick(matrix, end);
            result = chooser.dialog()->result();
        });
        // Return accepts (1) and Escape rejects (0).
        EXPECT_EQ(result, end == Qt::Key_Return ? 1 : 0);
        EXPECT_EQ(document->masterTemplate(), templates[end == Qt::Key_Return ? 3 : 6]);
    }
}

TEST_F(TemplateChooser, ATemplateGoneFromTheLibraryChangesNothing) {
    installTemplates(2);
    runChooser([&](TemplateSelectorWindowController& chooser) {
        click(chooser, 0);
        // Pointing the selected cell at an ID the library lacks makes accepting a no-op: the
        // master is unchanged and no undo action is recorded.
        chooser.matrix()->selectedCell()->setDocumentID(str("Nowhere"));
        chooser.acceptButton()->click();
    });
    EXPECT_EQ(document->masterTemplate(), templates.last());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

TEST_F(TemplateChooser, AcceptWithoutASelectionBeepsAndStaysOpen) {
    installTemplates(1);
    runChooser([&](TemplateSelectorWindowController& chooser) {
        // Replacing the grid with one blank cell leaves nothing selected, and refreshing the
        // selection info shows the localized "NA".
        chooser.matrix()->renewRowsColumns(1, 1, TemplateButtonCell());
        chooser.updateSelectionInfo();
        EXPECT_EQ(chooser.selectionName()->text(), localizedString(str("NA")));
        // The beep count is read first, so exactly one more beep proves that accepting refused.
        const int beeps = ModalAlert::beepCount();
        chooser.acceptButton()->click();
        EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
        EXPECT_TRUE(chooser.dialog()->isVisible());
        chooser.cancelButton()->click();
    });
}

TEST(TemplateButtonCellText, ADescriptionWithLineBreaksIsShownOnOneLine) {
    TemplateButtonCell cell;
    cell.setDescription(QStringLiteral("two\nlines\r\nand more"));
    // Each break character becomes one space with no collapsing: "\n" gives one space and "\r\n"
    // gives two, hence the double space before "and".
    EXPECT_EQ(cell.description(), QStringLiteral("two lines  and more"));
}

} // namespace
