// File references of file entries and the change tests that keep entries in
// step with their files: a moved file is found again through its reference or
// by name below the document's folder, a changed file loses its cached
// pictures, a missing one disables its entry.
#include "catalog/CatalogOwner.h"
#include "catalog/Importer.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileReference.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr char kMissingFileErrorKey[] = "ERROR_1043";

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The document file keeps dates to the millisecond; finer differences would
// make every file of a reopened catalog look changed.
qint64 storedTime(const QDateTime& date) {
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

void removeMetadata(VQFileCatalogEntry& record) {
    for (const char* name : {kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey})
        record.remove(key(name));
}

[[noreturn]] void raiseMissing() {
    Exception::raise(QString::fromLatin1(kInvalidArgumentException),
                     localizedString(QString::fromLatin1(kMissingFileErrorKey)));
}

// A file's modification date, in the universal time a catalog read from its
// file holds too: a local time costs a look at the time zone for every photo.
QDateTime universalDate(qint64 seconds, qint64 nanoseconds) {
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, Qt::UTC);
}

int depth(const QString& path) {
    return int(path.count(QLatin1Char('/')));
}

} // namespace

// The files below the document's folder by last component. Where a name occurs
// more than once, the shallowest path wins, then the first in sort order.
struct VQFileCatalog::NameSearch {
    bool walked = false;
    QHash<QString, QString> pathByName;

    void walk(const QString& folder) {
        walked = true;
        WaitMonitorScope wait;
        // Links are not followed, into folders or to files: a link is not the file.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            const auto known = pathByName.find(name);
            if (known == pathByName.end())
                pathByName.insert(name, path);
            else if (depth(path) < depth(*known) || (depth(path) == depth(*known) && path < *known))
                *known = path;
        }
    }
};

std::optional<VQFileCatalog::FileState> VQFileCatalog::fileStateAt(const QString& path) {
    struct stat status {};
    // No file name holds a NUL; such a path from a damaged record names nothing.
    if (path.isEmpty() || path.contains(QChar(0)) ||
        ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileState{universalDate(status.st_mtim.tv_sec, status.st_mtim.tv_nsec),
                     qint64(status.st_size)};
}

std::optional<VQFileCatalog::FileState>
VQFileCatalog::stateBeforeReading(const VQFileCatalogEntry& record) {
    // Only a file entry's file is followed by the change test.
    if (record.isRaw() || record.isURL())
        return std::nullopt;
    return fileStateAt(record.value(entryKey<kEntryPathKey>()).toString());
}

void VQFileCatalog::markUnreadable(VQFileCatalogEntry& record, const std::optional<FileState>& seen,
                                   const QString& why) {
    // The photo keeps the size it is laid out by, also when its file changed
    // before this read; its file is not read for it.
    std::optional<Size> pixels = keptPixelSize(record);
    if (const auto laidOut = record.constFind(entryKey<kEntryLaidOutSizeKey>());
        !pixels && laidOut != record.cend())
        pixels = sizeFromExactString(laidOut->toString());
    forgetFileContents(record);
    if (pixels)
        keepPixelSize(record, *pixels);
    // The file as the read found it is what the change test compares with
    // from now on: a file that stays as it is is not read again.
    if (seen)
        takeFileState(record, record.value(entryKey<kEntryPathKey>()).toString(), seen->modified,
                      seen->size);
    record.insert(entryKey<kEntryBadKey>(), why);
}

bool VQFileCatalog::changedSinceRecorded(const VQFileCatalogEntry& record, const FileState& state) {
    const auto stored = record.constFind(entryKey<kEntryModDateKey>());
    const auto storedSize = record.constFind(entryKey<kEntryFileSizeKey>());
    // A file written again within the date's precision, or with its date
    // kept, tells by its size.
    return stored == record.cend() ||
           storedTime(stored->toDateTime()) != storedTime(state.modified) ||
           (storedSize != record.cend() && storedSize->toLongLong() != state.size);
}

QString VQFileCatalog::unreadableAsBefore(VQFileCatalogEntry& record) {
    const auto mark = record.constFind(entryKey<kEntryBadKey>());
    if (mark == record.cend())
        return QString();
    const QString why = mark->toString();
    if (record.isRaw() || record.isURL())
        return why;
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    const std::optional<FileState> now = fileStateAt(path);
    // A missing file is the change test's to tell.
    if (!now || !changedSinceRecorded(record, *now))
        return why;
    takeFileState(record, path, now->modified, now->size);
    forgetFileContents(record);
    return QString();
}

QByteArray VQFileCatalog::createAliasObjectFromPath(const QString& path) const {
    return FileReference::createReference(path);
}

QString VQFileCatalog::getPathFromAliasObjectNewAlias(const QByteArray& alias,
                                                      QByteArray* newAlias) const {
    return FileReference::resolveReference(alias, documentFolder(), newAlias);
}

QString VQFileCatalog::resolveAliasFile(const QString& path) {
    return FileReference::resolveLinkChain(path);
}

QByteArray VQFileCatalog::createAliasObjectAtChainEnd(const QString& path, QString* target,
                                                      const struct stat* looked,
                                                      FileReference::Record* recorded) {
    return FileReference::createReferenceAtChainEnd(path, target, looked, recorded);
}

QString VQFileCatalog::documentFolder() const {
    if (!_document || _document->fileName().isEmpty())
        return QString();
    return QFileInfo(_document->fileName()).absolutePath();
}

QString VQFileCatalog::findByNameBelowDocumentFolder(const QString& name) {
    const QString folder = documentFolder();
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    NameSearch local;
    NameSearch& search = _nameSearch ? *_nameSearch : local;
    if (!search.walked)
        search.walk(folder);
    return search.pathByName.value(name);
}

QString VQFileCatalog::findMovedFile(VQFileCatalogEntry& record, const QString& missingPath) {
    const auto alias = record.constFind(entryKey<kEntryAliasKey>());
    if (alias == record.cend())
        raiseMissing();
    QByteArray updated;
    QString found = getPathFromAliasObjectNewAlias(alias->toByteArray(), &updated);
    if (!found.isEmpty()) {
        record.insert(entryKey<kEntryPathKey>(), found);
        removeMetadata(record);
        if (!updated.isNull()) {
            record.insert(entryKey<kEntryAliasKey>(), updated);
            markDocumentChanged();
        }
        return found;
    }
    found = findByNameBelowDocumentFolder(QFileInfo(missingPath).fileName());
    if (found.isEmpty())
        raiseMissing();
    record.insert(entryKey<kEntryPathKey>(), found);
    removeMetadata(record);
    const QByteArray fresh = createAliasObjectFromPath(found);
    if (!fresh.isNull()) {
        record.insert(entryKey<kEntryAliasKey>(), fresh);
        markDocumentChanged();
    }
    return found;
}

void VQFileCatalog::takeFileState(VQFileCatalogEntry& record, const QString& path,
                                  const QDateTime& modified, qint64 size) {
    record.insert(entryKey<kEntryModDateKey>(), modified);
    record.insert(entryKey<kEntryFileSizeKey>(), size);
    Importer::flushCachedGWorld(path);
}

void VQFileCatalog::forgetFileContents(VQFileCatalogEntry& record) {
    if (const auto pixels = record.constFind(entryKey<kEntryPixelSizeKey>());
        pixels != record.cend())
        record.insert(entryKey<kEntryLaidOutSizeKey>(), *pixels);
    // The ticket goes too: a thumbnail being made from the old file is
    // dropped; and what was found unreadable is read again.
    for (const QString* name : {&entryKey<kEntryBadKey>(), &entryKey<kEntryThumbnailKey>(),
                                &entryKey<kEntryThumbnailQueueKey>(), &entryKey<kEntryImageKey>(),
                                &entryKey<kEntryImageAccessKey>(), &entryKey<kEntryImageSizeKey>(),
                                &entryKey<kEntryPixelSizeKey>(), &entryKey<kEntryMetadataKey>(),
                                &entryKey<kEntryEXIFKey>(), &entryKey<kEntryComponentInfoKey>()})
        record.remove(*name);
}

void VQFileCatalog::takeFirstLook(VQFileCatalogEntry& record, const QString& path,
                                  const FileReference::Record& seen) {
    // A new record holds nothing of a file yet, and no index knows it.
    takeFileState(record, path, universalDate(seen.modifiedSeconds, seen.modifiedNanoseconds),
                  seen.size);
    record.insert(entryKey<kEntryEnabledKey>(), true);
}

bool VQFileCatalog::testEntryForChange(VQFileCatalogEntry& record) {
    if (record.isRaw() || record.isURL())
        return false;
    std::lock_guard lock(_theLock);
    QString path = record.value(entryKey<kEntryPathKey>()).toString();
    const QVariant enabled = record.value(entryKey<kEntryEnabledKey>());
    bool changed = false;
    std::optional<FileState> looked = fileStateAt(path);
    if (!looked) {
        if (enabled.isValid() && !enabled.toBool())
            return false;
        path = findMovedFile(record, path);
        looked = fileStateAt(path);
        changed = true;
    }
    const FileState state = looked.value_or(FileState());
    if (changedSinceRecorded(record, state)) {
        takeFileState(record, path, state.modified, state.size);
        forgetFileContents(record);
        changed = true;
    }
    if (!enabled.isValid() || !enabled.toBool()) {
        record.insert(entryKey<kEntryEnabledKey>(), true);
        restate(record);
        return true;
    }
    return changed;
}

void VQFileCatalog::testEntryBeforeReading(int index, VQFileCatalogEntry& record) {
    QCoreApplication* app = QCoreApplication::instance();
    if (record.isRaw() || record.isURL() || !app || QThread::currentThread() != app->thread())
        return;
    const QString path = record.value(entryKey<kEntryPathKey>()).toString();
    if (!path.isEmpty() && !path.contains(QChar(0)) && QFileInfo::exists(path) &&
        record.flag(entryKey<kEntryEnabledKey>(), true))
        return;
    // Asked for from inside drawing: what the pass would post at once waits in
    // the queue here.
    try {
        if (testEntryForChange(record))
            enqueue(kVQFileCatalogPropertyChangedNotify, NotificationQueue::PostASAP,
                    NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
    } catch (const Exception&) {
        const QString name = getAttribute(kCatalogAttrName, index).toString();
        record.insert(entryKey<kEntryEnabledKey>(), false);
        record.remove(entryKey<kEntryImageKey>());
        record.remove(entryKey<kEntryImageAccessKey>());
        restate(record, index);
        postError(kErrorMissingFile, name);
        QVariantMap info;
        info.insert(key(kVQIndexKey), index);
        enqueue(kVQFileCatalogAttributeChangedNofity, NotificationQueue::PostASAP,
                NotificationQueue::NoCoalescing, info);
        if (_document)
            _document->updateChangeCount(Document::ChangeDone);
    }
}

bool VQFileCatalog::testAllEntriesForChanges() {
    bool changed = false;
    {
        std::lock_guard lock(_theLock);
        // One walk of the document's folder serves every missing file of the pass.
        NameSearch search;
        struct Scope {
            NameSearch*& current;
            NameSearch* const outer;
            ~Scope() { current = outer; }
        } scope{_nameSearch, _nameSearch};
        _nameSearch = &search;
        const int count = int(_entries.size());
        for (int i = 0; i < count; ++i) {
            const VQFileCatalogEntryRef record = _entries.at(i);
            ++_entryVisits;
            try {
                if (testEntryForChange(*record)) {
                    changed = true;
                    // Its picture is read again where it shows: a layout cell
                    // keeps what it drew until told.
                    enqueue(kVQFileCatalogPhotoVisiblyChangedNotify, NotificationQueue::PostASAP,
                            NotificationQueue::NoCoalescing,
                            {{key(kAttrKey), int(kCatalogAttrPath)}, {key(kIndexKey), i}});
                }
            } catch (const Exception&) {
                if (!getFileAttributeAtIndex(kCatalogAttrEnabled, i).toBool())
                    continue;
                setFileAttributeAtIndexToValue(kCatalogAttrEnabled, i, false);
                postError(kErrorMissingFile,
                          getFileAttributeAtIndex(kCatalogAttrName, i).toString());
                if (!_disableNotifications) {
                    QVariantMap info;
                    info.insert(key(kVQIndexKey), i);
                    NotificationCenter::defaultCenter().postNotificationName(
                        key(kVQFileCatalogAttributeChangedNofity),
                        static_cast<const VQFileCatalog*>(this), info);
                }
                if (_document)
                    _document->updateChangeCount(Document::ChangeDone);
            }
        }
    }
    // Posted even while notices are off: the catalog's owner redraws on it.
    if (changed)
        NotificationCenter::defaultCenter().postNotificationName(
            key(kVQFileCatalogPropertyChangedNotify), static_cast<const VQFileCatalog*>(this));
    return changed;
}
