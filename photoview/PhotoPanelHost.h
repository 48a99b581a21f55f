#pragma once

#include <QList>
#include <optional>

class PhotoCatalogDocument;
class QAction;
class QWidget;
class VQFileCatalogScrollView;
class WindowController;

// What the photograph panel and the photo palettes use of the controller of
// the catalog window they serve.
class PhotoPanelHost {
public:
    virtual ~PhotoPanelHost() = default;

    // The controller itself: its window, the target of the actions the panel
    // passes on, and gone when it is destroyed.
    virtual WindowController& photoPanelController() = 0;
    // Null before the controller has a document.
    virtual PhotoCatalogDocument* photoCatalogDocument() const = 0;
    // A PhotoEditMode.
    virtual int editMode() const = 0;
    virtual void setEditMode(int mode) = 0;
    // The selected entries; null for none.
    virtual std::optional<QList<int>> getSelection() const = 0;
    // The window's grid; null when it has none.
    virtual VQFileCatalogScrollView* fileCatalogScrollView() const = 0;
    virtual void showLayoutPanel() = 0;
    virtual bool validateMenuItem(QAction& item) = 0;

    // The host of the window's controller; null for any other window.
    static PhotoPanelHost* forWindow(const QWidget* window);
};
