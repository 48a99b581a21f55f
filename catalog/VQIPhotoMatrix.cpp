/*
 * Shows the photo grid as one widget and tracks which of its cells are selected. Cells sit in a
 * flat list in reading order, with a selection list of the same length beside it. A press sets the
 * anchor and a snapshot of the selection, and a drag rebuilds the selection from that snapshot
 * plus the run from the anchor. Drawing a cell for the first time asks a two-thread pool for its
 * thumbnail, and the result comes back on the main thread, matched by the cell's tag.
 */
#include "catalog/VQIPhotoMatrix.h"

#include "catalog/VQIPhotoBridge.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Reading thumbnails is disk and decoding work; two readers keep the grid
// filling without taking the machine from the catalog's own loader.
constexpr int kThumbnailReaders = 2;

} // namespace

VQIPhotoMatrix::VQIPhotoMatrix(QWidget* parent) : QWidget(parent) {
    // Tab moves past the grid, not between its cells.
    setFocusPolicy(Qt::ClickFocus);
    _thumbnailReaders.setMaxThreadCount(kThumbnailReaders);
}

VQIPhotoMatrix::~VQIPhotoMatrix() {
    // Reads not begun are dropped; those running end soon and find the grid gone.
    _thumbnailReaders.clear();
    // Blocks until the running reads end, so no task outlives its pool.
    _thumbnailReaders.waitForDone();
}

void VQIPhotoMatrix::renewRowsColumns(int rows, int columns, const VQIPhotoButtonCell& prototype) {
    _rows = rows;
    _columns = columns;
    _cells = QList<VQIPhotoButtonCell>(qsizetype(rows) * columns, prototype);
    _selected = QList<bool>(_cells.size(), false);
    _anchor = -1;
    _dragExtends = false;
    update();
}

void VQIPhotoMatrix::reflowToColumns(int columns, int count, const VQIPhotoButtonCell& prototype) {
    // Rounds up: 10 photos in 4 columns make 3 rows of 12 cells. Resizing keeps each cell at its
    // index, so selections stay put and the 2 trailing cells are prototype copies. Columns must
    // not be zero.
    const int rows = (count + columns - 1) / columns;
    _rows = rows;
    _columns = columns;
    _cells.resize(qsizetype(rows) * columns, prototype);
    _selected.resize(_cells.size(), false);
    if (_anchor >= _cells.size())
        _anchor = -1;
    _dragExtends = false;
    sizeToCells();
    update();
}

QRect VQIPhotoMatrix::cellFrameAtIndex(int index) const {
    if (_columns == 0)
        return {};
    // With 4 columns, index 5 is column 1, row 1: (96, 112, 96, 112).
    return {(index % _columns) * VQIPhotoButtonCell::kWidth,
            (index / _columns) * VQIPhotoButtonCell::kHeight, VQIPhotoButtonCell::kWidth,
            VQIPhotoButtonCell::kHeight};
}

void VQIPhotoMatrix::sizeToCells() {
    resize(_columns * VQIPhotoButtonCell::kWidth, _rows * VQIPhotoButtonCell::kHeight);
}

QList<int> VQIPhotoMatrix::selectedIndices() const {
    QList<int> indices;
    for (int i = 0; i < _selected.size(); ++i)
        if (_selected[i])
            indices.append(i);
    return indices;
}

bool VQIPhotoMatrix::isSelected(int index) const {
    return index >= 0 && index < _selected.size() && _selected[index];
}

void VQIPhotoMatrix::selectAll() {
    for (int i = 0; i < _cells.size(); ++i)
        _selected[i] = _cells[i].isEnabled();
    update();
}

void VQIPhotoMatrix::deselectAll() {
    _selected.fill(false);
    update();
}

void VQIPhotoMatrix::selectIndices(const QList<int>& indices) {
    _selected.fill(false);
    for (int index : indices)
        if (index >= 0 && index < _cells.size() && _cells[index].isEnabled())
            _selected[index] = true;
    update();
}

void VQIPhotoMatrix::selectRun(int from, int to, bool keepOthers) {
    // A drag restores the selection from before it began, so moving back over cells drops them
    // from the run; Shift adds to the selection as it is now.
    if (!keepOthers)
        _selected = _selectedBeforeDrag;
    // Inclusive in either direction; disabled cells in the run stay unselected.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        if (_cells[i].isEnabled())
            _selected[i] = true;
    update();
}

int VQIPhotoMatrix::indexAtPoint(const QPoint& point) const {
    // Negative coordinates are turned away here because integer division truncates toward zero: x
    // = -50 would otherwise give column 0.
    if (point.x() < 0 || point.y() < 0 || _columns == 0)
        return -1;
    const int column = point.x() / VQIPhotoButtonCell::kWidth;
    const int row = point.y() / VQIPhotoButtonCell::kHeight;
    if (column >= _columns || row >= _rows)
        return -1;
    return row * _columns + column;
}

void VQIPhotoMatrix::mousePressEvent(QMouseEvent* event) {
    // Cleared first so that a press with another button, or on no enabled cell, leaves no drag
    // running.
    _dragExtends = false;
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAtPoint(event->position().toPoint());
    if (index < 0 || !_cells[index].isEnabled())
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift without an anchor falls to the branches below. The anchor is kept, so a following drag
    // runs from it over the selection as it was before this press.
    if (modifiers & Qt::ShiftModifier && _anchor >= 0) {
        _selectedBeforeDrag = _selected;
        selectRun(_anchor, index, true);
        _dragExtends = true;
    } else if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        // The snapshot leaves this cell out, and a drag follows only when the click selected it;
        // removing a cell starts no drag.
        _selected[index] = !_selected[index];
        _anchor = index;
        _selectedBeforeDrag = _selected;
        _selectedBeforeDrag[index] = false;
        _dragExtends = _selected[index];
        update();
    } else {
        _selected.fill(false);
        _selected[index] = true;
        _anchor = index;
        _selectedBeforeDrag = QList<bool>(_selected.size(), false);
        _dragExtends = true;
        update();
    }
    // Called after every press on an enabled cell, whether or not the selection changed.
    if (action)
        action();
}

void VQIPhotoMatrix::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !_dragExtends || _anchor < 0)
        return;
    const int index = indexAtPoint(event->position().toPoint());
    if (index < 0)
        return;
    // Compared so that action runs only when the move changed the selection, not on every mouse
    // move within a cell.
    const QList<bool> before = _selected;
    selectRun(_anchor, index, false);
    if (_selected != before && action)
        action();
}

void VQIPhotoMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = indexAtPoint(event->position().toPoint());
    if (index >= 0 && _cells[index].isEnabled() && doubleAction)
        doubleAction();
}

void VQIPhotoMatrix::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int i = 0; i < _cells.size(); ++i) {
        const QRect frame = cellFrameAtIndex(i);
        if (!frame.intersects(event->rect()))
            continue;
        VQIPhotoButtonCell& cell = _cells[i];
        // Thumbnails are asked for only as cells are drawn, so rows never scrolled into view are
        // never read; the flag keeps repeated paints from asking twice.
        if (cell.isEnabled() && !cell.thumbnailRequested())
            requestThumbnail(i);
        cell.drawInteriorWithFrame(painter, frame, _selected[i]);
    }
}

void VQIPhotoMatrix::requestThumbnail(int index) {
    VQIPhotoButtonCell& cell = _cells[index];
    cell.setThumbnailRequested(true);
    // Photo, tag and bounds are copied into the task, as the cell list may be rebuilt before it
    // runs; the bounds are the same 80 x 80 box imageRectInFrame fits into.
    const QVariantMap photo = cell.thumbnailSource();
    const int tag = cell.tag();
    const QRect frame = cellFrameAtIndex(index);
    const Size bounds{float(frame.width() - 2 * VQIPhotoButtonCell::kInset),
                      float(frame.height() - 2 * VQIPhotoButtonCell::kTitleBand)};
    _thumbnailReaders.start([grid = QPointer(this), photo, tag, bounds] {
        const Image image = iPhotoThumnailImage(photo, bounds);
        // Posted to the application object so the result is handled on the main thread; the
        // guarded pointer is null if the grid went away meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [grid, tag, image] {
                if (grid)
                    grid->thumbnailRead(tag, image);
            },
            Qt::QueuedConnection);
    });
}

void VQIPhotoMatrix::thumbnailRead(int tag, const Image& image) {
    for (int i = 0; i < _cells.size(); ++i) {
        // Matched by tag, not index; a result whose tag no enabled cell carries is dropped.
        if (_cells[i].isEnabled() && _cells[i].tag() == tag) {
            _cells[i].setImage(image);
            update(cellFrameAtIndex(i));
            return;
        }
    }
}
