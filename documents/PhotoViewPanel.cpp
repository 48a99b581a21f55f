/*
 * Adapts a PhotoView to the catalog window's panel interface by passing each call to the view. The
 * exception is the toolbar, which the panel's own delegate sets up in the view's window.
 * adjustToolbarButtons also opens or closes the view's crop, red-eye and caption palettes to match
 * its edit mode.
 */
#include "documents/PhotoViewPanel.h"

#include "documents/CatalogDocument.h"
#include "photoview/PhotoView.h"

// Parented to the view, so Qt deletes the panel along with it.
PhotoViewPanel::PhotoViewPanel(PhotoView& view) : QObject(&view), _view(view) {}

QWidget* PhotoViewPanel::panelView() {
    return &_view;
}

void PhotoViewPanel::setDocument(CatalogDocument* document) {
    _view.setDocument(document);
}

void PhotoViewPanel::setEditMode(int mode) {
    _view.setEditMode(mode);
}

void PhotoViewPanel::setDragHilight(bool flag) {
    _view.setDragHilight(flag);
}

void PhotoViewPanel::setupToolbar() {
    _toolbarDelegate.setupToolbar(_view.window());
}

bool PhotoViewPanel::toolbarHolds(const char* suffix) const {
    // Looks up the delegate's item whose identifier is built from its kind and the suffix.
    return _toolbarDelegate.findToolbarItemWithIdentifier(
        CatalogToolbar::itemIdentifier(_toolbarDelegate.kind(), suffix));
}

void PhotoViewPanel::adjustToolbarButtons() {
    if (toolbarHolds("crop")) {
        if (_view.editMode() == PhotoEditModeCrop)
            _view.showCropPanel();
        else
            _view.closeCropPanel();
    }
    if (toolbarHolds("redeyereduce")) {
        if (_view.editMode() == PhotoEditModeRedEye)
            _view.showRedEyePanel();
        else
            _view.closeRedEyePanel();
    }
    if (toolbarHolds("balloonMode")) {
        if (_view.editMode() == PhotoEditModeCaption)
            _view.showCaptionPanel();
        else
            _view.closeCaptionPanel();
    }
    _toolbarDelegate.adjustToolbarButtons();
}

void PhotoViewPanel::calculateLayout() {
    _view.calculateLayout();
}

bool PhotoViewPanel::canIHandleDrag(const DraggingInfo& info) {
    return _view.canIHandleDrag(info);
}
