/*
 * Ties a window to its document. A dynamic property on the window points back to the controller,
 * an event filter on the window watches activation and close requests, and the document's name and
 * edited signals keep the window title in step. setWindow and setDocument each bring the title up
 * to date, so either order of calls ends with a correct title. A close request goes through, is
 * held back while the user is asked about unsaved changes, or is left to Qt, depending on whether
 * the document is edited and how many controllers it has.
 */
#include "platform/documents/WindowController.h"

#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"

#include <QCloseEvent>
#include <QVariant>

namespace {
// Dynamic property under which each managed window holds a pointer back to its controller.
constexpr char kControllerProperty[] = "lumiskWindowController";
}

WindowController* WindowController::forWindow(const QWidget* window) {
    if (!window)
        return nullptr;
    // A window without the property yields a null QObject*, which qobject_cast turns into a null
    // answer.
    return qobject_cast<WindowController*>(window->property(kControllerProperty).value<QObject*>());
}

WindowController::WindowController(QWidget* window) {
    setWindow(window);
}

WindowController::~WindowController() {
    // The QPointer is null if the window was already destroyed elsewhere, so nothing is deleted
    // twice.
    delete _window.data();
}

void WindowController::setWindow(QWidget* window) {
    // Setting the same window again must return here, or the delete below would destroy the window
    // being kept.
    if (window == _window)
        return;
    delete _window.data();
    _window = window;
    if (window) {
        window->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
        window->installEventFilter(this);
        synchronizeWindowTitleWithDocumentName();
    }
}

void WindowController::setDocument(Document* document) {
    if (document == _document)
        return;
    // Drops every connection from the old document to this controller, so its renames no longer
    // retitle this window.
    if (_document)
        disconnect(_document, nullptr, this, nullptr);
    _document = document;
    if (document) {
        connect(document, &Document::displayNameChanged, this,
                &WindowController::synchronizeWindowTitleWithDocumentName);
        connect(document, &Document::documentEditedChanged, this,
                &WindowController::synchronizeWindowTitleWithDocumentName);
        synchronizeWindowTitleWithDocumentName();
    }
}

QString WindowController::windowTitleForDocumentDisplayName(const QString& displayName) const {
    return displayName;
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
    // A sheet says what it is; the document's name is its window's.
    if (!_window || !_document || _window->windowType() != Qt::Window)
        return;
    // "[*]" is where the window shows that the document has unsaved changes.
    _window->setWindowTitle(windowTitleForDocumentDisplayName(_document->displayName()) +
                            QStringLiteral("[*]"));
    _window->setWindowModified(_document->isDocumentEdited());
}

void WindowController::showWindow() {
    if (!_window)
        return;
    _window->show();
    _window->raise();
    _window->activateWindow();
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window || !_document)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate) {
        if (DocumentController* controller = _document->documentController())
            controller->noteDocumentActivated(_document);
    } else if (event->type() == QEvent::Close && !_document->isClosed() &&
               (_shouldCloseDocument || _document->windowControllers().size() == 1)) {
        // An unedited document closes with the window, which so takes part in
        // closing all windows at quit; an edited one keeps its window until it
        // is decided, and closing the document then takes its windows along.
        if (!_document->isDocumentEdited()) {
            _document->close();
            // False lets the close event go on, so the window closes after its document.
            return false;
        }
        event->ignore();
        // Guarded pointer: the answer may come after the document is gone, and the lambda then
        // does nothing.
        QPointer<Document> document = _document;
        document->canCloseDocument([document](bool shouldClose) {
            if (shouldClose && document)
                document->close();
        });
        // True, with the event ignored, keeps the window open while the user decides.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
