#pragma once

#include "catalog/CatalogEntryIndex.h"
#include "framework/model/GenericDocument.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/URLImageRetrievalDelegate.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/RecycledPixels.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct stat;

namespace FileReference {
struct Record;
}

class CatalogOwner;
class Notification;
class WebPhotoFetches;
class LayoutFacts;
class QObject;

// The image cache's budget in KiB: a quarter of the memory, never below 32 MiB.
int64_t imageCacheBudgetKiB(int32_t physicalMegabytes);

// Keys of a catalog entry record. Absent keys mean their neutral value.
inline constexpr char kEntryPathKey[] = "en_path";
inline constexpr char kEntryAliasKey[] = "en_alias";
inline constexpr char kEntrySerialNumberKey[] = "en_serialno";
inline constexpr char kEntrySelectedKey[] = "en_sel";
inline constexpr char kEntryMarkerKey[] = "en_marker";
inline constexpr char kEntryEnabledKey[] = "en_enable";
// Why the photo's picture could not be read from its file as the entry
// records it (its date and size): the entry keeps its place and all the user
// set on it, and shows as a photo that cannot be read until its file changes.
// Never written to a file: it is learnt again by reading.
inline constexpr char kEntryBadKey[] = "en_bad";
inline constexpr char kEntryRotationKey[] = "en_rot";
inline constexpr char kEntryCropKey[] = "en_crop";
inline constexpr char kEntryOffsetKey[] = "en_offset";
inline constexpr char kEntrySharpnessKey[] = "en_sharp";
inline constexpr char kEntryContrastKey[] = "en_contrast";
inline constexpr char kEntrySaturationKey[] = "en_sat";
inline constexpr char kEntryBrightnessKey[] = "en_bright";
inline constexpr char kEntryRedEyeKey[] = "en_redeye";
inline constexpr char kEntryCaptionsKey[] = "en_captions";
inline constexpr char kEntryCropConstraintKey[] = "en_crop_constraint";
inline constexpr char kEntryCropRatioKey[] = "en_crop_ratio";
inline constexpr char kEntryCropPresetKey[] = "en_crop_preset";
inline constexpr char kEntryThumbnailKey[] = "en_thumb";
inline constexpr char kEntryThumbnailQueueKey[] = "en_thumb_que";
inline constexpr char kEntryImageKey[] = "en_image";
inline constexpr char kEntryImageAccessKey[] = "en_image_access";
inline constexpr char kEntryImageSizeKey[] = "en_image_size";
// The natural pixel size of the photo's picture (a size text), as its file's
// header gave it when the photo was added, its file changed or its web
// photo arrived: the layout knows it without reading the file. Kept in the
// document file; dropped with the other caches when the file changes.
inline constexpr char kEntryPixelSizeKey[] = "en_pixel_size";
// Never written to a file: the natural pixel size the photo was laid out by
// when its file last changed. A file that then no longer reads keeps it, so
// that the picture standing in for the photo shows its captions where they
// stood on it.
inline constexpr char kEntryLaidOutSizeKey[] = "en_laid_out_size";
inline constexpr char kEntryIconKey[] = "en_icon";
inline constexpr char kEntryMetadataKey[] = "en_metadata";
inline constexpr char kEntryComponentInfoKey[] = "en_compinfo";
inline constexpr char kEntryEXIFKey[] = "en_exifdata";
inline constexpr char kEntryFileSizeKey[] = "en_size";
inline constexpr char kEntryModDateKey[] = "en_moddate";
inline constexpr char kEntryImageURLKey[] = "en_image_url";
inline constexpr char kEntryImageURLFlagKey[] = "en_image_url_flag";
inline constexpr char kEntryRawImageFlagKey[] = "en_raw_image_flag";
inline constexpr char kEntryRawImageDataKey[] = "en_raw_image_data";
inline constexpr char kEntryRawImageNameKey[] = "en_raw_image_name";
inline constexpr char kEntryPositionKey[] = "en_pos";
// Never written to a file: a photo added in this run whose file is still to
// come (a URL entry's) takes its first turn from that file when it comes.
inline constexpr char kEntryOrientationDueKey[] = "en_orientation_due";
// Never written to a file: a photo added in this run whose picture has not
// been read yet and on which the user has done nothing. If its first read
// fails it is refused as at the door, with error 99, or, when a caller waits
// for that read (VQFileCatalog::awaitFirstRead), saying why to the caller.
inline constexpr char kEntryNotYetReadKey[] = "en_not_yet_read";

// A key's text, made once: records are looked up by key many times a photo,
// and a QString made afresh costs an allocation each time. Never destroyed,
// so that records let go of as the program ends still find their keys.
template <const char* Name> const QString& entryKey() {
    static const QString& text = *new QString(QString::fromLatin1(Name));
    return text;
}

// The numbered attributes of an entry; ids not listed answer nothing.
enum CatalogAttribute : int {
    kCatalogAttrName = 1,
    kCatalogAttrPath = 2,
    kCatalogAttrExtension = 3,
    kCatalogAttrModDate = 4,
    kCatalogAttrFileSize = 5,
    kCatalogAttrLocation = 6,
    kCatalogAttrURL = 7,
    kCatalogAttrIsURL = 10,
    kCatalogAttrIsLocalFile = 11,
    kCatalogAttrIsRaw = 12,
    kCatalogAttrSelected = 16,
    kCatalogAttrMarked = 17,
    kCatalogAttrEnabled = 18,
    kCatalogAttrRotation = 24,
    kCatalogAttrCrop = 25,
    kCatalogAttrOffset = 26,
    kCatalogAttrSharpness = 27,
    kCatalogAttrContrast = 28,
    kCatalogAttrSaturation = 29,
    kCatalogAttrBrightness = 30,
    kCatalogAttrRedEye = 31,
    kCatalogAttrAdjustments = 32,
    kCatalogAttrCaptions = 33,
    kCatalogAttrCropConstraint = 34,
    kCatalogAttrCropRatio = 35,
    kCatalogAttrCropPreset = 36,
    kCatalogAttrIcon = 64,
    kCatalogAttrThumbnail = 65,
    kCatalogAttrImage = 66,
    kCatalogAttrImageSize = 67,
    kCatalogAttrSerialNumber = 68,
    kCatalogAttrImageLoaded = 69,
    kCatalogAttrMetadata = 90,
    kCatalogAttrComponentInfo = 91,
    kCatalogAttrEXIF = 92,
    kCatalogAttrFullImage = 100,
};

// Notifications, all with the catalog (a const VQFileCatalog*) as object.
inline constexpr char kVQFileCatalogFileAddedNofity[] = "VQFileCatalogFileAddedNofity";
inline constexpr char kVQFileCatalogFileRemovedNofity[] = "VQFileCatalogFileRemovedNofity";
inline constexpr char kVQFileCatalogEntriesMovedNofity[] = "VQFileCatalogEntriesMovedNofity";
inline constexpr char kVQFileCatalogSelectionChangedNotify[] =
    "VQFileCatalogSelectionChangedNotify";
inline constexpr char kVQFileCatalogMarkerChangedNotify[] = "VQFileCatalogMarkerChangedNotify";
inline constexpr char kVQFileCatalogAttributeChangedNofity[] =
    "VQFileCatalogAttributeChangedNofity";
inline constexpr char kVQFileCatalogPhotoVisiblyChangedNotify[] =
    "VQFileCatalogPhotoVisiblyChangedNotify";
inline constexpr char kVQFileCatalogPropertyChangedNotify[] = "VQFileCatalogPropertyChangedNotify";
// Posted on the loader thread itself, userInfo {"vq_index"}: observers hand work on
// views to the main thread themselves.
inline constexpr char kVQFileCatalogThumbnailLoadCompletNofity[] =
    "VQFileCatalogThumbnailLoadCompletNofity";

// User-info keys.
inline constexpr char kUpdatedIndexesKey[] = "updatedIndexes";
inline constexpr char kAttrKey[] = "attr";
inline constexpr char kIndexKey[] = "index";
inline constexpr char kVQIndexKey[] = "vq_index";

// Keys of the undo parameters of an attribute change and of a move.
inline constexpr char kEncapsulatedAttribKey[] = "attrib";
inline constexpr char kEncapsulatedIndexKey[] = "index";
inline constexpr char kEncapsulatedValueKey[] = "value";
inline constexpr char kSwapSourceKey[] = "src";
inline constexpr char kSwapDestinationKey[] = "dest";

// Keys of the adjustments dictionary (attribute 32).
inline constexpr char kAdjustSharpnessKey[] = "sharpness";
inline constexpr char kAdjustContrastKey[] = "contrast";
inline constexpr char kAdjustSaturationKey[] = "saturation";
inline constexpr char kAdjustBrightnessKey[] = "brightness";

// Keys of the catalog record in the document file.
inline constexpr char kCatalogEntriesKey[] = "entries";
inline constexpr char kCatalogFileTypesKey[] = "fileTypes";
inline constexpr char kCatalogAllowDeferedLoaderKey[] = "allowDeferedLoader";
inline constexpr char kCatalogThumbWidthKey[] = "thumbWidth";
inline constexpr char kCatalogThumbHeightKey[] = "thumbHeight";
inline constexpr char kCatalogSerialNumberKey[] = "serialNumber";
inline constexpr char kCatalogBookContainerKey[] = "bookContainer";

// Error codes sent with "UTErrorNofity".
inline constexpr int kErrorUnreadablePhoto = 99;
inline constexpr int kErrorMissingFile = 143;
// With an error about photos, the names of those it concerns (a list).
inline constexpr char kErrNamesKey[] = "ErrNames";

// One photo of a catalog: a file, a picture kept in the document ("raw"), or a
// picture at a URL. Shared, so that undo can keep a removed record.
class VQFileCatalogEntry : public QVariantMap {
public:
    using QVariantMap::QVariantMap;
    // The flag under the key; `neutral` when the record holds none.
    bool flag(const QString& key, bool neutral = false) const {
        const QVariant value = this->value(key);
        return value.isValid() ? value.toBool() : neutral;
    }
    bool isRaw() const;
    bool isURL() const;
};
using VQFileCatalogEntryRef = std::shared_ptr<VQFileCatalogEntry>;

// The ordered photos of one catalog document. Every other part reads and changes
// a photo through the numbered attributes (getFileAttributeAtIndex and
// setFileAttributeAtIndexToValue); entries are found again across moves, undo and
// saving by serial number.
//
// Threads: the main thread changes the catalog; the getter is also called from
// other threads (a print operation's drawing, the thumbnail loader). `_theLock`, a
// recursive lock, guards the list and every record: every read and change of
// either holds it, including the whole of a screen-size decode, so a picture
// handed out is never one being replaced. A full-size decode, which is cached
// nowhere, works on a copy of the record outside the lock, as does the fetch of
// a web photo's file, so that neither holds the window up. Notifications are
// enqueued from any thread and posted
// on the main thread; the setter's visible-change notice is posted at once with
// the lock held.
class VQFileCatalog : public std::enable_shared_from_this<VQFileCatalog>,
                      public URLImageRetrievalDelegate {
public:
    VQFileCatalog();
    // A private copy for long work off the main thread (a job): the entries as
    // they are now, each a copy of its own with its edits, captions and the
    // document's enhancement defaults in force, delivering full-size pictures;
    // a photo known missing whose file is back at its path is read again.
    // It belongs to nobody, posts nothing, makes no thumbnails and evicts no
    // pictures, so it may be read on any thread while the user and scripts go on
    // changing the catalog. It hands every caller a copy of its captions, as
    // pages drawn side by side set their own drawing state on them. Made on the
    // main thread.
    std::shared_ptr<VQFileCatalog> snapshot() const;
    bool isSnapshot() const { return _snapshot; }
    // A photo of a snapshot whose picture could not be read when asked for:
    // its file is missing, or holds no picture that reads.
    struct UnreadablePhoto {
        int index = -1;
        // Its file's path; the name of a picture kept in the document, the
        // address of one from the web.
        QString name;
        QString why;
    };
    // Of a snapshot, which posts nothing: the photos whose pictures could not
    // be read so far, each once, in the order found, for its job to tell.
    QList<UnreadablePhoto> unreadablePhotos() const;
    // Of a snapshot: the photo at the index, when its picture could not be read.
    std::optional<UnreadablePhoto> unreadablePhotoAt(int index) const;
    // Whether a picture that says why stands in for the photo at the index:
    // its file is missing, or its picture could not be read at the last read
    // of its file. The screen shows that picture whole in the photo's place.
    bool standsInAt(int index) const;
    // Whether output leaves the photo at the index out: a picture stands in
    // for it, or, of a snapshot, its picture could not be read when asked for.
    bool leftOutOfOutputAt(int index) const;
    // What decoding the photo at the index at full size holds at once, as far
    // as is known before its file is read: the file's bytes, a picture of
    // the pixel size kept for it and its decoder's working room; and of that
    // the picture. 0 when there is no photo there.
    RecycledPixels::Budget::Room fullDecodeRoomAt(int index) const;
    // Fetches of web photos stop when the flag is set: a job's cancel.
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) {
        _cancelFlag = std::move(flag);
    }
    // Deletes the temporary files of raw and URL entries.
    ~VQFileCatalog();
    VQFileCatalog(const VQFileCatalog&) = delete;
    VQFileCatalog& operator=(const VQFileCatalog&) = delete;

    // The owner calls this before it lets the catalog go: stops the eviction
    // and the thumbnail loader.
    void shutdown();

    int fileCount() const;
    // The catalog's identity text in drags ("VQSelectionCatalogKey"): the
    // process id and a counter, so that no catalog of this or another running
    // process shares it.
    const QString& description() const { return _description; }
    // Null when none is set.
    QStringList fileExtensionFilters() const;
    void setFileExtensionFilters(const QStringList& filters);
    // Filters worked out when first needed, unless others are set before:
    // learning which files the system reads is slow (it loads every image
    // plugin), and a new catalog has no files to check.
    void setFileExtensionFiltersWhenNeeded(std::function<QStringList()> filters);
    bool deliverScreenResolution() const { return _deliverScreenResolution; }
    void setDeliverScreenResolution(bool flag) { _deliverScreenResolution = flag; }
    // The first selected photo at full resolution as TIFF, as drags offer it; the
    // delivery setting is as it was afterwards. Empty without a selection.
    QByteArray selectionTIFFData();
    // The same of any entry; empty when out of range or unreadable.
    QByteArray fullSizeTIFFDataAtIndex(int index);
    // Metadata is always kept.
    bool extractsMetaData() const { return true; }
    void setExtractsMetaData(bool) { _extractMetaData = true; }
    Size maxScreenResolution() const { return _maxScreenResolution; }
    // Stores the size fitted into 800 x 800.
    void setMaxScreenResolution(Size size);
    Size thumbnailSize() const { return _thumbnailSize; }
    // Whether thumbnails are made by the background loader; off for a new catalog.
    bool usesDeferedLoader() const { return _allowDeferedLoader; }
    void setUsesDeferedLoader(bool flag) { _allowDeferedLoader = flag; }
    // The document that keeps the catalog; null when it has none or has gone.
    CatalogOwner* document() const { return _document; }
    void setDocument(CatalogOwner* document) { _document = document; }
    bool notificationsDisabled() const { return _disableNotifications; }
    void setNotificationsDisabled(bool flag) { _disableNotifications = flag; }
    // The next serial number; each is handed out once.
    int nextSerialNumber();
    void markDocumentChanged();
    // Queued; the errors of one code that wait in the queue go as one notice
    // naming every photo they concern.
    void postError(int code, const QString& photoName = QString());

    // Adding. A position from 0 to the count inserts there, any other appends.
    // A file that can't be found is not added: false, and error 143 is posted;
    // nor one whose picture would not be decoded, told by its contents: false,
    // error 99 posted naming it, and why logged.
    bool addFileEntryAtPosition(const QString& path, int position);
    void addImageEntryAtPosition(const Image& image, int position);
    void addURLEntryAtPosition(const QUrl& url, int position);
    // Inserts the record at its "en_pos" with a new serial number (a pasted record),
    // or with its own when `keepSerialNumber` (a removed entry restored by undo).
    void addObjectEntry(const VQFileCatalogEntryRef& record, bool keepSerialNumber = false);
    // A record from outside (a paste): only the values that fit their keys.
    VQFileCatalogEntryRef entryFromPastedRecord(const QVariantMap& record) const {
        return entryFromStoredRecord(record);
    }
    void addEntryFromCatalogFromIndexToIndex(VQFileCatalog& source, int sourceIndex, int position);
    // Appends the file only when its header tells a picture that is decoded;
    // false, and nothing posted but error 143, for any other file, with why in
    // *refusal.
    bool addPhotoFileEntry(const QString& path, QString* refusal = nullptr);
    // What became of a photo whose first read a caller waited for: its
    // picture was read, or, with why as the log gives it, it could not be
    // (its entry gone as at the door, unless the user worked on it
    // meanwhile), or its entry was removed before it was read.
    enum class FirstRead { Read, Refused, Removed };
    using FirstReadAnswer = std::function<void(FirstRead outcome, const QString& why)>;
    // Reads the picture of the photo with the serial number, added in this
    // run and not read yet, on the loader before anything else it does, and
    // tells `answer` what became of it, on the main thread: then, or at once
    // when that is known already. A photo refused so alerts nobody: the
    // caller tells. Unanswered when the catalog shuts down first, `answer`
    // is let go of then. On the main thread.
    void awaitFirstRead(int serialNumber, FirstReadAnswer answer);
    // As addFileEntryAtPosition, for a path the caller has just looked at,
    // links not followed (lstat): a file that is no link is not looked at again.
    bool addLookedAtFileEntry(const QString& path, int position, const struct stat& looked);
    // Shorthands appending at the end.
    bool addFileEntry(const QString& path) { return addFileEntryAtPosition(path, -1); }
    void addImageEntry(const Image& image) { addImageEntryAtPosition(image, -1); }
    void addURLEntry(const QUrl& url) { addURLEntryAtPosition(url, -1); }

    // Removing and reordering.
    void removeSerialNumberEntry(int serialNumber);
    void removeEntryAtIndex(int index);
    void resetEntryAtIndex(int index);
    void reloadEntryImageAtIndex(int index);
    void moveEntryFromIndexToIndex(int source, int destination);
    // The undo action of a move: {"src", "dest"}.
    void swapEntries(const QVariantMap& parameters);
    // The record itself; null when out of range.
    VQFileCatalogEntryRef entryAtIndex(int index) const;

    // Lookup; -1 (or 0 for getEntryPosition) when none.
    int findSerialNumber(int serialNumber);
    int indexOfEntryWithSerialNumber(int serialNumber) const;
    int getEntryPosition(const QString& name) const;
    QList<int> getModifiedFileIndices();

    // What the window asks of the whole catalog, answered from counts kept as
    // entries come, change and go: none of these walks the entries.
    int selectedCount() const;
    int markedCount() const;
    bool hasModifiedEntries() const;
    // Whether some selected entry is enabled, is not (its file is missing), is
    // a file entry, is a URL entry.
    struct SelectionKinds {
        bool enabled = false;
        bool disabled = false;
        bool file = false;
        bool url = false;
    };
    SelectionKinds selectionKinds() const;
    // Entries looked at so far by walks over the whole catalog, for the tests
    // and benches that see to it that a change costs no such walk.
    qint64 entryVisits() const { return _entryVisits; }

    // Change tests of file entries. testEntryForChange repairs the record of a
    // file that moved and raises an invalid-argument Exception when the file is
    // missing and can't be found again. The catalog pass disables such entries
    // and reports each once (error 143).
    bool testEntryForChange(VQFileCatalogEntry& record);
    bool testAllEntriesForChanges();
    // Before a file entry's picture is read on the main thread: when its file is
    // not where the entry says, or is back where an entry known missing says,
    // the entry's change test runs now, so that a file renamed or moved while
    // the catalog is open is read from where it went, one that is gone shows
    // as missing instead of being dropped as unreadable, and one put back
    // shows again. Its notices are queued: it runs from inside drawing.
    void testEntryBeforeReading(int index, VQFileCatalogEntry& record);

    // File references ("en_alias"): the bytes of FileReference records.
    // Null when the path names no existing file.
    QByteArray createAliasObjectFromPath(const QString& path) const;
    // The file the record names; when the document has a file name, also found
    // again under the document's folder. Null when it can't be found. *newAlias
    // receives the updated record when the file was found elsewhere, else null.
    QString getPathFromAliasObjectNewAlias(const QByteArray& alias, QByteArray* newAlias) const;
    // The end of a chain of symbolic links; any other path, or on failure, the path.
    static QString resolveAliasFile(const QString& path);
    // Both of the above in one look at the file: the record of the chain's
    // end, whose path goes to *target; `looked` and `recorded` as
    // FileReference takes them.
    static QByteArray createAliasObjectAtChainEnd(const QString& path, QString* target,
                                                  const struct stat* looked = nullptr,
                                                  FileReference::Record* recorded = nullptr);

    // The catalog record of the document file ("catalog"), and the read that
    // replaces settings and entries by a record's. Reading takes from a file
    // only values that fit their keys; serial numbers are made unique.
    QVariantMap encodedCatalog() const;
    void decodeCatalog(const QVariantMap& catalog);
    // Why stored entry records cannot be read as written: a key an entry is
    // written with is missing while an unknown key one character away stands
    // in its place, as a damaged byte leaves it. Names the photo and the key;
    // empty when no record shows such damage.
    static QString damagedStoredEntry(const QVariantList& entries);
    // Whether the path's extension or content type code ('JPEG') is one of the
    // extension filters, case ignored; never without filters.
    bool matchesCriteria(const QString& path) const;
    // The volume of a path under /Volumes; null for any other path.
    static QString extractMountedVolume(const QString& path);

    // Selection and markers. A negative index means the last entry.
    void setSelectionAtIndexTo(int index, bool flag);
    void setSelectionAtIndex(int index);
    void clearSelectionAtIndex(int index);
    void clearSelection();
    void selectAll();
    void advanceSelection();
    void retreatSelection();
    // Ascending; empty when there is none.
    QList<int> getSelectedIndices() const;
    QList<int> getMarkedIndices() const;
    QList<int> getAllIndices() const;
    int lastSelectedIndex() const { return _lastSelectedIndex; }
    void setMarkerAtIndexTo(int index, bool flag);
    void setMarkerAtIndex(int index);
    void clearMarkerAtIndex(int index);
    void toggleMarkerAtIndex(int index);
    void toggleSelectionMarker();
    void setSelectionMarker(bool flag);
    void notifySelectionChanged(const QList<int>& indices);
    void notifyMarkerChanged(const QList<int>& indices);

    // The attribute interface. The getter is safe on any thread; the setter runs
    // on the main thread.
    QVariant getFileAttributeAtIndex(int attribute, int index);
    void setFileAttributeAtIndexToValue(int attribute, int index, const QVariant& value);
    static QVariantMap makeEncapsulatedParamsFromAttributeIndexAndValue(int attribute, int index,
                                                                        const QVariant& value);
    void setEncapsulatedAttribute(const QVariantMap& parameters);
    static void rotateEntryRedEyeArrayRotation(VQFileCatalogEntry& record, float degrees);
    static void rotateEntryCaptionArrayOnCenterRotation(VQFileCatalogEntry& record, Point center,
                                                        float degrees);

    // The temporary file of a raw or URL entry; with `threaded` a URL entry is
    // fetched in the background and shows a placeholder meanwhile.
    void makeTempFileForImageEntryThreaded(VQFileCatalogEntry& record, bool threaded);
    // Whether some photo from the web is asked for, being fetched, or fetched
    // and not yet taken in.
    bool webPhotosPending() const;
    // The bytes of the web photo fetched with the tag, a serial number, for
    // every entry that asked for its address; on the main thread, from the
    // application's URL retriever. Null data: the fetch failed.
    void imageRetrievedDataTag(const QByteArray& data, int32_t tag) override;

    // Typed forms of the numbered attributes; every change goes through the setter.
    bool fileImageLoadedAtIndex(int index);
    Image getFileImageAtIndex(int index);
    // The screen-size picture for a view painting on the main thread. A large
    // picture no reduced-scale decode serves (any format but JPEG) that is not
    // kept yet is decoded by the loader instead, which tells
    // "VQFileCatalogPhotoVisiblyChangedNotify" once it is kept: meanwhile the
    // photo's thumbnail, or nothing, stands in. Elsewhere getFileImageAtIndex.
    Image getFileImageSoonAtIndex(int index);
    Image getFileDirectImageAtIndex(int index);
    QVariant getFileImageDataSizeAtIndex(int index);
    // The zero size when not known.
    Size getFileImageSizeAtIndex(int index);
    // Why the photo's picture could not be read, when it could not at the
    // last read of its file; empty otherwise.
    QString getFileUnreadableReasonAtIndex(int index);
    QString getFileNameAtIndex(int index);
    QString getFilePathAtIndex(int index);
    QString getFileLocationAtIndex(int index);
    QVariant getSerialNumberAtIndex(int index);
    // The adjustments in one line ("NONE" when there are none).
    QString getTransformSummaryAtIndex(int index);
    bool getFileSelectionStateAtIndex(int index);
    // Posts no selection notice.
    void setFileSelectionStateAtIndexTo(int index, bool flag);
    Rect getFileImageCropAtIndex(int index);
    // Normalised into the picture; a crop of the whole picture is no crop, a crop of
    // 3 points or less on a side is ignored.
    void setFileImageCropAtIndexTo(int index, Rect crop);
    Point getFileImageOffsetAtIndex(int index);
    void setFileImageOffsetAtIndexTo(int index, Point offset);
    QVariantList getFileImageRedEyeAtIndex(int index);
    void setFileImageRedEyeAtIndexTo(int index, const QVariantList& spots);
    QVariantList getFileImageCaptionsAtIndex(int index);
    void setFileImageCaptionsAtIndexTo(int index, const QVariantList& captions);
    // Sets the four enhancements of every selected entry; whether anything changed.
    bool adjustSelectionSharpnessContrastSaturationBrightness(float sharpness, float contrast,
                                                              float saturation, float brightness);
    // The text a template field bound to a photo property shows; never null.
    // "Template" codes are answered from the layout that shows the photo, and
    // are empty without one.
    QString getEXIFValueForTagAtIndex(const QString& tag, int index, LayoutFacts* layout = nullptr);

    // Thumbnails, placeholders and temporary paths.
    // A new path prefix inside the temporary folder; callers append a file name.
    static QString createTempPath();
    // Whether the file lies directly in the application's temporary folder.
    static bool isTemporaryFile(const QString& path);
    // Null when it cannot be made, with why in *why when it could not be
    // read (empty when the reason is not known).
    Image getThumbnailImageFromPathWithRotationWithLock(const QString& path, float degrees,
                                                        bool withLock, QString* why = nullptr);
    // A copy scaled to fit the thumbnail size on a white ground of exactly that size.
    Image getThumbnailImageFromImageWithRotation(const Image& image, float degrees) const;
    static Image makeMissingFileImage(const QString& text);
    static Image makeURLRetrievalFileImage(const QString& text);

    // The thumbnail loader: one thread per catalog, started on demand. It keeps the
    // catalog alive while it runs, so the owner may let go at any time. It works
    // through the entries waiting for a thumbnail in the order they were asked
    // for, a photo from the web once its file has come, and sleeps while none
    // it can serve waits: a new ticket, a photo taken in from the web, the end
    // of a batch or a stop wakes it.
    // Answers whether a loader runs (none can for a catalog no shared_ptr owns).
    bool activateDeferedLoader();
    // Asks the loader to end and waits for it (5 s at most).
    void stopDeferedLoader();
    bool deferedLoaderOn() const { return _loaderFlags->deferedLoaderOn; }
    // The loader sleeps, having seen every wake-up so far; and the passes it
    // has made, for the tests and benches that see it does nothing while idle.
    bool deferedLoaderAsleep() const;
    uint64_t deferedLoaderPasses() const { return _loaderFlags->passes; }
    // While the document's batch runs, thumbnails wait: the batch works on every
    // core, and would share them with the loader. They go on when it ends.
    void holdThumbnailsForBatch(bool held);
    // Whether some photo waits for the loader to make its thumbnail.
    bool thumbnailsPending();
    // The eviction pass of the image cache: it drops the least recently used
    // pictures until those kept fit the budget. It runs on the main thread
    // after a picture was kept, once however many were.
    void cleanCachedEntries();

private:
    friend class VQFileCatalogLoaderTest;
    struct LoaderFlags {
        std::atomic<bool> deferedLoaderOn{false};
        std::atomic<bool> deferedLoaderShouldStop{false};
        std::atomic<bool> heldForBatch{false};
        std::atomic<std::thread::id> thread{};
        std::atomic<uint64_t> passes{0};
        // What may give the loader work counts a wake-up; it sleeps until one
        // comes that it has not seen.
        std::mutex wakeLock;
        std::condition_variable wake;
        uint64_t wakeups = 0;
        std::optional<uint64_t> asleepAt;
        void wakeUp();
    };

    void deferedLoaderThread();
    // One pass of the loader; false when it found nothing to do.
    bool loadNextThumbnail();
    // The loader's decode of a screen-size picture asked for by
    // getFileImageSoonAtIndex; false when none waits.
    bool loadNextScreenImage();
    // The loader's first read of a photo awaited (awaitFirstRead); false when
    // none waits.
    bool readNextFirstTime();
    // What became of a thumbnail the loader made.
    enum class Made { Kept, Unreadable, FileGone, Changed };
    // Makes the thumbnail of the record, which holds `ticket`, from the file
    // at `path` turned by `rotation`, without the lock, and keeps it, or marks
    // the record unreadable, `followed` saying whether the change test
    // follows its file; nothing is kept when the record lost the ticket
    // meanwhile (it changed) or the file went away as it was read.
    Made makeThumbnail(const VQFileCatalogEntryRef& record, qint64 ticket, const QString& path,
                       float rotation, bool followed);
    // Handed to the main thread: tells the callers whose photos' first reads
    // are known what became of them, and puts back in the loader's line
    // those it found changed meanwhile.
    void queueFirstReadsSettled();
    void settleFirstReads();
    static qint64 nextThumbnailTicket();
    // Whether the loader decodes the record's screen-size picture for the
    // caller; under _theLock.
    bool decodesForMainThread(const VQFileCatalogEntry& record) const;
    // Under _theLock: the web photo of a URL entry without its file is asked
    // for.
    void requestWebPhoto(const VQFileCatalogEntry& record);
    // Who takes in the web photos this catalog asks for: itself, or the
    // catalog a snapshot was made of.
    std::weak_ptr<URLImageRetrievalDelegate> webPhotoReceiver() const;
    void postThumbnailLoaded(int index);
    // Puts an entry that holds a ticket in the loader's line and wakes it; under _theLock.
    void queueForThumbnail(const VQFileCatalogEntryRef& record);
    // The index of an entry, or -1 when it is no longer in the catalog.
    int indexOfRecord(const VQFileCatalogEntry& record) const;
    // A picture was kept in the record: the eviction pass runs once the
    // current work is done.
    void noteCachedImage(VQFileCatalogEntry& record);
    // Queued to the main thread; after the delay when one is given.
    void queueEviction(int delayMs = 0);
    void startEviction();
    void stopEviction();
    // Writes a URL entry's fetched bytes to its temporary file and stores the path.
    bool storeFetchedURLData(VQFileCatalogEntry& record, const QByteArray& data);

    struct SnapshotTag {};
    explicit VQFileCatalog(SnapshotTag);

    // A picture decoded from an entry, with what the decode learnt of it.
    struct DecodedPhoto {
        Image image;
        // No picture, as the file's contents cannot be read (not for want of
        // memory).
        bool unreadable = false;
        // The picture's natural pixel size, and as turned (a size text).
        Size natural = kZeroSize;
        QString size;
        QByteArray metadata;
        QVariantMap componentInfo;
        // Why there is no picture, when there is none.
        QString failure;
    };
    // See fullDecodeRoomAt.
    static RecycledPixels::Budget::Room fullDecodeRoomOf(const VQFileCatalogEntry& record);
    // Decodes the record's file with its edits, at screen size or full size;
    // reads no other state of the catalog that changes, so it runs without the lock.
    DecodedPhoto decodePhoto(const VQFileCatalogEntry& record, bool screenSize) const;
    // A snapshot keeps why the photo's picture could not be read.
    void noteUnreadable(int index, const VQFileCatalogEntry& record, const QString& why);
    // A file's date and size, as the change test records them.
    struct FileState {
        QDateTime modified;
        qint64 size = 0;
        friend bool operator==(const FileState&, const FileState&) = default;
    };
    // One look at the file, links followed; none when there is no file.
    static std::optional<FileState> fileStateAt(const QString& path);
    // Whether the file is not as the record's change test last found it.
    static bool changedSinceRecorded(const VQFileCatalogEntry& record, const FileState& state);
    // The file state to keep with a failed read of the record's picture,
    // looked at before the read: a file that changes during it is read again.
    static std::optional<FileState> stateBeforeReading(const VQFileCatalogEntry& record);
    // A read of the picture of the record at the index failed for `why`, its
    // file as `seen` found it; under _theLock. A photo never read that holds
    // nothing of the user's is refused as at the door (removed, error 99);
    // any other is marked (kEntryBadKey) and stays. A snapshot marks its own
    // copy, keeps why for its job, and tells the catalog it was made of.
    // Answers whether the entry stays.
    bool pictureNotRead(int index, VQFileCatalogEntry& record, const std::optional<FileState>& seen,
                        const QString& why);
    // Under _theLock: the user hears once (error 99) that the photo at the
    // index, read before, can no longer be read; it stays.
    void tellUnreadable(int index, const VQFileCatalogEntry& record);
    // Under _theLock: the record is marked unreadable as `seen` found its
    // file; what it held of the file's contents goes.
    static void markUnreadable(VQFileCatalogEntry& record, const std::optional<FileState>& seen,
                               const QString& why);
    // Under _theLock: why the record's picture cannot be read, when its file is
    // as the failed read found it. A file entry whose file has changed since
    // loses the mark and is read again; empty then, as for one never marked.
    QString unreadableAsBefore(VQFileCatalogEntry& record);
    // Under _theLock: a photo never read that holds nothing of the user's and
    // is now marked unreadable is removed, error 99 naming it, or the caller
    // waiting for its first read told; false for any other, and in a
    // snapshot.
    bool refusedAsAtTheDoor(int index, const VQFileCatalogEntry& record);
    // Of a snapshot: the catalog it was made of learns of the file entry's
    // picture found unreadable, on the main thread (unreadableInSnapshot).
    void tellUnreadableInSnapshot(const VQFileCatalogEntry& record,
                                  const std::optional<FileState>& seen, const QString& why) const;
    // On the main thread: a snapshot of this catalog found the picture of the
    // photo with the serial number unreadable. Its entry is marked as well
    // when it still names that file, as it was then, and stays.
    void unreadableInSnapshot(int serialNumber, const QString& path, const FileState& seen,
                              const QString& why);
    // A screen-size picture that says why the photo cannot be read.
    QVariant unreadablePicture(int index, const QString& why);
    // Keeps what a decode learnt in the record (the picture itself only for
    // the screen-size attribute).
    void storeDecodedPhoto(VQFileCatalogEntry& record, DecodedPhoto decoded, int attribute);
    // The full-size picture, decoded without holding the lock: decodes on other
    // threads and the main thread's reads go on meanwhile.
    QVariant getFullImage(int index);
    // Fetches the web photo of a URL entry that has no file yet, without the lock;
    // false when the fetch was stopped.
    bool fetchURLEntryFile(const VQFileCatalogEntryRef& record);
    VQFileCatalogEntryRef newEntryWithDefaults() const;
    enum class FileKind { Any, Photo };
    bool addFileEntryAtPosition(const QString& path, int position, FileKind kind,
                                const struct stat* lookedAt = nullptr, QString* refusal = nullptr);
    // The record takes its file's date and size, and a picture the importer
    // keeps of the file at `path` goes.
    static void takeFileState(VQFileCatalogEntry& record, const QString& path,
                              const QDateTime& modified, qint64 size);
    // A new record takes its file as the add has just looked at it, enabled:
    // what the change test finds of it, without looking at the file again.
    static void takeFirstLook(VQFileCatalogEntry& record, const QString& path,
                              const FileReference::Record& seen);
    // What the record took from its file's contents goes: thumbnails, the
    // ticket of one being made, the picture read, its pixel size (kept aside
    // as the size laid out by) and metadata.
    static void forgetFileContents(VQFileCatalogEntry& record);
    // What a new photo's file tells before it is decoded (Importer::Header):
    // its pixel size (none when zero), and its first turn, the one its EXIF
    // orientation asks for.
    static void takeFileHeader(VQFileCatalogEntry& record, Size pixelSize, float uprightRotation);
    static void keepPixelSize(VQFileCatalogEntry& record, Size pixelSize);
    // The natural pixel size the record keeps; nothing when it keeps none.
    static std::optional<Size> keptPixelSize(const VQFileCatalogEntry& record);
    void insertEntry(const VQFileCatalogEntryRef& record, int position);
    // Brings the counts in line with a record the catalog changed; the index
    // is looked up when not given and the selection changed.
    void restate(const VQFileCatalogEntry& record, int index = -1);
    // Every entry in order, counted as visits; `visit(index, record)` answers
    // false to end the walk.
    template <typename Visit> void walkEntries(Visit&& visit) const {
        for (int i = 0; i < _entries.size(); ++i) {
            ++_entryVisits;
            if (!visit(i, *_entries.at(i)))
                return;
        }
    }
    void registerAddUndo(const VQFileCatalogEntryRef& record);
    void enqueue(const char* name, int postingStyle, int coalesceMask,
                 const QVariantMap& userInfo = {});
    void enqueueFileAdded();
    // Drops the names a posted error notice carried.
    void errorPosted(const Notification& notification);
    QString uniqueRawImageName();
    QVariant getAttribute(int attribute, int index);
    QVariant getThumbnail(int index, const VQFileCatalogEntryRef& record);
    QVariant getImageSize(VQFileCatalogEntry& record);
    // Whether the value is the picture a cell shows while its thumbnail is made.
    bool isPlaceholderThumbnail(const QVariant& thumbnail) const;
    QVariant getImage(int attribute, int index, const VQFileCatalogEntryRef& record);
    QVariant imageRequest(int attribute, int index, VQFileCatalogEntry& record);
    QVariant missingFilePicture(int index);
    QVariant enhancementDefault(int attribute) const;
    // The case of the setter; answers the undo action name (empty: no undo) and
    // whether the change is visible.
    QString setAttribute(int attribute, VQFileCatalogEntry& record, const QVariant& value,
                         bool& visible);
    QString setRotation(VQFileCatalogEntry& record, float rotation);
    bool applyAdjustment(VQFileCatalogEntry& record, const char* key, const QVariant& value);
    void disableURLEntry(VQFileCatalogEntry& record);
    void selectionOrMarkerIndex(int& index) const;

    // Change tests: the files below the document's folder by name, walked at
    // most once per catalog pass.
    struct NameSearch;
    QString findMovedFile(VQFileCatalogEntry& record, const QString& missingPath);
    QString findByNameBelowDocumentFolder(const QString& name);
    QString documentFolder() const;
    // Reading: an entry record with only the values that fit their keys.
    VQFileCatalogEntryRef entryFromStoredRecord(const QVariantMap& stored) const;
    // Removes a queued or placeholder thumbnail and the queue ticket.
    void dropUnmadeThumbnail(QVariantMap& record) const;
    void repairSerialNumbers(std::optional<qint64> storedCounter);

    QList<VQFileCatalogEntryRef> _entries;
    // Guarded by _theLock, as the entries are.
    CatalogEntryIndex _index;
    mutable std::atomic<qint64> _entryVisits{0};
    NameSearch* _nameSearch = nullptr;
    // The photos named by queued error notices, by code, until the notice is
    // posted (errors come from drawing threads too).
    std::mutex _queuedErrorsLock;
    QHash<int, QStringList> _queuedErrorNames;
    // Read through filtersLocked(), which works them out when still to come.
    mutable std::optional<QStringList> _fileExtensionsFilter;
    mutable std::function<QStringList()> _fileExtensionsFilterSource;
    const std::optional<QStringList>& filtersLocked() const;
    mutable std::recursive_mutex _theLock;
    std::recursive_mutex _iconLock;
    Size _thumbnailSize{72, 72};
    // Read by drawing and loader threads too.
    std::atomic<bool> _deliverScreenResolution{true};
    bool _extractMetaData = true;
    Size _maxScreenResolution{800, 800};
    CatalogOwner* _document = nullptr;
    int32_t _addedImageCount = 0;
    // Wider than a serial number, so that a counter at the top of the range stays defined.
    int64_t _photoSerialNumber = 1234;
    bool _performingDecode = false;
    int32_t _lastSelectedIndex = -1;
    std::atomic<bool> _disableNotifications{false};
    std::atomic<bool> _allowDeferedLoader{false};
    // Shared with the loader thread, which may outlive a stop that lost patience.
    std::shared_ptr<LoaderFlags> _loaderFlags = std::make_shared<LoaderFlags>();
    // The catalog's, and its snapshots' too: a web photo is fetched once
    // whoever asks, and taken in by the catalog.
    std::shared_ptr<WebPhotoFetches> _webFetches;
    // The main thread's object that the eviction pass is queued to.
    std::unique_ptr<QObject> _evictionContext;
    // What a queued pass reaches the catalog through; null once the catalog stopped.
    std::shared_ptr<std::atomic<VQFileCatalog*>> _evictionOwner;
    std::atomic<bool> _evictionQueued{false};
    // The records that were given a picture since the last pass; guarded by _theLock.
    QSet<VQFileCatalogEntry*> _cachedImages;
    // Entries with a ticket by ticket, in the order they were asked for; those
    // that left the catalog or lost their ticket drop out when the loader meets
    // them. Guarded by _theLock.
    std::map<qint64, VQFileCatalogEntryRef> _thumbnailLine;
    // Entries whose screen-size picture the loader decodes, in the order asked
    // for, and those whose decode there made no picture, which the main thread
    // decodes itself to report why. Guarded by _theLock.
    QList<VQFileCatalogEntryRef> _screenLine;
    QSet<const VQFileCatalogEntry*> _screenDecodeFailed;
    // Photos whose first read a caller waits for, in the order asked for,
    // until the main thread has told it. Guarded by _theLock.
    struct FirstReadWait {
        VQFileCatalogEntryRef record;
        FirstReadAnswer answer;
        // The loader has been at it: the main thread tells what became of it.
        bool looked = false;
        // Its file was gone when the loader read it.
        bool fileGone = false;
        // Why another read refused it as at the door.
        QString refused;
    };
    std::list<FirstReadWait> _firstReads;
    const QString _description;
    // A snapshot's: the enhancement values in force when it was made, the
    // temporary files it made itself (the only ones it removes) and its job's
    // cancel.
    bool _snapshot = false;
    struct EnhancementDefaults {
        int sharpness = 0;
        float contrast = 1;
        float saturation = 1;
        float brightness = 1;
    };
    EnhancementDefaults _fixedDefaults;
    QStringList _madeTemporaryFiles;
    std::shared_ptr<const std::atomic<bool>> _cancelFlag;
    std::weak_ptr<VQFileCatalog> _madeFrom;
    // A snapshot's photos found unreadable; noted by the threads that draw.
    mutable std::mutex _unreadableLock;
    QList<UnreadablePhoto> _unreadable;
};
