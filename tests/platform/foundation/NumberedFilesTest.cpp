// Numbered files from a shared running number, written by this process and
// by others at once, through unnamed files and through hidden temporaries.
#include "platform/foundation/NumberedFiles.h"
#include "NumberedFilesContent.h"
#include "support/FatFileSystem.h"
#include "support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

// Two probe processes and this one write `each` items of `size` bytes at
// once into `where`, under numbers from the counters given (this process's
// last), through unnamed files where the folder has them when `unnamed`.
void writeInThreeProcesses(const QString& where, const QStringList& counters, int each, int size,
                           bool unnamed) {
    QProcess probes[2];
    const char tags[] = {'a', 'b', 'c'};
    for (int p = 0; p < 2; ++p) {
        probes[p].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probes[p].start(str(NUMBERED_FILES_PROBE_PATH),
                        {where, counters[p], QString(QChar(tags[p])), QString::number(each),
                         QString::number(size), unnamed ? str("1") : str("0")});
        ASSERT_TRUE(probes[p].waitForStarted());
    }
    // Set off together; this process writes the third set meanwhile.
    for (QProcess& probe : probes) {
        probe.write("go\n");
        probe.waitForBytesWritten();
    }
    NumberedFiles files(where, counters[2], numberedFileName);
    files.setUsesUnnamedFiles(unnamed);
    for (int i = 0; i < each; ++i) {
        const NumberedFiles::Result result = files.write(numberedFileContent(tags[2], i, size));
        ASSERT_TRUE(result.ok()) << strerror(result.error);
    }
    for (QProcess& probe : probes) {
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 0);
    }
}

// The files numbered 1 to `count` in `where` hold every item once, whole.
void expectEveryItemOnceAndWhole(const QString& where, int count, int size) {
    QSet<QByteArray> items;
    for (int number = 1; number <= count; ++number) {
        const QByteArray bytes = readFile(QDir(where).filePath(numberedFileName(number)));
        const QByteArray head = bytes.left(bytes.indexOf('\n'));
        const int item = head.mid(2).toInt();
        ASSERT_FALSE(bytes.isEmpty()) << number;
        EXPECT_EQ(bytes, numberedFileContent(bytes[0], item, size)) << number;
        items.insert(head);
    }
    EXPECT_EQ(items.size(), count);
}

// Each case runs both ways: through unnamed files, and through the hidden
// temporaries of file systems without them.
class NumberedFilesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(counter()).path()));
    }

    std::unique_ptr<NumberedFiles> writer(const QString& where = {}) {
        auto files = std::make_unique<NumberedFiles>(where.isEmpty() ? out() : where, counter(),
                                                     numberedFileName);
        files->setUsesUnnamedFiles(GetParam());
        return files;
    }
    QString out() const { return folder.filePath(str("out")); }
    QString counter() const { return folder.filePath(str("state/.counter")); }
    QStringList everything() const {
        return QDir(out()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_P(NumberedFilesTest, WritersInThreeProcessesTakeDisjointNumbersAndTheCounterIsTheirSum) {
    ASSERT_TRUE(QDir().mkpath(out()));
    constexpr int kEach = 48;
    constexpr int kSize = 128 * 1024;
    ASSERT_NO_FATAL_FAILURE(
        writeInThreeProcesses(out(), {counter(), counter(), counter()}, kEach, kSize, GetParam()));

    // Every item once, whole, under numbers 1 to 3 x 48, and nothing else.
    const QStringList written = everything();
    EXPECT_EQ(written.size(), 3 * kEach) << written.join(u' ').toStdString();
    expectEveryItemOnceAndWhole(out(), 3 * kEach, kSize);
    EXPECT_EQ(readFile(counter()), QByteArray::number(3 * kEach));
}

// On a FAT card (no unnamed files, no links, no rename that refuses to
// replace), three writers that each keep a counter of their own, as users of
// one shared folder do, contend for every name: each name goes to one of them,
// no file replaces another, and nothing hidden is left.
TEST(NumberedFilesOnFat, WritersWithCountersOfTheirOwnNeverReplaceEachOther) {
    FatFileSystem fat;
    REQUIRE_FAT(fat);
    QTemporaryDir state;
    const QString where = QDir(fat.root()).filePath(str("shared"));
    ASSERT_TRUE(QDir().mkpath(where));
    // Few files: the card's driver makes a file slowly in a full folder.
    constexpr int kEach = 8;
    constexpr int kSize = 48 * 1024;
    ASSERT_NO_FATAL_FAILURE(writeInThreeProcesses(
        where, {state.filePath(str("a")), state.filePath(str("b")), state.filePath(str("c"))},
        kEach, kSize, true));
    const QStringList written =
        QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    EXPECT_EQ(written.size(), 3 * kEach) << written.join(u' ').toStdString();
    expectEveryItemOnceAndWhole(where, 3 * kEach, kSize);
    EXPECT_EQ(QDir(fat.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{str("shared")});
}

TEST_P(NumberedFilesTest, ATakenNameIsPassedOverAndNeverReplaced) {
    ASSERT_TRUE(QDir().mkpath(out()));
    writeFile(counter(), "41");
    // Taken by another program, and one placed where the counter points.
    writeFile(QDir(out()).filePath(numberedFileName(42)), "keep 42");
    writeFile(QDir(out()).filePath(numberedFileName(44)), "keep 44");
    const std::unique_ptr<NumberedFiles> files = writer();
    QList<int> numbers;
    for (int i = 0; i < 3; ++i) {
        const NumberedFiles::Result result = files->write(numberedFileContent('x', i, 100));
        ASSERT_TRUE(result.ok()) << strerror(result.error);
        EXPECT_EQ(result.path, QDir(out()).filePath(numberedFileName(result.number)));
        numbers << result.number;
    }
    EXPECT_EQ(numbers, (QList<int>{43, 45, 46}));
    EXPECT_EQ(readFile(QDir(out()).filePath(numberedFileName(42))), QByteArray("keep 42"));
    EXPECT_EQ(readFile(QDir(out()).filePath(numberedFileName(44))), QByteArray("keep 44"));
    EXPECT_EQ(readFile(counter()), QByteArray("46"));

    // A counter that went meanwhile does not send the writer back over its own files.
    ASSERT_TRUE(QFile::remove(counter()));
    EXPECT_EQ(files->write("y").number, 47);
    // One that holds no number starts a new writer at 1.
    writeFile(counter(), "not a number");
    EXPECT_EQ(writer()->write("z").number, 1);
}

// The counter is read at every file: numbers another folder's writer took
// meanwhile, and a number the file was given by hand, are followed at once.
TEST_P(NumberedFilesTest, EachFileTakesTheNumberTheCounterHoldsThen) {
    const QString other = folder.filePath(str("other"));
    ASSERT_TRUE(QDir().mkpath(out()));
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(counter(), "10");
    const std::unique_ptr<NumberedFiles> files = writer();
    EXPECT_EQ(files->write("a").number, 11);
    const std::unique_ptr<NumberedFiles> elsewhere = writer(other);
    for (int expected : {12, 13, 14})
        EXPECT_EQ(elsewhere->write("b").number, expected);
    EXPECT_EQ(files->write("c").number, 15);
    writeFile(counter(), "100\n");
    EXPECT_EQ(files->write("d").number, 101);
    EXPECT_EQ(readFile(counter()), QByteArray("101"));
    EXPECT_EQ(everything(),
              (QStringList{numberedFileName(11), numberedFileName(15), numberedFileName(101)}));
}

// A write the system refuses part way (a full disk, or the file size limit
// with its signal ignored as the application ignores it) leaves nothing in
// the folder, under no name, and spends its number.
TEST_P(NumberedFilesTest, AFailedWriteLeavesNothingAndSpendsItsNumber) {
    int last = 0;
    EXPECT_TRUE(inEachFullFileSystem(64 * 1024, [&](FullFileSystem& full) {
        const QString where = full.filePath(str("out"));
        ASSERT_TRUE(QDir().mkpath(where));
        const std::unique_ptr<NumberedFiles> files = writer(where);
        ASSERT_EQ(files->write(numberedFileContent('a', 0, 1000)).number, last + 1);
        const NumberedFiles::Result failed = files->write(numberedFileContent('b', 0, 256 * 1024));
        EXPECT_TRUE(failed.error == ENOSPC || failed.error == EFBIG) << strerror(failed.error);
        EXPECT_EQ(failed.number, last + 2);
        EXPECT_EQ(failed.path, QDir(where).filePath(numberedFileName(last + 2)));
        EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{numberedFileName(last + 1)});
        EXPECT_EQ(readFile(counter()), QByteArray::number(last + 2));
        last += 2;
    }));

    // A folder that is not there.
    EXPECT_EQ(writer(folder.filePath(str("missing")))->write("x").error, ENOENT);
    EXPECT_EQ(readFile(counter()), QByteArray::number(last + 1));
}

// Left by a process that was killed while writing through temporaries: the
// temporaries and name markers of this host's processes that no longer run go
// with the next write, and so does a marker that never got its owner; those of
// running processes and of other hosts stay.
TEST_P(NumberedFilesTest, LeftoversOfProcessesThatNoLongerRunAreRemoved) {
    ASSERT_TRUE(QDir().mkpath(out()));
    QProcess ended;
    ended.start(str("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const QString pid = QString::number(ended.processId());
    const QString own = QString::number(::getpid());
    ASSERT_TRUE(ended.waitForFinished());
    const QString prefix = str(NumberedFiles::kTemporaryPrefix);
    const QString marker = str(NumberedFiles::kMarkerPrefix);
    const struct {
        QString name;
        QString content;
        bool stays;
    } leftovers[] = {
        {prefix + hostName() + u'-' + pid + str("-1a"), str("part"), false},
        {prefix + hostName() + u'-' + own + str("-2b"), str("part"), true},
        {prefix + str("another-host-") + pid + str("-3c"), str("part"), true},
        {marker + numberedFileName(7), hostName() + u' ' + pid, false},
        {marker + numberedFileName(8), QString(), false},
        {marker + numberedFileName(9), hostName() + u' ' + own, true},
        {marker + numberedFileName(10), str("another-host ") + pid, true},
    };
    for (const auto& leftover : leftovers)
        writeFile(QDir(out()).filePath(leftover.name), leftover.content.toUtf8());
    const std::unique_ptr<NumberedFiles> files = writer();
    ASSERT_TRUE(files->write("whole").ok());
    QStringList expected{numberedFileName(1)};
    // Unnamed files leave no temporaries of their own, and look at none.
    for (const auto& leftover : leftovers)
        if (leftover.stays || GetParam())
            expected << leftover.name;
    expected.sort();
    EXPECT_EQ(everything(), expected);
}

INSTANTIATE_TEST_SUITE_P(BothWays, NumberedFilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Unnamed" : "Temporaries");
                         });
