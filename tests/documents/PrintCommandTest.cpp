/*
 * Prints a catalog's marked photos to PDF files and checks what reaches the file and the document.
 * Each test lays out a master with `useTemplate`, adds coloured marked photos, and answers the
 * print panel through `panel(path, accessory)`: the path names the PDF, and the accessory callback
 * runs with the print choices showing, to click them or read them. The test then calls
 * `printDocument` or `doPrint` and waits for the run to end. Afterwards it reads the page count,
 * page size, embedded image sizes and pixel colours back from the PDF. It also checks what the run
 * leaves on the document: stored choices, undo, change count, alerts and the catalog's screen
 * resolution.
 */
#include "PrintFixture.h"
#include "UnreadablePhoto.h"
#include "platform/system/ScriptCommand.h"

#include "catalog/ImageFixtures.h"
#include "layout/ColorProfileHandle.h"
#include "layout/TemplateView.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ProgressSheet.h"
#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>

namespace {

// Picks the item with this data as a user would.
void choose(QComboBox* popUp, int data) {
    // `findData` answers -1 when no item carries this data; the assertion then returns from the
    // helper before -1 could be set as the current index.
    const int index = popUp->findData(data);
    ASSERT_GE(index, 0) << data;
    popUp->setCurrentIndex(index);
    // Setting the index in code does not emit `activated`, which Qt sends only for a user's pick,
    // so it is emitted here to reach whatever reacts to a user's choice.
    popUp->activated(index);
}

// Like `choose`, but by position, for menus picked here by where an item stands rather than by its
// data.
void chooseIndex(QComboBox* popUp, int index) {
    popUp->setCurrentIndex(index);
    popUp->activated(index);
}

// False when the model is not a `QStandardItemModel`, since `qobject_cast` then gives null and the
// per-item flag cannot be read.
bool itemEnabled(QComboBox* popUp, int index) {
    auto* model = qobject_cast<QStandardItemModel*>(popUp->model());
    return model && model->item(index)->isEnabled();
}

// A 300 x 200 point page: a photo cell at the left under a print area, and a
// blue square under a print area of its own at the right.
const QList<Area> kCell{{10, 10, 100, 150}};
// The first print area lies exactly on the photo cell; the second, 60 points square at (200, 40),
// holds no photo cell.
const QList<Area> kAreas{{10, 10, 100, 150}, {200, 40, 60, 60}};
// The square lies 10 points inside the second print area on every side, so its centre is (230,
// 70), the pixel the tests sample for blue; the cell's centre is (60, 85).
const QList<Area> kSquare{{210, 50, 40, 40}};

// Holds the layout shared by the first tests: one photo cell per page, so each marked photo gets a
// page of its own.
class PrintCommand : public PrintFixture {
protected:
    void threePages() {
        // The page is 300 x 200 points, with the left cell, both print areas and the blue square.
        useTemplate("three", {300, 200}, kCell, kAreas, kSquare);
        addPhotos({Qt::red, Qt::green, QColor(255, 160, 0)});
        // Three marked photos on a one-cell page give three pages.
        ASSERT_EQ(document->templateMapper()->pageCount(), 3);
    }
};

} // namespace

TEST_F(PrintCommand, ThreePagesThroughThePanelMirroredBlankedAndAsBitmapsAtTheLimit) {
    threePages();
    const QString pdf = pdfPath("pages.pdf");
    // The callback runs while the panel is up, so the checks inside it see the view that the run
    // will draw.
    ModalAlert::ScopedDialogResponder responder(panel(pdf, [this] {
        controller->printMirrorImageSwitch()->click();
        controller->printSkipEmptyPrintAreasSwitch()->click();
        controller->printLimitEnabledSwitch()->click();
        // Limit type 1 is the type under which the view pre-renders, as the old-template test also
        // shows: `preRender` is true exactly when the type in the run is 1.
        choose(controller->printLimitTypePopUp(), 1);
        choose(controller->printLimitResPopUp(), 150);
        // The run draws what the accessory says.
        EXPECT_TRUE(controller->printedTemplateView()->drawMirrored());
        EXPECT_TRUE(controller->printedTemplateView()->skipEmptyPrintAreas());
        EXPECT_TRUE(controller->printedTemplateView()->preRender());
        EXPECT_EQ(controller->printedTemplateView()->renderDPI(), 150.0f);
    }));
    controller->printDocument();
    // Printing switches the window to the layout panel.
    EXPECT_EQ(controller->currentViewTag(), CatalogWindowController::LayoutPanel);
    // The run draws full-size photos from a snapshot: the window's catalog
    // goes on with its screen images meanwhile.
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    // After the run, the printed view and the printing mapper are dropped, while the catalog is
    // still delivering screen resolution.
    ASSERT_TRUE(waitForPrintEnd());
    EXPECT_EQ(panelsShown, 1);
    EXPECT_TRUE(accessoryInPanel);
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    EXPECT_FALSE(controller->printedTemplateView());
    EXPECT_FALSE(controller->printingMapper());

    const auto [pages, size] = pdfInfo(pdf);
    EXPECT_EQ(pages, 3);
    EXPECT_NEAR(size.width(), 300, 0.5);
    EXPECT_NEAR(size.height(), 200, 0.5);
    // Each page is one bitmap at the limit: 300 x 200 points at 150 dpi.
    const QList<QSize> images = pdfImageSizes(pdf);
    ASSERT_EQ(images.size(), 3);
    for (const QSize& image : images)
        EXPECT_EQ(image, QSize(625, 417));

    const QList<QImage> rendered = pdfPages(pdf);
    ASSERT_EQ(rendered.size(), 3);
    const QColor colors[] = {Qt::red, Qt::green, QColor(255, 160, 0)};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        const QImage& page = rendered[p];
        ASSERT_EQ(page.size(), QSize(300, 200));
        // Mirrored: the cell at the left shows at the right ...
        EXPECT_TRUE(near(page.pixelColor(300 - 60, 85), colors[p]))
            << page.pixelColor(300 - 60, 85).name().toStdString();
        // Where the cell stood before mirroring, the page is white.
        EXPECT_TRUE(near(page.pixelColor(60, 85), Qt::white));
        // ... and the square's empty print area, mirrored to the left, is blank.
        EXPECT_TRUE(near(page.pixelColor(300 - 230, 70), Qt::white))
            << page.pixelColor(300 - 230, 70).name().toStdString();
    }
}

TEST_F(PrintCommand, WithoutChoicesTheSquareShowsAndNothingIsMirroredOrABitmap) {
    threePages();
    const QString pdf = pdfPath("plain.pdf");
    ModalAlert::ScopedDialogResponder responder(panel(pdf));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    const QList<QImage> rendered = pdfPages(pdf);
    ASSERT_EQ(rendered.size(), 3);
    EXPECT_TRUE(near(rendered[0].pixelColor(60, 85), Qt::red));
    // Without the skip switch, the square's print area is drawn even though no photo fills it, so
    // its centre shows blue.
    EXPECT_TRUE(near(rendered[0].pixelColor(230, 70), Qt::blue));
    // Without a limit, no embedded image has the page's 300 x 200 size.
    for (const QSize& image : pdfImageSizes(pdf))
        EXPECT_NE(image, QSize(300, 200));
}

TEST_F(PrintCommand, SuccessStoresTheChoicesAsUndoableSettingsCancelStoresNothing) {
    threePages();
    UndoManager& undo = *document->undoManager();
    // The print shows the layout panel first; a switch of panels is a change
    // of its own, made here before the choices are counted.
    controller->switchView(CatalogWindowController::LayoutPanel);
    drainEvents();
    // Clearing undo and the change count gives a zero baseline, so a later change count of 1
    // counts only the stored print choices.
    undo.removeAllActions();
    document->updateChangeCount(Document::ChangeCleared);
    // The arrangement mode and page set-up are captured so the checks below can see what the print
    // did or did not change.
    const int mode = document->getPrintArrangementMode();
    const PrintInfo before = document->printInfo();
    const auto chooseAll = [this] {
        controller->printMirrorImageSwitch()->click();
        controller->printLimitEnabledSwitch()->click();
        // Type 0 at 300 dpi, so the stored type and resolution can be told apart from their
        // defaults.
        choose(controller->printLimitTypePopUp(), 0);
        choose(controller->printLimitResPopUp(), 300);
        controller->printProfileEnabledSwitch()->click();
        // Profile item 1 is the one selected for a bypass with no output profile, as the
        // profile-menu test shows; after the print, both the bypass and `usesOutputProfile` read
        // true.
        chooseIndex(controller->printProfilePopUp(), 1);
    };

    // Cancelled: nothing reaches the document.
    {
        // An empty path stands for a cancelled panel in this test.
        ModalAlert::ScopedDialogResponder responder(panel(QString(), chooseAll));
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd());
    }
    // The cancelled panel was given no path, so this only checks that no file of that name
    // appears.
    EXPECT_FALSE(QFile::exists(pdfPath("cancelled.pdf")));
    EXPECT_FALSE(document->printMirrorImage());
    EXPECT_FALSE(document->printLimitEnabled());
    EXPECT_EQ(document->printLimitDPI(), 0);
    EXPECT_FALSE(document->templateMapper()->usesOutputProfile());
    EXPECT_FALSE(document->templateMapper()->bypassColorMatching());
    // A cancel leaves no change to count and nothing to undo.
    EXPECT_EQ(document->changeCount(), 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    EXPECT_EQ(document->getPrintArrangementMode(), mode);

    // Printed: the choices are the document's, and one undo takes them back.
    {
        ModalAlert::ScopedDialogResponder responder(panel(pdfPath("done.pdf"), chooseAll));
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd());
    }
    EXPECT_TRUE(document->printMirrorImage());
    EXPECT_TRUE(document->printLimitEnabled());
    EXPECT_EQ(document->printLimitType(), 0);
    EXPECT_EQ(document->printLimitDPI(), 300);
    EXPECT_TRUE(document->templateMapper()->usesOutputProfile());
    EXPECT_TRUE(document->templateMapper()->bypassColorMatching());
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    // All the choices are stored under a single undo action, so the undo below reverts them
    // together.
    EXPECT_EQ(undo.undoActionName(), localizedString(str(kPrintSettingAction)));
    EXPECT_EQ(document->changeCount(), 1);
    // Only the margins of the page set-up changed.
    PrintInfo expected = before;
    expected.setLeftMargin(0);
    expected.setRightMargin(0);
    expected.setTopMargin(0);
    expected.setBottomMargin(0);
    // The whole page set-up is compared, so any other field that differs fails here.
    EXPECT_EQ(document->printInfo(), expected);

    // The single undo restores every choice and brings the change count back to zero.
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(document->printMirrorImage());
    EXPECT_FALSE(document->printLimitEnabled());
    EXPECT_EQ(document->printLimitDPI(), 0);
    EXPECT_FALSE(document->templateMapper()->usesOutputProfile());
    EXPECT_FALSE(document->templateMapper()->bypassColorMatching());
    EXPECT_EQ(document->changeCount(), 0);
}

TEST_F(PrintCommand, NothingMarkedDoesNothingAndASecondPrintDuringARunBeeps) {
    useTemplate("none", {300, 200}, kCell);
    addPhotos({Qt::red});
    // With its only photo unmarked, the document has nothing to print: `printDocument` starts no
    // operation and shows no panel.
    document->fileCatalog().setMarkerAtIndexTo(0, false);
    ModalAlert::ScopedDialogResponder responder(panel(pdfPath("x.pdf")));
    controller->printDocument();
    EXPECT_FALSE(controller->printOperation());
    drainEvents();
    EXPECT_EQ(panelsShown, 0);

    document->fileCatalog().setMarkerAtIndexTo(0, true);
    controller->printDocument();
    // The operation stays set for the whole run; a second `printDocument` and a
    // `printWithResolution` during it are each refused with one beep, two in all.
    ASSERT_TRUE(controller->printOperation());
    const int beeps = ModalAlert::beepCount();
    controller->printDocument();
    controller->printWithResolution(0, 0, false, false, true);
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 2);
    ASSERT_TRUE(waitForPrintEnd());
    // Only the first print's panel was shown.
    EXPECT_EQ(panelsShown, 1);
}

TEST_F(PrintCommand, AFailedRunIsShownStoresNothingAndRestoresTheCatalog) {
    useTemplate("fails", {300, 200}, kCell);
    addPhotos({Qt::red});
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder([&](const ModalAlert::Request& request) {
        alerts << request.title;
        return int(ModalAlert::DefaultReturn);
    });
    // A file that cannot be made: the printer cannot start.
    ModalAlert::ScopedDialogResponder responder(panel(str("/nonexistent-folder/out.pdf"), [this] {
        controller->printMirrorImageSwitch()->click();
    }));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    // The failure is shown in exactly one alert, and the mirror chosen for the failed run is not
    // stored.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(document->printMirrorImage());
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
}

// An old template (file format below 512) forces limit type 1 whatever is stored and disables item
// 0; a new one keeps the stored type with item 0 enabled.
TEST_F(PrintCommand, AnOlderTemplateLimitsOnlyWholePages) {
    struct Case {
        bool old;
        int stored;
        int expected;
        bool firstItemEnabled;
    };
    for (const Case& c : {Case{true, 0, 1, false}, Case{true, 1, 1, false}, Case{false, 0, 0, true},
                          Case{false, 1, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.old << " " << c.stored);
        const TemplateHandleRef master = c.old ? useOldTemplate(c.stored ? "old1" : "old0")
                                               : useTemplate("new", {300, 200}, kCell);
        ASSERT_TRUE(master);
        EXPECT_EQ(master->fileFormat() < 512, c.old);
        // The document and its catalog carry over between cases, so the photo is added only once.
        if (document->fileCatalog().fileCount() == 0)
            addPhotos({Qt::red});
        // Undo registration is off while the settings are stored, so they are set up without being
        // recorded as undoable changes.
        document->undoManager()->disableUndoRegistration();
        document->setPrintLimitEnabled(true);
        document->setPrintLimitType(c.stored);
        document->setPrintLimitDPI(150);
        document->undoManager()->enableUndoRegistration();
        int typeInRun = -1;
        // Both values start opposite to what is expected, so a callback that never ran fails the
        // checks.
        bool enabledInRun = !c.firstItemEnabled;
        bool preRender = false;
        ModalAlert::ScopedDialogResponder responder(panel(QString(), [&] {
            typeInRun = controller->printLimitType();
            enabledInRun = itemEnabled(controller->printLimitTypePopUp(), 0);
            preRender = controller->printedTemplateView()->preRender();
        }));
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd());
        EXPECT_EQ(typeInRun, c.expected);
        EXPECT_EQ(enabledInRun, c.firstItemEnabled);
        // Pages are pre-rendered exactly when the type in the run is 1.
        EXPECT_EQ(preRender, c.expected == 1);
    }
}

TEST_F(PrintCommand, TheProfileMenuSelectsByBypassAndOutputProfile) {
    useTemplate("profiles", {300, 200}, kCell);
    addPhotos({Qt::red});
    // Two listed profiles, named out of order; one more that is not listed.
    QList<std::shared_ptr<ColorProfileHandle>> listed;
    for (const char* name : {"zeta", "Alpha"}) {
        // The profiles are written beside the PDFs, each named by its description: "zeta" and
        // "Alpha".
        const QString path = pdfPath(name) + str(".icc");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gammaProfile(2.2, name));
        file.close();
        // A null handle means the file could not be read as a profile.
        listed.append(ColorProfileHandle::profileWithPath(path));
        ASSERT_TRUE(listed.last());
    }
    const QString otherPath = pdfPath("other.icc");
    {
        QFile file(otherPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gammaProfile(1.8, "Other"));
    }
    // Only the two profiles become active; "other.icc" stays off the list.
    ColorProfileHandle::setActiveProfiles(listed, UserDefaults::standardUserDefaults());

    struct Case {
        bool bypass;
        int profile; // -1 none, 0 "zeta", 1 "Alpha", 2 unlisted
        int selected;
    };
    // Expected indices: nothing chosen gives 0, a bypass alone gives 1, "zeta" gives 5 and "Alpha"
    // gives 4; an unlisted profile selects as if none were set, 0 or 1 by the bypass.
    for (const Case& c : {Case{false, -1, 0}, Case{true, -1, 1}, Case{false, 0, 5},
                          Case{false, 1, 4}, Case{false, 2, 0}, Case{true, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.bypass << " " << c.profile);
        const TemplateMapperRef mapper = document->templateMapper();
        mapper->setBypassColorMatching(c.bypass);
        // Index 2 stands for the unlisted file, read afresh.
        mapper->setOutputProfile(c.profile < 0   ? nullptr
                                 : c.profile < 2 ? listed[c.profile]
                                                 : ColorProfileHandle::profileWithPath(otherPath));
        int selected = -1;
        QStringList titles;
        ModalAlert::ScopedDialogResponder responder(panel(QString(), [&] {
            QComboBox* popUp = controller->printProfilePopUp();
            selected = popUp->currentIndex();
            for (int i = 0; i < popUp->count(); ++i)
                titles << popUp->itemText(i);
        }));
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd());
        EXPECT_EQ(selected, c.selected);
        // Six items in every case, and the listed profiles come last in case-blind order: "Alpha"
        // at 4 before "zeta" at 5.
        ASSERT_EQ(titles.size(), 6);
        EXPECT_EQ(titles[4], str("Alpha"));
        EXPECT_EQ(titles[5], str("zeta"));
    }

    // A chosen file whose profile is named as a listed one selects that one.
    const QString again = pdfPath("again.icc");
    {
        QFile file(again);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gammaProfile(1.0, "Alpha"));
    }
    // The profile is cleared first, so the one found after the pick comes only from the chosen
    // file.
    document->templateMapper()->setOutputProfile(nullptr);
    ModalAlert::ScopedPanelResponder files([&](const ModalAlert::PanelRequest& request) {
        EXPECT_TRUE(request.extensions.contains(str("icc")));
        return QStringList{again};
    });
    std::shared_ptr<ColorProfileHandle> chosen;
    int selected = -1;
    ModalAlert::ScopedDialogResponder responder(panel(QString(), [&] {
        // The item with data -2 opens a file panel, which is answered with "again.icc"; the
        // request must offer the icc extension.
        chooseIndex(controller->printProfilePopUp(), controller->printProfilePopUp()->findData(-2));
        chosen = controller->printingMapper()->outputProfile();
        selected = controller->printProfilePopUp()->currentIndex();
    }));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    ASSERT_TRUE(chosen);
    // The chosen file is described as "Alpha", so the listed "Alpha" handle is used and selected
    // at index 4, and the active list stays at two.
    EXPECT_EQ(chosen->path(), listed[1]->path());
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(ColorProfileHandle::activeProfiles(UserDefaults::standardUserDefaults()).size(), 2);
}

TEST_F(PrintCommand, MakeDefaultFollowsTheStoredSettingsButNotTheBypass) {
    useTemplate("defaults", {300, 200}, kCell);
    addPhotos({Qt::red});
    QList<bool> states;
    bool storedMirror = false;
    // Starts valid, so that only the callback's read of an absent key can leave it invalid.
    QVariant storedProfile = QVariant(1);
    ModalAlert::ScopedDialogResponder responder(panel(QString(), [&] {
        QPushButton* button = controller->printMakeDefaultButton();
        states << button->isEnabled();
        // Only the bypass: nothing to make default.
        chooseIndex(controller->printProfilePopUp(), 1);
        states << button->isEnabled();
        chooseIndex(controller->printProfilePopUp(), 0);
        controller->printMirrorImageSwitch()->click();
        states << button->isEnabled();
        button->click();
        states << button->isEnabled();
        storedMirror = host.preferencesBOOLFor(PrefPrintMirroredEnabled);
        storedProfile =
            UserDefaults::standardUserDefaults().objectForKey(str(kPrefDefaultProfileKey));
    }));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    // The button stays disabled for the bypass alone, is enabled once the mirror differs from the
    // stored defaults, and is disabled again after being clicked.
    EXPECT_EQ(states, (QList<bool>{false, false, true, false}));
    EXPECT_TRUE(storedMirror);
    // No default profile is written, because the bypass is not stored as a default.
    EXPECT_FALSE(storedProfile.isValid());
}

TEST_F(PrintCommand, ScriptedResolutionZeroPrintsWithoutALimit) {
    struct Case {
        int resolution;
        int scope;
        bool pageBitmaps;
    };
    useTemplate("scripted", {300, 200}, kCell);
    addPhotos({Qt::red, Qt::green});
    // The cleared change count shows that the scripted runs store nothing in the document.
    document->updateChangeCount(Document::ChangeCleared);
    int run = 0;
    for (const Case& c : {Case{0, 1, false}, Case{150, 1, true}, Case{150, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.resolution << " " << c.scope);
        // Each run writes its own file: scripted0.pdf, scripted1.pdf, scripted2.pdf.
        const QString pdf = pdfPath("scripted") + QString::number(run++) + str(".pdf");
        ModalAlert::ScopedDialogResponder responder(panel(pdf));
        ScriptCommand command(str("Print"),
                              {{str("Resolution"), c.resolution}, {str("Scope"), c.scope}});
        document->doPrint(command);
        // Answered before the panel comes up.
        EXPECT_FALSE(command.isSuspended());
        EXPECT_FALSE(command.failed());
        ASSERT_TRUE(waitForPrintEnd());
        const auto [pages, size] = pdfInfo(pdf);
        EXPECT_EQ(pages, 2);
        // The template's page, not the default paper.
        EXPECT_NEAR(size.width(), 300, 0.5);
        int bitmaps = 0;
        for (const QSize& image : pdfImageSizes(pdf))
            bitmaps += image == QSize(625, 417);
        EXPECT_EQ(bitmaps, c.pageBitmaps ? 2 : 0);
        const QList<QImage> rendered = pdfPages(pdf);
        ASSERT_EQ(rendered.size(), 2);
        // The second page holds the second marked photo, green.
        EXPECT_TRUE(near(rendered[1].pixelColor(60, 85), Qt::green));
    }
    // Nothing reached the document but the switch to the layout panel.
    EXPECT_FALSE(document->printLimitEnabled());
    // The only undoable step left is the switch to the layout panel.
    EXPECT_EQ(document->undoManager()->undoActionName(), str("Switch Panel"));
}

TEST_F(PrintCommand, AScriptedPrintWithoutInteractionShowsNoPanel) {
    useTemplate("quiet", {300, 200}, kCell);
    addPhotos({Qt::red});
    ModalAlert::ScopedDialogResponder responder(panel(pdfPath("quiet.pdf")));
    // Any alert is answered at once, so a failure to reach a printer cannot block the run.
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    ScriptCommand command(str("Print"), {{str("Interaction"), false}});
    std::optional<QString> answer;
    // The command is answered later through this callback; the test takes any answer, error or
    // not.
    command.setLaterAnswer([&](const QString& error) { answer = error; });
    document->doPrint(command);
    // Answered once the pages are done (here: the tests reach no printer).
    EXPECT_TRUE(command.isSuspended());
    ASSERT_EVENTUALLY(answer.has_value());
    // With interaction off, the run shows no panel.
    EXPECT_EQ(panelsShown, 0);
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
}

// Printing runs in the window's progress sheet, page by page, and its Stop
// ends the print between pages, also while a page waits on a photo from the
// web: nothing is printed (the file chosen keeps what it held, and nothing of
// the run is left beside it), nothing stored, and no failure is shown.
TEST_F(PrintCommand, APrintShowsItsPagesInTheProgressSheetWhoseStopEndsIt) {
    RetrieverHost webHost;
    LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    LocalHttpServer::Reply held;
    held.hang = true;
    // The server never answers "/late.png", so the page of the URL photo waits for as long as the
    // test needs.
    server.setReply("/late.png", held);
    useTemplate("web", {300, 200}, kCell);
    addPhotos({Qt::red});
    // The URL photo sits at index 1, between red and green, so its page is the second of three.
    document->fileCatalog().addURLEntry(QUrl(QString::fromLatin1(server.url("/late.png"))));
    document->fileCatalog().setMarkerAtIndexTo(1, true);
    addPhotos({Qt::green});
    ASSERT_EQ(document->templateMapper()->pageCount(), 3);
    int alerts = 0;
    ModalAlert::ScopedResponder noAlerts([&](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    });
    const QString pdf = pdfPath("stopped.pdf");
    {
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // The earlier content must still be there after the stop.
        earlier.write("an earlier print");
    }
    // Hidden and system files are listed too, so a file the stopped run leaves beside the PDF
    // would show in the comparison.
    const QStringList filesBefore =
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    ModalAlert::ScopedDialogResponder responder(
        panel(pdf, [this] { controller->printMirrorImageSwitch()->click(); }));
    controller->printDocument();
    // The second page waits on its photo.
    ASSERT_EVENTUALLY(controller->progressPanel() && controller->progressPanel()->value() == 1);
    ProgressSheet* sheet = controller->progressPanel();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->maximum(), 3);
    EXPECT_EQ(sheet->windowTitle(), localizedString(str("PRINTING_PROGRESS")));
    EXPECT_TRUE(sheet->message().contains(str("2"))) << sheet->message().toStdString();
    ASSERT_TRUE(document->runningJob());
    // The sheet's Stop button ends the run between pages.
    sheet->cancelButton()->click();
    ASSERT_TRUE(waitForPrintEnd());
    EXPECT_FALSE(document->runningJob());
    EXPECT_EVENTUALLY(!sheet->isVisible());
    EXPECT_EQ(alerts, 0);
    EXPECT_FALSE(document->printMirrorImage());
    EXPECT_TRUE(document->fileCatalog().deliverScreenResolution());
    QFile earlier(pdf);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("an earlier print"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              filesBefore);
}

// A photo whose picture cannot be read at full size, or whose file has gone,
// is left out of a print through the panel, and a sheet says so once the
// print has run, naming it with why; the other photo's page is printed, and
// the page of that photo alone is not.
TEST_F(PrintCommand, APhotoThatCannotBeReadOrIsMissingIsLeftOutAndNamedInASheet) {
    useTemplate("unread", {300, 200}, kCell);
    addPhotos({Qt::red});
    // The same checks run for an unreadable photo and for a missing file.
    for (const LeftOut how : {LeftOut::Unreadable, LeftOut::Missing}) {
        SCOPED_TRACE(nameOf(how));
        // The name returned is what the sheet must mention.
        const QString leftOut = addLeftOutPhoto(document->fileCatalog(), folder.path(), how);
        QList<ModalAlert::Request> alerts;
        ModalAlert::ScopedResponder alertResponder([&](const ModalAlert::Request& request) {
            alerts << request;
            return int(ModalAlert::DefaultReturn);
        });
        // Printed into the file through the panel: the one sheet then shown names it.
        const auto printLeavingItOut = [&](const QString& pdf) {
            alerts.clear();
            ModalAlert::ScopedDialogResponder responder(panel(pdf));
            controller->printDocument();
            ASSERT_TRUE(waitForPrintEnd());
            // The sheet comes up after the run ends, so its single alert is waited for.
            ASSERT_EQ_EVENTUALLY(alerts.size(), 1);
            EXPECT_EQ(alerts.first().title, localizedString(str("PTD_LEFT_OUT")));
            EXPECT_TRUE(alerts.first().message.contains(leftOut))
                << alerts.first().message.toStdString();
        };
        // Each kind gets its own file name, chosen by the value of `how`.
        const QString pdf = pdfPath(int(how) ? "missing.pdf" : "unread.pdf");
        // The assertions inside the lambda only return from it, so a fatal failure there is passed
        // on here.
        ASSERT_NO_FATAL_FAILURE(printLeavingItOut(pdf));
        // Its page would print none of its photos: it is not printed.
        const QList<QImage> pages = pdfPages(pdf);
        // Only the red photo's page is printed.
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(near(pages[0].pixelColor(60, 85), Qt::red));

        // Alone to print, it sends nothing to the printer.
        document->fileCatalog().setMarkerAtIndexTo(0, false);
        drainEvents();
        const QString none = pdfPath(int(how) ? "none-missing.pdf" : "none-unread.pdf");
        ASSERT_NO_FATAL_FAILURE(printLeavingItOut(none));
        // The left-out photo alone leaves no page, so no file is made.
        EXPECT_FALSE(QFile::exists(none));
        // The left-out photo is removed and red marked again, so the next kind starts from one red
        // photo.
        document->fileCatalog().removeEntryAtIndex(1);
        document->fileCatalog().setMarkerAtIndexTo(0, true);
        drainEvents();
    }
}
