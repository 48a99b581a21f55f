// Numbered files from a shared running number, written by this process and
// by others at once, through unnamed files and through hidden temporaries.
#include "platform/foundation/NumberedFiles.h"
#include "NumberedFilesContent.h"
#include "support/FatFileSystem.h"
#include "support/FullFileSystem.h"
#include "support/ServerProcess.h"
#include "support/WaitFor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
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

// What this process's leftovers are stamped with, read here as the system tells it.
QString ownBootId() {
    QFile file(str("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed()).remove(u'-');
}

quint64 ownPidNamespace() {
    struct stat status {};
    return ::stat("/proc/self/ns/pid", &status) == 0 ? quint64(status.st_ino) : 0;
}

// Holds the writer of one thread at the first `step` it reaches, until
// released: the gate of the writers of this process, installed while it lives.
class HeldWriter {
public:
    explicit HeldWriter(HeldFolder::Step step) {
        _previous = HeldFolder::setGate([this, step](HeldFolder::Step reached) {
            if (!tHeldHere || reached != step)
                return;
            tHeldHere = false;
            std::unique_lock lock(_mutex);
            _held = true;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _released; });
        });
    }
    ~HeldWriter() {
        release();
        if (_thread.joinable())
            _thread.join();
        HeldFolder::setGate(std::move(_previous));
    }

    // Runs `work` on a thread of its own, whose writer is held.
    void start(std::function<void()> work) {
        _thread = std::thread([work = std::move(work)] {
            tHeldHere = true;
            work();
        });
    }
    void waitUntilHeld() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _held; });
    }
    void release() {
        {
            const std::lock_guard lock(_mutex);
            _released = true;
        }
        _changed.notify_all();
    }
    void join() {
        release();
        if (_thread.joinable())
            _thread.join();
    }

private:
    static inline thread_local bool tHeldHere = false;
    HeldFolder::Gate _previous;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    bool _released = false;
    std::thread _thread;
};

// The program and its arguments as a command that runs it in a pid namespace
// of its own, as sandboxes and containers run programs, under a pid that no
// process has in this namespace. Empty, with the reason, where no namespace
// can be made (that takes the administrator).
QStringList inOwnPidNamespace(const QString& program, const QStringList& arguments,
                              QString* failure) {
    if (QProcess::execute(str("unshare"),
                          {str("--pid"), str("--fork"), str("--mount-proc"), str("true")}) != 0) {
        *failure = str("unshare --pid --fork could not make a pid namespace");
        return {};
    }
    QFile limit(str("/proc/sys/kernel/pid_max"));
    const int largest = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 0;
    int pid = largest - 2;
    while (pid > largest / 2 && !(::kill(pid, 0) != 0 && errno == ESRCH))
        --pid;
    if (pid <= largest / 2) {
        *failure = str("no free pid");
        return {};
    }
    // The shell stays as the namespace's first process and starts the program
    // as its next.
    return QStringList{
               str("unshare"),
               str("--pid"),
               str("--fork"),
               str("--mount-proc"),
               str("sh"),
               str("-c"),
               str("echo %1 > /proc/sys/kernel/ns_last_pid && \"$0\" \"$@\"; exit $?").arg(pid - 1),
               program} +
           arguments;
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
    NumberedFiles files(heldFolder(where), counters[2], numberedFileName);
    files.setUsesUnnamedFiles(unnamed);
    for (int i = 0; i < each; ++i) {
        const NumberedFiles::Result result = files.write(numberedFileContent(tags[2], i, size));
        ASSERT_TRUE(result.ok()) << strerror(result.error);
    }
    for (QProcess& probe : probes) {
        ASSERT_TRUE(waitForEnd(probe));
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
        auto files = std::make_unique<NumberedFiles>(heldFolder(where.isEmpty() ? out() : where),
                                                     counter(), numberedFileName);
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

// A writer held with a temporary whole and not yet named, while a new writer
// of the folder sweeps it: the held one is at work, whether it runs in another
// process of this pid namespace, in another pid namespace (a sandbox that
// keeps the host's name: its pid means nothing here) or on another thread of
// this process. Both write every file, whole, under names of their own.
TEST(NumberedFilesSweep, TheTemporaryOfAWriterAtWorkIsNeverTaken) {
    enum class Where { Process, PidNamespace, Thread };
    const struct {
        const char* what;
        Where where;
    } cases[] = {
        {"another process", Where::Process},
        {"another pid namespace", Where::PidNamespace},
        {"another thread", Where::Thread},
    };
    constexpr int kEach = 3;
    constexpr int kSize = 64 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString out = folder.filePath(str("out"));
        const QString counter = folder.filePath(str("counter"));
        ASSERT_TRUE(QDir().mkpath(out));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        std::unique_ptr<HeldWriter> held;
        QList<NumberedFiles::Result> heldResults;
        if (c.where == Where::Thread) {
            held = std::make_unique<HeldWriter>(HeldFolder::Step::Written);
            held->start([&] {
                NumberedFiles files(heldFolder(out), counter, numberedFileName);
                files.setUsesUnnamedFiles(false);
                for (int i = 0; i < kEach; ++i)
                    heldResults << files.write(numberedFileContent('a', i, kSize));
            });
            held->waitUntilHeld();
        } else {
            QStringList command{str(NUMBERED_FILES_PROBE_PATH),
                                out,
                                counter,
                                str("a"),
                                QString::number(kEach),
                                QString::number(kSize),
                                str("0"),
                                str("written")};
            if (c.where == Where::PidNamespace) {
                QString why;
                command = inOwnPidNamespace(command.first(), command.mid(1), &why);
                if (command.isEmpty()) {
                    if (::geteuid() == 0 || qEnvironmentVariableIsSet("CI"))
                        ADD_FAILURE() << why.toStdString();
                    continue;
                }
            }
            probe.start(command.first(), command.mid(1));
            ASSERT_TRUE(probe.waitForStarted());
            probe.write("go\n");
            ASSERT_EQ(firstLine(probe), QByteArray("held"));
        }
        const QStringList temporaries = QDir(out).entryList(
            {str(NumberedFiles::kTemporaryPrefix) + u'*'}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(temporaries.size(), 1);
        if (c.where == Where::PidNamespace) {
            const QStringList stamp = temporaries.first()
                                          .mid(qsizetype(strlen(NumberedFiles::kTemporaryPrefix)))
                                          .split(u'-');
            ASSERT_GE(stamp.size(), 3);
            EXPECT_NE(stamp[1], QString::number(ownPidNamespace()));
            EXPECT_NE(::kill(pid_t(stamp[2].toInt()), 0), 0) << "its pid is unknown here";
        }

        NumberedFiles files(heldFolder(out), counter, numberedFileName);
        files.setUsesUnnamedFiles(false);
        for (int i = 0; i < kEach; ++i) {
            const NumberedFiles::Result result = files.write(numberedFileContent('b', i, kSize));
            ASSERT_TRUE(result.ok()) << strerror(result.error);
        }
        if (held) {
            held->join();
            ASSERT_EQ(heldResults.size(), kEach);
            for (const NumberedFiles::Result& result : heldResults)
                EXPECT_TRUE(result.ok()) << strerror(result.error);
        } else {
            probe.write("go\n");
            ASSERT_TRUE(waitForEnd(probe));
            EXPECT_EQ(probe.exitCode(), 0) << "the held writer failed";
        }
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2 * kEach);
        expectEveryItemOnceAndWhole(out, 2 * kEach, kSize);
    }
}

// A folder on a FAT card that writers share, each with a counter of its own
// (in `state`).
class NumberedFilesOnFat : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FAT(fat);
        where = QDir(fat.root()).filePath(str("shared"));
        ASSERT_TRUE(QDir().mkpath(where));
    }

    FatFileSystem fat;
    QTemporaryDir state;
    QString where;
};

// On a FAT card (no unnamed files, no links, no rename that refuses to
// replace), three writers that each keep a counter of their own, as users of
// one shared folder do, contend for every name: each name goes to one of them,
// no file replaces another, and nothing hidden is left.
TEST_F(NumberedFilesOnFat, WritersWithCountersOfTheirOwnNeverReplaceEachOther) {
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

// On a FAT card, a writer holds a name by its marker and is about to rename
// its file onto it, when a writer with a counter of its own comes to the same
// name: the marker is made by one writer only, so the second passes over the
// name instead of taking it, and the first then replacing its file.
TEST_F(NumberedFilesOnFat, ANameIsReservedByOneWriterAtATime) {
    constexpr int kSize = 32 * 1024;
    HeldWriter held(HeldFolder::Step::NameReserved);
    NumberedFiles::Result first;
    held.start([&] {
        NumberedFiles files(heldFolder(where), state.filePath(str("a")), numberedFileName);
        first = files.write(numberedFileContent('a', 0, kSize));
    });
    held.waitUntilHeld();
    NumberedFiles files(heldFolder(where), state.filePath(str("b")), numberedFileName);
    const NumberedFiles::Result second = files.write(numberedFileContent('b', 0, kSize));
    held.join();
    ASSERT_TRUE(first.ok()) << strerror(first.error);
    ASSERT_TRUE(second.ok()) << strerror(second.error);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(readFile(first.path), numberedFileContent('a', 0, kSize));
    EXPECT_EQ(readFile(second.path), numberedFileContent('b', 0, kSize));
    EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{numberedFileName(1), numberedFileName(2)}));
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

// Left by processes that were killed while writing through temporaries, and
// by this process when a removal failed: the temporaries and name markers
// whose makers surely no longer run go with the next write (a dead pid of this
// boot and pid namespace, this process's own that none of its writers holds);
// those of makers that run, or that cannot be seen (another pid namespace,
// another boot or machine, a stamp of an older kind, a marker still empty) stay
// until they are a day old.
TEST_P(NumberedFilesTest, LeftoversWhoseMakersSurelyNoLongerRunAreRemoved) {
    ASSERT_TRUE(QDir().mkpath(out()));
    QProcess ended;
    ended.start(str("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const QString dead = QString::number(ended.processId());
    ASSERT_TRUE(waitForEnd(ended));
    QProcess running;
    running.start(str("sleep"), {str("600")});
    ASSERT_TRUE(running.waitForStarted());
    const QString alive = QString::number(running.processId());
    const QString own = QString::number(::getpid());
    const QString boot = ownBootId();
    const QString space = QString::number(ownPidNamespace());
    const QString otherSpace = QString::number(ownPidNamespace() + 1);
    const QString otherBoot = str("0123456789abcdef0123456789abcdef");
    const auto stamp = [](const QString& b, const QString& n, const QString& p) {
        return b + u'-' + n + u'-' + p;
    };
    const QString prefix = str(NumberedFiles::kTemporaryPrefix);
    const QString marker = str(NumberedFiles::kMarkerPrefix);
    enum class Age { New, TwoDays };
    const struct {
        const char* what;
        QString name;
        QString content;
        Age age;
        bool stays;
    } leftovers[] = {
        {"a dead process's", prefix + stamp(boot, space, dead) + str("-1a"), str("part"), Age::New,
         false},
        {"this process's own, held by none", prefix + stamp(boot, space, own) + str("-2b"),
         str("part"), Age::New, false},
        {"a running process's", prefix + stamp(boot, space, alive) + str("-3c"), str("part"),
         Age::TwoDays, true},
        {"another pid namespace's", prefix + stamp(boot, otherSpace, dead) + str("-4d"),
         str("part"), Age::New, true},
        {"another pid namespace's, old", prefix + stamp(boot, otherSpace, dead) + str("-5e"),
         str("part"), Age::TwoDays, false},
        {"another boot's", prefix + stamp(otherBoot, space, dead) + str("-6f"), str("part"),
         Age::New, true},
        {"another boot's, old", prefix + stamp(otherBoot, space, dead) + str("-7g"), str("part"),
         Age::TwoDays, false},
        {"an older kind", prefix + str("host-") + dead + str("-8h"), str("part"), Age::New, true},
        {"an older kind, old", prefix + str("host-") + dead + str("-9i"), str("part"), Age::TwoDays,
         false},
        {"a dead process's marker", marker + numberedFileName(7), stamp(boot, space, dead),
         Age::New, false},
        {"this process's own marker", marker + numberedFileName(8), stamp(boot, space, own),
         Age::New, false},
        {"a running process's marker", marker + numberedFileName(9), stamp(boot, space, alive),
         Age::TwoDays, true},
        {"another pid namespace's marker", marker + numberedFileName(10),
         stamp(boot, otherSpace, dead), Age::New, true},
        {"a marker still empty", marker + numberedFileName(11), QString(), Age::New, true},
        {"a marker left empty", marker + numberedFileName(12), QString(), Age::TwoDays, false},
    };
    const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
    for (const auto& leftover : leftovers) {
        const QString path = QDir(out()).filePath(leftover.name);
        writeFile(path, leftover.content.toUtf8());
        if (leftover.age == Age::TwoDays) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(twoDaysAgo, QFileDevice::FileModificationTime));
        }
    }
    const std::unique_ptr<NumberedFiles> files = writer();
    ASSERT_TRUE(files->write("whole").ok());
    QStringList expected{numberedFileName(1)};
    // Unnamed files leave no temporaries of their own, and look at none.
    for (const auto& leftover : leftovers)
        if (leftover.stays || GetParam())
            expected << leftover.name;
    expected.sort();
    for (const auto& leftover : leftovers)
        EXPECT_EQ(everything().contains(leftover.name), leftover.stays || GetParam())
            << leftover.what;
    EXPECT_EQ(everything(), expected);
    running.kill();
    running.waitForFinished();
}

// A damaged counter is set aside as its first 64 KB, however large or sparse
// it is, and one copy stands for all the damages met.
TEST_P(NumberedFilesTest, ADamagedCounterIsSetAsideAsItsFirstBytesInOneCopy) {
    ASSERT_TRUE(QDir().mkpath(out()));
    constexpr qint64 kKept = 64 * 1024;
    // Their first 128 KB are written; the rest, up to the size, is a hole.
    const struct {
        const char* what;
        QByteArray head;
        qint64 size;
    } cases[] = {
        {"a word", "forty-one", 9},
        {"a megabyte", "not a number", 1 << 20},
        {"a gigabyte", "1234x", qint64(1) << 30},
        {"8 GB", "sparse", qint64(8) << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile counterFile(counter());
            ASSERT_TRUE(counterFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray head = c.head;
            head.append(QByteArray(int(std::min<qint64>(c.size, 2 * kKept) - head.size()), 'z'));
            ASSERT_EQ(counterFile.write(head), head.size());
            ASSERT_TRUE(counterFile.resize(c.size));
        }
        const NumberedFiles::Result result = writer()->write("x");
        ASSERT_TRUE(result.ok()) << strerror(result.error);
        EXPECT_EQ(readFile(counter()), QByteArray::number(result.number));
        const QByteArray copy = readFile(counter() + str(".damaged"));
        EXPECT_EQ(copy.size(), std::min(c.size, kKept));
        EXPECT_TRUE(copy.startsWith(c.head));
        EXPECT_EQ(QDir(QFileInfo(counter()).path())
                      .entryList({str(".counter.*")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{str(".counter.damaged")});
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, NumberedFilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Unnamed" : "Temporaries");
                         });
