#pragma once

#include "catalog/IPhotoAlbumData.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QFileSystemWatcher;
class QTimer;

// Posted (object: the bridge) after every re-read of the album data.
inline constexpr char kVQIPhotoBridgeRefreshed[] = "VQIPhotoBridgeRefreshed";
// Posted (object: the bridge) as a read of the album data begins.
inline constexpr char kVQIPhotoBridgeReading[] = "VQIPhotoBridgeReading";
inline constexpr char kAlbumDataFileName[] = "AlbumData.xml";

// The one process-wide reader of an iPhoto library folder, such as one copied
// from a Mac. The folder's album data file (an XML property list of albums and
// photos) is read on a thread of its own, keeping only what the album
// selector and the template codes use (see IPhotoAlbumData); it is read again
// whenever its modification date changes and whenever the library folder named
// by the settings changes. The date is looked at a second after the file
// system reports a change to the file or its folder (or, while the folder is
// missing, to the nearest folder above it), so that a file being written is
// read once it rests, and nothing runs while nothing changes. "VQIPhotoBridgeReading"
// announces each read as it begins and "VQIPhotoBridgeRefreshed" each one that
// has ended; what was read before is answered meanwhile.
//
// The paths in the file are those of the Mac that wrote it. Every image and
// thumbnail path inside the file's "Archive Path" is taken as relative to that
// folder and joined to the folder the library now lives in, so that a copied
// library is found where it is. Only regular files inside the library folder,
// links resolved, are ever read.
//
// There is no iPhoto here to send changes to: captions and comments are read
// only, and writing them answers false. Main thread only, but for
// isReadableLibraryFile.
class VQIPhotoBridge {
public:
    static VQIPhotoBridge* sharedIPhotoBridge();
    // The library folder, tilde in place: the folder the settings name when
    // there is one, else the default "~/Pictures/iPhoto Library".
    static QString iPhotoLibraryPath();
    // Album data files larger than this are refused before they are read.
    static constexpr qint64 kMaxAlbumDataBytes = qint64(256) * 1024 * 1024;

    VQIPhotoBridge(const VQIPhotoBridge&) = delete;
    VQIPhotoBridge& operator=(const VQIPhotoBridge&) = delete;

    // Reads the album data file again; a file that is missing drops what was held.
    void refreshConnection();
    // The change check, run as the file system reports a change.
    void heartbeat();
    // The settings say nothing when they change: while one of those who show the
    // library as it is (an open album selector) holds a look, the change check
    // also runs every second, so that a library folder named anew is followed.
    void beginLookingEverySecond();
    void endLookingEverySecond();

    // Whether album data is held.
    bool status();
    // Whether the album data file is being read.
    bool isReading() const { return _reading; }
    std::optional<QString> version();
    // The library folder with the tilde expanded: where the library's own
    // photos are, whatever folder the file names.
    QString archivePath();
    std::optional<QVariantMap> images();
    // In file order; empty without data.
    QVariantList albums();
    std::optional<QVariantMap> albumWithID(int albumID);
    // The album's photos in order, leaving out those that are missing from the
    // image list, are not images, or whose image is no regular file inside the
    // library folder.
    std::optional<QVariantList> imagesInAlbumID(int albumID);
    std::optional<QVariantMap> imageInfoWithID(int imageID);
    // Only paths inside the library folder are looked up.
    std::optional<QVariantMap> imageInfoAtPath(const QString& path);
    bool isInLibrary(const QString& path);
    QString captionAtPath(const QString& path);
    QString commentAtPath(const QString& path);
    int ratingAtPath(const QString& path);
    // Nothing can take a change: both answer false and change nothing.
    bool setCommentAtPath(const QString& comment, const QString& path);
    bool setCaptionAtPath(const QString& caption, const QString& path);

    // Whether the file is a regular file inside the library folder of the data
    // held, links resolved. Any thread.
    bool isReadableLibraryFile(const QString& path) const;

    // Tests hold reads back to see what shows while one is under way: while
    // held, a read waits before it begins.
    static void holdReadsForTesting(bool hold);

private:
    VQIPhotoBridge();
    // Takes the library folder the settings name now; another folder is
    // another library, read at once.
    void followLibraryFolder();
    // Points the watcher at what the change check looks at now.
    void watchLibrary();
    void libraryChanged();
    void announceRefresh();
    // Begins a read of the album data file; false, and what was held dropped,
    // when there is no file.
    bool startReading();
    // The data held; null when none.
    std::shared_ptr<const IPhotoAlbumData> data() const;
    void setData(std::shared_ptr<const IPhotoAlbumData> data);
    void readFinished(quint64 generation, std::shared_ptr<const IPhotoAlbumData> read,
                      const QString& reason);

    QString _libraryFolder;
    QString _masterDictionaryPath;
    // Replaced whole by each read; other threads take a copy under the mutex.
    std::shared_ptr<const IPhotoAlbumData> _masterDictionary;
    mutable std::mutex _dataMutex;
    QDateTime _masterDictionaryTimestamp;
    QPointer<QFileSystemWatcher> _watcher;
    // Runs the change check once the reported changes rest.
    QPointer<QTimer> _heartbeatTimer;
    QPointer<QTimer> _everySecond;
    int _lookers = 0;
    // Reads begun; only the latest one's result is taken, and an earlier one
    // still under way is told to stop.
    quint64 _readGeneration = 0;
    bool _reading = false;
    std::shared_ptr<std::atomic<bool>> _stopRead;
};

// Named access to the album and photo dictionaries of the album data.
QString iPhotoImagePath(const QVariantMap& photo);
QString iPhotoThumbnailPath(const QVariantMap& photo);
// The photo's thumbnail fitted into `bounds` (enlarged or reduced): iPhoto's
// thumbnail file when it can be read, else decoded from the image file; null
// when neither can. Only files inside the library folder are read. Reads
// files: safe on any thread.
Image iPhotoThumnailImage(const QVariantMap& photo, Size bounds);
// "Comment"; none when the photo has none, as there is no iPhoto to ask.
std::optional<QString> iPhotoComment(const QVariantMap& photo);
QString iPhotoCaption(const QVariantMap& photo);
// 0 when absent.
int iPhotoRating(const QVariantMap& photo);
// "Image" when absent.
QString iPhotoMediaType(const QVariantMap& photo);
QString iPhotoAlbumName(const QVariantMap& album);
int iPhotoAlbumID(const QVariantMap& album);
