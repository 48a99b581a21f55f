/*
 * Builds the application's menus once and fits a menu bar to each main window from them. The
 * constructor makes the application and Window menus, fills the command menus from the rows of
 * commandRows(), then cuts the partial menus out of the finished ones, and only then assigns
 * accelerator letters, since the parts share their items with the whole menus. Each window's bar
 * is rebuilt from _menus: a menu shows whole, as a part, or not at all, depending on the kind of
 * document the window holds. The object answers the application's own actions on the responder
 * chain, and an application-wide event filter takes up main windows as they first show and gives
 * tool windows the shortcuts. insertMenu and removeMenu change the row and rebuild every bar.
 */
#include "shell/MainMenu.h"

#include "documents/CatalogDocument.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/MainBundle.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/MenuBarKeys.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/WindowPlacement.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace {

// Looked up in the bundle's info dictionary for the application menu's title; the constructor
// falls back to the application name when it yields an empty string.
constexpr char kBundleNameKey[] = "CFBundleName";
// String-table keys for the items the constructor makes itself, outside the command table; each
// goes through text() for the shown words.
constexpr char kAboutItemKey[] = "ABOUT_MENU_ITEM";
constexpr char kCheckForUpdatesItemKey[] = "CHECK_FOR_UPDATES_MENU_ITEM";
constexpr char kQuitItemKey[] = "QUIT_MENU_ITEM";
constexpr char kPreferencesItemKey[] = "PREFERENCES_MENU_ITEM";
constexpr char kWindowMenuTitleKey[] = "WINDOW_MENU_TITLE";
constexpr char kMinimizeItemKey[] = "MINIMIZE_MENU_ITEM";
constexpr char kZoomItemKey[] = "ZOOM_MENU_ITEM";

// Converts a Latin-1 key into the string table's text for the user's language.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Title keys of the command menus. A menu is found by its translated title, so two keys that
// translate to the same text would share one menu.
constexpr char kFileMenuTitleKey[] = "FILE_MENU_TITLE";
constexpr char kEditMenuTitleKey[] = "EDIT_MENU_TITLE";
constexpr char kViewMenuTitleKey[] = "VIEW_MENU_TITLE";
constexpr char kPhotosMenuTitleKey[] = "PHOTOS_MENU_TITLE";
constexpr char kLayoutMenuTitleKey[] = "LAYOUT_MENU_TITLE";
constexpr char kFormatMenuTitleKey[] = "FORMAT_MENU_TITLE";
constexpr char kArrangeMenuTitleKey[] = "ARRANGE_MENU_TITLE";
constexpr char kAlignMenuTitleKey[] = "ALIGN_MENU_TITLE";
constexpr char kPolygonMenuTitleKey[] = "POLYGON_MENU_TITLE";
constexpr char kGuidesMenuTitleKey[] = "GUIDES_MENU_TITLE";
constexpr char kToolsMenuTitleKey[] = "TOOLS_MENU_TITLE";
constexpr char kHelpMenuTitleKey[] = "HELP_MENU_TITLE";

// The windows whose commands a menu reaches.
enum WindowKind : int {
    // Single bits, so a menu can be meant for several kinds of window at once: DocumentWindows is
    // 3 and AllWindows is 7.
    CatalogWindows = 1,
    TemplateWindows = 2,
    OtherWindows = 4,
    DocumentWindows = CatalogWindows | TemplateWindows,
    AllWindows = DocumentWindows | OtherWindows
};

// Matches by string contents, not by pointer, so any copy of a key is recognised. A key not in the
// list (File, Window, Help and the application menu) gets AllWindows. For example, the Photos key
// yields CatalogWindows, 1.
int windowKindsOfMenu(const char* titleKey) {
    static const std::pair<const char*, int> kinds[] = {
        {kEditMenuTitleKey, DocumentWindows},   {kViewMenuTitleKey, DocumentWindows},
        {kPhotosMenuTitleKey, CatalogWindows},  {kLayoutMenuTitleKey, CatalogWindows},
        {kFormatMenuTitleKey, TemplateWindows}, {kArrangeMenuTitleKey, TemplateWindows},
        {kAlignMenuTitleKey, TemplateWindows},  {kPolygonMenuTitleKey, TemplateWindows},
        {kGuidesMenuTitleKey, TemplateWindows}, {kToolsMenuTitleKey, TemplateWindows}};
    for (const auto& [key, windows] : kinds)
        if (qstrcmp(key, titleKey) == 0)
            return windows;
    return AllWindows;
}

// What a kind of window shows of a menu whose items are not all for it: the
// items with the listed actions, or all but them. Caption mode stacks the
// photo's captions with the first four of the Arrange menu, whose rest is the
// template editor's; the catalog's panels and drawer are nothing to a
// template window.
struct MenuPart {
    // Matched against the whole menu's translated title in buildMenuParts.
    const char* menuTitleKey;
    // Exactly one bit; menuPart hands the part only to a window of this kind.
    int windowKind;
    // True keeps only the listed actions; false keeps everything except them.
    bool listedOnly;
    // Up to four action names; slots not given are null, and isListed skips them.
    const char* actions[4];
};
// For a catalog window, Arrange keeps only its four ordering items. For a template window, View
// drops the two panel and drawer commands and keeps zoom and toolbar.
const MenuPart kMenuParts[] = {
    {kArrangeMenuTitleKey,
     CatalogWindows,
     true,
     {"bringToFront:", "moveForward:", "moveBackward:", "sendToBack:"}},
    {kViewMenuTitleKey, TemplateWindows, false, {"switchViewFromMenu:", "toggleCatalogDrawer:"}},
};

// Compares an item's action name with each non-null slot; an empty action matches nothing.
bool isListed(const MenuPart& part, const QString& action) {
    for (const char* listed : part.actions)
        if (listed && action == QLatin1String(listed))
            return true;
    return false;
}

// The title a window's title bar shows: its edited mark where it has one.
QString shownTitle(const QWidget* window) {
    // Qt's "[*]" placeholder becomes "*" when the window is modified and is removed otherwise, so
    // "Catalog[*]" is shown as "Catalog*" or "Catalog".
    QString title = window->windowTitle();
    return title.replace(QStringLiteral("[*]"),
                         window->isWindowModified() ? QStringLiteral("*") : QString());
}

int windowKindOf(QMainWindow* window) {
    // A window without a controller, or whose document is neither a catalog nor a template, counts
    // as OtherWindows. Exactly one bit comes back, which menuPart compares with ==.
    const WindowController* controller = WindowController::forWindow(window);
    const Document* document = controller ? controller->document() : nullptr;
    if (qobject_cast<const CatalogDocument*>(document))
        return CatalogWindows;
    if (qobject_cast<const TemplateDocument*>(document))
        return TemplateWindows;
    return OtherWindows;
}

// A window at least as wide as its bar's titles side by side, so that none
// hides behind the bar's overflow arrow; the screen's room is the limit.
void widenForMenuBar(QMainWindow& window) {
    // The frame's sides are subtracted because the minimum width applies to the client area, while
    // the available area is measured for the whole frame.
    const QMargins frame = WindowPlacement::frameMargins(window);
    const int room =
        WindowPlacement::availableArea(WindowPlacement::frameGeometry(window).topLeft()).width() -
        frame.left() - frame.right();
    // For example, a bar hint of 900 on a 1280-wide area with 4-pixel frame sides gives room 1272
    // and wanted 900. A wider bar is capped at the room, so the window never outgrows the screen.
    const int wanted = std::min(window.menuBar()->sizeHint().width(), room);
    // The minimum is only ever raised here, never lowered, so a window keeps any larger minimum it
    // set itself.
    if (window.minimumWidth() >= wanted)
        return;
    // A window that keeps its maximum in step with its content (the template
    // editor's) counts the minimum in.
    if (window.maximumWidth() < wanted)
        window.setMaximumWidth(wanted);
    window.setMinimumWidth(wanted);
}

QWidget* activeMainWindow() {
    // Only plain top-level windows: dialogs and tool palettes have other window types, so Minimize
    // and Zoom ignore them.
    QWidget* window = QApplication::activeWindow();
    return window && window->windowType() == Qt::Window ? window : nullptr;
}

} // namespace

// A standard key wins and brings every binding the platform has for it. Otherwise the item has its
// one sequence, or none when that sequence is empty.
QList<QKeySequence> MainMenu::Shortcut::keys() const {
    if (_standardKey != QKeySequence::UnknownKey)
        return QKeySequence::keyBindings(_standardKey);
    return _keys.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{_keys};
}

const std::vector<MainMenu::CommandRow>& MainMenu::commandRows() {
    // Built once on the first call and shared afterwards. A row with a null title key and action
    // is a separator in its menu. Rows sharing one action (the alignments, the tools, the panels)
    // are told apart only by their tags. The Window rows go into the Window menu the constructor
    // made, after Minimize and Zoom. The Help rows must stay last so that buildCommandMenus places
    // Help at the end.
    static const std::vector<CommandRow> rows = {
        {kFileMenuTitleKey, "NEW_TEMPLATE_MENU_ITEM", 0,
         "newTemplateDocument:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {kFileMenuTitleKey, "NEW_CATALOG_MENU_ITEM", 0, "newCatalogDocument:", QKeySequence::New},
        {kFileMenuTitleKey, "OPEN_MENU_ITEM", 0, "openDocument:", QKeySequence::Open},
        {kFileMenuTitleKey, nullptr, 0, nullptr, {}},
        {kFileMenuTitleKey, "CLOSE_MENU_ITEM", 0, "performClose:", QKeySequence::Close},
        {kFileMenuTitleKey, "SAVE_MENU_ITEM", 0, "saveDocument:", QKeySequence::Save},
        {kFileMenuTitleKey, "SAVE_AS_MENU_ITEM", 0,
         "saveDocumentAs:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {kFileMenuTitleKey, nullptr, 0, nullptr, {}},
        {kFileMenuTitleKey, "PAGE_SETUP_MENU_ITEM", 0,
         "runPageLayout:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {kFileMenuTitleKey, "REVERT_MENU_ITEM", 0, "revertDocumentToSaved:", {}},
        {kFileMenuTitleKey, "PRINT_MENU_ITEM", 0, "printDocument:", QKeySequence::Print},
        {kFileMenuTitleKey, "PRINT_TO_DISK_MENU_ITEM", 214, "printToDisk:", {}},
        {kFileMenuTitleKey, "PRINT_TO_EMAIL_MENU_ITEM", 213, "printToEmail:", {}},

        // The Edit commands of both the catalog and the template windows, by tag.
        {kEditMenuTitleKey, "UNDO_MENU_ITEM", 301, "undo:", QKeySequence::Undo},
        {kEditMenuTitleKey, "REDO_MENU_ITEM", 302,
         "redo:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {kEditMenuTitleKey, nullptr, 0, nullptr, {}},
        {kEditMenuTitleKey, "CUT_MENU_ITEM", 303, "cut:", QKeySequence::Cut},
        {kEditMenuTitleKey, "COPY_MENU_ITEM", 304, "copy:", QKeySequence::Copy},
        {kEditMenuTitleKey, "PASTE_MENU_ITEM", 305, "paste:", QKeySequence::Paste},
        {kEditMenuTitleKey, "CLEAR_MENU_ITEM", 306, "clear:", {}},
        {kEditMenuTitleKey, "DUPLICATE_MENU_ITEM", 308,
         "duplicate:", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {kEditMenuTitleKey, nullptr, 0, nullptr, {}},
        // Shift-Option-Command-A reaches the editor's Select All, which then
        // adds print areas instead.
        {kEditMenuTitleKey, "SELECT_ALL_MENU_ITEM", 307, "selectAll:", QKeySequence::SelectAll,
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A)},
        {kEditMenuTitleKey, "DESELECT_MENU_ITEM", 310,
         "deselect:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},

        {kViewMenuTitleKey, "ZOOM_IN_MENU_ITEM", 0,
         "zoomIn:", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {kViewMenuTitleKey, "ZOOM_OUT_MENU_ITEM", 0,
         "zoomOut:", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {kViewMenuTitleKey, nullptr, 0, nullptr, {}},
        {kViewMenuTitleKey, "TOGGLE_TOOLBAR_MENU_ITEM", 0,
         "toggleToolbar:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},

        // The catalog window's panels; an item's tag is its panel.
        {kViewMenuTitleKey, nullptr, 0, nullptr, {}},
        {kViewMenuTitleKey, "PHOTOGRAPH_MENU_ITEM", 0,
         "switchViewFromMenu:", QKeySequence(Qt::CTRL | Qt::Key_1)},
        {kViewMenuTitleKey, "LAYOUT_MENU_ITEM", 1,
         "switchViewFromMenu:", QKeySequence(Qt::CTRL | Qt::Key_2)},
        {kViewMenuTitleKey, "SHOW_CATALOG_MENU_ITEM", 0,
         "toggleCatalogDrawer:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},

        {kPhotosMenuTitleKey, "ADD_PHOTOS_MENU_ITEM", 0, "addFiles:", {}},
        {kPhotosMenuTitleKey, "ADD_URL_MENU_ITEM", 0, "addURL:", {}},
        {kPhotosMenuTitleKey, "ADD_IPHOTOS_MENU_ITEM", 521, "addIPhotos:", {}},
        {kPhotosMenuTitleKey, nullptr, 0, nullptr, {}},
        {kPhotosMenuTitleKey, "REMOVE_FILES_MENU_ITEM", 502, "removeFiles:", {}},
        {kPhotosMenuTitleKey, "RENAME_FILES_MENU_ITEM", 509, "renameFiles:", {}},
        {kPhotosMenuTitleKey, "SAVE_BACK_MENU_ITEM", 209, "saveBack:", {}},
        {kPhotosMenuTitleKey, "EXPORT_MENU_ITEM", 208, "exportSelection:", {}},
        {kPhotosMenuTitleKey, nullptr, 0, nullptr, {}},
        {kPhotosMenuTitleKey, "CROP_MENU_ITEM", 705, "toggleCropMode:", {}},
        {kPhotosMenuTitleKey, "RED_EYE_MENU_ITEM", 706, "toggleRedEyeMode:", {}},
        {kPhotosMenuTitleKey, "CAPTIONS_MENU_ITEM", 707, "toggleCaptionMode:", {}},
        {kPhotosMenuTitleKey, nullptr, 0, nullptr, {}},
        {kPhotosMenuTitleKey, "ROTATE_RIGHT_MENU_ITEM", 502, "rotateImageRight:", {}},
        {kPhotosMenuTitleKey, "ROTATE_LEFT_MENU_ITEM", 503, "rotateImageLeft:", {}},
        {kPhotosMenuTitleKey, "FLIP_MENU_ITEM", 504, "flipImage:", {}},
        {kPhotosMenuTitleKey, "ENHANCE_MENU_ITEM", 510, "adjustImage:", {}},
        {kPhotosMenuTitleKey, "INFO_MENU_ITEM", 0, "showPhotoInfo:", {}},
        {kPhotosMenuTitleKey, nullptr, 0, nullptr, {}},
        {kPhotosMenuTitleKey, "MARK_MENU_ITEM", 406, "markSelection:", {}},
        {kPhotosMenuTitleKey, "UNMARK_MENU_ITEM", 407, "unmarkSelection:", {}},
        {kPhotosMenuTitleKey, "LOCATE_MENU_ITEM", 212, "locateEntry:", {}},
        {kPhotosMenuTitleKey, "REFRESH_MENU_ITEM", 408, "refreshPhoto:", {}},
        {kPhotosMenuTitleKey, nullptr, 0, nullptr, {}},
        {kPhotosMenuTitleKey, "FIRST_MENU_ITEM", 402, "firstSelection:", {}},
        {kPhotosMenuTitleKey, "PREVIOUS_MENU_ITEM", 403, "prevSelection:", {}},
        {kPhotosMenuTitleKey, "NEXT_MENU_ITEM", 404, "nextSelection:", {}},
        {kPhotosMenuTitleKey, "LAST_MENU_ITEM", 405, "lastSelection:", {}},

        {kLayoutMenuTitleKey, "CHOOSE_TEMPLATE_MENU_ITEM", 602, "chooseTemplate:", {}},
        {kLayoutMenuTitleKey, "EDIT_TEXT_MENU_ITEM", 603, "editText:", {}},
        {kLayoutMenuTitleKey, "LAYOUT_OPTIONS_MENU_ITEM", 0, "layoutOptions:", {}},
        {kLayoutMenuTitleKey, nullptr, 0, nullptr, {}},
        {kLayoutMenuTitleKey, "ADD_PAGE_MENU_ITEM", 604, "addLayoutPage:", {}},
        {kLayoutMenuTitleKey, "REMOVE_PAGE_MENU_ITEM", 605, "removeLayoutPage:", {}},
        {kLayoutMenuTitleKey, "NEXT_PAGE_MENU_ITEM", 606, "nextLayoutPage:", {}},
        {kLayoutMenuTitleKey, "PREVIOUS_PAGE_MENU_ITEM", 607, "previousLayoutPage:", {}},
        {kLayoutMenuTitleKey, "CLEAR_CELLS_MENU_ITEM", 608, "clearPhotoCells:", {}},
        {kLayoutMenuTitleKey, nullptr, 0, nullptr, {}},
        {kLayoutMenuTitleKey, "NEXT_TOOL_MENU_ITEM", 609, "cycleInteractionMode:", {}},

        {kFormatMenuTitleKey, "ALIGN_TEXT_LEFT_MENU_ITEM", 1430, "alignTextSelection:", {}},
        {kFormatMenuTitleKey, "ALIGN_TEXT_CENTER_MENU_ITEM", 1431, "alignTextSelection:", {}},
        {kFormatMenuTitleKey, "ALIGN_TEXT_RIGHT_MENU_ITEM", 1432, "alignTextSelection:", {}},
        {kFormatMenuTitleKey, "ALIGN_TEXT_JUSTIFIED_MENU_ITEM", 1433, "alignTextSelection:", {}},

        {kArrangeMenuTitleKey, "BRING_TO_FRONT_MENU_ITEM", 1401,
         "bringToFront:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {kArrangeMenuTitleKey, "MOVE_FORWARD_MENU_ITEM", 1402,
         "moveForward:", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {kArrangeMenuTitleKey, "MOVE_BACKWARD_MENU_ITEM", 1403,
         "moveBackward:", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {kArrangeMenuTitleKey, "SEND_TO_BACK_MENU_ITEM", 1404,
         "sendToBack:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
        {kArrangeMenuTitleKey, nullptr, 0, nullptr, {}},
        {kArrangeMenuTitleKey, "SCALE_BY_PERCENT_MENU_ITEM", 1405, "scaleByPercent:", {}},
        {kArrangeMenuTitleKey, nullptr, 0, nullptr, {}},
        {kArrangeMenuTitleKey, "GROUP_MENU_ITEM", 1440,
         "group:", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {kArrangeMenuTitleKey, "UNGROUP_MENU_ITEM", 1441,
         "ungroup:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},

        {kAlignMenuTitleKey, "ALIGN_LEFT_MENU_ITEM", 1411, "alignSelection:", {}},
        {kAlignMenuTitleKey, "ALIGN_RIGHT_MENU_ITEM", 1412, "alignSelection:", {}},
        {kAlignMenuTitleKey, "ALIGN_TOP_MENU_ITEM", 1413, "alignSelection:", {}},
        {kAlignMenuTitleKey, "ALIGN_BOTTOM_MENU_ITEM", 1414, "alignSelection:", {}},
        {kAlignMenuTitleKey, "ALIGN_MIDDLES_MENU_ITEM", 1415, "alignSelection:", {}},
        {kAlignMenuTitleKey, "ALIGN_CENTERS_MENU_ITEM", 1416, "alignSelection:", {}},
        {kAlignMenuTitleKey, nullptr, 0, nullptr, {}},
        {kAlignMenuTitleKey, "CENTER_VERTICALLY_MENU_ITEM", 1417, "centerObjects:", {}},
        {kAlignMenuTitleKey, "CENTER_HORIZONTALLY_MENU_ITEM", 1418, "centerObjects:", {}},

        {kPolygonMenuTitleKey, "ADD_SEGMENTS_MENU_ITEM", 1420, "addSegments:", {}},
        {kPolygonMenuTitleKey, "INSERT_SEGMENT_MENU_ITEM", 1421, "insertSegment:", {}},
        {kPolygonMenuTitleKey, "DELETE_SEGMENT_MENU_ITEM", 1422, "deleteSegment:", {}},
        {kGuidesMenuTitleKey, "SHOW_GUIDES_MENU_ITEM", 1450, "toggleGuides:", {}},
        {kGuidesMenuTitleKey, "CLEAR_GUIDES_MENU_ITEM", 1453, "clearAllGuides:", {}},
        {kGuidesMenuTitleKey, "ADD_HORIZONTAL_GUIDE_MENU_ITEM", 0, "addHGuide:", {}},
        {kGuidesMenuTitleKey, "ADD_VERTICAL_GUIDE_MENU_ITEM", 0, "addVGuide:", {}},

        {kToolsMenuTitleKey, "TOOL_SELECT_MENU_ITEM", 0, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_ZOOM_MENU_ITEM", 1, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_PHOTO_MENU_ITEM", 2, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_PRINT_AREA_MENU_ITEM", 3, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_LINE_MENU_ITEM", 4, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_TEXT_MENU_ITEM", 5, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_RECT_MENU_ITEM", 6, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_RECT_MENU_ITEM", 7, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_ROUND_RECT_MENU_ITEM", 8, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_ROUND_RECT_MENU_ITEM", 9, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_OVAL_MENU_ITEM", 10, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_OVAL_MENU_ITEM", 11, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_ARC_MENU_ITEM", 12, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_ARC_MENU_ITEM", 13, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_POLYGON_MENU_ITEM", 14, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_POLYGON_MENU_ITEM", 15, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_BEZIGON_MENU_ITEM", 16, "toolPaletteEquivalent:", {}},
        {kToolsMenuTitleKey, "TOOL_FILLED_BEZIGON_MENU_ITEM", 17, "toolPaletteEquivalent:", {}},

        {kWindowMenuTitleKey, nullptr, 0, nullptr, {}},
        {kWindowMenuTitleKey, "INSPECTOR_MENU_ITEM", 0,
         "showInspector:", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {kWindowMenuTitleKey, "GEOMETRY_MENU_ITEM", 0,
         "showGeometry:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
        {kWindowMenuTitleKey, "TOOLS_MENU_ITEM", 0,
         "showToolPalette:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
        {kWindowMenuTitleKey, "TEMPLATE_MANAGER_MENU_ITEM", 0, "showTemplateManager:", {}},
        {kWindowMenuTitleKey, nullptr, 0, nullptr, {}},
        {kWindowMenuTitleKey, "RESET_PALETTES_MENU_ITEM", 0, "resetPalettes:", {}},

        {kHelpMenuTitleKey, "TIPS_MENU_ITEM", 0, "openTips:", {}},
        {kHelpMenuTitleKey, nullptr, 0, nullptr, {}},
        {kHelpMenuTitleKey, "TECH_SUPPORT_MENU_ITEM", 0, "openTechSupport:", {}},
        {kHelpMenuTitleKey, "COMMENT_MENU_ITEM", 0, "openComment:", {}},
        {kHelpMenuTitleKey, "WEB_SITE_MENU_ITEM", 0, "openVarnWeb:", {}},
    };
    // A reference to the static table; callers must not hold copies of its char pointers beyond
    // the program's life, which they outlive anyway.
    return rows;
}

MainMenu::MainMenu() {
    // An empty or missing entry yields an empty string through toString(), which triggers the
    // fallback below.
    QString name =
        MainBundle::objectForInfoDictionaryKey(QString::fromLatin1(kBundleNameKey)).toString();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    // Owned through unique_ptr until it moves into _menus; the raw pointers kept in members stay
    // valid because the QMenu objects themselves never move.
    auto application = std::make_unique<QMenu>(name);
    _aboutItem = application->addAction(text(kAboutItemKey));
    application->addSeparator();
    _checkForUpdatesItem = application->addAction(text(kCheckForUpdatesItemKey));
    application->addSeparator();
    _preferencesItem = application->addAction(text(kPreferencesItemKey));
    // Desktops without a standard key for it get the usual Ctrl+Comma.
    const QList<QKeySequence> preferences = QKeySequence::keyBindings(QKeySequence::Preferences);
    // An empty list from the platform means no standard Preferences key exists, so Ctrl+Comma is
    // set instead.
    _preferencesItem->setShortcuts(preferences.isEmpty()
                                       ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Comma)}
                                       : preferences);
    _preferencesItem->setMenuRole(QAction::PreferencesRole);
    application->addSeparator();
    QAction* quit = application->addAction(text(kQuitItemKey));
    quit->setShortcuts(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so the application quits once the menu's triggered signal has finished and control
    // is back in the event loop.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    _applicationMenu = application.get();

    // Made before the command table is read, so buildCommandMenus finds it by title and appends
    // the Window rows to it instead of making a second menu.
    auto windows = std::make_unique<QMenu>(text(kWindowMenuTitleKey));
    QAction* minimize = windows->addAction(text(kMinimizeItemKey));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Both lambdas act on the active plain window at the moment of triggering, and do nothing when
    // a palette or dialog is in front.
    connect(minimize, &QAction::triggered, this, [] {
        if (QWidget* window = activeMainWindow())
            window->showMinimized();
    });
    QAction* zoom = windows->addAction(text(kZoomItemKey));
    connect(zoom, &QAction::triggered, this, [] {
        if (QWidget* window = activeMainWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    _windowsMenu = windows.get();
    // Parented to the menu, so it is deleted with it. As an action group it is exclusive by
    // default, so at most one window entry is checked.
    _windowListGroup = new QActionGroup(_windowsMenu);
    // The window list is rebuilt each time the menu opens rather than tracked as windows come and
    // go.
    connect(_windowsMenu, &QMenu::aboutToShow, this, &MainMenu::updateWindowList);

    // The application menu first and Window last; buildCommandMenus inserts the command menus
    // before the last entry, between the two.
    _menus.push_back(std::move(application));
    _menus.push_back(std::move(windows));
    buildCommandMenus();
    // Must come after buildCommandMenus: a part copies items from a finished whole menu.
    buildMenuParts();
    // After the validation, which may give items new titles as a menu opens.
    for (const std::unique_ptr<QMenu>& menu : _menus)
        Mnemonics::keepAssigned(menu.get());
    for (const auto& [whole, part] : _menuParts)
        Mnemonics::keepAssigned(part.second.get());
    assignMenuBarMnemonics();
    // Makes this object the last stop of the responder chain for actions registered with
    // setApplicationAction.
    Commands::addApplicationResponder(this);
    // Watches every object's events so that main and tool windows are taken up as they first show;
    // see eventFilter.
    qApp->installEventFilter(this);
}

void MainMenu::assignMenuBarMnemonics() {
    // Over every menu at once: each window's bar shows some of them.
    QList<QAction*> titles;
    for (const std::unique_ptr<QMenu>& menu : _menus)
        titles.append(menu->menuAction());
    Mnemonics::assignMissing(titles);
}

// A part is made only when a menu with the translated title exists; a MenuPart whose title matches
// no menu is skipped.
void MainMenu::buildMenuParts() {
    for (const MenuPart& part : kMenuParts) {
        QMenu* whole = menuWithTitle(text(part.menuTitleKey));
        if (!whole)
            continue;
        auto made = std::make_unique<QMenu>(whole->title());
        // The part validates on its own as it opens, since it is a separate QMenu sharing the
        // whole menu's QAction objects.
        Commands::installValidation(made.get());
        bool separatorDue = false;
        for (QAction* item : whole->actions()) {
            if (item->isSeparator()) {
                // Separators are only remembered, not copied: one is added just before the next
                // kept item, and only when the part already holds something. So leading and
                // trailing separators and runs of them collapse. For example, View for a template
                // window keeps zoom in, zoom out, a separator and the toolbar item, and the last
                // separator is dropped.
                separatorDue = !made->actions().isEmpty();
                continue;
            }
            // Keeps an item when its being listed agrees with listedOnly.
            if (isListed(part, Commands::itemAction(item)) != part.listedOnly)
                continue;
            if (std::exchange(separatorDue, false))
                made->addSeparator();
            // The same QAction goes into both menus, so its enabled state, checkmark and shortcuts
            // match in both.
            made->addAction(item);
        }
        // Keyed by the whole menu's pointer; removeMenu erases the entry along with the menu.
        _menuParts.emplace(whole, std::make_pair(part.windowKind, std::move(made)));
    }
}

// Returns null both when the menu has no part and when its part is for another kind of window; the
// caller then falls back to the whole menu or nothing.
QMenu* MainMenu::menuPart(const QMenu* whole, int windowKind) const {
    const auto found = _menuParts.find(whole);
    return found != _menuParts.end() && found->second.first == windowKind
               ? found->second.second.get()
               : nullptr;
}

void MainMenu::updateWindowList() {
    // Deletes the previous list, its separator included, before building the new one.
    for (QAction* item : std::exchange(_windowListItems, {}))
        delete item;
    // QPointer entries turn null when their windows are destroyed; they are pruned here and in
    // rebuildMenuBars.
    _windows.removeAll(nullptr);
    QWidget* front = MainWindowTracker::sharedTracker().mainWindow();
    for (const QPointer<QMainWindow>& window : std::as_const(_windows)) {
        // Hidden windows get no entry, and with no visible window at all no separator is added.
        if (!window->isVisible())
            continue;
        if (_windowListItems.isEmpty())
            _windowListItems.append(_windowsMenu->addSeparator());
        // Escaped so that an '&' in a document's title shows as itself instead of marking an
        // accelerator.
        QAction* item = _windowsMenu->addAction(Mnemonics::escaped(shownTitle(window)));
        item->setCheckable(true);
        // The tracker's main window is the one checked; the exclusive group clears any other
        // check.
        item->setChecked(window == front);
        item->setActionGroup(_windowListGroup);
        // The window is the connection's context, so the lambda is dropped with the window and
        // never runs on a deleted one.
        connect(item, &QAction::triggered, window, [window = window.data()] {
            // For a window that comes forward only when shown anew, raising does not help, so it
            // is hidden and shown again instead.
            if (WindowPlacement::comesForwardOnlyShownAnew(*window)) {
                window->hide();
                window->show();
                return;
            }
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        });
        _windowListItems.append(item);
    }
}

void MainMenu::buildCommandMenus() {
    // The command menus stand between the application menu and the Window
    // menu; the Help menu comes last.
    for (const CommandRow& row : commandRows()) {
        // Looked up on each row, so consecutive rows of one menu reuse the menu made by the first
        // of them.
        const QString title = text(row.menuTitleKey);
        QMenu* menu = menuWithTitle(title);
        if (!menu) {
            auto made = std::make_unique<QMenu>(title);
            menu = made.get();
            Commands::installValidation(menu);
            // The window kinds are recorded only for menus made here; menus added later through
            // insertMenu have no entry and show in every window.
            _windowKinds.insert(menu, windowKindsOfMenu(row.menuTitleKey));
            // Help is appended at the end. Every other new menu goes before the current last
            // entry, which stays the Window menu because Help's rows come last in the table. For
            // example, after File the row is [application, File, Window].
            if (qstrcmp(row.menuTitleKey, kHelpMenuTitleKey) == 0)
                _menus.push_back(std::move(made));
            else
                _menus.insert(_menus.end() - 1, std::move(made));
        }
        if (!row.titleKey) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(text(row.titleKey));
        // The alternate sequence is appended after the main keys, so the menu shows the main one
        // and the alternate works only as a key.
        QList<QKeySequence> keys = row.shortcut.keys();
        if (!row.alternateShortcut.isEmpty())
            keys.append(row.alternateShortcut);
        item->setShortcuts(keys);
        // Tag and action are stored on the item for the responder chain. Commands::connectItem
        // sends the action when the item is triggered.
        Commands::setItemTag(item, row.tag);
        Commands::setItemAction(item, QString::fromLatin1(row.action));
        Commands::connectItem(item);
        // Kept in table order, so itemWithAction finds the first row of an action.
        _commandItems.append(item);
    }
    // The Window menu was made before the table: its items validate too.
    Commands::installValidation(_windowsMenu);
}

// Linear search. For a shared action such as "alignSelection:" it returns the first row's item,
// Align Left.
QAction* MainMenu::itemWithAction(const QString& action) const {
    for (QAction* item : _commandItems)
        if (Commands::itemAction(item) == action)
            return item;
    return nullptr;
}

void MainMenu::setApplicationAction(const QString& action, std::function<void()> handler) {
    // A second handler for the same action replaces the first.
    _applicationActions.insert(action, std::move(handler));
}

bool MainMenu::respondsToAction(const QString& action) const {
    // True even for a registered empty handler, which then does nothing in performAction.
    return _applicationActions.contains(action);
}

void MainMenu::performAction(const QString& action, QAction*) {
    // An unknown action yields a default-constructed, empty function, so nothing runs.
    if (const auto handler = _applicationActions.value(action))
        handler();
}

MainMenu::~MainMenu() {
    // Undoes the two registrations of the constructor so that neither the chain nor the filter
    // keeps a dangling pointer.
    Commands::removeApplicationResponder(this);
    qApp->removeEventFilter(this);
    // Menu bars of windows that outlive the menu lose its items with its menus.
}

QList<QMenu*> MainMenu::menus() const {
    // Raw pointers in row order; the menus stay owned by this object.
    QList<QMenu*> list;
    for (const std::unique_ptr<QMenu>& menu : _menus)
        list.append(menu.get());
    return list;
}

QMenu* MainMenu::menuWithTitle(const QString& title) const {
    // Accelerator marks are stripped on both sides, so "&File" and "File" find the same menu.
    const QString shown = Mnemonics::plainText(title);
    for (const std::unique_ptr<QMenu>& menu : _menus)
        if (Mnemonics::plainText(menu->title()) == shown)
            return menu.get();
    return nullptr;
}

int MainMenu::indexOfMenu(const QMenu* menu) const {
    // Linear search by pointer identity, not by title.
    for (size_t i = 0; i < _menus.size(); ++i)
        if (_menus[i].get() == menu)
            return int(i);
    return -1;
}

void MainMenu::insertMenu(std::unique_ptr<QMenu> menu, int index) {
    // A null menu is ignored.
    if (!menu)
        return;
    // Index -1 or any index at or beyond the size appends, as in the header.
    const auto at =
        index >= 0 && size_t(index) < _menus.size() ? _menus.begin() + index : _menus.end();
    _menus.insert(at, std::move(menu));
    // Letters are reassigned over the whole row, so the new title gets one free from its
    // neighbours, before the bars show it.
    assignMenuBarMnemonics();
    rebuildMenuBars();
}

void MainMenu::removeMenu(QMenu* menu) {
    const int index = indexOfMenu(menu);
    if (index < 0)
        return;
    // Released before erasing so that the unique_ptr does not delete the menu at once.
    QMenu* removed = _menus[size_t(index)].release();
    _menus.erase(_menus.begin() + index);
    // With its window kinds and any part gone, no bar rebuilt below can show the menu any more.
    _windowKinds.remove(removed);
    _menuParts.erase(removed);
    rebuildMenuBars();
    // Deleted only after the bars have let go of it.
    removed->deleteLater();
}

void MainMenu::showInWindow(QMainWindow* window) {
    if (!window)
        return;
    // Windows are taken up once: a second call only rebuilds the bar, without adding another F10
    // action or watcher.
    if (!_windows.contains(window)) {
        _windows.append(window);
        addMenuKey(window);
        // Given the window's bar to watch as soon as the window is registered.
        MenuBarKeys::watch(*window->menuBar());
    }
    // Rebuilt on every call, so a window whose document changed kind gets the matching menus.
    rebuildMenuBar(window);
}

void MainMenu::serveShortcutsIn(QWidget* window) {
    if (!window)
        return;
    // Items the window already has are skipped, so a palette shown repeatedly does not collect
    // duplicates.
    const QList<QAction*> served = window->actions();
    // Only the direct items of the whole menus; the parts share those same QAction objects, so
    // nothing is missed.
    for (const std::unique_ptr<QMenu>& menu : _menus)
        for (QAction* item : menu->actions())
            if (!item->shortcuts().isEmpty() && !served.contains(item))
                window->addAction(item);
}

void MainMenu::addMenuKey(QMainWindow* window) {
    // F10 opens the first menu of the window's bar, as in other programs here.
    auto* key = new QAction(window);
    // The action is parented to the window, so it goes away with it. WindowShortcut limits the key
    // to that window.
    key->setShortcut(QKeySequence(Qt::Key_F10));
    key->setShortcutContext(Qt::WindowShortcut);
    window->addAction(key);
    connect(key, &QAction::triggered, window, [window] {
        QMenuBar* bar = window->menuBar();
        // A bar with no menus ignores F10.
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().constFirst());
    });
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to Show, which comes on each showing, so a tool window's shortcuts are checked every
    // time it appears.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* window = qobject_cast<QMainWindow*>(widget);
        // Only top-level main windows not yet registered are taken up here; later shows of a known
        // window leave its bar as it is.
        if (window && window->isWindow() && !_windows.contains(window))
            showInWindow(window);
        // A palette is worked in for the window it serves: the application's
        // shortcuts (Undo after an edit made in it) act there too.
        else if (widget->isWindow() && widget->windowType() == Qt::Tool)
            serveShortcutsIn(widget);
    }
    // The base implementation is returned, so no event is consumed and every object still gets its
    // own events.
    return QObject::eventFilter(watched, event);
}

void MainMenu::rebuildMenuBars() {
    // Prunes destroyed windows before the loop, which dereferences each remaining pointer.
    _windows.removeAll(nullptr);
    for (const QPointer<QMainWindow>& window : std::as_const(_windows))
        rebuildMenuBar(window);
}

void MainMenu::rebuildMenuBar(QMainWindow* window) {
    // Created on first use by QMainWindow when the window has none.
    QMenuBar* bar = window->menuBar();
    // A bar made for a window being shown would come up only later, after
    // the window has sized itself around what it holds.
    if (window->isVisible())
        bar->show();
    // Empties the bar; the menus themselves live on in _menus and _menuParts.
    bar->clear();
    const int kind = windowKindOf(window);
    // Row order is kept, so every bar shows its menus in the same order as the row.
    for (const std::unique_ptr<QMenu>& menu : _menus) {
        // The part is checked first, so a catalog window gets Arrange's part even though the whole
        // Arrange is for templates only. For a template window (kind 2), Photos with mask 1 gives
        // 1 & 2 = 0 and is left out, while File, with no entry, defaults to 7 and shows. For
        // another window (kind 4), Edit with mask 3 is left out.
        if (QMenu* part = menuPart(menu.get(), kind))
            bar->addMenu(part);
        else if (_windowKinds.value(menu.get(), AllWindows) & kind)
            bar->addMenu(menu.get());
    }
    // Runs after the bar is filled, since the width depends on the titles it now holds.
    widenForMenuBar(*window);
}
