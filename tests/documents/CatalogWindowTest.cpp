/*
 * Drives a real catalog window and its CatalogWindowController through what reaches them from
 * outside: files received by notification, by path, by paste, by drop and through the add panel;
 * menu and toolbar validation by tag; error, save-back and unreadable-photo alerts; panel
 * switching, the status line, keys, focus changes and window placement. CatalogWindowTest builds
 * the main window through GridFixture. Its Alerts helper answers every ModalAlert request with a
 * fixed code and records it, so a test can count and inspect alerts with no user present. A change
 * that posts events is followed by drainEvents, and work done by timers or jobs is awaited with
 * the eventual assertions before anything is checked. Recording panels take the place of the real
 * ones where a test must see which panel calls the controller makes, and in what order.
 */
#include "documents/CatalogWindow.h"
#include "catalog/GridFixture.h"
#include "documents/CatalogErrorSheets.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/GenericDocument.h"
#include "layout/TemplateMapper.h"
#include "library/TemplateHandle.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowPlacement.h"
#include "support/LogCapture.h"
#include "support/PictureFiles.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/xattr.h>

namespace {

// Latin-1 conversion for the ASCII literals this file passes.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

class CatalogWindowTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // The window is made main and its pending events run, so every test starts from a settled
        // window.
        makeMain();
        drainEvents();
    }
    // qobject_cast gives null if the fixture's window is of another class.
    CatalogWindow* catalogWindow() const { return qobject_cast<CatalogWindow*>(window()); }
    // Every request an alert or sheet makes, answered with `answer`.
    struct Alerts {
        // The answer defaults to ModalAlert::DefaultReturn; each request is appended to the list
        // before that answer goes back.
        explicit Alerts(int answer = ModalAlert::DefaultReturn)
            : responder([this, answer](const ModalAlert::Request& request) {
                  requests.append(request);
                  return answer;
              }) {}
        // requests is declared before responder, so it is built first and destroyed last, and the
        // responder never outlives the list its callback appends to.
        QList<ModalAlert::Request> requests;
        ModalAlert::ScopedResponder responder;
    };
    // The paste reads the given MIME data through a Pasteboard wrapper, and the work it posts runs
    // before the caller checks anything.
    void pasteData(QMimeData& data) {
        catalogWindow()->pasteFromPasteboard(Pasteboard(&data));
        drainEvents();
    }
    void dropData(QMimeData& data) {
        // The drop point is the centre of the main view in window coordinates, so the drop lands
        // on the panel area and not on the drawer or the status line.
        const QPoint at =
            controller->mainView()->mapTo(window(), controller->mainView()->rect().center());
        // The enter event is sent before the drop, as in a real drag, and the window decides on
        // entry whether it takes the data.
        sendDrag(window(), QEvent::DragEnter, &data, at);
        sendDrag(window(), QEvent::Drop, &data, at);
    }
    // The alert panels the window shows.
    QList<QMessageBox*> visibleAlerts() const {
        // A box that was closed but is still a child of the window is left out.
        QList<QMessageBox*> shown;
        for (QMessageBox* panel : window()->findChildren<QMessageBox*>())
            if (panel->isVisible())
                shown << panel;
        return shown;
    }

    // The one alert on the window once one shows, after the events it brings.
    QMessageBox* theAlertShown() {
        // If waitFor gives up with nothing shown, the result is null.
        if (!waitFor([this] { return !visibleAlerts().isEmpty(); }))
            return nullptr;
        // Events the alert brings run before counting, so a second alert that follows closely is
        // seen as well.
        drainEvents();
        const QList<QMessageBox*> shown = visibleAlerts();
        // Null unless exactly one alert is visible, so a test that asserts non-null also asserts
        // that no second alert came.
        return shown.size() == 1 ? shown.first() : nullptr;
    }
};

} // namespace

TEST_F(CatalogWindowTest, ReceivedPathsLandAtTheirPositionsAsOneUndoStep) {
    // Four photos, p0 to p3, before each drop.
    addPhotos(4);
    const QStringList dropped{photo(qs("x.png")), photo(qs("y.png")), photo(qs("z.png"))};
    // A position of 2 puts the three paths before p2, between p1 and p2; -1 appends them after p3.
    struct Case {
        int position;
        QStringList expected;
    } cases[] = {
        {2, {"p0.png", "p1.png", "x.png", "y.png", "z.png", "p2.png", "p3.png"}},
        {-1, {"p0.png", "p1.png", "p2.png", "p3.png", "x.png", "y.png", "z.png"}},
    };
    for (const Case& c : cases) {
        // Queued as a drop would post it: the controller as sender, the dropped paths, and the
        // position where they go.
        NotificationQueue::defaultQueue().enqueueNotification(
            Notification(qs(kVQReceiveFilesNofity), static_cast<const QObject*>(controller),
                         {{qs(kReceiveFilesKey), dropped}, {entryKey<kEntryPosKey>(), c.position}}),
            NotificationQueue::PostASAP);
        drainEvents();
        EXPECT_EQ(names(), c.expected) << c.position;
        // One undo removes all three paths because they came in as one step, and the next case
        // relies on the count being back at four.
        ASSERT_TRUE(undo().undo());
        drainEvents();
        EXPECT_EQ(catalog().fileCount(), 4) << "one undo takes the whole drop away";
    }
}

TEST_F(CatalogWindowTest, AFolderGivesItsImagesInNameOrderAndNothingElse) {
    // The subfolder b-sub comes between a.jpg and c.png in name order, so its image b.png is
    // listed between them.
    QDir(dir.path()).mkpath(qs("walk/b-sub"));
    const QString folder = dir.filePath(qs("walk"));
    photo(qs("walk/c.png"));
    photo(qs("walk/a.jpg"), 40, 30, "jpeg");
    photo(qs("walk/b-sub/b.png"));
    // A text file in the folder that must be passed over.
    QFile notes(dir.filePath(qs("walk/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a photo");
    notes.close();

    // The folder is walked into its subfolder: a.jpg, b.png from b-sub, and c.png join, while
    // notes.txt does not.
    controller->receivePath(folder);
    drainEvents();
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.png", "c.png"}));
    // A plain non-image file and a path that does not exist both add nothing.
    controller->receivePath(dir.filePath(qs("walk/notes.txt")));
    controller->receivePath(dir.filePath(qs("walk/missing.png")));
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 3);
    // A single undo empties the catalog: the folder's three entries were one step, and the two
    // refused paths left no step of their own to undo first.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 0);
}

// A dropped path is looked at once, links not followed: a file is added from
// that look, a link by what it leads to.
TEST_F(CatalogWindowTest, ADroppedLinkStandsForWhatItLeadsTo) {
    QDir(dir.path()).mkpath(qs("real/walk"));
    const QString plain = photo(qs("plain.png"), 60, 20);
    const QString target = photo(qs("real/x.png"), 50, 40);
    photo(qs("real/walk/a.png"));
    // A link to a file, a link to a folder, and a link whose target does not exist.
    ASSERT_TRUE(QFile::link(target, dir.filePath(qs("x-link.png"))));
    ASSERT_TRUE(QFile::link(dir.filePath(qs("real/walk")), dir.filePath(qs("walk-link"))));
    ASSERT_TRUE(QFile::link(dir.filePath(qs("gone.png")), dir.filePath(qs("dangling.png"))));

    // Dropped in this order; the dangling link adds nothing.
    for (const char* dropped : {"plain.png", "x-link.png", "walk-link", "dangling.png"})
        controller->receivePath(dir.filePath(qs(dropped)));
    drainEvents();

    // The file link's entry takes its target's name, x.png, and the folder link brings in the
    // image inside that folder.
    ASSERT_EQ(names(), (QStringList{"plain.png", "x.png", "a.png"}));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(), plain);
    // The stored path is the target's, not the link's.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrPath, 1).toString(), target);
    // Sizes are read from the files themselves, so the 60 by 20 file and the 50 by 40 target keep
    // their own.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 0).toString(),
              qs("{60, 20}"));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 1).toString(),
              qs("{50, 40}"));
}

TEST_F(CatalogWindowTest, PastedEntriesGoBeforeTheFirstSelectedAndStaySelected) {
    addPhotos(8);
    // Records in the catalog's pasteboard format: one map per entry holding only the path key.
    QVariantList records;
    for (const char* file : {"x.png", "y.png", "z.png"})
        records.append(QVariantMap{{entryKey<kEntryPathKey>(), photo(qs(file))}});
    // p5 is the first selected entry, and the pasted entries go before it.
    catalog().setSelectionAtIndex(5);
    QMimeData data;
    Pasteboard::setPropertyListForType(data, records, qs(kVQFileCatalogObjectPboardType));
    pasteData(data);
    // Worked example: with p0 to p7 and p5 selected, x, y and z take indices 5 to 7 and p5 moves
    // to 8.
    EXPECT_EQ(name(5), qs("x.png"));
    EXPECT_EQ(name(6), qs("y.png"));
    EXPECT_EQ(name(7), qs("z.png"));
    EXPECT_EQ(name(8), qs("p5.png"));
    // The selection moves off p5 and onto the pasted entries.
    EXPECT_EQ(selected(), (QList<int>{5, 6, 7}));
    // One undo removes all three.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 8);
}

TEST_F(CatalogWindowTest, PasteTakesFilesBeforeAPictureAndBeepsAtWhatItCannotTake) {
    addPhotos(2);
    const QString file = photo(qs("f.png"));
    // added is how many entries join, and beeps says whether the paste beeps once.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        int added;
        bool beeps;
    } cases[] = {
        {"files and a picture",
         [&](QMimeData& d) {
             // With both a file and a picture, the file is taken and the picture is ignored, so
             // only one entry joins.
             d.setUrls({QUrl::fromLocalFile(file)});
             d.setImageData(QImage(8, 8, QImage::Format_RGB32));
         },
         1, false},
        {"a picture alone",
         [](QMimeData& d) { d.setImageData(QImage(8, 8, QImage::Format_RGB32)); }, 1, false},
        {"text alone", [](QMimeData& d) { d.setText(qs("hello")); }, 0, true},
        {"entries that are a text",
         [](QMimeData& d) {
             // Catalog-format data that is a single string rather than a list of entries.
             Pasteboard::setPropertyListForType(d, qs("junk"), qs(kVQFileCatalogObjectPboardType));
         },
         0, true},
        {"entries that are numbers",
         [](QMimeData& d) {
             // A list whose members are numbers, not entry maps.
             Pasteboard::setPropertyListForType(d, QVariantList{1, 2},
                                                qs(kVQFileCatalogObjectPboardType));
         },
         0, true},
        {"an entry with a foreign key",
         [](QMimeData& d) {
             // An entry map that lacks the path key and carries an unknown key instead.
             Pasteboard::setPropertyListForType(d, QVariantList{QVariantMap{{qs("class"), 1}}},
                                                qs(kVQFileCatalogObjectPboardType));
         },
         0, true},
        {"bytes that are no property list",
         [](QMimeData& d) {
             // Raw bytes under the catalog type that do not parse as a property list.
             Pasteboard::setDataForType(d, QByteArray("\x04\x0bstreamtyped\x81", 14),
                                        qs(kVQFileCatalogObjectPboardType));
         },
         0, true},
        {"an empty list of entries",
         [](QMimeData& d) {
             // An empty list neither adds nor beeps, so having nothing to paste is not treated as
             // an error.
             Pasteboard::setPropertyListForType(d, QVariantList{},
                                                qs(kVQFileCatalogObjectPboardType));
         },
         0, false},
    };
    for (const Case& c : cases) {
        // Clearing the selection makes the paste append, so a joined entry ends up last.
        catalog().clearSelection();
        const int before = catalog().fileCount();
        // Beeps are counted from here, so each case sees only its own beeps.
        const int beeps = ModalAlert::beepCount();
        QMimeData data;
        c.fill(data);
        pasteData(data);
        EXPECT_EQ(catalog().fileCount() - before, c.added) << c.name;
        EXPECT_EQ(ModalAlert::beepCount() - beeps, c.beeps ? 1 : 0) << c.name;
        if (c.added) {
            // The joined entry is the only one selected, at the last index.
            EXPECT_EQ(selected(), (QList<int>{catalog().fileCount() - 1})) << c.name;
        }
    }
}

TEST_F(CatalogWindowTest, EditItemsFollowTheirTags) {
    addPhotos(3);
    CatalogWindow* edit = catalogWindow();
    // The expectations in the table are for a main window.
    ASSERT_TRUE(MainWindowTracker::sharedTracker().isMainWindow(window()));
    // The clipboard starts empty, so tag 305 is off in both table columns until an image is put on
    // the clipboard below.
    QGuiApplication::clipboard()->clear();
    // nothingSelected and selected give the expected result with no selection and with entry 1
    // selected.
    struct Case {
        int tag;
        bool nothingSelected, selected;
    } cases[] = {
        {200, true, true},  {211, true, true},   {307, true, true},
        {303, false, true}, {306, false, true},  {308, false, true},
        {310, false, true}, {305, false, false}, {250, true, true},
    };
    for (const Case& c : cases) {
        catalog().clearSelection();
        EXPECT_EQ(edit->validateItemTag(c.tag), c.nothingSelected) << c.tag;
        catalog().setSelectionAtIndex(1);
        EXPECT_EQ(edit->validateItemTag(c.tag), c.selected) << c.tag;
    }
    auto* data = new QMimeData;
    data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(data);
    // With an image on the clipboard, 305 becomes valid; edit mode 1 then turns both 305 and 303
    // off.
    EXPECT_TRUE(edit->validateItemTag(305));
    controller->setEditMode(1);
    EXPECT_FALSE(edit->validateItemTag(305));
    EXPECT_FALSE(edit->validateItemTag(303));
    controller->setEditMode(0);

    // The undo item's title drops one leading ampersand.
    undo().setActionName(qs("&Add"));
    // A bare action with tag 301 is validated as the menu would do it, and validateMenuItem also
    // sets its text.
    QAction item;
    Commands::setItemTag(&item, 301);
    EXPECT_TRUE(edit->validateMenuItem(item));
    EXPECT_FALSE(item.text().contains(QLatin1Char('&'))) << item.text().toStdString();

    // Nothing is enabled while a sheet hangs on the window.
    ModalAlert::beginSheet(window(), ModalAlert::Request(qs("t"), qs("m")), [](int) {});
    // While the sheet is attached, both the window and the controller refuse the tags tried here,
    // 200 and 0.
    EXPECT_FALSE(edit->validateItemTag(200));
    EXPECT_FALSE(controller->validateItemTag(0));
    drainEvents();
}

TEST_F(CatalogWindowTest, CatalogItemsFollowTheirTags) {
    // With an empty catalog tag 211 is off; two photos turn it on.
    EXPECT_FALSE(controller->validateItemTag(211));
    EXPECT_FALSE(controller->validateItemTag(521)) << "no iPhoto library here";
    addPhotos(2);
    EXPECT_TRUE(controller->validateItemTag(211));
    // 502 and 509 wait for a selection.
    EXPECT_FALSE(controller->validateItemTag(502));
    EXPECT_FALSE(controller->validateItemTag(509));
    catalog().setSelectionAtIndex(0);
    EXPECT_TRUE(controller->validateItemTag(502));
    EXPECT_TRUE(controller->validateItemTag(509));
    EXPECT_TRUE(controller->validateItemTag(208));
    EXPECT_FALSE(controller->validateItemTag(521)) << "photos of a catalog are no iPhoto library";
    EXPECT_FALSE(controller->validateItemTag(212));
    EXPECT_FALSE(controller->validateItemTag(408));
    EXPECT_FALSE(controller->validateItemTag(602));
    // Tag 209 needs both the save-back preference and a modified entry: the preference alone is
    // not enough, the brightness change makes it valid, and turning the preference off disables it
    // again.
    testHost.setPreferencesBOOLFor(true, PrefEnableSaveBack);
    EXPECT_FALSE(controller->validateItemTag(209));
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrBrightness, 0, 1.5);
    EXPECT_TRUE(controller->validateItemTag(209));
    testHost.setPreferencesBOOLFor(false, PrefEnableSaveBack);
    EXPECT_FALSE(controller->validateItemTag(209));
}

TEST_F(CatalogWindowTest, AnErrorIsShownOnlyByTheWindowOfItsDocument) {
    // A second document with its own controller, set up alongside the fixture's.
    CatalogDocument other;
    auto* otherController = new CatalogWindowController;
    otherController->setDocument(&other);
    otherController->setup();
    Alerts alerts;
    // The error is shown once the events run, titled ERROR_OCCURRED, with the message for the
    // error's number.
    controller->postError(CatalogWindowController::kNothingToSaveBackError);
    drainEvents();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].title, localizedString(qs("ERROR_OCCURRED")));
    EXPECT_EQ(alerts.requests[0].message, localizedString(qs("Error 98")));
    // The localized text differs from its key, which shows that the string table was read.
    EXPECT_NE(alerts.requests[0].message, qs("Error 98")) << "the table has the text";
    // The other controller's error is shown too, as a second request with its own message.
    otherController->postError(kErrorMissingFile);
    drainEvents();
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_EQ(alerts.requests[1].message, localizedString(qs("Error 143")));
    // The controller was made with new and is deleted here, before the local document it points at
    // goes out of scope.
    delete otherController;
}

TEST_F(CatalogWindowTest, RemoveFromTheMenuAsksFirst) {
    addPhotos(3);
    // p1 is the selected entry.
    catalog().setSelectionAtIndex(1);
    {
        // DefaultReturn answers the question without removing anything, so all three photos stay.
        Alerts cancel(ModalAlert::DefaultReturn);
        controller->removeFiles();
        drainEvents();
        ASSERT_EQ(cancel.requests.size(), 1);
        EXPECT_EQ(catalog().fileCount(), 3);
    }
    // AlternateReturn confirms, and p1 goes.
    Alerts ok(ModalAlert::AlternateReturn);
    controller->removeFiles();
    drainEvents();
    EXPECT_EQ(ok.requests.size(), 1);
    EXPECT_EQ(names(), (QStringList{"p0.png", "p2.png"}));
    catalog().clearSelection();
    catalog().setSelectionAtIndex(0);
    // removeSelectedFiles removes p0 without asking, so the request count stays at one.
    controller->removeSelectedFiles();
    drainEvents();
    EXPECT_EQ(ok.requests.size(), 1) << "removing without asking";
    EXPECT_EQ(names(), (QStringList{"p2.png"}));
}

TEST_F(CatalogWindowTest, AddPhotosOpensTheChosenFilesLaterAsOneStep) {
    const QStringList chosen{photo(qs("a.png")), photo(qs("b.png")), photo(qs("c.png"))};
    // Returns the three paths as the user's choice, after checking that the panel allows several.
    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
        EXPECT_TRUE(request.multipleSelection);
        return chosen;
    });
    controller->addFiles();
    drainEvents();
    // The chosen paths wait in deferedFiles, and the catalog stays empty until the timer fires.
    EXPECT_EQ(controller->deferedFiles(), chosen);
    EXPECT_EQ(catalog().fileCount(), 0) << "the files wait for the timer";
    // After the timer all three join in order, and the waiting list is emptied.
    EXPECT_EVENTUALLY(names() == (QStringList{"a.png", "b.png", "c.png"}));
    EXPECT_TRUE(controller->deferedFiles().isEmpty());
    // One undo removes them together.
    ASSERT_TRUE(undo().undo());
    drainEvents();
    EXPECT_EQ(catalog().fileCount(), 0);
}

// The panel lists every file, whatever its name: a JPEG without an extension is
// there, and Ctrl+A then adds every photo. A file that holds none is refused as
// it is at every other door, its name in the log.
TEST_F(CatalogWindowTest, AddPhotosListsEveryFileAndCtrlATakesEveryPhoto) {
    // Built empty; the file panel the test finds below is then worked by hand.
    ModalAlert::ScopedPanelResponder none({});
    // Any alert is answered, so none blocks the test.
    Alerts alerts;
    QDir(dir.path()).mkpath(qs("pick"));
    // Three JPEGs under different names, one of them without an extension, and a PNG.
    const struct {
        const char* name;
        const char* format;
    } files[] = {{"a.jpg", "jpeg"}, {"b.png", "png"}, {"c.jfif", "jpeg"}, {"d", "jpeg"}};
    for (const auto& file : files)
        photo(qs("pick/") + qs(file.name), 40, 30, file.format);
    QFile notes(dir.filePath(qs("pick/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a photo");
    notes.close();
    // The log is captured before the panel opens, so the refusal of notes.txt is caught.
    LogCapture log;

    // addFiles returns with the panel open as a child of the window.
    controller->addFiles();
    auto* panel = window()->findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->windowTitle(), localizedString(qs("ADD_PHOTOS_TITLE")));
    // Typed into the panel's path field and taken, as a user reaches the folder.
    panel->setDirectory(dir.filePath(qs("pick")));
    auto* list = panel->findChild<QListView*>(qs("listView"));
    ASSERT_NE(list, nullptr);
    // The names the panel's list view shows under its root, in row order.
    const auto listed = [list] {
        QStringList shown;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
        return shown;
    };
    // Every file, in the order the panel sorts them once it has listed them:
    // chosen before, they go in the order the folder gave them.
    ASSERT_EQ_EVENTUALLY(listed(), (QStringList{"a.jpg", "b.png", "c.jfif", "d", "notes.txt"}));
    list->setFocus();
    // Ctrl+A in the list selects every row, notes.txt included.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    auto* buttons = panel->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // Clicking Open hands the whole selection to the controller.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);

    // The four photos join in the listed order, and notes.txt is refused.
    EXPECT_EVENTUALLY(names() == (QStringList{"a.jpg", "b.png", "c.jfif", "d"}))
        << names().join(qs(", ")).toStdString();
    // The refusal is logged with the file's name.
    EXPECT_EVENTUALLY(log.contains(qs("notes.txt"))) << log.lines().join(qs("\n")).toStdString();
}

TEST_F(CatalogWindowTest, AddFromIPhotoSaysThereIsNoLibrary) {
    Alerts alerts;
    const int beeps = ModalAlert::beepCount();
    // With no library to connect to, addIPhotos shows one critical alert with only an OK button
    // and beeps once; nothing joins.
    controller->addIPhotos();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].title, localizedString(qs("IPHOTO_NO_CONNECT_TITLE")));
    // Title and message each differ from their keys, so both came from the string table.
    EXPECT_NE(alerts.requests[0].title, qs("IPHOTO_NO_CONNECT_TITLE"));
    EXPECT_EQ(alerts.requests[0].message, localizedString(qs("IPHOTO_NO_CONNECT_MSG")));
    EXPECT_NE(alerts.requests[0].message, qs("IPHOTO_NO_CONNECT_MSG"));
    EXPECT_EQ(alerts.requests[0].defaultButton, localizedString(qs("OK")));
    EXPECT_TRUE(alerts.requests[0].alternateButton.isEmpty());
    EXPECT_EQ(alerts.requests[0].style, ModalAlert::Style::Critical);
    EXPECT_EQ(ModalAlert::beepCount() - beeps, 1);
    EXPECT_EQ(catalog().fileCount(), 0);
}

TEST_F(CatalogWindowTest, TheWindowTitleNamesTheCatalog) {
    // The display name comes first and the localized CATALOG_DOC text is appended to it.
    EXPECT_EQ(controller->windowTitleForDocumentDisplayName(qs("Trip")),
              qs("Trip") + localizedString(qs("CATALOG_DOC")));
}

namespace {

// Confirms the save back sheet and answers every other alert with its default.
struct SaveBackAlerts {
    // Only the SAVE_BACK_CHECK confirmation gets AlternateReturn; every other alert, failures
    // included, gets DefaultReturn.
    SaveBackAlerts()
        : responder([this](const ModalAlert::Request& request) {
              requests.append(request);
              return request.title == localizedString(qs("SAVE_BACK_CHECK"))
                         ? ModalAlert::AlternateReturn
                         : ModalAlert::DefaultReturn;
          }) {}
    // Declared in the same order as in Alerts, so the list outlives the responder that appends to
    // it.
    QList<ModalAlert::Request> requests;
    ModalAlert::ScopedResponder responder;
};

// The whole contents of the file, or an empty array when it cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(CatalogWindowTest, SaveBackWithNothingEditedIsError98) {
    addPhotos(1);
    SaveBackAlerts alerts;
    // With one photo and nothing edited, save back shows only the Error 98 message, and the single
    // request shows that no confirmation comes first.
    controller->saveBack();
    drainEvents();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests[0].message, localizedString(qs("Error 98")));
}

TEST_F(CatalogWindowTest, OneFailedSaveBackShowsOneSingleButtonAlertAndLeavesThePhoto) {
    // A name so long that no temporary file can be made beside it: the write
    // fails even for a user whom permissions do not stop.
    const QString path = photo(QString(248, QLatin1Char('l')) + qs(".png"));
    // The 252-character name, 248 letters and .png, is added and then given an edit, so save back
    // has one modified photo to write.
    ASSERT_TRUE(catalog().addFileEntry(path));
    drainEvents();
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrBrightness, 0, 1.5);
    // The bytes before the attempt, to show that the file is left as it was.
    const QByteArray before = bytesOf(path);
    SaveBackAlerts alerts;
    controller->saveBack();
    drainEvents();
    // Save back runs as the document's job.
    ASSERT_EVENTUALLY(!document->runningJob());
    // Two requests: the confirmation, answered to go ahead, and then the failure.
    ASSERT_EQ(alerts.requests.size(), 2);
    const ModalAlert::Request& failure = alerts.requests[1];
    EXPECT_EQ(failure.title, localizedString(qs("SAVE_BACK_FAIL_TITLE")));
    // With a single photo there is nothing to go on to, so the failure alert offers only CANCEL.
    EXPECT_EQ(failure.defaultButton, localizedString(qs("CANCEL")));
    EXPECT_TRUE(failure.alternateButton.isEmpty());
    EXPECT_EQ(bytesOf(path), before);
    // The photo that failed keeps its modified mark.
    EXPECT_EQ(catalog().getModifiedFileIndices(), (QList<int>{0}));
}

TEST_F(CatalogWindowTest, SaveBackGoesOnAfterContinueAndKeepsModeAndComment) {
    // The first of five photos cannot be written, for the same long-name reason.
    const QString failing = photo(QString(248, QLatin1Char('a')) + qs(".png"));
    ASSERT_TRUE(catalog().addFileEntry(failing));
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths.append(photo(qs("s%1.png").arg(i)));
        ASSERT_TRUE(catalog().addFileEntry(paths.last()));
    }
    drainEvents();
    // All five get a brightness edit.
    for (int i = 0; i < 5; ++i)
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrBrightness, i, 1.5);
    // s0 gets owner read and write plus group read only, to check that rewriting keeps these bits.
    QFile::setPermissions(paths[0], QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray file = QFile::encodeName(paths[0]);
    // The comment attribute can be set only where the filesystem takes user attributes; comments
    // records whether it could, and the check below is skipped when it could not.
    const bool comments = ::setxattr(file.constData(), "user.xdg.comment", "kept", 4, 0) == 0;
    // The contents of s0 and s3 before save back.
    const QList<QByteArray> before{bytesOf(paths[0]), bytesOf(paths[3])};

    SaveBackAlerts alerts;
    controller->saveBack();
    drainEvents();
    // Save back runs as the document's job.
    ASSERT_EVENTUALLY(!document->runningJob());
    ASSERT_EQ(alerts.requests.size(), 2);
    const ModalAlert::Request& failure = alerts.requests[1];
    // With more photos after the failing one, the alert offers CONTINUE as default and CANCEL;
    // SaveBackAlerts answers DefaultReturn, so save back goes on.
    EXPECT_EQ(failure.defaultButton, localizedString(qs("CONTINUE")));
    EXPECT_EQ(failure.alternateButton, localizedString(qs("CANCEL")));
    // Only index 0, the photo that failed, stays modified, so the four others were written.
    EXPECT_EQ(catalog().getModifiedFileIndices(), (QList<int>{0}));
    EXPECT_NE(bytesOf(paths[0]), before[0]);
    EXPECT_NE(bytesOf(paths[3]), before[1]);
    // Of the group and other bits only group read is set, as it was before the write.
    EXPECT_EQ(QFileInfo(paths[0]).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFileDevice::Permissions(QFile::ReadGroup));
    if (comments) {
        char value[16] = {};
        // getxattr returns the 4 bytes of kept; the 16-byte buffer starts zeroed, so the string
        // ends right after them.
        EXPECT_EQ(::getxattr(file.constData(), "user.xdg.comment", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

namespace {

// A panel that records what the window asks of it.
class RecordingPanel : public CatalogPanel {
public:
    // The panel's view is a plain member widget that the controller places in its main view.
    QWidget* panelView() override { return &view; }
    // Each call is logged by name and argument, so a test can compare the exact order of calls.
    void setDocument(CatalogDocument*) override { calls << qs("setDocument"); }
    void setEditMode(int mode) override { calls << qs("setEditMode %1").arg(mode); }
    void setDragHilight(bool flag) override { calls << qs("setDragHilight %1").arg(flag); }
    void setupToolbar() override { calls << qs("setupToolbar"); }
    void adjustToolbarButtons() override { calls << qs("adjustToolbarButtons"); }
    void calculateLayout() override { calls << qs("calculateLayout"); }
    // Takes any drag.
    bool canIHandleDrag(const DraggingInfo&) override { return true; }
    QStringList calls;
    QWidget view;
};

} // namespace

TEST_F(CatalogWindowTest, TheSwitchShowsItsPanelAndSetupShowsTheStoredOne) {
    // Panels declared in the test, so the controller must drop them before they go out of scope.
    RecordingPanel photograph, layout;
    controller->setPanels(&photograph, &layout);
    // Set-up shows the document's panel even when the switch already has it.
    controller->setup();
    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::PhotographPanel);
    EXPECT_TRUE(photograph.calls.contains(qs("calculateLayout")));
    EXPECT_TRUE(photograph.calls.contains(qs("setupToolbar")));
    // The photograph view is placed inside the main view.
    EXPECT_EQ(photograph.view.parentWidget(), controller->mainView());
    // Two cells, one for each panel.
    EXPECT_EQ(controller->getViewSwitcher()->cellCount(), 2);

    drainEvents();
    // The undo history and the call logs are cleared, so the switch is seen on its own.
    undo().removeAllActions();
    photograph.calls.clear();
    layout.calls.clear();
    // The new panel and the one before it are recorded both in the controller and, as 1 and 0, in
    // the document.
    controller->switchView(CatalogWindowController::LayoutPanel);
    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    EXPECT_EQ(controller->lastViewTag(), CatalogWindowController::PhotographPanel);
    EXPECT_EQ(document->currentPanel(), 1);
    EXPECT_EQ(document->lastPanel(), 0);
    EXPECT_EQ(layout.calls,
              (QStringList{"setDragHilight 0", "setEditMode 0", "adjustToolbarButtons",
                           "calculateLayout", "setupToolbar"}));
    // The old panel's view is hidden, not removed.
    EXPECT_TRUE(photograph.view.isHidden());
    EXPECT_FALSE(layout.view.isHidden());

    // The panel already shown: nothing happens.
    layout.calls.clear();
    // Edit mode 2 is set first, so it can be seen to survive.
    controller->setEditMode(2);
    layout.calls.clear();
    // Setting the switch to the panel already shown and sending its change gives the panel no call
    // and keeps the edit mode.
    controller->getViewSwitcher()->setValue(CatalogWindowController::LayoutPanel);
    controller->viewSwitchSelectionChanged(controller->getViewSwitcher());
    EXPECT_TRUE(layout.calls.isEmpty());
    EXPECT_EQ(controller->editMode(), 2);

    // The panels are locals, so the controller lets go of them before the test returns.
    controller->setPanels(nullptr, nullptr);
}

namespace {

// A layout panel whose cells are on a page and visible, and that records
// being told to empty them.
class CellsPanel : public RecordingPanel {
public:
    // Both answers are fixed at true, so the controller always sees selected cells it can empty.
    bool areSelectedCellsOnAPage() const override { return true; }
    bool areSelectedCellsVisible() const override { return true; }
    void clearSelectedCells() override { calls << qs("clearSelectedCells"); }
};

// Formats a localized string with the given arguments, which is how the expected status texts are
// built.
QString format(const char* key, const QVariantList& arguments) {
    return formatString(localizedString(qs(key)), arguments);
}

} // namespace

TEST_F(CatalogWindowTest, TheWindowHoldsPanelAreaSwitchesDrawerAndStatusLine) {
    CatalogWindow* own = catalogWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->centralWidget()->isAncestorOf(controller->mainView()));
    EXPECT_TRUE(own->centralWidget()->isAncestorOf(own->viewSwitcher()));
    EXPECT_TRUE(own->centralWidget()->isAncestorOf(own->statusLine()));
    // The status line keeps its fixed height and starts one pixel below the main view, because
    // QRect::bottom() is the last row inside the view.
    EXPECT_EQ(own->statusLine()->height(), CatalogWindow::kStatusLineHeight);
    EXPECT_EQ(own->statusLine()->y(), controller->mainView()->geometry().bottom() + 1)
        << "the status line lies right under the main view";
    // The catalog scroll view and its action pop-up menu live in the drawer's widget, which docks
    // on the right.
    EXPECT_TRUE(own->catalogDrawer()->widget()->isAncestorOf(controller->fileCatalogScrollView()));
    EXPECT_TRUE(own->catalogDrawer()->widget()->isAncestorOf(
        controller->fileCatalogScrollView()->actionPopUpMenu()));
    EXPECT_EQ(own->dockWidgetArea(own->catalogDrawer()), Qt::RightDockWidgetArea);

    // Show Catalog opens a closed drawer and closes an open one.
    EXPECT_FALSE(controller->getCatalogDrawer()->isHidden());
    controller->toggleCatalogDrawer();
    EXPECT_TRUE(controller->getCatalogDrawer()->isHidden());
    controller->toggleCatalogDrawer();
    EXPECT_FALSE(controller->getCatalogDrawer()->isHidden());

    // A panel's toolbar replaces the one shown before; View > Hide Toolbar hides it.
    QPointer<Toolbar> first = new Toolbar(qs("first"));
    own->setToolbar(first);
    EXPECT_EQ(own->toolbar(), first.data());
    EXPECT_EQ(own->toolBarArea(first), Qt::TopToolBarArea);
    auto* second = new Toolbar(qs("second"));
    own->setToolbar(second);
    // Replacing the toolbar deletes the old one later, so the posted deferred deletes are run and
    // the QPointer turns null.
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(own->toolbar(), second);
    // toggleToolbar hides the current toolbar and then shows it again.
    controller->toggleToolbar();
    EXPECT_TRUE(second->isHidden());
    controller->toggleToolbar();
    EXPECT_FALSE(second->isHidden());

    // The tool-mode switch has its three image cells and shows with the layout only.
    EXPECT_EQ(controller->getToolModeSwitcher()->cellCount(), 3);
    // The tool-mode switch is hidden with the photograph panel and shown with the layout panel,
    // then the view is switched back.
    EXPECT_FALSE(controller->getToolModeSwitcher()->switchVisible());
    controller->switchView(CatalogWindowController::LayoutPanel);
    EXPECT_TRUE(controller->getToolModeSwitcher()->switchVisible());
    controller->switchView(CatalogWindowController::PhotographPanel);
}

TEST_F(CatalogWindowTest, StatusTextsFollowSelectionPanelAndArrangement) {
    CatalogWindow* own = catalogWindow();
    // The texts of the centre and right status fields, read again at each call.
    const auto centre = [&] { return own->centerInfo()->text(); };
    const auto right = [&] { return own->rightInfo()->text(); };
    // With an empty catalog: the right text is NO_FILES_STR, there is no centre text or marker,
    // the page field shows PAGENA, and both page buttons are disabled.
    controller->updateInfoLabels();
    EXPECT_EQ(right(), localizedString(qs("NO_FILES_STR")));
    EXPECT_NE(right(), qs("NO_FILES_STR"));
    EXPECT_EQ(centre(), QString());
    EXPECT_FALSE(controller->statusMarkerVisible());
    EXPECT_EQ(own->statusPageField()->text(), localizedString(qs("PAGENA")));
    EXPECT_FALSE(own->statusPrevButton()->isEnabled());
    EXPECT_FALSE(own->statusNextButton()->isEnabled());

    addPhotos(3);
    // p1 is unmarked, so the marker shows unchecked for it.
    catalog().setMarkerAtIndexTo(1, false);
    drainEvents();
    // For each selection and print arrangement: the expected centre and right texts, and whether
    // the marker shows.
    struct Case {
        QList<int> selection;
        int arrangement;
        QString centre, right;
        bool marker;
    } cases[] = {
        {{}, LayoutModeOnePhotoPerPage, QString(), format("PHOTO_IN_CAT_STR", {3}), false},
        {{1},
         LayoutModeOnePhotoPerPage,
         qs("p1.png"),
         format("PHOTO_NUM_IN_CAT_STR", {2, 3}),
         true},
        {{0, 2},
         LayoutModeSequential,
         format("PHOTO_SELECT_STR", {2}) + qs("."),
         format("PHOTO_IN_CAT_STR", {3}),
         false},
        {{1}, LayoutModeBook, qs("p1.png"), format("PHOTO_NUM_IN_CAT_STR", {2, 3}), false},
    };
    // Worked cases: no selection gives the count of 3; p1 alone under one photo per page gives its
    // name, 2 of 3, and the marker; p0 and p2 in sequential mode give the selection count with a
    // full stop; p1 in a book gives the same texts without the marker.
    for (const Case& c : cases) {
        controller->setPrintArrangementMode(c.arrangement);
        catalog().clearSelection();
        for (int index : c.selection)
            catalog().setSelectionAtIndex(index);
        drainEvents();
        // The labels are refreshed explicitly after the events of the selection change.
        controller->updateInfoLabels();
        EXPECT_EQ(centre(), c.centre) << c.arrangement;
        EXPECT_EQ(right(), c.right) << c.arrangement;
        EXPECT_EQ(controller->statusMarkerVisible(), c.marker) << c.arrangement;
    }
    // The marker shows the selected photo's mark and sits before the centre text.
    controller->setPrintArrangementMode(LayoutModeOnePhotoPerPage);
    catalog().clearSelection();
    catalog().setSelectionAtIndex(1);
    drainEvents();
    // Unchecked because p1 was unmarked above; the switch's right edge meets the centre field's
    // left edge.
    EXPECT_FALSE(own->statusMarkerSwitch()->isChecked());
    EXPECT_EQ(own->statusMarkerSwitch()->geometry().right() + 1, own->centerInfo()->x());

    // An error message brings the error button in front of the marker; clearing
    // it puts everything back.
    const int centreX = own->centerInfo()->x();
    controller->setErrorMessageWithTitle(qs("message"), qs("title"));
    EXPECT_TRUE(controller->errorButtonVisible());
    // The error button sits just before the marker, and the centre field moves right by the
    // button's width.
    EXPECT_EQ(own->errorButton()->geometry().right() + 1, own->statusMarkerSwitch()->x());
    EXPECT_EQ(own->centerInfo()->x(), centreX + own->errorButton()->width());
    {
        Alerts alerts;
        // Clicking the button shows the stored title and message in one alert.
        QTest::mouseClick(own->errorButton(), Qt::LeftButton);
        drainEvents();
        ASSERT_EQ(alerts.requests.size(), 1);
        EXPECT_EQ(alerts.requests[0].title, qs("title"));
        EXPECT_EQ(alerts.requests[0].message, qs("message"));
    }
    // An empty message and title hide the button by moving it left of the window edge, and the
    // centre field moves back.
    controller->setErrorMessageWithTitle(QString(), QString());
    EXPECT_FALSE(controller->errorButtonVisible());
    EXPECT_LT(own->errorButton()->x(), 0);
    EXPECT_EQ(own->centerInfo()->x(), centreX);

    // In the layout panel the template's name is part of the texts.
    CellsPanel photograph, layout;
    // Cells panels are given, so the switch to layout works on recording panels.
    controller->setPanels(&photograph, &layout);
    controller->switchView(CatalogWindowController::LayoutPanel);
    // The master template's name, or empty when the document has none.
    const QString name =
        document->masterTemplate() ? document->masterTemplate()->name() : QString();
    catalog().clearSelection();
    drainEvents();
    // With no selection, the centre shows the template name in curly quotes.
    EXPECT_EQ(centre(), QStringLiteral("“") + name + QStringLiteral("”"));
    catalog().setSelectionAtIndex(0);
    drainEvents();
    // With one photo selected, PHOTO_IN_STR is filled with its name and the template name.
    EXPECT_EQ(centre(), format("PHOTO_IN_STR", {qs("p0.png"), name}));
    controller->switchView(CatalogWindowController::PhotographPanel);
    controller->setPanels(nullptr, nullptr);
}

TEST_F(CatalogWindowTest, DeleteEmptiesTheBookCellsAndBeepsElsewhere) {
    addPhotos(2);
    catalog().setSelectionAtIndex(0);
    CellsPanel photograph, layout;
    controller->setPanels(&photograph, &layout);
    // Backspace and Delete are both expected to behave the same way.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        const int beeps = ModalAlert::beepCount();
        QTest::keyClick(window(), key);
        // On the photograph panel the key beeps once and removes nothing.
        EXPECT_EQ(ModalAlert::beepCount() - beeps, 1) << "the photograph panel";
        EXPECT_EQ(catalog().fileCount(), 2) << "nothing is removed";

        controller->switchView(CatalogWindowController::LayoutPanel);
        // In the layout panel with the book arrangement, the key asks the panel to clear its
        // selected cells and does not beep, so the count stays at the one earlier beep.
        controller->setPrintArrangementMode(LayoutModeBook);
        layout.calls.clear();
        QTest::keyClick(window(), key);
        EXPECT_TRUE(layout.calls.contains(qs("clearSelectedCells")));
        EXPECT_EQ(ModalAlert::beepCount() - beeps, 1);
        controller->setPrintArrangementMode(LayoutModeOnePhotoPerPage);
        controller->switchView(CatalogWindowController::PhotographPanel);
    }
    // The arrows move the selection; with Ctrl to the end.
    QTest::keyClick(window(), Qt::Key_Right);
    // Right moves the selection from 0 to 1; Ctrl+Left goes back to the first entry.
    EXPECT_EQ(selected(), (QList<int>{1}));
    QTest::keyClick(window(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{0}));
    controller->setPanels(nullptr, nullptr);
}

TEST_F(CatalogWindowTest, DropsOnTheWindowAppendFilesAndRefuseWhatTheyCannotTake) {
    addPhotos(2);
    const QPoint at =
        controller->mainView()->mapTo(window(), controller->mainView()->rect().center());
    const QString file = photo(qs("dropped.png"));
    // accepted says whether the window takes the drag on entry.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
    } cases[] = {
        {"a file as a URI list", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(file)}); },
         true},
        {"a web page", [](QMimeData& d) { d.setUrls({QUrl(qs("http://127.0.0.1/page.html"))}); },
         false},
        {"a URL without extension",
         [](QMimeData& d) { d.setUrls({QUrl(qs("http://127.0.0.1/x"))}); }, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        // A plain DragEnter sent straight to the window, to read whether it is accepted without
        // dropping anything.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
    }
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    // The file URI is then really dropped and appended after p0 and p1.
    sendDrag(window(), QEvent::DragEnter, &files, at);
    sendDrag(window(), QEvent::Drop, &files, at);
    drainEvents();
    EXPECT_EQ(names(), (QStringList{"p0.png", "p1.png", "dropped.png"}));

    // The window's own thumbnails, dragged out of the drawer, are refused on the window.
    sizeForColumns(3);
    // Holds the data of the drag that the grid starts.
    DragCatcher catcher;
    // A press on cell 0 and a move of six pixels start a drag of its thumbnail.
    QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, cellPoint(0));
    QTest::mouseMove(grid(), cellPoint(0) + QPoint(6, 0));
    QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, cellPoint(0) + QPoint(6, 0));
    ASSERT_NE(catcher.data(), nullptr);
    // The window refuses its own thumbnails on entry, and dropping them adds nothing.
    QDragEnterEvent own(at, Qt::CopyAction | Qt::MoveAction, catcher.data(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window(), &own);
    EXPECT_FALSE(own.isAccepted());
    sendDrag(window(), QEvent::Drop, catcher.data(), at);
    drainEvents();
    EXPECT_EQ(names(), (QStringList{"p0.png", "p1.png", "dropped.png"}));
}

// Data as another program offers it: each request fetches the whole URI list
// from it again.
class OtherProgramsFiles : public QMimeData {
public:
    // The URLs are set once, and retrieveData counts each later read of them.
    explicit OtherProgramsFiles(const QList<QUrl>& urls) { setUrls(urls); }
    int listReads = 0;

protected:
    // Every request for text/uri-list counts as one read; the const_cast is needed because
    // retrieveData is const.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == qs("text/uri-list"))
            ++const_cast<OtherProgramsFiles*>(this)->listReads;
        // The data itself comes back unchanged from QMimeData.
        return QMimeData::retrieveData(mimeType, type);
    }
};

// A drag of files from another program, as the window system hands it to the
// window: its list is read once, however often the pointer moves or rests over
// the grid before the drop (a drag of thousands of files read them all at each
// move and every tenth of a second, and the drop came too late to be taken).
TEST_F(CatalogWindowTest, ADragFromAnotherProgramReadsItsFilesOnceFromEntryToDrop) {
    addPhotos(1);
    sizeForColumns(3);
    OtherProgramsFiles data(
        {QUrl::fromLocalFile(photo(qs("d0.png"))), QUrl::fromLocalFile(photo(qs("d1.png")))});
    // The grid's top-level window handle, to which QWindowSystemInterface delivers the events as
    // the window system would.
    QWindow* shown = grid()->window()->windowHandle();
    const auto at = [&](QPoint point) { return grid()->mapTo(grid()->window(), point); };
    // Copy and link are the actions offered.
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    const int width = grid()->width();
    // Moves across the grid in sixths of its width: a 600-pixel grid gets moves at 100, 200, 300,
    // 400 and 500, and each must be accepted.
    for (int x = width / 6; x < width; x += width / 6)
        EXPECT_TRUE(QWindowSystemInterface::handleDrag(shown, &data, at(QPoint(x, 40)), actions,
                                                       Qt::LeftButton, Qt::NoModifier)
                        .isAccepted());
    // Resting at the grid's edge: the grid repeats the last move, and scrolls.
    int repeats = 0;
    // Scroll notifications from the grid count the repeated moves while the pointer rests.
    for (const char* name : {kVQFScrollUpNotify, kVQFScrollDownNotify})
        NotificationCenter::defaultCenter().addObserver(this, qs(name), grid(),
                                                        [&](const Notification&) { ++repeats; });
    // A move one pixel below the grid's top edge, which starts the repeats.
    QWindowSystemInterface::handleDrag(shown, &data, at(QPoint(width / 2, 1)), actions,
                                       Qt::LeftButton, Qt::NoModifier);
    EXPECT_EVENTUALLY(repeats >= 3);
    // Observers are removed before the drop, so the captured local counter is not touched after
    // the test.
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(QWindowSystemInterface::handleDrop(shown, &data, at(QPoint(width / 2, 1)), actions,
                                                   Qt::LeftButton, Qt::NoModifier)
                    .isAccepted());
    ASSERT_EQ_EVENTUALLY(names(), (QStringList{"p0.png", "d0.png", "d1.png"}));
    // The moves, the repeats at the edge and the drop together read the URI list only once.
    EXPECT_EQ(data.listReads, 1);
    // The drop leaves no drag highlight behind.
    EXPECT_FALSE(grid()->dragHilight());
}

// The alert panel the user sees: the photos of one drop that cannot be read
// are refused as they are dropped, counted and named, all in one alert, and
// each is logged once, with why. Files of types the catalog does not take
// are skipped, each with a line in the log and none in the alert.
TEST_F(CatalogWindowTest, UnreadablePhotosOfOneDropAreNamedInOneAlert) {
    addPhotos(1);
    sizeForColumns(3);
    // fine.png is the one good photo and comes first in the drop.
    QList<QUrl> urls{QUrl::fromLocalFile(photo(qs("fine.png")))};
    // Pictures no decoder here reads, named as photos or as pictures of
    // formats that are not read, and files of no picture format: more than the
    // alert shows.
    ASSERT_TRUE(writeRefusedPictures(dir.path()));
    // Named as files of a type the catalog does not take, they are skipped
    // before they are read.
    const QStringList notTaken{
        qs("icon.ico"),    qs("bitmap.pbm"),   qs("radiance.hdr"), qs("open.exr"),
        qs("farbfeld.ff"), qs("quite-ok.qoi"), qs("movie.mp4"),    qs("movie.mov"),
        qs("old.mov"),     qs("voice.m4a"),    qs("phone.3gp"),    qs("photo.heic"),
        qs("photo.avif"),  qs("scan.dcm"),     qs("profile.icc"),  qs("bitmap.wbmp")};
    // Refused pictures whose names are not in notTaken are the ones expected in the alert, each
    // with its logged reason.
    QStringList broken;
    QStringList reasons;
    for (const RefusedPicture& picture : kRefusedPictures) {
        urls.append(QUrl::fromLocalFile(dir.filePath(qs(picture.name))));
        if (notTaken.contains(qs(picture.name)))
            continue;
        broken.append(qs(picture.name));
        reasons.append(qs(picture.reason));
    }
    // Two text files named as a JPEG and as a PNG join the broken ones.
    for (const char* name : {"broken one.jpg", "broken two.png"}) {
        QFile file(dir.filePath(qs(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        broken.append(qs(name));
        reasons.append(qs("in no picture format that is read"));
        urls.append(QUrl::fromLocalFile(dir.filePath(qs(name))));
    }
    // This holds only if every name in notTaken is one of the refused pictures, so each list entry
    // matches a written file.
    ASSERT_EQ(urls.size(), 1 + broken.size() + notTaken.size());
    QMimeData files;
    files.setUrls(urls);
    LogCapture log;
    dropData(files);
    // Only fine.png joins, after p0.
    ASSERT_EQ_EVENTUALLY(names(), (QStringList{"p0.png", "fine.png"}));
    // Each file must have exactly one log line that starts with its path and a colon, and that
    // line must give the reason.
    const auto logged = [&](const QString& name, const QString& reason) {
        const QStringList lines = log.lines().filter(dir.filePath(name) + qs(":"));
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.join(QString()).contains(reason))
            << name.toStdString() << ": " << lines.join('\n').toStdString();
    };
    for (qsizetype i = 0; i < broken.size(); ++i)
        logged(broken[i], reasons[i]);
    for (const QString& name : notTaken)
        logged(name, qs("not of a type the catalog takes"));
    QMessageBox* const alert = theAlertShown();
    ASSERT_NE(alert, nullptr) << "one alert";
    const QString text = alert->text();
    // The alert opens with Error 99 photos formatted with the number of broken files.
    EXPECT_TRUE(text.startsWith(
        stringWithFormat(localizedString(qs("Error 99 photos")), int(broken.size()))))
        << text.toStdString();
    // Only the first kShownNames - 1 names are required to appear in the text.
    for (const QString& name : broken.first(CatalogErrorSheets::kShownNames - 1))
        EXPECT_TRUE(text.contains(name)) << name.toStdString() << " in " << text.toStdString();
    // Neither the skipped files nor the good photo are named.
    for (const QString& name : notTaken + QStringList{qs("fine.png")})
        EXPECT_FALSE(text.contains(name)) << name.toStdString() << " in " << text.toStdString();
    alert->close();
    drainEvents();
    // Each photo logged its own line: the alert's list is not logged again.
    for (const QString& name : broken + notTaken)
        EXPECT_EQ(log.lines().filter(name).size(), 1) << name.toStdString();
}

// A file that is no photo, dropped or pasted with one, is skipped without an
// alert: the photo joins, and the log says why the other did not.
TEST_F(CatalogWindowTest, AFileOfNoTypeTheCatalogTakesIsSkippedWithoutAnAlert) {
    sizeForColumns(3);
    // Both files hold the same text: notes.txt is skipped by its name, while broken.jpg is taken
    // as a photo and then found unreadable.
    const QString notes = dir.filePath(qs("notes.txt"));
    const QString broken = dir.filePath(qs("broken.jpg"));
    for (const QString& path : {notes, broken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("milk, eggs, film\n");
    }
    // Each way hands over the same data, either by drop or by paste with no selection, so pasted
    // entries are appended.
    const struct {
        const char* how;
        std::function<void(QMimeData&)> handOver;
    } ways[] = {
        {"dropped", [this](QMimeData& data) { dropData(data); }},
        {"pasted",
         [this](QMimeData& data) {
             catalog().clearSelection();
             pasteData(data);
         }},
    };
    LogCapture log;
    QStringList expected;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(photo(qs("lake.png"))), QUrl::fromLocalFile(notes)});
        way.handOver(files);
        // lake.png joins in each round, so two lake.png entries are expected after the second
        // round.
        expected << qs("lake.png");
        ASSERT_EQ_EVENTUALLY(names(), expected);
        // A photo that cannot be read, handed over the same way after it: its
        // alert, once shown, is the only one, and names it alone.
        QMimeData unreadable;
        unreadable.setUrls({QUrl::fromLocalFile(broken)});
        way.handOver(unreadable);
        QMessageBox* const alert = theAlertShown();
        ASSERT_NE(alert, nullptr) << "one alert";
        // The text and the informative text together, wherever the names are placed.
        const QString text = alert->text() + alert->informativeText();
        EXPECT_TRUE(text.contains(qs("broken.jpg"))) << text.toStdString();
        EXPECT_FALSE(text.contains(qs("notes.txt"))) << text.toStdString();
        alert->close();
        drainEvents();
        // broken.jpg does not join.
        EXPECT_EQ(names(), expected);
    }
    // notes.txt is logged once per round as not of a type the catalog takes.
    const QStringList skipped = log.lines().filter(notes + qs(":"));
    ASSERT_EQ(skipped.size(), 2) << skipped.join('\n').toStdString();
    EXPECT_TRUE(skipped.first().contains(qs("not of a type the catalog takes")));
}

// Photos whose headers are sound and whose data is damaged join, and each
// goes again once its first thumbnail proves it unreadable, as nothing was
// ever read of it nor done to it: the alert panel names them, and the log
// names each file with why in one line.
TEST_F(CatalogWindowTest, PhotosWhoseThumbnailsCannotBeMadeGoNamedInTheAlertAndLoggedOnce) {
    addPhotos(1);
    sizeForColumns(3);
    const QStringList damaged{qs("crc.png"), qs("damaged-data.png"), qs("garbage-strip.tif")};
    // Files whose headers are sound but whose data is damaged.
    ASSERT_TRUE(writePictureFiles(dir.path(), damaged));
    LogCapture log;
    // Each path is received directly, and each joins at once, before any thumbnail is asked for.
    for (const QString& name : damaged)
        controller->receivePath(dir.filePath(name));
    // Joined, before the events that bring their thumbnails' failures.
    ASSERT_EQ(names(), (QStringList{qs("p0.png")} + damaged));
    // The grid asks for the thumbnails it shows.
    grid()->update();
    // Once their thumbnails fail, all three are removed, which leaves p0.
    ASSERT_EQ_EVENTUALLY(names(), QStringList{qs("p0.png")});
    QMessageBox* const alert = theAlertShown();
    ASSERT_NE(alert, nullptr) << "one alert";
    const QString text = alert->text();
    // The alert opens with Error 99 photos for a count of 3 and names all three.
    EXPECT_TRUE(text.startsWith(
        stringWithFormat(localizedString(qs("Error 99 photos")), int(damaged.size()))))
        << text.toStdString();
    for (const QString& name : damaged) {
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        // One log line per damaged file, saying picture not decoded.
        const QStringList lines = log.lines().filter(dir.filePath(name));
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.join(QString()).contains(qs("picture not decoded")))
            << lines.join('\n').toStdString();
    }
    alert->close();
    drainEvents();
}

// A photo shown and turned whose file is cut short while another window is in
// front, as a copy still being written leaves it, stays when the catalog window
// comes back: its cell shows the warning picture, the log says why in one line,
// and one alert names it. Once its file is whole, the next return shows it
// again, turned.
TEST_F(CatalogWindowTest, APhotoCutWhileAnotherWindowIsInFrontStaysAndComesBackWhole) {
    addPhotos(2);
    sizeForColumns(3);
    // The thumbnail the catalog holds for entry 0, which is p0.
    const auto thumbnail = [this] {
        return catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).value<Image>();
    };
    // Asked for, as the grid asks, until the loader has made it.
    const Image placeholder(Resources::applicationImageNamed(qs("CatalogDocument")));
    // True once the thumbnail is neither null nor that image.
    const auto thumbnailMade = [&] {
        const Image made = thumbnail();
        return !made.isNull() && !(made == placeholder);
    };
    grid()->update();
    ASSERT_TRUE(waitFor(thumbnailMade));
    // A 90-degree turn gives a new thumbnail, whose width must then be less than its height.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
    ASSERT_TRUE(waitFor(thumbnailMade));
    const QSize turned = thumbnail().pixelSize();
    EXPECT_LT(turned.width(), turned.height());
    // Makes a window key: it is activated, set active and reported to the tracker, and then the
    // events run.
    const auto makeKey = [](QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        MainWindowTracker::sharedTracker().update();
        drainEvents();
    };
    QWidget other;
    other.resize(100, 100);
    other.show();

    const QString path = catalog().getFilePathAtIndex(0);
    LogCapture log;
    // Another window is key while the file is cut to half its length.
    makeKey(&other);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();
    // Coming back checks the file, which gives entry 0 an unreadable reason.
    makeKey(window());
    ASSERT_TRUE(waitFor([&] { return !catalog().getFileUnreadableReasonAtIndex(0).isEmpty(); }));
    drainEvents();
    EXPECT_EQ(names(), (QStringList{qs("p0.png"), qs("p1.png")}));
    // The entry stays, shown with the MissingPhoto picture.
    EXPECT_EQ(thumbnail(), Image(Resources::applicationImageNamed(qs("MissingPhoto"))));
    QMessageBox* const alert = theAlertShown();
    ASSERT_NE(alert, nullptr) << "one alert";
    EXPECT_TRUE(alert->text().startsWith(localizedString(qs("Error 99"))))
        << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(qs("p0.png"))) << alert->text().toStdString();
    alert->close();
    drainEvents();
    // One log line for the path, even after the alert.
    EXPECT_EQ(log.lines().filter(path).size(), 1) << log.lines().join('\n').toStdString();
    // The 90-degree turn is kept.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0).toFloat(), 90.0f);

    makeKey(&other);
    // The original bytes are written back while the other window is key.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(whole), whole.size());
    file.close();
    makeKey(window());
    // The return clears the reason, and the next thumbnail has the turned size again.
    EXPECT_TRUE(catalog().getFileUnreadableReasonAtIndex(0).isEmpty());
    grid()->update();
    ASSERT_TRUE(waitFor(thumbnailMade));
    EXPECT_EQ(thumbnail().pixelSize(), turned);
}

// A JPEG is told by its contents whatever its name, and so is a WebP photo:
// each joins from a drop and from a paste of its file.
TEST_F(CatalogWindowTest, APhotoOfAnyNameJoinsByDropAndByPaste) {
    sizeForColumns(3);
    // A real JPEG, copied below under names that are odd or wrong for it.
    const QString jpeg = photo(qs("photo.jpg"), 40, 30, "jpeg");
    QList<QUrl> urls{QUrl::fromLocalFile(jpeg),
                     QUrl::fromLocalFile(photo(qs("photo.webp"), 40, 30, "webp"))};
    // Names with another JPEG extension, with none, and with a PNG extension.
    for (const char* name : {"photo.jfif", "photo.jpe", "photo", "photo-named.png"}) {
        ASSERT_TRUE(QFile::copy(jpeg, dir.filePath(qs(name))));
        urls.append(QUrl::fromLocalFile(dir.filePath(qs(name))));
    }
    QStringList expected;
    for (const QUrl& url : urls)
        expected.append(QFileInfo(url.toLocalFile()).fileName());
    QMimeData files;
    files.setUrls(urls);
    // All six join by drop, in order, each under its own file name.
    dropData(files);
    ASSERT_EQ_EVENTUALLY(names(), expected);

    // A paste with no selection appends the same six again.
    catalog().clearSelection();
    pasteData(files);
    EXPECT_EQ(names(), expected + expected) << "pasted";
}

// A JPEG a pixel high or wide gets a thumbnail a pixel high or wide, and stays.
TEST_F(CatalogWindowTest, PhotosAPixelHighOrWideHaveThumbnails) {
    sizeForColumns(3);
    // A 1000 by 1 JPEG and a 1 by 1000 JPEG.
    controller->receivePath(photo(qs("wide.jpg"), 1000, 1, "jpeg"));
    controller->receivePath(photo(qs("tall.jpg"), 1, 1000, "jpeg"));
    ASSERT_EQ(names(), (QStringList{"wide.jpg", "tall.jpg"}));
    // The grid asks for the thumbnails; a placeholder stands in until they are made.
    const auto thumbnailSize = [this](int index) {
        return catalog()
            .getFileAttributeAtIndex(kCatalogAttrThumbnail, index)
            .value<Image>()
            .pixelSize();
    };
    // The thumbnails keep the one-pixel side: height 1 for the wide photo, width 1 for the tall
    // one.
    EXPECT_TRUE(waitFor([&] {
        return catalog().fileCount() == 2 && thumbnailSize(0).height() == 1 &&
               thumbnailSize(1).width() == 1;
    })) << names().join(' ').toStdString();
    // The long side stays longer than one pixel.
    EXPECT_GT(thumbnailSize(0).width(), 1);
    EXPECT_GT(thumbnailSize(1).height(), 1);
}

// Renamed by another program while the catalog is open (the window stays
// key): the photograph panel asks for the photo and finds it where it went.
TEST_F(CatalogWindowTest, APhotoRenamedWhileTheCatalogIsOpenIsFoundWhenItsPictureIsAskedFor) {
    addPhotos(2);
    sizeForColumns(3);
    controller->switchView(CatalogWindowController::PhotographPanel);
    drainEvents();
    const QString renamed = dir.filePath(qs("renamed.png"));
    // The file is renamed outside the catalog while the window stays key.
    ASSERT_TRUE(QFile::rename(dir.filePath(qs("p1.png")), renamed));
    // Clicking the cell asks for its picture, and that request finds the renamed file.
    click(1);
    ASSERT_EQ_EVENTUALLY(catalog().getFilePathAtIndex(1), renamed);
    EXPECT_EQ(names(), (QStringList{"p0.png", "renamed.png"}));
    // The full picture is read from the new path, at 40 by 30.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).value<Image>().pixelSize(),
              QSize(40, 30));
    drainEvents();
    // No alert is shown for a file that was found again.
    for (QMessageBox* panel : window()->findChildren<QMessageBox*>())
        EXPECT_FALSE(panel->isVisible()) << panel->text().toStdString();

    // Gone altogether, the photo shows as missing: it stays in the catalog.
    ASSERT_TRUE(QFile::remove(renamed));
    // The cached picture is cleared, so the next clicks must read the file again.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrImage, 1, QVariant());
    click(0);
    click(1);
    // The entry is marked disabled but stays, so the count is still two.
    ASSERT_EVENTUALLY(!catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1).toBool());
    EXPECT_EQ(catalog().fileCount(), 2);
}

TEST_F(CatalogWindowTest, WindowsFitTheScreenCascadeAndOpenTheirDrawerLater) {
    // As the application keeps every window.
    WindowPlacement::keepWindowsOnScreen();
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The stored window size is 500 pixels beyond the screen in each direction.
    testHost.setPreferencesIntFor(screen.width() + 500, PrefDocumentWindowWidth);
    testHost.setPreferencesIntFor(screen.height() + 500, PrefDocumentWindowHeight);
    testHost.setPreferencesIntFor(250, PrefDocumentDrawerWidth);
    testHost.setPreferencesBOOLFor(true, PrefDocumentDrawerOpen);
    // The catalog type is registered first, so untitled documents of it can be made.
    DocumentController& documents = DocumentController::sharedDocumentController();
    documents.registerDocumentType(CatalogDocument::documentType());
    const QString type = CatalogDocument::documentType().name;
    const std::shared_ptr<Document> first = documents.openUntitledDocumentOfType(type, true);
    ASSERT_TRUE(first);
    QWidget* firstWindow = first->windowControllers().first()->window();
    // The first window shrinks to fit the available screen.
    EXPECT_EVENTUALLY(firstWindow->width() <= screen.width() &&
                      firstWindow->height() <= screen.height())
        << firstWindow->width() << " x " << firstWindow->height();
    // Placed at 40, 30 so the cascade offset can be measured.
    firstWindow->move(40, 30);
    drainEvents();

    const std::shared_ptr<Document> second = documents.openUntitledDocumentOfType(type, true);
    ASSERT_TRUE(second);
    auto* secondController =
        qobject_cast<CatalogWindowController*>(second->windowControllers().first());
    // The second window is offset 22 to the right and 23 down, which puts it at 62, 53.
    EXPECT_EQ(secondController->window()->pos(), firstWindow->pos() + QPoint(22, 23));
    // Its drawer stays closed until a timer opens it.
    EXPECT_TRUE(secondController->getCatalogDrawer()->isHidden()) << "not before the timer";
    EXPECT_TRUE(secondController->openTimerPending());
    ASSERT_EVENTUALLY(!secondController->getCatalogDrawer()->isHidden());
    EXPECT_FALSE(secondController->openTimerPending());
    // The drawer opens near the stored 250-pixel width, within 20 pixels.
    EXPECT_NEAR(secondController->getCatalogDrawer()->width(), 250, 20);

    // Each document that the controller still holds is taken from it and closed.
    for (const std::shared_ptr<Document>& open : {first, second})
        if (std::shared_ptr<Document> taken = documents.takeDocument(open.get()))
            taken->close();
    drainEvents();
}

namespace {

// Makes the items a test names; their enabling is the controller's.
class ItemMaker : public ToolbarDelegate {
public:
    // Every identifier given is both allowed and default.
    explicit ItemMaker(QStringList identifiers) : _identifiers(std::move(identifiers)) {}
    QAction* toolbarItemForItemIdentifier(Toolbar&, const QString& identifier) override {
        // A plain action named by its identifier.
        return new QAction(identifier);
    }
    QStringList toolbarAllowedItemIdentifiers(const Toolbar&) const override {
        return _identifiers;
    }
    QStringList toolbarDefaultItemIdentifiers(const Toolbar&) const override {
        return _identifiers;
    }
    // The delegate always reports items as valid, so only the controller's validation is tested.
    bool validateToolbarItem(QAction&) override { return true; }

private:
    QStringList _identifiers;
};

} // namespace

TEST_F(CatalogWindowTest, ToolbarItemsForTheControllerFollowMarksAndTheMaster) {
    // Identifiers the controller has rules for: print, add, printToDisk, and addiphotos under both
    // prefixes.
    ItemMaker maker({qs(kToolbarPrintItemIdentifier), qs("photodoctoolbar.add"),
                     qs("photodoctoolbar.printToDisk"), qs("layoutdoctoolbar.addiphotos"),
                     qs("photodoctoolbar.addiphotos")});
    Toolbar bar(qs("test"));
    bar.setDelegate(&maker);
    // Finds the item on the bar and asks the controller, not the bar, whether it is valid; a
    // missing item counts as invalid.
    const auto enabled = [&](const char* identifier) {
        QAction* item = bar.itemWithIdentifier(qs(identifier));
        EXPECT_NE(item, nullptr) << identifier;
        return item && controller->validateToolbarItem(*item);
    };
    EXPECT_FALSE(enabled(kToolbarPrintItemIdentifier)) << "nothing marked";
    EXPECT_TRUE(enabled("photodoctoolbar.add"));
    EXPECT_FALSE(enabled("layoutdoctoolbar.addiphotos")) << "no iPhoto library here";
    EXPECT_FALSE(enabled("photodoctoolbar.addiphotos")) << "no iPhoto library here";
    addPhotos(2);
    // Marking photo 0 enables print.
    catalog().setMarkerAtIndexTo(0, true);
    drainEvents();
    EXPECT_TRUE(enabled(kToolbarPrintItemIdentifier));
    // printToDisk follows whether the master template has print areas.
    EXPECT_EQ(enabled("photodoctoolbar.printToDisk"),
              !document->templateMapper()->masterPrintAreaRects().isEmpty());
    // An attached sheet disables even add.
    ModalAlert::beginSheet(window(), ModalAlert::Request(qs("t"), qs("m")), [](int) {});
    EXPECT_FALSE(enabled("photodoctoolbar.add")) << "a sheet hangs on the window";
    drainEvents();
}

TEST_F(CatalogWindowTest, LosingFocusEndsCropAndRedEyeAndRegainingItFollowsMovedFiles) {
    addPhotos(2);
    RecordingPanel photograph, layout;
    controller->setPanels(&photograph, &layout);
    QWidget other;
    other.resize(100, 100);
    other.show();
    const auto makeKey = [](QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        MainWindowTracker::sharedTracker().update();
        drainEvents();
    };
    // Edit modes 1 and 2 end when the window loses key status, while mode 3 stays.
    struct Case {
        int mode;
        int after;
    } cases[] = {{1, 0}, {2, 0}, {3, 3}};
    for (const Case& c : cases) {
        controller->setEditMode(c.mode);
        makeKey(&other);
        EXPECT_EQ(controller->editMode(), c.after) << c.mode;
        makeKey(window());
    }
    // Edit mode goes back to 0 before the file check.
    controller->setEditMode(0);

    // A photo renamed while another window is in front is found again on return.
    const QString before = catalog().getFilePathAtIndex(1);
    makeKey(&other);
    // Renamed in the same folder while the other window is key.
    const QString after = QFileInfo(before).dir().filePath(qs("renamed.png"));
    ASSERT_TRUE(QFile::rename(before, after));
    makeKey(window());
    // On return the entry follows the file to its new path and stays enabled.
    EXPECT_EQ(catalog().getFilePathAtIndex(1), after);
    EXPECT_TRUE(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1).toBool());
    controller->setPanels(nullptr, nullptr);
}
