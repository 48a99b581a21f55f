/*
 * Checks FileReference, which packs a file's path, inode, size, modification time and regular-file
 * flag into bytes that can be parsed and resolved later. Resolution finds the file after it has
 * been renamed, replaced in place or moved under a given folder, and it passes back new bytes only
 * when the record must change. Damaged or forged bytes resolve to nothing, and link chains are
 * followed up to kMaxLinkChain. FileTypeCode is checked too: it names a file's type from its
 * leading bytes. The fixture gives each test an empty temporary directory.
 */
#include "platform/foundation/FileReference.h"
#include "platform/foundation/FileTypeCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class FileReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Creates any missing parent folders first. The QFile closes when the helper returns, so the
    // bytes are on disk before the caller makes a reference.
    QString write(const QString& name, const QByteArray& bytes = "photo") {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Fails the current test if the bytes do not parse, and returns an empty path in that case.
    QString recordedPath(const QByteArray& bytes) {
        FileReference::Record record;
        EXPECT_TRUE(FileReference::parseReference(bytes, &record));
        return record.path;
    }

    QTemporaryDir dir;
};

TEST_F(FileReferenceTest, RecordsPathIdentitySizeAndTime) {
    const QString path = write(QStringLiteral("a.jpg"), "12345");
    const QByteArray bytes = FileReference::createReference(path);
    FileReference::Record record;
    ASSERT_TRUE(FileReference::parseReference(bytes, &record));
    EXPECT_EQ(record.path, path);
    EXPECT_EQ(record.size, 5);
    EXPECT_NE(record.inode, 0u);
    EXPECT_EQ(record.modifiedSeconds, QFileInfo(path).lastModified().toSecsSinceEpoch());
    // A missing file and an empty path both give null bytes, not a reference.
    EXPECT_TRUE(FileReference::createReference(dir.filePath(QStringLiteral("none"))).isNull());
    EXPECT_TRUE(FileReference::createReference(QString()).isNull());
}

TEST_F(FileReferenceTest, UnchangedFileResolvesWithoutUpdate) {
    const QString path = write(QStringLiteral("a.jpg"));
    const QByteArray bytes = FileReference::createReference(path);
    // Set beforehand so the check below shows that resolving resets the output to null when the
    // record needs no change.
    QByteArray updated("stale");
    EXPECT_EQ(FileReference::resolveReference(bytes, QString(), &updated), path);
    EXPECT_TRUE(updated.isNull());
}

TEST_F(FileReferenceTest, RenamedFileIsFoundInItsFolder) {
    const QString path = write(QStringLiteral("a.jpg"));
    // A second file in the same folder shows that the search picks the renamed file, not just any
    // file there.
    write(QStringLiteral("other.jpg"));
    const QByteArray bytes = FileReference::createReference(path);
    const QString renamed = dir.filePath(QStringLiteral("renamed.jpg"));
    ASSERT_TRUE(QFile::rename(path, renamed));
    QByteArray updated;
    EXPECT_EQ(FileReference::resolveReference(bytes, QString(), &updated), renamed);
    // The new bytes record the new name, so the next resolve takes the direct path.
    EXPECT_EQ(recordedPath(updated), renamed);
}

TEST_F(FileReferenceTest, RenamedFileWinsOverANewFileAtTheOldPath) {
    const QString path = write(QStringLiteral("a.jpg"));
    const QByteArray bytes = FileReference::createReference(path);
    const QString renamed = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(QFile::rename(path, renamed));
    write(QStringLiteral("a.jpg"), "new");
    // The renamed original is preferred over an unrelated new file that now sits at the recorded
    // path.
    EXPECT_EQ(FileReference::resolveReference(bytes), renamed);
}

TEST_F(FileReferenceTest, FileReplacedInPlaceIsTakenWithUpdate) {
    const QString path = write(QStringLiteral("a.jpg"));
    const QByteArray bytes = FileReference::createReference(path);
    ASSERT_TRUE(QFile::remove(path));
    write(QStringLiteral("a.jpg"), "longer content");
    QByteArray updated;
    EXPECT_EQ(FileReference::resolveReference(bytes, QString(), &updated), path);
    FileReference::Record record;
    ASSERT_TRUE(FileReference::parseReference(updated, &record));
    // With no renamed copy to find, the file at the recorded path is taken, and the new record
    // holds its size: "longer content" is 14 bytes.
    EXPECT_EQ(record.size, 14);
}

TEST_F(FileReferenceTest, MovedTogetherWithTheDocumentIsFoundUnderItsFolder) {
    const QString path = write(QStringLiteral("old/photos/a.jpg"));
    const QByteArray bytes = FileReference::createReference(path);
    const QString moved = dir.filePath(QStringLiteral("new/photos/a.jpg"));
    QDir().mkpath(dir.filePath(QStringLiteral("new")));
    ASSERT_TRUE(QDir().rename(dir.filePath(QStringLiteral("old/photos")),
                              dir.filePath(QStringLiteral("new/photos"))));
    // Without a folder to re-root in, the old path alone cannot be found.
    EXPECT_TRUE(FileReference::resolveReference(bytes).isNull());
    QByteArray updated;
    // Some trailing part of the recorded old/photos/a.jpg is looked for under "new", which finds
    // new/photos/a.jpg.
    EXPECT_EQ(FileReference::resolveReference(bytes, dir.filePath(QStringLiteral("new")), &updated),
              moved);
    EXPECT_EQ(recordedPath(updated), moved);
    EXPECT_TRUE(
        FileReference::resolveReference(bytes, dir.filePath(QStringLiteral("elsewhere"))).isNull());
}

TEST_F(FileReferenceTest, DamagedBytesResolveToNothing) {
    const QByteArray good = FileReference::createReference(write(QStringLiteral("a.jpg")));
    QByteArray newer = good;
    // Only the byte at offset 4 changes, to 2; the parser must reject this copy.
    newer[4] = 2;
    QByteArray relative = good;
    // The path is stored last in the bytes, so this index is its first character. Replacing the
    // leading '/' with 'x' makes the recorded path relative.
    relative[good.size() - qsizetype(recordedPath(good).toUtf8().size())] = 'x';
    const QByteArray cases[] = {
        QByteArray(), good.left(20), good.left(good.size() - 1), good + "x",
        newer,        relative,      QByteArray(60, '\0'),       QByteArray("LMFR")};
    // Each case must fail to parse, resolve to null and reset the update output, even though a
    // valid folder is given.
    for (const QByteArray& bytes : cases) {
        QByteArray updated("stale");
        EXPECT_FALSE(FileReference::parseReference(bytes, nullptr)) << bytes.toHex().constData();
        EXPECT_TRUE(FileReference::resolveReference(bytes, dir.path(), &updated).isNull());
        EXPECT_TRUE(updated.isNull());
    }
}

TEST_F(FileReferenceTest, ReRootingStaysInsideTheFolder) {
    // A record naming "/../x" must not climb out of the folder it is re-rooted in.
    const QString outside = write(QStringLiteral("x.jpg"));
    const QString inner = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inner);
    const QByteArray good = FileReference::createReference(outside);
    const QByteArray path = QByteArray("/nowhere/../x.jpg");
    // Keeps everything before the path and its 4-byte length, then appends a new little-endian
    // length and path. For "/nowhere/../x.jpg" the length is 17, written as 0x11 0 0 0.
    QByteArray bytes = good.left(good.size() - qsizetype(outside.toUtf8().size()) - 4);
    const quint32 length = quint32(path.size());
    for (int i = 0; i < 4; ++i)
        bytes.append(char((length >> (8 * i)) & 0xFF));
    bytes.append(path);
    // The forged path is absolute, so it parses.
    ASSERT_TRUE(FileReference::parseReference(bytes, nullptr));
    // Re-rooted under "in", the tail "../x.jpg" would reach dir/x.jpg, which exists, so the null
    // result shows the climb is refused.
    EXPECT_TRUE(FileReference::resolveReference(bytes, inner).isNull());
}

TEST_F(FileReferenceTest, LinkChainsAreFollowed) {
    const QString target = write(QStringLiteral("photo.jpg"));
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    ASSERT_TRUE(QFile::link(target, first));
    // A relative target counts from the link's folder.
    ASSERT_EQ(::symlink("first", QFile::encodeName(second).constData()), 0);
    // second leads to first, which leads to target, so both links are followed to the end.
    EXPECT_EQ(FileReference::resolveLinkChain(second), target);
    EXPECT_EQ(FileReference::resolveLinkChain(first), target);
    // A path that is not a link comes back as it is.
    EXPECT_EQ(FileReference::resolveLinkChain(target), target);
}

TEST_F(FileReferenceTest, BrokenOrEndlessChainsGiveThePathUnchanged) {
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("none")), dangling));
    EXPECT_EQ(FileReference::resolveLinkChain(dangling), dangling);
    const QString loop = dir.filePath(QStringLiteral("loop"));
    ASSERT_EQ(::symlink("loop", QFile::encodeName(loop).constData()), 0);
    EXPECT_EQ(FileReference::resolveLinkChain(loop), loop);

    // A chain of exactly the limit resolves, one more link does not.
    const QString target = write(QStringLiteral("end.jpg"));
    QString previous = target;
    // The loop creates kMaxLinkChain + 1 links, where l0 points at target and each later link
    // points at the one before it.
    for (int i = 0; i <= FileReference::kMaxLinkChain; ++i) {
        const QString link = dir.filePath(QStringLiteral("l%1").arg(i));
        ASSERT_TRUE(QFile::link(previous, link));
        previous = link;
    }
    const QString atLimit =
        dir.filePath(QStringLiteral("l%1").arg(FileReference::kMaxLinkChain - 1));
    // l(k-1) needs exactly k links to reach target (k being kMaxLinkChain), so it resolves.
    EXPECT_EQ(FileReference::resolveLinkChain(atLimit), target);
    // The last link needs k + 1 links, one past the limit, so it comes back unchanged.
    EXPECT_EQ(FileReference::resolveLinkChain(previous), previous);
    EXPECT_EQ(FileReference::resolveLinkChain(dir.filePath(QStringLiteral("none"))),
              dir.filePath(QStringLiteral("none")));
}

TEST_F(FileReferenceTest, TheChainsEndIsReferencedAsInTwoSteps) {
    const QString photo = write(QStringLiteral("a/photo.jpg"));
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    const auto link = [&](const char* target, const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_EQ(::symlink(target, QFile::encodeName(path).constData()), 0) << name;
        return path;
    };
    // An absolute link to folder a, used below to reach the photo through a linked folder.
    const QString folderLink =
        link(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(), "b/into-a");
    const QStringList paths = {
        photo,
        link(QFile::encodeName(photo).constData(), "absolute"),
        link("../a/photo.jpg", "b/relative"),
        // Cleaned, "b/into-a/../a" is "b/a", which is not there; followed, it is "a".
        link("into-a/../a/photo.jpg", "b/through-link"),
        dir.filePath(QStringLiteral("a/./photo.jpg")),
        folderLink + QStringLiteral("/photo.jpg"),
        link("none", "dangling"),
        link("loop", "loop"),
        dir.filePath(QStringLiteral("missing.jpg")),
        dir.filePath(QStringLiteral("a")),
        QString(),
        // The system would look at "a/photo.jpg" alone.
        photo + QChar(0) + QStringLiteral("x"),
    };
    // For every path, the one-step call must give the same end and the same bytes as resolving the
    // chain and then referencing its end.
    for (const QString& path : paths) {
        QString end;
        const QByteArray reference = FileReference::createReferenceAtChainEnd(path, &end);
        const QString expectedEnd = FileReference::resolveLinkChain(path);
        EXPECT_EQ(end, expectedEnd) << path.toStdString();
        EXPECT_EQ(reference, FileReference::createReference(expectedEnd)) << path.toStdString();
    }

    QString end;
    // The path with an embedded NUL gives no reference either way, so the loop above compared two
    // null results for it.
    EXPECT_TRUE(FileReference::createReferenceAtChainEnd(paths.last(), &end).isNull());
    EXPECT_TRUE(FileReference::createReference(paths.last()).isNull());

    FileReference::Record record;
    ASSERT_TRUE(FileReference::parseReference(
        FileReference::createReferenceAtChainEnd(paths[1], &end), &record));
    // The end of the absolute link is the photo itself, so the record is flagged as a regular
    // file.
    EXPECT_TRUE(record.regularFile);
    ASSERT_TRUE(FileReference::parseReference(
        FileReference::createReference(dir.filePath(QStringLiteral("a"))), &record));
    // A folder can be referenced, but its record is not flagged as a regular file.
    EXPECT_FALSE(record.regularFile);
}

TEST(FileTypeCodeTest, CodeComesFromTheContent) {
    const struct {
        QByteArray bytes;
        const char* code;
    } cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0rest", 8), "JPEG"},
        {QByteArray("\x89PNG\r\n\x1A\nIHDR", 12), "PNGf"},
        {QByteArray("GIF89a..."), "GIFf"},
        {QByteArray("II*\0rest", 8), "TIFF"},
        {QByteArray("MM\0*rest", 8), "TIFF"},
        {QByteArray("BM6\0\0\0"), "BMPf"},
        {QByteArray("8BPS\0\x01"), "8BPS"},
        {QByteArray("%PDF-1.4"), "PDF "},
        {QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12), "jp2 "},
        {QByteArray("\xFF\xD8", 2), ""},
        {QByteArray("plain text"), ""},
        {QByteArray(), ""},
    };
    // Only the leading bytes decide the code; a start that is too short, plain text and empty data
    // give an empty code.
    for (const auto& c : cases)
        EXPECT_EQ(FileTypeCode::typeCodeOfData(c.bytes), QString::fromLatin1(c.code))
            << c.bytes.toHex().constData();
    // The text form puts the code in single quotes, and an empty code gives empty text.
    EXPECT_EQ(FileTypeCode::typeCodeText(QStringLiteral("JPEG")), QStringLiteral("'JPEG'"));
    EXPECT_TRUE(FileTypeCode::typeCodeText(QString()).isEmpty());
}

TEST(FileTypeCodeTest, FileWithoutExtensionIsKnownByItsBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xD8\xFF\xE1", 4));
    file.close();
    // Four leading bytes are enough to name a file with no extension.
    EXPECT_EQ(FileTypeCode::typeCodeOfFile(path), QStringLiteral("JPEG"));
    // A folder and a missing path both give an empty code.
    EXPECT_TRUE(FileTypeCode::typeCodeOfFile(dir.path()).isEmpty());
    EXPECT_TRUE(FileTypeCode::typeCodeOfFile(dir.filePath(QStringLiteral("none"))).isEmpty());
}

} // namespace
