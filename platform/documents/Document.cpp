/*
 * Implements the base document's bookkeeping and its user-facing flows: file and display name, a
 * change count that signals when the edited state flips, and an undo manager and print info made
 * on first use. Saving goes from the Save commands through an optional save panel to
 * saveWithAlert, then saveToFile, then writeToFileOfType and dataOfType, and results come back
 * through completion callbacks after any alert sheet. Sheets and panels capture the document
 * through a QPointer, so a document deleted while one is open still answers its callback, with a
 * failure. At most one Job runs, held in _job; endJob and the job's finished handler both clear
 * it, and whichever runs second sees a different or null _job.
 */
#include "platform/documents/Document.h"

#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ModalAlert.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QWidget>

namespace {

// Document files are read whole; larger ones are not documents of ours.
constexpr qint64 kMaxDocumentFileSize = qint64(1) << 31;

// Looks the text up under Qt's own QPlatformTheme translation context, so standard button titles
// such as "Cancel" and "Save" take Qt's translations.
QString platformText(const char* text) {
    return QCoreApplication::translate("QPlatformTheme", text);
}

// Every reason goes through here because callers may pass a null error pointer.
void setError(QString* error, const QString& reason) {
    if (error)
        *error = reason;
}

} // namespace

Document::Document() = default;

// Ending the job first waits for it and cuts off its finished listeners. The list is cleared
// before the deletes, so a removeWindowController reached during a deletion finds nothing to
// remove.
Document::~Document() {
    endJob(false);
    // Controllers go first: their windows may still look at the document.
    const QList<WindowController*> controllers = _windowControllers;
    _windowControllers.clear();
    qDeleteAll(controllers);
}

void Document::setFileName(const QString& fileName) {
    // Emits only on a real change; setting the same path again is silent.
    if (fileName == _fileName)
        return;
    _fileName = fileName;
    Q_EMIT displayNameChanged();
}

// For example "docs/Plan.txt" gives "Plan.txt"; without a file, numbers 0 and 1 both give
// "Untitled" and 3 gives "Untitled 3".
QString Document::displayName() const {
    if (!_fileName.isEmpty())
        return QFileInfo(_fileName).fileName();
    if (_untitledNumber > 1)
        return tr("Untitled %1").arg(_untitledNumber);
    return tr("Untitled");
}

void Document::setUntitledNumber(int number) {
    if (number == _untitledNumber)
        return;
    _untitledNumber = number;
    // With a file name the display name ignores the number, so only a document without one
    // signals.
    if (_fileName.isEmpty())
        Q_EMIT displayNameChanged();
}

// The count may go negative: undoing past the saved state (0 to -1) makes the document edited
// again. The signal fires only when the count crosses zero: 0 to 1 emits true, 1 to 2 emits
// nothing, 1 to 0 emits false.
void Document::updateChangeCount(ChangeType change) {
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeDone:
        ++_changeCount;
        break;
    case ChangeUndone:
        --_changeCount;
        break;
    case ChangeCleared:
        _changeCount = 0;
        break;
    }
    if (isDocumentEdited() != wasEdited)
        Q_EMIT documentEditedChanged(isDocumentEdited());
}

UndoManager* Document::undoManager() {
    if (!_undoManager) {
        _undoManager = std::make_unique<UndoManager>();
        // Every undoable change edits the document; undoing back to the saved
        // state leaves it unedited again.
        _undoManager->setChangeObserver([this](UndoManager::Change change) {
            // Anything that is not an undo, redo included, counts as a new change. The manager is
            // owned by the document, so capturing this cannot outlive it.
            updateChangeCount(change == UndoManager::Change::Undone ? ChangeUndone : ChangeDone);
        });
    }
    return _undoManager.get();
}

const PrintInfo& Document::printInfo() const {
    // _printInfo is mutable so this const getter can fill it on its first call.
    if (!_printInfo)
        _printInfo = PrintInfo::sharedPrintInfo();
    return *_printInfo;
}

void Document::runPageLayout() {
    // Without a QApplication (a core-only run) no dialog can be shown, so the command does
    // nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(printInfo().toPageLayout());
    QPageSetupDialog panel(&printer, windowForSheet());
    if (ModalAlert::runDialog(panel) != QDialog::Accepted)
        return;
    // The accepted layout is applied to a copy and passed through the virtual setPrintInfo, so a
    // subclass override sees the change.
    PrintInfo info = printInfo();
    info.setFromPageLayout(printer.pageLayout());
    setPrintInfo(info);
}

namespace {
constexpr char kUndoAction[] = "undo:";
constexpr char kRedoAction[] = "redo:";
} // namespace

bool Document::respondsToAction(const QString& action) const {
    return action == QLatin1String(kUndoAction) || action == QLatin1String(kRedoAction);
}

bool Document::validateMenuItem(QAction& item) {
    const QString action = Commands::itemAction(&item);
    if (action == QLatin1String(kUndoAction)) {
        QString title = undoManager()->undoMenuItemTitle();
        // Only the first "&" is removed: "Undo &Typing" shows as "Undo Typing".
        if (const qsizetype amp = title.indexOf(QLatin1Char('&')); amp >= 0)
            title.remove(amp, 1);
        item.setText(title);
        return undoManager()->canUndo();
    }
    if (action == QLatin1String(kRedoAction))
        return undoManager()->canRedo();
    // Other actions are validated by CommandResponder.
    return CommandResponder::validateMenuItem(item);
}

void Document::performAction(const QString& action, QAction*) {
    if (action == QLatin1String(kUndoAction))
        undoManager()->undo();
    else if (action == QLatin1String(kRedoAction))
        undoManager()->redo();
}

void Document::addWindowController(WindowController* controller) {
    // Null and already-listed controllers are ignored. A controller taken from another document is
    // first removed from that one's list.
    if (!controller || _windowControllers.contains(controller))
        return;
    if (Document* previous = controller->document(); previous && previous != this)
        previous->removeWindowController(controller);
    _windowControllers.append(controller);
    // Parenting to the document makes Qt delete the controller with it unless it is removed first.
    controller->setParent(this);
    controller->setDocument(this);
}

void Document::removeWindowController(WindowController* controller) {
    // Only listed controllers are released; the cleared parent hands ownership back to the caller.
    if (!_windowControllers.removeOne(controller))
        return;
    controller->setParent(nullptr);
    controller->setDocument(nullptr);
}

void Document::makeWindowControllers() {}

void Document::showWindows() {
    for (WindowController* controller : std::as_const(_windowControllers))
        controller->showWindow();
}

QWidget* Document::windowForSheet() const {
    // This is the first controller that has a window, not simply the first controller.
    for (WindowController* controller : _windowControllers)
        if (QWidget* window = controller->window())
            return window;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Contents

QByteArray Document::dataOfType(const QString& type, QString* error) {
    setError(error, tr("Documents of the type \"%1\" cannot be written.").arg(type));
    return {};
}

bool Document::loadDataOfType(const QByteArray&, const QString& type, QString* error) {
    setError(error, tr("Documents of the type \"%1\" cannot be read.").arg(type));
    return false;
}

bool Document::writeToFileOfType(const QString& path, const QString& type, QString* error) {
    QString reason;
    const QByteArray data = dataOfType(type, &reason);
    // Only null data counts as failure, so empty but non-null data from a subclass is written as
    // an empty file.
    if (data.isNull()) {
        setError(error, reason.isEmpty() ? tr("The document has nothing to write.") : reason);
        return false;
    }
    return FileAccess::writeFileAtomically(path, data, error);
}

qint64 Document::maximumFileSize() const {
    // 2^31 bytes, 2 GiB; a subclass may lower or raise it.
    return kMaxDocumentFileSize;
}

bool Document::readFromFileOfType(const QString& path, const QString& type, QString* error) {
    const std::optional<QByteArray> data =
        FileAccess::readRegularFile(path, maximumFileSize(), error);
    // loadDataOfType runs only when the whole file was read within the size limit.
    return data && loadDataOfType(*data, type, error);
}

// ---------------------------------------------------------------------------
// Saving

void Document::documentDidSave(bool, SaveOperation) {}

void Document::saveToFile(const QString& path, const QString& type, SaveOperation operation,
                          const SaveCompletion& done) {
    QString reason;
    const bool saved = writeToFileOfType(path, type, &reason);
    // Save To writes a copy, so the file name, type and change count stay as they were.
    if (saved && operation != SaveOperation::SaveTo) {
        setFileType(type);
        setFileName(path);
        updateChangeCount(ChangeCleared);
    }
    // Ensures a failed save always carries a reason, even when the writer gave none.
    if (!saved && reason.isEmpty())
        reason = tr("The file could not be written.");
    // documentDidSave runs after success and failure alike, before the caller's completion.
    documentDidSave(saved, operation);
    if (done)
        done(saved, saved ? QString() : reason);
}

void Document::saveDocument(SaveCompletion done) {
    if (_fileName.isEmpty())
        runSavePanel(SaveOperation::SaveAs, std::move(done));
    else
        saveWithAlert(_fileName, SaveOperation::Save, std::move(done));
}

void Document::saveDocumentAs(SaveCompletion done) {
    runSavePanel(SaveOperation::SaveAs, std::move(done));
}

void Document::saveDocumentTo(SaveCompletion done) {
    runSavePanel(SaveOperation::SaveTo, std::move(done));
}

QStringList Document::fileExtensions() const {
    // Falls back to the shared controller while no controller lists the document.
    const DocumentController& controller =
        _controller ? *_controller : DocumentController::sharedDocumentController();
    return controller.fileExtensionsFromType(_fileType);
}

QString Document::savePanelDirectory() const {
    return _fileName.isEmpty() ? QString() : QFileInfo(_fileName).absolutePath();
}

void Document::runSavePanel(SaveOperation operation, SaveCompletion done) {
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Save;
    request.title = operation == SaveOperation::SaveTo ? tr("Save To") : tr("Save As");
    request.extensions = fileExtensions();
    request.directory = savePanelDirectory();
    // completeBaseName drops only the last suffix: "a.b.txt" suggests "a.b". A name like ".txt"
    // gives an empty base, so the whole display name is used instead.
    request.fileName = QFileInfo(displayName()).completeBaseName();
    if (request.fileName.isEmpty())
        request.fileName = displayName();
    QPointer<Document> self(this);
    ModalAlert::beginPanelSheet(
        windowForSheet(), request,
        [self, operation, extensions = request.extensions,
         done = std::move(done)](const QStringList& chosen) {
            // A document deleted while the panel was up, or a cancelled panel, reports false with
            // no reason.
            if (!self || chosen.isEmpty()) {
                if (done)
                    done(false, {});
                return;
            }
            QString path = chosen.first();
            // A name without one of the type's extensions gets the first.
            if (!extensions.isEmpty() &&
                !extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
                path += QLatin1Char('.') + extensions.first();
            self->saveWithAlert(path, operation, done);
        });
}

void Document::saveWithAlert(const QString& path, SaveOperation operation, SaveCompletion done) {
    QPointer<Document> self(this);
    // The name is taken before the save so the alert can use it even if the document is gone by
    // then.
    const QString name = displayName();
    saveToFile(path, _fileType, operation,
               [self, name, done = std::move(done)](bool saved, const QString& reason) {
                   // Success, or a document that no longer exists, skips the alert. Otherwise
                   // `done` runs only after the alert is dismissed, with the same reason.
                   if (saved || !self) {
                       if (done)
                           done(saved, reason);
                       return;
                   }
                   ModalAlert::Request alert(
                       tr("The document \"%1\" could not be saved.").arg(name), reason);
                   alert.style = ModalAlert::Style::Critical;
                   ModalAlert::beginSheet(self->windowForSheet(), alert, [done, reason](int) {
                       if (done)
                           done(false, reason);
                   });
               });
}

// ---------------------------------------------------------------------------
// Reverting

bool Document::revertToSavedFromFile(const QString& path, const QString& type, QString* error) {
    // The read decides whether the document comes back edited (a file that
    // lost something on the way in); a refused one leaves the count as it was.
    const int countBefore = _changeCount;
    const bool wasEdited = isDocumentEdited();
    // Zeroing the count first lets a loader mark the document edited through updateChangeCount; a
    // refused read restores the old count.
    _changeCount = 0;
    if (!readFromFileOfType(path, type, error)) {
        _changeCount = countBefore;
        return false;
    }
    // The undo list is emptied only after a successful read; a refused file keeps the undo
    // history.
    if (_undoManager)
        _undoManager->removeAllActions();
    if (isDocumentEdited() != wasEdited)
        Q_EMIT documentEditedChanged(isDocumentEdited());
    return true;
}

void Document::revertDocumentToSaved(RevertCompletion done) {
    if (_fileName.isEmpty()) {
        if (done)
            done(false, tr("The document has no file to revert to."));
        return;
    }
    ModalAlert::Request question(
        tr("Do you want to revert to the most recently saved version of the document \"%1\"?")
            .arg(displayName()),
        tr("Your current changes will be lost."));
    question.defaultButton = tr("Revert");
    question.alternateButton = platformText("Cancel");
    QPointer<Document> self(this);
    ModalAlert::beginSheet(windowForSheet(), question, [self, done = std::move(done)](int answer) {
        // Anything but the Revert button, or a document gone meanwhile, counts as cancelled.
        if (!self || answer != ModalAlert::DefaultReturn) {
            if (done)
                done(false, {});
            return;
        }
        QString reason;
        if (self->revertToSavedFromFile(self->fileName(), self->fileType(), &reason)) {
            if (done)
                done(true, {});
            return;
        }
        ModalAlert::Request alert(
            tr("The document \"%1\" could not be reverted.").arg(self->displayName()), reason);
        alert.style = ModalAlert::Style::Critical;
        ModalAlert::beginSheet(self->windowForSheet(), alert, [done, reason](int) {
            if (done)
                done(false, reason);
        });
    });
}

// ---------------------------------------------------------------------------
// Closing

bool Document::startJob(Job* job) {
    // Refuses a null job, or any job while another runs, without taking it over.
    if (!job || _job)
        return false;
    _job = job;
    job->setParent(this);
    connect(job, &Job::finished, this, [this, job] {
        job->deleteLater();
        // endJob clears _job before the job's end can be told, so a stale or out-of-order finish
        // must not clear or signal for a newer job.
        if (_job != job)
            return;
        _job = nullptr;
        Q_EMIT runningJobChanged();
    });
    job->start();
    Q_EMIT runningJobChanged();
    return true;
}

Job* Document::runningJob() const {
    return _job;
}

void Document::stopJob() {
    endJob(true);
}

void Document::endJob(bool tellingItsEnd) {
    // Clearing _job before the job is cancelled and finished makes the finished handler treat it
    // as no longer current.
    Job* job = std::exchange(_job, nullptr);
    if (!job)
        return;
    job->cancel();
    if (tellingItsEnd) {
        job->finishNow();
    } else {
        job->wait();
        // Whoever waits for its end goes with the document; its going is still told.
        disconnect(job, &Job::finished, nullptr, nullptr);
    }
    disconnect(job, &Job::progressed, nullptr, nullptr);
    // Deleted directly rather than later, once both signal paths that reach back here are handled.
    delete job;
    Q_EMIT runningJobChanged();
}

void Document::canCloseDocument(CloseDecision decide) {
    // The job is stopped even if the user then cancels the close.
    stopJob();
    if (!isDocumentEdited()) {
        if (decide)
            decide(true);
        return;
    }
    // The windows are shown first so the question's sheet has a visible window to hang on.
    showWindows();
    // The question stands in the text too: window managers cut a long title.
    const QString asked =
        tr("Do you want to save the changes you made in the document \"%1\"?").arg(displayName());
    ModalAlert::Request question(asked,
                                 asked + QStringLiteral("\n\n") +
                                     tr("Your changes will be lost if you don't save them."));
    question.defaultButton = platformText("Save");
    question.alternateButton = platformText("Don't Save");
    question.otherButton = platformText("Cancel");
    QPointer<Document> self(this);
    ModalAlert::beginSheet(windowForSheet(), question,
                           [self, decide = std::move(decide)](int answer) {
                               const auto answerWith = [&decide](bool shouldClose) {
                                   if (decide)
                                       decide(shouldClose);
                               };
                               // Cancel, or a document gone meanwhile, keeps it open; Don't Save
                               // closes without writing.
                               if (!self || answer == ModalAlert::OtherReturn)
                                   return answerWith(false);
                               if (answer == ModalAlert::AlternateReturn)
                                   return answerWith(true);
                               // Save closes only if the save succeeded; a cancelled save panel or
                               // a failed write reports false.
                               self->saveDocument([decide](bool saved, const QString&) {
                                   if (decide)
                                       decide(saved);
                               });
                           });
}

void Document::close() {
    // A second close does nothing, so the controller is asked to release the document once only.
    if (_closed)
        return;
    _closed = true;
    endJob(false);
    // Windows are hidden, not deleted; the controllers still belong to the document.
    for (WindowController* controller : std::as_const(_windowControllers))
        if (QWidget* window = controller->window())
            window->hide();
    if (_controller)
        _controller->releaseClosedDocument(this);
}
