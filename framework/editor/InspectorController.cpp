/*
 * Runs the single Inspector palette, whose three tabs show the document's properties, its page
 * settings and an inspector for the one selected object of the canvas in the main editor window.
 * setMainWindow picks the canvas to follow, and the notification observers refresh the tabs when
 * the document, page, selection or objects change. Document and page edits go through the
 * document's undo manager, and page edits work on a copy of the page that applyPageCopy applies as
 * one step. Object-tab refreshes are merged: scheduleUpdate sets a flag and a zero-delay timer,
 * and windowDidUpdate then calls activatePalette, which swaps the object's palette or a grey
 * message into the tab's container.
 */
#include "framework/editor/InspectorController.h"

#include "framework/Formwell.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/inspectors/TMObjectController.h"
#include "framework/model/PageDesc.h"
#include "framework/model/TMUtilities.h"
#include "framework/model/TemplateDocument.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/NumberText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Autosave key for the palette window's frame.
constexpr char kAutosaveName[] = "_inspector_window_Y";
// The grid pop-up lists 1 through this many divisions, so item index is divisions minus one.
constexpr int kMaxGridDivisions = 16;
// Height of the centred strip the object tab's grey message is drawn in.
constexpr int kMessageHeight = 24;

// Latin-1 conversion for the object names, format strings, unit names and notification names
// passed as C strings.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The label is also added to the tab's list so that updateDisplayed…Values can dim every label of
// the tab together.
QLabel* makeLabel(const char* key, const char* name, QWidget* parent, QList<QLabel*>& labels) {
    auto* label = new QLabel(frameworkString(key), parent);
    label->setObjectName(str(name));
    labels.append(label);
    return label;
}

// Sets the object name and hands the widget back, so a widget can be created, named and stored in
// one expression.
template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(str(name));
    return widget;
}

// A page size in the page's unit: whole points, one decimal for picas, two
// for any other unit, in the user's decimal separator.
QString sizeText(const PageDesc& page, float value) {
    // Examples: 612.7 in "pt" gives "612 pt", because the int cast truncates; 51.06 in "pc" gives
    // "51.1 pc"; 8.5 in any other unit gives "8.50" plus that unit, with the decimal point then
    // localized. The points text skips localizing because it has no decimal part.
    const QString unit = page.abbrevDisplayUnit();
    if (unit == str("pt"))
        return stringWithFormat(str("%d %@"), int(value), unit);
    return TM_LocalizeDecimalString(
        stringWithFormat(str(unit == str("pc") ? "%1.1f %@" : "%1.2f %@"), double(value), unit));
}

// A field's number read as it is shown.
float fieldNumber(const QLineEdit* field) {
    // The separator passed is the localized form of ".", the same one sizeText writes, so a
    // field's shown text reads back as its number.
    return float(readLocalizedNumber(field->text(), TM_LocalizeDecimalString(str("."))));
}

// The object tab's area; the message stays centred in it as it is resized.
class ObjectContainer : public QWidget {
public:
    // Set by buildObjectTab; stays null until then, which is why resizeEvent checks it.
    QLabel* message = nullptr;
    // The strip the message shows in: the area's width by 24 points, centred.
    QRect messageRect() const {
        // Example: a 400-point-high area gives y = 200 − 12 = 188, so the strip spans 188 to 212
        // across the full width.
        return {0, height() / 2 - kMessageHeight / 2, width(), kMessageHeight};
    }

protected:
    // The base handler runs first so that width() and height() already hold the new size when the
    // message is placed.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (message)
            message->setGeometry(messageRect());
    }
};

// Signals are blocked while the box is set from the page's values, so a display refresh never
// reports back as a change.
void setChecked(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

} // namespace

// Every caller gets the one instance made by sharedInstance.
InspectorController* InspectorController::sharedInspectorController() {
    return sharedInstance<InspectorController>();
}

// Every tab is built before observe and setMainWindow run, because their handlers enable and fill
// those tabs' controls.
InspectorController::InspectorController()
    : PaletteController(QStringLiteral("Inspector"), QSize(300, 470)) {
    window()->setWindowTitle(frameworkString("INSPECTOR"));
    setFrameAutosaveName(str(kAutosaveName));
    auto* layout = new QVBoxLayout(window());
    layout->setContentsMargins(4, 4, 4, 4);
    _masterTabView = named(new QTabWidget(window()), "_masterTabView");
    layout->addWidget(_masterTabView);
    buildDocumentTab();
    buildPageTab();
    buildObjectTab();
    // Room for every tab before the window is first placed.
    window()->resize(window()->size().expandedTo(window()->sizeHint()));
    // The observers capture this; the destructor removes them.
    observe();
    setMainWindow(MainWindowTracker::sharedTracker().mainWindow());
    // Called even after setMainWindow, because setMainWindow returns early when the canvas is
    // unchanged (null at start with no editor main), and the controls must still be filled or
    // disabled.
    updateDisplayedValues();
    // Puts the message or a palette into the object tab before the palette is first shown.
    activatePalette();
}

InspectorController::~InspectorController() {
    // Every observer lambda captures this, so all must go before the controller does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------------------
// Building

void InspectorController::buildDocumentTab() {
    // Document tab: the property rows, then the thumbnail row with its mode buttons.
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    QList<QLabel*>& labels = _documentLabels;
    // Each text field reports itself as the sender on editingFinished; the field is the
    // connection's context, so the connection ends with it.
    const auto field = [this, tab](const char* name) {
        auto* f = named(new QLineEdit(tab), name);
        QObject::connect(f, &QLineEdit::editingFinished, f,
                         [this, f] { documentPropertyChange(f); });
        return f;
    };
    _nameField = field("_nameField");
    // Editable so any category can be typed; NoInsert keeps typed text out of the installed list.
    // A pick and a finished edit both reach documentPropertyChange, and a second report with the
    // same text makes no undo step because edit compares with the stored value.
    _categoryField = named(new QComboBox(tab), "_categoryField");
    _categoryField->setEditable(true);
    _categoryField->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(_categoryField, &QComboBox::activated, _categoryField,
                     [this] { documentPropertyChange(_categoryField); });
    QObject::connect(_categoryField->lineEdit(), &QLineEdit::editingFinished, _categoryField,
                     [this] { documentPropertyChange(_categoryField); });
    _creatorField = field("_creatorField");
    _descriptionField = field("_descriptionField");
    _copyrightField = field("_copyrightField");
    _versionField = field("_versionField");

    int row = 0;
    // Puts the label right-aligned in column 0 and the control across columns 1–2, then moves to
    // the next row.
    const auto addRow = [&](const char* key, const char* name, QWidget* control) {
        QLabel* label = makeLabel(key, name, tab, labels);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(control, row++, 1, 1, 2);
        // A pop-up's field is a control of its own.
        auto* popUp = qobject_cast<QComboBox*>(control);
        // For a pop-up, both the combo box and its line edit get the label's name.
        AccessibleNames::nameAfterLabel(label->text(),
                                        {control, popUp ? popUp->lineEdit() : nullptr});
    };
    addRow("INSP_NAME", "_nameLabel", _nameField);
    addRow("INSP_CATEGORY", "_categoryLabel", _categoryField);
    addRow("INSP_CREATOR", "_creatorLabel", _creatorField);
    addRow("INSP_DESCRIPTION", "_descriptionLabel", _descriptionField);
    addRow("INSP_COPYRIGHT", "_copyrightLabel", _copyrightField);
    addRow("INSP_VERSION", "_versionLabel", _versionField);

    // Thumbnail row: label in column 0, image in column 1, mode buttons and actions stacked in
    // column 2.
    grid->addWidget(makeLabel("INSP_THUMBNAIL", "_thumbnailLabel", tab, labels), row, 0,
                    Qt::AlignRight | Qt::AlignTop);
    _thumbnailView = named(new QLabel(tab), "_thumbnailView");
    // updateDisplayedDocumentValues scales the image to this size less 4 points for the frame.
    _thumbnailView->setFixedSize(100, 100);
    _thumbnailView->setAlignment(Qt::AlignCenter);
    _thumbnailView->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(_thumbnailView, row, 1, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    _thumbnailGenMatrixView = named(new QWidget(tab), "_thumbnailGenMatrix");
    auto* matrixLayout = new QVBoxLayout(_thumbnailGenMatrixView);
    matrixLayout->setContentsMargins(0, 0, 0, 0);
    _thumbnailGenMatrix = new QButtonGroup(_thumbnailGenMatrixView);
    // Button ids 0 and 1 are the modes that thumbnailGenMode stores; only mode 1 enables the add,
    // remove and make buttons.
    const char* modes[] = {"INSP_THUMBNAIL_AUTO", "INSP_THUMBNAIL_CUSTOM"};
    for (int tag = 0; tag < 2; ++tag) {
        auto* cell = new QRadioButton(frameworkString(modes[tag]), _thumbnailGenMatrixView);
        _thumbnailGenMatrix->addButton(cell, tag);
        matrixLayout->addWidget(cell);
    }
    // The clicked id goes straight to the document as the new mode.
    QObject::connect(_thumbnailGenMatrix, &QButtonGroup::idClicked, _thumbnailGenMatrixView,
                     [this](int tag) { thumbnailGenChange(tag); });
    side->addWidget(_thumbnailGenMatrixView);
    const auto button = [tab, side](const char* key, const char* name) {
        auto* b = named(new QPushButton(frameworkString(key), tab), name);
        side->addWidget(b);
        return b;
    };
    _addThumbnailButton = button("INSP_THUMBNAIL_ADD", "_addThumbnailButton");
    _removeThumbnailButton = button("INSP_THUMBNAIL_REMOVE", "_removeThumbnailButton");
    _autoThumbnailButton = button("INSP_THUMBNAIL_MAKE", "_autoThumbnailButton");
    QObject::connect(_addThumbnailButton, &QPushButton::clicked, tab, [this] { addThumbnail(); });
    QObject::connect(_removeThumbnailButton, &QPushButton::clicked, tab,
                     [this] { removeThumbnail(); });
    QObject::connect(_autoThumbnailButton, &QPushButton::clicked, tab, [this] { autoThumbnail(); });
    side->addStretch();
    grid->addLayout(side, row++, 2);
    // The empty row after the last one takes the stretch, keeping the rows at the top.
    grid->setRowStretch(row, 1);
    _masterTabView->addTab(tab, frameworkString("INSP_DOCUMENT_TAB"));
}

void InspectorController::buildPageTab() {
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    QList<QLabel*>& labels = _pageLabels;
    int row = 0;

    // Id 0 means the size follows the paper, id 1 the page's own size; pageDefChanged reads
    // checkedId() == 0 as automatic.
    _autoPageSizeMatrixView = named(new QWidget(tab), "_autoPageSizeMatrix");
    auto* matrixLayout = new QVBoxLayout(_autoPageSizeMatrixView);
    matrixLayout->setContentsMargins(0, 0, 0, 0);
    _autoPageSizeMatrix = new QButtonGroup(_autoPageSizeMatrixView);
    const char* sizing[] = {"INSP_PAGE_FROM_PAPER", "INSP_PAGE_OWN_SIZE"};
    for (int tag = 0; tag < 2; ++tag) {
        auto* cell = new QRadioButton(frameworkString(sizing[tag]), _autoPageSizeMatrixView);
        _autoPageSizeMatrix->addButton(cell, tag);
        matrixLayout->addWidget(cell);
    }
    // The button group itself is the sender, which pageDefChanged matches.
    QObject::connect(_autoPageSizeMatrix, &QButtonGroup::idClicked, _autoPageSizeMatrixView,
                     [this] { pageDefChanged(_autoPageSizeMatrix); });
    grid->addWidget(makeLabel("INSP_SIZE", "_sizeLabel", tab, labels), row, 0,
                    Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(_autoPageSizeMatrixView, row++, 1, 1, 2);

    _pageWidthField = named(new QLineEdit(tab), "_pageWidthField");
    _pageHeightField = named(new QLineEdit(tab), "_pageHeightField");
    // Both fields send pageDefChanged; it reads the two fields together into one size.
    for (QLineEdit* field : {_pageWidthField, _pageHeightField})
        QObject::connect(field, &QLineEdit::editingFinished, field, [this, field] {
            // Leaving a field unedited must not write its rounded text back.
            if (!field->isModified())
                return;
            field->setModified(false);
            pageDefChanged(field);
        });
    grid->addWidget(_pageWidthField, row, 1);
    grid->addWidget(_pageHeightField, row++, 2);
    AccessibleNames::nameAfterLabel(frameworkString("INSP_WIDTH"), {_pageWidthField});
    AccessibleNames::nameAfterLabel(frameworkString("INSP_HEIGHT"), {_pageHeightField});
    // Height label sits under the height field in column 2.
    grid->addWidget(makeLabel("INSP_HEIGHT", "_heightLabel", tab, labels), row++, 2,
                    Qt::AlignHCenter | Qt::AlignTop);

    // Item texts are the display-unit names themselves: the page's unit is selected by findText
    // and currentText is written back as the unit.
    _displayUnitsPopUp = named(new QComboBox(tab), "_displayUnitsPopUp");
    for (const char* unit :
         {kDisplayUnitInches, kDisplayUnitCentimeters, kDisplayUnitPicas, kDisplayUnitPoints})
        _displayUnitsPopUp->addItem(str(unit));
    QObject::connect(_displayUnitsPopUp, &QComboBox::activated, _displayUnitsPopUp,
                     [this] { pageDefChanged(_displayUnitsPopUp); });
    grid->addWidget(makeLabel("INSP_UNITS", "_unitsLabel", tab, labels), row, 0, Qt::AlignRight);
    grid->addWidget(_displayUnitsPopUp, row++, 1, 1, 2);

    _showsMarginSwitch =
        named(new QCheckBox(frameworkString("INSP_SHOW_MARGINS"), tab), "_showsMarginSwitch");
    grid->addWidget(_showsMarginSwitch, row++, 1, 1, 2);

    // Items "1"…"16"; the page's count is selected by its "%d" text and the chosen text is read
    // back with toInt.
    _gridDivisionsPopUp = named(new QComboBox(tab), "_gridDivisionsPopUp");
    for (int divisions = 1; divisions <= kMaxGridDivisions; ++divisions)
        _gridDivisionsPopUp->addItem(QString::number(divisions));
    QObject::connect(_gridDivisionsPopUp, &QComboBox::activated, _gridDivisionsPopUp,
                     [this] { pageDefChanged(_gridDivisionsPopUp); });
    grid->addWidget(makeLabel("INSP_GRID", "_gridLabel", tab, labels), row, 0, Qt::AlignRight);
    grid->addWidget(makeLabel("INSP_DIVISIONS", "_divisionsLabel", tab, labels), row, 1,
                    Qt::AlignRight);
    grid->addWidget(_gridDivisionsPopUp, row++, 2);

    // Switches report on clicked, which only a user's click emits, to pageDisplayChanged.
    const auto toggle = [this, tab](const char* key, const char* name) {
        auto* box = named(new QCheckBox(frameworkString(key), tab), name);
        QObject::connect(box, &QCheckBox::clicked, box, [this, box] { pageDisplayChanged(box); });
        return box;
    };
    // The margin switch is made outside toggle, so it is connected here by hand.
    QObject::connect(_showsMarginSwitch, &QCheckBox::clicked, _showsMarginSwitch,
                     [this] { pageDisplayChanged(_showsMarginSwitch); });
    _showsGridSwitch = toggle("INSP_SHOW_GRID", "_showsGridSwitch");
    _snapsToGridSwitch = toggle("INSP_SNAP_GRID", "_snapsToGridSwitch");
    grid->addWidget(_showsGridSwitch, row, 1);
    grid->addWidget(_snapsToGridSwitch, row++, 2);
    // Colour wells report on colorChosen to pageDisplayChanged.
    const auto well = [this, tab](const char* name) {
        auto* w = named(new ColorWell(tab), name);
        QObject::connect(w, &ColorWell::colorChosen, w, [this, w] { pageDisplayChanged(w); });
        return w;
    };
    _gridColorWell = well("_gridColorWell");
    AccessibleNames::nameAfterLabel(frameworkString("INSP_GRID_COLOR"), {_gridColorWell});
    grid->addWidget(makeLabel("INSP_GRID_COLOR", "_gridColorLabel", tab, labels), row, 1,
                    Qt::AlignRight);
    grid->addWidget(_gridColorWell, row++, 2, Qt::AlignLeft);

    _showsGuidesSwitch = toggle("INSP_SHOW_GUIDES", "_showsGuidesSwitch");
    _snapsToGuidesSwitch = toggle("INSP_SNAP_GUIDES", "_snapsToGuidesSwitch");
    grid->addWidget(_showsGuidesSwitch, row, 1);
    grid->addWidget(_snapsToGuidesSwitch, row++, 2);
    _guideColorWell = well("_guideColorWell");
    AccessibleNames::nameAfterLabel(frameworkString("INSP_GUIDE_COLOR"), {_guideColorWell});
    grid->addWidget(makeLabel("INSP_GUIDE_COLOR", "_guideColorLabel", tab, labels), row, 1,
                    Qt::AlignRight);
    grid->addWidget(_guideColorWell, row++, 2, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    _masterTabView->addTab(tab, frameworkString("INSP_PAGE_TAB"));
}

void InspectorController::buildObjectTab() {
    // Object tab: an ObjectContainer that holds either an object's palette or the message label.
    auto* container = named(new ObjectContainer, "_objectContainerView");
    _objectContainerView = container;
    // The message is a child of the container; the container's resizeEvent keeps it centred.
    _messageView = named(new QLabel(_objectContainerView), "_messageView");
    container->message = _messageView;
    _messageView->setAlignment(Qt::AlignCenter);
    _messageView->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = _messageView->font();
    font.setPointSize(18);
    _messageView->setFont(font);
    // Grey text on no background; hidden until activatePalette chooses it.
    _messageView->setStyleSheet(str("color: lightgray; background: transparent;"));
    _messageView->hide();
    _masterTabView->addTab(_objectContainerView, frameworkString("INSP_OBJECT_TAB"));
}

// Registers for the main-window changes and for the canvas, object, page and document
// notifications.
void InspectorController::observe() {
    observeMainWindows();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A new object on the followed canvas brings the Object tab forward and rebuilds it at once.
    center.addObserver(this, str(kTemplateViewObjectCreatedNotification), nullptr,
                       [this](const Notification& n) {
                           if (_inspectingTemplateView &&
                               n.object() == static_cast<const QObject*>(_inspectingTemplateView)) {
                               _masterTabView->setCurrentIndex(ObjectTab);
                               activatePalette();
                           }
                       });
    // An object change matters only when that object is in the followed canvas's selection; the
    // rebuild is deferred.
    center.addObserver(this, str(kTemplateObjectChangedNofity), nullptr,
                       [this](const Notification& n) {
                           if (!_inspectingTemplateView)
                               return;
                           for (const TMObjectRef& o : _inspectingTemplateView->selectedObjects())
                               if (o.get() == n.object()) {
                                   scheduleUpdate();
                                   return;
                               }
                       });
    // Only the followed canvas's selection counts. One selected object brings the Object tab
    // forward with an immediate rebuild; a deferred rebuild follows in every case.
    center.addObserver(this, str(kTemplateViewSelectionDidChangeNotification), nullptr,
                       [this](const Notification& n) {
                           if (!_inspectingTemplateView ||
                               n.object() != static_cast<const QObject*>(_inspectingTemplateView))
                               return;
                           if (_inspectingTemplateView->selectedObjects().size() == 1 &&
                               _masterTabView->currentIndex() != ObjectTab) {
                               _masterTabView->setCurrentIndex(ObjectTab);
                               activatePalette();
                           }
                           scheduleUpdate();
                       });
    // Either page notification refreshes the Page tab only when the page equals the followed
    // document's page, checked with isEqual.
    for (const char* name :
         {kPageDescDynamicsChangedNotification, kPageDescLayoutChangedNotification})
        center.addObserver(this, str(name), nullptr, [this](const Notification& n) {
            const TemplateDocument* doc = inspectingDocument();
            const auto* page = static_cast<const PageDesc*>(n.object());
            if (doc && page && page->isEqual(doc->pageDesc().get()))
                updateDisplayedPageValues();
        });
    // Document property changes refresh only the Document tab, and only for the followed document.
    center.addObserver(this, str(kTemplateDocumentPropertiesChangedNotify), nullptr,
                       [this](const Notification& n) {
                           const TemplateDocument* doc = inspectingDocument();
                           if (doc && n.object() == static_cast<const QObject*>(doc))
                               updateDisplayedDocumentValues();
                       });
}

// ---------------------------------------------------------------------------
// Following the main window

QPoint InspectorController::defaultOrigin(const QRect& visibleFrame, const QSize& frameSize) const {
    // Top right, 2 points in from the right and top edges.
    return {visibleFrame.x() + visibleFrame.width() - frameSize.width() - 2, visibleFrame.y() + 2};
}

// With no canvas followed the palette cannot be shown.
bool InspectorController::canShow() const {
    return _inspectingTemplateView != nullptr;
}

// Null when the window is not a widget or its controller is not a template editor.
TemplateEditorController* InspectorController::editorOfWindow(const void* window) {
    const auto* widget = qobject_cast<const QWidget*>(static_cast<const QObject*>(window));
    return widget ? qobject_cast<TemplateEditorController*>(WindowController::forWindow(widget))
                  : nullptr;
}

// Null for any window that is not a template editor's.
const void* InspectorController::documentOfWindow(const void* window) const {
    TemplateEditorController* controller = editorOfWindow(window);
    return controller ? controller->document() : nullptr;
}

// Every edit handler starts here; null means no canvas is followed and the edit is dropped.
TemplateDocument* InspectorController::inspectingDocument() const {
    return _inspectingTemplateView ? _inspectingTemplateView->document() : nullptr;
}

// No-op when the new window's canvas is the one already followed.
void InspectorController::setMainWindow(QWidget* window) {
    TemplateEditorController* editor = window ? editorOfWindow(window) : nullptr;
    TM_TemplateView* canvas = editor ? editor->templateView() : nullptr;
    if (canvas == _inspectingTemplateView)
        return;
    // The previous canvas's destroyed connection is cut before the new canvas is stored.
    QObject::disconnect(_canvasGone);
    _inspectingTemplateView = canvas;
    // A canvas that goes away without resigning first is let go all the same.
    if (canvas)
        _canvasGone = QObject::connect(canvas, &QObject::destroyed, this->window(), [this] {
            _inspectingTemplateView = nullptr;
            updateDisplayedValues();
            deactivatePageWells();
            _inspectedObjectController = nullptr;
            _inspectedObject.reset();
            activatePalette();
        });
    // Both tabs refresh on any change of canvas. Without a canvas the object tab is cleared now;
    // with one its rebuild is deferred through scheduleUpdate.
    updateDisplayedValues();
    deactivatePageWells();
    if (!canvas) {
        _inspectedObjectController = nullptr;
        _inspectedObject.reset();
        activatePalette();
    } else {
        scheduleUpdate();
    }
}

// Windows other than template editors are ignored, so the palette keeps following the last
// editor's canvas while, say, another palette becomes main.
void InspectorController::mainWindowChanged(const Notification& notification) {
    auto* window = qobject_cast<QWidget*>(
        const_cast<QObject*>(static_cast<const QObject*>(notification.object())));
    if (!window || !editorOfWindow(window))
        return;
    setMainWindow(window);
    // The palette is activated again for the new window only when it already was.
    if (isActivated())
        activate();
}

// Only an editor resigning drops the canvas; the palette is hidden too when the window that is
// main now is not an editor.
void InspectorController::mainWindowResigned(const Notification& notification) {
    if (!editorOfWindow(notification.object()))
        return;
    setMainWindow(nullptr);
    if (isActivated() && !editorOfWindow(MainWindowTracker::sharedTracker().mainWindow()))
        hide();
}

// ---------------------------------------------------------------------------
// Shown values

void InspectorController::updateDisplayedValues() {
    // Document values first, then page values; each disables its tab when no document is followed.
    updateDisplayedDocumentValues();
    updateDisplayedPageValues();
}

void InspectorController::updateDisplayedDocumentValues() {
    TemplateDocument* doc = inspectingDocument();
    const bool on = doc != nullptr;
    const QList<QWidget*> controls{_categoryField,      _creatorField,       _descriptionField,
                                   _copyrightField,     _versionField,       _nameField,
                                   _thumbnailView,      _addThumbnailButton, _removeThumbnailButton,
                                   _autoThumbnailButton};
    for (QWidget* control : controls)
        control->setEnabled(on);
    _thumbnailGenMatrixView->setEnabled(on);
    for (QLabel* label : _documentLabels)
        TM_EnableControlText(label, on);
    // With no document only the category list and thumbnail are cleared; the other fields keep
    // their text while disabled.
    if (!doc) {
        _categoryField->clear();
        _thumbnailView->setPixmap(QPixmap());
        return;
    }
    {
        // The combo box's signals stay blocked while its list is rebuilt, so the refresh sends
        // nothing to documentPropertyChange.
        const QSignalBlocker quiet(_categoryField);
        _categoryField->clear();
        if (HostServices* host = HostServices::current())
            _categoryField->addItems(host->installedTemplateCategories());
        // A category that is not installed gives index −1, leaving no item chosen; setEditText
        // still shows it.
        _categoryField->setCurrentIndex(_categoryField->findText(doc->docCategory()));
        _categoryField->setEditText(doc->docCategory());
    }
    _creatorField->setText(doc->docCreator());
    _descriptionField->setText(doc->docDescription());
    _copyrightField->setText(doc->docCopyright());
    _nameField->setText(doc->docName());
    // The document stores the version as a packed int32; the field shows its decoded text.
    _versionField->setText(TM_DecodeVersion(doc->docChangeVersion()));
    // The stored thumbnail is flipped before display and scaled, aspect kept, into the 100-point
    // view less its 4-point frame allowance.
    const Image thumbnail = TMFlipImage(doc->thumbnailProxy());
    _thumbnailView->setPixmap(thumbnail.isNull()
                                  ? QPixmap()
                                  : QPixmap::fromImage(thumbnail.toQImage())
                                        .scaled(_thumbnailView->size() - QSize(4, 4),
                                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const int mode = doc->thumbnailGenMode();
    // A mode other than 0 or 1 has no button, so none is checked.
    if (QAbstractButton* cell = _thumbnailGenMatrix->button(mode))
        cell->setChecked(true);
    for (QPushButton* button : {_addThumbnailButton, _removeThumbnailButton, _autoThumbnailButton})
        button->setEnabled(mode == 1);
}

// Fills and enables the Page tab's controls from the followed document's page.
void InspectorController::updateDisplayedPageValues() {
    TemplateDocument* doc = inspectingDocument();
    const QList<QWidget*> controls{
        _autoPageSizeMatrixView, _displayUnitsPopUp, _gridDivisionsPopUp, _showsMarginSwitch,
        _snapsToGridSwitch,      _showsGridSwitch,   _gridColorWell,      _snapsToGuidesSwitch,
        _showsGuidesSwitch,      _guideColorWell};
    for (QWidget* control : controls)
        control->setEnabled(doc != nullptr);
    for (QLabel* label : _pageLabels)
        TM_EnableControlText(label, doc != nullptr);
    // Remembers which document was shown last, so a refresh can tell the user's own switch from a
    // change of document.
    const bool sameDocument = _pageShownFor == doc;
    _pageShownFor = doc;
    if (!doc) {
        _pageWidthField->setEnabled(false);
        _pageHeightField->setEnabled(false);
        return;
    }
    const PageDesc& page = *doc->pageDesc();
    // Id 0 is the automatic size, matching pageDefChanged.
    _autoPageSizeMatrix->button(page.autoPageSize() ? 0 : 1)->setChecked(true);
    _pageWidthField->setText(sizeText(page, page.pageSize().width));
    _pageHeightField->setText(sizeText(page, page.pageSize().height));
    _displayUnitsPopUp->setCurrentIndex(_displayUnitsPopUp->findText(page.displayUnit()));
    _gridDivisionsPopUp->setCurrentIndex(
        _gridDivisionsPopUp->findText(stringWithFormat(str("%d"), page.gridDivisions())));
    if (page.autoPageSize()) {
        _pageWidthField->setEnabled(false);
        _pageHeightField->setEnabled(false);
    } else {
        // Only the user's own switch to a size of the page's own brings the
        // cursor: a window becoming main takes no activation from it.
        const bool wasDisabled = !_pageWidthField->isEnabled() && sameDocument;
        _pageWidthField->setEnabled(true);
        _pageHeightField->setEnabled(true);
        if (wasDisabled) {
            _pageWidthField->setFocus();
            _pageWidthField->selectAll();
            window()->activateWindow();
        }
    }
    // The switches and wells are set without signals, so the refresh sends no page edits.
    setChecked(_showsMarginSwitch, page.showsMargin());
    setChecked(_snapsToGridSwitch, page.snapsToGrid());
    setChecked(_showsGridSwitch, page.showsGrid());
    setChecked(_snapsToGuidesSwitch, page.snapsToGuides());
    setChecked(_showsGuidesSwitch, page.showsGuides());
    _gridColorWell->setColor(page.gridColor().toQColor());
    _guideColorWell->setColor(page.guideColor().toQColor());
}

// ---------------------------------------------------------------------------
// The object tab

void InspectorController::scheduleUpdate() {
    // Any number of requests in one event-loop turn become one timer and one rebuild; _needsUpdate
    // stays set until windowDidUpdate runs.
    _needsUpdate = true;
    if (_updateScheduled)
        return;
    _updateScheduled = true;
    // The palette window is the timer's context, so the call is dropped if that window is gone.
    QTimer::singleShot(0, window(), [this] {
        _updateScheduled = false;
        windowDidUpdate();
    });
}

void InspectorController::windowDidUpdate() {
    // The flag is cleared whether or not a rebuild happened, so a request made while no canvas is
    // followed is not kept for later.
    if (_needsUpdate && _inspectingTemplateView)
        activatePalette();
    _needsUpdate = false;
}

QString InspectorController::message() const {
    // Empty while an object's palette is shown.
    return _inspectorPaletteView == _messageView ? _messageView->text() : QString();
}

// Picks what the object tab shows: the single selected object's palette when its controller gives
// one; otherwise "Multiple Objects Selected" for several objects, "No Inspector Available" when no
// controller exists for the object, else "No Objects Selected" (also when a controller gives no
// palette).
void InspectorController::activatePalette() {
    const QList<TMObjectRef> selected =
        _inspectingTemplateView ? _inspectingTemplateView->selectedObjects() : QList<TMObjectRef>();
    TMObjectController* controller = nullptr;
    TMObjectRef object;
    QWidget* view = nullptr;
    const char* text = "No Objects Selected";
    if (selected.size() == 1) {
        // A controller is looked up from the object's controller class and the canvas's document.
        controller = TMObjectController::objectControllerForDocument(
            selected.first()->objectControllerClass(), _inspectingTemplateView->document());
        if (controller) {
            // The object is set before getInspectorPalette, so the palette is returned for this
            // object.
            controller->setInspectedObject(selected.first());
            if (QWidget* palette = controller->getInspectorPalette()) {
                object = selected.first();
                view = palette;
            }
        } else {
            text = "No Inspector Available";
        }
    } else if (selected.size() > 1) {
        text = "Multiple Objects Selected";
    }
    if (!view) {
        // The strip is placed again here because the container may have been resized while a
        // palette was shown.
        _messageView->setGeometry(
            static_cast<ObjectContainer*>(_objectContainerView)->messageRect());
        // The text is a key that frameworkString turns into the shown string.
        _messageView->setText(frameworkString(text));
        view = _messageView;
    }
    // A view that is replaced leaves: the message is hidden, and a palette is unparented, which
    // also hides it, so the container does not own or delete it.
    if (_inspectorPaletteView && _inspectorPaletteView != view) {
        // The palette belongs to its inspector; it leaves the container.
        if (_inspectorPaletteView == _messageView)
            _messageView->hide();
        else
            _inspectorPaletteView->setParent(nullptr);
    }
    // A palette shown before is already a child and is not reparented.
    if (view != _messageView) {
        if (view->parentWidget() != _objectContainerView)
            view->setParent(_objectContainerView);
        AccessibleNames::nameAfterNearbyLabels(view);
        // Its top edge on the container's.
        view->move(view->x(), 0);
        // A palette grows as extension views are added: the window makes room.
        _objectContainerView->setMinimumSize(view->size());
        // The container takes the palette's size as its minimum and the window grows to fit; it is
        // never shrunk here.
        window()->resize(window()->size().expandedTo(window()->minimumSizeHint()));
    }
    view->show();
    // A replaced controller is told to inspect nothing; the same controller keeps the object set
    // above.
    if (_inspectedObjectController && _inspectedObjectController != controller)
        _inspectedObjectController->setInspectedObject(nullptr);
    _inspectorPaletteView = view;
    _inspectedObject = object;
    _inspectedObjectController = controller;
    // The page's colour wells are deactivated whenever the object tab is rebuilt.
    deactivatePageWells();
}

void InspectorController::deactivatePageWells() {
    _gridColorWell->deactivate();
    _guideColorWell->deactivate();
}

// Forwarded to the current object's controller; nothing happens when there is none.
void InspectorController::deactivateColorWells(QObject* sender) {
    if (_inspectedObjectController)
        _inspectedObjectController->deactivateColorWells(sender);
}

// ---------------------------------------------------------------------------
// Edits

void InspectorController::documentPropertyChange(QWidget* sender) {
    // Applies one field's text to the document with its own undo step; an unchanged value gives
    // none.
    TemplateDocument* doc = inspectingDocument();
    if (!doc || !sender)
        return;
    UndoManager* undo = doc->undoManager();
    // The undo closures hold a QPointer, so undoing after the document is deleted does nothing.
    QPointer<TemplateDocument> target(doc);
    bool changed = false;
    using Getter = QString (TemplateDocument::*)() const;
    using Setter = void (TemplateDocument::*)(const QString&);
    // Registers an undo back to the old value, then sets the new one; text equal to the stored
    // value does nothing.
    const auto edit = [&](const QString& text, Getter getter, Setter setter) {
        const QString old = (doc->*getter)();
        if (text == old)
            return;
        undo->registerUndo(doc, [target, setter, old] {
            if (target)
                ((*target).*setter)(old);
        });
        (doc->*setter)(text);
        changed = true;
    };
    if (sender == _categoryField)
        edit(_categoryField->currentText(), &TemplateDocument::docCategory,
             &TemplateDocument::setDocCategory);
    else if (sender == _creatorField)
        edit(_creatorField->text(), &TemplateDocument::docCreator,
             &TemplateDocument::setDocCreator);
    else if (sender == _descriptionField)
        edit(_descriptionField->text(), &TemplateDocument::docDescription,
             &TemplateDocument::setDocDescription);
    else if (sender == _copyrightField)
        edit(_copyrightField->text(), &TemplateDocument::docCopyright,
             &TemplateDocument::setDocCopyright);
    else if (sender == _nameField)
        edit(_nameField->text(), &TemplateDocument::docName, &TemplateDocument::setDocName);
    else if (sender == _versionField) {
        const QString text = _versionField->text();
        const int32_t stored = doc->docChangeVersion();
        // The version is compared in packed form, so text that encodes to the stored number is not
        // a change.
        const int32_t packed = TM_EncodeVersion(text);
        // Another spelling of the same version is shown the usual way.
        if (text != TM_DecodeVersion(stored) && packed == stored)
            _versionField->setText(TM_DecodeVersion(stored));
        if (packed != stored) {
            undo->registerUndo(doc, [target, stored] {
                if (target)
                    target->setDocChangeVersion(stored);
            });
            doc->setDocChangeVersion(packed);
            changed = true;
        }
    }
    // The action name is set only when an undo step was registered.
    if (changed)
        undo->setActionName(frameworkString(kDocInfoActionKey));
}

void InspectorController::thumbnailGenChange(int tag) {
    // The thumbnail mode is set directly, with no undo step.
    if (TemplateDocument* doc = inspectingDocument())
        doc->setThumbnailGenMode(tag);
}

// Asks for a picture file with the importer's extensions and makes its image the document's
// thumbnail.
void InspectorController::addThumbnail() {
    TemplateDocument* doc = inspectingDocument();
    if (!doc)
        return;
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.title = frameworkString("THUMBNAILOP");
    request.extensions = GraphicsImporter::fileExtensions();
    const QStringList chosen = ModalAlert::runPanel(request);
    // The canvas may have gone while the panel was open, so the document is looked up again after
    // it and again before use.
    if (chosen.isEmpty() || !inspectingDocument())
        return;
    const std::optional<QByteArray> bytes = GraphicsImporter::readFile(chosen.first());
    // An unreadable file or an image that does not decode leaves the thumbnail as it was.
    if (!bytes)
        return;
    const Image image = PictureReader(chosen.first(), *bytes).image();
    if (!image.isNull())
        inspectingDocument()->setThumbnailProxy(image);
}

void InspectorController::removeThumbnail() {
    // A null Image clears the thumbnail.
    if (TemplateDocument* doc = inspectingDocument())
        doc->setThumbnailProxy(Image());
}

void InspectorController::autoThumbnail() {
    if (TemplateDocument* doc = inspectingDocument())
        doc->autoGenerateThumbnail();
}

void InspectorController::receiveThumbnailImage() {
    // Any image handed here is refused with a beep.
    ModalAlert::beep();
}

namespace {

// Registers the page's present settings for undo and applies the copy's, as
// one "PAGE_INFO" step; nothing when they are the same.
void applyPageCopy(TemplateDocument& doc, const PageDesc& copy) {
    // The undo closure holds the page weakly, together with its whole old dictionary, so an undo
    // restores every setting at once and does nothing once the page is gone.
    const PageDescRef& page = doc.pageDesc();
    if (page->isEqual(&copy))
        return;
    UndoManager* undo = doc.undoManager();
    std::weak_ptr<PageDesc> weak = page;
    undo->registerUndo(page.get(), [weak, old = page->dictRepresentation()] {
        if (PageDescRef target = weak.lock())
            target->setDictRepresentation(old);
    });
    // The copy's dictionary replaces the page's settings in place, so the page object stays the
    // same.
    page->setDictRepresentation(copy.dictRepresentation());
    undo->setActionName(frameworkString(kPageInfoActionKey));
}

} // namespace

// Each edit is made on a copy of the page and applied by applyPageCopy, so a value that matches
// the page makes no undo step.
void InspectorController::pageDefChanged(QObject* sender) {
    TemplateDocument* doc = inspectingDocument();
    if (!doc || !sender)
        return;
    const PageDescRef copy = doc->pageDesc()->copy();
    if (sender == _autoPageSizeMatrix) {
        const bool automatic = _autoPageSizeMatrix->checkedId() == 0;
        // An automatic size is the document's paper, as the page itself takes it.
        copy->setParentDocument(doc);
        copy->setAutoPageSize(automatic);
        copy->setParentDocument(nullptr);
    } else if (sender == _pageWidthField || sender == _pageHeightField) {
        // Both fields are read whichever one sent, so the size keeps the other field's shown
        // value.
        copy->setPageSize({fieldNumber(_pageWidthField), fieldNumber(_pageHeightField)});
    } else if (sender == _displayUnitsPopUp) {
        copy->setDisplayUnit(_displayUnitsPopUp->currentText());
    } else if (sender == _gridDivisionsPopUp) {
        copy->setGridDivisions(_gridDivisionsPopUp->currentText().toInt());
    }
    applyPageCopy(*doc, *copy);
    // Refreshes so the fields show the stored values rounded and the enable and focus rules of
    // updateDisplayedPageValues apply.
    updateDisplayedValues();
}

// Applies one switch or colour well's new state to a copy of the page and commits it as one
// undoable step.
void InspectorController::pageDisplayChanged(QObject* sender) {
    TemplateDocument* doc = inspectingDocument();
    if (!doc || !sender)
        return;
    const PageDescRef copy = doc->pageDesc()->copy();
    if (sender == _showsMarginSwitch)
        copy->setShowsMargin(_showsMarginSwitch->isChecked());
    else if (sender == _snapsToGridSwitch)
        copy->setSnapsToGrid(_snapsToGridSwitch->isChecked());
    else if (sender == _showsGridSwitch)
        copy->setShowsGrid(_showsGridSwitch->isChecked());
    else if (sender == _snapsToGuidesSwitch)
        copy->setSnapsToGuides(_snapsToGuidesSwitch->isChecked());
    else if (sender == _showsGuidesSwitch)
        copy->setShowsGuides(_showsGuidesSwitch->isChecked());
    else if (sender == _gridColorWell)
        copy->setGridColor(Color::fromQColor(_gridColorWell->color()));
    else if (sender == _guideColorWell)
        copy->setGuideColor(Color::fromQColor(_guideColorWell->color()));
    // Nothing is refreshed here; the clicked switch or chosen colour already shows the applied
    // value.
    applyPageCopy(*doc, *copy);
}
