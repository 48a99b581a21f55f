#pragma once

// A dbus-daemon of the test's own, listening in a temporary folder and stopped
// by its process id, and the wait for a call that this very thread answers.

#include "support/ServerProcess.h"
#include "support/TestRun.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

class PrivateBus {
public:
    PrivateBus() {
        address = QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus"));
        // The daemon prints its address once it listens; the socket's file is
        // there a moment before, when a connection would still be refused.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address"), QStringLiteral("--address=") + address});
        _listening = !firstLine(daemon).isEmpty();
    }
    ~PrivateBus() {
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        if (daemon.processId() > 0)
            daemon.kill();
        daemon.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The daemon said it listens.
    bool listening() const { return _listening; }

    QDBusConnection connect(const QString& name) {
        names.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList names;

private:
    bool _listening = false;
};

// A call's time-out that never comes (libdbus's infinite one): the answer
// comes however busy the machine, or an error when the other end goes, and the
// test runner's time-out is the one bound.
inline constexpr int kNoCallTimeout = std::numeric_limits<int>::max();

// The answer of a call whose other end is served by this very thread (a
// blocking call would wait on itself).
inline QDBusMessage awaitReply(const QDBusPendingCall& pending) {
    const RunNote::Waiting noted("the answer to a call on the bus");
    const QDeadlineTimer end = RunNote::waitsEnd();
    while (!pending.isFinished() && !end.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pending.reply();
}
