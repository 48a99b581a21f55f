/*
 * Tests the shared main-window tracker, which follows which shown window is main and which is key,
 * and the notices it posts as those change. The fixture hides every top-level widget, clears the
 * active window and calls update, so each case starts with nothing main or key. NoticeLog records
 * the four main and key notices in the order they arrive, for as long as it lives. activate makes
 * a window active and runs the event loop so the tracker has reacted before a case checks it. The
 * cases cover plain windows taking turns, a tool window taking the keyboard, a main window that
 * hides or is destroyed, and which widgets may become main.
 */
#include "platform/ui/MainWindowTracker.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Latin-1 is enough here because every notice name and label in this file is plain ASCII.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The main and key notices in the order they came, as "became main A".
struct NoticeLog {
    NoticeLog() {
        // Pairs each notice name with the label that starts its entry.
        const std::pair<const char*, const char*> names[] = {
            {kWindowDidBecomeMainNotification, "became main"},
            {kWindowDidResignMainNotification, "resigned main"},
            {kWindowDidBecomeKeyNotification, "became key"},
            {kWindowDidResignKeyNotification, "resigned key"}};
        // Registers one observer per notice, all keyed by this, so the single removeObserver in
        // the destructor drops all four; a null object means notices from any sender are logged.
        for (const auto& [name, label] : names)
            NotificationCenter::defaultCenter().addObserver(
                this, str(name), nullptr, [this, label = str(label)](const Notification& n) {
                    // The notice object is read as a QObject only to get its objectName. A null
                    // object gives an empty name, so the entry ends in a bare space, as in "became
                    // main ".
                    const auto* window = static_cast<const QObject*>(n.object());
                    entries << label + QLatin1Char(' ') +
                                   (window ? window->objectName() : QString());
                });
    }
    // Removing the observers here keeps the callbacks, which capture this, from running after the
    // log is gone.
    ~NoticeLog() { NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList entries;
};

// The caller owns the window, and it closes when the pointer goes. It is given a size and shown so
// it is a real visible top-level window the tracker can pick.
std::unique_ptr<QMainWindow> shownWindow(const char* name) {
    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(str(name));
    window->resize(200, 100);
    window->show();
    return window;
}

// Sets Qt's active window and also asks the window system to activate it. Two passes of
// processEvents let the activation events, and whatever those events queue in turn, be handled
// before the caller checks the tracker.
void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    window->activateWindow();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class MainWindowTrackerTest : public ::testing::Test {
protected:
    MainWindowTrackerTest() {
        // Start from a quiet tracker: shared windows of earlier cases (the
        // colour panel) stay shown until hidden.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        QApplication::setActiveWindow(nullptr);
        // Waits until Qt reports no active window. The update that follows then brings the shared
        // tracker in line with that empty state.
        EXPECT_TRUE(waitFor([] { return !QApplication::activeWindow(); }));
        tracker.update();
    }
    // This is the same object in every case, which is why the constructor resets it.
    MainWindowTracker& tracker = MainWindowTracker::sharedTracker();
};

} // namespace

TEST_F(MainWindowTrackerTest, DocumentWindowsBecomeMainAndKeyAndResignInTurn) {
    auto a = shownWindow("A");
    auto b = shownWindow("B");
    // The log starts after both windows are shown, so only activation notices are recorded.
    NoticeLog log;
    activate(a.get());
    EXPECT_EQ(tracker.mainWindow(), a.get());
    EXPECT_TRUE(tracker.isKeyWindow(a.get()));
    activate(b.get());
    EXPECT_EQ(tracker.mainWindow(), b.get());
    EXPECT_FALSE(tracker.isMainWindow(a.get()));
    // The main notices come before the key notices. When B is activated, A resigns main and B
    // becomes main before A resigns key and B becomes key.
    EXPECT_EQ(log.entries,
              QStringList({str("became main A"), str("became key A"), str("resigned main A"),
                           str("became main B"), str("resigned key A"), str("became key B")}));
}

TEST_F(MainWindowTrackerTest, APaletteTakesTheKeyboardButLeavesTheMainWindow) {
    auto document = shownWindow("Document");
    activate(document.get());
    // A Qt::Tool window; the last case shows such windows can never become main.
    QWidget palette(nullptr, Qt::Tool);
    palette.setObjectName(str("Palette"));
    palette.show();
    // Started after the document is active, so only the move of the keyboard is logged.
    NoticeLog log;
    activate(&palette);
    EXPECT_EQ(tracker.mainWindow(), document.get());
    EXPECT_EQ(tracker.keyWindow(), &palette);
    EXPECT_EQ(log.entries, QStringList({str("resigned key Document"), str("became key Palette")}));
}

TEST_F(MainWindowTrackerTest, AMainWindowThatHidesOrGoesAwayResigns) {
    auto a = shownWindow("A");
    activate(a.get());
    {
        NoticeLog log;
        a->hide();
        QCoreApplication::processEvents();
        // After the hide is processed, update lets the tracker see that A can no longer be main.
        tracker.update();
        EXPECT_EQ(tracker.mainWindow(), nullptr);
        EXPECT_TRUE(log.entries.contains(str("resigned main A")));
    }
    a->show();
    activate(a.get());
    ASSERT_EQ(tracker.mainWindow(), a.get());
    // The address is kept as const void* because a is reset below. The observer filters on it, so
    // only A's resign notice is counted.
    const void* address = a.get();
    int resigned = 0;
    NotificationCenter::defaultCenter().addObserver(
        this, str(kWindowDidResignMainNotification), address,
        [&resigned](const Notification&) { ++resigned; });
    // Destroying the window, with no call to update, must still post exactly one resign notice and
    // clear the main window.
    a.reset();
    QCoreApplication::processEvents();
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(tracker.mainWindow(), nullptr);
}

// A plain TEST without the fixture, since canBecomeMainWindow is static and needs no tracker
// state.
TEST(MainWindowTracker, OnlyShownPlainWindowsCanBeMain) {
    QMainWindow document;
    QDialog dialog;
    QWidget tool(nullptr, Qt::Tool);
    EXPECT_FALSE(MainWindowTracker::canBecomeMainWindow(&document)); // hidden
    document.show();
    dialog.show();
    tool.show();
    EXPECT_TRUE(MainWindowTracker::canBecomeMainWindow(&document));
    EXPECT_FALSE(MainWindowTracker::canBecomeMainWindow(&dialog));
    EXPECT_FALSE(MainWindowTracker::canBecomeMainWindow(&tool));
    EXPECT_FALSE(MainWindowTracker::canBecomeMainWindow(nullptr));
}
