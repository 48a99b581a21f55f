/*
 * Controls the template chooser dialog. The constructor builds the widgets and subscribes to
 * notifications of templates being added and removed. awakeFromNib() then fills the category
 * pop-up, restores the stored size and builds the grid. buildMatrix() rebuilds the whole grid from
 * the shared template manager whenever the category or the template set changes, and it selects
 * and remembers the master template's cell. Resizes only reflow the existing grid. Accept and
 * cancel end the dialog with 1 or 0, and only accept stores the size and sets the master by
 * document ID.
 */
#include "documents/TemplateSelectorWindowController.h"

#include "documents/CatalogDocument.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/ui/ModalAlert.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The sheet's size until the user has chosen one.
constexpr int kDefaultWidth = 460;
constexpr int kDefaultHeight = 440;

// Vertical scrolling by one line and by one page, in points.
constexpr int kLineScroll = 100;
constexpr int kPageScroll = 300;

} // namespace

// The base class is given a new dialog, which is read back as _dialog; every widget below is a
// child of it and is laid out top to bottom.
TemplateSelectorWindowController::TemplateSelectorWindowController()
    : WindowController(new QDialog) {
    _dialog = static_cast<QDialog*>(window());
    _dialog->setWindowTitle(text("TEMPLATE_SELECTOR_TITLE"));
    auto* layout = new QVBoxLayout(_dialog);
    _templateCategoryMenu = new QComboBox(_dialog);
    layout->addWidget(_templateCategoryMenu);
    _templateScrollView = new QScrollArea(_dialog);
    // Tab goes from the pop-up to the grid itself, whose keys choose templates.
    _templateScrollView->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(_templateScrollView, 1);
    // The three labels show the selected template's name, category and description; the mouse can
    // select their text but nothing can edit it.
    for (QLabel** field : {&_selectionName, &_selectionCategory, &_selectionDescription}) {
        *field = new QLabel(_dialog);
        (*field)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(*field);
    }
    _selectionDescription->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(_dialog);
    _acceptButton = buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole);
    _cancelButton = buttons->addButton(text("CANCEL"), QDialogButtonBox::RejectRole);
    // The box passes its focus to its first button, and so reads as a focused
    // nameless panel on the accessibility bus whenever that button has it.
    buttons->setFocusProxy(nullptr);
    layout->addWidget(buttons);
    // A double click on a cell also reaches acceptTemplateSelection(), through the grid's
    // doubleAction set in buildMatrix().
    connect(_acceptButton, &QPushButton::clicked, this, [this] { acceptTemplateSelection(); });
    connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelTemplateSelection(); });
    // activated fires only on a user choice, so setting the current index in awakeFromNib() does
    // not rebuild the grid by itself.
    connect(_templateCategoryMenu, &QComboBox::activated, this,
            [this] { templateCategoryChanged(); });
    _dialog->resize(kDefaultWidth, kDefaultHeight);

    // Any template installed or removed while the chooser exists rebuilds the grid; the destructor
    // removes the observer so that no notification reaches a destroyed controller.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {kTemplateAddedNotify, kTemplateRemovedNotify})
        center.addObserver(this, QString::fromLatin1(name), nullptr,
                           [this](const Notification& n) { templateSetChanged(n); });
}

TemplateSelectorWindowController::~TemplateSelectorWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

CatalogDocument* TemplateSelectorWindowController::catalogDocument() const {
    return qobject_cast<CatalogDocument*>(document());
}

// Must run after the document is set: the category hint and the master's checkmark both come from
// catalogDocument(). Without a document the pop-up stays on the ALL entry and no cell is checked.
void TemplateSelectorWindowController::awakeFromNib() {
    _templateScrollView->setFrameShape(QFrame::StyledPanel);
    _templateScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _templateScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _templateScrollView->verticalScrollBar()->setSingleStep(kLineScroll);
    _templateScrollView->verticalScrollBar()->setPageStep(kPageScroll);

    _templateCategoryMenu->clear();
    // The ALL entry is always first, and buildMatrix() recognises it by its localized text.
    _templateCategoryMenu->addItem(text("ALL"));
    _templateCategoryMenu->addItems(
        NewTemplateManager::sharedTemplateManager()->templateCategories());
    if (CatalogDocument* doc = catalogDocument()) {
        const int hinted =
            _templateCategoryMenu->findText(doc->templateMapper()->getCategoryHint());
        if (hinted >= 0)
            _templateCategoryMenu->setCurrentIndex(hinted);
    }

    const Size stored = host().preferencesNSSizeFor(PrefTemplateSelectorSize);
    const QSize size(int(stored.width), int(stored.height));
    // A stored size with zero width or height keeps the current size.
    if (!size.isEmpty() && size != _dialog->size())
        _dialog->resize(size);
    // The scroll view takes its size from the sheet's before the grid is built.
    _dialog->layout()->activate();

    buildMatrix();
    // These filters make scroll-view resizes reflow the grid and make the first show scroll to the
    // master's cell.
    _templateScrollView->installEventFilter(this);
    _dialog->installEventFilter(this);
}

// For a scroll view 400 wide with a 1-point frame and a 15-point scroller, 400 - 2 - 15 = 383
// points remain.
int TemplateSelectorWindowController::contentWidth() const {
    // What the scroll view leaves its content beside the vertical scroller,
    // known also before the sheet is first shown.
    return _templateScrollView->width() - 2 * _templateScrollView->frameWidth() -
           _templateScrollView->verticalScrollBar()->sizeHint().width();
}

// Counts whole cells only: a width that holds 2.9 cells gives 2 columns, and a view narrower than
// one cell still gives 1.
int TemplateSelectorWindowController::columnsForWidth() const {
    return std::max(1, contentWidth() / TemplateButtonCell::kWidth);
}

// The disabled pattern the grid receives when its cells are made or reflowed; buildMatrix()
// enables only the cells it fills with a template.
TemplateButtonCell TemplateSelectorWindowController::prototypeCell() const {
    TemplateButtonCell prototype;
    prototype.setTitle(QStringLiteral("A Button"));
    prototype.setImage(TemplateButtonCell::namedImage(text("VARN_LOGO")));
    prototype.setEnabled(false);
    return prototype;
}

void TemplateSelectorWindowController::releaseMatrix() {
    // Later: the grid's own click or key may be what ends the sheet.
    if (QWidget* grid = _templateScrollView->takeWidget())
        grid->deleteLater();
    // Cleared at once so that nothing reaches the detached grid, even though the grid is deleted
    // later.
    _theMatrix = nullptr;
}

void TemplateSelectorWindowController::buildMatrix() {
    // The title is read first; it picks either every template or one category.
    const QString title = _templateCategoryMenu->currentText();
    releaseMatrix();
    _rememberedCellFrame = {};
    _templateCount = 0;
    NewTemplateManager* manager = NewTemplateManager::sharedTemplateManager();
    HostServices* services = HostServices::current();
    // The wait monitor is resumed for the loading below and suspended again after the labels are
    // updated; both calls are skipped when there are no host services.
    if (services)
        services->resumeWaitMonitor();
    const QList<TemplateHandleRef> templates =
        title == text("ALL") ? manager->templates() : manager->templatesInCategory(title);
    _templateCount = int(templates.size());
    if (_templateCount > 0) {
        const int columns = columnsForWidth();
        // Rows round up, so 7 templates in 3 columns make 3 rows, the last holding one template.
        const int rows = (_templateCount + columns - 1) / columns;
        _theMatrix = new TemplateButtonMatrix;
        _theMatrix->renewRowsColumns(rows, columns, prototypeCell());
        _theMatrix->sizeToCells();
        // A single click updates the labels, and a double click accepts the template as if OK were
        // pressed.
        _theMatrix->action = [this] { selectionChanged(); };
        _theMatrix->doubleAction = [this] { acceptTemplateSelection(); };
        CatalogDocument* doc = catalogDocument();
        const TemplateHandleRef master = doc ? doc->masterTemplate() : nullptr;
        for (int i = 0; i < _templateCount; ++i) {
            const TemplateHandleRef& handle = templates[i];
            TemplateButtonCell& cell = _theMatrix->cells()[i];
            cell.setImage(handle->thumbnailProxy());
            cell.setTitle(handle->name());
            cell.setFileName(handle->fileName());
            cell.setCategory(handle->category());
            cell.setDocumentID(handle->documentID());
            cell.setDescription(handle->description());
            cell.setEnabled(true);
            // Tags start at 1, so a cell's tag is its template's position plus one.
            cell.setTag(i + 1);
            // The master is found by handle equality; its cell is checked and selected, and its
            // frame is kept for scrolling.
            if (handle == master) {
                cell.setDrawsCheckmark(true);
                _theMatrix->selectCellAtIndex(i);
                _rememberedCellFrame = _theMatrix->selectedCellFrame();
            }
        }
    }
    // With no templates there is no grid, and the labels show the NA text.
    updateSelectionInfo();
    if (services)
        services->suspendWaitMonitor();
    if (_theMatrix) {
        _templateScrollView->setWidget(_theMatrix);
        // Tab goes from the pop-up to the grid, as they stand.
        QWidget::setTabOrder(_templateCategoryMenu, _theMatrix);
        // Before the dialog is shown this may not scroll far enough, so eventFilter repeats it
        // after the first show.
        scrollToRememberedCell();
        _theMatrix->setFocus(Qt::OtherFocusReason);
    }
}

void TemplateSelectorWindowController::scrollToRememberedCell() {
    if (!_theMatrix || !_rememberedCellFrame.isValid())
        return;
    // A 100 by 120 cell at (200, 240) has its centre at (250, 300); margins of 50 and 60 keep the
    // whole cell, 200..300 by 240..360, in view.
    const QPoint centre = _rememberedCellFrame.center();
    _templateScrollView->ensureVisible(centre.x(), centre.y(), _rememberedCellFrame.width() / 2,
                                       _rememberedCellFrame.height() / 2);
}

void TemplateSelectorWindowController::updateSelectionInfo() {
    const TemplateButtonCell* cell = _theMatrix ? _theMatrix->selectedCell() : nullptr;
    // With no grid or no selected cell, all three labels get the NA text.
    if (!cell) {
        for (QLabel* field : {_selectionName, _selectionCategory, _selectionDescription})
            field->setText(text("NA"));
        return;
    }
    _selectionName->setText(cell->title());
    _selectionCategory->setText(cell->category());
    _selectionDescription->setText(cell->description());
}

void TemplateSelectorWindowController::selectionChanged() {
    updateSelectionInfo();
}

// Any pop-up choice rebuilds the grid from scratch, so the selection becomes the master's cell
// again if the chosen category holds it.
void TemplateSelectorWindowController::templateCategoryChanged() {
    buildMatrix();
}

void TemplateSelectorWindowController::templateSetChanged(const Notification&) {
    buildMatrix();
}

// Resizes only ask the grid to reflow to the new column count; nothing happens while there is no
// grid.
void TemplateSelectorWindowController::selectorHasResized() {
    if (!_theMatrix)
        return;
    _theMatrix->reflowToColumns(columnsForWidth(), _templateCount, prototypeCell());
}

bool TemplateSelectorWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Events are watched but never consumed; the base class's answer is returned for every event.
    if (watched == _templateScrollView && event->type() == QEvent::Resize)
        selectorHasResized();
    else if (watched == _dialog && event->type() == QEvent::Show)
        // Once shown the scroll view knows its real range.
        QTimer::singleShot(0, this, [this] { scrollToRememberedCell(); });
    return WindowController::eventFilter(watched, event);
}

void TemplateSelectorWindowController::acceptTemplateSelection() {
    const TemplateButtonCell* cell = _theMatrix ? _theMatrix->selectedCell() : nullptr;
    // Accepting with no selection beeps and leaves the sheet open.
    if (!cell) {
        ModalAlert::beep();
        return;
    }
    // The ID and the category are read before the sheet ends, because releaseMatrix() afterwards
    // detaches the grid the cell belongs to.
    const QString documentID = cell->documentID();
    const QString category = _templateCategoryMenu->currentText();
    // The size is stored only on accept; cancelling keeps the previous setting.
    host().setPreferencesNSSizeFor(Size::fromQSizeF(QSizeF(_dialog->size())),
                                   PrefTemplateSelectorSize);
    endSheet(1);
    // A template removed meanwhile changes nothing.
    CatalogDocument* doc = catalogDocument();
    // The category is remembered only when the master was actually set by that ID.
    if (doc && doc->setMasterTemplateWithID(documentID))
        doc->templateMapper()->setCategoryHint(category);
    releaseMatrix();
}

void TemplateSelectorWindowController::cancelTemplateSelection() {
    endSheet(0);
    releaseMatrix();
}

// QDialog::done hides the dialog with the given code: 1 means accepted and 0 means cancelled.
void TemplateSelectorWindowController::endSheet(int returnCode) {
    _dialog->done(returnCode);
}

void TemplateSelectorWindowController::beginSheetForWindow(QWidget* parent,
                                                           std::function<void(int)> done) {
    // Without a parent the dialog stays a top-level window; with a parent it keeps its current
    // flags and adds Sheet.
    if (parent)
        _dialog->setParent(parent, _dialog->windowFlags() | Qt::Sheet);
    ModalAlert::beginDialogSheet(parent, _dialog, std::move(done));
}
