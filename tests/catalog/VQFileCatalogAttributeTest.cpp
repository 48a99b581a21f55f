#include "CatalogFixture.h"

#include "catalog/Importer.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <cstring>

namespace {

class VQFileCatalogAttributeTest : public CatalogFixture {
protected:
    Image image(int attribute, int index = 0) {
        return catalog().getFileAttributeAtIndex(attribute, index).value<Image>();
    }
    bool loaded(int index = 0) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, index).toBool();
    }
};

// Cuts the file to its first half, as a copy still being written leaves it;
// what it held.
QByteArray cutShort(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    EXPECT_TRUE(file.resize(whole.size() / 2));
    return whole;
}

void restore(const QString& path, const QByteArray& whole) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(whole), whole.size());
}

struct NeutralCase {
    int attribute;
    QVariant expected;
    QMetaType::Type type;
};

} // namespace

TEST_F(VQFileCatalogAttributeTest, AbsentKeysAnswerTheirNeutralValues) {
    UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("1.5"),
                                                         QStringLiteral("default_contrast"));
    const QString path = photo(QStringLiteral("neutral.png"));
    // The file's date to the millisecond, as an add records it.
    const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(catalog().addFileEntry(path));
    // Neutral values are answered, not stored.
    for (const char* k : {kEntrySelectedKey, kEntryMarkerKey, kEntryRotationKey, kEntryCropKey})
        catalog().entryAtIndex(0)->remove(QString::fromLatin1(k));
    for (const char* k : {kEntryContrastKey, kEntrySharpnessKey})
        catalog().entryAtIndex(0)->remove(QString::fromLatin1(k));

    const NeutralCase cases[] = {
        {kCatalogAttrSelected, false, QMetaType::Bool},
        {kCatalogAttrMarked, true, QMetaType::Bool},
        {kCatalogAttrEnabled, true, QMetaType::Bool},
        {kCatalogAttrRotation, 0.0f, QMetaType::Float},
        {kCatalogAttrCrop, QByteArray(16, '\0'), QMetaType::QByteArray},
        {kCatalogAttrOffset, QByteArray(8, '\0'), QMetaType::QByteArray},
        {kCatalogAttrSharpness, 0, QMetaType::Int},
        {kCatalogAttrContrast, 1.5f, QMetaType::Float},
        {kCatalogAttrRedEye, QVariantList(), QMetaType::QVariantList},
        {kCatalogAttrCaptions, QVariantList(), QMetaType::QVariantList},
        {kCatalogAttrCropConstraint, 0, QMetaType::Int},
        {kCatalogAttrCropRatio, 0.0f, QMetaType::Float},
        {kCatalogAttrCropPreset, QString(QLatin1String("")), QMetaType::QString},
        {kCatalogAttrIsURL, false, QMetaType::Bool},
        {kCatalogAttrIsLocalFile, true, QMetaType::Bool},
        {kCatalogAttrIsRaw, false, QMetaType::Bool},
        {kCatalogAttrName, QStringLiteral("neutral.png"), QMetaType::QString},
        {kCatalogAttrPath, path, QMetaType::QString},
        {kCatalogAttrExtension, QStringLiteral("png"), QMetaType::QString},
        {kCatalogAttrLocation, QFileInfo(path).path(), QMetaType::QString},
        {kCatalogAttrFileSize, qint64(QFileInfo(path).size()), QMetaType::LongLong},
        {kCatalogAttrModDate, modified, QMetaType::QDateTime},
        {kCatalogAttrSerialNumber, 1234, QMetaType::Int},
        {kCatalogAttrURL, QVariant(), QMetaType::UnknownType},
        {kCatalogAttrMetadata, QVariant(), QMetaType::UnknownType},
        {57, QVariant(), QMetaType::UnknownType},
        {101, QVariant(), QMetaType::UnknownType},
    };
    for (const NeutralCase& c : cases) {
        SCOPED_TRACE(c.attribute);
        const QVariant value = catalog().getFileAttributeAtIndex(c.attribute, 0);
        EXPECT_EQ(value.typeId(), int(c.type));
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_FALSE(catalog().entryAtIndex(0)->contains(entryKey<kEntryMarkerKey>()));
    EXPECT_FALSE(catalog().entryAtIndex(0)->contains(entryKey<kEntryContrastKey>()));
    // The EXIF dictionary is read from the file when absent: a PNG has only its file facts.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEXIF, 0).toMap().keys(),
              QStringList{QStringLiteral("File")});
    EXPECT_TRUE(catalog().entryAtIndex(0)->contains(entryKey<kEntryEXIFKey>()));
    const QVariantMap adjustments =
        catalog().getFileAttributeAtIndex(kCatalogAttrAdjustments, 0).toMap();
    EXPECT_EQ(adjustments.value(QStringLiteral("contrast")).toFloat(), 1.5f);
    EXPECT_EQ(adjustments.value(QStringLiteral("sharpness")).toInt(), 0);
    EXPECT_EQ(adjustments.value(QStringLiteral("brightness")).toFloat(), 1.0f);
}

TEST_F(VQFileCatalogAttributeTest, ImageSizeOfAQuarterTurnedPhotoIsExchanged) {
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("size.png"), 160, 120)));
    catalog().entryAtIndex(0)->insert(entryKey<kEntryRotationKey>(), 270.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 0).toString(),
              stringFromSize(Size{120, 160}));
    // Stored, and the picture was not decoded for it.
    EXPECT_TRUE(catalog().entryAtIndex(0)->contains(entryKey<kEntryImageSizeKey>()));
    EXPECT_FALSE(loaded());
}

TEST_F(VQFileCatalogAttributeTest, FullImageFollowsScreenResolutionAndIsNeverCached) {
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("full.png"), 1000, 600)));
    catalog().setMaxScreenResolution(Size{400, 400});
    EXPECT_EQ(catalog().maxScreenResolution(), (Size{400, 400}));

    const Image screen = image(kCatalogAttrFullImage);
    EXPECT_EQ(screen.pixelSize(), QSize(400, 240));
    EXPECT_FALSE(loaded());

    catalog().setDeliverScreenResolution(false);
    const Image full = image(kCatalogAttrFullImage);
    EXPECT_EQ(full.pixelSize(), QSize(1000, 600));
    EXPECT_FALSE(loaded());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 0).toString(),
              stringFromSize(Size{1000, 600}));

    catalog().setMaxScreenResolution(Size{1600, 1200});
    EXPECT_EQ(catalog().maxScreenResolution(), (Size{800, 600}));
}

TEST_F(VQFileCatalogAttributeTest, UnchangedEnhancementChangesNothingAndAChangeDropsThePicture) {
    addPhotos(1);
    ASSERT_FALSE(image(kCatalogAttrImage).isNull());
    ASSERT_TRUE(loaded());
    drainEvents();
    undo().removeAllActions();
    NoticeRecorder recorder(&catalog());

    catalog().setFileAttributeAtIndexToValue(kCatalogAttrContrast, 0, 1.0f);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(loaded());
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 0);

    catalog().setFileAttributeAtIndexToValue(kCatalogAttrContrast, 0, 1.25f);
    EXPECT_FALSE(loaded());
    EXPECT_EQ(recorder.infos(kVQFileCatalogPhotoVisiblyChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("attr"), 28}, {QStringLiteral("index"), 0}}}));
    drainEvents();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Enhancement"));
    EXPECT_FALSE(image(kCatalogAttrImage).isNull());
    EXPECT_TRUE(loaded());

    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrContrast, 0).toFloat(), 1.0f);
    EXPECT_FALSE(loaded());
    // The undo step names the change for the other parts.
    EXPECT_EQ(recorder.count(kVQFileCatalogAttributeChangedNofity), 1);

    // The adjustments dictionary stores only what differs, as one step.
    catalog().setFileAttributeAtIndexToValue(
        kCatalogAttrAdjustments, 0,
        QVariantMap{{QStringLiteral("contrast"), 1.0f}, {QStringLiteral("sharpness"), 2}});
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSharpness, 0), QVariant(2));
    drainEvents();
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSharpness, 0).toInt(), 0);
}

TEST_F(VQFileCatalogAttributeTest, RotationTurnsTheCachedPictureBothWays) {
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("turn.png"), 200, 100)));
    const Image original = image(kCatalogAttrImage);
    ASSERT_EQ(original.pixelSize(), QSize(200, 100));
    const QImage pixels = original.toQImage(QImage::Format_RGB32);

    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 270.0f);
    ASSERT_TRUE(loaded());
    const QImage turned = image(kCatalogAttrImage).toQImage(QImage::Format_RGB32);
    // 270 turns the picture a quarter anticlockwise.
    EXPECT_SAME_PICTURE(turned, pixels.transformed(QTransform().rotate(-90)));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 0).toString(),
              stringFromSize(Size{100, 200}));

    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 0.0f);
    EXPECT_SAME_PICTURE(image(kCatalogAttrImage).toQImage(QImage::Format_RGB32), pixels);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageSize, 0).toString(),
              stringFromSize(Size{200, 100}));

    // Without a cached picture the caches go and the next request decodes turned.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrImage, 0, QVariant());
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
    EXPECT_FALSE(catalog().entryAtIndex(0)->contains(entryKey<kEntryImageSizeKey>()));
    EXPECT_EQ(image(kCatalogAttrImage).pixelSize(), QSize(100, 200));
}

TEST_F(VQFileCatalogAttributeTest, ImageLoadedNeverDecodes) {
    const QString path = photo(QStringLiteral("lazy.png"));
    ASSERT_TRUE(catalog().addFileEntry(path));
    Importer::flushCachedGWorld(path);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, 0), QVariant(false));
    EXPECT_FALSE(Importer::isGWorldCached(path));
    EXPECT_FALSE(catalog().entryAtIndex(0)->contains(entryKey<kEntryImageSizeKey>()));
    ASSERT_FALSE(image(kCatalogAttrImage).isNull());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, 0), QVariant(true));
}

TEST_F(VQFileCatalogAttributeTest, AnIndexAtTheCountAnswersNothingAndChangesNothing) {
    addPhotos(2);
    undo().removeAllActions();
    for (int index : {2, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrSerialNumber, index).isValid());
        EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, index).isValid());
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrMarked, index, false);
    }
    drainEvents();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(catalog().getMarkedIndices(), (QList<int>{0, 1}));
}

TEST_F(VQFileCatalogAttributeTest, PathSetWithTheSamePathPostsNothing) {
    const QString path = photo(QStringLiteral("same.png"));
    const QString other = photo(QStringLiteral("other.png"));
    ASSERT_TRUE(catalog().addFileEntry(path));
    NoticeRecorder recorder(&catalog());
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrPath, 0, path);
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 0);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrPath, 0, other);
    EXPECT_EQ(recorder.count(kVQFileCatalogPhotoVisiblyChangedNotify), 1);
    EXPECT_EQ(name(0), QStringLiteral("other.png"));
}

TEST_F(VQFileCatalogAttributeTest, ThumbnailsAreMadeAtThumbnailSizeAndCached) {
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("thumb.png"), 400, 300)));
    catalog().entryAtIndex(0)->insert(entryKey<kEntryRotationKey>(), 90.0f);
    const Image thumbnail = image(kCatalogAttrThumbnail);
    EXPECT_EQ(thumbnail.pixelSize(), QSize(54, 72));
    EXPECT_TRUE(catalog().entryAtIndex(0)->contains(entryKey<kEntryThumbnailKey>()));
}

// The thumbnail of a large TIFF or PNG is made as the file's rows are
// decoded: the catalog never holds the picture, nor a TIFF's stored strips.
TEST_F(VQFileCatalogAttributeTest, AThumbnailOfALargeTiffOrPngHoldsFarLessThanItsPicture) {
    // Of sizes that differ enough that no picture kept from one serves the
    // next. Qt stores a TIFF's strips as they are, a file of the picture's size.
    const struct {
        const char* name;
        QSize size;
        QSize thumbnail;
    } files[] = {{"large.tif", {6000, 4000}, {72, 48}}, {"large.png", {6400, 4800}, {72, 54}}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        ASSERT_TRUE(quadrantImage(file.size.width(), file.size.height()).save(path));
        ASSERT_TRUE(catalog().addFileEntry(path));
        const OddFiles::PeakMemory peak;
        const Image thumbnail = image(kCatalogAttrThumbnail, catalog().fileCount() - 1);
        EXPECT_LT(peak.growth(), qint64(file.size.width()) * file.size.height() * 4 / 8);
        ASSERT_EQ(thumbnail.pixelSize(), file.thumbnail);
        const QImage pixels = thumbnail.pixels();
        const QSize at = file.thumbnail / 4;
        EXPECT_TRUE(near(pixels.pixel(at.width(), at.height()), kTopLeft));
        EXPECT_TRUE(near(pixels.pixel(3 * at.width(), 3 * at.height()), kBottomRight));
    }
}

// A file that holds no picture is refused as it is added, and so is one whose
// picture is gone by its first read when nothing of the user's is on it: error
// 99 names it. One read before, or turned first, stays, and error 99 names it
// once: it shows as a photo that cannot be read.
TEST_F(VQFileCatalogAttributeTest,
       AnUnreadableFileIsRefusedAtTheDoorOrAtAFirstReadOfAnUntouchedPhoto) {
    enum class Before { AtTheAdd, Nothing, ReadOnce, Turned };
    const struct {
        const char* what;
        Before before;
        bool refused;
    } cases[] = {
        {"at the add", Before::AtTheAdd, true},
        {"never read", Before::Nothing, true},
        {"read once", Before::ReadOnce, false},
        {"turned", Before::Turned, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (catalog().fileCount() > 0)
            catalog().removeEntryAtIndex(0);
        const QString path = photo(QStringLiteral("broken.png"));
        if (c.before != Before::AtTheAdd) {
            ASSERT_TRUE(catalog().addFileEntry(path));
        }
        if (c.before == Before::ReadOnce) {
            ASSERT_FALSE(image(kCatalogAttrThumbnail).isNull());
        }
        if (c.before == Before::Turned)
            catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("no picture here");
        file.close();
        drainEvents();
        NoticeRecorder recorder(&catalog());
        if (c.before == Before::AtTheAdd)
            EXPECT_FALSE(catalog().addFileEntry(path));
        else
            EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isValid(),
                      !c.refused);
        EXPECT_EQ(catalog().fileCount(), c.refused ? 0 : 1);
        drainEvents();
        // Asked again, it tells nothing more.
        if (!c.refused)
            catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0);
        drainEvents();
        const QList<QVariantMap> errors = recorder.infos(kUTErrorNofity);
        EXPECT_EQ(catalog().getFileUnreadableReasonAtIndex(0).isEmpty(), c.refused);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].value(QStringLiteral("ErrCode")), QVariant(99));
        EXPECT_EQ(errors[0].value(QStringLiteral("ErrNames")).toStringList(),
                  QStringList(QStringLiteral("broken.png")));
        EXPECT_EQ(errors[0].value(QStringLiteral("document")).value<QObject*>(), document.get());
    }
}

// A photo read once and turned whose file is then cut short, as a copy still
// being written leaves it, stays with its turn. It shows as a photo that
// cannot be read: the warning picture for a thumbnail, a screen picture that
// says why, no full-size picture for outputs, and why kept for the
// information palette; the file is read once for all of these, logged in one
// line, and error 99 tells the user once. Once its file is whole again it
// reads again, turned, through the change test and through the next ask for
// its picture.
TEST_F(VQFileCatalogAttributeTest, APhotoWhoseFileIsCutStaysShownUnreadableAndComesBackWhole) {
    catalog().setDeliverScreenResolution(false);
    const Image warning(Resources::applicationImageNamed(QStringLiteral("MissingPhoto")));
    ASSERT_FALSE(warning.isNull());
    for (const bool byChangeTest : {true, false}) {
        SCOPED_TRACE(byChangeTest ? "by the change test" : "by the next ask");
        const QString path = photo(QStringLiteral("cut-%1.png").arg(int(byChangeTest)), 80, 60);
        ASSERT_TRUE(catalog().addFileEntry(path));
        const int at = catalog().fileCount() - 1;
        ASSERT_EQ(image(kCatalogAttrThumbnail, at).pixelSize(), QSize(72, 54));
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, at, 90.0f);
        drainEvents();
        const QByteArray whole = cutShort(path);

        LogCapture log;
        NoticeRecorder recorder(&catalog());
        EXPECT_TRUE(catalog().testAllEntriesForChanges());
        EXPECT_EQ(image(kCatalogAttrThumbnail, at), warning);
        const QString why = catalog().getFileUnreadableReasonAtIndex(at);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(image(kCatalogAttrImage, at).pixelSize(), QSize(320, 240));
        EXPECT_FALSE(loaded(at));
        EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrFullImage, at).isValid());
        EXPECT_EQ(catalog().fileCount(), at + 1);
        EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, at).toFloat(), 90.0f);
        drainEvents();
        const QList<QVariantMap> errors = recorder.infos(kUTErrorNofity);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].value(QStringLiteral("ErrCode")), QVariant(99));
        EXPECT_EQ(errors[0].value(QStringLiteral("ErrNames")).toStringList(),
                  QStringList(QFileInfo(path).fileName()));
        EXPECT_EQ(log.lines().filter(path).size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines().filter(path).join(QString()).contains(why));
        // Asked again, it is not read again.
        catalog().getFileAttributeAtIndex(kCatalogAttrFullImage, at);
        EXPECT_EQ(log.lines().filter(path).size(), 1);

        restore(path, whole);
        if (byChangeTest) {
            EXPECT_TRUE(catalog().testAllEntriesForChanges());
            EXPECT_TRUE(catalog().getFileUnreadableReasonAtIndex(at).isEmpty());
        }
        EXPECT_EQ(image(kCatalogAttrFullImage, at).pixelSize(), QSize(60, 80));
        EXPECT_TRUE(catalog().getFileUnreadableReasonAtIndex(at).isEmpty());
        EXPECT_EQ(image(kCatalogAttrThumbnail, at).pixelSize(), QSize(54, 72));
    }
}

// What was found unreadable is learnt again by reading: the document file
// never holds it, nor does a catalog read from a file that did.
TEST_F(VQFileCatalogAttributeTest, UnreadabilityIsNeitherWrittenNorReadFromTheDocumentFile) {
    addPhotos(1);
    ASSERT_FALSE(image(kCatalogAttrThumbnail).isNull());
    const QString path = catalog().getFilePathAtIndex(0);
    const QByteArray whole = cutShort(path);
    catalog().testAllEntriesForChanges();
    image(kCatalogAttrThumbnail);
    ASSERT_FALSE(catalog().getFileUnreadableReasonAtIndex(0).isEmpty());
    const QVariantMap stored = catalog().encodedCatalog();
    const QVariantMap entry = stored.value(QStringLiteral("entries")).toList().first().toMap();
    EXPECT_FALSE(entry.contains(entryKey<kEntryBadKey>()));
    EXPECT_FALSE(entry.contains(entryKey<kEntryNotYetReadKey>()));

    // A file of an earlier version kept it: it is read again.
    restore(path, whole);
    QVariantMap earlier = stored;
    QVariantMap marked = entry;
    marked.insert(entryKey<kEntryBadKey>(), true);
    earlier.insert(QStringLiteral("entries"), QVariantList{marked});
    catalog().decodeCatalog(earlier);
    EXPECT_TRUE(catalog().getFileUnreadableReasonAtIndex(0).isEmpty());
    EXPECT_EQ(image(kCatalogAttrThumbnail).pixelSize(), QSize(40, 30));
}

// An output that cannot read a photo's picture leaves it out saying why, and
// the catalog it took its snapshot of learns it: its entry shows the photo as
// one that cannot be read, and the next output leaves it out without reading
// the file again. The photo, turned by the user, stays.
TEST_F(VQFileCatalogAttributeTest, APictureAnOutputCannotReadIsKnownToTheCatalogAndReadOnce) {
    addPhotos(1);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
    const QString path = catalog().getFilePathAtIndex(0);
    cutShort(path);
    LogCapture log;
    NoticeRecorder recorder(&catalog());
    for (int output = 0; output < 2; ++output) {
        SCOPED_TRACE(output);
        const std::shared_ptr<VQFileCatalog> snapshot = catalog().snapshot();
        EXPECT_FALSE(snapshot->getFileAttributeAtIndex(kCatalogAttrFullImage, 0).isValid());
        const QList<VQFileCatalog::UnreadablePhoto> leftOut = snapshot->unreadablePhotos();
        ASSERT_EQ(leftOut.size(), 1);
        EXPECT_EQ(leftOut.first().name, path);
        EXPECT_FALSE(leftOut.first().why.isEmpty());
        drainEvents();
        EXPECT_EQ(catalog().getFileUnreadableReasonAtIndex(0), leftOut.first().why);
    }
    EXPECT_EQ(log.lines().filter(path).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(catalog().fileCount(), 1);
    EXPECT_EQ(recorder.count(kUTErrorNofity), 0);
    EXPECT_GE(recorder.count(kVQFileCatalogThumbnailLoadCompletNofity), 1);
}
