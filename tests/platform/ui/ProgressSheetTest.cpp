/*
 * Drives a window-modal ProgressSheet over a plain window with one counted button. Clicks and keys
 * are posted through the window's event queue, as real input arrives, and are handled only when a
 * wait or drainEvents runs the loop. The tests check several things: a cancel request is emitted
 * once, and the sheet keeps showing until begin or end. Escape and closing the sheet also request
 * a cancel. After end, the bar is full and the sheet goes without a request. A begin right after
 * end keeps the sheet up.
 */
#include "platform/ui/ProgressSheet.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Queues a click on the widget as the window system hands one over: to the
// window, at a position, handled only when the event loop next looks.
void postClick(QWidget* widget) {
    QWidget* top = widget->window();
    const QPoint centre = widget->rect().center();
    const QPointF local = widget->mapTo(top, centre);
    const QPointF global = widget->mapToGlobal(centre);
    QWindow* window = top->windowHandle();
    // windowHandle is null until the top window has been shown; a failed ASSERT here returns from
    // this helper only, not from the test.
    ASSERT_TRUE(window);
    // Sent to the QWindow with window-relative positions, so the window's own dispatch finds the
    // widget under the point and can refuse input while a modal sheet is up.
    QCoreApplication::postEvent(window,
                                new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(window,
                                new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Key events also go to the window handle; callers pass the sheet itself, so its own key handling
// sees the key.
void postKey(QWidget* top, Qt::Key key) {
    QCoreApplication::postEvent(top->windowHandle(),
                                new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(top->windowHandle(),
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

struct Catalog {
    Catalog() {
        window.resize(500, 400);
        behind->setGeometry(10, 10, 120, 30);
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        window.show();
    }
    QWidget window;
    // Declared after window, so it is built as window's child before the constructor body gives it
    // a place and connects it.
    QPushButton* behind = new QPushButton(QStringLiteral("Behind"), &window);
    int behindClicks = 0;
};

} // namespace

TEST(ProgressSheet, CancelAsksOnceAndTheSheetStaysUntilTheWorkEnds) {
    Catalog catalog;
    ProgressSheet sheet(&catalog.window);
    int asked = 0;
    QObject::connect(&sheet, &ProgressSheet::cancelRequested, [&] { ++asked; });
    sheet.begin(5);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &catalog.window);

    sheet.setMessage(QStringLiteral("Item 2"));
    sheet.setValue(1);
    // The first click marks the sheet cancelled and emits cancelRequested.
    postClick(sheet.cancelButton());
    ASSERT_EVENTUALLY(sheet.isCancelled());
    // A second click while already cancelled must not emit again; asked stays 1.
    postClick(sheet.cancelButton());
    drainEvents();
    EXPECT_EQ(asked, 1);
    // The work says when it has stopped; until then the sheet shows where it is.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.value(), 1);
    EXPECT_EQ(sheet.messageField()->text(), QStringLiteral("Item 2"));
    // A new begin starts fresh work and clears the cancelled state.
    sheet.begin(2);
    EXPECT_FALSE(sheet.isCancelled());
}

TEST(ProgressSheet, TheWindowBehindTakesNoInputAndEscapeIsCancel) {
    Catalog catalog;
    ProgressSheet sheet(&catalog.window);
    sheet.begin(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    // Clicks on the bar and the message field must not count as cancel.
    postClick(sheet.progressBar());
    postClick(sheet.messageField());
    // Window modality must keep this click from reaching the button behind; behindClicks stays 0.
    postClick(catalog.behind);
    drainEvents();
    EXPECT_FALSE(sheet.isCancelled());
    EXPECT_EQ(catalog.behindClicks, 0);

    // Escape asks to cancel as the button does, and does not close the sheet.
    postKey(&sheet, Qt::Key_Escape);
    ASSERT_EVENTUALLY(sheet.isCancelled());
    EXPECT_TRUE(sheet.isVisible());
}

TEST(ProgressSheet, ClosingTheSheetAsksToCancelAndCloses) {
    Catalog catalog;
    ProgressSheet sheet(&catalog.window);
    int asked = 0;
    QObject::connect(&sheet, &ProgressSheet::cancelRequested, [&] { ++asked; });
    sheet.begin(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.close());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(asked, 1);
}

TEST(ProgressSheet, EndFillsTheBarAndClosesWithoutWaiting) {
    Catalog catalog;
    ProgressSheet sheet(&catalog.window);
    int asked = 0;
    QObject::connect(&sheet, &ProgressSheet::cancelRequested, [&] { ++asked; });
    sheet.begin(4);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.advance();
    sheet.end();
    EXPECT_EQ(sheet.value(), 4);
    EXPECT_TRUE(sheet.isVisible());
    // Too late to cancel what has finished.
    postClick(sheet.cancelButton());
    ASSERT_EVENTUALLY(!sheet.isVisible());
    EXPECT_EQ(asked, 0);

    // Once closed, the window behind takes input again.
    postClick(catalog.behind);
    EXPECT_EVENTUALLY(catalog.behindClicks == 1);
}

TEST(ProgressSheet, ASheetBegunAgainBeforeItClosesStays) {
    Catalog catalog;
    ProgressSheet sheet(&catalog.window);
    sheet.begin(1);
    sheet.end();
    sheet.begin(3);
    // Waits longer than kLingerMilliseconds after end. The later begin must keep the sheet showing
    // and restart the bar at 0, with 3 as its maximum.
    QTest::qWait(ProgressSheet::kLingerMilliseconds + 200);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.value(), 0);
    EXPECT_EQ(sheet.maximum(), 3);
}
