/*
 * Keeps a cached, read-only snapshot of an iPhoto library's album data file and answers queries
 * about its photos and albums as maps of keyed values. The library folder comes from a preference
 * or a default, and followLibraryFolder notices when it changes, clears the snapshot and starts a
 * new read. Reads run on the global thread pool and come back to the main thread through
 * readFinished, where a generation counter drops any result that a later read or folder change has
 * overtaken. A file watcher and an optional once-a-second timer both lead to heartbeat, which
 * rereads the file when its modification time differs from the one taken when the last read
 * started. The free functions at the end read fields back out of those maps and load thumbnails,
 * refusing paths outside the library.
 */
#include "catalog/VQIPhotoBridge.h"

#include "catalog/Importer.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"
#include "utilities/GeometryUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <condition_variable>

namespace {

// Kept with its tilde; followLibraryFolder expands it before use.
constexpr char kDefaultLibraryPath[] = "~/Pictures/iPhoto Library";
// Both the delay of the one-shot timer after a watcher signal and the period of the repeating
// timer.
constexpr int kHeartbeatMs = 1000;

// The key constants are plain char arrays; this wraps them for QVariantMap lookups.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Image path, caption and rating are always present; thumbnail path, comment and media type only
// when set, so iPhotoComment can tell a missing comment from an empty one and iPhotoMediaType can
// default a missing type.
QVariantMap photoDictionary(const IPhotoAlbumData::Photo& photo) {
    QVariantMap dictionary{{qs(kIPhotoImagePathKey), photo.imagePath},
                           {qs(kIPhotoCaptionKey), photo.caption},
                           {qs(kIPhotoRatingKey), photo.rating}};
    if (!photo.thumbnailPath.isEmpty())
        dictionary.insert(qs(kIPhotoThumbPathKey), photo.thumbnailPath);
    if (photo.comment)
        dictionary.insert(qs(kIPhotoCommentKey), *photo.comment);
    if (!photo.mediaType.isNull())
        dictionary.insert(qs(kIPhotoMediaTypeKey), photo.mediaType);
    return dictionary;
}

QVariantMap albumDictionary(const IPhotoAlbumData::Album& album) {
    return {{qs(kIPhotoAlbumNameKey), album.name}, {qs(kIPhotoAlbumIdKey), album.identifier}};
}

// Reads held back by a test, and the reads waiting for that to end.
struct ReadHold {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

// A function-local static, built on first use and shared by every read and by holdReadsForTesting.
ReadHold& readHold() {
    static ReadHold hold;
    return hold;
}

// Called on the pool thread before reading; returns at once when nothing is held, and the
// predicate keeps a spurious wakeup from letting a held read through.
void waitWhileReadsAreHeld() {
    ReadHold& hold = readHold();
    std::unique_lock lock(hold.mutex);
    hold.released.wait(lock, [&hold] { return !hold.held; });
}

} // namespace

// The static is initialized once even if two threads ask first at the same time.
VQIPhotoBridge* VQIPhotoBridge::sharedIPhotoBridge() {
    // Never destroyed: its users may ask until the process ends, and reads
    // under way deliver to it.
    static VQIPhotoBridge* bridge = new VQIPhotoBridge;
    return bridge;
}

// The preference wins only when it is non-empty and names an existing directory after tilde
// expansion; otherwise the default path, also unexpanded, is returned.
QString VQIPhotoBridge::iPhotoLibraryPath() {
    if (HostServices* services = HostServices::current()) {
        const QString chosen = services->preferencesStringFor(PrefIPhotoRootDirectory);
        if (!chosen.isEmpty() && QFileInfo(FileAccess::expandTilde(chosen)).isDir())
            return chosen;
    }
    return qs(kDefaultLibraryPath);
}

// The flag changes under the mutex before the notify, so a waiting read that wakes sees the new
// value; setting true wakes waiters only to wait again.
void VQIPhotoBridge::holdReadsForTesting(bool hold) {
    ReadHold& reads = readHold();
    {
        std::lock_guard lock(reads.mutex);
        reads.held = hold;
    }
    reads.released.notify_all();
}

// Sets the folder and data-file paths first, so watchLibrary below has something to watch.
VQIPhotoBridge::VQIPhotoBridge() {
    followLibraryFolder();
    // Without an application (tools, fuzz targets) nothing runs the timer.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // At quit the running read's stop flag is raised so the pool work can end early instead of
        // holding up the exit.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] {
            if (_stopRead)
                _stopRead->store(true);
        });
        // Single-shot, so a burst of watcher signals within a second leads to one heartbeat.
        _heartbeatTimer = new QTimer(app);
        _heartbeatTimer->setSingleShot(true);
        _heartbeatTimer->setInterval(kHeartbeatMs);
        QObject::connect(_heartbeatTimer, &QTimer::timeout, _heartbeatTimer,
                         [this] { heartbeat(); });
        // Repeats, but runs only while beginLookingEverySecond calls outnumber
        // endLookingEverySecond calls.
        _everySecond = new QTimer(app);
        _everySecond->setInterval(kHeartbeatMs);
        QObject::connect(_everySecond, &QTimer::timeout, _everySecond, [this] { heartbeat(); });
        _watcher = new QFileSystemWatcher(app);
        QObject::connect(_watcher, &QFileSystemWatcher::fileChanged, _watcher,
                         [this] { libraryChanged(); });
        QObject::connect(_watcher, &QFileSystemWatcher::directoryChanged, _watcher,
                         [this] { libraryChanged(); });
        watchLibrary();
    }
}

// Counts lookers: the first starts the timer, later ones only count; it stops only when the count
// returns to zero.
void VQIPhotoBridge::beginLookingEverySecond() {
    if (++_lookers == 1 && _everySecond)
        _everySecond->start();
}

void VQIPhotoBridge::endLookingEverySecond() {
    if (--_lookers == 0 && _everySecond)
        _everySecond->stop();
}

// A pending heartbeat is not restarted, so repeated changes never push it further out.
void VQIPhotoBridge::libraryChanged() {
    if (!_heartbeatTimer->isActive())
        _heartbeatTimer->start();
}

// Watches the data file when it exists, plus the library folder or its nearest existing ancestor,
// so creating the library is noticed. Example: a missing "~/Pictures/iPhoto Library" leaves the
// expanded Pictures folder watched. The climb stops when path() returns the same string, as at the
// root.
void VQIPhotoBridge::watchLibrary() {
    if (!_watcher)
        return;
    QStringList wanted;
    if (QFileInfo::exists(_masterDictionaryPath))
        wanted.append(_masterDictionaryPath);
    QString folder = _libraryFolder;
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            break;
        folder = above;
    }
    wanted.append(folder);
    // Compared as sets, so order does not matter; an unchanged set leaves the watcher untouched,
    // any change replaces every path.
    const QStringList watched = _watcher->files() + _watcher->directories();
    if (QSet<QString>(watched.begin(), watched.end()) ==
        QSet<QString>(wanted.begin(), wanted.end()))
        return;
    if (!watched.isEmpty())
        _watcher->removePaths(watched);
    _watcher->addPaths(wanted);
}

// Hands out a copy of the pointer under the lock; a caller's copy keeps that snapshot alive even
// after setData replaces it.
std::shared_ptr<const IPhotoAlbumData> VQIPhotoBridge::data() const {
    std::lock_guard lock(_dataMutex);
    return _masterDictionary;
}

void VQIPhotoBridge::setData(std::shared_ptr<const IPhotoAlbumData> data) {
    std::lock_guard lock(_dataMutex);
    _masterDictionary = std::move(data);
}

// When the resolved folder differs from the current one, clears the snapshot and timestamp,
// rewatches and starts a read.
void VQIPhotoBridge::followLibraryFolder() {
    // The settings and the reads belong to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread())
        return;
    // cleanPath makes spellings such as a trailing slash compare equal to the current folder.
    const QString folder = QDir::cleanPath(FileAccess::expandTilde(iPhotoLibraryPath()));
    if (folder == _libraryFolder)
        return;
    // An empty folder means the constructor's call, which announces nothing.
    const bool first = _libraryFolder.isEmpty();
    const bool had = data() != nullptr;
    _libraryFolder = folder;
    _masterDictionaryPath = QDir(folder).filePath(qs(kAlbumDataFileName));
    setData(nullptr);
    _masterDictionaryTimestamp = QDateTime();
    watchLibrary();
    // A library that is being read is announced when the read ends.
    if (!startReading() && !first && had)
        announceRefresh();
}

void VQIPhotoBridge::refreshConnection() {
    startReading();
}

// Answers false only when the data file is missing, after clearing the snapshot. Raising the old
// stop flag and bumping the generation means any read still under way ends early or has its result
// ignored.
bool VQIPhotoBridge::startReading() {
    const QFileInfo file(_masterDictionaryPath);
    ++_readGeneration;
    if (_stopRead)
        _stopRead->store(true);
    _stopRead.reset();
    _reading = false;
    if (!file.exists()) {
        setData(nullptr);
        _masterDictionaryTimestamp = QDateTime();
        return false;
    }
    // Taken now, so that the change check does not start the same read again.
    _masterDictionaryTimestamp = file.lastModified();
    const quint64 generation = _readGeneration;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Path and folder are captured by value so the pool thread never reads members the main thread
    // may change; the shared stop flag stays alive for the thread after _stopRead is reset.
    const auto readFile = [path = _masterDictionaryPath, folder = _libraryFolder, stop] {
        waitWhileReadsAreHeld();
        QString reason;
        std::shared_ptr<const IPhotoAlbumData> read =
            IPhotoAlbumData::read(path, folder, kMaxAlbumDataBytes, stop.get(), &reason);
        return std::make_pair(std::move(read), reason);
    };
    QCoreApplication* app = QCoreApplication::instance();
    // With no application there is no event loop to deliver to, so the read runs on the calling
    // thread and finishes at once.
    if (!app) {
        auto [read, reason] = readFile();
        readFinished(generation, std::move(read), reason);
        return true;
    }
    _reading = true;
    _stopRead = stop;
    // Tells observers a read has started, so they know data may be missing until the refreshed
    // notification.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kVQIPhotoBridgeReading), static_cast<const void*>(this)),
        NotificationQueue::PostASAP);
    // A library of tens of thousands of photos takes seconds to read. The
    // application waits for the pool's work as it ends; a read is stopped then.
    QThreadPool::globalInstance()->start([this, app, generation, readFile] {
        // Runs on a pool thread; the result is handed to the main thread rather than stored here.
        auto read = readFile();
        // Queued on the application object, so readFinished runs on the main thread.
        QMetaObject::invokeMethod(
            app,
            [this, generation, read = std::move(read)] {
                readFinished(generation, read.first, read.second);
            },
            Qt::QueuedConnection);
    });
    return true;
}

// Example: read 3 is under way when a heartbeat starts read 4; read 3's result arrives with
// generation 3 against 4 and is dropped. A failed read leaves a null snapshot and still posts the
// refresh.
void VQIPhotoBridge::readFinished(quint64 generation, std::shared_ptr<const IPhotoAlbumData> read,
                                  const QString& reason) {
    // A later read, or a library folder changed since, decides.
    if (generation != _readGeneration)
        return;
    // Only the current read reaches here, so its running state and stop flag can be cleared.
    _reading = false;
    _stopRead.reset();
    if (!read)
        qWarning("iPhoto library not read: %s", qPrintable(reason));
    setData(std::move(read));
    // Delivered from the event loop already: told at once.
    NotificationCenter::defaultCenter().postNotificationName(qs(kVQIPhotoBridgeRefreshed),
                                                             static_cast<const void*>(this));
}

// A missing file returns without clearing anything; an invalid timestamp, meaning no read was
// started for this file, or a different modification time starts a read.
void VQIPhotoBridge::heartbeat() {
    followLibraryFolder();
    // Before the look: what changes after it is reported again.
    watchLibrary();
    const QFileInfo file(_masterDictionaryPath);
    if (!file.exists())
        return;
    if (_masterDictionaryTimestamp.isValid() && file.lastModified() == _masterDictionaryTimestamp)
        return;
    refreshConnection();
}

// Queued, unlike readFinished's direct post, because followLibraryFolder may run outside an
// event-loop delivery.
void VQIPhotoBridge::announceRefresh() {
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(kVQIPhotoBridgeRefreshed), static_cast<const void*>(this)),
        NotificationQueue::PostASAP);
}

// Follows the preference first so a changed folder takes effect; false while the first read of a
// folder is still under way.
bool VQIPhotoBridge::status() {
    followLibraryFolder();
    return data() != nullptr;
}

// Two data() calls; status() guarantees the first snapshot exists.
std::optional<QString> VQIPhotoBridge::version() {
    if (!status())
        return std::nullopt;
    return data()->version();
}

QString VQIPhotoBridge::archivePath() {
    followLibraryFolder();
    return _libraryFolder;
}

// Keyed by photo identifier; a duplicate identifier keeps the later photo, since insert replaces.
std::optional<QVariantMap> VQIPhotoBridge::images() {
    if (!status())
        return std::nullopt;
    QVariantMap images;
    for (const IPhotoAlbumData::Photo& photo : data()->photos())
        images.insert(photo.identifier, photoDictionary(photo));
    return images;
}

// An empty list both without a library and for a library with no albums.
QVariantList VQIPhotoBridge::albums() {
    if (!status())
        return {};
    QVariantList albums;
    for (const IPhotoAlbumData::Album& album : data()->albums())
        albums.append(albumDictionary(album));
    return albums;
}

// The first album with that identifier, as its name-and-identifier map.
std::optional<QVariantMap> VQIPhotoBridge::albumWithID(int albumID) {
    if (!status())
        return std::nullopt;
    for (const IPhotoAlbumData::Album& album : data()->albums())
        if (album.identifier == albumID)
            return albumDictionary(album);
    return std::nullopt;
}

std::optional<QVariantList> VQIPhotoBridge::imagesInAlbumID(int albumID) {
    if (!status())
        return std::nullopt;
    // Held for the whole loop, so album and photos come from one snapshot.
    const std::shared_ptr<const IPhotoAlbumData> held = data();
    const auto album = std::find_if(held->albums().cbegin(), held->albums().cend(),
                                    [albumID](const auto& a) { return a.identifier == albumID; });
    if (album == held->albums().cend())
        return std::nullopt;
    IPhotoAlbumData::Places places(held->canonicalFolder());
    QVariantList photos;
    // An album's photos are indices into the snapshot's photo list.
    for (int index : album->photos) {
        const IPhotoAlbumData::Photo& photo = held->photos()[index];
        // Left-out photos and media other than images are skipped; a photo without a media type
        // counts as an image.
        if (photo.leftOut ||
            (!photo.mediaType.isNull() && photo.mediaType != qs(kIPhotoImageMediaType)))
            continue;
        // Looked at now: files come and go after the read.
        if (photo.imagePath.isEmpty() ||
            places.placeOf(photo.imagePath) != IPhotoAlbumData::Place::Inside)
            continue;
        photos.append(photoDictionary(photo));
    }
    return photos;
}

// Identifiers are strings, so the number is matched in decimal form.
std::optional<QVariantMap> VQIPhotoBridge::imageInfoWithID(int imageID) {
    if (!status())
        return std::nullopt;
    const IPhotoAlbumData::Photo* photo = data()->photoWithIdentifier(QString::number(imageID));
    if (!photo)
        return std::nullopt;
    return photoDictionary(*photo);
}

std::optional<QVariantMap> VQIPhotoBridge::imageInfoAtPath(const QString& path) {
    if (!status() || path.isEmpty())
        return std::nullopt;
    // Held so the folder check and the lookup use the same snapshot.
    const std::shared_ptr<const IPhotoAlbumData> held = data();
    if (!IPhotoAlbumData::isWithin(path, held->libraryFolder()))
        return std::nullopt;
    const IPhotoAlbumData::Photo* photo = held->photoAtPath(path);
    if (!photo)
        return std::nullopt;
    return photoDictionary(*photo);
}

// Does not follow the library folder, so it only reads the current snapshot; false without data or
// for an empty path.
bool VQIPhotoBridge::isReadableLibraryFile(const QString& path) const {
    const std::shared_ptr<const IPhotoAlbumData> held = data();
    return held && !path.isEmpty() &&
           IPhotoAlbumData::placeOf(path, held->canonicalFolder()) ==
               IPhotoAlbumData::Place::Inside;
}

// True only for a path inside the library folder that names a photo record.
bool VQIPhotoBridge::isInLibrary(const QString& path) {
    return imageInfoAtPath(path).has_value();
}

// A path outside the library or a photo without a caption gives an empty string, never a null one.
QString VQIPhotoBridge::captionAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    const QString caption = photo ? iPhotoCaption(*photo) : QString();
    return caption.isNull() ? QStringLiteral("") : caption;
}

// A missing or null comment gives an empty string.
QString VQIPhotoBridge::commentAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    const std::optional<QString> comment = photo ? iPhotoComment(*photo) : std::nullopt;
    return comment && !comment->isNull() ? *comment : QStringLiteral("");
}

// 0 when the path names no photo.
int VQIPhotoBridge::ratingAtPath(const QString& path) {
    const std::optional<QVariantMap> photo = imageInfoAtPath(path);
    return photo ? iPhotoRating(*photo) : 0;
}

// Always false: nothing is written to the library.
bool VQIPhotoBridge::setCommentAtPath(const QString&, const QString&) {
    return false;
}

bool VQIPhotoBridge::setCaptionAtPath(const QString&, const QString&) {
    return false;
}

// ---------------------------------------------------------------------------
// Album and photo dictionaries

QString iPhotoImagePath(const QVariantMap& photo) {
    // A missing key gives a null string.
    return photo.value(qs(kIPhotoImagePathKey)).toString();
}

QString iPhotoThumbnailPath(const QVariantMap& photo) {
    return photo.value(qs(kIPhotoThumbPathKey)).toString();
}

namespace {

// iPhoto's thumbnail file fitted into the bounds, as it stands upright.
Image thumbnailFileImage(const QString& path, Size bounds) {
    // Unreadable bytes or an undecodable picture give an empty image.
    std::optional<QByteArray> bytes = GraphicsImporter::readFile(path);
    if (!bytes)
        return {};
    const PictureReader reader(path, std::move(*bytes));
    if (!reader.isReadable())
        return {};
    PictureReader::Request request;
    // Asks the reader to apply the picture's orientation.
    request.upright = true;
    const QSize natural = reader.size();
    const Size fitted =
        UTScaleSizeToFit2({float(natural.width()), float(natural.height())}, bounds);
    // The size truncates toward zero, so a fitted 99.7 by 74.9 asks for 99 by 74; below one pixel
    // in either direction no size is requested.
    if (fitted.width >= 1 && fitted.height >= 1)
        request.size = QSize(int(fitted.width), int(fitted.height));
    QImage pixels = reader.read(request);
    return pixels.isNull() ? Image() : Image(std::move(pixels));
}

} // namespace

// Uses iPhoto's thumbnail file when it lies inside the library and decodes; otherwise the original
// image through an importer, and an empty image when neither path is inside the library.
Image iPhotoThumnailImage(const QVariantMap& photo, Size bounds) {
    const VQIPhotoBridge& library = *VQIPhotoBridge::sharedIPhotoBridge();
    const QString thumbnail = iPhotoThumbnailPath(photo);
    if (library.isReadableLibraryFile(thumbnail)) {
        const Image image = thumbnailFileImage(thumbnail, bounds);
        if (!image.isNull())
            return image;
    }
    const QString path = iPhotoImagePath(photo);
    if (!library.isReadableLibraryFile(path))
        return {};
    const std::unique_ptr<Importer> importer = Importer::initWithFile(path);
    return importer ? importer->getThumbnailWithSize(bounds) : Image();
}

// nullopt when the map has no comment, as for photos whose record lacks one.
std::optional<QString> iPhotoComment(const QVariantMap& photo) {
    const auto found = photo.constFind(qs(kIPhotoCommentKey));
    if (found == photo.cend())
        return std::nullopt;
    return found.value().toString();
}

QString iPhotoCaption(const QVariantMap& photo) {
    return photo.value(qs(kIPhotoCaptionKey)).toString();
}

// 0 when the key is missing or not a number.
int iPhotoRating(const QVariantMap& photo) {
    return photo.value(qs(kIPhotoRatingKey)).toInt();
}

// A missing media type counts as an image, as imagesInAlbumID also treats it.
QString iPhotoMediaType(const QVariantMap& photo) {
    const auto found = photo.constFind(qs(kIPhotoMediaTypeKey));
    return found == photo.cend() ? qs(kIPhotoImageMediaType) : found.value().toString();
}

QString iPhotoAlbumName(const QVariantMap& album) {
    return album.value(qs(kIPhotoAlbumNameKey)).toString();
}

// 0 when the key is missing.
int iPhotoAlbumID(const QVariantMap& album) {
    return album.value(qs(kIPhotoAlbumIdKey)).toInt();
}
