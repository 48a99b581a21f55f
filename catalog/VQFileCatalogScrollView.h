#pragma once

#include "platform/ui/ScrollView.h"

#include <QPointer>

class CatalogGridWindow;
enum class GridStep;
class QAction;
class QMenu;
class QToolButton;
class VQFileCatalog;
class VQFileCatalogView;

// The object name of a catalog window's grid scroll view, by which the layout
// panel's menu finds it.
inline constexpr char kFileCatalogScrollViewName[] = "fileCatalogScrollView";

// The scroll view of a catalog window's drawer. It owns the thumbnail grid,
// keeps it fitted to the clip view at every frame change, scrolls while a drag
// rests near the grid's visible edges, moves the selection with scrolling to
// it, and forwards every other command to the grid: the window talks to the
// grid only through here.
class VQFileCatalogScrollView : public ScrollView {
    Q_OBJECT

public:
    // The visible rectangle moves by this much per autoscroll notice.
    static constexpr float kAutoscrollStep = 128;

    explicit VQFileCatalogScrollView(QWidget* parent = nullptr);
    ~VQFileCatalogScrollView() override;

    VQFileCatalogView* fileCatalogView() const { return _myCatalogView; }
    // The drawer's action pop-up, placed by the window beside the scroll view.
    QToolButton* actionPopUpMenu() const;
    void setActionPopUpMenu(QToolButton* button);
    // Once the drawer is put together: the pop-up shows the action image alone and
    // opens, at its left, a menu of the grid's commands.
    void awakeFromNib();
    // The catalog of the parent window's document; null without one.
    VQFileCatalog* fileCatalog() const;
    QWidget* parentWindow() const { return _parentWindow; }
    void setParentWindow(QWidget* window);
    // The window that holds the scroll view and outlives it.
    void setGridWindow(CatalogGridWindow* window);

    void setFileCatalog(VQFileCatalog* catalog);
    Size cellSize() const;
    void setCellSize(Size size);
    bool autoSelection() const;
    void setAutoSelection(bool flag);
    void setDragHilight(bool flag);
    bool validateMenuItem(const QAction* item) const;
    void renameSelection();
    void rotateSelection(float degrees);

    void locateSelection();
    void refreshSelection();
    void firstSelection();
    void lastSelection();
    void advanceSelection();
    void retreatSelection();
    void advanceSelectionRow();
    void retreatSelectionRow();
    // The grid's keyboard moves (one cell selected, or the selection extended
    // with Shift), then the cell moved to scrolled into view.
    void stepSelection(GridStep step);
    void extendSelection(GridStep step);
    void setSelectionIndex(int index);
    void scrollToSelection();
    void scrollToCellRectAtIndex(int index);
    void removeSelectedFiles();

public Q_SLOTS:
    void contextRotateRight(QAction* sender = nullptr);
    void contextRotateLeft(QAction* sender = nullptr);
    void contextMark(QAction* sender = nullptr);
    void contextUnmark(QAction* sender = nullptr);
    void contextFlip(QAction* sender = nullptr);
    void contextRename(QAction* sender = nullptr);
    void contextRemove(QAction* sender = nullptr);
    void contextExport(QAction* sender = nullptr);
    void contextRefresh(QAction* sender = nullptr);
    void contextLocate(QAction* sender = nullptr);
    void contextProcessInFinder(QAction* sender = nullptr);
    void contextCopy(QAction* sender = nullptr);
    void contextCut(QAction* sender = nullptr);
    void contextPaste(QAction* sender = nullptr);
    void contextClear(QAction* sender = nullptr);
    void contextDuplicate(QAction* sender = nullptr);

protected:
    void viewFrameChanged() override;

private:
    void scroll(bool up);
    void showMovedSelection();
    VQFileCatalog* attachedCatalog() const;

    void popUpActionMenu();

    QPointer<QToolButton> _actionPopUpMenu;
    QMenu* _actionMenu = nullptr;
    VQFileCatalogView* _myCatalogView;
    QPointer<QWidget> _parentWindow;
};
