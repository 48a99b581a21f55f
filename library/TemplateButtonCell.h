#pragma once

#include "platform/ui/ButtonCell.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;
class QScrollArea;
enum class GridStep;

// One template of a template grid: its thumbnail above its name, and the check
// mark of the current master. Drawn in the grid's coordinates, y downward.
// Names of one series differ at their end ("... (A4)", "... (Letter)"): the
// name wraps onto a second line, which is cut in its middle when the name is
// longer still; the grid's tool tip holds it whole.
class TemplateButtonCell : public ButtonCell {
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 120;
    // The name's band at the bottom of the cell: two lines.
    static constexpr int kTitleBand = 30;
    static constexpr int kTitleLines = 2;
    static constexpr qreal kTitlePointSize = 10;
    // The check mark stands this far above the bottom of the thumbnail's area.
    static constexpr int kCheckmarkRise = 16;

    QString fileName() const { return _fileName; }
    void setFileName(const QString& name) { _fileName = name; }
    QString category() const { return _category; }
    void setCategory(const QString& category) { _category = category; }
    QString documentID() const { return _documentID; }
    void setDocumentID(const QString& documentID) { _documentID = documentID; }
    // Shown on one line: line breaks become blanks.
    QString description() const { return _description; }
    void setDescription(const QString& description);
    bool drawsCheckmark() const { return _drawsCheckmark; }
    void setDrawsCheckmark(bool flag) { _drawsCheckmark = flag; }

    // A disabled cell draws nothing; an "on" cell is filled in the selection colour.
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame, bool on) const;
    // The name as the cell shows it, one entry a line, at most kTitleLines.
    static QStringList titleLines(const QString& title, const QFont& font, int width);
    static QFont titleFont();

    // An image of the application's images folder by name; null when missing.
    static Image namedImage(const QString& name);

private:
    QString _fileName;
    QString _category;
    QString _documentID;
    QString _description;
    bool _drawsCheckmark = false;
};

// A radio grid of template cells without spacing, filled row by row; cells
// are 100 x 120 points unless set otherwise. At most one cell is selected;
// only enabled cells can be.
//
// The keyboard works it as the mouse does: the arrow keys, Home, End, Page Up
// and Page Down select a cell, which scrolls into view, and send the action
// (with nothing selected, End selects the last cell and the others the
// first); Return and Enter send the double action. The grid with the focus
// frames the selected cell, or the first when none is selected.
class TemplateButtonMatrix : public QWidget {
    Q_OBJECT

public:
    explicit TemplateButtonMatrix(QWidget* parent = nullptr);

    // Every cell a copy of the prototype; the selection is cleared.
    void renewRowsColumns(int rows, int columns, const TemplateButtonCell& prototype);
    // Keeps the cells in reading order, cut or padded with the prototype.
    void reflow(int rows, int columns, const TemplateButtonCell& prototype);
    // `count` cells in rows of `columns`, then sized to the cells; the selected
    // cell stays selected. A grid of that shape already is left alone.
    void reflowToColumns(int columns, int count, const TemplateButtonCell& prototype);
    int numberOfRows() const { return _rows; }
    int numberOfColumns() const { return _columns; }
    QList<TemplateButtonCell>& cells() { return _cells; }
    TemplateButtonCell* cellAtRowColumn(int row, int column);
    QRect cellFrameAtRowColumn(int row, int column) const;
    // -1 for none.
    int selectedIndex() const { return _selected; }
    TemplateButtonCell* selectedCell();
    QRect selectedCellFrame() const;
    // Selects the enabled cell at the index (reading order); false otherwise.
    bool selectCellAtIndex(int index);
    bool selectCellWithTag(int tag);
    void sizeToCells();
    QSize cellSize() const { return _cellSize; }
    void setCellSize(QSize size);

    // Sent on a click or key that selects a cell, and on a double click on a
    // cell or Return.
    std::function<void()> action;
    std::function<void()> doubleAction;

protected:
    // A tool tip over an enabled cell holds its whole title.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The cell's index in reading order; -1 between or beyond the cells.
    int indexAtPoint(const QPoint& point) const;

private:
    // The focus frame lies this far inside its cell.
    static constexpr int kFocusInset = 2;

    int firstEnabledIndex() const;
    // The cell the focus frame marks: the selected one, else the first enabled; -1 for none.
    int focusIndex() const;
    // Where the step takes the selection; -1 for none.
    int indexForStep(GridStep step) const;
    QScrollArea* enclosingScrollArea() const;
    // Rows of cells the enclosing scroll area shows at once, at least one.
    int rowsPerPage() const;
    void scrollCellToVisible(int index);

    QSize _cellSize{TemplateButtonCell::kWidth, TemplateButtonCell::kHeight};

    int _rows = 0;
    int _columns = 0;
    QList<TemplateButtonCell> _cells;
    int _selected = -1;
};
