/*
 * Tests ModalAlert's blocking alerts, open and save panels, and sheets attached to a window.
 * Responders, scoped or set globally, answer a request in place of a user; tests that need real Qt
 * widgets clear them first with the set functions and an empty value. runAndAct polls for the
 * modal QMessageBox and drives it while ModalAlert::run blocks, and click and EventCounter help
 * drive and observe the widgets. The sheet cases check that an answer is handed to its callback
 * from the event loop, only after the event that ended the sheet has been handled. They also check
 * that a window holds its sheet until that moment, and that a sheet keeps the keyboard against its
 * own window.
 */
#include "platform/ui/ModalAlert.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ProgressSheet.h"
#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Builds the replace question with Replace as its default. An empty alternate or other title
// leaves that button out, as the one-button Escape case relies on.
ModalAlert::Request request(const char* alternate, const char* other) {
    ModalAlert::Request r;
    r.title = QStringLiteral("Replace the file?");
    r.message = QStringLiteral("A file of that name exists.");
    r.defaultButton = QStringLiteral("Replace");
    r.alternateButton = QString::fromLatin1(alternate);
    r.otherButton = QString::fromLatin1(other);
    return r;
}

// Runs the alert with no responder and acts on the panel once it is shown.
int runAndAct(const ModalAlert::Request& r, std::function<void(QMessageBox&)> act,
              QStringList* buttons = nullptr) {
    // run blocks in its own event loop, so this 10 ms timer fires inside it. The first tick that
    // finds the panel stops polling, records the button titles if asked, and hands the panel to
    // act.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks before the panel is shown find no modal QMessageBox and do nothing.
        auto* panel = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!panel)
            return;
        poll.stop();
        if (buttons)
            for (QAbstractButton* button : panel->buttons())
                *buttons << button->text();
        act(*panel);
    });
    poll.start();
    return ModalAlert::run(r);
}

// Buttons are matched on their plain text, so a mnemonic "&" does not matter. If no title matches,
// the failure is recorded and the panel is ended with 0 so the blocked run returns instead of
// hanging.
std::function<void(QMessageBox&)> click(const char* text) {
    return [text](QMessageBox& panel) {
        for (QAbstractButton* button : panel.buttons())
            if (Mnemonics::plainText(button->text()) == QLatin1String(text))
                return button->click();
        ADD_FAILURE() << "no button " << text;
        panel.done(0);
    };
}

// Counts the events of a type the object receives while alive.
class EventCounter : public QObject {
public:
    // Counts into the caller's int, which must outlive this object. The filter goes away with this
    // object, so counting stops at its end.
    EventCounter(QObject* watched, QEvent::Type type, int* count) : _type(type), _count(count) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == _type)
            ++*_count;
        // Returning false lets the event reach the watched object as usual.
        return false;
    }

private:
    QEvent::Type _type;
    int* _count;
};

} // namespace

TEST(ModalAlert, AResponderAnswersInsteadOfThePanel) {
    std::vector<ModalAlert::Request> seen;
    int answer = ModalAlert::OtherReturn;
    {
        // Records each request and returns answer, which is captured by reference, so the change
        // below applies to later runs.
        ModalAlert::ScopedResponder responder([&](const ModalAlert::Request& r) {
            seen.push_back(r);
            return answer;
        });
        EXPECT_EQ(ModalAlert::run(request("Cancel", "Keep Both")), ModalAlert::OtherReturn);
        answer = ModalAlert::AlternateReturn;
        ModalAlert::Request plain;
        plain.title = QStringLiteral("Done");
        plain.style = ModalAlert::Style::Informational;
        EXPECT_EQ(ModalAlert::run(plain), ModalAlert::AlternateReturn);

        // A nested responder takes over and hands back when it ends.
        {
            ModalAlert::ScopedResponder inner(
                [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
            EXPECT_EQ(ModalAlert::run(plain), ModalAlert::DefaultReturn);
        }
        EXPECT_EQ(ModalAlert::run(plain), ModalAlert::AlternateReturn);
    }
    // There are three, not four: the run made while the inner responder was active never reached
    // this one.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Replace the file?"));
    EXPECT_EQ(seen[0].message, QStringLiteral("A file of that name exists."));
    EXPECT_EQ(seen[0].defaultButton, QStringLiteral("Replace"));
    EXPECT_EQ(seen[0].alternateButton, QStringLiteral("Cancel"));
    EXPECT_EQ(seen[0].otherButton, QStringLiteral("Keep Both"));
    // A request that sets no style is a Warning.
    EXPECT_EQ(seen[0].style, ModalAlert::Style::Warning);
    // An alert without buttons has the default "OK".
    EXPECT_EQ(seen[1].defaultButton, QStringLiteral("OK"));
    EXPECT_EQ(seen[1].style, ModalAlert::Style::Informational);
}

TEST(ModalAlert, ThePanelAnswersThePlatformReturnCodes) {
    ModalAlert::setResponder({});
    // The Escape cases pick the answer from the buttons present: the alternate when there are two,
    // the other when there are three, and the default when there is one.
    const struct {
        const char* name;
        const char* alternate;
        const char* other;
        std::function<void(QMessageBox&)> act;
        int expected;
    } cases[] = {
        {"default button", "Cancel", "Keep Both", click("Replace"), ModalAlert::DefaultReturn},
        {"alternate button", "Cancel", "Keep Both", click("Cancel"), ModalAlert::AlternateReturn},
        {"other button", "Cancel", "Keep Both", click("Keep Both"), ModalAlert::OtherReturn},
        {"Return key", "Cancel", "", [](QMessageBox& p) { QTest::keyClick(&p, Qt::Key_Return); },
         ModalAlert::DefaultReturn},
        {"Escape with an alternate", "Cancel", "",
         [](QMessageBox& p) { QTest::keyClick(&p, Qt::Key_Escape); }, ModalAlert::AlternateReturn},
        {"Escape with three buttons", "Skip", "Later",
         [](QMessageBox& p) { QTest::keyClick(&p, Qt::Key_Escape); }, ModalAlert::OtherReturn},
        {"Escape with one button", "", "",
         [](QMessageBox& p) { QTest::keyClick(&p, Qt::Key_Escape); }, ModalAlert::DefaultReturn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runAndAct(request(c.alternate, c.other), c.act), c.expected);
    }

    QStringList buttons;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalAlert::Request plain;
    plain.title = QStringLiteral("Stopped");
    // The message contains a carriage return.
    plain.message = QStringLiteral("The disk\ris full.");
    plain.style = ModalAlert::Style::Critical;
    const int answer = runAndAct(
        plain,
        [&](QMessageBox& p) {
            // A QMessageBox's text() is its main text, here the request's message.
            title = p.text();
            icon = p.icon();
            p.defaultButton()->click();
        },
        &buttons);
    EXPECT_EQ(answer, ModalAlert::DefaultReturn);
    // The only button is the default OK, given the mark O.
    EXPECT_EQ(buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_EQ(title, QStringLiteral("The disk\nis full.")); // carriage returns break lines
    EXPECT_EQ(icon, QMessageBox::Critical);
}

// Every button has a letter of its own, which presses it with Alt or alone:
// titles that begin alike, and a title with a "&" of its own, included. A
// reader of the screen hears the titles as they read.
TEST(ModalAlert, EveryButtonHasALetterOfItsOwn) {
    ModalAlert::setResponder({});
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [key, modifiers](QMessageBox& panel) {
            // The panel is made active so the key event goes to it.
            QApplication::setActiveWindow(&panel);
            QTest::keyClick(&panel, key, modifiers);
            // A key that presses nothing fails the case instead of leaving the panel up.
            QTimer::singleShot(5000, &panel, [&panel] {
                ADD_FAILURE() << "the key pressed no button";
                panel.done(0);
            });
        };
    };
    // These are the sorted titles expected. In alike, Rename and Skip keep their first letters and
    // Replace, whose R is taken, gets e.
    const QStringList saveQuestion{"&Cancel", "&Don't Save", "&Save"};
    const QStringList alike{"&Rename", "&Skip", "R&eplace"};
    const struct {
        const char* name;
        const char *defaultButton, *alternate, *other;
        QStringList titles; // sorted
        std::function<void(QMessageBox&)> act;
        int expected;
    } cases[] = {
        {"Alt+D", "Save", "Don't Save", "Cancel", saveQuestion, press(Qt::Key_D, Qt::AltModifier),
         ModalAlert::AlternateReturn},
        {"D alone", "Save", "Don't Save", "Cancel", saveQuestion, press(Qt::Key_D),
         ModalAlert::AlternateReturn},
        {"Alt+S", "Save", "Don't Save", "Cancel", saveQuestion, press(Qt::Key_S, Qt::AltModifier),
         ModalAlert::DefaultReturn},
        {"C alone", "Save", "Don't Save", "Cancel", saveQuestion, press(Qt::Key_C),
         ModalAlert::OtherReturn},
        {"titles alike, Alt+E", "Skip", "Rename", "Replace", alike,
         press(Qt::Key_E, Qt::AltModifier), ModalAlert::OtherReturn},
        {"titles alike, R alone", "Skip", "Rename", "Replace", alike, press(Qt::Key_R),
         ModalAlert::AlternateReturn},
        {"a title with a & of its own",
         "Save & Close",
         "Close",
         "",
         {"&Close", "&Save && Close"},
         press(Qt::Key_C, Qt::AltModifier),
         ModalAlert::AlternateReturn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAlert::Request r(QStringLiteral("Question"), QStringLiteral("Which?"));
        r.defaultButton = QString::fromUtf8(c.defaultButton);
        r.alternateButton = QString::fromUtf8(c.alternate);
        r.otherButton = QString::fromUtf8(c.other);
        QStringList titles;
        QStringList heard;
        const int answer = runAndAct(r, [&](QMessageBox& panel) {
            for (QAbstractButton* button : panel.buttons()) {
                titles << button->text();
                // This is the name an accessibility client is given. Below it is compared with the
                // titles stripped of their marks, so no "&" is read out.
                heard << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
            }
            c.act(panel);
        });
        EXPECT_EQ(answer, c.expected);
        // Both lists are sorted because the order buttons() returns is not what is tested.
        titles.sort();
        EXPECT_EQ(titles, c.titles);
        heard.sort();
        QStringList plain;
        for (const QString& title : c.titles)
            plain << Mnemonics::plainText(title);
        plain.sort();
        EXPECT_EQ(heard, plain);
    }
}

TEST(ModalAlert, BeepsAreCounted) {
    // The count is kept across the whole process, so the check is made against the value before.
    const int before = ModalAlert::beepCount();
    ModalAlert::beep();
    ModalAlert::beep();
    EXPECT_EQ(ModalAlert::beepCount(), before + 2);
}

TEST(ModalAlert, APanelResponderAnswersOpenAndSavePanels) {
    std::vector<ModalAlert::PanelRequest> seen;
    // Answers two paths for an Open panel and an empty list, meaning cancelled, for a Save panel.
    ModalAlert::ScopedPanelResponder responder([&](const ModalAlert::PanelRequest& r) {
        seen.push_back(r);
        return r.kind == ModalAlert::PanelRequest::Kind::Open ? QStringList{"/a.x", "/b.x"}
                                                              : QStringList();
    });
    ModalAlert::PanelRequest open;
    open.title = QStringLiteral("Open");
    open.extensions = {QStringLiteral("x")};
    open.multipleSelection = true;
    EXPECT_EQ(ModalAlert::runPanel(open), (QStringList{"/a.x", "/b.x"}));

    ModalAlert::PanelRequest save;
    save.kind = ModalAlert::PanelRequest::Kind::Save;
    save.fileName = QStringLiteral("Untitled");
    EXPECT_TRUE(ModalAlert::runPanel(save).isEmpty()); // cancelled
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].multipleSelection);
    EXPECT_EQ(seen[0].extensions, QStringList{"x"});
    EXPECT_EQ(seen[1].kind, ModalAlert::PanelRequest::Kind::Save);
    EXPECT_EQ(seen[1].fileName, QStringLiteral("Untitled"));
}

TEST(ModalAlert, SheetsAnsweredByAResponderEndLaterInTheirCallback) {
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::OtherReturn); });
    ModalAlert::ScopedPanelResponder panels(
        [](const ModalAlert::PanelRequest&) { return QStringList{"/chosen.x"}; });
    QWidget window;
    // 99 is no return code, so a change proves the callback ran.
    int answer = 99;
    QStringList chosen;
    ModalAlert::beginSheet(&window, request("Cancel", "Keep Both"), [&](int a) { answer = a; });
    // A default PanelRequest, answered by the panel responder like any other.
    ModalAlert::beginPanelSheet(&window, {}, [&](const QStringList& c) { chosen = c; });
    // The caller goes on before the sheet ends, as with a user at the panel.
    EXPECT_EQ(answer, 99);
    EXPECT_TRUE(chosen.isEmpty());
    // One pass of the event loop delivers both deferred answers.
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, ModalAlert::OtherReturn);
    EXPECT_EQ(chosen, QStringList{"/chosen.x"});
}

TEST(ModalAlert, ASheetIsModalToItsWindowAlone) {
    ModalAlert::setResponder({});
    ModalAlert::setPanelResponder({});
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int answer = 99;
    ModalAlert::beginSheet(&window, request("Cancel", ""), [&](int a) { answer = a; });
    // The alert is created as a child of the window, which is how it is found here.
    QMessageBox* sheet = window.findChild<QMessageBox*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(answer, 99);
    click("Cancel")(*sheet);
    // Handed on from the event loop, once the click's own handling has returned.
    EXPECT_EQ(answer, 99);
    // Waits until the answer arrives.
    ASSERT_EQ_EVENTUALLY(answer, int(ModalAlert::AlternateReturn));
    ASSERT_EVENTUALLY(!window.findChild<QMessageBox*>()); // gone once answered

    bool ended = false;
    QStringList chosen{"untouched"};
    ModalAlert::PanelRequest save;
    save.kind = ModalAlert::PanelRequest::Kind::Save;
    ModalAlert::beginPanelSheet(&window, save, [&](const QStringList& c) {
        ended = true;
        chosen = c;
    });
    QFileDialog* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    // Rejecting a panel delivers an empty list, again only later.
    panel->reject();
    EXPECT_FALSE(ended);
    ASSERT_EVENTUALLY(ended);
    EXPECT_TRUE(chosen.isEmpty());
}

// Whatever the answer starts (long work, a new sheet) never runs inside the
// handler of the key that ended the panel: the panel may be gone by the time
// that handler returns.
TEST(ModalAlert, ReturnInAFolderPanelHandsTheFolderOnOnceTheKeyHasBeenHandled) {
    ModalAlert::setPanelResponder({});
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList chosen;
    ModalAlert::PanelRequest request;
    // The panel is asked for a folder rather than files.
    request.chooseDirectories = true;
    // The folder the accepted panel leaves for the next goes with the test.
    request.directory = folder.path();
    ModalAlert::beginPanelSheet(&window, request, [&](const QStringList& c) { chosen = c; });
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // This line edit, named fileNameEdit, is the one inside Qt's own file dialog.
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    field->setText(folder.path());
    QTest::keyClick(field, Qt::Key_Return);
    // The Return key's handling has finished, but the answer has not been handed on yet.
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EVENTUALLY(!chosen.isEmpty());
    // Canonical paths are compared so that a path reached through a link still matches.
    EXPECT_EQ(QFileInfo(chosen.first()).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());
}

TEST(ModalAlert, AWindowHasASheetUntilItsAnswerIsHandedOn) {
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    // Answers any dialog sheet with Accepted, after setting its title to prove it ran.
    ModalAlert::ScopedDialogResponder dialogs([](QDialog& dialog) {
        dialog.setWindowTitle(QStringLiteral("answered"));
        return int(QDialog::Accepted);
    });
    QWidget window;
    QWidget other;
    QWidget third;
    QDialog dialog;
    // Starts true, so it only turns false if the callback ran and found no sheet on the window.
    bool sawSheetInDone = true;
    int answers = 0;
    ModalAlert::beginSheet(&window, request("Cancel", ""), [&](int) {
        sawSheetInDone = ModalAlert::hasAttachedSheet(&window);
        ++answers;
    });
    ModalAlert::beginDialogSheet(&other, &dialog, [&](int code) {
        EXPECT_EQ(code, QDialog::Accepted);
        ++answers;
    });
    QList<const void*> ended;
    // Keyed by &ended; the null object means the notice is taken from any window.
    NotificationCenter::defaultCenter().addObserver(
        &ended, QString::fromLatin1(ModalAlert::kWindowDidEndSheetNotification), nullptr,
        [&](const Notification& n) { ended.append(n.object()); });
    EXPECT_TRUE(ModalAlert::hasAttachedSheet(&window));
    EXPECT_TRUE(ModalAlert::hasAttachedSheet(&other));
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(&third));
    // The dialog responder ran at once inside beginDialogSheet, while its callback still waits for
    // the event loop.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("answered"));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 2);
    // The sheet is detached before its answer is handed on.
    EXPECT_FALSE(sawSheetInDone);
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(&window));
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(&other));
    // Each window hears that its sheet has ended, after the answer was handed on.
    EXPECT_EQ(ended, (QList<const void*>{&window, &other}));
    NotificationCenter::defaultCenter().removeObserver(&ended);
}

// A window closed while its sheet was open leaves nothing behind: a window
// made later at the same address would otherwise stay held by it.
TEST(ModalAlert, AWindowThatGoesWithItsSheetOpenTakesTheSheetAlong) {
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    auto window = std::make_unique<QWidget>();
    // The address is kept so the window can still be asked about after it is destroyed.
    const QWidget* address = window.get();
    int answers = 0;
    ModalAlert::beginSheet(window.get(), request("Cancel", ""), [&](int) { ++answers; });
    ModalAlert::beginSheet(window.get(), request("Cancel", ""), [&](int) { ++answers; });
    ASSERT_TRUE(ModalAlert::hasAttachedSheet(address));
    window.reset();
    // Destroying the window releases both of its sheets at once.
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(address));
    QWidget later;
    ModalAlert::beginSheet(&later, request("Cancel", ""), [&](int) { ++answers; });
    // The gone window's answers come after it; they leave the later window's count alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(address));
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(&later));
}

TEST(ModalAlert, APanelStartsInDocumentsThenWhereTheLastOneWasAccepted) {
    ModalAlert::setPanelResponder({});
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder must lie under the home folder and exist, so a panel can open in it.
    ASSERT_TRUE(documents.startsWith(QDir::homePath()));
    ASSERT_TRUE(QDir().mkpath(documents));
    QTemporaryDir elsewhere;
    // Earlier panels may stay around as hidden children, so only a visible one counts.
    const auto shownPanel = [&window]() -> QFileDialog* {
        for (QFileDialog* panel : window.findChildren<QFileDialog*>())
            if (panel->isVisible())
                return panel;
        return nullptr;
    };
    // The folder a panel starts in; it is then answered in `folder` with OK or Cancel.
    const auto startAndAnswer = [&](const ModalAlert::PanelRequest& request, const QString& folder,
                                    bool accept) {
        ModalAlert::beginPanelSheet(&window, request, [](const QStringList&) {});
        QFileDialog* panel = shownPanel();
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return QString();
        const QString started = panel->directory().absolutePath();
        panel->setDirectory(folder);
        // Ends the panel through its done slot with the result code an OK or Cancel button would
        // give.
        QMetaObject::invokeMethod(panel, "done",
                                  Q_ARG(int, accept ? QDialog::Accepted : QDialog::Rejected));
        EXPECT_EQ(shownPanel(), nullptr);
        return started;
    };
    // Traced: the first two panels start in documents, because cancelling in elsewhere leaves the
    // start alone. Accepting in elsewhere makes the third start there, and accepting that one in
    // documents is overridden below by the folder the request names.
    const ModalAlert::PanelRequest open;
    // Never the working folder of the program.
    EXPECT_EQ(startAndAnswer(open, elsewhere.path(), false), documents);
    EXPECT_EQ(startAndAnswer(open, elsewhere.path(), true), documents);
    EXPECT_EQ(startAndAnswer(open, documents, true), elsewhere.path());
    // A folder the request names wins.
    ModalAlert::PanelRequest named;
    named.directory = elsewhere.path();
    EXPECT_EQ(startAndAnswer(named, documents, false), elsewhere.path());
}

TEST(ModalAlert, ADialogSheetIsModalToItsWindow) {
    ModalAlert::setDialogResponder({});
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    int answer = 99;
    ModalAlert::beginDialogSheet(&window, &dialog, [&](int code) { answer = code; });
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(ModalAlert::hasAttachedSheet(&window));
    dialog.done(1);
    // Waits until the dialog's result code reaches the callback.
    ASSERT_EQ_EVENTUALLY(answer, 1);
    EXPECT_FALSE(ModalAlert::hasAttachedSheet(&window));
}

// A sheet takes the keyboard as it shows, and takes it back whenever the
// window it blocks is made active (as a window manager does, handing the focus
// to the window under a sheet that closed just as the next sheet showed).
TEST(ModalAlert, ASheetTakesTheKeyboardAndTakesItBackFromItsWindow) {
    ModalAlert::setResponder({});
    ModalAlert::setPanelResponder({});
    ModalAlert::setDialogResponder({});
    // Each kind starts a sheet on the window and returns the widget expected to hold the keyboard.
    struct Kind {
        const char* name;
        std::function<QWidget*(QWidget& window)> begin;
    };
    // Declared outside the table so the lambdas can capture them and each pass can clean them up.
    QDialog dialog;
    std::unique_ptr<ProgressSheet> progress;
    const Kind kinds[] = {
        {"alert",
         [](QWidget& window) -> QWidget* {
             ModalAlert::beginSheet(&window, request("Cancel", ""), [](int) {});
             return window.findChild<QMessageBox*>();
         }},
        {"file panel",
         [](QWidget& window) -> QWidget* {
             ModalAlert::beginPanelSheet(&window, ModalAlert::PanelRequest(),
                                         [](const QStringList&) {});
             return window.findChild<QFileDialog*>();
         }},
        {"dialog",
         [&](QWidget& window) -> QWidget* {
             // Passing Qt::Dialog keeps the dialog a separate window, since setParent alone resets
             // its window flags.
             dialog.setParent(&window, Qt::Dialog);
             ModalAlert::beginDialogSheet(&window, &dialog, [](int) {});
             return &dialog;
         }},
        {"progress",
         [&](QWidget& window) -> QWidget* {
             progress = std::make_unique<ProgressSheet>(&window);
             progress->begin(3);
             return progress.get();
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        int activations = 0;
        // Made after the window is active, so only the activation below is counted.
        EventCounter counted(&window, QEvent::WindowActivate, &activations);
        QWidget* sheet = kind.begin(window);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EVENTUALLY(QApplication::activeWindow() == sheet);

        // Activating the blocked window, as a window manager might, must send the keyboard back to
        // the sheet.
        window.activateWindow();
        ASSERT_EVENTUALLY(activations == 1) << "the window was made active";
        EXPECT_EVENTUALLY(QApplication::activeWindow() == sheet);
        sheet->hide();
        // Unparented before the window goes out of scope, so the window's destruction does not
        // delete this stack dialog; progress is destroyed while its window still exists.
        dialog.setParent(nullptr);
        progress.reset();
    }
}

// A question over a progress sheet keeps the keyboard when their window is made
// active: the progress sheet, shown first, must not take it back.
TEST(ModalAlert, TheLastOfTwoSheetsOnAWindowKeepsTheKeyboard) {
    ModalAlert::setResponder({});
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ProgressSheet progress(&window);
    // Shown first, underneath the question.
    progress.begin(3);
    ASSERT_EVENTUALLY(QApplication::activeWindow() == &progress);
    ModalAlert::beginSheet(&window, request("Cancel", ""), [](int) {});
    auto* question = window.findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr);
    ASSERT_EVENTUALLY(QApplication::activeWindow() == question);

    int progressActivations = 0;
    // Lives across all three rounds, so any activation of the progress sheet is counted.
    EventCounter progressCounted(&progress, QEvent::WindowActivate, &progressActivations);
    // Three rounds show that the question keeps the keyboard on every activation, not only the
    // first.
    for (int time = 0; time < 3; ++time) {
        int activations = 0;
        EventCounter counted(&window, QEvent::WindowActivate, &activations);
        int questionActivations = 0;
        EventCounter questionCounted(question, QEvent::WindowActivate, &questionActivations);
        window.activateWindow();
        ASSERT_EVENTUALLY(activations == 1) << "the window was made active";
        // Both sheets' answers to the activation have run once a call queued
        // behind them has, and the question is made active again after them.
        bool answered = false;
        QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { answered = true; }); });
        ASSERT_EVENTUALLY(answered);
        // The question is made active exactly once in each round.
        ASSERT_EVENTUALLY(questionActivations == 1);
        EXPECT_EQ(QApplication::activeWindow(), question);
    }
    EXPECT_EQ(progressActivations, 0) << "the progress sheet took the keyboard back";
    question->hide();
}
