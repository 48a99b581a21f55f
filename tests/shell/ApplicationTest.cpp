// Runs under the application object itself, so that exceptions reach its
// event-loop handling; hence a main of its own.
#include "shell/Application.h"
#include "FakeEnvironment.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Workspace.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/SS_PrefsController.h"
#include "shell/SplashPanel.h"
#include "shell/SplashPanelController.h"
#include "shell/VQRollingView.h"
#include "support/RecordingWorkspace.h"
#include "support/TestHome.h"
#include "support/TestRun.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Records each alert and answers DefaultReturn; `whileAlertIsUp` runs inside the responder, so it
// stands for events that arrive while the alert is modal.
class ProgramErrorAlert : public ::testing::Test {
protected:
    QList<ModalAlert::Request> alerts;
    std::function<void()> whileAlertIsUp;
    ModalAlert::ScopedResponder responder{[this](const ModalAlert::Request& request) {
        alerts << request;
        if (whileAlertIsUp)
            whileAlertIsUp();
        return int(ModalAlert::DefaultReturn);
    }};
};

// Runs the event loop until `done`, or gives up after the suite's wait.
void runLoopUntil(const bool& done) {
    // `done` is taken by reference so that the wait sees the change a timer makes.
    EXPECT_TRUE(waitFor([&] { return done; }));
}

// Two zero-delay timers: the first raises, and the second sets `after` only if the loop goes on
// after the exception. The message ends with the name and reason joined by a space.
TEST_F(ProgramErrorAlert, AnExceptionInASlotBeepsShowsTheAlertAndTheLoopGoesOn) {
    const int beeps = ModalAlert::beepCount();
    bool after = false;
    QTimer::singleShot(0, qApp,
                       [] { Exception::raise(QStringLiteral("Alpha"), QStringLiteral("Beta")); });
    QTimer::singleShot(0, qApp, [&] { after = true; });
    runLoopUntil(after);

    EXPECT_TRUE(after);
    EXPECT_EQ(ModalAlert::beepCount(), beeps + 1);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, QStringLiteral("A Program Error Occurred!"));
    EXPECT_EQ(alerts[0].defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(alerts[0].message.startsWith(
        QStringLiteral("This may or may not be serious, but you may want to save your work")));
    EXPECT_TRUE(alerts[0].message.endsWith(QStringLiteral(".\n\nAlpha Beta\n")))
        << alerts[0].message.toStdString();
}

// A standard exception goes through the same alert, with its `what()` text at the end of the
// message.
TEST_F(ProgramErrorAlert, AStandardExceptionIsReportedWithItsText) {
    bool after = false;
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("disk on fire"); });
    QTimer::singleShot(0, qApp, [&] { after = true; });
    runLoopUntil(after);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].message.endsWith(QStringLiteral("disk on fire\n")));
}

// While the first alert is open, three more raises are queued and the loop is run for 20 ms so
// they are handled then; the 50 ms timer ends the wait after they have run. Only the first one may
// produce an alert.
TEST_F(ProgramErrorAlert, ExceptionsWhileTheAlertIsUpOpenNoSecondAlert) {
    // Events handled while the alert waits raise again, as repainting would.
    whileAlertIsUp = [] {
        for (int i = 0; i < 3; ++i)
            QTimer::singleShot(0, qApp, [] {
                Exception::raise(QStringLiteral("Paint"), QStringLiteral("again"));
            });
        QTest::qWait(20);
    };
    bool after = false;
    QTimer::singleShot(0, qApp,
                       [] { Exception::raise(QStringLiteral("Paint"), QStringLiteral("first")); });
    QTimer::singleShot(50, qApp, [&] { after = true; });
    runLoopUntil(after);
    EXPECT_TRUE(after);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].message.endsWith(QStringLiteral("Paint first\n")));

    // Once it is answered, the next exception is reported again.
    whileAlertIsUp = nullptr;
    // With the first alert answered, reporting must work again: the second phase expects a second
    // alert.
    after = false;
    QTimer::singleShot(0, qApp,
                       [] { Exception::raise(QStringLiteral("Later"), QStringLiteral("one")); });
    QTimer::singleShot(0, qApp, [&] { after = true; });
    runLoopUntil(after);
    EXPECT_EQ(alerts.size(), 2);
}

// Members are built in the order declared: the folder before the defaults file inside it, and the
// defaults before the delegate. The constructor body runs after all of them, so the recording
// workspace is already built when it is installed for the URL opens.
class MenuActions : public ::testing::Test {
protected:
    MenuActions() { Workspace::setSharedWorkspace(&workspace); }
    ~MenuActions() override { Workspace::setSharedWorkspace(nullptr); }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    AppDelegate delegate{std::make_unique<FakeEnvironment>(), &defaults};
    RecordingWorkspace workspace;
    int alerts = 0;
    ModalAlert::ScopedResponder responder{[this](const ModalAlert::Request&) {
        ++alerts;
        return int(ModalAlert::DefaultReturn);
    }};
};

// Each call records one URL in call order, so index 0 is support and index 3 is tips.
TEST_F(MenuActions, TheWebItemsOpenTheirPagesThroughTheWorkspace) {
    delegate.openTechSupport();
    delegate.openComment();
    delegate.openVarnWeb();
    delegate.openTips();
    ASSERT_EQ(workspace.opened.size(), 4);
    for (const QUrl& url : workspace.opened) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(workspace.opened[0].toString(), QStringLiteral("https://www.lumisk.org/support/"));
    EXPECT_EQ(workspace.opened[3].toString(), QStringLiteral("https://www.lumisk.org/tips/"));
}

// The first trigger creates the controller and its window; after the window is closed,
// `showPreferences` shows that same window again instead of making a new controller.
TEST_F(MenuActions, ThePreferencesItemMakesOneControllerAndShowsOneWindow) {
    EXPECT_EQ(delegate.preferenceWindowController(), nullptr);
    delegate.mainMenu()->preferencesItem()->trigger();
    SS_PrefsController* controller = delegate.preferenceWindowController();
    ASSERT_NE(controller, nullptr);
    QMainWindow* window = controller->preferencesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(alerts, 0);

    window->close();
    delegate.showPreferences();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.preferenceWindowController(), controller);
    EXPECT_EQ(controller->preferencesWindow(), window);
}

// The application is made active before the About item is triggered, and the splash panel is then
// visible.
TEST_F(MenuActions, TheAboutItemShowsTheSplashPanelOnceTheApplicationIsActive) {
    delegate.applicationDidBecomeActive();
    delegate.mainMenu()->aboutItem()->trigger();
    SplashPanelController* splash = SplashPanelController::sharedInstance();
    EXPECT_TRUE(splash->panel()->isVisible());
    splash->hidePanel();
}

// The About panel asks for nothing: a click anywhere on it or Escape puts it
// away, other keys leave it up.
TEST_F(MenuActions, TheAboutPanelGoesAtAClickOrEscape) {
    // `showAbout` processes events before reading visibility so that the panel has had its chance
    // to show. Escape also clears the credits' rolling timer.
    delegate.applicationDidBecomeActive();
    SplashPanelController* splash = SplashPanelController::sharedInstance();
    QWidget* panel = splash->panel();
    const auto showAbout = [&] {
        delegate.mainMenu()->aboutItem()->trigger();
        QCoreApplication::processEvents();
        return panel->isVisible();
    };
    ASSERT_TRUE(showAbout());
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    QTest::keyClick(panel, Qt::Key_A);
    EXPECT_TRUE(panel->isVisible());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(splash->rollingTimer(), nullptr);

    // On the picture and on the scrolling credits alike.
    for (QWidget* target : {static_cast<QWidget*>(splash->creditsView()), panel}) {
        ASSERT_TRUE(showAbout());
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        EXPECT_FALSE(panel->isVisible());
    }
}

} // namespace

// The run is time-limited and gets a temporary home folder, and it exits with 2 if that folder
// cannot be made or used. The offscreen platform is set without overwriting an existing value, and
// before the application object is built, which is when Qt reads it.
int main(int argc, char** argv) {
    limitRunTime();
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumisk-test-XXXXXX"));
    if (!home.isValid() || !useHomeFolder(home.path()))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Lumisk"));
    Application::setOrganizationName(QStringLiteral("Lumisk"));
    return answerForRun(RUN_ALL_TESTS());
}
