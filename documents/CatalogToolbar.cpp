/*
 * Holds the item table that the catalog window's photograph and layout toolbars share, and the
 * rules that build, enable and dispatch their items. The CatalogToolbar functions turn table rows
 * into identifiers, QActions and enabling decisions, reading a CatalogToolbarState snapshot of the
 * window. CatalogToolbarDelegate answers the Toolbar's requests by calling those functions. The
 * toolbar asks the delegate for the allowed and default identifiers, then for one item per
 * identifier, then validates the items between toolbarWillValidateItems and
 * toolbarDidValidateItems, where one snapshot serves every item. Triggering an item validates it
 * again, then sends its action to the panel view, the window controller or the application's
 * responders, as its row says.
 */
#include "documents/CatalogToolbar.h"

#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQIPhotoBridge.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogPanel.h"
#include "documents/CatalogWindowController.h"
#include "layout/TemplateMapper.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/Commands.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <iterator>

namespace {

using Target = CatalogToolbarTarget;

// Prepended to a row's suffix to form the item identifier for each kind:
// itemIdentifier(Photograph, "crop") gives "photodoctoolbar.crop". itemSuffix strips either
// prefix.
constexpr char kPhotoPrefix[] = "photodoctoolbar.";
constexpr char kLayoutPrefix[] = "layoutdoctoolbar.";
// A dynamic property on an item that records the on/off look updateStateLook last applied, so an
// unchanged state does not reload the image.
constexpr char kStateOnProperty[] = "lumiskCatalogToolbarOn";

// The values editModeOfItem returns, compared in updateStateLook with the window controller's
// editMode(); 0 means no mode.
enum EditMode { EditModeCrop = 1, EditModeRedEye = 2, EditModeCaption = 3 };

// clang-format off
constexpr CatalogToolbarItem kItems[] = {
    {"add", "ADD_FILES", "ADD_FILES", "ADD_FILE_TIP", "Add_Photo.tiff", nullptr, nullptr, Target::Controller, "addFiles:", true, true},
    {"addurl", "ADD_URL", "ADD_URL", "ADD_URL_TIP", "Add_URL.tiff", nullptr, nullptr, Target::Controller, "addURL:", true, true},
    {"addiphotos", "ADD_IPHOTO", "ADD_IPHOTO", "ADD_IPHOTO_TIP", "Add_IPhoto.tiff", nullptr, nullptr, Target::Controller, "addIPhotos:", true, true},
    {"remove", "REMOVE", "REMOVE", "REMOVE_TIP", "Remove_Photo.tiff", nullptr, nullptr, Target::Panel, "removeFiles:", true, true},
    {"rename", "RENAME", "RENAME", "RENAME_TIP", "Rename_Photo.tiff", nullptr, nullptr, Target::Panel, "renameFiles:", true, true},
    {"saveBack", "SAVE_BACK", "SAVE_BACK", "SAVE_BACK_TIP", "SaveBack.tiff", nullptr, nullptr, Target::Panel, "saveBack:", true, true},
    {"export", "EXPORT", "EXPORT", "EXPORT_TIP", "Export.tiff", nullptr, nullptr, Target::Panel, "exportSelection:", true, true},
    {"locate", "LOCATE", "LOCATE", "LOCATE_TIP", "Locate_Entry.tiff", nullptr, nullptr, Target::Panel, "locateEntry:", true, true},
    {"pixelenhancer", "ENHANCE", "ENHANCE", "ENHANCE_TIP", "Enhance_Selection.tiff", nullptr, nullptr, Target::Panel, "adjustImage:", true, true},
    {"rotateCW", "PLUS90_DEGREES", "ROTATE_PLUS90", "ROTATE_PLUS90_TIP", "Rotate_CW.tiff", nullptr, nullptr, Target::Panel, "rotateImageRight:", true, true},
    {"rotateCCW", "MINUS90_DEGREES", "ROTATE_MINUS90", "ROTATE_MINUS90_TIP", "Rotate_CCW.tiff", nullptr, nullptr, Target::Panel, "rotateImageLeft:", true, true},
    {"flip", "180_DEGREES", "ROTATE180_DEGREES", "ROTATE180_TIP", "Flip_Photo.tiff", nullptr, nullptr, Target::Panel, "flipImage:", true, true},
    {"crop", "CROP", "CROP", "CROP_TIP", "Crop_Photo.tiff", "Crop_Photo_ON.tiff", nullptr, Target::Panel, "toggleCropMode:", true, false},
    {"redeyereduce", "RED_EYE", "RED_EYE", "RED_EYE_TIP", "Red_Eye_Reduce.tiff", "Red_Eye_Reduce_ON.tiff", nullptr, Target::Panel, "toggleRedEyeMode:", true, false},
    {"balloonMode", "CAPTION", "CAPTION", "CAPTION_TIP", "BalloonMode.tiff", "BalloonMode_ON.tiff", nullptr, Target::Panel, "toggleCaptionMode:", true, false},
    {"templateselector", "TEMPLATES", "TEMPLATES", "TEMPLATES_TIP", "Change_Template.tiff", nullptr, nullptr, Target::Controller, "chooseTemplate:", false, true},
    {"templatetext", "TEXT", "TEMPLATE_TEXT", "TEXT_TIP", "TemplateText.tiff", nullptr, nullptr, Target::Panel, "editText:", false, true},
    {"toggledrawer", "CATALOG", "CATALOG", "OPEN_CAT_TIP", "Toggle_Catalog_Open.tiff", "Toggle_Catalog_Closed.tiff", "CLOSE_CAT_TIP", Target::Controller, "toggleCatalogDrawer:", true, true},
    {"first", "FIRST", "FIRST", "FIRST_TIP", "Select_First.tiff", nullptr, nullptr, Target::Panel, "firstSelection:", true, true},
    {"previous", "PREVIOUS", "PREVIOUS", "PREVIOUS_TIP", "Select_Previous.tiff", nullptr, nullptr, Target::Panel, "prevSelection:", true, true},
    {"next", "NEXT", "NEXT", "NEXT_TIP", "Select_Next.tiff", nullptr, nullptr, Target::Panel, "nextSelection:", true, true},
    {"last", "LAST", "LAST", "LAST_TIP", "Select_Last.tiff", nullptr, nullptr, Target::Panel, "lastSelection:", true, true},
    {"layoutoptions", "OPTIONS", "OPTIONS", "OPTIONS_TIP", "Layout_Options.tiff", nullptr, nullptr, Target::Controller, "layoutOptions:", true, true},
    {"mark", "MARK", "MARK", "MARK_TIP", "Mark.tiff", nullptr, nullptr, Target::Panel, "markSelection:", true, true},
    {"unmark", "UNMARK", "UNMARK", "UNMARK_TIP", "Unmark.tiff", nullptr, nullptr, Target::Panel, "unmarkSelection:", true, true},
    {"refresh", "REFRESH", "REFRESH", "REFRESH_TIP", "Refresh_Entry.tiff", nullptr, nullptr, Target::Panel, "refreshPhoto:", true, true},
    {"clearCells", "CLEAR_CELLS", "CLEAR_CELLS", "CLEAR_CELLS_TIP", "ClearCells.tiff", nullptr, nullptr, Target::Panel, "clearPhotoCells:", false, true},
    {"addPage", "ADD_PAGE", "ADD_PAGE", "ADD_PAGE_TIP", "Add_Page.tiff", nullptr, nullptr, Target::Panel, "addLayoutPage:", false, true},
    {"removePage", "REMOVE_PAGE", "REMOVE_PAGE", "REMOVE_PAGE_TIP", "Remove_Page.tiff", nullptr, nullptr, Target::Panel, "removeLayoutPage:", false, true},
    {"nextPage", "NEXT_PAGE", "NEXT_PAGE", "NEXT_PAGE_TIP", "Page_Next.tiff", nullptr, nullptr, Target::Panel, "nextLayoutPage:", false, true},
    {"prevPage", "PREV_PAGE", "PREV_PAGE", "PREV_PAGE_TIP", "Page_Prev.tiff", nullptr, nullptr, Target::Panel, "previousLayoutPage:", false, true},
    {"photoinfo", "INFO", "INFO", "INFO_TIP", "PhotoInfo.tiff", nullptr, nullptr, Target::Panel, "showPhotoInfo:", true, true},
    {"printToDisk", "PRINT_DISK", "PRINT_DISK", "PRINT_DISK_TIP", "PrintToDisk.tiff", nullptr, nullptr, Target::Panel, "printToDisk:", true, true},
    {"printToEmail", "PRINT_EMAIL", "PRINT_EMAIL", "PRINT_EMAIL_TIP", "PrintToEmail.tiff", nullptr, nullptr, Target::Panel, "printToEmail:", true, true},
    {"templateManager", "TEMPLATE_MANAGER", "TEMPLATE_MANAGER", "TEMPLATE_MANAGER_TIP", "Template_Manager.tiff", nullptr, nullptr, Target::Application, "showTemplateManager:", true, true},
};
// clang-format on

// The sets; "Print" and the three spacers stand for the toolbar's own items.
constexpr const char* kPhotoAllowed[] = {"layoutoptions",
                                         "Print",
                                         "printToDisk",
                                         "printToEmail",
                                         "add",
                                         "addiphotos",
                                         "addurl",
                                         "remove",
                                         "rename",
                                         "saveBack",
                                         "export",
                                         "locate",
                                         "rotateCW",
                                         "rotateCCW",
                                         "flip",
                                         "pixelenhancer",
                                         "redeyereduce",
                                         "balloonMode",
                                         "crop",
                                         "toggledrawer",
                                         "next",
                                         "previous",
                                         "first",
                                         "last",
                                         "mark",
                                         "unmark",
                                         "refresh",
                                         "photoinfo",
                                         "templateManager",
                                         "FlexibleSpace",
                                         "Space",
                                         "Separator"};
constexpr const char* kPhotoDefault[] = {
    "add",       "remove",        "photoinfo", "Separator",    "rotateCW",    "rotateCCW",
    "Separator", "pixelenhancer", "crop",      "redeyereduce", "balloonMode", "FlexibleSpace"};
constexpr const char* kLayoutAllowed[] = {"layoutoptions",
                                          "Print",
                                          "printToDisk",
                                          "printToEmail",
                                          "add",
                                          "addurl",
                                          "addiphotos",
                                          "remove",
                                          "rename",
                                          "saveBack",
                                          "export",
                                          "locate",
                                          "pixelenhancer",
                                          "rotateCW",
                                          "rotateCCW",
                                          "flip",
                                          "templateselector",
                                          "templatetext",
                                          "toggledrawer",
                                          "next",
                                          "previous",
                                          "first",
                                          "last",
                                          "mark",
                                          "unmark",
                                          "refresh",
                                          "clearCells",
                                          "addPage",
                                          "removePage",
                                          "nextPage",
                                          "prevPage",
                                          "photoinfo",
                                          "templateManager",
                                          "FlexibleSpace",
                                          "Space",
                                          "Separator"};
constexpr const char* kLayoutDefault[] = {
    "Print",         "printToDisk",   "Separator",        "add",         "addiphotos",
    "rotateCW",      "rotateCCW",     "Separator",        "clearCells",  "addPage",
    "FlexibleSpace", "layoutoptions", "templateselector", "templatetext"};

// The table's strings are plain ASCII, so a Latin-1 conversion keeps them exact.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up a table key such as "CROP_TIP" in the localized strings table.
QString text(const char* key) {
    return localizedString(qs(key));
}

// Whether a row belongs to the kind's toolbar. For example, "crop" is photograph only and
// "addPage" is layout only.
bool onKind(const CatalogToolbarItem& row, CatalogToolbarKind kind) {
    return kind == CatalogToolbarKind::Photograph ? row.onPhotograph : row.onLayout;
}

// Linear search of kItems by suffix that returns the first match. An unknown suffix, such as a
// spacer's identifier, gives null.
const CatalogToolbarItem* rowOfSuffix(const QString& suffix) {
    const auto* row = std::find_if(std::begin(kItems), std::end(kItems), [&](const auto& item) {
        return suffix == QLatin1String(item.suffix);
    });
    return row == std::end(kItems) ? nullptr : row;
}

// The four toolbar-owned names map to the toolbar's built-in identifiers. Every other name gets
// the kind's prefix, so (Layout, "addPage") gives "layoutdoctoolbar.addPage".
QString identifierOfName(CatalogToolbarKind kind, const char* name) {
    if (qstrcmp(name, "Print") == 0)
        return qs(kToolbarPrintItemIdentifier);
    if (qstrcmp(name, "FlexibleSpace") == 0)
        return qs(kToolbarFlexibleSpaceItemIdentifier);
    if (qstrcmp(name, "Space") == 0)
        return qs(kToolbarSpaceItemIdentifier);
    if (qstrcmp(name, "Separator") == 0)
        return qs(kToolbarSeparatorItemIdentifier);
    return CatalogToolbar::itemIdentifier(kind, name);
}

// Keeps the array's order, which is the order of the default set as the toolbar shows it.
template <std::size_t N>
QStringList identifiersOf(CatalogToolbarKind kind, const char* const (&names)[N]) {
    QStringList identifiers;
    for (const char* name : names)
        identifiers.append(identifierOfName(kind, name));
    return identifiers;
}

QIcon toolbarImage(const char* name) {
    // Read whole: an icon given the file name probes it in a way the TIFF reader complains of.
    return QIcon(QPixmap::fromImage(Resources::applicationImageNamed(qs(name))));
}

// True only for crop, redeyereduce and balloonMode. These are the panel actions that the panel
// carries out itself instead of passing them to the controller.
bool isEditModeToggle(const CatalogToolbarItem& row) {
    return CatalogToolbar::editModeOfItem(qs(row.suffix)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The vocabulary

QString CatalogToolbar::toolbarIdentifier(CatalogToolbarKind kind) {
    // Each kind has its own identifier, so the two toolbars keep separate autosaved
    // configurations.
    return qs(kind == CatalogToolbarKind::Photograph ? kPhotoDocToolbarIdentifier
                                                     : kLayoutDocToolbarIdentifier);
}

// Passing an empty suffix gives the bare prefix, which itemForIdentifier relies on.
QString CatalogToolbar::itemIdentifier(CatalogToolbarKind kind, const char* suffix) {
    return qs(kind == CatalogToolbarKind::Photograph ? kPhotoPrefix : kLayoutPrefix) + qs(suffix);
}

// The two prefixes differ at their first letter, so at most one can match. The identifiers of
// print, the spaces and the separator come back unchanged.
QString CatalogToolbar::itemSuffix(const QString& identifier) {
    for (const char* prefix : {kPhotoPrefix, kLayoutPrefix})
        if (identifier.startsWith(QLatin1String(prefix)))
            return identifier.mid(int(qstrlen(prefix)));
    return identifier;
}

// Rejects an identifier carrying the other kind's prefix, and one whose row is not marked for this
// kind. For example, (Photograph, "photodoctoolbar.addPage") finds the addPage row but returns
// null because onPhotograph is false.
const CatalogToolbarItem* CatalogToolbar::itemForIdentifier(CatalogToolbarKind kind,
                                                            const QString& identifier) {
    // For example, "photodoctoolbar." for the photograph kind.
    const QString prefix = itemIdentifier(kind, "");
    if (!identifier.startsWith(prefix))
        return nullptr;
    const CatalogToolbarItem* row = rowOfSuffix(identifier.mid(prefix.size()));
    return row && onKind(*row, kind) ? row : nullptr;
}

// Every table name in each allowed list has its row marked for that kind, so makeItem can build
// each allowed item.
QStringList CatalogToolbar::allowedItemIdentifiers(CatalogToolbarKind kind) {
    return kind == CatalogToolbarKind::Photograph ? identifiersOf(kind, kPhotoAllowed)
                                                  : identifiersOf(kind, kLayoutAllowed);
}

QStringList CatalogToolbar::defaultItemIdentifiers(CatalogToolbarKind kind) {
    return kind == CatalogToolbarKind::Photograph ? identifiersOf(kind, kPhotoDefault)
                                                  : identifiersOf(kind, kLayoutDefault);
}

// The checks run in order and the first that names the suffix decides. A suffix no check names,
// such as "templateManager" when matched late or an unknown one, ends at false.
bool CatalogToolbar::isItemEnabled(const QString& suffix, const CatalogToolbarState& state) {
    const auto is = [&suffix](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&suffix](const char* name) { return suffix == QLatin1String(name); });
    };
    // Opening the template library needs no window.
    if (is({"templateManager"}))
        return true;
    // Below this point every item stays off unless this window is the main one and neither a sheet
    // nor a running job holds it.
    if (!state.mainWindow || state.sheetAttached)
        return false;
    const bool selection = state.selectionCount > 0;
    // The print item has no row, so it arrives here as its full identifier and is compared with
    // that.
    if (suffix == QLatin1String(kToolbarPrintItemIdentifier))
        return state.marked;
    if (is({"printToDisk", "printToEmail"}))
        return state.marked && state.printAreas;
    if (is({"saveBack"}))
        return state.saveBackSetting && state.modifiedEntries;
    if (is({"add", "addurl", "templateselector", "layoutoptions", "toggledrawer"}))
        return true;
    if (is({"addiphotos"}))
        return state.iPhotoLoaded;
    if (is({"export"}))
        return selection && state.selectionEnabled;
    if (is({"remove", "flip", "rotateCW", "rotateCCW", "pixelenhancer", "photoinfo"}))
        return selection;
    if (is({"mark", "unmark"}))
        return !state.book && selection;
    // Requires exactly one selected entry that is enabled, with the photograph panel shown. Two
    // selected photos, or the layout panel in front, disable all three mode toggles.
    if (is({"crop", "redeyereduce", "balloonMode"}))
        return state.selectionCount == 1 && state.selectionEnabled && !state.layoutShown;
    if (is({"templatetext"}))
        return state.layoutShown && state.editFields;
    // For example, a book with one page can add a page. Removing one needs at least two pages, so
    // the last page can never be removed.
    if (is({"addPage"}))
        return state.layoutShown && state.book && state.pageCount > 0;
    if (is({"removePage"}))
        return state.layoutShown && state.book && state.pageCount > 1;
    // For example, with pageCount 3 and currentPage 2, 2 < 2 is false, so the item is off on the
    // last page. With no template mapper both values are 0 and 0 < -1 is false.
    if (is({"nextPage"}))
        return state.currentPage < state.pageCount - 1;
    if (is({"prevPage"}))
        return state.currentPage > 0;
    if (is({"clearCells"}))
        return state.layoutShown && state.book && state.selectedCellsVisible;
    // Depends only on the catalog holding photos, not on a selection.
    if (is({"first", "previous", "next", "last"}))
        return state.catalogCount > 0;
    // Enabled only when the selection includes an entry whose file is missing.
    if (is({"locate"}))
        return selection && state.selectionDisabled;
    if (is({"rename"}))
        return state.selectionFile;
    if (is({"refresh"}))
        return selection && state.selectionURL;
    return false;
}

// Builds a fresh snapshot each call. The window-level fields are read first, so they are set even
// when the controller has no document.
CatalogToolbarState CatalogToolbar::stateOf(const CatalogWindowController& controller) {
    CatalogToolbarState state;
    QWidget* window = controller.window();
    state.mainWindow = MainWindowTracker::sharedTracker().isMainWindow(window);
    // A running job of the document holds the window as a sheet does.
    state.sheetAttached =
        ModalAlert::hasAttachedSheet(window) ||
        (controller.catalogDocument() && controller.catalogDocument()->runningJob());
    state.book = controller.getPrintArrangementMode() == LayoutModeBook;
    state.layoutShown = controller.currentViewTag() == CatalogWindowController::LayoutPanel;
    VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
    // Counts the library as loaded while it is still being read, so the add button does not wait
    // for the read to finish.
    state.iPhotoLoaded = library->status() || library->isReading();
    state.saveBackSetting = host().preferencesBOOLFor(PrefEnableSaveBack);
    const CatalogPanel* layout = controller.layoutPanel();
    // Without a layout panel, selected cells count as not visible, which keeps clearCells off.
    state.selectedCellsVisible = layout && layout->areSelectedCellsVisible();
    state.marked = controller.hasMarked();
    CatalogDocument* document = controller.catalogDocument();
    // Without a document, the counts, selection kinds and page fields keep their zero and false
    // defaults. Every selection- or page-based item is then off.
    if (!document)
        return state;
    // Counts the catalog keeps: the state costs the same whatever the number of photos.
    const VQFileCatalog& catalog = document->fileCatalog();
    state.catalogCount = catalog.fileCount();
    state.modifiedEntries = catalog.hasModifiedEntries();
    state.selectionCount = catalog.selectedCount();
    const VQFileCatalog::SelectionKinds kinds = catalog.selectionKinds();
    state.selectionEnabled = kinds.enabled;
    state.selectionDisabled = kinds.disabled;
    state.selectionFile = kinds.file;
    state.selectionURL = kinds.url;
    // Validation runs after every event; it must not make a layout the document
    // would then save.
    if (const std::shared_ptr<TemplateMapper> mapper = document->existingTemplateMapper()) {
        // When no mapper exists yet, pageCount and currentPage stay 0 and printAreas and
        // editFields stay false.
        state.pageCount = mapper->pageCount();
        state.currentPage = mapper->currentPageNum();
        state.printAreas = !mapper->masterPrintAreaRects().isEmpty();
        state.editFields = !mapper->masterEditFields().isEmpty();
    }
    return state;
}

// Matches the rows that have a mode toggle. Every other suffix, including "toggledrawer", gives 0,
// and updateStateLook then follows the drawer instead.
int CatalogToolbar::editModeOfItem(const QString& suffix) {
    if (suffix == QLatin1String("crop"))
        return EditModeCrop;
    if (suffix == QLatin1String("redeyereduce"))
        return EditModeRedEye;
    if (suffix == QLatin1String("balloonMode"))
        return EditModeCaption;
    return 0;
}

// Returns a new QAction with no parent, so the caller owns it. toolbarItemForItemIdentifier
// parents it to the toolbar.
QAction* CatalogToolbar::makeItem(CatalogToolbarKind kind, const QString& identifier, int editMode,
                                  bool drawerOpen) {
    const CatalogToolbarItem* row = itemForIdentifier(kind, identifier);
    if (!row)
        return nullptr;
    // The same key serves as both the item's text and its icon text. The palette label has its own
    // key.
    auto* item = new QAction(text(row->labelKey));
    item->setIconText(text(row->labelKey));
    Toolbar::setItemPaletteLabel(item, text(row->paletteLabelKey));
    item->setToolTip(text(row->tooltipKey));
    item->setIcon(toolbarImage(row->image));
    // The identifier is stored as the object name. updateStateLook reads it back to find the row.
    item->setObjectName(identifier);
    Commands::setItemAction(item, qs(row->action));
    // Red-eye and caption come with their plain images; the next adjustment sets them.
    if (qstrcmp(row->suffix, "crop") == 0 || qstrcmp(row->suffix, "toggledrawer") == 0)
        updateStateLook(*item, editMode, drawerOpen);
    return item;
}

// Only rows that have an "on" image are affected. The print item, spaces and separator have no row
// and return early.
void CatalogToolbar::updateStateLook(QAction& item, int editMode, bool drawerOpen) {
    const QString suffix = itemSuffix(item.objectName());
    const CatalogToolbarItem* row = rowOfSuffix(suffix);
    if (!row || !row->imageOn)
        return;
    const int mode = editModeOfItem(suffix);
    // A mode toggle is on when the controller's edit mode equals its own. For example, crop is on
    // at mode 1 and off at 2. The drawer item follows drawerOpen, and its tooltip also switches to
    // CLOSE_CAT_TIP while the drawer is open.
    const bool on = mode ? editMode == mode : drawerOpen;
    // An item that has never been set has no valid property, so it always gets its first look
    // applied.
    if (item.property(kStateOnProperty).isValid() && item.property(kStateOnProperty).toBool() == on)
        return;
    item.setProperty(kStateOnProperty, on);
    item.setIcon(toolbarImage(on ? row->imageOn : row->image));
    if (row->tooltipOnKey)
        item.setToolTip(text(on ? row->tooltipOnKey : row->tooltipKey));
}

// ---------------------------------------------------------------------------
// The delegate

CatalogToolbarDelegate::CatalogToolbarDelegate(CatalogToolbarKind kind, CatalogPanel& panel)
    : _kind(kind), _panel(panel) {}

// _toolbar is a QPointer, so a toolbar the window has already destroyed is skipped.
CatalogToolbarDelegate::~CatalogToolbarDelegate() {
    // The window owns the toolbar, which must not ask a delegate that is gone.
    if (_toolbar)
        _toolbar->setDelegate(nullptr);
}

CatalogWindowController* CatalogToolbarDelegate::controller() const {
    // Uses the window given to setupToolbar. Before that call, it falls back to the window that
    // holds the panel's view.
    QWidget* window = _window ? _window.data() : _panel.panelView()->window();
    // The cast returns null when the window's controller is not a catalog window controller.
    return qobject_cast<CatalogWindowController*>(WindowController::forWindow(window));
}

// A null window leaves _window and _toolbar unset, and no toolbar is made.
void CatalogToolbarDelegate::setupToolbar(QWidget* window) {
    if (!window)
        return;
    _window = window;
    auto* bar = new Toolbar(CatalogToolbar::toolbarIdentifier(_kind));
    bar->setAllowsUserCustomization(true);
    bar->setAutosavesConfiguration(true);
    bar->setDisplayMode(Toolbar::DisplayModeDefault);
    Toolbar::installInWindow(window, bar);
    _toolbar = bar;
    // The delegate is set last, once the bar is installed and _toolbar already refers to it.
    bar->setDelegate(this);
}

bool CatalogToolbarDelegate::drawerOpen() const {
    // The grid is the drawer's content: shown while the drawer is open.
    CatalogWindowController* owner = controller();
    // With no controller or no grid, the drawer counts as closed.
    VQFileCatalogScrollView* grid = owner ? owner->fileCatalogScrollView() : nullptr;
    return grid && !grid->isHidden();
}

// Does nothing once the toolbar is gone or has been replaced, since toolbar() then returns null.
void CatalogToolbarDelegate::adjustToolbarButtons() {
    Toolbar* bar = toolbar();
    if (!bar)
        return;
    CatalogWindowController* owner = controller();
    const int editMode = owner ? owner->editMode() : 0;
    const bool open = drawerOpen();
    // Each item on the bar goes through updateStateLook, which ignores items that have no state
    // look.
    for (QAction* item : bar->actions())
        CatalogToolbar::updateStateLook(*item, editMode, open);
    // Validation is only requested here. Enabling follows in the toolbar's own pass, which goes
    // through toolbarWillValidateItems.
    bar->setNeedsValidation();
}

QAction* CatalogToolbarDelegate::findToolbarItemWithIdentifier(const QString& identifier) const {
    Toolbar* bar = toolbar();
    return bar ? bar->itemWithIdentifier(identifier) : nullptr;
}

// The item is built with the controller's current edit mode and drawer state, so a customized-in
// crop or drawer item already shows the right image.
QAction* CatalogToolbarDelegate::toolbarItemForItemIdentifier(Toolbar& toolbar,
                                                              const QString& identifier) {
    CatalogWindowController* owner = controller();
    QAction* item =
        CatalogToolbar::makeItem(_kind, identifier, owner ? owner->editMode() : 0, drawerOpen());
    if (!item)
        return nullptr;
    // The toolbar takes ownership of the item, which makeItem left without a parent.
    item->setParent(&toolbar);
    // The delegate is the connection's context, so the connection ends when the delegate or the
    // item is destroyed, and the raw item pointer is not used after either is gone.
    connect(item, &QAction::triggered, this, [this, item] { perform(item); });
    return item;
}

QStringList CatalogToolbarDelegate::toolbarAllowedItemIdentifiers(const Toolbar&) const {
    return CatalogToolbar::allowedItemIdentifiers(_kind);
}

QStringList CatalogToolbarDelegate::toolbarDefaultItemIdentifiers(const Toolbar&) const {
    return CatalogToolbar::defaultItemIdentifiers(_kind);
}

// Returns false when no object would take the action, which is how an item whose action nobody
// answers stays disabled.
bool CatalogToolbarDelegate::hasReceiver(const CatalogToolbarItem& row) const {
    const QString action = qs(row.action);
    switch (row.target) {
    case Target::Panel:
        // The panel hands all but its own mode toggles on to the controller.
        return Commands::objectRespondsToAction(_panel.panelView(), action) &&
               (isEditModeToggle(row) || Commands::objectRespondsToAction(controller(), action));
    case Target::Controller:
        return Commands::objectRespondsToAction(controller(), action);
    case Target::Application:
        // Application items, which in the table means only templateManager, need some responder
        // anywhere in the application for the action.
        return Commands::targetForAction(action) != nullptr;
    }
    return false;
}

// Checks the row first, then that a receiver exists, then the state rules. An identifier this kind
// lacks, including the print item's, validates as false.
bool CatalogToolbarDelegate::validateToolbarItem(QAction& item) {
    CatalogWindowController* owner = controller();
    const CatalogToolbarItem* row =
        CatalogToolbar::itemForIdentifier(_kind, Toolbar::itemIdentifier(&item));
    if (!row || !hasReceiver(*row))
        return false;
    // Application items skip the window state: they are enabled whenever a responder exists, even
    // with no window controller.
    if (row->target == Target::Application)
        return true;
    // Uses the pass's snapshot during a validation pass. Outside a pass, it reads the state fresh.
    return owner && CatalogToolbar::isItemEnabled(qs(row->suffix), state(*owner));
}

// The old snapshot is cleared first, so a pass without a controller cannot reuse one left over
// from an earlier pass.
void CatalogToolbarDelegate::toolbarWillValidateItems(Toolbar&) {
    _passState.reset();
    if (const CatalogWindowController* owner = controller())
        _passState = CatalogToolbar::stateOf(*owner);
}

// Clearing the snapshot after the pass makes later validations, such as the one in perform, read
// the current state.
void CatalogToolbarDelegate::toolbarDidValidateItems(Toolbar&) {
    _passState.reset();
}

// Falls back to a fresh stateOf when no pass is running.
CatalogToolbarState CatalogToolbarDelegate::state(const CatalogWindowController& owner) const {
    return _passState ? *_passState : CatalogToolbar::stateOf(owner);
}

// The item is validated again at the click, because the window may have changed since the last
// pass. An item that is now disabled does nothing.
void CatalogToolbarDelegate::perform(QAction* item) {
    const CatalogToolbarItem* row =
        CatalogToolbar::itemForIdentifier(_kind, Toolbar::itemIdentifier(item));
    if (!row || !validateToolbarItem(*item))
        return;
    switch (row->target) {
    case Target::Panel:
        // The item is passed as the sender. For most panel actions the panel then passes the
        // action on to the controller, as hasReceiver expects.
        Commands::sendActionToObject(_panel.panelView(), qs(row->action), item);
        break;
    case Target::Controller:
        Commands::sendActionToObject(controller(), qs(row->action), item);
        break;
    case Target::Application:
        // With no target object, the action goes to whichever responder in the application takes
        // it.
        Commands::sendAction(item);
        break;
    }
}
