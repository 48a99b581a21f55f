/*
 * Runs the iPhoto album selector sheet: an album table, a scrolling photo grid, a selection count,
 * and OK and Cancel. The constructor builds the dialog, subscribes to the shared bridge's reading
 * and refreshed notices and holds a look on it, then calls awakeFromNib, which restores the saved
 * size and album and shows that album's photos. Choosing an album fetches its photos from the
 * bridge, and buildMatrix replaces the grid; resizing the scroll view reflows it. A refreshed
 * library reloads the table and keeps the album by its ID. OK saves the size and album ID and ends
 * the sheet with 1, Cancel with 0.
 */
#include "catalog/VQIPhotoSelector.h"

#include "catalog/VQIPhotoBridge.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/ui/ModalAlert.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The sheet's size until the user has chosen one.
constexpr int kDefaultWidth = 620;
constexpr int kDefaultHeight = 440;
constexpr int kAlbumsWidth = 170;

// The photo grid's scroll view. The scroll area sets its own page step from
// the viewport whenever it lays out; the grid's step, whole rows less one, is
// put back each time.
class PhotoScrollView : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    void setPageScroll(int points) {
        _pageScroll = points;
        verticalScrollBar()->setPageStep(points);
    }
    // The base handling can lay out again in any of these three paths, so each one puts the grid's
    // page step back afterwards.
    bool event(QEvent* event) override {
        const bool handled = QScrollArea::event(event);
        verticalScrollBar()->setPageStep(_pageScroll);
        return handled;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool filtered = QScrollArea::eventFilter(watched, event);
        verticalScrollBar()->setPageStep(_pageScroll);
        return filtered;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        verticalScrollBar()->setPageStep(_pageScroll);
    }

private:
    int _pageScroll = VQIPhotoSelector::kPageScroll;
};

VQIPhotoButtonCell prototypeCell() {
    VQIPhotoButtonCell prototype;
    // Disabled, so the cells after the last photo cannot be selected or clicked.
    prototype.setEnabled(false);
    return prototype;
}

} // namespace

VQIPhotoSelector::VQIPhotoSelector() : WindowController(new QDialog) {
    // The cast relies on window() answering the QDialog handed to the base.
    _dialog = static_cast<QDialog*>(window());
    _dialog->setObjectName(QStringLiteral("VQIPhotoSelector"));
    _dialog->setWindowTitle(text("IPHOTO_SELECTOR_TITLE"));
    auto* layout = new QGridLayout(_dialog);
    _iPhotoAlbumsLabel = new QLabel(text("IPHOTO_ALBUMS_LABEL"), _dialog);
    _iPhotoPhotosLabel = new QLabel(text("IPHOTO_PHOTOS_LABEL"), _dialog);
    _iPhotoAlbumsTable = new VQAlbumTableView(_dialog);
    _iPhotoAlbumsTable->setFixedWidth(kAlbumsWidth);
    _iPhotoPhotosScrollView = new PhotoScrollView(_dialog);
    _iPhotoSelectionSummaryField = new QLabel(_dialog);
    _readingIndicator = new QWidget(_dialog);
    auto* reading = new QHBoxLayout(_readingIndicator);
    reading->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(_readingIndicator);
    // A range of 0 to 0 makes the bar a busy indicator rather than a count.
    busy->setRange(0, 0);
    busy->setMaximumWidth(120);
    reading->addWidget(busy);
    reading->addWidget(new QLabel(text("IPHOTO_READING"), _readingIndicator));
    auto* summary = new QHBoxLayout;
    summary->addWidget(_iPhotoSelectionSummaryField, 1);
    summary->addWidget(_readingIndicator);
    auto* buttons = new QDialogButtonBox(_dialog);
    _iPhotoOKButton = buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    _iPhotoCancelButton = buttons->addButton(text("CANCEL"), QDialogButtonBox::RejectRole);
    layout->addWidget(_iPhotoAlbumsLabel, 0, 0);
    layout->addWidget(_iPhotoPhotosLabel, 0, 1);
    layout->addWidget(_iPhotoAlbumsTable, 1, 0);
    layout->addWidget(_iPhotoPhotosScrollView, 1, 1);
    layout->addLayout(summary, 2, 0, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    connect(_iPhotoOKButton, &QPushButton::clicked, this, [this] { doOKButtonPressed(); });
    connect(_iPhotoCancelButton, &QPushButton::clicked, this, [this] { doCancelButtonPressed(); });
    // Escape is Cancel; Return goes to no button, as OK may be off.
    _iPhotoOKButton->setAutoDefault(false);
    _iPhotoCancelButton->setAutoDefault(false);
    // Escape and the window's close button end the sheet as Cancel does.
    connect(_dialog, &QDialog::finished, this, [this] { _ended = true; });
    _dialog->resize(kDefaultWidth, kDefaultHeight);

    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kVQIPhotoBridgeRefreshed), nullptr,
        [this](const Notification&) { iPhotoBridgeUpdated(); });
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kVQIPhotoBridgeReading), nullptr,
        [this](const Notification&) { updateReadingState(); });
    // Balanced by endLookingEverySecond in the destructor.
    VQIPhotoBridge::sharedIPhotoBridge()->beginLookingEverySecond();
    // Called last, as it uses every widget built above.
    awakeFromNib();
}

VQIPhotoSelector::~VQIPhotoSelector() {
    // Removing the observers stops notices from reaching lambdas that hold this; clearing the data
    // source stops the table from asking this for rows.
    VQIPhotoBridge::sharedIPhotoBridge()->endLookingEverySecond();
    NotificationCenter::defaultCenter().removeObserver(this);
    _iPhotoAlbumsTable->setDataSource(nullptr);
}

void VQIPhotoSelector::updateReadingState() {
    _readingIndicator->setVisible(VQIPhotoBridge::sharedIPhotoBridge()->isReading());
}

void VQIPhotoSelector::awakeFromNib() {
    updateReadingState();
    _iPhotoPhotosScrollView->setFrameShape(QFrame::StyledPanel);
    _iPhotoPhotosScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _iPhotoPhotosScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _iPhotoPhotosScrollView->verticalScrollBar()->setSingleStep(kLineScroll);
    static_cast<PhotoScrollView*>(_iPhotoPhotosScrollView)->setPageScroll(kPageScroll);

    // A size never saved is empty and leaves the default 620 x 440.
    const Size stored = host().preferencesNSSizeFor(PrefIPhotoSelectorSize);
    const QSize size(int(stored.width), int(stored.height));
    if (!size.isEmpty() && size != _dialog->size())
        _dialog->resize(size);
    // The scroll view takes its size from the sheet's before the grid is built.
    _dialog->layout()->activate();

    _settingAlbums = true;
    _iPhotoAlbumsTable->setDataSource(this);
    if (_iPhotoAlbumsTable->numberOfRows() > 0) {
        // An album ID no longer in the library, or none saved, selects the first row.
        const int row = rowOfAlbumID(host().preferencesIntFor(PrefIPhotoAlbumID));
        _iPhotoAlbumsTable->selectRow(row >= 0 ? row : 0);
    }
    _settingAlbums = false;
    albumSelectionHasChanged();
    // Also with no album to show, as while the library is being read.
    updateSelectionState();

    // Installed after the first grid is built, so resizes from here on reflow it.
    _iPhotoPhotosScrollView->installEventFilter(this);
    // Connected last, so the initial selection above does not build the grid a second time.
    connect(_iPhotoAlbumsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                if (!_settingAlbums)
                    albumSelectionHasChanged();
            });
}

int VQIPhotoSelector::rowOfAlbumID(int albumID) {
    const QVariantList albums = VQIPhotoBridge::sharedIPhotoBridge()->albums();
    // Bounded by the table's rows as well, as the bridge may hold albums the table has not
    // reloaded yet; -1 when no album has the ID.
    const int rows = std::min(int(albums.size()), _iPhotoAlbumsTable->numberOfRows());
    for (int row = 0; row < rows; ++row)
        if (iPhotoAlbumID(albums[row].toMap()) == albumID)
            return row;
    return -1;
}

// ---------------------------------------------------------------------------
// Albums and photos

void VQIPhotoSelector::albumSelectionHasChanged() {
    const int row = _iPhotoAlbumsTable->selectedRow();
    const QVariantList albums = VQIPhotoBridge::sharedIPhotoBridge()->albums();
    // With no row selected, or a row the album list has no entry for, the grid is emptied.
    if (row < 0 || row >= albums.size())
        setSelectedAlbum(std::nullopt);
    else
        setSelectedAlbum(albums[row].toMap());
}

void VQIPhotoSelector::setSelectedAlbum(const std::optional<QVariantMap>& album) {
    // An equal album is not shown again unless _photosStale forces it.
    if (!_photosStale && album == _selectedAlbum)
        return;
    _selectedAlbum = album;
    if (!album) {
        setDisplayedPhotoSet({});
        return;
    }
    // An album the bridge no longer finds gives no photos.
    setDisplayedPhotoSet(VQIPhotoBridge::sharedIPhotoBridge()
                             ->imagesInAlbumID(iPhotoAlbumID(*album))
                             .value_or(QVariantList()));
}

void VQIPhotoSelector::setDisplayedPhotoSet(const QVariantList& photos) {
    // The stale flag is cleared here, after forcing at most one rebuild.
    if (!_photosStale && photos == _displayedPhotoSet)
        return;
    _photosStale = false;
    _displayedPhotoSet = photos;
    buildMatrix();
}

// For example, a view 430 wide with a 1-pixel frame and, say, a 15-pixel scroller leaves 413.
int VQIPhotoSelector::contentWidth() const {
    // What the scroll view leaves its content beside the vertical scroller,
    // known also before the sheet is first shown.
    return _iPhotoPhotosScrollView->width() - 2 * _iPhotoPhotosScrollView->frameWidth() -
           _iPhotoPhotosScrollView->verticalScrollBar()->sizeHint().width();
}

int VQIPhotoSelector::contentHeight() const {
    return _iPhotoPhotosScrollView->height() - 2 * _iPhotoPhotosScrollView->frameWidth();
}

// 413 / 96 gives 4 columns; the floor of one keeps the row count's division away from zero.
int VQIPhotoSelector::columnsForWidth() const {
    // Narrower than one cell still shows one column, scrolled sideways by nobody.
    return std::max(1, contentWidth() / VQIPhotoButtonCell::kWidth);
}

void VQIPhotoSelector::releaseMatrix() {
    // takeWidget hands the old grid back to be deleted, and its destructor waits for its running
    // thumbnail reads; with no grid, null is deleted and nothing happens.
    delete _iPhotoPhotosScrollView->takeWidget();
    _theMatrix = nullptr;
}

void VQIPhotoSelector::buildMatrix() {
    releaseMatrix();
    // The cell building is bracketed by the host's wait-monitor calls, and only when there is a
    // host.
    HostServices* services = HostServices::current();
    if (services)
        services->resumeWaitMonitor();
    const int count = int(_displayedPhotoSet.size());
    _displayedPhotoCount = count;
    VQIPhotoMatrix* grid = nullptr;
    // An empty album leaves the scroll view without a grid, with _theMatrix null and the count
    // zero.
    if (count > 0) {
        const int columns = columnsForWidth();
        // For example, 10 photos in 4 columns make 3 rows; the 2 cells after the last photo stay
        // disabled prototype copies.
        const int rows = (count + columns - 1) / columns;
        grid = new VQIPhotoMatrix;
        grid->renewRowsColumns(rows, columns, prototypeCell());
        grid->sizeToCells();
        grid->action = [this] { doPhotoSelectionChanged(); };
        grid->doubleAction = [this] { doOKButtonPressed(); };
        for (int i = 0; i < count; ++i) {
            const QVariantMap photo = _displayedPhotoSet[i].toMap();
            VQIPhotoButtonCell& cell = grid->cells()[i];
            cell.setThumbnailSource(photo);
            cell.setTitle(iPhotoCaption(photo));
            cell.setFilePath(iPhotoImagePath(photo));
            cell.setEnabled(true);
            // Tags count from 1 in photo order; the grid matches arriving thumbnails by them.
            cell.setTag(i + 1);
        }
    }
    if (services)
        services->suspendWaitMonitor();
    if (grid) {
        // Put into the scroll view only once every cell is filled.
        _iPhotoPhotosScrollView->setWidget(grid);
        _theMatrix = grid;
    }
    updateSelectionState();
}

void VQIPhotoSelector::selectorHasResized() {
    if (_theMatrix) {
        // Reflowed only when the column or row count changes, which keeps the selection.
        const int columns = columnsForWidth();
        const int rows = (_displayedPhotoCount + columns - 1) / columns;
        if (columns != _theMatrix->numberOfColumns() || rows != _theMatrix->numberOfRows())
            _theMatrix->reflowToColumns(columns, _displayedPhotoCount, prototypeCell());
    }
    // A page is the whole rows in view less one, kept for context.
    const int rowHeight = VQIPhotoButtonCell::kHeight;
    // For example, 400 pixels of content height hold 3 whole rows of 112: 336 less one row is 224.
    // Below two rows that would be zero or less, so the step never drops under one row.
    static_cast<PhotoScrollView*>(_iPhotoPhotosScrollView)
        ->setPageScroll(std::max(rowHeight, contentHeight() / rowHeight * rowHeight - rowHeight));
}

void VQIPhotoSelector::updateSelectionState() {
    const int selected = _theMatrix ? int(_theMatrix->selectedIndices().size()) : 0;
    // One string for exactly one photo and another for any other count, zero included.
    _iPhotoSelectionSummaryField->setText(
        selected == 1 ? stringWithFormat(text("IPHOTO_SELECTION_SUMMARY1"), 1)
                      : stringWithFormat(text("IPHOTO_SELECTION_SUMMARY2"), selected));
    _iPhotoOKButton->setEnabled(selected >= 1);
}

QStringList VQIPhotoSelector::selectedPaths() const {
    QStringList paths;
    if (!_theMatrix)
        return paths;
    // Paths follow the grid's reading order, which is the album's photo order.
    for (int index : _theMatrix->selectedIndices())
        paths.append(_theMatrix->cells()[index].filePath());
    return paths;
}

// ---------------------------------------------------------------------------
// Actions

void VQIPhotoSelector::doOKButtonPressed() {
    // The double-click action reaches here without the button, so an OK that is off and an ended
    // sheet are checked again.
    if (_ended || !_iPhotoOKButton->isEnabled())
        return;
    host().setPreferencesNSSizeFor(Size::fromQSizeF(QSizeF(_dialog->size())),
                                   PrefIPhotoSelectorSize);
    // Album ID 0 is saved when no album is shown.
    host().setPreferencesIntFor(_selectedAlbum ? iPhotoAlbumID(*_selectedAlbum) : 0,
                                PrefIPhotoAlbumID);
    endSheet(1);
}

void VQIPhotoSelector::doCancelButtonPressed() {
    if (_ended)
        return;
    endSheet(0);
}

void VQIPhotoSelector::endSheet(int returnCode) {
    // Set before done, so anything run while the dialog finishes sees the sheet as ended.
    _ended = true;
    _dialog->done(returnCode);
}

void VQIPhotoSelector::doPhotoSelectionChanged() {
    updateSelectionState();
}

void VQIPhotoSelector::doSelectAllPhotosInAlbum() {
    if (_theMatrix)
        _theMatrix->selectAll();
    updateSelectionState();
}

void VQIPhotoSelector::iPhotoBridgeUpdated() {
    // Notices arriving after the sheet ended change nothing.
    if (_ended)
        return;
    updateReadingState();
    VQIPhotoBridge* bridge = VQIPhotoBridge::sharedIPhotoBridge();
    // A library being read in place of the one that went is shown once read.
    if (!bridge->status() && bridge->isReading())
        return;
    // No data and no read under way: the library is gone, so the sheet beeps and ends as Cancel
    // does.
    if (!bridge->status()) {
        ModalAlert::beep();
        doCancelButtonPressed();
        return;
    }
    const std::optional<int> shown =
        _selectedAlbum ? std::optional<int>(iPhotoAlbumID(*_selectedAlbum)) : std::nullopt;
    // The guard keeps selectRow from rebuilding the grid before the stale flag below is set; the
    // album shown is kept by its ID, else the first row is taken.
    _settingAlbums = true;
    _iPhotoAlbumsTable->reloadData();
    const int row = shown ? rowOfAlbumID(*shown) : -1;
    if (row >= 0)
        _iPhotoAlbumsTable->selectRow(row);
    else if (_iPhotoAlbumsTable->numberOfRows() > 0)
        _iPhotoAlbumsTable->selectRow(0);
    _settingAlbums = false;
    // The album and its photos are new dictionaries, read anew from the file.
    _photosStale = true;
    // The flag makes setSelectedAlbum and setDisplayedPhotoSet rebuild even when album and photos
    // compare equal, so captions and thumbnails are read again and the photo selection is cleared.
    albumSelectionHasChanged();
    _photosStale = false;
}

// ---------------------------------------------------------------------------
// The album table's rows

int VQIPhotoSelector::numberOfRowsInTableView(const QTableView* table) {
    // Only the album table is answered; any other table gets no rows.
    if (table != _iPhotoAlbumsTable)
        return 0;
    return int(VQIPhotoBridge::sharedIPhotoBridge()->albums().size());
}

QString VQIPhotoSelector::tableViewObjectValueForTableColumnRow(const QTableView* table, int,
                                                                int row) {
    if (table != _iPhotoAlbumsTable)
        return QStringLiteral("");
    const QVariantList albums = VQIPhotoBridge::sharedIPhotoBridge()->albums();
    if (row < 0 || row >= albums.size())
        return QStringLiteral("");
    return iPhotoAlbumName(albums[row].toMap());
}

// ---------------------------------------------------------------------------
// The sheet

bool VQIPhotoSelector::eventFilter(QObject* watched, QEvent* event) {
    // Each resize of the scroll view reflows the grid and resets the page step; the event still
    // goes on to the base filter.
    if (watched == _iPhotoPhotosScrollView && event->type() == QEvent::Resize)
        selectorHasResized();
    return WindowController::eventFilter(watched, event);
}

void VQIPhotoSelector::beginSheetForWindow(QWidget* parent, std::function<void(int)> done) {
    // Made a sheet child of the parent window; without a parent the dialog is left as it is.
    if (parent)
        _dialog->setParent(parent, _dialog->windowFlags() | Qt::Sheet);
    ModalAlert::beginDialogSheet(parent, _dialog, std::move(done));
}
