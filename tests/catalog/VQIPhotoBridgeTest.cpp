// The iPhoto bridge over a library copied from a Mac: what it reads, where it
// finds the photos now, how it follows the file and the settings, and what a
// damaged or huge file gives.
#include "catalog/VQIPhotoBridge.h"
#include "IPhotoLibrary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/TestHome.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Counts the bridge's re-read notices while alive.
class RefreshCounter {
public:
    RefreshCounter() {
        NotificationCenter::defaultCenter().addObserver(
            this, str(kVQIPhotoBridgeRefreshed), nullptr, [this](const Notification& n) {
                ++count;
                EXPECT_EQ(n.object(),
                          static_cast<const void*>(VQIPhotoBridge::sharedIPhotoBridge()));
            });
    }
    ~RefreshCounter() { NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

QStringList captionsOf(const QVariantList& photos) {
    QStringList captions;
    for (const QVariant& photo : photos)
        captions.append(iPhotoCaption(photo.toMap()));
    return captions;
}

class VQIPhotoBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(library.make());
        host.setPreferencesStringFor(library.folder(), PrefIPhotoRootDirectory);
        settle();
    }
    VQIPhotoBridge& bridge() { return *VQIPhotoBridge::sharedIPhotoBridge(); }
    void TearDown() override { VQIPhotoBridge::holdReadsForTesting(false); }
    // The bridge takes the library the settings name now and reads it on a
    // thread of its own; the notices of that are posted.
    void settle() { ASSERT_TRUE(readDone()); }
    // Once the library the settings name has been read (or found missing),
    // true.
    bool readDone() {
        const bool done = waitFor([&] {
            bridge().status();
            return !bridge().isReading();
        });
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return done;
    }
    // Turns the event loop until the bridge has had its next look at the file
    // and its notice is posted.
    static bool waitForRefresh(RefreshCounter& counter, int seen) {
        return waitFor([&] { return counter.count > seen; });
    }
    // The bridge's next look at the file, as a reported change brings it, and
    // the notice it may post: what did not change then is not read again.
    void lookAgain() {
        bridge().heartbeat();
        drainEvents();
    }

    TestHome home;
    TestHost host;
    QTemporaryDir dir;
    IPhotoLibrary library{dir.path()};
};

} // namespace

TEST_F(VQIPhotoBridgeTest, ReadsTheMovedLibraryWhereItIsNow) {
    EXPECT_TRUE(bridge().status());
    EXPECT_EQ(bridge().version(), str("7.1.5 (7.1.5)"));
    EXPECT_EQ(bridge().archivePath(), library.folder());
    ASSERT_TRUE(bridge().images());
    EXPECT_EQ(bridge().images()->size(), 6);

    QStringList names;
    for (const QVariant& album : bridge().albums())
        names.append(iPhotoAlbumName(album.toMap()));
    EXPECT_EQ(names, QStringList({str("Library"), str("Summer"), str("Gone")}));
    ASSERT_TRUE(bridge().albumWithID(7));
    EXPECT_EQ(iPhotoAlbumName(*bridge().albumWithID(7)), str("Summer"));
    EXPECT_FALSE(bridge().albumWithID(8));

    // The movie and the deleted photo are left out; the order is the album's,
    // whose key list names 1, 2, 4, 5 and 3.
    const std::optional<QVariantList> summer = bridge().imagesInAlbumID(7);
    ASSERT_TRUE(summer);
    EXPECT_EQ(captionsOf(*summer), QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
    // The photo kept outside the library is listed but never read.
    EXPECT_EQ(captionsOf(bridge().imagesInAlbumID(1).value_or(QVariantList())),
              QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
    EXPECT_EQ(bridge().imagesInAlbumID(9), QVariantList());
    EXPECT_FALSE(bridge().imagesInAlbumID(8));

    // The Mac's paths inside the library are joined to the folder it is in now;
    // a photo kept outside the library keeps its path.
    const QVariantMap beach = summer->at(0).toMap();
    EXPECT_EQ(iPhotoImagePath(beach), library.imagePath(str("1")));
    EXPECT_EQ(iPhotoThumbnailPath(beach), library.thumbnailPath(str("1")));
    EXPECT_TRUE(QFileInfo::exists(iPhotoImagePath(beach)));
    ASSERT_TRUE(bridge().imageInfoWithID(6));
    EXPECT_EQ(iPhotoImagePath(*bridge().imageInfoWithID(6)), library.imagePath(str("6")));
    EXPECT_FALSE(bridge().imageInfoWithID(60));
    EXPECT_EQ(iPhotoMediaType(*bridge().imageInfoWithID(2)), str("Image")) << "absent is Image";
    EXPECT_EQ(iPhotoMediaType(*bridge().imageInfoWithID(4)), str("Movie"));
    EXPECT_FALSE(iPhotoComment(*bridge().imageInfoWithID(2))) << "no iPhoto to ask";
    EXPECT_EQ(iPhotoComment(*bridge().imageInfoWithID(1)), str("Warm day"));
}

TEST_F(VQIPhotoBridgeTest, AnswersCaptionCommentAndRatingByPathInsideTheLibraryOnly) {
    struct Case {
        const char* what;
        QString path;
        bool inLibrary;
        QString caption, comment;
        int rating;
    };
    const Case cases[] = {
        {"photo with all", library.imagePath(str("1")), true, str("Beach"), str("Warm day"), 4},
        {"no comment key", library.imagePath(str("2")), true, str("Dunes"), str(""), 2},
        {"rating beyond five", library.imagePath(str("3")), true, str("Harbour"), str(""), 7},
        {"deleted file", library.imagePath(str("5")), true, str("Gone"), str(""), 1},
        // Listed, but outside the library folder: never looked up.
        {"outside the library", library.imagePath(str("6")), false, str(""), str(""), 0},
        {"inside but not listed", QDir(library.folder()).filePath(str("Masters/x.jpg")), false,
         str(""), str(""), 0},
        {"the Mac's own path", str(IPhotoLibrary::kMacFolder) + str("/Masters/2008/07/beach.jpg"),
         false, str(""), str(""), 0},
        {"a folder named like it", library.folder() + str("2/Masters/2008/07/beach.jpg"), false,
         str(""), str(""), 0},
        {"no path", QString(), false, str(""), str(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bridge().isInLibrary(c.path), c.inLibrary);
        EXPECT_EQ(bridge().imageInfoAtPath(c.path).has_value(), c.inLibrary);
        EXPECT_EQ(bridge().captionAtPath(c.path), c.caption);
        EXPECT_FALSE(bridge().captionAtPath(c.path).isNull());
        EXPECT_EQ(bridge().commentAtPath(c.path), c.comment);
        EXPECT_FALSE(bridge().commentAtPath(c.path).isNull());
        EXPECT_EQ(bridge().ratingAtPath(c.path), c.rating);
        // Nothing here takes a change.
        EXPECT_FALSE(bridge().setCaptionAtPath(str("New"), c.path));
        EXPECT_FALSE(bridge().setCommentAtPath(str("a \"quoted\" comment"), c.path));
        EXPECT_EQ(bridge().captionAtPath(c.path), c.caption);
        EXPECT_EQ(bridge().commentAtPath(c.path), c.comment);
    }
}

TEST_F(VQIPhotoBridgeTest, TheLibraryFolderIsTheSettingsWhenItExistsElseTheDefault) {
    // The default place, tilde kept.
    host.setPreferencesStringFor(str(""), PrefIPhotoRootDirectory);
    EXPECT_EQ(VQIPhotoBridge::iPhotoLibraryPath(), str("~/Pictures/iPhoto Library"));
    EXPECT_EQ(bridge().archivePath(), QDir::home().filePath(str("Pictures/iPhoto Library")));
    EXPECT_FALSE(bridge().status()) << "nothing there";
    // A setting naming no folder is passed over.
    host.setPreferencesStringFor(dir.filePath(str("nowhere")), PrefIPhotoRootDirectory);
    EXPECT_EQ(VQIPhotoBridge::iPhotoLibraryPath(), str("~/Pictures/iPhoto Library"));
    // A library in the default place is found there.
    ASSERT_TRUE(QDir().mkpath(QDir::home().filePath(str("Pictures"))));
    ASSERT_TRUE(
        QDir().rename(library.folder(), QDir::home().filePath(str("Pictures/iPhoto Library"))));
    EXPECT_EVENTUALLY(bridge().status()) << "at the next look";
    EXPECT_EQ(bridge().captionAtPath(
                  QDir::home().filePath(str("Pictures/iPhoto Library/Masters/2008/07/beach.jpg"))),
              str("Beach"));
    // The setting may keep its tilde.
    ASSERT_TRUE(QDir().rename(QDir::home().filePath(str("Pictures/iPhoto Library")),
                              QDir::home().filePath(str("Old Library"))));
    host.setPreferencesStringFor(str("~/Old Library"), PrefIPhotoRootDirectory);
    EXPECT_EQ(VQIPhotoBridge::iPhotoLibraryPath(), str("~/Old Library"));
    ASSERT_TRUE(readDone());
    EXPECT_TRUE(bridge().status());
    EXPECT_EQ(bridge().archivePath(), QDir::home().filePath(str("Old Library")));
}

TEST_F(VQIPhotoBridgeTest, ANewLibraryFolderIsReadAtOnceAndAnnounced) {
    ASSERT_TRUE(bridge().status());
    RefreshCounter refreshed;
    host.setPreferencesStringFor(str(""), PrefIPhotoRootDirectory);
    EXPECT_FALSE(bridge().status());
    EXPECT_TRUE(bridge().albums().isEmpty());
    EXPECT_EVENTUALLY(refreshed.count == 1);
    host.setPreferencesStringFor(library.folder(), PrefIPhotoRootDirectory);
    ASSERT_TRUE(readDone());
    EXPECT_TRUE(bridge().status());
    EXPECT_EVENTUALLY(refreshed.count == 2);
}

TEST_F(VQIPhotoBridgeTest, AChangedFileIsReadAgainAndAnnounced) {
    ASSERT_TRUE(bridge().status());
    RefreshCounter refreshed;
    library.albums[1].name = str("Summer 2008");
    library.photo(str("1")).caption = str("Beach at noon");
    ASSERT_TRUE(library.rewriteAlbumData());
    ASSERT_TRUE(waitForRefresh(refreshed, 0));
    EXPECT_EQ(iPhotoAlbumName(*bridge().albumWithID(7)), str("Summer 2008"));
    EXPECT_EQ(bridge().captionAtPath(library.imagePath(str("1"))), str("Beach at noon"));

    // Touched only: read again all the same.
    const QDateTime later = QFileInfo(library.albumDataPath()).lastModified().addSecs(5);
    ASSERT_TRUE(library.touch(later));
    ASSERT_TRUE(waitForRefresh(refreshed, 1));
    EXPECT_TRUE(bridge().status());

    // A file removed leaves what was read; one put back is read again.
    ASSERT_TRUE(QFile::rename(library.albumDataPath(), library.albumDataPath() + str(".aside")));
    lookAgain();
    EXPECT_EQ(refreshed.count, 2);
    EXPECT_TRUE(bridge().status());
    EXPECT_EQ(bridge().captionAtPath(library.imagePath(str("1"))), str("Beach at noon"));
    ASSERT_TRUE(QFile::rename(library.albumDataPath() + str(".aside"), library.albumDataPath()));
    ASSERT_TRUE(library.touch(later.addSecs(5)));
    ASSERT_TRUE(waitForRefresh(refreshed, 2));
    EXPECT_TRUE(bridge().status());

    // Replaced whole, as a save that writes beside the file and renames it over.
    library.albums[1].name = str("Summer 2009");
    const QString beside = library.albumDataPath() + str(".new");
    {
        QFile file(beside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(library.albumData()), library.albumData().size());
        ASSERT_TRUE(file.setFileTime(later.addSecs(10), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(),
                       QFile::encodeName(library.albumDataPath()).constData()),
              0);
    ASSERT_TRUE(waitForRefresh(refreshed, 3));
    EXPECT_EQ(iPhotoAlbumName(*bridge().albumWithID(7)), str("Summer 2009"));
}

TEST_F(VQIPhotoBridgeTest, ADamagedOrHugeFileGivesNoLibraryQuicklyWithOneLogLine) {
    const QByteArray good = library.albumData();
    struct Case {
        const char* what;
        std::function<bool()> damage;
        const char* reason; // in the log line; null: any
    };
    const QString path = library.albumDataPath();
    const Case cases[] = {
        {"truncated", [&] { return library.rewriteAlbumData(good.left(good.size() / 2)); },
         nullptr},
        {"not a dictionary",
         [&] { return library.rewriteAlbumData("<plist version=\"1.0\"><array/></plist>"); },
         "not a dictionary"},
        {"not XML", [&] { return library.rewriteAlbumData(QByteArray(4096, '\xff')); }, nullptr},
        {"300 MB",
         [&] {
             // Sparse: nothing of it is on the disk.
             QFile file(path);
             return file.open(QIODevice::ReadWrite) && file.resize(qint64(300) << 20) &&
                    library.touch(QFileInfo(path).lastModified().addSecs(10));
         },
         "larger than"},
        {"a FIFO",
         [&] {
             return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good file first, read as the library.
        QFile::remove(path);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(good);
        }
        // Long ago, so that whatever replaces it has another date.
        ASSERT_TRUE(library.touch(QDateTime(QDate(2001, 1, 1), QTime(12, 0), Qt::UTC)));
        host.setPreferencesStringFor(str(""), PrefIPhotoRootDirectory);
        ASSERT_FALSE(bridge().status());
        host.setPreferencesStringFor(library.folder(), PrefIPhotoRootDirectory);
        settle();
        ASSERT_TRUE(bridge().status());

        RefreshCounter refreshed;
        ASSERT_TRUE(c.damage());
        LogCapture log;
        ASSERT_TRUE(waitForRefresh(refreshed, 0));
        EXPECT_FALSE(bridge().status());
        EXPECT_TRUE(bridge().albums().isEmpty());
        EXPECT_FALSE(bridge().isInLibrary(library.imagePath(str("1"))));
        EXPECT_EQ(bridge().captionAtPath(library.imagePath(str("1"))), str(""));
        int lines = 0;
        for (const QString& line : log.lines())
            lines += line.contains(str("iPhoto library not read")) && line.contains(path) &&
                     (!c.reason || line.contains(str(c.reason)));
        EXPECT_EQ(lines, 1) << log.lines().join(u'\n').toStdString();
        // The file stays unread until it changes again.
        if (&c == &cases[0]) {
            lookAgain();
            EXPECT_EQ(refreshed.count, 1);
        }
    }
}

// A library whose album data names files outside its folder, in every way a
// damaged or hostile file can: only regular files inside the folder, links
// resolved, are read; the rest are left out with one log line each.
TEST_F(VQIPhotoBridgeTest, OnlyRegularFilesInsideTheLibraryAreReadTheRestLeftOutWithOneLine) {
    const QString folder = library.folder();
    const QString outside = dir.filePath(str("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // Magenta: a picture no photo of the library shows.
    QImage magenta(32, 24, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    const QString secret = outside + str("/secret.jpg");
    ASSERT_TRUE(magenta.save(secret, "JPEG", 95));
    ASSERT_TRUE(QDir().mkpath(folder + str("/Masters/Odd")));
    ASSERT_TRUE(QFile::link(secret, folder + str("/Masters/Odd/link.jpg")));
    ASSERT_TRUE(QFile::link(outside, folder + str("/Masters/Odd/folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + str("/Masters/Odd/pipe.jpg")).constData(), 0600),
              0);

    struct Case {
        const char* id;
        QString image;     // as written; null: a picture of its own inside the library
        QString thumbnail; // as written; null: none
        bool listed;
    };
    const Case cases[] = {
        {"20", folder + str("/Masters/../../../elsewhere/secret.jpg"), QString(), false},
        {"21", secret, QString(), false},
        {"22", folder + str("/Masters/Odd/link.jpg"), QString(), false},
        {"23", folder + str("/Masters/Odd/folder/secret.jpg"), QString(), false},
        {"24", str("/proc/self/mem"), QString(), false},
        {"25", folder + str("/Masters/Odd/pipe.jpg"), QString(), false},
        {"26", QString(), secret, true},
        {"27", QString(), str("/proc/self/mem"), true},
        {"28", QString(), folder + str("/Masters/Odd/link.jpg"), true},
    };
    IPhotoLibrary::Album odd{30, str("Odd"), {}};
    for (const Case& c : cases) {
        const QString id = str(c.id);
        if (c.image.isNull()) {
            ASSERT_TRUE(library.addPhoto(id, str("Photo ") + id, Qt::cyan));
        } else {
            library.photos.push_back({id, str("x.jpg"), QString(), str("Photo ") + id, nullptr, 0,
                                      nullptr, false, Qt::black});
            library.photos.back().writtenImagePath = c.image;
        }
        library.photos.back().writtenThumbnailPath = c.thumbnail;
        odd.keys.append(id);
    }
    library.albums.push_back(odd);
    RefreshCounter refreshed;
    LogCapture log;
    ASSERT_TRUE(library.rewriteAlbumData());
    ASSERT_TRUE(waitForRefresh(refreshed, 0));

    const std::optional<QVariantList> listed = bridge().imagesInAlbumID(30);
    ASSERT_TRUE(listed);
    QStringList expected;
    for (const Case& c : cases)
        if (c.listed)
            expected << str("Photo ") + str(c.id);
    EXPECT_EQ(captionsOf(*listed), expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int lines = 0;
        for (const QString& line : log.lines())
            lines += line.contains(str("photo %1:").arg(str(c.id)));
        EXPECT_EQ(lines, c.thumbnail.isNull() && c.listed ? 0 : 1)
            << log.lines().join(u'\n').toStdString();
    }
    // A thumbnail named outside the library is not read: the photo's own
    // picture (cyan) shows, never the magenta one.
    for (const QVariant& photo : *listed) {
        SCOPED_TRACE(iPhotoCaption(photo.toMap()).toStdString());
        const Image thumbnail = iPhotoThumnailImage(photo.toMap(), Size{32, 24});
        ASSERT_FALSE(thumbnail.isNull());
        const QColor shown = thumbnail.pixels().pixelColor(16, 12);
        EXPECT_LT(std::abs(shown.red() - 0), 40) << shown.name().toStdString();
        EXPECT_GT(shown.green(), 200) << shown.name().toStdString();
    }
}

// A thumbnail file whose picture claims gigabytes in a few bytes is refused
// at little cost, naming the file, and the photo's own picture stands in.
TEST_F(VQIPhotoBridgeTest, ThumbnailsClaimingGigabytesAreRefusedAndThePhotoShows) {
    const QString folder = library.folder() + str("/Data/Hostile");
    ASSERT_TRUE(QDir().mkpath(folder));
    IPhotoLibrary::Album album{40, str("Hostile"), {}};
    int number = 40;
    for (const HostilePictures::Picture& hostile : HostilePictures::all()) {
        const QString id = QString::number(++number);
        const QString thumbnail = folder + str("/") + QString::fromLatin1(hostile.name);
        QFile file(thumbnail);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(hostile.bytes), hostile.bytes.size());
        file.close();
        ASSERT_TRUE(library.addPhoto(id, str("Photo ") + id, Qt::cyan));
        library.photos.back().writtenThumbnailPath = thumbnail;
        album.keys.append(id);
    }
    library.albums.push_back(album);
    RefreshCounter refreshed;
    ASSERT_TRUE(library.rewriteAlbumData());
    ASSERT_TRUE(waitForRefresh(refreshed, 0));

    const std::optional<QVariantList> listed = bridge().imagesInAlbumID(40);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), qsizetype(HostilePictures::all().size()));
    for (const QVariant& photo : *listed) {
        const QString thumbnail = iPhotoThumbnailPath(photo.toMap());
        SCOPED_TRACE(thumbnail.toStdString());
        LogCapture log;
        const OddFiles::PeakMemory peak;
        const Image shown = iPhotoThumnailImage(photo.toMap(), Size{32, 24});
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(shown.pixels().pixelColor(16, 12).green(), 200);
        EXPECT_TRUE(log.contains(thumbnail + str(": picture not decoded: ")))
            << log.lines().join(u'\n').toStdString();
    }
}

// A large library: read on a thread of its own while the program goes on,
// in little more memory than the file's size.
TEST_F(VQIPhotoBridgeTest, ALargeLibraryIsReadOffTheMainThreadInLittleMoreThanItsSize) {
    const int count = 20000;
    {
        // The keys iPhoto writes for each photo, most of which nothing here uses.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                         "<dict>\n<key>Application Version</key><string>7.1.5</string>\n"
                         "<key>Archive Path</key><string>/Users/jo/Pictures/iPhoto Library"
                         "</string>\n<key>List of Albums</key><array><dict>\n"
                         "<key>AlbumId</key><integer>1</integer>\n"
                         "<key>AlbumName</key><string>Library</string>\n"
                         "<key>KeyList</key><array>\n";
        for (int i = 0; i < count; ++i)
            xml += "\t<string>" + QByteArray::number(i) + "</string>\n";
        xml += "</array></dict></array>\n<key>Master Image List</key><dict>\n";
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "<key>" + n +
                   "</key><dict>\n"
                   "\t<key>Caption</key><string>IMG_" +
                   n +
                   "</string>\n"
                   "\t<key>Comment</key><string></string>\n"
                   "\t<key>GUID</key><string>4B1D6F2A-77C3-4E2B-9A0E-" +
                   n +
                   "</string>\n"
                   "\t<key>Roll</key><integer>12</integer>\n"
                   "\t<key>Rating</key><integer>3</integer>\n"
                   "\t<key>ImagePath</key><string>/Users/jo/Pictures/iPhoto Library/Masters/"
                   "2008/07/14/IMG_" +
                   n +
                   ".JPG</string>\n"
                   "\t<key>MediaType</key><string>Image</string>\n"
                   "\t<key>ModDateAsTimerInterval</key><real>237482934.000000</real>\n"
                   "\t<key>DateAsTimerInterval</key><real>237482934.000000</real>\n"
                   "\t<key>DateAsTimerIntervalGMT</key><real>237475734.000000</real>\n"
                   "\t<key>MetaModDateAsTimerInterval</key><real>237482990.512344</real>\n"
                   "\t<key>OriginalPath</key><string>/Users/jo/Pictures/iPhoto Library/"
                   "Originals/2008/07/14/IMG_" +
                   n +
                   ".JPG</string>\n"
                   "\t<key>ThumbPath</key><string>/Users/jo/Pictures/iPhoto Library/Data/"
                   "2008/07/14/IMG_" +
                   n +
                   ".jpg</string>\n"
                   "\t<key>ImageType</key><string>JPEG</string>\n"
                   "\t<key>Aspect Ratio</key><real>1.333333</real>\n"
                   "\t<key>Latitude</key><real>0.000000</real>\n"
                   "\t<key>Longitude</key><real>0.000000</real>\n"
                   "</dict>\n";
        }
        xml += "</dict>\n</dict>\n</plist>\n";
        ASSERT_TRUE(library.rewriteAlbumData(xml));
    }
    const qint64 fileSize = QFileInfo(library.albumDataPath()).size();
    ASSERT_GT(fileSize, qint64(20) << 20);

    VQIPhotoBridge::holdReadsForTesting(true);
    RefreshCounter refreshed;
    const OddFiles::PeakMemory peak;
    // The change is seen at the next look, and the read begins on its own thread.
    ASSERT_TRUE(waitFor([&] { return bridge().isReading(); }));
    EXPECT_TRUE(bridge().status()) << "what was read before is answered meanwhile";
    EXPECT_EQ(captionsOf(bridge().imagesInAlbumID(7).value_or(QVariantList())),
              QStringList({str("Beach"), str("Dunes"), str("Harbour")}));
    EXPECT_EQ(refreshed.count, 0);
    VQIPhotoBridge::holdReadsForTesting(false);
    // Tens of megabytes, read on the library's own thread.
    ASSERT_TRUE(waitFor([&] { return refreshed.count > 0; }));
    EXPECT_FALSE(bridge().isReading());

    EXPECT_LT(peak.growth(), 2 * fileSize) << "file " << fileSize;
    ASSERT_TRUE(bridge().albumWithID(1));
    EXPECT_EQ(bridge().images()->size(), count);
    EXPECT_EQ(bridge().captionAtPath(library.folder() + str("/Masters/2008/07/14/IMG_123.JPG")),
              str("IMG_123"));
    EXPECT_EQ(bridge().ratingAtPath(library.folder() + str("/Masters/2008/07/14/IMG_123.JPG")), 3);
}
