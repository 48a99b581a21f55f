// The template manager window over the user's installed templates, each case
// with a window of its own, shown offscreen and worked as a user would.
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateManagerWindowController.h"
#include "library/VQDragMatrix.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"
#include "support/CatalogViewSwitches.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Turns a UTF-8 literal into a QString. Every text and every const char* key constant goes through
// it, so key names reach UserDefaults and the library as QStrings.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Reads the whole file for a byte-for-byte comparison. A file that cannot be opened gives an empty
// array rather than an error.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The one shared template manager. Every test and every fixture helper works on this instance, so
// templates installed in one case stay until emptyLibrary deletes the folder and rescans.
NewTemplateManager* library() {
    return NewTemplateManager::sharedTemplateManager();
}

// A template file written by the framework's own writer.
void writeTemplate(const QString& path, const QString& name, const QString& category,
                   const QString& description = QString()) {
    // The document ID is the name plus "-id", so "Card" is written with the ID "Card-id", which
    // the drag test later reads back from the pasteboard. Each template gets a 200 by 100 custom
    // paper and one photo object at 10,10 sized 50 by 50, so it has content to draw.
    TemplateDocument page;
    page.setDocumentID(name + str("-id"));
    page.setDocName(name);
    page.setDocCategory(category);
    page.setDocDescription(description);
    PrintInfo info;
    info.setPaperName(str("Custom"));
    info.setPaperSize({200, 100});
    page.setPrintInfo(info);
    page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {50, 50}));
    // A failed write is reported with the writer's error text. Because the check is non-fatal, the
    // helper still returns normally.
    QString error;
    EXPECT_TRUE(page.writeToFileOfType(path, str(kTemplateDocumentType), &error))
        << error.toStdString();
}

// One in the user's templates.
TemplateHandleRef installTemplate(const QString& name, const QString& category,
                                  const QString& description = QString()) {
    // The folder is made first because emptyLibrary removes it outright. mkpath also succeeds when
    // the folder already exists.
    EXPECT_TRUE(QDir().mkpath(library()->templatesFolderPath()));
    // The file is named after the template, e.g. "Card.vyxTemplate", directly inside the templates
    // folder.
    writeTemplate(QDir(library()->templatesFolderPath()).filePath(name + str(".vyxTemplate")), name,
                  category, description);
    // Rescanning so that the lookup by name just below can find the file written above.
    library()->scanForChanges();
    const TemplateHandleRef handle = library()->templateWithName(name);
    // A name the manager does not know is reported along with that name, and a null handle is
    // returned.
    EXPECT_TRUE(handle) << name.toStdString();
    return handle;
}

// Walks the window's action menu, skipping separators, for the item whose data holds the tag. It
// returns null when no item carries that tag, and the callers assert against that.
QAction* itemWithTag(TemplateManagerWindowController& controller, int tag) {
    for (QAction* item : controller.installedActionMenu()->actions())
        if (!item->isSeparator() && item->data().toInt() == tag)
            return item;
    return nullptr;
}

class TemplateManagerWindow : public ::testing::Test {
protected:
    // Each stored piece of window state is removed so every test starts from a first set-up: no
    // saved panel, preview state, installed view, category, frame or default template file name.
    // The templates folder is then emptied.
    void SetUp() override {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const char* key : {kTemplateManagerActivePanelKey, kTemplateManagerPreviewStateKey,
                                kTemplateManagerInstalledViewKey, kTemplateManagerCategoryKey,
                                kTemplateManagerFrameName, kDefaultTemplateFileNameKey})
            defaults.removeObjectForKey(str(key));
        emptyLibrary();
    }
    // Editors opened by New or Duplicate are closed before the controller is destroyed. Then the
    // library is emptied and the event queue drained, so deferred work from this test does not run
    // into the next one.
    void TearDown() override {
        for (Document* document : DocumentController::sharedDocumentController().documents())
            document->close();
        controller.reset();
        emptyLibrary();
        drainEvents();
    }

    // Deleting the folder and rescanning must leave the manager with no templates. A fatal
    // assertion here ends only this helper, not the test that called it.
    static void emptyLibrary() {
        QDir(library()->templatesFolderPath()).removeRecursively();
        library()->scanForChanges();
        ASSERT_TRUE(library()->templates().isEmpty());
    }

    // A window of its own, shown once its set-up has ended.
    TemplateManagerWindowController& open() {
        // The old controller is destroyed before the new one is made, so only one window exists at
        // a time.
        controller.reset();
        controller = std::make_unique<TemplateManagerWindowController>();
        // activate() asks for the window to be shown, but it appears only once set-up has ended.
        // The wait polls for visibility, and the drain lets the remaining queued work run.
        controller->activate();
        EXPECT_TRUE(waitFor([this] { return controller->window()->isVisible(); }));
        drainEvents();
        return *controller;
    }

    // Qt's setCurrentIndex does not emit activated, which only a user's pick emits. The signal is
    // therefore emitted by hand, so the controller's handler runs as it would for a choice from
    // the menu.
    void chooseCategory(const QString& title) {
        QComboBox& menu = *controller->installedCategoryMenu();
        const int index = menu.findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        menu.setCurrentIndex(index);
        Q_EMIT menu.activated(index);
        drainEvents();
    }

    // Resizes the scroll view by the difference between the wanted and the present content width,
    // taking the margin around the content as fixed. With the view 300 wide showing 280, asking
    // for 420 makes the view 440. The assertion checks that the margin held.
    void setIconContentWidth(int width) {
        QScrollArea& scroll = *controller->installedIconScrollView();
        scroll.resize(scroll.width() + width - controller->iconContentWidth(), scroll.height());
        ASSERT_EQ(controller->iconContentWidth(), width);
    }

    // Cells run row by row, so with 4 columns index 9 is row 2, column 1. The click goes to the
    // centre of that cell's frame.
    void clickCell(int index) {
        VQDragMatrix& matrix = *controller->iconMatrix();
        const int columns = matrix.numberOfColumns();
        QTest::mouseClick(&matrix, Qt::LeftButton, Qt::NoModifier,
                          matrix.cellFrameAtRowColumn(index / columns, index % columns).center());
    }

    // Empty when there is no grid or no cell is selected.
    QString selectedID() const {
        const TemplateButtonCell* cell =
            controller->iconMatrix() ? controller->iconMatrix()->selectedCell() : nullptr;
        return cell ? cell->documentID() : QString();
    }

    // Duplicate Template on the selected template, the panel's OK clicked.
    void duplicateSelected() {
        // While this responder is in scope it answers the modal panel that the command opens. It
        // clicks the panel's OK and returns the dialog's result, as a user would. It must exist
        // before duplicateTemplate runs.
        ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
            controller->createOKButton()->click();
            return dialog.result();
        });
        controller->duplicateTemplate();
        drainEvents();
    }

    // Remove Template on the listed template of that name, answered Yes.
    void removeListed(const QString& name) {
        // Selects the row whose name column equals the name. The confirmation that follows is
        // answered with the default button, which RemovingAsksAndOnlyYesRemoves shows is Yes.
        VQToolTipTableView& table = *controller->installedTemplatesTable();
        for (int row = 0; row < table.model()->rowCount(); ++row)
            if (controller->tableViewObjectValueForTableColumnRow(&table, str("name"), row) ==
                QVariant(name))
                table.selectRowIndex(row);
        ModalAlert::ScopedResponder yes(
            [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
        controller->removeTemplate();
        drainEvents();
    }

    TestHost host;
    CatalogViewSwitches services;
    // Owned here so that open() and TearDown can destroy the window. It is null before the first
    // open().
    std::unique_ptr<TemplateManagerWindowController> controller;
};

TEST_F(TemplateManagerWindow, TheIconGridHasAtLeastOneColumnAndFillsTheLastRowWithPrototypes) {
    // Each case gives the templates installed, the content width asked for, and the grid expected.
    // The sizes imply cells 104 wide and 120 high: 4 columns need 416, which fits in 420, and 13
    // templates need 4 rows, 480 high. At width 90 not even one 104-wide column fits, yet the grid
    // keeps one column.
    struct Case {
        int templates, width, columns, rows;
        QSize size;
    };
    for (const Case c : {Case{3, 90, 1, 3, {104, 360}}, Case{12, 420, 4, 3, {416, 360}},
                         Case{13, 420, 4, 4, {416, 480}}}) {
        // Each case starts empty, since templates left from the last case would be counted too.
        emptyLibrary();
        for (int i = 1; i <= c.templates; ++i)
            installTemplate(QString::asprintf("T%02d", i), str("Cards"));
        open();
        // View 1 is the icon grid; the restore test shows this by installedIconView being current
        // at value 1.
        controller->switchView(1);
        chooseCategory(str("Cards"));
        // Narrowed or widened as the window's frame changes.
        setIconContentWidth(c.width);
        VQDragMatrix* matrix = controller->iconMatrix();
        ASSERT_NE(matrix, nullptr);
        EXPECT_EQ(matrix->numberOfColumns(), c.columns) << c.templates;
        EXPECT_EQ(matrix->numberOfRows(), c.rows) << c.templates;
        EXPECT_EQ(matrix->size(), c.size) << c.templates;
        // Cells past the templates fill out the last row. For example, 13 templates in a 4 by 4
        // grid leave 3 cells, each disabled, tagged 0 and titled "A Button". Used cells carry the
        // tags 1, 2, 3 and so on, in order.
        for (int i = 0; i < matrix->cells().size(); ++i) {
            const TemplateButtonCell& cell = matrix->cells()[i];
            const bool used = i < c.templates;
            EXPECT_EQ(cell.isEnabled(), used) << i;
            EXPECT_EQ(cell.tag(), used ? i + 1 : 0) << i;
            if (!used) {
                EXPECT_EQ(cell.title(), str("A Button")) << i;
            }
        }
    }
    // The thirteen: a narrower grid keeps the selected cell.
    clickCell(9);
    // The loop leaves the thirteen-template case open. Index 9 in 4 columns is row 2, column 1,
    // which holds T10.
    ASSERT_EQ(selectedID(), str("T10-id"));
    // 250 fits two 104-wide columns but not three, which would need 312. Thirteen templates in 2
    // columns take 7 rows. The selection follows the template and stays at index 9.
    setIconContentWidth(250);
    EXPECT_EQ(controller->iconMatrix()->numberOfColumns(), 2);
    EXPECT_EQ(controller->iconMatrix()->numberOfRows(), 7);
    EXPECT_EQ(selectedID(), str("T10-id"));
    EXPECT_EQ(controller->installedSelectedIdx(), 9);
}

TEST_F(TemplateManagerWindow, SetUpChoosesTheStoredCategoryElseTheDefaultsElseAll) {
    struct Case {
        bool templates;
        const char* stored; // none when null
        bool printIsDefault;
        const char* shown;
        int rows;
    };
    // Cases run in order and share the library: the two templates installed for the second case
    // stay for the rest. With "Gone" stored, no template is in that category, so the menu shows
    // All and both templates are listed.
    const Case cases[] = {
        // Without templates there is no default template.
        {false, nullptr, false, "All", 0},
        // Without a chosen default the library's first template is the default.
        {true, nullptr, false, "Cards", 1},
        {true, nullptr, true, "Prints", 1},
        {true, "Gone", true, "All", 2},
        {true, "Cards", true, "Cards", 1},
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        // Installed once, on the first case that wants templates.
        if (c.templates && library()->templates().isEmpty()) {
            installTemplate(str("Card"), str("Cards"));
            installTemplate(str("Print"), str("Prints"));
        }
        if (c.stored)
            defaults.setObjectForKey(str(c.stored), str(kTemplateManagerCategoryKey));
        else
            defaults.removeObjectForKey(str(kTemplateManagerCategoryKey));
        // Without a chosen default, the key naming the default file is removed, so the library's
        // first template is the default.
        if (c.printIsDefault)
            library()->setDefaultTemplate(library()->templateWithName(str("Print")));
        else
            defaults.removeObjectForKey(str(kDefaultTemplateFileNameKey));
        // Names the case in failure messages, e.g. "templates Gone +" for the fourth.
        const std::string label = std::string(c.templates ? "templates " : "none ") +
                                  (c.stored ? c.stored : "-") + (c.printIsDefault ? " +" : "");
        open();
        // Compared after localization, so "All" matches the menu's translated title.
        EXPECT_EQ(controller->installedCategoryMenu()->currentText(), localizedString(str(c.shown)))
            << label;
        EXPECT_EQ(controller->installedTemplatesTable()->model()->rowCount(), c.rows) << label;
    }
}

TEST_F(TemplateManagerWindow, ANewWindowRestoresTheViewTheCategoryAndThePreviewState) {
    installTemplate(str("Card"), str("Cards"));
    installTemplate(str("Print"), str("Prints"));
    open();
    // A first set-up: the list, the preview closed.
    EXPECT_EQ(controller->installedViewSwitcher()->value(), 0);
    EXPECT_EQ(controller->tabMainView()->currentWidget(), controller->installedListView());
    EXPECT_FALSE(controller->installedPreviewButton()->isChecked());

    // The switcher's second cell is clicked as a user would click it, rather than set through
    // switchView.
    VQViewSwitch& views = catalogViewSwitch(controller->installedViewSwitcher());
    QTest::mouseClick(&views, Qt::LeftButton, Qt::NoModifier, views.cellRect(1).center());
    chooseCategory(str("Prints"));
    QTest::mouseClick(controller->installedPreviewButton(), Qt::LeftButton);
    ASSERT_TRUE(controller->installedPreviewButton()->isChecked());
    // The open preview's height is kept, so the next window can be checked for restoring the
    // height and not just the button's state.
    const int expanded = controller->installedPreviewView()->height();
    // What this window shows is expected back in the next window, which is opened after this
    // close.
    controller->close();

    // open() destroys this controller before making a new one, which reads only the stored
    // defaults.
    open();
    EXPECT_EQ(controller->installedViewSwitcher()->value(), 1);
    EXPECT_EQ(controller->tabMainView()->currentWidget(), controller->installedIconView());
    EXPECT_EQ(controller->installedCategoryMenu()->currentText(), str("Prints"));
    // Only the one template in Prints is in the grid, so the category's filter came back along
    // with its title.
    EXPECT_EQ(controller->iconCount(), 1);
    EXPECT_TRUE(controller->installedPreviewButton()->isChecked());
    EXPECT_EQ(controller->installedPreviewView()->height(), expanded);
}

TEST_F(TemplateManagerWindow, AShowAskedForDuringSetUpWaitsForItsEnd) {
    for (int i = 1; i <= 5; ++i)
        installTemplate(QString::asprintf("T%d", i), str("Cards"));
    // Made and activated by hand, without open(), to catch the window before its set-up has ended.
    controller = std::make_unique<TemplateManagerWindowController>();
    controller->activate();
    // Right after activate() the set-up is still running, and the show it asked for waits. Once
    // the window appears, set-up is complete and all five templates are listed.
    EXPECT_FALSE(controller->isSetUpComplete());
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(waitFor([this] { return controller->window()->isVisible(); }));
    EXPECT_TRUE(controller->isSetUpComplete());
    EXPECT_EQ(controller->installedTemplatesTable()->model()->rowCount(), 5);
}

TEST_F(TemplateManagerWindow, WhenTheCategorysLastTemplateGoesTheMenuFallsBack) {
    struct Case {
        bool withPrint;
        const char* shown;
        int rows;
    };
    // The default template's category, or all when no template is left.
    for (const Case c : {Case{true, "Prints", 1}, Case{false, "All", 0}}) {
        // Each case starts from an empty library, so the second case holds Card alone.
        emptyLibrary();
        const TemplateHandleRef card = installTemplate(str("Card"), str("Cards"));
        if (c.withPrint)
            installTemplate(str("Print"), str("Prints"));
        open();
        chooseCategory(str("Cards"));
        // Removed through the manager, not the window. The drain lets the window react to the
        // library's change.
        library()->removeTemplate(card);
        drainEvents();
        QComboBox& menu = *controller->installedCategoryMenu();
        // The emptied category leaves the menu. The menu then shows Prints when Print is left, or
        // All with no rows when nothing is left.
        EXPECT_EQ(menu.findText(str("Cards")), -1);
        EXPECT_EQ(menu.currentText(), localizedString(str(c.shown))) << c.withPrint;
        EXPECT_EQ(controller->installedTemplatesTable()->model()->rowCount(), c.rows);
    }
}

TEST_F(TemplateManagerWindow, TheDisclosureKeepsThePreviewsTopEdgeAndTheGap) {
    installTemplate(str("Card"), str("Cards"));
    open();
    QToolButton& button = *controller->installedPreviewButton();
    // Opened first if it is closed, so the measurements start from the expanded preview.
    if (!button.isChecked())
        QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.isChecked());
    const QRect preview = controller->installedPreviewView()->geometry();
    const QRect info = controller->installedInfoView()->geometry();
    // QRect's bottom is top plus height minus one, so the gap counts the pixels strictly between
    // the two views. A preview starting at 10 with height 100 ends at 109, and an info view
    // starting at 118 leaves a gap of 8.
    const int gap = info.top() - preview.bottom() - 1;

    // Closing shrinks the preview while its top edge stays put. The info view keeps its bottom
    // edge and grows upward, keeping the same gap.
    QTest::mouseClick(&button, Qt::LeftButton);
    const QRect closedPreview = controller->installedPreviewView()->geometry();
    const QRect grownInfo = controller->installedInfoView()->geometry();
    EXPECT_EQ(closedPreview.top(), preview.top());
    EXPECT_EQ(closedPreview.height(), button.geometry().bottom() + 2);
    EXPECT_LT(closedPreview.height(), preview.height());
    EXPECT_EQ(grownInfo.bottom(), info.bottom());
    EXPECT_EQ(grownInfo.top() - closedPreview.bottom() - 1, gap);

    // Opening again restores both frames exactly.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(controller->installedPreviewView()->geometry(), preview);
    EXPECT_EQ(controller->installedInfoView()->geometry(), info);
}

// Narrowed by the user, on a laptop's screen, the window shows its lists
// alone; widened, the information beside them again.
TEST_F(TemplateManagerWindow, ANarrowWindowShowsItsListsAlone) {
    installTemplate(str("Card"), str("Cards"));
    open();
    QWidget& window = *controller->window();
    QTabWidget& tabs = *controller->tabPanelView();
    // The information of each panel, as its panel shows it.
    const QWidget* const beside[] = {controller->installedPreviewView(),
                                     controller->exchangeThumbnailView()};
    // Finds the tab page holding the widget and asks whether the widget would be shown on that
    // page, so a widget on a page not in front still counts. A widget on no page counts as hidden.
    const auto shown = [&tabs](const QWidget* widget) {
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.widget(i)->isAncestorOf(widget))
                return widget->isVisibleTo(tabs.widget(i));
        return false;
    };
    // The opening size, restored at the end.
    const QSize wide = window.size();
    ASSERT_TRUE(std::all_of(std::begin(beside), std::end(beside), shown));
    // The window's minimum width must be at most 340.
    EXPECT_LE(window.minimumWidth(), 340);

    // At its minimum width neither panel's information is shown, while the installed list still
    // is.
    window.resize(window.minimumWidth(), wide.height());
    drainEvents();
    EXPECT_EQ(window.width(), window.minimumWidth());
    EXPECT_TRUE(std::none_of(std::begin(beside), std::end(beside), shown));
    EXPECT_TRUE(shown(controller->installedTemplatesTable()));

    // Back at the opening size, the information returns beside the lists.
    window.resize(wide);
    drainEvents();
    EXPECT_TRUE(std::all_of(std::begin(beside), std::end(beside), shown));
}

TEST_F(TemplateManagerWindow, ListToolTipsNameTheRowNoneBelowTheLastAndFollowAReload) {
    const TemplateHandleRef alpha = installTemplate(str("Alpha"), str("Cards"));
    installTemplate(str("Beta"), str("Cards"));
    open();
    VQToolTipTableView& table = *controller->installedTemplatesTable();
    ASSERT_EQ(controller->tabMainView()->currentWidget(), controller->installedListView());
    // Sends a tool-tip help event straight to the viewport, with the viewport point and its global
    // position, as hovering there would.
    const auto ask = [&table](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
        QApplication::sendEvent(table.viewport(), &help);
    };
    // The tip's text when a tip is shown, else empty.
    const auto tipAt = [&](QPoint at) {
        ask(at);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A tip shown before goes away.
    const auto noTipAt = [&](QPoint at) {
        // Sends the event and then waits for any tip to hide, since the tip from the row asked
        // about before may still be up.
        ask(at);
        return waitFor([] { return !QToolTip::isVisible(); });
    };
    // The centre of a row's first cell, in viewport coordinates.
    const auto rowCentre = [&table](int row) {
        return table.visualRect(table.model()->index(row, 0)).center();
    };
    EXPECT_EQ(tipAt(rowCentre(0)), str("Alpha"));
    EXPECT_EQ(tipAt(rowCentre(1)), str("Beta"));
    // Ten pixels under the last row must still be inside the viewport; otherwise the check would
    // land outside the table altogether.
    const QRect last = table.visualRect(table.model()->index(1, 0));
    ASSERT_LT(last.bottom() + 10, table.viewport()->height());
    EXPECT_TRUE(noTipAt(QPoint(last.center().x(), last.bottom() + 10)));

    // After Alpha goes and Gamma arrives, the rows shift. The tips must follow the rows as they
    // are now, not as they were when first asked.
    library()->removeTemplate(alpha);
    installTemplate(str("Gamma"), str("Cards"));
    drainEvents();
    EXPECT_EQ(tipAt(rowCentre(0)), str("Beta"));
    EXPECT_EQ(tipAt(rowCentre(1)), str("Gamma"));
}

TEST_F(TemplateManagerWindow, ADuplicateGetsAFreeNameBesideTheOriginalWithTheUsersFileMode) {
    struct Case {
        mode_t mask, mode;
    };
    // umask is process-wide. This sets 022 and keeps the old mask to restore at the end. New files
    // get mode 0666 with the mask's bits cleared, so 022 gives 0644 and 077 gives 0600, the modes
    // expected.
    const mode_t before = ::umask(022);
    for (const Case c : {Case{022, 0644}, Case{077, 0600}}) {
        emptyLibrary();
        const TemplateHandleRef original = installTemplate(str("Orig"), str("Cards"), str("Old"));
        ::umask(c.mask);
        // The case's mask is set just before the window opens, so the duplicate is written under
        // it.
        open();
        // Duplicate acts on the selected template, so the only row is selected first.
        controller->installedTemplatesTable()->selectRowIndex(0);
        QString shownName;
        // Checks that the panel is the create-template panel, that it suggests the formatted name,
        // and that it carries the original's description. The panel is then accepted.
        ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
            EXPECT_EQ(&dialog, controller->createTemplatePanel());
            shownName = controller->createNameField()->text();
            EXPECT_EQ(controller->createDescriptionField()->text(), str("Old"));
            controller->createOKButton()->click();
            return dialog.result();
        });
        controller->duplicateTemplate();
        drainEvents();
        // The suggested name comes from the DUP_TEMPLATE_NAME_FORMAT string filled with the
        // original's name.
        EXPECT_EQ(shownName,
                  formatString(localizedString(str("DUP_TEMPLATE_NAME_FORMAT")), {str("Orig")}));
        // The free name made from the chosen one, in the original's folder.
        const QString copy =
            QDir(QFileInfo(original->path()).absolutePath()).filePath(str("Orig_copy.vyxTemplate"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0) << copy.toStdString();
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits. The mask is printed in octal on failure.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << c.mask;
        // Duplicating also opens the copy in an editor, which is found here by its file name.
        Document* editor = DocumentController::sharedDocumentController().documentForFileName(copy);
        ASSERT_NE(editor, nullptr);
        ASSERT_FALSE(editor->windowControllers().isEmpty());
        // The editor is titled by its file's name.
        const QString title = editor->windowControllers().first()->window()->windowTitle();
        // The title begins with the file's stem and an en dash, not with the template's name.
        EXPECT_TRUE(title.startsWith(str("Orig_copy \u2013"))) << title.toStdString();
        // The editor is closed so the next case starts without a document on a file that
        // emptyLibrary is about to delete.
        for (Document* document : DocumentController::sharedDocumentController().documents())
            document->close();
        drainEvents();
    }
    ::umask(before);
}

// A duplicate is a template of its own: removing it leaves the original's
// file as it was, and the original stays the default.
TEST_F(TemplateManagerWindow, RemovingADuplicateLeavesTheOriginalAndTheDefault) {
    const TemplateHandleRef original = installTemplate(str("Orig"), str("Cards"));
    const QString originalPath = original->path();
    // The original's bytes are kept, to show that the removal leaves its file untouched.
    const QByteArray originalBytes = fileBytes(originalPath);
    open();
    controller->installedTemplatesTable()->selectRowIndex(0);
    // The original is made the default before duplicating, so the test can check that the copy
    // does not take that over.
    controller->makeDefaultTemplate();
    duplicateSelected();
    // The editor opened on the copy is closed, so only the library and the window remain.
    for (Document* document : DocumentController::sharedDocumentController().documents())
        document->close();
    drainEvents();

    const QString copyName =
        formatString(localizedString(str("DUP_TEMPLATE_NAME_FORMAT")), {str("Orig")});
    const TemplateHandleRef copy = library()->templateWithName(copyName);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->path(), originalPath);
    // The copy must get a document ID of its own, not the original's.
    EXPECT_NE(copy->documentID(), original->documentID());
    ASSERT_EQ(library()->defaultTemplate(), original);

    VQToolTipTableView& table = *controller->installedTemplatesTable();
    ASSERT_EQ(table.model()->rowCount(), 2);
    // Removes the copy through the list, answering Yes.
    removeListed(copyName);

    // Only the copy's file goes. The original's bytes, its place in the library and its status as
    // the default all stay.
    EXPECT_FALSE(QFileInfo::exists(copy->path()));
    EXPECT_EQ(fileBytes(originalPath), originalBytes);
    ASSERT_EQ(library()->templates().size(), 1);
    EXPECT_EQ(library()->templates().first()->path(), originalPath);
    ASSERT_TRUE(library()->defaultTemplate());
    EXPECT_EQ(library()->defaultTemplate()->path(), originalPath);
    EXPECT_EQ(table.model()->rowCount(), 1);
}

TEST_F(TemplateManagerWindow, TheDuplicatePanelShowsTheWholeSuggestedName) {
    // A long name, so the suggested duplicate name is wide enough to test the field's width.
    installTemplate(str("2-Up with Cut Marks (Letter)"), str("Cards"));
    open();
    controller->installedTemplatesTable()->selectRowIndex(0);
    int shownWidth = 0;
    int nameWidth = 0;
    // Shown for real so the field gets its final layout, then measured, hidden and rejected, so
    // nothing is written.
    ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
        dialog.show();
        drainEvents();
        const QLineEdit* field = controller->createNameField();
        shownWidth = field->contentsRect().width();
        // The pixel width of the suggested text in the field's own font.
        nameWidth = field->fontMetrics().horizontalAdvance(field->text());
        dialog.hide();
        return int(QDialog::Rejected);
    });
    controller->duplicateTemplate();
    drainEvents();
    ASSERT_GT(nameWidth, 0);
    // The text and its margins inside the field.
    EXPECT_GE(shownWidth, nameWidth + 8) << nameWidth;
}

// Removing a template closes the editor open on its file: a later Save there
// would bring the removed file back.
TEST_F(TemplateManagerWindow, RemovingATemplateClosesTheEditorOpenOnIt) {
    const TemplateHandleRef original = installTemplate(str("Orig"), str("Cards"));
    open();
    controller->installedTemplatesTable()->selectRowIndex(0);
    duplicateSelected();
    const QString copyName =
        formatString(localizedString(str("DUP_TEMPLATE_NAME_FORMAT")), {str("Orig")});
    const TemplateHandleRef copy = library()->templateWithName(copyName);
    ASSERT_TRUE(copy);
    const QString copyPath = copy->path();
    // QPointer clears itself when the document object is deleted, so the checks below can tell a
    // destroyed editor from a hidden one.
    QPointer<Document> editor =
        DocumentController::sharedDocumentController().documentForFileName(copyPath);
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->windowControllers().isEmpty());
    QPointer<QWidget> editorWindow = editor->windowControllers().first()->window();
    ASSERT_TRUE(editorWindow && editorWindow->isVisible());

    // Removing the copy must also close its editor.
    removeListed(copyName);
    ASSERT_FALSE(QFileInfo::exists(copyPath));
    // Waits until the editor window is deleted or hidden.
    EXPECT_EVENTUALLY(!editorWindow || !editorWindow->isVisible());
    // No document is left on the file to save it back.
    EXPECT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty());
    // After the queue has run, the removed file has not been written back and the original is
    // still there.
    drainEvents();
    EXPECT_FALSE(QFileInfo::exists(copyPath));
    EXPECT_TRUE(QFileInfo::exists(original->path()));
}

// Two files of one document ID, the second copied in by hand: both are
// listed, and the commands reach the file selected, whichever it is.
TEST_F(TemplateManagerWindow, TwoFilesOfOneIDAreBothListedAndEachIsRemovedAlone) {
    // Two passes, so the commands are checked on the first file and on the copied one.
    for (const int chosen : {0, 1}) {
        emptyLibrary();
        const TemplateHandleRef first = installTemplate(str("Twin"), str("Cards"));
        const QString second =
            QDir(library()->templatesFolderPath()).filePath(str("Twin again.vyxTemplate"));
        // A byte copy, so both files carry the same document ID, "Twin-id".
        ASSERT_TRUE(QFile::copy(first->path(), second));
        library()->scanForChanges();
        open();
        EXPECT_EQ(controller->installedTemplatesTable()->model()->rowCount(), 2);
        controller->switchView(1);
        // Both files appear as rows in the list and as two cells in the grid.
        ASSERT_EQ(controller->iconCount(), 2);
        clickCell(chosen);
        const TemplateButtonCell* cell = controller->iconMatrix()->selectedCell();
        ASSERT_TRUE(cell);
        // The selected cell's file name, made into a path in the templates folder, names the file
        // the commands should reach. "other" is the file that must stay.
        const QString selected = QDir(library()->templatesFolderPath()).filePath(cell->fileName());
        const QString other = selected == second ? first->path() : second;

        // Make Default must pick the selected file's path, not just some template with the
        // selected ID.
        controller->makeDefaultTemplate();
        ASSERT_TRUE(library()->defaultTemplate());
        EXPECT_EQ(library()->defaultTemplate()->path(), selected) << chosen;

        // The removal question is answered Yes.
        ModalAlert::ScopedResponder yes(
            [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
        controller->removeTemplate();
        drainEvents();
        EXPECT_FALSE(QFileInfo::exists(selected)) << chosen;
        EXPECT_TRUE(QFileInfo::exists(other)) << chosen;
        ASSERT_EQ(library()->templates().size(), 1) << chosen;
        EXPECT_EQ(library()->templates().first()->path(), other) << chosen;
        EXPECT_EQ(controller->iconCount(), 1) << chosen;
    }
}

// Every shipped template shows the version it was written with.
TEST_F(TemplateManagerWindow, ShippedTemplatesShowTheirVersion) {
    // The shipped templates in the resources' Templates folder. At least one must exist for the
    // check to mean anything.
    const QDir shipped(Resources::sharePath() + str("/Templates"));
    const QStringList files = shipped.entryList({str("*.vyxTemplate")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // Each shipped file is installed into the emptied library, and a failure names the file.
    for (const QString& file : files)
        ASSERT_TRUE(library()->installTemplateAtFile(shipped.filePath(file), false))
            << file.toStdString();
    open();
    // All categories are shown, so every installed file is a row.
    chooseCategory(localizedString(str("ALL")));
    VQToolTipTableView& table = *controller->installedTemplatesTable();
    ASSERT_EQ(table.model()->rowCount(), files.size());
    for (int row = 0; row < files.size(); ++row) {
        // Selecting each row in turn and draining lets the information view update before its
        // version field is read. A failure names the row's template.
        table.selectRowIndex(row);
        drainEvents();
        EXPECT_EQ(controller->installedVersionField()->text(), str("1.0.0"))
            << controller->tableViewObjectValueForTableColumnRow(&table, str("name"), row)
                   .toString()
                   .toStdString();
    }
}

TEST_F(TemplateManagerWindow, ANewTemplateIsWrittenToTheTemplatesFolderAndOpened) {
    installTemplate(str("Taken"), str("Cards"));
    open();
    struct Step {
        const char* name;
        const char* category;
        bool okEnabled;
    };
    // Every alert shown is recorded and answered with the default button.
    QList<ModalAlert::Request> sheets;
    ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& request) {
        sheets.append(request);
        return int(ModalAlert::DefaultReturn);
    });
    ModalAlert::ScopedDialogResponder panel([&](QDialog& dialog) {
        QLineEdit& name = *controller->createNameField();
        QComboBox& category = *controller->createCategoryComboBox();
        // Each step types a name and a category into the panel. OK is enabled only when both are
        // non-empty.
        for (const Step s :
             {Step{"", "Cards", false}, Step{"X", "", false}, Step{"X", "Cards", true}}) {
            name.clear();
            QTest::keyClicks(&name, str(s.name));
            category.lineEdit()->clear();
            QTest::keyClicks(category.lineEdit(), str(s.category));
            EXPECT_EQ(controller->createOKButton()->isEnabled(), s.okEnabled)
                << s.name << "/" << s.category;
        }
        // A name an installed template has, whatever its case: the sheet, and
        // the panel stays.
        name.clear();
        // "tAKEN" matches the installed "Taken" only when case is ignored. OK then shows one
        // sheet, and the panel stays open with its result still 0.
        QTest::keyClicks(&name, str("tAKEN"));
        controller->createOKButton()->click();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(sheets.size(), 1);
        name.clear();
        // A name with a colon and a space, each of which becomes an underscore in the file name
        // checked below.
        QTest::keyClicks(&name, str("Fresh: one"));
        controller->createOKButton()->click();
        return dialog.result();
    });
    controller->newTemplate();
    drainEvents();
    // One sheet in all: the duplicate-name warning, naming the text as it was typed.
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].title, localizedString(str("DUP_TMP_NAME_MSG")));
    EXPECT_EQ(sheets[0].message,
              formatString(localizedString(str("DUP_TMP_NAME_TXT")), {str("tAKEN")}));

    // The new file goes into the folder named by the TEMPLATES_PATH string, with a leading tilde
    // expanded. "Fresh: one" becomes the file stem "Fresh__one".
    const QString written = QDir(FileAccess::expandTilde(localizedString(str("TEMPLATES_PATH"))))
                                .filePath(str("Fresh__one.vyxTemplate"));
    // Reading the file back shows that the name and category were written as typed.
    const TemplateHandleRef read = TemplateHandle::templateHandleWithFile(written);
    ASSERT_TRUE(read) << written.toStdString();
    EXPECT_EQ(read->name(), str("Fresh: one"));
    EXPECT_EQ(read->category(), str("Cards"));
    // The new template is also opened in an editor, titled by its file stem.
    auto* editor = qobject_cast<TemplateDocument*>(
        DocumentController::sharedDocumentController().documentForFileName(written));
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(editor->windowControllers().isEmpty());
    const QWidget* window = editor->windowControllers().first()->window();
    EXPECT_TRUE(window->windowTitle().startsWith(str("Fresh__one \u2013")))
        << window->windowTitle().toStdString();

    // Listed at once, in the list and in the grid, as it was never saved from its editor.
    VQToolTipTableView& table = *controller->installedTemplatesTable();
    // The list's names joined into one string, used both for the comparison and for the failure
    // message.
    const auto listed = [&] {
        QStringList names;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            names << controller->tableViewObjectValueForTableColumnRow(&table, str("name"), row)
                         .toString();
        return names.join(str(", ")).toStdString();
    };
    // The new template must be listed without being saved from its editor. The wait allows the
    // listing to follow the write.
    EXPECT_EVENTUALLY(listed() == "Fresh: one, Taken") << listed();
    // Only enabled cells count, so the prototype cells filling the grid's last row are left out.
    const auto inGrid = [&] {
        QStringList names;
        if (VQDragMatrix* grid = controller->iconMatrix())
            for (const TemplateButtonCell& cell : grid->cells())
                if (cell.isEnabled())
                    names << cell.title();
        return names.join(str(", ")).toStdString();
    };
    EXPECT_EQ(inGrid(), "Fresh: one, Taken");
}

// Added files install once the panel has gone, in order, and stop at the first
// that is not added: a file that is no template, or an installed template the
// user keeps. The user is told of each file not added, save the one just asked
// about.
TEST_F(TemplateManagerWindow, AddedFilesInstallLaterInOrderStoppingAtTheFirstNotAdded) {
    // The chosen files live in a temporary folder outside the templates folder, which is deleted
    // when the test ends.
    QTemporaryDir elsewhere;
    const QString first = elsewhere.filePath(str("first.vyxTemplate"));
    const QString broken = elsewhere.filePath(str("broken.vyxTemplate"));
    const QString third = elsewhere.filePath(str("third.vyxTemplate"));
    const QString card = elsewhere.filePath(str("card.vyxTemplate"));
    writeTemplate(first, str("First"), str("Prints"));
    writeTemplate(third, str("Third"), str("Posters"));
    // Another copy of the installed template.
    writeTemplate(card, str("Card"), str("Cards"));
    // A file with the template extension but no template in it.
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a template");
    junk.close();
    // Each case gives the files chosen in the open panel, which templates end up installed, the
    // category shown afterwards, and the final message. That message joins the reason the first
    // file was not added and the files never reached, with a blank line between them. With Card
    // alone chosen, the kept file is the one just asked about and nothing follows it, so no
    // message is told.
    const struct {
        const char* what;
        QStringList chosen;
        bool firstInstalled;
        bool thirdInstalled;
        // The category shown afterwards: the last file's once all are in.
        const char* shown;
        // Told after the question about the installed template, if any.
        QString told;
    } cases[] = {
        {"a file that is no template",
         {first, broken, third},
         true,
         false,
         "Cards",
         formatString(localizedString(str("TM_ADD_NOT_TEMPLATE")), {str("broken.vyxTemplate")}) +
             str("\n\n") +
             formatString(localizedString(str("TM_ADD_NOT_REACHED")), {str("third.vyxTemplate")})},
        {"all templates", {first, third}, true, true, "Posters", QString()},
        {"an installed template kept",
         {card, third},
         false,
         false,
         "Cards",
         formatString(localizedString(str("TM_ADD_KEPT")), {str("Card")}) + str("\n\n") +
             formatString(localizedString(str("TM_ADD_NOT_REACHED")), {str("third.vyxTemplate")})},
        {"only an installed template kept", {card}, false, false, "Cards", QString()},
    };
    // Each case starts from a library holding Card alone, with Cards shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyLibrary();
        installTemplate(str("Card"), str("Cards"));
        open();
        chooseCategory(str("Cards"));
        ModalAlert::PanelRequest asked;
        // Answers the open panel with this case's files and records what the panel asked for.
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest& request) {
            asked = request;
            return c.chosen;
        });
        QList<ModalAlert::Request> alerts;
        // The question about an installed template answered as it comes: keep it.
        ModalAlert::ScopedResponder answers([&](const ModalAlert::Request& request) {
            // Every alert is recorded and answered with the default button, which keeps the
            // installed template.
            alerts.append(request);
            return int(ModalAlert::DefaultReturn);
        });
        // addTemplate returns once the panel is answered, and the files are checked right after
        // that.
        controller->addTemplate();
        EXPECT_EQ(asked.title, localizedString(str("ADD_TEMPLATE")));
        EXPECT_EQ(asked.prompt, localizedString(str("SELECT_TEMPLATE")));
        EXPECT_TRUE(asked.multipleSelection);
        EXPECT_EQ(asked.extensions, QStringList{str("vyxTemplate")});
        // Not while the panel goes away.
        EXPECT_FALSE(library()->templateWithName(str("First")));
        // Only a chosen Card asks the keep question, since Card is already installed. The expected
        // count adds that question to the final message: 2 for card then third, 1 for first,
        // broken, third, 0 for all templates, and 1 for Card alone.
        const bool asksAboutCard = c.chosen.first() == card;
        const qsizetype expected = (asksAboutCard ? 1 : 0) + (c.told.isEmpty() ? 0 : 1);
        // When Third should install, the wait is for Third. Otherwise it is for the expected
        // number of alerts, since nothing else marks the end.
        EXPECT_TRUE(waitFor([&] {
            return c.thirdInstalled ? library()->templateWithName(str("Third")) != nullptr
                                    : alerts.size() == expected;
        }));
        drainEvents();
        ASSERT_EQ(alerts.size(), expected);
        if (asksAboutCard) {
            EXPECT_EQ(alerts.first().title, localizedString(str("DUP_TEMP")));
        }
        if (!c.told.isEmpty()) {
            EXPECT_EQ(alerts.last().title, localizedString(str("TM_ADD_STOPPED")));
            EXPECT_EQ(alerts.last().message, c.told);
        }
        // First installs only where it comes before the stopping file, and Third only when nothing
        // stops before it.
        EXPECT_EQ(library()->templateWithName(str("First")) != nullptr, c.firstInstalled);
        EXPECT_EQ(library()->templateWithName(str("Third")) != nullptr, c.thirdInstalled);
        EXPECT_EQ(library()->templates().size(), 1 + int(c.firstInstalled) + int(c.thirdInstalled));
        // The shown category moves to Posters, the last file's category, only when all files are
        // in; otherwise Cards stays.
        EXPECT_EQ(controller->installedCategoryMenu()->currentText(), str(c.shown));
    }
}

TEST_F(TemplateManagerWindow, RemovingAsksAndOnlyYesRemoves) {
    struct Case {
        int answer;
        bool removed;
    };
    // AlternateReturn answers No and DefaultReturn answers Yes. Only Yes removes the template.
    for (const Case c :
         {Case{ModalAlert::AlternateReturn, false}, Case{ModalAlert::DefaultReturn, true}}) {
        emptyLibrary();
        installTemplate(str("Doomed"), str("Cards"));
        open();
        controller->installedTemplatesTable()->selectRowIndex(0);
        QList<ModalAlert::Request> asked;
        ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& request) {
            asked.append(request);
            return c.answer;
        });
        controller->removeTemplate();
        drainEvents();
        ASSERT_EQ(asked.size(), 1);
        // The question names the template and offers Yes as the default button and No as the
        // alternate.
        EXPECT_EQ(asked[0].title, localizedString(str("REMOVE")));
        EXPECT_EQ(asked[0].message,
                  formatString(localizedString(str("REMOVE_WARN_DESC")), {str("Doomed")}));
        EXPECT_EQ(asked[0].defaultButton, localizedString(str("YES")));
        EXPECT_EQ(asked[0].alternateButton, localizedString(str("NO")));
        EXPECT_EQ(library()->templateWithName(str("Doomed")) == nullptr, c.removed);
        EXPECT_EQ(controller->installedTemplatesTable()->model()->rowCount(), c.removed ? 0 : 1);
    }
}

TEST_F(TemplateManagerWindow, CommandsWithoutASelectionOrACatalogWindowBeepAndChangeNothing) {
    installTemplate(str("Card"), str("Cards"));
    open();
    // Any alert or panel during these commands fails the test, since each command should only
    // beep.
    ModalAlert::ScopedResponder alerts([](const ModalAlert::Request&) {
        ADD_FAILURE() << "no alert expected";
        return int(ModalAlert::DefaultReturn);
    });
    ModalAlert::ScopedDialogResponder panels([](QDialog&) {
        ADD_FAILURE() << "no panel expected";
        return int(QDialog::Rejected);
    });
    // Each command is called through a member-function pointer with no template selected, and each
    // must beep exactly once.
    const std::pair<const char*, void (TemplateManagerWindowController::*)()> commands[] = {
        {"edit", &TemplateManagerWindowController::editTemplate},
        {"duplicate", &TemplateManagerWindowController::duplicateTemplate},
        {"remove", &TemplateManagerWindowController::removeTemplate},
        {"make default", &TemplateManagerWindowController::makeDefaultTemplate},
        {"apply", &TemplateManagerWindowController::applyTemplate},
    };
    for (const auto& [name, command] : commands) {
        const int beeps = ModalAlert::beepCount();
        (controller.get()->*command)();
        EXPECT_EQ(ModalAlert::beepCount(), beeps + 1) << name;
    }
    // Apply also wants a catalog window in front.
    controller->installedTemplatesTable()->selectRowIndex(0);
    // With a template selected, Apply still beeps because no catalog window is open. The library
    // and the documents are left unchanged.
    const int beeps = ModalAlert::beepCount();
    controller->applyTemplate();
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    EXPECT_EQ(library()->templates().size(), 1);
    EXPECT_TRUE(DocumentController::sharedDocumentController().documents().isEmpty());
}

TEST_F(TemplateManagerWindow, ActionItemsFollowTheSelectionTheDefaultAndSheets) {
    const TemplateHandleRef card = installTemplate(str("Card"), str("Cards"));
    installTemplate(str("Print"), str("Prints"));
    // Card is made the default, so selecting it must leave Make Default off.
    library()->setDefaultTemplate(card);
    open();
    // All categories are shown, so Card is row 0 and Print is row 1.
    chooseCategory(localizedString(str("All")));
    struct Case {
        const char* state;
        int row; // -1: none selected
        bool sheet;
        QList<int> enabled;
    };
    const QList<int> tags{kAddTemplateTag,       kNewTemplateTag,         kEditTemplateTag,
                          kDuplicateTemplateTag, kMakeDefaultTemplateTag, kRemoveTemplateTag,
                          kApplyTemplateTag};
    // Every tag is checked in each case: tags in the case's list must be enabled and the rest
    // disabled. Apply is in no list, since no catalog window is open.
    const Case cases[] = {
        {"none selected", -1, false, {kAddTemplateTag, kNewTemplateTag}},
        {"the default",
         0,
         false,
         {kAddTemplateTag, kNewTemplateTag, kEditTemplateTag, kDuplicateTemplateTag,
          kRemoveTemplateTag}},
        {"another",
         1,
         false,
         {kAddTemplateTag, kNewTemplateTag, kEditTemplateTag, kDuplicateTemplateTag,
          kMakeDefaultTemplateTag, kRemoveTemplateTag}},
        {"a sheet up", 1, true, {}},
    };
    for (const Case& c : cases) {
        VQToolTipTableView& table = *controller->installedTemplatesTable();
        // The none-selected case clears the selection; the other cases select by row.
        if (c.row < 0)
            table.deselectAll();
        else
            table.selectRowIndex(c.row);
        // The responder lives for one case only and is made only when a sheet goes up, answering
        // it with the default button. It stays in scope through the drain at the end of the case.
        std::optional<ModalAlert::ScopedResponder> answer;
        if (c.sheet) {
            answer.emplace(
                [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
            // With a sheet up on the window, every item is off, even Add and New.
            ModalAlert::beginSheet(controller->window(), ModalAlert::Request(str("t"), str("m")),
                                   nullptr);
        }
        // Emitting aboutToShow runs the menu's update of its items, as opening the menu would.
        Q_EMIT controller->installedActionMenu()->aboutToShow();
        for (int tag : tags) {
            QAction* item = itemWithTag(*controller, tag);
            ASSERT_NE(item, nullptr) << tag;
            EXPECT_EQ(item->isEnabled(), c.enabled.contains(tag)) << c.state << " " << tag;
        }
        drainEvents();
    }
    // The action menu is also the context menu of the list and the grid.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
    EXPECT_EQ(controller->menuForEvent(&event), controller->installedActionMenu());
}

TEST_F(TemplateManagerWindow, ListRowsAndGridCellsDragTheTemplatesDocumentID) {
    installTemplate(str("Card"), str("Cards"), str("A card"));
    open();
    // Filled by the observer with a copy of whatever the drag puts on the pasteboard. It stays
    // empty when no drag starts.
    std::unique_ptr<PasteboardData> dragged;
    DragSession::ScopedObserver observer(
        [&](const PasteboardData& data) { dragged.reset(data.clone()); });
    const QString type = str(kDragDropInstalledTemplatePboardType);

    VQToolTipTableView& table = *controller->installedTemplatesTable();
    const QPoint row = table.visualRect(table.model()->index(0, 0)).center();
    // A press, a 2-pixel move, then a move 30 pixels from the press, and a release. The table must
    // start its drag somewhere in that travel.
    QTest::mousePress(table.viewport(), Qt::LeftButton, Qt::NoModifier, row);
    const QPoint away = row + QPoint(30, 0);
    for (const QPoint at : {row + QPoint(2, 0), away}) {
        // Sent as plain move events that carry the held left button in their button state.
        QMouseEvent drag(QEvent::MouseMove, QPointF(at), table.viewport()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &drag);
    }
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, Qt::NoModifier, away);
    ASSERT_TRUE(dragged);
    // The pasteboard carries the template's document ID under the installed-template drag type:
    // "Card-id", as writeTemplate set it.
    EXPECT_EQ(Pasteboard(dragged.get()).propertyListForType(type).toString(), str("Card-id"));

    // Cleared so the grid's drag is seen apart from the table's.
    dragged.reset();
    controller->switchView(1);
    VQDragMatrix& matrix = *controller->iconMatrix();
    const QPoint cell = matrix.cellFrameAtRowColumn(0, 0).center();
    // A cell's tip: the name over the description.
    QHelpEvent help(QEvent::ToolTip, cell, matrix.mapToGlobal(cell));
    QApplication::sendEvent(&matrix, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    // The tip is the name and the description, on two lines.
    EXPECT_EQ(QToolTip::text(), str("Card\nA card"));
    QTest::mousePress(&matrix, Qt::LeftButton, Qt::NoModifier, cell);
    // Pressing a cell selects it, and the message field shows its description.
    EXPECT_EQ(controller->installedMessageField()->text(), str("A card"));
    // The first move drags, however short.
    QMouseEvent move(QEvent::MouseMove, QPointF(cell + QPoint(1, 0)),
                     matrix.mapToGlobal(QPointF(cell + QPoint(1, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&matrix, &move);
    ASSERT_TRUE(dragged);
    EXPECT_EQ(Pasteboard(dragged.get()).propertyListForType(type).toString(), str("Card-id"));
    QTest::mouseRelease(&matrix, Qt::LeftButton, Qt::NoModifier, cell);
    // The drag shows the cell's picture at half opacity.
    const QImage picture = matrix.selectedCell()->image().pixels();
    const QImage shown = matrix.dragImage().toImage();
    ASSERT_EQ(shown.size(), picture.size());
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    ASSERT_EQ(picture.pixelColor(middle).alpha(), 255);
    // A fully opaque pixel, alpha 255, should show at about half, 128, within 2 either way.
    EXPECT_NEAR(shown.pixelColor(middle).alpha(), 128, 2);
}

TEST_F(TemplateManagerWindow, BlandTextsHaveEveryControlCharacterAsOneBlank) {
    // Carriage return, line feed, tab and form feed each become one space, so "\r\n" gives the two
    // spaces between a and b.
    EXPECT_EQ(TemplateManagerWindowController::makeBlandStringFromString(str("a\r\nb\tc\fd")),
              str("a  b c d"));
}

} // namespace
