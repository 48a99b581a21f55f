/*
 * Reads an album data property list as a stream into an IPhotoAlbumData and checks where its
 * photos lie. Reader walks the top dictionary and keeps the version, the archive path, the albums
 * and the master image list. Each photo identifier gets a slot the first time it is mentioned,
 * either in an album's KeyList or in the image list; finish then keeps only the slots the image
 * list defined and renumbers the albums' indices. read() then moves paths from the archive folder
 * to the library folder and checks each image and thumbnail with Places. It flags left-out photos,
 * clears unusable thumbnails and builds the path index.
 */
#include "catalog/IPhotoAlbumData.h"

#include "platform/foundation/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <sys/stat.h>

namespace {

// Keys of the album data file that are kept; everything else is passed over.
constexpr char kApplicationVersionKey[] = "Application Version";
constexpr char kArchivePathKey[] = "Archive Path";
constexpr char kMasterImageListKey[] = "Master Image List";
constexpr char kListOfAlbumsKey[] = "List of Albums";
constexpr char kKeyListKey[] = "KeyList";

// The path moved from the folder the file was written in to the one the
// library is in now; a path outside the written folder stays as written.
QString relocated(const QString& written, const QString& archive, const QString& folder) {
    // An empty path, or no usable archive (read passes null for a relative or missing Archive
    // Path), leaves the path as written.
    if (written.isEmpty() || archive.isEmpty())
        return written;
    // A ".." must not lead a path out of the archive before it is moved.
    const QString clean = QDir::cleanPath(written);
    // Example: archive "/old/Lib", written "/old/Lib/Originals/x.jpg", folder "/new/Lib" gives
    // "/new/Lib/Originals/x.jpg". A path that does not move comes back as written, not cleaned.
    return IPhotoAlbumData::isWithin(clean, archive) ? folder + clean.mid(archive.size()) : written;
}

// Only the two places that drop an image or thumbnail get text; read calls this for no others.
QString placeText(IPhotoAlbumData::Place place) {
    switch (place) {
    case IPhotoAlbumData::Place::Outside:
        return QStringLiteral("lies outside the library folder");
    case IPhotoAlbumData::Place::NotAFile:
        return QStringLiteral("is not a regular file");
    default:
        return QString();
    }
}

} // namespace

// ---- reading ---------------------------------------------------------------

class IPhotoAlbumData::Reader {
public:
    Reader(QIODevice& device, IPhotoAlbumData& data, const std::atomic<bool>* stop)
        : _xml(&device), _data(data), _stop(stop) {}

    // False with the reason when the file is no property list of a dictionary.
    bool read(QString& archive, QString& error) {
        if (!_xml.readNextStartElement() || _xml.name() != QLatin1String("plist"))
            return fail(error, QStringLiteral("not a property list"));
        if (!_xml.readNextStartElement())
            return fail(error, QStringLiteral("an empty property list"));
        if (_xml.name() != QLatin1String("dict"))
            return fail(error, QStringLiteral("not a dictionary"));
        // nextKey leaves the stream on the key's value, so each branch must consume that element
        // exactly once (read it, descend into it or skip it), or later keys are misread.
        while (nextKey()) {
            const QString key = _key;
            if (key == QLatin1String(kApplicationVersionKey))
                _data._version = text();
            else if (key == QLatin1String(kArchivePathKey))
                archive = text();
            else if (key == QLatin1String(kListOfAlbumsKey) && isElement("array"))
                readAlbums();
            else if (key == QLatin1String(kMasterImageListKey) && isElement("dict"))
                readImages();
            else
                _xml.skipCurrentElement();
        }
        // This includes a stop raised by nextKey, so a stopped read fails with "the read was
        // stopped".
        if (_xml.hasError())
            return fail(
                error,
                QStringLiteral("line %1: %2").arg(_xml.lineNumber()).arg(_xml.errorString()));
        // Runs only after a full read; on failure read() drops the data unfinished.
        finish();
        return true;
    }

private:
    bool fail(QString& error, const QString& reason) {
        // Every call here passes a non-empty reason, so the reader's own message is used only
        // through the "line" text.
        error = _xml.hasError() && reason.isEmpty() ? _xml.errorString() : reason;
        return false;
    }

    bool isElement(const char* name) const { return _xml.name() == QLatin1String(name); }

    // Moves to the next key of the dictionary being read and onto its value.
    bool nextKey() {
        // Now and then, whether the read is still wanted.
        if (_stop && (++_keysRead & 0xFFF) == 0 && _stop->load()) {
            _xml.raiseError(QStringLiteral("the read was stopped"));
            return false;
        }
        while (_xml.readNextStartElement()) {
            if (!isElement("key")) {
                _xml.skipCurrentElement();
                continue;
            }
            _key = _xml.readElementText();
            // False when a key has no value element, which ends the dictionary's loop as if it had
            // ended.
            return _xml.readNextStartElement();
        }
        return false;
    }

    // The text of a plain value; null for a dictionary or an array.
    QString text() {
        // Booleans, dictionaries and arrays give null, and toInt of null gives 0.
        if (isElement("string") || isElement("integer") || isElement("real") || isElement("date"))
            return _xml.readElementText(QXmlStreamReader::SkipChildElements);
        _xml.skipCurrentElement();
        return QString();
    }

    // The first mention fixes an identifier's slot and appends an undefined placeholder, which
    // readImages may fill later.
    int slot(const QString& identifier) {
        auto found = _slots.constFind(identifier);
        if (found == _slots.cend()) {
            found = _slots.insert(identifier, int(_photos.size()));
            _photos.append(Photo{identifier, {}, {}, {}, {}, 0, {}, false});
            _defined.append(false);
        }
        return *found;
    }

    void readAlbums() {
        while (_xml.readNextStartElement()) {
            if (!isElement("dict")) {
                _xml.skipCurrentElement();
                continue;
            }
            Album album;
            while (nextKey()) {
                if (_key == QLatin1String(kIPhotoAlbumNameKey)) {
                    album.name = text();
                } else if (_key == QLatin1String(kIPhotoAlbumIdKey)) {
                    // An AlbumId that is not an integer becomes 0.
                    album.identifier = text().toInt();
                } else if (_key == QLatin1String(kKeyListKey) && isElement("array")) {
                    while (_xml.readNextStartElement()) {
                        // Entries that are not plain values are passed over. A repeated identifier
                        // maps to the same slot and stays repeated in the list.
                        const QString identifier = text();
                        if (!identifier.isNull())
                            album.photos.append(slot(identifier));
                    }
                } else {
                    _xml.skipCurrentElement();
                }
            }
            // An album is kept even without a name or a KeyList.
            _data._albums.append(std::move(album));
        }
    }

    void readImages() {
        while (nextKey()) {
            if (!isElement("dict")) {
                _xml.skipCurrentElement();
                continue;
            }
            // The entry's key is the photo's identifier. A second entry with the same key replaces
            // the first in its slot.
            const int at = slot(_key);
            // Fields the entry lacks keep these defaults: rating 0, a null media type, and an
            // unset comment, which is set as soon as its key appears.
            Photo photo{_key, {}, {}, {}, {}, 0, {}, false};
            while (nextKey()) {
                if (_key == QLatin1String(kIPhotoImagePathKey))
                    photo.imagePath = text();
                else if (_key == QLatin1String(kIPhotoThumbPathKey))
                    photo.thumbnailPath = text();
                else if (_key == QLatin1String(kIPhotoCaptionKey))
                    photo.caption = text();
                else if (_key == QLatin1String(kIPhotoCommentKey))
                    photo.comment = text();
                else if (_key == QLatin1String(kIPhotoRatingKey))
                    photo.rating = text().toInt();
                else if (_key == QLatin1String(kIPhotoMediaTypeKey))
                    photo.mediaType = text();
                else
                    _xml.skipCurrentElement();
            }
            _photos[at] = std::move(photo);
            _defined[at] = true;
        }
    }

    // Keeps the photos the image list defines, in file order of first mention.
    void finish() {
        // kept maps each slot to its final index, or -1 for slots only albums named. Example:
        // slots [A album-only, B, C] give kept [-1, 0, 1], so a KeyList [0, 2, 1] becomes [1, 0].
        QList<int> kept(_photos.size(), -1);
        for (qsizetype i = 0; i < _photos.size(); ++i) {
            if (!_defined[i])
                continue;
            kept[i] = int(_data._photos.size());
            _data._photoByIdentifier.insert(_photos[i].identifier, kept[i]);
            _data._photos.append(std::move(_photos[i]));
        }
        for (Album& album : _data._albums) {
            QList<int> photos;
            for (int at : std::as_const(album.photos))
                if (kept[at] >= 0)
                    photos.append(kept[at]);
            album.photos = std::move(photos);
        }
    }

    QXmlStreamReader _xml;
    IPhotoAlbumData& _data;
    const std::atomic<bool>* _stop;
    quint32 _keysRead = 0;
    QString _key;
    QHash<QString, int> _slots;
    QList<Photo> _photos;
    QList<bool> _defined;
};

std::shared_ptr<const IPhotoAlbumData>
IPhotoAlbumData::read(const QString& path, const QString& libraryFolder, qint64 maxBytes,
                      const std::atomic<bool>* stop, QString* error) {
    // Every failure message is prefixed with the file's path.
    const auto failed = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return nullptr;
    };
    QFile file;
    QString reason;
    if (!FileAccess::openRegularFileForReading(file, path, &reason))
        return failed(reason);
    // The size is checked before any parsing.
    if (file.size() > maxBytes)
        return failed(QStringLiteral("it is larger than %1, the most such a file may hold")
                          .arg(QLocale::c().formattedDataSize(maxBytes)));
    auto data = std::make_shared<IPhotoAlbumData>();
    QString archive;
    if (!Reader(file, *data, stop).read(archive, reason))
        return failed(reason);

    const QString folder = QDir::cleanPath(libraryFolder);
    data->_folder = folder;
    // A relative or empty archive becomes null, which leaves every path as written.
    archive = archive.startsWith(QLatin1Char('/')) ? QDir::cleanPath(archive) : QString();
    // This is empty when the folder cannot be resolved; then no image can be Inside, and each
    // existing one is reported Outside.
    data->_canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // One Places for the whole loop, so each image folder is resolved once.
    Places places(data->_canonicalFolder);
    for (Photo& photo : data->_photos) {
        photo.imagePath = relocated(photo.imagePath, archive, folder);
        photo.thumbnailPath = relocated(photo.thumbnailPath, archive, folder);
        QStringList problems;
        // A Missing image is neither flagged nor reported, and an empty path is not checked.
        if (!photo.imagePath.isEmpty()) {
            const Place place = places.placeOf(photo.imagePath);
            if (place == Place::Outside || place == Place::NotAFile) {
                // The photo stays in photos() and in its albums' index lists; only this flag marks
                // it.
                photo.leftOut = true;
                problems << QStringLiteral("its image %1 %2, so it is left out of its albums")
                                .arg(photo.imagePath, placeText(place));
            }
        }
        if (!photo.thumbnailPath.isEmpty()) {
            const Place place = places.placeOf(photo.thumbnailPath);
            if (place == Place::Outside || place == Place::NotAFile) {
                problems << QStringLiteral("its thumbnail %1 %2 and is not read")
                                .arg(photo.thumbnailPath, placeText(place));
                // An empty thumbnail path now means there is none that may be read.
                photo.thumbnailPath.clear();
            }
        }
        // Both problems of one photo go into a single warning line.
        if (!problems.isEmpty())
            qWarning("iPhoto library %s: photo %s: %s", qPrintable(folder),
                     qPrintable(photo.identifier), qPrintable(problems.join(QStringLiteral("; "))));
    }
    // Built after relocation, so the keys are moved paths. The first photo with a path wins,
    // left-out ones included.
    for (qsizetype i = 0; i < data->_photos.size(); ++i) {
        const QString& image = data->_photos[i].imagePath;
        if (!image.isEmpty() && !data->_photoByPath.contains(image))
            data->_photoByPath.insert(image, int(i));
    }
    return data;
}

bool IPhotoAlbumData::isWithin(const QString& path, const QString& folder) {
    // A text test only. Example: folder "/a/lib" holds "/a/lib" and "/a/lib/x", but not
    // "/a/library", whose character after the prefix is 'r'. A folder ending in '/' holds every
    // path it prefixes.
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    return path.size() == folder.size() || folder.endsWith(QLatin1Char('/')) ||
           path.at(folder.size()) == QLatin1Char('/');
}

IPhotoAlbumData::Place IPhotoAlbumData::Places::placeOf(const QString& path) {
    // Only the directory is resolved here; lstat then sees a link in the last component as a link
    // rather than following it.
    const QString clean = QDir::cleanPath(path);
    const QFileInfo file(clean);
    const QString folder = file.path();
    auto known = _folders.constFind(folder);
    if (known == _folders.cend())
        known = _folders.insert(folder, QFileInfo(folder).canonicalFilePath());
    if (known->isEmpty())
        return Place::Missing;
    // An empty library folder makes every resolved path Outside.
    if (!isWithin(*known, _folder))
        return Place::Outside;
    const QString resolvedFolderPath = *known + QLatin1Char('/') + file.fileName();
    struct stat info {};
    if (::lstat(QFile::encodeName(resolvedFolderPath).constData(), &info) != 0)
        return Place::Missing;
    // A link is resolved in full by the static placeOf, which checks its target against the
    // folder.
    if (S_ISLNK(info.st_mode))
        return IPhotoAlbumData::placeOf(resolvedFolderPath, _folder);
    return S_ISREG(info.st_mode) ? Place::Inside : Place::NotAFile;
}

const IPhotoAlbumData::Photo*
IPhotoAlbumData::photoWithIdentifier(const QString& identifier) const {
    const auto found = _photoByIdentifier.constFind(identifier);
    // The answer points into _photos; it is null for an unknown identifier.
    return found == _photoByIdentifier.cend() ? nullptr : &_photos[*found];
}

const IPhotoAlbumData::Photo* IPhotoAlbumData::photoAtPath(const QString& path) const {
    const auto found = _photoByPath.constFind(path);
    return found == _photoByPath.cend() ? nullptr : &_photos[*found];
}

IPhotoAlbumData::Place IPhotoAlbumData::placeOf(const QString& path,
                                                const QString& canonicalFolder) {
    // This follows every link; it is empty when the file or a link's target does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return Place::Missing;
    if (canonicalFolder.isEmpty() || !isWithin(canonical, canonicalFolder))
        return Place::Outside;
    struct stat info {};
    // stat follows links, so a directory or device at the end reads as NotAFile.
    if (::stat(QFile::encodeName(canonical).constData(), &info) != 0)
        return Place::Missing;
    return S_ISREG(info.st_mode) ? Place::Inside : Place::NotAFile;
}
