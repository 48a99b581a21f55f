/*
 * Checks how a photo catalog is written into the dictionary a document file stores, and how it is
 * read back from it. The tests cover which entry values and catalog settings survive, which caches
 * and transient state are left out, how stored values that don't fit are dropped, how serial
 * numbers are made unique, and when pixel sizes, thumbnails and filters are kept or learnt again.
 * Most tests either take encodedCatalog and pass it through reopened, which archives, unarchives
 * and decodes it into a new CatalogDocument, or hand a hand-built dictionary straight to
 * decodeCatalog.
 */
#include "CatalogFixture.h"

#include "framework/model/TMObject.h"
#include "layout/TemplateMapper.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/Resources.h"
#include "support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

// Wraps a Latin-1 key constant as a QString, so it can look up keys in the encoded dictionaries.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Appends each float's raw bytes in host order, so four values make a 16-byte array and two make
// 8. The tests compare crop, offset and red-eye attributes against arrays built this way.
QByteArray floats(std::initializer_list<float> values) {
    QByteArray data;
    for (float v : values)
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return data;
}

// A uniform picture of the given size, used to add an entry from pixels rather than from a path.
Image solidPicture(int width, int height) {
    return Image(solidImage(width, height, QColor(10, 20, 30)));
}

// A caption of a kind the framework registers.
constexpr char kCaptionKind[] = "TMOvalObject";

// Makes a caption of the registered kind, centred at the point with a 20 by 10 size. Its kind and
// centre are what the round trips compare.
TMObjectRef caption(Point center) {
    TMObjectRef object = TMObject::newTemplateObjectOfKind(key(kCaptionKind));
    object->initWithCenterSize(center, Size{20, 10});
    return object;
}

class VQFileCatalogRecordTest : public CatalogFixture {
protected:
    // Returns the live entry dictionary at the index, so tests can read or plant raw keys that the
    // attribute getters would not show.
    VQFileCatalogEntry& record(int index) { return *catalog().entryAtIndex(index); }

    // The record through the document file's archive into a new document.
    std::unique_ptr<CatalogDocument> reopened(const QVariantMap& catalogRecord) {
        QString error;
        // Archiving and unarchiving before decoding exposes any value the archive format can't
        // carry. Both checks are EXPECTs, so a failure is reported and decoding still runs on
        // whatever was read.
        const QByteArray bytes = Archiver::archivedData(catalogRecord, &error);
        EXPECT_FALSE(bytes.isNull()) << qPrintable(error);
        const QVariant read = Unarchiver::unarchiveObject(bytes, &error);
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        auto other = std::make_unique<CatalogDocument>();
        other->setFileName(dir.filePath(QStringLiteral("Catalog.lumisk")));
        other->fileCatalog().decodeCatalog(read.toMap());
        return other;
    }
    // An entry record as a file would hold it, for a photo that exists.
    QVariantMap storedFileRecord(const QString& name, QVariant serial = QVariant()) {
        QVariantMap stored;
        stored.insert(entryKey<kEntryPathKey>(), photo(name));
        // An invalid serial leaves the key out entirely, which is how the serial tests model an
        // entry that must be handed a number.
        if (serial.isValid())
            stored.insert(entryKey<kEntrySerialNumberKey>(), serial);
        return stored;
    }
};

TEST_F(VQFileCatalogRecordTest, RoundTripKeepsEntriesAndSettingsAndLosesTheSelection) {
    // Builds five entries: three photo files, one made from pixels, and one URL entry. The first
    // three then receive crop, offset, sharpness, contrast, red-eye and caption edits that must
    // come back unchanged.
    addPhotos(3);
    catalog().addImageEntry(solidPicture(10, 10));
    catalog().addURLEntry(QUrl(QStringLiteral("http://127.0.0.1:9/x.jpg")));
    drainEvents();
    // The raw entry's temporary file and a fetched URL entry's file.
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 3).isNull());
    ASSERT_TRUE(
        VQFileCatalog::isTemporaryFile(record(3).value(entryKey<kEntryPathKey>()).toString()));
    // Points the URL entry at a file in the host's temporary folder, as a fetched file would be,
    // so that the reopen can be checked to drop that path.
    record(4).insert(entryKey<kEntryPathKey>(), testHost.tempFolder() + QStringLiteral("/vyx1"));
    catalog().setFileExtensionFilters({QStringLiteral("jpg"), QStringLiteral("png")});
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrCrop, 0, floats({1, 2, 30, 20}));
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrOffset, 0, floats({3, -4}));
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrSharpness, 1, 2);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrContrast, 1, 1.5f);
    const QVariantList redEye{floats({0, 0, 40, 30}), floats({5, 6, 4, 4})};
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRedEye, 1, redEye);
    catalog().setFileAttributeAtIndexToValue(
        kCatalogAttrCaptions, 2,
        QVariantList{QVariant::fromValue(caption({5, 6})), QVariant::fromValue(caption({7, 8}))});
    // Entry 1 is unmarked and entries 0 and 2 are selected. After the reopen the marks must be
    // kept and the selection must be empty.
    catalog().setMarkerAtIndexTo(1, false);
    catalog().setSelectionAtIndex(0);
    catalog().setSelectionAtIndex(2);
    // Asking for each photo's thumbnail and image fills the caches. The encoded entries must then
    // carry the thumbnails but none of the picture caches.
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i).isNull());
        ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, i).isNull());
    }
    // Only the flag: no loader runs, the thumbnails above were made at once.
    catalog().setUsesDeferedLoader(true);
    // Taken before encoding, to show that the reopened entries keep the same serial numbers in the
    // same order.
    const QList<int> serialsBefore = serials();
    const QVariantMap encoded = catalog().encodedCatalog();

    // What the file holds: no decoded pictures or metadata, captions as dictionaries.
    const QVariantList entries = encoded.value(key(kCatalogEntriesKey)).toList();
    // All five entries are written, including the two whose files don't last.
    ASSERT_EQ(entries.size(), 5);
    for (const QVariant& entry : entries)
        for (const char* cache : {kEntryImageKey, kEntryImageAccessKey, kEntryImageSizeKey,
                                  kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey})
            EXPECT_FALSE(entry.toMap().contains(key(cache))) << cache;
    const QVariantList storedCaptions =
        entries[2].toMap().value(entryKey<kEntryCaptionsKey>()).toList();
    ASSERT_EQ(storedCaptions.size(), 2);
    EXPECT_EQ(storedCaptions[0].toMap().value(key(kKindKey)).toString(), key(kCaptionKind));
    EXPECT_TRUE(entries[0].toMap().contains(entryKey<kEntryThumbnailKey>()));
    // The counter is written as 1239 and must come back as nextSerialNumber. The loader flag is
    // stored true because it was set just before encoding.
    EXPECT_EQ(encoded.value(key(kCatalogSerialNumberKey)), QVariant(1239));
    EXPECT_EQ(encoded.value(key(kCatalogAllowDeferedLoaderKey)), QVariant(true));
    // No book placements are written. The book test below shows they are only read, and then
    // handed to the layout.
    EXPECT_FALSE(encoded.contains(key(kCatalogBookContainerKey)));

    // The source catalog is shut down first; its records still answer the name and thumbnail
    // comparisons below.
    catalog().shutdown();
    const auto other = reopened(encoded);
    VQFileCatalog& copy = other->fileCatalog();
    // The stored flag came back true; clearing it keeps the copy from using the deferred loader
    // while it is read.
    copy.setUsesDeferedLoader(false);
    ASSERT_EQ(copy.fileCount(), 5);
    QList<int> serialsAfter;
    for (int i = 0; i < 5; ++i) {
        serialsAfter.append(copy.getFileAttributeAtIndex(kCatalogAttrSerialNumber, i).toInt());
        EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrName, i),
                  catalog().getFileAttributeAtIndex(kCatalogAttrName, i));
        // Every entry comes back enabled, the URL entry included.
        EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrEnabled, i), QVariant(true));
    }
    EXPECT_EQ(serialsAfter, serialsBefore);
    EXPECT_TRUE(copy.getSelectedIndices().isEmpty());
    // Entry 1 was unmarked; entries 3 and 4 were never touched and read back marked, like 0 and 2.
    EXPECT_EQ(copy.getMarkedIndices(), (QList<int>{0, 2, 3, 4}));
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrCrop, 0), QVariant(floats({1, 2, 30, 20})));
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrOffset, 0), QVariant(floats({3, -4})));
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrSharpness, 1).toInt(), 2);
    EXPECT_FLOAT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrContrast, 1).toFloat(), 1.5f);
    EXPECT_EQ(copy.getFileImageRedEyeAtIndex(1), redEye);
    const QVariantList captions = copy.getFileImageCaptionsAtIndex(2);
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions[1].value<TMObjectRef>()->kind(), key(kCaptionKind));
    EXPECT_EQ(captions[1].value<TMObjectRef>()->center(), (Point{7, 8}));
    // Thumbnails are compared by pixel size only, against the source catalog's records.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            copy.entryAtIndex(i)->value(entryKey<kEntryThumbnailKey>()).value<Image>().pixelSize(),
            record(i).value(entryKey<kEntryThumbnailKey>()).value<Image>().pixelSize());
    // The temporary files of an earlier run are not taken over.
    EXPECT_FALSE(copy.entryAtIndex(3)->contains(entryKey<kEntryPathKey>()));
    EXPECT_FALSE(copy.entryAtIndex(4)->contains(entryKey<kEntryPathKey>()));
    EXPECT_EQ(copy.fileExtensionFilters(),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("png")}));
    EXPECT_EQ(copy.nextSerialNumber(), 1239);
    // Nothing needed repair, and the files compare unchanged at the stored precision.
    EXPECT_FALSE(other->isDocumentEdited());
    EXPECT_FALSE(copy.testAllEntriesForChanges());
    EXPECT_TRUE(copy.entryAtIndex(0)->contains(entryKey<kEntryThumbnailKey>()));
    other->fileCatalog().shutdown();
}

// A catalog saved while its loader works holds placeholders for the thumbnails
// still queued; reopened, those would show the placeholder for good.
TEST_F(VQFileCatalogRecordTest, ThumbnailsNotYetMadeAreNeitherSavedNorTakenBack) {
    addPhotos(3);
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isNull());
    // The application's catalog-document image is the placeholder. Its presence in an entry is
    // what the encoder must recognise.
    const Image placeholder(Resources::applicationImageNamed(QStringLiteral("CatalogDocument")));
    ASSERT_FALSE(placeholder.isNull());
    // Queued: the placeholder and its ticket. Left by a loader pass that made
    // nothing (a file gone while read): the placeholder alone.
    record(1).insert(entryKey<kEntryThumbnailKey>(), QVariant::fromValue(placeholder));
    // The ticket's value does not matter: no encoded entry may carry the queue key at all.
    record(1).insert(entryKey<kEntryThumbnailQueueKey>(), 12);
    record(2).insert(entryKey<kEntryThumbnailKey>(), QVariant::fromValue(placeholder));
    const QVariantList entries = catalog().encodedCatalog().value(key(kCatalogEntriesKey)).toList();
    ASSERT_EQ(entries.size(), 3);
    // Entry 0 holds a real thumbnail, so only placeholders are withheld.
    EXPECT_TRUE(entries[0].toMap().contains(entryKey<kEntryThumbnailKey>()));
    for (const QVariant& entry : entries)
        EXPECT_FALSE(entry.toMap().contains(entryKey<kEntryThumbnailQueueKey>()));
    for (int i : {1, 2})
        EXPECT_FALSE(entries[i].toMap().contains(entryKey<kEntryThumbnailKey>())) << i;

    // A file written before holds them: reopened, every thumbnail is made again.
    QVariantMap older = catalog().encodedCatalog();
    QVariantList olderEntries;
    for (int i = 0; i < 3; ++i) {
        QVariantMap stored = storedFileRecord(QStringLiteral("old%1.png").arg(i));
        const QFileInfo file(stored.value(entryKey<kEntryPathKey>()).toString());
        stored.insert(entryKey<kEntryModDateKey>(), file.lastModified());
        stored.insert(entryKey<kEntryFileSizeKey>(), file.size());
        stored.insert(entryKey<kEntryThumbnailKey>(),
                      QVariant::fromValue(Image(solidImage(72, 72, Qt::white))));
        stored.insert(entryKey<kEntryThumbnailQueueKey>(), 40 + i);
        olderEntries.append(stored);
    }
    older.insert(key(kCatalogEntriesKey), olderEntries);
    catalog().shutdown();
    const auto other = reopened(older);
    VQFileCatalog& copy = other->fileCatalog();
    copy.setUsesDeferedLoader(false);
    for (int i = 0; i < 3; ++i) {
        // No ticket survives decoding, and each thumbnail is rebuilt from its file: 40 by 30, with
        // the file's corner colours rather than the stored white square.
        EXPECT_FALSE(copy.entryAtIndex(i)->contains(entryKey<kEntryThumbnailQueueKey>()));
        const QImage made =
            copy.getFileAttributeAtIndex(kCatalogAttrThumbnail, i).value<Image>().pixels();
        ASSERT_EQ(made.size(), QSize(40, 30)) << i;
        EXPECT_TRUE(near(made.pixel(5, 5), kTopLeft)) << i;
        EXPECT_TRUE(near(made.pixel(35, 25), kBottomRight)) << i;
    }
    copy.shutdown();
}

TEST_F(VQFileCatalogRecordTest, ReadingAnnouncesTheEntriesUnlessNoticesAreOff) {
    // Decoding posts one file-added notice per entry, and none while the catalog's notifications
    // are disabled. A record holding only entries leaves the thumbnail size at 72 by 72 and the
    // deferred loader off.
    QVariantMap stored;
    stored.insert(key(kCatalogEntriesKey), QVariantList{storedFileRecord(QStringLiteral("a.png"))});
    {
        NoticeRecorder recorder(&catalog());
        catalog().decodeCatalog(stored);
        EXPECT_EQ(recorder.count(kVQFileCatalogFileAddedNofity), 1);
    }
    CatalogDocument quiet;
    quiet.fileCatalog().setNotificationsDisabled(true);
    NoticeRecorder recorder(&quiet.fileCatalog());
    quiet.fileCatalog().decodeCatalog(stored);
    EXPECT_EQ(quiet.fileCatalog().fileCount(), 1);
    EXPECT_EQ(recorder.count(kVQFileCatalogFileAddedNofity), 0);
    EXPECT_EQ(catalog().thumbnailSize(), (Size{72, 72}));
    EXPECT_FALSE(catalog().usesDeferedLoader());
}

TEST_F(VQFileCatalogRecordTest, ValuesThatDontFitTheirKeysAreDropped) {
    // One case per ill-fitting value: key names the stored field, stored is the bad value,
    // attribute is the getter to check and neutral is what it must answer afterwards. A zero crop
    // is 16 zero bytes (four floats) and a zero offset is 8 (two floats). The three pixel-size
    // cases expect the size learnt again from a.png, which reads as 40 by 30.
    const struct {
        const char* key;
        QVariant stored;
        int attribute;
        QVariant neutral;
    } cases[] = {
        {kEntryCropKey, floats({1, 2, 3}), kCatalogAttrCrop, QByteArray(16, '\0')},
        {kEntryCropKey, QStringLiteral("1 2 3 4"), kCatalogAttrCrop, QByteArray(16, '\0')},
        {kEntryCropKey, floats({1, 2, std::numeric_limits<float>::quiet_NaN(), 4}),
         kCatalogAttrCrop, QByteArray(16, '\0')},
        {kEntryOffsetKey, floats({1}), kCatalogAttrOffset, QByteArray(8, '\0')},
        {kEntryOffsetKey, floats({1, 2, 3}), kCatalogAttrOffset, QByteArray(8, '\0')},
        {kEntryRedEyeKey, QVariantList{floats({0, 0, 9, 9}), floats({1, 1, 2})}, kCatalogAttrRedEye,
         QVariantList()},
        {kEntryRedEyeKey, QStringLiteral("eyes"), kCatalogAttrRedEye, QVariantList()},
        {kEntryRotationKey, QStringLiteral("90"), kCatalogAttrRotation, 0.0f},
        {kEntryMarkerKey, QStringLiteral("no"), kCatalogAttrMarked, true},
        {kEntryCaptionsKey, QVariantMap(), kCatalogAttrCaptions, QVariantList()},
        {kEntryCropPresetKey, 7, kCatalogAttrCropPreset, QString(QLatin1String(""))},
        {kEntryThumbnailKey, QByteArray("not a picture"), kCatalogAttrImageLoaded, false},
        // A size no picture has is learnt again from the file.
        {kEntryPixelSizeKey, QStringLiteral("{0, 30}"), kCatalogAttrImageSize,
         QStringLiteral("{40, 30}")},
        {kEntryPixelSizeKey, QStringLiteral("{40.5, 30}"), kCatalogAttrImageSize,
         QStringLiteral("{40, 30}")},
        {kEntryPixelSizeKey, 4030, kCatalogAttrImageSize, QStringLiteral("{40, 30}")},
    };
    QVariantList entries;
    // Every entry points at the same photo, so only the planted value differs; entry i belongs to
    // cases[i].
    for (const auto& c : cases) {
        QVariantMap stored = storedFileRecord(QStringLiteral("a.png"));
        stored.insert(key(c.key), c.stored);
        entries.append(stored);
    }
    // A fitting value next to them stays.
    QVariantMap good = storedFileRecord(QStringLiteral("a.png"));
    good.insert(entryKey<kEntryCropKey>(), floats({1, 2, 3, 4}));
    good.insert(entryKey<kEntryRotationKey>(), 90.0f);
    entries.append(good);
    catalog().decodeCatalog({{key(kCatalogEntriesKey), entries}});

    ASSERT_EQ(catalog().fileCount(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_FALSE(record(i).contains(key(cases[i].key))) << cases[i].key;
        // The thumbnail case is only checked for the key's absence, not through an attribute
        // value.
        if (cases[i].attribute != kCatalogAttrImageLoaded) {
            EXPECT_EQ(catalog().getFileAttributeAtIndex(cases[i].attribute, i), cases[i].neutral)
                << cases[i].key;
        }
    }
    // The zeroed crop also reads as an empty rect through the typed getter.
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), (Rect{0, 0, 0, 0}));
    // The last entry holds the fitting crop and rotation, which must be kept beside the dropped
    // ones.
    const int last = catalog().fileCount() - 1;
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCrop, last),
              QVariant(floats({1, 2, 3, 4})));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, last).toFloat(), 90.0f);
}

// A photo's pixel size is learnt from its file's first bytes when it is added
// and kept with it through saving and reopening, so that the layout knows it
// without reading the file; a catalog saved before it was kept learns it from
// the header once. A file written anew has its size learnt again, also when
// its date was kept.
TEST_F(VQFileCatalogRecordTest, ThePixelSizeLearntAtTheAddIsKeptUntilTheFileChanges) {
    // Noise from a simple recurrence keeps the JPEG above 512 KiB, so reading only the first 64
    // KiB is a real limit on the add.
    QImage grain(1600, 1200, QImage::Format_RGB32);
    quint32 seed = 5;
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x)
            grain.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) | 0xff000000u);
    const QString path = writeImage(dir.filePath(QStringLiteral("wide.jpg")), grain, "jpeg");
    ASSERT_GT(QFileInfo(path).size(), 512 * 1024);
    {
        // BytesRead counts file bytes read while it lives. The add may read the header, but not
        // much beyond 64 KiB plus the slack.
        const OddFiles::BytesRead read;
        ASSERT_TRUE(catalog().addFileEntry(path));
        EXPECT_LE(read.since(), 64 * 1024 + OddFiles::BytesRead::kSlack);
    }
    EXPECT_EQ(record(0).value(entryKey<kEntryPixelSizeKey>()).toString(),
              QStringLiteral("{1600, 1200}"));
    // After a 90 degree rotation the reported size swaps to 1200 by 1600, while the stored pixel
    // size stays 1600 by 1200.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
    // Fails if answering the size reads more than the slack, proving the answer comes from the
    // record and not from the file.
    const auto sizeWithoutReading = [](VQFileCatalog& entries) {
        const OddFiles::BytesRead read;
        const Size size = entries.getFileImageSizeAtIndex(0);
        EXPECT_LE(read.since(), OddFiles::BytesRead::kSlack);
        return size;
    };
    EXPECT_EQ(sizeWithoutReading(catalog()), (Size{1200, 1600}));

    std::unique_ptr<CatalogDocument> again = reopened(catalog().encodedCatalog());
    EXPECT_EQ(sizeWithoutReading(again->fileCatalog()), (Size{1200, 1600}));
    // Builds a record like an older file's by removing entry 0's stored pixel size.
    QVariantMap older = catalog().encodedCatalog();
    QVariantList entries = older.value(key(kCatalogEntriesKey)).toList();
    QVariantMap entry = entries.first().toMap();
    entry.remove(entryKey<kEntryPixelSizeKey>());
    entries.first() = entry;
    older.insert(key(kCatalogEntriesKey), entries);
    std::unique_ptr<CatalogDocument> fromOlder = reopened(older);
    // The size is learnt from the header, answered rotated, and stored again unrotated.
    EXPECT_EQ(fromOlder->fileCatalog().getFileImageSizeAtIndex(0), (Size{1200, 1600}));
    EXPECT_EQ(
        fromOlder->fileCatalog().entryAtIndex(0)->value(entryKey<kEntryPixelSizeKey>()).toString(),
        QStringLiteral("{1600, 1200}"));

    // The file is rewritten as 800 by 500 and given back its old date, so only the content
    // changed. The reopened size, rotated, must be 500 by 800.
    const QDateTime date = QFileInfo(path).lastModified();
    writeImage(path, grain.scaled(800, 500), "jpeg");
    QFile rewritten(path);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    ASSERT_TRUE(rewritten.setFileTime(date, QFileDevice::FileModificationTime));
    rewritten.close();
    std::unique_ptr<CatalogDocument> changed = reopened(catalog().encodedCatalog());
    EXPECT_EQ(changed->fileCatalog().getFileImageSizeAtIndex(0), (Size{500, 800}));
}

TEST_F(VQFileCatalogRecordTest, SerialNumbersAreMadeUniqueAndTheCounterGoesOnAboveThem) {
    // Traced: a keeps 1300 and b, a duplicate, gets 1301. c has none and gets 1302, d keeps 1250,
    // and e's string and f's fraction are not taken, so they get 1303 and 1304. The counter then
    // ends at 1305, even though the stored 1260 was lower.
    QVariantList entries{
        storedFileRecord(QStringLiteral("a.png"), 1300),
        storedFileRecord(QStringLiteral("b.png"), 1300),
        storedFileRecord(QStringLiteral("c.png")),
        storedFileRecord(QStringLiteral("d.png"), 1250),
        storedFileRecord(QStringLiteral("e.png"), QStringLiteral("1260")),
        storedFileRecord(QStringLiteral("f.png"), 5.5),
    };
    // The stored counter lies below a number in use.
    catalog().decodeCatalog(
        {{key(kCatalogEntriesKey), entries}, {key(kCatalogSerialNumberKey), 1260}});
    EXPECT_EQ(serials(), (QList<int>{1300, 1301, 1302, 1250, 1303, 1304}));
    EXPECT_EQ(catalog().nextSerialNumber(), 1305);

    // Valid files read as before: the stored counter above the numbers is kept.
    CatalogDocument valid;
    valid.fileCatalog().decodeCatalog(
        {{key(kCatalogEntriesKey), QVariantList{storedFileRecord(QStringLiteral("a.png"), 1240),
                                                storedFileRecord(QStringLiteral("b.png"), 1234)}},
         {key(kCatalogSerialNumberKey), 1400}});
    // Unique integer serials below a higher stored counter are kept as they are, and the document
    // is not marked edited.
    EXPECT_EQ(valid.fileCatalog().getFileAttributeAtIndex(kCatalogAttrSerialNumber, 0), 1240);
    EXPECT_EQ(valid.fileCatalog().getFileAttributeAtIndex(kCatalogAttrSerialNumber, 1), 1234);
    EXPECT_EQ(valid.fileCatalog().nextSerialNumber(), 1400);
    EXPECT_FALSE(valid.isDocumentEdited());
}

TEST_F(VQFileCatalogRecordTest, ACounterAtTheEndOfTheRangeStillHandsOutFreeNumbers) {
    catalog().decodeCatalog(
        {{key(kCatalogEntriesKey),
          QVariantList{storedFileRecord(QStringLiteral("a.png"), std::numeric_limits<int>::max()),
                       storedFileRecord(QStringLiteral("b.png"), 1234),
                       storedFileRecord(QStringLiteral("c.png"))}}});
    // An entry at the int maximum can't push the counter above it. The expected numbers show the
    // free number following 1234 instead: c gets 1235 and the next is 1236.
    EXPECT_EQ(serials(), (QList<int>{std::numeric_limits<int>::max(), 1234, 1235}));
    EXPECT_EQ(catalog().nextSerialNumber(), 1236);
}

TEST_F(VQFileCatalogRecordTest, CaptionsOfUnknownKindsAreDroppedAlone) {
    // The record holds an unknown kind, a known caption and a bare string; only the known caption
    // survives, at its stored centre.
    QVariantMap known = caption({3, 4})->dictRepresentation();
    QVariantMap unknown = known;
    unknown.insert(key(kKindKey), QStringLiteral("NoSuchCaptionKind"));
    QVariantMap stored = storedFileRecord(QStringLiteral("a.png"));
    stored.insert(entryKey<kEntryCaptionsKey>(),
                  QVariantList{unknown, known, QStringLiteral("text")});
    catalog().decodeCatalog({{key(kCatalogEntriesKey), QVariantList{stored}}});
    const QVariantList captions = catalog().getFileImageCaptionsAtIndex(0);
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0].value<TMObjectRef>()->center(), (Point{3, 4}));
}

TEST_F(VQFileCatalogRecordTest, SettingsOfTheRecordAreTakenWhenTheyFit) {
    // Float width and height, a bool flag and a list of extensions are taken, and the non-string
    // list member 3 is dropped.
    catalog().decodeCatalog({{key(kCatalogThumbWidthKey), 96.0f},
                             {key(kCatalogThumbHeightKey), 64.0f},
                             {key(kCatalogAllowDeferedLoaderKey), true},
                             {key(kCatalogFileTypesKey), QVariantList{QStringLiteral("jpg"), 3}}});
    EXPECT_EQ(catalog().thumbnailSize(), (Size{96, 64}));
    EXPECT_TRUE(catalog().usesDeferedLoader());
    EXPECT_EQ(catalog().fileExtensionFilters(), QStringList{QStringLiteral("jpg")});
    // A negative width, a string height and an integer flag don't fit, so the earlier thumbnail
    // size and flag remain.
    catalog().decodeCatalog({{key(kCatalogThumbWidthKey), -5.0f},
                             {key(kCatalogThumbHeightKey), QStringLiteral("big")},
                             {key(kCatalogAllowDeferedLoaderKey), 1}});
    EXPECT_EQ(catalog().thumbnailSize(), (Size{96, 64}));
    EXPECT_TRUE(catalog().usesDeferedLoader());
    catalog().setUsesDeferedLoader(false);
}

TEST_F(VQFileCatalogRecordTest, OlderBookPlacementsGoToTheLayout) {
    // A book container in a catalog record is handed unchanged to the template mapper's book
    // container, and is never written back.
    const QVariantMap page{{QStringLiteral("Pos0"), 1234}};
    catalog().decodeCatalog({{key(kCatalogBookContainerKey), QVariantList{page}}});
    EXPECT_EQ(document->templateMapper()->bookContainer()->pages, QList<QVariantMap>{page});
    EXPECT_FALSE(catalog().encodedCatalog().contains(key(kCatalogBookContainerKey)));
}

TEST_F(VQFileCatalogRecordTest, AReferenceRepairedWhileReadingLeavesTheDocumentModified) {
    // The photo is renamed after encoding. Reopening finds it under its new name, and that repair
    // marks the document both modified on decode and edited.
    addPhotos(1);
    const QVariantMap encoded = catalog().encodedCatalog();
    const QString path = record(0).value(entryKey<kEntryPathKey>()).toString();
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("renamed.png"))));
    const auto other = reopened(encoded);
    EXPECT_EQ(other->fileCatalog().getFileAttributeAtIndex(kCatalogAttrPath, 0),
              QVariant(dir.filePath(QStringLiteral("renamed.png"))));
    EXPECT_TRUE(other->modifiedOnDecode());
    EXPECT_TRUE(other->isDocumentEdited());
}

TEST_F(VQFileCatalogRecordTest, MatchesCriteriaByExtensionOrContentType) {
    const QString noExtension =
        writeImage(dir.filePath(QStringLiteral("IMG_0001")), quadrantImage(8, 8), "jpeg");
    const QString png = photo(QStringLiteral("b.png"));
    const QString pngWithoutExtension = dir.filePath(QStringLiteral("pic"));
    ASSERT_TRUE(QFile::copy(png, pngWithoutExtension));
    // A document's catalog starts with the extensions the importer reads.
    EXPECT_TRUE(catalog().matchesCriteria(dir.filePath(QStringLiteral("IMG.JPG"))));
    catalog().setFileExtensionFilters({});
    EXPECT_FALSE(catalog().matchesCriteria(dir.filePath(QStringLiteral("IMG.JPG"))));
    // A quoted filter matches the file's content type rather than its name. So IMG_0001, holding
    // JPEG bytes, passes, while the PNG fails both as b.png and as pic until the quoted pngf
    // filter is set.
    catalog().setFileExtensionFilters({QStringLiteral("jpg"), QStringLiteral("'JPEG'")});
    EXPECT_TRUE(catalog().matchesCriteria(dir.filePath(QStringLiteral("IMG.JPG"))));
    EXPECT_TRUE(catalog().matchesCriteria(noExtension));
    EXPECT_FALSE(catalog().matchesCriteria(png));
    EXPECT_FALSE(catalog().matchesCriteria(pngWithoutExtension));
    catalog().setFileExtensionFilters({QStringLiteral("'pngf'")});
    EXPECT_TRUE(catalog().matchesCriteria(pngWithoutExtension));
}

TEST(VQFileCatalogVolumeTest, MountedVolumeIsTheThirdComponentUnderVolumes) {
    // Only an absolute path whose first component is Volumes and that has a second name yields
    // that name. Every other case, including a bare or trailing-slash Volumes, yields a null
    // string.
    const struct {
        const char* path;
        const char* volume;
    } cases[] = {
        {"/Volumes/Backup/Photos/a.jpg", "Backup"},
        {"/Volumes/Backup", "Backup"},
        {"/Users/x/a.jpg", nullptr},
        {"/Volumes", nullptr},
        {"/Volumes/", nullptr},
        {"Volumes/Backup/a.jpg", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString volume = VQFileCatalog::extractMountedVolume(QString::fromLatin1(c.path));
        if (c.volume)
            EXPECT_EQ(volume, QString::fromLatin1(c.volume)) << c.path;
        else
            EXPECT_TRUE(volume.isNull()) << c.path;
    }
}

} // namespace

// Filters worked out when first needed are worked out once, saved with the
// catalog like any others, and give way to filters the stored catalog holds.
TEST_F(VQFileCatalogRecordTest, FiltersWorkedOutWhenNeededAreWorkedOutOnceAndGiveWay) {
    // The provider is not called when it is set. The first encode calls it once, and the later
    // query reuses that result, so workedOut is 1 afterwards.
    int workedOut = 0;
    catalog().setFileExtensionFiltersWhenNeeded([&] {
        ++workedOut;
        return QStringList{QStringLiteral("jpg"), QStringLiteral("tif")};
    });
    EXPECT_EQ(workedOut, 0);
    EXPECT_EQ(catalog().encodedCatalog().value(key(kCatalogFileTypesKey)).toStringList(),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("tif")}));
    EXPECT_EQ(catalog().fileExtensionFilters(),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("tif")}));
    EXPECT_EQ(workedOut, 1);

    // A second provider is set, but decoding a stored list replaces it without calling it, so the
    // list read is the one used and the count stays at 1.
    catalog().setFileExtensionFiltersWhenNeeded([&] {
        ++workedOut;
        return QStringList{QStringLiteral("png")};
    });
    catalog().decodeCatalog({{key(kCatalogFileTypesKey), QStringList{QStringLiteral("gif")}}});
    EXPECT_EQ(catalog().fileExtensionFilters(), QStringList{QStringLiteral("gif")});
    EXPECT_EQ(workedOut, 1);
}
