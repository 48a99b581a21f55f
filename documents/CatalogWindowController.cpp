/*
 * Drives a CatalogWindow, creating one when none is given, and wires the status-line controls to
 * catalog commands. Print to disk runs as a session: printToDisk copies the document's exporter,
 * resolution and mirror setting, and the accessory controls edit that copy while a folder sheet is
 * open. ptdPanelDidEnd then starts a batch and stores the choices back into the document.
 * startBatch builds a PrintToDiskJob, has the document run it, shows a progress sheet when the job
 * has more than one item, and records the error and the written paths when it finishes. The rest
 * takes in dropped entries, files, URLs and images, rotates the selection together with its crops,
 * and forwards selection moves to the scroll view.
 */
#include "documents/CatalogWindowController.h"

#include "catalog/DroppedPhotos.h"
#include "catalog/URLLocator.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/TextEditorWindowController.h"
#include "layout/Exporter.h"
#include "layout/PrintToDiskJob.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "layout/TemplateView.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ProgressSheet.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdio.h>

namespace {

// Looks up a localized string by its ASCII key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The resolutions the accessory offers; an item's data is its dots per inch.
constexpr int kResolutions[] = {72, 150, 200, 300, 360, 600, 720};

} // namespace

// A window that is not a CatalogWindow gets no wiring here; only the open timer runs. The drawer
// starts hidden, and any change in its visibility makes the shown panel re-adjust its toolbar
// buttons.
CatalogWindowController::CatalogWindowController(QWidget* window)
    : WindowController(window ? window : new CatalogWindow) {
    makeAccessoryView();
    if (CatalogWindow* own = catalogWindow()) {
        // The drawer opens with the open timer, when the settings say so.
        own->catalogDrawer()->hide();
        connect(own->catalogDrawer(), &QDockWidget::visibilityChanged, this, [this] {
            if (CatalogPanel* panel = activeViewPanel())
                panel->adjustToolbarButtons();
        });
        connect(own->errorButton(), &QToolButton::clicked, this,
                &CatalogWindowController::showErrorMessage);
        connect(own->statusPrevButton(), &QToolButton::clicked, this,
                [this] { previousLayoutPage(); });
        connect(own->statusNextButton(), &QToolButton::clicked, this, [this] { nextLayoutPage(); });
        connect(own->statusMarkerSwitch(), &QCheckBox::clicked, this, [this] {
            if (VQFileCatalog* entries = catalog())
                entries->toggleSelectionMarker();
        });
        sizeWindowToSettings();
        cascadeFromFrontCatalogWindow();
    }
    // Single-shot and a child of the controller, so windowHasOpened runs once, kOpenTimerMs after
    // construction, and never after the controller is gone.
    _openTimer = new QTimer(this);
    _openTimer->setSingleShot(true);
    connect(_openTimer, &QTimer::timeout, this, &CatalogWindowController::windowHasOpened);
    _openTimer->start(kOpenTimerMs);
}

CatalogWindowController::~CatalogWindowController() {
    shutdown();
}

CatalogDocument* CatalogWindowController::catalogDocument() const {
    return qobject_cast<CatalogDocument*>(document());
}

// The catalog document, seen through its PhotoCatalogDocument base.
PhotoCatalogDocument* CatalogWindowController::photoCatalogDocument() const {
    return catalogDocument();
}

QString CatalogWindowController::counterFilePath() {
    return PrintToDiskJob::counterFilePath();
}

// The accessory has no parent: the unique_ptr owns it, and printToDisk hands it to the folder
// panel. Each resolution item carries its dpi as item data, which is what selectResolutionItem and
// ptdSettingChanged read.
void CatalogWindowController::makeAccessoryView() {
    _ptdAccessoryViewPanther = std::make_unique<QWidget>();
    QWidget* view = _ptdAccessoryViewPanther.get();
    auto* form = new QFormLayout(view);
    auto* formatRow = new QHBoxLayout;
    _ptdFileFormatsPopupPanther = new QComboBox(view);
    _ptdFileFormatOptionsPanther = new QPushButton(text("PTD_OPTIONS"), view);
    formatRow->addWidget(_ptdFileFormatsPopupPanther);
    formatRow->addWidget(_ptdFileFormatOptionsPanther);
    form->addRow(text("PTD_FORMAT"), formatRow);
    _ptdResolutionPopupPanther = new QComboBox(view);
    for (int dpi : kResolutions)
        _ptdResolutionPopupPanther->addItem(QString::number(dpi) + QStringLiteral(" dpi"), dpi);
    form->addRow(text("PTD_RESOLUTION"), _ptdResolutionPopupPanther);
    _ptdMirrorEnabledSwitchPanther = new QCheckBox(text("PTD_MIRROR"), view);
    form->addRow(QString(), _ptdMirrorEnabledSwitchPanther);
    _ptdMakeDefaultButtonPanther = new QPushButton(text("PTD_MAKE_DEFAULT"), view);
    form->addRow(QString(), _ptdMakeDefaultButtonPanther);

    // User choices only: filling the controls in printToDisk() sends nothing.
    connect(_ptdFileFormatsPopupPanther, &QComboBox::activated, this,
            [this] { ptdSettingChanged(_ptdFileFormatsPopupPanther); });
    connect(_ptdResolutionPopupPanther, &QComboBox::activated, this,
            [this] { ptdSettingChanged(_ptdResolutionPopupPanther); });
    connect(_ptdMirrorEnabledSwitchPanther, &QCheckBox::clicked, this,
            [this] { ptdSettingChanged(_ptdMirrorEnabledSwitchPanther); });
    connect(_ptdFileFormatOptionsPanther, &QPushButton::clicked, this,
            [this] { ptdSettingChanged(_ptdFileFormatOptionsPanther); });
    connect(_ptdMakeDefaultButtonPanther, &QPushButton::clicked, this,
            [this] { ptdSettingChanged(_ptdMakeDefaultButtonPanther); });
}

// findData returns −1 for a dpi that is not in the list. Asking for 240, for example, leaves no
// item selected.
void CatalogWindowController::selectResolutionItem(int resolution) {
    _ptdResolutionPopupPanther->setCurrentIndex(_ptdResolutionPopupPanther->findData(resolution));
}

// The exporter is copied by encoding it to a dictionary and decoding it again. Edits made in the
// accessory therefore change only the copy, until ptdPanelDidEnd stores them.
void CatalogWindowController::printToDisk() {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    _ptdExporter = std::make_shared<Exporter>();
    _ptdExporter->decodeFromDictionary(doc->ptdExporter().encodeInDictionary());
    _ptdResolution = doc->ptdResolution();
    _ptdMirrorImage = doc->ptdMirrorImage();

    QComboBox* formats = ptdFileFormatsPopup();
    formats->clear();
    formats->addItems(_ptdExporter->exporterNames());
    // If the active exporter's name is not among the listed names, no format ends up selected.
    formats->setCurrentIndex(formats->findText(_ptdExporter->activeExporterName()));
    ptdFileFormatOptionsButton()->setEnabled(_ptdExporter->optionsAvailable());
    selectResolutionItem(_ptdResolution);
    ptdMirrorEnabledSwitch()->setChecked(_ptdMirrorImage);
    updatePTDState();
    showWindow();

    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.title = text("PRINT_TO_DISK");
    request.chooseDirectories = true;
    request.accessory = ptdAccessoryView();
    // The QPointer guard means a controller destroyed while the sheet is open never receives the
    // result.
    ModalAlert::beginPanelSheet(window(), request,
                                [self = QPointer(this)](const QStringList& folders) {
                                    if (self)
                                        self->ptdPanelDidEnd(folders);
                                });
}

// The sender tells which control changed. Nothing happens outside a print-to-disk session, when
// _ptdExporter is null. After any change, the Make Default button is re-evaluated.
void CatalogWindowController::ptdSettingChanged(QObject* sender) {
    if (!_ptdExporter)
        return;
    if (sender == ptdFileFormatsPopup()) {
        _ptdExporter->setActiveExporter(ptdFileFormatsPopup()->currentText());
        ptdFileFormatOptionsButton()->setEnabled(_ptdExporter->optionsAvailable());
    } else if (sender == ptdFileFormatOptionsButton()) {
        _ptdExporter->options();
    } else if (sender == ptdResolutionPopup()) {
        _ptdResolution = ptdResolutionPopup()->currentData().toInt();
    } else if (sender == ptdMirrorEnabledSwitch()) {
        _ptdMirrorImage = ptdMirrorEnabledSwitch()->isChecked();
    } else if (sender == ptdMakeDefaultButton()) {
        const QVariantMap config = _ptdExporter->encodeInDictionary();
        if (!config.isEmpty())
            UserDefaults::standardUserDefaults().setObjectForKey(
                config, QString::fromLatin1(kPtdExportDefaultConfigKey));
        if (HostServices* services = HostServices::current()) {
            services->setPreferencesIntFor(_ptdResolution, PrefPTDResolution);
            services->setPreferencesBOOLFor(_ptdMirrorImage, PrefPTDMirroredEnabled);
        }
    }
    updatePTDState();
}

// The button is enabled unless resolution, mirror and exporter configuration all match the saved
// defaults. Example: with 300 dpi saved, choosing 600 enables it and choosing 300 again disables
// it. Without a session or HostServices it stays enabled.
void CatalogWindowController::updatePTDState() {
    bool same = false;
    if (_ptdExporter) {
        HostServices* services = HostServices::current();
        same = services && _ptdResolution == services->preferencesIntFor(PrefPTDResolution) &&
               _ptdMirrorImage == services->preferencesBOOLFor(PrefPTDMirroredEnabled) &&
               _ptdExporter->encodeInDictionary() ==
                   UserDefaults::standardUserDefaults().dictionaryForKey(
                       QString::fromLatin1(kPtdExportDefaultConfigKey));
    }
    ptdMakeDefaultButton()->setEnabled(!same);
}

void CatalogWindowController::ptdPanelDidEnd(const QStringList& folders) {
    // An empty list means the panel was cancelled: nothing is printed or stored, and the session
    // just ends. Only the first chosen folder is used.
    if (!folders.isEmpty()) {
        const bool started =
            printBatchToPath(folders.first(), QString::fromLatin1(kDefaultBaseName),
                             [self = QPointer(this)](const std::optional<QStringList>&) {
                                 if (self)
                                     self->showBatchError();
                             });
        if (!started)
            showBatchError();
        // Kept whether the batch finishes or not: they are what the user chose.
        if (CatalogDocument* doc = catalogDocument()) {
            doc->setPtdExporter(_ptdExporter);
            doc->setPtdResolution(_ptdResolution);
            doc->setPtdMirrorImage(_ptdMirrorImage);
        }
    }
    // Ends the session; ptdSettingChanged and updatePTDState treat a null exporter as having no
    // session.
    _ptdExporter.reset();
}

// The alert title tells a batch that only left photos out apart from one that failed.
void CatalogWindowController::showBatchError() {
    if (_batchError.isEmpty())
        return;
    ModalAlert::Request alert(text(_batchLeftPhotosOut ? "PTD_LEFT_OUT" : "PTD_FAILED"),
                              _batchError);
    alert.style = ModalAlert::Style::Critical;
    ModalAlert::beginSheet(window(), alert, [](int) {});
}

// Cancels the document's running job, if there is one.
void CatalogWindowController::doProgressCancel() {
    if (CatalogDocument* doc = catalogDocument())
        if (Job* job = doc->runningJob())
            job->cancel();
}

void CatalogWindowController::showProgressOf(Job& job, int total, const QString& title) {
    // A window shows one sheet at a time: a script's job that starts while the
    // user has one open (a folder dialog) runs without the progress sheet.
    if (ModalAlert::hasAttachedSheet(window()))
        return;
    // Created once and reused for every job. Each call connects the sheet to the new job, and Qt
    // drops those connections when that job is destroyed.
    if (!_progressPanel)
        _progressPanel = new ProgressSheet(window());
    ProgressSheet* sheet = _progressPanel;
    sheet->setWindowTitle(title.isEmpty() ? job.title() : title);
    sheet->begin(total);
    connect(sheet, &ProgressSheet::cancelRequested, &job, &Job::cancel);
    // A job that learns its total as it goes (the pages the print panel chose) tells it.
    connect(&job, &Job::progressed, sheet, [sheet](int done, int total, const QString& message) {
        // Example: begun with 10, a report of (3, 24) raises the maximum to 24 and shows 3. Totals
        // of zero or less leave the maximum as it is.
        if (total > 0 && total != sheet->maximum())
            sheet->progressBar()->setMaximum(total);
        sheet->setValue(done);
        sheet->setMessage(message);
    });
    // Also when the document stops the job, which then never tells its end.
    connect(&job, &QObject::destroyed, sheet, &ProgressSheet::end);
}

bool CatalogWindowController::printBatchToPath(const QString& folder, const QString& baseName,
                                               const QVariant& fileFormat, const QVariant& quality,
                                               const QVariant& resolution, const QVariant& mirror,
                                               BatchDone done) {
    // An exporter of the script's own: a folder sheet the user has open keeps hers.
    Exporter exporter;
    // An invalid or null argument keeps the exporter's own setting. Resolution falls back to 72
    // dpi and mirroring falls back to off.
    if (fileFormat.isValid() && !fileFormat.isNull())
        exporter.setActiveExporter(fileFormat.toString());
    if (quality.isValid() && !quality.isNull())
        exporter.setSpatialQuality(quality.toInt());
    return startBatch(folder, baseName, exporter,
                      resolution.isValid() && !resolution.isNull() ? resolution.toInt() : 72,
                      mirror.isValid() && !mirror.isNull() && mirror.toBool(), std::move(done));
}

// The dialog's version: it uses the session's exporter, resolution and mirror setting, and fails
// when no session is open.
bool CatalogWindowController::printBatchToPath(const QString& folder, const QString& baseName,
                                               BatchDone done) {
    _batchError.clear();
    if (!_ptdExporter)
        return false;
    return startBatch(folder, baseName, *_ptdExporter, _ptdResolution, _ptdMirrorImage,
                      std::move(done));
}

// Returns false without starting anything when there is no document, when the document refuses
// scripting, when there is no template mapper or master template, or when the job refuses. Only
// the refusals leave an error text in _batchError.
bool CatalogWindowController::startBatch(const QString& folder, const QString& baseName,
                                         const Exporter& exporter, int resolution, bool mirror,
                                         BatchDone done, const QString& title) {
    _batchError.clear();
    _batchLeftPhotosOut = false;
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return false;
    if (const QString refusal = doc->scriptingRefusal(); !refusal.isEmpty()) {
        _batchError = refusal;
        return false;
    }
    const TemplateMapperRef mapper = doc->templateMapper();
    if (!mapper || !doc->masterTemplate())
        return false;
    PrintToDiskJob::Settings settings;
    // Held from the choice on: a card pulled before the job's first page
    // would otherwise leave it the empty mount point to write into.
    settings.folder = std::make_shared<const HeldFolder>(folder);
    settings.baseName = baseName;
    settings.resolution = resolution;
    settings.mirror = mirror;
    auto job = std::make_unique<PrintToDiskJob>(*mapper, doc->fileCatalog(), exporter,
                                                std::move(settings));
    if (!job->refusal().isEmpty()) {
        _batchError = job->refusal();
        return false;
    }
    PrintToDiskJob* running = job.get();
    // In the finish handler, written paths are reported only for a job that was neither cancelled
    // nor failed. Otherwise done and _lastBatchResult get nullopt. The connection is tied to the
    // controller, so it lapses if the controller goes first.
    connect(running, &Job::finished, this, [this, running, done = std::move(done)] {
        _batchError = running->error();
        _batchLeftPhotosOut = running->onlyLeftPhotosOut();
        if (!running->damagedCounter().isEmpty())
            postError(kDamagedCounterError, {running->damagedCounter()});
        std::optional<QStringList> written;
        if (!running->isCancelled() && running->error().isEmpty())
            written = running->writtenPaths();
        _lastBatchResult = written;
        if (done)
            done(written);
    });
    // If the document will not start the job, the unique_ptr still owns it and deletes it on
    // return. Ownership is given up only after a successful start.
    if (!doc->startJob(running))
        return false;
    job.release();
    // A batch of one runs without a progress sheet.
    if (running->total() > 1)
        showProgressOf(*running, running->total(), title);
    return true;
}

// ---------------------------------------------------------------------------
// The grid's window lines

VQFileCatalogScrollView* CatalogWindowController::fileCatalogScrollView() const {
    // Null when the window is not a CatalogWindow.
    const auto* catalogWindow = qobject_cast<const CatalogWindow*>(window());
    return catalogWindow ? catalogWindow->fileCatalogScrollView() : nullptr;
}

VQFileCatalog* CatalogWindowController::catalog() const {
    CatalogDocument* doc = catalogDocument();
    return doc ? &doc->fileCatalog() : nullptr;
}

// Does nothing until both the scroll view and the document exist. Every observer is removed first,
// so calling this again does not register twice. Observers match on the controller as object,
// which is what CatalogWindow's queued notices carry. Located URLs and dropped URLs share
// receiveURL.
void CatalogWindowController::setUpCatalogWindow() {
    VQFileCatalogScrollView* scroll = fileCatalogScrollView();
    if (!scroll || !catalogDocument())
        return;
    scroll->setParentWindow(window());
    scroll->setGridWindow(catalogWindow());
    scroll->setFileCatalog(catalog());
    scroll->setCellSize({kGridCellSize, kGridCellSize});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    const QObject* self = this;
    center.addObserver(this, QString::fromLatin1(kVQReceiveFilesNofity), self,
                       [this](const Notification& n) { receiveFiles(n); });
    center.addObserver(this, QString::fromLatin1(kVQReceiveURLNofity), self,
                       [this](const Notification& n) { receiveURL(n); });
    center.addObserver(this, QString::fromLatin1(kURLLocatedNotify), self,
                       [this](const Notification& n) { receiveURL(n); });
    observeCatalog();
}

// An empty selection and a missing catalog both give nullopt, never an empty list.
std::optional<QList<int>> CatalogWindowController::getSelection() const {
    VQFileCatalog* entries = catalog();
    const QList<int> selected = entries ? entries->getSelectedIndices() : QList<int>();
    if (selected.isEmpty())
        return std::nullopt;
    return selected;
}

namespace {

// The catalog of the open catalog window whose catalog has this identity.
VQFileCatalog* openCatalogWithDescription(const QString& description) {
    // Searches the top-level widgets for a catalog window whose document's catalog has this
    // description. It returns the first match, or null when that catalog's window is closed.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* controller =
            qobject_cast<CatalogWindowController*>(WindowController::forWindow(widget));
        CatalogDocument* doc = controller ? controller->catalogDocument() : nullptr;
        if (doc && doc->fileCatalog().description() == description)
            return &doc->fileCatalog();
    }
    return nullptr;
}

// An entry to take in: its source catalog, its serial number, and whether it is moved within the
// window's own catalog rather than copied.
struct ResolvedItem {
    VQFileCatalog* source;
    int serial;
    bool move;
};

} // namespace

void CatalogWindowController::receiveCatalogEntry(const QVariantMap& item, int position) {
    receiveCatalogEntries({item}, position);
}

// Items whose catalog is no longer open, whose index is out of range, or that have no serial
// number are skipped. An entry is moved only when the operation is 0 and it comes from this
// catalog; anything from another catalog is copied. All changes form one undo group.
void CatalogWindowController::receiveCatalogEntries(const QVariantList& items, int position) {
    VQFileCatalog* own = catalog();
    if (!own)
        return;
    // The indices are those of the drag's start; every change below shifts
    // them, so each item is first tied to its entry by serial number.
    QList<ResolvedItem> resolved;
    for (const QVariant& value : items) {
        const QVariantMap item = value.toMap();
        const QString key = item.value(QString::fromLatin1(kVQSelectionCatalogKey)).toString();
        VQFileCatalog* source = own->description() == key ? own : openCatalogWithDescription(key);
        if (!source)
            continue;
        const int index = item.value(QString::fromLatin1(kVQSelectionIndexKey), -1).toInt();
        const QVariant serial = source->getFileAttributeAtIndex(kCatalogAttrSerialNumber, index);
        if (index < 0 || index >= source->fileCount() || !serial.isValid())
            continue;
        const bool move =
            item.value(QString::fromLatin1(kVQSelectionOperationKey), 0).toInt() == 0 &&
            source == own;
        resolved.append({source, serial.toInt(), move});
    }
    if (resolved.isEmpty())
        return;
    UndoManager* undo = catalogDocument()->undoManager();
    undo->beginUndoGrouping();
    const bool allMoves = std::all_of(resolved.begin(), resolved.end(),
                                      [](const ResolvedItem& item) { return item.move; });
    if (allMoves) {
        QList<int> serials;
        for (const ResolvedItem& item : resolved)
            serials.append(item.serial);
        moveEntriesTogether(serials, position);
    } else {
        // When copies and moves are mixed, items are handled one at a time. Each placed item
        // advances the position, so with position 2, A lands at 2 and B at 3; with −1 every item
        // goes to the end.
        int at = position;
        for (const ResolvedItem& item : resolved) {
            const int index = item.source->indexOfEntryWithSerialNumber(item.serial);
            if (index < 0)
                continue;
            if (item.move)
                own->moveEntryFromIndexToIndex(index, at < 0 ? own->fileCount() - 1 : at);
            else
                own->addEntryFromCatalogFromIndexToIndex(*item.source, index, at);
            if (at >= 0)
                ++at;
        }
    }
    undo->endUndoGrouping();
}

// The entries end up one after another in the given order, the first at
// `position` of the final list (at the end when that is −1 or past it). A move
// lands an entry at its destination index; moving the block to the end first
// keeps every later destination free of the earlier moves' shifts.
void CatalogWindowController::moveEntriesTogether(const QList<int>& serials, int position) {
    // Callers must have a catalog: it is dereferenced here. Example: 6 entries, moving the entries
    // at indices 1 and 4 to position 0. The first pass moves them to the end, leaving them at 4
    // and 5 in the given order; the second pass moves 4 to 0 and then 5 to 1. Moving index 4 to 0
    // leaves index 5 in place.
    VQFileCatalog& entries = *catalog();
    const int count = entries.fileCount();
    const int n = int(serials.size());
    // A position of −1, or one beyond count − n, means the end. With 6 entries and 2 to move,
    // position 5 becomes 4, and the function returns after the first pass.
    const int base = (position < 0 || position > count - n) ? count - n : position;
    for (int serial : serials) {
        const int index = entries.indexOfEntryWithSerialNumber(serial);
        // An entry already at the last index is not moved. Moving a later entry to the end pushes
        // it down by one, which keeps the given order.
        if (index >= 0 && index != count - 1)
            entries.moveEntryFromIndexToIndex(index, count - 1);
    }
    if (base == count - n)
        return;
    for (int k = 0; k < n; ++k)
        entries.moveEntryFromIndexToIndex(count - n + k, base + k);
}

void CatalogWindowController::receiveImage(const Image& image) {
    // Pictures are always appended.
    if (VQFileCatalog* entries = catalog())
        entries->addImageEntryAtPosition(image, -1);
}

void CatalogWindowController::receiveFiles(const Notification& notification) {
    VQFileCatalog* entries = catalog();
    if (!entries)
        return;
    const QVariantMap info = notification.userInfo();
    const WaitMonitorScope wait;
    // Each path may add several entries, and the position moves past all of them. Example:
    // starting at 2, a path that adds 3 entries puts the next one at 5. With −1 everything
    // appends.
    int position = info.value(entryKey<kEntryPosKey>(), -1).toInt();
    for (const QString& path : info.value(QString::fromLatin1(kReceiveFilesKey)).toStringList()) {
        const int added = receivePathAtPosition(path, position);
        if (position >= 0)
            position += added;
    }
}

void CatalogWindowController::receiveURL(const Notification& notification) {
    VQFileCatalog* entries = catalog();
    if (!entries)
        return;
    const QVariantMap info = notification.userInfo();
    const QUrl url = info.value(QString::fromLatin1(kReceiveURLKey)).toUrl();
    // A notice without a valid URL is ignored.
    if (!url.isValid())
        return;
    const WaitMonitorScope wait;
    entries->addURLEntryAtPosition(url, info.value(entryKey<kEntryPosKey>(), -1).toInt());
}

void CatalogWindowController::addURL() {
    auto* locator = new URLLocator;
    // Only image file types are accepted; the locator runs as a sheet on the window.
    locator->setValidFileTypes(DroppedPhotos::imageFileTypes());
    locator->locateURLInSheet(QUrl(), window());
}

bool CatalogWindowController::hasEntries() const {
    const VQFileCatalog* entries = catalog();
    // Also requires the scroll view, so the navigation commands below can call it directly once
    // this is true.
    return entries && entries->fileCount() > 0 && fileCatalogScrollView();
}

// quarterTurns drives the crop math and degrees drives the image turn; the callers pass matching
// pairs, such as 1 with 90. Example: a 400×300 photo's crop is turned right within 400×300, and
// the size then becomes 300×400 for any further turn. A zero crop means no crop and is left alone.
void CatalogWindowController::rotateSelectionBy(int quarterTurns, float degrees) {
    VQFileCatalog* entries = catalog();
    VQFileCatalogScrollView* scroll = fileCatalogScrollView();
    if (!entries || !scroll)
        return;
    // The turned crops are worked out within the sizes before the turn, and
    // stored after it: the crop setter holds a crop within the photo's size
    // as shown, which the turn changes.
    QList<std::pair<int, Rect>> crops;
    for (int index : entries->getSelectedIndices()) {
        Rect crop = entries->getFileImageCropAtIndex(index);
        if (crop == kZeroRect)
            continue;
        Size size = entries->getFileImageSizeAtIndex(index);
        for (int turn = 0; turn < std::abs(quarterTurns); ++turn) {
            const Rect photo{kZeroPoint, size};
            crop = quarterTurns > 0 ? UTRotateRectRight90(crop, photo)
                                    : UTRotateRectLeft90(crop, photo);
            size = {size.height, size.width};
        }
        crops.append({index, crop});
    }
    // The crops and the turns undo together.
    UndoManager* undo = catalogDocument()->undoManager();
    undo->beginUndoGrouping();
    scroll->rotateSelection(degrees);
    for (const auto& [index, crop] : crops)
        entries->setFileImageCropAtIndexTo(index, crop);
    undo->endUndoGrouping();
    // Called after the undo group closes, so the selection is refreshed with both the turn and the
    // crops in place.
    fileCatalogSelectionChanged();
}

void CatalogWindowController::rotateImageRight(QAction*) {
    rotateSelectionBy(1, 90.0f);
}

void CatalogWindowController::rotateImageLeft(QAction*) {
    // A negative count turns the crops left.
    rotateSelectionBy(-1, -90.0f);
}

void CatalogWindowController::flipImage(QAction*) {
    // Two right quarter turns give the half turn.
    rotateSelectionBy(2, 180.0f);
}

void CatalogWindowController::markSelection(QAction*) {
    if (VQFileCatalog* entries = catalog())
        entries->setSelectionMarker(true);
}

void CatalogWindowController::unmarkSelection(QAction*) {
    if (VQFileCatalog* entries = catalog())
        entries->setSelectionMarker(false);
}

// Needs a selection and a scroll view. Cancel is the default button, and files are removed only on
// OK, the alternate return, while the controller still exists. The scroll view is looked up again
// when the sheet ends.
void CatalogWindowController::removeFiles(QAction*) {
    VQFileCatalog* entries = catalog();
    if (!entries || entries->getSelectedIndices().isEmpty() || !fileCatalogScrollView())
        return;
    ModalAlert::Request request(text("REMOVE"), text("REMOVE_WARN"));
    request.defaultButton = text("CANCEL");
    request.alternateButton = text("OK");
    ModalAlert::beginSheet(window(), request, [self = QPointer(this)](int code) {
        if (!self || code != ModalAlert::AlternateReturn)
            return;
        if (VQFileCatalogScrollView* scroll = self->fileCatalogScrollView())
            scroll->removeSelectedFiles();
    });
}

// The selection commands here do nothing while the catalog has no entries.
void CatalogWindowController::firstSelection(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->firstSelection();
}

void CatalogWindowController::prevSelection(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->retreatSelection();
}

void CatalogWindowController::nextSelection(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->advanceSelection();
}

void CatalogWindowController::prevSelectionRow(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->retreatSelectionRow();
}

void CatalogWindowController::nextSelectionRow(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->advanceSelectionRow();
}

void CatalogWindowController::lastSelection(QAction*) {
    if (hasEntries())
        fileCatalogScrollView()->lastSelection();
}
