/*
 * Presents a TemplateButtonMatrix to Qt accessibility as a list whose items are its enabled cells.
 * install registers a factory that answers for the TemplateButtonMatrix and VQDragMatrix class
 * names with a MatrixList. The MatrixList creates CellItem interfaces only when asked, registers
 * them with QAccessible and caches their ids by position. Each CellItem keeps only a guarded
 * pointer to the grid and its position among the enabled cells, so it finds its actual cell again
 * on every query. cellsChanged posts a reorder event so that clients fetch the children again.
 */
#include "library/TemplateMatrixAccessible.h"

#include "library/TemplateButtonCell.h"
#include "platform/foundation/LocalizedStrings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// The index of the `item`-th enabled cell, in reading order; -1 for none.
int cellOfItem(TemplateButtonMatrix& matrix, int item) {
    const QList<TemplateButtonCell>& cells = matrix.cells();
    // Counts `item` down on each enabled cell, and disabled cells are skipped before the
    // decrement. With cells enabled as [yes, no, yes] and item 1: index 0 lowers item to 0, index
    // 1 is skipped, and index 2 matches, so the result is 2.
    for (int index = 0; index < cells.size(); ++index)
        if (cells[index].isEnabled() && item-- == 0)
            return index;
    return -1;
}

// Counts the same enabled cells that cellOfItem walks, so every item from 0 to count - 1 maps to a
// cell.
int itemCount(TemplateButtonMatrix& matrix) {
    int count = 0;
    for (const TemplateButtonCell& cell : matrix.cells())
        count += cell.isEnabled();
    return count;
}

// One template's cell; it stands for whichever template the grid shows at its
// place, as a grid that changes tells the reader to look again.
class CellItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `item` is a position among the enabled cells, not an index into cells().
    CellItem(TemplateButtonMatrix* matrix, int item) : _matrix(matrix), _item(item) {}

    // The item turns invalid, but is not deleted, once the grid is gone or has fewer enabled cells
    // than its position needs.
    bool isValid() const override { return _matrix && cell() >= 0; }
    // A cell has no QObject of its own, so its window and parent come from the grid.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return _matrix ? _matrix->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        // The interface QAccessible holds for the grid; with the factory installed, that is a
        // MatrixList.
        return QAccessible::queryAccessibleInterface(_matrix.data());
    }
    // A cell is a leaf: it has no children, so every child query answers empty.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        // The cell is looked up again here, so the name follows whichever template now sits at
        // this position.
        const int index = cell();
        if (index < 0)
            return {};
        const TemplateButtonCell& shown = _matrix->cells()[index];
        switch (t) {
        case QAccessible::Name:
            return shown.title();
        case QAccessible::Description:
            return shown.description();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const int index = cell();
        // A grid with no columns has no frame to report, and this check also keeps the division
        // below from being by zero.
        if (index < 0 || _matrix->numberOfColumns() < 1)
            return {};
        const int columns = _matrix->numberOfColumns();
        // Cells run row by row: index 7 with 3 columns is row 2, column 1. The frame is in grid
        // coordinates and is mapped to the screen, as accessibility rectangles are global.
        const QRect frame = _matrix->cellFrameAtRowColumn(index / columns, index % columns);
        return QRect(_matrix->mapToGlobal(frame.topLeft()), frame.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        // Compares against the cell index, which also counts disabled cells. isValid comes first
        // so that a vanished grid is not dereferenced.
        state.selected = isValid() && _matrix->selectedIndex() == cell();
        // A cell reports focus only while it is selected and the grid itself has keyboard focus.
        state.focused = state.selected && _matrix->hasFocus();
        state.invisible = !_matrix || !_matrix->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The press action is the only extra interface offered; every other type gets null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid())
            return;
        // The grid's action callback runs only when the selection succeeded and a callback is set.
        if (_matrix->selectCellAtIndex(cell()) && _matrix->action)
            _matrix->action();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    int cell() const { return _matrix ? cellOfItem(*_matrix, _item) : -1; }

    // QPointer turns null when the grid is destroyed, so an item that outlives the grid answers as
    // invalid.
    QPointer<TemplateButtonMatrix> _matrix;
    const int _item;
};

class MatrixList : public QAccessibleWidget {
public:
    explicit MatrixList(TemplateButtonMatrix* matrix)
        : QAccessibleWidget(matrix, QAccessible::List) {}
    // Removes every cached item from QAccessible's registry together with the list.
    ~MatrixList() override { forgetItems(); }

    // interfaceFor creates a MatrixList only for an object that qobject_cast has confirmed, so
    // this cast holds.
    TemplateButtonMatrix* matrix() const { return static_cast<TemplateButtonMatrix*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // A grid without its own accessible name gets the localized TEMPLATE_GRID text.
        if (t == QAccessible::Name && matrix()->accessibleName().isEmpty())
            return localizedString(QStringLiteral("TEMPLATE_GRID"));
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return itemCount(*matrix()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A missing key yields 0, which fails the test. A cached id is reused only while the
        // registry still holds its interface.
        if (const QAccessible::Id id = _items.value(index))
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(id))
                return known;
        // Registering hands the item to QAccessible. The insert overwrites any stale id kept for
        // this position.
        QAccessibleInterface* item = new CellItem(matrix(), index);
        _items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = _items.cbegin(); it != _items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y are screen coordinates, matching rect(). Calling child() creates and registers
        // any item not yet cached.
        for (int index = 0; index < childCount(); ++index)
            if (QAccessibleInterface* item = child(index); item->rect().contains(x, y))
                return item;
        return nullptr;
    }

    // After this, child() builds fresh items on demand.
    void forgetItems() {
        for (const QAccessible::Id id : std::as_const(_items))
            QAccessible::deleteAccessibleInterface(id);
        _items.clear();
    }

private:
    // Mutable because the const child() fills the cache.
    mutable QHash<int, QAccessible::Id> _items;
};

// The factory for QAccessible. It checks the class name first and then confirms the type with
// qobject_cast. Any other object gets null, so Qt uses its other factories.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (className == QLatin1String("TemplateButtonMatrix") ||
        className == QLatin1String("VQDragMatrix"))
        if (auto* matrix = qobject_cast<TemplateButtonMatrix*>(object))
            return new MatrixList(matrix);
    return nullptr;
}

} // namespace

namespace TemplateMatrixAccessible {

void install() {
    // The static's initializer runs only once, so repeated calls never add the factory twice.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
}

void cellsChanged(TemplateButtonMatrix* matrix) {
    // With no accessibility client active, there is nobody to tell.
    if (!QAccessible::isActive())
        return;
    // ObjectReorder tells clients to fetch the children again. The cached items stay, since each
    // one resolves its cell anew.
    QAccessibleEvent event(matrix, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace TemplateMatrixAccessible
