#pragma once

class QAction;

// The commands that the thumbnail grid's clicks and context menu lead to,
// carried out by the controller of the window the grid sits in.
class CatalogGridCommands {
public:
    virtual ~CatalogGridCommands() = default;

    // The layout's arrangement: book arrangement (2) has no markers.
    virtual int getPrintArrangementMode() const = 0;
    // The panel shown: 0 the photograph, 1 the layout.
    virtual void switchView(int tag) = 0;
    virtual int currentViewTag() const = 0;

    virtual void rotateImageRight(QAction* sender = nullptr) = 0;
    virtual void rotateImageLeft(QAction* sender = nullptr) = 0;
    virtual void flipImage(QAction* sender = nullptr) = 0;
    virtual void markSelection(QAction* sender = nullptr) = 0;
    virtual void unmarkSelection(QAction* sender = nullptr) = 0;
    virtual void removeFiles(QAction* sender = nullptr) = 0;
    virtual void exportSelection(QAction* sender = nullptr) = 0;
};
