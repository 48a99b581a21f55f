/*
 * Tests how documents are saved, opened, closed, reverted and reviewed at quit, using a small note
 * document type. NoteDocument keeps its text after a magic line. It can be made to refuse writing,
 * and it logs each save outcome into a list that the test owns. User takes the place of the person
 * at modal alerts and file panels: it answers from queues and records every request. The fixture
 * registers the note type with a DocumentController in SetUp and closes every remaining document
 * in TearDown. Each test starts an asynchronous operation, waits for it, then checks the callback,
 * the logs, the files and the windows.
 */
#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "support/FullFileSystem.h"
#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

// The type name registered in SetUp; dataOfType and loadDataOfType accept only this type, and the
// tests expect fileType() to report it.
constexpr char kNoteType[] = "Note";
// The prefix of every written note; loadDataOfType refuses any data without it, which is how the
// tests make a damaged file.
const QByteArray kNoteMagic = "NOTE\n";

// A document whose contents are a text, stored after a magic line.
class NoteDocument : public Document {
public:
    // The whole contents of the document, written after kNoteMagic as UTF-8 and read back from the
    // bytes that follow it.
    QString text;
    // Empty lets writes go through; any other text makes dataOfType fail, and the tests expect
    // that text as the reason given to the caller and shown in the failure alert.
    QString refuseToWrite; // a reason, when the contents cannot be written
    // Not owned: a test points it at a list of its own, and null turns logging off.
    QStringList* log = nullptr;

    // The undo action calls setText(old), so undoing registers the reverse step through the same
    // path. The old value is captured before the assignment: with text "a", setText("b") registers
    // an undo back to "a".
    void setText(const QString& value) {
        const QString old = text;
        undoManager()->registerUndo(this, [this, old] { setText(old); });
        text = value;
    }

    // Returns the magic line followed by the UTF-8 text. For example, text "hi" gives "NOTE\nhi",
    // which is 7 bytes. For another type, or when refuseToWrite is set, it returns an empty array
    // and reports refuseToWrite through *error.
    QByteArray dataOfType(const QString& type, QString* error) override {
        if (type != QLatin1String(kNoteType) || !refuseToWrite.isEmpty()) {
            *error = refuseToWrite;
            return {};
        }
        return kNoteMagic + text.toUtf8();
    }

    // Both checks come before text is assigned, so a refused load leaves the current text as it
    // was. The revert test checks exactly that after the file is damaged.
    bool loadDataOfType(const QByteArray& data, const QString& type, QString* error) override {
        // A file named with the right extension but without the magic line fails here with the
        // message that the open and revert tests compare against.
        if (type != QLatin1String(kNoteType) || !data.startsWith(kNoteMagic)) {
            *error = QStringLiteral("This is not a note.");
            return false;
        }
        // Skips the 5-byte magic line, so "NOTE\nalpha" loads as "alpha".
        text = QString::fromUtf8(data.mid(kNoteMagic.size()));
        return true;
    }

    // One QMainWindow for each document. setShouldCloseDocument(true) ties the two together: the
    // close tests expect that closing this window closes the document, or first asks about unsaved
    // changes.
    void makeWindowControllers() override {
        auto* controller = new WindowController(new QMainWindow);
        controller->setShouldCloseDocument(true);
        addWindowController(controller);
    }

    // Null when the document has no window controller; otherwise the first controller's window.
    // The tests dereference it right after creation, so they rely on makeWindowControllers having
    // run by then.
    QMainWindow* window() const {
        return windowControllers().isEmpty()
                   ? nullptr
                   : qobject_cast<QMainWindow*>(windowControllers().first()->window());
    }

protected:
    // The tests compare this line's place in the log with the caller's callback and expect the
    // document's line to come first.
    void documentDidSave(bool saved, SaveOperation) override {
        if (log)
            *log << (saved ? QStringLiteral("document: saved")
                           : QStringLiteral("document: failed"));
    }
};

// Gives an empty array for a file that cannot be opened, so a missing file compares equal to "".
// The close case whose panel is cancelled relies on this.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens for writing and every byte is written; an existing file is
// replaced.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Answers alerts and panels from queues, as a user at them would, and keeps
// what they asked.
struct User {
    // One entry per alert, taken from the front. When the queue runs out, the alert gets
    // DefaultReturn, which is Save in a close question and Revert in a revert question.
    std::deque<int> answers;
    // One entry per file panel, each being the list of chosen paths. When the queue is empty the
    // panel returns an empty list, which the tests treat as a cancelled panel.
    std::deque<QStringList> files;
    // Every alert request, in the order asked, so the tests can check titles, messages and button
    // names.
    std::vector<ModalAlert::Request> alerts;
    std::vector<ModalAlert::PanelRequest> panels;
    // Declared after the queues and records it captures, so they are built before this responder
    // and destroyed after it. The test with no User gets a real QMessageBox, which shows that
    // these responders are what answer the requests here.
    ModalAlert::ScopedResponder alertResponder{[this](const ModalAlert::Request& r) {
        alerts.push_back(r);
        if (answers.empty())
            return int(ModalAlert::DefaultReturn);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }};
    // Records the panel's kind, suggested name, directory and extensions before answering.
    ModalAlert::ScopedPanelResponder panelResponder{[this](const ModalAlert::PanelRequest& r) {
        panels.push_back(r);
        if (files.empty())
            return QStringList();
        QStringList chosen = files.front();
        files.pop_front();
        return chosen;
    }};
};

// The three answers to a save question. Save is the default button, Don't Save the alternate and
// Cancel the other, matching the button names checked in the close test.
constexpr int kSave = ModalAlert::DefaultReturn;
constexpr int kDontSave = ModalAlert::AlternateReturn;
constexpr int kCancel = ModalAlert::OtherReturn;

class DocumentSavingTest : public ::testing::Test {
protected:
    // The factory always builds a NoteDocument, which is why newNote and openNote can static_cast
    // the documents the controller returns. The note type's only extension is "note".
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        controller.registerDocumentType({QString::fromLatin1(kNoteType),
                                         {QStringLiteral("note")},
                                         [] { return std::make_shared<NoteDocument>(); }});
    }

    void TearDown() override {
        // Leftover windows would take part in the next case's activation.
        for (Document* document : controller.documents())
            document->close();
        // Gives the events queued by the closes a turn before the next case starts.
        QCoreApplication::processEvents();
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    // Returns a raw pointer. The tests keep using it after the local shared_ptr is gone, relying
    // on the controller still holding the document in documents() until it is closed.
    NoteDocument* newNote() {
        auto document = controller.openUntitledDocumentOfType(QString::fromLatin1(kNoteType), true);
        return static_cast<NoteDocument*>(document.get());
    }

    // Writes the magic line and the text first, so the opened document reads them back. If opening
    // fails, the error is printed and a null pointer is returned.
    NoteDocument* openNote(const QString& name, const QString& text) {
        EXPECT_TRUE(writeFile(path(name), kNoteMagic + text.toUtf8()));
        QString error;
        auto document = controller.openDocumentWithContentsOfFile(path(name), true, &error);
        EXPECT_TRUE(document) << error.toStdString();
        return static_cast<NoteDocument*>(document.get());
    }

    // Edits the note as a user action does: one undoable change.
    static void edit(NoteDocument* note, const QString& text) {
        note->undoManager()->beginUndoGrouping();
        note->setText(text);
        note->undoManager()->endUndoGrouping();
    }

    // Closes the document's window as the user does, and waits for the
    // sheets that the close starts to end.
    static void closeWindow(NoteDocument* note) {
        // ASSERT_NE in a void helper only returns from the helper; the calling test goes on.
        QMainWindow* window = note->window();
        ASSERT_NE(window, nullptr);
        window->close();
        // Runs several turns of events, so the question, the save and the close that follow
        // window->close() get to run.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before the controller, so the controller and its documents are destroyed before the
    // folder and its files are removed.
    QTemporaryDir folder;
    DocumentController controller;
};

// Untitled documents take the lowest free number, with no number for the first. Each title carries
// Qt's "[*]" placeholder, so the window shows the modified mark once an edit makes
// isWindowModified true.
TEST_F(DocumentSavingTest, UntitledDocumentsAreNumberedAndTheWindowTitleFollows) {
    NoteDocument* first = newNote();
    NoteDocument* second = newNote();
    NoteDocument* third = newNote();
    EXPECT_EQ(first->displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(second->displayName(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(third->displayName(), QStringLiteral("Untitled 3"));
    EXPECT_EQ(second->window()->windowTitle(), QStringLiteral("Untitled 2[*]"));
    EXPECT_FALSE(second->window()->isWindowModified());

    edit(second, QStringLiteral("x"));
    EXPECT_TRUE(second->window()->isWindowModified());

    // The lowest number no open untitled document has is taken again.
    first->close();
    // With "Untitled" closed, number 1 is free again, so this document takes it even though
    // "Untitled 2" and "Untitled 3" are still open.
    NoteDocument* fourth = newNote();
    EXPECT_EQ(fourth->displayName(), QStringLiteral("Untitled"));
}

// The first save of an untitled note asks for a file; later saves write to that file. The order in
// the log shows that documentDidSave runs before the caller's step.
TEST_F(DocumentSavingTest, SavingAnUntitledDocumentAsksForAFileAndThenRunsTheCallersStep) {
    NoteDocument* note = newNote();
    QStringList log;
    note->log = &log;
    edit(note, QStringLiteral("hello"));

    User user;
    user.files.push_back({path("first")}); // the type's extension is added
    // The callback formats the bool with %1, so a success reads "caller: 1 ''".
    note->saveDocument([&](bool saved, const QString& reason) {
        log << QStringLiteral("caller: %1 '%2'").arg(saved).arg(reason);
    });
    // Waits until both the document and the caller have logged.
    ASSERT_EVENTUALLY(log.size() == 2);
    EXPECT_EQ(log, (QStringList{"document: saved", "caller: 1 ''"}));
    ASSERT_EQ(user.panels.size(), 1u);
    EXPECT_EQ(user.panels[0].kind, ModalAlert::PanelRequest::Kind::Save);
    EXPECT_EQ(user.panels[0].fileName, QStringLiteral("Untitled"));
    EXPECT_EQ(user.panels[0].extensions, QStringList{"note"});
    EXPECT_EQ(contents(path("first.note")), kNoteMagic + "hello");
    EXPECT_EQ(note->fileName(), path("first.note"));
    EXPECT_FALSE(note->isDocumentEdited());
    EXPECT_EQ(note->window()->windowTitle(), QStringLiteral("first.note[*]"));

    // Saved again, to its own file without asking.
    edit(note, QStringLiteral("again"));
    bool done = false;
    note->saveDocument([&](bool saved, const QString&) { done = saved; });
    ASSERT_EVENTUALLY(done);
    // Still one panel: the second save went to the note's own file without asking.
    EXPECT_EQ(user.panels.size(), 1u);
    EXPECT_EQ(contents(path("first.note")), kNoteMagic + "again");

    // A cancelled panel writes nothing and leaves the document as it was.
    edit(note, QStringLiteral("third"));
    // The optional tells "never called" apart from a call with (false, "").
    std::optional<std::pair<bool, QString>> result;
    // No file is queued, so the panel is cancelled. The expected result is false with an empty
    // reason, and no alert follows.
    note->saveDocumentAs([&](bool saved, const QString& reason) { result = {saved, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    EXPECT_EQ(*result, std::make_pair(false, QString()));
    EXPECT_TRUE(note->isDocumentEdited());
    EXPECT_EQ(note->fileName(), path("first.note"));
    // A cancelled save leaves only the first file in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"first.note"});
}

// The two queued files are used in order: the first by Save To, the second by Save As. Save To
// writes a copy and leaves the note edited and bound to own.note. Save As moves the note to the
// new file and clears the edited state.
TEST_F(DocumentSavingTest, SaveAsMovesTheDocumentAndSaveToWritesACopy) {
    NoteDocument* note = openNote("own.note", QStringLiteral("old"));
    edit(note, QStringLiteral("new"));
    User user;
    user.files.push_back({path("copy.note")});
    user.files.push_back({path("moved.NOTE")}); // extensions compare without case
    bool copied = false, moved = false;
    note->saveDocumentTo([&](bool saved, const QString&) { copied = saved; });
    ASSERT_EVENTUALLY(copied);
    EXPECT_EQ(contents(path("copy.note")), kNoteMagic + "new");
    EXPECT_EQ(contents(path("own.note")), kNoteMagic + "old");
    EXPECT_EQ(note->fileName(), path("own.note"));
    EXPECT_TRUE(note->isDocumentEdited());

    note->saveDocumentAs([&](bool saved, const QString&) { moved = saved; });
    ASSERT_EVENTUALLY(moved);
    EXPECT_EQ(note->fileName(), path("moved.NOTE"));
    EXPECT_EQ(contents(path("moved.NOTE")), kNoteMagic + "new");
    EXPECT_FALSE(note->isDocumentEdited());
    // panels[0] is the Save To panel. It is suggested in the note's folder, under the note's name
    // without its extension.
    EXPECT_EQ(user.panels[0].directory, folder.path());
    EXPECT_EQ(user.panels[0].fileName, QStringLiteral("own"));
}

// Each case makes the write fail in a different way: a full tmpfs, a file size limit, or contents
// that NoteDocument refuses. Every case expects a failed result with the right reason, exactly one
// alert, the old file unchanged and no file left over.
TEST_F(DocumentSavingTest, AFailedWriteIsAFailedSaveWithItsReasonAndChangesNothing) {
    const struct {
        const char* name;
        std::optional<FullFileSystem::Kind> full;
        const char* refusal;
    } cases[] = {
        {"disk full (tmpfs)", FullFileSystem::Kind::Tmpfs, ""},
        {"file size limit", FullFileSystem::Kind::SizeLimit, ""},
        {"contents refused", std::nullopt, "The photos are still loading."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file fits; the new contents do not.
        std::optional<FullFileSystem> full;
        QString file = path(QStringLiteral("saved.note"));
        if (c.full) {
            full.emplace(*c.full, 8192);
            // If the limited file system cannot be set up on this machine, the case is skipped
            // with a message and the loop goes on to the next case.
            if (!full->ready()) {
                std::cout << "skipped: " << c.name << " cannot be set up here\n";
                continue;
            }
            // Places the note inside the limited file system, so that the write fails there.
            file = full->filePath(QStringLiteral("saved.note"));
        }
        ASSERT_TRUE(writeFile(file, kNoteMagic + "the saved text"));
        const QByteArray before = contents(file);
        std::shared_ptr<Document> opened = controller.openDocumentWithContentsOfFile(file, true);
        auto* note = static_cast<NoteDocument*>(opened.get());
        ASSERT_NE(note, nullptr);
        // The new contents are 5 + 65536 = 65541 bytes, against 19 bytes for the old "NOTE\nthe
        // saved text".
        edit(note, QString(64 * 1024, QLatin1Char('z')));
        note->refuseToWrite = QString::fromLatin1(c.refusal);
        QStringList log;
        note->log = &log;
        // For a full disk, the reason expected is the system's own text, as FullFileSystem reports
        // it. For a refusal, it is the refusal text.
        const QString expectedReason =
            c.full ? full->systemReason() : QString::fromLatin1(c.refusal);

        User user;
        std::optional<std::pair<bool, QString>> result;
        note->saveDocument([&](bool saved, const QString& reason) {
            log << QStringLiteral("caller");
            result = {saved, reason};
        });
        ASSERT_EVENTUALLY(result.has_value());
        // The listing and the contents are read before full.reset(), since the file lives inside
        // the limited file system.
        const QStringList left = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files);
        const QByteArray after = contents(file);
        full.reset();

        EXPECT_FALSE(result->first);
        EXPECT_EQ(result->second, expectedReason);
        EXPECT_EQ(log, (QStringList{"document: failed", "caller"}));
        ASSERT_EQ(user.alerts.size(), 1u);
        EXPECT_EQ(user.alerts[0].title,
                  QStringLiteral("The document \"saved.note\" could not be saved."));
        EXPECT_EQ(user.alerts[0].message, expectedReason);
        EXPECT_EQ(after, before);
        EXPECT_EQ(left, QStringList{"saved.note"}); // no temporary file stays
        EXPECT_TRUE(note->isDocumentEdited());
        EXPECT_EQ(note->fileName(), file);
        note->close();
        QCoreApplication::processEvents();
    }
}

// Files open by their extension. The same file reached by another path gives back the document
// that is already open. Damaged files, files of an unregistered kind and missing files are refused
// with a reason.
TEST_F(DocumentSavingTest, FilesOpenByTheirExtensionOnceAndDamagedOnesAreRefused) {
    NoteDocument* note = openNote("a.note", QStringLiteral("alpha"));
    EXPECT_EQ(note->text, QStringLiteral("alpha"));
    EXPECT_EQ(note->fileType(), QStringLiteral("Note"));
    EXPECT_EQ(note->displayName(), QStringLiteral("a.note"));
    EXPECT_FALSE(note->isDocumentEdited());
    ASSERT_NE(note->window(), nullptr);
    EXPECT_TRUE(note->window()->isVisible());

    // The same file, by another path, is the open document.
    QString error;
    // The "/./" path names the same file, so the controller returns the open document and still
    // holds exactly one.
    EXPECT_EQ(
        controller.openDocumentWithContentsOfFile(folder.path() + "/./a.note", true, &error).get(),
        note);
    EXPECT_EQ(controller.documents().size(), 1);

    const struct {
        const char* name;
        const char* bytes;
        const char* reason;
    } refused[] = {
        {"b.note", "not a note", "This is not a note."},
        {"c.txt", "NOTE\nwrong kind", "Files of this kind cannot be opened."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(writeFile(path(r.name), r.bytes));
        error.clear();
        EXPECT_FALSE(controller.openDocumentWithContentsOfFile(path(r.name), true, &error));
        EXPECT_EQ(error, QString::fromLatin1(r.reason));
    }
    EXPECT_FALSE(controller.openDocumentWithContentsOfFile(path("missing.note"), true, &error));
    EXPECT_FALSE(error.isEmpty());
    // No refused open has added a document.
    EXPECT_EQ(controller.documents(), QList<Document*>{note});

    // The Open command: chosen in the panel, a refused one shown in an alert.
    User user;
    ASSERT_TRUE(writeFile(path("d.note"), "NOTE\ndelta"));
    // A single panel answer holding two files: d.note opens and b.note is refused. The Open
    // command reports the refusal in an alert instead of returning it.
    user.files.push_back({path("d.note"), path("b.note")});
    controller.openDocument();
    ASSERT_EQ(user.panels.size(), 1u);
    EXPECT_EQ(user.panels[0].kind, ModalAlert::PanelRequest::Kind::Open);
    EXPECT_EQ(user.panels[0].extensions, QStringList{"note"});
    ASSERT_EQ(controller.documents().size(), 2);
    // The newest document stands at the front of documents().
    EXPECT_EQ(controller.documents().first()->fileName(), path("d.note"));
    ASSERT_EQ(user.alerts.size(), 1u);
    EXPECT_EQ(user.alerts[0].title, QStringLiteral("The document \"b.note\" could not be opened."));
    EXPECT_EQ(user.alerts[0].message, QStringLiteral("This is not a note."));
}

// documents() runs from front to back. Activating a window makes its document current and moves it
// to the front, so after first and then second are activated the order is second, first, third.
TEST_F(DocumentSavingTest, TheDocumentsRunFrontToBackAndTheActiveWindowsIsCurrent) {
    NoteDocument* first = openNote("1.note", "one");
    NoteDocument* second = openNote("2.note", "two");
    NoteDocument* third = newNote();
    EXPECT_EQ(controller.documents(), (QList<Document*>{third, second, first}));

    for (NoteDocument* note : {first, second}) {
        note->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(note->window()));
        EXPECT_EQ(controller.currentDocument(), note);
        EXPECT_EQ(controller.documents().first(), note);
    }
    EXPECT_EQ(controller.documents(), (QList<Document*>{second, first, third}));

    // A window that is no document's is no current document.
    QMainWindow other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(controller.currentDocument(), nullptr);
}

// Each case gives the answers to the alerts, whether the note is untitled, the file picked in the
// save panel, whether the write fails, whether the document closes, and the bytes expected on
// disk.
TEST_F(DocumentSavingTest, ClosingAnEditedWindowAsksWhetherToSave) {
    const struct {
        const char* name;
        std::vector<int> answers;
        bool untitled;
        const char* chosen; // the save panel's answer: a name in the folder, or cancelled
        bool failWrite;
        bool closes;
        QByteArray onDisk;
    } cases[] = {
        {"cancel", {kCancel}, false, nullptr, false, false, "NOTE\nold"},
        {"don't save", {kDontSave}, false, nullptr, false, true, "NOTE\nold"},
        {"save", {kSave}, false, nullptr, false, true, "NOTE\nnew"},
        {"save fails",
         {kSave, ModalAlert::DefaultReturn},
         false,
         nullptr,
         true,
         false,
         "NOTE\nold"},
        {"save untitled", {kSave}, true, "named", false, true, "NOTE\nnew"},
        {"save untitled, panel cancelled", {kSave}, true, nullptr, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteDocument* note = c.untitled ? newNote() : openNote("close.note", "old");
        edit(note, QStringLiteral("new"));
        if (c.failWrite)
            note->refuseToWrite = QStringLiteral("No room.");
        User user;
        user.answers.assign(c.answers.begin(), c.answers.end());
        if (c.chosen)
            user.files.push_back({path(QString::fromLatin1(c.chosen))});
        QStringList log;
        note->log = &log;
        // The QPointer turns null when the window is deleted, which is how the closing cases see
        // the window go.
        QPointer<QMainWindow> window = note->window();

        closeWindow(note);

        // Only the first alert, the save question, is checked. The failure case's second alert is
        // not checked.
        ASSERT_GE(user.alerts.size(), 1u);
        EXPECT_EQ(user.alerts[0].title,
                  QStringLiteral("Do you want to save the changes you made in the document "
                                 "\"%1\"?")
                      .arg(c.untitled ? QStringLiteral("Untitled") : QStringLiteral("close.note")));
        EXPECT_EQ(user.alerts[0].defaultButton, QStringLiteral("Save"));
        EXPECT_EQ(user.alerts[0].alternateButton, QStringLiteral("Don't Save"));
        EXPECT_EQ(user.alerts[0].otherButton, QStringLiteral("Cancel"));
        EXPECT_EQ(controller.documents().contains(note), !c.closes);
        const QString file = c.untitled ? path("named.note") : path("close.note");
        EXPECT_EQ(contents(file), c.onDisk);
        if (c.closes) {
            EXPECT_TRUE(window.isNull() || !window->isVisible());
            ASSERT_EVENTUALLY(window.isNull()); // the document goes, and its window with it
        } else {
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(note->isDocumentEdited());
            // Closes the document that stayed open, so the next case starts with no documents.
            note->close();
        }
        QCoreApplication::processEvents();
        // Removes the file, so that each case's expected bytes depend on that case alone.
        QFile::remove(file);
    }
}

// The alert panel the user sees, not a responder: a window manager cuts a long
// title, so the question stands in the panel's text as well.
TEST_F(DocumentSavingTest, TheSaveQuestionStandsInTheAlertsTextAsWellAsItsTitle) {
    // No User here, so the real QMessageBox appears as a child of the window.
    NoteDocument* note = openNote("a rather long name of a note to close.note", "old");
    edit(note, QStringLiteral("new"));
    QPointer<QMainWindow> window = note->window();
    ASSERT_TRUE(window);
    window->close();
    QMessageBox* panel = nullptr;
    // The assignment sits inside the condition, so panel holds the box once it is found and
    // visible.
    ASSERT_EVENTUALLY((panel = window->findChild<QMessageBox*>()) && panel->isVisible());
    const QString question =
        QStringLiteral("Do you want to save the changes you made in the document "
                       "\"a rather long name of a note to close.note\"?");
    EXPECT_EQ(panel->windowTitle(), question);
    EXPECT_TRUE(panel->text().startsWith(question)) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().contains(QStringLiteral("Your changes will be lost")));
    QAbstractButton* dontSave = nullptr;
    // Button texts carry letter markers, so they are compared after Mnemonics::plainText.
    for (QAbstractButton* button : panel->buttons())
        if (Mnemonics::plainText(button->text()) == QStringLiteral("Don't Save"))
            dontSave = button;
    ASSERT_NE(dontSave, nullptr);
    dontSave->click();
    EXPECT_EVENTUALLY(window.isNull() || !window->isVisible());
    EXPECT_EQ(contents(path(QStringLiteral("a rather long name of a note to close.note"))),
              kNoteMagic + "old");
}

// The question answered from the keyboard alone: each button by its letter.
TEST_F(DocumentSavingTest, TheSaveQuestionIsAnsweredByTheButtonsLetters) {
    // Alt with a button's letter chooses that button, and so does the letter alone. Escape
    // cancels, like Cancel. onDisk is what follows the magic line after the question is answered.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
        QByteArray onDisk;
    } cases[] = {
        {Qt::Key_D, Qt::AltModifier, true, "old"},  // Don't Save
        {Qt::Key_S, Qt::AltModifier, true, "new"},  // Save
        {Qt::Key_C, Qt::AltModifier, false, "old"}, // Cancel
        {Qt::Key_D, Qt::NoModifier, true, "old"},   // the letter alone
        {Qt::Key_Escape, Qt::NoModifier, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        NoteDocument* note = openNote(QStringLiteral("keys.note"), QStringLiteral("old"));
        edit(note, QStringLiteral("new"));
        QPointer<QMainWindow> window = note->window();
        ASSERT_TRUE(window);
        window->close();
        QPointer<QMessageBox> panel;
        ASSERT_EVENTUALLY((panel = window->findChild<QMessageBox*>()) && panel->isVisible());
        // Activates the box so that the key press reaches it.
        QApplication::setActiveWindow(panel);
        QTest::keyClick(panel, c.key, c.modifiers);
        ASSERT_EVENTUALLY(panel.isNull() || !panel->isVisible());
        if (c.closes) {
            EXPECT_EVENTUALLY(window.isNull() || !window->isVisible());
        } else {
            // A cancelled close takes a turn of events before the window and the edited state are
            // checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window && window->isVisible());
            EXPECT_TRUE(note->isDocumentEdited());
            note->close();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(path(QStringLiteral("keys.note"))), kNoteMagic + c.onDisk);
        QFile::remove(path(QStringLiteral("keys.note")));
    }
}

// With no edits, no alert is raised, the controller lets the document go, and the window is
// deleted.
TEST_F(DocumentSavingTest, AnUneditedWindowClosesWithoutAsking) {
    NoteDocument* note = openNote("plain.note", "text");
    User user;
    QPointer<QMainWindow> window = note->window();
    closeWindow(note);
    EXPECT_TRUE(user.alerts.empty());
    EXPECT_TRUE(controller.documents().isEmpty());
    ASSERT_EVENTUALLY(window.isNull());
}

// Three notes, of which back and front are edited. front is opened last, so it stands first and is
// asked about first. The unedited note is never asked about. In "save, then cancel", front is
// saved and closed, unedited closes without a question, and back's question is cancelled, so 1
// document stays open.
TEST_F(DocumentSavingTest, TheQuitReviewGoesThroughEveryEditedDocument) {
    const struct {
        const char* name;
        std::vector<int> answers;
        bool allClosed;
        int stillOpen;
    } cases[] = {
        {"save, don't save", {kSave, kDontSave}, true, 0},
        {"cancel at the first", {kCancel}, false, 3},
        {"save, then cancel", {kSave, kCancel}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteDocument* back = openNote("back.note", "b");
        NoteDocument* unedited = openNote("unedited.note", "u");
        NoteDocument* front = openNote("front.note", "f");
        edit(back, QStringLiteral("back edited"));
        edit(front, QStringLiteral("front edited"));
        User user;
        user.answers.assign(c.answers.begin(), c.answers.end());

        std::optional<bool> result;
        controller.closeAllDocuments([&](bool allClosed) { result = allClosed; });
        ASSERT_EVENTUALLY(result.has_value());
        EXPECT_EQ(*result, c.allClosed);
        EXPECT_EQ(controller.documents().size(), c.stillOpen);
        // Asked front to back, only about the edited ones.
        ASSERT_EQ(user.alerts.size(), c.answers.size());
        EXPECT_TRUE(user.alerts[0].title.contains(QStringLiteral("front.note")));
        if (c.answers.size() > 1) {
            EXPECT_TRUE(user.alerts[1].title.contains(QStringLiteral("back.note")));
        }
        EXPECT_EQ(contents(path("front.note")),
                  c.answers[0] == kSave ? QByteArray("NOTE\nfront edited") : QByteArray("NOTE\nf"));
        // back.note is never written in any case: it is not saved, or its question is cancelled,
        // or it is never reached.
        EXPECT_EQ(contents(path("back.note")), "NOTE\nb");
        for (Document* document : controller.documents())
            document->close();
        QCoreApplication::processEvents();
        (void)unedited;
    }
}

// Reverting asks first, fails with a reason when the file can no longer be loaded, and on success
// reloads the text and clears the edited state and the undo steps.
TEST_F(DocumentSavingTest, RevertReadsTheFileAgainAndARefusedFileChangesNothing) {
    NoteDocument* note = openNote("revert.note", "saved");
    edit(note, QStringLiteral("changed"));
    User user;

    // Cancelled: nothing changes.
    user.answers = {ModalAlert::AlternateReturn};
    // The first answer is AlternateReturn, which turns down the question whose default button is
    // Revert (checked at the end). The result is false and the text is kept.
    std::optional<std::pair<bool, QString>> result;
    note->revertDocumentToSaved([&](bool ok, const QString& reason) { result = {ok, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    EXPECT_FALSE(result->first);
    EXPECT_EQ(note->text, QStringLiteral("changed"));

    // The file damaged meanwhile: refused with its reason, the document as it was.
    ASSERT_TRUE(writeFile(path("revert.note"), "damaged"));
    result.reset();
    // The answer queue is now empty, so the question gets DefaultReturn (Revert). The load is then
    // refused, and a failure alert follows.
    note->revertDocumentToSaved([&](bool ok, const QString& reason) { result = {ok, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    EXPECT_EQ(*result, std::make_pair(false, QStringLiteral("This is not a note.")));
    EXPECT_EQ(user.alerts.back().title,
              QStringLiteral("The document \"revert.note\" could not be reverted."));
    EXPECT_EQ(note->text, QStringLiteral("changed"));
    EXPECT_TRUE(note->isDocumentEdited());
    // A refused revert keeps the undo step from the earlier edit.
    EXPECT_TRUE(note->undoManager()->canUndo());

    ASSERT_TRUE(writeFile(path("revert.note"), "NOTE\nsaved"));
    result.reset();
    note->revertDocumentToSaved([&](bool ok, const QString& reason) { result = {ok, reason}; });
    ASSERT_EVENTUALLY(result.has_value());
    EXPECT_TRUE(result->first);
    EXPECT_EQ(note->text, QStringLiteral("saved"));
    EXPECT_FALSE(note->isDocumentEdited());
    EXPECT_FALSE(note->window()->isWindowModified());
    // A successful revert leaves nothing to undo.
    EXPECT_FALSE(note->undoManager()->canUndo());
    EXPECT_EQ(user.alerts[0].defaultButton, QStringLiteral("Revert"));
}

} // namespace

namespace {

// Quitting starts the review of unsaved documents. Cancel at the first question keeps the loop
// running with both notes open. 100 ms later a second quit is answered Save, then Don't Save, and
// the loop ends with exit code 0. That gives three alerts in all.
TEST_F(DocumentSavingTest, AQuitRequestWaitsForTheReviewAndACancelledOneKeepsRunning) {
    controller.setReviewsUnsavedDocumentsAtQuit(true);
    NoteDocument* back = openNote("back.note", "b");
    NoteDocument* front = openNote("front.note", "f");
    edit(back, QStringLiteral("back edited"));
    edit(front, QStringLiteral("front edited"));
    User user;
    user.answers = {kCancel};
    int openAfterCancel = -1;
    // Runs after exec() starts the loop, since the quit requests act on a running loop.
    QTimer::singleShot(0, qApp, [&] {
        QCoreApplication::quit();
        QTimer::singleShot(100, qApp, [&] {
            openAfterCancel = int(controller.documents().size());
            user.answers = {kSave, kDontSave};
            QCoreApplication::quit();
        });
    });
    // Ends the loop should the quit never come.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });

    EXPECT_EQ(QApplication::exec(), 0);
    controller.setReviewsUnsavedDocumentsAtQuit(false);
    EXPECT_EQ(openAfterCancel, 2);
    EXPECT_EQ(user.alerts.size(), 3u);
    EXPECT_TRUE(controller.documents().isEmpty());
    // Only front's changes are saved; back is closed without saving.
    EXPECT_EQ(contents(path("front.note")), "NOTE\nfront edited");
    EXPECT_EQ(contents(path("back.note")), "NOTE\nb");
}

} // namespace
