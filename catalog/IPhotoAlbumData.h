#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

// Keys of the album data file's albums and photos.
inline constexpr char kIPhotoAlbumNameKey[] = "AlbumName";
inline constexpr char kIPhotoAlbumIdKey[] = "AlbumId";
inline constexpr char kIPhotoImagePathKey[] = "ImagePath";
inline constexpr char kIPhotoThumbPathKey[] = "ThumbPath";
inline constexpr char kIPhotoCaptionKey[] = "Caption";
inline constexpr char kIPhotoCommentKey[] = "Comment";
inline constexpr char kIPhotoRatingKey[] = "Rating";
inline constexpr char kIPhotoMediaTypeKey[] = "MediaType";
// The media type of photos; a photo that names none is one.
inline constexpr char kIPhotoImageMediaType[] = "Image";

// What the iPhoto bridge keeps of a library's album data file: its albums,
// and of each photo what the album selector and the template codes use. The
// file is read as a stream and everything else in it is passed over, so a
// read takes memory in proportion to what is kept, never the whole file held
// as a tree (ten times its size). Read on any thread; never changed after.
//
// Photo paths inside the file's "Archive Path" are moved to the folder the
// library is in now. A photo's image is read only when it is a regular file
// inside that folder once links are resolved; a photo whose image is anything
// else (a path leading out, a link pointing out, a device) is left out of
// every album, and a thumbnail of that kind is not used, each with one log
// line as the file is read.
class IPhotoAlbumData {
public:
    struct Photo {
        QString identifier;
        QString imagePath;
        QString thumbnailPath; // empty: none, or none that may be read
        QString caption;
        std::optional<QString> comment;
        int rating = 0;
        QString mediaType; // null when the file names none
        bool leftOut = false;
    };
    struct Album {
        QString name;
        int identifier = 0;
        // Indices into photos() of the "KeyList" in order; identifiers not in
        // the image list are dropped.
        QList<int> photos;
    };

    // Null, with the reason in *error, when the file cannot be read or holds
    // no dictionary; a file larger than `maxBytes` is refused unread. A read
    // ends early, with nothing, once `stop` is set.
    static std::shared_ptr<const IPhotoAlbumData>
    read(const QString& path, const QString& libraryFolder, qint64 maxBytes,
         const std::atomic<bool>* stop, QString* error);

    const QString& version() const { return _version; }
    const QList<Album>& albums() const { return _albums; }
    const QList<Photo>& photos() const { return _photos; }
    const Photo* photoWithIdentifier(const QString& identifier) const;
    // The first photo whose image is at the path.
    const Photo* photoAtPath(const QString& path) const;
    // The library folder the paths were moved to, and the same with links resolved.
    const QString& libraryFolder() const { return _folder; }
    const QString& canonicalFolder() const { return _canonicalFolder; }

    // Whether `path` is `folder` or lies below it, as text: no file is asked.
    static bool isWithin(const QString& path, const QString& folder);
    // Where a file lies, links resolved, as seen from the (resolved) library
    // folder: only a regular file inside it may be read.
    enum class Place { Inside, Missing, Outside, NotAFile };
    static Place placeOf(const QString& path, const QString& canonicalFolder);
    // The same for many files: each folder is resolved once.
    class Places {
    public:
        explicit Places(QString canonicalFolder) : _folder(std::move(canonicalFolder)) {}
        Place placeOf(const QString& path);

    private:
        QString _folder;
        QHash<QString, QString> _folders;
    };

private:
    class Reader;

    QString _version;
    QList<Album> _albums;
    QList<Photo> _photos;
    QHash<QString, int> _photoByIdentifier;
    QHash<QString, int> _photoByPath;
    QString _folder;
    QString _canonicalFolder;
};
