// The real lumisk's command line: what it prints and how it ends without a
// display, and which arguments reach a running Lumisk as files.
#include "shell/InstanceChannel.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The defaults describe a run that never ended, so a start failure or a timeout returns them
// unchanged.
struct Ended {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// Runs lumisk to its end while this process's event loop turns (a channel
// listening here answers it meanwhile).
Ended runLumisk(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess lumisk;
    lumisk.setProcessEnvironment(environment);
    lumisk.setWorkingDirectory(QDir::homePath());
    lumisk.start(str(LUMISK_BINARY), arguments);
    Ended result;
    // A timeout of -1 waits for the start without limit; a failed start returns the defaults.
    if (!lumisk.waitForStarted(-1))
        return result;
    // On a timeout the process is killed and reaped so it doesn't outlive the test, and ended
    // stays false so the caller's ASSERT fails.
    if (!waitFor([&] { return lumisk.state() == QProcess::NotRunning; })) {
        lumisk.kill();
        lumisk.waitForFinished();
        return result;
    }
    result.ended = true;
    result.status = lumisk.exitStatus();
    result.code = lumisk.exitCode();
    // Both streams are read only after the process has stopped, so they hold its whole output.
    result.out = QString::fromLocal8Bit(lumisk.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(lumisk.readAllStandardError());
    return result;
}

// With these three variables removed, lumisk finds no display and no platform forced on it.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(str(name));
    return environment;
}

} // namespace

TEST(CommandLineTest, HelpVersionAndAWrongOptionAreAnsweredWithoutADisplay) {
    TestHome account;
    // For the version cases the whole standard output must equal this single line.
    const QString version = str("Lumisk " LUMISK_VERSION "\n");
    const struct {
        QStringList arguments;
        int code;
        // The whole output when `exact`, else a part of it.
        const char* out;
        bool exact;
        const char* err;
    } cases[] = {
        {{str("--help")}, 0, "Usage: ", false, ""},
        {{str("-h")}, 0, "Usage: ", false, ""},
        {{str("photo.jpg"), str("--help")}, 0, "Usage: ", false, ""},
        {{str("--version")}, 0, nullptr, true, ""},
        {{str("-v")}, 0, nullptr, true, ""},
        {{str("--frobnicate")}, 1, "", true, "Unknown option 'frobnicate'"},
        {{str("photo.jpg"), str("-x")}, 1, "", true, "Unknown option 'x'"},
        {{str("-platform")}, 1, "", true, "Missing value after '-platform'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Ended lumisk = runLumisk(c.arguments, withoutDisplay());
        ASSERT_TRUE(lumisk.ended);
        EXPECT_EQ(lumisk.status, QProcess::NormalExit) << lumisk.err.toStdString();
        EXPECT_EQ(lumisk.code, c.code) << lumisk.err.toStdString();
        // A null out selects the version line as the expected output.
        const QString out = c.out ? str(c.out) : version;
        if (c.exact) {
            EXPECT_EQ(lumisk.out.toStdString(), out.toStdString());
        } else {
            EXPECT_TRUE(lumisk.out.contains(out)) << lumisk.out.toStdString();
        }
        // An empty err means standard error must stay empty; otherwise it only has to contain the
        // text.
        if (*c.err) {
            EXPECT_TRUE(lumisk.err.contains(str(c.err))) << lumisk.err.toStdString();
        } else {
            EXPECT_EQ(lumisk.err.toStdString(), "");
        }
    }
}

TEST(CommandLineTest, HelpNamesTheOptionsAndWhatFilesDo) {
    TestHome account;
    const Ended lumisk = runLumisk({str("--help")}, withoutDisplay());
    ASSERT_TRUE(lumisk.ended);
    // The help text must name both options and say what each kind of file does when opened.
    for (const char* wanted : {"--help", "--version", "files", "catalogs", "templates", "folders"})
        EXPECT_TRUE(lumisk.out.contains(str(wanted))) << wanted << "\n" << lumisk.out.toStdString();
    // Qt's own options work, but are Qt's to describe.
    for (const char* qtOption : {"platform", "style", "reverse"})
        EXPECT_FALSE(lumisk.out.contains(str(qtOption))) << qtOption;
}

// Qt's options (and their values) are for the application object, not files; after
// "--" everything is a file.
TEST(CommandLineTest, OnlyFilesAndFoldersReachTheRunningLumisk) {
    TestHome account;
    InstanceChannel channel;
    // With no paths to hand over, the channel listens, so this process acts as the running Lumisk
    // that the child reaches.
    ASSERT_EQ(channel.handOverOrListen({}), InstanceChannel::Outcome::Listening);
    // A socket under the test's home keeps the child from reaching a Lumisk in the user's own
    // session.
    ASSERT_TRUE(channel.socketPath().startsWith(QDir::homePath())) << "the test's own folder";
    QList<QStringList> received;
    QObject::connect(&channel, &InstanceChannel::pathsReceived,
                     [&received](const QStringList& paths) { received << paths; });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is given a platform that needs no display, so it can start and hand over its
    // paths.
    environment.insert(str("QT_QPA_PLATFORM"), str("offscreen"));

    // -style takes Fusion and --platform takes offscreen as values, and -reverse stands alone, so
    // none of these are files; photo.jpg and Trip are files, and after -- even -dash.lumisk counts
    // as a file.
    const Ended lumisk =
        runLumisk({str("-style"), str("Fusion"), str("photo.jpg"), str("-reverse"), str("Trip"),
                   str("--platform"), str("offscreen"), str("--"), str("-dash.lumisk")},
                  environment);

    ASSERT_TRUE(lumisk.ended);
    EXPECT_EQ(lumisk.code, 0) << lumisk.err.toStdString();
    const QDir home = QDir::home();
    // The files arrive in a single hand-over, not one message per path.
    ASSERT_EQ(received.size(), 1);
    // Relative names resolve against home, the working directory runLumisk sets; joining with
    // newlines makes a mismatch print as readable text.
    EXPECT_EQ(received.first().join(QLatin1Char('\n')).toStdString(),
              QStringList({home.filePath(str("photo.jpg")), home.filePath(str("Trip")),
                           home.filePath(str("-dash.lumisk"))})
                  .join(QLatin1Char('\n'))
                  .toStdString());
}
