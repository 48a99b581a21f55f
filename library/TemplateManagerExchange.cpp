// The template manager window's exchange panel: the exchange's list, its rows
// against the installed templates, and downloading and installing the chosen ones.
#include "catalog/FileAttributeInfo.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/PictureReader.h"
#include "platform/system/GzipUnpacker.h"
#include "platform/system/URLFetch.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/SheetKeyboard.h"
#include "utilities/FileNameUtilities.h"
#include "utilities/NumberText.h"
#include "utilities/VersionUtilities.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Converts the ASCII keys and literals of this file to QString.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized text for a key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// How often the list worker and the window's set-up are polled.
constexpr int kListWatchMs = 100;
// Side of the exchange thumbnail; the view is 30 wider than it is tall.
constexpr int kThumbnailSide = 180;
// Bytes plus three steps for each template: finished, unpacked, installed.
constexpr int kStepsPerTemplate = 3;
// The most bytes one template download may write: 256 × 1024 × 1024 = 268,435,456.
constexpr qint64 kMaxDownloadBytes = qint64(256) * 1024 * 1024;
// Stripped from a packed file's name when the archive stores no name of its own.
constexpr char kGzipSuffix[] = ".gz";

// Runs `work` on the main thread unless the controller has gone meanwhile.
template <typename Work>
void onMain(QPointer<TemplateManagerWindowController> controller, Work work) {
    // Posted to qApp's thread because callers are worker threads. The guarded pointer is tested
    // when the call runs there, so a controller deleted meanwhile is never touched.
    QMetaObject::invokeMethod(qApp, [controller, work = std::move(work)]() mutable {
        if (controller)
            work(controller.data());
    });
}

// A missing key gives the localized "NA", but a key whose value is empty gives an empty string.
QString recordText(const QVariantMap& record, const char* key) {
    const QVariant value = record.value(str(key));
    return value.isValid() ? value.toString() : text("NA");
}

} // namespace

// The exchange's address is read from user defaults on each use.
QUrl TemplateManagerWindowController::exchangeURL() const {
    return QUrl(
        UserDefaults::standardUserDefaults().stringForKey(str(kTemplateManagerExchangeURLKey)));
}

// The periodic check.

ExchangeClient TemplateManagerWindowController::makeExchangeClient() const {
    // The controller's internetConnected replaces the client's own only when it is set; the
    // timeout is always copied.
    ExchangeClient client(exchangeURL());
    if (internetConnected)
        client.internetConnected = internetConnected;
    client.timeoutMs = exchangeTimeoutMs;
    return client;
}

// Any stored value that is not a date, or none at all, gives no date.
std::optional<QDateTime> TemplateManagerWindowController::lastExchangeCheckDate() {
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(
        str(kTemplateManagerLastExchangeCheckDateKey));
    if (stored.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return stored.toDateTime();
}

// Asks the exchange on the calling thread and waits for the answer.
bool TemplateManagerWindowController::exchangeHasUpdatedTemplates() {
    ExchangeClient client = makeExchangeClient();
    return client.hasUpdatedTemplates(lastExchangeCheckDate());
}

void TemplateManagerWindowController::checkForExchangeUpdates() {
    // The question goes to a worker: a silent exchange must not stop the application.
    if (_checkWorker.joinable())
        return;
    // A joinable worker is either still asking or has not yet been joined by its main-thread
    // reply, so at most one check runs at a time.
    QPointer<TemplateManagerWindowController> self(this);
    // The client and the last date are made here on the main thread and copied in, so the worker
    // reads no member of the controller.
    _checkWorker = std::thread(
        [self, client = makeExchangeClient(), last = lastExchangeCheckDate()]() mutable {
            const bool changed = client.hasUpdatedTemplates(last);
            onMain(self, [changed](TemplateManagerWindowController* controller) {
                // The worker posts this call as its last act, so the join only waits for the
                // thread itself to end.
                controller->_checkWorker.join();
                UserDefaults& defaults = UserDefaults::standardUserDefaults();
                // Without updates, the current UTC time becomes the last check date and the user
                // is not asked.
                if (!changed) {
                    defaults.setObjectForKey(QDateTime::currentDateTimeUtc(),
                                             str(kTemplateManagerLastExchangeCheckDateKey));
                    defaults.synchronize();
                    return;
                }
                ModalAlert::Request request(text("EXCHANGE_NEEDS_UPDATE_TITLE"),
                                            text("EXCHANGE_NEEDS_UPDATE_MSG"));
                request.style = ModalAlert::Style::Informational;
                request.defaultButton = text("EXCHANGE_NEEDS_UPDATE_NOW_BUTTON");
                request.alternateButton = text("EXCHANGE_NEEDS_UPDATE_LATER_BUTTON");
                // Choosing Later stores the time as the ignore date instead; the last check date
                // stays as it was.
                if (ModalAlert::run(request) != ModalAlert::DefaultReturn) {
                    defaults.setObjectForKey(QDateTime::currentDateTimeUtc(),
                                             str(kTemplateManagerLastExchangeIgnoreDateKey));
                    defaults.synchronize();
                    return;
                }
                controller->activate();
                // The window's set-up is a worker of its own; its watch ends it.
                const auto whenReady = std::make_shared<std::function<void()>>();
                QPointer<TemplateManagerWindowController> guard(controller);
                *whenReady = [guard, whenReady] {
                    if (!guard)
                        return;
                    if (!guard->isSetUpComplete()) {
                        QTimer::singleShot(kListWatchMs, guard, *whenReady);
                        return;
                    }
                    // The exchange tab is found by the object name "2" that makeExchangePanel
                    // gives it. The list update then starts with that tab showing.
                    for (int i = 0; i < guard->_tabPanelView->count(); ++i)
                        if (guard->_tabPanelView->widget(i)->objectName() == str("2"))
                            guard->_tabPanelView->setCurrentIndex(i);
                    guard->_tabPanelView->repaint();
                    guard->exchangeCheckForUpdates();
                };
                (*whenReady)();
            });
        });
}

// The panel.

void TemplateManagerWindowController::makeExchangePanel() {
    // The object name "2" is what checkForExchangeUpdates looks for to bring this tab forward.
    auto* exchange = new QWidget;
    exchange->setObjectName(str("2"));
    _tabPanelView->addTab(exchange, text("TM_EXCHANGE_TAB"));
    auto* columns = new QHBoxLayout(exchange);
    auto* left = new QVBoxLayout;
    columns->addLayout(left, 1);
    auto* bar = new QHBoxLayout;
    left->addLayout(bar);
    _exchangeFilterMenu = new QComboBox(exchange);
    // Item layout the filter code relies on: 0 is the "Show" header, 1 new and updated, 2 ignored,
    // 3 all, 4 a separator, and from 5 on the exchange's categories.
    _exchangeFilterMenu->addItem(text("TM_EXCHANGE_SHOW"));
    _exchangeFilterMenu->addItem(text("NEW_AND_UPDATED"));
    _exchangeFilterMenu->addItem(text("IGNORED"));
    _exchangeFilterMenu->addItem(text("ALL"));
    // The separator counts as an item, which is why the categories start at index 5.
    _exchangeFilterMenu->insertSeparator(4);
    _exchangeFilterMenu->setCurrentIndex(1);
    _exchangeFilterMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(_exchangeFilterMenu, &QComboBox::activated, this, [this](int index) {
        // Picking the header item falls back to new and updated, so the header is never the active
        // filter.
        if (index == 0)
            _exchangeFilterMenu->setCurrentIndex(1);
        exchangeFilterChanged();
    });
    bar->addWidget(_exchangeFilterMenu);
    bar->addStretch(1);
    _exchangeCheckButton = new QPushButton(text("TM_EXCHANGE_CHECK"), exchange);
    connect(_exchangeCheckButton, &QPushButton::clicked, this,
            [this] { exchangeCheckForUpdates(); });
    bar->addWidget(_exchangeCheckButton);
    _exchangeActionPopUp = new QToolButton(exchange);
    _exchangeActionPopUp->setIcon(
        QIcon(QPixmap::fromImage(TemplateButtonCell::namedImage(str("TM_Action")).pixels())));
    _exchangeActionPopUp->setPopupMode(QToolButton::InstantPopup);
    _exchangeActionPopUp->setAccessibleName(text("ACTIONS_BUTTON"));
    _exchangeActionMenu = new QMenu(_exchangeActionPopUp);
    // Each menu item's text key, the tag that validateMenuItem judges it by, and the command it
    // runs.
    const struct {
        const char* key;
        int tag;
        void (TemplateManagerWindowController::*command)();
    } items[] = {
        {"TM_EXCHANGE_PREVIEW_ITEM", kExchangePreviewTag,
         &TemplateManagerWindowController::exchangePreviewTemplate},
        {"TM_EXCHANGE_INSTALL_ITEM", kExchangeInstallTag,
         &TemplateManagerWindowController::installTemplates},
        {"TM_EXCHANGE_IGNORE_ITEM", kExchangeInstallTag,
         &TemplateManagerWindowController::exchangeIgnoreTemplate},
        {"TM_EXCHANGE_ACKNOWLEDGE_ITEM", kExchangeAcknowledgeTag,
         &TemplateManagerWindowController::exchangeAcknowledgeTemplate},
    };
    // The tag is kept in the action's data for validateMenuItem; triggering the action calls the
    // member function through its pointer.
    for (const auto& item : items) {
        QAction* action = _exchangeActionMenu->addAction(text(item.key));
        action->setData(item.tag);
        connect(action, &QAction::triggered, this,
                [this, command = item.command] { (this->*command)(); });
    }
    Mnemonics::assignMissing(_exchangeActionMenu->actions());
    // Enabling is worked out again each time the menu opens, so it follows the current selection
    // and state.
    connect(_exchangeActionMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : _exchangeActionMenu->actions())
            action->setEnabled(validateMenuItem(*action));
    });
    _exchangeActionPopUp->setMenu(_exchangeActionMenu);
    bar->addWidget(_exchangeActionPopUp);

    // A status column sized to its contents and a stretching name column. Extended selection lets
    // several rows be installed, ignored or acknowledged at once.
    _exchangeTable = new VQToolTipTableView(exchange);
    _exchangeTable->setAccessibleName(text("TM_EXCHANGE_TAB"));
    _exchangeTable->addTableColumn(str("status"), text("TM_STATUS_COLUMN"));
    _exchangeTable->addTableColumn(str("name"), text("TM_NAME_COLUMN"));
    _exchangeTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _exchangeTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _exchangeTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _exchangeTable->setMenuDelegate(this);
    left->addWidget(_exchangeTable, 1);
    // Shows the last check date, or NEVER; see showExchangeDate.
    _exchangeMessageField = new QLabel(exchange);
    _exchangeMessageField->setTextFormat(Qt::PlainText);
    left->addWidget(_exchangeMessageField);

    // The side column holds a 210 × 180 thumbnail and five wrapped fields no wider than the
    // thumbnail's side.
    _exchangeSideView = new QWidget(exchange);
    auto* side = new QVBoxLayout(_exchangeSideView);
    side->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(_exchangeSideView);
    _exchangeThumbnailView = new QLabel(exchange);
    _exchangeThumbnailView->setFixedSize(kThumbnailSide + 30, kThumbnailSide);
    _exchangeThumbnailView->setAlignment(Qt::AlignCenter);
    side->addWidget(_exchangeThumbnailView);
    auto* form = new QFormLayout;
    side->addLayout(form);
    const auto field = [exchange, form](const char* key) {
        auto* label = new QLabel(exchange);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMaximumWidth(kThumbnailSide);
        form->addRow(text(key), label);
        return label;
    };
    _exchangeCategoryField = field("TM_CATEGORY_LABEL");
    _exchangeVersionField = field("TM_VERSION_LABEL");
    _exchangeFileSizeField = field("TM_FILE_SIZE_LABEL");
    _exchangePaperSizeField = field("TM_PAPER_SIZE_LABEL");
    _exchangeDescriptionField = field("TM_DESCRIPTION_LABEL");
    side->addStretch(1);

    // The progress panel, preview window and error panel are all parented to the window and built
    // together with the exchange panel.
    makeProgressPanel();
    makePreviewWindow();
    makeDownloadErrorPanel();
}

void TemplateManagerWindowController::makeProgressPanel() {
    _progressPanel = new QDialog(window());
    _progressPanel->setWindowModality(Qt::WindowModal);
    SheetKeyboard::keep(_progressPanel);
    auto* layout = new QVBoxLayout(_progressPanel);
    _progressMessage = new QLabel(_progressPanel);
    _progressMessage->setTextFormat(Qt::PlainText);
    layout->addWidget(_progressMessage);
    // The bar's range is set per task and may be scaled down, so its own percentage text is
    // hidden.
    _progressBar = new QProgressBar(_progressPanel);
    _progressBar->setMinimumWidth(320);
    _progressBar->setTextVisible(false);
    layout->addWidget(_progressBar);
    _progressCancelButton = new QPushButton(text("CANCEL"), _progressPanel);
    layout->addWidget(_progressCancelButton, 0, Qt::AlignRight);
    connect(_progressCancelButton, &QPushButton::clicked, this, [this] { doProgressCancel(); });
    // Escape and the close box are the Cancel button.
    connect(_progressPanel, &QDialog::rejected, this, [this] {
        // Escape or the close box only cancels while a list update or a download runs; otherwise
        // the panel just closes.
        if (_threadSpawned || filesAreDownloading())
            doProgressCancel();
    });
}

void TemplateManagerWindowController::makePreviewWindow() {
    // The preview is a plain window, not a sheet. Its Install button hides it and installs the
    // table's current selection.
    _previewWindow = new QDialog(window());
    auto* layout = new QVBoxLayout(_previewWindow);
    _previewImageView = new QLabel(_previewWindow);
    _previewImageView->setAlignment(Qt::AlignCenter);
    _previewImageView->setMinimumSize(320, 240);
    layout->addWidget(_previewImageView, 1);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto field = [this, form](const char* key) {
        auto* label = new QLabel(_previewWindow);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        form->addRow(text(key), label);
        return label;
    };
    _previewNameField = field("TM_NAME_LABEL");
    _previewCreatorField = field("TM_CREATOR_LABEL");
    _previewCategoryField = field("TM_CATEGORY_LABEL");
    _previewDescriptionField = field("TM_DESCRIPTION_LABEL");
    auto* install = new QPushButton(text("TM_EXCHANGE_INSTALL_ITEM"), _previewWindow);
    connect(install, &QPushButton::clicked, this, [this] { exchangeInstallTemplate(); });
    layout->addWidget(install, 0, Qt::AlignRight);
}

void TemplateManagerWindowController::makeDownloadErrorPanel() {
    // Lists several failed downloads by name and reason. The table gets its data source in
    // finishExchangeSetUp.
    _downloadErrorPanel = new QDialog(window());
    _downloadErrorPanel->setWindowModality(Qt::WindowModal);
    SheetKeyboard::keep(_downloadErrorPanel);
    _downloadErrorPanel->setWindowTitle(text("DOWNLOAD_FAILED_ERROR_TITLE"));
    auto* layout = new QVBoxLayout(_downloadErrorPanel);
    auto* message = new QLabel(text("DOWNLOADS_FAILED_MSG"), _downloadErrorPanel);
    layout->addWidget(message);
    _failedFilesTable = new VQToolTipTableView(_downloadErrorPanel);
    _failedFilesTable->setAccessibleName(text("DOWNLOAD_FAILED_ERROR_TITLE"));
    _failedFilesTable->addTableColumn(str("name"), text("TM_NAME_COLUMN"));
    _failedFilesTable->addTableColumn(str("reason"), text("TM_REASON_COLUMN"));
    _failedFilesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _failedFilesTable->setMinimumSize(420, 160);
    layout->addWidget(_failedFilesTable);
    auto* ok = new QPushButton(text("OK"), _downloadErrorPanel);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Dismissing forgets the failures shown.
    connect(ok, &QPushButton::clicked, _downloadErrorPanel, &QDialog::accept);
    // finished fires on accept and on reject alike, so the failures are forgotten however the
    // panel is closed.
    connect(_downloadErrorPanel, &QDialog::finished, this,
            [this] { _failedTemplateDownloads.clear(); });
}

// The master list is loaded before the filter menu is refreshed, so the menu gets its category
// items. The ignored list is read before the table gets its data source, because the rows depend
// on it.
void TemplateManagerWindowController::finishExchangeSetUp() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    _masterExchangeList = TemplateExchange::loadMasterList();
    refreshExchangeFilterMenu();
    _ignoredExchangeList = defaults.arrayForKey(str(kTemplateManagerIgnoredExchangeListKey));
    _exchangeTable->setDataSource(this);
    _exchangeTable->doubleAction = [this] { exchangePreviewTemplate(); };
    _failedFilesTable->setDataSource(this);
    _exchangeTable->reloadData();
    exchangeSelectionChanged();
    showExchangeDate();
    if (defaults.objectForKey(str(kTemplateManagerFilterKey)).isValid()) {
        const int index =
            _exchangeFilterMenu->findText(defaults.stringForKey(str(kTemplateManagerFilterKey)));
        // A saved title that is no longer in the menu gives -1, and the header gives 0; both fall
        // back to new and updated.
        _exchangeFilterMenu->setCurrentIndex(index > 0 ? index : 1);
        exchangeFilterChanged();
    }
}

// The stored UTC date is shown in local time; any other stored value reads as NEVER.
void TemplateManagerWindowController::showExchangeDate() {
    const QVariant date = UserDefaults::standardUserDefaults().objectForKey(
        str(kTemplateManagerLastExchangeCheckDateKey));
    _exchangeMessageField->setText(
        date.typeId() == QMetaType::QDateTime
            ? TemplateExchange::dateDescription(date.toDateTime().toLocalTime())
            : text("NEVER"));
}

// The list update.

void TemplateManagerWindowController::exchangeCheckForUpdates() {
    // Refused while a list update or a download is already running, since both share the progress
    // sheet.
    if (_threadSpawned || filesAreDownloading())
        return;
    const Qt::KeyboardModifiers developer =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // Developer mode needs Control, Alt and Shift all held when the update starts; other modifiers
    // held as well do not matter.
    _developerMode = (QGuiApplication::queryKeyboardModifiers() & developer) == developer;
    // While this is true, cancelling sets _abortListUpdate instead of stopping an install, and the
    // worker's progress calls update the bar.
    _updatingList = true;
    _abortListUpdate = false;
    // A 0–0 range shows a busy bar until the worker reports how many steps there are.
    _progressBar->setRange(0, 0);
    showProgressSheet(text("UPDATING_EXCHANGELIST"));
    // The two flags are the handshake that threadMonitor polls: spawned here, completed by the
    // worker.
    _threadSpawned = true;
    _threadComplete = false;
    ExchangeClient client = makeExchangeClient();
    // The client reads the member flag that doProgressCancel sets, so a cancel reaches the
    // transfer.
    client.abort = &_abortListUpdate;
    const QVariantList old = _masterExchangeList.value_or(QVariantList());
    QPointer<TemplateManagerWindowController> self(this);
    const bool developerMode = _developerMode;
    // The worker writes only _workerList and _threadComplete; every change to the widgets is
    // posted back through onMain.
    _listWorker = std::thread([this, self, client, old, developerMode]() mutable {
        ExchangeClient::Progress progress;
        // The range is 0 to count - 1. For example, a count of 10 gives 0–9, while a count of 0 or
        // 1 gives 0–0, which stays a busy bar.
        progress.begin = [self](int count) {
            onMain(self, [count](TemplateManagerWindowController* controller) {
                if (controller->_updatingList)
                    controller->_progressBar->setRange(0, std::max(0, count - 1));
            });
        };
        // Each step the client reports moves the bar on by one.
        progress.advance = [self] {
            onMain(self, [](TemplateManagerWindowController* controller) {
                if (controller->_updatingList)
                    controller->_progressBar->setValue(controller->_progressBar->value() + 1);
            });
        };
        // The result is stored before the completion flag is set, because threadMonitor reads the
        // result once it sees the flag.
        _workerList = client.getMasterExchangeList(old, developerMode, progress);
        _threadComplete = true;
    });
    // Polled every 100 ms on the main thread; threadMonitor stops and deletes the timer.
    _listWatch = new QTimer(this);
    _listWatch->setInterval(kListWatchMs);
    connect(_listWatch, &QTimer::timeout, this, [this] { threadMonitor(); });
    _listWatch->start();
}

// Waits until the worker is done, then joins it and takes its result, leaving _workerList empty.
void TemplateManagerWindowController::threadMonitor() {
    if (!_threadSpawned || !_threadComplete)
        return;
    _listWatch->stop();
    _listWatch->deleteLater();
    _listWatch = nullptr;
    _listWorker.join();
    const ExchangeClient::ListResult result = std::exchange(_workerList, {});
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // With no connection, the old list is kept and the user is told. A cancelled or aborted update
    // stores nothing. A listed result replaces the list and stamps the check date. Any other
    // outcome clears the list, which is then stored empty.
    if (result.outcome == ExchangeClient::Outcome::NoConnection) {
        ModalAlert::Request request(text("NO_INTERNET_ERROR_TITLE"), text("NO_INTERNET_ERROR_MSG"));
        request.defaultButton = text("OK");
        ModalAlert::run(request);
    } else if (result.outcome != ExchangeClient::Outcome::Aborted && !_abortListUpdate) {
        if (result.outcome == ExchangeClient::Outcome::Listed) {
            _masterExchangeList = result.list;
            defaults.setObjectForKey(QDateTime::currentDateTimeUtc(),
                                     str(kTemplateManagerLastExchangeCheckDateKey));
        } else {
            _masterExchangeList.reset();
        }
        TemplateExchange::storeMasterList(_masterExchangeList);
        refreshExchangeFilterMenu();
        defaults.synchronize();
    }
    // Whatever the outcome, the sheet closes, the flags reset and the rows are rebuilt from
    // whatever list remains.
    showExchangeDate();
    closeProgressSheet();
    _threadSpawned = false;
    _abortListUpdate = false;
    _developerMode = false;
    exchangeFilterChanged();
}

// Cancel is enabled again because doProgressCancel disabled it on the last cancel.
void TemplateManagerWindowController::showProgressSheet(const QString& message) {
    _progressPanel->setWindowTitle(message);
    _progressMessage->setText(message);
    _progressCancelButton->setEnabled(true);
    _progressPanel->show();
}

void TemplateManagerWindowController::closeProgressSheet() {
    _progressPanel->hide();
}

// Rows.

ExchangeFilter TemplateManagerWindowController::currentExchangeFilter() const {
    // The filter is chosen by the item's title: IGNORED and ALL by text, anything past the
    // separator as a category, and anything else (the header or index 1) as new and updated.
    const QString title = _exchangeFilterMenu->currentText();
    if (title == text("IGNORED"))
        return ExchangeFilter::ignored();
    if (title == text("ALL"))
        return ExchangeFilter::all();
    if (_exchangeFilterMenu->currentIndex() > 4)
        return ExchangeFilter::ofCategory(title);
    return ExchangeFilter::newAndUpdated();
}

// Rows are built from the master list, the ignored entries and the filter. The callback gives an
// installed template's version by document ID, or nothing when that ID is not installed.
QVariantList TemplateManagerWindowController::buildFilteredExchangeList() {
    NewTemplateManager* manager = _templateManager;
    return TemplateExchange::buildFilteredExchangeList(
        _masterExchangeList.value_or(QVariantList()), _ignoredExchangeList, currentExchangeFilter(),
        [manager](const QString& id) -> std::optional<int32_t> {
            const TemplateHandleRef handle = manager->templateWithID(id);
            if (!handle)
                return std::nullopt;
            return handle->version();
        });
}

// Built on first use; exchangeFilterChanged replaces it whenever the rows could change.
const QVariantList& TemplateManagerWindowController::exchangeInfo() {
    if (!_exchangeInfo)
        _exchangeInfo = buildFilteredExchangeList();
    return *_exchangeInfo;
}

QStringList TemplateManagerWindowController::exchangeTemplateCategories() const {
    return TemplateExchange::exchangeTemplateCategories(
        _masterExchangeList.value_or(QVariantList()));
}

void TemplateManagerWindowController::refreshExchangeFilterMenu() {
    const QString title = _exchangeFilterMenu->currentText();
    // Old categories start at index 5, after the separator, and are all removed before the current
    // ones are added.
    while (_exchangeFilterMenu->count() > 5)
        _exchangeFilterMenu->removeItem(5);
    _exchangeFilterMenu->addItems(exchangeTemplateCategories());
    const int index = _exchangeFilterMenu->findText(title);
    // The old title is chosen again if it still exists. For example, a category that has left the
    // exchange falls back to new and updated.
    _exchangeFilterMenu->setCurrentIndex(index > 0 ? index : 1);
}

void TemplateManagerWindowController::exchangeFilterChanged() {
    // The selection is cleared after reloading, because the old row numbers would now point at
    // other records.
    _exchangeInfo = buildFilteredExchangeList();
    _exchangeTable->reloadData();
    _exchangeTable->deselectAll();
    exchangeSelectionChanged();
    updateExchangeButtons();
}

QList<int> TemplateManagerWindowController::selectedExchangeRows() const {
    QList<int> rows;
    // Rows beyond the current list are dropped, and the rest are sorted ascending so that commands
    // walk them in table order.
    if (!_exchangeTable->selectionModel())
        return rows;
    for (const QModelIndex& index : _exchangeTable->selectionModel()->selectedRows())
        if (_exchangeInfo && index.row() < _exchangeInfo->size())
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A row's exchange record is kept under kExchangeRowInfoKey; a row out of range gives an empty
// map.
QVariantMap TemplateManagerWindowController::exchangeRecordAt(int row) const {
    if (!_exchangeInfo || row < 0 || row >= _exchangeInfo->size())
        return {};
    return _exchangeInfo->at(row).toMap().value(str(kExchangeRowInfoKey)).toMap();
}

// A row out of range gives status 0.
int TemplateManagerWindowController::exchangeStatusAt(int row) const {
    if (!_exchangeInfo || row < 0 || row >= _exchangeInfo->size())
        return 0;
    return _exchangeInfo->at(row).toMap().value(str(kExchangeRowStatusKey)).toInt();
}

// Information.

QImage TemplateManagerWindowController::brokenGlobe() {
    // Shown in place of any picture that could not be fetched or read.
    return TemplateButtonCell::namedImage(str("BrokenGlobe")).pixels();
}

// Each call bumps the generation behind the pointer, and a picture is applied only if no later
// call has bumped it again. For example, selecting A (generation 5) then B (6) drops A's picture
// when it arrives, because 5 ≠ 6.
void TemplateManagerWindowController::loadExchangeImage(
    const QString& location, QSize bounds, int* generation,
    std::function<void(const QImage&, bool)> apply) {
    const int asked = ++*generation;
    // Counts pictures still loading; each is counted down on the main thread when it arrives, used
    // or not.
    ++_exchangeImagesLoading;
    const QUrl url = QUrl::fromUserInput(location);
    QPointer<TemplateManagerWindowController> self(this);
    const long timeout = exchangeTimeoutMs;
    // Detached: it holds nothing of the controller but the guarded pointer.
    QThread* loader = QThread::create([self, url, bounds, asked, generation, apply, timeout] {
        QImage image;
        if (url.scheme() == str("http") || url.scheme() == str("https")) {
            URLFetch::Options options;
            options.timeoutMs = timeout;
            options.maxBytes = 32 * 1024 * 1024;
            const URLFetch::Result fetched = URLFetch::get(url, options);
            if (fetched.ok()) {
                const PictureReader reader(url.toDisplayString(), fetched.body);
                PictureReader::Request request;
                // The decode size is the picture scaled to fit the bounds, but never larger than
                // the picture itself and at least 1 × 1. For example, 1000 × 500 in 180 × 180
                // gives 180 × 90, while 100 × 50 stays 100 × 50.
                if (reader.isReadable())
                    request.size = reader.size().boundedTo(
                        reader.size().scaled(bounds, Qt::KeepAspectRatio).expandedTo({1, 1}));
                image = reader.read(request);
            }
        }
        onMain(self, [asked, generation, apply, image](TemplateManagerWindowController* owner) {
            // The count is lowered before the generation test, so dropped pictures are counted out
            // too.
            --owner->_exchangeImagesLoading;
            // A picture for a row no longer selected is dropped.
            if (*generation == asked)
                apply(image.isNull() ? brokenGlobe() : image, !image.isNull());
        });
    });
    // The thread deletes itself when it ends, so nothing keeps it.
    QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start();
}

void TemplateManagerWindowController::exchangeSelectionChanged() {
    const QList<int> rows = selectedExchangeRows();
    QLabel* const fields[] = {_exchangeCategoryField, _exchangeVersionField, _exchangeFileSizeField,
                              _exchangePaperSizeField, _exchangeDescriptionField};
    // Bumped first, so a thumbnail still loading for the old selection is dropped even when the
    // selection becomes empty.
    ++_thumbnailGeneration;
    if (rows.isEmpty()) {
        for (QLabel* field : fields)
            field->clear();
        _exchangeThumbnailView->clear();
    } else {
        // The fields show the table's selected row when it has one, otherwise the first selected
        // row.
        const QVariantMap record = exchangeRecordAt(
            _exchangeTable->selectedRow() >= 0 ? _exchangeTable->selectedRow() : rows.first());
        // A missing key shows "NA". The version is decoded, the file size formatted by the host,
        // and the paper size read from its string form.
        const auto has = [&record](const char* key) { return record.contains(str(key)); };
        _exchangeCategoryField->setText(recordText(record, "template_category"));
        _exchangeVersionField->setText(
            has("template_version")
                ? DecodeVersion(int32_t(record.value(str("template_version")).toLongLong()))
                : text("NA"));
        _exchangeFileSizeField->setText(
            has("template_filesize")
                ? host().fileSizeString(record.value(str("template_filesize")).toLongLong())
                : text("NA"));
        if (has("template_papersize")) {
            const Size size = sizeFromString(record.value(str("template_papersize")).toString());
            _exchangePaperSizeField->setText(UTPaperSizeStr(float(size.width), float(size.height)));
        } else {
            _exchangePaperSizeField->setText(text("NA"));
        }
        _exchangeDescriptionField->setText(
            has("template_description")
                ? makeBlandStringFromString(record.value(str("template_description")).toString())
                : text("NA"));
        const QVariant thumbnail = record.value(str("template_thumbnail"));
        _exchangeThumbnailView->clear();
        // A string is a location to fetch in the background; a stored image is shown at once; any
        // other value leaves the view empty.
        if (thumbnail.typeId() == QMetaType::QString) {
            loadExchangeImage(thumbnail.toString(), QSize(kThumbnailSide, kThumbnailSide),
                              &_thumbnailGeneration, [this](const QImage& image, bool) {
                                  _exchangeThumbnailView->setPixmap(QPixmap::fromImage(
                                      image.scaled(kThumbnailSide, kThumbnailSide,
                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                              });
        } else if (thumbnail.typeId() == QMetaType::QImage) {
            _exchangeThumbnailView->setPixmap(QPixmap::fromImage(thumbnail.value<QImage>()));
        }
    }
    updateExchangeButtons();
}

// Only acts with nothing selected. The description then says the exchange is unavailable when
// there is no master list, and is empty otherwise.
void TemplateManagerWindowController::updateExchangeButtons() {
    if (!selectedExchangeRows().isEmpty())
        return;
    _exchangeDescriptionField->setText(
        _masterExchangeList ? QString() : text("EXCHANGE_UNAVAILABLE_DESCRIPTION"));
    _exchangeThumbnailView->clear();
}

// Previews the table's selected row and does nothing without one. The picture is decoded to fit
// the screen's available size.
void TemplateManagerWindowController::exchangePreviewTemplate() {
    const int row = _exchangeTable->selectedRow();
    if (row < 0)
        return;
    const QVariantMap record = exchangeRecordAt(row);
    _previewNameField->setText(recordText(record, "template_name"));
    _previewCreatorField->setText(recordText(record, "template_creator"));
    _previewCategoryField->setText(recordText(record, "template_category"));
    _previewDescriptionField->setText(
        record.contains(str("template_description"))
            ? makeBlandStringFromString(record.value(str("template_description")).toString())
            : text("NA"));
    _previewImageView->clear();
    const QString name = recordText(record, "template_name");
    _previewWindow->setWindowTitle(stringWithFormat(text("EXCHANGE_PREVIEW_TITLE"), name));
    const QString location = record.value(str("template_preview")).toString();
    const QSize screen = _previewWindow->screen()->availableSize();
    // A picture that could not be loaded shows the broken globe, and the title names "NA" instead
    // of the template.
    loadExchangeImage(location, screen, &_previewGeneration,
                      [this](const QImage& image, bool loaded) {
                          _previewImageView->setPixmap(QPixmap::fromImage(image));
                          if (!loaded)
                              _previewWindow->setWindowTitle(
                                  stringWithFormat(text("EXCHANGE_PREVIEW_TITLE"), text("NA")));
                      });
    _previewWindow->show();
    _previewWindow->raise();
    _previewWindow->activateWindow();
}

// The table's current selection is installed, whatever row the preview showed.
void TemplateManagerWindowController::exchangeInstallTemplate() {
    _previewWindow->hide();
    installTemplates();
}

// Saves the ignored entries and rebuilds the rows, so a newly ignored row leaves the
// new-and-updated view.
void TemplateManagerWindowController::storeIgnoredList() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(_ignoredExchangeList, str(kTemplateManagerIgnoredExchangeListKey));
    defaults.synchronize();
    exchangeFilterChanged();
}

void TemplateManagerWindowController::exchangeIgnoreTemplate() {
    bool changed = false;
    for (const int row : selectedExchangeRows()) {
        const int status = exchangeStatusAt(row);
        // Only new or updated rows can be ignored. The whole row entry is kept, which is why
        // acknowledging reads the record under kExchangeRowInfoKey.
        if (status == kExchangeRowUpdated || status == kExchangeRowNew) {
            _ignoredExchangeList.append(_exchangeInfo->at(row));
            changed = true;
        }
    }
    if (changed)
        storeIgnoredList();
}

void TemplateManagerWindowController::exchangeAcknowledgeTemplate() {
    bool changed = false;
    for (const int row : selectedExchangeRows()) {
        // Only ignored rows can be acknowledged; other rows are passed over.
        if (exchangeStatusAt(row) != kExchangeRowIgnored)
            continue;
        const QString id = TemplateExchange::documentID(exchangeRecordAt(row));
        for (qsizetype i = 0; i < _ignoredExchangeList.size(); ++i) {
            const QVariant entry = _ignoredExchangeList[i];
            if (TemplateExchange::documentID(
                    entry.toMap().value(str(kExchangeRowInfoKey)).toMap()) == id) {
                // Every entry equal to the matched one is removed, and the search stops at the
                // first matching ID.
                _ignoredExchangeList.removeAll(entry);
                changed = true;
                break;
            }
        }
    }
    if (changed)
        storeIgnoredList();
}

// Downloads and installation.

void TemplateManagerWindowController::installTemplates() {
    // Refused with nothing selected, during a download, or during a list update.
    const QList<int> rows = selectedExchangeRows();
    if (rows.isEmpty() || filesAreDownloading() || _threadSpawned)
        return;
    QList<ExchangeDownload> requests;
    QStringList replaceIDs;
    bool updates = false;
    for (const int row : rows) {
        const int status = exchangeStatusAt(row);
        if (status != kExchangeRowUpdated && status != kExchangeRowNew)
            continue;
        const QVariantMap record = exchangeRecordAt(row);
        // An updated row's ID joins the IDs to replace even when the row has no location, so the
        // replace question can come up with nothing to download.
        if (status == kExchangeRowUpdated) {
            updates = true;
            replaceIDs.append(TemplateExchange::documentID(record));
        }
        if (!record.contains(str(kExchangeLocationKey)))
            continue;
        // A negative or missing file size counts as 0 bytes.
        ExchangeDownload request;
        request.displayName = record.value(str(kExchangeNameKey)).toString();
        request.location = record.value(str(kExchangeLocationKey)).toString();
        request.fileSize = std::max<qint64>(0, record.value(str("template_filesize")).toLongLong());
        requests.append(request);
    }
    // With no updates among the rows, the downloads start at once. Otherwise they start only after
    // the user agrees to replace, and only those IDs may replace installed templates.
    if (!updates) {
        if (!requests.isEmpty())
            initiateTemplatesDownload(requests, {});
        return;
    }
    ModalAlert::Request request(text("REPLACE_TEMP"), text("REPLACE_TEMP_DESC"));
    request.defaultButton = text("REPLACE");
    request.alternateButton = text("CANCEL");
    QPointer<TemplateManagerWindowController> self(this);
    ModalAlert::beginSheet(window(), request, [self, requests, replaceIDs](int answer) {
        if (self && answer == ModalAlert::DefaultReturn && !requests.isEmpty())
            self->initiateTemplatesDownload(requests, replaceIDs);
    });
}

void TemplateManagerWindowController::initiateTemplatesDownload(
    const QList<ExchangeDownload>& requests, const QStringList& replaceIDs) {
    // Each batch downloads into a fresh folder with a unique name, removed when the batch ends.
    _tempDownloadFolderPath =
        host().tempFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(_tempDownloadFolderPath);
    // From now on, cancelling stops the install rather than a list update.
    _updatingList = false;
    _abortInstall = false;
    _replaceIDs = replaceIDs;
    _templatesDownloadInfo.clear();
    _failedTemplateDownloads.clear();
    _downloadsQueue = requests;
    qint64 total = 0;
    for (const ExchangeDownload& request : requests)
        total += request.fileSize;
    // The bar counts in bytes; QProgressBar counts in int, so large batches count kilobytes.
    _progressBar->setRange(0, 0);
    // For example, two templates of 1000 and 3000 bytes give a maximum of 3 × 2 + 4000 = 4006.
    _progressBar->setProperty("lumiskMaximum", kStepsPerTemplate * qint64(requests.size()) + total);
    _progressBar->setProperty("lumiskValue", qint64(0));
    // Advancing by zero sets the bar's range and scale before anything is received.
    advanceProgress(0);
    showProgressSheet(text("DOWNLOADING_FILES"));
    startNextDownloads();
}

// Values are clamped at the maximum. Above INT_MAX, both are divided by a common scale. For
// example, 5,000,000,000 gives a scale of 5,000,000,000 / 2,147,483,647 + 1 = 3, so the range is
// 0–1,666,666,666.
void TemplateManagerWindowController::advanceProgress(qint64 by) {
    const qint64 maximum = _progressBar->property("lumiskMaximum").toLongLong();
    const qint64 value = std::min(maximum, _progressBar->property("lumiskValue").toLongLong() + by);
    _progressBar->setProperty("lumiskValue", value);
    const qint64 scale = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    _progressBar->setRange(0, int(maximum / scale));
    _progressBar->setValue(int(value / scale));
}

bool TemplateManagerWindowController::filesAreDownloading() const {
    for (const ExchangeDownload& record : _templatesDownloadInfo)
        if (record.status == ExchangeDownload::Downloading)
            return true;
    return false;
}

// Downloads run one at a time. Refused requests go straight to the failures and the loop goes on.
// An accepted one starts its worker and returns; downloadDidFinish then calls this again.
void TemplateManagerWindowController::startNextDownloads() {
    while (!_downloadsQueue.isEmpty() && !_abortInstall) {
        ExchangeDownload request = _downloadsQueue.takeFirst();
        const QUrl url = QUrl::fromUserInput(request.location);
        // The file name is the server's: one safe name in the folder, or none at all.
        const QString name = SafeFileName(
            QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).section(u'/', -1).toUtf8()));
        // The server's last path segment is percent-decoded and made safe, then made unique in the
        // batch folder.
        const QString destination =
            QDir(_tempDownloadFolderPath)
                .filePath(UniqueFileNameInFolder(name, _tempDownloadFolderPath));
        QString refusal;
        // Refused: a location that is not a valid web address, or a name that would land outside
        // the batch folder.
        if (!url.isValid() || (url.scheme() != str("http") && url.scheme() != str("https")))
            refusal = stringWithFormat(text("TM_DOWNLOAD_NOT_WEB"), request.location);
        else if (!PathIsDirectlyInFolder(destination, _tempDownloadFolderPath))
            refusal = stringWithFormat(text("TM_DOWNLOAD_BAD_NAME"), request.location);
        if (!refusal.isEmpty()) {
            // Told with the other failures: an Install that does nothing visible
            // would leave the user guessing.
            qWarning("Download failed to start for '%s'\n", qPrintable(request.location));
            request.status = ExchangeDownload::Failed;
            request.reason = refusal;
            _failedTemplateDownloads.append(request);
            // A refused template is counted as done in full: its bytes and all three steps.
            advanceProgress(request.fileSize + kStepsPerTemplate);
            continue;
        }
        // The name is taken now, so that the next download of the same name gets another.
        QFile placeholder(destination);
        // NewOnly does not open an existing file, so two downloads cannot take the same name.
        placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        placeholder.close();
        request.destinationPath = destination;
        request.status = ExchangeDownload::Downloading;
        // The index names this record in the worker's callbacks. The list only grows until it is
        // cleared, and callbacks check the index against its size.
        const int index = int(_templatesDownloadInfo.size());
        _templatesDownloadInfo.append(request);
        // A std::thread that is still joinable must not be assigned over, so the previous transfer
        // is joined first.
        if (_downloadWorker.joinable())
            _downloadWorker.join();
        QPointer<TemplateManagerWindowController> self(this);
        const long timeout = exchangeTimeoutMs;
        _downloadWorker = std::thread([this, self, url, destination, index, timeout] {
            // The placeholder only held the name; the transfer writes the file itself.
            QFile::remove(destination);
            URLFetch::Options options;
            options.timeoutMs = timeout;
            options.maxBytes = kMaxDownloadBytes;
            // The transfer watches the install's cancel flag, so cancelling stops it.
            options.alsoCancelled = &_abortInstall;
            // Each received chunk is posted to the main thread as a byte count for this record.
            const URLFetch::Result result =
                URLFetch::download(url, destination, options, [self, index](int64_t length) {
                    onMain(self, [index, length](TemplateManagerWindowController* controller) {
                        controller->downloadReceived(index, length);
                    });
                });
            const bool ok = result.ok();
            const QString error = result.error;
            onMain(self, [index, ok, error](TemplateManagerWindowController* controller) {
                controller->downloadDidFinish(index, ok, error);
            });
        });
        return;
    }
    if (!filesAreDownloading())
        installDownloadedTemplates();
}

// Chunks arriving after a cancel cleared the records are ignored.
void TemplateManagerWindowController::downloadReceived(int index, qint64 length) {
    if (index >= _templatesDownloadInfo.size())
        return;
    _templatesDownloadInfo[index].bytesReceived += length;
    advanceProgress(length);
}

// Ignores records that were cleared or are no longer downloading. Success adds one step. Failure
// adds the bytes not received and all three steps, so the bar ends where it would have. For
// example, 400 of 1000 bytes then a failure adds 3 + 600.
void TemplateManagerWindowController::downloadDidFinish(int index, bool ok, const QString& error) {
    if (index >= _templatesDownloadInfo.size() ||
        _templatesDownloadInfo[index].status != ExchangeDownload::Downloading)
        return;
    ExchangeDownload& record = _templatesDownloadInfo[index];
    if (ok) {
        advanceProgress(1);
        record.status = ExchangeDownload::Finished;
    } else {
        advanceProgress(kStepsPerTemplate +
                        std::max<qint64>(0, record.fileSize - record.bytesReceived));
        record.status = ExchangeDownload::Failed;
        record.reason = error;
        qWarning("Download of '%s' has failed with error '%s'.\n", qPrintable(record.location),
                 qPrintable(error.isEmpty() ? str("An error occured during download.") : error));
        _failedTemplateDownloads.append(record);
    }
    // After a cancel, cancelInstall does the clean-up, so no further download starts.
    if (_abortInstall)
        return;
    startNextDownloads();
}

// During a list update, cancelling only raises the flag, and threadMonitor ends the update. During
// an install, the transfer is stopped and the batch is closed.
void TemplateManagerWindowController::doProgressCancel() {
    _progressMessage->setText(text("CANCELING"));
    _progressCancelButton->setEnabled(false);
    if (_updatingList) {
        _abortListUpdate = true;
        return;
    }
    _abortInstall = true;
    cancelInstall();
}

// Joining blocks until the transfer notices the flag. The records are cleared so that its late
// callbacks find nothing; then the batch is cleaned up and any failures so far are reported.
void TemplateManagerWindowController::cancelInstall() {
    // The transfer notices the flag within a moment; its result is then ignored.
    if (_downloadWorker.joinable())
        _downloadWorker.join();
    _templatesDownloadInfo.clear();
    _downloadsQueue.clear();
    installDownloadedTemplates();
}

// Any failure removes the unpacked file and returns an empty path with a reason. Success returns
// the file's unique path in the folder.
QString TemplateManagerWindowController::extractZipFile(const QString& packedPath,
                                                        const QString& folder, QString& reason) {
    const auto attributes = LocalFileAttributeInfo::fileAttributesInfoWithPath(folder);
    if (!attributes || !attributes->fileIsDirectory()) {
        reason = text("TM_UNPACK_NO_FOLDER");
        return {};
    }
    // Unpacks to a hidden file with a unique name first, so the final name is chosen only after
    // the archive is read.
    const QString unpacked = QDir(folder).filePath(
        str(".unpacking-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const GzipUnpacker::Result result = GzipUnpacker::unpackFile(
        packedPath, unpacked, GzipUnpacker::kDefaultMaxOutput, &_abortInstall);
    if (!result.ok) {
        reason = result.error;
        return {};
    }
    // As gunzip restores it: the stored name, else the packed name less ".gz".
    QString name = QFileInfo(result.storedName).fileName();
    // For example, a packed "X.gz" with no stored name becomes "X", which is then refused unless
    // it ends in the template extension.
    if (result.storedName.isEmpty()) {
        name = QFileInfo(packedPath).fileName();
        if (name.endsWith(str(kGzipSuffix)))
            name.chop(int(qstrlen(kGzipSuffix)));
    }
    // Only the last segment of a stored name is used, then made safe, so the file cannot leave the
    // folder.
    name = SafeFileName(result.storedName.isEmpty() ? name : result.storedName.section(u'/', -1));
    if (QFileInfo(name).suffix() != str(kTemplateFileExtension)) {
        QFile::remove(unpacked);
        reason = text("TM_UNPACK_NO_TEMPLATE");
        return {};
    }
    const QString target = QDir(folder).filePath(UniqueFileNameInFolder(name, folder));
    // A rename onto an existing file fails, and so does a target outside the folder.
    if (!PathIsDirectlyInFolder(target, folder) || !QFile::rename(unpacked, target)) {
        QFile::remove(unpacked);
        reason = text("TM_UNPACK_NO_TEMPLATE");
        return {};
    }
    return target;
}

// Runs once nothing is downloading. Finished downloads are unpacked into a fresh folder, one step
// each, then installed, one step each. The batch is then cleared, both folders are removed, the
// bar is filled and the failures are reported.
void TemplateManagerWindowController::installDownloadedTemplates() {
    if (filesAreDownloading())
        return;
    if (_downloadWorker.joinable())
        _downloadWorker.join();
    QString unpackFolder;
    QList<std::pair<QString, ExchangeDownload>> templates;
    // Skipped after a cancel or with nothing downloaded, but the clean-up below still runs.
    if (!_templatesDownloadInfo.isEmpty() && !_abortInstall) {
        unpackFolder =
            host().tempFolder() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(unpackFolder);
        for (ExchangeDownload& record : _templatesDownloadInfo) {
            if (record.status != ExchangeDownload::Finished)
                continue;
            _progressMessage->setText(stringWithFormat(
                text("PREPARING_FILE"), QFileInfo(record.destinationPath).fileName()));
            QString reason;
            const QString path = extractZipFile(record.destinationPath, unpackFolder, reason);
            if (path.isEmpty()) {
                record.status = ExchangeDownload::Failed;
                record.reason = reason;
                _failedTemplateDownloads.append(record);
            } else {
                templates.append({path, record});
            }
            advanceProgress(1);
            // A cancel while unpacking drops every unpacked template, so none of the batch is
            // installed.
            if (_abortInstall) {
                templates.clear();
                break;
            }
        }
    }
    bool installed = false;
    for (const auto& [path, record] : templates) {
        if (_abortInstall)
            break;
        _progressMessage->setText(
            stringWithFormat(text("INSTALLING_FILE"), QFileInfo(path).fileName()));
        // The installs run on the main thread without returning to the event loop, so the message
        // is painted now.
        _progressMessage->repaint();
        // Only the updates the user agreed to replace may replace a template.
        const TemplateHandleRef incoming = TemplateHandle::templateHandleWithFile(path);
        // A file that is no template fails. A clash with an installed ID fails unless the user
        // agreed to replace that ID. Otherwise the manager installs it, replacing when there is a
        // clash.
        const QString id = incoming ? incoming->documentID() : QString();
        const bool clash = incoming && _templateManager->templateWithID(id);
        ExchangeDownload failed = record;
        if (!incoming) {
            failed.reason = text("TM_UNPACK_NO_TEMPLATE");
            _failedTemplateDownloads.append(failed);
        } else if (clash && !_replaceIDs.contains(id)) {
            failed.reason = text("TM_INSTALL_CLASH");
            _failedTemplateDownloads.append(failed);
        } else if (_templateManager->installTemplateAtFile(path, clash)) {
            installed = true;
        } else {
            failed.reason = text("TM_INSTALL_FAILED");
            _failedTemplateDownloads.append(failed);
        }
        advanceProgress(1);
    }
    // The records and queue are cleared before the folders go, so no late callback can find a
    // record.
    _templatesDownloadInfo.clear();
    _downloadsQueue.clear();
    if (!_tempDownloadFolderPath.isEmpty())
        QDir(_tempDownloadFolderPath).removeRecursively();
    _tempDownloadFolderPath.clear();
    if (!unpackFolder.isEmpty())
        QDir(unpackFolder).removeRecursively();
    // Whatever was left out or cancelled, the batch is over.
    advanceProgress(_progressBar->property("lumiskMaximum").toLongLong());
    closeProgressSheet();
    reportFailedDownloads();
    // The rows are rebuilt only when something was installed, since statuses may have changed.
    if (installed)
        exchangeFilterChanged();
}

// A single failure is shown as a sheet and taken off the list. Several fill the error table, and
// closing that panel clears them. With none, nothing is shown.
void TemplateManagerWindowController::reportFailedDownloads() {
    if (_failedTemplateDownloads.size() == 1) {
        const ExchangeDownload failed = _failedTemplateDownloads.takeFirst();
        ModalAlert::Request request(
            text("DOWNLOAD_FAILED_ERROR_TITLE"),
            stringWithFormat(text("DOWNLOAD_FAILED_ERROR_MSG"), failed.displayName) + u'\n' +
                failed.reason);
        request.defaultButton = text("OK");
        ModalAlert::beginSheet(window(), request, [](int) {});
    } else if (_failedTemplateDownloads.size() > 1) {
        _failedFilesTable->reloadData();
        _downloadErrorPanel->show();
    }
}
