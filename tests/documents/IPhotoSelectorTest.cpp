// The iPhoto album selector, run from the catalog window's iPhoto command over
// a library copied from a Mac, answered through the dialog seam with its
// controls worked as a user would.
#include "catalog/IPhotoLibrary.h"
#include "catalog/VQIPhotoBridge.h"
#include "catalog/VQIPhotoSelector.h"
#include "photoview/PaletteFixture.h"
#include "photoview/PhotoInfoWindowController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/WaitFor.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

class IPhotoSelectorTest : public PaletteFixture {
protected:
    void SetUp() override {
        PaletteFixture::SetUp();
        // The library must exist on disk before its folder goes into the root preference, since
        // setting that preference is what starts the shared bridge reading it.
        ASSERT_TRUE(library.make());
        testHost.setPreferencesStringFor(library.folder(), PrefIPhotoRootDirectory);
        // Stored sheet size and album are cleared so every test opens the sheet on its defaults;
        // the last selector test relies on the album ID staying absent after Cancel.
        testHost.settings.remove(PrefIPhotoSelectorSize);
        testHost.settings.remove(PrefIPhotoAlbumID);
        // No test begins while the bridge is still reading, so the first sheet shown already has
        // its albums.
        ASSERT_TRUE(libraryRead());
    }
    // Reads are released here as well, because a test that fails an ASSERT while holding them
    // returns early and would otherwise leave the shared bridge stalled for the next test.
    void TearDown() override {
        VQIPhotoBridge::holdReadsForTesting(false);
        PaletteFixture::TearDown();
    }

    // Whether the library the settings name has been read, in the time a read takes.
    static bool libraryRead() {
        VQIPhotoBridge& bridge = *VQIPhotoBridge::sharedIPhotoBridge();
        // Both conditions are polled because a finished read can be followed by another one under
        // way, as when the album data is rewritten while a sheet is open.
        const bool read = waitFor([&] { return bridge.status() && !bridge.isReading(); });
        // Whatever the finished read posts to the event loop is handled before the caller goes on
        // to open the sheet.
        drainEvents();
        return read;
    }

    // Runs the iPhoto command; `work` gets the selector shown, before it
    // answers for the user. Answers the sheet's return code.
    int runSelector(const std::function<void(VQIPhotoSelector&)>& work) {
        bool ran = false;
        // Left at -1 when the responder never runs; the EXPECT below reports that, and the
        // caller's check of the code fails too.
        int answer = -1;
        // The responder stands in for the user: the selector's dialog is handed to it instead of
        // waiting for input, and its return value is the code the sheet ends with.
        ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
            auto* selector = qobject_cast<VQIPhotoSelector*>(WindowController::forWindow(&dialog));
            EXPECT_NE(selector, nullptr);
            // Any other dialog is refused, and the EXPECT above already records the failure.
            if (!selector)
                return int(QDialog::Rejected);
            // Shown and drained before `work` runs, so the grid and table have real geometry for
            // clicks at cell centres and for grabbed images.
            dialog.show();
            drainEvents();
            ran = true;
            work(*selector);
            // `work` ends the dialog itself, by OK, Cancel, Escape, or by the sheet closing when
            // the library goes, so its result is the answer: 1 after OK, 0 after Cancel.
            answer = dialog.result();
            return answer;
        });
        // The command runs through the controller's action path, as the menu item would, and the
        // drain lets the end of the sheet reach the window.
        controller->performAction(str("addIPhotos:"), nullptr);
        drainEvents();
        EXPECT_TRUE(ran);
        return answer;
    }

    // After a sheet that took nothing: once the window has heard the sheet's
    // end, no photo waits for the deferred open, and none was added.
    void expectNothingOpened() {
        // The sheet's end is awaited first; only after the window has heard it is an empty
        // deferred list and an empty catalog meaningful.
        ASSERT_EVENTUALLY(!ModalAlert::hasAttachedSheet(controller->window()));
        drainEvents();
        ASSERT_EVENTUALLY(controller->deferedFiles().isEmpty());
        drainEvents();
        EXPECT_EQ(catalog().fileCount(), 0);
    }

    static QStringList captions(VQIPhotoSelector& selector) {
        QStringList list;
        // The matrix is null for an album without photos, so the list is then empty; disabled
        // cells are skipped because they only pad the last row.
        if (selector.matrix())
            for (const VQIPhotoButtonCell& cell : selector.matrix()->cells())
                if (cell.isEnabled())
                    list.append(cell.title());
        return list;
    }
    static QString albumShown(VQIPhotoSelector& selector) {
        // An empty string when no album is selected, so comparisons fail plainly rather than
        // dereferencing null.
        return selector.selectedAlbum() ? iPhotoAlbumName(*selector.selectedAlbum()) : QString();
    }
    static void clickRow(VQIPhotoSelector& selector, int row,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        VQAlbumTableView& table = *selector.albumsTable();
        const QRect rect = table.visualRect(table.model()->index(row, 0));
        // A real click on the row's centre, so the table's own selection and modifier handling
        // runs instead of the selection model being set directly.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, rect.center());
        drainEvents();
    }
    static void clickCell(VQIPhotoSelector& selector, int index,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        VQIPhotoMatrix& grid = *selector.matrix();
        QTest::mouseClick(&grid, Qt::LeftButton, modifiers, grid.cellFrameAtIndex(index).center());
        drainEvents();
    }
    // Widens or narrows the sheet until the grid's scroll view holds `width`.
    static void setContentWidth(VQIPhotoSelector& selector, int width) {
        QDialog& dialog = *selector.dialog();
        // Only the difference is added, so whatever the dialog places around the scroll view is
        // kept: with content 250 wide in a 600-wide dialog, a target of 300 resizes the dialog to
        // 650.
        dialog.resize(dialog.width() + width - selector.contentWidth(), dialog.height());
        drainEvents();
        // Checks that the layout passed the whole change to the grid's scroll view.
        ASSERT_EQ(selector.contentWidth(), width);
    }
    // The colour in the middle of the cell's picture once its thumbnail is read.
    static QColor thumbnailColour(VQIPhotoSelector& selector, int index) {
        // Thumbnails arrive after the cell exists, so the cell's image is polled until it is no
        // longer null.
        const bool read =
            waitFor([&] { return !selector.matrix()->cells()[index].image().isNull(); });
        EXPECT_TRUE(read) << index;
        if (!read)
            return {};
        const QImage pixels = selector.matrix()->cells()[index].image().toQImage();
        // The middle pixel stays clear of the picture's edges, where scaling blends colours.
        return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    }
    static bool near(const QColor& a, const QColor& b) {
        // Each channel may be off by up to 39, since thumbnails are scaled and smoothed: (20, 230,
        // 30) counts as green.
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    }

    // Lives in the fixture's directory under "iphoto" and is written to disk in SetUp.
    IPhotoLibrary library{dir.filePath(str("iphoto"))};
};

} // namespace

TEST_F(IPhotoSelectorTest, TwoPhotosPickedFromAnAlbumJoinTheCatalogWithTheirIPhotoFacts) {
    EXPECT_TRUE(controller->validateItemTag(521)) << "a library to add from";
    // The wait monitor counts are taken now so that resuming can be checked after the photos have
    // been added.
    const int resumed = testHost.waitMonitorResumed;
    const int code = runSelector([&](VQIPhotoSelector& selector) {
        // No album remembered: the first, the whole library.
        QStringList albums;
        // Rows are read through the model in table order, with the whole library first.
        for (int row = 0; row < selector.albumsTable()->numberOfRows(); ++row)
            albums.append(selector.albumsTable()->model()->index(row, 0).data().toString());
        EXPECT_EQ(albums, QStringList({str("Library"), str("Summer"), str("Gone")}));
        EXPECT_EQ(albumShown(selector), str("Library"));
        // The photo kept outside the library is not offered.
        EXPECT_EQ(captions(selector), QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
        // With nothing selected OK stays off, and the summary uses the plural form with a count of
        // 0.
        EXPECT_FALSE(selector.okButton()->isEnabled());
        EXPECT_EQ(selector.selectionSummaryField()->text(),
                  stringWithFormat(text("IPHOTO_SELECTION_SUMMARY2"), 0));

        clickRow(selector, 1);
        EXPECT_EQ(albumShown(selector), str("Summer"));
        ASSERT_EQ(captions(selector), QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
        // The cell keeps the path of the photo's file inside the library.
        EXPECT_EQ(selector.matrix()->cells()[0].filePath(), library.imagePath(str("1")));
        // iPhoto's thumbnail (green) where it can be read, else the photo itself.
        EXPECT_TRUE(near(thumbnailColour(selector, 0), Qt::green));
        EXPECT_TRUE(near(thumbnailColour(selector, 1), Qt::blue));
        EXPECT_TRUE(near(thumbnailColour(selector, 2), Qt::yellow));

        // A 4:3 picture is 80 by 60 points, centred above the caption band; the
        // rest of the cell shows the grid's ground until the cell is selected.
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        QImage shot = selector.matrix()->grab().toImage();
        EXPECT_TRUE(near(shot.pixelColor(9, 19), Qt::green));
        EXPECT_TRUE(near(shot.pixelColor(86, 76), Qt::green));
        EXPECT_FALSE(near(shot.pixelColor(9, 16), Qt::green));
        EXPECT_FALSE(near(shot.pixelColor(86, 79), Qt::green));
        // The cell's corner shows the ground before the cell is selected.
        EXPECT_FALSE(near(shot.pixelColor(2, 2), highlight));

        clickCell(selector, 0);
        shot = selector.matrix()->grab().toImage();
        // Once the cell is selected its corner takes the highlight, the picture is still drawn
        // over it, and the next cell, starting at 96, stays unhighlighted.
        EXPECT_TRUE(near(shot.pixelColor(2, 2), highlight));
        EXPECT_TRUE(near(shot.pixelColor(9, 19), Qt::green));
        EXPECT_FALSE(near(shot.pixelColor(96 + 2, 2), highlight));
        EXPECT_EQ(selector.selectionSummaryField()->text(),
                  stringWithFormat(text("IPHOTO_SELECTION_SUMMARY1"), 1));
        // Control adds the third cell without dropping the first, and the paths come back in grid
        // order.
        clickCell(selector, 2, Qt::ControlModifier);
        EXPECT_EQ(selector.selectionSummaryField()->text(),
                  stringWithFormat(text("IPHOTO_SELECTION_SUMMARY2"), 2));
        // Without this guard, a missing entry could put the same bare key on both sides of the
        // summary checks, and they would pass without testing the text.
        EXPECT_NE(text("IPHOTO_SELECTION_SUMMARY2"), str("IPHOTO_SELECTION_SUMMARY2"));
        EXPECT_EQ(selector.selectedPaths(),
                  QStringList({library.imagePath(str("1")), library.imagePath(str("3"))}));
        ASSERT_TRUE(selector.okButton()->isEnabled());
        selector.okButton()->click();
    });
    EXPECT_EQ(code, 1);
    // The album shown at OK is stored by its ID; 7 is the ID that opens the sheet on Summer in the
    // tests that store it.
    EXPECT_EQ(testHost.preferencesIntFor(PrefIPhotoAlbumID), 7);
    // OK also stores the sheet's size.
    EXPECT_NE(testHost.preferencesNSSizeFor(PrefIPhotoSelectorSize), kZeroSize);

    // Half a second later, as ordinary file entries, with the first selected.
    EXPECT_EQ(catalog().fileCount(), 0);
    // The photos arrive after the sheet has ended, so the count is polled.
    ASSERT_TRUE(waitFor([&] { return catalog().fileCount() == 2; }));
    drainEvents();
    // The photos are added in the order they were picked, under their file names.
    EXPECT_EQ(names(), QStringList({str("beach.jpg"), str("harbour.jpg")}));
    EXPECT_EQ(catalog().getFilePathAtIndex(1), library.imagePath(str("3")));
    EXPECT_EQ(selected(), QList<int>{0});
    EXPECT_GT(testHost.waitMonitorResumed, resumed);
    // Every suspension of the wait monitor during the add was matched by a resume.
    EXPECT_EQ(testHost.waitMonitorResumed, testHost.waitMonitorSuspended);

    // The template codes of the iPhoto group.
    struct Case {
        const char* tag;
        int index;
        QString value;
    };
    // Each case names a template tag, the catalog row it is read at, and the text expected there.
    const Case cases[] = {
        {"iPhoto-IP001", 0, str("Beach")},
        {"iPhoto-IP002", 0, text("STAR_RATING_4")},
        {"iPhoto-IP003", 0, str("Warm day")},
        {"iPhoto-IP001", 1, str("Harbour")},
        {"iPhoto-IP002", 1, text("STAR_RATING_0")}, // 7 stars are none
        {"iPhoto-IP003", 1, str("")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(str(c.tag), c.index), c.value)
            << c.tag << " " << c.index;
    // The same guard as for the summary: the rating text must be an actual translation, not the
    // key itself.
    EXPECT_NE(text("STAR_RATING_4"), str("STAR_RATING_4"));

    // The photo information palette, read only.
    PhotoInfoWindowController* palette = PhotoInfoWindowController::sharedPhotoInfoController();
    // Activated and drained so the palette reads the file selected after the add, Beach at row 0.
    palette->activate();
    drainEvents();
    auto* caption = palette->control<QLineEdit>("_moreInfoIPhotoCaptionField");
    auto* comment = palette->control<QLineEdit>("_moreInfoIPhotoCommentsField");
    auto* rating = palette->control<QLabel>("_moreInfoIPhotoRatingField");
    EXPECT_EQ(caption->text(), str("Beach"));
    EXPECT_EQ(comment->text(), str("Warm day"));
    EXPECT_EQ(rating->text(), text("STAR_RATING_4"));
    EXPECT_TRUE(caption->isEnabled());
    // The field is enabled but read only: its text can be selected, not edited.
    EXPECT_TRUE(caption->isReadOnly());
    EXPECT_TRUE(comment->isReadOnly());
    // Typing reaches a read-only field and changes nothing.
    type(caption, str("Renamed"));
    EXPECT_EQ(caption->text(), str("Beach")) << "nothing takes a new title";
    // A text put in by other means goes back, with a beep.
    const int beeps = ModalAlert::beepCount();
    // setText gets past the read-only flag, so the change handler is called directly, as an edit
    // would call it, and must restore the library's text.
    comment->setText(str("Cold day"));
    palette->doIPhotoCommentChanged();
    EXPECT_EQ(comment->text(), str("Warm day"));
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    // A title changed in the library shows once the file is read again.
    library.photo(str("1")).caption = str("Beach at noon");
    // Rewriting the album data makes the bridge read the library again; the palette and the
    // catalog's tag value both follow the new caption.
    ASSERT_TRUE(library.rewriteAlbumData());
    EXPECT_TRUE(waitFor([&] { return caption->text() == str("Beach at noon"); }));
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(str("iPhoto-IP001"), 0), str("Beach at noon"));
    // Selecting the second file moves the palette to Harbour, whose rating is none and whose
    // comment is empty.
    select({1});
    EXPECT_EQ(caption->text(), str("Harbour"));
    EXPECT_EQ(rating->text(), text("STAR_RATING_0"));
    EXPECT_EQ(comment->text(), str(""));
    // The palette is shared, so it is closed before the next test.
    palette->close();
}

TEST_F(IPhotoSelectorTest, AChangedLibraryFileIsShownInTheOpenSelector) {
    // Album 7 is stored, so the sheet opens on Summer.
    testHost.setPreferencesIntFor(7, PrefIPhotoAlbumID);
    // Pier is in the library before the sheet opens, but reaches Summer only with the rewrite
    // below.
    ASSERT_TRUE(library.addPhoto(str("20"), str("Pier"), Qt::magenta));
    const int code = runSelector([&](VQIPhotoSelector& selector) {
        ASSERT_EQ(albumShown(selector), str("Summer"));
        ASSERT_EQ(captions(selector), QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
        // iPhoto renames the album, retitles a photo and adds one.
        library.albums[1].name = str("Summer 2008");
        library.albums[1].keys.append(str("20"));
        library.photo(str("2")).caption = str("High dunes");
        // A single rewrite carries three changes; the reread is asynchronous, so the grid is
        // polled until the fourth caption appears.
        ASSERT_TRUE(library.rewriteAlbumData());
        ASSERT_TRUE(waitFor([&] { return captions(selector).size() == 4; }));
        EXPECT_EQ(captions(selector),
                  QStringList({str("Beach"), str("High dunes"), str("Harbour"), str("Pier")}));
        EXPECT_EQ(albumShown(selector), str("Summer 2008"));
        // The renamed album keeps its row and its selection.
        EXPECT_EQ(selector.albumsTable()->selectedRow(), 1);
        EXPECT_EQ(selector.albumsTable()->model()->index(1, 0).data().toString(),
                  str("Summer 2008"));
        // The album goes: the first is shown.
        library.albums.erase(library.albums.begin() + 1);
        ASSERT_TRUE(library.rewriteAlbumData(20));
        ASSERT_TRUE(waitFor([&] { return albumShown(selector) == str("Library"); }));
        EXPECT_EQ(selector.albumsTable()->selectedRow(), 0);
        EXPECT_EQ(selector.albumsTable()->numberOfRows(), 2);
        // The library goes: a beep, and the sheet ends as Cancel does.
        clickCell(selector, 0);
        const int beeps = ModalAlert::beepCount();
        // Clearing the root preference leaves the bridge without a library while the sheet is
        // open.
        testHost.setPreferencesStringFor(str(""), PrefIPhotoRootDirectory);
        ASSERT_TRUE(waitFor([&] { return !selector.dialog()->isVisible(); }));
        EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    });
    // Ended as Cancel, and the photo that was selected is not added.
    EXPECT_EQ(code, 0);
    expectNothingOpened();
}

TEST_F(IPhotoSelectorTest, TheSheetKeepsItsSizeAndAlbumOrStartsWithTheFirst) {
    struct Case {
        const char* what;
        QSizeF storedSize;
        std::optional<int> storedAlbum;
        QString shown;
    };
    // A zero size stands for nothing stored; an unset album removes the stored ID.
    const Case cases[] = {
        {"nothing stored", QSizeF(0, 0), std::nullopt, str("Library")},
        {"a size and an album", QSizeF(700, 480), 7, str("Summer")},
        {"an album that is gone", QSizeF(0, 0), 42, str("Library")},
    };
    // The size of the first default sheet is recorded, and every later case without a stored size
    // must match it.
    QSize standard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is written for every case, including zero, so one case's value never carries
        // into the next.
        testHost.setPreferencesNSSizeFor(Size::fromQSizeF(c.storedSize), PrefIPhotoSelectorSize);
        if (c.storedAlbum)
            testHost.setPreferencesIntFor(*c.storedAlbum, PrefIPhotoAlbumID);
        else
            testHost.settings.remove(PrefIPhotoAlbumID);
        runSelector([&](VQIPhotoSelector& selector) {
            if (c.storedSize.isEmpty()) {
                if (standard.isEmpty())
                    standard = selector.dialog()->size();
                EXPECT_EQ(selector.dialog()->size(), standard);
            } else {
                EXPECT_EQ(selector.dialog()->size(), c.storedSize.toSize());
            }
            EXPECT_EQ(albumShown(selector), c.shown);
            selector.cancelButton()->click();
        });
        // Cancel stores nothing.
        EXPECT_EQ(testHost.preferencesNSSizeFor(PrefIPhotoSelectorSize),
                  Size::fromQSizeF(c.storedSize));
    }
}

TEST_F(IPhotoSelectorTest, TenPhotosFillThreeColumnsAndFollowTheWidthKeepingTheSelection) {
    QStringList keys;
    for (int i = 0; i < 10; ++i) {
        const QString id = QString::number(30 + i);
        // IDs 30 to 39 with captions P0 to P9, all in one colour.
        ASSERT_TRUE(library.addPhoto(id, QStringLiteral("P%1").arg(i), Qt::darkGreen));
        keys.append(id);
    }
    // Album 11 holds the ten photos in key order.
    library.albums.push_back({11, str("Ten"), keys});
    ASSERT_TRUE(library.rewriteAlbumData());
    ASSERT_TRUE(waitFor([] {
        return VQIPhotoBridge::sharedIPhotoBridge()->albumWithID(11).has_value();
    })) << "read again at the bridge's next look";
    // Storing the ID makes the sheet open on the new album.
    testHost.setPreferencesIntFor(11, PrefIPhotoAlbumID);
    runSelector([&](VQIPhotoSelector& selector) {
        ASSERT_EQ(albumShown(selector), str("Ten"));
        // With 300 points and 96-point cells there is room for 3 columns (288), so 10 photos need
        // 4 rows and 12 cells, the last two disabled.
        setContentWidth(selector, 300);
        VQIPhotoMatrix* grid = selector.matrix();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->numberOfColumns(), 3);
        EXPECT_EQ(grid->numberOfRows(), 4);
        ASSERT_EQ(grid->cells().size(), 12);
        EXPECT_TRUE(grid->cells()[9].isEnabled());
        EXPECT_FALSE(grid->cells()[10].isEnabled());
        EXPECT_FALSE(grid->cells()[11].isEnabled());
        EXPECT_EQ(grid->size(), QSize(3 * 96, 4 * 112));
        // The cells after the last photo draw nothing, selected or not.
        grid->selectAll();
        const QImage shot = grid->grab().toImage();
        const QColor ground = shot.pixelColor(grid->cellFrameAtIndex(11).center());
        for (int index : {10, 11})
            for (const QPoint& at : {grid->cellFrameAtIndex(index).topLeft() + QPoint(2, 2),
                                     grid->cellFrameAtIndex(index).center()})
                EXPECT_EQ(shot.pixelColor(at), ground) << index;
        EXPECT_NE(shot.pixelColor(grid->cellFrameAtIndex(9).topLeft() + QPoint(2, 2)), ground);
        // The selection is cleared so the drag below starts from nothing.
        grid->deselectAll();
        // A page is the whole rows in view less one.
        const int rows = selector.contentHeight() / 112;
        EXPECT_EQ(selector.photosScrollView()->verticalScrollBar()->pageStep(),
                  std::max(112, (rows - 1) * 112));

        // A double click on an empty cell with nothing selected does nothing.
        QTest::mouseDClick(grid, Qt::LeftButton, Qt::NoModifier,
                           grid->cellFrameAtIndex(11).center());
        drainEvents();
        EXPECT_TRUE(selector.dialog()->isVisible());

        // A drag selects the run; Shift adds to it.
        QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, grid->cellFrameAtIndex(1).center());
        // The move is built by hand so that it carries the held left button in its buttons, which
        // the drag needs.
        QMouseEvent move(QEvent::MouseMove, QPointF(grid->cellFrameAtIndex(3).center()),
                         grid->mapToGlobal(QPointF(grid->cellFrameAtIndex(3).center())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier,
                            grid->cellFrameAtIndex(3).center());
        // The drag from the second cell to the fourth selects the run in between.
        EXPECT_EQ(grid->selectedIndices(), QList<int>({1, 2, 3}));
        // Shift extends the run from its start through the eighth cell.
        clickCell(selector, 8, Qt::ShiftModifier);
        EXPECT_EQ(grid->selectedIndices(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
        // Control toggles the fifth cell off and leaves the rest.
        clickCell(selector, 5, Qt::ControlModifier);
        const QList<int> picked{1, 2, 3, 4, 6, 7, 8};
        EXPECT_EQ(grid->selectedIndices(), picked);

        // 400 points hold 4 columns (384), so 10 photos take 3 rows, and the same photos stay
        // selected.
        setContentWidth(selector, 400);
        EXPECT_EQ(grid->numberOfColumns(), 4);
        EXPECT_EQ(grid->numberOfRows(), 3);
        EXPECT_EQ(grid->selectedIndices(), picked) << "the same photos stay selected";
        EXPECT_EQ(selector.selectedPaths().size(), picked.size());
        // Index 1 is the photo with ID 31, the first one selected.
        EXPECT_EQ(selector.selectedPaths().first(), library.imagePath(str("31")));
        // Narrower than a cell: still one column.
        setContentWidth(selector, 60);
        EXPECT_EQ(grid->numberOfColumns(), 1);
        EXPECT_EQ(grid->numberOfRows(), 10);
        selector.cancelButton()->click();
    });
}

TEST_F(IPhotoSelectorTest, SelectAllInTheAlbumTableSelectsThePhotosOfTheAlbumShown) {
    runSelector([&](VQIPhotoSelector& selector) {
        VQAlbumTableView& table = *selector.albumsTable();
        // Several albums: the photos are those of the one selected last.
        clickRow(selector, 1);
        // Two rows are now selected, and the grid shows the album clicked last, Library.
        clickRow(selector, 0, Qt::ControlModifier);
        EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);
        EXPECT_EQ(albumShown(selector), str("Library"));
        clickRow(selector, 1, Qt::ControlModifier);
        // Row 1 toggled off and back on becomes the last selected, so Summer is shown while both
        // rows stay selected.
        clickRow(selector, 1, Qt::ControlModifier);
        EXPECT_EQ(albumShown(selector), str("Summer"));
        EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);

        table.setFocus();
        // Control-A in the album table selects every photo of the album shown and leaves the album
        // selection as it was.
        QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
        drainEvents();
        EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2) << "albums stay as they were";
        EXPECT_EQ(selector.matrix()->selectedIndices(), QList<int>({0, 1, 2}));
        EXPECT_TRUE(selector.okButton()->isEnabled());
        // The menu command reaches the table the same way.
        selector.matrix()->deselectAll();
        ASSERT_TRUE(table.respondsToAction(str("selectAll:")));
        table.performAction(str("selectAll:"), nullptr);
        EXPECT_EQ(selector.matrix()->selectedIndices(), QList<int>({0, 1, 2}));

        // An album without photos: no grid, nothing to take.
        clickRow(selector, 2);
        EXPECT_EQ(albumShown(selector), str("Gone"));
        // An empty album gets no grid at all; the matrix pointer is null.
        EXPECT_EQ(selector.matrix(), nullptr);
        EXPECT_EQ(selector.selectionSummaryField()->text(),
                  stringWithFormat(text("IPHOTO_SELECTION_SUMMARY2"), 0));
        EXPECT_FALSE(selector.okButton()->isEnabled());
        // Pressing OK directly while it is disabled does not end the sheet.
        selector.doOKButtonPressed();
        EXPECT_TRUE(selector.dialog()->isVisible());
        // Select All with no grid has nothing to select, so OK stays off.
        table.performAction(str("selectAll:"), nullptr);
        EXPECT_FALSE(selector.okButton()->isEnabled());
        // Escape is Cancel.
        QTest::keyClick(selector.dialog(), Qt::Key_Escape);
        EXPECT_FALSE(selector.dialog()->isVisible());
    });
    // The album ID removed in SetUp is still absent after Cancel and reads as 0.
    EXPECT_EQ(testHost.preferencesIntFor(PrefIPhotoAlbumID), 0) << "nothing stored";
    expectNothingOpened();
}

// The library is read on a thread of its own: the command and the sheet are
// there meanwhile, the sheet says that it is reading, and shows the library
// once it has been read.
TEST_F(IPhotoSelectorTest, WhileTheLibraryIsReadTheSheetSaysSoAndThenShowsIt) {
    VQIPhotoBridge& bridge = *VQIPhotoBridge::sharedIPhotoBridge();
    // Clearing the root first leaves the bridge without a library, so the next read starts from no
    // status.
    testHost.setPreferencesStringFor(str(""), PrefIPhotoRootDirectory);
    ASSERT_FALSE(bridge.status());
    // Reads are held before the root is set, so the read that setting it starts cannot finish yet.
    VQIPhotoBridge::holdReadsForTesting(true);
    testHost.setPreferencesStringFor(library.folder(), PrefIPhotoRootDirectory);
    EXPECT_FALSE(bridge.status()) << "not read yet";
    ASSERT_TRUE(bridge.isReading());
    // The command is enabled while the library is still being read.
    EXPECT_TRUE(controller->validateItemTag(521)) << "the library is on its way";
    const int code = runSelector([&](VQIPhotoSelector& selector) {
        // While reading, the sheet shows its indicator, an empty album table and a disabled OK.
        EXPECT_TRUE(selector.readingIndicator()->isVisible());
        EXPECT_EQ(selector.albumsTable()->numberOfRows(), 0);
        EXPECT_FALSE(selector.okButton()->isEnabled());
        // Once released, the read finishes and the sheet fills in without being opened again.
        VQIPhotoBridge::holdReadsForTesting(false);
        ASSERT_TRUE(waitFor([&] { return !selector.readingIndicator()->isVisible(); }));
        EXPECT_EQ(selector.albumsTable()->numberOfRows(), 3);
        EXPECT_EQ(albumShown(selector), str("Library"));
        EXPECT_EQ(captions(selector), QStringList({str("Beach"), str("Dunes"), str("Harbour")}));

        // A change of the file read again while the sheet is open shows too.
        VQIPhotoBridge::holdReadsForTesting(true);
        library.photo(str("1")).caption = str("Beach at noon");
        ASSERT_TRUE(library.rewriteAlbumData());
        ASSERT_TRUE(waitFor([&] { return selector.readingIndicator()->isVisible(); }));
        EXPECT_EQ(captions(selector), QStringList({str("Beach"), str("Dunes"), str("Harbour")}))
            << "what was read before shows meanwhile";
        // Releasing the hold lets the new read finish, and the grid then shows the new caption.
        VQIPhotoBridge::holdReadsForTesting(false);
        ASSERT_TRUE(waitFor([&] { return !selector.readingIndicator()->isVisible(); }));
        EXPECT_EQ(captions(selector),
                  QStringList({str("Beach at noon"), str("Dunes"), str("Harbour")}));
        selector.cancelButton()->click();
    });
    EXPECT_EQ(code, 0);
}
