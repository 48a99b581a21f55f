/*
 * Finds the host of a window by casting its window controller; null when the controller is of
 * another type.
 */
#include "photoview/PhotoPanelHost.h"

#include "platform/documents/WindowController.h"

PhotoPanelHost* PhotoPanelHost::forWindow(const QWidget* window) {
    return dynamic_cast<PhotoPanelHost*>(WindowController::forWindow(window));
}
