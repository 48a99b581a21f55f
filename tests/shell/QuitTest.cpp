// The real lumisk on an X display of the test's own, quit as a user quits it
// (Ctrl+Q in its window) or ended as a session ends it (SIGTERM): the process
// must end, and end cleanly.
#include "FrontCatalog.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "layout/VQMailer.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/PreferenceTable.h"
#include "shell/ScriptingBus.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"
#include "support/VirtualDisplay.h"
#include "support/WaitFor.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(bus.listening()) << "the test's bus daemon did not start";
        client = bus.connect(str("client"));
        ASSERT_TRUE(writeStartSettings());
    }
    void TearDown() override {
        if (lumisk.state() != QProcess::NotRunning) {
            lumisk.kill();
            lumisk.waitForFinished();
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(str("DISPLAY"), display.name());
        environment.insert(str("QT_QPA_PLATFORM"), str("xcb"));
        environment.insert(str("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        // The plain look, whatever desktop runs the tests: the keys below rely on
        // its button order.
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
              "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment.remove(str(name));
        return environment;
    }

    void start(const QStringList& arguments) {
        lumisk.setProcessEnvironment(environment());
        lumisk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        lumisk.start(str(LUMISK_BINARY), arguments);
        ASSERT_TRUE(lumisk.waitForStarted());
    }

    // xdotool on the test's display, run to its end; its output, or nothing
    // when it failed.
    std::optional<QString> xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(str("xdotool"), arguments);
        if (!waitForEnd(tool) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The first shown window whose title matches, once there is one.
    QString window(const char* title) {
        const std::optional<QString> found = xdotool(
            {str("search"), str("--sync"), str("--onlyvisible"), str("--name"), str(title)});
        return found ? found->section(QLatin1Char('\n'), 0, 0) : QString();
    }

    // Keys typed into the window, as the user types them.
    bool type(const QString& window, const QStringList& keys) {
        return xdotool(QStringList{str("windowfocus"), str("--sync"), window, str("key")} + keys)
            .has_value();
    }

    // Waits for the end, however long a busy machine takes: a hung lumisk
    // still runs when waits end, shortly before the test's time-out.
    bool ended() { return waitForEnd(lumisk); }

    void expectCleanEnd() {
        ASSERT_TRUE(ended()) << "lumisk still runs";
        EXPECT_EQ(lumisk.exitStatus(), QProcess::NormalExit) << "it crashed";
        EXPECT_EQ(lumisk.exitCode(), 0);
    }

    QString photo(const char* name, const QColor& color) {
        QDir().mkpath(home(str("Pictures")));
        return writeImage(home(str("Pictures/") + str(name)), solidImage(60, 40, color), "jpeg");
    }

    // A catalog file with two photos, written by the catalog's own saving.
    QString savedCatalog() {
        auto document = std::make_shared<CatalogDocument>();
        EXPECT_TRUE(document->fileCatalog().addFileEntry(photo("red.jpg", Qt::red)));
        EXPECT_TRUE(document->fileCatalog().addFileEntry(photo("blue.jpg", Qt::blue)));
        const QString path = home(str("Pictures/Holiday.") + str(kCatalogDocumentExtension));
        bool saved = false;
        document->saveToFile(path, str(kCatalogDocumentType), Document::SaveOperation::SaveAs,
                             [&saved](bool ok, const QString&) { saved = ok; });
        EXPECT_TRUE(saved);
        return path;
    }

    TestHome account;
    VirtualDisplay display;
    PrivateBus bus;
    QDBusConnection client{str("none")};
    QProcess lumisk;
};

enum class Catalog { Empty, Saved, Unsaved };
enum class Ending { QuitKey, Terminate };

struct QuitCase {
    const char* name;
    Catalog catalog;
    Ending ending;
};

class QuitWithCatalogTest : public QuitTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWithCatalogTest, TheProcessEnds) {
    const QuitCase& c = GetParam();
    QStringList arguments;
    if (c.catalog == Catalog::Saved)
        arguments << savedCatalog();
    else if (c.catalog == Catalog::Unsaved)
        arguments << photo("green.jpg", Qt::green) << photo("white.jpg", Qt::white);
    start(arguments);
    const QString catalogWindow = window(c.catalog == Catalog::Saved ? "^Holiday" : "^Untitled");
    ASSERT_FALSE(catalogWindow.isEmpty()) << "the catalog window shows";
    ASSERT_TRUE(frontCatalogHas(client, c.catalog == Catalog::Empty ? 0 : 2));

    if (c.ending == Ending::QuitKey)
        ASSERT_TRUE(type(catalogWindow, {str("ctrl+q")}));
    else
        ::kill(pid_t(lumisk.processId()), SIGTERM);
    if (c.catalog == Catalog::Unsaved) {
        const QString question = window("^Do you want to save the changes");
        ASSERT_FALSE(question.isEmpty()) << "lumisk asks about the unsaved photos";
        // From Save, the default, over Cancel to Don't Save.
        ASSERT_TRUE(type(question, {str("Tab"), str("Tab"), str("space")}));
    }
    expectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Catalogs, QuitWithCatalogTest,
    ::testing::Values(QuitCase{"EmptyQuitKey", Catalog::Empty, Ending::QuitKey},
                      QuitCase{"EmptyTerminate", Catalog::Empty, Ending::Terminate},
                      QuitCase{"SavedPhotosQuitKey", Catalog::Saved, Ending::QuitKey},
                      QuitCase{"SavedPhotosTerminate", Catalog::Saved, Ending::Terminate},
                      QuitCase{"UnsavedPhotosQuitKeyDontSave", Catalog::Unsaved, Ending::QuitKey},
                      QuitCase{"UnsavedPhotosTerminateDontSave", Catalog::Unsaved,
                               Ending::Terminate}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// Each TERM is answered as Quit is: one whose question about the unsaved
// photos was cancelled leaves lumisk running, and the next asks again.
TEST_F(QuitTest, EveryTermAsksAgainAfterTheQuestionWasCancelled) {
    start({photo("green.jpg", Qt::green)});
    ASSERT_FALSE(window("^Untitled").isEmpty()) << "the catalog window shows";
    ASSERT_TRUE(frontCatalogHas(client, 1));
    for (const char* answer : {"Cancel", "Don't Save"}) {
        SCOPED_TRACE(answer);
        ::kill(pid_t(lumisk.processId()), SIGTERM);
        const QString question = window("^Do you want to save the changes");
        ASSERT_FALSE(question.isEmpty()) << "lumisk asks about the unsaved photo";
        // From Save, the default, to Cancel, or on to Don't Save.
        ASSERT_TRUE(type(question, std::string(answer) == "Cancel"
                                       ? QStringList{str("Tab"), str("space")}
                                       : QStringList{str("Tab"), str("Tab"), str("space")}));
        if (std::string(answer) == "Cancel") {
            // The question goes, and lumisk goes on with its catalog.
            ASSERT_TRUE(waitFor([&] {
                return !xdotool({str("search"), str("--onlyvisible"), str("--name"),
                                 str("^Do you want to save the changes")});
            })) << "the question stays";
            ASSERT_TRUE(frontCatalogHas(client, 1));
            EXPECT_EQ(lumisk.state(), QProcess::Running);
        }
    }
    expectCleanEnd();
}

// A print into a PDF file killed while a page waits on its photo from the
// web, as the system kills a program: its spool beside the file and the link
// naming it in the temporary folder stay. The next lumisk removes both as it
// starts, and the file the user chose keeps what it held.
TEST_F(QuitTest, TheSpoolOfAKilledPrintGoesWhenLumiskStartsAgain) {
    const QString folder = home(str("Documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + str("/prints.pdf");
    {
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the prints of last week");
    }
    const auto spools = [&] {
        return QDir(folder).entryList({str(".prints.pdf.lumisk-print-*")},
                                      QDir::Files | QDir::Hidden | QDir::System) +
               QDir::temp().entryList({str("lumisk-print-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(str("QT_QPA_PLATFORM"), str("offscreen"));
    probe.setProcessEnvironment(offscreen);
    probe.start(str(PRINT_PROBE_PATH), {pdf});
    ASSERT_TRUE(probe.waitForStarted());
    ASSERT_EQ(firstLine(probe), QByteArray("waiting")) << "the probe's print never waited";
    EXPECT_EQ(spools().size(), 2) << spools().join(u' ').toStdString();
    ::kill(pid_t(probe.processId()), SIGKILL);
    probe.waitForFinished();
    ASSERT_EQ(spools().size(), 2) << "left by the killed print: "
                                  << spools().join(u' ').toStdString();

    start({});
    ASSERT_FALSE(window("^Untitled").isEmpty()) << "the catalog window shows";
    EXPECT_EVENTUALLY(spools().isEmpty()) << spools().join(u' ').toStdString();
    QFile earlier(pdf);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("the prints of last week"));
    ::kill(pid_t(lumisk.processId()), SIGTERM);
    expectCleanEnd();
}

// A print to disk over the file size limit (as `prlimit --fsize` sets it)
// ends nothing but itself: the call answers the write's error by its cause (a
// file larger than the system allows, not a full disk), lumisk goes on with
// its unsaved catalog, and nothing of the file is left in the folder.
TEST_F(QuitTest, AWriteOverTheFileSizeLimitFailsAndLumiskGoesOn) {
    lumisk.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    start({photo("green.jpg", Qt::green)});
    ASSERT_FALSE(window("^Untitled").isEmpty()) << "the catalog window shows";
    ASSERT_TRUE(frontCatalogHas(client, 1));
    const QString service = str(ScriptingBus::kService);
    const QString catalog = frontCatalogPath(client);
    ASSERT_FALSE(catalog.isEmpty());
    const auto call = [&](const char* method, const QVariantMap& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, catalog, str(ScriptingBus::kCatalogInterface), str(method));
        message.setArguments({QVariant::fromValue(arguments)});
        return client.call(message, QDBus::Block, kNoCallTimeout);
    };
    const QDBusMessage chosen =
        call("SelectMasterTemplate", {{str("DocumentID"), str("lumisk.template.four-up-letter")}});
    ASSERT_EQ(chosen.type(), QDBusMessage::ReplyMessage) << chosen.errorMessage().toStdString();
    const QString out = home(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Some 5 MB of BMP for the photo's area.
    const QDBusMessage printed =
        call("PrintToDisk",
             {{str("Path"), out}, {str("Format"), str("BMP")}, {str("Resolution"), 300.0}});
    ASSERT_EQ(printed.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(printed.errorMessage().contains(str("larger than the system allows")))
        << printed.errorMessage().toStdString();
    EXPECT_FALSE(printed.errorMessage().contains(str("disk is full")))
        << printed.errorMessage().toStdString();
    EXPECT_EQ(lumisk.state(), QProcess::Running);
    EXPECT_TRUE(frontCatalogHas(client, 1));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// A script's export or e-mail that a TERM stops before its work is done
// answers an error, never success, and lumisk ends cleanly. The first photo
// is one from the web whose server holds its answer, so the work cannot be
// done before the TERM, which comes once the catalog says it is busy.
TEST_F(QuitTest, WorkATermStopsAnswersItsScriptAnError) {
    LocalHttpServer web;
    ASSERT_TRUE(web.isListening());
    LocalHttpServer::Reply held;
    held.hang = true;
    web.setReply("/held.jpg", held);
    // The mail program: a bridge that notes that it ran.
    const QString bridges = VQMailer().bridgePath();
    ASSERT_TRUE(QDir().mkpath(bridges));
    QFile bridge(QDir(bridges).filePath(str("Recorder.txt")));
    ASSERT_TRUE(bridge.open(QIODevice::WriteOnly));
    bridge.write("touch ran\n");
    bridge.close();
    const QString ran = QDir(bridges).filePath(str("ran"));
    UserDefaults settings(home(str(".config/Lumisk/Lumisk.plist")));
    settings.setObjectForKey(str("Recorder"), str(VQMailer::kMailerRouteKey));
    ASSERT_TRUE(settings.synchronize());
    const QString catalogFile = home(str("Web.") + str(kCatalogDocumentExtension));
    {
        auto document = std::make_shared<CatalogDocument>();
        document->fileCatalog().addURLEntry(QUrl(QString::fromLatin1(web.url("/held.jpg"))));
        // A photo at hand too: without one no page would be made to be mailed.
        EXPECT_TRUE(document->fileCatalog().addFileEntry(photo("red.jpg", Qt::red)));
        bool saved = false;
        document->saveToFile(catalogFile, str(kCatalogDocumentType),
                             Document::SaveOperation::SaveAs,
                             [&saved](bool ok, const QString&) { saved = ok; });
        ASSERT_TRUE(saved);
    }
    const QString out = home(str("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString service = str(ScriptingBus::kService);

    for (const bool mail : {false, true}) {
        SCOPED_TRACE(mail ? "e-mail" : "export");
        start({catalogFile});
        ASSERT_FALSE(window("^Web").isEmpty()) << "the catalog window shows";
        ASSERT_TRUE(frontCatalogHas(client, 2));
        const QString catalog = frontCatalogPath(client);
        ASSERT_FALSE(catalog.isEmpty());
        const auto message = [&](const QString& path, const char* interface, const char* method,
                                 const QVariantMap& arguments) {
            QDBusMessage made =
                QDBusMessage::createMethodCall(service, path, str(interface), str(method));
            made.setArguments({QVariant::fromValue(arguments)});
            return made;
        };
        // A change, so that the quit asks about it first, as it asks a user.
        const QDBusMessage chosen =
            client.call(message(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                                {{str("DocumentID"), str("lumisk.template.four-up-letter")}}));
        ASSERT_EQ(chosen.type(), QDBusMessage::ReplyMessage) << chosen.errorMessage().toStdString();
        QDBusMessage work;
        if (mail) {
            work = message(catalog, ScriptingBus::kCatalogInterface, "PrintToEmail", {});
        } else {
            const QList<int> serials = frontCatalogEntries(client).value_or(QList<int>());
            ASSERT_EQ(serials.size(), 2);
            work = message(catalog + str("/entry/") + QString::number(serials.first()),
                           ScriptingBus::kEntryInterface, "Export", {{str("File"), out}});
        }
        QDBusPendingCall pending = client.asyncCall(work, kNoCallTimeout);
        // Busy: every change the catalog is asked for is refused while the work runs.
        ASSERT_TRUE(waitFor([&] {
            return client.call(message(catalog, ScriptingBus::kCatalogInterface, "Remove", {}))
                       .errorName() == str("com.varnsoft.Lumisk.Error.Busy");
        })) << "the work never ran";

        ::kill(pid_t(lumisk.processId()), SIGTERM);
        const QString question = window("^Do you want to save the changes");
        ASSERT_FALSE(question.isEmpty()) << "lumisk asks about the changed catalog";
        // From Save, the default, over Cancel to Don't Save.
        ASSERT_TRUE(type(question, {str("Tab"), str("Tab"), str("space")}));
        pending.waitForFinished();
        EXPECT_TRUE(pending.isError()) << "answered success";
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(QFileInfo::exists(ran));
        expectCleanEnd();
    }
}

// The alert about a damaged settings file comes up before the first catalog
// window; the session ends while it is shown.
TEST_F(QuitTest, TerminatedWhileTheDamagedSettingsAlertIsShownItEndsCleanly) {
    QFile settings(home(str(".config/Lumisk/Lumisk.plist")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("<?xml version=\"1.0\"?><plist><dict><key>broken");
    settings.close();
    start({});
    ASSERT_FALSE(window("^Your settings could not be read").isEmpty());

    ::kill(pid_t(lumisk.processId()), SIGTERM);

    expectCleanEnd();
}

} // namespace
