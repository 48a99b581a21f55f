/*
 * Tests for the catalog window's grid of photo cells, built on a fixture that adds photos, sizes
 * the clip view to a number of columns, clicks cells and drains the event loop. Each test acts
 * through the mouse, keys, context menus or the window controller, then checks the catalog's
 * selection and attributes, the files on disk, the scroll position or the pixels the grid draws.
 * Alerts, panels and dialogs are answered by scoped responders installed before the action that
 * raises them. Events are drained after each action because sheets and notifications arrive
 * through the loop. The rename tests use a second fixture that starts from one selected JPEG and
 * answers the rename dialog from a queue of typed names.
 */
#include "GridFixture.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/system/Workspace.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/Mnemonics.h"
#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"
#include "support/WaitFor.h"
#include "utilities/GeometryUtilities.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace {

// Turns a UTF-8 literal into a QString; used for file names, localized keys and the notification
// and pasteboard constants alike.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Returns the first action whose data converts to the tag, or null when none does, so callers that
// trigger the result straight away depend on the menu holding that tag.
QAction* actionWithTag(QMenu* menu, int tag) {
    for (QAction* action : menu->actions())
        if (action->data().toInt() == tag)
            return action;
    return nullptr;
}

// Notes what the desktop was asked to do.
class RecordingWorkspace : public Workspace {
public:
    // Becomes the shared workspace for as long as it lives, so open and reveal requests made
    // during a test are recorded here and do not reach the desktop.
    RecordingWorkspace() { Workspace::setSharedWorkspace(this); }
    // Clears the shared workspace so later code does not reach this object once the test's local
    // has gone.
    ~RecordingWorkspace() override { Workspace::setSharedWorkspace(nullptr); }
    // Reports success so the caller treats the open as done.
    bool openFile(const QString& path) override {
        opened.append(path);
        return true;
    }
    // Joins path and root into one string, so a test can check both arguments with a single list
    // comparison.
    bool selectFile(const QString& path, const QString& root) override {
        shown.append(path + str(" in ") + root);
        return true;
    }
    QStringList opened;
    QStringList shown;
};

} // namespace

class GridTest : public GridFixture {
protected:
    // The photo's file removed; the window shows the missing file's error in a
    // sheet, which comes through the event loop (later under load) and is answered.
    void removeAndAnswerTheError(const char* name) {
        // The file goes first; testing the entries afterwards is what makes the catalog notice it
        // is missing and raise the sheet.
        QFile::remove(dir.filePath(str(name)));
        bool answered = false;
        // Installed before the check so the sheet is answered with the default button as soon as
        // it is shown, whenever the event loop delivers it; the flag records that it ran.
        ModalAlert::ScopedResponder answer([&answered](const ModalAlert::Request&) {
            answered = true;
            return int(ModalAlert::DefaultReturn);
        });
        catalog().testAllEntriesForChanges();
        // Polls the loop until the responder has run. Callers wrap this in ASSERT_NO_FATAL_FAILURE
        // so a sheet that never comes stops the calling test too.
        ASSERT_TRUE(waitFor([&] { return answered; }));
    }
};

TEST_F(GridTest, LayoutFollowsTheClipViewDownToUnderOneCell) {
    struct Case {
        const char* what;
        int entries;
        int clipWidth;
        int columns;
        int rows;
    };
    // The cases share one catalog and entries are only ever added, so each case's count must not
    // be below the one before it. A width of kCell - 1 fits no column, giving 0 columns and 1 row.
    // Exactly kCell gives one column of 4 rows. 3 * kCell + 10 fits 3 columns with 10 to spare, so
    // 6 entries make 2 rows and 7 make 3.
    const Case cases[] = {
        {"empty", 0, 300, 0, 0},
        {"under one cell", 4, kCell - 1, 0, 1},
        {"exactly one cell", 4, kCell, 1, 4},
        {"fewer entries than room", 4, 10 * kCell, 4, 1},
        {"full grid", 6, 3 * kCell + 10, 3, 2},
        {"three columns", 7, 3 * kCell + 10, 3, 3},
    };
    // Counts the entries already in the catalog from earlier cases, so each case adds only the
    // difference.
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (added < c.entries) {
            ASSERT_TRUE(catalog().addFileEntry(photo(str("l%1.png").arg(added))));
            ++added;
        }
        // Lets the added entries reach the grid before the clip view is resized and the layout is
        // read.
        drainEvents();
        ASSERT_NO_FATAL_FAILURE(sizeClip(c.clipWidth, 300));
        EXPECT_EQ(grid()->columns(), c.columns);
        EXPECT_EQ(grid()->rows(), c.rows);
        // The grid is as large as its cells, and never smaller than the clip view.
        EXPECT_EQ(grid()->size(),
                  QSize(std::max(c.columns * kCell, c.clipWidth), std::max(c.rows * kCell, 300)));
        // With no column the grid still reports one row, but has no cell rect and hits nothing.
        if (c.columns == 0 && c.entries > 0) {
            EXPECT_EQ(grid()->getCellRectAtIndex(0), kZeroRect);
            EXPECT_EQ(grid()->cellIndexUnderPoint({10, 250}), -1);
        }
    }
}

// The rects show cells 92 square. Cell 4 is column 1 of row 1, so x = 92 and y = 300 - 92 - 92 =
// 116. The point (100, 120) falls inside it.
TEST_F(GridTest, CellsHitAndLieRowByRowFromTheTopLeft) {
    addPhotos(5);
    sizeForColumns(3);
    // The grid is 300 high: row 0 at the top, y upward.
    EXPECT_EQ(grid()->getCellRectAtIndex(0), Rect(0, 208, 92, 92));
    EXPECT_EQ(grid()->getCellRectAtIndex(4), Rect(92, 116, 92, 92));
    // Index 5 is one past the five entries, so it has no rect.
    EXPECT_EQ(grid()->getCellRectAtIndex(5), kZeroRect);
    EXPECT_EQ(grid()->cellIndexUnderPoint({100, 120}), 4);
    // Column 2 of row 1 would be cell 5, which does not exist.
    EXPECT_EQ(grid()->cellIndexUnderPoint({200, 120}), -1); // past the last entry
    // Three columns end at x = 276, so x = 300 is right of them.
    EXPECT_EQ(grid()->cellIndexUnderPoint({300, 250}), -1); // beside the columns
}

TEST_F(GridTest, ClicksSelectAsShiftAndCommandSay) {
    addPhotos(8);
    sizeForColumns(4);
    struct Step {
        int index;
        Qt::KeyboardModifiers modifiers;
        QList<int> selection;
    };
    // Steps are cumulative, each starting from the selection the previous one left. Ctrl toggles
    // one cell: 3 joins {7}, then 7 and 3 leave in turn until nothing is selected. Shift with
    // nothing selected then selects only the clicked cell.
    const Step steps[] = {
        {2, Qt::NoModifier, {2}},
        {5, Qt::ShiftModifier, {2, 3, 4, 5}}, // down to the one before
        {0, Qt::ShiftModifier, {0, 1, 2, 3, 4, 5}},
        {7, Qt::NoModifier, {7}},
        {3, Qt::ControlModifier, {3, 7}}, // Ctrl is Command
        {7, Qt::ControlModifier, {3}},
        {3, Qt::ControlModifier, {}}, // the only selected one
        {4, Qt::ShiftModifier, {4}},  // nothing selected: only the cell
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        click(step.index, step.modifiers);
        EXPECT_EQ(selected(), step.selection);
    }
    // A click beside the cells clears the selection.
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier, QPoint(380, 10));
    drainEvents();
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(GridTest, ADoubleClickSwitchesPanels) {
    addPhotos(2);
    sizeForColumns(2);
    // Tag 0 is the panel shown before the double click; the same double click both selects cell 1
    // and switches to panel 1.
    EXPECT_EQ(controller->currentViewTag(), 0);
    QTest::mouseDClick(grid(), Qt::LeftButton, Qt::NoModifier, cellPoint(1));
    drainEvents();
    EXPECT_EQ(selected(), QList<int>{1});
    EXPECT_EQ(controller->currentViewTag(), 1);
}

TEST_F(GridTest, TheMarkerBoxTogglesTheMarkerInEveryMode) {
    addPhotos(2);
    sizeForColumns(2);
    // Starts from a known unmarked state, so the first toggle has a definite direction.
    catalog().setMarkerAtIndexTo(1, false);
    catalog().setSelectionAtIndex(0);
    const bool before = catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool();
    // The fractions place the click 8 and 15 units in from the cell's corner, over its marker box
    // rather than its picture.
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier,
                      cellPoint(1, 8.0f / kCell, 15.0f / kCell));
    drainEvents();
    EXPECT_NE(catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool(), before);
    EXPECT_EQ(selected(), QList<int>{0}); // the marker click selects nothing
    // In arrangement mode 2 the same click must toggle again, so the marker ends equal to its
    // starting value.
    document->setPrintArrangementMode(2);
    drainEvents();
    QTest::mouseClick(grid(), Qt::LeftButton, Qt::NoModifier,
                      cellPoint(1, 8.0f / kCell, 15.0f / kCell));
    drainEvents();
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrMarked, 1).toBool(), before);
}

TEST_F(GridTest, ArrowKeysMoveTheSelectionAndRowsWrapWithinTheColumn) {
    addPhotos(7);
    sizeForColumns(3); // rows of 3: 0 1 2 / 3 4 5 / 6
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    };
    // Each step clears the selection and selects only `from`, so the steps do not depend on each
    // other. Ctrl with an arrow jumps to an end of the catalog: Right from 3 goes to the last
    // entry, 6, and Up from 4 goes to the first, 0.
    const Step steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1, 4},
        {Qt::Key_Down, Qt::NoModifier, 4, 1},  // no row 3 in this column: back to the top
        {Qt::Key_Down, Qt::NoModifier, 6, 0},  // the last row wraps to the top
        {Qt::Key_Up, Qt::NoModifier, 0, 6},    // up from the top: the lowest cell of the column
        {Qt::Key_Up, Qt::NoModifier, 2, 5},    // the column has no cell in the last row
        {Qt::Key_Up, Qt::NoModifier, -1, 6},   // nothing selected: the last entry
        {Qt::Key_Down, Qt::NoModifier, -1, 0}, // nothing selected: the first
        {Qt::Key_Right, Qt::NoModifier, 3, 4},
        {Qt::Key_Left, Qt::NoModifier, 3, 2},
        {Qt::Key_Right, Qt::ControlModifier, 3, 6},
        {Qt::Key_Up, Qt::ControlModifier, 4, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from);
        catalog().clearSelection();
        if (step.from >= 0)
            catalog().setSelectionAtIndex(step.from);
        // Keys go to the window, not the grid, so the test also covers the window routing them to
        // the grid.
        QTest::keyClick(window(), step.key, step.modifiers);
        drainEvents();
        EXPECT_EQ(selected(), QList<int>{step.to});
    }
}

// Home, End and a page of rows, each alone and with Shift, which extends
// the selection from the cell the last click or plain key went to: on from
// there, back over it, and from the anchor a Command click left.
TEST_F(GridTest, HomeEndPagesAndShiftExtendFromTheAnchor) {
    addPhotos(10);
    // Two rows shown make a page two rows, i.e. 6 cells: PageUp from 9 lands on 3. PageDown from 4
    // would reach 10, which does not exist, so it stops on the last entry, 9.
    sizeForColumns(3, 200); // rows of 3: 0 1 2 / 3 4 5 / 6 7 8 / 9; two rows shown
    const auto range = [](int from, int to) {
        QList<int> cells;
        for (int i = from; i <= to; ++i)
            cells.append(i);
        return cells;
    };
    constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Step {
        int click; // -1: a key
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QList<int> selection;
    };
    // Cumulative, with the anchor at 4 after the first click. Shift moves only the far end: Right
    // to 5 gives {4,5}, Down to 8 gives 4..8, Left to 7 gives 4..7, Up to 4 leaves {4}, and Up to
    // 1 gives 1..4. A plain key moves the anchor as well, so after the plain PageUp to 3 and Right
    // to 4 and the PageDown and PageUp back to 3, Shift with Command Down spans 3..9.
    const Step steps[] = {
        {4, Qt::NoModifier, Qt::Key_unknown, {4}},
        {-1, shift, Qt::Key_Right, {4, 5}},
        {-1, shift, Qt::Key_Down, range(4, 8)},
        {-1, shift, Qt::Key_Left, range(4, 7)},
        {-1, shift, Qt::Key_Up, {4}}, // back to the anchor
        {-1, shift, Qt::Key_Up, range(1, 4)},
        {-1, shift, Qt::Key_Home, range(0, 4)},
        {-1, shift, Qt::Key_End, range(4, 9)},
        {-1, shift, Qt::Key_PageUp, {3, 4}}, // two rows up from 9
        {-1, shift, Qt::Key_PageDown, range(4, 9)},
        {-1, shift, Qt::Key_Right, range(4, 9)}, // nothing past the end
        {-1, Qt::NoModifier, Qt::Key_Home, {0}},
        {-1, shift, Qt::Key_Left, {0}},
        {-1, Qt::NoModifier, Qt::Key_End, {9}},
        {-1, Qt::NoModifier, Qt::Key_PageUp, {3}},
        {-1, Qt::NoModifier, Qt::Key_Right, {4}},
        {-1, Qt::NoModifier, Qt::Key_PageDown, {9}}, // the last row doesn't reach the column
        {-1, Qt::NoModifier, Qt::Key_PageUp, {3}},
        {-1, shift | Qt::ControlModifier, Qt::Key_Down, range(3, 9)}, // Command: to the end
        // A Shift click extends as the mouse does, and the keys go on from it.
        {2, Qt::NoModifier, Qt::Key_unknown, {2}},
        {5, shift, Qt::Key_unknown, range(2, 5)},
        {-1, shift, Qt::Key_Right, range(2, 6)},
        {-1, shift, Qt::Key_Up, range(2, 3)},
        // A Command click anchors where it clicked; the range spans from there.
        {0, Qt::NoModifier, Qt::Key_unknown, {0}},
        {7, Qt::ControlModifier, Qt::Key_unknown, {0, 7}},
        {-1, shift, Qt::Key_Left, {6, 7}},
    };
    for (const Step& step : steps) {
        // Labels each step by the cell clicked or by the key combination typed.
        SCOPED_TRACE(step.click >= 0
                         ? QStringLiteral("click %1").arg(step.click).toStdString()
                         : QKeySequence(step.key | step.modifiers).toString().toStdString());
        if (step.click >= 0)
            click(step.click, step.modifiers);
        else
            QTest::keyClick(window(), step.key, step.modifiers);
        drainEvents();
        EXPECT_EQ(selected(), step.selection);
    }
}

// Extending tells the catalog's observers of every cell it changed, as clicks
// do, and shows the cell the keys went to.
TEST_F(GridTest, ExtendingNotifiesTheChangedCellsAndScrollsToTheMovingEnd) {
    addPhotos(12);
    sizeForColumns(3, 150); // one row shown
    QList<int> told;
    // The observer is keyed by the list's address and collects the indexes each selection notice
    // carries; it is removed by that same address before the list goes out of scope.
    NotificationCenter::defaultCenter().addObserver(
        &told, str(kVQFileCatalogSelectionChangedNotify), &catalog(),
        [&told](const Notification& notification) {
            for (const QVariant& index :
                 notification.userInfo().value(str(kUpdatedIndexesKey)).toList())
                told.append(index.toInt());
        });
    click(7);
    // Discards the notices from the click, so only the extending keys are counted.
    told.clear();
    // Extending from 7 up to 4 adds 4, 5 and 6. Moving back down drops them again, and the next
    // Down adds 8, 9 and 10.
    QTest::keyClick(window(), Qt::Key_Up, Qt::ShiftModifier); // 4 to 7
    QTest::keyClick(window(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Down, Qt::ShiftModifier); // 7 to 10
    drainEvents();
    NotificationCenter::defaultCenter().removeObserver(&told);
    EXPECT_EQ(selected(), (QList<int>{7, 8, 9, 10}));
    // Cells 4, 5 and 6 are reported twice, so the list is sorted and deduplicated. Cell 7, in the
    // selection throughout, never appears.
    std::sort(told.begin(), told.end());
    told.erase(std::unique(told.begin(), told.end()), told.end());
    EXPECT_EQ(told, (QList<int>{4, 5, 6, 8, 9, 10}));
    const Rect shown = scroll()->documentVisibleRect();
    // The visible rect is grown by one on each side so a cell lying flush with an edge still
    // counts as shown.
    EXPECT_TRUE(containsRect(insetRect(shown, -1, -1), grid()->getCellRectAtIndex(10)));
}

TEST_F(GridTest, NavigationLeavesAnEmptyCatalogAlone) {
    // With no entries, none of these plain, Command, page or Shift keys may select anything or
    // change the catalog.
    sizeForColumns(3);
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_PageDown);
    QTest::keyClick(window(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(catalog().fileCount(), 0);
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(GridTest, RotationFromTheMenuAddsTheAngleWithinAFullTurn) {
    addPhotos(1);
    sizeForColumns(1);
    struct Case {
        float start;
        int tag;
        float expected;
    };
    // The action adds 90 for right, -90 for left and 180 for flip. A sum of +360 or -360 comes
    // back to 0, while 0 - 90 stays at -90, so the angle is not folded into 0..360.
    const Case cases[] = {{270, kTagRotateRight, 0},
                          {-270, kTagRotateLeft, 0},
                          {180, kTagRotateRight, 270},
                          {90, kTagFlip, 270},
                          {0, kTagRotateLeft, -90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, c.start);
        // The context menu is built over cell 0 with no modifier keys held.
        QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(0).center(), 0);
        ASSERT_NE(menu, nullptr);
        QAction* action = actionWithTag(menu, c.tag);
        ASSERT_NE(action, nullptr);
        action->trigger();
        drainEvents();
        const QVariant rotation = catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0);
        EXPECT_FLOAT_EQ(rotation.toFloat(), c.expected);
    }
}

TEST_F(GridTest, TurningAPhotoTurnsItsCropWithIt) {
    addPhotos(1); // 40 x 30
    sizeForColumns(1);
    // The controller's rotate commands act on the selection, so the entry must be selected.
    catalog().setSelectionAtIndex(0);
    // A crop that lies within the photo either way round.
    const Rect crop{12, 2, 10, 10};
    const Rect photo{0, 0, 40, 30};
    catalog().setFileImageCropAtIndexTo(0, crop);
    ASSERT_EQ(catalog().getFileImageCropAtIndex(0), crop);
    controller->rotateImageRight();
    // The expected crop is computed with the same utility against the unturned 40 x 30 bounds.
    const Rect right = UTRotateRectRight90(crop, photo);
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), right);
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90);
    controller->rotateImageLeft();
    // Back within the turned photo: where it was.
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), crop);
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 0);
    // No crop: nothing to turn.
    catalog().setFileImageCropAtIndexTo(0, kZeroRect);
    // Flip with an empty crop still adds 180 to the rotation, which is 0 again after the right and
    // left turns.
    controller->flipImage();
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), kZeroRect);
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 180);
}

TEST_F(GridTest, RemovalAsksFirstAndKeepsTheViewOnTheRowsShown) {
    addPhotos(30);
    // Ten rows of 92 make the grid 920 high inside a 300 high clip view; with y upward, the top of
    // the document is at 920.
    sizeForColumns(3); // 10 rows, 300 high
    scroll()->firstSelection();
    const Rect top = scroll()->documentVisibleRect();
    EXPECT_EQ(top.maxY(), 920);
    for (int index : {27, 28, 29})
        catalog().setSelectionAtIndex(index);
    // firstSelection selected cell 0; clearing it leaves only the last three entries to remove.
    catalog().clearSelectionAtIndex(0);
    const QList<int> before = serials();
    QStringList asked;
    // The responder reads this local on each alert, so changing it later changes how the next
    // alert is answered.
    int answer = ModalAlert::DefaultReturn; // Cancel
    ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& r) {
        asked.append(r.message);
        return answer;
    });
    controller->removeFiles();
    drainEvents();
    // The warning is asked once, and cancelling leaves all 30 entries.
    EXPECT_EQ(asked, QStringList{localizedString(str("REMOVE_WARN"))});
    EXPECT_EQ(catalog().fileCount(), 30);

    answer = ModalAlert::AlternateReturn; // OK
    controller->removeFiles();
    drainEvents();
    // OK removes entries 27 to 29; the first 27 keep their serials and order.
    EXPECT_EQ(serials(), before.mid(0, 27));
    // The entry after the removed ones (past the end: the first) is selected and
    // the rows at the top stay in view.
    EXPECT_EQ(selected(), QList<int>{0});
    EXPECT_EQ(grid()->rows(), 9);
    // Nine rows now make the grid 828 high, and the view stays at its top rather than keeping its
    // old distance from the bottom.
    EXPECT_EQ(scroll()->documentVisibleRect().maxY(), 828);
    EXPECT_EQ(scroll()->verticalScroller()->value(), 0);
}

TEST_F(GridTest, RemovalInTheMiddleKeepsTheSelectionInView) {
    addPhotos(30);
    sizeForColumns(3);
    // setSelectionIndex selects 13 and scrolls to it; 14 is then added to the selection.
    scroll()->setSelectionIndex(13);
    catalog().setSelectionAtIndex(14);
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::AlternateReturn); });
    // After 13 and 14 go, the entry that was at 15 moves to 13 and becomes the selection.
    const int next = serials().at(15);
    controller->removeFiles();
    drainEvents();
    ASSERT_EQ(selected(), QList<int>{13});
    EXPECT_EQ(serials().at(13), next);
    const Rect shown = scroll()->documentVisibleRect();
    EXPECT_TRUE(containsRect(insetRect(shown, -1, -1), grid()->getCellRectAtIndex(13)));
}

TEST_F(GridTest, ScrollingToTheSelection) {
    addPhotos(30);
    sizeForColumns(3); // 920 high in a 300 clip view
    // Nothing selected: cell 0, with the top of what shows at the document's top.
    scroll()->scrollToSelection();
    EXPECT_EQ(scroll()->documentVisibleRect().maxY(), 920);
    scroll()->setSelectionIndex(29);
    Rect shown = scroll()->documentVisibleRect();
    EXPECT_TRUE(containsRect(insetRect(shown, -1, -1), grid()->getCellRectAtIndex(29)));
    // An index equal to the entry count is out of range, so neither the selection nor the view
    // changes.
    scroll()->setSelectionIndex(30); // beyond the entries: left alone
    EXPECT_EQ(selected(), QList<int>{29});
    scroll()->firstSelection();
    EXPECT_EQ(scroll()->documentVisibleRect().maxY(), 920);
    EXPECT_EQ(selected(), QList<int>{0});
}

TEST_F(GridTest, AFrameChangeKeepsTheRowsAtTheTopInView) {
    addPhotos(30);
    sizeForColumns(3); // 920 high
    scroll()->firstSelection();
    ASSERT_EQ(scroll()->documentVisibleRect().maxY(), 920);
    // Only the height changes, from 300 to 320, so the rows stay at 10 and the view stays at the
    // top.
    sizeForColumns(3, 320);
    EXPECT_EQ(grid()->rows(), 10);
    EXPECT_EQ(scroll()->documentVisibleRect().maxY(), 920);
    EXPECT_EQ(scroll()->verticalScroller()->value(), 0);
}

TEST_F(GridTest, ShrinkingFromFiveColumnsToUnderOneReflows) {
    addPhotos(12);
    sizeForColumns(5, 200);
    scroll()->setSelectionIndex(11);
    drainEvents();
    for (int columns = 5; columns >= 1; --columns) {
        SCOPED_TRACE(columns);
        ASSERT_NO_FATAL_FAILURE(sizeForColumns(columns, 200));
        EXPECT_EQ(grid()->columns(), columns);
        // Rows are the entry count divided by the columns, rounded up: 5 columns give 3 rows and 1
        // column gives 12.
        EXPECT_EQ(grid()->rows(), (12 + columns - 1) / columns);
        scroll()->scrollToSelection();
        EXPECT_TRUE(containsRect(insetRect(scroll()->documentVisibleRect(), -1, -1),
                                 grid()->getCellRectAtIndex(11)));
    }
    // A clip view lower than a cell shows the cell's top-left corner.
    ASSERT_NO_FATAL_FAILURE(sizeClip(kCell + 10, 60));
    scroll()->scrollToSelection();
    const Rect cell = grid()->getCellRectAtIndex(11);
    EXPECT_EQ(scroll()->documentVisibleRect().maxY(), cell.maxY());
    // Under one cell: no columns, no cell, and scrolling to it returns at once.
    ASSERT_NO_FATAL_FAILURE(sizeClip(kCell - 20, 200));
    EXPECT_EQ(grid()->columns(), 0);
    EXPECT_EQ(grid()->rows(), 1);
    const Rect before = scroll()->documentVisibleRect();
    scroll()->scrollToSelection();
    EXPECT_EQ(scroll()->documentVisibleRect(), before);
    // Row movement has no column to move along.
    QTest::keyClick(window(), Qt::Key_Down);
    drainEvents();
    EXPECT_EQ(selected(), QList<int>{11});
    // And back: the cells return.
    ASSERT_NO_FATAL_FAILURE(sizeForColumns(4, 200));
    EXPECT_EQ(grid()->columns(), 4);
}

TEST_F(GridTest, MenuItemsFollowTheSelectionTheModeAndSheets) {
    // A file removed under the background loader would race it: thumbnails here
    // are made as cells are drawn.
    catalog().setUsesDeferedLoader(false);
    QGuiApplication::clipboard()->clear();
    addPhotos(2);
    sizeForColumns(2);
    // Entry 1 becomes disabled once its file is gone; the sheet for it must already be answered
    // and detached, or every item would validate as disabled.
    ASSERT_NO_FATAL_FAILURE(removeAndAnswerTheError("p1.png"));
    ASSERT_FALSE(ModalAlert::hasAttachedSheet(window()));
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1).toBool());
    const Point over0 = grid()->getCellRectAtIndex(0).center();
    const Point over1 = grid()->getCellRectAtIndex(1).center();

    // Collects the tags that validate as enabled for the current selection and mode, skipping
    // separators.
    auto enabledTags = [&](QMenu* menu) {
        QList<int> tags;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && grid()->validateMenuItem(action))
                tags.append(action->data().toInt());
        return tags;
    };
    // A present local photo.
    QMenu* menu = grid()->menuForEvent(over0, 0);
    EXPECT_EQ(menu->objectName(), str("Entry Context"));
    EXPECT_EQ(enabledTags(menu),
              (QList<int>{kTagCopy, kTagCut, kTagClear, kTagDuplicate, kTagRotateRight,
                          kTagRotateLeft, kTagFlip, kTagExport, kTagRemove, kTagRename, kTagMark,
                          kTagUnmark, kTagOpenInFinder, kTagRevealInFinder}));
    // A missing one: locate instead of rename.
    menu = grid()->menuForEvent(over1, 0);
    EXPECT_EQ(selected(), QList<int>{1});
    // The missing file swaps Rename for Locate and loses Export; the other items stay enabled.
    EXPECT_EQ(enabledTags(menu),
              (QList<int>{kTagCopy, kTagCut, kTagClear, kTagDuplicate, kTagRotateRight,
                          kTagRotateLeft, kTagFlip, kTagRemove, kTagMark, kTagUnmark, kTagLocate,
                          kTagOpenInFinder, kTagRevealInFinder}));
    // Book arrangement: no marking.
    // The window takes the document's arrangement from its notice.
    document->setPrintArrangementMode(2);
    drainEvents();
    EXPECT_FALSE(grid()->validateMenuItem(actionWithTag(menu, kTagMark)));
    document->setPrintArrangementMode(0);
    drainEvents();
    // A contextual click on a selected cell keeps the selection.
    catalog().setSelectionAtIndex(0);
    // With cells 0 and 1 selected, a Control-held menu over cell 1 leaves the selection as it is.
    grid()->menuForEvent(over1, ControlKeyMask);
    EXPECT_EQ(selected(), (QList<int>{0, 1}));
    // Beside the cells: the short menu, the selection cleared.
    QMenu* shortMenu = grid()->menuForEvent({150, 20}, 0);
    EXPECT_EQ(shortMenu->objectName(), str("Short Entry Context"));
    EXPECT_EQ(shortMenu->actions().size(), 4);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_TRUE(enabledTags(shortMenu).isEmpty());
    // Paste, once the clipboard holds files, catalog entries or a picture.
    for (const auto& fill : std::initializer_list<std::function<void(QMimeData&)>>{
             [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(dir.filePath(str("p0.png")))}); },
             [](QMimeData& d) {
                 Pasteboard::setPropertyListForType(
                     d, QVariantList{QVariantMap{{str(kEntryPathKey), str("/x.png")}}},
                     str(kVQFileCatalogObjectPboardType));
             },
             [](QMimeData& d) { d.setImageData(QImage(4, 4, QImage::Format_RGB32)); }}) {
        // The clipboard takes ownership of the mime data, so a fresh object is made each time.
        auto* data = new QMimeData;
        fill(*data);
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(enabledTags(shortMenu), QList<int>{kTagPaste});
    }
    // Plain text is none of the accepted kinds, so Paste stays disabled.
    QGuiApplication::clipboard()->setText(str("text"));
    EXPECT_TRUE(enabledTags(shortMenu).isEmpty());
    QGuiApplication::clipboard()->clear();
    // While a sheet is attached, nothing.
    catalog().setSelectionAtIndex(0);
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    // The removal warning is attached as a sheet at once but answered only from the event loop.
    // Before the drain every item is disabled; after it they are enabled again.
    controller->removeFiles();
    EXPECT_TRUE(enabledTags(menu).isEmpty());
    drainEvents();
    EXPECT_FALSE(enabledTags(menu).isEmpty());
}

TEST_F(GridTest, ARightClickOpensTheMenuOverTheCell) {
    addPhotos(3);
    sizeForColumns(3);
    // A mouse context-menu event at cell 2, in both widget and global coordinates, as the platform
    // would send it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cellPoint(2),
                            grid()->mapToGlobal(cellPoint(2)));
    QApplication::sendEvent(grid(), &event);
    QMenu* menu = grid()->findChild<QMenu*>(str("Entry Context"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(selected(), QList<int>{2});
    // Opening enabled its items.
    EXPECT_TRUE(actionWithTag(menu, kTagRename)->isEnabled());
    EXPECT_TRUE(actionWithTag(menu, kTagCopy)->isEnabled());
    // Closes the visible menu so it does not outlast the test.
    menu->close();
}

TEST_F(GridTest, TheEditItemsAreTheCatalogWindowsCommands) {
    catalog().setUsesDeferedLoader(false);
    QGuiApplication::clipboard()->clear();
    addPhotos(3);
    sizeForColumns(4);
    // The menu over a cell selects that cell, so the command acts on it. A failing ASSERT inside
    // the lambda returns from the lambda only; the test goes on to its next checks.
    const auto choose = [&](int cell, int tag) {
        QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(cell).center(), 0);
        ASSERT_TRUE(grid()->validateMenuItem(actionWithTag(menu, tag))) << tag;
        actionWithTag(menu, tag)->trigger();
        drainEvents();
    };
    const auto clipboardHoldsEntries = [] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && Pasteboard(data).hasType(str(kVQFileCatalogObjectPboardType));
    };
    choose(1, kTagCopy);
    EXPECT_TRUE(clipboardHoldsEntries());
    EXPECT_EQ(catalog().fileCount(), 3);
    // Pasting over cell 0 inserts the copied p1 before it, giving p1, p0, p1, p2.
    choose(0, kTagPaste);
    EXPECT_EQ(names(), (QStringList{str("p1.png"), str("p0.png"), str("p1.png"), str("p2.png")}));
    choose(3, kTagDuplicate);
    EXPECT_EQ(catalog().fileCount(), 5);
    EXPECT_EQ(names().count(str("p2.png")), 2);
    QGuiApplication::clipboard()->clear();
    // Cut removes cell 1, now p0, and leaves the entries on the emptied clipboard.
    choose(1, kTagCut);
    EXPECT_TRUE(clipboardHoldsEntries());
    EXPECT_EQ(names().count(str("p0.png")), 0);
    EXPECT_EQ(catalog().fileCount(), 4);
    // Clear removes cell 0 without touching the clipboard, leaving three entries.
    choose(0, kTagClear);
    EXPECT_EQ(catalog().fileCount(), 3);
    // Beside the cells, the short menu pastes at the end.
    QMenu* shortMenu = grid()->menuForEvent({300, 20}, 0);
    ASSERT_EQ(shortMenu->objectName(), str("Short Entry Context"));
    actionWithTag(shortMenu, kTagPaste)->trigger();
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 4);
    EXPECT_EQ(name(3), str("p0.png"));
}

// A name longer than its label shows in the whole lines the label holds; the
// label's lower edge cuts no line of text in half.
TEST_F(GridTest, ALongNameShowsInWholeLinesOfItsLabel) {
    catalog().setUsesDeferedLoader(false);
    const QStringList files{str("a long name for a photo of the trip to the coast.png"),
                            str("IMG_20240101_123456_HDR_panorama_final_version.png"),
                            str("short.png")};
    for (const QString& file : files)
        ASSERT_TRUE(catalog().addFileEntry(photo(file)));
    drainEvents();
    // One row of three cells holds a long sentence-like name, a long name without spaces, and a
    // short one.
    sizeForColumns(3);
    // The label is assumed to use the application font at 10 points, so the test measures with the
    // same font.
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    const qreal lineSpacing = QFontMetricsF(font).lineSpacing();
    const QImage shot = grid()->grab().toImage();
    // The grab may be at a device pixel ratio above 1, so widget coordinates are scaled to image
    // pixels.
    const qreal scale = shot.devicePixelRatio();
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const Rect cell = grid()->getCellRectAtIndex(i);
        // A name wider than the label, which begins 16 in from the cell's left edge, is given a 25
        // high label; one that fits gets 20.
        const bool wraps = QFontMetricsF(font).horizontalAdvance(files[i]) > cell.width() - 16;
        const float height = wraps ? 25 : 20;
        const QRectF label = grid()->widgetRectFromBounds(
            {cell.minX() + 16, cell.minY() + 2, cell.width() - 16, height});
        // Counts the whole lines that fit, at least 1. For example, with a line spacing of 12, a
        // 25 high label holds 2 whole lines, and the last unit below them must be free of dark
        // pixels.
        const int whole = std::max(1, int(height / lineSpacing));
        // Counts pixel rows between two heights that have any pixel darker than mid-grey across
        // the label's width.
        const auto darkRows = [&](qreal from, qreal to) {
            int rows = 0;
            for (int y = int(std::ceil(from * scale)); y < int(to * scale); ++y)
                for (int x = int(label.left() * scale); x < int(label.right() * scale); ++x)
                    if (qGray(shot.pixel(x, y)) < 128) {
                        ++rows;
                        break;
                    }
            return rows;
        };
        // The first line must hold some text, and nothing may be drawn below the last whole line.
        EXPECT_GT(darkRows(label.top(), label.top() + lineSpacing), 0);
        EXPECT_EQ(darkRows(label.top() + whole * lineSpacing, label.bottom()), 0);
    }
}

TEST_F(GridTest, TheDrawersActionPopUpOpensTheGridsCommandsAtItsLeft) {
    addPhotos(2);
    sizeForColumns(2);
    QToolButton* popUp = scroll()->actionPopUpMenu();
    ASSERT_NE(popUp, nullptr);
    auto* own = qobject_cast<CatalogWindow*>(window());
    // The pop-up lives in the window's catalog drawer, not in the grid itself.
    EXPECT_TRUE(own->catalogDrawer()->isAncestorOf(popUp));
    EXPECT_TRUE(popUp->isVisible());
    // Its face is the action image and nothing else.
    EXPECT_TRUE(popUp->text().isEmpty());
    const QImage face = popUp->grab().toImage();
    // More than ten dark pixels on a button with no text shows that the image is drawn.
    int dark = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            dark += qGray(face.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);

    catalog().clearSelection();
    // Only entry 1 is selected, so the rotate command must turn it and leave entry 0 alone.
    catalog().setSelectionAtIndex(1);
    QTest::mousePress(popUp, Qt::LeftButton);
    QMenu* menu = nullptr;
    // The menu opens through the event loop, so the test polls the scroll view's child menus until
    // one is visible.
    ASSERT_TRUE(waitFor([&] {
        for (QMenu* each : scroll()->findChildren<QMenu*>())
            if (each->isVisible())
                menu = each;
        return menu != nullptr;
    }));
    QTest::mouseRelease(popUp, Qt::LeftButton);
    // Opening at the left means the menu's right edge is no further right than the button's left
    // edge, in global coordinates.
    EXPECT_LE(menu->geometry().right(), popUp->mapToGlobal(QPoint(0, 0)).x());
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << Mnemonics::plainText(action->text());
    EXPECT_EQ(titles.size(), 17);
    EXPECT_EQ(titles.first(), localizedString(str("COPY_MENU_TITLE")));
    EXPECT_TRUE(actionWithTag(menu, kTagRename)->isEnabled());
    // Entry 1's file is present, so Rename is enabled and Locate is not.
    EXPECT_FALSE(actionWithTag(menu, kTagLocate)->isEnabled());
    actionWithTag(menu, kTagRotateRight)->trigger();
    menu->close();
    drainEvents();
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 1).toFloat(), 90.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 0.0f);
}

// How many pixels of the cell's image box are within the tolerance of the colour.
int pixelsNear(const QImage& shot, const QRectF& box, const QColor& colour, int tolerance = 12) {
    int count = 0;
    // Box coordinates are in widget units and are scaled by the grab's pixel ratio before pixels
    // are read.
    const qreal scale = shot.devicePixelRatio();
    for (int y = int(box.top() * scale); y < int(box.bottom() * scale); ++y)
        for (int x = int(box.left() * scale); x < int(box.right() * scale); ++x)
            count += near(shot.pixel(x, y), colour, tolerance);
    return count;
}

// A photo from a web address that is still being fetched shows a page with a
// globe; one whose file is missing shows a crossed-out photo, dimmed.
TEST_F(GridTest, CellsShowStandInPicturesForAFetchAndAMissingFile) {
    RetrieverHost urlHost;
    LocalHttpServer server;
    LocalHttpServer::Reply hang;
    // The server holds this request open, so entry 0 stays mid-fetch for the whole test.
    hang.hang = true;
    server.setReply("/w/slow.jpg", hang);
    catalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/w/slow.jpg"))));
    addPhotos(1);
    ASSERT_NO_FATAL_FAILURE(removeAndAnswerTheError("p0.png"));
    sizeForColumns(2);
    // Maps a cell's image box into widget coordinates, which is where the grab's pixels lie.
    const auto box = [&](int index) {
        return grid()->widgetRectFromBounds(
            grid()->imageBoxOfCell(grid()->getCellRectAtIndex(index)));
    };
    // The globe's sea, and the red cross at half strength over white.
    const QColor sea(0x5f, 0x97, 0xcf);
    const QColor dimmedCross(0xe4, 0xa1, 0x9d);
    // Pictures are drawn asynchronously, so each colour check polls until enough matching pixels
    // appear.
    EXPECT_TRUE(waitFor([&] { return pixelsNear(grid()->grab().toImage(), box(0), sea) > 100; }));
    EXPECT_TRUE(
        waitFor([&] { return pixelsNear(grid()->grab().toImage(), box(1), dimmedCross) > 50; }));
    // Shown while the fetch waits on the server.
    EXPECT_TRUE(waitFor([&] { return server.requestCount("/w/slow.jpg") > 0; }));
    EXPECT_TRUE(pixelsNear(grid()->grab().toImage(), box(0), sea) > 100);
    // Stops the background loader while the request still hangs, before the server and host go out
    // of scope.
    catalog().stopDeferedLoader();
}

TEST_F(GridTest, OpenAndShowInTheFileManager) {
    addPhotos(2);
    sizeForColumns(2);
    // Declared after the grid is set up; from here until the test ends, open and reveal requests
    // are recorded.
    RecordingWorkspace workspace;
    QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(1).center(), 0);
    actionWithTag(menu, kTagOpenInFinder)->trigger();
    actionWithTag(menu, kTagRevealInFinder)->trigger();
    const QString path = catalog().getFileAttributeAtIndex(kCatalogAttrPath, 1).toString();
    EXPECT_EQ(workspace.opened, QStringList{path});
    // The reveal request names the file together with the directory that holds it.
    EXPECT_EQ(workspace.shown, QStringList{path + str(" in ") + QFileInfo(path).absolutePath()});
}

TEST_F(GridTest, LocateAMissingFileThroughThePanel) {
    // A file removed under the background loader would race it: thumbnails here
    // are made as cells are drawn.
    catalog().setUsesDeferedLoader(false);
    addPhotos(1);
    sizeForColumns(1);
    // The replacement file is created before p0 is removed, so the panel can answer with a path
    // that exists.
    const QString moved = photo(str("elsewhere.png"));
    QFile::remove(dir.filePath(str("p0.png")));
    catalog().testAllEntriesForChanges();
    catalog().setSelectionAtIndex(0);
    ModalAlert::PanelRequest seen;
    // Records the request the panel was opened with and answers as if the user had chosen the
    // moved file.
    ModalAlert::ScopedPanelResponder panels([&](const ModalAlert::PanelRequest& request) {
        seen = request;
        return QStringList{moved};
    });
    QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(0).center(), 0);
    actionWithTag(menu, kTagLocate)->trigger();
    drainEvents();
    // The title is the localized template with its placeholder replaced by the missing file's
    // name.
    EXPECT_EQ(seen.title, localizedString(str("LOCATE_TITLE")).replace(str("%@"), str("p0.png")));
    EXPECT_EQ(seen.prompt, localizedString(str("LOCATE_PROMPT")));
    EXPECT_EQ(seen.directory, dir.path());
    EXPECT_TRUE(seen.extensions.contains(str("png")));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(), moved);
    // Choosing the file updates the entry's path and enables it again.
    EXPECT_TRUE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 0).toBool());
}

// ---------------------------------------------------------------------------
// Rename

class GridRenameTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // One 40 x 30 JPEG in its own column, selected, so each rename acts on entry 0.
        ASSERT_TRUE(catalog().addFileEntry(photo(str("a.jpg"), 40, 30, "jpeg")));
        drainEvents();
        sizeForColumns(1);
        catalog().setSelectionAtIndex(0);
    }
    // Answers the rename panel with the typed names in turn; an empty optional cancels.
    void rename(std::deque<std::optional<QString>> typed) {
        ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
            ++panels;
            auto* field = dialog.findChild<QLineEdit*>(str("renameField"));
            EXPECT_NE(field, nullptr);
            // Records the name the field showed, which the tests compare against the entry's
            // current file name.
            shownNames.append(field ? field->text() : QString());
            if (typed.empty() || !typed.front())
                return 0;
            field->setText(*typed.front());
            typed.pop_front();
            return 1;
        });
        QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(0).center(), 0);
        menu->actions().at(0); // built
        // Triggers every action tagged Rename in the menu built over cell 0.
        for (QAction* action : menu->actions())
            if (action->data().toInt() == kTagRename)
                action->trigger();
        drainEvents();
    }
    // Lists only the files in the directory, sorted by name, so comparisons do not depend on
    // creation order.
    QStringList files() { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    QString path() { return catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(); }

    int panels = 0;
    QStringList shownNames;
};

TEST_F(GridRenameTest, TheOldExtensionStaysOn) {
    struct Case {
        const char* typed;
        const char* file;
    };
    // The cases rename the same file in turn. A typed extension other than .jpg is kept as part of
    // the name, while one matching .jpg in any case is not added again.
    const Case cases[] = {{"b", "b.jpg"}, {"c.png", "c.png.jpg"}, {"D.JPG", "D.JPG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rename({str(c.typed)});
        EXPECT_EQ(files(), QStringList{str(c.file)});
        EXPECT_EQ(path(), dir.filePath(str(c.file)));
    }
    // Each panel offers the file's current name, extension included.
    EXPECT_EQ(shownNames, (QStringList{str("a.jpg"), str("b.jpg"), str("c.png.jpg")}));
}

TEST_F(GridRenameTest, ANameWithASlashOrNoNameIsAskedAgain) {
    const int beeps = ModalAlert::beepCount();
    // A slash, an empty name and only spaces are each refused with a beep and the panel asked
    // again; "e" is finally accepted.
    rename({str("sub/b"), str(""), str("  "), str("e")});
    EXPECT_EQ(panels, 4);
    EXPECT_EQ(ModalAlert::beepCount() - beeps, 3);
    EXPECT_EQ(files(), QStringList{str("e.jpg")});
}

TEST_F(GridRenameTest, AnExistingNameAsksBeforeAnythingMoves) {
    photo(str("taken.jpg"), 10, 10, "jpeg");
    QStringList titles;
    // The responder reads this value at each alert; the default answer asks for another name.
    int answer = ModalAlert::DefaultReturn; // Rename: ask again
    ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& r) {
        titles.append(r.title + str("|") + r.message);
        return answer;
    });
    rename({str("taken"), str("free")});
    EXPECT_EQ(titles.size(), 1) << titles.join(str("\n")).toStdString();
    EXPECT_TRUE(titles.value(0).startsWith(localizedString(str("DUP_RENAME")) + str("|")));
    // The conflict alert names the existing file with its extension added.
    EXPECT_TRUE(titles.value(0).contains(str("taken.jpg")));
    EXPECT_EQ(files(), (QStringList{str("free.jpg"), str("taken.jpg")}));

    answer = ModalAlert::AlternateReturn; // Cancel ends the command
    // The alternate answer ends the command, so "never" is left unused in the queue and no file
    // moves.
    rename({str("taken"), str("never")});
    EXPECT_EQ(files(), (QStringList{str("free.jpg"), str("taken.jpg")}));
    // Its own name again: nothing to do.
    rename({str("free.jpg")});
    EXPECT_EQ(files(), (QStringList{str("free.jpg"), str("taken.jpg")}));
}

TEST_F(GridRenameTest, CancelRenamesNothing) {
    // An empty entry cancels the first panel, so only one is shown and the file keeps its name.
    rename({std::nullopt});
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(files(), QStringList{str("a.jpg")});
}
