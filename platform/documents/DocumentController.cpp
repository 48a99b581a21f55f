/*
 * Keeps two registries: the document types, some of them produced only when first needed, and the
 * open documents, front to back. Opening a file goes through documentForFileName, typeForFile,
 * makeDocumentOfType and readFromFileOfType, then present lists the document and makes its
 * windows. Closing walks a snapshot of the list through canCloseDocument one document at a time.
 * Closed documents are held in _closedDocuments until a queued call on the application object
 * releases them. QuitReview holds back the application's Quit event while edited documents are
 * open and quits again once closeAllDocuments reports that every document closed.
 */
#include "platform/documents/DocumentController.h"

#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/FileTypeCode.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ModalAlert.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <set>

namespace {

// Translations are looked up under the "DocumentController" context, whatever class the call comes
// from.
QString tr(const char* text) {
    return QCoreApplication::translate("DocumentController", text);
}

} // namespace

// Holds the application's quit event back while the review runs.
class DocumentController::QuitReview : public QObject {
public:
    // The filter watches every object's events, so eventFilter itself must pick out the
    // application's Quit event.
    explicit QuitReview(DocumentController& controller) : _controller(controller) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != qApp || event->type() != QEvent::Quit)
            return false;
        // With no review running and nothing edited, the quit goes ahead. While a review runs,
        // every further Quit is swallowed without starting a second review.
        if (!_reviewing && !_controller.hasEditedDocuments())
            return false;
        event->ignore();
        if (!_reviewing) {
            _reviewing = true;
            // The QPointer makes the answer do nothing if the filter was destroyed during the
            // review, for example by setReviewsUnsavedDocumentsAtQuit(false). In that case no quit
            // is made again.
            QPointer<QuitReview> self(this);
            _controller.closeAllDocuments([self](bool allClosed) {
                if (!self)
                    return;
                self->_reviewing = false;
                // The new Quit arrives with _reviewing false, so the filter checks
                // hasEditedDocuments afresh before letting it through.
                if (allClosed)
                    QCoreApplication::quit();
            });
        }
        return true;
    }

private:
    DocumentController& _controller;
    bool _reviewing = false;
};

DocumentController& DocumentController::sharedDocumentController() {
    // The function-local static is built on first use. The lambda below runs only once, so the
    // post routine is added only once.
    static DocumentController shared;
    // Windows must not outlive the application object: what is still open
    // when it goes, goes first.
    static const bool releasedAtExit = [] {
        // Post routines run while the QCoreApplication object is being destroyed.
        qAddPostRoutine([] { shared.releaseAllDocuments(); });
        return true;
    }();
    Q_UNUSED(releasedAtExit);
    return shared;
}

DocumentController::DocumentController() = default;

DocumentController::~DocumentController() {
    // The quit filter goes first, so no review can start against a controller that is half
    // destroyed.
    _quitReview.reset();
    for (const std::shared_ptr<Document>& document : _documents)
        document->setDocumentController(nullptr);
}

void DocumentController::registerDocumentType(DocumentType type) {
    // Working out the pending types first lets a replacement find a same-named type that was still
    // only pending. This runs the slow producers.
    types();
    for (DocumentType& known : _types) {
        if (known.name == type.name) {
            known = std::move(type);
            return;
        }
    }
    _types.push_back(std::move(type));
}

void DocumentController::registerDocumentTypesWhenNeeded(
    std::function<QList<DocumentType>()> types) {
    // The current size is the place: the deferred types go after everything registered so far and
    // before anything registered later. Example: register A, defer D, register B; _types is [A,B]
    // and the pending place is 1, so types() yields [A, D's types…, B].
    _pendingTypes.emplace_back(_types.size(), std::move(types));
}

const std::vector<DocumentController::DocumentType>& DocumentController::types() const {
    // Later places first, so that the earlier places stay where they were.
    auto pending = std::exchange(_pendingTypes, {});
    // Pending entries are emptied before any producer runs, so a types() call from inside a
    // producer cannot run it twice. Inserting at the later places first leaves the earlier places
    // valid. Example: [A,B,C] with pending (1,X),(2,Y): Y at 2 gives [A,B,Y,C], then X at 1 gives
    // [A,X,B,Y,C]. Inserting forward would wrongly give [A,X,Y,B,C].
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        const QList<DocumentType> made = it->second();
        _types.insert(_types.begin() + qsizetype(it->first), made.begin(), made.end());
    }
    return _types;
}

QStringList DocumentController::documentTypes() const {
    QStringList names;
    for (const DocumentType& type : types())
        names.append(type.name);
    return names;
}

// When two types share an extension, the one earlier in the order wins.
QString DocumentController::typeFromFileExtension(const QString& extension) const {
    for (const DocumentType& type : types())
        if (type.extensions.contains(extension, Qt::CaseInsensitive))
            return type.name;
    return {};
}

QStringList DocumentController::fileExtensionsFromType(const QString& type) const {
    const DocumentType* known = find(type);
    return known ? known->extensions : QStringList();
}

std::shared_ptr<Document>
DocumentController::makeUntitledDocumentOfType(const QString& type) const {
    const DocumentType* known = find(type);
    // The result is null for an unknown type or one without a factory. A factory may also return
    // null, and then no file type is set.
    if (!known || !known->factory)
        return nullptr;
    std::shared_ptr<Document> document = known->factory();
    if (document)
        document->setFileType(type);
    return document;
}

const DocumentController::DocumentType* DocumentController::find(const QString& type) const {
    // A type found before the place of any left to work out is the one: the
    // first window asks for its type by name.
    for (size_t i = 0; i < _types.size(); ++i) {
        if (_types[i].name != type)
            continue;
        if (std::all_of(_pendingTypes.begin(), _pendingTypes.end(),
                        [i](const auto& pending) { return pending.first > i; }))
            return &_types[i];
        break;
    }
    for (const DocumentType& known : types())
        if (known.name == type)
            return &known;
    return nullptr;
}

QString DocumentController::typeForFileName(const QString& path) const {
    // QFileInfo::suffix is the part after the last dot, so "a.tar.gz" gives "gz". A name with no
    // suffix skips the lookup.
    const QString extension = QFileInfo(path).suffix();
    return extension.isEmpty() ? QString() : typeFromFileExtension(extension);
}

QString DocumentController::typeForFile(const QString& path) const {
    if (const QString type = typeForFileName(path); !type.isEmpty())
        return type;
    // The file's type code is consulted only when its name matched no type.
    const QString code = FileTypeCode::typeCodeOfFile(path);
    if (!code.isEmpty())
        for (const DocumentType& type : types())
            if (type.typeCodes.contains(code))
                return type.name;
    return {};
}

QStringList DocumentController::allFileExtensions() const {
    QStringList extensions;
    for (const DocumentType& type : types())
        extensions << type.extensions;
    // removeDuplicates keeps each extension's first occurrence, so the registration order is
    // preserved.
    extensions.removeDuplicates();
    return extensions;
}

// ---------------------------------------------------------------------------
// Open documents

QList<Document*> DocumentController::documents() const {
    QList<Document*> list;
    // The pointers are not owners: _documents keeps ownership, and a pointer stays usable only
    // while its document is held here or in _closedDocuments.
    for (const std::shared_ptr<Document>& document : _documents)
        list.append(document.get());
    return list;
}

Document* DocumentController::currentDocument() const {
    // A sheet is a window of its own over the document's window.
    for (QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (const WindowController* controller = WindowController::forWindow(window)) {
            Document* document = controller->document();
            return document && document->documentController() == this ? document : nullptr;
        }
    }
    return nullptr;
}

Document* DocumentController::documentForFileName(const QString& path) const {
    // canonicalFilePath is empty for a file that does not exist, so such a path matches nothing.
    // Symbolic links and relative paths resolve to the same path as the open file. Untitled
    // documents are skipped.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (const std::shared_ptr<Document>& document : _documents)
        if (!document->fileName().isEmpty() &&
            QFileInfo(document->fileName()).canonicalFilePath() == wanted)
            return document.get();
    return nullptr;
}

bool DocumentController::hasEditedDocuments() const {
    return std::any_of(_documents.cbegin(), _documents.cend(),
                       [](const std::shared_ptr<Document>& d) { return d->isDocumentEdited(); });
}

void DocumentController::addDocument(std::shared_ptr<Document> document) {
    // A null document or one already listed is ignored, and no second notification is posted.
    if (!document ||
        std::find(_documents.cbegin(), _documents.cend(), document) != _documents.cend())
        return;
    // Only documents with no file name and no number are numbered; a document that already has a
    // number keeps it. Example: open untitled documents numbered 1 and 3 give taken {1,3}, so the
    // new one gets 2.
    if (document->fileName().isEmpty() && document->untitledNumber() == 0) {
        std::set<int> taken;
        for (const std::shared_ptr<Document>& open : _documents)
            if (open->fileName().isEmpty())
                taken.insert(open->untitledNumber());
        int number = 1;
        while (taken.count(number))
            ++number;
        document->setUntitledNumber(number);
    }
    document->setDocumentController(this);
    // The pointer is taken before the move, because the notification names the document after it
    // is in the vector. Inserting at begin() puts it at the front.
    const QObject* listed = document.get();
    _documents.insert(_documents.begin(), std::move(document));
    NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kDocumentControllerDidAddDocumentNotification), listed);
}

std::shared_ptr<Document> DocumentController::takeDocument(Document* document) {
    const auto it = std::find_if(_documents.begin(), _documents.end(),
                                 [document](const auto& open) { return open.get() == document; });
    if (it == _documents.end())
        return nullptr;
    std::shared_ptr<Document> taken = std::move(*it);
    _documents.erase(it);
    // The caller now holds the only ownership this controller had, and the document no longer
    // refers back to it.
    taken->setDocumentController(nullptr);
    return taken;
}

void DocumentController::releaseClosedDocument(Document* document) {
    std::shared_ptr<Document> closed = takeDocument(document);
    if (!closed)
        return;
    _closedDocuments.push_back(std::move(closed));
    // Only the first document of a batch schedules the queued call; later ones join the same
    // vector. With no application object nothing is scheduled, and they stay held until
    // releaseAllDocuments or the destructor.
    if (_closedDocuments.size() > 1 || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = std::weak_ptr<DocumentController*>(_self)] {
            // The weak pointer fails to lock once the controller, and with it _self, is gone, so a
            // late call does nothing.
            if (const std::shared_ptr<DocumentController*> controller = self.lock())
                (*controller)->releaseClosedDocuments();
        },
        Qt::QueuedConnection);
}

// Each batch is moved out before it is destroyed, so documents that close during destruction land
// in a fresh vector, which the loop then drains. A queued call those documents schedule later
// finds the vector empty.
void DocumentController::releaseClosedDocuments() {
    // A document that goes may close others on its way.
    while (!_closedDocuments.empty())
        std::exchange(_closedDocuments, {}).clear();
}

void DocumentController::releaseAllDocuments() {
    // The loop repeats because destroying documents may list or close others.
    while (!_documents.empty() || !_closedDocuments.empty()) {
        for (const std::shared_ptr<Document>& document : _documents) {
            document->setDocumentController(nullptr);
            _closedDocuments.push_back(document);
        }
        _documents.clear();
        releaseClosedDocuments();
    }
}

void DocumentController::noteDocumentActivated(Document* document) {
    const auto it = std::find_if(_documents.begin(), _documents.end(),
                                 [document](const auto& open) { return open.get() == document; });
    // rotate moves only the found document to the front and keeps the rest in order: [A,B,C] with
    // C activated gives [C,A,B].
    if (it != _documents.end())
        std::rotate(_documents.begin(), it, it + 1);
}

std::shared_ptr<Document> DocumentController::makeDocumentOfType(const QString& type,
                                                                 QString* error) const {
    std::shared_ptr<Document> document = makeUntitledDocumentOfType(type);
    // *error is written only on failure.
    if (!document && error)
        *error = tr("Documents of the type \"%1\" cannot be made.").arg(type);
    return document;
}

void DocumentController::present(const std::shared_ptr<Document>& document, bool display) {
    // The document is listed, with its controller set, before its window controllers are made. A
    // document that is already listed is not listed again, but its windows are still made again.
    addDocument(document);
    document->makeWindowControllers();
    if (display)
        document->showWindows();
}

std::shared_ptr<Document>
DocumentController::openUntitledDocumentOfType(const QString& type, bool display, QString* error) {
    std::shared_ptr<Document> document = makeDocumentOfType(type, error);
    if (document)
        present(document, display);
    return document;
}

std::shared_ptr<Document> DocumentController::openDocumentWithContentsOfFile(const QString& path,
                                                                             bool display,
                                                                             QString* error) {
    if (Document* open = documentForFileName(path)) {
        if (display)
            open->showWindows();
        // After the rotate, front() is that document's own shared_ptr. The file is not read again.
        noteDocumentActivated(open);
        return _documents.front();
    }
    const QString type = typeForFile(path);
    if (type.isEmpty()) {
        if (error)
            *error = tr("Files of this kind cannot be opened.");
        return nullptr;
    }
    std::shared_ptr<Document> document = makeDocumentOfType(type, error);
    if (!document)
        return nullptr;
    // Known before reading, so that the reader can find files kept beside it.
    document->setFileName(QFileInfo(path).absoluteFilePath());
    QString reason;
    if (!document->readFromFileOfType(document->fileName(), type, &reason)) {
        if (error)
            *error = reason.isEmpty() ? tr("The file could not be read.") : reason;
        // On failure the document was never listed, and it goes when this local shared_ptr does.
        return nullptr;
    }
    present(document, display);
    return document;
}

void DocumentController::openDocument() {
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.title = tr("Open");
    request.extensions = allFileExtensions();
    request.multipleSelection = true;
    // Each chosen path opens on its own; a failure shows a modal alert and the remaining paths
    // still open. Choosing nothing opens nothing.
    for (const QString& path : ModalAlert::runPanel(request)) {
        QString reason;
        if (!openDocumentWithContentsOfFile(path, true, &reason))
            ModalAlert::run(openFailedAlert(path, reason));
    }
}

bool DocumentController::openHandedDocument(const QString& path) {
    QString reason;
    if (openDocumentWithContentsOfFile(path, true, &reason))
        return true;
    qWarning("Not opened: %s: %s", qPrintable(path), qPrintable(reason));
    // Files come in from outside while the program is busy elsewhere: the
    // alert must not hold up what handed them over.
    ModalAlert::beginSheet(nullptr, openFailedAlert(path, reason), [](int) {});
    return false;
}

ModalAlert::Request DocumentController::openFailedAlert(const QString& path,
                                                        const QString& reason) {
    ModalAlert::Request alert(
        tr("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName()), reason);
    alert.style = ModalAlert::Style::Critical;
    return alert;
}

void DocumentController::closeAllDocuments(std::function<void(bool)> done) {
    // The snapshot fixes the order, front to back, at the time of the call.
    closeNext(documents(), std::move(done));
}

void DocumentController::setReviewsUnsavedDocumentsAtQuit(bool reviews) {
    if (!reviews)
        _quitReview.reset();
    else if (!_quitReview && qApp)
        _quitReview = std::make_unique<QuitReview>(*this);
}

void DocumentController::closeNext(QList<Document*> remaining, std::function<void(bool)> done) {
    // Documents that went in the meantime are passed over.
    while (!remaining.isEmpty() && !documents().contains(remaining.first()))
        remaining.removeFirst();
    if (remaining.isEmpty()) {
        if (done)
            done(true);
        return;
    }
    // The QPointer lets the answer skip close() if the document was destroyed while it was being
    // asked.
    QPointer<Document> document = remaining.takeFirst();
    document->canCloseDocument(
        [this, document, remaining, done = std::move(done)](bool shouldClose) mutable {
            if (!shouldClose) {
                // The documents not yet asked stay open, and done hears false only once.
                if (done)
                    done(false);
                return;
            }
            if (document)
                document->close();
            closeNext(std::move(remaining), std::move(done));
        });
}
