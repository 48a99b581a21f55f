#pragma once

#include "catalog/VQIPhotoButtonCell.h"

#include <QList>
#include <QThreadPool>
#include <QWidget>
#include <functional>

// The photo grid of the iPhoto album selector: cells without spacing, filled
// row by row, of which any number of enabled ones can be selected: a click
// selects one cell, Shift extends from the last clicked cell, Control (or
// Command) adds or removes one, and a drag selects the run from where it
// began. Thumbnails are read on worker threads the first time their cell is
// drawn, so that an album of large photos opens at once.
class VQIPhotoMatrix : public QWidget {
    Q_OBJECT

public:
    explicit VQIPhotoMatrix(QWidget* parent = nullptr);
    ~VQIPhotoMatrix() override;

    // Every cell a copy of the prototype; the selection is cleared.
    void renewRowsColumns(int rows, int columns, const VQIPhotoButtonCell& prototype);
    // `count` cells in rows of `columns`, kept in reading order, then sized to
    // the cells; the selected cells stay selected.
    void reflowToColumns(int columns, int count, const VQIPhotoButtonCell& prototype);
    int numberOfRows() const { return _rows; }
    int numberOfColumns() const { return _columns; }
    QList<VQIPhotoButtonCell>& cells() { return _cells; }
    const QList<VQIPhotoButtonCell>& cells() const { return _cells; }
    QRect cellFrameAtIndex(int index) const;
    void sizeToCells();

    // Indices in reading order.
    QList<int> selectedIndices() const;
    bool isSelected(int index) const;
    // Selects every enabled cell.
    void selectAll();
    void deselectAll();
    // Replaces the selection with the enabled cells among the indices.
    void selectIndices(const QList<int>& indices);
    // The last cell clicked or added; -1 for none.
    int lastSelectedIndex() const { return _anchor; }

    // Sent when a click or drag changed the selection, and on a double click.
    std::function<void()> action;
    std::function<void()> doubleAction;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The cell's index in reading order; -1 between or beyond the cells.
    int indexAtPoint(const QPoint& point) const;

private:
    void selectRun(int from, int to, bool keepOthers);
    void requestThumbnail(int index);
    void thumbnailRead(int tag, const Image& image);

    int _rows = 0;
    int _columns = 0;
    QList<VQIPhotoButtonCell> _cells;
    QList<bool> _selected;
    int _anchor = -1;
    // The selection when the drag began, which the run is added to.
    QList<bool> _selectedBeforeDrag;
    bool _dragExtends = false;
    QThreadPool _thumbnailReaders;
};
