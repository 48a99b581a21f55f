// The catalog window's life: its size and place, its timers, the drawer, the
// status line and the keys.

#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "library/TemplateHandle.h"
#include "photoview/PhotoView.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowContentSize.h"
#include "platform/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <optional>
#include <utility>

namespace {

// Sizes, places and opens the catalog window, and keeps its drawer, toolbar, status line and keys
// in step with the catalog, the layout mapper and the window's state. Sizing and placement come
// first: sizeWindowToSettings stores a drawer width, and restoreWindowFrame stores a full window
// size. Each is used once, by the next openCatalogDrawer, and windowHasOpened drops the stored
// size. observeCatalog hooks notifications to fileCatalogSelectionChanged, updateInfoLabels and
// deferred toolbar refreshes. A status control counts as hidden by being moved kHiddenOffset to
// the left, and the controls after it shift by its width. keyDown turns keys into grid moves or
// hands them to the photo view, depending on _curEditMode.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized text for a Latin-1 key.
QString text(const char* key) {
    return localizedString(qs(key));
}

// Name of the notification queued whenever the status controls move; observeCatalog matches it
// against this controller and repaints the status line.
constexpr char kInvalidateStatusBarNotify[] = "invalidateStatusBarNotify";
// A status control that is not shown stands this far left of its place.
constexpr int kHiddenOffset = 1000;

// A control is shown when its x is not negative, and a null control counts as hidden; e.g. x 12 is
// shown, and after a shift of -1000 it stands at -988 and is hidden.
bool isShown(const QWidget* control) {
    return control && control->x() >= 0;
}

// Moves only sideways; the vertical position is kept.
void shift(QWidget* control, int dx) {
    control->move(control->x() + dx, control->y());
}

} // namespace

// Null when there is no window or when it is not a CatalogWindow; callers here test for that
// before use.
CatalogWindow* CatalogWindowController::catalogWindow() const {
    return qobject_cast<CatalogWindow*>(window());
}

// ---------------------------------------------------------------------------
// Size, place and timers

void CatalogWindowController::sizeWindowToSettings() {
    // Without a catalog window or host services the window keeps its size and the stored drawer
    // width is left unchanged.
    CatalogWindow* own = catalogWindow();
    HostServices* services = HostServices::current();
    if (!own || !services)
        return;
    // The settings are the content's size, as the catalog pane takes it from
    // a window: the menu bar, toolbar and drawer come on top.
    const QSize current = WindowContentSize::contentSize(*own);
    // Stored width and height are read separately.
    QSize size(services->preferencesIntFor(PrefDocumentWindowWidth),
               services->preferencesIntFor(PrefDocumentWindowHeight));
    // A missing or non-positive preference keeps the current side; e.g. stored 0 x 700 on a window
    // with 800 x 600 content gives 800 x 700.
    if (size.width() <= 0)
        size.setWidth(current.width());
    if (size.height() <= 0)
        size.setHeight(current.height());
    // Qt keeps the top edge where it is when the height is cut.
    if (const QScreen* screen = own->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    // Each side is now at most the screen's available size, clamped on its own; e.g. 2000 x 900 on
    // an available 1440 x 870 becomes 1440 x 870.
    own->setContentSize(size);
    // Kept only for the first openCatalogDrawer, which applies it and then sets it to zero; a zero
    // or negative value leaves the dock's own width.
    _drawerWidth = services->preferencesIntFor(PrefDocumentDrawerWidth);
}

void CatalogWindowController::cascadeFromFrontCatalogWindow() {
    // Only catalog documents count, and only a visible window other than this one.
    for (Document* open : DocumentController::sharedDocumentController().documents()) {
        if (!qobject_cast<CatalogDocument*>(open))
            continue;
        for (WindowController* other : open->windowControllers()) {
            const QWidget* shown = other->window();
            if (other == this || !shown || !shown->isVisible())
                continue;
            // The first such window found places this one by its frame's top left plus
            // kCascadeOffset, fitted onto a screen; with none found the window stays where it is.
            WindowPlacement::moveFrameToFitting(
                *window(), WindowPlacement::frameGeometry(*shown).topLeft() + kCascadeOffset);
            return;
        }
    }
}

void CatalogWindowController::restoreWindowFrame(const QRect& frame) {
    if (QWidget* own = window()) {
        // The size after placement is kept so the first drawer opening brings back this whole
        // frame instead of adding the drawer's width to the content.
        WindowPlacement::setGeometryOnScreen(*own, frame);
        _restoredSize = own->size();
    }
}

void CatalogWindowController::windowWillFirstShow() {
    // Only when placement is not left to the program is the drawer opened before the window first
    // appears; otherwise windowHasOpened opens it.
    if (!WindowPlacement::programPlacesWindows())
        openDrawerWhenWanted();
}

void CatalogWindowController::openDrawerWhenWanted() {
    HostServices* services = HostServices::current();
    if (services && services->preferencesBOOLFor(PrefDocumentDrawerOpen))
        openCatalogDrawer();
}

void CatalogWindowController::windowHasOpened() {
    // Opening again is harmless: openCatalogDrawer returns when the drawer is already shown.
    openDrawerWhenWanted();
    // From now on opening the drawer widens the window and keeps the content's size.
    _restoredSize.reset();
    // The open timer is stopped and handed to the event loop for deletion, so openTimerPending
    // reports false from here on.
    if (_openTimer) {
        _openTimer->stop();
        _openTimer->deleteLater();
    }
    Q_EMIT windowOpened();
}

bool CatalogWindowController::openTimerPending() const {
    // True only while the timer exists and is running.
    return _openTimer && _openTimer->isActive();
}

// ---------------------------------------------------------------------------
// Drawer and toolbar

QDockWidget* CatalogWindowController::getCatalogDrawer() const {
    CatalogWindow* own = catalogWindow();
    // Null when there is no catalog window.
    return own ? own->catalogDrawer() : nullptr;
}

// The drawer lies beside the content, as a drawer slides out of a window's
// side: the window grows and shrinks with it and the content keeps its size.
void CatalogWindowController::openCatalogDrawer() {
    QDockWidget* drawer = getCatalogDrawer();
    // Returns when there is no drawer or it is already shown, so repeated calls never resize the
    // window twice.
    if (!drawer || !drawer->isHidden())
        return;
    CatalogWindow* own = catalogWindow();
    // Measured before the dock appears, since showing it takes its width out of the content.
    const QSize content = WindowContentSize::contentSize(*own);
    drawer->show();
    // The stored width is the drawer's first width; later the user's.
    if (_drawerWidth > 0) {
        // The width goes only to the first opening; after that the dock keeps whatever width the
        // user gave it.
        own->resizeDocks({drawer}, {_drawerWidth}, Qt::Horizontal);
        _drawerWidth = 0;
    }
    // A restored frame wins and is consumed by the exchange; otherwise the content is set back to
    // its earlier size, so the window grows by the drawer's width.
    if (_restoredSize)
        own->resize(*std::exchange(_restoredSize, std::nullopt));
    else
        WindowContentSize::setContentSize(*own, content);
}

void CatalogWindowController::closeCatalogDrawer() {
    QDockWidget* drawer = getCatalogDrawer();
    // Returns when there is no drawer or it is already hidden.
    if (!drawer || drawer->isHidden())
        return;
    CatalogWindow* own = catalogWindow();
    // Measured before hiding so the window shrinks by the drawer's width and the content keeps its
    // size.
    const QSize content = WindowContentSize::contentSize(*own);
    drawer->hide();
    WindowContentSize::setContentSize(*own, content);
}

void CatalogWindowController::toggleCatalogDrawer() {
    QDockWidget* drawer = getCatalogDrawer();
    if (!drawer)
        return;
    // Chooses by the dock's hidden state, so a missing drawer does nothing.
    if (drawer->isHidden())
        openCatalogDrawer();
    else
        closeCatalogDrawer();
}

void CatalogWindowController::toggleToolbar() {
    CatalogWindow* own = catalogWindow();
    // Shows a hidden toolbar and hides a shown one.
    if (Toolbar* bar = own ? own->toolbar() : nullptr)
        bar->setVisible(bar->isHidden());
}

// ---------------------------------------------------------------------------
// Status line

void CatalogWindowController::observeCatalog() {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Notifications are matched against this document's catalog object, so other documents'
    // catalogs do not trigger this window.
    const void* source = &doc->fileCatalog();
    const auto changed = [this](const Notification&) { fileCatalogSelectionChanged(); };
    // Selection, order, property, removal and addition changes all lead to the same refresh of
    // edit mode, toolbar and labels.
    for (const char* name : {kVQFileCatalogSelectionChangedNotify, kVQFileCatalogEntriesMovedNofity,
                             kVQFileCatalogPropertyChangedNotify, kVQFileCatalogFileRemovedNofity,
                             kVQFileCatalogFileAddedNofity})
        center.addObserver(this, qs(name), source, changed);
    // Print, Print to Disk and Print to E-mail depend on the marked photos and
    // the master's print areas; nothing else would refresh them when those
    // change without a change of selection or window. The mapper tells of a
    // new master before it has laid out its pages, so the items are adjusted
    // once the change is done.
    const auto adjustToolbar = [this] {
        // Deferred to a later pass of the event loop, after the change has been fully handled.
        QTimer::singleShot(0, this, [this] {
            if (CatalogPanel* panel = activeViewPanel())
                panel->adjustToolbarButtons();
        });
    };
    center.addObserver(this, qs(kVQFileCatalogMarkerChangedNotify), source,
                       [adjustToolbar](const Notification&) { adjustToolbar(); });
    // A sheet disables the items while it is up, and so does a job of the document.
    center.addObserver(this, qs(ModalAlert::kWindowDidEndSheetNotification),
                       static_cast<const QObject*>(window()),
                       [adjustToolbar](const Notification&) { adjustToolbar(); });
    // The document's job starting or ending changes which items are allowed.
    connect(doc, &Document::runningJobChanged, this, adjustToolbar);
    // Registered for any sender; the handler keeps only notifications from this document's mapper,
    // and only when one exists, so none is created here.
    for (const char* name : {kTemplateMapperPageChangedNotify, kTemplateMapperMasterChangedNotify})
        center.addObserver(this, qs(name), nullptr, [this, adjustToolbar](const Notification& n) {
            CatalogDocument* own = catalogDocument();
            if (!own || !own->existingTemplateMapper() ||
                n.object() != static_cast<const void*>(own->existingTemplateMapper().get()))
                return;
            updateInfoLabels();
            adjustToolbar();
        });
    // Matched against this window, so other windows becoming main are ignored.
    center.addObserver(this, qs(kWindowDidBecomeMainNotification),
                       static_cast<const QObject*>(window()), [this](const Notification&) {
                           // After the event that made the window main has been handled.
                           QTimer::singleShot(0, this, [this] {
                               if (CatalogPanel* panel = activeViewPanel())
                                   panel->adjustToolbarButtons();
                           });
                       });
    // Matched against this window; modes 1 and 2 are left and the grid mode 0 is set, while 0 and
    // 3 are kept.
    center.addObserver(this, qs(kWindowDidResignKeyNotification),
                       static_cast<const QObject*>(window()), [this](const Notification&) {
                           // Crop and red-eye need the window's keys; caption editing outlives
                           // a visit to its palette.
                           if (_curEditMode != 0 && _curEditMode != 3)
                               setEditMode(0);
                       });
    // The check is deferred until the activation itself has been handled.
    center.addObserver(this, qs(kWindowDidBecomeKeyNotification),
                       static_cast<const QObject*>(window()), [this](const Notification&) {
                           // Files may have moved or changed while another program was in front.
                           QTimer::singleShot(0, this, [this] { windowDidBecomeKey(); });
                       });
    // Receives the queued notification from the status setters below and repaints the status line
    // once.
    center.addObserver(this, qs(kInvalidateStatusBarNotify), static_cast<const QObject*>(this),
                       [this](const Notification&) {
                           if (CatalogWindow* shown = catalogWindow())
                               shown->statusLine()->update();
                       });
}

void CatalogWindowController::windowDidBecomeKey() {
    VQFileCatalog* entries = catalog();
    // Only when an entry reports a change are the grid repainted and the selection handling run;
    // the toolbar is adjusted either way.
    if (entries && entries->testAllEntriesForChanges()) {
        if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
            grid->fileCatalogView()->update();
        fileCatalogSelectionChanged();
    }
    if (CatalogPanel* panel = activeViewPanel())
        panel->adjustToolbarButtons();
}

void CatalogWindowController::fileCatalogSelectionChanged() {
    // Photos come in a turn each from a script: without an edit mode to
    // leave, the panel stays as drawn and only the items follow.
    if (_curEditMode != 0)
        setEditMode(0);
    else if (CatalogPanel* panel = activeViewPanel())
        panel->adjustToolbarButtons();
    updateInfoLabels();
}

void CatalogWindowController::updateInfoLabels() {
    CatalogWindow* own = catalogWindow();
    CatalogDocument* doc = catalogDocument();
    if (!own || !doc)
        return;
    VQFileCatalog& entries = doc->fileCatalog();
    const QList<int> selection = entries.getSelectedIndices();
    // The template name and page field matter only for the layout panel.
    const bool layout = _currentViewTag == LayoutPanel;
    const TemplateHandleRef master = doc->masterTemplate();
    const QString templateName = master ? master->name() : QString();
    const int count = entries.fileCount();
    bool markerShown = false;
    QString centre;
    QString right;
    // Three cases: one photo, several photos, or none selected.
    if (selection.size() == 1) {
        const int index = selection.first();
        bool flag = false;
        // In book mode the flag means the selected cells lie on a page and the marker switch is
        // untouched and hidden; otherwise it is the photo's mark and the switch follows it.
        if (_printArrangementMode == LayoutModeBook) {
            flag = layout && _layoutPanelView && _layoutPanelView->areSelectedCellsOnAPage();
        } else {
            flag = entries.getFileAttributeAtIndex(kCatalogAttrMarked, index).toBool();
            own->statusMarkerSwitch()->setChecked(flag);
            markerShown = true;
        }
        const QString name = entries.getFileAttributeAtIndex(kCatalogAttrName, index).toString();
        centre = layout && flag ? stringWithFormat(text("PHOTO_IN_STR"), name, templateName) : name;
        // Indices start at zero, so the fifth of 20 photos, index 4, is given as 5 and 20.
        right = stringWithFormat(text("PHOTO_NUM_IN_CAT_STR"), index + 1, count);
    } else if (!selection.isEmpty()) {
        const QString selected = stringWithFormat(text("PHOTO_SELECT_STR"), int(selection.size()));
        centre = layout ? stringWithFormat(text("PHOTO_IN_STR"), selected, templateName)
                        : stringWithFormat(qs("%@."), selected);
        right = stringWithFormat(text("PHOTO_IN_CAT_STR"), count);
    } else {
        // With nothing selected the layout panel shows the template name in quotes; an empty
        // catalog shows the NO_FILES_STR text on the right.
        centre = layout ? QStringLiteral("“") + templateName + QStringLiteral("”") : QString();
        right =
            count > 0 ? stringWithFormat(text("PHOTO_IN_CAT_STR"), count) : text("NO_FILES_STR");
    }
    own->centerInfo()->setText(centre);
    own->rightInfo()->setText(right);

    // Only a mapper that is there already: the status line makes none.
    const TemplateMapperRef mapper = layout && master ? doc->templateMapper() : nullptr;
    // -1 stands for no current page and is also used when there is no mapper.
    const int page = mapper ? mapper->currentPageNum() : -1;
    const int pages = mapper ? mapper->pageCount() : 0;
    // E.g. page 0 of 3 reads as 1 of 3 with Previous off and Next on; page 2 of 3 turns Next off.
    if (page != -1 && pages >= 1) {
        own->statusPageField()->setText(stringWithFormat(text("PAGE"), page + 1, pages));
        own->statusPrevButton()->setEnabled(page >= 1);
        own->statusNextButton()->setEnabled(page < pages - 1);
    } else {
        own->statusPageField()->setText(text("PAGENA"));
        own->statusPrevButton()->setEnabled(false);
        own->statusNextButton()->setEnabled(false);
    }
    // The marker shows only for a single selection outside book mode.
    setStatusMarkerVisible(markerShown);
}

QString CatalogWindowController::centerInfoString() const {
    CatalogWindow* own = catalogWindow();
    return own ? own->centerInfo()->text() : QString();
}

bool CatalogWindowController::statusMarkerVisible() const {
    CatalogWindow* own = catalogWindow();
    // Visibility is judged by position, matching how the setters hide controls.
    return own && isShown(own->statusMarkerSwitch());
}

bool CatalogWindowController::errorButtonVisible() const {
    CatalogWindow* own = catalogWindow();
    return own && isShown(own->errorButton());
}

void CatalogWindowController::setStatusMarkerVisible(bool flag) {
    CatalogWindow* own = catalogWindow();
    // Returns when nothing changes, so the controls never shift twice.
    if (!own || flag == statusMarkerVisible())
        return;
    QWidget* marker = own->statusMarkerSwitch();
    QWidget* centre = own->centerInfo();
    // E.g. centre at x 40 and marker width 20: showing puts the marker at 40 and the centre at 60;
    // hiding sends the marker to -960 and the centre back to 40.
    if (flag) {
        marker->move(centre->x(), marker->y());
        shift(centre, marker->width());
    } else {
        shift(marker, -kHiddenOffset);
        shift(centre, -marker->width());
    }
    // Aside, it is hidden too: a screen reader would tell it as shown.
    marker->setVisible(flag);
    // The repaint waits until the event loop is idle, so several moves in a row repaint once.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kInvalidateStatusBarNotify), static_cast<const QObject*>(this)),
        NotificationQueue::PostWhenIdle);
}

void CatalogWindowController::setErrorButtonVisible(bool flag) {
    CatalogWindow* own = catalogWindow();
    // Returns when nothing changes, as for the marker.
    if (!own || flag == errorButtonVisible())
        return;
    QWidget* button = own->errorButton();
    QWidget* marker = own->statusMarkerSwitch();
    QWidget* centre = own->centerInfo();
    const bool markerShown = statusMarkerVisible();
    if (flag) {
        // The button takes the place of the first control after it, the marker when that is shown,
        // else the centre text.
        QWidget* next = markerShown ? marker : centre;
        button->move(next->x(), button->y());
    } else {
        shift(button, -kHiddenOffset);
    }
    button->setVisible(flag);
    // Every shown control to its right moves by the button's width, right when it appears and back
    // when it goes.
    const int dx = flag ? button->width() : -button->width();
    if (markerShown)
        shift(marker, dx);
    shift(centre, dx);
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kInvalidateStatusBarNotify), static_cast<const QObject*>(this)),
        NotificationQueue::PostWhenIdle);
}

void CatalogWindowController::setErrorMessageWithTitle(const QString& message,
                                                       const QString& title) {
    _errorMessage = message;
    _errorTitle = title;
    // Only a null message hides the button; an empty but non-null message still shows it.
    setErrorButtonVisible(!message.isNull());
}

void CatalogWindowController::showErrorMessage() {
    // With no message stored the button does nothing.
    if (_errorMessage.isNull())
        return;
    ModalAlert::Request request(_errorTitle, _errorMessage);
    request.defaultButton = text("OK");
    // The sheet's result is ignored; it only shows the text.
    ModalAlert::beginSheet(window(), request, [](int) {});
}

void CatalogWindowController::setPrintArrangementMode(int mode) {
    _printArrangementMode = mode;
    // Book mode hides the marker, since there the single-photo flag is about cells on a page and
    // not marks.
    setStatusMarkerVisible(mode != LayoutModeBook);
}

void CatalogWindowController::clearPhotoCells() {
    // Cells are cleared only when the layout view exists and its selected cells are visible;
    // otherwise the request is refused with a beep.
    if (_layoutPanelView && _layoutPanelView->areSelectedCellsVisible()) {
        _layoutPanelView->clearSelectedCells();
        updateInfoLabels();
    } else {
        ModalAlert::beep();
    }
}

void CatalogWindowController::dragHilight(bool flag) {
    // Repeating the current state does nothing.
    if (flag == _dragHilightState)
        return;
    _dragHilightState = flag;
    if (CatalogPanel* panel = activeViewPanel())
        panel->setDragHilight(flag);
    // The grid's highlight is only ever turned off here.
    if (!flag)
        if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
            grid->setDragHilight(false);
}

// ---------------------------------------------------------------------------
// Keys

namespace {

// The grid's step for a key; with Command the arrows go to the first or last photo.
std::optional<GridStep> gridStepForKey(int key, bool command) {
    // Keys without a grid step give no step; with Command, Left and Up become Home and Right and
    // Down become End, and other steps stay as they are.
    const std::optional<GridStep> step = GridNavigation::stepForKey(key);
    if (!step || !command)
        return step;
    switch (*step) {
    case GridStep::Left:
    case GridStep::Up:
        return GridStep::Home;
    case GridStep::Right:
    case GridStep::Down:
        return GridStep::End;
    default:
        return step;
    }
}

} // namespace

// Returns true for every key it deals with, including refused keys that only beep; only keys that
// neither step nor erase can return false.
bool CatalogWindowController::keyDown(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const uint32_t flags = CurrentEvent::modifierFlagsFromQt(event->modifiers());
    const bool command = flags & CommandKeyMask;
    const std::optional<GridStep> step = gridStepForKey(key, command);
    PhotoView* photograph = photographPanel();
    const bool cropOrRedEye = _curEditMode == 1 || _curEditMode == 2;
    // Crop and red-eye take the arrows, caption mode takes arrows and erase keys; these go to the
    // photo view and count as handled even without one.
    if ((cropOrRedEye && arrow) || (_curEditMode == 3 && (arrow || erase))) {
        if (photograph)
            photograph->keyDown(event);
        return true;
    }
    // Caption mode takes the text typed for the selected caption.
    if (!step && !erase)
        return _curEditMode == 3 && photograph && photograph->keyDown(event);
    // Shift extends the selection from its anchor, as a Shift click does.
    if (step && (flags & ShiftKeyMask)) {
        // Without entries the key is still taken, but nothing moves.
        if (hasEntries())
            fileCatalogScrollView()->extendSelection(*step);
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        // Command jumps to the ends, as in gridStepForKey; without it Left and Right move by one
        // photo and Up and Down by one row.
        command ? firstSelection() : prevSelection();
        return true;
    case Qt::Key_Right:
        command ? lastSelection() : nextSelection();
        return true;
    case Qt::Key_Up:
        command ? firstSelection() : prevSelectionRow();
        return true;
    case Qt::Key_Down:
        command ? lastSelection() : nextSelectionRow();
        return true;
    case Qt::Key_Home:
        firstSelection();
        return true;
    case Qt::Key_End:
        lastSelection();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (hasEntries())
            fileCatalogScrollView()->stepSelection(*step);
        return true;
    default:
        break;
    }
    // Keys reaching here, such as Backspace and Delete, clear the selected cells in book layout,
    // or clear a set crop rectangle in crop mode, and otherwise beep.
    if (_currentViewTag == LayoutPanel && _printArrangementMode == LayoutModeBook) {
        clearPhotoCells();
    } else if (_curEditMode == PhotoEditModeCrop && photograph &&
               photograph->cropRect() != kZeroRect) {
        photograph->setCropRect(kZeroRect);
        photograph->cropChanged();
    } else {
        ModalAlert::beep();
    }
    return true;
}
