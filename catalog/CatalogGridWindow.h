#pragma once

class CatalogGridCommands;
class DraggingInfo;
class VQFileCatalog;

// What the thumbnail grid and its scroll view ask of the window that holds them.
class CatalogGridWindow {
public:
    virtual ~CatalogGridWindow() = default;

    // The window's controller; null while it has none.
    virtual CatalogGridCommands* gridCommands() const = 0;
    // The catalog of the controller's document; null without one.
    virtual VQFileCatalog* documentCatalog() const = 0;
    // A drop on the grid that the grid does not rearrange itself. Position -1 appends.
    virtual void concludeDragOperationAtPosition(const DraggingInfo& info, int position) = 0;
};
