// The background thumbnail loader and the budgeted image cache of the catalog.
#include "catalog/VQFileCatalog.h"

#include "catalog/WebPhotoFetches.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "utilities/GeometryUtilities.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kStopPoll = 10ms;
constexpr int64_t kPatienceSeconds = 5;
constexpr int64_t kMinimumBudgetKiB = 32768;
constexpr int kEvictionRetryMs = 1000;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Of a picture that no reduced-scale decode serves, as many pixels as the main
// thread decodes itself, in about 0.1 s: a 64-megapixel WebP took it seconds,
// for each photo the layout showed, while no event was answered.
constexpr qint64 kMainThreadDecodePixels = 4'000'000;

// Whether the file is a JPEG, which decodes at an eighth of its size; none
// when it cannot be read, which the main thread's own decode reports.
std::optional<bool> isJpegFile(const QString& path) {
    const FileAccess::RegularFileReader file(path);
    unsigned char start[2] = {};
    if (file.read(0, reinterpret_cast<char*>(start), 2) != 2)
        return std::nullopt;
    return start[0] == 0xff && start[1] == 0xd8;
}

// Whether both records make the same screen-size picture.
bool sameDecode(const VQFileCatalogEntry& a, const VQFileCatalogEntry& b) {
    for (const char* name :
         {kEntryPathKey, kEntryRotationKey, kEntrySharpnessKey, kEntryContrastKey,
          kEntrySaturationKey, kEntryBrightnessKey, kEntryRedEyeKey, kEntryEnabledKey})
        if (a.value(key(name)) != b.value(key(name)))
            return false;
    return true;
}

// Whether a URL entry has its photo's file; the temporary folder may have
// been cleaned since it was fetched.
bool hasWebPhotoFile(const VQFileCatalogEntry& record) {
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    return !path.isEmpty() && QFileInfo::exists(path);
}

// Whether the record still waits with that ticket; a changed record holds another or none.
bool holdsTicket(const VQFileCatalogEntry& record, qint64 ticket) {
    const QVariant held = record.value(entryKey<kEntryThumbnailQueueKey>());
    return held.isValid() && held.toLongLong() == ticket;
}

} // namespace

int64_t imageCacheBudgetKiB(int32_t physicalMegabytes) {
    return std::max<int64_t>(int64_t(physicalMegabytes) * 256, kMinimumBudgetKiB);
}

void VQFileCatalog::LoaderFlags::wakeUp() {
    {
        std::lock_guard lock(wakeLock);
        ++wakeups;
    }
    wake.notify_all();
}

bool VQFileCatalog::deferedLoaderAsleep() const {
    const std::shared_ptr<LoaderFlags> flags = _loaderFlags;
    std::lock_guard lock(flags->wakeLock);
    return flags->asleepAt == flags->wakeups;
}

void VQFileCatalog::holdThumbnailsForBatch(bool held) {
    _loaderFlags->heldForBatch = held;
    if (!held)
        _loaderFlags->wakeUp();
}

void VQFileCatalog::queueForThumbnail(const VQFileCatalogEntryRef& record) {
    const QVariant ticket = record->value(entryKey<kEntryThumbnailQueueKey>());
    if (!ticket.isValid())
        return;
    std::lock_guard lock(_theLock);
    _thumbnailLine.emplace(ticket.toLongLong(), record);
    _loaderFlags->wakeUp();
}

bool VQFileCatalog::activateDeferedLoader() {
    const std::shared_ptr<LoaderFlags> flags = _loaderFlags;
    bool expected = false;
    // Set before the thread starts, so two activations never start two threads.
    if (!flags->deferedLoaderOn.compare_exchange_strong(expected, true))
        return true;
    std::shared_ptr<VQFileCatalog> self = weak_from_this().lock();
    if (!self) {
        flags->deferedLoaderOn = false;
        return false;
    }
    flags->deferedLoaderShouldStop = false;
    try {
        std::thread([self = std::move(self), flags]() mutable {
            flags->thread = std::this_thread::get_id();
            self->deferedLoaderThread();
            // The catalog goes first, so a stop that sees the thread gone may free it at once.
            self.reset();
            flags->thread = std::thread::id();
            flags->deferedLoaderOn = false;
        }).detach();
    } catch (const std::system_error& e) {
        qWarning("Couldn't start the thumbnail loader: %s", e.what());
        flags->deferedLoaderOn = false;
        return false;
    }
    return true;
}

void VQFileCatalog::stopDeferedLoader() {
    const std::shared_ptr<LoaderFlags> flags = _loaderFlags;
    const int64_t t0 = QDateTime::currentSecsSinceEpoch();
    flags->deferedLoaderShouldStop = true;
    flags->wakeUp();
    // The loader's own last reference may end the catalog on the loader thread.
    if (!flags->deferedLoaderOn || flags->thread.load() == std::this_thread::get_id())
        return;
    for (;;) {
        flags->deferedLoaderShouldStop = true;
        if (QDateTime::currentSecsSinceEpoch() - t0 > kPatienceSeconds) {
            qWarning("Lost patience!");
            return;
        }
        std::this_thread::sleep_for(kStopPoll);
        if (!flags->deferedLoaderOn)
            return;
    }
}

void VQFileCatalog::deferedLoaderThread() {
    const std::shared_ptr<LoaderFlags> flags = _loaderFlags;
    while (!flags->deferedLoaderShouldStop) {
        uint64_t seen;
        {
            std::lock_guard lock(flags->wakeLock);
            seen = flags->wakeups;
        }
        ++flags->passes;
        // A first read a caller waits for goes on during a batch; a picture a
        // view waits for comes before thumbnails.
        if (readNextFirstTime() ||
            (!flags->heldForBatch && (loadNextScreenImage() || loadNextThumbnail())))
            continue;
        // Whatever came during the pass has been counted: the wait ends at once.
        std::unique_lock lock(flags->wakeLock);
        flags->asleepAt = seen;
        flags->wake.wait(lock,
                         [&] { return flags->wakeups != seen || flags->deferedLoaderShouldStop; });
        flags->asleepAt.reset();
    }
}

void VQFileCatalog::postThumbnailLoaded(int index) {
    if (_disableNotifications)
        return;
    QVariantMap info;
    info.insert(key(kVQIndexKey), index);
    NotificationCenter::defaultCenter().postNotificationName(
        key(kVQFileCatalogThumbnailLoadCompletNofity), static_cast<const VQFileCatalog*>(this),
        info);
}

bool VQFileCatalog::webPhotosPending() const {
    return !_webFetches->idle();
}

void VQFileCatalog::requestWebPhoto(const VQFileCatalogEntry& record) {
    const QUrl url = record.value(entryKey<kEntryImageURLKey>()).toUrl();
    if (url.isEmpty() || hasWebPhotoFile(record) ||
        !record.value(entryKey<kEntryEnabledKey>(), true).toBool())
        return;
    _webFetches->request(url, record.value(entryKey<kEntrySerialNumberKey>()).toInt(),
                         webPhotoReceiver());
}

std::weak_ptr<URLImageRetrievalDelegate> VQFileCatalog::webPhotoReceiver() const {
    if (_snapshot)
        return _madeFrom;
    return std::const_pointer_cast<VQFileCatalog>(weak_from_this().lock());
}

void VQFileCatalog::imageRetrievedDataTag(const QByteArray& data, int32_t tag) {
    QList<int> arrived;
    QList<int> failed;
    {
        // Taken under the lock that requests are made under: an entry asks
        // again only once its file is there, never while it is being stored.
        std::lock_guard lock(_theLock);
        std::optional<WebPhotoFetches::Delivery> fetch = _webFetches->takeDelivery(tag, data);
        // Bytes the fetches did not ask for are the tag's entry's.
        if (const int index = indexOfEntryWithSerialNumber(tag);
            !fetch && index >= 0 && _entries.at(index)->isURL())
            fetch = WebPhotoFetches::Delivery{
                _entries.at(index)->value(entryKey<kEntryImageURLKey>()).toUrl(), {tag}};
        if (!fetch)
            return;
        const auto kept = qScopeGuard([this] { _webFetches->handedOver(); });
        // One fetch serves every entry of the address that asked for it.
        for (const int serialNumber : fetch->serialNumbers) {
            const int index = indexOfEntryWithSerialNumber(serialNumber);
            if (index < 0)
                continue;
            VQFileCatalogEntry& record = *_entries.at(index);
            // Given another URL or its file meanwhile, or given up by one who
            // waited for the fetch: the data is for nothing.
            if (record.value(entryKey<kEntryImageURLKey>()).toUrl() != fetch->url ||
                hasWebPhotoFile(record) ||
                (data.isEmpty() && !record.value(entryKey<kEntryEnabledKey>(), true).toBool() &&
                 !record.contains(entryKey<kEntryThumbnailQueueKey>())))
                continue;
            // With its file the entry waits in line for its thumbnail, and
            // its picture is read from the file.
            if (!data.isEmpty() && storeFetchedURLData(record, data)) {
                arrived.append(index);
            } else {
                record.insert(entryKey<kEntryEnabledKey>(), false);
                record.remove(entryKey<kEntryThumbnailQueueKey>());
                failed.append(index);
            }
            record.remove(entryKey<kEntryImageKey>());
            record.remove(entryKey<kEntryImageAccessKey>());
            restate(record, index);
        }
    }
    if (arrived.isEmpty() && failed.isEmpty())
        return;
    if (!arrived.isEmpty())
        _loaderFlags->wakeUp();
    enqueue(kVQFileCatalogAttributeChangedNofity, NotificationQueue::PostASAP,
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
    for (const int index : arrived + failed)
        enqueue(kVQFileCatalogPhotoVisiblyChangedNotify, NotificationQueue::PostASAP,
                NotificationQueue::NoCoalescing,
                {{key(kAttrKey), int(kCatalogAttrPath)}, {key(kIndexKey), index}});
    for (const int index : std::as_const(failed))
        postThumbnailLoaded(index);
}

bool VQFileCatalog::thumbnailsPending() {
    std::lock_guard lock(_theLock);
    return std::any_of(_thumbnailLine.begin(), _thumbnailLine.end(), [&](const auto& waiting) {
        return _index.holds(waiting.second.get()) && holdsTicket(*waiting.second, waiting.first);
    });
}

bool VQFileCatalog::loadNextThumbnail() {
    const std::atomic<bool>& stop = _loaderFlags->deferedLoaderShouldStop;
    const QString queueKey = entryKey<kEntryThumbnailQueueKey>();
    std::unique_lock lock(_theLock);
    qint64 ticket = 0;
    VQFileCatalogEntryRef record;
    QString path;
    float rotation = 0;
    try {
        for (auto it = _thumbnailLine.begin(); it != _thumbnailLine.end() && !stop;) {
            const VQFileCatalogEntryRef& candidate = it->second;
            if (!_index.holds(candidate.get()) || !holdsTicket(*candidate, it->first)) {
                it = _thumbnailLine.erase(it);
                continue;
            }
            // A photo from the web waits for its file; the others go on.
            if (candidate->isURL() &&
                candidate->value(entryKey<kEntryPathKey>()).toString().isEmpty() &&
                _webFetches->pending(candidate->value(entryKey<kEntryImageURLKey>()).toUrl())) {
                ++it;
                continue;
            }
            record = candidate;
            ticket = it->first;
            break;
        }
        if (!record)
            return false;
        rotation = record->value(entryKey<kEntryRotationKey>(), 0.0f).toFloat();
        path = record->value(entryKey<kEntryPathKey>()).toString();
        if (path.isEmpty() && record->isURL()) {
            const QUrl url = record->value(entryKey<kEntryImageURLKey>()).toUrl();
            // The next passes go on with the entries behind it meanwhile.
            if (!url.isEmpty()) {
                _webFetches->request(url, record->value(entryKey<kEntrySerialNumberKey>()).toInt(),
                                     webPhotoReceiver());
                return true;
            }
            record->insert(entryKey<kEntryEnabledKey>(), false);
            record->remove(queueKey);
            restate(*record);
            lock.unlock();
            postThumbnailLoaded(indexOfRecord(*record));
            return true;
        }
        if (path.isEmpty() && record->isRaw()) {
            makeTempFileForImageEntryThreaded(*record, false);
            path = record->value(entryKey<kEntryPathKey>()).toString();
        }
        if (path.isEmpty()) {
            // Nothing to make a thumbnail from: the entry leaves the queue marked
            // unreadable instead of holding up every entry behind it.
            markUnreadable(*record, std::nullopt,
                           record->isRaw()
                               ? QStringLiteral("its picture could not be written to a file")
                               : QStringLiteral("it names no file"));
            lock.unlock();
            postThumbnailLoaded(indexOfRecord(*record));
            return true;
        }
    } catch (const std::exception& e) {
        qWarning("Exception caught in deferedLoaderThread: %s", e.what());
        return false;
    }
    // A photo kept in the document or from the web has no file the change test follows.
    const bool followed = !record->isRaw() && !record->isURL();
    lock.unlock();

    if (stop)
        return false;
    if (makeThumbnail(record, ticket, path, rotation, followed) != Made::FileGone)
        postThumbnailLoaded(indexOfRecord(*record));
    return true;
}

VQFileCatalog::Made VQFileCatalog::makeThumbnail(const VQFileCatalogEntryRef& record, qint64 ticket,
                                                 const QString& path, float rotation,
                                                 bool followed) {
    const std::optional<FileState> seen = followed ? fileStateAt(path) : std::nullopt;
    QString why;
    const Image thumbnail =
        getThumbnailImageFromPathWithRotationWithLock(path, rotation, true, &why);

    std::lock_guard lock(_theLock);
    if (!holdsTicket(*record, ticket))
        return Made::Changed;
    record->remove(entryKey<kEntryThumbnailQueueKey>());
    if (thumbnail.isNull() && !QFileInfo::exists(path)) {
        // The file went away while it was read (renamed, moved or deleted): that
        // is not an unreadable photo. The next change test follows the file or
        // shows the entry as missing; the cell keeps its placeholder meanwhile.
        return Made::FileGone;
    }
    if (!thumbnail.isNull()) {
        record->insert(entryKey<kEntryThumbnailKey>(), QVariant::fromValue(thumbnail));
        record->remove(entryKey<kEntryNotYetReadKey>());
        return Made::Kept;
    }
    // The cell shows it as unreadable; one never read before goes then.
    markUnreadable(*record, seen,
                   why.isEmpty() ? QStringLiteral("its thumbnail could not be made") : why);
    tellUnreadable(indexOfRecord(*record), *record);
    return Made::Unreadable;
}

void VQFileCatalog::awaitFirstRead(int serialNumber, FirstReadAnswer answer) {
    bool waits = false;
    {
        std::lock_guard lock(_theLock);
        FirstReadWait wait;
        wait.record = entryAtIndex(indexOfEntryWithSerialNumber(serialNumber));
        waits = wait.record != nullptr;
        if (waits) {
            wait.answer = std::move(answer);
            _firstReads.push_back(std::move(wait));
        }
    }
    if (!waits) {
        answer(FirstRead::Removed, QString());
        return;
    }
    if (activateDeferedLoader()) {
        _loaderFlags->wakeUp();
        return;
    }
    // No loader runs for a catalog nobody shares: the reads are made here.
    while (readNextFirstTime()) {
    }
    settleFirstReads();
}

bool VQFileCatalog::readNextFirstTime() {
    std::unique_lock lock(_theLock);
    const auto waiting = std::find_if(_firstReads.begin(), _firstReads.end(),
                                      [](const FirstReadWait& wait) { return !wait.looked; });
    if (waiting == _firstReads.end())
        return false;
    const VQFileCatalogEntryRef record = waiting->record;
    // Once read, every caller waiting for the photo is told; the main thread
    // tells them.
    const auto looked = [&](bool fileGone) {
        for (FirstReadWait& wait : _firstReads)
            if (wait.record == record) {
                wait.looked = true;
                wait.fileGone = fileGone;
            }
        lock.unlock();
        queueFirstReadsSettled();
        return true;
    };
    // Gone, read or found unreadable by another meanwhile.
    if (!_index.holds(record.get()) || !record->contains(entryKey<kEntryNotYetReadKey>()) ||
        record->contains(entryKey<kEntryBadKey>()))
        return looked(false);
    // A ticket a view asked for serves: a change meanwhile takes it, and the
    // thumbnail made for the photo as it was is not kept.
    QVariant held = record->value(entryKey<kEntryThumbnailQueueKey>());
    if (!held.isValid()) {
        held = nextThumbnailTicket();
        record->insert(entryKey<kEntryThumbnailQueueKey>(), held);
    }
    const QString path = record->value(entryKey<kEntryPathKey>()).toString();
    const float rotation = record->value(entryKey<kEntryRotationKey>(), 0.0f).toFloat();
    lock.unlock();

    const Made made = makeThumbnail(record, held.toLongLong(), path, rotation, true);
    if (const int index = indexOfRecord(*record); index >= 0 && made != Made::FileGone)
        postThumbnailLoaded(index);
    lock.lock();
    return looked(made == Made::FileGone);
}

void VQFileCatalog::queueFirstReadsSettled() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [catalog = weak_from_this()] {
            if (const std::shared_ptr<VQFileCatalog> known = catalog.lock())
                known->settleFirstReads();
        },
        Qt::QueuedConnection);
}

void VQFileCatalog::settleFirstReads() {
    struct Told {
        FirstReadAnswer answer;
        FirstRead outcome;
        QString why;
    };
    std::vector<Told> told;
    bool again = false;
    {
        std::lock_guard lock(_theLock);
        for (auto it = _firstReads.begin(); it != _firstReads.end();) {
            if (!it->looked) {
                ++it;
                continue;
            }
            VQFileCatalogEntry& record = *it->record;
            const int index = indexOfRecord(record);
            const bool untouched = record.contains(entryKey<kEntryNotYetReadKey>());
            QString why = it->refused;
            if (why.isEmpty() && index >= 0)
                why = it->fileGone ? QStringLiteral("its file cannot be found")
                                   : record.value(entryKey<kEntryBadKey>()).toString();
            if (index < 0) {
                told.push_back({std::move(it->answer),
                                why.isEmpty() ? FirstRead::Removed : FirstRead::Refused, why});
            } else if (!why.isEmpty()) {
                // Refused as at the door, unless the user's work on it keeps it.
                if (untouched)
                    removeEntryAtIndex(index);
                told.push_back({std::move(it->answer), FirstRead::Refused, why});
            } else if (!untouched) {
                told.push_back({std::move(it->answer), FirstRead::Read, QString()});
            } else {
                // Changed as it was read, its thumbnail not kept: read again.
                it->looked = false;
                again = true;
                ++it;
                continue;
            }
            it = _firstReads.erase(it);
        }
    }
    if (again)
        _loaderFlags->wakeUp();
    // Outside the lock: an answer may go out over the bus.
    for (Told& each : told)
        each.answer(each.outcome, each.why);
}

bool VQFileCatalog::decodesForMainThread(const VQFileCatalogEntry& record) const {
    if (_snapshot || !_deliverScreenResolution || QThread::currentThread() != qApp->thread() ||
        record.contains(entryKey<kEntryImageKey>()) || record.isURL() || record.isRaw() ||
        !record.value(entryKey<kEntryEnabledKey>(), true).toBool() ||
        record.contains(entryKey<kEntryBadKey>()) || _screenDecodeFailed.contains(&record))
        return false;
    const std::optional<Size> pixels = keptPixelSize(record);
    if (!pixels || qint64(pixels->width) * qint64(pixels->height) <= kMainThreadDecodePixels)
        return false;
    return isJpegFile(record.value(entryKey<kEntryPathKey>()).toString()) == false;
}

Image VQFileCatalog::getFileImageSoonAtIndex(int index) {
    {
        std::lock_guard lock(_theLock);
        const VQFileCatalogEntryRef record = entryAtIndex(index);
        if (record && decodesForMainThread(*record)) {
            if (!_screenLine.contains(record))
                _screenLine.append(record);
            if (!activateDeferedLoader())
                return getFileImageAtIndex(index);
            _loaderFlags->wakeUp();
            return record->value(entryKey<kEntryThumbnailKey>()).value<Image>();
        }
    }
    return getFileImageAtIndex(index);
}

bool VQFileCatalog::loadNextScreenImage() {
    VQFileCatalogEntryRef record;
    VQFileCatalogEntry copy;
    {
        std::lock_guard lock(_theLock);
        while (!record && !_screenLine.isEmpty()) {
            VQFileCatalogEntryRef next = _screenLine.takeFirst();
            if (_index.holds(next.get()) && !next->contains(entryKey<kEntryImageKey>()))
                record = std::move(next);
        }
        if (!record)
            return false;
        copy = *record;
    }
    // Outside the lock, as a full-size decode: the window reads the catalog meanwhile.
    const std::optional<FileState> seen = stateBeforeReading(copy);
    DecodedPhoto decoded = decodePhoto(copy, true);
    int index = -1;
    {
        std::lock_guard lock(_theLock);
        index = indexOfRecord(*record);
        // Gone or changed meanwhile: a view still showing it asks again.
        if (index < 0 || !sameDecode(copy, *record))
            return true;
        if (decoded.unreadable) {
            // The view asks again and is shown why, unless it went.
            if (!pictureNotRead(index, *record, seen, decoded.failure))
                return true;
        } else if (decoded.image.isNull()) {
            _screenDecodeFailed.insert(record.get());
        } else {
            storeDecodedPhoto(*record, std::move(decoded), kCatalogAttrImage);
        }
    }
    QVariantMap info;
    info.insert(key(kAttrKey), int(kCatalogAttrImage));
    info.insert(key(kIndexKey), index);
    enqueue(kVQFileCatalogPhotoVisiblyChangedNotify, NotificationQueue::PostASAP,
            NotificationQueue::NoCoalescing, info);
    return true;
}

Image VQFileCatalog::getThumbnailImageFromImageWithRotation(const Image& image, float) const {
    const Size fitted = UTScaleSizeToFit(image.size(), _thumbnailSize);
    QImage canvas(int(_thumbnailSize.width), int(_thumbnailSize.height),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, fitted.width, fitted.height), image.pixels());
    painter.end();
    return Image(canvas);
}

void VQFileCatalog::setMaxScreenResolution(Size size) {
    std::lock_guard lock(_theLock);
    _maxScreenResolution = UTScaleSizeToFit(size, Size{800, 800});
}

void VQFileCatalog::cleanCachedEntries() {
    struct EvictionRecord {
        VQFileCatalogEntry* record;
        int64_t dataSize;
        QDateTime accessDate;
    };
    _evictionQueued = false;
    // Another thread decoding a full-size picture holds the lock for a while:
    // the pass comes back a second later rather than stall the main thread.
    std::unique_lock lock(_theLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        queueEviction(kEvictionRetryMs);
        return;
    }
    const QString imageKey = entryKey<kEntryImageKey>();
    const QString accessKey = entryKey<kEntryImageAccessKey>();
    std::vector<EvictionRecord> records;
    int64_t total = 0;
    // Only records given a picture can hold one; those that left the catalog
    // or lost it since drop out.
    for (auto it = _cachedImages.begin(); it != _cachedImages.end();) {
        VQFileCatalogEntry* record = *it;
        if (!_index.holds(record) || !record->contains(imageKey)) {
            it = _cachedImages.erase(it);
            continue;
        }
        ++it;
        const QSize pixels = record->value(imageKey).value<Image>().pixelSize();
        const int64_t cost = int64_t(pixels.width()) * pixels.height() * 4 / 1024;
        total += cost;
        const QVariant access = record->value(accessKey);
        records.push_back(
            {record, cost, access.isValid() ? access.toDateTime() : QDateTime::currentDateTime()});
    }
    const int64_t budget = imageCacheBudgetKiB(host().physicalRAM());
    if (total <= budget)
        return;
    std::stable_sort(records.begin(), records.end(),
                     [](const EvictionRecord& a, const EvictionRecord& b) {
                         return a.accessDate < b.accessDate;
                     });
    for (const EvictionRecord& evicted : records) {
        evicted.record->remove(imageKey);
        evicted.record->remove(accessKey);
        _cachedImages.remove(evicted.record);
        total -= evicted.dataSize;
        if (total <= budget)
            break;
    }
}

void VQFileCatalog::noteCachedImage(VQFileCatalogEntry& record) {
    std::lock_guard lock(_theLock);
    if (!_evictionContext)
        return;
    _cachedImages.insert(&record);
    queueEviction();
}

void VQFileCatalog::queueEviction(int delayMs) {
    if (!_evictionContext || _evictionQueued.exchange(true))
        return;
    const auto pass = [owner = _evictionOwner] {
        if (VQFileCatalog* catalog = owner->load())
            catalog->cleanCachedEntries();
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, _evictionContext.get(), pass);
    else
        QMetaObject::invokeMethod(_evictionContext.get(), pass, Qt::QueuedConnection);
}

void VQFileCatalog::startEviction() {
    if (!QCoreApplication::instance())
        return;
    _evictionContext = std::make_unique<QObject>();
    _evictionOwner = std::make_shared<std::atomic<VQFileCatalog*>>(this);
}

void VQFileCatalog::stopEviction() {
    std::unique_lock lock(_theLock);
    std::unique_ptr<QObject> context = std::move(_evictionContext);
    lock.unlock();
    if (!context)
        return;
    *_evictionOwner = nullptr;
    // A queued pass goes with its context, which ends on its own thread; the
    // catalog may end on the loader's.
    if (QThread::currentThread() == context->thread())
        context.reset();
    else
        context.release()->deleteLater();
}
