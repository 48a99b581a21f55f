/*
 * A one-column table whose rows come from a data source, through a private model that asks the
 * source for every count and cell. reloadData only resets that model. Rows are selected whole, and
 * several can be selected at once. Select All goes to the data source when it is a
 * VQIPhotoSelector and does nothing otherwise.
 */
#include "catalog/VQAlbumTableView.h"

#include "catalog/VQIPhotoSelector.h"

#include <QAbstractTableModel>
#include <QHeaderView>

VQAlbumTableDataSource::~VQAlbumTableDataSource() = default;

// The table's rows as its data source answers them.
class VQAlbumTableModel : public QAbstractTableModel {
public:
    explicit VQAlbumTableModel(VQAlbumTableView& table)
        : QAbstractTableModel(&table), _table(table) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        VQAlbumTableDataSource* source = _table.dataSource();
        // Child indices have no rows, no source gives an empty table, and a negative count from
        // the source becomes 0.
        return parent.isValid() || !source ? 0
                                           : std::max(0, source->numberOfRowsInTableView(&_table));
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        VQAlbumTableDataSource* source = _table.dataSource();
        // Only display text is supplied; every other role gets an empty QVariant.
        if (!source || !index.isValid() || role != Qt::DisplayRole)
            return {};
        return source->tableViewObjectValueForTableColumnRow(&_table, index.column(), index.row());
    }
    // A reset makes the view ask the source for everything again and drops the current selection.
    void reload() {
        beginResetModel();
        endResetModel();
    }

private:
    VQAlbumTableView& _table;
};

VQAlbumTableView::VQAlbumTableView(QWidget* parent)
    : QTableView(parent), _model(new VQAlbumTableModel(*this)) {
    setModel(_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // allowsMultipleSelection is fixed to true, so this is always ExtendedSelection.
    setSelectionMode(allowsMultipleSelection() ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
}

VQAlbumTableView::~VQAlbumTableView() = default;

void VQAlbumTableView::setDataSource(VQAlbumTableDataSource* source) {
    _dataSource = source;
    reloadData();
}

void VQAlbumTableView::reloadData() {
    _model->reload();
}

int VQAlbumTableView::numberOfRows() const {
    return _model->rowCount();
}

// The current row wins while it is selected. Otherwise the highest selected row is used: with rows
// 2 and 5 selected and row 3 current but unselected, the answer is 5.
int VQAlbumTableView::selectedRow() const {
    const QItemSelectionModel* selection = selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row()))
        return current.row();
    int last = -1;
    for (const QModelIndex& index : selection->selectedRows())
        last = std::max(last, index.row());
    return last;
}

void VQAlbumTableView::selectRow(int row) {
    // Rows outside the table are ignored, and the selection is left as it was.
    if (row < 0 || row >= numberOfRows())
        return;
    // This replaces the selection with the whole row and makes it current, which is the row
    // selectedRow then reports.
    selectionModel()->setCurrentIndex(_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
}

void VQAlbumTableView::selectAll() {
    // This replaces QTableView's select-every-row behaviour. A source of any other type gets
    // nothing.
    if (auto* selector = dynamic_cast<VQIPhotoSelector*>(_dataSource))
        selector->doSelectAllPhotosInAlbum();
}

bool VQAlbumTableView::respondsToAction(const QString& action) const {
    // Actions are matched by their full name, colon included.
    return action == QLatin1String("selectAll:");
}

void VQAlbumTableView::performAction(const QString& action, QAction*) {
    if (respondsToAction(action))
        selectAll();
}
