#include "catalog/VQIPhotoBridge.h"

#include "catalog/Importer.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "utilities/GeometryUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

namespace {

constexpr char kDefaultLibraryPath[] = "~/Pictures/iPhoto Library";
constexpr int kHeartbeatMs = 1000;

constexpr char kApplicationVersionKey[] = "Application Version";
constexpr char kArchivePathKey[] = "Archive Path";
constexpr char kMasterImageListKey[] = "Master Image List";
constexpr char kListOfAlbumsKey[] = "List of Albums";
constexpr char kAlbumNameKey[] = "AlbumName";
constexpr char kAlbumIdKey[] = "AlbumId";
constexpr char kKeyListKey[] = "KeyList";
constexpr char kImagePathKey[] = "ImagePath";
constexpr char kThumbPathKey[] = "ThumbPath";
constexpr char kCaptionKey[] = "Caption";
constexpr char kCommentKey[] = "Comment";
constexpr char kRatingKey[] = "Rating";
constexpr char kMediaTypeKey[] = "MediaType";
constexpr char kImageMediaType[] = "Image";

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Whether `path` is `folder` or lies below it, as text: no file is asked.
bool isWithin(const QString& path, const QString& folder) {
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/')) ||
           path.at(folder.size()) == QLatin1Char('/');
}

// The photo's paths inside the folder the file was written in, moved to the
// folder the library is in now.
QVariantMap relocatedPhoto(QVariantMap photo, const QString& archive, const QString& folder) {
    for (const char* key : {kImagePathKey, kThumbPathKey}) {
        const QString written = photo.value(qs(key)).toString();
        if (written.isEmpty())
            continue;
        // A ".." must not lead a path out of the archive before it is moved.
        const QString clean = QDir::cleanPath(written);
        if (isWithin(clean, archive))
            photo.insert(qs(key), folder + clean.mid(archive.size()));
    }
    return photo;
}

QVariantMap relocated(QVariantMap root, const QString& folder) {
    const QString written = root.value(qs(kArchivePathKey)).toString();
    if (!written.startsWith(QLatin1Char('/')))
        return root;
    const QString archive = QDir::cleanPath(written);
    const QVariant list = root.value(qs(kMasterImageListKey));
    if (PropertyList::kindOf(list) != PropertyList::Kind::Dictionary)
        return root;
    QVariantMap images = list.toMap();
    for (auto it = images.begin(); it != images.end(); ++it)
        if (PropertyList::kindOf(it.value()) == PropertyList::Kind::Dictionary)
            it.value() = relocatedPhoto(it.value().toMap(), archive, folder);
    root.insert(qs(kMasterImageListKey), images);
    return root;
}

QVariantMap mapOf(const QVariant& value) {
    return PropertyList::kindOf(value) == PropertyList::Kind::Dictionary ? value.toMap()
                                                                         : QVariantMap();
}

} // namespace

VQIPhotoBridge* VQIPhotoBridge::sharedIPhotoBridge() {
    // Never destroyed: its users may ask until the process ends.
    static VQIPhotoBridge* bridge = new VQIPhotoBridge;
    return bridge;
}

QString VQIPhotoBridge::iPhotoLibraryPath() {
    if (HostServices* services = HostServices::current()) {
        const QString chosen = services->preferencesStringFor(PrefIPhotoRootDirectory);
        if (!chosen.isEmpty() && QFileInfo(FileAccess::expandTilde(chosen)).isDir())
            return chosen;
    }
    return qs(kDefaultLibraryPath);
}

VQIPhotoBridge::VQIPhotoBridge() {
    followLibraryFolder();
    // Without an application (tools, fuzz targets) nothing runs the timer.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        _heartbeatTimer = new QTimer(app);
        _heartbeatTimer->setInterval(kHeartbeatMs);
        QObject::connect(_heartbeatTimer, &QTimer::timeout, _heartbeatTimer,
                         [this] { heartbeat(); });
        _heartbeatTimer->start();
    }
}

void VQIPhotoBridge::followLibraryFolder() {
    const QString folder = QDir::cleanPath(FileAccess::expandTilde(iPhotoLibraryPath()));
    if (folder == _libraryFolder)
        return;
    const bool first = _libraryFolder.isEmpty();
    const bool had = _masterDictionary.has_value();
    _libraryFolder = folder;
    _masterDictionaryPath = QDir(folder).filePath(qs(kAlbumDataFileName));
    _masterDictionary.reset();
    _masterDictionaryTimestamp = QDateTime();
    _cachedImagesByPath.reset();
    refreshConnection();
    if (!first && (had || _masterDictionary))
        announceRefresh();
}

void VQIPhotoBridge::refreshConnection() {
    const QFileInfo file(_masterDictionaryPath);
    if (!file.exists()) {
        if (_masterDictionary) {
            _cachedImagesByPath.reset();
            _masterDictionary.reset();
            _masterDictionaryTimestamp = QDateTime();
        }
        return;
    }
    _cachedImagesByPath.reset();
    // The reader refuses a file above its size limit before reading any of it.
    QString reason;
    const QVariant root = PropertyList::readFromFile(_masterDictionaryPath, &reason);
    if (PropertyList::kindOf(root) == PropertyList::Kind::Dictionary) {
        _masterDictionary = relocated(root.toMap(), _libraryFolder);
    } else {
        _masterDictionary.reset();
        if (root.isValid())
            reason = QStringLiteral("%1: not a dictionary").arg(_masterDictionaryPath);
        qWarning("iPhoto library not read: %s", qPrintable(reason));
    }
    _masterDictionaryTimestamp = file.lastModified();
}

void VQIPhotoBridge::heartbeat() {
    followLibraryFolder();
    const QFileInfo file(_masterDictionaryPath);
    if (!file.exists())
        return;
    if (_masterDictionaryTimestamp.isValid() && file.lastModified() == _masterDictionaryTimestamp)
        return;
    refreshConnection();
    announceRefresh();
}

void VQIPhotoBridge::announceRefresh() {
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kVQIPhotoBridgeRefreshed), static_cast<const void*>(this)),
        NotificationQueue::PostASAP);
}

bool VQIPhotoBridge::status() {
    followLibraryFolder();
    return _masterDictionary.has_value();
}

std::optional<QString> VQIPhotoBridge::version() {
    if (!status())
        return std::nullopt;
    return _masterDictionary->value(qs(kApplicationVersionKey)).toString();
}

QString VQIPhotoBridge::archivePath() {
    followLibraryFolder();
    return _libraryFolder;
}

std::optional<QVariantMap> VQIPhotoBridge::images() {
    if (!status())
        return std::nullopt;
    return mapOf(_masterDictionary->value(qs(kMasterImageListKey)));
}

QVariantList VQIPhotoBridge::albums() {
    if (!status())
        return {};
    const QVariant list = _masterDictionary->value(qs(kListOfAlbumsKey));
    if (PropertyList::kindOf(list) != PropertyList::Kind::Array)
        return {};
    // Only dictionaries are albums.
    QVariantList albums;
    for (const QVariant& album : list.toList())
        if (PropertyList::kindOf(album) == PropertyList::Kind::Dictionary)
            albums.append(album);
    return albums;
}

std::optional<QVariantMap> VQIPhotoBridge::albumWithID(int albumID) {
    if (!status())
        return std::nullopt;
    for (const QVariant& album : albums())
        if (iPhotoAlbumID(album.toMap()) == albumID)
            return album.toMap();
    return std::nullopt;
}

std::optional<QVariantList> VQIPhotoBridge::imagesInAlbumID(int albumID) {
    const std::optional<QVariantMap> album = albumWithID(albumID);
    if (!album)
        return std::nullopt;
    const QVariantMap all = *images();
    QVariantList photos;
    for (const QString& key : iPhotoAlbumKeyList(*album)) {
        const QVariant entry = all.value(key);
        if (PropertyList::kindOf(entry) != PropertyList::Kind::Dictionary)
            continue;
        const QVariantMap photo = entry.toMap();
        if (iPhotoMediaType(photo) != QLatin1String(kImageMediaType))
            continue;
        const QString path = iPhotoImagePath(photo);
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        photos.append(photo);
    }
    return photos;
}

std::optional<QVariantMap> VQIPhotoBridge::imageInfoWithID(int imageID) {
    if (!status())
        return std::nullopt;
    const QVariant entry = images()->value(QString::number(imageID));
    if (PropertyList::kindOf(entry) != PropertyList::Kind::Dictionary)
        return std::nullopt;
    return entry.toMap();
}

std::optional<QVariantMap> VQIPhotoBridge::imageInfoAtPath(const QString& path) {
    if (!status() || path.isEmpty() || !isWithin(path, archivePath()))
        return std::nullopt;
    if (!_cachedImagesByPath) {
        // One pass indexes every photo: a catalog asks for each of its photos
        // and a library may hold tens of thousands. The first photo of a path wins.
        QHash<QString, QVariantMap> byPath;
        const QVariantMap all = *images();
        for (const QVariant& entry : all) {
            if (PropertyList::kindOf(entry) != PropertyList::Kind::Dictionary)
                continue;
            const QVariantMap photo = entry.toMap();
            const QString imagePath = iPhotoImagePath(photo);
            if (!imagePath.isEmpty() && !byPath.contains(imagePath))
                byPath.insert(imagePath, photo);
        }
        _cachedImagesByPath = std::move(byPath);
    }
    const auto found = _cachedImagesByPath->constFind(path);
    if (found == _cachedImagesByPath->cend())
        return std::nullopt;
    return found.value();
}

bool VQIPhotoBridge::isInLibrary(const QString& path) {
    return imageInfoAtPath(path).has_value();
}

QString VQIPhotoBridge::captionAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    const QString caption = photo ? iPhotoCaption(*photo) : QString();
    return caption.isNull() ? QStringLiteral("") : caption;
}

QString VQIPhotoBridge::commentAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    const std::optional<QString> comment = photo ? iPhotoComment(*photo) : std::nullopt;
    return comment && !comment->isNull() ? *comment : QStringLiteral("");
}

int VQIPhotoBridge::ratingAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    return photo ? iPhotoRating(*photo) : 0;
}

bool VQIPhotoBridge::setCommentAtPath(const QString&, const QString&) {
    return false;
}

bool VQIPhotoBridge::setCaptionAtPath(const QString&, const QString&) {
    return false;
}

// ---------------------------------------------------------------------------
// Album and photo dictionaries

QString iPhotoImagePath(const QVariantMap& photo) {
    return photo.value(qs(kImagePathKey)).toString();
}

QString iPhotoThumbnailPath(const QVariantMap& photo) {
    return photo.value(qs(kThumbPathKey)).toString();
}

Image iPhotoThumnailImage(const QVariantMap& photo, Size bounds) {
    const QString thumbnail = iPhotoThumbnailPath(photo);
    if (!thumbnail.isEmpty() && QFileInfo(thumbnail).isFile()) {
        QImageReader reader(thumbnail);
        reader.setAutoTransform(true);
        const QSize natural = reader.size();
        if (natural.isValid() && !natural.isEmpty()) {
            const Size fitted =
                UTScaleSizeToFit2({float(natural.width()), float(natural.height())}, bounds);
            if (fitted.width >= 1 && fitted.height >= 1)
                reader.setScaledSize(QSize(int(fitted.width), int(fitted.height)));
        }
        QImage pixels = reader.read();
        if (!pixels.isNull())
            return Image(std::move(pixels));
    }
    const QString path = iPhotoImagePath(photo);
    if (path.isEmpty())
        return {};
    const std::unique_ptr<Importer> importer = Importer::initWithFile(path);
    return importer ? importer->getThumbnailWithSize(bounds) : Image();
}

std::optional<QString> iPhotoComment(const QVariantMap& photo) {
    const auto found = photo.constFind(qs(kCommentKey));
    if (found == photo.cend())
        return std::nullopt;
    return found.value().toString();
}

QString iPhotoCaption(const QVariantMap& photo) {
    return photo.value(qs(kCaptionKey)).toString();
}

int iPhotoRating(const QVariantMap& photo) {
    return photo.value(qs(kRatingKey)).toInt();
}

QString iPhotoMediaType(const QVariantMap& photo) {
    const auto found = photo.constFind(qs(kMediaTypeKey));
    return found == photo.cend() ? qs(kImageMediaType) : found.value().toString();
}

QString iPhotoAlbumName(const QVariantMap& album) {
    return album.value(qs(kAlbumNameKey)).toString();
}

int iPhotoAlbumID(const QVariantMap& album) {
    return album.value(qs(kAlbumIdKey)).toInt();
}

QStringList iPhotoAlbumKeyList(const QVariantMap& album) {
    QStringList keys;
    for (const QVariant& key : album.value(qs(kKeyListKey)).toList())
        keys.append(key.toString());
    return keys;
}
