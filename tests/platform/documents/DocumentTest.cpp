/*
 * Checks that Document turns undo registrations on its undo manager into change counts: one per
 * pass of the event loop, or one per group closed by hand. It also checks that page setup keeps
 * only what an accepted panel chose, and that a document runs one job at a time, owns it, and
 * stops and waits for it when closing or being destroyed. ModalAlert responders answer the dialogs
 * and alerts in place of the user. The last test covers document types that a DocumentController
 * works out only when first needed.
 */
#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ModalAlert.h"
#include "support/WaitFor.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A value of the document whose setter registers its inverse, as model setters do.
struct Setting {
    Document& document;
    int value = 0;
    void set(int v) {
        const int old = value;
        // Undoing calls set(old), which registers again while the undo manager is undoing; the
        // redo checks below depend on that registration becoming the redo.
        document.undoManager()->registerUndo(this, [this, old] { set(old); });
        value = v;
    }
};

} // namespace

TEST(Document, UndoableChangesEditItAndUndoingBackLeavesItUnedited) {
    Document document;
    Setting setting{document};
    setting.set(1);
    setting.set(2);
    // One pass of the event loop is one change.
    QCoreApplication::processEvents();
    // The two sets in the pass before this count as one change, so one undo later reverses both of
    // them.
    EXPECT_EQ(document.changeCount(), 1);
    EXPECT_TRUE(document.isDocumentEdited());

    setting.set(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(document.changeCount(), 2);

    // The first undo reverses set(3) and the second reverses the group holding set(1) and set(2),
    // so the value returns to 0 and the count to 0.
    ASSERT_TRUE(document.undoManager()->undo());
    ASSERT_TRUE(document.undoManager()->undo());
    EXPECT_EQ(setting.value, 0);
    EXPECT_FALSE(document.isDocumentEdited());

    ASSERT_TRUE(document.undoManager()->redo());
    EXPECT_EQ(setting.value, 2);
    // Redo replays the first group only, giving value 2 and count 1.
    EXPECT_EQ(document.changeCount(), 1);

    // Saving clears the count; undoing past the save edits the document again.
    document.updateChangeCount(Document::ChangeCleared);
    // The count was cleared at 1, so this undo moves the document away from the saved state.
    ASSERT_TRUE(document.undoManager()->undo());
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(Document, AGroupClosedByHandCountsOnceAndNothingRegisteredCountsNothing) {
    Document document;
    Setting setting{document};
    UndoManager* undo = document.undoManager();
    undo->beginUndoGrouping();
    setting.set(1);
    setting.set(2);
    undo->endUndoGrouping();
    // No processEvents is needed here: closing the group by hand counts the change at once.
    EXPECT_EQ(document.changeCount(), 1);

    undo->beginUndoGrouping();
    undo->endUndoGrouping();
    QCoreApplication::processEvents();
    // An empty group registers nothing, so the count stays at 1.
    EXPECT_EQ(document.changeCount(), 1);

    // Registration switched off changes nothing.
    undo->disableUndoRegistration();
    setting.set(5);
    undo->enableUndoRegistration();
    QCoreApplication::processEvents();
    EXPECT_EQ(document.changeCount(), 1);
}

TEST(Document, PageSetupTakesWhatThePanelChose) {
    Document document;
    PrintInfo info = document.printInfo();
    info.setOrientation(PrintInfo::Orientation::Portrait);
    document.setPrintInfo(info);
    int shown = 0;
    {
        // The user turns the paper and cancels: nothing changes.
        ModalAlert::ScopedDialogResponder user([&](QDialog& dialog) {
            ++shown;
            auto* panel = dynamic_cast<QPageSetupDialog*>(&dialog);
            EXPECT_NE(panel, nullptr);
            // The if keeps a failed cast from crashing; EXPECT_NE has already reported it.
            if (panel)
                panel->printer()->setPageOrientation(QPageLayout::Landscape);
            return int(QDialog::Rejected);
        });
        document.runPageLayout();
    }
    EXPECT_EQ(document.printInfo().orientation(), PrintInfo::Orientation::Portrait);
    {
        ModalAlert::ScopedDialogResponder user([&](QDialog& dialog) {
            ++shown;
            auto* panel = dynamic_cast<QPageSetupDialog*>(&dialog);
            if (panel)
                panel->printer()->setPageOrientation(QPageLayout::Landscape);
            return int(QDialog::Accepted);
        });
        document.runPageLayout();
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(document.printInfo().orientation(), PrintInfo::Orientation::Landscape);
    // Width above height shows that the paper size follows the chosen orientation as well as the
    // orientation field.
    EXPECT_GT(document.printInfo().paperSize().width, document.printInfo().paperSize().height);
}

// Types worked out when first needed keep their place among the others, and a
// new document of a type registered before them does not work them out.
namespace {

// Work that goes on until it is cancelled, telling when it has begun and ended.
class EndlessJob : public Job {
public:
    EndlessJob() : Job(QStringLiteral("Endless")) {}
    // Cancelling and then waiting keeps the object from being destroyed while run() is still
    // looping on another thread.
    ~EndlessJob() override {
        cancel();
        wait();
    }
    std::atomic<bool> begun = false;
    // Outlives the job, to be read once it has gone.
    std::shared_ptr<std::atomic<bool>> returned = std::make_shared<std::atomic<bool>>(false);

protected:
    void run() override {
        begun = true;
        while (!isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *returned = true;
    }
};

} // namespace

TEST(Document, OneJobAtATimeAndItsEndLetsItGo) {
    Document document;
    auto* first = new EndlessJob;
    bool firstEnded = false;
    QObject::connect(first, &Job::finished, [&] { firstEnded = true; });
    ASSERT_TRUE(document.startJob(first));
    EXPECT_EQ(document.runningJob(), first);
    // Starting the job hands its ownership to the document by parenting it there.
    EXPECT_EQ(first->parent(), &document);
    ASSERT_EVENTUALLY(first->begun.load());

    EndlessJob second;
    // A second job is refused while one runs: it is neither started nor reparented.
    EXPECT_FALSE(document.startJob(&second));
    EXPECT_FALSE(second.begun);
    EXPECT_EQ(second.parent(), nullptr);

    QPointer<Job> gone(first);
    first->cancel();
    ASSERT_EVENTUALLY(firstEnded);
    EXPECT_FALSE(document.runningJob());
    // After it ends, the job is released and destroyed later, so the QPointer only eventually
    // becomes null.
    EXPECT_EVENTUALLY(!gone);
}

TEST(Document, ClosingStopsTheJobAndWaitsForItBeforeAskingAboutChanges) {
    // Run once unedited, where no question is asked, and once edited, where the Don't Save alert
    // is asked.
    for (const bool edited : {false, true}) {
        Document document;
        if (edited)
            document.updateChangeCount(Document::ChangeDone);
        auto* job = new EndlessJob;
        int told = 0;
        bool goneTold = false;
        QObject::connect(job, &Job::finished, [&] { ++told; });
        QObject::connect(job, &QObject::destroyed, [&] { goneTold = true; });
        ASSERT_TRUE(document.startJob(job));
        ASSERT_EVENTUALLY(job->begun.load());
        bool stoppedWhenAsked = false;
        ModalAlert::ScopedResponder answer([&](const ModalAlert::Request&) {
            // True only if, by the time the alert comes, the job is gone from the document and
            // finished has been emitted exactly once.
            stoppedWhenAsked = !document.runningJob() && told == 1;
            return int(ModalAlert::AlternateReturn); // Don't Save
        });
        std::optional<bool> mayClose;
        // canCloseDocument stops the job and waits for it before it returns, so the checks right
        // after it need no event processing.
        document.canCloseDocument([&](bool shouldClose) { mayClose = shouldClose; });
        // The work has returned by now, and the job has told its end, so that
        // whoever waited for it is ready for more should the closing be cancelled.
        EXPECT_FALSE(document.runningJob()) << edited;
        EXPECT_TRUE(goneTold) << edited;
        EXPECT_EQ(told, 1) << edited;
        ASSERT_EVENTUALLY(mayClose.has_value());
        EXPECT_TRUE(*mayClose) << edited;
        // Only the edited document asks, so the responder runs, and sets this flag, only in that
        // case.
        EXPECT_EQ(stoppedWhenAsked, edited) << edited;
        drainEvents();
        // Draining events shows that the stop does not emit finished a second time later.
        EXPECT_EQ(told, 1) << "told once only; " << edited;
    }
}

TEST(Document, ADocumentThatGoesWhileItsJobRunsStopsItFirst) {
    auto document = std::make_unique<Document>();
    auto* job = new EndlessJob;
    ASSERT_TRUE(document->startJob(job));
    ASSERT_EVENTUALLY(job->begun.load());
    bool returnedBeforeGone = false;
    QObject::connect(job, &QObject::destroyed,
                     [&, returned = job->returned] { returnedBeforeGone = returned->load(); });
    // The job is destroyed only after run() has set returned, so destruction never cuts the work
    // short.
    document->close();
    EXPECT_TRUE(returnedBeforeGone);

    auto other = std::make_unique<Document>();
    auto* running = new EndlessJob;
    ASSERT_TRUE(other->startJob(running));
    ASSERT_EVENTUALLY(running->begun.load());
    QPointer<Job> kept(running);
    other.reset();
    // Destroying the document deletes its running job at once, without any further event
    // processing.
    EXPECT_FALSE(kept);
}

TEST(DocumentController, TypesWorkedOutWhenNeededKeepTheirPlace) {
    DocumentController controller;
    // Builds a type with one name, one extension and a factory that makes plain documents.
    const auto type = [](const char* name, const char* extension) {
        return DocumentController::DocumentType{QString::fromLatin1(name),
                                                {QString::fromLatin1(extension)},
                                                [] { return std::make_shared<Document>(); }};
    };
    int workedOut = 0;
    controller.registerDocumentType(type("Catalog", "cat"));
    controller.registerDocumentTypesWhenNeeded([&] {
        ++workedOut;
        return QList<DocumentController::DocumentType>{type("JPEG", "jpg"), type("PNG", "png")};
    });
    ASSERT_NE(controller.makeUntitledDocumentOfType(QStringLiteral("Catalog")), nullptr);
    // Making a document of a type registered directly does not call the provider.
    EXPECT_EQ(workedOut, 0);

    // The lookup finds the lowercase "png" from "PNG" and only then calls the provider, once.
    EXPECT_EQ(controller.typeFromFileExtension(QStringLiteral("PNG")), QStringLiteral("PNG"));
    EXPECT_EQ(workedOut, 1);
    controller.registerDocumentType(type("Template", "tpl"));
    // Worked-out types sit where the provider was registered, between Catalog and the later
    // Template, and listing them does not call the provider again.
    EXPECT_EQ(controller.documentTypes(), QStringList({"Catalog", "JPEG", "PNG", "Template"}));
    EXPECT_EQ(workedOut, 1);
}
