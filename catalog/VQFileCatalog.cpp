/*
 * Keeps a catalog's ordered list of photo entries, each a map of keyed values, guarded by
 * _theLock. A CatalogEntryIndex is kept in step on every insert, removal, move and change, and
 * answers counts, serial-number lookups and selected indices without scanning. Entries come from
 * files, in-memory pictures, addresses, restored records or other catalogs. Each entry gets a
 * serial number and an undo step that removes it by that number. Changes go out as queued, mostly
 * coalesced notices unless notifications are disabled. Snapshots copy the entries for readers
 * elsewhere, never shrink, and clean up only files they made themselves. _theLock is taken again
 * inside calls that already hold it, so it must stay re-entrant.
 */
#include "catalog/VQFileCatalog.h"
#include "platform/imaging/PictureReader.h"

#include "catalog/CatalogOwner.h"
#include "catalog/Importer.h"
#include "catalog/RedEyeRects.h"
#include "catalog/WebPhotoFetches.h"
#include "framework/model/TMObject.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileReference.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/UndoManager.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Keys of localized undo action names.
constexpr char kAddAction[] = "ADD";
constexpr char kRemoveAction[] = "REMOVE";
constexpr char kPicMoveAction[] = "PIC_MOVE";
constexpr char kAddImageFormatKey[] = "ADD_IMAGE_STR";

// Index lists are carried in notice user info as QVariantList.
QVariantList variantList(const QList<int>& indices) {
    QVariantList list;
    for (int index : indices)
        list.append(index);
    return list;
}

// The record's captions as page objects; values that are none are skipped.
QList<TMObjectRef> captionObjects(const VQFileCatalogEntry& record) {
    QList<TMObjectRef> objects;
    for (const QVariant& item : record.value(entryKey<kEntryCaptionsKey>()).toList())
        if (TMObjectRef object = item.value<TMObjectRef>())
            objects.append(object);
    return objects;
}

} // namespace

// Expects exactly four native floats (16 bytes); any other size gives a zero rect.
Rect rectFromData(const QByteArray& data) {
    float v[4] = {0, 0, 0, 0};
    if (data.size() == qsizetype(sizeof v))
        std::memcpy(v, data.constData(), sizeof v);
    return Rect(v[0], v[1], v[2], v[3]);
}

// The inverse of rectFromData, in native byte order.
QByteArray dataFromRect(const Rect& r) {
    const float v[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    return QByteArray(reinterpret_cast<const char*>(v), sizeof v);
}

bool VQFileCatalogEntry::isRaw() const {
    return flag(entryKey<kEntryRawImageFlagKey>());
}

bool VQFileCatalogEntry::isURL() const {
    return flag(entryKey<kEntryImageURLFlagKey>());
}

namespace {

QString newCatalogDescription() {
    // The counter is atomic, so catalogs made on any thread get distinct descriptions.
    static std::atomic<qint64> counter{0};
    return QStringLiteral("<VQFileCatalog %1-%2>")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

} // namespace

// The catalog observes only its own error notices (sender this), so errorPosted can forget names
// that have already been delivered.
VQFileCatalog::VQFileCatalog()
    : _webFetches(std::make_shared<WebPhotoFetches>()), _description(newCatalogDescription()) {
    startEviction();
    NotificationCenter::defaultCenter().addObserver(
        static_cast<const void*>(this), QString::fromLatin1(kUTErrorNofity),
        static_cast<const VQFileCatalog*>(this),
        [this](const Notification& notification) { errorPosted(notification); });
}

// Snapshots get no eviction, no fetches of their own and no error observer.
VQFileCatalog::VQFileCatalog(SnapshotTag) : _description(newCatalogDescription()) {}

std::shared_ptr<VQFileCatalog> VQFileCatalog::snapshot() const {
    auto copy = std::shared_ptr<VQFileCatalog>(new VQFileCatalog(SnapshotTag{}));
    copy->_snapshot = true;
    copy->_disableNotifications = true;
    copy->_deliverScreenResolution = false;
    if (_document)
        copy->_fixedDefaults = {_document->defaultSharpness(), _document->defaultContrast(),
                                _document->defaultSaturation(), _document->defaultBrightness()};
    else if (_snapshot)
        copy->_fixedDefaults = _fixedDefaults;
    copy->_webFetches = _webFetches;
    copy->_madeFrom =
        _snapshot ? _madeFrom : std::const_pointer_cast<VQFileCatalog>(weak_from_this().lock());
    // The document's defaults are read before the lock is taken; everything below is copied under
    // it.
    std::lock_guard lock(_theLock);
    copy->_thumbnailSize = _thumbnailSize;
    copy->_maxScreenResolution = _maxScreenResolution;
    copy->_photoSerialNumber = _photoSerialNumber;
    copy->_lastSelectedIndex = _lastSelectedIndex;
    for (const VQFileCatalogEntryRef& record : std::as_const(_entries)) {
        auto entry = std::make_shared<VQFileCatalogEntry>(*record);
        // Thumbnails are the window's; the copy never makes any.
        entry->remove(entryKey<kEntryThumbnailKey>());
        entry->remove(entryKey<kEntryThumbnailQueueKey>());
        const QString captionsKey = entryKey<kEntryCaptionsKey>();
        if (entry->contains(captionsKey)) {
            QVariantList captions;
            for (const TMObjectRef& caption : captionObjects(*entry))
                captions.append(QVariant::fromValue(caption->copy()));
            entry->insert(captionsKey, captions);
        }
        // The index learns the position before the append, so the index and the list agree at
        // every step.
        copy->_index.inserted(*entry, int(copy->_entries.size()));
        copy->_entries.append(entry);
        // A file back where a missing photo's entry says is read as it is now,
        // as a file found unreadable and written again since is: work does
        // not wait for the catalog's next change test to find it.
        if (!entry->flag(entryKey<kEntryEnabledKey>(), true))
            copy->testEntryForChange(*entry);
    }
    return copy;
}

// Eviction and the deferred loader are stopped before the lock is taken and files are removed, so
// neither can touch entries while they go.
VQFileCatalog::~VQFileCatalog() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    stopDeferedLoader();
    stopEviction();
    // Queued notices name the catalog by address only.
    NotificationQueue::defaultQueue().dequeueNotificationsMatching(
        Notification(QString(), static_cast<const VQFileCatalog*>(this)),
        NotificationQueue::CoalescingOnSender);
    std::lock_guard lock(_theLock);
    // A snapshot shares the catalog's files and removes only those it made.
    if (_snapshot) {
        for (const QString& path : std::as_const(_madeTemporaryFiles))
            QFile::remove(path);
        return;
    }
    for (const VQFileCatalogEntryRef& record : std::as_const(_entries)) {
        // Only picture and address entries can point at temporary files; the photos of ordinary
        // entries are the user's.
        if (!record->isRaw() && !record->isURL())
            continue;
        const QString path = record->value(entryKey<kEntryPathKey>()).toString();
        if (isTemporaryFile(path))
            QFile::remove(path);
    }
}

void VQFileCatalog::shutdown() {
    stopEviction();
    stopDeferedLoader();
    // Callers still waiting for first reads learn that they never came.
    std::list<FirstReadWait> waiting;
    {
        std::lock_guard lock(_theLock);
        waiting.swap(_firstReads);
    }
    // The waits are destroyed outside the lock, so whatever their release does cannot deadlock
    // against _theLock.
    waiting.clear();
    if (_document)
        _document->undoManager()->removeAllActionsWithTarget(this);
}

int VQFileCatalog::fileCount() const {
    std::lock_guard lock(_theLock);
    return int(_entries.size());
}

QStringList VQFileCatalog::fileExtensionFilters() const {
    std::lock_guard lock(_theLock);
    return filtersLocked().value_or(QStringList());
}

// Must be called with _theLock held. A deferred source is run once, cleared by exchange before it
// runs, and its list is cached from then on.
const std::optional<QStringList>& VQFileCatalog::filtersLocked() const {
    if (_fileExtensionsFilterSource)
        _fileExtensionsFilter = std::exchange(_fileExtensionsFilterSource, nullptr)();
    return _fileExtensionsFilter;
}

void VQFileCatalog::setFileExtensionFilters(const QStringList& filters) {
    {
        std::lock_guard lock(_theLock);
        _fileExtensionsFilterSource = nullptr;
        _fileExtensionsFilter = filters;
    }
    // Entries are tested again, since the filters decide which files count.
    testAllEntriesForChanges();
}

void VQFileCatalog::setFileExtensionFiltersWhenNeeded(std::function<QStringList()> filters) {
    {
        std::lock_guard lock(_theLock);
        _fileExtensionsFilterSource = std::move(filters);
    }
    // The list itself is built only when first read, through filtersLocked.
    testAllEntriesForChanges();
}

int VQFileCatalog::nextSerialNumber() {
    std::lock_guard lock(_theLock);
    // While the counter is within the 32-bit range it is handed out and incremented. Past that
    // range, the entries' numbers are scanned instead: with 1234 and 1235 used, the answer is
    // 1236.
    if (_photoSerialNumber >= std::numeric_limits<int32_t>::min() &&
        _photoSerialNumber <= std::numeric_limits<int32_t>::max())
        return int(_photoSerialNumber++);
    // Only a damaged file's count runs out of numbers: the lowest free one above
    // the first number handed out.
    QSet<int> used;
    walkEntries([&](int, const VQFileCatalogEntry& record) {
        const QVariant serial = record.value(entryKey<kEntrySerialNumberKey>());
        if (serial.isValid())
            used.insert(serial.toInt());
        return true;
    });
    int serial = 1234;
    while (used.contains(serial))
        ++serial;
    return serial;
}

void VQFileCatalog::markDocumentChanged() {
    if (!_document)
        return;
    // During a decode, the document is also told that the change came from reading.
    _document->updateChangeCount(Document::ChangeDone);
    if (_performingDecode)
        _document->setModifiedOnDecode(true);
}

void VQFileCatalog::enqueue(const char* name, int postingStyle, int coalesceMask,
                            const QVariantMap& userInfo) {
    // Snapshots set this flag, so they post nothing.
    if (_disableNotifications)
        return;
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(QString::fromLatin1(name), static_cast<const VQFileCatalog*>(this), userInfo),
        NotificationQueue::PostingStyle(postingStyle),
        NotificationQueue::CoalesceMask(coalesceMask));
}

// Example: missing photos A and B are reported before delivery. The second notice replaces the
// first and names both A and B. When it is delivered, errorPosted removes both, and code's list is
// dropped.
void VQFileCatalog::postError(int code, const QString& photoName) {
    if (_disableNotifications)
        return;
    QVariantMap info;
    info.insert(QString::fromLatin1(kErrCodeKey), code);
    info.insert(QString::fromLatin1(kErrDocumentKey),
                QVariant::fromValue(_document ? _document->documentObject() : nullptr));
    {
        // The queue keeps only the latest of the notices it coalesces: that one
        // names the photos of those it replaced too.
        std::lock_guard lock(_queuedErrorsLock);
        QStringList& names = _queuedErrorNames[code];
        if (!photoName.isEmpty() && !names.contains(photoName))
            names.append(photoName);
        if (!names.isEmpty())
            info.insert(QString::fromLatin1(kErrNamesKey), names);
    }
    enqueue(kUTErrorNofity, NotificationQueue::PostASAP,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender, info);
}

// Removes only the names that were posted, so a name added after the notice was built stays for
// the next one.
void VQFileCatalog::errorPosted(const Notification& notification) {
    const QVariantMap info = notification.userInfo();
    std::lock_guard lock(_queuedErrorsLock);
    const int code = info.value(QString::fromLatin1(kErrCodeKey)).toInt();
    QStringList& names = _queuedErrorNames[code];
    for (const QString& posted : info.value(QString::fromLatin1(kErrNamesKey)).toStringList())
        names.removeOne(posted);
    if (names.isEmpty())
        _queuedErrorNames.remove(code);
}

void VQFileCatalog::enqueueFileAdded() {
    // Posted when idle and coalesced, so a batch of adds produces one notice.
    enqueue(kVQFileCatalogFileAddedNofity, NotificationQueue::PostWhenIdle,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

// Adding.

VQFileCatalogEntryRef VQFileCatalog::newEntryWithDefaults() const {
    auto record = std::make_shared<VQFileCatalogEntry>();
    const float saturation = _document ? _document->defaultSaturation() : 1.0f;
    const float brightness = _document ? _document->defaultBrightness() : 1.0f;
    const float contrast = _document ? _document->defaultContrast() : 1.0f;
    const int sharpness = _document ? _document->defaultSharpness() : 0;
    record->insert(entryKey<kEntrySaturationKey>(), saturation);
    record->insert(entryKey<kEntryBrightnessKey>(), brightness);
    record->insert(entryKey<kEntryContrastKey>(), contrast);
    record->insert(entryKey<kEntrySharpnessKey>(), sharpness);
    return record;
}

// Photos stand upright wherever they show, as their files' EXIF orientation
// asks, and the user's turns go on from there. The turn belongs to the add,
// not to an undo step of its own; a catalog read from its file never passes
// here, so its photos stay as they were saved.
void VQFileCatalog::takeFileHeader(VQFileCatalogEntry& record, Size pixelSize,
                                   float uprightRotation) {
    keepPixelSize(record, pixelSize);
    if (uprightRotation == 0)
        return;
    // The turn wraps once. For example, 270 + 90 = 360 becomes 0, and -180 + -270 = -450 becomes
    // -90.
    float rotation = record.value(entryKey<kEntryRotationKey>(), 0.0f).toFloat() + uprightRotation;
    if (rotation >= 360)
        rotation -= 360;
    else if (rotation <= -360)
        rotation += 360;
    record.insert(entryKey<kEntryRotationKey>(), rotation);
}

void VQFileCatalog::keepPixelSize(VQFileCatalogEntry& record, Size pixelSize) {
    // The negated test also turns away NaN sizes.
    if (!(pixelSize.width >= 1 && pixelSize.height >= 1))
        return;
    // Whole pixels: the size text of whole numbers, without formatting floats,
    // made in one go as it is made for every photo added.
    char width[24];
    char height[24];
    const char* widthEnd =
        std::to_chars(std::begin(width), std::end(width), qint64(pixelSize.width)).ptr;
    const char* heightEnd =
        std::to_chars(std::begin(height), std::end(height), qint64(pixelSize.height)).ptr;
    QString text;
    // A 4000×3000 photo gives "{4000, 3000}". Fractional sizes are truncated by the qint64 cast.
    text.reserve(sizeof width + sizeof height + 4);
    text.append(u'{')
        .append(QLatin1StringView(width, widthEnd))
        .append(QLatin1StringView(", "))
        .append(QLatin1StringView(height, heightEnd))
        .append(u'}');
    record.insert(entryKey<kEntryPixelSizeKey>(), text);
}

std::optional<Size> VQFileCatalog::keptPixelSize(const VQFileCatalogEntry& record) {
    const auto kept = record.constFind(entryKey<kEntryPixelSizeKey>());
    if (kept == record.cend())
        return std::nullopt;
    return sizeFromExactString(kept->toString());
}

void VQFileCatalog::insertEntry(const VQFileCatalogEntryRef& record, int position) {
    std::lock_guard lock(_theLock);
    // Any position below 0 or past the end appends. With 5 entries, position 5 lands at the end
    // and position 7 appends.
    const int index =
        position >= 0 && position <= _entries.size() ? position : int(_entries.size());
    _entries.insert(index, record);
    _index.inserted(*record, index);
    // A record back from undo or copied may wait for its thumbnail still.
    queueForThumbnail(record);
}

void VQFileCatalog::restate(const VQFileCatalogEntry& record, int index) {
    std::lock_guard lock(_theLock);
    // The index position is looked up only if _index asks for it; a negative index means it must
    // be searched.
    _index.changed(record, [&] { return index >= 0 ? index : indexOfRecord(record); });
}

int VQFileCatalog::indexOfRecord(const VQFileCatalogEntry& record) const {
    std::lock_guard lock(_theLock);
    // The index screens out records that are not in the catalog before the linear scan. The scan
    // matches by address, so an equal copy is not found.
    if (!_index.holds(&record))
        return -1;
    // A look at the pointers alone, not at the records.
    const auto found =
        std::find_if(_entries.cbegin(), _entries.cend(),
                     [&](const VQFileCatalogEntryRef& entry) { return entry.get() == &record; });
    return int(found - _entries.cbegin());
}

void VQFileCatalog::registerAddUndo(const VQFileCatalogEntryRef& record) {
    if (!_document)
        return;
    const int serial = record->value(entryKey<kEntrySerialNumberKey>()).toInt();
    UndoManager* undo = _document->undoManager();
    // Undo removes by serial number rather than by index, so it still finds the entry after moves.
    undo->registerUndo(this, [this, serial] { removeSerialNumberEntry(serial); });
    // Asked for at every photo added; the table doesn't change once read.
    static const QString addAction = localizedString(QString::fromLatin1(kAddAction));
    undo->setActionName(addAction);
}

bool VQFileCatalog::addFileEntryAtPosition(const QString& path, int position) {
    return addFileEntryAtPosition(path, position, FileKind::Any);
}

bool VQFileCatalog::addPhotoFileEntry(const QString& path, QString* refusal) {
    return addFileEntryAtPosition(path, -1, FileKind::Photo, nullptr, refusal);
}

bool VQFileCatalog::addLookedAtFileEntry(const QString& path, int position,
                                         const struct stat& looked) {
    return addFileEntryAtPosition(path, position, FileKind::Any, &looked);
}

// The path is resolved to its target through the alias. If the alias was made, the file is taken
// as it was seen; otherwise the change test decides. The header must then give a size, or nothing
// is added. Errors are posted only for FileKind::Any; photo callers get the reason through refusal
// instead.
bool VQFileCatalog::addFileEntryAtPosition(const QString& path, int position, FileKind kind,
                                           const struct stat* lookedAt, QString* refusal) {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = newEntryWithDefaults();
    QString target;
    // The reference's look at the file is the change test's too.
    FileReference::Record seen;
    const QByteArray alias = createAliasObjectAtChainEnd(path, &target, lookedAt, &seen);
    record->insert(entryKey<kEntryPathKey>(), target);
    const bool looked = !alias.isNull();
    if (!alias.isNull())
        record->insert(entryKey<kEntryAliasKey>(), alias);
    // The number is taken before the file is read, so a refused file still uses one up.
    record->insert(entryKey<kEntrySerialNumberKey>(), nextSerialNumber());
    try {
        if (looked)
            takeFirstLook(*record, target, seen);
        else if (!testEntryForChange(*record))
            return false;
    } catch (const Exception&) {
        const QString why = QStringLiteral("its file cannot be found");
        PictureReader::logRefusal(path, why);
        postError(kErrorMissingFile, QFileInfo(path).fileName());
        if (refusal)
            *refusal = why;
        return false;
    }
    // The reference looked at the target itself when it records its path.
    const Importer::Header header =
        Importer::headerOfFile(target, looked && seen.regularFile && seen.path == target
                                           ? FileAccess::Seen::regularFile(seen.size)
                                           : FileAccess::Seen::nothing());
    // Refused at the door, never an entry that shows nothing: the reader
    // has logged why.
    if (header.pixelSize == kZeroSize) {
        if (refusal)
            *refusal = header.refusal;
        // Photo adds report only through refusal, without an error notice.
        if (kind == FileKind::Any)
            postError(kErrorUnreadablePhoto, QFileInfo(path).fileName());
        return false;
    }
    takeFileHeader(*record, header.pixelSize, header.uprightRotation);
    record->insert(entryKey<kEntryNotYetReadKey>(), true);
    registerAddUndo(record);
    insertEntry(record, position);
    enqueueFileAdded();
    return true;
}

// The counter keeps rising across calls. With at most fileCount() names in use, fileCount()+1
// tries find a free one when the format contains the number: 3 entries means at most 4 tries.
QString VQFileCatalog::uniqueRawImageName() {
    const QString format = localizedString(QString::fromLatin1(kAddImageFormatKey));
    QString name;
    // A format without a number gives one name only; the loop still ends.
    for (int tries = 0; tries <= fileCount(); ++tries) {
        ++_addedImageCount;
        name = stringWithFormat(format, _addedImageCount);
        if (!_index.holdsRawImageName(name))
            break;
    }
    return name;
}

void VQFileCatalog::addImageEntryAtPosition(const Image& image, int position) {
    // The lock is held across the whole add, so the name, the serial number and the insert cannot
    // be interleaved with another add.
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = newEntryWithDefaults();
    record->insert(entryKey<kEntryRawImageNameKey>(), uniqueRawImageName());
    record->insert(entryKey<kEntryRawImageDataKey>(), QVariant::fromValue(image));
    record->insert(entryKey<kEntryRawImageFlagKey>(), true);
    record->insert(entryKey<kEntrySerialNumberKey>(), nextSerialNumber());
    // Its file is written from the picture, pixel for pixel.
    keepPixelSize(*record,
                  Size{float(image.pixelSize().width()), float(image.pixelSize().height())});
    registerAddUndo(record);
    insertEntry(record, position);
    enqueueFileAdded();
}

void VQFileCatalog::addURLEntryAtPosition(const QUrl& url, int position) {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = newEntryWithDefaults();
    record->insert(entryKey<kEntryImageURLKey>(), url);
    record->insert(entryKey<kEntryImageURLFlagKey>(), true);
    record->insert(entryKey<kEntrySerialNumberKey>(), nextSerialNumber());
    // Its file is fetched later; the turn comes with it (storeFetchedURLData).
    record->insert(entryKey<kEntryOrientationDueKey>(), true);
    record->insert(entryKey<kEntryNotYetReadKey>(), true);
    registerAddUndo(record);
    insertEntry(record, position);
    enqueueFileAdded();
}

void VQFileCatalog::addObjectEntry(const VQFileCatalogEntryRef& record, bool keepSerialNumber) {
    if (!record)
        return;
    {
        std::lock_guard lock(_theLock);
        const QString serialKey = entryKey<kEntrySerialNumberKey>();
        // A restored entry keeps its number, so whatever still names it finds it.
        if (!keepSerialNumber || !record->contains(serialKey))
            record->insert(serialKey, nextSerialNumber());
        registerAddUndo(record);
        // A removed entry carries its former index, so restoring it puts it back where it was;
        // otherwise it is appended.
        insertEntry(record, record->value(entryKey<kEntryPositionKey>(), -1).toInt());
        enqueueFileAdded();
    }
    // The selection notice goes out after the lock is released.
    if (record->flag(entryKey<kEntrySelectedKey>()))
        notifySelectionChanged(getSelectedIndices());
}

// Values are copied key by key under the source's lock only. That lock is released before this
// catalog's lock is taken, so the two catalogs' locks are never held together.
void VQFileCatalog::addEntryFromCatalogFromIndexToIndex(VQFileCatalog& source, int sourceIndex,
                                                        int position) {
    auto copy = std::make_shared<VQFileCatalogEntry>();
    {
        std::lock_guard sourceLock(source._theLock);
        const VQFileCatalogEntryRef original = source.entryAtIndex(sourceIndex);
        if (!original) {
            // An index that is not in the source beeps and adds nothing.
            QApplication::beep();
            return;
        }
        for (auto it = original->cbegin(); it != original->cend(); ++it)
            copy->insert(it.key(), it.value());
    }
    // The copy arrives unselected.
    copy->remove(entryKey<kEntrySelectedKey>());
    // Captions are page objects: the copy gets its own.
    QVariantList captions;
    for (const TMObjectRef& caption : captionObjects(*copy))
        captions.append(QVariant::fromValue(caption->copy()));
    if (copy->contains(entryKey<kEntryCaptionsKey>()))
        copy->insert(entryKey<kEntryCaptionsKey>(), captions);
    // The source's temporary file goes with the source entry; the copy makes its own.
    if (copy->isRaw() || copy->isURL())
        copy->remove(entryKey<kEntryPathKey>());

    std::lock_guard lock(_theLock);
    // A copy always gets a new number, never the source's.
    copy->insert(entryKey<kEntrySerialNumberKey>(), nextSerialNumber());
    registerAddUndo(copy);
    insertEntry(copy, position);
    enqueueFileAdded();
}

// Removing and reordering.

void VQFileCatalog::removeSerialNumberEntry(int serialNumber) {
    std::lock_guard lock(_theLock);
    const int index = findSerialNumber(serialNumber);
    if (index < 0)
        return;
    const VQFileCatalogEntryRef record = _entries.at(index);
    // The temporary file is deleted and the path dropped; a restored entry makes its file again.
    if (record->isRaw() || record->isURL()) {
        const QString path = record->value(entryKey<kEntryPathKey>()).toString();
        if (isTemporaryFile(path))
            QFile::remove(path);
        record->remove(entryKey<kEntryPathKey>());
    }
    // The index is stored so the undo step, addObjectEntry, reinserts the same record at the same
    // place and with the same serial number.
    record->insert(entryKey<kEntryPositionKey>(), index);
    if (_document) {
        UndoManager* undo = _document->undoManager();
        undo->registerUndo(this, [this, record] { addObjectEntry(record, true); });
        undo->setActionName(localizedString(QString::fromLatin1(kRemoveAction)));
    }
    if (!_disableNotifications && record->flag(entryKey<kEntrySelectedKey>()))
        notifySelectionChanged({});
    removeEntryAtIndex(index);
}

// Must not change a snapshot: removals there are ignored.
void VQFileCatalog::removeEntryAtIndex(int index) {
    // A snapshot's list stays as it was made: its readers, pages drawn side by
    // side, count on its indices.
    if (_snapshot)
        return;
    {
        std::lock_guard lock(_theLock);
        if (index < 0 || index >= _entries.size())
            return;
        _index.removed(*_entries.at(index), index);
        _entries.removeAt(index);
    }
    enqueue(kVQFileCatalogFileRemovedNofity, NotificationQueue::PostWhenIdle,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

void VQFileCatalog::resetEntryAtIndex(int index) {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    if (!record)
        return;
    // Clears the turn, the red-eye spots and the four adjustments, then drops what was read from
    // the file, updates the index, and flushes the importer's cached picture for the path.
    for (const QString* key : {&entryKey<kEntryRotationKey>(), &entryKey<kEntryRedEyeKey>(),
                               &entryKey<kEntrySharpnessKey>(), &entryKey<kEntryContrastKey>(),
                               &entryKey<kEntrySaturationKey>(), &entryKey<kEntryBrightnessKey>()})
        record->remove(*key);
    forgetFileContents(*record);
    restate(*record, index);
    Importer::flushCachedGWorld(record->value(entryKey<kEntryPathKey>()).toString());
}

void VQFileCatalog::reloadEntryImageAtIndex(int index) {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    if (!record)
        return;
    // Only the decoded picture is dropped; the adjustments stay.
    for (const char* key : {kEntryImageKey, kEntryImageAccessKey, kEntryImageSizeKey})
        record->remove(QString::fromLatin1(key));
    Importer::flushCachedGWorld(record->value(entryKey<kEntryPathKey>()).toString());
}

void VQFileCatalog::moveEntryFromIndexToIndex(int source, int destination) {
    int landed;
    {
        std::lock_guard lock(_theLock);
        const int count = int(_entries.size());
        if (source < 0 || source >= count)
            return;
        // When moving down, the record is inserted one past the destination, because it still
        // holds its old slot. For example, [A,B,C,D] moving 0→2 inserts at 3 to give [A,B,C,A,D],
        // then removes slot 0 to give [B,C,A,D].
        const int target = source < destination ? destination + 1 : destination;
        const VQFileCatalogEntryRef record = _entries.at(source);
        _index.removed(*record, source);
        // A target outside the list appends. With 4 entries, moving 1→9 gives [A,C,D,B], with the
        // record landing at 3.
        if (target >= 0 && target < count)
            _entries.insert(target, record);
        else
            _entries.append(record);
        // When the copy went in at or before the source, the old slot has shifted up by one. For
        // example, moving 3→1 gives [A,D,B,C,D], and slot 4 is removed.
        if (target >= 0 && target <= source)
            _entries.removeAt(source + 1);
        else
            _entries.removeAt(source);
        // Undo moves the record from where it landed, which differs from the
        // destination when that lay at or past the end.
        landed = int(_entries.indexOf(record));
        _index.inserted(*record, landed);
    }
    enqueue(kVQFileCatalogEntriesMovedNofity, NotificationQueue::PostWhenIdle,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
    if (!_document)
        return;
    QVariantMap parameters;
    // Undo moves from the landed slot back to the source. Moving 3→1 on [A,C,D,B] restores
    // [A,B,C,D].
    parameters.insert(QString::fromLatin1(kSwapSourceKey), landed);
    parameters.insert(QString::fromLatin1(kSwapDestinationKey), source);
    UndoManager* undo = _document->undoManager();
    undo->registerUndo(this, [this, parameters] { swapEntries(parameters); });
    undo->setActionName(localizedString(QString::fromLatin1(kPicMoveAction)));
}

void VQFileCatalog::swapEntries(const QVariantMap& parameters) {
    moveEntryFromIndexToIndex(parameters.value(QString::fromLatin1(kSwapSourceKey)).toInt(),
                              parameters.value(QString::fromLatin1(kSwapDestinationKey)).toInt());
}

VQFileCatalogEntryRef VQFileCatalog::entryAtIndex(int index) const {
    std::lock_guard lock(_theLock);
    if (index < 0 || index >= _entries.size())
        return nullptr;
    return _entries.at(index);
}

// Lookup.

int VQFileCatalog::findSerialNumber(int serialNumber) {
    return indexOfEntryWithSerialNumber(serialNumber);
}

int VQFileCatalog::indexOfEntryWithSerialNumber(int serialNumber) const {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntry* record = _index.withSerialNumber(serialNumber);
    return record ? indexOfRecord(*record) : -1;
}

// The result is 1-based and 0 when nothing matches; the walk stops at the first match. Pictures
// compare by their name, addresses by their text, and files by their path.
int VQFileCatalog::getEntryPosition(const QString& name) const {
    std::lock_guard lock(_theLock);
    int position = 0;
    walkEntries([&](int i, const VQFileCatalogEntry& record) {
        QString entryName;
        if (record.isRaw())
            entryName = record.value(entryKey<kEntryRawImageNameKey>()).toString();
        else if (record.isURL())
            entryName = record.value(entryKey<kEntryImageURLKey>()).toUrl().toString();
        else
            entryName = record.value(entryKey<kEntryPathKey>()).toString();
        if (entryName == name)
            position = i + 1;
        return position == 0;
    });
    return position;
}

QList<int> VQFileCatalog::getModifiedFileIndices() {
    std::lock_guard lock(_theLock);
    QList<int> indices;
    // The index count avoids a walk when nothing is modified.
    if (!hasModifiedEntries())
        return indices;
    walkEntries([&](int i, const VQFileCatalogEntry& record) {
        if (CatalogEntryIndex::stateOf(record) & CatalogEntryIndex::Modified)
            indices.append(i);
        return true;
    });
    return indices;
}

int VQFileCatalog::selectedCount() const {
    std::lock_guard lock(_theLock);
    return _index.count(CatalogEntryIndex::Selected);
}

int VQFileCatalog::markedCount() const {
    std::lock_guard lock(_theLock);
    return _index.count(CatalogEntryIndex::Marked);
}

bool VQFileCatalog::hasModifiedEntries() const {
    std::lock_guard lock(_theLock);
    return _index.count(CatalogEntryIndex::Modified) > 0;
}

VQFileCatalog::SelectionKinds VQFileCatalog::selectionKinds() const {
    std::lock_guard lock(_theLock);
    const int selected = _index.count(CatalogEntryIndex::Selected);
    const int enabled = _index.selectedWith(CatalogEntryIndex::Enabled);
    SelectionKinds kinds;
    kinds.enabled = enabled > 0;
    // Both flags can be set: with 3 selected and 1 of them enabled, the selection is both enabled
    // and disabled.
    kinds.disabled = enabled < selected;
    kinds.file = _index.selectedWith(CatalogEntryIndex::LocalFile) > 0;
    kinds.url = _index.selectedWith(CatalogEntryIndex::URL) > 0;
    return kinds;
}

// Selection and markers.

void VQFileCatalog::selectionOrMarkerIndex(int& index) const {
    // A negative index stands for the last entry.
    if (index < 0)
        index = fileCount() - 1;
}

void VQFileCatalog::setSelectionAtIndexTo(int index, bool selected) {
    if (fileCount() == 0)
        return;
    selectionOrMarkerIndex(index);
    if (selected)
        _lastSelectedIndex = index;
    else if (_lastSelectedIndex == index)
        _lastSelectedIndex = -1;
    // No notice is sent here; each caller sends one with its own list.
    setFileAttributeAtIndexToValue(kCatalogAttrSelected, index, selected);
}

void VQFileCatalog::setSelectionAtIndex(int index) {
    setSelectionAtIndexTo(index, true);
    notifySelectionChanged({index});
}

void VQFileCatalog::clearSelectionAtIndex(int index) {
    setSelectionAtIndexTo(index, false);
    notifySelectionChanged({index});
}

void VQFileCatalog::clearSelection() {
    const QList<int> selected = getSelectedIndices();
    if (selected.isEmpty())
        return;
    for (int index : selected)
        setFileAttributeAtIndexToValue(kCatalogAttrSelected, index, false);
    _lastSelectedIndex = -1;
    notifySelectionChanged(selected);
}

void VQFileCatalog::selectAll() {
    const int count = fileCount();
    for (int i = 0; i < count; ++i)
        setSelectionAtIndexTo(i, true);
    notifySelectionChanged(getSelectedIndices());
}

void VQFileCatalog::advanceSelection() {
    const int count = fileCount();
    if (count == 0)
        return;
    const QList<int> selected = getSelectedIndices();
    if (selected.isEmpty()) {
        setSelectionAtIndexTo(0, true);
        notifySelectionChanged({0});
        return;
    }
    // The selection moves on from the last selected entry and wraps. With 5 entries and {1,4}
    // selected, only 0 is selected afterwards.
    int next = selected.last() + 1;
    if (next >= count)
        next = 0;
    clearSelection();
    setSelectionAtIndexTo(next, true);
    notifySelectionChanged({next});
}

void VQFileCatalog::retreatSelection() {
    const int count = fileCount();
    if (count == 0)
        return;
    const QList<int> selected = getSelectedIndices();
    int previous = count - 1;
    if (!selected.isEmpty()) {
        // The selection moves back from the first selected entry and wraps. With none selected, it
        // starts at the last entry.
        previous = selected.first() - 1;
        if (previous < 0)
            previous = count - 1;
        clearSelection();
    }
    setSelectionAtIndexTo(previous, true);
    notifySelectionChanged({previous});
}

QList<int> VQFileCatalog::getSelectedIndices() const {
    std::lock_guard lock(_theLock);
    return _index.selectedIndices();
}

QList<int> VQFileCatalog::getMarkedIndices() const {
    std::lock_guard lock(_theLock);
    QList<int> indices;
    const int marked = _index.count(CatalogEntryIndex::Marked);
    if (marked == 0)
        return indices;
    // When every entry is marked, the walk is skipped.
    if (marked == _entries.size())
        return getAllIndices();
    walkEntries([&](int i, const VQFileCatalogEntry& record) {
        // An entry without the marker key counts as marked here.
        if (record.flag(entryKey<kEntryMarkerKey>(), true))
            indices.append(i);
        return true;
    });
    return indices;
}

QList<int> VQFileCatalog::getAllIndices() const {
    QList<int> indices;
    const int count = fileCount();
    for (int i = 0; i < count; ++i)
        indices.append(i);
    return indices;
}

void VQFileCatalog::setMarkerAtIndexTo(int index, bool marked) {
    if (fileCount() == 0)
        return;
    selectionOrMarkerIndex(index);
    setFileAttributeAtIndexToValue(kCatalogAttrMarked, index, marked);
}

void VQFileCatalog::setMarkerAtIndex(int index) {
    setMarkerAtIndexTo(index, true);
    notifyMarkerChanged({index});
}

void VQFileCatalog::clearMarkerAtIndex(int index) {
    setMarkerAtIndexTo(index, false);
    notifyMarkerChanged({index});
}

void VQFileCatalog::toggleMarkerAtIndex(int index) {
    int resolved = index;
    selectionOrMarkerIndex(resolved);
    setMarkerAtIndexTo(index, !getFileAttributeAtIndex(kCatalogAttrMarked, resolved).toBool());
    notifyMarkerChanged({index});
}

void VQFileCatalog::toggleSelectionMarker() {
    const QList<int> selected = getSelectedIndices();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        toggleMarkerAtIndex(*it);
}

void VQFileCatalog::setSelectionMarker(bool marked) {
    const QList<int> selected = getSelectedIndices();
    if (selected.isEmpty())
        return;
    QList<int> changed;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        setMarkerAtIndexTo(*it, marked);
        changed.append(*it);
    }
    notifyMarkerChanged(changed);
}

void VQFileCatalog::notifySelectionChanged(const QList<int>& indices) {
    QVariantMap info;
    info.insert(QString::fromLatin1(kUpdatedIndexesKey), variantList(indices));
    // Selection notices are not coalesced, so each list reaches observers. Marker notices
    // coalesce, and only the latest pending list survives.
    enqueue(kVQFileCatalogSelectionChangedNotify, NotificationQueue::PostASAP,
            NotificationQueue::NoCoalescing, info);
}

void VQFileCatalog::notifyMarkerChanged(const QList<int>& indices) {
    QVariantMap info;
    info.insert(QString::fromLatin1(kUpdatedIndexesKey), variantList(indices));
    enqueue(kVQFileCatalogMarkerChangedNotify, NotificationQueue::PostASAP,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender, info);
}

// Undo support and rotation.

QVariantMap VQFileCatalog::makeEncapsulatedParamsFromAttributeIndexAndValue(int attribute,
                                                                            int index,
                                                                            const QVariant& value) {
    // Packs one attribute change so an undo step can replay it through setEncapsulatedAttribute.
    QVariantMap parameters;
    parameters.insert(QString::fromLatin1(kEncapsulatedAttribKey), attribute);
    parameters.insert(QString::fromLatin1(kEncapsulatedIndexKey), index);
    parameters.insert(QString::fromLatin1(kEncapsulatedValueKey), value);
    return parameters;
}

void VQFileCatalog::setEncapsulatedAttribute(const QVariantMap& parameters) {
    setFileAttributeAtIndexToValue(
        parameters.value(QString::fromLatin1(kEncapsulatedAttribKey)).toInt(),
        parameters.value(QString::fromLatin1(kEncapsulatedIndexKey)).toInt(),
        parameters.value(QString::fromLatin1(kEncapsulatedValueKey)));
    // Posted at once rather than queued.
    if (!_disableNotifications)
        NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(kVQFileCatalogAttributeChangedNofity),
            static_cast<const VQFileCatalog*>(this));
}

void VQFileCatalog::rotateEntryRedEyeArrayRotation(VQFileCatalogEntry& record, float degrees) {
    const QString key = entryKey<kEntryRedEyeKey>();
    const QVariantList items = record.value(key).toList();
    if (items.isEmpty())
        return;
    // The first item is the frame the spots were marked in. The spots are turned within that
    // frame.
    Rect bounds = rectFromData(items.first().toByteArray());
    const auto turn = [&](Rect r) {
        if (degrees == 90.0f || degrees == -270.0f)
            return UTRotateRectRight90(r, bounds);
        if (degrees == -90.0f || degrees == 270.0f)
            return UTRotateRectLeft90(r, bounds);
        // A half turn is two quarter turns, the second within the frame as turned once.
        if (degrees == 180.0f || degrees == -180.0f)
            return UTRotateRectRight90(UTRotateRectRight90(r, bounds),
                                       UTRotateRectRight90(bounds, bounds));
        // Angles other than multiples of 90 leave the spots as they were.
        return r;
    };
    QVariantList turned;
    for (qsizetype i = 1; i < items.size(); ++i)
        turned.append(dataFromRect(turn(rectFromData(items.at(i).toByteArray()))));
    // The frame swaps width and height only on quarter turns; a half turn keeps its shape.
    if (degrees == 90.0f || degrees == -270.0f || degrees == -90.0f || degrees == 270.0f)
        bounds = turn(bounds);
    turned.prepend(dataFromRect(bounds));
    record.insert(key, turned);
}

void VQFileCatalog::rotateEntryCaptionArrayOnCenterRotation(VQFileCatalogEntry& record,
                                                            Point center, float degrees) {
    // Captions turn with the photo whatever the user locked on them.
    for (const TMObjectRef& caption : captionObjects(record)) {
        const Point c = caption->center();
        // A caption's centre is turned about the photo's centre. With centre (50,50), a caption at
        // (80,50) turned 90 moves to (50,20).
        if (degrees == 90.0f || degrees == -270.0f)
            caption->setAbsoluteCenter(Point{c.y, 2 * center.x - c.x});
        else if (degrees == -90.0f || degrees == 270.0f)
            caption->setAbsoluteCenter(Point{2 * center.y - c.y, c.x});
        else if (degrees == 180.0f || degrees == -180.0f)
            caption->setAbsoluteCenter(Point{2 * center.x - c.x, 2 * center.y - c.y});
        // The caption turns opposite to the photo and wraps to [0,360). For example, 30 turned by
        // 90 gives -60, which becomes 300.
        float rotation = caption->rotation() - degrees;
        if (rotation >= 360.0f)
            rotation -= 360.0f;
        else if (rotation < 0.0f)
            rotation += 360.0f;
        caption->setAbsoluteRotation(rotation);
        caption->changeMade();
    }
}
