/*
 * Tests the catalog as an ordered list of entries: serial numbers, insertion and move positions,
 * removal and its undo, pictures held in the document with their temporary files, the check of
 * entries against files on disk, selection and markers, the notices each operation posts, the
 * answers kept for the whole catalog, and how rotation turns red-eye spots and captions. Most
 * notices are queued, and drainEvents runs the event loop before the tests look at the recorder or
 * the undo stack. The fixture's helpers add photos, read names and serials, and give access to the
 * undo manager.
 */
#include "CatalogFixture.h"

#include "framework/model/TMObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

class VQFileCatalogListTest : public CatalogFixture {
protected:
    // Names of all entries in list order, used to compare whole orderings before and after moves
    // and undos.
    QList<QString> names() {
        QList<QString> list;
        for (int i = 0; i < catalog().fileCount(); ++i)
            list.append(name(i));
        return list;
    }
    // The stored path attribute; for a picture held in the document this is its temporary file.
    QString entryPath(int index) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
    }
};

// Packs four floats as raw bytes, 16 bytes for x, y, width and height, the form in which the
// catalog stores the crop and the red-eye rectangles.
QByteArray rectData(float x, float y, float w, float h) {
    const float v[4] = {x, y, w, h};
    return QByteArray(reinterpret_cast<const char*>(v), sizeof v);
}

// A solid red picture for entries held in the document rather than read from a file.
Image solidPicture(int width, int height) {
    return Image(solidImage(width, height, Qt::red));
}

} // namespace

TEST_F(VQFileCatalogListTest, SerialNumbersStartAt1234AndAreNeverHandedOutTwice) {
    addPhotos(3);
    EXPECT_EQ(serials(), (QList<int>{1234, 1235, 1236}));
    catalog().removeSerialNumberEntry(1235);
    drainEvents();
    // Undoing the removal of 1235 puts the entry back with its old number.
    ASSERT_TRUE(undo().undo());
    // The restored entry keeps its number; the next one is new.
    EXPECT_EQ(serials(), (QList<int>{1234, 1235, 1236}));
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("next.png"))));
    // The new entry gets 1237, so restoring 1235 did not move the counter back.
    EXPECT_EQ(serials().last(), 1237);
    // findSerialNumber gives the index, here 2, and an unknown number gives -1.
    EXPECT_EQ(catalog().findSerialNumber(1236), 2);
    EXPECT_EQ(catalog().indexOfEntryWithSerialNumber(999), -1);
}

TEST_F(VQFileCatalogListTest, PositionsOutsideTheListAppend) {
    addPhotos(2);
    // Starting from two entries, -1 appends at index 2. Position 3 equals the count at that moment
    // and lands at 3. Position 100 appends at 4, 0 inserts at the front, and 2 inserts at 2,
    // leaving seven entries.
    const struct {
        int position;
        int expectedIndex;
    } cases[] = {{-1, 2}, {3, 3}, {100, 4}, {0, 0}, {2, 2}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const QString file = QStringLiteral("at%1.png").arg(n++);
        ASSERT_TRUE(catalog().addFileEntryAtPosition(photo(file), c.position));
        EXPECT_EQ(name(c.expectedIndex), file);
    }
    EXPECT_EQ(catalog().fileCount(), 7);
    // getEntryPosition is one-based. at2.png landed at index 4, and the inserts at 0 and 2 pushed
    // it to 6, so the answer is 7. A path that is not in the catalog gives 0.
    EXPECT_EQ(catalog().getEntryPosition(dir.filePath(QStringLiteral("at2.png"))), 7);
    EXPECT_EQ(catalog().getEntryPosition(QStringLiteral("nothing")), 0);
}

TEST_F(VQFileCatalogListTest, MovesAreUndoneFromWhereTheRecordLanded) {
    addPhotos(6);
    const QList<QString> start = names();

    // In six entries, moving 2 to 5 takes the record out and puts it in the last place; the undo
    // step is named Move Photo.
    catalog().moveEntryFromIndexToIndex(2, 5);
    EXPECT_EQ(name(5), start[2]);
    drainEvents();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Move Photo"));
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(names(), start);
    ASSERT_TRUE(undo().redo());
    EXPECT_EQ(name(5), start[2]);
    ASSERT_TRUE(undo().undo());

    // Past the end appends; undo must find the record at its real place.
    catalog().moveEntryFromIndexToIndex(1, 10);
    // Destination 10 is past the end, so the record goes last, to index 5. Undo has to take it
    // back from 5, not from 10.
    EXPECT_EQ(name(5), start[1]);
    drainEvents();
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(names(), start);

    // A source outside the list moves nothing and registers nothing.
    undo().removeAllActions();
    // Source 6 equals the count and -1 is before the start, so neither names an entry.
    catalog().moveEntryFromIndexToIndex(6, 0);
    catalog().moveEntryFromIndexToIndex(-1, 0);
    drainEvents();
    EXPECT_EQ(names(), start);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(VQFileCatalogListTest, UndoingAnAddRemovesTheEntryEvenAfterAMove) {
    addPhotos(3);
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("late.png"))));
    drainEvents();
    // The late entry at index 3 moves to the front before the two undos.
    catalog().moveEntryFromIndexToIndex(3, 0);
    drainEvents();
    ASSERT_TRUE(undo().undo()); // the move
    // With the move undone the entry is back at 3, and undoing the add removes it; position 0
    // below confirms it is gone.
    ASSERT_TRUE(undo().undo()); // the add
    EXPECT_EQ(catalog().fileCount(), 3);
    EXPECT_EQ(catalog().getEntryPosition(dir.filePath(QStringLiteral("late.png"))), 0);
}

TEST_F(VQFileCatalogListTest, RemovalIsUndoneAtItsPlaceAndOlderStepsStillFindTheEntry) {
    addPhotos(2);
    // The order is p0 (1234), mid (1236), p1 (1235), and mid becomes the selection below.
    ASSERT_TRUE(catalog().addFileEntryAtPosition(photo(QStringLiteral("mid.png")), 1));
    drainEvents();
    catalog().setSelectionAtIndex(1);
    drainEvents();
    NoticeRecorder recorder(&catalog());

    // Removing the selected mid entry posts one removal notice and a selection notice with an
    // empty updatedIndexes list.
    catalog().removeSerialNumberEntry(1236);
    EXPECT_EQ(catalog().fileCount(), 2);
    drainEvents();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Remove"));
    EXPECT_EQ(recorder.count(kVQFileCatalogFileRemovedNofity), 1);
    EXPECT_EQ(recorder.infos(kVQFileCatalogSelectionChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("updatedIndexes"), QVariantList()}}}));

    recorder.clear();
    // Undo puts mid back at index 1, selected again, so the selection notice names index 1.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(name(1), QStringLiteral("mid.png"));
    EXPECT_EQ(serials(), (QList<int>{1234, 1236, 1235}));
    drainEvents();
    EXPECT_EQ(recorder.count(kVQFileCatalogFileAddedNofity), 1);
    EXPECT_EQ(recorder.infos(kVQFileCatalogSelectionChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("updatedIndexes"), indexList({1})}}}));

    // The add of the same photo, older on the stack, still finds it.
    ASSERT_TRUE(undo().undo());
    // The older add step still finds mid and removes it, although a removal and its undo came in
    // between; serial 1236 is gone.
    EXPECT_EQ(catalog().fileCount(), 2);
    EXPECT_EQ(catalog().findSerialNumber(1236), -1);
    // An unknown number does nothing.
    drainEvents();
    recorder.clear();
    // 4711 names no entry, so nothing is removed and no notice is posted.
    catalog().removeSerialNumberEntry(4711);
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(VQFileCatalogListTest, RawEntriesAreNamedWithTheNextFreeNumber) {
    // Pictures held in the document are named Image n, where n is the next number not yet in use.
    catalog().addImageEntry(solidPicture(8, 8));
    catalog().addImageEntry(solidPicture(8, 8));
    EXPECT_EQ(names(), (QList<QString>{QStringLiteral("Image 1"), QStringLiteral("Image 2")}));
    auto taken = std::make_shared<VQFileCatalogEntry>();
    taken->insert(entryKey<kEntryRawImageFlagKey>(), true);
    taken->insert(entryKey<kEntryRawImageNameKey>(), QStringLiteral("Image 3"));
    taken->insert(entryKey<kEntryRawImageDataKey>(), QVariant::fromValue(solidPicture(8, 8)));
    // An entry whose name Image 3 is already taken makes the next picture skip to Image 4.
    catalog().addObjectEntry(taken);
    catalog().addImageEntry(solidPicture(8, 8));
    EXPECT_EQ(name(3), QStringLiteral("Image 4"));
    // A picture held in the document reports this fixed location text and the raw flag.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrLocation, 0).toString(),
              QStringLiteral("In the document"));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrIsRaw, 0), QVariant(true));
}

TEST_F(VQFileCatalogListTest, RawPictureComesBackFromItsTemporaryFile) {
    catalog().addImageEntry(solidPicture(30, 20));
    // Reading the image writes the picture to a TIFF in the host's temporary folder, named after
    // the entry, and stores that file as the entry's path.
    const Image picture = catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).value<Image>();
    ASSERT_EQ(picture.pixelSize(), QSize(30, 20));
    const QString path = entryPath(0);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(testHost.tempFolder()).absolutePath());
    EXPECT_TRUE(path.endsWith(QStringLiteral("Image 1.tiff")));

    drainEvents();
    // Removing the entry deletes its temporary file.
    catalog().removeSerialNumberEntry(1234);
    EXPECT_FALSE(QFileInfo::exists(path));
    drainEvents();
    ASSERT_TRUE(undo().undo());
    // The restored entry writes its file again.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrImage, 0, QVariant());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).value<Image>().pixelSize(),
              QSize(30, 20));
    EXPECT_TRUE(QFileInfo::exists(entryPath(0)));
}

TEST_F(VQFileCatalogListTest, OnlyFilesDirectlyInTheTemporaryFolderAreTemporary) {
    const QString temp = testHost.tempFolder();
    // Only direct children of the temporary folder count. A sibling folder whose name begins with
    // the folder's path, a subfolder, a name joined to the path without a separator, and the empty
    // string all give false.
    EXPECT_TRUE(VQFileCatalog::isTemporaryFile(temp + QStringLiteral("/vyx1x.tiff")));
    EXPECT_FALSE(VQFileCatalog::isTemporaryFile(temp + QStringLiteral("Other/x.tiff")));
    EXPECT_FALSE(VQFileCatalog::isTemporaryFile(temp + QStringLiteral("/sub/x.tiff")));
    EXPECT_FALSE(VQFileCatalog::isTemporaryFile(temp + QStringLiteral("x.tiff")));
    EXPECT_FALSE(VQFileCatalog::isTemporaryFile(QString()));
    // createTempPath gives a fresh prefix inside the temporary folder. A name appended to it
    // counts as temporary and starts with vyx, and two calls give different prefixes.
    const QString made = VQFileCatalog::createTempPath() + QStringLiteral("a.png");
    EXPECT_TRUE(VQFileCatalog::isTemporaryFile(made));
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral("vyx")));
    EXPECT_NE(VQFileCatalog::createTempPath(), VQFileCatalog::createTempPath());
}

TEST_F(VQFileCatalogListTest, AFailedTemporaryWriteKeepsTheRawEntry) {
    auto record = std::make_shared<VQFileCatalogEntry>();
    record->insert(entryKey<kEntryRawImageFlagKey>(), true);
    record->insert(entryKey<kEntryRawImageNameKey>(), QStringLiteral("a/b"));
    record->insert(entryKey<kEntryRawImageDataKey>(), QVariant::fromValue(solidPicture(10, 10)));
    catalog().addObjectEntry(record);
    // A file where the temporary folder should be: nothing can be written there.
    const QString temp = testHost.tempFolder();
    // Replacing the temporary folder with a plain file makes every write of the picture fail.
    ASSERT_TRUE(QDir(temp).removeRecursively());
    QFile blocker(temp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NoticeRecorder recorder(&catalog());
    // When the write fails, image and thumbnail come back invalid, the entry stays, and one error
    // notice with code 99 is posted.
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isValid());
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isValid());
    EXPECT_EQ(catalog().fileCount(), 1);
    drainEvents();
    ASSERT_EQ(recorder.count(kUTErrorNofity), 1);
    EXPECT_EQ(recorder.infos(kUTErrorNofity)[0].value(QStringLiteral("ErrCode")), QVariant(99));

    // Once the folder can be written, the picture is there; the name's slash is not
    // taken for a folder.
    ASSERT_TRUE(QFile::remove(temp));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).value<Image>().pixelSize(),
              QSize(10, 10));
    EXPECT_TRUE(entryPath(0).endsWith(QStringLiteral("a_b.tiff")));
}

TEST_F(VQFileCatalogListTest, ACopyOfARawEntryMakesItsOwnTemporaryFile) {
    catalog().addImageEntry(solidPicture(12, 9));
    catalog().setSelectionAtIndex(0);
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
    const QString sourcePath = entryPath(0);
    ASSERT_FALSE(sourcePath.isEmpty());

    CatalogDocument other;
    VQFileCatalog& copy = other.fileCatalog();
    // Copies source index 0 into the empty catalog with -1 as the destination, so the copy becomes
    // its only entry.
    copy.addEntryFromCatalogFromIndexToIndex(catalog(), 0, -1);
    ASSERT_EQ(copy.fileCount(), 1);
    // The copy does not take the source's temporary path, is not selected, and carries serial 1234
    // in the new catalog.
    EXPECT_FALSE(copy.getFileAttributeAtIndex(kCatalogAttrPath, 0).isValid());
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrSelected, 0), QVariant(false));
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrSerialNumber, 0), QVariant(1234));

    catalog().removeSerialNumberEntry(1234);
    EXPECT_FALSE(QFileInfo::exists(sourcePath));
    // After the source entry and its file are gone, the copy still rebuilds its picture and writes
    // its own temporary file under a different path.
    copy.setFileAttributeAtIndexToValue(kCatalogAttrImage, 0, QVariant());
    EXPECT_EQ(copy.getFileAttributeAtIndex(kCatalogAttrImage, 0).value<Image>().pixelSize(),
              QSize(12, 9));
    EXPECT_EQ(copy.fileCount(), 1);
    EXPECT_NE(copy.getFileAttributeAtIndex(kCatalogAttrPath, 0).toString(), sourcePath);
    // Nothing at the index: nothing is copied.
    copy.addEntryFromCatalogFromIndexToIndex(catalog(), 5, -1);
    EXPECT_EQ(copy.fileCount(), 1);
    drainEvents();
}

TEST_F(VQFileCatalogListTest, AMissingFileIsNotAdded) {
    NoticeRecorder recorder(&catalog());
    // A missing file is refused: no entry, no undo step, one error notice with code 143 and no
    // added notice.
    EXPECT_FALSE(catalog().addFileEntry(dir.filePath(QStringLiteral("absent.png"))));
    EXPECT_EQ(catalog().fileCount(), 0);
    drainEvents();
    EXPECT_FALSE(undo().canUndo());
    ASSERT_EQ(recorder.count(kUTErrorNofity), 1);
    EXPECT_EQ(recorder.infos(kUTErrorNofity)[0].value(QStringLiteral("ErrCode")), QVariant(143));
    EXPECT_EQ(recorder.count(kVQFileCatalogFileAddedNofity), 0);
}

TEST_F(VQFileCatalogListTest, ChangeTestsDropCachesAndDisableMissingFilesOnce) {
    addPhotos(2);
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
    NoticeRecorder recorder(&catalog());
    // With nothing changed on disk, the check returns false and posts nothing.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    EXPECT_TRUE(recorder.notices.empty());

    QFile touched(entryPath(0));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // An older modification time marks entry 0's file as changed.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                    QFileDevice::FileModificationTime));
    touched.close();
    // Out of its folder and out of reach of its file reference.
    const QString gone = entryPath(1);
    const QString away = dir.filePath(QStringLiteral("away/p1.png"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("away")));
    ASSERT_TRUE(QFile::rename(gone, away));

    // The check now finds changes. Entry 0 drops its cached picture, to be read again, and entry 1
    // is disabled. One property notice and one attribute notice naming index 1 are posted, and
    // after the loop turns one error notice follows.
    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImageLoaded, 0), QVariant(false));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1), QVariant(false));
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 1);
    EXPECT_EQ(recorder.infos(kVQFileCatalogAttributeChangedNofity),
              (QList<QVariantMap>{{{QStringLiteral("vq_index"), 1}}}));
    // A missing photo shows a picture saying so and stays in the catalog.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).value<Image>().pixelSize(),
              QSize(320, 240));
    EXPECT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 1).isNull());
    EXPECT_EQ(catalog().fileCount(), 2);
    drainEvents();
    EXPECT_EQ(recorder.count(kUTErrorNofity), 1);

    recorder.clear();
    // A second check finds entry 1 already disabled, so it returns false and stays silent.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());

    ASSERT_TRUE(QFile::rename(away, gone));
    // With the file back at its path, the check enables entry 1 again.
    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1), QVariant(true));
}

TEST_F(VQFileCatalogListTest, SelectionMovesAroundTheEnds) {
    // On an empty catalog both moves do nothing.
    catalog().advanceSelection();
    catalog().retreatSelection();
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());
    addPhotos(3);
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());
    // With nothing selected, advancing selects index 0. Retreating from 0 wraps to the last, 2,
    // and advancing from 2 wraps to 0.
    catalog().advanceSelection();
    EXPECT_EQ(catalog().getSelectedIndices(), (QList<int>{0}));
    catalog().retreatSelection();
    EXPECT_EQ(catalog().getSelectedIndices(), (QList<int>{2}));
    catalog().advanceSelection();
    EXPECT_EQ(catalog().getSelectedIndices(), (QList<int>{0}));
    EXPECT_EQ(catalog().lastSelectedIndex(), 0);
    catalog().selectAll();
    EXPECT_EQ(catalog().getSelectedIndices(), (QList<int>{0, 1, 2}));
    catalog().clearSelection();
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());
    // With nothing selected, the last selected index is -1.
    EXPECT_EQ(catalog().lastSelectedIndex(), -1);
    // Index -1 selects the last entry.
    catalog().setSelectionAtIndex(-1);
    EXPECT_EQ(catalog().getSelectedIndices(), (QList<int>{2}));
}

TEST_F(VQFileCatalogListTest, EachOperationAnnouncesItself) {
    NoticeRecorder recorder(&catalog());
    addPhotos(5);
    // A batch of adds is announced once.
    EXPECT_EQ(recorder.count(kVQFileCatalogFileAddedNofity), 1);

    recorder.clear();
    for (int index : {1, 3, 4})
        catalog().setSelectionAtIndex(index);
    // Entries start marked: unmarking the selection 1, 3, 4 and then entry 0 leaves only 2 marked,
    // in one step named Mark Photo.
    catalog().setSelectionMarker(false);
    catalog().clearMarkerAtIndex(0);
    EXPECT_TRUE(recorder.notices.empty()); // queued until the loop turns
    drainEvents();
    // Each selection call yields its own notice, in call order.
    EXPECT_EQ(recorder.infos(kVQFileCatalogSelectionChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("updatedIndexes"), indexList({1})}},
                                  {{QStringLiteral("updatedIndexes"), indexList({3})}},
                                  {{QStringLiteral("updatedIndexes"), indexList({4})}}}));
    // Marker notices coalesce into the last one.
    EXPECT_EQ(recorder.infos(kVQFileCatalogMarkerChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("updatedIndexes"), indexList({0})}}}));
    EXPECT_EQ(catalog().getMarkedIndices(), (QList<int>{2}));
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Mark Photo"));

    recorder.clear();
    catalog().setSelectionMarker(true);
    drainEvents();
    // Marking the selection lists its indexes from the highest down: 4, 3, 1.
    EXPECT_EQ(recorder.infos(kVQFileCatalogMarkerChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("updatedIndexes"), indexList({4, 3, 1})}}}));

    recorder.clear();
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrCrop, 2, rectData(1, 2, 3, 4));
    // A crop change is posted at once, not queued, with attribute number 25 and the entry index;
    // its undo step is named Crop.
    EXPECT_EQ(recorder.infos(kVQFileCatalogPhotoVisiblyChangedNotify),
              (QList<QVariantMap>{{{QStringLiteral("attr"), 25}, {QStringLiteral("index"), 2}}}));
    drainEvents();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Crop"));

    recorder.clear();
    // The two moves coalesce into one moved notice, and the removal gives one removed notice.
    catalog().moveEntryFromIndexToIndex(0, 3);
    catalog().moveEntryFromIndexToIndex(3, 0);
    catalog().removeEntryAtIndex(4);
    drainEvents();
    EXPECT_EQ(recorder.count(kVQFileCatalogEntriesMovedNofity), 1);
    EXPECT_EQ(recorder.count(kVQFileCatalogFileRemovedNofity), 1);

    recorder.clear();
    // With notices disabled, selection, crop and removal post nothing, even after the loop turns.
    catalog().setNotificationsDisabled(true);
    catalog().setSelectionAtIndex(0);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrCrop, 0, rectData(1, 2, 3, 4));
    catalog().removeEntryAtIndex(0);
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(VQFileCatalogListTest, ModifiedEntriesAreThoseWithAdjustments) {
    addPhotos(3);
    // Sharpness 1 on entry 1 and one red-eye spot on entry 2 make exactly those two modified,
    // while entry 0 keeps its defaults.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrSharpness, 1, 1);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRedEye, 2,
                                             QVariantList{rectData(0, 0, 10, 10)});
    EXPECT_EQ(catalog().getModifiedFileIndices(), (QList<int>{1, 2}));
    EXPECT_TRUE(catalog().hasModifiedEntries());
}

namespace {

// What the catalog answers of itself as a whole, worked out entry by entry
// from the attributes instead.
void expectWholeAnswersAgreeWithTheEntries(VQFileCatalog& catalog, const char* step) {
    SCOPED_TRACE(step);
    QList<int> selected, modified;
    int marked = 0;
    VQFileCatalog::SelectionKinds kinds;
    for (int i = 0; i < catalog.fileCount(); ++i) {
        const auto attribute = [&](int id) { return catalog.getFileAttributeAtIndex(id, i); };
        marked += attribute(kCatalogAttrMarked).toBool();
        // An entry counts as modified if rotation or sharpness is not 0, if contrast, saturation
        // or brightness is not 1, or if it has any red-eye spot.
        if (attribute(kCatalogAttrRotation).toFloat() != 0 ||
            attribute(kCatalogAttrSharpness).toFloat() != 0 ||
            attribute(kCatalogAttrContrast).toFloat() != 1 ||
            attribute(kCatalogAttrSaturation).toFloat() != 1 ||
            attribute(kCatalogAttrBrightness).toFloat() != 1 ||
            !attribute(kCatalogAttrRedEye).toList().isEmpty())
            modified.append(i);
        const int serial = attribute(kCatalogAttrSerialNumber).toInt();
        // Every serial must map back to the index it sits at, so the serial lookup has to follow
        // moves and removals.
        EXPECT_EQ(catalog.indexOfEntryWithSerialNumber(serial), i) << serial;
        if (!attribute(kCatalogAttrSelected).toBool())
            continue;
        selected.append(i);
        const bool enabled = attribute(kCatalogAttrEnabled).toBool();
        // The kinds gather over selected entries only: any enabled, any disabled, any local file,
        // any URL.
        kinds.enabled |= enabled;
        kinds.disabled |= !enabled;
        kinds.file |= attribute(kCatalogAttrIsLocalFile).toBool();
        kinds.url |= attribute(kCatalogAttrIsURL).toBool();
    }
    EXPECT_EQ(catalog.getSelectedIndices(), selected);
    EXPECT_EQ(catalog.selectedCount(), selected.size());
    EXPECT_EQ(catalog.markedCount(), marked);
    EXPECT_EQ(catalog.getModifiedFileIndices(), modified);
    EXPECT_EQ(catalog.hasModifiedEntries(), !modified.isEmpty());
    const VQFileCatalog::SelectionKinds answered = catalog.selectionKinds();
    EXPECT_EQ(answered.enabled, kinds.enabled);
    EXPECT_EQ(answered.disabled, kinds.disabled);
    EXPECT_EQ(answered.file, kinds.file);
    EXPECT_EQ(answered.url, kinds.url);
}

} // namespace

// The window asks the catalog these without a walk over its entries: what is
// kept for them follows every kind of change.
TEST_F(VQFileCatalogListTest, WholeCatalogAnswersFollowEveryKindOfChange) {
    VQFileCatalog& c = catalog();
    const auto check = [&](const char* step) {
        drainEvents();
        expectWholeAnswersAgreeWithTheEntries(c, step);
    };
    addPhotos(4);
    // A document picture and a URL entry join the four files, so the selection below covers files,
    // document pictures and URLs.
    c.addImageEntry(solidPicture(20, 10));
    c.addURLEntry(QUrl(QStringLiteral("http://127.0.0.1:9/none.png")));
    check("added");
    for (int index : {0, 2, 4, 5})
        c.setSelectionAtIndex(index);
    check("selected");
    c.setFileAttributeAtIndexToValue(kCatalogAttrRotation, 2, 90.0f);
    c.setFileAttributeAtIndexToValue(kCatalogAttrBrightness, 0, 1.2f);
    c.setFileAttributeAtIndexToValue(kCatalogAttrRedEye, 3, QVariantList{rectData(0, 0, 4, 4)});
    // Entry 1 starts marked, so the toggle unmarks it.
    c.toggleMarkerAtIndex(1);
    check("turned, enhanced, filtered, unmarked");
    // Undoes the most recent undo step.
    undo().undo();
    check("undone");
    // Deleting entry 0's file lets the change check disable it, which moves it from the enabled
    // kind to the disabled one.
    ASSERT_TRUE(QFile::remove(entryPath(0)));
    c.testAllEntriesForChanges();
    check("a file gone");
    c.moveEntryFromIndexToIndex(3, 0);
    c.moveEntryFromIndexToIndex(1, 5);
    check("moved");
    const int serial = c.getFileAttributeAtIndex(kCatalogAttrSerialNumber, 2).toInt();
    c.removeSerialNumberEntry(serial);
    check("removed");
    undo().undo();
    check("removal undone");
    c.resetEntryAtIndex(c.indexOfEntryWithSerialNumber(serial));
    // Copies entry 2 of this same catalog to position 0.
    c.addEntryFromCatalogFromIndexToIndex(c, 2, 0);
    check("reset and copied");
    // A snapshot must carry the same kept answers as the live catalog.
    expectWholeAnswersAgreeWithTheEntries(*c.snapshot(), "snapshot");
    // Encoding and decoding replaces the entries, and the kept answers must be rebuilt from what
    // was read.
    c.decodeCatalog(c.encodedCatalog());
    check("read back");
    c.selectAll();
    // Select all and then drop one, so the kept selection answers must follow a single
    // deselection.
    c.clearSelectionAtIndex(1);
    check("all but one selected");
}

TEST_F(VQFileCatalogListTest, RedEyeSpotsTurnWithThePhoto) {
    // The first list element is the frame 0, 0, 400, 300, and it turns with the spots. At 90 the
    // spot 10, 20, 30, 40 gets x = 20 and y = 400 - 10 - 30 = 360, with width and height swapped;
    // -270 is the same turn. At 180 it gets 360 and 300 - 20 - 40 = 240, and at 270 it gets 240
    // and y = 10. 45 is no quarter turn and leaves the spot as it was.
    const struct {
        float degrees;
        Rect spot;
        Rect bounds;
    } cases[] = {
        {90, Rect(20, 360, 40, 30), Rect(0, 0, 300, 400)},
        {-270, Rect(20, 360, 40, 30), Rect(0, 0, 300, 400)},
        {180, Rect(360, 240, 30, 40), Rect(0, 0, 400, 300)},
        {270, Rect(240, 10, 40, 30), Rect(0, 0, 300, 400)},
        {45, Rect(10, 20, 30, 40), Rect(0, 0, 400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        VQFileCatalogEntry record;
        record.insert(entryKey<kEntryRedEyeKey>(),
                      QVariantList{rectData(0, 0, 400, 300), rectData(10, 20, 30, 40)});
        VQFileCatalog::rotateEntryRedEyeArrayRotation(record, c.degrees);
        const QVariantList spots = record.value(entryKey<kEntryRedEyeKey>()).toList();
        ASSERT_EQ(spots.size(), 2);
        const Rect& b = c.bounds;
        const Rect& s = c.spot;
        EXPECT_EQ(spots[0].toByteArray(), rectData(b.minX(), b.minY(), b.width(), b.height()));
        EXPECT_EQ(spots[1].toByteArray(), rectData(s.minX(), s.minY(), s.width(), s.height()));
    }
    VQFileCatalogEntry empty;
    // A record without spots is left without the key rather than given an empty list.
    VQFileCatalog::rotateEntryRedEyeArrayRotation(empty, 90);
    EXPECT_FALSE(empty.contains(entryKey<kEntryRedEyeKey>()));
}

TEST_F(VQFileCatalogListTest, CaptionsTurnAboutThePhotoCentre) {
    // The centre 200, 150 is that of a 400 by 300 photo. A 90 turn takes the caption centre 50, 60
    // to 60, 400 - 50 = 350 and its rotation from 30 to 300. A -90 turn gives 300 - 60 = 240, 50
    // with rotation 120, and 180 gives 350, 240 with 210. A 30 turn leaves the centre where it is.
    const struct {
        float degrees;
        Point center;
        float rotation;
    } cases[] = {
        {90, Point{60, 350}, 300},
        {-90, Point{240, 50}, 120},
        {180, Point{350, 240}, 210},
        {30, Point{50, 60}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        TMObjectRef caption = TMObject::newTemplateObject();
        caption->setAbsoluteCenter(Point{50, 60});
        caption->setAbsoluteRotation(30);
        caption->setRotationLocked(true);
        VQFileCatalogEntry record;
        record.insert(entryKey<kEntryCaptionsKey>(), QVariantList{QVariant::fromValue(caption)});
        VQFileCatalog::rotateEntryCaptionArrayOnCenterRotation(record, Point{200, 150}, c.degrees);
        EXPECT_EQ(caption->center(), c.center);
        EXPECT_EQ(caption->rotation(), c.rotation);
    }
    drainEvents();
}

// The centre is the photo's whether or not its picture is cached, also right
// after the catalog is reopened, when no size is known yet.
TEST_F(VQFileCatalogListTest, CaptionsTurnAboutThePhotoWithOrWithoutItsPicture) {
    enum class Start { Cached, NotCached, Reopened };
    // Cached loads the picture before each turn, NotCached never loads it, and Reopened turns a
    // catalog decoded from the encoded one.
    for (Start start : {Start::Cached, Start::NotCached, Start::Reopened}) {
        SCOPED_TRACE(int(start));
        auto owner = std::make_unique<CatalogDocument>();
        VQFileCatalog* turned = &owner->fileCatalog();
        ASSERT_TRUE(turned->addFileEntry(photo(QStringLiteral("r.png"), 400, 300)));
        TMObjectRef caption = TMObject::newTemplateObject();
        caption->setAbsoluteCenter(Point{50, 60});
        turned->setFileAttributeAtIndexToValue(kCatalogAttrCaptions, 0,
                                               QVariantList{QVariant::fromValue(caption)});
        std::unique_ptr<CatalogDocument> reopened;
        if (start == Start::Reopened) {
            reopened = std::make_unique<CatalogDocument>();
            reopened->fileCatalog().decodeCatalog(turned->encodedCatalog());
            turned = &reopened->fileCatalog();
            // Decoding makes its own caption objects, so the caption to watch is taken from the
            // reopened catalog.
            caption = turned->getFileImageCaptionsAtIndex(0).value(0).value<TMObjectRef>();
            ASSERT_TRUE(caption);
        }
        // Rotation is set absolutely, first 90 and then 180, and each result equals that turn from
        // the start: 50, 60 becomes 60, 350 and then 350, 240.
        const Point expected[] = {{60, 350}, {350, 240}};
        for (int turn = 0; turn < 2; ++turn) {
            if (start == Start::Cached) {
                ASSERT_FALSE(turned->getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
            }
            turned->setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f * (turn + 1));
            EXPECT_EQ(caption->center(), expected[turn]) << turn;
        }
        // Both catalogs are shut down before their documents are destroyed at the end of the
        // iteration.
        if (reopened)
            reopened->fileCatalog().shutdown();
        owner->fileCatalog().shutdown();
    }
    drainEvents();
}

TEST_F(VQFileCatalogListTest, RotatingAnEntryTurnsItsSpotsAndCaptions) {
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("r.png"), 400, 300)));
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
    TMObjectRef caption = TMObject::newTemplateObject();
    caption->setAbsoluteCenter(Point{50, 60});
    caption->setAbsoluteRotation(30);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrCaptions, 0,
                                             QVariantList{QVariant::fromValue(caption)});
    catalog().setFileAttributeAtIndexToValue(
        kCatalogAttrRedEye, 0, QVariantList{rectData(0, 0, 400, 300), rectData(10, 20, 30, 40)});
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 0).isNull());
    drainEvents();
    // Rotating to 90 turns the caption to 60, 350 with rotation 300 and the spot to 20, 360, 40,
    // 30, all in one undo step named Rotate Photo.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrRotation, 0, 90.0f);
    EXPECT_EQ(caption->center(), (Point{60, 350}));
    EXPECT_EQ(caption->rotation(), 300.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRedEye, 0).toList().value(1),
              QVariant(rectData(20, 360, 40, 30)));
    drainEvents();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Rotate Photo"));
    // Undo restores the caption's centre and rotation, and the rotation attribute reads 0 again.
    ASSERT_TRUE(undo().undo());
    EXPECT_EQ(caption->center(), (Point{50, 60}));
    EXPECT_EQ(caption->rotation(), 30.0f);
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrRotation, 0), QVariant(0.0f));
}

// Back to the original: the enhancements go, and all that was taken from the
// file's contents, to be read anew; what names the file and the entry stays.
TEST_F(VQFileCatalogListTest, AResetForgetsEnhancementsAndWhatWasReadOfTheFile) {
    addPhotos(1);
    const VQFileCatalogEntryRef record = catalog().entryAtIndex(0);
    const char* const dropped[] = {
        kEntryRotationKey,   kEntryRedEyeKey,      kEntrySharpnessKey,    kEntryContrastKey,
        kEntrySaturationKey, kEntryBrightnessKey,  kEntryThumbnailKey,    kEntryThumbnailQueueKey,
        kEntryImageKey,      kEntryImageAccessKey, kEntryImageSizeKey,    kEntryPixelSizeKey,
        kEntryMetadataKey,   kEntryEXIFKey,        kEntryComponentInfoKey};
    // Each key meant to be dropped is first set to 1, so its removal can be seen.
    for (const char* key : dropped)
        record->insert(QString::fromLatin1(key), 1);
    const char* const kept[] = {kEntryPathKey,    kEntryAliasKey,    kEntrySerialNumberKey,
                                kEntryModDateKey, kEntryFileSizeKey, kEntryEnabledKey};
    // These keys are already present on a freshly added photo, and the reset must keep them.
    for (const char* key : kept)
        ASSERT_TRUE(record->contains(QString::fromLatin1(key))) << key;

    catalog().resetEntryAtIndex(0);
    for (const char* key : dropped)
        EXPECT_FALSE(record->contains(QString::fromLatin1(key))) << key;
    for (const char* key : kept)
        EXPECT_TRUE(record->contains(QString::fromLatin1(key))) << key;
}
