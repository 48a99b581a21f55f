#include "platform/foundation/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path) {
    return FileAccess::readRegularFile(path, qint64(1) << 30).value_or(QByteArray());
}

} // namespace

// What stands at the path is kept until it is replaced, whatever it is, and a
// FIFO there is never opened for reading, which would wait for a writer.
TEST(FileAccessTest, ReplacingAFileKeepsItsReadersAndWaitsOnNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const QString plain = folder.filePath(QStringLiteral("plain.bin"));
    const QByteArray old(3 << 20, 'o');
    ASSERT_TRUE(FileAccess::writeFileAtomically(plain, old));
    QFile reader(plain);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(FileAccess::writeFileAtomically(plain, QByteArrayLiteral("new")));
    EXPECT_EQ(contents(plain), QByteArrayLiteral("new"));
    EXPECT_EQ(reader.readAll(), old);

    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    EXPECT_TRUE(FileAccess::writeFileAtomically(fifo, QByteArrayLiteral("text"), &error))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(fifo).isFile());
    EXPECT_EQ(contents(fifo), QByteArrayLiteral("text"));

    // Nothing at the path yet.
    const QString fresh = folder.filePath(QStringLiteral("fresh.bin"));
    EXPECT_TRUE(FileAccess::writeFileAtomically(fresh, QByteArrayLiteral("first")));
    EXPECT_EQ(contents(fresh), QByteArrayLiteral("first"));
    QThreadPool::globalInstance()->waitForDone();
}
