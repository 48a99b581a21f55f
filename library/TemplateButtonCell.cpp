/*
 * Draws template cells and runs the grid that holds them. Each cell paints its thumbnail, reduced
 * to fit the area above a two-line name band, then an optional check mark, then its name as laid
 * out by titleLines. The matrix keeps a flat list of cells in reading order with one selected
 * index and lays them out on a fixed cell size without spacing. It maps points, keys and tool-tip
 * requests to indices. Mouse and key input select enabled cells through selectCellAtIndex and then
 * call the action or doubleAction callbacks. Reshaping the list also notifies the accessibility
 * layer.
 */
#include "library/TemplateButtonCell.h"

#include "library/TemplateMatrixAccessible.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/GridNavigation.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>

// Carriage returns are replaced as well as line feeds, so a CRLF pair becomes two blanks; other
// whitespace is kept as given.
void TemplateButtonCell::setDescription(const QString& description) {
    QString oneLine = description;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    _description = oneLine;
}

// A resource that cannot be loaded gives a default Image, which callers test with isNull before
// drawing.
Image TemplateButtonCell::namedImage(const QString& name) {
    const QImage pixels = Resources::applicationImageNamed(name);
    return pixels.isNull() ? Image() : Image(pixels);
}

void TemplateButtonCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                               bool on) const {
    // When the background step reports false, nothing else of the cell is drawn: no thumbnail,
    // check mark or name.
    if (!drawBackgroundWithFrame(painter, frame, on))
        return;
    // The thumbnail area is the frame less the name band at its bottom, so a 100 x 120 cell leaves
    // 100 x 90.
    const QRect imageArea = frame.adjusted(0, 0, 0, -kTitleBand);
    if (const Image& picture = image(); !picture.isNull()) {
        // Never enlarged; a thumbnail taller than the area is reduced to fit.
        QSizeF size = picture.size().toQSizeF();
        // Example: a 200 x 150 thumbnail in a 100 x 90 area scales by the smaller ratio, 0.5, to
        // 100 x 75, while a 60 x 40 one stays 60 x 40. Either is then centred in the area.
        if (size.width() > imageArea.width() || size.height() > imageArea.height())
            size.scale(imageArea.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(imageArea).center());
        painter.drawImage(target, picture.pixels());
    }
    if (_drawsCheckmark) {
        const Image check = namedImage(QStringLiteral("Checkmark"));
        if (!check.isNull()) {
            const QSizeF size = check.size().toQSizeF();
            // Its top-left corner 2 points in, above the image area's bottom.
            const QPointF topLeft(imageArea.left() + 2, imageArea.bottom() + 1 - kCheckmarkRise);
            painter.drawImage(QRectF(topLeft, size), check.pixels());
        }
    }
    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(titleColor(on));
    // The name is wrapped at the frame's full width. Its lines are joined with line breaks and
    // centred together in the band, so a one-line name sits in the band's middle.
    const QStringList lines = titleLines(title(), font, frame.width());
    // The band is the frame's last kTitleBand rows: a frame from y 0 to 119 gives a band from y 90
    // to 119.
    const QRect band(frame.left(), frame.bottom() + 1 - kTitleBand, frame.width(), kTitleBand);
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, lines.join(QLatin1Char('\n')));
}

QFont TemplateButtonCell::titleFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(kTitlePointSize);
    return font;
}

QStringList TemplateButtonCell::titleLines(const QString& title, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines;
    // simplified() collapses runs of whitespace to single blanks, so each indexOf(' ') below lands
    // on a word boundary.
    QString rest = title.simplified();
    // With kTitleLines at 2, the loop breaks off at most one line, and whatever remains goes onto
    // the last line.
    while (!rest.isEmpty() && lines.size() < kTitleLines - 1 &&
           metrics.horizontalAdvance(rest) > width) {
        // The most words that fit; a first word wider than the line is cut.
        qsizetype end = rest.indexOf(QLatin1Char(' '));
        if (end < 0 || metrics.horizontalAdvance(rest.left(end)) > width)
            break;
        // The break moves to each later blank while the text before it still fits. indexOf returns
        // -1 past the last blank, which ends the loop.
        for (qsizetype next = rest.indexOf(QLatin1Char(' '), end + 1);
             next > 0 && metrics.horizontalAdvance(rest.left(next)) <= width;
             next = rest.indexOf(QLatin1Char(' '), next + 1))
            end = next;
        // Example: if "Brochure Cover" fits the width but "Brochure Cover (Letter)" does not, the
        // first line is "Brochure Cover" and the blank after it is dropped.
        lines.append(rest.left(end));
        rest = rest.mid(end + 1);
    }
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideMiddle, width));
    return lines;
}

TemplateButtonMatrix::TemplateButtonMatrix(QWidget* parent) : QWidget(parent) {
    // Strong focus lets the grid take keyboard focus by tab and by click, which the key handling
    // and the focus frame depend on.
    setFocusPolicy(Qt::StrongFocus);
    TemplateMatrixAccessible::install();
}

void TemplateButtonMatrix::renewRowsColumns(int rows, int columns,
                                            const TemplateButtonCell& prototype) {
    _rows = rows;
    _columns = columns;
    // The cell count is computed in qsizetype rather than int.
    _cells = QList<TemplateButtonCell>(qsizetype(rows) * columns, prototype);
    // The old index may now name a different template or lie past the end, so the selection is
    // dropped.
    _selected = -1;
    update();
    TemplateMatrixAccessible::cellsChanged(this);
}

void TemplateButtonMatrix::reflow(int rows, int columns, const TemplateButtonCell& prototype) {
    _rows = rows;
    _columns = columns;
    // Cells up to the new count keep their place in reading order, so a cell can land in another
    // row and column; added cells are copies of the prototype.
    _cells.resize(qsizetype(rows) * columns, prototype);
    // A selection that still falls inside the list is kept, even though its cell may now sit
    // elsewhere in the grid.
    if (_selected >= _cells.size())
        _selected = -1;
    update();
    TemplateMatrixAccessible::cellsChanged(this);
}

void TemplateButtonMatrix::reflowToColumns(int columns, int count,
                                           const TemplateButtonCell& prototype) {
    // Rounds up: 7 cells in rows of 3 give 3 rows and 9 slots, and the last two slots are
    // prototype copies when the list held only 7 cells.
    const int rows = (count + columns - 1) / columns;
    if (columns == _columns && rows == _rows)
        return;
    // The selection is remembered by tag rather than by index, because the reshape can move cells.
    // A tag of 0 counts as no selection, and then nothing is reselected.
    const TemplateButtonCell* selected = selectedCell();
    const int tag = selected ? selected->tag() : 0;
    reflow(rows, columns, prototype);
    sizeToCells();
    if (tag)
        selectCellWithTag(tag);
}

TemplateButtonCell* TemplateButtonMatrix::cellAtRowColumn(int row, int column) {
    if (row < 0 || row >= _rows || column < 0 || column >= _columns)
        return nullptr;
    // The index is row-major: row 2, column 1 in a 3-column grid is index 7.
    return &_cells[row * _columns + column];
}

QRect TemplateButtonMatrix::cellFrameAtRowColumn(int row, int column) const {
    // Example: cell (1, 2) of 100 x 120 cells starts at (200, 120).
    return {QPoint(column * _cellSize.width(), row * _cellSize.height()), _cellSize};
}

void TemplateButtonMatrix::setCellSize(QSize size) {
    _cellSize = size;
    update();
}

TemplateButtonCell* TemplateButtonMatrix::selectedCell() {
    return _selected >= 0 ? &_cells[_selected] : nullptr;
}

QRect TemplateButtonMatrix::selectedCellFrame() const {
    if (_selected < 0 || _columns == 0)
        return {};
    // Index 7 with 3 columns maps back to row 2, column 1.
    return cellFrameAtRowColumn(_selected / _columns, _selected % _columns);
}

bool TemplateButtonMatrix::selectCellAtIndex(int index) {
    // An out-of-range index, including -1 from indexAtPoint, or a disabled cell leaves the
    // selection as it was. Selecting the cell already selected still returns true.
    if (index < 0 || index >= _cells.size() || !_cells[index].isEnabled())
        return false;
    _selected = index;
    update();
    return true;
}

bool TemplateButtonMatrix::selectCellWithTag(int tag) {
    // Takes the first enabled cell that carries the tag; disabled cells with that tag are passed
    // over.
    for (int i = 0; i < _cells.size(); ++i)
        if (_cells[i].isEnabled() && _cells[i].tag() == tag)
            return selectCellAtIndex(i);
    return false;
}

void TemplateButtonMatrix::sizeToCells() {
    // The widget is sized to exactly cover the cells: 3 columns and 4 rows of 100 x 120 give 300 x
    // 480.
    resize(_columns * _cellSize.width(), _rows * _cellSize.height());
}

int TemplateButtonMatrix::indexAtPoint(const QPoint& point) const {
    if (point.x() < 0 || point.y() < 0 || _columns == 0)
        return -1;
    // Integer division places the point: x 250 with 100-point cells is column 2.
    const int column = point.x() / _cellSize.width();
    const int row = point.y() / _cellSize.height();
    if (column >= _columns || row >= _rows)
        return -1;
    return row * _columns + column;
}

bool TemplateButtonMatrix::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAtPoint(help->pos());
    // Empty areas, disabled cells and untitled cells hide any tip already showing, rather than
    // leaving the previous cell's text up.
    if (index < 0 || !_cells[index].isEnabled() || _cells[index].title().isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The cell's frame is passed as the tip's rectangle, so Qt hides the tip once the pointer
    // leaves that cell.
    QToolTip::showText(help->globalPos(), _cells[index].title(), this,
                       cellFrameAtRowColumn(index / _columns, index % _columns));
    return true;
}

void TemplateButtonMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < _cells.size(); ++i)
        _cells[i].drawInteriorWithFrame(painter, cellFrameAtRowColumn(i / _columns, i % _columns),
                                        i == _selected);
    if (const int focused = focusIndex(); focused >= 0 && hasFocus()) {
        // Dotted in the title's colour: as plain on the selection's fill as beside it.
        painter.setPen(QPen(TemplateButtonCell::titleColor(focused == _selected), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The extra -1 at right and bottom offsets the pixel a 1-wide pen draws past a rectangle's
        // right and bottom edges, which keeps the inset equal on all sides. In a cell from 0 to 99
        // the dots run from 2 to 97.
        painter.drawRect(
            cellFrameAtRowColumn(focused / _columns, focused % _columns)
                .adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    }
}

void TemplateButtonMatrix::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The widget repaints on both focus changes because the focus frame is drawn only while it has
    // focus.
    update();
}

void TemplateButtonMatrix::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

int TemplateButtonMatrix::firstEnabledIndex() const {
    const auto first =
        std::find_if(_cells.begin(), _cells.end(),
                     [](const TemplateButtonCell& cell) { return cell.isEnabled(); });
    return first == _cells.end() ? -1 : int(first - _cells.begin());
}

int TemplateButtonMatrix::focusIndex() const {
    return _selected >= 0 ? _selected : firstEnabledIndex();
}

QScrollArea* TemplateButtonMatrix::enclosingScrollArea() const {
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            return area;
    return nullptr;
}

int TemplateButtonMatrix::rowsPerPage() const {
    const QScrollArea* area = enclosingScrollArea();
    const int shown = area ? area->viewport()->height() : height();
    // Example: a 500-point viewport over 120-point cells gives 4 rows. A viewport shorter than one
    // cell still gives 1, and a zero cell height is taken as 1.
    return std::max(1, shown / std::max(1, _cellSize.height()));
}

int TemplateButtonMatrix::indexForStep(GridStep step) const {
    const int first = firstEnabledIndex();
    if (first < 0 || _columns == 0)
        return -1;
    int last = int(_cells.size()) - 1;
    // This loop stops because first >= 0 guarantees at least one enabled cell.
    while (!_cells[last].isEnabled())
        --last;
    if (_selected < 0)
        return step == GridStep::End ? last : first;
    // Navigation is bounded by the last enabled cell, so trailing disabled cells are never
    // reached. A step that lands on a disabled cell inside that range moves nothing.
    const int target = GridNavigation::target(step, _selected, last + 1, _columns, rowsPerPage());
    return target >= 0 && _cells[target].isEnabled() ? target : -1;
}

void TemplateButtonMatrix::scrollCellToVisible(int index) {
    QScrollArea* area = enclosingScrollArea();
    if (!area)
        return;
    // The exact middle: QRect's centre lies half a pixel up and left of it.
    const QRect frame = cellFrameAtRowColumn(index / _columns, index % _columns);
    // Margins of half the cell around its middle bring the whole cell into view. A 100 x 120 cell
    // at (100, 240) asks for x 100 to 200 and y 240 to 360.
    area->ensureVisible(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2,
                        frame.width() / 2, frame.height() / 2);
}

void TemplateButtonMatrix::keyPressEvent(QKeyEvent* event) {
    // Shortcuts of the window pass by.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QWidget::keyPressEvent(event);
    // Taken also where they move nothing: they are not the scroll area's.
    if (const std::optional<GridStep> step = GridNavigation::stepForKey(event->key())) {
        // A step onto the cell already selected sends no action.
        if (const int target = indexForStep(*step);
            target >= 0 && target != _selected && selectCellAtIndex(target)) {
            scrollCellToVisible(target);
            if (action)
                action();
        }
        return;
    }
    // Return and Enter send the double action whether or not a cell is selected.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // May end the grid's sheet: nothing of the grid is touched after it.
        if (doubleAction)
            doubleAction();
        return;
    }
    // Other keys go to QWidget, which ignores them so they pass to the parent.
    QWidget::keyPressEvent(event);
}

void TemplateButtonMatrix::mousePressEvent(QMouseEvent* event) {
    // A press between or beyond cells, or on a disabled cell, selects and sends nothing. A press
    // on the selected cell sends the action again.
    if (selectCellAtIndex(indexAtPoint(event->position().toPoint())) && action)
        action();
}

void TemplateButtonMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a press before the double click, so action has already been sent for this cell
    // when doubleAction follows.
    const int index = indexAtPoint(event->position().toPoint());
    if (selectCellAtIndex(index) && doubleAction)
        doubleAction();
}
