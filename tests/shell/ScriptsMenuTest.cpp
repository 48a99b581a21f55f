/*
 * Tests the application's Scripts menu, which the delegate builds from a per-user scripts folder
 * each time the application becomes active. The fixture clears that folder. It installs a
 * recording workspace as the shared one and a responder that records modal alerts instead of
 * showing them, and it undoes both afterwards. Tests write files into the folder and call
 * applicationDidBecomeActive. They then check the menu titles, the menu bars of main windows, and
 * what triggering an item does: scripts run without blocking events, a failure raises one alert,
 * applications go to the workspace, and the main window comes forward at the end.
 */
#include "FakeEnvironment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace {

// Records each path given to launchApplication instead of launching anything. The mutex guards the
// list, and launchedPaths returns a copy taken under the lock.
class RecordingWorkspace : public Workspace {
public:
    bool launchApplication(const QString& path) override {
        std::lock_guard<std::mutex> locked(mutex);
        launched << path;
        return true;
    }
    bool openURL(const QUrl&) override { return false; }
    QStringList launchedPaths() {
        std::lock_guard<std::mutex> locked(mutex);
        return launched;
    }

private:
    std::mutex mutex;
    QStringList launched;
};

// A delegate whose main window the test provides.
class TestDelegate : public AppDelegate {
public:
    explicit TestDelegate(UserDefaults* defaults)
        : AppDelegate(std::make_unique<FakeEnvironment>(), defaults) {}
    // Stays null until a test sets it. mainWindow hands it to AppDelegate, and the last two tests
    // expect this window to become active when a run ends.
    QWidget* window = nullptr;

protected:
    QWidget* mainWindow() const override { return window; }
};

// The command menus (File, Edit, View, Format) stand after the application menu.
// Every menu of the application: the command menus after the application
// menu, the Help menu last.
QStringList withCommandMenus(QStringList titles) {
    // Each title goes in at index 1, right after the first, so they end up in reverse of this
    // order. For example, {"Lumisk","Window"} becomes Lumisk, File, Edit, View, Photos, Layout,
    // Format, Arrange, Align, Polygon, Guides, Tools, Window, and then Help is appended.
    for (const char* title : {"Tools", "Guides", "Polygon", "Align", "Arrange", "Format", "Layout",
                              "Photos", "View", "Edit", "File"})
        titles.insert(1, QString::fromLatin1(title));
    titles.append(QStringLiteral("Help"));
    return titles;
}

// Mnemonics::plainText strips the mnemonic marks, so titles compare as plain words.
QStringList titles(const QList<QAction*>& actions) {
    QStringList list;
    for (const QAction* action : actions)
        list << Mnemonics::plainText(action->text());
    return list;
}

QStringList titles(const QList<QMenu*>& menus) {
    QStringList list;
    for (const QMenu* menu : menus)
        list << Mnemonics::plainText(menu->title());
    return list;
}

class ScriptsMenuTest : public ::testing::Test {
protected:
    // The folder is removed first so that files left by an earlier run can't add items. defaults
    // is declared before delegate, so it is built before the delegate takes its address.
    ScriptsMenuTest()
        : folder(QDir::homePath() + QStringLiteral("/.local/share/Lumisk/Scripts")),
          defaults(QDir::homePath() + QStringLiteral("/scripts.defaults")), delegate(&defaults) {
        QDir(folder).removeRecursively();
        Workspace::setSharedWorkspace(&workspace);
        // Every alert is stored and answered with DefaultReturn, so no dialog waits for a user.
        // The previous responder is kept so the destructor can put it back.
        previousHandler = ModalAlert::setResponder([this](const ModalAlert::Request& alert) {
            alerts << alert;
            return ModalAlert::DefaultReturn;
        });
    }
    ~ScriptsMenuTest() override {
        ModalAlert::setResponder(previousHandler);
        Workspace::setSharedWorkspace(nullptr);
        QDir(folder).removeRecursively();
    }

    // Parent folders are created for nested names such as "Tools/Deeper/C.scpt". By default the
    // file is a shell script that exits 0, and executable adds only the owner's execute bit.
    QString write(const QString& name, const QByteArray& contents = "#!/bin/sh\nexit 0\n",
                  bool executable = true) {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        return path;
    }
    // The example folder: two levels of folders, an empty one, and files that
    // are not run. Z fails once the file "go" is in the folder (or the folder
    // has gone).
    void writeExampleFolder() {
        write(QStringLiteral("A.scpt"), "exit 0\n", false);
        write(QStringLiteral("Tools/B.app"));
        write(QStringLiteral("Tools/Deeper/C.scpt"), "exit 0\n", false);
        const QByteArray here = folder.toUtf8();
        // Z polls every 0.02 s while the folder exists and "go" is absent, then exits 3. The test
        // decides when it fails, and removing the folder in the destructor also ends it.
        write(QStringLiteral("Tools/Z.scpt"),
              "#!/bin/sh\nwhile [ -d \"" + here + "\" ] && [ ! -e \"" + here +
                  "/go\" ]; do sleep 0.02; done\nexit 3\n",
              false);
        write(QStringLiteral("Tools/Readme.txt"), "read me", false);
        write(QStringLiteral(".Hidden.scpt"));
        QDir().mkpath(folder + QStringLiteral("/Empty"));
        write(QStringLiteral("Only Notes/Notes.txt"), "notes", false);
    }
    QMenu* scriptsMenu() const {
        return delegate.mainMenu()->menuWithTitle(QStringLiteral("Scripts"));
    }
    // Fails the test when there is no such item.
    QAction* item(QMenu* menu, const QString& title) const {
        if (menu)
            for (QAction* action : menu->actions())
                if (Mnemonics::plainText(action->text()) == title)
                    return action;
        // Throws instead of returning null, so gtest reports the exception as a failure of the
        // test.
        throw std::runtime_error("no menu item " + title.toStdString());
    }

    QString folder;
    UserDefaults defaults;
    TestDelegate delegate;
    RecordingWorkspace workspace;
    ModalAlert::Responder previousHandler;
    QList<ModalAlert::Request> alerts;
};

} // namespace

TEST_F(ScriptsMenuTest, TheMenuFollowsTheScriptsFolder) {
    writeExampleFolder();
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(titles(delegate.mainMenu()->menus()),
              QStringList(withCommandMenus({QStringLiteral("Lumisk"), QStringLiteral("Scripts"),
                                            QStringLiteral("Window")})));
    QMenu* root = scriptsMenu();
    ASSERT_NE(root, nullptr);
    // Deeper is expected at the top level beside Tools, not inside it. Readme.txt, Notes.txt,
    // .Hidden.scpt, Empty and Only Notes get no item.
    EXPECT_EQ(titles(root->actions()), QStringList({QStringLiteral("A"), QStringLiteral("Tools"),
                                                    QStringLiteral("Deeper")}));
    EXPECT_EQ(root->actions()[0]->menu(), nullptr);
    ASSERT_NE(root->actions()[1]->menu(), nullptr);
    ASSERT_NE(root->actions()[2]->menu(), nullptr);
    EXPECT_EQ(titles(root->actions()[1]->menu()->actions()),
              QStringList({QStringLiteral("B"), QStringLiteral("Z")}));
    EXPECT_EQ(titles(root->actions()[2]->menu()->actions()), QStringList(QStringLiteral("C")));
    for (QAction* action : root->actions())
        EXPECT_TRUE(action->isEnabled());
}

TEST_F(ScriptsMenuTest, EveryActivationBuildsTheMenuAgain) {
    write(QStringLiteral("A.scpt"), "exit 0\n", false);
    delegate.applicationDidBecomeActive();
    write(QStringLiteral("B.scpt"), "exit 0\n", false);
    delegate.applicationDidBecomeActive();
    // Two activations still leave one Scripts menu, so a rebuild replaces the menu rather than
    // adding another.
    EXPECT_EQ(titles(delegate.mainMenu()->menus()).count(QStringLiteral("Scripts")), 1);
    EXPECT_EQ(titles(scriptsMenu()->actions()),
              QStringList({QStringLiteral("A"), QStringLiteral("B")}));

    // No folder, no menu.
    QDir(folder).removeRecursively();
    // Once the folder is gone, the Scripts menu is dropped from the main menu altogether.
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(scriptsMenu(), nullptr);
    EXPECT_EQ(titles(delegate.mainMenu()->menus()),
              withCommandMenus({QStringLiteral("Lumisk"), QStringLiteral("Window")}));
}

TEST_F(ScriptsMenuTest, MainWindowsShowTheMenu) {
    QMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A window of no document reaches the application's own commands only.
    EXPECT_EQ(titles(window.menuBar()->actions()),
              QStringList({QStringLiteral("Lumisk"), QStringLiteral("File"),
                           QStringLiteral("Window"), QStringLiteral("Help")}));
    write(QStringLiteral("A.scpt"), "exit 0\n", false);
    delegate.applicationDidBecomeActive();
    // Once built, Scripts sits after File and before Window in the window's bar too.
    EXPECT_EQ(
        titles(window.menuBar()->actions()),
        QStringList({QStringLiteral("Lumisk"), QStringLiteral("File"), QStringLiteral("Scripts"),
                     QStringLiteral("Window"), QStringLiteral("Help")}));
}

TEST_F(ScriptsMenuTest, AFailingScriptIsReportedWhileTheApplicationRunsOn) {
    writeExampleFolder();
    QMainWindow main;
    QWidget other;
    main.show();
    other.show();
    other.activateWindow();
    // other is made active first so the test can later see main come forward.
    ASSERT_EVENTUALLY(QApplication::activeWindow() == &other);
    delegate.window = &main;
    delegate.applicationDidBecomeActive();
    QAction* failing =
        item(item(scriptsMenu(), QStringLiteral("Tools"))->menu(), QStringLiteral("Z"));
    ASSERT_NE(failing, nullptr);

    // The menu doesn't wait for the script, which runs until the test says go,
    // and the application's events go on meanwhile.
    int ticks = 0;
    // The timer fires every 20 ms. More than five ticks means events kept running for roughly 100
    // ms while Z still looped. An empty alerts list then shows that nothing was reported early.
    QTimer ticker;
    ticker.callOnTimeout([&] { ++ticks; });
    ticker.start(20);
    failing->trigger();
    ASSERT_EVENTUALLY(ticks > 5);
    EXPECT_TRUE(alerts.isEmpty());
    // Creating "go" lets Z leave its loop and exit with 3.
    write(QStringLiteral("go"), "", false);
    ASSERT_EVENTUALLY(alerts.size() == 1);
    EXPECT_EQ(alerts[0].title, QStringLiteral("The Script Failed"));
    // The message gives the exit code, then a carriage return, then the script's full path.
    EXPECT_EQ(alerts[0].message, QStringLiteral("The script ended with error 3.\r") + folder +
                                     QStringLiteral("/Tools/Z.scpt"));
    EXPECT_EQ(alerts[0].defaultButton, QStringLiteral("OK"));
    ASSERT_EVENTUALLY(QApplication::activeWindow() == &main);
}

TEST_F(ScriptsMenuTest, ASucceedingScriptOrApplicationShowsNothing) {
    writeExampleFolder();
    QMainWindow main;
    QWidget other;
    main.show();
    other.show();
    delegate.window = &main;
    const QString marker = folder + QStringLiteral("/ran.txt");
    // touch uses a relative path, so the marker lands in the folder only if the script runs with
    // the scripts folder as its working directory.
    write(QStringLiteral("Mark.scpt"), "touch ran.txt\n", false);
    delegate.applicationDidBecomeActive();
    const struct {
        const char* submenu;
        const char* title;
    } runs[] = {{nullptr, "Mark"}, {"Deeper", "C"}, {"Tools", "B"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.title);
        // other is activated again on each round, so each run's return to main is seen afresh.
        other.activateWindow();
        ASSERT_EVENTUALLY(QApplication::activeWindow() == &other);
        QMenu* menu = run.submenu ? item(scriptsMenu(), QString::fromLatin1(run.submenu))->menu()
                                  : scriptsMenu();
        item(menu, QString::fromLatin1(run.title))->trigger();
        // The end of a run brings the main window forward, after any alert it shows.
        ASSERT_EVENTUALLY(QApplication::activeWindow() == &main);
        EXPECT_TRUE(alerts.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(marker));
    // Only B.app goes to the workspace. The scripts are run, not launched through it.
    EXPECT_EQ(workspace.launchedPaths(), QStringList(folder + QStringLiteral("/Tools/B.app")));
}
