/*
 * Runs the template manager window: it builds an installed-templates tab with a category menu, a
 * list table, an icon grid, a preview and information column and an action menu, and then finishes
 * set-up once a worker thread has read the installed template files. awakeFromNib starts that
 * worker, and a timer polls for it to finish. awakeFromNibThreadMonitor then copies what was read
 * onto the manager's handles by path, calls finishSetUp, and performs any show that was requested
 * while set-up was still running. Template-set, master-template and main-window notifications are
 * passed to the main thread, and they rebuild the category menu, the list and the grid while
 * keeping the selected template's file selected. The controller is the data source and menu
 * delegate of its tables. On close it writes the shown tab, view, preview state, category and
 * filter to user defaults, and finishSetUp reads them back.
 */
#include "library/TemplateManagerWindowController.h"

#include "library/CatalogTemplateTarget.h"
#include "library/NewTemplateManager.h"
#include "library/VQDragMatrix.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WindowPlacement.h"
#include "utilities/NumberText.h"
#include "utilities/VersionUtilities.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Wraps an ASCII literal such as a key, notification name or column id as a QString without
// localizing it.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized text for a key. templatesOfCategory compares the category title against
// the result for "ALL", so the menu's first item and that test must use the same key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Poll interval of the timer that waits for the set-up worker thread to finish.
constexpr int kSetUpWatchMs = 100;
// A catalog window settles before its new template is marked.
constexpr int kActiveTemplateDelayMs = 250;
// One line step of the icon grid's vertical scroll bar, in pixels. buildIconMatrix sets it again
// after each new grid is installed.
constexpr int kIconLineScroll = 100;
// Fixed width of the side column that holds the preview and the information form.
constexpr int kSideWidth = 210;
// Expanded preview height, covering the 20-pixel disclosure button and the image that starts 24
// pixels down.
constexpr int kPreviewHeight = 200;
// Vertical space between the preview's bottom and the information form's top. listPreviewToggled
// keeps it constant.
constexpr int kPreviewGap = 8;
// Fixed height of the list/icon view switch. Its width comes from the switch itself.
constexpr int kViewSwitchHeight = 22;

// Two points smaller than the application font but never below 8. For example, 13 gives 11, and 9
// gives max(8, 7) = 8.
QFont smallSystemFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 2));
    return font;
}

} // namespace

// One controller for the whole application, obtained through sharedInstance.
TemplateManagerWindowController*
TemplateManagerWindowController::sharedTemplateManagerController() {
    return sharedInstance<TemplateManagerWindowController>();
}

// The constructor only subscribes to notifications and sets the title. The widgets are built
// later, on the first loadWindow.
TemplateManagerWindowController::TemplateManagerWindowController()
    : PaletteController(QStringLiteral("TemplateManagerPanel"), QSize(640, 440)),
      _templateManager(NewTemplateManager::sharedTemplateManager()) {
    // Shown at the first launch; without a title of its own it would pass for
    // a nameless application window.
    window()->setWindowTitle(text("TEMPLATE_MANAGER_WINDOW_TITLE"));
    // A window of its own, not a palette of the catalog window behind it.
    setClosedByKeyboard(true);

    // Each observer is registered with this object as its owner, so the destructor's single
    // removeObserver call drops all of them.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observers may be told on another thread; the views are the main thread's.
    const auto onMain =
        [this](void (TemplateManagerWindowController::*handler)(const Notification&)) {
            // The returned handler copies the notification so that it outlives the poster's call.
            // invokeMethod, with this as context, then runs the member function directly when
            // called on this object's thread and queues it otherwise.
            return [this, handler](const Notification& notification) {
                const Notification copy = notification;
                QMetaObject::invokeMethod(this, [this, handler, copy] { (this->*handler)(copy); });
            };
        };
    // All four add, remove, replace and change notifications go to templateSetChanged, which
    // rebuilds the category menu and the list.
    for (const char* name : {kTemplateAddedNotify, kTemplateRemovedNotify, kTemplateReplacedNotify,
                             kTemplateChangedNotify})
        center.addObserver(static_cast<const QObject*>(this), str(name), nullptr,
                           onMain(&TemplateManagerWindowController::templateSetChanged));
    // A change of master template or of the main window only changes which template is marked, and
    // activeTemplateChanged refreshes after a delay.
    for (const char* name : {kTemplateMapperMasterChangedNotify, kWindowDidBecomeMainNotification})
        center.addObserver(static_cast<const QObject*>(this), str(name), nullptr,
                           onMain(&TemplateManagerWindowController::activeTemplateChanged));
    // Activation is taken from Qt's application state, and a notification is built for the
    // handler. Only the change to active is acted on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationActivated(Notification(str("NSApplicationDidBecomeActive")));
            });
}

// The observers are removed first so that no new handler calls arrive while the members are being
// torn down.
TemplateManagerWindowController::~TemplateManagerWindowController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const QObject*>(this));
    // The set-up worker writes _workerHandles and _awakeFromNibThreadComplete through this, so it
    // is joined before anything else goes.
    if (_worker.joinable())
        _worker.join();
    // The abort flags are raised before the remaining workers are joined.
    _abortListUpdate = true;
    _abortInstall = true;
    for (std::thread* thread : {&_listWorker, &_downloadWorker, &_checkWorker})
        if (thread->joinable())
            thread->join();
    // The exchange and failed-download tables may never have been made, so each pointer is tested
    // before its data source and delegate are cleared.
    for (VQToolTipTableView* table : {_exchangeTable, _failedFilesTable})
        if (table) {
            table->setDataSource(nullptr);
            table->setMenuDelegate(nullptr);
        }
    // The views go with the window, after this part of the controller: they
    // must not call back into it on their way out.
    if (_installedTemplatesTable) {
        // Clearing the data source and menu delegate keeps the installed table from calling this
        // controller while the window destroys it.
        _installedTemplatesTable->setDataSource(nullptr);
        _installedTemplatesTable->setMenuDelegate(nullptr);
    }
    // An empty handler stops the view switch from calling viewSwitchSelectionChanged during
    // teardown.
    if (_installedViewSwitcher)
        _installedViewSwitcher->setValueChangedHandler({});
    delete _createTemplatePanel;
    delete _tabPanelView;
}

// For example, a visible frame at (0, 0) sized 1440×900 and a 640×440 window give the origin
// (1440−640−2, 900−440−10) = (798, 450).
QPoint TemplateManagerWindowController::defaultOrigin(const QRect& visibleFrame,
                                                      const QSize& frameSize) const {
    // Bottom right, 2 points from the right edge and 10 above the bottom.
    return {visibleFrame.x() + visibleFrame.width() - frameSize.width() - 2,
            visibleFrame.y() + visibleFrame.height() - frameSize.height() - 10};
}

// The opaque pointer is read as a QObject. qobject_cast gives null for anything that is not a
// widget, and that null is passed on to CatalogTemplateTarget::ofWindow.
const void* TemplateManagerWindowController::documentOfWindow(const void* window) const {
    return CatalogTemplateTarget::ofWindow(
        qobject_cast<const QWidget*>(static_cast<const QObject*>(window)));
}

// Size restoration keeps the saved frame size along with its position.
bool TemplateManagerWindowController::keepsFrameSize() const {
    return true;
}

// The window stays behind only when it is being reopened, its frame came from a kept frame, and it
// overlaps a catalog window. In every other case it comes in front.
bool TemplateManagerWindowController::comesInFront() const {
    return !_reopening || !placedFromKeptFrame() || !coversCatalogWindow();
}

// A reopened window does not take keyboard focus, and a window shown by activate does.
bool TemplateManagerWindowController::takesKeys() const {
    return !_reopening;
}

// True when the window's frame intersects the frame of any window the palette serves. An empty
// list gives false.
bool TemplateManagerWindowController::coversCatalogWindow() const {
    const QRect frame = WindowPlacement::frameGeometry(*window());
    const QList<QRect> catalogs = servedWindowFrames();
    return std::any_of(catalogs.begin(), catalogs.end(),
                       [&frame](const QRect& catalog) { return catalog.intersects(frame); });
}

// Showing is never refused.
bool TemplateManagerWindowController::canShow() const {
    return true;
}

// Creation, set-up and showing.

void TemplateManagerWindowController::loadWindow() {
    // The widgets and the set-up worker are made only once, however many times the window is
    // shown.
    if (_loaded)
        return;
    _loaded = true;
    awakeFromNib();
}

void TemplateManagerWindowController::activate() {
    // A user request is never treated as a reopen, even if an earlier reopen is still waiting for
    // set-up.
    _reopening = false;
    // Shown again at once, though its lists may still be filling in: it was
    // shown already, and should not vanish until they are.
    const bool showAnew = WindowPlacement::comesForwardOnlyShownAnew(*window());
    // Hiding first makes the following show count as a new appearance, so the window comes
    // forward.
    if (showAnew)
        window()->hide();
    showWhenSetUp(showAnew);
}

// Waits for set-up, so a reopened window appears only with its lists filled in.
void TemplateManagerWindowController::reopen() {
    _reopening = true;
    showWhenSetUp();
}

// Shows at once, even before the worker has finished.
void TemplateManagerWindowController::reopenNow() {
    _reopening = true;
    showWhenSetUp(true);
}

void TemplateManagerWindowController::showWhenSetUp(bool evenBefore) {
    // The autosave name is set on every show, after the window exists, so its frame is remembered
    // from then on.
    loadWindow();
    setFrameAutosaveName(str(kTemplateManagerFrameName));
    // The show is deferred, and awakeFromNibThreadMonitor calls this method again once set-up
    // ends. _reopening keeps its value until then.
    if (!evenBefore && !isSetUpComplete()) {
        _deferActivation = true;
        return;
    }
    // Placed before it is shown: whether it comes in front depends on where.
    placeOnce();
    // Read before PaletteController::activate, which shows the window.
    const bool appearing = !window()->isVisible();
    PaletteController::activate();
    // Some window managers put a window that appears in front of all others.
    if (appearing && !comesInFront())
        WindowPlacement::whenShownOnScreen(*window(), [shown = window()] { shown->lower(); });
    // Later shows behave as user requests unless reopen is called again.
    _reopening = false;
}

// A show waiting for set-up already counts as activated.
bool TemplateManagerWindowController::isActivated() const {
    return _deferActivation || PaletteController::isActivated();
}

// Moves the window to defaultOrigin, then sets the autosave name again so the new frame is the one
// remembered.
void TemplateManagerWindowController::resetPosition(const Notification&) {
    placeAtDefaultOrigin();
    setFrameAutosaveName(str(kTemplateManagerFrameName));
}

// Runs on the set-up worker thread. It returns new handles for the given paths and leaves the
// manager's handles untouched.
QList<TemplateHandleRef> TemplateManagerWindowController::readTemplates(const QStringList& paths) {
    // Handles of the worker's own: the manager's handles are the main thread's.
    QList<TemplateHandleRef> read;
    // A path that fails to open, or whose format family is not TemplateFormat2, is skipped. The
    // manager's handle for it then keeps its properties unchanged.
    for (const QString& path : paths) {
        const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path);
        // Templates of the older generation are read through the information
        // cache, which only the main thread may use.
        if (!handle || (handle->fileFormat() & kTemplateFormatFamilyMask) != TemplateFormat2)
            continue;
        // Called for its work alone, with the result dropped, so that this work happens on the
        // worker thread.
        handle->thumbnailProxy();
        read.append(handle);
    }
    return read;
}

// The widgets are built synchronously, and only the list of file paths is handed to the worker,
// copied into its lambda.
void TemplateManagerWindowController::awakeFromNib() {
    makeInstalledPanel();
    // Both flags are set before the thread starts, so the monitor can never see a completion left
    // over from an earlier run.
    _awakeFromNibThreadSpawned = true;
    _awakeFromNibThreadComplete = false;
    QStringList paths;
    for (const TemplateHandleRef& handle : _templateManager->unsortedTemplates())
        paths.append(handle->path());
    // The worker stores its handles before raising the completion flag, and the monitor reads them
    // only after seeing that flag and joining.
    _worker = std::thread([this, paths] {
        _workerHandles = readTemplates(paths);
        _awakeFromNibThreadComplete = true;
    });
    // The timer is parented to this controller and is deleted by the monitor once set-up is done.
    _watch = new QTimer(this);
    _watch->setInterval(kSetUpWatchMs);
    connect(_watch, &QTimer::timeout, this, [this] { awakeFromNibThreadMonitor(); });
    _watch->start();
}

void TemplateManagerWindowController::awakeFromNibThreadMonitor() {
    // Returns until the worker reports completion, and the timer calls again after kSetUpWatchMs.
    if (!_awakeFromNibThreadComplete)
        return;
    _watch->stop();
    _watch->deleteLater();
    _watch = nullptr;
    // Joined before _workerHandles is read, so the worker has finished writing it.
    _worker.join();
    // Handles are matched by file path. If two read handles share a path, the later one replaces
    // the earlier in the hash.
    QHash<QString, TemplateHandleRef> read;
    for (const TemplateHandleRef& handle : std::exchange(_workerHandles, {}))
        read.insert(handle->path(), handle);
    // Only manager handles that have a read counterpart take its basic properties. All others stay
    // as they were.
    for (const TemplateHandleRef& handle : _templateManager->unsortedTemplates())
        if (const TemplateHandleRef loaded = read.value(handle->path()))
            handle->adoptBasicProperties(*loaded);
    // Set-up counts as finished from here, so the deferred show below no longer defers.
    finishSetUp();
    _awakeFromNibThreadSpawned = false;
    // Cleared before showWhenSetUp so that the call shows the window instead of deferring again.
    if (_deferActivation) {
        _deferActivation = false;
        showWhenSetUp();
    }
}

void TemplateManagerWindowController::makeInstalledPanel() {
    // Resizes of the top window reach eventFilter, which calls fitPanelsToWidth.
    QWidget* root = window();
    root->installEventFilter(this);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(6, 6, 6, 6);
    _tabPanelView = new QTabWidget(root);
    rootLayout->addWidget(_tabPanelView);

    auto* installed = new QWidget;
    // The object name "1" identifies the installed tab to storeDefaults, finishSetUp and
    // menuForEvent. The exchange tab uses "2".
    installed->setObjectName(str("1"));
    _tabPanelView->addTab(installed, text("TM_INSTALLED_TAB"));
    auto* columns = new QHBoxLayout(installed);

    auto* left = new QVBoxLayout;
    columns->addLayout(left, 1);
    auto* bar = new QHBoxLayout;
    left->addLayout(bar);
    _installedCategoryMenu = new QComboBox(installed);
    // Item 0 is always the localized "ALL". fillCategoryMenu keeps it and rebuilds only the items
    // after it.
    _installedCategoryMenu->addItem(text("ALL"));
    _installedCategoryMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted only for a user's choice. It passes the menu as sender so that choosing
    // the same category again does nothing.
    connect(_installedCategoryMenu, &QComboBox::activated, this,
            [this] { templateCategoryChanged(_installedCategoryMenu); });
    bar->addWidget(_installedCategoryMenu);
    bar->addStretch(1);
    _installedViewSwitcher = ViewSwitchControl::make(installed);
    bar->addWidget(_installedViewSwitcher->widget());
    _installedActionPopUp = new QToolButton(installed);
    _installedActionPopUp->setIcon(
        QIcon(QPixmap::fromImage(TemplateButtonCell::namedImage(str("TM_Action")).pixels())));
    _installedActionPopUp->setPopupMode(QToolButton::InstantPopup);
    _installedActionPopUp->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _installedActionPopUp->setAccessibleName(text("ACTIONS_BUTTON"));
    _installedActionMenu = new QMenu(_installedActionPopUp);
    // Each entry is a localized title, a tag kept in the action's data for validateMenuItem, and
    // the command to run. A null key stands for a separator.
    const struct {
        const char* key;
        int tag;
        void (TemplateManagerWindowController::*command)();
    } items[] = {
        {"TM_ADD_ITEM", kAddTemplateTag, &TemplateManagerWindowController::addTemplate},
        {"TM_NEW_ITEM", kNewTemplateTag, &TemplateManagerWindowController::newTemplate},
        {nullptr, 0, nullptr},
        {"TM_EDIT_ITEM", kEditTemplateTag, &TemplateManagerWindowController::editTemplate},
        {"TM_DUPLICATE_ITEM", kDuplicateTemplateTag,
         &TemplateManagerWindowController::duplicateTemplate},
        {"TM_REMOVE_ITEM", kRemoveTemplateTag, &TemplateManagerWindowController::removeTemplate},
        {nullptr, 0, nullptr},
        {"TM_MAKE_DEFAULT_ITEM", kMakeDefaultTemplateTag,
         &TemplateManagerWindowController::makeDefaultTemplate},
        {"TM_APPLY_ITEM", kApplyTemplateTag, &TemplateManagerWindowController::applyTemplate},
    };
    for (const auto& item : items) {
        if (!item.key) {
            _installedActionMenu->addSeparator();
            continue;
        }
        QAction* action = _installedActionMenu->addAction(text(item.key));
        action->setData(item.tag);
        connect(action, &QAction::triggered, this, [this, command = item.command] {
            // Validation decided when the menu opened; a shortcut or a test may act later.
            (this->*command)();
        });
    }
    // Adds mnemonics to the actions that do not yet have one.
    Mnemonics::assignMissing(_installedActionMenu->actions());
    // Enabled states are worked out again each time the menu opens, from the selection and any
    // attached sheet at that moment.
    connect(_installedActionMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : _installedActionMenu->actions())
            if (!action->isSeparator())
                action->setEnabled(validateMenuItem(*action));
    });
    _installedActionPopUp->setMenu(_installedActionMenu);
    bar->addWidget(_installedActionPopUp);

    // Page 0 is the list and page 1 is the icon grid, matching view-switch values 0 and 1.
    _tabMainView = new QStackedWidget(installed);
    _tabMainView->setAutoFillBackground(true);
    left->addWidget(_tabMainView, 1);

    _installedListView = new QWidget;
    auto* listLayout = new QVBoxLayout(_installedListView);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The column ids "name" and "default" are the keys the data-source methods below test for.
    _installedTemplatesTable = new VQToolTipTableView(_installedListView);
    _installedTemplatesTable->setAccessibleName(text("TM_INSTALLED_TAB"));
    _installedTemplatesTable->addTableColumn(str("name"), text("TM_NAME_COLUMN"));
    _installedTemplatesTable->addTableColumn(str("default"), text("TM_DEFAULT_COLUMN"));
    _installedTemplatesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _installedTemplatesTable->setMenuDelegate(this);
    listLayout->addWidget(_installedTemplatesTable);
    _tabMainView->addWidget(_installedListView);

    _installedIconView = new QWidget;
    auto* iconLayout = new QVBoxLayout(_installedIconView);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    // The grid is not resized by the scroll area. With horizontal scrolling off, width changes are
    // handled by reflowing the columns in iconMatrixShouldResize.
    _installedIconScrollView = new QScrollArea(_installedIconView);
    _installedIconScrollView->setFrameShape(QFrame::StyledPanel);
    _installedIconScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _installedIconScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _installedIconScrollView->verticalScrollBar()->setSingleStep(kIconLineScroll);
    _installedIconScrollView->setWidgetResizable(false);
    // Tab goes to the grid itself, whose keys choose templates.
    _installedIconScrollView->setFocusPolicy(Qt::NoFocus);
    // Resizes of the scroll area reach eventFilter, which reflows the grid.
    _installedIconScrollView->installEventFilter(this);
    iconLayout->addWidget(_installedIconScrollView);
    _tabMainView->addWidget(_installedIconView);

    // Plain text, so template descriptions are never read as rich text.
    _installedMessageField = new QLabel(installed);
    _installedMessageField->setFont(smallSystemFont());
    _installedMessageField->setTextFormat(Qt::PlainText);
    left->addWidget(_installedMessageField);

    // The preview above the information; both placed by hand, as the
    // disclosure moves the boundary between them.
    _installedSideView = new QWidget(installed);
    // The fixed width lets the preview and form be placed with absolute geometry. Resizes reach
    // eventFilter, which calls layOutSideView.
    _installedSideView->setFixedWidth(kSideWidth);
    _installedSideView->installEventFilter(this);
    columns->addWidget(_installedSideView);
    _installedPreviewView = new QWidget(_installedSideView);
    // The button fills the top 20 pixels and the image fills the space from 24 down to
    // kPreviewHeight.
    _installedPreviewView->setGeometry(0, 0, kSideWidth, kPreviewHeight);
    _installedPreviewButton = new QToolButton(_installedPreviewView);
    _installedPreviewButton->setCheckable(true);
    _installedPreviewButton->setChecked(true);
    _installedPreviewButton->setAutoRaise(true);
    _installedPreviewButton->setArrowType(Qt::DownArrow);
    _installedPreviewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _installedPreviewButton->setText(text("TM_PREVIEW"));
    _installedPreviewButton->setGeometry(0, 0, kSideWidth, 20);
    connect(_installedPreviewButton, &QToolButton::clicked, this, [this] { listPreviewToggled(); });
    _installedPreviewImageView = new QLabel(_installedPreviewView);
    _installedPreviewImageView->setAlignment(Qt::AlignCenter);
    _installedPreviewImageView->setGeometry(0, 24, kSideWidth, kPreviewHeight - 24);
    // The height listPreviewToggled restores when the preview is expanded again.
    _listPreviewExpandedHeight = kPreviewHeight;

    _installedInfoView = new QWidget(_installedSideView);
    auto* form = new QFormLayout(_installedInfoView);
    form->setContentsMargins(0, 0, 0, 0);
    // Each call adds a form row with a localized label and returns its word-wrapped, plain-text
    // value label.
    const auto field = [this, form](const char* key) {
        auto* label = new QLabel(_installedInfoView);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        form->addRow(text(key), label);
        return label;
    };
    _installedCategoryField = field("TM_CATEGORY_LABEL");
    _installedVersionField = field("TM_VERSION_LABEL");
    _installedPaperSizeField = field("TM_PAPER_SIZE_LABEL");
    _installedDescriptionField = field("TM_DESCRIPTION_LABEL");
    // The form starts kPreviewGap below the preview, at y = 208. layOutSideView later stretches it
    // to the column's bottom.
    _installedInfoView->setGeometry(0, kPreviewHeight + kPreviewGap, kSideWidth, 200);

    // The first cell is the list view (value 0) and the second is the icon view (value 1).
    _installedViewSwitcher->addCell(QString(),
                                    TemplateButtonCell::namedImage(str("TM_ListView")).pixels());
    _installedViewSwitcher->addCell(QString(),
                                    TemplateButtonCell::namedImage(str("TM_IconView")).pixels());
    // The switch gives itself its width; the layout keeps it.
    _installedViewSwitcher->widget()->setFixedSize(_installedViewSwitcher->widget()->width(),
                                                   kViewSwitchHeight);
    // The exchange tab is built in the same pass, so both tabs exist before finishSetUp.
    makeExchangePanel();
}

void TemplateManagerWindowController::finishSetUp() {
    // Runs once, from awakeFromNibThreadMonitor, after the worker's properties have been adopted.
    _installedCategoryMenu->setFont(smallSystemFont());
    fillCategoryMenu();
    selectCategoryOrFallBack(QString());
    // Activating the layout now gives the widgets real sizes before the table is filled and before
    // the grid counts its columns.
    window()->layout()->activate();

    // The data source is connected only now, so the table never asks for rows before set-up has
    // finished.
    _installedTemplatesTable->setDataSource(this);
    _installedTemplatesTable->doubleAction = [this] { editTemplate(); };
    _installedTemplatesTable->reloadData();
    templateSelectionChanged();

    // The view state starts at the list page before the switch handler is installed.
    _curViewTag = 0;
    _tabMainView->setCurrentWidget(_installedListView);
    _installedViewSwitcher->setValueChangedHandler(
        [this](ViewSwitchControl& sender) { viewSwitchSelectionChanged(&sender); });
    // The icon cell becomes the switch's starting value. A stored view other than 1 replaces it
    // below.
    _installedViewSwitcher->setValue(1);

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const qint64 panel = defaults.integerForKey(str(kTemplateManagerActivePanelKey));
    // Stored values of 1 or less keep the first tab. A larger value selects the tab whose object
    // name is that number.
    if (panel > 1)
        for (int i = 0; i < _tabPanelView->count(); ++i)
            if (_tabPanelView->widget(i)->objectName() == QString::number(panel))
                _tabPanelView->setCurrentIndex(i);
    const qint64 view = defaults.integerForKey(str(kTemplateManagerInstalledViewKey));
    if (view != 1)
        switchView(int(view));
    // The preview stays open only when the stored value is exactly 1.
    const bool open = defaults.integerForKey(str(kTemplateManagerPreviewStateKey)) == 1;
    if (_installedPreviewButton->isChecked() != open) {
        // setChecked does not emit clicked, so listPreviewToggled is called directly to move the
        // preview and form.
        _installedPreviewButton->setChecked(open);
        listPreviewToggled();
    }

    // A stored category missing from the menu gives index −1, which max turns into "ALL". A null
    // sender makes templateCategoryChanged rebuild even when the category is unchanged.
    if (defaults.objectForKey(str(kTemplateManagerCategoryKey)).isValid()) {
        const int index = _installedCategoryMenu->findText(
            defaults.stringForKey(str(kTemplateManagerCategoryKey)));
        _installedCategoryMenu->setCurrentIndex(std::max(0, index));
        templateCategoryChanged(nullptr);
    } else {
        // With no stored category the list is already filled, and only the grid still has to be
        // built.
        buildIconMatrix();
    }
    finishExchangeSetUp();
    // The first call measures and fixes the window's minimum size.
    fitPanelsToWidth();
}

void TemplateManagerWindowController::windowWillClose() {
    PaletteController::windowWillClose();
    // A show still waiting for set-up is dropped once the window closes.
    _deferActivation = false;
    // Defaults are written only after set-up, so the stored values come from set-up widgets and
    // never from empty ones.
    if (_loaded && isSetUpComplete())
        storeDefaults();
}

void TemplateManagerWindowController::storeDefaults() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QWidget* shown = _tabPanelView->currentWidget();
    // Any tab other than the one named "2" is stored as 1.
    defaults.setIntegerForKey(shown && shown->objectName() == str("2") ? 2 : 1,
                              str(kTemplateManagerActivePanelKey));
    defaults.setIntegerForKey(_installedPreviewButton->isChecked() ? 1 : 0,
                              str(kTemplateManagerPreviewStateKey));
    // A switch with no value (−1) is stored as 0.
    defaults.setIntegerForKey(std::max(0, _installedViewSwitcher->value()),
                              str(kTemplateManagerInstalledViewKey));
    defaults.setObjectForKey(_installedCategoryMenu->currentText(),
                             str(kTemplateManagerCategoryKey));
    defaults.setObjectForKey(_exchangeFilterMenu->currentText(), str(kTemplateManagerFilterKey));
    defaults.synchronize();
}

// Category and template list.

void TemplateManagerWindowController::fillCategoryMenu() {
    // Signals are blocked so that removing and adding items does not emit index changes while the
    // menu is rebuilt. Item 0, "ALL", always survives.
    const QSignalBlocker quiet(_installedCategoryMenu);
    while (_installedCategoryMenu->count() > 1)
        _installedCategoryMenu->removeItem(1);
    _installedCategoryMenu->addItems(_templateManager->templateCategories());
}

void TemplateManagerWindowController::selectCategoryOrFallBack(const QString& title) {
    // Signals are blocked so selecting the item starts no category change. The caller decides
    // whether to rebuild.
    const QSignalBlocker quiet(_installedCategoryMenu);
    // A null title always falls back. A title no longer in the menu also falls back, to the
    // default template's category, or to index 0 ("ALL") when there is no default template or its
    // category is missing.
    int index = title.isNull() ? -1 : _installedCategoryMenu->findText(title);
    if (index < 0) {
        const TemplateHandleRef defaultTemplate = _templateManager->defaultTemplate();
        index = defaultTemplate ? _installedCategoryMenu->findText(defaultTemplate->category()) : 0;
    }
    _installedCategoryMenu->setCurrentIndex(std::max(0, index));
}

QList<TemplateHandleRef>
TemplateManagerWindowController::templatesOfCategory(const QString& title) {
    // The localized "ALL" title lists every template, and any other title lists only that
    // category.
    return title == text("ALL") ? _templateManager->templates()
                                : _templateManager->templatesInCategory(title);
}

void TemplateManagerWindowController::loadTemplateInfo() {
    // Fills _templateInfo lazily from the menu's current category, and leaves a list that is
    // already loaded alone.
    if (!_templateInfo)
        _templateInfo = templatesOfCategory(_installedCategoryMenu->currentText());
}

void TemplateManagerWindowController::templateCategoryChanged(QObject* sender) {
    const QString title = _installedCategoryMenu->currentText();
    // Only the menu as sender can skip the rebuild. A null sender or this always rebuilds, even
    // for the same category.
    if (sender == _installedCategoryMenu && title == _lastChosenCategory)
        return;
    _lastChosenCategory = title;
    _templateInfo = templatesOfCategory(title);
    {
        // The deselection must not fire selection handlers against a list that has just been
        // replaced. templateSelectionChanged runs once after the reload instead.
        const QSignalBlocker quiet(_installedTemplatesTable->selectionModel());
        _installedTemplatesTable->deselectAll();
    }
    _installedTemplatesTable->reloadData();
    templateSelectionChanged();
    buildIconMatrix();
    updateIconSelectionInfo();
}

void TemplateManagerWindowController::templateSetChanged(const Notification&) {
    // Notifications that arrive during set-up are ignored, because finishSetUp reads the whole set
    // itself.
    if (!_loaded || !isSetUpComplete())
        return;
    // The current title is kept, so the same category stays chosen if it still exists after the
    // menu is rebuilt.
    const QString title = _installedCategoryMenu->currentText();
    fillCategoryMenu();
    selectCategoryOrFallBack(title);
    refreshTemplateSet();
}

void TemplateManagerWindowController::refreshTemplateSet() {
    // Before set-up has ended there is nothing to refresh: set-up reads the
    // current set itself.
    if (!_loaded || !isSetUpComplete())
        return;
    // With nothing selected, a null sender reloads without keeping any selection.
    const TemplateHandleRef selected = selectedTemplate();
    if (!selected) {
        templateCategoryChanged(nullptr);
        return;
    }
    // Found again by its file: another file may carry the same document ID.
    const QString path = selected->path();
    // Passing this forces the rebuild, which also deselects.
    templateCategoryChanged(this);
    // If the file is no longer in the category, no row is selected.
    for (qsizetype i = 0; i < _templateInfo->size(); ++i)
        if (_templateInfo->at(i)->path() == path) {
            setInstalledSelectedIdx(int(i));
            break;
        }
    templateSelectionChanged();
}

void TemplateManagerWindowController::activeTemplateChanged(const Notification&) {
    // Each notification schedules its own refresh, so a burst of them refreshes once per
    // notification after the delay.
    QTimer::singleShot(kActiveTemplateDelayMs, this, [this] { refreshTemplateSet(); });
}

void TemplateManagerWindowController::applicationActivated(const Notification&) {
    if (!_loaded || !isSetUpComplete())
        return;
    // Collects the menu's categories after "ALL". A difference in content or in order from the
    // manager's list causes a full rebuild.
    QStringList shown;
    for (int i = 1; i < _installedCategoryMenu->count(); ++i)
        shown.append(_installedCategoryMenu->itemText(i));
    if (shown != _templateManager->templateCategories())
        templateSetChanged(Notification(str("NSApplicationDidBecomeActive")));
}

int TemplateManagerWindowController::numberOfRowsInTableView(VQToolTipTableView* table) {
    // The exchange and failed-download tables share this data source and are told apart by
    // pointer. A null table falls through to the installed list.
    if (table && table == _exchangeTable)
        return int(exchangeInfo().size());
    if (table && table == _failedFilesTable)
        return int(_failedTemplateDownloads.size());
    // Loads the installed list on first use.
    if (!_templateInfo) {
        // The wait cursor shows when a large category is slow to list.
        WaitMonitorScope waiting;
        loadTemplateInfo();
    }
    return _templateInfo ? int(_templateInfo->size()) : 0;
}

QVariant TemplateManagerWindowController::tableViewObjectValueForTableColumnRow(
    VQToolTipTableView* table, const QString& column, int row) {
    // Rows out of range give an empty value for every table.
    if (table && table == _exchangeTable) {
        if (row < 0 || row >= exchangeInfo().size())
            return {};
        // The status column shows a single letter for new, updated and ignored rows, and nothing
        // for any other status.
        if (column == str("status"))
            switch (exchangeStatusAt(row)) {
            case kExchangeRowNew:
                return str("N");
            case kExchangeRowUpdated:
                return str("U");
            case kExchangeRowIgnored:
                return str("I");
            default:
                return QString();
            }
        if (column == str("name"))
            return exchangeRecordAt(row).value(str(kExchangeNameKey)).toString();
        return QString();
    }
    if (table && table == _failedFilesTable) {
        if (row < 0 || row >= _failedTemplateDownloads.size())
            return {};
        const ExchangeDownload& failed = _failedTemplateDownloads[row];
        // A download with no name shows the localized unknown text. Every column other than name
        // shows the failure reason.
        if (column == str("name"))
            return failed.displayName.isEmpty() ? text("UNKNOWN") : failed.displayName;
        return failed.reason;
    }
    loadTemplateInfo();
    if (row < 0 || row >= _templateInfo->size())
        return {};
    const TemplateHandleRef& handle = _templateInfo->at(row);
    if (column == str("name"))
        return handle->name();
    // The default column marks the template that is the master of the main catalog window,
    // compared by handle, with the localized active text.
    if (column == str("default"))
        return handle == mainDocumentTemplate() ? text("ACTIVE_TEMPLATE") : QString();
    return {};
}

QString
TemplateManagerWindowController::tableViewToolTipForTableColumnRow(VQToolTipTableView* table,
                                                                   const QString& column, int row) {
    // Failed downloads have no tool tips. Exchange rows have them only in the name column.
    if (table && table == _failedFilesTable)
        return {};
    if (table && table == _exchangeTable) {
        if (column != str("name") || row < 0 || row >= exchangeInfo().size())
            return {};
        return exchangeRecordAt(row).value(str(kExchangeNameKey)).toString();
    }
    // Installed rows also show only their name as a tool tip, for long names the column may cut
    // off.
    loadTemplateInfo();
    if (column != str("name") || row < 0 || row >= _templateInfo->size())
        return {};
    return _templateInfo->at(row)->name();
}

bool TemplateManagerWindowController::tableViewWriteRowsToPasteboard(VQToolTipTableView* table,
                                                                     const QList<int>& rows,
                                                                     PasteboardData& pasteboard) {
    // Only the installed table offers drags, and a null table is treated as that table.
    if (table && table != _installedTemplatesTable)
        return false;
    loadTemplateInfo();
    // Only the first dragged row counts. An empty row list gives −1, and the drag is refused.
    const int row = rows.value(0, -1);
    if (row < 0 || row >= _templateInfo->size())
        return false;
    // The template's document ID is written under the installed-template drag type.
    return Pasteboard::setPropertyListForType(pasteboard, _templateInfo->at(row)->documentID(),
                                              str(kDragDropInstalledTemplatePboardType));
}

void TemplateManagerWindowController::tableViewSelectionDidChange(VQToolTipTableView* table) {
    // Selection changes are sent to each table's own handler. The failed-download table has none.
    if (table && table == _exchangeTable) {
        exchangeSelectionChanged();
        return;
    }
    if (table && table == _failedFilesTable)
        return;
    templateSelectionChanged();
}

// Icon grid.

int TemplateManagerWindowController::iconContentWidth() const {
    // Subtracts the frame on both sides and the scroll bar's width whether or not the bar is
    // shown, so the column count does not change when the bar appears. For example, 400 − 2×1 − 15
    // gives 383.
    return _installedIconScrollView->width() - 2 * _installedIconScrollView->frameWidth() -
           _installedIconScrollView->verticalScrollBar()->sizeHint().width();
}

TemplateButtonCell TemplateManagerWindowController::prototypeCell() const {
    // A disabled placeholder used by renewRowsColumns and reflowToColumns for the unused cells at
    // the end of the last row.
    TemplateButtonCell prototype;
    prototype.setTitle(str("A Button"));
    prototype.setImage(TemplateButtonCell::namedImage(text("VARN_LOGO")));
    prototype.setEnabled(false);
    return prototype;
}

void TemplateManagerWindowController::buildIconMatrix() {
    // The recursive lock keeps the grid from being rebuilt and reflowed at the same time, even
    // when one call happens inside the other.
    const std::lock_guard<std::recursive_mutex> held(_theLock);
    // The old grid is taken out of the scroll area and deleted before the pointer is cleared. An
    // empty category leaves no grid at all.
    delete _installedIconScrollView->takeWidget();
    _iconMatrix = nullptr;
    const QList<TemplateHandleRef> templates =
        templatesOfCategory(_installedCategoryMenu->currentText());
    _iconCount = int(templates.size());
    if (_iconCount == 0) {
        updateIconSelectionInfo();
        return;
    }
    // At least one column. If three cells fit across, seven templates need (7 + 3 − 1) / 3 = 3
    // rows, with two disabled cells at the end.
    const int columns = std::max(1, iconContentWidth() / kIconCellWidth);
    const int rows = (_iconCount + columns - 1) / columns;
    _iconMatrix = new VQDragMatrix;
    _iconMatrix->setCellSize({kIconCellWidth, kIconCellHeight});
    _iconMatrix->renewRowsColumns(rows, columns, prototypeCell());
    _iconMatrix->sizeToCells();
    // A single click updates the message field, and a double click edits the template, as in the
    // list.
    _iconMatrix->action = [this] { iconSelectionChanged(); };
    _iconMatrix->doubleAction = [this] { editTemplate(); };
    _iconMatrix->setMenuDelegate(this);
    const TemplateHandleRef master = mainDocumentTemplate();
    const TemplateHandleRef defaultTemplate = _templateManager->defaultTemplate();
    QRect remembered;
    for (int i = 0; i < _iconCount; ++i) {
        const TemplateHandleRef& handle = templates[i];
        TemplateButtonCell& cell = _iconMatrix->cells()[i];
        cell.setImage(handle->thumbnailProxy());
        cell.setTitle(handle->name());
        cell.setFileName(handle->fileName());
        cell.setCategory(handle->category());
        cell.setDocumentID(handle->documentID());
        cell.setDescription(handle->description());
        cell.setEnabled(true);
        // Tags start at 1, so tag − 1 is the template's index in the category list, and
        // installedSelectedIdx relies on this.
        cell.setTag(i + 1);
        cell.setDrawsCheckmark(handle == master);
        // The default template is found by path. Its cell starts selected, and its frame is kept
        // so it can be scrolled into view.
        if (defaultTemplate && handle->path() == defaultTemplate->path()) {
            _iconMatrix->selectCellAtIndex(i);
            remembered = _iconMatrix->selectedCellFrame();
        }
    }
    // Tool-tip events from the grid reach eventFilter.
    _iconMatrix->installEventFilter(this);
    updateIconSelectionInfo();
    _installedIconScrollView->setWidget(_iconMatrix);
    // Where the list stands in the tab order; only one of the two shows.
    QWidget::setTabOrder(_installedTemplatesTable, _iconMatrix);
    // Set again because the new content can change the scroll bar's range.
    _installedIconScrollView->verticalScrollBar()->setSingleStep(kIconLineScroll);
    // Scrolls so the default template's cell is visible. The margins keep at least half the cell
    // showing around its centre.
    if (remembered.isValid())
        _installedIconScrollView->ensureVisible(remembered.center().x(), remembered.center().y(),
                                                remembered.width() / 2, remembered.height() / 2);
}

void TemplateManagerWindowController::iconMatrixShouldResize() {
    // Runs on scroll-area resizes after set-up. It lays the same cells out in as many columns as
    // now fit, without reading the templates again.
    const std::lock_guard<std::recursive_mutex> held(_theLock);
    if (!_iconMatrix)
        return;
    _iconMatrix->reflowToColumns(std::max(1, iconContentWidth() / kIconCellWidth), _iconCount,
                                 prototypeCell());
}

// Cell tool tips: the template's name over its description.
bool TemplateManagerWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Window resizes decide whether the side columns show, but only after set-up, because
    // fitPanelsToWidth measures the laid-out widgets.
    if (watched == window() && event->type() == QEvent::Resize && isSetUpComplete())
        fitPanelsToWidth();
    else if (watched == _installedIconScrollView && event->type() == QEvent::Resize &&
             isSetUpComplete())
        iconMatrixShouldResize();
    else if (watched == _installedSideView && event->type() == QEvent::Resize)
        layOutSideView();
    else if (_iconMatrix && watched == _iconMatrix && event->type() == QEvent::ToolTip) {
        // The cell is found by dividing the position by the cell size. A column past the grid's
        // width gives no cell.
        const auto* help = static_cast<QHelpEvent*>(event);
        const int columns = _iconMatrix->numberOfColumns();
        const QPoint at = help->pos();
        const int column = at.x() / kIconCellWidth;
        const int row = at.y() / kIconCellHeight;
        const TemplateButtonCell* cell =
            column < columns ? _iconMatrix->cellAtRowColumn(row, column) : nullptr;
        // The text shows the name over the description. Disabled placeholders hide any tip that is
        // showing.
        if (cell && cell->isEnabled())
            QToolTip::showText(help->globalPos(), cell->title() + u'\n' + cell->description(),
                               _iconMatrix);
        else
            QToolTip::hideText();
        // Always consumed, so the grid never shows a tip of its own.
        return true;
    }
    // Every other event is left to the base class and continues on to the watched object.
    return QObject::eventFilter(watched, event);
}

// Switching views.

void TemplateManagerWindowController::viewSwitchSelectionChanged(ViewSwitchControl* sender) {
    // A repeated value does nothing. Values other than 0 and 1 are recorded but change no page.
    const int value = sender->value();
    if (value == _curViewTag)
        return;
    _curViewTag = value;
    if (value == 0) {
        _tabMainView->setCurrentWidget(_installedListView);
        // Each view refreshes its own information: the list fills the side form, and the grid
        // fills the message field.
        templateSelectionChanged();
    } else if (value == 1) {
        _tabMainView->setCurrentWidget(_installedIconView);
        iconSelectionChanged();
    }
}

void TemplateManagerWindowController::switchView(int tag) {
    // Only the switch's value is set here. The page itself changes only through
    // viewSwitchSelectionChanged.
    _installedViewSwitcher->setValue(tag);
}

// Information display.

QString TemplateManagerWindowController::makeBlandStringFromString(const QString& text) {
    // Each line break, tab or form feed becomes one space, so "A\r\nB" becomes "A  B" and the text
    // fits a one-line field.
    QString bland = text;
    for (const QChar c : {u'\r', u'\n', u'\t', u'\f'})
        bland.replace(c, u' ');
    return bland;
}

TemplateHandleRef TemplateManagerWindowController::selectedTemplate() const {
    // Works in either view through installedSelectedIdx. It is null when nothing is selected, the
    // list is not loaded, or the index is past its end.
    const int index = installedSelectedIdx();
    if (index < 0 || !_templateInfo || index >= _templateInfo->size())
        return nullptr;
    return _templateInfo->at(index);
}

void TemplateManagerWindowController::templateSelectionChanged() {
    // Always reads the list table's row. The grid's selection is shown through
    // updateIconSelectionInfo instead.
    const int row = _installedTemplatesTable->selectedRow();
    const TemplateHandleRef handle =
        row >= 0 && _templateInfo && row < _templateInfo->size() ? _templateInfo->at(row) : nullptr;
    // With no template, every information field and the preview are emptied.
    if (!handle) {
        for (QLabel* field : {_installedCategoryField, _installedVersionField,
                              _installedPaperSizeField, _installedDescriptionField})
            field->clear();
        _installedPreviewImageView->clear();
    } else {
        _installedCategoryField->setText(handle->category());
        _installedVersionField->setText(DecodeVersion(handle->version()));
        const Size size = handle->pageRect().size;
        _installedPaperSizeField->setText(UTPaperSizeStr(size.width, size.height));
        _installedDescriptionField->setText(makeBlandStringFromString(handle->description()));
        // The thumbnail's pixels are stored as they show: no mirroring here.
        _installedPreviewImageView->setPixmap(
            QPixmap::fromImage(handle->thumbnailProxy().pixels()));
    }
    // The message field is cleared whichever branch ran.
    _installedMessageField->clear();
}

void TemplateManagerWindowController::iconSelectionChanged() {
    // Both click and view-switch changes go through updateIconSelectionInfo.
    updateIconSelectionInfo();
}

void TemplateManagerWindowController::updateIconSelectionInfo() {
    // Only the icon view with a grid shows a selected cell's description. Otherwise the message
    // field is cleared.
    const TemplateButtonCell* cell =
        _curViewTag == 1 && _iconMatrix ? _iconMatrix->selectedCell() : nullptr;
    if (cell)
        _installedMessageField->setText(makeBlandStringFromString(cell->description()));
    else
        _installedMessageField->clear();
}

int TemplateManagerWindowController::installedSelectedIdx() const {
    // In the list view this is the table's selected row.
    if (_curViewTag != 1)
        return _installedTemplatesTable->selectedRow();
    const TemplateButtonCell* cell = _iconMatrix ? _iconMatrix->selectedCell() : nullptr;
    // A grid with no selected cell gives −1, the same as an empty table selection.
    return cell ? cell->tag() - 1 : -1;
}

void TemplateManagerWindowController::setInstalledSelectedIdx(int index) {
    if (_curViewTag != 1) {
        // In the list view the table row is selected directly.
        _installedTemplatesTable->selectRowIndex(index);
        return;
    }
    // The cell is scrolled into view only when a cell with that tag existed and was selected.
    if (_iconMatrix && _iconMatrix->selectCellWithTag(index + 1)) {
        const QRect frame = _iconMatrix->selectedCellFrame();
        _installedIconScrollView->ensureVisible(frame.center().x(), frame.center().y(),
                                                frame.width() / 2, frame.height() / 2);
    }
}

// Preview disclosure.

void TemplateManagerWindowController::listPreviewToggled() {
    // Screen coordinates, y downward: the preview's top edge stays, the
    // information below it takes up the difference, the gap stays.
    const QRect preview = _installedPreviewView->geometry();
    // Example: preview (0, 0, 210, 200) and form top 208 give a gap of 8.
    const QRect info = _installedInfoView->geometry();
    const int gap = info.top() - (preview.top() + preview.height());
    int height = _listPreviewExpandedHeight;
    if (!_installedPreviewButton->isChecked()) {
        // Only the strip down to the button's bottom edge, plus 1 point.
        const QRect button = _installedPreviewButton->geometry();
        // Collapsing with the button at 0–20 gives height 21, and the expanded height is
        // remembered first. The form then starts at 0 + 21 + 8 = 29 with height 208 + 200 − 29 =
        // 379, so its bottom stays at 408.
        height = button.top() + button.height() + 1;
        _listPreviewExpandedHeight = preview.height();
    }
    _installedPreviewButton->setArrowType(_installedPreviewButton->isChecked() ? Qt::DownArrow
                                                                               : Qt::RightArrow);
    // Expanding restores the remembered height. The form moves back to 208 with height 29 + 379 −
    // 208 = 200.
    _installedPreviewView->setGeometry(preview.left(), preview.top(), preview.width(), height);
    const int infoTop = preview.top() + height + gap;
    _installedInfoView->setGeometry(info.left(), infoTop, info.width(),
                                    info.top() + info.height() - infoTop);
    _installedPreviewView->update();
    _installedInfoView->update();
    _installedListView->update();
}

void TemplateManagerWindowController::layOutSideView() {
    // The information runs to the bottom of the side column.
    const QRect info = _installedInfoView->geometry();
    // The form keeps its top, set by the disclosure, and takes the column's full width. Its height
    // never drops below zero.
    _installedInfoView->setGeometry(info.left(), info.top(), _installedSideView->width(),
                                    std::max(0, _installedSideView->height() - info.top()));
}

void TemplateManagerWindowController::fitPanelsToWidth() {
    QWidget* root = window();
    // The exchange tab's side column shows and hides along with the installed one.
    QWidget* const sides[] = {_installedSideView, _exchangeSideView};
    if (!_sideBySideWidth) {
        // Measured once set up, as laid out with the fonts and category names
        // it shows: the narrowest width with the information beside the
        // lists, and the least room the lists alone take.
        const auto minimum = [root, &sides](bool beside) {
            // Showing or hiding both side columns changes what the layout counts toward the
            // minimum.
            for (QWidget* side : sides)
                side->setVisible(beside);
            // Layouts keep their items' sizes until told.
            for (QWidget* widget : root->findChildren<QWidget*>())
                widget->updateGeometry();
            // Invalidating makes minimumSize be worked out again from the updated hints.
            root->layout()->invalidate();
            return root->layout()->minimumSize();
        };
        // Measured twice: once with the lists alone, and once with the side columns beside them.
        const QSize listsAlone = minimum(false);
        const QSize besideLists = minimum(true);
        // Measured only once, at the first call. Later calls only compare against it.
        _sideBySideWidth = besideLists.width();
        // The window can narrow to the lists alone, but never becomes shorter than the taller of
        // the two layouts.
        root->setMinimumSize(listsAlone.width(),
                             std::max(listsAlone.height(), besideLists.height()));
    }
    // For example, if the side-by-side layout needs 620 and the window is 600 wide, both side
    // columns are hidden.
    const bool beside = root->width() >= _sideBySideWidth;
    for (QWidget* side : sides)
        side->setVisible(beside);
}

// The front catalog window.

TemplateHandleRef TemplateManagerWindowController::mainDocumentTemplate() {
    // Null when there is no main window or the main window is not a catalog window.
    const CatalogTemplateTarget* target =
        CatalogTemplateTarget::ofWindow(MainWindowTracker::sharedTracker().mainWindow());
    return target ? target->masterTemplate() : nullptr;
}

// Menus.

bool TemplateManagerWindowController::validateMenuItem(QAction& item) const {
    // While a sheet is attached to this window or to the create-template panel, every item is
    // disabled.
    if (ModalAlert::hasAttachedSheet(window()) ||
        (_createTemplatePanel && ModalAlert::hasAttachedSheet(_createTemplatePanel)))
        return false;
    // Items are matched by the tag stored in their data when the menu was built.
    const int tag = item.data().toInt();
    const TemplateHandleRef selected = selectedTemplate();
    switch (tag) {
    case kEditTemplateTag:
    case kDuplicateTemplateTag:
    case kRemoveTemplateTag:
        return selected != nullptr;
    case kMakeDefaultTemplateTag: {
        // The item is disabled when the selected template, compared by path, is already the
        // default.
        if (!selected)
            return false;
        const TemplateHandleRef current = _templateManager->defaultTemplate();
        return !current || selected->path() != current->path();
    }
    case kExchangePreviewTag: {
        // Preview needs a selected exchange row whose record includes a template preview.
        const int row = _exchangeTable->selectedRow();
        return row >= 0 && exchangeRecordAt(row).contains(str("template_preview"));
    }
    case kExchangeInstallOneTag: {
        const int status = exchangeStatusAt(_exchangeTable->selectedRow());
        return status == kExchangeRowUpdated || status == kExchangeRowNew;
    }
    case kExchangeInstallTag:
    case kExchangeAcknowledgeTag:
        // Enabled when at least one selected row has a matching status: ignored for acknowledge,
        // new or updated for install.
        for (const int row : selectedExchangeRows()) {
            const int status = exchangeStatusAt(row);
            if (tag == kExchangeAcknowledgeTag
                    ? status == kExchangeRowIgnored
                    : status == kExchangeRowUpdated || status == kExchangeRowNew)
                return true;
        }
        return false;
    case kApplyTemplateTag:
        // Applying needs both a selected template and a catalog window as the main window.
        return selected && CatalogTemplateTarget::ofWindow(
                               MainWindowTracker::sharedTracker().mainWindow()) != nullptr;
    default:
        // Items with no selection rule, such as add and new, are always enabled.
        return true;
    }
}

QMenu* TemplateManagerWindowController::menuForEvent(QContextMenuEvent*) {
    // Context menus follow the shown tab: the installed action menu for "1" and the exchange menu
    // for "2". Any other tab gets none.
    const QWidget* shown = _tabPanelView->currentWidget();
    if (shown && shown->objectName() == str("1"))
        return _installedActionMenu;
    if (shown && shown->objectName() == str("2"))
        return _exchangeActionMenu;
    return nullptr;
}
