/*
 * Runs the shared crop palette. A constraint pop-up selects an aspect-ratio tag, and a preset
 * pop-up offers fixed entries followed by named presets stored in user defaults. A label shows the
 * crop's size taken from the crop info. Each change is posted as a notification whose object is
 * the controller. The Add and Remove entries hide the palette, run a modal dialog, then show the
 * palette again and put the host back into crop mode. `setCropInfo` takes each new crop, refreshes
 * the label and entries, and deselects the chosen preset when the crop no longer matches it.
 * `setOrigin` places the window only until the user has moved it.
 */
#include "photoview/CropController.h"

#include "photoview/ModePaletteWindow.h"
#include "photoview/NamedPresets.h"
#include "photoview/PhotoEditMode.h"
#include "photoview/PhotoPanelHost.h"
#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ToolWindow.h"
#include "platform/ui/WindowPlacement.h"
#include "utilities/GeometryUtilities.h"
#include "utilities/NumberText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

QString text(const char* key) {
    return localizedString(qs(key));
}

// The constraint pop-up: each item's tag and title key; null titles are separators.
struct ConstraintItem {
    // Item data read back by `constraintChanged` and `setConstraintTag`; it is 0 for the
    // separators and for "none".
    int tag;
    const char* titleKey;
};
constexpr ConstraintItem kConstraintItems[] = {
    {0, "CROP_CONSTRAINT_NONE"},    {-1, "CROP_CONSTRAINT_PHOTO"},
    {-2, "CROP_CONSTRAINT_SQUARE"}, {0, nullptr},
    {1, "CROP_CONSTRAINT_4_3"},     {3, "CROP_CONSTRAINT_6_4"},
    {4, "CROP_CONSTRAINT_7_5"},     {2, "CROP_CONSTRAINT_5_4"},
    {5, "CROP_CONSTRAINT_10_8"},    {0, nullptr},
    {11, "CROP_CONSTRAINT_3_4"},    {13, "CROP_CONSTRAINT_4_6"},
    {14, "CROP_CONSTRAINT_5_7"},    {12, "CROP_CONSTRAINT_4_5"},
    {15, "CROP_CONSTRAINT_8_10"},
};

// The built-in presets: name key and the scale of both sides (about 3/4, 2/3,
// 1/2, 1/3 and 1/4 of the photo's area).
struct BuiltInPreset {
    const char* nameKey;
    double scale;
};
// Each scale is the square root of its area fraction: 0.866² ≈ 0.75 and 0.7071² ≈ 0.5.
constexpr BuiltInPreset kBuiltInPresets[] = {
    {"CROP_PRESET_NAME1", 0.866}, {"CROP_PRESET_NAME2", 0.816}, {"CROP_PRESET_NAME3", 0.7071},
    {"CROP_PRESET_NAME4", 0.577}, {"CROP_PRESET_NAME5", 0.5},
};

// Methods of the size and position matrices.
enum Method { Relative = 0, Absolute = 1 };

// Only maps with a non-empty string name count as presets; `cropPresets` drops every other stored
// entry.
bool isPreset(const QVariant& item) {
    if (item.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant name = item.toMap().value(qs(kCropPresetNameKey));
    return name.typeId() == QMetaType::QString && !name.toString().isEmpty();
}

bool has(const QVariantMap& preset, const char* key) {
    return preset.contains(qs(key));
}

// A missing key reads as 0.
float number(const QVariantMap& preset, const char* key) {
    return preset.value(qs(key)).toFloat();
}

UserDefaults& defaults() {
    return UserDefaults::standardUserDefaults();
}

// At its own size in the middle of the main screen.
void centreOnScreen(QDialog& dialog) {
    // The size is set first, so that the centring uses the dialog's final rectangle.
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}

} // namespace

// ---------------------------------------------------------------------------
// The palette's two dialogs

class CropController::AddPresetDialog : public QDialog {
public:
    AddPresetDialog() {
        setObjectName(qs("addPresetWindow"));
        setWindowTitle(text("ADD_PRESET_TITLE"));
        setModal(true);
        nameField = new QLineEdit;
        nameField->setObjectName(qs("name"));
        sizeSwitch = new QCheckBox(text("PRESET_SIZE"));
        sizeSwitch->setObjectName(qs("sizeSwitch"));
        positionSwitch = new QCheckBox(text("PRESET_POSITION"));
        positionSwitch->setObjectName(qs("positionSwitch"));
        constraintSwitch = new QCheckBox(text("PRESET_CONSTRAINT"));
        constraintSwitch->setObjectName(qs("constraintSwitch"));
        sizeMethod = makeMethod(qs("size"));
        positionMethod = makeMethod(qs("position"));
        okButton = new QPushButton(text("OK"));
        okButton->setObjectName(qs("ok"));
        okButton->setDefault(true);
        auto* cancel = new QPushButton(text("CANCEL"));
        cancel->setObjectName(qs("cancel"));

        auto* form = new QFormLayout;
        form->addRow(text("PRESET_NAME"), nameField);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        for (auto [box, method] :
             {std::pair{sizeSwitch, sizeMethod}, std::pair{positionSwitch, positionMethod}}) {
            layout->addWidget(box);
            auto* row = new QHBoxLayout;
            row->addSpacing(20);
            for (QAbstractButton* cell : method->buttons())
                row->addWidget(cell);
            row->addStretch();
            layout->addLayout(row);
        }
        layout->addWidget(constraintSwitch);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(okButton);
        layout->addLayout(buttons);

        connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(nameField, &QLineEdit::textChanged, this, [this] { validate(); });
        // Unchecking the size box checks it again at once. The recheck emits toggled again, but
        // the box is then already checked, so the loop ends.
        connect(sizeSwitch, &QCheckBox::toggled, this, [this] {
            // The size is part of every preset.
            sizeSwitch->setChecked(true);
            validate();
        });
        connect(positionSwitch, &QCheckBox::toggled, this, [this] { validate(); });

        // Default state: size on, both methods relative, and OK disabled until a name is typed.
        sizeSwitch->setChecked(true);
        sizeMethod->button(Relative)->setChecked(true);
        positionMethod->button(Relative)->setChecked(true);
        validate();
    }

    void validate() {
        // OK needs both a name and the size. Each method's radio buttons are enabled only while
        // their switch is on.
        okButton->setEnabled(!nameField->text().isEmpty() && sizeSwitch->isChecked());
        for (QAbstractButton* cell : sizeMethod->buttons())
            cell->setEnabled(sizeSwitch->isChecked());
        for (QAbstractButton* cell : positionMethod->buttons())
            cell->setEnabled(positionSwitch->isChecked());
    }

    QLineEdit* nameField;
    QCheckBox* sizeSwitch;
    QCheckBox* positionSwitch;
    QCheckBox* constraintSwitch;
    QButtonGroup* sizeMethod;
    QButtonGroup* positionMethod;
    QPushButton* okButton;

private:
    // The radio buttons take `Method` values as ids, so `checkedId` reads directly as `Relative`
    // or `Absolute`.
    QButtonGroup* makeMethod(const QString& name) {
        auto* group = new QButtonGroup(this);
        auto* relative = new QRadioButton(text("PRESET_RELATIVE"));
        relative->setObjectName(name + qs("Relative"));
        auto* absolute = new QRadioButton(text("PRESET_ABSOLUTE"));
        absolute->setObjectName(name + qs("Absolute"));
        group->addButton(relative, Relative);
        group->addButton(absolute, Absolute);
        return group;
    }
};

class CropController::RemovePresetDialog : public QDialog {
public:
    explicit RemovePresetDialog(const QVariantList& presets) {
        setObjectName(qs("removePresetWindow"));
        setWindowTitle(text("REMOVE_PRESET_TITLE"));
        setModal(true);
        table = new QListWidget;
        table->setObjectName(qs("presetTable"));
        // Rows follow the order of `presets`, so `selectedRow` indexes that list.
        table->addItems(NamedPresets::names(presets, kCropPresetNameKey));
        removeButton = new QPushButton(text("REMOVE_PRESET_BUTTON"));
        removeButton->setObjectName(qs("remove"));
        auto* cancel = new QPushButton(text("CANCEL"));
        cancel->setObjectName(qs("cancel"));
        cancel->setDefault(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(table);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(removeButton);
        layout->addLayout(buttons);
        connect(removeButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(table, &QListWidget::itemSelectionChanged, this, [this] { validate(); });
        // The dialog opens with nothing selected, so Remove starts disabled.
        table->clearSelection();
        table->setCurrentRow(-1);
        validate();
    }

    // Returns -1 when no row is selected.
    int selectedRow() const {
        const QList<QListWidgetItem*> chosen = table->selectedItems();
        return chosen.isEmpty() ? -1 : table->row(chosen.first());
    }
    void validate() { removeButton->setEnabled(selectedRow() >= 0); }

    QListWidget* table;
    QPushButton* removeButton;
};

// ---------------------------------------------------------------------------

namespace {
CropController* gSharedCropController = nullptr;
} // namespace

CropController* CropController::sharedCropController() {
    // Created on first use and deleted by a post routine when the application object is destroyed.
    if (!gSharedCropController) {
        gSharedCropController = new CropController;
        qAddPostRoutine([] {
            delete gSharedCropController;
            gSharedCropController = nullptr;
        });
    }
    return gSharedCropController;
}

bool CropController::sharedCropControllerExists() {
    return gSharedCropController != nullptr;
}

// The close callback posts the closed notification; the move callback detects moves made by the
// user.
CropController::CropController()
    : _window(std::make_unique<ModePaletteWindow>(
          ModePaletteWindow::Keyboard::Refuses, [this] { windowWillClose(); },
          [this] { windowMoved(); })) {
    buildWindow();
}

CropController::~CropController() = default;

void CropController::buildWindow() {
    _window->setObjectName(qs("Crop"));
    _window->setWindowTitle(text("CROP_PANEL_TITLE"));
    _constraintPopUp = new QComboBox;
    _constraintPopUp->setObjectName(qs("constraint"));
    _constraintPopUp->setFocusPolicy(Qt::NoFocus);
    for (const ConstraintItem& item : kConstraintItems) {
        if (item.titleKey)
            _constraintPopUp->addItem(text(item.titleKey), item.tag);
        else
            _constraintPopUp->insertSeparator(_constraintPopUp->count());
    }
    _presetPopUp = new QComboBox;
    _presetPopUp->setObjectName(qs("preset"));
    _presetPopUp->setFocusPolicy(Qt::NoFocus);
    // The fixed entries and the separator come before the stored presets, which `fillPopUp` places
    // from `kFirstPresetItem` onwards.
    _presetPopUp->addItem(text("CROP_NO_PRESET"));
    _presetPopUp->addItem(text("CROP_ADD_PRESET"));
    _presetPopUp->addItem(text("CROP_REMOVE_PRESET"));
    _presetPopUp->insertSeparator(3);
    _cropSizeField = new QLabel;
    _cropSizeField->setObjectName(qs("cropSize"));
    _cropSizeField->setAlignment(Qt::AlignCenter);
    // Room for two lines: the pixel size, and the percentages below it.
    _cropSizeField->setMinimumHeight(2 * _cropSizeField->fontMetrics().height() + 4);

    auto* form = new QFormLayout(_window.get());
    form->addRow(text("CROP_CONSTRAINT_LABEL"), _constraintPopUp);
    form->addRow(text("CROP_PRESET_LABEL"), _presetPopUp);
    form->addRow(text("CROP_SIZE_LABEL"), _cropSizeField);

    connect(_constraintPopUp, &QComboBox::activated, this, [this] { constraintChanged(); });
    connect(_presetPopUp, &QComboBox::activated, this, [this] { presetChanged(); });
    // Starts on the "none" constraint, whose ratio is 0.
    setConstraintTag(0);
    buildCropPresetsMenu();
    // Empty crop info shows the no-crop text and disables Add.
    setCropInfo({});
    _window->adjustSize();
}

QWidget* CropController::window() const {
    return _window.get();
}

void CropController::showWindow() {
    PhotoPanelHost* owner = documentController();
    // The palette's parent is the panel controller's window when a host is known.
    showToolWindow(*_window, owner ? owner->photoPanelController().window() : nullptr);
}

void CropController::close() {
    _window->hide();
}

bool CropController::isVisible() const {
    return _window->isVisible();
}

void CropController::setOrigin(QPoint frameBottomLeft) {
    // Once the user has moved the palette it stays where they put it. `_placing` marks this move
    // as the palette's own, so `windowMoved` ignores it.
    if (_movedByUser)
        return;
    _placed = true;
    _placing = true;
    // Converts the bottom-left corner to a top-left corner for the frame's size. For example,
    // bottom-left (100, 700) with a 200-high frame gives (100, 500).
    WindowPlacement::moveFrameTo(*_window, [frameBottomLeft](const QSize& frame) {
        return QPoint(frameBottomLeft.x(), frameBottomLeft.y() - frame.height());
    });
    // Remembered so that `windowMoved` can tell the palette's own placement from a user drag.
    _placedAt = WindowPlacement::frameGeometry(*_window).topLeft();
    _placing = false;
    _movedByUser = false;
}

void CropController::windowMoved() {
    // Only a move to somewhere other than where the palette put itself is the user's.
    if (_placing || !_placed || !_window->isVisible())
        return;
    if (WindowPlacement::frameGeometry(*_window).topLeft() != _placedAt)
        _movedByUser = true;
}

void CropController::setDocumentController(PhotoPanelHost* controller) {
    _docWindowController = controller;
    // `documentController` returns the host only while this second pointer is non-null.
    _docWindowControllerObject = controller ? &controller->photoPanelController() : nullptr;
}

PhotoPanelHost* CropController::documentController() const {
    return _docWindowControllerObject ? _docWindowController : nullptr;
}

void CropController::windowWillClose() {
    post(kCropPanelClosedNofity);
}

void CropController::post(const char* name) {
    NotificationCenter::defaultCenter().postNotificationName(qs(name),
                                                             static_cast<const QObject*>(this));
}

// ---------------------------------------------------------------------------
// The constraint

float CropController::calcRatioFromTag(int tag) {
    // Each ratio is the title's second number over its first: 4:3 gives 0.75, 3:4 gives 4/3, 6:4
    // gives 2/3. The photo entry gives -1, square gives 1, and "none" or any unknown tag gives 0.
    switch (tag) {
    case -2:
        return 1.0f;
    case -1:
        return -1.0f;
    case 1:
        return 0.75f;
    case 2:
    case 5:
        return 0.8f;
    case 3:
        return 2.0f / 3.0f;
    case 4:
        return 5.0f / 7.0f;
    case 11:
        return 4.0f / 3.0f;
    case 12:
    case 15:
        return 1.25f;
    case 13:
        return 1.5f;
    case 14:
        return 1.4f;
    default:
        return 0.0f;
    }
}

void CropController::setConstraintTag(int tag) {
    _constraintTag = tag;
    _constraintRatio = calcRatioFromTag(tag);
    // Selects the first item whose data equals the tag. Separators carry no valid data and are
    // skipped; with no match, the current item stays.
    for (int i = 0; i < _constraintPopUp->count(); ++i) {
        const QVariant data = _constraintPopUp->itemData(i);
        if (data.isValid() && data.toInt() == tag) {
            _constraintPopUp->setCurrentIndex(i);
            break;
        }
    }
}

void CropController::constraintChanged() {
    // A constraint picked by the user deselects any preset, since the preset may carry a different
    // constraint.
    _constraintTag = _constraintPopUp->currentData().toInt();
    _constraintRatio = calcRatioFromTag(_constraintTag);
    _presetPopUp->setCurrentIndex(NoPresetItem);
    _lastPresetSelection = NoPresetItem;
    post(kCropPanelConstraintChangedNofity);
}

// ---------------------------------------------------------------------------
// Presets

QVariantList CropController::cropPresets() {
    // Writes the built-in presets into defaults only once. Afterwards the stored list is read, and
    // entries without a valid name are dropped.
    NamedPresets::seedOnce(kCropPresetsKey, kCropPresetsInitedKey, [] {
        QVariantList builtIns;
        for (const BuiltInPreset& preset : kBuiltInPresets)
            builtIns.append(QVariantMap{{qs(kCropPresetNameKey), text(preset.nameKey)},
                                        {qs(kCropPresetXScaleKey), preset.scale},
                                        {qs(kCropPresetYScaleKey), preset.scale}});
        return builtIns;
    });
    QVariantList presets;
    for (const QVariant& item : defaults().arrayForKey(qs(kCropPresetsKey)))
        if (isPreset(item))
            presets.append(item);
    return presets;
}

void CropController::setCropPresets(const QVariantList& presets) {
    // Rebuilding the menu also resets the selection to no preset.
    NamedPresets::store(kCropPresetsKey, presets);
    buildCropPresetsMenu();
}

void CropController::buildCropPresetsMenu() {
    NamedPresets::fillPopUp(*_presetPopUp, kFirstPresetItem,
                            NamedPresets::names(cropPresets(), kCropPresetNameKey));
    _presetPopUp->setCurrentIndex(NoPresetItem);
    _lastPresetSelection = NoPresetItem;
}

QVariantMap CropController::selectedPreset() {
    // Positions before the stored presets give a negative index, and the empty map is returned.
    const int index = _presetPopUp->currentIndex() - kFirstPresetItem;
    const QVariantList presets = cropPresets();
    return index >= 0 && index < presets.size() ? presets.at(index).toMap() : QVariantMap();
}

QVariantMap CropController::getPresetByName(const QString& name) {
    return NamedPresets::presetNamed(cropPresets(), kCropPresetNameKey, name);
}

void CropController::selectPresetByName(const QString& name) {
    // An empty name or a name not in the menu selects no preset.
    if (!name.isEmpty())
        for (int i = kFirstPresetItem; i < _presetPopUp->count(); ++i)
            if (_presetPopUp->itemText(i) == name) {
                _presetPopUp->setCurrentIndex(i);
                return;
            }
    _presetPopUp->setCurrentIndex(NoPresetItem);
}

void CropController::presetChanged() {
    const int index = _presetPopUp->currentIndex();
    // Choosing no preset or a stored preset is remembered and posted. The Add and Remove entries
    // run their dialogs and, on cancel, restore the previous choice so that those entries never
    // stay selected.
    if (index == NoPresetItem || index >= kFirstPresetItem) {
        _lastPresetSelection = index;
        post(kCropPresetsChangedNofity);
    } else if (index == AddPresetItem) {
        if (addAPreset())
            _lastPresetSelection = _presetPopUp->currentIndex();
        else
            _presetPopUp->setCurrentIndex(_lastPresetSelection);
    } else if (index == RemovePresetItem) {
        if (removeAPreset()) {
            _presetPopUp->setCurrentIndex(NoPresetItem);
            _lastPresetSelection = NoPresetItem;
        } else {
            _presetPopUp->setCurrentIndex(_lastPresetSelection);
        }
    } else {
        _lastPresetSelection = index;
    }
}

void CropController::endDialog() {
    // Shows the palette again and returns the host to crop mode after either dialog.
    showWindow();
    if (PhotoPanelHost* owner = documentController())
        owner->setEditMode(PhotoEditModeCrop);
}

QVariantMap CropController::presetFromCropInfo(const AddPresetDialog& dialog) const {
    // Example with a 2000×1000 photo and a 1000×500 crop at (500, 250): relative size 0.5 × 0.5,
    // centre (1000, 500), relative centre 0.5 × 0.5.
    const Rect c = rectFromString(_cropInfo.value(qs(kCropInfoCropRectKey)).toString());
    const Rect photo = rectFromString(_cropInfo.value(qs(kCropInfoImageRectKey)).toString());
    const double w = photo.width();
    const double h = photo.height();
    QVariantMap preset{{qs(kCropPresetNameKey), dialog.nameField->text()}};
    // The size is always stored, because the dialog cannot turn the size switch off.
    if (dialog.sizeMethod->checkedId() == Absolute) {
        preset.insert(qs(kCropPresetXPixelsKey), double(c.width()));
        preset.insert(qs(kCropPresetYPixelsKey), double(c.height()));
    } else {
        preset.insert(qs(kCropPresetXScaleKey), c.width() / w);
        preset.insert(qs(kCropPresetYScaleKey), c.height() / h);
    }
    if (dialog.positionSwitch->isChecked()) {
        const double cx = c.minX() + c.width() * 0.5;
        const double cy = c.minY() + c.height() * 0.5;
        if (dialog.positionMethod->checkedId() == Absolute) {
            preset.insert(qs(kCropPresetXPositionAbsKey), cx);
            preset.insert(qs(kCropPresetYPositionAbsKey), cy);
        } else {
            preset.insert(qs(kCropPresetXPositionRelKey), cx / w);
            preset.insert(qs(kCropPresetYPositionRelKey), cy / h);
        }
    }
    // The current constraint tag is saved only when the user asked for it.
    if (dialog.constraintSwitch->isChecked())
        preset.insert(qs(kCropPresetConstraintKey), _constraintTag);
    return preset;
}

bool CropController::addAPreset() {
    close();
    AddPresetDialog dialog;
    centreOnScreen(dialog);
    // Repeats the dialog, keeping what was typed, until the name is new or the user cancels; each
    // taken name raises an alert first.
    for (;;) {
        if (ModalAlert::runDialog(dialog) != QDialog::Accepted) {
            endDialog();
            return false;
        }
        const QString name = dialog.nameField->text();
        if (getPresetByName(name).isEmpty())
            break;
        NamedPresets::alertNameTaken(name);
    }
    QVariantList presets = cropPresets();
    presets.append(presetFromCropInfo(dialog));
    setCropPresets(presets);
    // The new preset was appended, so it is the last menu item.
    _presetPopUp->setCurrentIndex(_presetPopUp->count() - 1);
    endDialog();
    return true;
}

bool CropController::removeAPreset() {
    close();
    const QVariantList presets = cropPresets();
    RemovePresetDialog dialog(presets);
    centreOnScreen(dialog);
    bool removed = false;
    for (;;) {
        // Cancel, or no row selected, gives -1, which leaves the loop without removing anything.
        const int row =
            ModalAlert::runDialog(dialog) == QDialog::Accepted ? dialog.selectedRow() : -1;
        if (row < 0 || row >= presets.size())
            break;
        const QString name = presets.at(row).toMap().value(qs(kCropPresetNameKey)).toString();
        // When `askRemoval` returns `DefaultReturn`, nothing is removed and the list dialog runs
        // again.
        if (NamedPresets::askRemoval(name) == ModalAlert::DefaultReturn)
            continue;
        QVariantList left = presets;
        left.removeAt(row);
        setCropPresets(left);
        removed = true;
        break;
    }
    endDialog();
    return removed;
}

// ---------------------------------------------------------------------------
// The crop shown

void CropController::setItemEnabled(int index, bool enabled) {
    // Only an item of a `QStandardItemModel` can be enabled or disabled this way; otherwise
    // nothing changes.
    if (auto* model = qobject_cast<QStandardItemModel*>(_presetPopUp->model()))
        if (QStandardItem* item = model->item(index))
            item->setEnabled(enabled);
}

void CropController::setCropInfo(const QVariantMap& info) {
    _cropInfo = info;
    const Rect crop = rectFromString(info.value(qs(kCropInfoCropRectKey)).toString());
    const Rect photo = rectFromString(info.value(qs(kCropInfoImageRectKey)).toString());
    // Example: a 1000×500 crop of a 2000×1000 photo shows "1000 x 500" with 50 % across and 50 %
    // up below it. A zero crop rectangle or empty info shows the no-crop text and disables Add.
    if (!info.isEmpty() && crop != kZeroRect) {
        const QString across = UTMinimalFloatStr(crop.width() / photo.width() * 100, "%1.1f");
        const QString up = UTMinimalFloatStr(crop.height() / photo.height() * 100, "%1.1f");
        _cropSizeField->setText(stringWithFormat(qs("%d x %d\n%@%% x %@%%"), int(crop.width()),
                                                 int(crop.height()), across, up));
        setItemEnabled(AddPresetItem, true);
    } else {
        _cropSizeField->setText(text("NO_CROP"));
        setItemEnabled(AddPresetItem, false);
    }
    // Remove is enabled only while at least one stored preset exists.
    setItemEnabled(RemovePresetItem, !cropPresets().isEmpty());
    validatePresetAgainstCropInfo(info);
}

void CropController::validatePresetAgainstCropInfo(const QVariantMap& info) {
    // With no stored preset selected there is nothing to check.
    const QVariantMap preset = selectedPreset();
    if (preset.isEmpty())
        return;
    const Rect c = rectFromString(info.value(qs(kCropInfoCropRectKey)).toString());
    const Rect p = rectFromString(info.value(qs(kCropInfoImageRectKey)).toString());
    bool valid = false;
    if (c != kZeroRect) {
        const bool scaled = has(preset, kCropPresetXScaleKey);
        const bool sized = scaled || has(preset, kCropPresetXPixelsKey);
        // The expected size comes from the scales times the photo size, from stored pixels, or is
        // zero when the preset has neither.
        const Size size = scaled  ? Size{p.width() * number(preset, kCropPresetXScaleKey),
                                        p.height() * number(preset, kCropPresetYScaleKey)}
                          : sized ? Size{number(preset, kCropPresetXPixelsKey),
                                         number(preset, kCropPresetYPixelsKey)}
                                  : kZeroSize;
        const bool relative = has(preset, kCropPresetXPositionRelKey);
        const bool placed = relative || has(preset, kCropPresetXPositionAbsKey);
        // The expected centre comes from relative fractions of the photo, from rounded absolute
        // coordinates, or defaults to the photo's centre.
        const Point centre =
            relative ? Point{p.width() * number(preset, kCropPresetXPositionRelKey),
                             p.height() * number(preset, kCropPresetYPositionRelKey)}
            : placed ? Point{std::round(number(preset, kCropPresetXPositionAbsKey)),
                             std::round(number(preset, kCropPresetYPositionAbsKey))}
                     : p.center();
        const Rect e = UTCenterRectOnPoint({kZeroPoint, size}, centre);
        // Differences below `kPresetTolerance` count as equal.
        const auto near = [](float a, float b) { return std::abs(a - b) < kPresetTolerance; };
        // A preset with both size and position must match all four edges, one with only a size
        // must match width and height, and one with only a position must match the centre. A
        // preset with neither stays invalid.
        if (sized && placed)
            valid = near(e.minX(), c.minX()) && near(e.minY(), c.minY()) &&
                    near(e.maxX(), c.maxX()) && near(e.maxY(), c.maxY());
        else if (sized)
            valid = near(e.width(), c.width()) && near(e.height(), c.height());
        else if (placed)
            valid = near(e.midX(), c.midX()) && near(e.midY(), c.midY());
    }
    if (valid)
        return;
    // A preset that no longer matches the crop is deselected, and listeners are told.
    _presetPopUp->setCurrentIndex(NoPresetItem);
    _lastPresetSelection = NoPresetItem;
    post(kCropPresetInvalidatedNofity);
}
