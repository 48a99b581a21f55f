// The numbered attribute interface of the catalog: the getter, which loads and
// caches pictures on demand, the setter with its undo and notices, and the
// temporary files of raw and URL entries.
#include "catalog/CatalogOwner.h"
#include "catalog/EXIFReader.h"
#include "catalog/Importer.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/WebPhotoFetches.h"
#include "framework/model/TMObject.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UndoManager.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/system/FileDisplay.h"
#include "utilities/GeometryUtilities.h"
#include "utilities/ImageUtilities.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

// The undo action names, one per kind of edit; setAttribute returns one of these keys, the setter
// looks it up with localizedString for the undo menu, and an empty key means no undo is
// registered.
constexpr char kMarkerAction[] = "MARKER";
constexpr char kRotationAction[] = "ROTATION";
constexpr char kCropAction[] = "CROP";
constexpr char kPlacementAction[] = "PLACEMENT";
constexpr char kEnhancementAction[] = "ENHANCEMENT";
constexpr char kRedEyeFilterAction[] = "RED_EYE_FILTER";
// Looked up with localizedString and shown as the location of every raw entry, which has no folder
// of its own.
constexpr char kEncapsulatedKey[] = "ENCAPSULATED";
// Format keys take the photo's name, then its location or the reason it failed; kMissingPhotoKey's
// localized text is used as an image name, so each language can name its own warning picture.
constexpr char kMissingFormatKey[] = "MISSING_STR";
constexpr char kMissingPhotoKey[] = "MISSING_PHOTO";
constexpr char kRetrieveFormatKey[] = "RETRIEVE_STR";
constexpr char kUnreadableFormatKey[] = "UNREADABLE_STR";
// Raw pictures are saved as TIFF, so their temporary files take this extension.
constexpr char kTiffExtension[] = ".tiff";
// Why outputs leave out a photo whose file is not there.
constexpr char kMissingFileReason[] = "its file can't be found";
// The reason noted for a disabled URL entry; kMissingFileReason serves every other disabled entry.
constexpr char kNotFetchedReason[] = "its picture could not be fetched";

// Every entry key in this file goes through here, from a Latin-1 constant to the QString the entry
// is keyed by.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Exact comparisons: only these four values swap width and height; 0, 180 and any other angle do
// not.
bool isQuarterTurn(float degrees) {
    return degrees == 90.0f || degrees == -90.0f || degrees == 270.0f || degrees == -270.0f;
}

// Width and height swapped, e.g. 640 x 480 gives 480 x 640; used wherever a quarter turn is
// applied.
Size exchanged(Size size) {
    return Size{size.height, size.width};
}

// The entry's rotation in degrees, 0 when none is stored.
float rotationOf(const VQFileCatalogEntry& record) {
    return record.value(entryKey<kEntryRotationKey>(), 0.0f).toFloat();
}

// The last path component of a URL's text; the URL's text less it.
QString lastURLComponent(const QUrl& url) {
    const QString text = url.toString();
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

QString urlLocation(const QUrl& url) {
    const QString text = url.toString();
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : text.left(slash);
}

// A name the file system can hold as one path component.
QString safeFileName(QString name) {
    // Only '/' and NUL are replaced, each with '_': "a/b" becomes "a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    return name;
}

// Resource names of the thumbnail placeholders; isPlaceholderThumbnail compares against the same
// cached pictures.
constexpr char kPlaceholderName[] = "CatalogDocument";
constexpr char kURLPlaceholderName[] = "URL_Document";

// At least 1 x 1, so a zero fallback size still gives a usable picture.
QImage solidWhite(Size size) {
    QImage image(std::max(1, int(size.width)), std::max(1, int(size.height)), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A null picture becomes an invalid QVariant, which callers test with isValid.
QVariant imageVariant(const Image& image) {
    return image.isNull() ? QVariant() : QVariant::fromValue(image);
}

// The application's picture of that name (with or without its extension).
Image imageNamed(const QString& name) {
    // A resource that can't be loaded gives a null Image, not an error.
    const QImage pixels = Resources::applicationImageNamed(name);
    return pixels.isNull() ? Image() : Image(pixels);
}

// The picture a cell shows while its thumbnail is made, read once per resources
// folder: every queued entry shares it.
Image placeholderNamed(const char* name, Size fallbackSize) {
    // Shared by every catalog in the process; the key takes in the share path, so another
    // resources folder is read anew, and a missing picture is cached as null and not looked for
    // again.
    static std::mutex mutex;
    static QHash<QString, Image> cache;
    const QString cacheKey = Resources::sharePath() + QLatin1Char('/') + key(name);
    std::lock_guard lock(mutex);
    auto found = cache.find(cacheKey);
    if (found == cache.end())
        found = cache.insert(cacheKey, imageNamed(key(name)));
    // A missing resource gives a fresh white picture of the caller's size each call.
    return found->isNull() ? Image(solidWhite(fallbackSize)) : *found;
}

// A 320 x 240 placeholder: a faint picture under a centred text.
Image placeholderPicture(const QString& text, const Image& picture) {
    // Fixed canvas size, whatever the picture's own size.
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The picture is stretched over the whole canvas at 20% opacity, so the text stays legible on
    // top.
    if (!picture.isNull()) {
        painter.setOpacity(0.2);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), picture.pixels());
        painter.setOpacity(1.0);
    }
    painter.setPen(Qt::black);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    // The wrapped text is measured first so it can be centred vertically: a band 40 high starts at
    // (240 - 40) / 2 = 100.
    const QRect band =
        painter.fontMetrics().boundingRect(QRect(0, 0, kWidth, kHeight), flags, text);
    painter.drawText(QRect(0, (kHeight - band.height()) / 2, kWidth, band.height()), flags, text);
    // The painter must end before the canvas is copied out.
    painter.end();
    return Image(canvas.copy());
}

} // namespace

// Getter.

QVariant VQFileCatalog::getFileAttributeAtIndex(int attribute, int index) {
    // Only Exception and std::exception are caught and logged with name and reason; either gives
    // an invalid QVariant, and any other thrown type goes on to the caller.
    try {
        return getAttribute(attribute, index);
    } catch (const Exception& e) {
        qWarning("Exception caught in getFileAttribute:atIndex:");
        qWarning("Name  : %s", qPrintable(e.name()));
        qWarning("Reason: %s", qPrintable(e.reason()));
    } catch (const std::exception& e) {
        qWarning("Exception caught in getFileAttribute:atIndex:");
        qWarning("Name  : std::exception");
        qWarning("Reason: %s", e.what());
    }
    return QVariant();
}

// The document's defaults when there is one, otherwise the catalog's fixed ones; any attribute
// outside the four enhancements gets an invalid QVariant.
QVariant VQFileCatalog::enhancementDefault(int attribute) const {
    switch (attribute) {
    case kCatalogAttrSharpness:
        return _document ? _document->defaultSharpness() : _fixedDefaults.sharpness;
    case kCatalogAttrContrast:
        return _document ? _document->defaultContrast() : _fixedDefaults.contrast;
    case kCatalogAttrSaturation:
        return _document ? _document->defaultSaturation() : _fixedDefaults.saturation;
    case kCatalogAttrBrightness:
        return _document ? _document->defaultBrightness() : _fixedDefaults.brightness;
    default:
        return QVariant();
    }
}

QVariant VQFileCatalog::getAttribute(int attribute, int index) {
    // Attributes are numbered, with the full image last; the full image is served before the lock,
    // as getFullImage takes and releases _theLock itself so the decode runs unlocked.
    if (attribute > kCatalogAttrFullImage)
        return QVariant();
    if (attribute == kCatalogAttrFullImage)
        return getFullImage(index);
    // Held for the whole request: a picture being decoded or replaced on one
    // thread is never handed out on another.
    std::lock_guard lock(_theLock);
    // The lock is taken again below by getAttribute's own recursive calls and by
    // makeTempFileForImageEntryThreaded, so _theLock has to let the thread that holds it lock it
    // again.
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    if (!record)
        return QVariant();
    const VQFileCatalogEntry& entry = *record;
    const QString path = entry.value(entryKey<kEntryPathKey>()).toString();
    // A value stored in the entry wins; otherwise the neutral default, which is returned and never
    // written back.
    const auto valueOr = [&](const char* name, const QVariant& neutral) {
        const QVariant value = entry.value(key(name));
        return value.isValid() ? value : neutral;
    };

    switch (attribute) {
    // Raw entries give their stored name, URL entries the URL's last component, files their
    // display name; an entry with no path gives nothing.
    case kCatalogAttrName:
        if (entry.isRaw())
            return entry.value(entryKey<kEntryRawImageNameKey>());
        if (entry.isURL())
            return lastURLComponent(entry.value(entryKey<kEntryImageURLKey>()).toUrl());
        return path.isEmpty() ? QVariant() : QVariant(FileDisplay::displayNameAtPath(path));
    case kCatalogAttrPath:
        return entry.value(entryKey<kEntryPathKey>());
    case kCatalogAttrExtension:
        return path.isEmpty() ? QVariant() : QVariant(QFileInfo(path).suffix());
    case kCatalogAttrModDate:
        return entry.value(entryKey<kEntryModDateKey>());
    case kCatalogAttrFileSize:
        return entry.value(entryKey<kEntryFileSizeKey>());
    // Built like the name: raw entries show the localized encapsulated text, URL entries the URL
    // less its last component, files their folder.
    case kCatalogAttrLocation:
        if (entry.isRaw())
            return localizedString(key(kEncapsulatedKey));
        if (entry.isURL())
            return urlLocation(entry.value(entryKey<kEntryImageURLKey>()).toUrl());
        return path.isEmpty() ? QVariant() : QVariant(QFileInfo(path).path());
    case kCatalogAttrURL:
        return entry.value(entryKey<kEntryImageURLKey>());
    case kCatalogAttrIsURL:
        return entry.isURL();
    // A local file is whatever is neither raw nor from a URL.
    case kCatalogAttrIsLocalFile:
        return !entry.isRaw() && !entry.isURL();
    case kCatalogAttrIsRaw:
        return entry.isRaw();
    case kCatalogAttrSelected:
        // Defaults when unset: not selected, marked, enabled, no rotation.
        return valueOr(kEntrySelectedKey, false);
    case kCatalogAttrMarked:
        return valueOr(kEntryMarkerKey, true);
    case kCatalogAttrEnabled:
        return valueOr(kEntryEnabledKey, true);
    case kCatalogAttrRotation:
        return valueOr(kEntryRotationKey, 0.0f);
    case kCatalogAttrCrop:
        // Unset crop and offset come back as zero-filled byte arrays of 16 and 8 bytes.
        return valueOr(kEntryCropKey, QByteArray(16, '\0'));
    case kCatalogAttrOffset:
        return valueOr(kEntryOffsetKey, QByteArray(8, '\0'));
    // Unset enhancements follow the document's defaults, so changing those changes every photo
    // that has no value of its own.
    case kCatalogAttrSharpness:
        return valueOr(kEntrySharpnessKey, enhancementDefault(attribute));
    case kCatalogAttrContrast:
        return valueOr(kEntryContrastKey, enhancementDefault(attribute));
    case kCatalogAttrSaturation:
        return valueOr(kEntrySaturationKey, enhancementDefault(attribute));
    case kCatalogAttrBrightness:
        return valueOr(kEntryBrightnessKey, enhancementDefault(attribute));
    case kCatalogAttrRedEye:
        return valueOr(kEntryRedEyeKey, QVariantList());
    // Each value goes through getAttribute again, so the map keeps the same default rule as the
    // single attributes.
    case kCatalogAttrAdjustments: {
        QVariantMap adjustments;
        adjustments.insert(key(kAdjustSharpnessKey), getAttribute(kCatalogAttrSharpness, index));
        adjustments.insert(key(kAdjustContrastKey), getAttribute(kCatalogAttrContrast, index));
        adjustments.insert(key(kAdjustSaturationKey), getAttribute(kCatalogAttrSaturation, index));
        adjustments.insert(key(kAdjustBrightnessKey), getAttribute(kCatalogAttrBrightness, index));
        return adjustments;
    }
    // In a snapshot each item holding a TMObjectRef is replaced by what its copy() returns, and
    // items holding none are dropped; outside a snapshot the entry's own list is returned.
    case kCatalogAttrCaptions: {
        const QVariant captions = valueOr(kEntryCaptionsKey, QVariantList());
        if (!_snapshot)
            return captions;
        QVariantList copies;
        for (const QVariant& item : captions.toList())
            if (const TMObjectRef caption = item.value<TMObjectRef>())
                copies.append(QVariant::fromValue(caption->copy()));
        return copies;
    }
    case kCatalogAttrCropConstraint:
        return valueOr(kEntryCropConstraintKey, 0);
    case kCatalogAttrCropRatio:
        return valueOr(kEntryCropRatioKey, 0.0f);
    case kCatalogAttrCropPreset:
        return valueOr(kEntryCropPresetKey, QString(QLatin1String("")));
    // An icon is stored in the entry once found; a null one is not, so it is looked for again on
    // the next request.
    case kCatalogAttrIcon: {
        if (entry.contains(entryKey<kEntryIconKey>()))
            return entry.value(entryKey<kEntryIconKey>());
        const QVariant icon = imageVariant(FileDisplay::iconForFile(path));
        if (icon.isValid())
            record->insert(entryKey<kEntryIconKey>(), icon);
        return icon;
    }
    case kCatalogAttrThumbnail:
        return getThumbnail(index, record);
    case kCatalogAttrImage:
        return getImage(attribute, index, record);
    // testEntryBeforeReading runs only when no size text is cached yet.
    case kCatalogAttrImageSize:
        if (!record->contains(entryKey<kEntryImageSizeKey>()))
            testEntryBeforeReading(index, *record);
        return getImageSize(*record);
    case kCatalogAttrSerialNumber:
        return entry.value(entryKey<kEntrySerialNumberKey>());
    // True only while a decoded picture is cached in the entry.
    case kCatalogAttrImageLoaded:
        return entry.contains(entryKey<kEntryImageKey>());
    case kCatalogAttrMetadata:
        return entry.value(entryKey<kEntryMetadataKey>());
    case kCatalogAttrComponentInfo:
        return entry.value(entryKey<kEntryComponentInfoKey>());
    // A valid result is kept; an invalid one removes the key, so the next request reads the file
    // again.
    case kCatalogAttrEXIF: {
        if (entry.contains(entryKey<kEntryEXIFKey>()))
            return entry.value(entryKey<kEntryEXIFKey>());
        const QVariant exif = EXIFDictionaryForFile(path);
        if (exif.isValid())
            record->insert(entryKey<kEntryEXIFKey>(), exif);
        else
            record->remove(entryKey<kEntryEXIFKey>());
        return exif;
    }
    default:
        return QVariant();
    }
}

// One counter for the whole process, starting at 0: a lower ticket was handed out earlier,
// whatever catalog asked.
qint64 VQFileCatalog::nextThumbnailTicket() {
    // Process-wide.
    static std::atomic<qint64> counter{0};
    return counter.fetch_add(1);
}

QVariant VQFileCatalog::getThumbnail(int index, const VQFileCatalogEntryRef& record) {
    // An entry refused here has been removed from the catalog, so there is nothing to show.
    if (refusedAsAtTheDoor(index, *record))
        return QVariant();
    // A cached thumbnail, which may still be the loader's placeholder, is returned as it is.
    if (record->contains(entryKey<kEntryThumbnailKey>()))
        return record->value(entryKey<kEntryThumbnailKey>());
    // Raw pictures are read from a TIFF in the temporary folder that is written here; the flag
    // only matters for URL entries.
    if (record->isRaw())
        makeTempFileForImageEntryThreaded(*record, false);
    testEntryBeforeReading(index, *record);
    const QString path = record->value(entryKey<kEntryPathKey>()).toString();
    const bool disabled = !record->value(entryKey<kEntryEnabledKey>(), true).toBool();
    const QString unreadable = record->value(entryKey<kEntryBadKey>()).toString();
    // Pictures that stand in for one not at hand are shown, not cached, and never
    // cost the entry: a missing file may come back, a fetch may still deliver,
    // a file that cannot be read may be written whole again.
    if (disabled || !unreadable.isEmpty()) {
        const Image warning = imageNamed(localizedString(key(kMissingPhotoKey)));
        if (!warning.isNull())
            return QVariant::fromValue(warning);
    }
    const auto standIn = [&](const Image& picture) {
        const Size size = UTScaleSizeToFit(picture.size(), _thumbnailSize);
        return QVariant::fromValue(Image(picture.pixels().scaled(
            int(size.width), int(size.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    };
    // Reached only when the localized warning picture could not be loaded.
    if (disabled)
        return standIn(missingFilePicture(index).value<Image>());
    if (!unreadable.isEmpty())
        return standIn(unreadablePicture(index, unreadable).value<Image>());
    // The loader is used only while a shared_ptr owns the catalog; if it can't be started, the
    // placeholder and ticket are taken out and the thumbnail is read here instead.
    if (_allowDeferedLoader && !weak_from_this().expired()) {
        // The loader replaces the placeholder; a ticket already given stays, so the
        // entry keeps its place in line.
        const Image placeholder = placeholderNamed(
            record->isURL() ? kURLPlaceholderName : kPlaceholderName, _thumbnailSize);
        record->insert(entryKey<kEntryThumbnailKey>(), QVariant::fromValue(placeholder));
        if (!record->contains(entryKey<kEntryThumbnailQueueKey>())) {
            record->insert(entryKey<kEntryThumbnailQueueKey>(), nextThumbnailTicket());
            queueForThumbnail(record);
        }
        if (activateDeferedLoader())
            return QVariant::fromValue(placeholder);
        record->remove(entryKey<kEntryThumbnailKey>());
        record->remove(entryKey<kEntryThumbnailQueueKey>());
    }
    // A URL entry with no file yet shows the retrieval picture, uncached, so the real thumbnail
    // replaces it once the file exists.
    if (path.isEmpty() && record->isURL()) {
        const QUrl url = record->value(entryKey<kEntryImageURLKey>()).toUrl();
        return standIn(makeURLRetrievalFileImage(stringWithFormat(
            localizedString(key(kRetrieveFormatKey)), lastURLComponent(url), urlLocation(url))));
    }
    // The file's state is taken before the read, so pictureNotRead can tell a later change from
    // the file that failed.
    const std::optional<FileState> seen = stateBeforeReading(*record);
    QString why;
    const Image thumbnail =
        getThumbnailImageFromPathWithRotationWithLock(path, rotationOf(*record), false, &why);
    if (thumbnail.isNull()) {
        if (!pictureNotRead(index, *record, seen, why) ||
            !record->contains(entryKey<kEntryBadKey>()))
            return QVariant();
        return getThumbnail(index, record);
    }
    // A successful read clears the never-read mark, so refusedAsAtTheDoor no longer applies to
    // this entry.
    record->remove(entryKey<kEntryNotYetReadKey>());
    record->insert(entryKey<kEntryThumbnailKey>(), QVariant::fromValue(thumbnail));
    return QVariant::fromValue(thumbnail);
}

// Only an Image variant can be a placeholder; it is compared against both cached placeholders.
bool VQFileCatalog::isPlaceholderThumbnail(const QVariant& thumbnail) const {
    if (thumbnail.metaType() != QMetaType::fromType<Image>())
        return false;
    const Image image = thumbnail.value<Image>();
    return image == placeholderNamed(kPlaceholderName, _thumbnailSize) ||
           image == placeholderNamed(kURLPlaceholderName, _thumbnailSize);
}

// Returns the size as text from stringFromSize, turned for the photo's rotation and cached in the
// entry.
QVariant VQFileCatalog::getImageSize(VQFileCatalogEntry& record) {
    if (record.contains(entryKey<kEntryImageSizeKey>()))
        return record.value(entryKey<kEntryImageSizeKey>());
    std::optional<Size> natural = keptPixelSize(record);
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    // A photo from the web is known once its picture has arrived, and then as
    // a file is; before, nothing is known of it (not the placeholder's size),
    // and the question starts its fetch.
    if (!natural && record.isURL() && !isTemporaryFile(path)) {
        requestWebPhoto(record);
        return stringFromSize(kZeroSize);
    }
    // A file found unreadable is not read again for its size.
    if (!natural && !unreadableAsBefore(record).isEmpty())
        return stringFromSize(kZeroSize);
    // Catalogs written before the size was kept learn it now: a picture kept
    // in the document has it, a file its header.
    if (!natural && record.isRaw()) {
        const QSize pixels =
            record.value(entryKey<kEntryRawImageDataKey>()).value<Image>().pixelSize();
        keepPixelSize(record, Size{float(pixels.width()), float(pixels.height())});
    } else if (!natural) {
        // A local file gives its size from the header alone, without decoding.
        keepPixelSize(record, Importer::headerOfFile(path).pixelSize);
    }
    // Read back, as keepPixelSize may have kept nothing; then the zero size is returned uncached.
    natural = keptPixelSize(record);
    if (!natural)
        return stringFromSize(kZeroSize);
    // A 4000 x 3000 photo turned 90 degrees is given as 3000 x 4000.
    const QString text =
        stringFromSize(isQuarterTurn(rotationOf(record)) ? exchanged(*natural) : *natural);
    record.insert(entryKey<kEntryImageSizeKey>(), text);
    return text;
}

QVariant VQFileCatalog::getImage(int attribute, int index, const VQFileCatalogEntryRef& record) {
    // Only the screen-sized image is served from the cache; each hit refreshes the access time
    // stored with it.
    if (attribute == kCatalogAttrImage && record->contains(entryKey<kEntryImageKey>())) {
        record->insert(entryKey<kEntryImageAccessKey>(), QDateTime::currentDateTime());
        return record->value(entryKey<kEntryImageKey>());
    }
    testEntryBeforeReading(index, *record);
    const bool disabled = !record->value(entryKey<kEntryEnabledKey>(), true).toBool();
    // Enabled raw and URL entries get their temporary file first; for a URL entry that caches the
    // retrieval picture, which is returned at once.
    if (!disabled) {
        makeTempFileForImageEntryThreaded(*record, true);
        if (record->contains(entryKey<kEntryImageKey>()))
            return record->value(entryKey<kEntryImageKey>());
    }
    // Everything else, disabled entries too, goes to imageRequest to be decoded or stood in for.
    return imageRequest(attribute, index, *record);
}

// Works in phases: checks under _theLock, the URL fetch without it, a copy of the entry under it,
// the decode without it, then the store under it again.
QVariant VQFileCatalog::getFullImage(int index) {
    VQFileCatalogEntryRef record;
    {
        std::lock_guard lock(_theLock);
        record = entryAtIndex(index);
        if (!record)
            return QVariant();
        testEntryBeforeReading(index, *record);
        // A disabled entry gives no full image; imageRequest notes it as left out.
        if (!record->value(entryKey<kEntryEnabledKey>(), true).toBool())
            return imageRequest(kCatalogAttrFullImage, index, *record);
        // Known unreadable: noted, possibly refused at the door, and never decoded again.
        if (const QString why = unreadableAsBefore(*record); !why.isEmpty()) {
            noteUnreadable(index, *record, why);
            refusedAsAtTheDoor(index, *record);
            return QVariant();
        }
        if (record->isRaw())
            makeTempFileForImageEntryThreaded(*record, false);
    }
    // False only when the fetch delivered nothing, e.g. when it was cancelled.
    if (record->isURL() && !fetchURLEntryFile(record))
        return QVariant();
    VQFileCatalogEntry copy;
    {
        std::lock_guard lock(_theLock);
        // A fetch that failed has disabled the entry.
        const int now = int(_entries.indexOf(record));
        if (now >= 0 && !record->value(entryKey<kEntryEnabledKey>(), true).toBool())
            return imageRequest(kCatalogAttrFullImage, now, *record);
        copy = *record;
    }
    // The decode works on the copy, so the entry can change meanwhile.
    const std::optional<FileState> seen = stateBeforeReading(copy);
    DecodedPhoto decoded = decodePhoto(copy, _deliverScreenResolution);
    std::lock_guard lock(_theLock);
    // The entry may have gone meanwhile: the picture is still the one asked for.
    const int now = int(_entries.indexOf(record));
    // A failure marks the entry only if it still names the file that failed; otherwise it is noted
    // against the copy, and a now of -1 is ignored by noteUnreadable.
    if (decoded.image.isNull()) {
        // Found of the file the entry still names, the entry learns it.
        if (decoded.unreadable && now >= 0 &&
            record->value(entryKey<kEntryPathKey>()) == copy.value(entryKey<kEntryPathKey>()))
            pictureNotRead(now, *record, seen, decoded.failure);
        else if (!decoded.failure.isEmpty())
            noteUnreadable(now, copy, decoded.failure);
        return QVariant();
    }
    const Image image = decoded.image;
    // The picture is returned even when its entry is gone; it is stored only in a present entry.
    if (now >= 0)
        storeDecodedPhoto(*record, std::move(decoded), kCatalogAttrFullImage);
    return QVariant::fromValue(image);
}

// Returns true when a temporary file exists or the entry was disabled, false only when no data
// came.
bool VQFileCatalog::fetchURLEntryFile(const VQFileCatalogEntryRef& record) {
    QUrl url;
    int serialNumber = 0;
    {
        std::lock_guard lock(_theLock);
        const QString current = record->value(entryKey<kEntryPathKey>()).toString();
        // Checked before and after the unlocked wait, since another thread may have fetched the
        // file meanwhile.
        if (isTemporaryFile(current) && QFileInfo::exists(current))
            return true;
        url = record->value(entryKey<kEntryImageURLKey>()).toUrl();
        if (url.isEmpty()) {
            // An entry with no URL is disabled and counts as done.
            disableURLEntry(*record);
            return true;
        }
        serialNumber = record->value(entryKey<kEntrySerialNumberKey>()).toInt();
    }
    // Without the lock: the window reads the catalog while a server takes its time.
    const std::optional<QByteArray> data =
        _webFetches->await(url, serialNumber, webPhotoReceiver(), _cancelFlag.get());
    if (!data)
        return false;
    std::lock_guard lock(_theLock);
    const QString current = record->value(entryKey<kEntryPathKey>()).toString();
    if (isTemporaryFile(current) && QFileInfo::exists(current))
        return true;
    // Empty data, or data that could not be written, disables the entry.
    if (data->isEmpty() || !storeFetchedURLData(*record, *data))
        disableURLEntry(*record);
    return true;
}

// getAttribute locks _theLock again, which callers may already hold.
QVariant VQFileCatalog::missingFilePicture(int index) {
    const QString text = stringWithFormat(localizedString(key(kMissingFormatKey)),
                                          getAttribute(kCatalogAttrName, index).toString(),
                                          getAttribute(kCatalogAttrLocation, index).toString());
    return imageVariant(makeMissingFileImage(text));
}

QVariant VQFileCatalog::unreadablePicture(int index, const QString& why) {
    const QString text = stringWithFormat(localizedString(key(kUnreadableFormatKey)),
                                          getAttribute(kCatalogAttrName, index).toString(), why);
    return imageVariant(makeMissingFileImage(text));
}

QVariant VQFileCatalog::imageRequest(int attribute, int index, VQFileCatalogEntry& record) {
    // A disabled entry: the screen gets the missing-file picture, every other request gets nothing
    // and a note that the photo is left out.
    if (!record.value(entryKey<kEntryEnabledKey>(), true).toBool()) {
        // The screen shows that its file is not there; outputs leave the photo
        // out, as one that cannot be read, and never print that picture for it.
        if (attribute != kCatalogAttrImage) {
            noteUnreadable(
                index, record,
                QString::fromLatin1(record.isURL() ? kNotFetchedReason : kMissingFileReason));
            return QVariant();
        }
        const QVariant picture = missingFilePicture(index);
        // When even the picture can't be made, the entry is removed and an error posted, and the
        // invalid picture is returned.
        if (!picture.isValid()) {
            const QString name = getAttribute(kCatalogAttrName, index).toString();
            removeEntryAtIndex(index);
            postError(kErrorUnreadablePhoto, name);
        }
        return picture;
    }
    // The screen shows why; outputs leave the photo out.
    const auto unreadable = [&](const QString& why) {
        return attribute == kCatalogAttrImage ? unreadablePicture(index, why) : QVariant();
    };
    // Known unreadable: a never-read entry is refused and removed; otherwise the reason is shown.
    if (const QString why = unreadableAsBefore(record); !why.isEmpty()) {
        noteUnreadable(index, record, why);
        return refusedAsAtTheDoor(index, record) ? QVariant() : unreadable(why);
    }
    const std::optional<FileState> seen = stateBeforeReading(record);
    DecodedPhoto decoded = decodePhoto(record, _deliverScreenResolution);
    // A decode that failed without being unreadable was cancelled (empty failure, nothing noted)
    // or found no memory (noted, but the entry not marked).
    if (decoded.image.isNull()) {
        // Stopped by its job's cancel, it tells nothing of the photo.
        if (!decoded.unreadable) {
            if (!decoded.failure.isEmpty())
                noteUnreadable(index, record, decoded.failure);
            return QVariant();
        }
        // The reason shown is the one pictureNotRead stored in the entry, not necessarily the
        // decoder's text.
        if (!pictureNotRead(index, record, seen, decoded.failure) ||
            !record.contains(entryKey<kEntryBadKey>()))
            return QVariant();
        return unreadable(record.value(entryKey<kEntryBadKey>()).toString());
    }
    const Image image = decoded.image;
    // Storing clears the never-read mark and, for the screen image, caches it.
    storeDecodedPhoto(record, std::move(decoded), attribute);
    return QVariant::fromValue(image);
}

bool VQFileCatalog::refusedAsAtTheDoor(int index, const VQFileCatalogEntry& record) {
    // Only a local or URL entry outside a snapshot, never read yet and marked bad, is refused;
    // refusal removes it from the catalog and returns true.
    if (_snapshot || record.isRaw() || !record.contains(entryKey<kEntryNotYetReadKey>()) ||
        !record.contains(entryKey<kEntryBadKey>()))
        return false;
    // The name is read before removal, since after it the index names another entry.
    const QString name = getAttribute(kCatalogAttrName, index).toString();
    // A first read waiting on this entry is found by address; it gets the reason instead of an
    // error posted here.
    const auto waiting =
        std::find_if(_firstReads.begin(), _firstReads.end(),
                     [&](const FirstReadWait& wait) { return wait.record.get() == &record; });
    if (waiting != _firstReads.end()) {
        waiting->refused = record.value(entryKey<kEntryBadKey>()).toString();
        waiting->looked = true;
        queueFirstReadsSettled();
    }
    removeEntryAtIndex(index);
    if (waiting == _firstReads.end())
        postError(kErrorUnreadablePhoto, name);
    return true;
}

bool VQFileCatalog::pictureNotRead(int index, VQFileCatalogEntry& record,
                                   const std::optional<FileState>& seen, const QString& failure) {
    // The reason given when the decoder gave none.
    const QString why =
        failure.isEmpty() ? QStringLiteral("its picture could not be read") : failure;
    noteUnreadable(index, record, why);
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    // Nothing was read: a picture kept in the document whose temporary file
    // could not be written is written again when next asked for, and a file
    // that was not there is the change test's to tell.
    if (record.isRaw() && path.isEmpty()) {
        postError(kErrorUnreadablePhoto, getAttribute(kCatalogAttrName, index).toString());
        return true;
    }
    // A local file whose state could not be taken is left unmarked.
    if (!seen && !record.isRaw() && !record.isURL())
        return true;
    markUnreadable(record, seen, why);
    // A snapshot tells the catalog it was made from and keeps the entry.
    if (_snapshot) {
        tellUnreadableInSnapshot(record, seen, why);
        return true;
    }
    // False tells the caller the entry is gone and must not be used by index again.
    if (refusedAsAtTheDoor(index, record))
        return false;
    tellUnreadable(index, record);
    // The grid shows it as it is now, and so does the information palette.
    enqueue(kVQFileCatalogThumbnailLoadCompletNofity, NotificationQueue::PostASAP,
            NotificationQueue::NoCoalescing, {{key(kVQIndexKey), index}});
    return true;
}

void VQFileCatalog::tellUnreadable(int index, const VQFileCatalogEntry& record) {
    // One never read goes at its first look, which tells by itself.
    if (_snapshot || index < 0 || record.contains(entryKey<kEntryNotYetReadKey>()))
        return;
    postError(kErrorUnreadablePhoto, getAttribute(kCatalogAttrName, index).toString());
}

void VQFileCatalog::tellUnreadableInSnapshot(const VQFileCatalogEntry& record,
                                             const std::optional<FileState>& seen,
                                             const QString& why) const {
    QCoreApplication* app = QCoreApplication::instance();
    // Only local files with a known state are told about; with no application object there is
    // nowhere to post.
    if (!app || !seen || record.isRaw() || record.isURL())
        return;
    // Queued onto the application object's thread; serial number and path are captured by value,
    // and the origin is held weakly, so a catalog gone by then is skipped.
    QMetaObject::invokeMethod(
        app,
        [origin = _madeFrom, serialNumber = record.value(entryKey<kEntrySerialNumberKey>()).toInt(),
         path = record.value(entryKey<kEntryPathKey>()).toString(), seen, why] {
            if (const std::shared_ptr<VQFileCatalog> catalog = origin.lock())
                catalog->unreadableInSnapshot(serialNumber, path, *seen, why);
        },
        Qt::QueuedConnection);
}

void VQFileCatalog::unreadableInSnapshot(int serialNumber, const QString& path,
                                         const FileState& seen, const QString& why) {
    int index;
    {
        std::lock_guard lock(_theLock);
        // Found by serial number, since indices in a snapshot need not match the origin's; a
        // serial number not found gives no record and nothing happens.
        index = indexOfEntryWithSerialNumber(serialNumber);
        const VQFileCatalogEntryRef record = entryAtIndex(index);
        // Given another file, or the file written again since: it is read
        // again when next asked for. Known already: nothing to tell.
        if (!record || record->isRaw() || record->isURL() ||
            record->value(entryKey<kEntryPathKey>()).toString() != path ||
            fileStateAt(path) != seen ||
            (record->contains(entryKey<kEntryBadKey>()) && !changedSinceRecorded(*record, seen)))
            return;
        // Marked only when the same file is unchanged since the snapshot read it and not already
        // marked for that state.
        markUnreadable(*record, seen, why);
        // The output that found it has told the user: it stays.
        record->remove(entryKey<kEntryNotYetReadKey>());
    }
    // The notices are posted after the lock is released.
    enqueue(kVQFileCatalogThumbnailLoadCompletNofity, NotificationQueue::PostASAP,
            NotificationQueue::NoCoalescing, {{key(kVQIndexKey), index}});
    enqueue(kVQFileCatalogPhotoVisiblyChangedNotify, NotificationQueue::PostASAP,
            NotificationQueue::NoCoalescing,
            {{key(kAttrKey), int(kCatalogAttrImage)}, {key(kIndexKey), index}});
}

RecycledPixels::Budget::Room VQFileCatalog::fullDecodeRoomOf(const VQFileCatalogEntry& record) {
    // A photo with no kept size counts 0 picture bytes.
    const std::optional<Size> pixels = keptPixelSize(record);
    // As the picture's memory is made: pictures kept from earlier pages serve it.
    const qint64 pictureBytes = RecycledPixels::memoryFor(
        qint64(std::clamp(pixels ? double(pixels->width) * pixels->height * 4 : 0.0, 0.0,
                          double(DecodeLimit::kCeilingBytes))));
    // With its decoder's working room: the reader asks for that within this,
    // and a page that waits for more than it reserved, while every other page
    // waits too, goes on beyond its job's budget.
    return {QFileInfo(record.value(entryKey<kEntryPathKey>()).toString()).size() + pictureBytes +
                DecodeLimit::kDecoderWorkingBytes,
            pictureBytes};
}

// The entry is copied under _theLock and measured from the copy.
RecycledPixels::Budget::Room VQFileCatalog::fullDecodeRoomAt(int index) const {
    VQFileCatalogEntry copy;
    {
        std::lock_guard lock(_theLock);
        const VQFileCatalogEntryRef record = entryAtIndex(index);
        if (!record)
            return {};
        copy = *record;
    }
    // The file is looked at without the lock.
    return fullDecodeRoomOf(copy);
}

VQFileCatalog::DecodedPhoto VQFileCatalog::decodePhoto(const VQFileCatalogEntry& record,
                                                       bool screenSize) const {
    DecodedPhoto decoded;
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    // On a job's thread the decode waits for room in its memory budget before
    // the file is read: its bytes, which the reader holds whole for most
    // formats, and the picture of the size kept for the photo. The room the
    // decode asks for later is counted within this.
    const RecycledPixels::Budget::Reservation room(
        RecycledPixels::Budget::workingOnItem() ? fullDecodeRoomOf(record).bytes : 0);
    // A read or decode its job's cancel stopped tells nothing of the photo.
    const auto stopped = [&decoded] {
        decoded.image = Image();
        decoded.failure.clear();
        return decoded;
    };
    // initWithFile may write its reason into decoded.failure.
    const std::unique_ptr<Importer> importer = Importer::initWithFile(path, &decoded.failure);
    if (!importer && RecycledPixels::Budget::cancelled())
        return stopped();
    if (!importer) {
        // Not cancelled, so the file itself failed: marked unreadable with whatever reason
        // initWithFile wrote.
        decoded.unreadable = true;
        return decoded;
    }
    const float rotation = rotationOf(record);
    // Same default rule as the getter's enhancement attributes.
    const auto adjustment = [&](const char* name, int attributeId) {
        const QVariant value = record.value(key(name));
        return (value.isValid() ? value : enhancementDefault(attributeId)).toFloat();
    };
    importer->setUsesColorSync(host().preferencesBOOLFor(PrefImportProfiles));
    const Size natural = importer->size();
    // The target is the photo as turned: 4000 x 3000 at 90 degrees gives 3000 x 4000.
    const Size target = isQuarterTurn(rotation) ? exchanged(natural) : natural;
    importer->setRotationAngle(rotation);
    importer->setSharpness(adjustment(kEntrySharpnessKey, kCatalogAttrSharpness));
    importer->setContrast(adjustment(kEntryContrastKey, kCatalogAttrContrast));
    importer->setSaturation(adjustment(kEntrySaturationKey, kCatalogAttrSaturation));
    importer->setBrightness(adjustment(kEntryBrightnessKey, kCatalogAttrBrightness));
    QList<QByteArray> redEye;
    for (const QVariant& item : record.value(entryKey<kEntryRedEyeKey>()).toList())
        redEye.append(item.toByteArray());
    importer->setRedEyeArray(redEye);

    // Screen requests fit the target to _maxScreenResolution; a quarter-turned photo asks for the
    // swapped size; otherwise kZeroSize is passed as the request.
    Size requested = kZeroSize;
    if (screenSize)
        requested = UTScaleSizeToFit(target, _maxScreenResolution);
    else if (isQuarterTurn(rotation))
        requested = target;
    decoded.image = importer->getImageWithSize(requested);
    if (decoded.image.isNull() && RecycledPixels::Budget::cancelled())
        return stopped();
    // A null picture with a decoder failure is unreadable; with none it is taken for a memory
    // shortage, not counted against the file.
    if (decoded.image.isNull()) {
        decoded.unreadable = !importer->failure().isEmpty();
        decoded.failure = decoded.unreadable
                              ? importer->failure()
                              : QStringLiteral("there was no memory for its picture");
        return decoded;
    }
    // The kept natural size is unturned; the size text is turned.
    decoded.natural = natural;
    decoded.size = stringFromSize(target);
    decoded.metadata = importer->getMetaData();
    decoded.componentInfo = importer->getComponentInfo();
    return decoded;
}

void VQFileCatalog::noteUnreadable(int index, const VQFileCatalogEntry& record,
                                   const QString& why) {
    // Only snapshots keep these notes, and only for real indices; each index is noted once, with
    // its first reason.
    if (!_snapshot || index < 0)
        return;
    // Named by path, raw name or displayed URL, whichever kind the entry is.
    QString name = record.value(entryKey<kEntryPathKey>()).toString();
    if (record.isRaw())
        name = record.value(entryKey<kEntryRawImageNameKey>()).toString();
    else if (record.isURL())
        name = record.value(entryKey<kEntryImageURLKey>()).toUrl().toDisplayString();
    std::lock_guard lock(_unreadableLock);
    if (std::none_of(_unreadable.cbegin(), _unreadable.cend(),
                     [index](const UnreadablePhoto& photo) { return photo.index == index; }))
        _unreadable.append({index, name, why});
}

QList<VQFileCatalog::UnreadablePhoto> VQFileCatalog::unreadablePhotos() const {
    // Returns a copy, taken under the lock.
    std::lock_guard lock(_unreadableLock);
    return _unreadable;
}

std::optional<VQFileCatalog::UnreadablePhoto> VQFileCatalog::unreadablePhotoAt(int index) const {
    std::lock_guard lock(_unreadableLock);
    for (const UnreadablePhoto& photo : _unreadable)
        if (photo.index == index)
            return photo;
    return std::nullopt;
}

bool VQFileCatalog::standsInAt(int index) const {
    std::lock_guard lock(_theLock);
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    return record && (record->contains(entryKey<kEntryBadKey>()) ||
                      !record->flag(entryKey<kEntryEnabledKey>(), true));
}

bool VQFileCatalog::leftOutOfOutputAt(int index) const {
    return unreadablePhotoAt(index) || standsInAt(index);
}

void VQFileCatalog::storeDecodedPhoto(VQFileCatalogEntry& record, DecodedPhoto decoded,
                                      int attribute) {
    // A failed decode leaves the entry as it was.
    if (decoded.image.isNull())
        return;
    record.remove(entryKey<kEntryNotYetReadKey>());
    // The first natural size kept is not overwritten.
    if (!keptPixelSize(record))
        keepPixelSize(record, decoded.natural);
    record.insert(entryKey<kEntryImageSizeKey>(), decoded.size);
    // Only the screen image is cached in the entry; a full image updates size and metadata only.
    if (attribute == kCatalogAttrImage) {
        record.insert(entryKey<kEntryImageKey>(), QVariant::fromValue(decoded.image));
        record.insert(entryKey<kEntryImageAccessKey>(), QDateTime::currentDateTime());
        noteCachedImage(record);
    }
    // Empty metadata or component info removes the old value, so nothing from an earlier decode
    // remains.
    if (!decoded.metadata.isEmpty())
        record.insert(entryKey<kEntryMetadataKey>(), decoded.metadata);
    else
        record.remove(entryKey<kEntryMetadataKey>());
    if (!decoded.componentInfo.isEmpty())
        record.insert(entryKey<kEntryComponentInfoKey>(), decoded.componentInfo);
    else
        record.remove(entryKey<kEntryComponentInfoKey>());
}

// Temporary files.

void VQFileCatalog::disableURLEntry(VQFileCatalogEntry& record) {
    // Already disabled: nothing to do and no notice posted again.
    if (!record.value(entryKey<kEntryEnabledKey>(), true).toBool())
        return;
    record.insert(entryKey<kEntryEnabledKey>(), false);
    record.remove(entryKey<kEntryImageKey>());
    record.remove(entryKey<kEntryImageAccessKey>());
    restate(record);
    // The notice is coalesced by name and sender, so many entries disabled at once post one
    // notice.
    enqueue(kVQFileCatalogAttributeChangedNofity, NotificationQueue::PostASAP,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

void VQFileCatalog::makeTempFileForImageEntryThreaded(VQFileCatalogEntry& record, bool threaded) {
    // Only raw and URL entries need a temporary file; local files are read in place.
    std::lock_guard lock(_theLock);
    if (!record.isRaw() && !record.isURL())
        return;
    const QString current = record.value(entryKey<kEntryPathKey>()).toString();
    // A file that went away (the temporary folder was cleaned) is made again.
    if (isTemporaryFile(current) && QFileInfo::exists(current))
        return;
    if (record.isRaw()) {
        const Image picture = record.value(entryKey<kEntryRawImageDataKey>()).value<Image>();
        if (picture.isNull())
            return;
        // Flattened onto white, so transparent areas become white in the RGB32 TIFF.
        QImage flat(picture.pixelSize(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture.toQImage());
        painter.end();
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        if (!flat.save(&buffer, "TIFF"))
            return;
        const QString name = record.value(entryKey<kEntryRawImageNameKey>()).toString();
        // The name goes after createTempPath's unique prefix, sanitised to one path component.
        const QString path = createTempPath() + safeFileName(name) + QLatin1String(kTiffExtension);
        // Anything already at that path is removed before writing.
        QFile::remove(path);
        QFile file(path);
        // Only a complete write sets the path and clears the bad mark; a partial file is removed
        // and the path left as it was.
        if (file.open(QIODevice::WriteOnly) && file.write(tiff) == tiff.size()) {
            file.close();
            record.insert(entryKey<kEntryPathKey>(), path);
            // A new file, read afresh.
            record.remove(entryKey<kEntryBadKey>());
            // A snapshot lists the temporary files it made.
            if (_snapshot)
                _madeTemporaryFiles.append(path);
        } else {
            file.close();
            QFile::remove(path);
        }
        return;
    }
    const QUrl url = record.value(entryKey<kEntryImageURLKey>()).toUrl();
    if (url.isEmpty()) {
        disableURLEntry(record);
        return;
    }
    // Threaded: the fetch is started and the retrieval picture cached as the image, so the caller
    // gets it at once.
    if (threaded) {
        requestWebPhoto(record);
        record.insert(entryKey<kEntryImageKey>(),
                      QVariant::fromValue(makeURLRetrievalFileImage(
                          stringWithFormat(localizedString(key(kRetrieveFormatKey)),
                                           lastURLComponent(url), urlLocation(url)))));
        record.insert(entryKey<kEntryImageAccessKey>(), QDateTime::currentDateTime());
        noteCachedImage(record);
        return;
    }
    // Unthreaded: waits for the data; no data leaves the entry as it is.
    const std::optional<QByteArray> data =
        _webFetches->await(url, record.value(entryKey<kEntrySerialNumberKey>()).toInt(),
                           webPhotoReceiver(), _cancelFlag.get());
    if (data && (data->isEmpty() || !storeFetchedURLData(record, *data)))
        disableURLEntry(record);
}

bool VQFileCatalog::storeFetchedURLData(VQFileCatalogEntry& record, const QByteArray& data) {
    const QUrl url = record.value(entryKey<kEntryImageURLKey>()).toUrl();
    // The file is named after the URL's last component, after createTempPath's unique prefix.
    const QString path = createTempPath() + safeFileName(lastURLComponent(url));
    if (!FileAccess::writeFileAtomically(path, data))
        return false;
    record.insert(entryKey<kEntryPathKey>(), path);
    record.remove(entryKey<kEntryBadKey>());
    // A snapshot keeps its own list; otherwise _webFetches is told the file kept for this URL.
    if (_snapshot)
        _madeTemporaryFiles.append(path);
    else
        _webFetches->keptFile(url, path);
    // The photo the address gives now: its size, and its first turn when it
    // comes for the first time.
    const Importer::Header header = Importer::headerOfBytes(url.toDisplayString(), data);
    // The old sizes are dropped, since the address may now give another photo.
    record.remove(entryKey<kEntryPixelSizeKey>());
    record.remove(entryKey<kEntryImageSizeKey>());
    // The removal reports whether the orientation was still due, and clears it, so the upright
    // turn is applied only once.
    const bool turns = record.remove(entryKey<kEntryOrientationDueKey>()) > 0;
    takeFileHeader(record, header.pixelSize, turns ? header.uprightRotation : 0);
    if (turns)
        restate(record);
    return true;
}

// Setter.

void VQFileCatalog::setFileAttributeAtIndexToValue(int attribute, int index,
                                                   const QVariant& value) {
    // The old value is read first, through getFileAttributeAtIndex, which takes _theLock itself,
    // for undo to restore.
    const QVariantMap undoParameters = makeEncapsulatedParamsFromAttributeIndexAndValue(
        attribute, index, getFileAttributeAtIndex(attribute, index));
    std::lock_guard lock(_theLock);
    // Attributes numbered above EXIF are never set.
    if (attribute > kCatalogAttrEXIF)
        return;
    const VQFileCatalogEntryRef record = entryAtIndex(index);
    if (!record)
        return;
    bool visible = false;
    const QString actionKey = setAttribute(attribute, *record, value, visible);
    // Work of the user's on a photo keeps it, even should its first read fail.
    if (visible)
        record->remove(entryKey<kEntryNotYetReadKey>());
    // Runs for every set, changed or not.
    restate(*record, index);
    // Undo is registered only for edits that name an action and only with a document; undoing sets
    // the old value back through setEncapsulatedAttribute.
    if (!actionKey.isEmpty() && _document) {
        UndoManager* undo = _document->undoManager();
        undo->registerUndo(this,
                           [this, undoParameters] { setEncapsulatedAttribute(undoParameters); });
        undo->setActionName(localizedString(actionKey));
    }
    // Posted at once, not queued, and only for visible changes.
    if (visible && !_disableNotifications) {
        QVariantMap info;
        info.insert(key(kAttrKey), attribute);
        info.insert(key(kIndexKey), index);
        NotificationCenter::defaultCenter().postNotificationName(
            key(kVQFileCatalogPhotoVisiblyChangedNotify), static_cast<const VQFileCatalog*>(this),
            info);
    }
}

bool VQFileCatalog::applyAdjustment(VQFileCatalogEntry& record, const char* name,
                                    const QVariant& value) {
    const QVariant stored = record.value(key(name));
    // Compared as doubles; an equal value stores nothing and returns false.
    if (stored.isValid() && stored.toDouble() == value.toDouble())
        return false;
    // Sharpness is stored as an int, truncated: 2.7 becomes 2; the others as floats.
    if (std::strcmp(name, kEntrySharpnessKey) == 0)
        record.insert(key(name), int(value.toDouble()));
    else
        record.insert(key(name), value.toFloat());
    return true;
}

QString VQFileCatalog::setAttribute(int attribute, VQFileCatalogEntry& record,
                                    const QVariant& value, bool& visible) {
    // Drops the cached image, its access time and size text, so the next request decodes with the
    // new settings.
    const auto dropPictures = [&record] {
        for (const char* name : {kEntryImageKey, kEntryImageAccessKey, kEntryImageSizeKey})
            record.remove(key(name));
    };
    // Clears the key; only a valid, non-null value is stored again.
    const auto replace = [&record, &value](const char* name) {
        record.remove(key(name));
        if (value.isValid() && !value.isNull())
            record.insert(key(name), value);
    };
    switch (attribute) {
    case kCatalogAttrPath: {
        const QString path = value.toString();
        // The same path changes nothing and gives no action.
        if (record.value(entryKey<kEntryPathKey>()) == value)
            return QString();
        // Thumbnail, alias and bad mark belong to the old file and go with it.
        for (const char* name : {kEntryThumbnailKey, kEntryPathKey, kEntryAliasKey, kEntryBadKey})
            record.remove(key(name));
        // An empty path leaves the entry with no path and its enabled flag as it was.
        if (!path.isEmpty()) {
            record.insert(entryKey<kEntryPathKey>(), path);
            record.insert(entryKey<kEntryEnabledKey>(), true);
            const QByteArray alias = createAliasObjectFromPath(path);
            if (!alias.isNull())
                record.insert(entryKey<kEntryAliasKey>(), alias);
        }
        visible = true;
        return QString();
    }
    case kCatalogAttrURL: {
        if (record.value(entryKey<kEntryImageURLKey>()) == value)
            return QString();
        for (const char* name :
             {kEntryThumbnailKey, kEntryPathKey, kEntryAliasKey, kEntryImageURLKey, kEntryBadKey})
            record.remove(key(name));
        // Only a non-empty URL is stored and re-enables the entry.
        if (value.isValid() && !value.toUrl().isEmpty()) {
            record.insert(entryKey<kEntryImageURLKey>(), value.toUrl());
            record.insert(entryKey<kEntryEnabledKey>(), true);
        }
        visible = true;
        return QString();
    }
    case kCatalogAttrSelected:
        record.insert(entryKey<kEntrySelectedKey>(), value.toBool());
        return QString();
    case kCatalogAttrMarked:
        record.insert(entryKey<kEntryMarkerKey>(), value.toBool());
        // Marking is undoable but not visible.
        return key(kMarkerAction);
    case kCatalogAttrEnabled:
        record.insert(entryKey<kEntryEnabledKey>(), value.toBool());
        // Disabling drops the cached image, so the screen shows the missing-file picture next.
        if (!value.toBool()) {
            record.remove(entryKey<kEntryImageKey>());
            record.remove(entryKey<kEntryImageAccessKey>());
        }
        return QString();
    case kCatalogAttrRotation: {
        // A rotation to the same angle gives an empty action, so nothing visible changes and no
        // undo is registered.
        const QString action = setRotation(record, value.toFloat());
        visible = !action.isEmpty();
        return action;
    }
    case kCatalogAttrCrop:
        record.insert(entryKey<kEntryCropKey>(), value.toByteArray());
        visible = true;
        return key(kCropAction);
    case kCatalogAttrOffset:
        record.insert(entryKey<kEntryOffsetKey>(), value.toByteArray());
        visible = true;
        return key(kPlacementAction);
    case kCatalogAttrSharpness:
    case kCatalogAttrContrast:
    case kCatalogAttrSaturation:
    case kCatalogAttrBrightness: {
        // Indexed by attribute - kCatalogAttrSharpness, which holds only while the four attributes
        // are consecutive in this order.
        static constexpr const char* kKeys[] = {kEntrySharpnessKey, kEntryContrastKey,
                                                kEntrySaturationKey, kEntryBrightnessKey};
        if (!applyAdjustment(record, kKeys[attribute - kCatalogAttrSharpness], value))
            return QString();
        dropPictures();
        visible = true;
        return key(kEnhancementAction);
    }
    case kCatalogAttrRedEye:
        record.insert(entryKey<kEntryRedEyeKey>(), value.toList());
        dropPictures();
        visible = true;
        return key(kRedEyeFilterAction);
    case kCatalogAttrAdjustments: {
        const QVariantMap adjustments = value.toMap();
        bool changed = false;
        const std::pair<const char*, const char*> pairs[] = {
            {kAdjustSharpnessKey, kEntrySharpnessKey},
            {kAdjustContrastKey, kEntryContrastKey},
            {kAdjustSaturationKey, kEntrySaturationKey},
            {kAdjustBrightnessKey, kEntryBrightnessKey}};
        // Only keys present in the map are applied; the edit counts if any one changed.
        for (const auto& [name, entryKey] : pairs)
            if (adjustments.contains(key(name)))
                changed |= applyAdjustment(record, entryKey, adjustments.value(key(name)));
        if (!changed)
            return QString();
        dropPictures();
        visible = true;
        return key(kEnhancementAction);
    }
    case kCatalogAttrCaptions:
        // Anything but a QVariantList is ignored.
        if (value.typeId() != QMetaType::QVariantList)
            return QString();
        record.insert(entryKey<kEntryCaptionsKey>(), value);
        visible = true;
        return QString();
    case kCatalogAttrCropConstraint:
        record.insert(entryKey<kEntryCropConstraintKey>(), value.toInt());
        return QString();
    case kCatalogAttrCropRatio:
        record.insert(entryKey<kEntryCropRatioKey>(), value.toFloat());
        return QString();
    case kCatalogAttrCropPreset:
        record.insert(entryKey<kEntryCropPresetKey>(), value.toString());
        return QString();
    case kCatalogAttrThumbnail:
        replace(kEntryThumbnailKey);
        return QString();
    case kCatalogAttrImage:
        record.remove(entryKey<kEntryImageKey>());
        record.remove(entryKey<kEntryImageAccessKey>());
        // A null picture only clears the cache.
        if (value.isValid() && !value.value<Image>().isNull()) {
            record.insert(entryKey<kEntryImageKey>(), value);
            record.insert(entryKey<kEntryImageAccessKey>(), QDateTime::currentDateTime());
            noteCachedImage(record);
            visible = true;
        }
        return QString();
    case kCatalogAttrMetadata:
        replace(kEntryMetadataKey);
        return QString();
    case kCatalogAttrComponentInfo:
        replace(kEntryComponentInfoKey);
        return QString();
    case kCatalogAttrEXIF:
        replace(kEntryEXIFKey);
        return QString();
    default:
        return QString();
    }
}

QString VQFileCatalog::setRotation(VQFileCatalogEntry& record, float rotation) {
    // Setting the current angle does nothing.
    const float old = rotationOf(record);
    if (rotation == old)
        return QString();
    const QString sizeKey = entryKey<kEntryImageSizeKey>();
    Size size = sizeFromString(record.value(sizeKey).toString());
    // The size is dropped with an uncached picture and never saved; captions
    // would turn about the origin without the photo's own.
    if (!record.contains(sizeKey) &&
        !record.value(entryKey<kEntryCaptionsKey>()).toList().isEmpty()) {
        if (record.isRaw())
            makeTempFileForImageEntryThreaded(record, false);
        size = sizeFromString(getImageSize(record).toString());
    }
    const Point center{size.width / 2, size.height / 2};
    record.insert(entryKey<kEntryRotationKey>(), rotation);
    // The difference is applied as it stands to red-eye and captions below.
    const float delta = rotation - old;
    if (record.contains(entryKey<kEntryImageKey>())) {
        // For the cached pictures the turn is normalised: 0 to 270 gives -90; 90 to -90 gives
        // -180, then +180.
        float d = delta;
        if (d < -90.0f)
            d += 360.0f;
        if (d > 180.0f)
            d -= 360.0f;
        for (const char* name : {kEntryImageKey, kEntryThumbnailKey})
            if (record.contains(key(name)))
                record.insert(key(name), QVariant::fromValue(UTQuadRotateImage(
                                             record.value(key(name)).value<Image>(), int(d))));
        // A quarter turn swaps the cached size text.
        if (d != 0.0f && d != 180.0f && d != -180.0f && record.contains(sizeKey))
            record.insert(sizeKey, stringFromSize(exchanged(size)));
    } else {
        // With no picture cached, every derived picture and size is dropped and the thumbnail
        // leaves the queue, to be made anew.
        for (const char* name : {kEntryThumbnailKey, kEntryImageKey, kEntryImageAccessKey,
                                 kEntryImageSizeKey, kEntryThumbnailQueueKey})
            record.remove(key(name));
    }
    rotateEntryRedEyeArrayRotation(record, delta);
    rotateEntryCaptionArrayOnCenterRotation(record, center, delta);
    return key(kRotationAction);
}

// Thumbnails, placeholders and temporary paths.

QString VQFileCatalog::createTempPath() {
    // Process-wide counter; the seconds and counter together keep names apart, and callers append
    // the name with no separator.
    static std::atomic<int> counter{0};
    return host().tempFolder() + QLatin1Char('/') +
           stringWithFormat(QStringLiteral("vyx%d%d"), QDateTime::currentSecsSinceEpoch(),
                            counter.fetch_add(1));
}

bool VQFileCatalog::isTemporaryFile(const QString& path) {
    // An empty path is never temporary.
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(host().tempFolder()).absoluteFilePath();
    // Only files directly in the temporary folder count; subfolders do not.
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(folder);
}

Image VQFileCatalog::getThumbnailImageFromPathWithRotationWithLock(const QString& path,
                                                                   float degrees, bool withLock,
                                                                   QString* why) {
    // _iconLock is held only around opening the file and making the thumbnail, and only when
    // asked; getThumbnail asks without it.
    std::unique_lock iconLock(_iconLock, std::defer_lock);
    if (withLock)
        iconLock.lock();
    QString refusal;
    std::unique_ptr<Importer> importer = Importer::initWithFile(path, &refusal);
    if (withLock)
        iconLock.unlock();
    // The caller tells of the failure: it knows which photo it was.
    if (!importer) {
        if (why)
            *why = refusal;
        return Image();
    }
    // Fitted first, then swapped for a quarter turn, so a 320 x 240 fit becomes 240 x 320.
    Size size = UTScaleSizeToFit(importer->size(), _thumbnailSize);
    if (isQuarterTurn(degrees))
        size = exchanged(size);
    importer->setRotationAngle(degrees);
    if (withLock)
        iconLock.lock();
    const Image thumbnail = importer->getThumbnailWithSize(size);
    if (withLock)
        iconLock.unlock();
    // A picture that could not be read has been logged with why, once.
    if (thumbnail.isNull() && importer->failure().isEmpty())
        qWarning("Couldn't retrieve image for: %s", qPrintable(path));
    if (thumbnail.isNull() && why)
        *why = importer->failure();
    return thumbnail;
}

Image VQFileCatalog::makeMissingFileImage(const QString& text) {
    // The missing-file warning picture under the text.
    return placeholderPicture(text, imageNamed(localizedString(key(kMissingPhotoKey))));
}

Image VQFileCatalog::makeURLRetrievalFileImage(const QString& text) {
    // Web entries being retrieved use the Globe picture under the text.
    return placeholderPicture(text, imageNamed(QStringLiteral("Globe.tiff")));
}
