/*
 * Tests InstanceChannel, the socket through which a second start hands its paths to the running
 * one. The fixture's channel listens from SetUp on, and each list it emits through pathsReceived
 * is kept in received. A second start runs on a thread of its own (SecondStart) so that its
 * blocking hand-over can overlap the test thread. Raw clients use send and request to feed the
 * channel hand-built and damaged byte streams.
 */
#include "shell/InstanceChannel.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Uses lstat, so a symlink's own mode is read and not its target's; only the permission bits are
// kept, and a path that cannot be stat'ed gives 0 because info starts zeroed.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(native(path).constData(), &info);
    return info.st_mode & 0777;
}

// A second start, on a thread of its own: its hand-over blocks, and the running
// channel answers only while this thread runs events.
class SecondStart {
public:
    // The paths are copied into the lambda, so they outlive the constructor's argument, and the
    // channel is built on the new thread itself.
    explicit SecondStart(QStringList paths)
        : _thread([this, paths] {
              InstanceChannel channel;
              outcome = channel.handOverOrListen(paths);
              done = true;
          }) {}
    // Joining blocks until the hand-over returns, which it does only once the running channel has
    // answered.
    ~SecondStart() { _thread.join(); }
    // This is the wait during which the test thread lets the running channel answer, as the
    // launching test relies on.
    bool finish() {
        return waitFor([this] { return done.load(); });
    }

    // Atomic because it is set on the start's thread and read on the test's; outcome is read only
    // after done is seen, and stays Alone if the wait ran out.
    std::atomic<bool> done{false};
    InstanceChannel::Outcome outcome = InstanceChannel::Outcome::Alone;

private:
    std::thread _thread;
};

// What a raw client got back for the bytes it sent.
struct Exchange {
    QByteArray answer;
    bool closedByServer = false;
};

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no other channel on the socket, the first handOverOrListen listens rather than
        // hands over.
        ASSERT_EQ(running.handOverOrListen({}), InstanceChannel::Outcome::Listening);
        QObject::connect(&running, &InstanceChannel::pathsReceived,
                         [this](const QStringList& paths) { received << paths; });
    }

    // Returns a default Exchange when the client hangs up itself. Otherwise closedByServer tells
    // whether the server closed within the wait, and answer holds whatever had arrived by then.
    Exchange send(const QByteArray& bytes, bool closeAfterwards = false) {
        QLocalSocket client;
        client.connectToServer(running.socketPath());
        EXPECT_TRUE(client.waitForConnected(RunNote::msUntilWaitsEnd()));
        client.write(bytes);
        client.flush();
        Exchange exchange;
        if (closeAfterwards) {
            client.disconnectFromServer();
            waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; });
            return exchange;
        }
        exchange.closedByServer =
            waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; });
        exchange.answer = client.readAll();
        return exchange;
    }

    TestHome account;
    InstanceChannel running;
    QList<QStringList> received;
};

// The length is taken apart from the body so a test can lie about it: request(100, "/a.jpg")
// announces 100 bytes but sends 6.
QByteArray request(quint32 length, const QByteArray& body) {
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(length, header.data());
    return header + body;
}

} // namespace

TEST_F(InstanceChannelTest, TheSocketLivesInTheUsersPrivateRuntimeFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceChannel::runtimeFolder(), runtime);
    EXPECT_EQ(QFileInfo(running.socketPath()).path(), runtime);
    EXPECT_EQ(modeOf(running.socketPath()) & 077, 0u) << "the socket is the user's alone";

    const QString fallback = QDir::tempPath() + QStringLiteral("/lumisk-%1").arg(::getuid());
    const QString open = QDir::homePath() + str("/open");
    QDir().mkpath(open);
    ::chmod(native(open).constData(), 0755);
    const QString linked = QDir::homePath() + str("/linked");
    ASSERT_EQ(::symlink(native(runtime).constData(), native(linked).constData()), 0);
    const QString file = QDir::homePath() + str("/file");
    QFile(file).open(QIODevice::WriteOnly);
    // The null QString stands for an unset variable, apart from the empty one. The others are a
    // relative path, a folder others may read, a symlink to the real runtime folder and a regular
    // file, and each must fall back.
    for (const QString& value : {QString(), str("run"), open, linked, file}) {
        SCOPED_TRACE(value.toStdString());
        if (value.isNull())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", native(value).constData(), 1);
        EXPECT_EQ(InstanceChannel::runtimeFolder(), fallback);
        EXPECT_EQ(modeOf(fallback), 0700u);
    }
    // A fallback folder that others can reach is not used.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::chmod(native(fallback).constData(), 0755);
    EXPECT_EQ(InstanceChannel::runtimeFolder(), QString());
    // With no usable runtime folder, a channel given an empty folder neither hands over nor
    // listens.
    EXPECT_EQ(InstanceChannel(QString()).handOverOrListen({str("/a.jpg")}),
              InstanceChannel::Outcome::Alone);
}

TEST_F(InstanceChannelTest, PathsArriveAsSentEvenWhileTheRunningOneIsStillLaunching) {
    // A path with a line break must arrive whole, so paths are not split at newlines.
    const QStringList paths{str("/photos/a.jpg"), str("/photos/with space/b.JPG"),
                            str("/photos/Ünïcødé/c.jpg"), str("/photos/line\nbreak.jpg"),
                            str("/photos/folder")};
    SecondStart second(paths);
    // Not running events yet, as a Lumisk that has not finished launching.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(received.isEmpty());

    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.outcome, InstanceChannel::Outcome::HandedOver);
    EXPECT_EQ(received, QList<QStringList>{paths});
}

TEST_F(InstanceChannelTest, ASocketLeftByACrashDoesNotBlockStartUp) {
    const QString path = running.socketPath();
    // The running one goes; a socket nobody listens on is left in its place.
    QLocalServer::removeServer(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating NUL in a zeroed address. Binding makes the socket file, and
    // closing leaves it with no listener.
    std::strncpy(address.sun_path, native(path).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    InstanceChannel next;
    QStringList arrived;
    QObject::connect(&next, &InstanceChannel::pathsReceived,
                     [&arrived](const QStringList& paths) { arrived << paths; });
    EXPECT_EQ(next.handOverOrListen({str("/a.jpg")}), InstanceChannel::Outcome::Listening);
    SecondStart second({str("/b.jpg")});
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.outcome, InstanceChannel::Outcome::HandedOver);
    // Only the second start's path arrives; the listening channel's own "/a.jpg" is not emitted to
    // itself.
    EXPECT_EQ(arrived, QStringList(str("/b.jpg")));
}

TEST_F(InstanceChannelTest, ARunningOneThatEndsTakesItsSocketAlong) {
    const QString path = running.socketPath();
    {
        InstanceChannel other(QDir::homePath());
        ASSERT_EQ(other.handOverOrListen({}), InstanceChannel::Outcome::Listening);
        ASSERT_TRUE(QFileInfo::exists(other.socketPath()));
    }
    // The socket is named lumisk.socket inside the folder given, and it goes with the channel that
    // made it, while the fixture's socket stays.
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + str("/lumisk.socket")));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(InstanceChannelTest, DamagedRequestsAreDroppedAndTheChannelListensOn) {
    const Exchange tooLong = send(request(0xFFFFFFFFu, "/a.jpg"));
    EXPECT_TRUE(tooLong.closedByServer);
    EXPECT_TRUE(tooLong.answer.isEmpty());

    send(request(100, "/a.jpg"), true);
    // Lets the running channel read and drop the cut-short request before received is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty()) << "a request cut short opens nothing";

    // 21 bytes: "rel/a.jpg\0" is 10 and "/abs/b.jpg\0" is 11. Paths are NUL-separated, and the
    // request is answered "A" even though one path is dropped.
    const Exchange relative = send(request(21, QByteArray("rel/a.jpg\0/abs/b.jpg\0", 21)));
    EXPECT_EQ(relative.answer, QByteArray("A"));
    EXPECT_EQ(received, QList<QStringList>{QStringList(str("/abs/b.jpg"))})
        << "only absolute paths are taken";

    received.clear();
    const Exchange empty = send(request(0, {}));
    EXPECT_EQ(empty.answer, QByteArray("A"));
    // An empty request still emits one empty list, and encodeRequest of no paths is just four zero
    // length bytes.
    EXPECT_EQ(received, QList<QStringList>{QStringList()});
    EXPECT_EQ(InstanceChannel::encodeRequest({}), request(0, {}));
}

TEST_F(InstanceChannelTest, NothingIsHandedToASocketOfAnotherUser) {
    if (::getuid() != 0)
        GTEST_SKIP() << "SKIPPED: only root can make a socket of another user";
    constexpr uid_t kNobody = 65534;
    // Another user's program listening where this user's Lumisk would.
    QLocalServer::removeServer(running.socketPath());
    QLocalServer foreign;
    ASSERT_TRUE(foreign.listen(running.socketPath()));
    // The socket file is given to another user while the foreign server keeps listening on it.
    ASSERT_EQ(::chown(native(running.socketPath()).constData(), kNobody, kNobody), 0);

    InstanceChannel next;
    EXPECT_EQ(next.handOverOrListen({str("/private.jpg")}), InstanceChannel::Outcome::Listening);
    QCoreApplication::processEvents();
    EXPECT_FALSE(foreign.hasPendingConnections());

    // A runtime folder of another user is not the user's own either.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_EQ(::chown(native(runtime).constData(), kNobody, kNobody), 0);
    EXPECT_NE(InstanceChannel::runtimeFolder(), runtime);
    ::chown(native(runtime).constData(), 0, 0);
}
