#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QTimer;

// Posted (object: the bridge) after every re-read of the album data.
inline constexpr char kVQIPhotoBridgeRefreshed[] = "VQIPhotoBridgeRefreshed";
inline constexpr char kAlbumDataFileName[] = "AlbumData.xml";

// The one process-wide reader of an iPhoto library folder, such as one copied
// from a Mac. The folder's album data file (an XML property list of albums and
// photos) is read whole and held; it is read again whenever its modification
// date changes (looked at every second) and whenever the library folder named
// by the settings changes, each re-read announced with "VQIPhotoBridgeRefreshed".
//
// The paths in the file are those of the Mac that wrote it. Every image and
// thumbnail path inside the file's "Archive Path" is taken as relative to that
// folder and joined to the folder the library now lives in, so that a copied
// library is found where it is; paths outside it stay as written.
//
// There is no iPhoto here to send changes to: captions and comments are read
// only, and writing them answers false. Main thread only.
class VQIPhotoBridge {
public:
    static VQIPhotoBridge* sharedIPhotoBridge();
    // The library folder, tilde in place: the folder the settings name when
    // there is one, else the default "~/Pictures/iPhoto Library".
    static QString iPhotoLibraryPath();

    VQIPhotoBridge(const VQIPhotoBridge&) = delete;
    VQIPhotoBridge& operator=(const VQIPhotoBridge&) = delete;

    // Reads the album data file again; a file that is missing drops what was held.
    void refreshConnection();
    // The change check of the timer.
    void heartbeat();

    // Whether album data is held.
    bool status();
    std::optional<QString> version();
    // The library folder with the tilde expanded: where the library's own
    // photos are, whatever folder the file names.
    QString archivePath();
    std::optional<QVariantMap> images();
    // In file order; empty without data.
    QVariantList albums();
    std::optional<QVariantMap> albumWithID(int albumID);
    // The album's photos in order, leaving out those that are missing from the
    // image list, are not images or have no file.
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

private:
    VQIPhotoBridge();
    // Takes the library folder the settings name now; another folder is
    // another library, read at once.
    void followLibraryFolder();
    void announceRefresh();

    QString _libraryFolder;
    QString _masterDictionaryPath;
    std::optional<QVariantMap> _masterDictionary;
    QDateTime _masterDictionaryTimestamp;
    QPointer<QTimer> _heartbeatTimer;
    // Image path -> photo, made on the first lookup and dropped at every read.
    std::optional<QHash<QString, QVariantMap>> _cachedImagesByPath;
};

// Named access to the album and photo dictionaries of the album data.
QString iPhotoImagePath(const QVariantMap& photo);
QString iPhotoThumbnailPath(const QVariantMap& photo);
// The photo's thumbnail fitted into `bounds` (enlarged or reduced): iPhoto's
// thumbnail file when it can be read, else decoded from the image file; null
// when neither can. Reads files: safe on any thread.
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
QStringList iPhotoAlbumKeyList(const QVariantMap& album);
