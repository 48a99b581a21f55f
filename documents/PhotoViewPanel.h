#pragma once

#include "documents/CatalogPanel.h"
#include "documents/CatalogToolbar.h"

#include <QObject>

class PhotoView;

// The photograph panel as the catalog window sees it: the photo view with the
// panel's toolbar. It lives as long as the view, whose child it is.
class PhotoViewPanel : public QObject, public CatalogPanel {
    Q_OBJECT

public:
    explicit PhotoViewPanel(PhotoView& view);

    PhotoView& photoView() const { return _view; }
    CatalogToolbarDelegate& toolbarDelegate() { return _toolbarDelegate; }

    QWidget* panelView() override;
    void setDocument(CatalogDocument* document) override;
    void setEditMode(int mode) override;
    void setDragHilight(bool flag) override;
    void setupToolbar() override;
    // Also shows a mode's palette in that mode and closes it otherwise, while
    // the toolbar holds the mode's item.
    void adjustToolbarButtons() override;
    void calculateLayout() override;
    bool canIHandleDrag(const DraggingInfo& info) override;

private:
    bool toolbarHolds(const char* suffix) const;

    PhotoView& _view;
    CatalogToolbarDelegate _toolbarDelegate{CatalogToolbarKind::Photograph, *this};
};
