/*
 * Tests how the delegate schedules and runs its automatic checks: the application update check,
 * due a day after the last one, and the exchange check, due by the frequency preference and
 * counted from the later of its check and ignore dates. A scheduling call (`autoUpdate`,
 * `autoExchangeUpdate`) answers whether a check is due and starts a short thread that asks the
 * environment about reachability; that thread raises a flag (`shouldAutoUpdate`,
 * `shouldExchangeAutoUpdate`) that the next `heartbeat` acts on. Notices queued from any thread
 * also wait for a beat. The fixture gives the delegate a counting environment and a defaults file,
 * and swaps in an alert responder that records every alert. The launch tests add a share path and
 * check which checks launch schedules and where the colour panel goes.
 */
#include "FakeEnvironment.h"
#include "NewerVersionServer.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/NFVersionChecker.h"
#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts the reachability questions of the short threads, in a counter that
// outlives the delegate (which owns the environment).
class CountingEnvironment : public FakeEnvironment {
public:
    // Counts each call before passing it to the fake; the counter is atomic because the calls come
    // from the delegate's short threads, not the test thread.
    std::optional<uint32_t> reachabilityFlags(const QString& host) override {
        asked->fetch_add(1);
        return FakeEnvironment::reachabilityFlags(host);
    }
    // Held by shared pointer so the fixture can still read it after `delegate.reset()` has
    // destroyed the environment that owns it, as the launch test with both checks off does.
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
};

class AppDelegateUpdatesTest : public ::testing::Test {
protected:
    // The defaults file lives in the home folder and outlasts each test, so the stored check,
    // ignore and ignored-version keys are removed first; without that a date left by an earlier
    // test could make a check not due.
    AppDelegateUpdatesTest() : defaults(QDir::homePath() + QStringLiteral("/updates.defaults")) {
        for (const char* key : {kLastUpdateCheckKey, kLastExchangeCheckDateKey,
                                kLastExchangeIgnoreDateKey, "Ignore Version"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        // The raw pointer is taken before ownership moves into the delegate; it stays valid only
        // while `delegate` lives.
        auto made = std::make_unique<CountingEnvironment>();
        environment = made.get();
        asked = made->asked;
        delegate = std::make_unique<AppDelegate>(std::move(made), &defaults);
        // Every alert is recorded and answered with OtherReturn; the earlier responder is kept so
        // the destructor can put it back.
        previousHandler = ModalAlert::setResponder([this](const ModalAlert::Request& alert) {
            alerts << alert;
            return ModalAlert::OtherReturn;
        });
    }
    // The responder is restored before the delegate is destroyed.
    ~AppDelegateUpdatesTest() override {
        ModalAlert::setResponder(previousHandler);
        delegate.reset();
    }

    // Stores a UTC time that many seconds before now; 25 * kHour stores a date 90000 seconds back.
    void setDate(const char* key, qint64 secondsAgo) {
        defaults.setObjectForKey(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo),
                                 QString::fromLatin1(key));
    }
    // Waits for the short thread a scheduling step started to ask for the network.
    void waitForReachabilityQuestion(int count = 1) { ASSERT_EVENTUALLY(asked->load() == count); }
    // An absent key gives an invalid QVariant, so the result is an invalid QDateTime, which the
    // tests use to mean "never stored".
    QDateTime storedDate(const char* key) const {
        return defaults.objectForKey(QString::fromLatin1(key)).toDateTime();
    }

    UserDefaults defaults;
    CountingEnvironment* environment = nullptr;
    std::shared_ptr<std::atomic<int>> asked;
    std::unique_ptr<AppDelegate> delegate;
    ModalAlert::Responder previousHandler;
    QList<ModalAlert::Request> alerts;
};

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

} // namespace

// At 23 hours the check is not due and no thread asks about the network; at 25 hours it is due,
// one question is asked, and then the flag rises.
TEST_F(AppDelegateUpdatesTest, TheUpdateCheckIsDueADayAfterTheLastOne) {
    setDate(kLastUpdateCheckKey, 23 * kHour);
    EXPECT_FALSE(delegate->autoUpdate());
    EXPECT_EQ(asked->load(), 0);

    setDate(kLastUpdateCheckKey, 25 * kHour);
    EXPECT_TRUE(delegate->autoUpdate());
    waitForReachabilityQuestion();
    ASSERT_EVENTUALLY(delegate->shouldAutoUpdate());
}

// With reachability flags of zero the thread never raises the flag, so the beat stores no date and
// the check is still due on the next call.
TEST_F(AppDelegateUpdatesTest, WithoutANetworkTheCheckStaysDue) {
    environment->flags = 0;
    EXPECT_TRUE(delegate->autoUpdate()); // never checked before
    waitForReachabilityQuestion();
    delegate->heartbeat();
    EXPECT_FALSE(delegate->shouldAutoUpdate());
    EXPECT_FALSE(defaults.objectForKey(QString::fromLatin1(kLastUpdateCheckKey)).isValid());
    EXPECT_TRUE(delegate->autoUpdate());
}

// Frequency 1 is weekly, 0 daily, and 5 stands for any other value, which counts as daily. The
// base is the later of the two dates: in IgnoredLater the check was 10 days ago and the ignore 6
// days ago, so the base is 6 days, under a week, and the check is not due.
TEST_F(AppDelegateUpdatesTest, TheExchangeCheckFollowsItsInterval) {
    struct Case {
        const char* name;
        int frequency;
        qint64 checkedAgo; // -1: no date
        qint64 ignoredAgo; // -1: no date
        bool due;
    };
    const Case cases[] = {
        {"WeeklySixDays", 1, 6 * kDay, -1, false},
        {"WeeklyEightDays", 1, 8 * kDay, -1, true},
        {"DailyTwentyThreeHours", 0, 23 * kHour, -1, false},
        {"DailyTwentyFiveHours", 0, 25 * kHour, -1, true},
        {"OtherValuesAreDaily", 5, 25 * kHour, -1, true},
        {"OtherValuesAreDailyNotYet", 5, 23 * kHour, -1, false},
        // A later ignore date is the base.
        {"IgnoredLater", 1, 10 * kDay, 6 * kDay, false},
        {"IgnoredLaterAndOld", 1, 10 * kDay, 8 * kDay, true},
        {"CheckedLaterThanIgnored", 1, 6 * kDay, 10 * kDay, false},
        {"NeverChecked", 1, -1, -1, true},
        {"OnlyIgnored", 0, -1, 2 * kHour, false},
    };
    // The counter is never reset between cases, so each due case must raise the total by exactly
    // one.
    int questions = 0;
    for (const Case& c : cases) {
        defaults.removeObjectForKey(QString::fromLatin1(kLastExchangeCheckDateKey));
        defaults.removeObjectForKey(QString::fromLatin1(kLastExchangeIgnoreDateKey));
        if (c.checkedAgo >= 0)
            setDate(kLastExchangeCheckDateKey, c.checkedAgo);
        if (c.ignoredAgo >= 0)
            setDate(kLastExchangeIgnoreDateKey, c.ignoredAgo);
        delegate->setPreferencesIntFor(c.frequency, PrefExchangeUpdateFrequency);
        EXPECT_EQ(delegate->autoExchangeUpdate(), c.due) << c.name;
        if (c.due)
            waitForReachabilityQuestion(++questions);
    }
    // At least one case was due, so the flag rises once its thread has asked; a single beat clears
    // it.
    ASSERT_EVENTUALLY(delegate->shouldExchangeAutoUpdate());
    delegate->heartbeat();
    EXPECT_FALSE(delegate->shouldExchangeAutoUpdate());
}

// A frequency of 2 is counted with addMonths, not as a fixed number of days: one calendar month
// back plus an hour is not due yet, and minus an hour is due.
TEST_F(AppDelegateUpdatesTest, MonthlyMeansACalendarMonth) {
    delegate->setPreferencesIntFor(2, PrefExchangeUpdateFrequency);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    defaults.setObjectForKey(now.addMonths(-1).addSecs(kHour),
                             QString::fromLatin1(kLastExchangeCheckDateKey));
    EXPECT_FALSE(delegate->autoExchangeUpdate());
    defaults.setObjectForKey(now.addMonths(-1).addSecs(-kHour),
                             QString::fromLatin1(kLastExchangeCheckDateKey));
    EXPECT_TRUE(delegate->autoExchangeUpdate());
    waitForReachabilityQuestion();
}

// The flag rises when the check is scheduled, but the date is stored only when the beat runs the
// check. `before` is one second early so that timestamp granularity cannot fail the comparison.
TEST_F(AppDelegateUpdatesTest, TheBeatRunsTheCheckStoresTheDateAndShowsTheNotice) {
    NewerVersionServer server(*delegate);

    ASSERT_TRUE(delegate->autoUpdate());
    ASSERT_EVENTUALLY(delegate->shouldAutoUpdate());
    // Nothing is stored until the check runs.
    EXPECT_FALSE(storedDate(kLastUpdateCheckKey).isValid());

    QSignalSpy finished(NFVersionChecker::versionChecker(), &NFVersionChecker::checkFinished);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    delegate->heartbeat();
    EXPECT_FALSE(delegate->shouldAutoUpdate());
    EXPECT_GE(storedDate(kLastUpdateCheckKey), before);
    // Waits up to ten seconds for the checker's finished signal before reading the server's count.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.checks(), 1);
    // The automatic check itself shows nothing; the next beat shows its notice.
    EXPECT_TRUE(alerts.isEmpty());
    delegate->heartbeat();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].title, QStringLiteral("There is a new version of Lumisk available!"));
    EXPECT_EQ(alerts[0].message, NewerVersionServer::notice());
    // A day must pass before the next one.
    EXPECT_FALSE(delegate->autoUpdate());
}

// The notice is posted from a separate thread and joined, so nothing can show until a beat on the
// test thread. That beat shows it once and hands its URL and build number to the version checker;
// a second beat shows nothing.
TEST_F(AppDelegateUpdatesTest, ANoticeFromAnotherThreadShowsAtTheNextBeat) {
    std::thread([this] {
        delegate->signalUpdateMessage({{QStringLiteral("msg"), QStringLiteral("Release text")},
                                       {QStringLiteral("url"), QStringLiteral("http://a.b/c")},
                                       {QStringLiteral("build"), 31}});
    }).join();
    EXPECT_TRUE(alerts.isEmpty());
    delegate->heartbeat();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Release text"));
    EXPECT_EQ(NFVersionChecker::versionChecker()->downloadURL(), QStringLiteral("http://a.b/c"));
    EXPECT_EQ(NFVersionChecker::versionChecker()->newBuildNumber(), 31);
    delegate->heartbeat();
    EXPECT_EQ(alerts.size(), 1); // shown once
}

// The responder posts a second notice and beats again while the first alert is still up. The
// nested beat must open no alert of its own, and the second notice waits for the next beat after
// the panel is answered.
TEST_F(AppDelegateUpdatesTest, BeatsDuringAPanelWaitForIt) {
    const QVariantMap notice{{QStringLiteral("msg"), QStringLiteral("first")},
                             {QStringLiteral("url"), QStringLiteral("http://a.b/c")},
                             {QStringLiteral("build"), 31}};
    ModalAlert::setResponder([&](const ModalAlert::Request& alert) {
        alerts << alert;
        // The timer fires again while the panel is up.
        QVariantMap second = notice;
        second[QStringLiteral("msg")] = QStringLiteral("second");
        delegate->signalUpdateMessage(second);
        delegate->heartbeat();
        return ModalAlert::OtherReturn;
    });
    delegate->signalUpdateMessage(notice);
    delegate->heartbeat();
    ASSERT_EQ(alerts.size(), 1);
    ModalAlert::setResponder([&](const ModalAlert::Request& alert) {
        alerts << alert;
        return ModalAlert::OtherReturn;
    });
    delegate->heartbeat();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1].message, QStringLiteral("second"));
}

// Only the first beat turns on the panel's alpha; after the test resets it, a later beat leaves it
// off.
TEST_F(AppDelegateUpdatesTest, TheFirstBeatLetsTheColorPanelShowOpacity) {
    ColorPanel::sharedColorPanel()->setShowsAlpha(false);
    delegate->heartbeat();
    EXPECT_TRUE(ColorPanel::sharedColorPanel()->showsAlpha());
    ColorPanel::sharedColorPanel()->setShowsAlpha(false);
    delegate->heartbeat();
    EXPECT_FALSE(ColorPanel::sharedColorPanel()->showsAlpha());
}

// The check from the menu item runs at once. The server answers only the path with the
// `version=26` query, its reply names build 26, and the user then gets the "most recent version"
// alert even though nothing newer exists.
TEST_F(AppDelegateUpdatesTest, TheUserAskingChecksAtOnce) {
    LocalHttpServer server;
    LocalHttpServer::Reply reply;
    reply.body = "2.1;26;May 1, 2006;http://www.lumisk.org/a.tgz";
    server.setReply("/VyxVersion.txt?version=26", reply);
    delegate->setVersionFileURL(QString::fromLatin1(server.url("/VyxVersion.txt")));
    QSignalSpy finished(NFVersionChecker::versionChecker(), &NFVersionChecker::checkFinished);
    delegate->mainMenu()->checkForUpdatesItem()->trigger();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message,
              QStringLiteral("You currently have the most recent version of Lumisk."));
}

// Launch: the automatic checks by settings 50 and 40, and the colour panel.
class LaunchChecksTest : public AppDelegateUpdatesTest {
protected:
    // Resources look in an empty temporary share folder during launch; the destructor clears the
    // override so later tests use the default path.
    LaunchChecksTest() { Resources::setSharePathForTesting(share.path()); }
    ~LaunchChecksTest() override { Resources::setSharePathForTesting(QString()); }
    // Runs both launch steps in the order the application would.
    void launch() {
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }
    QTemporaryDir share;
};

// With only application updates allowed, launch asks about the network exactly once and the
// exchange flag never rises.
TEST_F(LaunchChecksTest, LaunchSchedulesTheChecksItIsAllowedTo) {
    delegate->initPreferences();
    delegate->setPreferencesBOOLFor(true, PrefCheckForApplicationUpdates);
    delegate->setPreferencesBOOLFor(false, PrefExchangeCheckForUpdates);
    launch();
    ASSERT_EVENTUALLY(delegate->shouldAutoUpdate());
    EXPECT_EQ(asked->load(), 1);
    EXPECT_FALSE(delegate->shouldExchangeAutoUpdate());
}

// The delegate is destroyed before the counter is read, so any thread launch might have started
// has finished, and the zero is final.
TEST_F(LaunchChecksTest, NeitherCheckWhenBothAreOff) {
    delegate->initPreferences();
    delegate->setPreferencesBOOLFor(false, PrefCheckForApplicationUpdates);
    delegate->setPreferencesBOOLFor(false, PrefExchangeCheckForUpdates);
    launch();
    delegate.reset(); // waits for any short thread
    EXPECT_EQ(asked->load(), 0);
}

// Expected place: right edge 340 points left of the visible area's, top 2 below it, then clamped
// into the area; on a 1920×1080 area at the origin, a 200-wide panel goes to x = 1920 − 340 − 200
// = 1380, y = 2. At terminate the panel's visibility is stored as "YES" or "NO".
TEST_F(LaunchChecksTest, TheColorPanelIsPlacedOnceAndComesBackIfItWasOpen) {
    defaults.removeObjectForKey(QStringLiteral("_color_panel_inited"));
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_color_panel"));
    ColorPanel::sharedColorPanel()->close();
    // The screen the panel is kept on is the one the application reports.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    environment->screen = Rect::fromQRectF(visible);
    launch();
    ColorPanel* panel = ColorPanel::sharedColorPanel();
    const QRect frame = panel->frame();
    // Its right edge 340 points left of the visible area's, as far as the
    // screen has room for that; its top 2 points below the visible area's.
    const QRect placed(QPoint(visible.x() + visible.width() - 340 - frame.width(), visible.y() + 2),
                       frame.size());
    EXPECT_EQ(frame, WindowPlacement::withinArea(placed, visible));
    EXPECT_EQ(frame.top(), visible.y() + 2);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("_color_panel_inited")).toString(),
              QStringLiteral("YES"));
    EXPECT_TRUE(panel->isVisible());

    delegate->applicationWillTerminate();
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("_show_color_panel")).toString(),
              QStringLiteral("YES"));
    panel->close();
    delegate->applicationWillTerminate();
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("_show_color_panel")).toString(),
              QStringLiteral("NO"));
}
