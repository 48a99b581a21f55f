#pragma once
// Windows of a session test brought forward as a click would, the controller
// of a catalog document's window, and the end of a session's documents.
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"
#include "platform/ui/MainWindowTracker.h"

#include <QApplication>
#include <QWidget>

inline void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    MainWindowTracker::sharedTracker().update();
    QCoreApplication::processEvents();
}

inline CatalogWindowController* controllerOf(Document* document) {
    return document->windowControllers().isEmpty()
               ? nullptr
               : qobject_cast<CatalogWindowController*>(document->windowControllers().first());
}

// The catalog in front, if the front document is one.
inline CatalogDocument* frontCatalog() {
    const QList<Document*> open = DocumentController::sharedDocumentController().documents();
    return open.isEmpty() ? nullptr : qobject_cast<CatalogDocument*>(open.first());
}

// Closes every open document, as the end of a session test leaves none behind.
inline void closeEveryDocument() {
    DocumentController& documents = DocumentController::sharedDocumentController();
    for (Document* open : documents.documents())
        if (std::shared_ptr<Document> taken = documents.takeDocument(open))
            taken->close();
    QCoreApplication::processEvents();
}
