/*
 * Exercises the catalog's check of its entries against the files on disk: testEntryForChange for
 * one record and testAllEntriesForChanges for all of them, built on CatalogFixture's folder,
 * document and event helpers. Each test builds entries and calls settle so the queue is empty and
 * the document unedited. It then renames, copies, touches or removes files. Finally it checks the
 * stored path, the parsed file reference, the dropped caches, the enabled flag, the edited mark
 * and the notices a NoticeRecorder saw. Notices counted before drainEvents were posted during the
 * call; those counted only after it were queued.
 */
#include "CatalogFixture.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/FileReference.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

class VQFileCatalogChangeTest : public CatalogFixture {
protected:
    // Dereferences the pointer entryAtIndex returns, so index must name an existing entry; writes
    // through the returned reference change the catalog's own record, which fillCaches relies on.
    VQFileCatalogEntry& record(int index) { return *catalog().entryAtIndex(index); }
    QString entryPath(int index) {
        return record(index).value(entryKey<kEntryPathKey>()).toString();
    }
    // Metadata caches as a decode leaves them.
    void fillCaches(int index) {
        // Puts the same one-item map under all three metadata keys, so a later hasAny on those
        // keys shows the pass removed them rather than that they were never there.
        for (const char* name : {kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey})
            record(index).insert(key(name), QVariantMap{{QStringLiteral("k"), 1}});
    }
    // True as soon as one named key is present; an empty list gives false.
    bool hasAny(int index, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (record(index).contains(key(name)))
                return true;
        return false;
    }
    // Gives the document a file name inside the test folder; the name search in
    // FilesMovedBelowTheDocumentFolderAreFoundByName depends on it, and
    // WithoutADocumentFileNoNameIsSearched leaves it out.
    void setDocumentInFolder() {
        document->setFileName(dir.filePath(QStringLiteral("Catalog.lumisk")));
    }
    // Waits for the queued notices and sets the edited mark back.
    void settle() {
        drainEvents();
        // Clearing the change count after draining makes a later isDocumentEdited report only what
        // the step under test changed.
        document->updateChangeCount(Document::ChangeCleared);
    }
};

// Builds a chain of two links, second to first to target, and adds the outer one: the stored path
// and the parsed reference both name the final target, not either link.
TEST_F(VQFileCatalogChangeTest, AddingRecordsTheLinkTargetAndAReference) {
    const QString target = photo(QStringLiteral("target.png"));
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(QFile::link(target, first));
    ASSERT_TRUE(QFile::link(first, second));
    ASSERT_TRUE(catalog().addFileEntry(second));
    EXPECT_EQ(entryPath(0), target);
    FileReference::Record reference;
    ASSERT_TRUE(FileReference::parseReference(
        record(0).value(entryKey<kEntryAliasKey>()).toByteArray(), &reference));
    EXPECT_EQ(reference.path, target);
    // resolveAliasFile follows the whole chain the same way, and an alias object made from a path
    // resolves back to that path.
    EXPECT_EQ(VQFileCatalog::resolveAliasFile(second), target);
    EXPECT_EQ(catalog().getPathFromAliasObjectNewAlias(catalog().createAliasObjectFromPath(target),
                                                       nullptr),
              target);
}

TEST_F(VQFileCatalogChangeTest, SettingThePathMakesANewReference) {
    addPhotos(1);
    const QString other = photo(QStringLiteral("other.png"));
    // Setting the path attribute rewrites the stored reference too, so it parses to the new file.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrPath, 0, other);
    FileReference::Record reference;
    ASSERT_TRUE(FileReference::parseReference(
        record(0).value(entryKey<kEntryAliasKey>()).toByteArray(), &reference));
    EXPECT_EQ(reference.path, other);
}

TEST_F(VQFileCatalogChangeTest, RenamedFileIsFoundThroughItsReference) {
    addPhotos(2);
    fillCaches(0);
    // Reading the thumbnail attribute leaves a thumbnail under kEntryThumbnailKey, which the check
    // after the rename expects to survive.
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, 0).isNull());
    settle();
    const QString renamed = dir.filePath(QStringLiteral("holiday.png"));
    // No document file name is set in this test, so the new path can only come from the reference.
    ASSERT_TRUE(QFile::rename(entryPath(0), renamed));
    NoticeRecorder recorder(&catalog());

    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(entryPath(0), renamed);
    // The moved entry loses the three metadata caches.
    EXPECT_FALSE(hasAny(0, {kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey}));
    // The file itself is unchanged: its thumbnail stays.
    EXPECT_TRUE(hasAny(0, {kEntryThumbnailKey}));
    FileReference::Record reference;
    ASSERT_TRUE(FileReference::parseReference(
        record(0).value(entryKey<kEntryAliasKey>()).toByteArray(), &reference));
    EXPECT_EQ(reference.path, renamed);
    EXPECT_TRUE(document->isDocumentEdited());
    // The property change notice is counted before drainEvents, so it is posted during the pass;
    // after draining, no error notice has been queued.
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 1);
    drainEvents();
    EXPECT_EQ(recorder.count(kUTErrorNofity), 0);

    // Repaired once, the next pass finds nothing to do.
    recorder.clear();
    // The reference now names the new path, so the second pass returns false and neither posts nor
    // queues any notice.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(VQFileCatalogChangeTest, FilesMovedBelowTheDocumentFolderAreFoundByName) {
    setDocumentInFolder();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("old")));
    const QString a = photo(QStringLiteral("old/a.png"));
    const QString b = photo(QStringLiteral("old/b.png"));
    ASSERT_TRUE(catalog().addFileEntry(a));
    ASSERT_TRUE(catalog().addFileEntry(b));
    fillCaches(0);
    settle();
    // Copies, not renames: new files the references don't know.
    QDir(dir.path()).mkpath(QStringLiteral("sorted/deep"));
    const QString movedA = dir.filePath(QStringLiteral("sorted/deep/a.png"));
    const QString movedB = dir.filePath(QStringLiteral("sorted/b.png"));
    ASSERT_TRUE(QFile::copy(a, movedA));
    ASSERT_TRUE(QFile::copy(b, movedB));
    // With the old folder gone both references have nothing to follow, so only a name search can
    // find the copies, one of them two levels deep.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("old"))).removeRecursively());
    // A link of that name nearer the top is not the file.
    ASSERT_TRUE(QFile::link(movedB, dir.filePath(QStringLiteral("a.png"))));
    // Read now so the check below measures only this pass.
    const int walks = testHost.waitMonitorResumed;

    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    // Entry 0 resolves to sorted/deep/a.png although a link named a.png sits at the folder's top,
    // so the search passes over the link.
    EXPECT_EQ(entryPath(0), movedA);
    EXPECT_EQ(entryPath(1), movedB);
    EXPECT_FALSE(hasAny(0, {kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey}));
    FileReference::Record reference;
    ASSERT_TRUE(FileReference::parseReference(
        record(0).value(entryKey<kEntryAliasKey>()).toByteArray(), &reference));
    EXPECT_EQ(reference.path, movedA);
    EXPECT_TRUE(document->isDocumentEdited());
    // One walk of the folder for both, inside the wait monitor.
    EXPECT_EQ(testHost.waitMonitorResumed, walks + 1);
    // Every suspend of the wait monitor is matched by a resume.
    EXPECT_EQ(testHost.waitMonitorSuspended, testHost.waitMonitorResumed);
}

TEST_F(VQFileCatalogChangeTest, WithoutADocumentFileNoNameIsSearched) {
    // No setDocumentInFolder here, so the copy placed in new is never looked for.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("old")));
    const QString a = photo(QStringLiteral("old/a.png"));
    ASSERT_TRUE(catalog().addFileEntry(a));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("new")));
    ASSERT_TRUE(QFile::copy(a, dir.filePath(QStringLiteral("new/a.png"))));
    ASSERT_TRUE(QFile::remove(a));
    // For a missing file testEntryForChange throws instead of returning; the exception is named
    // kInvalidArgumentException and carries a reason.
    try {
        catalog().testEntryForChange(record(0));
        FAIL() << "a missing file raises";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), QString::fromLatin1(kInvalidArgumentException));
        EXPECT_FALSE(e.reason().isEmpty());
    }
    // A record without a reference raises at once.
    VQFileCatalogEntry bare;
    bare.insert(entryKey<kEntryPathKey>(), a);
    EXPECT_THROW(catalog().testEntryForChange(bare), Exception);
    // A damaged record's path with a NUL names no file, not the part before it.
    bare.insert(entryKey<kEntryPathKey>(), a + QChar(0) + QStringLiteral("x"));
    // Copying the file back means the text before the NUL names an existing file again, so this
    // throw checks that the whole string is taken as the path.
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("new/a.png")), a));
    EXPECT_THROW(catalog().testEntryForChange(bare), Exception);
}

TEST_F(VQFileCatalogChangeTest, ChangedDateDropsTheCachesAndIsAnnouncedAfterThePass) {
    addPhotos(2);
    fillCaches(1);
    // Reading the image of entry 1 and the thumbnails of both fills those caches, so the checks
    // below can see which ones the pass removes.
    ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrImage, 1).isNull());
    for (int i = 0; i < 2; ++i)
        ASSERT_FALSE(catalog().getFileAttributeAtIndex(kCatalogAttrThumbnail, i).isNull());
    settle();
    // Appending four bytes and setting the modification time 120 seconds past now gives a size and
    // date that differ from the stored ones.
    QFile touched(entryPath(1));
    ASSERT_TRUE(touched.open(QIODevice::Append | QIODevice::Unbuffered));
    touched.write("more");
    const QDateTime later = QDateTime::currentDateTime().addSecs(120);
    ASSERT_TRUE(touched.setFileTime(later, QFileDevice::FileModificationTime));
    touched.close();
    NoticeRecorder recorder(&catalog());
    // Notices are switched off during the pass to show the property change notice still arrives
    // afterwards.
    catalog().setNotificationsDisabled(true);

    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    // A changed date drops every image and metadata cache of entry 1, while untouched entry 0
    // keeps its thumbnail.
    EXPECT_FALSE(
        hasAny(1, {kEntryThumbnailKey, kEntryImageKey, kEntryImageAccessKey, kEntryImageSizeKey,
                   kEntryPixelSizeKey, kEntryMetadataKey, kEntryEXIFKey, kEntryComponentInfoKey}));
    EXPECT_TRUE(hasAny(0, {kEntryThumbnailKey}));
    // The new date is stored to the millisecond and the size is read from the file as it is now.
    EXPECT_EQ(record(1).value(entryKey<kEntryModDateKey>()).toDateTime().toMSecsSinceEpoch(),
              later.toMSecsSinceEpoch());
    EXPECT_EQ(record(1).value(entryKey<kEntryFileSizeKey>()).toLongLong(),
              QFileInfo(entryPath(1)).size());
    // Posted after the pass, even while notices are off.
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(recorder.notices[0].name, QLatin1String(kVQFileCatalogPropertyChangedNotify));
    EXPECT_TRUE(recorder.notices[0].userInfo.isEmpty());
    catalog().setNotificationsDisabled(false);
}

TEST_F(VQFileCatalogChangeTest, UnchangedCatalogAnswersNoAndPostsNothing) {
    addPhotos(3);
    settle();
    NoticeRecorder recorder(&catalog());
    // With every file as stored, the pass returns false, posts nothing even after draining and
    // leaves the document unedited.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(VQFileCatalogChangeTest, MissingFileIsReportedOnceAndEnabledWhenBack) {
    setDocumentInFolder();
    addPhotos(2);
    settle();
    const QString path = entryPath(1);
    // The file goes to the home folder, outside the document's folder, so a name search there
    // cannot find it.
    const QString away = QDir(home.path()).filePath(QStringLiteral("p1.png"));
    ASSERT_TRUE(QFile::rename(path, away));
    NoticeRecorder recorder(&catalog());

    // The pass returns false even though it disables the entry and marks the document edited.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1), QVariant(false));
    // The attribute notice naming index 1 is posted during the pass; the error notice carrying
    // kErrorMissingFile is queued and only counted after drainEvents.
    EXPECT_EQ(recorder.infos(kVQFileCatalogAttributeChangedNofity),
              (QList<QVariantMap>{{{QStringLiteral("vq_index"), 1}}}));
    EXPECT_TRUE(document->isDocumentEdited());
    drainEvents();
    ASSERT_EQ(recorder.count(kUTErrorNofity), 1);
    EXPECT_EQ(recorder.infos(kUTErrorNofity)[0].value(QString::fromLatin1(kErrCodeKey)),
              QVariant(kErrorMissingFile));

    settle();
    recorder.clear();
    // A second pass over the still-missing file reports nothing and leaves the document unedited,
    // so the error is given once.
    EXPECT_FALSE(catalog().testAllEntriesForChanges());
    drainEvents();
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_FALSE(document->isDocumentEdited());

    // With the file back under its old path, the pass enables the entry again, returns true and
    // posts one property change notice.
    ASSERT_TRUE(QFile::rename(away, path));
    EXPECT_TRUE(catalog().testAllEntriesForChanges());
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEnabled, 1), QVariant(true));
    EXPECT_EQ(recorder.count(kVQFileCatalogPropertyChangedNotify), 1);
}

} // namespace
