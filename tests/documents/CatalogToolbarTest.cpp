/*
 * Tests the catalog toolbars in two ways: the pure rules in CatalogToolbar, which turn a
 * CatalogToolbarState or an item identifier into an enabled state, the allowed and default lists
 * and made actions, and the live toolbars that each panel's CatalogToolbarDelegate installs in a
 * real catalog window. The CatalogToolbarTest fixture gives the window controller two
 * RecordingPanels. Each answers only the actions in its answered list and records every action
 * that reaches it, so a test can tell panel targets from controller targets. A state change
 * reaches the items only after adjustToolbarButtons and drainEvents, and every live test keeps
 * that order. LargeCatalogTest counts validations and catalog entry visits for each change, to
 * show that the cost does not grow with the size of the catalog.
 */
#include "documents/CatalogToolbar.h"
#include "../catalog/GridFixture.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogWindowController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Toolbar.h"

#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QRegularExpression>
#include <functional>
#include <set>

namespace {

// Latin-1 is enough because every text this file passes here is a plain ASCII literal.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Every suffix of the item table and the print item.
const QStringList kAllSuffixes = {
    "add",           "addurl",       "addiphotos",      "remove",
    "rename",        "saveBack",     "export",          "locate",
    "pixelenhancer", "rotateCW",     "rotateCCW",       "flip",
    "crop",          "redeyereduce", "balloonMode",     "templateselector",
    "templatetext",  "toggledrawer", "first",           "previous",
    "next",          "last",         "layoutoptions",   "mark",
    "unmark",        "refresh",      "clearCells",      "addPage",
    "removePage",    "nextPage",     "prevPage",        "photoinfo",
    "printToDisk",   "printToEmail", "templateManager", kToolbarPrintItemIdentifier};

// A panel that answers the actions it is given and records what reaches it,
// with its toolbar made by the shared delegate.
class RecordingPanel : public QWidget, public CatalogPanel, public CommandResponder {
public:
    // The delegate is built from the panel's kind, with this object as its responder; base classes
    // are constructed before any member, so the responder part it is handed already exists.
    explicit RecordingPanel(CatalogToolbarKind kind) : delegate(kind, *this) {}

    QWidget* panelView() override { return this; }
    void setDocument(CatalogDocument*) override {}
    void setEditMode(int) override {}
    void setDragHilight(bool) override {}
    // The delegate installs its toolbar in the top-level window that holds this panel, which is
    // the catalog window once the controller has taken the panel in.
    void setupToolbar() override { delegate.setupToolbar(window()); }
    void adjustToolbarButtons() override { delegate.adjustToolbarButtons(); }
    void calculateLayout() override {}
    bool canIHandleDrag(const DraggingInfo&) override { return false; }

    // Only the actions a test lists in answered are claimed, so an item whose action is missing
    // from the list stays disabled even when the controller could carry it out.
    bool respondsToAction(const QString& action) const override {
        return answered.contains(action);
    }
    // Each action that arrives is kept with the QAction that sent it, so a test can check both the
    // action name and that the sender is the item itself.
    void performAction(const QString& action, QAction* sender) override {
        received.append({action, sender});
    }

    // Owns this panel's toolbar and its items; its toolbar() turns null once the other panel's
    // toolbar has taken the window.
    CatalogToolbarDelegate delegate;
    // Action names, such as rotateImageRight:, that this panel claims to answer; it starts empty,
    // so the panel answers nothing.
    QStringList answered;
    QList<std::pair<QString, QAction*>> received;
};

class CatalogToolbarTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // Saved configurations are removed for both toolbar identifiers first: the toolbars
        // autosave their layout under these keys, and a customization kept by an earlier test
        // would replace the defaults these tests expect.
        for (const char* identifier : {kPhotoDocToolbarIdentifier, kLayoutDocToolbarIdentifier})
            UserDefaults::standardUserDefaults().removeObjectForKey(
                Toolbar::configurationKey(qs(identifier)));
        makeMain();
        addPhotos(3);
        // The panels are given before setup, which shows the document's panel and so installs the
        // photograph toolbar that most tests start from.
        controller->setPanels(&photograph, &layout);
        controller->setup();
    }
    void TearDown() override {
        // The panels and the toolbar leave the window before GridFixture tears it down, because
        // the panels are members of this fixture and the window must not reach them afterwards.
        controller->setPanels(nullptr, nullptr);
        Toolbar::installInWindow(window(), nullptr);
        // The panels are the fixture's, not the window's.
        photograph.setParent(nullptr);
        layout.setParent(nullptr);
        GridFixture::TearDown();
    }

    // The toolbar the window shows now; after a view switch it belongs to the other panel.
    Toolbar* shownToolbar() const { return Toolbar::toolbarOfWindow(window()); }
    // Builds the full identifier from the panel's kind and the suffix, for example
    // photodoctoolbar.crop for the photograph panel, and finds the shown item; null when the item
    // is not on the toolbar.
    QAction* item(RecordingPanel& panel, const char* suffix) {
        return panel.delegate.findToolbarItemWithIdentifier(
            CatalogToolbar::itemIdentifier(panel.delegate.kind(), suffix));
    }
    // Shows every allowed item of the panel's toolbar and validates them.
    void showAllItems(RecordingPanel& panel) {
        Toolbar* bar = panel.delegate.toolbar();
        // Every allowed identifier, not only the defaults, so that items such as flip, which the
        // default set leaves out, exist and can be checked.
        bar->setItemIdentifiers(CatalogToolbar::allowedItemIdentifiers(panel.delegate.kind()));
        // Validation runs here once, so the new items take their enabled state before any check.
        bar->validateVisibleItems();
    }

    // Each panel's kind picks its identifier prefix and its set of items; the photograph panel is
    // the one setup shows first.
    RecordingPanel photograph{CatalogToolbarKind::Photograph};
    RecordingPanel layout{CatalogToolbarKind::Layout};
};

// The base that the rule cases build on: the main window, three photos in the catalog and one
// page, with every other field left as the state is constructed.
CatalogToolbarState mainState() {
    CatalogToolbarState state;
    state.mainWindow = true;
    state.catalogCount = 3;
    state.pageCount = 1;
    return state;
}

// One selected entry that is enabled and backed by a file, the shape the per-photo items need; the
// other fields pass through unchanged.
CatalogToolbarState oneSelected(CatalogToolbarState state) {
    state.selectionCount = 1;
    state.selectionEnabled = true;
    state.selectionFile = true;
    return state;
}

} // namespace

// Each case names the exact set of suffixes it enables, and every suffix of kAllSuffixes is
// checked against that set, so an item enabled by mistake fails as surely as one left off.
TEST(CatalogToolbarRules, EnabledItemsFollowTheState) {
    // Items enabled in the main window with photos and no selection: the adding items, the option,
    // drawer and template items, and the four navigation items.
    const QStringList always = {"add",           "addurl",       "templateselector",
                                "layoutoptions", "toggledrawer", "templateManager",
                                "first",         "previous",     "next",
                                "last"};
    // The per-photo items that one enabled, file-backed selection adds on top of always.
    const QStringList selected =
        always + QStringList{"remove",    "rename", "export",    "pixelenhancer", "rotateCW",
                             "rotateCCW", "flip",   "photoinfo", "mark",          "unmark"};
    struct Case {
        const char* name;
        std::function<CatalogToolbarState()> state;
        QStringList enabled;
    };
    const std::vector<Case> cases = {
        {"nothing selected", [] { return mainState(); }, always},
        {"empty catalog",
         [] {
             auto s = mainState();
             // With no photos, the navigation items first, previous, next and last drop out, which
             // leaves only the six adding and option items.
             s.catalogCount = 0;
             return s;
         },
         {"add", "addurl", "templateselector", "layoutoptions", "toggledrawer", "templateManager"}},
        {"one photo, photograph panel", [] { return oneSelected(mainState()); },
         selected + QStringList{"crop", "redeyereduce", "balloonMode"}},
        {"one photo, layout panel",
         [] {
             auto s = oneSelected(mainState());
             // On the layout panel the same selection loses crop, redeyereduce and balloonMode,
             // which the photograph-panel case adds.
             s.layoutShown = true;
             return s;
         },
         selected},
        {"two photos",
         [] {
             auto s = oneSelected(mainState());
             // The only change from the one-photo photograph case is the count of 2, and crop,
             // redeyereduce and balloonMode drop out, so those three need exactly one selected
             // photo.
             s.selectionCount = 2;
             return s;
         },
         selected},
        {"one missing photo",
         [] {
             auto s = mainState();
             s.selectionCount = 1;
             // A selected entry that is disabled and not marked as an enabled file: rename and
             // export drop out and locate comes in.
             s.selectionDisabled = true;
             return s;
         },
         always + QStringList{"remove", "pixelenhancer", "rotateCW", "rotateCCW", "flip",
                              "photoinfo", "mark", "unmark", "locate"}},
        {"one web photo in book",
         [] {
             auto s = mainState();
             s.selectionCount = 1;
             s.selectionEnabled = true;
             // A selected web entry in a book: compared with a file it gains refresh and loses
             // rename, mark and unmark, while the photograph panel still offers its three edit
             // modes.
             s.selectionURL = true;
             s.book = true;
             return s;
         },
         always + QStringList{"remove", "export", "pixelenhancer", "rotateCW", "rotateCCW", "flip",
                              "photoinfo", "refresh", "crop", "redeyereduce", "balloonMode"}},
        {"marked, no print areas",
         [] {
             auto s = mainState();
             // Marked photos enable only the print item; printToDisk and printToEmail also need
             // print areas, as the next case shows.
             s.marked = true;
             return s;
         },
         always + QStringList{kToolbarPrintItemIdentifier}},
        {"marked with print areas",
         [] {
             auto s = mainState();
             s.marked = true;
             s.printAreas = true;
             return s;
         },
         always + QStringList{kToolbarPrintItemIdentifier, "printToDisk", "printToEmail"}},
        {"save back off with modified entries",
         [] {
             auto s = mainState();
             // Modified entries alone enable nothing more, because saveBack needs saveBackSetting
             // as well.
             s.modifiedEntries = true;
             return s;
         },
         always},
        {"save back on with modified entries",
         [] {
             auto s = mainState();
             s.modifiedEntries = true;
             s.saveBackSetting = true;
             return s;
         },
         always + QStringList{"saveBack"}},
        {"iPhoto library loaded",
         [] {
             auto s = mainState();
             // The iPhotoLoaded flag on its own enables addiphotos and nothing else.
             s.iPhotoLoaded = true;
             return s;
         },
         always + QStringList{"addiphotos"}},
        {"layout, one page, not book",
         [] {
             auto s = mainState();
             s.layoutShown = true;
             // On the layout panel outside a book, editFields together with visible selected cells
             // enables templatetext and none of the page items.
             s.editFields = true;
             s.selectedCellsVisible = true;
             return s;
         },
         always + QStringList{"templatetext"}},
        {"layout, one page, book",
         [] {
             auto s = mainState();
             s.layoutShown = true;
             // A one-page book on the layout panel can add a page but has no page to remove or to
             // move to.
             s.book = true;
             return s;
         },
         always + QStringList{"addPage"}},
        {"layout, book, page 2 of 3, selected cell shown",
         [] {
             auto s = mainState();
             s.layoutShown = true;
             s.book = true;
             // Worked case: three pages with currentPage 1, the middle page counted from zero, so
             // both nextPage and prevPage apply, removePage is allowed, and the visible selected
             // cells enable clearCells.
             s.pageCount = 3;
             s.currentPage = 1;
             s.selectedCellsVisible = true;
             return s;
         },
         always + QStringList{"addPage", "removePage", "nextPage", "prevPage", "clearCells"}},
        {"last of 3 pages, photograph panel",
         [] {
             auto s = mainState();
             // currentPage 2 is the last of three, so only prevPage applies; on the photograph
             // panel addPage and removePage stay off even in a book.
             s.pageCount = 3;
             s.currentPage = 2;
             s.book = true;
             return s;
         },
         always + QStringList{"prevPage"}},
        {"a sheet on the window",
         [] {
             auto s = oneSelected(mainState());
             // Every flag that would enable more is set, yet an attached sheet leaves only
             // templateManager enabled, overriding every other rule.
             s.marked = s.printAreas = s.iPhotoLoaded = true;
             s.sheetAttached = true;
             return s;
         },
         {"templateManager"}},
        {"not the main window",
         [] {
             auto s = oneSelected(mainState());
             // The same holds when the window is not main: only templateManager stays enabled.
             s.mainWindow = false;
             return s;
         },
         {"templateManager"}},
    };
    for (const Case& c : cases) {
        const CatalogToolbarState state = c.state();
        for (const QString& suffix : kAllSuffixes)
            EXPECT_EQ(CatalogToolbar::isItemEnabled(suffix, state), c.enabled.contains(suffix))
                << c.name << ": " << suffix.toStdString();
    }
    // A suffix outside the table is not enabled, even in a state that enables the per-photo items.
    EXPECT_FALSE(CatalogToolbar::isItemEnabled(qs("unknown"), oneSelected(mainState())));
}

TEST(CatalogToolbarRules, EachPanelMakesItsOwnItemsOnly) {
    // Matches an untranslated key written in capitals, digits and underscores; an item text that
    // matches it would mean the lookup gave back the key.
    const QRegularExpression keyLike(qs("^[A-Z0-9_]+$"));
    for (CatalogToolbarKind kind : {CatalogToolbarKind::Photograph, CatalogToolbarKind::Layout}) {
        int made = 0;
        for (const QString& suffix : kAllSuffixes) {
            // Every suffix is tried with this panel's prefix, including those only the other panel
            // makes, so the count below checks both what is made and what is refused.
            const QString identifier = CatalogToolbar::itemIdentifier(kind, suffix.toLatin1());
            // makeItem hands back a new action or null, and the unique_ptr deletes the action at
            // the end of each pass.
            std::unique_ptr<QAction> item(CatalogToolbar::makeItem(kind, identifier, 0, false));
            made += item != nullptr;
            if (item) {
                // Texts come from the string table, never the key itself.
                EXPECT_FALSE(keyLike.match(item->text()).hasMatch()) << suffix.toStdString();
                EXPECT_FALSE(item->icon().isNull()) << suffix.toStdString();
                EXPECT_FALSE(item->toolTip().endsWith(qs("_TIP"))) << suffix.toStdString();
                EXPECT_FALSE(Toolbar::itemPaletteLabel(item.get()).isEmpty());
            }
        }
        // Of the 36 table entries, the photograph panel makes 28 and the layout panel 32.
        EXPECT_EQ(made, kind == CatalogToolbarKind::Photograph ? 28 : 32);
    }
    // The other panel's items, and the other panel's prefix, make nothing.
    for (const char* identifier : {"photodoctoolbar.templateselector", "photodoctoolbar.addPage",
                                   "layoutdoctoolbar.crop", "layoutdoctoolbar.balloonMode"}) {
        // Each identifier names an item of one panel under the other panel's prefix, so the kind
        // that owns the prefix refuses it for lacking the item, and the other kind refuses the
        // prefix.
        for (CatalogToolbarKind kind : {CatalogToolbarKind::Photograph, CatalogToolbarKind::Layout})
            EXPECT_EQ(CatalogToolbar::makeItem(kind, qs(identifier), 0, false), nullptr)
                << identifier;
    }
    // Even for the add suffix, the photograph kind refuses an identifier that carries the layout
    // prefix.
    EXPECT_EQ(CatalogToolbar::makeItem(CatalogToolbarKind::Photograph, qs("layoutdoctoolbar.add"),
                                       0, false),
              nullptr);
    // Every allowed identifier is either the toolbar's own or made by the panel.
    for (CatalogToolbarKind kind : {CatalogToolbarKind::Photograph, CatalogToolbarKind::Layout}) {
        const QStringList allowed = CatalogToolbar::allowedItemIdentifiers(kind);
        // Each kind allows four more identifiers than it makes; the loop below requires every
        // allowed identifier the panel does not make to start with NSToolbar.
        EXPECT_EQ(allowed.size(), kind == CatalogToolbarKind::Photograph ? 32 : 36);
        for (const QString& identifier : CatalogToolbar::defaultItemIdentifiers(kind))
            EXPECT_TRUE(allowed.contains(identifier)) << identifier.toStdString();
        for (const QString& identifier : allowed) {
            std::unique_ptr<QAction> item(CatalogToolbar::makeItem(kind, identifier, 0, false));
            EXPECT_TRUE(item || identifier.startsWith(qs("NSToolbar"))) << identifier.toStdString();
        }
    }
}

TEST_F(CatalogToolbarTest, ThePanelsToolbarIsInstalledWithItsDefaults) {
    Toolbar* bar = shownToolbar();
    ASSERT_NE(bar, nullptr);
    // The toolbar shown is the photograph delegate's own, since setup shows that panel first.
    EXPECT_EQ(bar, photograph.delegate.toolbar());
    EXPECT_EQ(bar->identifier(), qs(kPhotoDocToolbarIdentifier));
    // Users may customize it and its layout is saved under its identifier, which is why SetUp
    // clears those keys.
    EXPECT_TRUE(bar->allowsUserCustomization());
    EXPECT_TRUE(bar->autosavesConfiguration());
    EXPECT_EQ(bar->itemIdentifiers(),
              CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind::Photograph));
    // The action's objectName carries the full identifier.
    EXPECT_EQ(
        photograph.delegate.findToolbarItemWithIdentifier(qs("photodoctoolbar.crop"))->objectName(),
        qs("photodoctoolbar.crop"));
    // flip is allowed but is not a default item, so it is not on the shown toolbar and is not
    // found.
    EXPECT_EQ(photograph.delegate.findToolbarItemWithIdentifier(qs("photodoctoolbar.flip")),
              nullptr);

    // The layout panel's toolbar takes the window's place.
    controller->switchView(CatalogWindowController::LayoutPanel);
    EXPECT_EQ(shownToolbar(), layout.delegate.toolbar());
    EXPECT_EQ(shownToolbar()->identifier(), qs(kLayoutDocToolbarIdentifier));
    // Exactly one Toolbar is still a child of the window, so the old toolbar was taken away and
    // not just hidden.
    EXPECT_EQ(window()->findChildren<Toolbar*>().size(), 1);
    // The photograph delegate's toolbar pointer reads null once its toolbar is gone.
    EXPECT_EQ(photograph.delegate.toolbar(), nullptr);
    EXPECT_EQ(shownToolbar()->itemIdentifiers(),
              CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind::Layout));
}

TEST_F(CatalogToolbarTest, ItemsGoToTheirTargetsAndNeedAReceiver) {
    // The actions behind redeyereduce and flip are left out of this list, so those two items show
    // what a panel that refuses does.
    photograph.answered =
        QStringList{"rotateImageRight:", "removeFiles:", "toggleCropMode:", "exportSelection:"};
    showAllItems(photograph);
    // One photo is selected before the adjustment, so the per-photo items have a target.
    catalog().setSelectionAtIndex(0);
    // Items take their state only after adjustToolbarButtons and the events it posts have run,
    // which is why drainEvents comes before any check.
    photograph.adjustToolbarButtons();

    drainEvents();

    // Answered by the panel and carried out by the controller.
    EXPECT_TRUE(item(photograph, "rotateCW")->isEnabled());
    EXPECT_TRUE(item(photograph, "remove")->isEnabled());
    EXPECT_TRUE(item(photograph, "export")->isEnabled());
    // The panel's own mode toggle needs no controller.
    EXPECT_TRUE(item(photograph, "crop")->isEnabled());
    // Nothing answers a toggle the panel lacks.
    EXPECT_FALSE(item(photograph, "redeyereduce")->isEnabled());
    // A panel that does not answer gets nothing, though the controller could.
    EXPECT_FALSE(item(photograph, "flip")->isEnabled());
    // Controller items.
    EXPECT_TRUE(item(photograph, "add")->isEnabled());
    EXPECT_TRUE(item(photograph, "layoutoptions")->isEnabled());
    EXPECT_TRUE(item(photograph, "toggledrawer")->isEnabled());

    // Triggering an enabled item sends its action to the panel, with the item itself as the
    // sender.
    QAction* rotate = item(photograph, "rotateCW");
    rotate->trigger();
    ASSERT_EQ(photograph.received.size(), 1);
    EXPECT_EQ(photograph.received[0].first, qs("rotateImageRight:"));
    EXPECT_EQ(photograph.received[0].second, rotate);
    // A disabled item sends nothing.
    item(photograph, "redeyereduce")->trigger();
    // Still one entry: QAction::trigger does nothing on a disabled action, so the panel records
    // nothing.
    EXPECT_EQ(photograph.received.size(), 1);
}

TEST_F(CatalogToolbarTest, PrintFollowsTheMarkedPhotos) {
    controller->switchView(CatalogWindowController::LayoutPanel);
    // The print item is looked up by its identifier as it stands, with no panel prefix.
    QAction* print = layout.delegate.findToolbarItemWithIdentifier(qs(kToolbarPrintItemIdentifier));
    ASSERT_NE(print, nullptr);
    // The marks are cleared on every entry, so the check starts with no marked photo, whatever the
    // fixture left.
    for (int index = 0; index < catalog().fileCount(); ++index)
        catalog().clearMarkerAtIndex(index);
    layout.adjustToolbarButtons();

    drainEvents();
    EXPECT_FALSE(print->isEnabled());
    // One marked photo, at index 1, is enough to enable print.
    catalog().setMarkerAtIndex(1);
    layout.adjustToolbarButtons();

    drainEvents();
    EXPECT_TRUE(print->isEnabled());
    // The controller's own validation agrees with the item's enabled state.
    EXPECT_TRUE(controller->validateToolbarItem(*print));
}

TEST_F(CatalogToolbarTest, ASheetDisablesEveryPanelAndControllerItem) {
    // firstSelection: is answered, so the first item counts as an enabled panel item before the
    // sheet.
    photograph.answered = QStringList{"rotateImageRight:", "removeFiles:", "firstSelection:"};
    showAllItems(photograph);
    catalog().setSelectionAtIndex(0);
    photograph.adjustToolbarButtons();

    drainEvents();
    // Panel items and controller items alike, all of them enabled before the sheet.
    const QStringList before = {"rotateCW", "remove", "first", "add", "layoutoptions"};
    for (const QString& suffix : before)
        EXPECT_TRUE(item(photograph, suffix.toLatin1())->isEnabled()) << suffix.toStdString();

    QDialog sheet;
    // Stays -1 unless the sheet's callback runs.
    int result = -1;
    // The sheet is attached to the window, and that attachment is what the items check.
    ModalAlert::beginDialogSheet(window(), &sheet, [&result](int code) { result = code; });
    ASSERT_TRUE(ModalAlert::hasAttachedSheet(window()));
    // The sheet reaches the items only through another adjustment.
    photograph.adjustToolbarButtons();

    drainEvents();
    int checked = 0;
    // Every shown item is visited, but only items with the panel's prefix and the print item are
    // checked.
    for (QAction* shown : photograph.delegate.toolbar()->actions()) {
        const QString identifier = Toolbar::itemIdentifier(shown);
        if (identifier.startsWith(qs("photodoctoolbar.")) ||
            identifier == qs(kToolbarPrintItemIdentifier)) {
            EXPECT_FALSE(shown->isEnabled()) << identifier.toStdString();
            ++checked;
        }
    }
    // 29 shown items are checked: every shown item with the photograph prefix plus print; the
    // toolbar's own identifiers are not counted.
    EXPECT_EQ(checked, 29);

    // Rejecting ends the sheet, the callback records QDialog::Rejected, and the next adjustment
    // brings back the earlier states.
    sheet.reject();
    drainEvents();
    EXPECT_EQ(result, int(QDialog::Rejected));
    photograph.adjustToolbarButtons();

    drainEvents();
    for (const QString& suffix : before)
        EXPECT_TRUE(item(photograph, suffix.toLatin1())->isEnabled()) << suffix.toStdString();
}

TEST_F(CatalogToolbarTest, StateDependentImagesAndTooltips) {
    // Both mode toggles are answered, so crop and redeyereduce can show their states.
    photograph.answered = QStringList{"toggleCropMode:", "toggleRedEyeMode:"};
    showAllItems(photograph);
    // Loads a reference picture from the shared Images folder and sends it through QPixmap, as the
    // icon's picture went, so both sides of the comparison are converted the same way.
    const auto imageOf = [](const char* name) {
        const QImage image(Resources::sharePath() + qs("/Images/") + qs(name));
        EXPECT_FALSE(image.isNull()) << name;
        return QPixmap::fromImage(image).toImage();
    };
    // An item shows a picture when its icon, drawn at 32 pixels, equals the reference pixel for
    // pixel in ARGB32.
    const auto shows = [&](const char* suffix, const char* name) {
        return item(photograph, suffix)
                   ->icon()
                   .pixmap(32)
                   .toImage()
                   .convertToFormat(QImage::Format_ARGB32) ==
               imageOf(name).convertToFormat(QImage::Format_ARGB32);
    };
    // In edit mode 0, crop shows its plain picture.
    EXPECT_TRUE(shows("crop", "Crop_Photo.tiff"));
    // Edit mode 1 turns crop's picture to its ON form while redeyereduce keeps its plain one; mode
    // 2 swaps them over.
    controller->setEditMode(1);
    photograph.adjustToolbarButtons();

    drainEvents();
    EXPECT_TRUE(shows("crop", "Crop_Photo_ON.tiff"));
    EXPECT_TRUE(shows("redeyereduce", "Red_Eye_Reduce.tiff"));
    controller->setEditMode(2);
    photograph.adjustToolbarButtons();

    drainEvents();
    EXPECT_TRUE(shows("crop", "Crop_Photo.tiff"));
    EXPECT_TRUE(shows("redeyereduce", "Red_Eye_Reduce_ON.tiff"));
    // Mode 0 again, so the drawer checks below start with no mode on.
    controller->setEditMode(0);

    // The drawer's item offers to close what is open.
    photograph.adjustToolbarButtons();

    drainEvents();
    EXPECT_EQ(item(photograph, "toggledrawer")->toolTip(), localizedString(qs("CLOSE_CAT_TIP")));
    EXPECT_TRUE(shows("toggledrawer", "Toggle_Catalog_Closed.tiff"));
    // Hiding the catalog scroll view counts as the drawer being closed, so the tip and the picture
    // switch to opening it.
    scroll()->hide();
    photograph.adjustToolbarButtons();

    drainEvents();
    EXPECT_EQ(item(photograph, "toggledrawer")->toolTip(), localizedString(qs("OPEN_CAT_TIP")));
    EXPECT_TRUE(shows("toggledrawer", "Toggle_Catalog_Open.tiff"));
}

TEST_F(CatalogToolbarTest, ACustomizedToolbarSurvivesARestart) {
    // Full photograph identifiers of the items the dialog adds, removes and looks up.
    const QString flip = CatalogToolbar::itemIdentifier(CatalogToolbarKind::Photograph, "flip");
    const QString add = CatalogToolbar::itemIdentifier(CatalogToolbarKind::Photograph, "add");
    const QString remove = CatalogToolbar::itemIdentifier(CatalogToolbarKind::Photograph, "remove");
    // The responder plays the user in the customization dialog and accepts it; each step edits the
    // dialog's lists, which reach the toolbar only on acceptance.
    ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
        auto& customize = *qobject_cast<ToolbarCustomizationDialog*>(&dialog);
        customize.selectShownRow(0); // add
        customize.removeSelected();
        // An item of the other panel is not offered; one already shown is not doubled.
        EXPECT_FALSE(customize.selectAllowedIdentifier(qs("photodoctoolbar.addPage")));
        EXPECT_TRUE(customize.selectAllowedIdentifier(remove));
        customize.addSelected();
        EXPECT_EQ(customize.shownIdentifiers().count(remove), 1);
        EXPECT_TRUE(customize.selectAllowedIdentifier(flip));
        // With no shown row selected, flip goes to the end; one move up puts it before the last
        // default, and a move of -100, past the top, leaves it there, as the expected list below
        // shows.
        customize.selectShownRow(-1);
        customize.addSelected();
        customize.moveSelected(-1);
        customize.moveSelected(-100);
        // The separator is added after the selected shown row, which is still flip, so it lands
        // between flip and the last default.
        EXPECT_TRUE(customize.selectAllowedIdentifier(qs(kToolbarSeparatorItemIdentifier)));
        customize.addSelected();
        return int(QDialog::Accepted);
    });
    // Runs the dialog through the responder; accepting applies the edited list to the toolbar.
    photograph.delegate.toolbar()->runCustomizationPalette();
    drainEvents();
    // Worked example with defaults d0 to dn: removing add, which is d0, gives d1 to dn, then flip
    // and a separator go before dn, giving d1 to d(n-1), flip, separator, dn; remove was already
    // shown and adds nothing.
    QStringList expected =
        CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind::Photograph).mid(1);
    expected.insert(expected.size() - 1, flip);
    expected.insert(expected.size() - 1, qs(kToolbarSeparatorItemIdentifier));
    EXPECT_EQ(shownToolbar()->itemIdentifiers(), expected);
    // A removed item no longer exists on the toolbar, so it is not found.
    EXPECT_EQ(photograph.delegate.findToolbarItemWithIdentifier(add), nullptr);

    // A new toolbar of the same identifier, as the next launch makes it.
    controller->switchView(CatalogWindowController::LayoutPanel);
    // The layout toolbar still shows its own defaults, so the photograph customization stays with
    // the photograph identifier.
    EXPECT_EQ(shownToolbar()->itemIdentifiers(),
              CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind::Layout));
    // A fresh panel and delegate of the same kind, as at a new launch; its setup reads the
    // configuration the first toolbar autosaved.
    RecordingPanel relaunched(CatalogToolbarKind::Photograph);
    relaunched.delegate.setupToolbar(window());
    EXPECT_EQ(shownToolbar(), relaunched.delegate.toolbar());
    EXPECT_EQ(shownToolbar()->itemIdentifiers(), expected);
    // The relaunched panel is a local, so its toolbar leaves the window before the panel goes out
    // of scope.
    Toolbar::installInWindow(window(), nullptr);
}

TEST_F(CatalogToolbarTest, CustomizationCanReturnToTheDefaultsOrBeCancelled) {
    const QStringList defaults =
        CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind::Photograph);
    // Starts from the first two defaults, so a reset has something to restore.
    shownToolbar()->setItemIdentifiers(defaults.mid(0, 2));
    {
        // Removes the first shown row, then rejects the dialog.
        ModalAlert::ScopedDialogResponder responder([](QDialog& dialog) {
            auto& customize = *qobject_cast<ToolbarCustomizationDialog*>(&dialog);
            customize.selectShownRow(0);
            customize.removeSelected();
            return int(QDialog::Rejected);
        });
        shownToolbar()->runCustomizationPalette();
        drainEvents();
    }
    // Rejecting drops the removal, and the toolbar keeps its two items.
    EXPECT_EQ(shownToolbar()->itemIdentifiers(), defaults.mid(0, 2));
    ModalAlert::ScopedDialogResponder responder([](QDialog& dialog) {
        // Reset puts the full default list in the dialog, and accepting applies it.
        qobject_cast<ToolbarCustomizationDialog*>(&dialog)->resetToDefaults();
        return int(QDialog::Accepted);
    });
    shownToolbar()->runCustomizationPalette();
    drainEvents();
    EXPECT_EQ(shownToolbar()->itemIdentifiers(), defaults);
}

namespace {

// A real catalog window with a catalog of thousands of photos.
class LargeCatalogTest : public GridFixture {
protected:
    // What one change costs: the number of toolbar validations and the number of catalog entries
    // visited.
    struct Cost {
        int validations = 0;
        qint64 entryVisits = 0;
        // The defaulted comparison compares both counts.
        bool operator==(const Cost&) const = default;
    };

    void SetUp() override {
        GridFixture::SetUp();
        makeMain();
        // One photo file backs every entry that readCatalogOf makes.
        path = photo(qs("one.png"));
        toolbar = Toolbar::toolbarOfWindow(window());
        ASSERT_NE(toolbar, nullptr);
        // Each itemsValidated signal from the window's toolbar adds one to validations.
        QObject::connect(toolbar, &Toolbar::itemsValidated, [this] { ++validations; });
    }
    // The catalog as read from a file of `count` photos, one file each.
    void readCatalogOf(int count) {
        QVariantList entries;
        for (int i = 0; i < count; ++i)
            entries.append(QVariantMap{{entryKey<kEntryPathKey>(), path}});
        // The entries go through decodeCatalog in one call, as a catalog file is read, rather than
        // through one add per photo.
        catalog().decodeCatalog({{qs(kCatalogEntriesKey), entries}});
        drainEvents();
        ASSERT_EQ(catalog().fileCount(), count);
    }
    // What a change costs the window once the event loop has caught up.
    Cost costOf(const std::function<void()>& change) {
        // Events left over from earlier work run first, so they are not charged to this change.
        drainEvents();
        const Cost before{validations, catalog().entryVisits()};
        change();
        drainEvents();
        // Taken once the events the change posted have run, so validation that is put off until
        // then still counts.
        return {validations - before.validations, catalog().entryVisits() - before.entryVisits};
    }
    // The costs of a user's changes to the catalog as it stands.
    std::vector<Cost> costsOfChanges() {
        // The catalog's size before the add, which is the index the appended photo takes, so the
        // selection, rotation and mark below all land on it.
        const int last = catalog().fileCount();
        return {
            costOf([&] { ASSERT_TRUE(catalog().addFileEntry(path)); }),
            costOf([&] { catalog().setSelectionAtIndex(last); }),
            costOf([&] { controller->rotateImageRight(); }),
            costOf([&] { catalog().toggleMarkerAtIndex(last); }),
            costOf([&] { controller->removeFiles(); }),
            costOf([&] { catalog().clearSelection(); }),
            // Batches in one turn, as a drop of many files or a script brings.
            costOf([&] {
                // Fifty adds in one turn of the event loop must still cost a single validation.
                for (int i = 0; i < 50; ++i)
                    ASSERT_TRUE(catalog().addFileEntry(path));
            }),
            costOf([&] {
                // Fifty selection changes in one turn, over the first fifty entries.
                for (int i = 0; i < 50; ++i)
                    catalog().setSelectionAtIndex(i);
            }),
        };
    }

    QString path;
    Toolbar* toolbar = nullptr;
    // Running count of itemsValidated signals since SetUp.
    int validations = 0;
};

} // namespace

// The items are validated once after each change however many photos there
// are, and no change walks the photos.
TEST_F(LargeCatalogTest, AChangeCostsTheSameWithTenThousandPhotosAsWithAThousand) {
    // The eight changes are measured on a catalog read from 1000 entries.
    readCatalogOf(1000);
    const std::vector<Cost> thousand = costsOfChanges();
    // Reading 10000 entries replaces the catalog, and the same eight changes are measured again.
    readCatalogOf(10000);
    const std::vector<Cost> tenThousand = costsOfChanges();
    ASSERT_EQ(thousand.size(), tenThousand.size());
    for (size_t i = 0; i < thousand.size(); ++i) {
        // Exactly one validation per change, even for the batches of fifty.
        EXPECT_EQ(thousand[i].validations, 1) << "change " << i;
        EXPECT_EQ(tenThousand[i].validations, 1) << "change " << i;
        // Equal visit counts at both sizes show that no change walks all entries; a walk would add
        // about 9000 visits at the larger size.
        EXPECT_EQ(tenThousand[i].entryVisits, thousand[i].entryVisits) << "change " << i;
    }
}
