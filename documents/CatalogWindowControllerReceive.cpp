// The catalog window's receiving of photos, its file commands and its errors.

#include "catalog/DroppedPhotos.h"
#include "catalog/URLLocator.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "catalog/VQIPhotoBridge.h"
#include "catalog/VQIPhotoSelector.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogToolbar.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "documents/LayoutPanelView.h"
#include "documents/PhotoViewPanel.h"
#include "documents/SaveBackJob.h"
#include "framework/model/GenericDocument.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "library/TemplateHandle.h"
#include "photoview/PhotoView.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Image.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ProgressSheet.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

QString text(const char* key) {
    return localizedString(qs(key));
}

// Ends the undo group it opened, whichever way the scope is left.
class UndoStep {
public:
    // A null document, or one without an undo manager, opens no group, and the destructor then
    // ends none, so begin and end stay paired. Copying is deleted so that no second object can end
    // the same group.
    explicit UndoStep(CatalogDocument* document)
        : _undo(document ? document->undoManager() : nullptr) {
        if (_undo)
            _undo->beginUndoGrouping();
    }
    ~UndoStep() {
        if (_undo)
            _undo->endUndoGrouping();
    }
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

private:
    // The manager whose group this object opened; null when no group was opened.
    UndoManager* _undo;
};

// The catalog window's commands that reach its controller.
// clang-format off
constexpr const char* kControllerActions[] = {
    "addFiles:",
    "addURL:",
    "addIPhotos:",
    "removeFiles:",
    "renameFiles:",
    "saveBack:",
    "printToDisk:",
    "exportSelection:",
    "printToEmail:",
    "layoutOptions:",
    "editText:",
    "switchViewFromMenu:",
    "toggleCatalogDrawer:",
    "toggleToolbar:",
    "printDocument:",
    "saveDocument:",
    "saveDocumentAs:",
    "runPageLayout:",
    "revertDocumentToSaved:",
    "performClose:",
    "chooseTemplate:",
    "showPhotoInfo:",
    "adjustImage:",
    "toggleCropMode:",
    "rotateImageRight:",
    "rotateImageLeft:",
    "flipImage:",
    "markSelection:",
    "unmarkSelection:",
    "toggleMarkerAction:",
    "locateEntry:",
    "refreshPhoto:",
    "scrollToSelection:",
    "firstSelection:",
    "prevSelection:",
    "nextSelection:",
    "prevSelectionRow:",
    "nextSelectionRow:",
    "lastSelection:",
    "addLayoutPage:",
    "removeLayoutPage:",
    "nextLayoutPage:",
    "previousLayoutPage:",
    "clearPhotoCells:",
    "cycleInteractionMode:",
    "toggleRedEyeMode:",
    "toggleCaptionMode:",
    "bringToFront:",
    "sendToBack:",
    "moveForward:",
    "moveBackward:",
};
// clang-format on

// What stays at hand while a job of the document runs: what only shows the
// window otherwise, and Close, which stops the job as closing the window does.
// Whatever would change the document, or start more work, waits for its end.
constexpr const char* kWhileAJobRuns[] = {
    "performClose:",       "toggleCatalogDrawer:", "toggleToolbar:",
    "switchViewFromMenu:", "showPhotoInfo:",       "scrollToSelection:",
};

} // namespace

// ---------------------------------------------------------------------------
// Life

void CatalogWindowController::setup() {
    // Without a document, nothing is set up: no panels, switch values, observers or print modes.
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    // Must come first: every step below dereferences _viewSwitcher or reads the panels that this
    // creates when missing.
    ensurePanelViews();
    for (CatalogPanel* panel : {_photographView, _layoutPanelView})
        if (panel)
            panel->setDocument(doc);
    // The switch takes the document's panel before it has a delegate; the
    // panel is then shown even when it is the switch's first value.
    _viewSwitcher->setDelegate(nullptr);
    _viewSwitcher->setValue(doc->currentPanel());
    // True skips the early return in showPanelOfSwitch, so the panel is laid out and shown even
    // when the document's panel equals _currentViewTag.
    showPanelOfSwitch(true);
    setErrorMessageWithTitle(QString(), QString());
    setUpCatalogWindow();
    // Cells are added only when the switch has none, so a repeated setup does not duplicate the
    // two labels.
    if (_viewSwitcher->cellCount() == 0) {
        _viewSwitcher->addCell(text("PHOTOGRAPH_LABEL"));
        _viewSwitcher->addCell(text("LAYOUT_LABEL"));
    }
    // The delegate is set back only now, after the value and cells are in place, so those changes
    // do not reach viewSwitchSelectionChanged.
    _viewSwitcher->setDelegate(this);
    // The tool switch is optional; without it the interaction-mode steps are skipped.
    if (_toolModeSwitcher) {
        _toolModeSwitcher->setDelegate(this);
        if (_toolModeSwitcher->cellCount() == 0)
            for (const char* image : {"HandIcon", "ZoomInIcon", "CompassIcon"})
                _toolModeSwitcher->addCell(
                    QString(), TemplateHandle::applicationImageNamed(qs(image)).toQImage());
        // Asking a hidden layout panel for its view would make the document's layout.
        TemplateView* view = _layoutPanelView && _currentViewTag == LayoutPanel
                                 ? _layoutPanelView->templateView()
                                 : nullptr;
        // With no visible layout view, the switch shows mode 0.
        _toolModeSwitcher->setValue(view ? view->interactionMode() : 0);
    }
    // Print modes are copied here once; layoutOptionsChanged keeps them in step with the document
    // afterwards.
    _printArrangementMode = doc->getPrintArrangementMode();
    _printScalingMode = doc->getPrintScaleMode();
    // A script's first enhancement of only some factors takes the others from
    // here: zeros would turn the photos grey.
    _sharpness = float(doc->defaultSharpness());
    _contrast = doc->defaultContrast();
    _saturation = doc->defaultSaturation();
    _brightness = doc->defaultBrightness();
    if (CatalogPanel* panel = activeViewPanel())
        panel->adjustToolbarButtons();
    // observeErrors drops any earlier registration first, so calling setup again does not double
    // the observers.
    observeErrors();
    updateInfoLabels();
}

// Each missing piece is created and each existing one kept, so repeated calls do not replace views
// that are already in place. A CatalogWindow supplies the panel area and switches; any switch it
// lacks is created under _mainView below.
void CatalogWindowController::ensurePanelViews() {
    if (CatalogWindow* own = catalogWindow()) {
        _mainView = own->mainView();
        _viewSwitcher = own->viewSwitcher();
        _toolModeSwitcher = own->toolModeSwitcher();
    } else if (!_mainView) {
        // A window of another kind has no panel area: the views are kept out of sight.
        _mainView = new QWidget(window());
        _mainView->hide();
    }
    if (!_viewSwitcher)
        _viewSwitcher = new VQViewSwitch(_mainView);
    // The PhotoView is parented to _mainView and handed to the panel by reference.
    if (!_photographView)
        _photographView = new PhotoViewPanel(*new PhotoView(_mainView));
    if (!_layoutPanelView)
        _layoutPanelView = new LayoutPanelView(_mainView);
}

// Both panels are replaced as given, without setDocument. A null argument is filled in by the next
// ensurePanelViews.
void CatalogWindowController::setPanels(CatalogPanel* photograph, CatalogPanel* layout) {
    _photographView = photograph;
    _layoutPanelView = layout;
}

// Any tag other than PhotographPanel, including an unknown one, yields the layout panel.
CatalogPanel* CatalogWindowController::activeViewPanel() const {
    return _currentViewTag == PhotographPanel ? _photographView : _layoutPanelView;
}

// The tool switch changes the interaction mode of the layout view, and only while the layout panel
// is current. Any other sender but the view switch is ignored.
void CatalogWindowController::viewSwitchSelectionChanged(VQViewSwitch* sender) {
    if (sender && sender == _toolModeSwitcher) {
        TemplateView* view = _layoutPanelView && _currentViewTag == LayoutPanel
                                 ? _layoutPanelView->templateView()
                                 : nullptr;
        if (view)
            view->setInteractionMode(sender->value());
        return;
    }
    if (sender == _viewSwitcher)
        showPanelOfSwitch(false);
}

// fromController forces the refresh even when the switch already shows the current tag. Example:
// switching from photograph to layout stores the photograph tag in _lastViewTag, hides every view,
// shows the layout view and records layout as the document's current panel.
void CatalogWindowController::showPanelOfSwitch(bool fromController) {
    const int value = _viewSwitcher->value();
    if (value == _currentViewTag && !fromController)
        return;
    _lastViewTag = _currentViewTag;
    _currentViewTag = value;
    _dragHilightState = false;
    // _currentViewTag is already updated, so this reaches the panel now being shown.
    if (CatalogPanel* panel = activeViewPanel())
        panel->setDragHilight(false);
    // Every direct child except the switch is hidden, both panel views included, so at most the
    // view shown below stays visible.
    for (QWidget* child : _mainView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != _viewSwitcher)
            child->hide();
    // An unknown tag leaves everything hidden and the document's panel unchanged.
    if (value != PhotographPanel && value != LayoutPanel)
        return;
    if (value == PhotographPanel)
        setErrorMessageWithTitle(QString(), QString());
    // Every switch to a known panel ends any edit mode.
    setEditMode(0);
    CatalogPanel* panel = activeViewPanel();
    if (panel) {
        QWidget* view = panel->panelView();
        view->setParent(_mainView);
        // The view fills the panel area, inset by one pixel on each side.
        view->setGeometry(_mainView->rect().adjusted(1, 1, -1, -1));
        view->show();
        panel->calculateLayout();
    }
    if (CatalogDocument* doc = catalogDocument()) {
        // The document records the other of the two panels as the last one, whatever was shown
        // before.
        doc->setCurrentPanel(value);
        doc->setLastPanel(value == PhotographPanel ? LayoutPanel : PhotographPanel);
    }
    if (panel)
        panel->setupToolbar();
    // The tool switch is visible only in the layout panel.
    if (_toolModeSwitcher)
        _toolModeSwitcher->setSwitchVisible(value == LayoutPanel);
    updateInfoLabels();
}

// Both registrations are removed: the one owned by &_errorObserved that observeErrors made, and
// any owned by the controller itself.
void CatalogWindowController::shutdown() {
    // Stopped, not deleted: they are the controller's children and go with it.
    // Shutdown may run while the application object goes, when nothing may be
    // posted to the event loop.
    for (QTimer* timer : {_openTimer.data(), _deferedOpenTimer.data()})
        if (timer)
            timer->stop();
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(&_errorObserved));
    NotificationCenter::defaultCenter().removeObserver(this);
    _errorObserved = false;
}

QString
CatalogWindowController::windowTitleForDocumentDisplayName(const QString& displayName) const {
    // The localized suffix is appended directly, with no separator.
    return displayName + text("CATALOG_DOC");
}

// ---------------------------------------------------------------------------
// Receiving

void CatalogWindowController::receivePath(const QString& path) {
    // The add forms one undo group and appends at the end (position -1).
    UndoStep step(catalogDocument());
    receivePathAtPosition(path, -1);
}

// Returns the number of entries added. A position of -1 stays -1 for every file of a folder; any
// other position advances only past files that were added. Example: position 3 and a folder whose
// three files are all taken places them at 3, 4 and 5, in the order expandFolders returns.
int CatalogWindowController::receivePathAtPosition(const QString& path, int position) {
    VQFileCatalog* entries = catalog();
    // One look, links not followed, tells whether it is there and whether it
    // is a folder, and the add takes it on; a link is followed to tell.
    struct stat status {};
    // encodeName gives the path in the local 8-bit encoding that lstat and stat expect.
    const QByteArray native = QFile::encodeName(path);
    // A missing path, or no catalog, adds nothing.
    if (!entries || ::lstat(native.constData(), &status) != 0)
        return 0;
    const bool link = S_ISLNK(status.st_mode);
    // After stat, status describes the link's target, so a link to a folder is expanded like a
    // folder. A link whose target is missing adds nothing.
    if (link && ::stat(native.constData(), &status) != 0)
        return 0;
    // A file the catalog takes, by its name or else by its contents, and of a
    // folder's those it takes; a photo of such a type that cannot be read is
    // refused by the add, which names it.
    if (!S_ISDIR(status.st_mode)) {
        if (!DroppedPhotos::catalogTakesFile(*entries, path))
            return 0;
        // A link's file is added by its path alone; a plain file's add also receives the status
        // already read.
        return (link ? entries->addFileEntryAtPosition(path, position)
                     : entries->addLookedAtFileEntry(path, position, status))
                   ? 1
                   : 0;
    }
    int added = 0;
    for (const QString& file : DroppedPhotos::expandFolders({path}, *entries)) {
        // Files of the folder that fail the catalog's criteria, or that the add refuses, are
        // skipped and take no position.
        if (!entries->matchesCriteria(file) || !entries->addFileEntryAtPosition(file, position))
            continue;
        ++added;
        if (position >= 0)
            ++position;
    }
    return added;
}

// Searches every top-level window for a catalog controller whose document's catalog description
// equals the item's catalog key. Returns the first match, or nullptr when no open catalog matches.
VQFileCatalog* CatalogWindowController::getSourceCatalog(const QVariantMap& item) {
    const QString key = item.value(qs(kVQSelectionCatalogKey)).toString();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* controller =
            qobject_cast<CatalogWindowController*>(WindowController::forWindow(widget));
        CatalogDocument* doc = controller ? controller->catalogDocument() : nullptr;
        if (doc && doc->fileCatalog().description() == key)
            return &doc->fileCatalog();
    }
    return nullptr;
}

void CatalogWindowController::receiveObject(const QVariantMap& record) {
    receiveObjectAtPosition(record, -1);
}

// The position travels inside the entry under the position key rather than as an argument to the
// add; receiveObject passes -1.
void CatalogWindowController::receiveObjectAtPosition(const QVariantMap& record, int position) {
    VQFileCatalog* entries = catalog();
    if (!entries)
        return;
    VQFileCatalogEntryRef entry = entries->entryFromPastedRecord(record);
    entry->insert(entryKey<kEntryPositionKey>(), position);
    entries->addObjectEntry(entry);
}

// With no catalog, the image is dropped.
void CatalogWindowController::receiveImageAtPosition(const Image& image, int position) {
    if (VQFileCatalog* entries = catalog())
        entries->addImageEntryAtPosition(image, position);
}

// ---------------------------------------------------------------------------
// Adding by command

void CatalogWindowController::addFiles() {
    // The QPointer lets the panel end after the controller is gone without calling into a deleted
    // object.
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.title = text("ADD_PHOTOS_TITLE");
    request.multipleSelection = true;
    // Every file is listed: a photo is told by its contents, which a panel
    // that filters by name never sees (a JPEG without an extension). The
    // catalog takes the chosen files as it takes them from any other door.
    ModalAlert::beginPanelSheet(window(), request,
                                [self = QPointer(this)](const QStringList& paths) {
                                    if (self)
                                        self->addFilesPanelDidEnd(paths);
                                });
}

// An empty list (a cancelled panel) changes nothing. Otherwise the list replaces any list still
// waiting, and a fresh single-shot timer of kDeferedOpenMs replaces the old one. The adding then
// runs from a timer event, not inside the panel's callback.
void CatalogWindowController::addFilesPanelDidEnd(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    _deferedFiles = paths;
    if (_deferedOpenTimer)
        _deferedOpenTimer->deleteLater();
    _deferedOpenTimer = new QTimer(this);
    _deferedOpenTimer->setSingleShot(true);
    _deferedOpenTimer->setInterval(kDeferedOpenMs);
    connect(_deferedOpenTimer, &QTimer::timeout, this, &CatalogWindowController::deferedFileOpen);
    _deferedOpenTimer->start();
}

// All paths are added inside one undo group under a wait scope. The edit mode is reset and
// auto-selection turned on first.
void CatalogWindowController::deferedFileOpen() {
    if (!_deferedFiles.isEmpty() && catalog()) {
        setEditMode(0);
        if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
            grid->setAutoSelection(true);
        const WaitMonitorScope wait;
        UndoStep step(catalogDocument());
        for (const QString& path : std::as_const(_deferedFiles))
            receivePathAtPosition(path, -1);
    }
    // The list is cleared and the timer disposed of even when nothing was added, as when the
    // catalog is gone.
    _deferedFiles.clear();
    if (_deferedOpenTimer) {
        _deferedOpenTimer->stop();
        _deferedOpenTimer->deleteLater();
    }
}

// A library that is neither connected nor being read gets a beep and a critical alert. A window
// that already shows a sheet gets nothing.
void CatalogWindowController::addIPhotos() {
    // A library being read shows in the sheet once it has been read.
    VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
    if (!library->status() && !library->isReading()) {
        ModalAlert::beep();
        ModalAlert::Request request(text("IPHOTO_NO_CONNECT_TITLE"), text("IPHOTO_NO_CONNECT_MSG"));
        request.defaultButton = text("OK");
        request.style = ModalAlert::Style::Critical;
        ModalAlert::run(request);
        return;
    }
    if (ModalAlert::hasAttachedSheet(window()))
        return;
    auto* selector = new VQIPhotoSelector;
    // Parented to the controller, so a selector whose sheet never ends is destroyed with it.
    selector->setParent(this);
    selector->beginSheetForWindow(
        window(), [self = QPointer(this), selector = QPointer(selector)](int returnCode) {
            if (!selector)
                return;
            // The paths are taken before the selector goes.
            const QStringList paths = selector->selectedPaths();
            selector->deleteLater();
            if (self)
                self->addIPhotosPanelDidEnd(returnCode, paths);
        });
}

// A nonzero return code sends the paths down the same deferred path as the Open panel; an empty
// list adds nothing.
void CatalogWindowController::addIPhotosPanelDidEnd(int returnCode, const QStringList& paths) {
    if (returnCode != 0)
        addFilesPanelDidEnd(paths);
}

void CatalogWindowController::removeSelectedFiles() {
    // The edit modes' palettes belong to the photograph panel, which closes them
    // when the mode ends.
    if (_curEditMode != 0)
        setEditMode(0);
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->removeSelectedFiles();
}

void CatalogWindowController::renameFiles() {
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->renameSelection();
}

// Only the active panel hears of the mode; the other keeps whatever mode it had.
void CatalogWindowController::setEditMode(int mode) {
    _curEditMode = mode;
    if (CatalogPanel* panel = activeViewPanel()) {
        panel->setEditMode(mode);
        panel->adjustToolbarButtons();
    }
}

// ---------------------------------------------------------------------------
// Save back

void CatalogWindowController::saveBack() {
    // With no modified files, an error is posted and no sheet shown. Otherwise a confirmation
    // sheet opens, with Cancel as its default button.
    VQFileCatalog* entries = catalog();
    if (!entries)
        return;
    if (entries->getModifiedFileIndices().isEmpty()) {
        postError(kNothingToSaveBackError);
        return;
    }
    ModalAlert::Request request(text("SAVE_BACK_CHECK"), text("SAVE_BACK_WARN"));
    request.defaultButton = text("CANCEL");
    request.alternateButton = text("OK");
    ModalAlert::beginSheet(window(), request, [self = QPointer(this)](int code) {
        if (self)
            self->saveBackSheetDidEnd(code);
    });
}

// Only the alternate (OK) button goes on. A job started while the sheet was open also stops it, as
// does a catalog or document that is gone.
void CatalogWindowController::saveBackSheetDidEnd(int returnCode) {
    VQFileCatalog* entries = catalog();
    CatalogDocument* doc = catalogDocument();
    if (returnCode != ModalAlert::AlternateReturn || !entries || !doc || doc->runningJob())
        return;
    // Indices are read again now, so changes made while the sheet was open are included.
    const QList<int> indices = entries->getModifiedFileIndices();
    auto* job = new SaveBackJob(*entries, indices, window());
    // The connection has the controller as its context, so Qt removes it if the controller is
    // destroyed before the job finishes.
    connect(job, &Job::finished, this, [this, job] {
        VQFileCatalog* entries = catalog();
        if (!entries)
            return;
        // Saved entries are found again by serial number, not by the indices the job was given,
        // and each is reset.
        for (int serial : job->savedSerialNumbers())
            entries->resetEntryAtIndex(entries->indexOfEntryWithSerialNumber(serial));
        // The grid is repainted only when something was saved and testAllEntriesForChanges returns
        // true.
        if (!job->savedSerialNumbers().isEmpty() && entries->testAllEntriesForChanges())
            if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
                grid->update();
        if (CatalogPanel* panel = activeViewPanel())
            panel->adjustToolbarButtons();
    });
    // A progress display is shown only for more than one file.
    if (indices.size() > 1)
        showProgressOf(*job, int(indices.size()));
    doc->startJob(job);
}

// ---------------------------------------------------------------------------
// Errors

void CatalogWindowController::postError(int code, const QStringList& names) {
    // The notification is queued with PostASAP rather than sent at once. It carries the document,
    // and errorEncountered lets only that document's window report it. Names are included only
    // when given.
    QVariantMap info;
    info.insert(qs(kErrCodeKey), code);
    if (!names.isEmpty())
        info.insert(qs(kErrNamesKey), names);
    info.insert(qs(kErrDocumentKey), QVariant::fromValue(static_cast<QObject*>(document())));
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kUTErrorNofity), static_cast<const QObject*>(this), info),
        NotificationQueue::PostASAP);
}

// &_errorObserved serves as the owner token, distinct from the controller itself, so this group
// can be removed on its own. Removing it first keeps repeated calls from registering twice. A null
// object means notifications from any sender are received.
void CatalogWindowController::observeErrors() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* owner = &_errorObserved;
    center.removeObserver(owner);
    center.addObserver(owner, qs(kUTErrorNofity), nullptr,
                       [this](const Notification& n) { errorEncountered(n); });
    for (const char* name : {kArrangementModeChangedNotify, kScaleModeChangedNotify})
        center.addObserver(owner, qs(name), nullptr,
                           [this](const Notification& n) { layoutOptionsChanged(n); });
    _errorObserved = true;
}

// Only changes made by this controller's own document are taken; those of other documents are
// ignored.
void CatalogWindowController::layoutOptionsChanged(const Notification& notification) {
    CatalogDocument* doc = catalogDocument();
    if (!doc || notification.object() != static_cast<const void*>(doc))
        return;
    setPrintArrangementMode(doc->getPrintArrangementMode());
    setPrintScalingMode(doc->getPrintScaleMode());
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->update();
}

// Every controller receives every error. One without a document, or naming another document, is
// dropped; the rest go to _errorSheets with their code and any names.
void CatalogWindowController::errorEncountered(const Notification& notification) {
    const QVariantMap info = notification.userInfo();
    const QObject* named = info.value(qs(kErrDocumentKey)).value<QObject*>();
    if (!named || named != document())
        return;
    _errorSheets.report(window(), info.value(qs(kErrCodeKey)).toInt(),
                        info.value(qs(kErrNamesKey)).toStringList());
}

// ---------------------------------------------------------------------------
// Commands

bool CatalogWindowController::respondsToAction(const QString& action) const {
    // A linear search; true only for actions listed in kControllerActions.
    return std::any_of(std::begin(kControllerActions), std::end(kControllerActions),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

// While a job runs, an item is enabled only in the main window, with no sheet attached, and when
// its action is in kWhileAJobRuns. Otherwise the item's tag decides.
bool CatalogWindowController::validateMenuItem(QAction& item) {
    // The toolbars' print item reaches the controller along the chain.
    if (Toolbar::itemIdentifier(&item) == QLatin1String(kToolbarPrintItemIdentifier))
        return validateToolbarItem(item);
    CatalogDocument* doc = catalogDocument();
    if (doc && doc->runningJob())
        return MainWindowTracker::sharedTracker().isMainWindow(window()) &&
               !ModalAlert::hasAttachedSheet(window()) &&
               leavesTheDocumentAlone(Commands::itemAction(&item));
    return validateItemTag(Commands::itemTag(&item));
}

bool CatalogWindowController::leavesTheDocumentAlone(const QString& action) {
    return std::any_of(std::begin(kWhileAJobRuns), std::end(kWhileAJobRuns),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

// Outside the main window, with a sheet attached, during a job or without a catalog, every tag is
// disabled. A tag not listed below is enabled.
bool CatalogWindowController::validateItemTag(int tag) {
    // A job of the document reads it as it was when it started: nothing
    // changes it, or starts another, until it ends.
    CatalogDocument* doc = catalogDocument();
    if (!MainWindowTracker::sharedTracker().isMainWindow(window()) ||
        ModalAlert::hasAttachedSheet(window()) || (doc && doc->runningJob()))
        return false;
    VQFileCatalog* entries = catalog();
    if (!entries)
        return false;
    // Counts the catalog keeps: a rule costs the same whatever the number of photos.
    const bool selected = entries->selectedCount() > 0;
    const VQFileCatalog::SelectionKinds kinds = entries->selectionKinds();
    const bool layout = _currentViewTag == LayoutPanel;
    const bool notEmpty = entries->fileCount() > 0;
    switch (tag) {
    case 208:
        return kinds.enabled;
    case 209:
        return host().preferencesBOOLFor(PrefEnableSaveBack) && entries->hasModifiedEntries();
    case 211:
    case 402:
    case 403:
    case 404:
    case 405:
        return notEmpty;
    case 212:
        return kinds.disabled;
    case 213:
    case 214:
        // These tags also need master print areas in the document's template mapper.
        return notEmpty && !catalogDocument()->templateMapper()->masterPrintAreaRects().isEmpty();
    case 406:
    case 407:
        // Disabled in book arrangement mode, and without a selection.
        return _printArrangementMode != LayoutModeBook && selected;
    case 408:
        return kinds.url;
    case 502:
    case 503:
    case 504:
    case 510:
        return selected;
    case 705:
    case 706:
    case 707:
        return selected && !layout;
    case 1401:
    case 1402:
    case 1403:
    case 1404: {
        // Enabled only in caption edit mode, with a photograph panel that has selected captions.
        const PhotoView* photo = photographPanel();
        return _curEditMode == PhotoEditModeCaption && photo &&
               !photo->selectedCaptions().isEmpty();
    }
    case 509:
        return kinds.file;
    case 521: {
        // The same availability test addIPhotos uses before it refuses.
        VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
        return library->status() || library->isReading();
    }
    case 602:
    case 609:
        return layout;
    case 603:
        return layout && !catalogDocument()->templateMapper()->masterEditFields().isEmpty();
    case 604:
    case 605:
    case 606:
    case 607:
    case 608:
        // The page tags are checked further only while the layout panel is current.
        return layout && validatePageItemTag(tag);
    default:
        return true;
    }
}

// Decided from the identifier's suffix and a snapshot of the controller's state.
bool CatalogWindowController::validateToolbarItem(QAction& item) {
    return CatalogToolbar::isItemEnabled(CatalogToolbar::itemSuffix(Toolbar::itemIdentifier(&item)),
                                         CatalogToolbar::stateOf(*this));
}

// Checks run in order: the controller's own commands, then the selection tables, captions, the
// edit-mode toggles and finally the document. switchViewFromMenu: with no sender falls through to
// performDocumentAction, which ignores it, as it does any action no branch knows.
void CatalogWindowController::performAction(const QString& action, QAction* sender) {
    if (action == QLatin1String("addFiles:"))
        addFiles();
    else if (action == QLatin1String("addURL:"))
        addURL();
    else if (action == QLatin1String("addIPhotos:"))
        addIPhotos();
    else if (action == QLatin1String("removeFiles:"))
        removeFiles(sender);
    else if (action == QLatin1String("renameFiles:"))
        renameFiles();
    else if (action == QLatin1String("saveBack:"))
        saveBack();
    else if (action == QLatin1String("printToDisk:"))
        printToDisk();
    else if (action == QLatin1String("exportSelection:"))
        exportSelection(sender);
    else if (action == QLatin1String("printToEmail:"))
        printToEmail();
    else if (action == QLatin1String("layoutOptions:"))
        layoutOptions();
    else if (action == QLatin1String("editText:"))
        editText();
    else if (action == QLatin1String("printDocument:"))
        printDocument();
    else if (action == QLatin1String("chooseTemplate:"))
        chooseTemplate();
    else if (action == QLatin1String("showPhotoInfo:"))
        showPhotoInfo();
    else if (action == QLatin1String("adjustImage:"))
        adjustImage();
    else if (action == QLatin1String("switchViewFromMenu:") && sender)
        switchView(Commands::itemTag(sender));
    else if (action == QLatin1String("toggleCatalogDrawer:"))
        toggleCatalogDrawer();
    else if (action == QLatin1String("toggleToolbar:"))
        toggleToolbar();
    else if (performSelectionAction(action, sender))
        return;
    else if (action == QLatin1String("bringToFront:") || action == QLatin1String("sendToBack:") ||
             action == QLatin1String("moveForward:") || action == QLatin1String("moveBackward:"))
        arrangeCaptions(action);
    else if (action == QLatin1String("toggleCropMode:") ||
             action == QLatin1String("toggleRedEyeMode:") ||
             action == QLatin1String("toggleCaptionMode:"))
        // The photograph panel runs its edit modes.
        Commands::sendActionToObject(_photographView ? _photographView->panelView() : nullptr,
                                     action, sender);
    else if (CatalogDocument* doc = catalogDocument())
        performDocumentAction(*doc, action);
}

// Example: with 3 pages and current page 2, tag 606 is false (2 is not below 2) and 607 is true.
// Tags 604, 605 and 608 also require book arrangement mode.
bool CatalogWindowController::validatePageItemTag(int tag) {
    const TemplateMapperRef mapper = catalogDocument()->templateMapper();
    const int32_t pages = mapper->pageCount();
    const int32_t page = mapper->currentPageNum();
    const bool book = _printArrangementMode == LayoutModeBook;
    switch (tag) {
    case 604:
        return book && pages >= 1;
    case 605:
        return book && pages > 1;
    case 606:
        return page < pages - 1;
    case 607:
        return page > 0;
    case 608:
        return book && _layoutPanelView && _layoutPanelView->areSelectedCellsVisible();
    default:
        return false;
    }
}

// The static tables are built once, on the first call. Commands that take the sender are looked up
// first; true tells performAction the action was handled.
bool CatalogWindowController::performSelectionAction(const QString& action, QAction* sender) {
    using Command = void (CatalogWindowController::*)();
    static const QHash<QString, Command> kCommands = {
        {qs("toggleMarkerAction:"), &CatalogWindowController::toggleMarker},
        {qs("locateEntry:"), &CatalogWindowController::locateEntry},
        {qs("refreshPhoto:"), &CatalogWindowController::refreshPhoto},
        {qs("scrollToSelection:"), &CatalogWindowController::scrollToSelection},
        {qs("addLayoutPage:"), &CatalogWindowController::addLayoutPage},
        {qs("removeLayoutPage:"), &CatalogWindowController::removeLayoutPage},
        {qs("nextLayoutPage:"), &CatalogWindowController::nextLayoutPage},
        {qs("previousLayoutPage:"), &CatalogWindowController::previousLayoutPage},
        {qs("clearPhotoCells:"), &CatalogWindowController::clearPhotoCells},
        {qs("cycleInteractionMode:"), &CatalogWindowController::cycleInteractionMode},
    };
    using SenderCommand = void (CatalogWindowController::*)(QAction*);
    static const QHash<QString, SenderCommand> kSenderCommands = {
        {qs("rotateImageRight:"), &CatalogWindowController::rotateImageRight},
        {qs("rotateImageLeft:"), &CatalogWindowController::rotateImageLeft},
        {qs("flipImage:"), &CatalogWindowController::flipImage},
        {qs("markSelection:"), &CatalogWindowController::markSelection},
        {qs("unmarkSelection:"), &CatalogWindowController::unmarkSelection},
        {qs("firstSelection:"), &CatalogWindowController::firstSelection},
        {qs("prevSelection:"), &CatalogWindowController::prevSelection},
        {qs("nextSelection:"), &CatalogWindowController::nextSelection},
        {qs("prevSelectionRow:"), &CatalogWindowController::prevSelectionRow},
        {qs("nextSelectionRow:"), &CatalogWindowController::nextSelectionRow},
        {qs("lastSelection:"), &CatalogWindowController::lastSelection},
    };
    if (const auto it = kSenderCommands.constFind(action); it != kSenderCommands.cend()) {
        (this->*it.value())(sender);
        return true;
    }
    if (const auto it = kCommands.constFind(action); it != kCommands.cend()) {
        (this->*it.value())();
        return true;
    }
    return false;
}

// Null when there is no photograph panel or its view is not a PhotoView.
PhotoView* CatalogWindowController::photographPanel() const {
    return _photographView ? qobject_cast<PhotoView*>(_photographView->panelView()) : nullptr;
}

void CatalogWindowController::arrangeCaptions(const QString& action) {
    PhotoView* photo = photographPanel();
    // The stacking order of captions, only while they are edited.
    if (_curEditMode != PhotoEditModeCaption || !photo)
        return;
    // Any other action moves backward; performAction calls this only with the four stacking
    // actions.
    if (action == QLatin1String("bringToFront:"))
        photo->bringSelectedCaptionsToFront();
    else if (action == QLatin1String("sendToBack:"))
        photo->sendSelectedCaptionsToBack();
    else if (action == QLatin1String("moveForward:"))
        photo->moveSelectedCaptionsForward();
    else
        photo->moveSelectedCaptionsBackward();
}

// Actions not listed here do nothing.
void CatalogWindowController::performDocumentAction(CatalogDocument& doc, const QString& action) {
    if (action == QLatin1String("saveDocument:"))
        doc.saveDocument();
    else if (action == QLatin1String("saveDocumentAs:"))
        doc.saveDocumentAs();
    else if (action == QLatin1String("runPageLayout:"))
        doc.runPageLayout();
    else if (action == QLatin1String("revertDocumentToSaved:"))
        // A revert gives the document a new layout: the panels follow it.
        doc.revertDocumentToSaved([self = QPointer(this)](bool reverted, const QString&) {
            // The panels are given the document again only after a revert that happened, while the
            // controller and its document still exist.
            if (!reverted || !self || !self->catalogDocument())
                return;
            for (CatalogPanel* panel : {self->_photographView, self->_layoutPanelView})
                if (panel)
                    panel->setDocument(self->catalogDocument());
        });
    else if (action == QLatin1String("performClose:"))
        window()->close();
}
