/*
 * Follows the catalog document of the main catalog window for a palette. When a window belonging
 * to a `PhotoPanelHost` becomes main, the palette takes its document and calls `documentChanged`
 * before the base class handles the change. When such a window resigns, `documentWillGo` runs, the
 * document is cleared and `documentChanged` runs again. Windows of any other kind return early and
 * leave the state unchanged.
 */
#include "photoview/CatalogPaletteController.h"

#include "photoview/PhotoPanelHost.h"
#include "platform/documents/Document.h"
#include "platform/foundation/Notification.h"

#include <QWidget>

PhotoCatalogDocument* CatalogPaletteController::document() const {
    return _myDocument;
}

PhotoCatalogDocument* CatalogPaletteController::catalogDocumentOfWindow(const void* window) {
    // The window arrives as `const void*`; `qobject_cast` yields null when it is not a widget.
    const auto* widget = qobject_cast<const QWidget*>(static_cast<const QObject*>(window));
    PhotoPanelHost* host = PhotoPanelHost::forWindow(widget);
    return host ? host->photoCatalogDocument() : nullptr;
}

const void* CatalogPaletteController::documentOfWindow(const void* window) const {
    PhotoCatalogDocument* document = catalogDocumentOfWindow(window);
    // Returns the photo document's address, the form the base class receives from this override.
    return document ? &document->photoDocument() : nullptr;
}

void CatalogPaletteController::mainWindowChanged(const Notification& notification) {
    PhotoCatalogDocument* document = catalogDocumentOfWindow(notification.object());
    if (!document)
        return;
    _myDocument = document;
    documentChanged();
    PaletteController::mainWindowChanged(notification);
}

void CatalogPaletteController::mainWindowResigned(const Notification& notification) {
    // Any catalog window's resignation clears the document, even if that window's document is not
    // the one served.
    if (!documentOfWindow(notification.object()))
        return;
    documentWillGo();
    _myDocument = nullptr;
    documentChanged();
    PaletteController::mainWindowResigned(notification);
}
