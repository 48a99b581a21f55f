/*
 * Tests the application delegate's launch, file-opening and quit behaviour using a private home
 * folder, a temporary share folder and a settings file, with TestDelegate standing in for the main
 * window. The fixture closes the shared palettes, points resources at fixture files and builds a
 * fresh delegate. Tests then drive the delegate either step by step (will-finish, did-finish,
 * will-terminate) or through applicationMain, where a polling timer acts once launch completes.
 * Alerts are captured by a scoped responder, and stored settings are read back through the same
 * UserDefaults the delegate writes. Damaged or mistyped settings files are started twice, to check
 * that they are reported at the first start only.
 */
#include "FakeEnvironment.h"
#include "NewerVersionServer.h"
#include "framework/editor/GeometryController.h"
#include "framework/editor/InspectorController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/inspectors/VQGradientFillPanel.h"
#include "library/TemplateManagerWindowController.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Joins the relative path onto the home folder with a single slash, so "Pictures/A" gives
// <home>/Pictures/A.
QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

void writeFile(const QString& path, const QByteArray& contents) {
    // Parent folders are created first so fixtures can sit in nested paths such as
    // Templates/Wedding.vyxTemplate. A failed open fails the test with the path in the message,
    // but ASSERT only returns from this helper, so the caller carries on.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // The contents are written raw, so sizes checked later equal the byte counts here; for
    // example, "wedding" is 7 bytes.
    file.write(contents);
}

// A delegate whose main window and catalog windows the test provides.
class TestDelegate : public AppDelegate {
public:
    // The settings object is passed as a raw pointer. Every caller here declares it before the
    // delegate, so it outlives the delegate.
    TestDelegate(UserDefaults* defaults)
        : AppDelegate(std::make_unique<FakeEnvironment>(), defaults) {}

    // The window mainWindow() reports. Null means there is no main window, which tests use to
    // check that a folder finds no taker.
    QWidget* window = nullptr;
    // Whether receivePathInWindow accepts the path. Set it false to mimic a window that shows no
    // catalog.
    bool windowShowsCatalog = true;
    // Every path handed to the window, in order, so tests can check that a folder arrived exactly
    // once.
    QStringList received;

protected:
    QWidget* mainWindow() const override { return window; }
    // Records the path even when it then refuses it, and checks that the delegate only ever
    // targets the window mainWindow() returned.
    bool receivePathInWindow(QWidget* target, const QString& path) override {
        EXPECT_EQ(target, window);
        received << path;
        return windowShowsCatalog;
    }
};

// The shared palettes as a new process has them: none wanted.
void closeSharedPalettes() {
    // Each shared controller is reached through the same accessor in every test, so closing them
    // here keeps state from an earlier test out of the next launch.
    PixelAdjusterController::sharedPixelAdjusterController()->close();
    PhotoInfoWindowController::sharedPhotoInfoController()->close();
    TemplateManagerWindowController::sharedTemplateManagerController()->close();
    InspectorController::sharedInspectorController()->close();
    GeometryController::sharedGeometryController()->close();
    ToolPaletteController::sharedToolPaletteController()->close();
    VQGradientFillPanel::sharedGradientFillPanelController()->close();
}

// The template manager window sets itself up before it first shows: whether it
// shows once that is done (waiting a bounded time).
bool templateManagerShows() {
    QWidget* window = TemplateManagerWindowController::sharedTemplateManagerController()->window();
    // The window pointer is fetched once and captured by value, so each poll reads the same
    // widget.
    return waitFor([window] { return window->isVisible(); });
}

// Runs `act` in the application's loop once launch has completed, which it does
// after the first window is drawn.
void whenLaunched(const AppDelegate& delegate, std::function<void()> act) {
    // Parented to qApp, so the timer goes with the application object even if launch never
    // completes.
    auto* poll = new QTimer(qApp);
    // Polls every 5 ms because completion is only readable through launchComplete(). The delegate
    // is captured by reference and must outlive the loop.
    poll->callOnTimeout(poll, [poll, &delegate, act = std::move(act)] {
        if (!delegate.launchComplete())
            return;
        // Together with the stop, this makes the action run once: stop prevents further ticks, and
        // the deletion waits until control returns to the loop, after this lambda has finished.
        poll->deleteLater();
        poll->stop();
        // The action runs last, so any quit it asks for happens with the poll already stopped.
        act();
    });
    poll->start(5);
}

// Starts the application twice over the settings file, as on two days in a
// row; `check` looks at the settings of each start. Answers the alerts shown
// in all, each of which is expected at the first start only.
std::vector<ModalAlert::Request> launchTwiceOver(const QString& path,
                                                 const std::function<void(AppDelegate&)>& check) {
    // Gathered across both starts, so a size of 1 after the second start proves that the second
    // start added no alert.
    std::vector<ModalAlert::Request> alerts;
    // Every alert is answered with its default button, so a start never blocks waiting for input.
    ModalAlert::ScopedResponder responder([&](const ModalAlert::Request& alert) {
        alerts.push_back(alert);
        return int(ModalAlert::DefaultReturn);
    });
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // A new UserDefaults for each start rereads the file from disk, as a real second run
        // would. It is declared before the delegate, so it outlives it.
        UserDefaults settings(path);
        TestDelegate application(&settings);
        // Quits the loop as soon as launch completes, so applicationMain returns after a full
        // launch and shutdown.
        whenLaunched(application, [] { QCoreApplication::quit(); });
        EXPECT_EQ(application.applicationMain({}), 0);
        // After the first start, 1 means the report was made; still 1 after the second start means
        // it was not repeated.
        EXPECT_EQ(alerts.size(), 1u);
        check(application);
    }
    return alerts;
}

// The one copy of the settings file kept in the folder, which holds what was
// written and is readable by its owner alone; null when there is not one.
QString keptCopyIn(const QString& dir, const QByteArray& written) {
    // Matches the pattern within dir alone. Exactly one copy is expected, so a second start must
    // not leave another.
    const QStringList copies =
        QDir(dir).entryList({QStringLiteral("Lumisk.plist.damaged-*")}, QDir::Files);
    EXPECT_EQ(copies.size(), 1);
    // Any other count returns a null string, so callers can stop with ASSERT_FALSE(copy.isNull()).
    if (copies.size() != 1)
        return QString();
    const QString copy = dir + QLatin1Char('/') + copies.first();
    QFile kept(copy);
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), written);
    // Masks to the group and other read bits; an empty result means neither is set. A 0644 file
    // keeps both bits and fails, while 0600 keeps neither and passes.
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    return copy;
}

// A fresh account (HOME of its own), a fixture share folder and a defaults file.
class AppDelegateLaunchTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so account and share exist before this path is taken
    // from the home folder.
    AppDelegateLaunchTest() : defaults(home(QStringLiteral("defaults.plist"))) {
        // Closed first so that palettes opened by an earlier test do not count as remembered ones.
        closeSharedPalettes();
        // Resources are read from the temporary share folder. It is filled below with one file per
        // folder that launch is expected to copy into the user's data folder.
        Resources::setSharePathForTesting(share.path());
        writeFile(share.filePath(QStringLiteral("Templates/Wedding.vyxTemplate")), "wedding");
        writeFile(share.filePath(QStringLiteral("Masks/Heart.jpg")), "heart");
        writeFile(share.filePath(QStringLiteral("Mail Bridges/Mail.txt")), "bridge");
        writeFile(share.filePath(QStringLiteral("Scripts/Backup.scpt")), "script");
        // A file at the share root; the launch test expects it to reappear under Image Capture
        // Scripts.
        writeFile(share.filePath(QStringLiteral("Open in Lumisk.sh")), "#!/bin/sh\n");
        folderA = home(QStringLiteral("Pictures/A"));
        folderB = home(QStringLiteral("Pictures/B"));
        QDir().mkpath(folderA);
        QDir().mkpath(folderB);
        // Built last, after the share path and both picture folders exist.
        delegate = std::make_unique<TestDelegate>(&defaults);
    }
    ~AppDelegateLaunchTest() override {
        // The delegate goes first, while the share path still points at the fixture and the
        // settings object is alive. Only then is the resource path cleared.
        delegate.reset();
        Resources::setSharePathForTesting(QString());
    }

    // Runs both launch halves back to back without an event loop. Tests that need the loop use
    // applicationMain instead.
    void launch() {
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }
    QVariant stored(const char* key) const {
        // Reads from the same settings object the delegate was given, so writes are visible
        // without a reload.
        return defaults.objectForKey(QString::fromLatin1(key));
    }

    TestHome account;
    QTemporaryDir share;
    UserDefaults defaults;
    // Held by pointer so tests can drop it before building their own delegates over another
    // settings file, or rebuild it to act as the next launch.
    std::unique_ptr<TestDelegate> delegate;
    QString folderA, folderB;
    // A plain widget that tests assign as the delegate's main window.
    QWidget catalogWindow;
};

} // namespace

TEST_F(AppDelegateLaunchTest, LaunchPreparesAFreshAccount) {
    // A cache stored under the old settings key. Launch is expected to move it into
    // TemplateInfoCache.plist in the user's Templates folder and remove the key.
    const QVariantMap cache{{QStringLiteral("Wedding"), QStringLiteral("cached")}};
    defaults.setObjectForKey(cache, QStringLiteral("VyxTemplateCache"));

    delegate->applicationWillFinishLaunching();
    const QString user = home(QStringLiteral(".local/share/Lumisk"));
    // 7 is the byte length of "wedding" from the fixture, so the template was copied whole.
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/Templates/Wedding.vyxTemplate")).size(), 7);
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("/Masks/Heart.jpg")));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("/Mail Bridges/Mail.txt")));
    EXPECT_EQ(
        PropertyList::readFromFile(user + QStringLiteral("/Templates/TemplateInfoCache.plist")),
        QVariant(cache));
    // The key is gone after the move, so the cache is kept in the plist file only.
    EXPECT_FALSE(stored("VyxTemplateCache").isValid());
    // The settings are brought up to date before anything reads them.
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("prefPreferencesInitializedkey")).isValid());
    // Scripts wait for launch to complete.
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("/Scripts")));
    // Until the second launch half runs, launch is not complete and the wait-cursor monitor has
    // not started.
    EXPECT_FALSE(delegate->launchComplete());
    EXPECT_FALSE(delegate->waitCursorMonitor().isRunning());

    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->launchComplete());
    // 6 bytes is "script". Scripts are copied only by the did-finish half.
    EXPECT_EQ(QFileInfo(user + QStringLiteral("/Scripts/Backup.scpt")).size(), 6);
    EXPECT_TRUE(
        QFileInfo::exists(user + QStringLiteral("/Image Capture Scripts/Open in Lumisk.sh")));
    EXPECT_TRUE(delegate->waitCursorMonitor().isRunning());
    // The monitor is running but starts out suspended.
    EXPECT_TRUE(delegate->waitCursorMonitor().isSuspended());
    // One beat is due: the first lets the colour panel show opacity.
    ASSERT_NE(delegate->heartbeatTimer(), nullptr);
    EXPECT_TRUE(delegate->heartbeatTimer()->isActive());
    // The interval launch leaves on the beat, 5000 ms.
    EXPECT_EQ(delegate->heartbeatTimer()->interval(), 5000);
}

// The beat comes for what a thread leaves and rests when nothing is left, so
// that an idle application wakes for nothing; nobody calls it here.
TEST_F(AppDelegateLaunchTest, TheHeartbeatComesForWhatWaitsAndThenRests) {
    // Bound to the delegate; checks() counts update checks and notice() gives the text the check
    // leaves.
    NewerVersionServer server(*delegate);
    // Only application update checks are turned on for this run.
    delegate->setPreferencesBOOLFor(true, PrefCheckForApplicationUpdates);
    delegate->setPreferencesBOOLFor(false, PrefExchangeCheckForUpdates);
    std::vector<ModalAlert::Request> alerts;
    ModalAlert::ScopedResponder responder([&](const ModalAlert::Request& alert) {
        alerts.push_back(alert);
        // Each notice is dismissed with the other button; the test looks only at what was asked.
        return int(ModalAlert::OtherReturn);
    });
    // Alpha starts off, so the first beat turning it on can be seen.
    ColorPanel::sharedColorPanel()->setShowsAlpha(false);
    QTimer* beat = delegate->heartbeatTimer();
    // Shortened from 5000 ms to 10 ms so that beats come quickly under test.
    beat->setInterval(10);
    // Pending events are drained first, so any beat already queued has run before the timer's
    // state is read. Returns true once the timer has stopped.
    const auto rests = [beat] {
        drainEvents();
        return !beat->isActive();
    };

    // The check found due at launch runs, and the notice it leaves is shown.
    launch();
    ASSERT_EQ_EVENTUALLY(server.checks(), 1);
    ASSERT_EQ_EVENTUALLY(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, NewerVersionServer::notice());
    // The check leaves a last-check time in the settings.
    EXPECT_TRUE(stored(kLastUpdateCheckKey).isValid());
    EXPECT_TRUE(ColorPanel::sharedColorPanel()->showsAlpha());
    EXPECT_EVENTUALLY(rests());

    // A notice left later from another thread wakes it again.
    std::thread([this] {
        // Message, link and build of the notice. Only msg is checked, as the alert's message text.
        delegate->signalUpdateMessage({{QStringLiteral("msg"), QStringLiteral("Later")},
                                       {QStringLiteral("url"), QStringLiteral("http://a.b/c")},
                                       {QStringLiteral("build"), 31}});
    }).join();
    ASSERT_EQ_EVENTUALLY(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].message, QStringLiteral("Later"));
    // Once the second notice is shown, the timer stops again.
    EXPECT_EVENTUALLY(rests());
}

TEST_F(AppDelegateLaunchTest, TwoFoldersBeforeLaunchOpenOnlyTheSecond) {
    // Before launch completes, folders are not delivered: each call returns false and only the
    // latest is held, so folderB replaces folderA.
    delegate->applicationWillFinishLaunching();
    EXPECT_FALSE(delegate->applicationOpenFile(folderA));
    EXPECT_FALSE(delegate->applicationOpenFile(folderB));
    EXPECT_EQ(delegate->pendingFolder(), folderB);
    EXPECT_TRUE(delegate->received.isEmpty());

    // The window is only provided now. Finishing launch delivers the one held folder and clears
    // it.
    delegate->window = &catalogWindow;
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->received, QStringList(folderB));
    EXPECT_TRUE(delegate->pendingFolder().isEmpty());
}

TEST_F(AppDelegateLaunchTest, AFolderWithAWindowAtHandArrivesOnce) {
    delegate->window = &catalogWindow;
    delegate->applicationWillFinishLaunching();
    // With a window present before launch completes, the folder is delivered at once and the call
    // returns true.
    EXPECT_TRUE(delegate->applicationOpenFile(folderA));
    EXPECT_EQ(delegate->received, QStringList(folderA));
    delegate->applicationDidFinishLaunching();
    // Finishing launch sends nothing more, so nothing was held.
    EXPECT_EQ(delegate->received, QStringList(folderA));
}

TEST_F(AppDelegateLaunchTest, OnlyFoldersAreAccepted) {
    const QString file = home(QStringLiteral("Pictures/photo.jpg"));
    writeFile(file, "jpeg");
    delegate->window = &catalogWindow;
    launch();

    // A regular file and a missing path are both refused, and neither reaches the window.
    EXPECT_FALSE(delegate->applicationOpenFile(file));
    EXPECT_FALSE(delegate->applicationOpenFile(home(QStringLiteral("Pictures/none"))));
    EXPECT_TRUE(delegate->received.isEmpty());
    // After launch a folder goes to the window at once.
    EXPECT_TRUE(delegate->applicationOpenFile(folderA));
    EXPECT_EQ(delegate->received, QStringList(folderA));
    // A window that shows no catalog refuses it.
    delegate->windowShowsCatalog = false;
    // receivePathInWindow still records folderB but returns false, and the delegate reports that
    // refusal.
    EXPECT_FALSE(delegate->applicationOpenFile(folderB));
    // Without any window (and no catalog windows to make) nothing takes it.
    delegate->window = nullptr;
    // Cleared so the next check sees only what the null-window attempt delivers.
    delegate->received.clear();
    EXPECT_FALSE(delegate->applicationOpenFile(folderA));
    EXPECT_TRUE(delegate->received.isEmpty());
    // After launch, a refused folder is not held for later.
    EXPECT_TRUE(delegate->pendingFolder().isEmpty());
}

TEST_F(AppDelegateLaunchTest, AFileBeforeLaunchIsNotHeldBack) {
    const QString file = home(QStringLiteral("Pictures/photo.jpg"));
    writeFile(file, "jpeg");
    delegate->applicationWillFinishLaunching();
    // folderA is held. The file that follows is refused and does not replace it.
    EXPECT_FALSE(delegate->applicationOpenFile(folderA));
    EXPECT_FALSE(delegate->applicationOpenFile(file));
    EXPECT_EQ(delegate->pendingFolder(), folderA);
}

TEST_F(AppDelegateLaunchTest, UntitledAndReopenAnswers) {
    // For both values of the setting: the untitled answer follows it directly, a reopen with
    // visible windows is always handled, and a reopen without windows follows the setting.
    for (bool setting : {true, false}) {
        delegate->setPreferencesBOOLFor(setting, PrefAppNewDocumentOnActivate);
        EXPECT_EQ(delegate->applicationShouldOpenUntitledFile(), setting);
        EXPECT_TRUE(delegate->applicationShouldHandleReopenHasVisibleWindows(true));
        EXPECT_EQ(delegate->applicationShouldHandleReopenHasVisibleWindows(false), setting);
    }
}

TEST_F(AppDelegateLaunchTest, QuitStoresThePalettesAndEnds) {
    launch();
    PixelAdjusterController* enhancer = PixelAdjusterController::sharedPixelAdjusterController();
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    // Opens the enhancer. The manager is shown and waited for, since it shows only after its
    // setup.
    enhancer->activate();
    delegate->showTemplateManager();
    ASSERT_TRUE(templateManagerShows());
    // The inspector is closed so its flag should come out NO. Geometry is left as launch opened
    // it, so it should store YES.
    InspectorController::sharedInspectorController()->close();
    VQGradientFillPanel::sharedGradientFillPanelController()->activate();

    // Called directly, without an event loop quitting.
    delegate->applicationWillTerminate();

    // Reads the stored value as text. A missing key gives an empty string, which fails against
    // both YES and NO.
    const auto text = [this](const char* key) { return stored(key).toString().toStdString(); };
    EXPECT_EQ(text("_show_enhancer"), "YES");
    EXPECT_EQ(text("_show_info"), "NO");
    EXPECT_EQ(text("_show_templateManager"), "YES");
    EXPECT_EQ(text("_show_inspector"), "NO");
    EXPECT_EQ(text("_show_geometry"), "YES");
    EXPECT_EQ(text("_show_gradient"), "YES");
    EXPECT_EQ(text("_show_color_panel"), "NO");
    // Values are texts, not flags.
    EXPECT_EQ(stored("_show_enhancer").typeId(), QMetaType::QString);

    // Terminating closes the enhancer and hides the manager, but leaves the gradient panel
    // activated. The monitor and the beat both stop.
    EXPECT_FALSE(enhancer->isActivated());
    EXPECT_FALSE(manager->window()->isVisible());
    EXPECT_TRUE(VQGradientFillPanel::sharedGradientFillPanelController()->isActivated());
    EXPECT_FALSE(delegate->waitCursorMonitor().isRunning());
    EXPECT_FALSE(delegate->heartbeatTimer()->isActive());

    // Written through to the file.
    defaults.synchronize();
    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.objectForKey(QStringLiteral("_show_templateManager")).toString(),
              QStringLiteral("YES"));
}

// A quit before the manager launch reopens has set itself up: it is remembered
// as open and never shows.
TEST_F(AppDelegateLaunchTest, AQuitDuringTheManagersSetUpKeepsItOpenInMemoryAndClosed) {
    // Stored as open, so launch starts bringing the manager back.
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_templateManager"));
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    launch();
    // The manager is activated at once, although its window only shows after setup.
    ASSERT_TRUE(manager->isActivated());
    // The quit comes before setup finishes: the flag stays YES while the controller is
    // deactivated.
    delegate->applicationWillTerminate();
    EXPECT_EQ(stored("_show_templateManager").toString(), QStringLiteral("YES"));
    EXPECT_FALSE(manager->isActivated());
    // Waits for setup to end and then runs pending events, so a show queued by setup has had its
    // chance. The window must still be hidden.
    ASSERT_TRUE(waitFor([manager] { return manager->isSetUpComplete(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->window()->isVisible());
}

TEST_F(AppDelegateLaunchTest, ResetPalettesPostsTheResetNotification) {
    int posts = 0;
    // Starts as a non-null pointer, so the null check below proves the notification carried no
    // object rather than that the callback never ran.
    const void* sender = &posts;
    // &posts is the observer token, which is also used to remove the observer before the locals
    // this callback captures go away.
    NotificationCenter::defaultCenter().addObserver(&posts, QStringLiteral("ResetAllPalettes"),
                                                    nullptr, [&](const Notification& n) {
                                                        ++posts;
                                                        sender = n.object();
                                                    });
    delegate->resetPalettes();
    NotificationCenter::defaultCenter().removeObserver(&posts);
    EXPECT_EQ(posts, 1);
    // Posted exactly once, with no object.
    EXPECT_EQ(sender, nullptr);
}

TEST_F(AppDelegateLaunchTest, ApplicationMainRunsTheWholeLife) {
    delegate->window = &catalogWindow;
    // Quit is requested once launch completes, so applicationMain runs the loop only until then.
    whenLaunched(*delegate, [] { QCoreApplication::quit(); });
    const QString file = home(QStringLiteral("Pictures/photo.jpg"));
    writeFile(file, "jpeg");

    // Arguments are treated as paths to open: the folder reaches the window and the plain file
    // does not.
    EXPECT_EQ(delegate->applicationMain({folderA, file}), 0);

    EXPECT_TRUE(delegate->launchComplete());
    EXPECT_EQ(delegate->received, QStringList(folderA));
    // The ordered end ran as the loop ended.
    EXPECT_FALSE(delegate->waitCursorMonitor().isRunning());
    // The inspector is open after a fresh launch, so the end of the loop stored it as YES.
    EXPECT_EQ(stored("_show_inspector").toString(), QStringLiteral("YES"));
}

TEST_F(AppDelegateLaunchTest, ADamagedSettingsFileIsReportedOnceAtLaunch) {
    // This test builds its own delegates over a settings file of its own, so the fixture's
    // delegate is dropped first.
    delegate.reset();
    const QString dir = home(QStringLiteral("damaged settings"));
    const QString path = dir + QStringLiteral("/Lumisk.plist");
    // A property list cut off in the middle of an element, which cannot be parsed.
    const QByteArray damage = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                              "\t<key>prefSendPassword</key>\n\t<data>c2Vj";
    writeFile(path, damage);
    // Made readable by group and others, so the test can see that neither the kept copy nor the
    // rewritten file keeps those bits.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // No per-start checks are needed; only the alerts and the files on disk matter here.
    const std::vector<ModalAlert::Request> alerts = launchTwiceOver(path, [](AppDelegate&) {});

    const QStringList copies =
        QDir(dir).entryList({QStringLiteral("Lumisk.plist.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = dir + QLatin1Char('/') + copies.first();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].title.isEmpty());
    EXPECT_TRUE(alerts[0].message.contains(copy)) << alerts[0].message.toStdString();
    // A single-button alert: no alternate button is offered.
    EXPECT_TRUE(alerts[0].alternateButton.isEmpty());
    // The user bits are masked off, leaving the owner, group and other bits. Only owner read and
    // write may remain.
    const QFileDevice::Permissions modeBits =
        QFile::permissions(copy) &
        ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                  QFileDevice::ExeUser);
    EXPECT_EQ(modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the damaged bytes unchanged.
    EXPECT_EQ(kept.readAll(), damage);
    // The settings file itself is written anew, readable by the owner alone.
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

TEST_F(AppDelegateLaunchTest, SettingsOfTheWrongKindAreKeptAsideReplacedAndReportedOnce) {
    delegate.reset();
    const QString dir = home(QStringLiteral("mistyped settings"));
    const QString path = dir + QStringLiteral("/Lumisk.plist");
    // A parsable file in which six keys hold values that cannot be used, and two hold usable ones.
    const QByteArray written =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>prefPreferencesInitializedkey</key>\n\t<integer>144</integer>\n"
        "\t<key>prefPTDResolutionKey</key>\n\t<string>three hundred</string>\n"
        "\t<key>prefDocumentWindowSizekey</key>\n\t<string>{nan, 1e39}</string>\n"
        "\t<key>prefSendServerPortKey</key>\n\t<integer>99999999999</integer>\n"
        "\t<key>prefLayoutScaleModekey</key>\n\t<integer>7</integer>\n"
        "\t<key>prefDocumentDrawerOpenkey</key>\n\t<dict/>\n"
        "\t<key>prefSendersFullNameKey</key>\n\t<string>Lu Misk</string>\n"
        "\t<key>prefPrintLimitResolutionKey</key>\n\t<integer>150</integer>\n"
        "\t<key>prefTemplatePageSizeKey</key>\n\t<integer>4</integer>\n"
        "</dict>\n</plist>\n";
    writeFile(path, written);

    const std::vector<ModalAlert::Request> alerts =
        launchTwiceOver(path, [](AppDelegate& application) {
            // Standard values for what could not be used, the user's own for the rest.
            EXPECT_EQ(application.preferencesIntFor(PrefPTDResolution), 300);
            // Standard values replace the unusable ones; for example, the port reads 25 and the
            // scale mode reads 0.
            EXPECT_EQ(application.preferencesIntFor(PrefSendServerPort), 25);
            EXPECT_EQ(application.preferencesIntFor(PrefLayoutScaleMode), 0);
            EXPECT_TRUE(application.preferencesBOOLFor(PrefDocumentDrawerOpen));
            // The window size is checked within bounds, 600 to 720 wide and 500 to 720 high,
            // rather than exactly.
            const Size window = application.preferencesNSSizeFor(PrefDocumentWindowSize);
            EXPECT_GE(window.width, 600);
            EXPECT_LE(window.width, 720);
            EXPECT_GE(window.height, 500);
            EXPECT_LE(window.height, 720);
            EXPECT_EQ(application.preferencesStringFor(PrefSendersFullName),
                      QStringLiteral("Lu Misk"));
            // 150 was stored as a usable integer, so it survives.
            EXPECT_EQ(application.preferencesIntFor(PrefPrintLimitResolution), 150);
            // The default printer's paper (the test's US Letter) in inches.
            EXPECT_EQ(application.preferencesNSSizeFor(PrefTemplatePageSize), (Size{8.5f, 11}));
        });

    // The kept copy must hold the file exactly as written.
    const QString copy = keptCopyIn(dir, written);
    ASSERT_FALSE(copy.isNull());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].title.isEmpty());
    EXPECT_TRUE(alerts[0].message.contains(copy)) << alerts[0].message.toStdString();
    // The report names each of the six replaced keys.
    for (const char* key :
         {"prefPTDResolutionKey", "prefDocumentWindowSizekey", "prefSendServerPortKey",
          "prefLayoutScaleModekey", "prefDocumentDrawerOpenkey", "prefTemplatePageSizeKey"})
        EXPECT_TRUE(alerts[0].message.contains(QLatin1String(key))) << key;
    // It does not name a key whose value was kept.
    EXPECT_FALSE(alerts[0].message.contains(QLatin1String("prefSendersFullNameKey")));
}

// A settings file that lost its level key, or holds a level no version
// writes, would have every step of the ladder run over the user's settings.
TEST_F(AppDelegateLaunchTest, SettingsWithoutTheirLevelAreKeptAsTheyAreAndReportedOnce) {
    // Dropped first, because each case builds its own delegates.
    delegate.reset();
    // Settings that are each usable on their own. They are shared by both cases, so only the level
    // entry differs.
    const QByteArray userSettings =
        "\t<key>prefDocumentDrawerOpenkey</key>\n\t<false/>\n"
        "\t<key>prefSaveBackSpatialQualitykey</key>\n\t<integer>512</integer>\n"
        "\t<key>prefLayoutScaleModekey</key>\n\t<integer>2</integer>\n"
        "\t<key>prefRedEyeApertureKey</key>\n\t<integer>25</integer>\n"
        "\t<key>prefPTDResolutionKey</key>\n\t<integer>150</integer>\n"
        "\t<key>prefTemplatePageSizeKey</key>\n\t<string>{21, 29.7}</string>\n"
        "\t<key>prefSendersFullNameKey</key>\n\t<string>Lu Misk</string>\n";
    // Each case has a label, used for the trace and the folder name, and the level entry placed
    // before the user's settings.
    const struct {
        const char* what;
        QByteArray level;
    } cases[] = {
        {"a lost level key", "\t<key>prefPreferencesInitializedkez</key>\n\t<integer>145"
                             "</integer>\n"},
        {"level -1", "\t<key>prefPreferencesInitializedkey</key>\n\t<integer>-1</integer>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case, so each case's kept copy is counted on its own.
        const QString dir = home(QStringLiteral("settings of ") + QLatin1String(c.what));
        const QString path = dir + QStringLiteral("/Lumisk.plist");
        const QByteArray written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<plist version=\"1.0\">\n<dict>\n" +
                                   c.level + userSettings + "</dict>\n</plist>\n";
        writeFile(path, written);

        // Each start must see the user's values untouched, with standard values only for keys the
        // file lacks.
        const std::vector<ModalAlert::Request> alerts = launchTwiceOver(path, [](AppDelegate&
                                                                                     application) {
            // The user's own, every one of them.
            EXPECT_FALSE(application.preferencesBOOLFor(PrefDocumentDrawerOpen));
            EXPECT_EQ(application.preferencesIntFor(PrefSaveBackSpatialQuality), 512);
            EXPECT_EQ(application.preferencesIntFor(PrefLayoutScaleMode), 2);
            EXPECT_EQ(application.preferencesIntFor(PrefRedEyeAperture), 25);
            EXPECT_EQ(application.preferencesIntFor(PrefPTDResolution), 150);
            EXPECT_EQ(application.preferencesNSSizeFor(PrefTemplatePageSize), (Size{21, 29.7f}));
            EXPECT_EQ(application.preferencesStringFor(PrefSendersFullName),
                      QStringLiteral("Lu Misk"));
            // What the file lacked takes its standard value.
            EXPECT_EQ(application.preferencesIntFor(PrefSendServerPort), 25);
            EXPECT_TRUE(application.preferencesBOOLFor(PrefAppNewDocumentOnActivate));
        });

        // The file is kept aside once, unchanged, and the report names the copy.
        const QString copy = keptCopyIn(dir, written);
        ASSERT_FALSE(copy.isNull());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_FALSE(alerts[0].title.isEmpty());
        EXPECT_TRUE(alerts[0].message.contains(copy)) << alerts[0].message.toStdString();
    }
}

// Palette memory at launch: which keys open which palettes. Settings of an older
// level are brought up first, and level 130 asks for the template manager once.
struct PaletteKeys {
    // The case name, and the level stored before launch.
    const char* name;
    int settingsLevel;
    // Palette keys and the text values written for them before launch.
    std::vector<std::pair<const char*, const char*>> keys;
    // Expected activation of each palette after launch. The tool palette is expected open in every
    // case, so it has no field.
    bool enhancer, info, manager, inspector, geometry, gradient;
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const PaletteKeys& keys, std::ostream* os) {
    *os << keys.name;
}

class PaletteMemoryTest : public AppDelegateLaunchTest,
                          public ::testing::WithParamInterface<PaletteKeys> {};

TEST_P(PaletteMemoryTest, LaunchShowsRememberedPalettes) {
    const PaletteKeys& c = GetParam();
    // The level is written first so launch sees settings at that level; FirstLaunch uses 0 with no
    // keys.
    defaults.setIntegerForKey(c.settingsLevel, QStringLiteral("prefPreferencesInitializedkey"));
    for (const auto& [key, value] : c.keys)
        defaults.setObjectForKey(QString::fromLatin1(value), QString::fromLatin1(key));

    launch();

    EXPECT_EQ(PixelAdjusterController::sharedPixelAdjusterController()->isActivated(), c.enhancer);
    EXPECT_EQ(PhotoInfoWindowController::sharedPhotoInfoController()->isActivated(), c.info);
    // The manager shows only after setup, so a case that expects it open waits for it, while one
    // that expects it closed reads visibility at once.
    EXPECT_EQ(c.manager ? templateManagerShows()
                        : TemplateManagerWindowController::sharedTemplateManagerController()
                              ->window()
                              ->isVisible(),
              c.manager);
    EXPECT_TRUE(ToolPaletteController::sharedToolPaletteController()->isActivated());
    EXPECT_EQ(InspectorController::sharedInspectorController()->isActivated(), c.inspector);
    EXPECT_EQ(GeometryController::sharedGeometryController()->isActivated(), c.geometry);
    EXPECT_EQ(VQGradientFillPanel::sharedGradientFillPanelController()->isActivated(), c.gradient);
}

// With level 144 and no keys, only the inspector and geometry open, while level 0 also brings up
// the manager. AllNO stores no inspector or geometry keys, so those two still open.
INSTANTIATE_TEST_SUITE_P(
    Keys, PaletteMemoryTest,
    ::testing::Values(PaletteKeys{"FirstLaunch", 0, {}, false, false, true, true, true, false},
                      PaletteKeys{"NothingStored", 144, {}, false, false, false, true, true, false},
                      PaletteKeys{"InspectorAndGeometryNO",
                                  144,
                                  {{"_show_inspector", "NO"}, {"_show_geometry", "NO"}},
                                  false,
                                  false,
                                  false,
                                  false,
                                  false,
                                  false},
                      PaletteKeys{"AllYES",
                                  144,
                                  {{"_show_enhancer", "YES"},
                                   {"_show_info", "YES"},
                                   {"_show_templateManager", "YES"},
                                   {"_show_inspector", "YES"},
                                   {"_show_geometry", "YES"},
                                   {"_show_gradient", "YES"}},
                                  true,
                                  true,
                                  true,
                                  true,
                                  true,
                                  true},
                      PaletteKeys{"AllNO",
                                  144,
                                  {{"_show_enhancer", "NO"},
                                   {"_show_info", "NO"},
                                   {"_show_templateManager", "NO"},
                                   {"_show_gradient", "NO"}},
                                  false,
                                  false,
                                  false,
                                  true,
                                  true,
                                  false}),
    [](const ::testing::TestParamInfo<PaletteKeys>& info) { return std::string(info.param.name); });

namespace {

// A window with unsaved work whose owner says "Cancel" while `refuse` is set.
class RefusingWindow : public QWidget {
public:
    // Starts out refusing; set it false to let the window close.
    bool refuse = true;

protected:
    // Ignoring the event keeps the window open, which stops short any quit that asks the windows
    // to close.
    void closeEvent(QCloseEvent* event) override {
        if (refuse)
            event->ignore();
        else
            QWidget::closeEvent(event);
    }
};

} // namespace

// Qt closes the windows as quitting begins, before the loop ends: what was open
// when the user quit is what opens at the next launch.
TEST_F(AppDelegateLaunchTest, PalettesOpenWhenTheLoopQuitsAreStoredAsOpen) {
    closeSharedPalettes();
    // Level 144 with explicit keys, so launch follows these keys.
    defaults.setIntegerForKey(144, QStringLiteral("prefPreferencesInitializedkey"));
    defaults.setObjectForKey(QStringLiteral("NO"), QStringLiteral("_show_templateManager"));
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_enhancer"));
    defaults.setObjectForKey(QStringLiteral("NO"), QStringLiteral("_show_info"));
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_gradient"));
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_inspector"));
    defaults.setObjectForKey(QStringLiteral("NO"), QStringLiteral("_show_geometry"));
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    // Kept so the test can check after the loop that the window was hidden as the loop ended.
    QWidget* managerWindow = manager->window();
    bool shownAtQuit = false;
    // Inside the loop after launch: open the manager, close the gradient panel, wait for the
    // manager to show, then quit.
    whenLaunched(*delegate, [&] {
        // The user opens the template manager and closes the gradient panel, then quits.
        delegate->showTemplateManager();
        VQGradientFillPanel::sharedGradientFillPanelController()->close();
        shownAtQuit = templateManagerShows();
        QCoreApplication::quit();
    });

    EXPECT_EQ(delegate->applicationMain({}), 0);

    ASSERT_TRUE(shownAtQuit);
    // By the time the loop ends the window has been closed, yet it is stored as YES because it was
    // open when quitting began.
    EXPECT_FALSE(managerWindow->isVisible());
    const auto text = [this](const char* key) { return stored(key).toString().toStdString(); };
    EXPECT_EQ(text("_show_templateManager"), "YES");
    EXPECT_EQ(text("_show_enhancer"), "YES");
    EXPECT_EQ(text("_show_info"), "NO");
    EXPECT_EQ(text("_show_gradient"), "NO");
    EXPECT_EQ(text("_show_inspector"), "YES");
    EXPECT_EQ(text("_show_geometry"), "NO");

    // The next launch opens it again.
    delegate = std::make_unique<TestDelegate>(&defaults);
    launch();
    EXPECT_TRUE(templateManagerShows());
    EXPECT_TRUE(PixelAdjusterController::sharedPixelAdjusterController()->isActivated());
    EXPECT_FALSE(VQGradientFillPanel::sharedGradientFillPanelController()->isActivated());
}

// A quit that a window cancels leaves the application running, and the palettes it
// saw are not what the application ends with.
TEST_F(AppDelegateLaunchTest, ACancelledQuitDoesNotDecideThePaletteMemory) {
    closeSharedPalettes();
    defaults.setIntegerForKey(144, QStringLiteral("prefPreferencesInitializedkey"));
    defaults.setObjectForKey(QStringLiteral("YES"), QStringLiteral("_show_templateManager"));
    TemplateManagerWindowController* manager =
        TemplateManagerWindowController::sharedTemplateManagerController();
    // A window that refuses the close sent when quitting begins.
    RefusingWindow unsaved;
    bool shownAtQuit = false;
    bool runningAfterCancel = false;
    whenLaunched(*delegate, [&] {
        unsaved.show();
        shownAtQuit = templateManagerShows();
        QCoreApplication::quit();
        // Read right after the quit request: the refusing window cancelled it, so the window is
        // still visible.
        runningAfterCancel = unsaved.isVisible();
        // The user closes the template manager; the application then ends
        // without asking the windows.
        manager->close();
        // Queued, so the manager's close takes effect before the loop ends.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });

    EXPECT_EQ(delegate->applicationMain({}), 0);

    EXPECT_TRUE(shownAtQuit);
    EXPECT_TRUE(runningAfterCancel);
    // NO: the stored value reflects the state at the actual end, not the cancelled quit that saw
    // the manager open.
    EXPECT_EQ(stored("_show_templateManager").toString(), QStringLiteral("NO"));
}
