#include "library/TemplateButtonCell.h"

#include "platform/foundation/Resources.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

void TemplateButtonCell::setDescription(const QString& description) {
    QString oneLine = description;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    _description = oneLine;
}

Image TemplateButtonCell::namedImage(const QString& name) {
    const QImage pixels = Resources::applicationImageNamed(name);
    return pixels.isNull() ? Image() : Image(pixels);
}

void TemplateButtonCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                               bool on) const {
    if (!drawBackgroundWithFrame(painter, frame, on))
        return;
    const QRect imageArea = frame.adjusted(0, 0, 0, -kTitleBand);
    if (const Image& picture = image(); !picture.isNull()) {
        // Never enlarged; a thumbnail taller than the area is reduced to fit.
        QSizeF size = picture.size().toQSizeF();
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
    const QStringList lines = titleLines(title(), font, frame.width());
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
    QString rest = title.simplified();
    while (!rest.isEmpty() && lines.size() < kTitleLines - 1 &&
           metrics.horizontalAdvance(rest) > width) {
        // The most words that fit; a first word wider than the line is cut.
        qsizetype end = rest.indexOf(QLatin1Char(' '));
        if (end < 0 || metrics.horizontalAdvance(rest.left(end)) > width)
            break;
        for (qsizetype next = rest.indexOf(QLatin1Char(' '), end + 1);
             next > 0 && metrics.horizontalAdvance(rest.left(next)) <= width;
             next = rest.indexOf(QLatin1Char(' '), next + 1))
            end = next;
        lines.append(rest.left(end));
        rest = rest.mid(end + 1);
    }
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideMiddle, width));
    return lines;
}

TemplateButtonMatrix::TemplateButtonMatrix(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TemplateButtonMatrix::renewRowsColumns(int rows, int columns,
                                            const TemplateButtonCell& prototype) {
    _rows = rows;
    _columns = columns;
    _cells = QList<TemplateButtonCell>(qsizetype(rows) * columns, prototype);
    _selected = -1;
    update();
}

void TemplateButtonMatrix::reflow(int rows, int columns, const TemplateButtonCell& prototype) {
    _rows = rows;
    _columns = columns;
    _cells.resize(qsizetype(rows) * columns, prototype);
    if (_selected >= _cells.size())
        _selected = -1;
    update();
}

void TemplateButtonMatrix::reflowToColumns(int columns, int count,
                                           const TemplateButtonCell& prototype) {
    const int rows = (count + columns - 1) / columns;
    if (columns == _columns && rows == _rows)
        return;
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
    return &_cells[row * _columns + column];
}

QRect TemplateButtonMatrix::cellFrameAtRowColumn(int row, int column) const {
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
    return cellFrameAtRowColumn(_selected / _columns, _selected % _columns);
}

bool TemplateButtonMatrix::selectCellAtIndex(int index) {
    if (index < 0 || index >= _cells.size() || !_cells[index].isEnabled())
        return false;
    _selected = index;
    update();
    return true;
}

bool TemplateButtonMatrix::selectCellWithTag(int tag) {
    for (int i = 0; i < _cells.size(); ++i)
        if (_cells[i].isEnabled() && _cells[i].tag() == tag)
            return selectCellAtIndex(i);
    return false;
}

void TemplateButtonMatrix::sizeToCells() {
    resize(_columns * _cellSize.width(), _rows * _cellSize.height());
}

int TemplateButtonMatrix::indexAtPoint(const QPoint& point) const {
    if (point.x() < 0 || point.y() < 0 || _columns == 0)
        return -1;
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
    if (index < 0 || !_cells[index].isEnabled() || _cells[index].title().isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), _cells[index].title(), this,
                       cellFrameAtRowColumn(index / _columns, index % _columns));
    return true;
}

void TemplateButtonMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < _cells.size(); ++i)
        _cells[i].drawInteriorWithFrame(painter, cellFrameAtRowColumn(i / _columns, i % _columns),
                                        i == _selected);
}

void TemplateButtonMatrix::mousePressEvent(QMouseEvent* event) {
    if (selectCellAtIndex(indexAtPoint(event->position().toPoint())) && action)
        action();
}

void TemplateButtonMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = indexAtPoint(event->position().toPoint());
    if (selectCellAtIndex(index) && doubleAction)
        doubleAction();
}
