#pragma once

#include "platform/ui/Commands.h"

#include <QPointer>
#include <QTableView>

class VQAlbumTableModel;

// What the album table shows, asked of its data source row by row.
class VQAlbumTableDataSource {
public:
    virtual ~VQAlbumTableDataSource();
    virtual int numberOfRowsInTableView(const QTableView* table) = 0;
    virtual QString tableViewObjectValueForTableColumnRow(const QTableView* table, int column,
                                                          int row) = 0;
};

// The album table of the iPhoto album selector: one column of album names,
// several rows selectable. Select All (its key or the menu command while the
// table has the focus) selects the photos of the album shown rather than
// every album, by asking a selector that is its data source; with any other
// data source it does nothing.
class VQAlbumTableView : public QTableView, public CommandResponder {
    Q_OBJECT

public:
    explicit VQAlbumTableView(QWidget* parent = nullptr);
    ~VQAlbumTableView() override;

    // Not owned; the source must outlive the table or be unset first.
    void setDataSource(VQAlbumTableDataSource* source);
    VQAlbumTableDataSource* dataSource() const { return _dataSource; }
    // Asks the data source again; the selection is cleared.
    void reloadData();
    int numberOfRows() const;
    // The row last selected or added to the selection; -1 without one.
    int selectedRow() const;
    void selectRow(int row);
    static bool allowsMultipleSelection() { return true; }

    void selectAll() override;

    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action, QAction* sender) override;

private:
    VQAlbumTableDataSource* _dataSource = nullptr;
    VQAlbumTableModel* _model = nullptr;
};
