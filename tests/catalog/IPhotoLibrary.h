#pragma once

// A small iPhoto library as a Mac leaves it: photos under "Masters", iPhoto's
// thumbnails under "Thumbnails" and the album data file naming them by the
// Mac's paths. It is made in one folder and then moved to another, as a
// library copied to this computer is.

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class IPhotoLibrary {
public:
    // Where the Mac kept the library; the album data file says so.
    static constexpr char kMacFolder[] = "/Users/jo/Pictures/iPhoto Library";

    struct Photo {
        QString id;
        QString master;    // below "Masters", "" for one outside the library
        QString thumbnail; // below "Thumbnails"; "" for none
        QString caption;
        const char* comment; // null: no "Comment" key
        int rating;
        const char* mediaType; // null: no "MediaType" key
        bool fileExists;
        QColor colour;
        bool thumbnailFileExists = true; // false: "ThumbPath" names a missing file
        // Set: written as "ImagePath" or "ThumbPath" as they are, in place of
        // the Mac's paths of the files made for the photo.
        QString writtenImagePath = {};
        QString writtenThumbnailPath = {};
    };
    struct Album {
        int id;
        QString name;
        QStringList keys;
    };

    // Photos 1 to 6 and the three albums "Library", "Summer" (1, 2, a movie, a
    // deleted photo, 3) and "Gone" (only the deleted photo). Photo 1 has
    // iPhoto's thumbnail, photo 2 names one that is missing, photo 6 lies outside
    // the library. Made in `root`/made, moved to `root`/disk/Old Mac Library.
    explicit IPhotoLibrary(const QString& root)
        : _madeIn(QDir(root).filePath(QStringLiteral("made/iPhoto Library"))),
          _folder(QDir(root).filePath(QStringLiteral("disk/Old Mac Library"))),
          _outside(QDir(root).filePath(QStringLiteral("card/outside.jpg"))) {
        photos = {
            {s("1"), s("2008/07/beach.jpg"), s("2008/07/beach.jpg"), s("Beach"), "Warm day", 4,
             "Image", true, Qt::red},
            {s("2"), s("2008/07/dunes.jpg"), s("2008/07/dunes.jpg"), s("Dunes"), nullptr, 2,
             nullptr, true, Qt::blue, false},
            {s("3"), s("2008/08/harbour.jpg"), QString(), s("Harbour"), "", 7, "Image", true,
             Qt::yellow},
            {s("4"), s("2008/08/clip.mov"), QString(), s("Clip"), nullptr, 0, "Movie", true,
             Qt::black},
            {s("5"), s("2008/08/gone.jpg"), QString(), s("Gone"), nullptr, 1, "Image", false,
             Qt::gray},
            {s("6"), QString(), QString(), s("Card"), "From the card", 3, "Image", true, Qt::cyan},
        };
        albums = {{1, s("Library"), {s("1"), s("2"), s("3"), s("4"), s("5"), s("6")}},
                  {7, s("Summer"), {s("1"), s("2"), s("4"), s("5"), s("3")}},
                  {9, s("Gone"), {s("5")}}};
    }

    // Writes the photos, the thumbnails and the album data, then moves the
    // library; false when a step failed.
    bool make() {
        for (const Photo& photo : photos) {
            if (!photo.fileExists)
                continue;
            const QString path =
                photo.master.isEmpty() ? _outside : QDir(_madeIn).filePath(masters(photo));
            if (!writePicture(path, photo.colour,
                              photo.mediaType && QLatin1String(photo.mediaType) != "Image"))
                return false;
            // iPhoto's thumbnail is green, so that it is told from the photo.
            if (!photo.thumbnail.isEmpty() && photo.thumbnailFileExists &&
                !writePicture(QDir(_madeIn).filePath(thumbnails(photo)), Qt::green, false))
                return false;
        }
        if (!writeAlbumDataTo(QDir(_madeIn).filePath(QStringLiteral("AlbumData.xml"))))
            return false;
        return QDir().mkpath(QFileInfo(_folder).path()) && QDir().rename(_madeIn, _folder);
    }

    QString folder() const { return _folder; }
    QString albumDataPath() const {
        return QDir(_folder).filePath(QStringLiteral("AlbumData.xml"));
    }
    // Where the photo's image is on this computer now.
    QString imagePath(const QString& id) const {
        const Photo& p = photo(id);
        return p.master.isEmpty() ? _outside : QDir(_folder).filePath(masters(p));
    }
    QString thumbnailPath(const QString& id) const {
        return QDir(_folder).filePath(thumbnails(photo(id)));
    }
    Photo& photo(const QString& id) {
        for (Photo& p : photos)
            if (p.id == id)
                return p;
        return photos.front();
    }
    const Photo& photo(const QString& id) const {
        return const_cast<IPhotoLibrary*>(this)->photo(id);
    }
    // Adds a photo with a picture of its own to the library's folder (after make).
    bool addPhoto(const QString& id, const QString& caption, QColor colour) {
        Photo p{id,        QStringLiteral("2009/01/%1.jpg").arg(id),
                QString(), caption,
                nullptr,   0,
                nullptr,   true,
                colour};
        photos.push_back(p);
        return writePicture(QDir(_folder).filePath(masters(p)), colour, false);
    }

    // The album data as iPhoto writes it, with the Mac's paths.
    QByteArray albumData() const {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>Application Version</key>\n\t<string>7.1.5 (7.1.5)</string>\n"
                         "\t<key>Archive Path</key>\n\t<string>" +
                         escaped(QString::fromLatin1(kMacFolder)) +
                         "</string>\n"
                         "\t<key>List of Albums</key>\n\t<array>\n";
        for (const Album& album : albums) {
            xml += "\t\t<dict>\n\t\t\t<key>AlbumId</key>\n\t\t\t<integer>" +
                   QByteArray::number(album.id) +
                   "</integer>\n\t\t\t<key>AlbumName</key>\n\t\t\t<string>" + escaped(album.name) +
                   "</string>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>\n";
            for (const QString& key : album.keys)
                xml += "\t\t\t\t<string>" + escaped(key) + "</string>\n";
            xml += "\t\t\t</array>\n\t\t</dict>\n";
        }
        xml += "\t</array>\n\t<key>Master Image List</key>\n\t<dict>\n";
        for (const Photo& p : photos) {
            QString image =
                p.master.isEmpty() ? _outside : QString::fromLatin1(kMacFolder) + '/' + masters(p);
            if (!p.writtenImagePath.isNull())
                image = p.writtenImagePath;
            xml += "\t\t<key>" + escaped(p.id) + "</key>\n\t\t<dict>\n";
            xml += "\t\t\t<key>Caption</key>\n\t\t\t<string>" + escaped(p.caption) + "</string>\n";
            if (p.comment)
                xml += "\t\t\t<key>Comment</key>\n\t\t\t<string>" + escaped(s(p.comment)) +
                       "</string>\n";
            xml += "\t\t\t<key>ImagePath</key>\n\t\t\t<string>" + escaped(image) + "</string>\n";
            if (p.mediaType)
                xml += "\t\t\t<key>MediaType</key>\n\t\t\t<string>" + QByteArray(p.mediaType) +
                       "</string>\n";
            xml += "\t\t\t<key>Rating</key>\n\t\t\t<integer>" + QByteArray::number(p.rating) +
                   "</integer>\n";
            if (!p.writtenThumbnailPath.isNull())
                xml += "\t\t\t<key>ThumbPath</key>\n\t\t\t<string>" +
                       escaped(p.writtenThumbnailPath) + "</string>\n";
            else if (!p.thumbnail.isEmpty())
                xml += "\t\t\t<key>ThumbPath</key>\n\t\t\t<string>" +
                       escaped(QString::fromLatin1(kMacFolder) + '/' + thumbnails(p)) +
                       "</string>\n";
            xml += "\t\t</dict>\n";
        }
        xml += "\t</dict>\n</dict>\n</plist>\n";
        return xml;
    }

    // Rewrites the album data where the library is now, with a modification
    // time `seconds` later than the one it had, so that the change is seen
    // however fast it follows.
    bool rewriteAlbumData(int seconds = 10) const { return rewriteAlbumData(albumData(), seconds); }
    bool rewriteAlbumData(const QByteArray& bytes, int seconds = 10) const {
        const QDateTime before = QFileInfo(albumDataPath()).lastModified();
        QFile file(albumDataPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return false;
        file.close();
        return touch(before.addSecs(seconds));
    }
    bool touch(const QDateTime& when) const {
        QFile file(albumDataPath());
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(when, QFileDevice::FileModificationTime);
    }

    std::vector<Photo> photos;
    std::vector<Album> albums;

private:
    static QString s(const char* text) { return QString::fromUtf8(text); }
    static QString masters(const Photo& p) { return QStringLiteral("Masters/") + p.master; }
    static QString thumbnails(const Photo& p) {
        return QStringLiteral("Thumbnails/") + p.thumbnail;
    }
    static QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }
    bool writeAlbumDataTo(const QString& path) const {
        QFile file(path);
        const QByteArray bytes = albumData();
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // A small JPEG of one colour; a movie is any bytes.
    static bool writePicture(const QString& path, QColor colour, bool movie) {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        if (movie) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("moov") == 4;
        }
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(colour);
        return picture.save(path, "JPEG", 95);
    }

    QString _madeIn;
    QString _folder;
    QString _outside;
};
