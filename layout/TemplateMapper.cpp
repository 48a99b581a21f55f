/*
 * Maps the photo cells of a master template to catalog photos for drawing and output, in three
 * layout modes: marked photos filling the cells page after page, one marked photo per page, or
 * book pages whose dictionaries hold a catalog serial number per cell position. A live mapper
 * observes its catalog and posts page-changed notifications when the arrangement changes, and may
 * move to the selected photo's page. Copies share the book pages and texts of their source, while
 * snapshot copies own frozen copies, observe nothing and post no page changes, so they can draw on
 * other threads. Edit-field texts come from a book page's own values, from texts shared in user
 * defaults under a field ID, or from per-field texts. The whole state is archived as one
 * dictionary and read back, with absent or mistyped values falling back to defaults.
 */
#include "layout/TemplateMapper.h"

#include "catalog/CatalogOwner.h"
#include "catalog/VQFileCatalog.h"
#include "framework/model/TMObject.h"
#include "layout/ColorProfileHandle.h"
#include "library/NewTemplateManager.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/ColorMatching.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The key under which a book page stores the serial number placed at a cell; forEachPlacement
// takes the first three characters of the same format as the prefix that marks such keys.
QString positionKey(int32_t cell) {
    return key(kBookPositionKeyFormat).arg(cell);
}

// The key of a book page's own text for an edit field, read only while the page's has-values flag
// is set.
QString pageEditValueKey(int32_t field) {
    return key(kPageEditValueKeyFormat).arg(field);
}

// Keys of the archive, in the order they are written.
constexpr char kTemplateIDKey[] = "TMap_TemplateID";
constexpr char kCategoryHintKey[] = "TMap_CatHint";
constexpr char kBookContainerKey[] = "TMap_BookCont";
constexpr char kTextValuesKey[] = "TMap_TextVals";
constexpr char kOutputProfileKey[] = "TMap_OutProf";
constexpr char kLayoutModeKey[] = "TMap_LayMode";
constexpr char kScaleModeKey[] = "TMap_ScaleMode";
constexpr char kCurrentPageKey[] = "TMap_CurPage";
constexpr char kPreviousPageKey[] = "TMap_PrevPage";
constexpr char kTrackSelectionKey[] = "TMap_TrackSel";
constexpr char kDestinationKey[] = "TMap_DestDev";
constexpr char kPreferredDPIKey[] = "TMap_PrefDPI";
constexpr char kUseProfileKey[] = "TMap_UseProf";
constexpr char kExternalMatchingKey[] = "TMap_ExMatch";
constexpr char kBypassMatchingKey[] = "TMap_BypMatch";

// Values of another kind than the key holds read as absent.
int32_t archivedInt(const QVariantMap& archive, const char* name, int32_t absent) {
    const QVariant value = archive.value(key(name));
    return PropertyList::isNumber(value) ? value.toInt() : absent;
}

float archivedFloat(const QVariantMap& archive, const char* name, float absent) {
    const QVariant value = archive.value(key(name));
    return PropertyList::isNumber(value) ? value.toFloat() : absent;
}

bool archivedBool(const QVariantMap& archive, const char* name, bool absent) {
    const QVariant value = archive.value(key(name));
    // A number counts as well as a bool, so 0 reads false and any other number true.
    if (value.typeId() == QMetaType::Bool || PropertyList::isNumber(value))
        return value.toBool();
    return absent;
}

// The text under `name` when the dictionary holds a text there.
std::optional<QString> textIn(const QVariantMap& dictionary, const QString& name) {
    const auto it = dictionary.constFind(name);
    // A value of another type, such as a number, counts as absent, so callers fall back to their
    // next source.
    if (it == dictionary.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

bool onMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object no thread counts as the main one, so the destructor's undo
    // clean-up and keepDrawnOffsetForCell are both skipped.
    return application && QThread::currentThread() == application->thread();
}

// Registers the class for unarchiving while the statics of this translation unit are initialised,
// so no caller has to do it first.
[[maybe_unused]] const bool gRegistered = [] {
    TemplateMapper::registerArchivableClass();
    return true;
}();

} // namespace

// No master, no catalog and no observation; copy and snapshotCopy fill in what they need. The two
// containers are never null.
TemplateMapper::TemplateMapper()
    : _bookContainer(std::make_shared<BookContainer>()),
      _editTextValues(std::make_shared<EditTextValues>()) {}

TemplateMapper::TemplateMapper(TemplateHandleRef masterTemplate,
                               std::shared_ptr<VQFileCatalog> catalog)
    : _masterTemplate(std::move(masterTemplate)), _sourceCatalog(std::move(catalog)),
      _bookContainer(std::make_shared<BookContainer>()),
      _editTextValues(std::make_shared<EditTextValues>()) {
    // Without host services the three colour flags keep their initial values.
    if (HostServices* services = HostServices::current()) {
        _useOutputProfile = services->preferencesBOOLFor(PrefPrintUseProfile);
        _profileUsesExternalMatching = services->preferencesBOOLFor(PrefPrintExternalMatching);
        _bypassColorMatching = services->preferencesBOOLFor(PrefPrintBypassColorMatching);
    }
    const QByteArray profileData =
        UserDefaults::standardUserDefaults().dataForKey(key(kPrefDefaultProfileKey));
    // No stored default profile leaves the mapper without an output profile, and data that does
    // not unarchive as a ColorProfileHandle is ignored too.
    if (!profileData.isEmpty()) {
        // Registered first so the unarchiver can make the profile object; its matching flag then
        // follows the preference just read.
        ColorProfileHandle::registerArchivableClass();
        if (auto profile = Unarchiver::unarchiveObjectOfClass<ColorProfileHandle>(profileData)) {
            profile->setUsesExternalMatching(_profileUsesExternalMatching);
            _outputProfile = std::move(profile);
        }
    }
    // Cell counts and fields are known once the handle has read its page.
    if (_masterTemplate && !_masterTemplate->editFields())
        _masterTemplate->objectsOnPage(0);
    // With a null catalog nothing is observed.
    observeCatalog();
}

TemplateMapper::~TemplateMapper() {
    // Observers capture this, so they are removed before the mapper goes.
    stopObservingCatalog();
    // Undo actions are removed only when this mapper registered one and only on the main thread;
    // copies ending on job threads leave the undo manager alone.
    if (_registeredUndo && onMainThread())
        if (UndoManager* undo = undoManager())
            undo->removeAllActionsWithTarget(this);
}

// Copies modes, page numbers, destination, DPI, hint and colour settings. The output profile
// pointer is shared, so a change to its external-matching flag through either mapper shows in
// both. Master, catalog, pages, texts and tracking are the caller's to set.
void TemplateMapper::copyLayoutAndOutputTo(TemplateMapper& mapper) const {
    mapper._layoutMode = _layoutMode;
    mapper._scalingMode = _scalingMode;
    mapper._currentPageNum = _currentPageNum;
    mapper._previousPageNum = _previousPageNum;
    mapper._destinationDevice = _destinationDevice;
    mapper._preferredDPI = _preferredDPI;
    mapper._categoryHint = _categoryHint;
    mapper._useOutputProfile = _useOutputProfile;
    mapper._outputProfile = _outputProfile;
    mapper._profileUsesExternalMatching = _profileUsesExternalMatching;
    mapper._bypassColorMatching = _bypassColorMatching;
}

// The book container and text values are the same objects as the source's, so a page placement or
// text set through either mapper shows in both. A copy of a snapshot stays a snapshot and observes
// nothing.
TemplateMapperRef TemplateMapper::copy() const {
    auto mapper = std::make_shared<TemplateMapper>();
    mapper->_masterTemplate = _masterTemplate;
    mapper->_sourceCatalog = _sourceCatalog;
    mapper->_bookContainer = _bookContainer;
    mapper->_editTextValues = _editTextValues;
    copyLayoutAndOutputTo(*mapper);
    mapper->_trackSelection = _trackSelection;
    mapper->_isSnapshot = _isSnapshot;
    mapper->_sharedTexts = _sharedTexts;
    if (!_isSnapshot)
        mapper->observeCatalog();
    return mapper;
}

// Pages and texts are copied into the new mapper's own containers, and the given catalog and
// master replace the live ones, so drawing from the snapshot on job threads never touches the
// document's state as it changes.
TemplateMapperRef TemplateMapper::snapshotCopy(std::shared_ptr<VQFileCatalog> catalog,
                                               TemplateHandleRef master) const {
    auto mapper = std::make_shared<TemplateMapper>();
    mapper->_isSnapshot = true;
    mapper->_masterTemplate = std::move(master);
    mapper->_sourceCatalog = std::move(catalog);
    {
        // Each source container is locked while its contents are copied, so an edit on another
        // thread cannot change it half way through.
        std::lock_guard lock(_bookContainer->lock);
        mapper->_bookContainer->pages = _bookContainer->pages;
    }
    {
        std::lock_guard lock(_editTextValues->lock);
        mapper->_editTextValues->texts = _editTextValues->texts;
    }
    // Reading the shared texts once here lets editValueForField answer from this copy without
    // going to user defaults, and keeps the texts as they were when the snapshot was made.
    mapper->_sharedTexts = std::make_shared<const QVariant>(
        UserDefaults::standardUserDefaults().objectForKey(key(kTemplateTextObjectsKey)));
    copyLayoutAndOutputTo(*mapper);
    // With tracking off synthesizePages returns at once, so a snapshot's page never moves with the
    // catalog's selection.
    mapper->_trackSelection = false;
    return mapper;
}

// Observers -------------------------------------------------------------------

void TemplateMapper::observeCatalog() {
    if (!_sourceCatalog)
        return;
    // Remembers which catalog was subscribed, so stopObservingCatalog knows whether there is
    // anything to remove even after the source catalog changes.
    _observedCatalog = _sourceCatalog.get();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The four arrangement notifications, from this catalog only, all lead to
    // fileCatalogArrangementChanged; the selection change is observed separately below.
    for (const char* name : {kVQFileCatalogMarkerChangedNotify, kVQFileCatalogFileAddedNofity,
                             kVQFileCatalogFileRemovedNofity, kVQFileCatalogEntriesMovedNofity})
        center.addObserver(static_cast<const void*>(this), key(name), _observedCatalog,
                           [this](const Notification&) { fileCatalogArrangementChanged(); });
    center.addObserver(static_cast<const void*>(this), key(kVQFileCatalogSelectionChangedNotify),
                       _observedCatalog,
                       [this](const Notification&) { fileCatalogSelectionChanged(); });
}

void TemplateMapper::stopObservingCatalog() {
    // Nothing subscribed means nothing to remove; clearing the pointer keeps a second call a
    // no-op.
    if (!_observedCatalog)
        return;
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    _observedCatalog = nullptr;
}

void TemplateMapper::fileCatalogArrangementChanged() {
    // A change of marks or entries only redraws; the page number is clamped when next asked.
    postPageChanged();
}

void TemplateMapper::fileCatalogSelectionChanged() {
    // A selection change may move the current page to the selected photo's page.
    synthesizePages();
}

void TemplateMapper::postPageChanged() {
    // Snapshots stay silent, so drawing them on job threads never reaches the document's windows.
    if (_isSnapshot)
        return;
    NotificationCenter::defaultCenter().postNotificationName(
        key(kTemplateMapperPageChangedNotify), static_cast<const TemplateMapper*>(this));
}

UndoManager* TemplateMapper::undoManager() const {
    // Without a catalog, or a catalog without a document, there is no undo manager and edits
    // register no undo step.
    if (!_sourceCatalog)
        return nullptr;
    CatalogOwner* document = _sourceCatalog->document();
    return document ? document->undoManager() : nullptr;
}

// Master, catalog and template queries -----------------------------------------

void TemplateMapper::setMasterTemplate(const TemplateHandleRef& masterTemplate) {
    // The same handle changes nothing and posts nothing.
    if (masterTemplate == _masterTemplate)
        return;
    _masterTemplate = masterTemplate;
    // Reading page 0 makes the new master's cell counts and fields known before anything counts
    // pages.
    if (_masterTemplate)
        _masterTemplate->objectsOnPage(0);
    NotificationCenter::defaultCenter().postNotificationName(
        key(kTemplateMapperMasterChangedNotify), static_cast<const TemplateMapper*>(this));
    // Runs after the master-changed notification, so the page may move to the selection with the
    // new cell count.
    synthesizePages();
}

void TemplateMapper::setFileCatalog(const std::shared_ptr<VQFileCatalog>& catalog) {
    // Stops the old catalog's notifications before the pointer changes; a null catalog is then
    // observed by nobody.
    stopObservingCatalog();
    _sourceCatalog = catalog;
    observeCatalog();
}

// Every page uses the master; the page number is not looked at.
TemplateHandleRef TemplateMapper::templateForPage(int32_t) const {
    return _masterTemplate;
}

TemplateHandleRef TemplateMapper::templateForCurrentPage() {
    return templateForPage(currentPageNum());
}

int32_t TemplateMapper::photoCellCount() {
    // Asking the current page clamps the stored page number and, in book mode with no pages, adds
    // an empty page through pageCount.
    const TemplateHandleRef master = templateForCurrentPage();
    return master ? master->photoCellsOnPage(0) : 0;
}

QVariantList TemplateMapper::masterEditFields() const {
    // A master whose fields are not yet read gives an empty list, as does no master.
    return _masterTemplate ? _masterTemplate->editFields().value_or(QVariantList())
                           : QVariantList();
}

QStringList TemplateMapper::masterPrintAreaRects() const {
    return _masterTemplate ? _masterTemplate->printAreaRects().value_or(QStringList())
                           : QStringList();
}

// Counted on the master's page 0; sequential layout assumes every page has this many cells.
int32_t TemplateMapper::photoCellsOnFirstPage() const {
    return _masterTemplate ? _masterTemplate->photoCellsOnPage(0) : 0;
}

QList<int32_t> TemplateMapper::markedPhotos() const {
    return _sourceCatalog ? _sourceCatalog->getMarkedIndices() : QList<int32_t>();
}

// Modes and pages ----------------------------------------------------------------

void TemplateMapper::setLayoutMode(int32_t mode) {
    if (mode == _layoutMode)
        return;
    _layoutMode = mode;
    // When synthesizePages does not move the page (tracking off, book mode or the same page), a
    // page change is still posted so views draw the new mode.
    if (!synthesizePages())
        postPageChanged();
}

void TemplateMapper::setScalingMode(int32_t mode) {
    if (mode == _scalingMode)
        return;
    _scalingMode = mode;
    if (!synthesizePages())
        postPageChanged();
}

int32_t TemplateMapper::pageCount() {
    // A book always has at least one page: an empty one gets an empty page added here, under the
    // lock, and counts as 1.
    if (_layoutMode == LayoutModeBook) {
        std::lock_guard lock(_bookContainer->lock);
        if (_bookContainer->pages.isEmpty()) {
            _bookContainer->pages.append(QVariantMap());
            return 1;
        }
        return int32_t(_bookContainer->pages.size());
    }
    // Asked whenever the window validates its items: a count, not the list.
    const int32_t marked = _sourceCatalog ? _sourceCatalog->markedCount() : 0;
    if (_layoutMode == LayoutModeOnePhotoPerPage)
        return marked;
    // Sequential layout rounds up: 7 marked photos in 3 cells give (7 + 2) / 3 = 3 pages. A master
    // without photo cells gives no pages.
    const int32_t cells = photoCellsOnFirstPage();
    if (cells <= 0)
        return 0;
    return (marked + cells - 1) / cells;
}

int32_t TemplateMapper::currentPageNum() {
    // The stored number is clamped into range and written back, without a notification: stored 5
    // with 3 pages becomes and returns 2; with no pages the stored number stays and -1 is
    // returned.
    const int32_t count = pageCount();
    if (count == 0)
        return -1;
    if (_currentPageNum >= count)
        _currentPageNum = count - 1;
    if (_currentPageNum < 0)
        _currentPageNum = 0;
    return _currentPageNum;
}

bool TemplateMapper::setCurrentPageNum(int32_t page) {
    // A number past the end goes to the last page and a negative one to page 0; with no pages the
    // count gives -1, which then becomes 0.
    if (page >= pageCount())
        page = pageCount() - 1;
    if (page < 0)
        page = 0;
    // An unchanged page returns false, except while there is no previous page, so the first call
    // always records and posts.
    if (page == _currentPageNum && _previousPageNum != -1)
        return false;
    _previousPageNum = _currentPageNum;
    _currentPageNum = page;
    // The photo read ahead belongs to the old page, so it is dropped.
    _readAhead = ReadAhead();
    postPageChanged();
    return true;
}

int32_t TemplateMapper::sourceIndexForCell(int32_t cell) {
    if (!_sourceCatalog)
        return -1;
    // Without pages every cell is empty.
    const int32_t page = currentPageNum();
    if (page < 0)
        return -1;
    // Sequential layout indexes the marked photos by page and cell: 4 cells, page 2, cell 1 give j
    // = 9, the tenth marked photo. Book mode looks up the serial placed at the cell and takes the
    // entry's index as a position in the catalog's full index list. One photo per page takes the
    // page as the position in the marked list.
    int32_t j = -1;
    switch (_layoutMode) {
    case LayoutModeSequential:
        j = photoCellsOnFirstPage() * page + cell;
        break;
    case LayoutModeBook:
        j = entryIndexOnPage(page, cell);
        break;
    case LayoutModeOnePhotoPerPage:
        j = page;
        break;
    default:
        return -1;
    }
    // A position with no placement, or one past the end of the list, leaves the cell empty (-1).
    if (j < 0)
        return -1;
    const QList<int32_t> photos =
        _layoutMode == LayoutModeBook ? _sourceCatalog->getAllIndices() : markedPhotos();
    return j < photos.size() ? photos[j] : -1;
}

// Book mode ----------------------------------------------------------------------

QVariantMap TemplateMapper::pageDictionary(int32_t page) {
    std::lock_guard lock(_bookContainer->lock);
    // The unsigned compare turns a negative page into a large number, so -1 gives an empty
    // dictionary like a page past the end. The copy is returned after the lock is released.
    if (uint32_t(page) >= uint32_t(_bookContainer->pages.size()))
        return QVariantMap();
    return _bookContainer->pages[page];
}

int32_t TemplateMapper::entryIndexOnPage(int32_t page, int32_t position) {
    const QVariant serial = pageDictionary(page).value(positionKey(position));
    // A position holding no number, or a mapper without a catalog, gives -1.
    if (!PropertyList::isNumber(serial) || !_sourceCatalog)
        return -1;
    return _sourceCatalog->indexOfEntryWithSerialNumber(serial.toInt());
}

void TemplateMapper::setEntryIndexOnPage(int32_t page, int32_t position, int32_t index) {
    const QString positionName = positionKey(position);
    QVariant serial;
    // Index -1 or no catalog leaves the serial empty, which clears the position below. The serial
    // is read before the lock is taken.
    if (index != -1 && _sourceCatalog)
        serial = _sourceCatalog->getFileAttributeAtIndex(kCatalogAttrSerialNumber, index);
    int32_t changedPage = page;
    int32_t old = -1;
    {
        std::lock_guard lock(_bookContainer->lock);
        QList<QVariantMap>& pages = _bookContainer->pages;
        // A page past the end, or a negative one, makes a new page at the end and writes there:
        // with 3 pages, page 7 is written as page 3.
        if (uint32_t(page) >= uint32_t(pages.size())) {
            pages.append(QVariantMap());
            changedPage = int32_t(pages.size() - 1);
        }
        QVariantMap& dictionary = pages[changedPage];
        const QVariant stored = dictionary.value(positionName);
        if (PropertyList::isNumber(stored))
            old = stored.toInt();
        // Anything but a number, such as an empty serial, removes the placement and so empties the
        // cell.
        if (PropertyList::isNumber(serial))
            dictionary.insert(positionName, serial.toInt());
        else
            dictionary.remove(positionName);
    }
    if (UndoManager* undo = undoManager()) {
        // The undo step puts back the serial that was there before, or clears the position when
        // there was none (-1), on the page actually changed.
        const QVariantMap record{{key(kPlacementPageKey), changedPage},
                                 {key(kPlacementPositionKey), position},
                                 {key(kPlacementSerialKey), old}};
        undo->registerUndo(this, [this, record] { placeEntries(record); });
        undo->setActionName(localizedString(key(kPicturePlacementAction)));
        _registeredUndo = true;
    }
    if (page == currentPageNum())
        postPageChanged();
}

void TemplateMapper::placeEntries(const QVariantMap& record) {
    const int32_t page = record.value(key(kPlacementPageKey)).toInt();
    const int32_t position = record.value(key(kPlacementPositionKey)).toInt();
    const int32_t serial = record.value(key(kPlacementSerialKey)).toInt();
    // A serial below 0 clears the position; calling setEntryIndexOnPage registers the opposite
    // placement in turn.
    const int32_t index =
        serial >= 0 && _sourceCatalog ? _sourceCatalog->findSerialNumber(serial) : -1;
    setEntryIndexOnPage(page, position, index);
    // Posted with the catalog as sender, so observers of the catalog's attributes hear of the
    // placement.
    NotificationCenter::defaultCenter().postNotificationName(
        key(kVQFileCatalogAttributeChangedNofity),
        static_cast<const VQFileCatalog*>(_sourceCatalog.get()));
}

void TemplateMapper::addPage() {
    std::lock_guard lock(_bookContainer->lock);
    _bookContainer->pages.append(QVariantMap());
}

void TemplateMapper::removePage(int32_t page) {
    std::lock_guard lock(_bookContainer->lock);
    // Out-of-range and negative pages are ignored.
    if (uint32_t(page) < uint32_t(_bookContainer->pages.size()))
        _bookContainer->pages.removeAt(page);
}

void TemplateMapper::setBookContainer(const BookContainerRef& container) {
    // A null container becomes a fresh empty one, so the container is never null and every method
    // locks it without a check. Setting a new container ends the sharing with copies of this
    // mapper.
    _bookContainer = container ? container : std::make_shared<BookContainer>();
}

void TemplateMapper::setBookContainer(const QVariantList& pages) {
    auto container = std::make_shared<BookContainer>();
    // Items that are not dictionaries are dropped, so later pages move up: a list of dictionary,
    // number, dictionary gives two pages.
    for (const QVariant& page : pages)
        if (page.typeId() == QMetaType::QVariantMap)
            container->pages.append(page.toMap());
    setBookContainer(container);
}

template <typename Visit>
void TemplateMapper::forEachPlacement(const QVariantMap& page, Visit&& visit) {
    // A key counts as a placement when it starts with the format's first three characters, the
    // rest reads as a whole integer and its value is a number. Keys come in the map's sorted text
    // order, so the order follows the key text rather than the cell number.
    const QString prefix = key(kBookPositionKeyFormat).left(3);
    for (auto it = page.constBegin(); it != page.constEnd(); ++it) {
        if (!it.key().startsWith(prefix) || !PropertyList::isNumber(it.value()))
            continue;
        bool isCell = false;
        it.key().mid(prefix.size()).toInt(&isCell);
        // visit returning false stops the walk.
        if (isCell && !visit(it.value().toInt()))
            return;
    }
}

QList<int32_t> TemplateMapper::placementsOn(const QVariantMap& page) const {
    QList<int32_t> indices;
    forEachPlacement(page, [&](int serial) {
        // A serial no catalog entry answers to, or any serial without a catalog, still gives an
        // entry, so the list counts every placement.
        indices.append(_sourceCatalog ? _sourceCatalog->indexOfEntryWithSerialNumber(serial) : -1);
        return true;
    });
    return indices;
}

bool TemplateMapper::placesAny(const QVariantMap& page) const {
    bool found = false;
    // The first placement sets found and stops the walk.
    forEachPlacement(page, [&](int) { return !(found = true); });
    return found;
}

QList<int32_t> TemplateMapper::getAllPageEntryIndices() {
    QList<QVariantMap> pages;
    {
        std::lock_guard lock(_bookContainer->lock);
        pages = _bookContainer->pages;
    }
    QList<int32_t> indices;
    for (const QVariantMap& page : pages)
        indices.append(placementsOn(page));
    return indices;
}

bool TemplateMapper::hasPageEntries() {
    // The lock is held through the scan; placesAny only reads keys and never asks the catalog.
    std::lock_guard lock(_bookContainer->lock);
    return std::any_of(_bookContainer->pages.cbegin(), _bookContainer->pages.cend(),
                       [this](const QVariantMap& page) { return placesAny(page); });
}

QList<int32_t> TemplateMapper::getEntryIndicesOnPage(int32_t page) {
    return placementsOn(pageDictionary(page));
}

// Counts placements, including those whose serial no catalog entry answers to.
int32_t TemplateMapper::entriesOnPage(int32_t page) {
    return int32_t(getEntryIndicesOnPage(page).size());
}

// Category hint --------------------------------------------------------------------

QString TemplateMapper::getCategoryHint() const {
    // A set hint wins even when empty, as only a null hint falls back to the master's category and
    // then to the localised prints category.
    if (!_categoryHint.isNull())
        return _categoryHint;
    if (_masterTemplate)
        return _masterTemplate->category();
    return localizedString(key(kPrintsCategoryKey));
}

void TemplateMapper::setCategoryHint(const QString& hint) {
    // QString's == treats null and empty as equal, so nullness is compared as well: setting an
    // empty hint over a null one counts as a change.
    if (hint.isNull() == _categoryHint.isNull() && hint == _categoryHint)
        return;
    if (UndoManager* undo = undoManager()) {
        const QString old = _categoryHint;
        // The undo step restores the old hint, null included, through this same setter.
        undo->registerUndo(this, [this, old] { setCategoryHint(old); });
        _registeredUndo = true;
    }
    _categoryHint = hint;
}

// Selection tracking ---------------------------------------------------------------

bool TemplateMapper::synthesizePages() {
    // Book pages are placed by hand, so selection never moves them.
    if (!_trackSelection || _layoutMode == LayoutModeBook)
        return false;
    const QList<int32_t> selected =
        _sourceCatalog ? _sourceCatalog->getSelectedIndices() : QList<int32_t>();
    const QList<int32_t> marked = markedPhotos();
    int32_t page = -1;
    // The first selected photo, in selection order, that is also marked decides the page; its
    // position among the marked photos is the page in one-photo-per-page layout.
    for (int32_t index : selected) {
        const auto position = int32_t(marked.indexOf(index));
        if (position >= 0) {
            page = position;
            break;
        }
    }
    // Sequential layout divides by the cell count: position 7 with 3 cells gives page 2. Without
    // cells the current page is kept.
    if (_layoutMode == LayoutModeSequential && page >= 0) {
        const int32_t cells = photoCellsOnFirstPage();
        page = cells != 0 ? page / cells : _currentPageNum;
    }
    // No selected marked photo leaves -1, which setCurrentPageNum clamps to page 0. Returns
    // whether the page changed.
    return setCurrentPageNum(page);
}

// Image source ---------------------------------------------------------------------

Image TemplateMapper::imageForCell(int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // An empty cell gives a null image without asking the catalog.
    return index < 0 ? Image() : _sourceCatalog->getFileImageSoonAtIndex(index);
}

Image TemplateMapper::hiresImageForCell(int32_t cell) {
    // The picture kept by currentPageLeavesOutEveryPhoto is handed over once, for the same cell on
    // the same page, and cleared as it goes; any other request reads the catalog.
    if (_readAhead.cell == cell && _readAhead.page == _currentPageNum)
        return std::exchange(_readAhead, ReadAhead()).picture;
    const int32_t index = sourceIndexForCell(cell);
    return index < 0 ? Image() : _sourceCatalog->getFileDirectImageAtIndex(index);
}

// True only when the page places at least one photo and none of them can be read; a page without
// photos gives false. The first photo that reads is kept as read-ahead, so drawing its cell does
// not read the file a second time.
bool TemplateMapper::currentPageLeavesOutEveryPhoto() {
    _readAhead = ReadAhead();
    bool placed = false;
    const int32_t cells = photoCellCount();
    for (int32_t cell = 0; cell < cells; ++cell) {
        const int32_t index = sourceIndexForCell(cell);
        if (index < 0)
            continue;
        placed = true;
        Image picture = _sourceCatalog->getFileDirectImageAtIndex(index);
        if (!picture.isNull()) {
            _readAhead = {_currentPageNum, cell, std::move(picture)};
            return false;
        }
    }
    return placed;
}

Rect TemplateMapper::naturalImageBoundsForCell(int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    if (index < 0)
        return kZeroRect;
    // When drawing for output, a photo the catalog leaves out of output gives a zero rect, so its
    // cell draws empty.
    if (_destinationDevice == DestinationOutput && _sourceCatalog->leftOutOfOutputAt(index))
        return kZeroRect;
    return Rect(kZeroPoint, _sourceCatalog->getFileImageSizeAtIndex(index));
}

bool TemplateMapper::selectionStateForCell(int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    return index >= 0 && _sourceCatalog->getFileSelectionStateAtIndex(index);
}

void TemplateMapper::setSelectionStateForCell(bool selected, int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    if (index < 0)
        return;
    // Selecting replaces the catalog's selection with this photo alone; deselecting removes only
    // this photo. An empty cell changes nothing.
    if (selected) {
        _sourceCatalog->clearSelection();
        _sourceCatalog->setSelectionAtIndex(index);
    } else {
        _sourceCatalog->clearSelectionAtIndex(index);
    }
}

bool TemplateMapper::standInShownForIndex(int32_t index) const {
    // Only on screen: output ignores standsInAt and uses the photo's own crop and offset.
    return _destinationDevice == DestinationScreen && _sourceCatalog->standsInAt(index);
}

Rect TemplateMapper::cropRectForCell(int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // An empty cell, or a photo for which standInShownForIndex holds, gives a zero rect.
    return index < 0 || standInShownForIndex(index)
               ? kZeroRect
               : _sourceCatalog->getFileImageCropAtIndex(index);
}

void TemplateMapper::setCropRectForCell(const Rect& crop, int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // An empty cell is ignored.
    if (index >= 0)
        _sourceCatalog->setFileImageCropAtIndexTo(index, crop);
}

Point TemplateMapper::offsetForCell(int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // Zero for an empty cell or where standInShownForIndex holds.
    return index < 0 || standInShownForIndex(index)
               ? kZeroPoint
               : _sourceCatalog->getFileImageOffsetAtIndex(index);
}

void TemplateMapper::setOffsetForCell(Point offset, int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // An empty cell is ignored.
    if (index >= 0)
        _sourceCatalog->setFileImageOffsetAtIndexTo(index, offset);
}

// Showing a page is no edit: the bound offset is kept without an undo step or a
// change to the document. Output copies draw on their own threads and already
// show the bound offset, so they keep nothing.
void TemplateMapper::keepDrawnOffsetForCell(Point offset, int32_t cell) {
    // Keeps nothing when drawing for output or off the main thread.
    if (_destinationDevice != DestinationScreen || !onMainThread())
        return;
    const int32_t index = sourceIndexForCell(cell);
    if (index < 0)
        return;
    UndoManager* undo = undoManager();
    // Undo registration is turned off only around the write, and only when an undo manager exists.
    if (undo)
        undo->disableUndoRegistration();
    // The catalog's notification flag is restored to what it was, so a caller that had already
    // turned notifications off keeps them off.
    const bool wasDisabled = _sourceCatalog->notificationsDisabled();
    _sourceCatalog->setNotificationsDisabled(true);
    _sourceCatalog->setFileImageOffsetAtIndexTo(index, offset);
    _sourceCatalog->setNotificationsDisabled(wasDisabled);
    if (undo)
        undo->enableUndoRegistration();
}

int32_t TemplateMapper::scalingModeForCell(int32_t) {
    // One scaling mode for all cells.
    return _scalingMode;
}

bool TemplateMapper::flippedModeForCell(int32_t) {
    // Without a master, pages are not flipped.
    return _masterTemplate && _masterTemplate->flipped();
}

std::vector<std::shared_ptr<TMObject>> TemplateMapper::captionArrayForCell(int32_t cell) {
    std::vector<std::shared_ptr<TMObject>> captions;
    const int32_t index = sourceIndexForCell(cell);
    if (index < 0)
        return captions;
    // Items that hold no TMObjectRef, or a null one, are skipped.
    for (const QVariant& item : _sourceCatalog->getFileImageCaptionsAtIndex(index))
        if (TMObjectRef caption = item.value<TMObjectRef>())
            captions.push_back(std::move(caption));
    return captions;
}

bool TemplateMapper::notificationsDisabled() {
    // Without a catalog notifications count as enabled, and setting the flag is ignored.
    return _sourceCatalog && _sourceCatalog->notificationsDisabled();
}

void TemplateMapper::setNotificationsDisabled(bool disabled) {
    if (_sourceCatalog)
        _sourceCatalog->setNotificationsDisabled(disabled);
}

// Three cases: profile use off leaves the image as it is; use on without bypass converts it
// through the output profile, when one is set; bypass on converts nothing and only tags a non-null
// image with the default output profile's data, when there is any.
void TemplateMapper::colorMatchImage(Image& image) {
    if (!_useOutputProfile)
        return;
    if (!_bypassColorMatching) {
        if (_outputProfile)
            _outputProfile->colorMatchImage(image);
        return;
    }
    if (image.isNull())
        return;
    const QByteArray profile = defaultOutputProfile();
    if (!profile.isEmpty())
        image.setIccProfile(profile);
}

QString TemplateMapper::propertyForCell(const QString& propertyKey, int32_t cell) {
    const int32_t index = sourceIndexForCell(cell);
    // An empty cell gives an empty string without asking the catalog.
    if (index < 0)
        return QStringLiteral("");
    return _sourceCatalog->getEXIFValueForTagAtIndex(propertyKey, index, this);
}

QString TemplateMapper::masterTemplateFact(MasterFact fact) {
    // Every fact is empty without a master; the final return covers values outside the enum.
    if (!_masterTemplate)
        return QStringLiteral("");
    switch (fact) {
    case MasterFact::Name:
        return _masterTemplate->name();
    case MasterFact::Category:
        return _masterTemplate->category();
    case MasterFact::Creator:
        return _masterTemplate->creator();
    case MasterFact::Copyright:
        return _masterTemplate->copyright();
    case MasterFact::Description:
        return _masterTemplate->description();
    }
    return QStringLiteral("");
}

// Edit-field texts -----------------------------------------------------------------

QVariantMap TemplateMapper::currentPageDictionary() {
    // With no pages the page is -1, and pageDictionary gives an empty map.
    return pageDictionary(currentPageNum());
}

void TemplateMapper::updateCurrentPageDictionary(const std::function<void(QVariantMap&)>& change) {
    // currentPageNum can lock the container through pageCount, so the page is read before the lock
    // is taken here. The change is skipped when there is no such page.
    const int32_t page = currentPageNum();
    std::lock_guard lock(_bookContainer->lock);
    if (uint32_t(page) < uint32_t(_bookContainer->pages.size()))
        change(_bookContainer->pages[page]);
}

bool TemplateMapper::currentPageHasTextValues() {
    // Outside book mode pages have no own texts; the flag is read as a bool or a number.
    if (_layoutMode != LayoutModeBook)
        return false;
    const QVariant flag = currentPageDictionary().value(key(kPageHasEditValuesKey));
    return (flag.typeId() == QMetaType::Bool || PropertyList::isNumber(flag)) && flag.toBool();
}

void TemplateMapper::setCurrentPageHasTextValues(bool flag) {
    // Outside book mode there are no page dictionaries to mark.
    if (_layoutMode != LayoutModeBook)
        return;
    updateCurrentPageDictionary(
        [flag](QVariantMap& page) { page.insert(key(kPageHasEditValuesKey), flag); });
}

// The sources are tried in order: the page's own text in book mode while its flag is set; then,
// for a field with an ID, the shared texts by ID, falling back to the field's own value, but only
// when the shared texts are a dictionary; then the per-field text keyed by the field's number;
// then the field's own value or an empty string. For example, field 2 with ID "title", shared
// texts without "title" and own value "Untitled" gives "Untitled" even when per-field text "2" is
// set.
QString TemplateMapper::editValueForField(int32_t field) {
    const QVariantList fields = masterEditFields();
    if (field < 0 || field >= fields.size())
        return QStringLiteral("");
    const QVariantMap fieldRecord = fields[field].toMap();
    if (_layoutMode == LayoutModeBook && currentPageHasTextValues())
        if (const auto text = textIn(currentPageDictionary(), pageEditValueKey(field)))
            return *text;
    const QString fieldID = textIn(fieldRecord, key(kEditFieldIDKey)).value_or(QString());
    const std::optional<QString> ownValue = textIn(fieldRecord, key(kEditFieldValueKey));
    if (!fieldID.isEmpty()) {
        // A snapshot answers from the shared texts frozen when it was made; a live mapper reads
        // user defaults each time.
        const QVariant shared =
            _sharedTexts
                ? *_sharedTexts
                : UserDefaults::standardUserDefaults().objectForKey(key(kTemplateTextObjectsKey));
        if (shared.typeId() == QMetaType::QVariantMap) {
            if (const auto text = textIn(shared.toMap(), fieldID))
                return *text;
            if (ownValue)
                return *ownValue;
        }
    }
    {
        std::lock_guard lock(_editTextValues->lock);
        if (const auto text = textIn(_editTextValues->texts, QString::number(field)))
            return *text;
    }
    return ownValue.value_or(QStringLiteral(""));
}

void TemplateMapper::setEditValueForField(const QString& text, int32_t field) {
    const QVariantList fields = masterEditFields();
    if (field < 0 || field >= fields.size())
        return;
    const QString fieldID = textIn(fields[field].toMap(), key(kEditFieldIDKey)).value_or(QString());
    // The shared texts live in user defaults, so every field with the same ID, in any document,
    // reads the new text.
    if (!fieldID.isEmpty()) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        QVariantMap shared = defaults.dictionaryForKey(key(kTemplateTextObjectsKey));
        shared.insert(fieldID, text);
        defaults.setObjectForKey(shared, key(kTemplateTextObjectsKey));
    }
    {
        std::lock_guard lock(_editTextValues->lock);
        _editTextValues->texts.insert(QString::number(field), text);
    }
    // In book mode the current page drops its own texts, so it shows the texts just set; outside
    // book mode this does nothing.
    setCurrentPageHasTextValues(false);
    postPageChanged();
}

void TemplateMapper::setCurrentPageEditValueForField(const QString& text, int32_t field) {
    // Outside book mode there are no page texts, so the text goes to the shared and per-field
    // texts instead.
    if (_layoutMode != LayoutModeBook) {
        setEditValueForField(text, field);
        return;
    }
    const QVariantList fields = masterEditFields();
    if (field < 0 || field >= fields.size() || currentPageNum() < 0)
        return;
    const QString fieldID = textIn(fields[field].toMap(), key(kEditFieldIDKey)).value_or(QString());
    // The text is stored only on the current page, and copied to the page's other fields with the
    // same ID, so fields sharing an ID stay equal there; other pages and the shared texts are not
    // touched.
    updateCurrentPageDictionary([&](QVariantMap& page) {
        page.insert(pageEditValueKey(field), text);
        page.insert(key(kPageHasEditValuesKey), true);
        if (fieldID.isEmpty())
            return;
        for (int32_t other = 0; other < fields.size(); ++other)
            if (other != field &&
                textIn(fields[other].toMap(), key(kEditFieldIDKey)) == std::optional(fieldID))
                page.insert(pageEditValueKey(other), text);
    });
    postPageChanged();
}

// Colour settings ------------------------------------------------------------------

void TemplateMapper::setOutputProfile(const std::shared_ptr<ColorProfileHandle>& profile) {
    _outputProfile = profile;
    // The new profile takes the mapper's external-matching flag, so the flag and the profile
    // always agree.
    if (_outputProfile)
        _outputProfile->setUsesExternalMatching(_profileUsesExternalMatching);
}

void TemplateMapper::setProfileUsesExternalMatching(bool flag) {
    // The profile may be shared with copies through copyLayoutAndOutputTo, so they see the new
    // flag too.
    _profileUsesExternalMatching = flag;
    if (_outputProfile)
        _outputProfile->setUsesExternalMatching(flag);
}

// Archive --------------------------------------------------------------------------

QVariantMap TemplateMapper::encodeInDictionary() const {
    QVariantMap archive;
    // The master is stored by document ID only; decodeFromDictionary finds it again in the
    // template library.
    if (_masterTemplate)
        archive.insert(key(kTemplateIDKey), _masterTemplate->documentID());
    // A null hint is not written, so reading the archive back leaves the hint unset and the
    // master's category shows.
    if (!_categoryHint.isNull())
        archive.insert(key(kCategoryHintKey), _categoryHint);
    {
        // Pages are written under the lock as a list of dictionaries, the form setBookContainer
        // reads back.
        std::lock_guard lock(_bookContainer->lock);
        QVariantList pages;
        for (const QVariantMap& page : _bookContainer->pages)
            pages.append(page);
        archive.insert(key(kBookContainerKey), pages);
    }
    {
        std::lock_guard lock(_editTextValues->lock);
        archive.insert(key(kTextValuesKey), _editTextValues->texts);
    }
    // The profile is stored as its own archived data; decodeFromDictionary unarchives it.
    if (_outputProfile)
        archive.insert(key(kOutputProfileKey),
                       Archiver::archivedData(ArchivableRef(_outputProfile)));
    archive.insert(key(kLayoutModeKey), _layoutMode);
    archive.insert(key(kScaleModeKey), _scalingMode);
    archive.insert(key(kCurrentPageKey), _currentPageNum);
    archive.insert(key(kPreviousPageKey), _previousPageNum);
    archive.insert(key(kTrackSelectionKey), _trackSelection);
    archive.insert(key(kDestinationKey), _destinationDevice);
    archive.insert(key(kPreferredDPIKey), _preferredDPI);
    archive.insert(key(kUseProfileKey), _useOutputProfile);
    archive.insert(key(kExternalMatchingKey), _profileUsesExternalMatching);
    archive.insert(key(kBypassMatchingKey), _bypassColorMatching);
    return archive;
}

void TemplateMapper::encodeWithCoder(Archiver& coder) const {
    // The whole state goes out as one dictionary object, which initWithCoder expects back.
    coder.encodeObject(QVariant(encodeInDictionary()));
}

bool TemplateMapper::initWithCoder(Unarchiver& coder) {
    const QVariant decoded = coder.decodeObject();
    // Anything but a dictionary fails and leaves the mapper as it was.
    if (decoded.typeId() != QMetaType::QVariantMap)
        return false;
    decodeFromDictionary(decoded.toMap());
    return true;
}

void TemplateMapper::decodeFromDictionary(const QVariantMap& archive) {

    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    TemplateHandleRef master;
    if (const auto documentID = textIn(archive, key(kTemplateIDKey)))
        master = library->templateWithID(*documentID);
    // An absent ID, or one the library does not know, falls back to the library's default
    // template.
    _masterTemplate = master ? master : library->defaultTemplate();
    // Cell counts and fields are known once the handle has read its page.
    if (_masterTemplate && !_masterTemplate->editFields())
        _masterTemplate->objectsOnPage(0);

    // Goes through setCategoryHint, so with a catalog whose document has an undo manager this
    // registers an undo step; an absent hint keeps the current one.
    if (const auto hint = textIn(archive, key(kCategoryHintKey)))
        setCategoryHint(*hint);
    const QVariant pages = archive.value(key(kBookContainerKey));
    // Book pages and texts always get new containers here, ending any sharing with copies; a list
    // of pages keeps only its dictionaries, and anything else gives an empty book.
    if (pages.typeId() == QMetaType::QVariantList)
        setBookContainer(pages.toList());
    else
        setBookContainer(std::make_shared<BookContainer>());
    const QVariant texts = archive.value(key(kTextValuesKey));
    _editTextValues = std::make_shared<EditTextValues>();
    if (texts.typeId() == QMetaType::QVariantMap)
        _editTextValues->texts = texts.toMap();

    // Absent or mistyped values take these defaults: one photo per page, fill scaling, page 0 with
    // no previous page, selection tracking on, screen destination, DPI 0 and all colour flags off.
    _layoutMode = archivedInt(archive, kLayoutModeKey, LayoutModeOnePhotoPerPage);
    _scalingMode = archivedInt(archive, kScaleModeKey, ScalingModeFill);
    _currentPageNum = archivedInt(archive, kCurrentPageKey, 0);
    _previousPageNum = archivedInt(archive, kPreviousPageKey, -1);
    _trackSelection = archivedBool(archive, kTrackSelectionKey, true);
    _destinationDevice = archivedInt(archive, kDestinationKey, DestinationScreen);
    _preferredDPI = archivedFloat(archive, kPreferredDPIKey, 0);
    _useOutputProfile = archivedBool(archive, kUseProfileKey, false);
    _profileUsesExternalMatching = archivedBool(archive, kExternalMatchingKey, false);
    _bypassColorMatching = archivedBool(archive, kBypassMatchingKey, false);

    const QVariant profileData = archive.value(key(kOutputProfileKey));
    // Without profile data the current profile, such as the one the constructor read, is kept;
    // data that does not unarchive leaves no profile.
    if (profileData.typeId() == QMetaType::QByteArray) {
        ColorProfileHandle::registerArchivableClass();
        _outputProfile =
            Unarchiver::unarchiveObjectOfClass<ColorProfileHandle>(profileData.toByteArray());
        if (_outputProfile)
            _outputProfile->setUsesExternalMatching(_profileUsesExternalMatching);
    }
}

void TemplateMapper::registerArchivableClass() {
    // Registered under kArchiveClassName, the name archives use for this class.
    ClassRegistry::shared().registerClass<TemplateMapper>(QString::fromLatin1(kArchiveClassName));
}
