// Export of the selected photos from a catalog window: the folder sheet and
// its accessory answered through the dialog seam, the files written into a
// temporary folder and read back by Qt's readers and exiv2.
#include "catalog/GridFixture.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ProgressSheet.h"
#include "platform/ui/Toolbar.h"
#include "support/ExportQuestions.h"
#include "support/FatFileSystem.h"
#include "support/FullFileSystem.h"
#include "support/ImageReadBack.h"

#include "support/WaitFor.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <deque>
#include <functional>

namespace {

// Every literal in these tests goes through here, so each comparison is made QString to QString
// and not against a raw char pointer.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Expected titles, buttons and messages are built from the same localized lookup the export uses,
// so the tests hold in any language the strings file provides.
QString text(const char* key) {
    return localizedString(str(key));
}

// A file that cannot be opened gives an empty array, so a missing file never equals non-empty
// content such as "old".
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// If the open fails, the ASSERT returns only from this helper, as gtest ASSERTs do in a void
// function. The calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    // Truncate makes a shorter content fully replace a longer file already at the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every pixel of the picture is near the colour.
bool allPixels(const QImage& image, const QColor& color) {
    // Stops at the first pixel that is not near the colour, so a single stray pixel fails the
    // check.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(image.pixel(x, y), color))
                return false;
    // A null picture has no rows, so the loops do nothing; without this check an unreadable file
    // would pass as all one colour.
    return !image.isNull();
}

// The bases supply the catalog, document, controller, window and source folder, plus the scripted
// alert answers the tests fill in: answers, renames and alerts.
class ExportSelectionTest : public GridFixture, public ExportQuestions {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // Each test writes into out, so a temporary folder that failed to be made stops the test
        // before it starts.
        ASSERT_TRUE(out.isValid());
        // A default left by one test, such as MakeDefault below, would otherwise seed the exporter
        // of the next, for example ADocumentWithoutAnExporter.
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
        // The lambda reads onAlert only when an alert is asked, so a test may set onAlert after
        // SetUp. The check skips an empty std::function, which would throw if called.
        answerExportQuestions([this] {
            if (onAlert)
                onAlert();
        });
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the answering stops before the base fixture goes away, and the
        // stored default is cleared again so it does not outlive the suite.
        stopAnsweringExportQuestions();
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kExportDefaultConfigKey));
        GridFixture::TearDown();
    }

    // Photo files of the grid fixture's quadrants, added and all selected.
    void addSelectedPhotos(const QStringList& names, int width = 40, int height = 30) {
        for (const QString& name : names)
            ASSERT_TRUE(catalog().addFileEntry(photo(name, width, height)));
        // Everything in the catalog is selected, so the export covers every photo just added and
        // any added before.
        catalog().selectAll();
        // Lets the catalog's change notices reach the view and controller before a command reads
        // the selection.
        drainEvents();
    }

    // Export… with the folder sheet answered with `folder` after `choose` has
    // worked the accessory.
    void runExport(const QString& folder, const std::function<void()>& choose = {}) {
        // The responder answers the folder panel only while this function runs. It counts each
        // panel and keeps the last request for the checks.
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
            ++panels;
            lastRequest = request;
            // choose runs while the panel and its accessory are up, so the picks it makes are in
            // the exporter before the export starts.
            if (choose)
                choose();
            // An empty folder gives an empty list, which the export takes as a cancel; tests that
            // pass QString() expect nothing written.
            return folder.isEmpty() ? QStringList() : QStringList{folder};
        });
        controller->exportSelection();
        drainEvents();
        // The export runs as the document's job.
        EXPECT_EVENTUALLY(!document->runningJob());
    }
    void runExportAs(const char* format, const QString& folder) {
        runExport(folder, [this, format] { pickFormat(format); });
    }
    void pickFormat(const char* name) {
        QComboBox* names = controller->exporterNamesPopup();
        names->setCurrentIndex(names->findText(str(name)));
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick. It
        // is emitted by hand so the controller's handler runs as it would for a click.
        Q_EMIT names->activated(names->currentIndex());
    }
    // Sets the switch as a click of the user does.
    static void setSwitch(QCheckBox* box, bool on) {
        // click() flips the box and emits its signals, so the controller hears the change.
        // Clicking only on a difference lets a test set the same state twice without undoing it.
        if (box->isChecked() != on)
            box->click();
    }

    QStringList filesIn(const QString& folder) const {
        // Only files are listed, sorted by name, so a folder such as p1.png/ below is left out and
        // the expected lists are written in alphabetical order.
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    QTemporaryDir out;
    // Told of each alert as it is asked.
    std::function<void()> onAlert;
    // Counts folder panels shown during runExport; tests expect one panel per command.
    int panels = 0;
    ModalAlert::PanelRequest lastRequest;
};

} // namespace

// A TIFF exported as JPEG keeps its base name and takes the format's extension in lower case:
// IMG_0001.TIF becomes IMG_0001.jpg.
TEST_F(ExportSelectionTest, OnePhotoIsWrittenWithoutASheetUnderItsNameAndTheFormatsExtension) {
    ASSERT_TRUE(catalog().addFileEntry(
        writeImage(dir.filePath(str("IMG_0001.TIF")), quadrantImage(40, 30), "tiff")));
    catalog().setSelectionAtIndex(0);
    runExportAs("JPEG", out.path());
    ASSERT_EQ(panels, 1);
    EXPECT_TRUE(lastRequest.chooseDirectories);
    EXPECT_EQ(lastRequest.prompt, text("EXPORT"));
    EXPECT_EQ(lastRequest.title, text("EXPORT"));
    // The prompt must differ from the bare key, which shows the key was actually looked up and not
    // passed through as is.
    EXPECT_NE(lastRequest.prompt, str("EXPORT"));
    EXPECT_EQ(lastRequest.accessory, controller->exportAccessoryView());
    EXPECT_EQ(filesIn(out.path()), QStringList{str("IMG_0001.jpg")});
    EXPECT_EQ(QImageReader(QDir(out.path()).filePath(str("IMG_0001.jpg"))).size(), QSize(40, 30));
    EXPECT_FALSE(controller->progressPanel()) << "one photo shows no sheet";
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExportSelectionTest, TheCatalogsTwoModesAreTheSameAfterwards) {
    addSelectedPhotos({str("a.png"), str("b.png")});
    // Each round exports with one resolution mode, then checks the export left that mode and
    // metadata extraction as they were.
    for (const bool screen : {true, false}) {
        catalog().setDeliverScreenResolution(screen);
        // A fresh folder each round keeps the first round's files out of the second round's
        // listing.
        QTemporaryDir folder;
        runExportAs("PNG", folder.path());
        EXPECT_EQ(filesIn(folder.path()), (QStringList{str("a.png"), str("b.png")})) << screen;
        EXPECT_EQ(catalog().deliverScreenResolution(), screen);
        EXPECT_TRUE(catalog().extractsMetaData());
    }
}

TEST_F(ExportSelectionTest, CropsAreWrittenAtTheirPixelSizeWithTheirPixels) {
    addSelectedPhotos({str("p.png")});
    struct Case {
        const char* name;
        Rect crop;
        bool ignoreCrops;
        QSize size;
        QColor colour; // of every pixel; invalid for the whole photo's quadrants
    } cases[] = {
        {"no crop", kZeroRect, false, {40, 30}, QColor()},
        // Crops count from the lower left, as the photo is drawn.
        {"lower left", Rect(0, 0, 20, 15), false, {20, 15}, kBottomLeft},
        {"upper right", Rect(20, 15, 20, 15), false, {20, 15}, kTopRight},
        {"lower right strip", Rect(24, 2, 12, 10), false, {12, 10}, kBottomRight},
        {"ignored", Rect(0, 0, 20, 15), true, {40, 30}, QColor()},
    };
    for (const Case& c : cases) {
        // Each case sets its own crop; kZeroRect clears the crop of the case before it.
        catalog().setFileImageCropAtIndexTo(0, c.crop);
        QTemporaryDir folder;
        runExport(folder.path(), [&] {
            pickFormat("PNG");
            setSwitch(controller->exportIgnoreCropsSwitch(), c.ignoreCrops);
        });
        const QImage written(QDir(folder.path()).filePath(str("p.png")));
        ASSERT_EQ(written.size(), c.size) << c.name;
        if (c.colour.isValid()) {
            EXPECT_TRUE(allPixels(written, c.colour)) << c.name;
        } else {
            // QImage counts from the top left, unlike the crops, so (0, 0) is the top left corner
            // and (39, 29) the bottom right of the 40 by 30 picture.
            EXPECT_TRUE(near(written.pixel(0, 0), kTopLeft)) << c.name;
            EXPECT_TRUE(near(written.pixel(39, 0), kTopRight)) << c.name;
            EXPECT_TRUE(near(written.pixel(0, 29), kBottomLeft)) << c.name;
            EXPECT_TRUE(near(written.pixel(39, 29), kBottomRight)) << c.name;
        }
    }
}

// Renaming to other.png, which is also taken, raises a second question about other.png. Skip then
// writes nothing, so both files keep their old bytes.
TEST_F(ExportSelectionTest, RenamingToAnotherTakenNameAsksAgainAndSkipThenWritesNothing) {
    addSelectedPhotos({str("p.png")});
    writeBytes(QDir(out.path()).filePath(str("p.png")), "old");
    writeBytes(QDir(out.path()).filePath(str("other.png")), "other");
    // Answers are used in the order the alerts come.
    answers = {ModalAlert::AlternateReturn, ModalAlert::DefaultReturn}; // RENAME, then SKIP
    renames = {str("other.png")};
    runExportAs("PNG", out.path());
    ASSERT_EQ(titles(), (QStringList{text("DUP_EXPORT"), text("DUP_EXPORT")}));
    EXPECT_EQ(alerts[0].message, stringWithFormat(text("DUP_EXPORT_DESC"), str("p.png")));
    EXPECT_EQ(alerts[1].message, stringWithFormat(text("DUP_EXPORT_DESC"), str("other.png")));
    EXPECT_EQ(alerts[0].defaultButton, text("SKIP"));
    EXPECT_EQ(alerts[0].alternateButton, text("RENAME"));
    EXPECT_EQ(alerts[0].otherButton, text("REPLACE"));
    EXPECT_EQ(shownNames, QStringList{str("p.png")}) << "the panel starts from the name";
    EXPECT_EQ(filesIn(out.path()), (QStringList{str("other.png"), str("p.png")}));
    EXPECT_EQ(readAll(QDir(out.path()).filePath(str("p.png"))), QByteArray("old"));
    EXPECT_EQ(readAll(QDir(out.path()).filePath(str("other.png"))), QByteArray("other"));
}

// The renames are tried in order. ../x.png leaves the folder, a/b.png goes into a subfolder, and
// the empty name, . and .. name no file. Each of these five beeps and opens the rename panel
// again, until new.png on the sixth.
TEST_F(ExportSelectionTest, ANewNameThatLeavesTheFolderOrHidesTheFileBeepsAndIsAskedAgain) {
    addSelectedPhotos({str("p.png")});
    // mkpath makes both inner and inner/a, so a/b.png names a folder that exists and is refused
    // for its slash.
    QDir(out.path()).mkpath(str("inner/a"));
    const QString folder = QDir(out.path()).filePath(str("inner"));
    writeBytes(QDir(folder).filePath(str("p.png")), "old");
    answers = {ModalAlert::AlternateReturn}; // RENAME
    renames = {str("../x.png"), str("a/b.png"), str(""), str("."), str(".."), str("new.png")};
    const int beeps = ModalAlert::beepCount();
    runExportAs("PNG", folder);
    EXPECT_EQ(ModalAlert::beepCount() - beeps, 5);
    EXPECT_EQ(renamePanels, 6);
    EXPECT_EQ(titles(), QStringList{text("DUP_EXPORT")}) << "new.png is free";
    EXPECT_EQ(filesIn(folder), (QStringList{str("new.png"), str("p.png")}));
    EXPECT_EQ(QImageReader(QDir(folder).filePath(str("new.png"))).size(), QSize(40, 30));
    // Nothing may land in the parent folder, which is where ../x.png would have gone.
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    EXPECT_TRUE(filesIn(QDir(folder).filePath(str("a"))).isEmpty());
}

// A new name is used as typed: no extension is added to it, and a dot in it is
// not taken for one; a typed name that is taken is asked about again.
TEST_F(ExportSelectionTest, ANewNameIsUsedAsTyped) {
    // The taken case asks a second question, which the scripted SKIP answers.
    const struct {
        const char* typed;
        bool taken; // and then skipped
    } cases[] = {
        {"day0001-copy", false},
        {"Lake.Day2", false},
        {"a.png", false},
        {"taken.jpg", true},
    };
    addSelectedPhotos({str("p.png")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir folder;
        // An existing p.jpg makes the JPEG export of p.png ask about its name, so the typed rename
        // is used.
        const QString old = QDir(folder.path()).filePath(str("p.jpg"));
        writeBytes(old, "old");
        writeBytes(QDir(folder.path()).filePath(str("taken.jpg")), "taken");
        // Alerts from the earlier rounds are cleared, so the counts below are of this round only.
        alerts.clear();
        answers = {ModalAlert::AlternateReturn, ModalAlert::DefaultReturn}; // RENAME, then SKIP
        renames = {str(c.typed)};
        runExportAs("JPEG", folder.path());
        // Renaming never touches the file whose name was taken.
        EXPECT_EQ(readAll(old), QByteArray("old"));
        if (c.taken) {
            ASSERT_EQ(alerts.size(), 2);
            EXPECT_EQ(alerts[1].message, stringWithFormat(text("DUP_EXPORT_DESC"), str(c.typed)));
            EXPECT_EQ(filesIn(folder.path()), (QStringList{str("p.jpg"), str("taken.jpg")}));
            continue;
        }
        EXPECT_EQ(alerts.size(), 1);
        const QString written = QDir(folder.path()).filePath(str(c.typed));
        EXPECT_EQ(filesIn(folder.path()),
                  (QStringList{str(c.typed), str("p.jpg"), str("taken.jpg")}));
        // A JPEG whatever its name says, as a tool of its own reads it.
        EXPECT_EQ(identify(written, str("%m %wx%h")), str("JPEG 40x30"));
    }
}

TEST_F(ExportSelectionTest, ReplaceWritesOverTheOldFile) {
    addSelectedPhotos({str("p.png")});
    writeBytes(QDir(out.path()).filePath(str("p.png")), "old");
    answers = {ModalAlert::OtherReturn}; // REPLACE
    runExportAs("PNG", out.path());
    EXPECT_EQ(titles(), QStringList{text("DUP_EXPORT")});
    EXPECT_EQ(QImage(QDir(out.path()).filePath(str("p.png"))).size(), QSize(40, 30));
}

TEST_F(ExportSelectionTest, AReplaceWhoseWriteFailsLeavesTheOldFileAsItWasAndOffersOnlyCancel) {
    // A photo far larger as BMP than the room left.
    addSelectedPhotos({str("big.png")}, 400, 300);
    // The photo is 400 by 300 pixels; at three bytes each that is 360,000 bytes before any header,
    // far above 64 * 1024 = 65,536.
    EXPECT_TRUE(inEachFullFileSystem(64 * 1024, [&](FullFileSystem& full) {
        const QString old = full.filePath(str("big.bmp"));
        const QByteArray oldBytes("an older file that must survive");
        writeBytes(old, oldBytes);
        alerts.clear();
        answers = {ModalAlert::OtherReturn}; // REPLACE
        runExportAs("BMP", QFileInfo(old).absolutePath());
        ASSERT_EQ(titles(), (QStringList{text("DUP_EXPORT"), text("EXPORT_FAIL_TITLE")}));
        const ModalAlert::Request& failure = alerts[1];
        // section() keeps the localized message up to its first %, so only its fixed opening is
        // compared and the inserted name and reason may vary.
        EXPECT_TRUE(
            failure.message.startsWith(text("EXPORT_FAIL_MSG").section(QLatin1Char('%'), 0, 0)))
            << failure.message.toStdString();
        EXPECT_EQ(failure.defaultButton, text("CANCEL"));
        EXPECT_TRUE(failure.alternateButton.isEmpty());
        // The failed replace must not cut or remove the old file, so its bytes come back whole.
        EXPECT_EQ(readAll(old), oldBytes);
        EXPECT_EQ(filesIn(QFileInfo(old).absolutePath()), QStringList{str("big.bmp")});
    }));
}

// A photo whose file is missing, or whose picture cannot be read, writes
// nothing: the alert names it with why, and Continue goes on with the rest.
TEST_F(ExportSelectionTest, APhotoMissingOrUnreadableIsNamedAndTheRestWritten) {
    const struct {
        const char* what;
        bool missing;
    } cases[] = {{"missing", true}, {"cut short", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The catalog is emptied between rounds, since addSelectedPhotos adds to what is there.
        while (catalog().fileCount() > 0)
            catalog().removeEntryAtIndex(0);
        addSelectedPhotos({str("a.png"), str("b.png"), str("c.png")});
        const QString path = dir.filePath(str("b.png"));
        if (c.missing) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile file(path);
            // Halving the file keeps it on disk but leaves its picture unreadable.
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        // Makes the catalog check its files now. A removed file disables its entry; a cut one
        // stays enabled, so that failure shows only when the picture is read.
        catalog().testAllEntriesForChanges();
        drainEvents();
        ASSERT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1).toBool(), !c.missing);
        alerts.clear();
        // A single CONTINUE answers the one failure alert, and b.png is skipped.
        answers = {ModalAlert::DefaultReturn}; // CONTINUE
        QTemporaryDir folder;
        runExportAs("PNG", folder.path());
        ASSERT_EQ(titles(), QStringList{text("EXPORT_FAIL_TITLE")});
        EXPECT_TRUE(alerts[0].message.contains(path)) << alerts[0].message.toStdString();
        if (c.missing) {
            EXPECT_TRUE(alerts[0].message.contains(str("its file can't be found")))
                << alerts[0].message.toStdString();
        }
        EXPECT_EQ(alerts[0].defaultButton, text("CONTINUE"));
        EXPECT_EQ(filesIn(folder.path()), (QStringList{str("a.png"), str("c.png")}));
    }
}

TEST_F(ExportSelectionTest, AfterAFailedWriteContinueGoesOnAndCancelStopsAfterThatPhoto) {
    // Five photos, so the progress sheet is shown and its maximum can be checked.
    addSelectedPhotos({str("p0.png"), str("p1.png"), str("p2.png"), str("p3.png"), str("p4.png")});
    struct Case {
        const char* name;
        int failureAnswer;
        QStringList written;
    } cases[] = {
        {"continue",
         ModalAlert::DefaultReturn,
         {str("p0.png"), str("p2.png"), str("p3.png"), str("p4.png")}},
        {"cancel", ModalAlert::AlternateReturn, {str("p0.png")}},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // A folder stands where the second photo goes: replacing it fails.
        ASSERT_TRUE(QDir(folder.path()).mkpath(str("p1.png/kept")));
        alerts.clear();
        answers = {ModalAlert::OtherReturn, c.failureAnswer}; // REPLACE, then the failure
        runExportAs("PNG", folder.path());
        ASSERT_EQ(titles(), (QStringList{text("DUP_EXPORT"), text("EXPORT_FAIL_TITLE")})) << c.name;
        EXPECT_EQ(alerts[1].defaultButton, text("CONTINUE")) << c.name;
        EXPECT_EQ(alerts[1].alternateButton, text("CANCEL")) << c.name;
        EXPECT_EQ(filesIn(folder.path()), c.written) << c.name;
        EXPECT_TRUE(QFileInfo(QDir(folder.path()).filePath(str("p1.png/kept"))).isDir());
        // The sheet's maximum is the number of selected photos: five, whether the run went on or
        // stopped.
        ASSERT_TRUE(controller->progressPanel());
        EXPECT_EQ(controller->progressPanel()->maximum(), 5) << c.name;
        EXPECT_EQ(controller->progressPanel()->windowTitle(), text("EXPORT")) << c.name;
    }
    // The sheet goes half a second after the end.
    EXPECT_TRUE(controller->progressPanel()->isVisible());
    EXPECT_EVENTUALLY(!controller->progressPanel()->isVisible());
}

TEST_F(ExportSelectionTest, TheSheetsCancelStopsAfterThePhotoBeingWritten) {
    addSelectedPhotos({str("p0.png"), str("p1.png"), str("p2.png"), str("p3.png"), str("p4.png")});
    writeBytes(QDir(out.path()).filePath(str("p1.png")), "old");
    // The user clicks Cancel while the export asks about the second photo's
    // name, then answers the question.
    QStringList messages;
    // Runs while the question about p1.png is asked. The sheet's message names that photo, and its
    // Cancel is clicked before REPLACE is answered. A failed ASSERT here leaves only this lambda.
    onAlert = [&] {
        ProgressSheet* sheet = controller->progressPanel();
        ASSERT_TRUE(sheet && sheet->isVisible());
        messages << sheet->message();
        sheet->cancelButton()->click();
    };
    answers = {ModalAlert::OtherReturn}; // REPLACE
    runExportAs("PNG", out.path());
    EXPECT_EQ(messages, QStringList{stringWithFormat(text("EXPORT_MSG"), str("p1.png"))});
    EXPECT_EQ(titles(), QStringList{text("DUP_EXPORT")});
    // Cancel keeps p1.png's old bytes despite REPLACE, and p2 to p4 are never written.
    EXPECT_EQ(filesIn(out.path()), (QStringList{str("p0.png"), str("p1.png")}));
    EXPECT_EQ(readAll(QDir(out.path()).filePath(str("p1.png"))), QByteArray("old"));
}

// The card exported onto is pulled while the user is asked about a taken
// name, its mount point left as an empty folder of the disk: the export stops
// there and says the folder went, nothing lands in the mount point, and the
// card, put back, holds the photo written before and its own file as it was.
TEST_F(ExportSelectionTest, ACardPulledDuringTheExportStopsItAndNothingLandsElsewhere) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    addSelectedPhotos({str("p0.png"), str("p1.png"), str("p2.png")});
    writeBytes(QDir(card.root()).filePath(str("p1.png")), "the card's own");
    // The alert is already counted when onAlert runs, so a size of 1 means the question about
    // p1.png. The card goes then, and not at the failure alert that follows.
    onAlert = [&] {
        if (alerts.size() == 1) {
            EXPECT_TRUE(card.pull());
        }
    };
    answers = {ModalAlert::OtherReturn, ModalAlert::DefaultReturn}; // REPLACE, then the failure
    runExportAs("PNG", card.root());
    ASSERT_EQ(titles(), (QStringList{text("DUP_EXPORT"), text("EXPORT_FAIL_TITLE")}));
    EXPECT_TRUE(alerts[1].message.contains(card.root())) << alerts[1].message.toStdString();
    EXPECT_EQ(alerts[1].defaultButton, text("CANCEL"));
    EXPECT_TRUE(alerts[1].alternateButton.isEmpty());
    // Hidden entries are listed too, so not even a hidden file may be left in the mount point.
    EXPECT_EQ(QDir(card.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    ASSERT_TRUE(card.insert()) << card.failure().toStdString();
    // Put back, the card holds p0.png from before the pull and its own p1.png, unchanged.
    EXPECT_EQ(filesIn(card.root()), (QStringList{str("p0.png"), str("p1.png")}));
    EXPECT_FALSE(QImage(QDir(card.root()).filePath(str("p0.png"))).isNull());
    EXPECT_EQ(readAll(QDir(card.root()).filePath(str("p1.png"))), QByteArray("the card's own"));
}

TEST_F(ExportSelectionTest, PreserveEXIFKeepsTheCameraTagsAndOffDropsThem) {
    const QString path = writeImage(dir.filePath(str("camera.jpg")), quadrantImage(40, 30), "jpeg");
    ASSERT_TRUE(addExif(path, str("Maker")));
    ASSERT_TRUE(catalog().addFileEntry(path));
    catalog().setSelectionAtIndex(0);
    // The source must carry the tag, or a missing tag after export would prove nothing.
    ASSERT_EQ(readMetadataBack(path).make, str("Maker"));
    for (const bool preserve : {true, false}) {
        QTemporaryDir folder;
        runExport(folder.path(), [&] {
            pickFormat("JPEG");
            setSwitch(controller->exportCreateThumbnailSwitch(), false);
            setSwitch(controller->exportPreserveEXIFSwitch(), preserve);
        });
        const MetadataReadBack back =
            readMetadataBack(QDir(folder.path()).filePath(str("camera.jpg")));
        ASSERT_TRUE(back.readable) << preserve;
        EXPECT_EQ(back.make, preserve ? str("Maker") : QString()) << preserve;
        EXPECT_EQ(back.hasExif, preserve) << preserve;
    }
}

// The accessory must show the preset's settings, then write each change into that same exporter
// without leaving an undo step.
TEST_F(ExportSelectionTest, TheAccessoryShowsAndChangesTheDocumentsExporterWithoutUndo) {
    addSelectedPhotos({str("p.png")});
    auto preset = std::make_shared<Exporter>();
    preset->setActiveExporter(str("PNG"));
    preset->setCreatesThumbnail(false);
    preset->setCreatesEXIF(true);
    preset->setUsesColorSync(false);
    preset->setIgnoresCrop(true);
    document->setExporter(preset);
    drainEvents();
    // Any earlier undo steps are cleared, so canUndo at the end reflects only the accessory's
    // changes.
    undo().removeAllActions();
    runExport(QString(), [&] {
        EXPECT_EQ(controller->exporterNamesPopup()->currentText(), str("PNG"));
        EXPECT_EQ(controller->exporterNamesPopup()->count(), preset->exporterNames().size());
        EXPECT_FALSE(controller->exportCreateThumbnailSwitch()->isChecked());
        EXPECT_TRUE(controller->exportPreserveEXIFSwitch()->isChecked());
        EXPECT_FALSE(controller->exportEmbedColorSyncSwitch()->isChecked());
        EXPECT_TRUE(controller->exportIgnoreCropsSwitch()->isChecked());
        pickFormat("JPEG");
        // For JPEG, the options button is enabled exactly when the exporter reports options
        // available.
        EXPECT_EQ(controller->exporterOptionsButton()->isEnabled(), preset->optionsAvailable());
        // Each click flips one setting of the preset: thumbnail on, EXIF off, colour profile on
        // and crops used.
        controller->exportCreateThumbnailSwitch()->click();
        controller->exportPreserveEXIFSwitch()->click();
        controller->exportEmbedColorSyncSwitch()->click();
        controller->exportIgnoreCropsSwitch()->click();
    });
    // Cancelled, yet the choices are the document's.
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    // Compares the shared pointers, so the document keeps the preset object itself, changed in
    // place.
    ASSERT_EQ(document->exporter(), preset);
    EXPECT_EQ(preset->activeExporterName(), str("JPEG"));
    EXPECT_TRUE(preset->createsThumbnail());
    EXPECT_FALSE(preset->createsEXIF());
    EXPECT_TRUE(preset->usesColorSync());
    EXPECT_FALSE(preset->ignoresCrop());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(ExportSelectionTest, ADocumentWithoutAnExporterGetsOneFromTheUsersDefault) {
    addSelectedPhotos({str("p.png")});
    {
        // The scope ends this exporter before the export, so only the stored default can reach the
        // document.
        Exporter defaults;
        defaults.setActiveExporter(str("PNG"));
        defaults.makeDefault();
    }
    // Without an exporter of its own, the document must get one when Export runs.
    ASSERT_FALSE(document->exporter());
    runExport(out.path());
    ASSERT_TRUE(document->exporter());
    EXPECT_EQ(document->exporter()->activeExporterName(), str("PNG"));
    EXPECT_EQ(filesIn(out.path()), QStringList{str("p.png")});
}

TEST_F(ExportSelectionTest, MakeDefaultStoresTheExporterAsTheUsersExportDefault) {
    addSelectedPhotos({str("p.png")});
    runExport(QString(), [&] {
        pickFormat("PNG");
        setSwitch(controller->exportIgnoreCropsSwitch(), false);
        controller->exportMakeDefaultButton()->click();
    });
    // The stored dictionary is read under its literal key, which pins the name the default is
    // saved under.
    const QVariantMap stored =
        UserDefaults::standardUserDefaults().dictionaryForKey(str("EXEXP_ExportDefaultConfig"));
    ASSERT_FALSE(stored.isEmpty());
    // The stored dictionary must equal the document exporter's own encoding, setting for setting.
    EXPECT_EQ(stored, document->exporter()->encodeInDictionary());
    EXPECT_EQ(stored.value(str(kExporterNameKey)).toString(), str("PNG"));
    EXPECT_FALSE(stored.value(str(kExporterIgnoreCropKey)).toBool());
}

TEST_F(ExportSelectionTest, TheGridsExportItemRunsTheCommandOnTheClickedPhoto) {
    addSelectedPhotos({str("a.png"), str("b.png")});
    // Three columns lay both photos out in a row, so each cell has a rect to click.
    sizeForColumns(3);
    // A missing photo alone offers no export.
    ASSERT_TRUE(QFile::remove(dir.filePath(str("b.png"))));
    catalog().testAllEntriesForChanges();
    drainEvents();
    // Finds the export item by its tag, not by its localized title.
    const auto exportItem = [](QMenu* menu) -> QAction* {
        for (QAction* each : menu->actions())
            if (each->data().toInt() == kTagExport)
                return each;
        return nullptr;
    };
    // b.png's file was removed, so its menu has the export item but leaves it disabled.
    QMenu* menu = grid()->menuForEvent(grid()->getCellRectAtIndex(1).center(), 0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(exportItem(menu), nullptr);
    EXPECT_FALSE(grid()->validateMenuItem(exportItem(menu)));
    // Opening the menu on cell 0 selects that photo alone, and the item is then enabled.
    menu = grid()->menuForEvent(grid()->getCellRectAtIndex(0).center(), 0);
    EXPECT_EQ(catalog().getSelectedIndices(), QList<int>{0});
    EXPECT_TRUE(grid()->validateMenuItem(exportItem(menu)));
    {
        // The responder goes at the end of this block, once the command has shown its panel.
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest&) {
            ++panels;
            pickFormat("PNG");
            return QStringList{out.path()};
        });
        exportItem(menu)->trigger();
        drainEvents();
    }
    EXPECT_EQ(panels, 1);
    EXPECT_EVENTUALLY(!document->runningJob());
    EXPECT_EQ(filesIn(out.path()), QStringList{str("a.png")});
}

TEST_F(ExportSelectionTest, ThePanelsToolbarExportItemReachesTheCommand) {
    addSelectedPhotos({str("p.png")});
    makeMain();
    Toolbar* bar = Toolbar::toolbarOfWindow(window());
    ASSERT_NE(bar, nullptr);
    const QString identifier = str("photodoctoolbar.export");
    // The export item is added to the toolbar so it exists to look up and validate.
    bar->setItemIdentifiers(bar->itemIdentifiers() << identifier);
    // Validation sets each item's enabled state from the current selection.
    bar->validateVisibleItems();
    QAction* item = bar->itemWithIdentifier(identifier);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    {
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
            ++panels;
            EXPECT_EQ(request.accessory, controller->exportAccessoryView());
            pickFormat("PNG");
            return QStringList{out.path()};
        });
        item->trigger();
        drainEvents();
    }
    EXPECT_EQ(panels, 1);
    EXPECT_EVENTUALLY(!document->runningJob());
    EXPECT_EQ(filesIn(out.path()), QStringList{str("p.png")});
    catalog().clearSelection();
    // With nothing selected, validation disables the item.
    bar->validateVisibleItems();
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(ExportSelectionTest, APhotoKeptInTheDocumentIsWrittenUnderItsFilesName) {
    // The picture is held in the document and has no file of its own until the export reads it.
    catalog().addImageEntry(Image(quadrantImage(40, 30)));
    catalog().setSelectionAtIndex(0);
    runExportAs("PNG", out.path());
    // Reading the full picture gives the photo its file.
    const QString path = catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString();
    ASSERT_FALSE(QFileInfo(path).fileName().isEmpty());
    // The written name is the one the exporter builds from that file's name and the active
    // format's extension.
    EXPECT_EQ(filesIn(out.path()),
              QStringList{document->exporter()->fileNameWithExtension(QFileInfo(path).fileName())});
    EXPECT_EQ(QImage(QDir(out.path()).filePath(filesIn(out.path()).value(0))).size(),
              QSize(40, 30));
}

TEST_F(ExportSelectionTest, TheOptionsButtonSetsTheFormatsSettingsOfTheDocumentsExporter) {
    addSelectedPhotos({str("p.png")});
    runExport(QString(), [&] {
        pickFormat("JPEG");
        ASSERT_TRUE(controller->exporterOptionsButton()->isEnabled());
        // Answers the options dialog in place. It finds the slider named quality, takes it to its
        // lowest value with Home, and clicks OK. A missing slider rejects the dialog.
        ModalAlert::ScopedDialogResponder lowest([](QDialog& dialog) {
            dialog.show();
            auto* slider = dialog.findChild<QSlider*>(str("quality"));
            EXPECT_NE(slider, nullptr);
            if (!slider)
                return int(QDialog::Rejected);
            QTest::keyClick(slider, Qt::Key_Home);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            return dialog.result();
        });
        controller->exporterOptionsButton()->click();
    });
    // The dialog's answer must reach the configuration of the document's exporter.
    EXPECT_TRUE(document->exporter()->getConfig().contains("<integer>256</integer>"));
}
