// The catalog record of the document file, and the two path tests of the
// catalog. Reading trusts nothing in the file: a value is taken only when its
// type and size fit its key, so every reader of an entry may rely on them.
#include "catalog/CatalogOwner.h"
#include "catalog/VQFileCatalog.h"
#include "framework/model/TMObject.h"
#include "platform/foundation/FileTypeCode.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/PictureReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Decoded pictures and metadata are made again on demand, a picture that
// could not be read is read again (by the size it was laid out by, as the
// file holds it), and only a photo added in this run waits for its first turn
// or read: a file never holds them.
constexpr const char* kCacheKeys[] = {
    kEntryImageKey,      kEntryImageAccessKey,   kEntryImageSizeKey,      kEntryMetadataKey,
    kEntryEXIFKey,       kEntryComponentInfoKey, kEntryOrientationDueKey, kEntryBadKey,
    kEntryNotYetReadKey, kEntryLaidOutSizeKey};

// Larger thumbnails than the largest screen picture come from damage only.
constexpr double kMaxThumbnailSide = 800;
// No picture decoded is wider or higher.
constexpr float kMaxPixelSide = 32767;

bool isInt32(const QVariant& value) {
    if (!PropertyList::isInteger(value))
        return false;
    if (value.typeId() == QMetaType::ULongLong)
        return value.toULongLong() <= quint64(std::numeric_limits<qint32>::max());
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number >= std::numeric_limits<qint32>::min() &&
           number <= std::numeric_limits<qint32>::max();
}

bool isFiniteNumber(const QVariant& value) {
    if (PropertyList::isInteger(value))
        return true;
    if (value.typeId() != QMetaType::Float && value.typeId() != QMetaType::Double)
        return false;
    return std::isfinite(value.toDouble());
}

bool isBool(const QVariant& value) {
    return value.typeId() == QMetaType::Bool;
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// Packed 32-bit floats, all finite, in exactly `count` of them.
bool isFloatData(const QVariant& value, qsizetype count) {
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray data = value.toByteArray();
    if (data.size() != count * qsizetype(sizeof(float)))
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        float f;
        std::memcpy(&f, data.constData() + i * qsizetype(sizeof f), sizeof f);
        if (!std::isfinite(f))
            return false;
    }
    return true;
}

// A picture's size in whole pixels, as the size text of a decodable one.
bool isPixelSize(const QVariant& value) {
    if (!isText(value))
        return false;
    const std::optional<Size> size = sizeFromExactString(value.toString());
    return size && size->width >= 1 && size->height >= 1 && size->width <= kMaxPixelSide &&
           size->height <= kMaxPixelSide && size->width == std::floor(size->width) &&
           size->height == std::floor(size->height);
}

bool isImage(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<Image>();
}

// The bounds of the picture, then one rectangle per spot.
bool isRedEyeList(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& item : value.toList())
        if (!isFloatData(item, 4))
            return false;
    return true;
}

// The keys a record is written with, each with what may stand under it.
struct KeyRule {
    const char* key;
    bool (*test)(const QVariant&);
};

const std::vector<KeyRule>& keyRules() {
    static const std::vector<KeyRule> kRules = {
        {kEntryPathKey, isText},
        {kEntryAliasKey, [](const QVariant& v) { return v.typeId() == QMetaType::QByteArray; }},
        {kEntrySerialNumberKey, isInt32},
        {kEntrySelectedKey, isBool},
        {kEntryMarkerKey, isBool},
        {kEntryEnabledKey, isBool},
        {kEntryRotationKey, isFiniteNumber},
        {kEntryCropKey, [](const QVariant& v) { return isFloatData(v, 4); }},
        {kEntryOffsetKey, [](const QVariant& v) { return isFloatData(v, 2); }},
        {kEntrySharpnessKey, isFiniteNumber},
        {kEntryContrastKey, isFiniteNumber},
        {kEntrySaturationKey, isFiniteNumber},
        {kEntryBrightnessKey, isFiniteNumber},
        {kEntryRedEyeKey, isRedEyeList},
        {kEntryCaptionsKey,
         [](const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }},
        {kEntryCropConstraintKey, isInt32},
        {kEntryCropRatioKey, isFiniteNumber},
        {kEntryCropPresetKey, isText},
        {kEntryThumbnailKey, isImage},
        {kEntryThumbnailQueueKey, PropertyList::isInteger},
        {kEntryIconKey, isImage},
        {kEntryFileSizeKey, PropertyList::isInteger},
        {kEntryPixelSizeKey, isPixelSize},
        {kEntryModDateKey, [](const QVariant& v) { return v.typeId() == QMetaType::QDateTime; }},
        {kEntryImageURLKey,
         [](const QVariant& v) { return v.metaType() == QMetaType::fromType<QUrl>(); }},
        {kEntryImageURLFlagKey, isBool},
        {kEntryRawImageFlagKey, isBool},
        {kEntryRawImageDataKey, isImage},
        {kEntryRawImageNameKey, isText},
        {kEntryPositionKey, isInt32},
    };
    return kRules;
}

// Whether a stored value may stand under its key; keys this program doesn't
// know are kept as they are.
bool fitsKey(const QString& name, const QVariant& value) {
    for (const KeyRule& rule : keyRules())
        if (name == QLatin1String(rule.key))
            return rule.test(value);
    return true;
}

// How a message names a stored photo: its file's, picture's or URL's name.
QString storedPhotoName(const QVariantMap& stored) {
    for (const char* nameKey : {kEntryRawImageNameKey, kEntryPathKey}) {
        const QVariant name = stored.value(key(nameKey));
        if (isText(name) && !name.toString().isEmpty())
            return QFileInfo(name.toString()).fileName();
    }
    const QVariant url = stored.value(entryKey<kEntryImageURLKey>());
    if (url.metaType() == QMetaType::fromType<QUrl>())
        return url.toUrl().fileName();
    return QString();
}

// Captions as page objects again, by the class their "kind" names.
QVariantList captionsFromRepresentations(const QVariantList& stored) {
    QVariantList captions;
    for (const QVariant& item : stored) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap representation = item.toMap();
        const QVariant kind = representation.value(key(kKindKey));
        if (!isText(kind))
            continue;
        if (TMObjectRef caption = TMObject::newTemplateObjectOfKindWithRepresentation(
                kind.toString(), representation))
            captions.append(QVariant::fromValue(caption));
    }
    return captions;
}

} // namespace

void VQFileCatalog::dropUnmadeThumbnail(QVariantMap& record) const {
    // A thumbnail still queued is a placeholder, and a ticket means nothing to
    // another run: a reopened catalog that kept either would show the
    // placeholder for good, as the getter answers a stored thumbnail.
    const QString thumbnailKey = entryKey<kEntryThumbnailKey>();
    if (record.remove(entryKey<kEntryThumbnailQueueKey>()) > 0 ||
        isPlaceholderThumbnail(record.value(thumbnailKey)))
        record.remove(thumbnailKey);
}

QVariantMap VQFileCatalog::encodedCatalog() const {
    QVariantMap catalog;
    QVariantList entries;
    {
        std::lock_guard lock(_theLock);
        walkEntries([&](int, const VQFileCatalogEntry& record) {
            QVariantMap copy(record);
            for (const char* name : kCacheKeys)
                copy.remove(key(name));
            dropUnmadeThumbnail(copy);
            const auto captions = copy.find(entryKey<kEntryCaptionsKey>());
            if (captions != copy.end()) {
                QVariantList representations;
                for (const QVariant& item : captions->toList())
                    if (const TMObjectRef caption = item.value<TMObjectRef>())
                        representations.append(caption->dictRepresentation());
                *captions = representations;
            }
            entries.append(copy);
            return true;
        });
    }
    catalog.insert(key(kCatalogEntriesKey), entries);
    std::lock_guard lock(_theLock);
    if (const std::optional<QStringList>& filters = filtersLocked())
        catalog.insert(key(kCatalogFileTypesKey), *filters);
    catalog.insert(key(kCatalogAllowDeferedLoaderKey), bool(_allowDeferedLoader));
    catalog.insert(key(kCatalogThumbWidthKey), float(_thumbnailSize.width));
    catalog.insert(key(kCatalogThumbHeightKey), float(_thumbnailSize.height));
    if (_photoSerialNumber <= std::numeric_limits<qint32>::max())
        catalog.insert(key(kCatalogSerialNumberKey), int(_photoSerialNumber));
    else
        catalog.insert(key(kCatalogSerialNumberKey), qint64(_photoSerialNumber));
    return catalog;
}

QString VQFileCatalog::damagedStoredEntry(const QVariantList& entries) {
    QStringList written;
    for (const KeyRule& rule : keyRules())
        written << key(rule.key);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap stored = entries[i].toMap();
        QString stranger;
        const QString missing = PropertyList::damagedKey(stored, written, &stranger);
        if (missing.isEmpty())
            continue;
        const QString name = storedPhotoName(stored);
        const QString photo = name.isEmpty()
                                  ? QStringLiteral("photo %1").arg(i + 1)
                                  : QStringLiteral("photo %1 (\"%2\")").arg(i + 1).arg(name);
        return QStringLiteral("%1: its key \"%2\" is missing and an unknown \"%3\" stands in its "
                              "place.")
            .arg(photo, missing, stranger);
    }
    return QString();
}

VQFileCatalogEntryRef VQFileCatalog::entryFromStoredRecord(const QVariantMap& stored) const {
    auto record = std::make_shared<VQFileCatalogEntry>();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (fitsKey(it.key(), it.value()))
            record->insert(it.key(), it.value());
    for (const char* name : kCacheKeys)
        record->remove(key(name));
    // Files written before placeholders were left out hold them with their tickets.
    dropUnmadeThumbnail(*record);
    // The temporary file of an earlier run is not reused: it is written or
    // fetched again when needed, and a web photo's size is learnt anew then.
    if (record->isRaw() || record->isURL())
        record->remove(entryKey<kEntryPathKey>());
    if (record->isURL())
        record->remove(entryKey<kEntryPixelSizeKey>());
    record->insert(entryKey<kEntryEnabledKey>(), true);
    record->insert(entryKey<kEntrySelectedKey>(), false);
    const auto captions = record->find(entryKey<kEntryCaptionsKey>());
    if (captions != record->end())
        *captions = captionsFromRepresentations(captions->toList());
    return record;
}

void VQFileCatalog::repairSerialNumbers(std::optional<qint64> storedCounter) {
    // Two entries with one number would let undo and placements hit the wrong
    // photo: the first keeps it, later ones and those without get fresh ones,
    // counted on above every number in use.
    const QString serialKey = entryKey<kEntrySerialNumberKey>();
    QSet<int> used;
    QList<VQFileCatalogEntryRef> needNumbers;
    qint64 highest = std::numeric_limits<qint64>::min();
    for (const VQFileCatalogEntryRef& record : std::as_const(_entries)) {
        const auto serial = record->constFind(serialKey);
        if (serial == record->cend() || used.contains(serial->toInt())) {
            needNumbers.append(record);
            continue;
        }
        used.insert(serial->toInt());
        highest = std::max(highest, qint64(serial->toInt()));
    }
    if (storedCounter)
        _photoSerialNumber = *storedCounter;
    if (!used.isEmpty() && _photoSerialNumber <= highest)
        _photoSerialNumber = highest + 1;
    for (const VQFileCatalogEntryRef& record : std::as_const(needNumbers))
        record->remove(serialKey);
    for (const VQFileCatalogEntryRef& record : std::as_const(needNumbers))
        record->insert(serialKey, nextSerialNumber());
}

void VQFileCatalog::decodeCatalog(const QVariantMap& catalog) {
    std::unique_lock lock(_theLock);
    _performingDecode = true;
    std::optional<qint64> storedCounter;
    const QVariant serial = catalog.value(key(kCatalogSerialNumberKey));
    if (isInt32(serial))
        storedCounter = serial.toLongLong();
    const QVariant width = catalog.value(key(kCatalogThumbWidthKey));
    const QVariant height = catalog.value(key(kCatalogThumbHeightKey));
    const auto side = [](const QVariant& value) {
        return isFiniteNumber(value) && value.toDouble() >= 1 &&
               value.toDouble() <= kMaxThumbnailSide;
    };
    if (side(height))
        _thumbnailSize.height = float(height.toDouble());
    if (side(width))
        _thumbnailSize.width = float(width.toDouble());
    const QVariant allow = catalog.value(key(kCatalogAllowDeferedLoaderKey));
    if (isBool(allow))
        _allowDeferedLoader = allow.toBool();
    const QVariant fileTypes = catalog.value(key(kCatalogFileTypesKey));
    if (fileTypes.typeId() == QMetaType::QStringList) {
        _fileExtensionsFilterSource = nullptr;
        _fileExtensionsFilter = fileTypes.toStringList();
    } else if (fileTypes.typeId() == QMetaType::QVariantList) {
        QStringList filters;
        for (const QVariant& item : fileTypes.toList())
            if (isText(item))
                filters.append(item.toString());
        _fileExtensionsFilterSource = nullptr;
        _fileExtensionsFilter = filters;
    }
    const QVariant entries = catalog.value(key(kCatalogEntriesKey));
    if (entries.typeId() == QMetaType::QVariantList) {
        QList<VQFileCatalogEntryRef> records;
        for (const QVariant& item : entries.toList())
            if (item.typeId() == QMetaType::QVariantMap)
                records.append(entryFromStoredRecord(item.toMap()));
        _entries = records;
        _index.clear();
        _lastSelectedIndex = -1;
    }
    repairSerialNumbers(storedCounter);
    // Made again with the numbers repaired: the index keeps entries by number.
    _index.clear();
    for (int i = 0; i < _entries.size(); ++i)
        _index.inserted(*_entries.at(i), i);
    testAllEntriesForChanges();
    _performingDecode = false;
    lock.unlock();
    // The layout asks the catalog about its photos: only with the entries in and unlocked.
    const QVariant book = catalog.value(key(kCatalogBookContainerKey));
    if (book.typeId() == QMetaType::QVariantList && _document)
        _document->takeOverBookContainer(book.toList());
    if (!_disableNotifications)
        NotificationCenter::defaultCenter().postNotificationName(
            key(kVQFileCatalogFileAddedNofity), static_cast<const VQFileCatalog*>(this));
}

bool VQFileCatalog::matchesCriteria(const QString& path) const {
    const QStringList filters = fileExtensionFilters();
    if (filters.isEmpty())
        return false;
    // The name's last extension, as QFileInfo::suffix gives it, without a
    // QFileInfo for each photo added.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QStringView extension =
        dot > path.lastIndexOf(u'/') ? QStringView(path).sliced(dot + 1) : QStringView();
    if (!extension.isEmpty())
        for (const QString& filter : filters)
            if (filter.compare(extension, Qt::CaseInsensitive) == 0)
                return true;
    // The file is read for its type only when its name does not tell: the
    // format its contents show counts as its type code and as each of that
    // format's extensions (a JPEG named .jfif, or with no extension).
    const QString code = FileTypeCode::typeCodeOfFile(path);
    if (code.isEmpty())
        return false;
    QStringList types = PictureReader::fileExtensionsOfTypeCode(code);
    types.append(FileTypeCode::typeCodeText(code));
    for (const QString& filter : filters)
        if (types.contains(filter, Qt::CaseInsensitive))
            return true;
    return false;
}

QString VQFileCatalog::extractMountedVolume(const QString& path) {
    // As path components: "/", "Volumes", the volume, ...
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.at(0) != QLatin1String("Volumes"))
        return QString();
    return parts.at(1);
}
