#pragma once

#include "catalog/VQAlbumTableView.h"
#include "catalog/VQIPhotoMatrix.h"
#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;

// The sheet in which the user picks photos of the iPhoto library: the album
// table, a grid of the shown album's photos with their captions, a summary
// line, OK and Cancel. It keeps its size and the last album in the settings
// when OK ends it, and follows re-reads of the library while it is open: the
// photos are shown anew from the re-read data, and a library that is gone
// ends the sheet as Cancel does. The album shown is the one in the table's
// selected row (the last one selected when there are several). While the
// library is being read, the sheet says so, and shows what it reads once it
// has been read.
class VQIPhotoSelector : public WindowController, public VQAlbumTableDataSource {
    Q_OBJECT

public:
    static constexpr int kLineScroll = VQIPhotoButtonCell::kHeight;
    static constexpr int kPageScroll = 2 * VQIPhotoButtonCell::kHeight;

    VQIPhotoSelector();
    ~VQIPhotoSelector() override;

    // Runs the sheet on the window through the dialog seam; `done` gets the
    // return code (1 for OK, 0 for Cancel) once it has ended. The caller reads
    // `selectedPaths` there and then lets the selector go.
    void beginSheetForWindow(QWidget* parent, std::function<void(int)> done);

    void albumSelectionHasChanged();
    const std::optional<QVariantMap>& selectedAlbum() const { return _selectedAlbum; }
    void setSelectedAlbum(const std::optional<QVariantMap>& album);
    const QVariantList& displayedPhotoSet() const { return _displayedPhotoSet; }
    void setDisplayedPhotoSet(const QVariantList& photos);
    void buildMatrix();
    void selectorHasResized();
    void updateSelectionState();
    // The image files of the selected photos, in grid order.
    QStringList selectedPaths() const;

    void doOKButtonPressed();
    void doCancelButtonPressed();
    void doPhotoSelectionChanged();
    void doSelectAllPhotosInAlbum();
    void iPhotoBridgeUpdated();
    // Shows whether the library is being read.
    void updateReadingState();

    int numberOfRowsInTableView(const QTableView* table) override;
    QString tableViewObjectValueForTableColumnRow(const QTableView* table, int column,
                                                  int row) override;

    // Columns the photo scroll view's content width holds, at least one.
    int columnsForWidth() const;
    int contentWidth() const;
    int contentHeight() const;
    int displayedPhotoCount() const { return _displayedPhotoCount; }

    QDialog* dialog() const { return _dialog; }
    VQAlbumTableView* albumsTable() const { return _iPhotoAlbumsTable; }
    QScrollArea* photosScrollView() const { return _iPhotoPhotosScrollView; }
    QLabel* selectionSummaryField() const { return _iPhotoSelectionSummaryField; }
    // Shown while the library is being read.
    QWidget* readingIndicator() const { return _readingIndicator; }
    QPushButton* okButton() const { return _iPhotoOKButton; }
    QPushButton* cancelButton() const { return _iPhotoCancelButton; }
    // Null while no photos are shown.
    VQIPhotoMatrix* matrix() const { return _theMatrix; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    // The album table's row of the album with that identifier; -1 for none.
    int rowOfAlbumID(int albumID);
    void releaseMatrix();
    void endSheet(int returnCode);

    QDialog* _dialog = nullptr;
    QLabel* _iPhotoAlbumsLabel = nullptr;
    VQAlbumTableView* _iPhotoAlbumsTable = nullptr;
    QPushButton* _iPhotoCancelButton = nullptr;
    QPushButton* _iPhotoOKButton = nullptr;
    QLabel* _iPhotoPhotosLabel = nullptr;
    QScrollArea* _iPhotoPhotosScrollView = nullptr;
    QLabel* _iPhotoSelectionSummaryField = nullptr;
    QWidget* _readingIndicator = nullptr;
    VQIPhotoMatrix* _theMatrix = nullptr;
    std::optional<QVariantMap> _selectedAlbum;
    QVariantList _displayedPhotoSet;
    int _displayedPhotoCount = 0;
    // Set while the library was re-read: the photos are shown anew even when
    // their dictionaries read the same.
    bool _photosStale = false;
    // Set while the selector changes the table's selection itself.
    bool _settingAlbums = false;
    bool _ended = false;
};
