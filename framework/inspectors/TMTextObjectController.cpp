/*
 * Builds the text inspector palette and keeps it in step with the inspected text object: font
 * family, typeface and size, alignment, text and background colours, four measures that each have
 * a field and a stepper, a shadow section, and the kind of text. A static initializer registers a
 * factory for the controller with the text object's controller class. Each control's signal goes
 * to an action that writes through a property setter. Each setter and its getter pair a
 * TMTextObject accessor with a member of this controller. updateInspectorPalette reads every value
 * back with signals blocked, then updateVariantContainer puts the field view or the property view,
 * or neither, into a container below the kind pop-up. The property view's menus are built from the
 * master EXIF tag dictionary, which is sorted and grouped once and kept for later use.
 */
#include "framework/inspectors/TMTextObjectController.h"

#include "framework/Formwell.h"
#include "framework/inspectors/TMShadowSection.h"
#include "framework/model/MasterEXIFTagDictionary.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TMUtilities.h"
#include "framework/model/TemplateDocument.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Stepper.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Runs during static initialization, so the factory is registered before any text object needs an
// inspector; the value itself is never read.
[[maybe_unused]] const bool kRegistered = [] {
    TMObjectController::registerControllerClass(TMTextObject::classObjectControllerClass(), [] {
        return std::make_unique<TMTextObjectController>();
    });
    return true;
}();

constexpr int kPaletteWidth = 260;
constexpr int kShadowTop = 182;
// The kind row sits 4 points below the shadow section, the container 30 points below that row, and
// the palette ends at the container's bottom, kContainerTop + 62.
constexpr int kVariantTop = kShadowTop + TMShadowSection::kHeight + 4;
constexpr int kContainerTop = kVariantTop + 30;
constexpr int kContainerHeight = 62;
constexpr int kPaletteHeight = kContainerTop + kContainerHeight;
// The cell pop-up's items before the photo cells: "none" and a separator.
constexpr int kFixedCellItems = 2;
// The steppers run from -10000 to 10000, which leaves the fields and the object to decide what
// values make sense.
constexpr float kStepperLimit = 10000;

constexpr char kPropertyKey[] = "PROPERTY";
constexpr char kPhotoCellLabelKey[] = "PHOTO_CELL_LABEL";

QString str(const char* text) {
    return QString::fromLatin1(text);
}

template <class T> T* named(T* widget, const char* name, QRect frame) {
    widget->setObjectName(str(name));
    widget->setGeometry(frame);
    return widget;
}

// Builds a right-aligned, localized label with no object name; the caller names it only where it
// must find the label again.
QLabel* label(QWidget* parent, const char* key, QRect frame) {
    auto* l = new QLabel(frameworkString(key), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(frame);
    return l;
}

QString lastPathComponent(const QString& path) {
    // Returns the text after the last '/', or the whole text when there is none; "EXIF/Aperture"
    // gives "Aperture".
    return path.section(u'/', -1);
}

void selectItemWithData(QComboBox* popUp, int tag) {
    // Selects the item whose data equals tag, with signals blocked; findData gives -1 for no
    // match, which leaves no item selected.
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(tag));
}

struct Group {
    const char* prefix;
    const char* key;
};
// Menu order; names fall into the first group whose prefix they begin with,
// EXIF taking the rest.
constexpr Group kGroups[] = {
    {"File/", "FILE"}, {"iPhoto/", "IPHOTO"}, {"Template/", "TEMPLATE"}, {"", "EXIF"}};

// Builds the name template from the start of the key: a key beginning with "iPhoto" gives
// "iPhoto/%1", which arg later fills with the tag name. Keys that match none of the listed starts
// fall under EXIF.
QString namePrefixForKey(const QString& key) {
    if (key.startsWith(str("File")))
        return str("File/%1");
    if (key.startsWith(str("iPhoto")))
        return str("iPhoto/%1");
    if (key.startsWith(str("Template")))
        return str("Template/%1");
    return str("EXIF/%1");
}

} // namespace

// Names that begin with "File" sort before all others; otherwise the order is case-insensitive.
// "File/Size" against "EXIF/Aperture" gives -1, and two EXIF names are compared letter by letter,
// giving -1, 0 or 1.
int propertySort(const QVariant& a, const QVariant& b, void*) {
    const QString first = a.toMap().value(str("name")).toString();
    const QString second = b.toMap().value(str("name")).toString();
    const bool firstIsFile = first.startsWith(str("File"));
    const bool secondIsFile = second.startsWith(str("File"));
    if (firstIsFile && !secondIsFile)
        return -1;
    if (secondIsFile && !firstIsFile)
        return 1;
    const int order = first.compare(second, Qt::CaseInsensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The palette is built here, so every widget exists before any update or action runs.
TMTextObjectController::TMTextObjectController() : _myFont(Font::systemFontOfSize(12)) {
    loadPalette();
}

TMTextObjectController::~TMTextObjectController() {
    // The variant views may be out of the palette.
    delete _userEditVariantView;
    delete _propertyVariantView;
    delete _paletteView;
}

// ---------------------------------------------------------------------------
// The palette

void TMTextObjectController::loadPalette() {
    _paletteView = new QWidget;
    _paletteView->setObjectName(str("TextPalette"));
    _paletteView->setFixedSize(kPaletteWidth, kPaletteHeight);
    QWidget* view = _paletteView;

    _fontFamilyPopUp = named(new QComboBox(view), "_fontFamilyPopUp", {10, 4, 240, 24});
    // Families are listed alphabetically, and familyChanged reads the chosen family back from the
    // item's text.
    QStringList families = FontManager::sharedFontManager().availableFontFamilies();
    families.sort();
    _fontFamilyPopUp->addItems(families);
    QObject::connect(_fontFamilyPopUp, &QComboBox::activated, _fontFamilyPopUp,
                     [this] { familyChanged(_fontFamilyPopUp); });

    _fontTypefacePopUp = named(new QComboBox(view), "_fontTypefacePopUp", {10, 32, 160, 24});
    QObject::connect(_fontTypefacePopUp, &QComboBox::activated, _fontTypefacePopUp,
                     [this] { typefaceChanged(_fontTypefacePopUp); });
    _fontSizeComboBox = named(new QComboBox(view), "_fontSizeComboBox", {176, 32, 74, 24});
    _fontSizeComboBox->setEditable(true);
    // NoInsert keeps typed sizes out of the list; the size is read from the edit text.
    _fontSizeComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (int size : {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72, 96, 144, 288})
        _fontSizeComboBox->addItem(QString::number(size));
    // Both picking a listed size and finishing typed text lead to sizeChanged.
    QObject::connect(_fontSizeComboBox, &QComboBox::activated, _fontSizeComboBox,
                     [this] { sizeChanged(_fontSizeComboBox); });
    QObject::connect(_fontSizeComboBox->lineEdit(), &QLineEdit::editingFinished, _fontSizeComboBox,
                     [this] { sizeChanged(_fontSizeComboBox); });
    // The pop-ups show their values, with no label beside them.
    AccessibleNames::nameAfterLabel(frameworkString("INSP_FONT_FAMILY"), {_fontFamilyPopUp});
    AccessibleNames::nameAfterLabel(frameworkString("INSP_TYPEFACE"), {_fontTypefacePopUp});
    AccessibleNames::nameAfterLabel(frameworkString("INSP_FONT_SIZE"),
                                    {_fontSizeComboBox, _fontSizeComboBox->lineEdit()});

    _alignmentMatrix = new QButtonGroup(view);
    _alignmentMatrix->setObjectName(str("_alignmentMatrix"));
    // Each cell's tag is its ParagraphStyle value and becomes the button's id, so the group's ids
    // are the alignments themselves.
    struct Cell {
        int tag;
        const char* key;
        // What a screen reader reads for the button's single letter.
        const char* nameKey;
    };
    const Cell cells[] = {
        {ParagraphStyle::Left, "INSP_ALIGN_LEFT", "INSP_ALIGN_LEFT_NAME"},
        {ParagraphStyle::Center, "INSP_ALIGN_CENTER", "INSP_ALIGN_CENTER_NAME"},
        {ParagraphStyle::Right, "INSP_ALIGN_RIGHT", "INSP_ALIGN_RIGHT_NAME"},
        {ParagraphStyle::Justified, "INSP_ALIGN_JUSTIFIED", "INSP_ALIGN_JUSTIFIED_NAME"}};
    // Buttons are 30 wide and placed 31 apart, at x 10, 41, 72 and 103.
    int x = 10;
    for (const Cell& cell : cells) {
        auto* button = new QToolButton(view);
        button->setObjectName(str("alignmentCell%1").arg(cell.tag));
        button->setText(frameworkString(cell.key));
        button->setAccessibleName(frameworkString(cell.nameKey));
        button->setCheckable(true);
        button->setGeometry(x, 62, 30, 24);
        // A QButtonGroup is exclusive by default, so checking one alignment unchecks the others.
        _alignmentMatrix->addButton(button, cell.tag);
        x += 31;
    }
    QObject::connect(_alignmentMatrix, &QButtonGroup::idClicked, _alignmentMatrix,
                     [this] { alignmentChanged(_alignmentMatrix); });
    label(view, "INSP_TEXT_COLOR", {140, 65, 66, 18});
    _textColorWell = named(new ColorWell(view), "_textColorWell", {212, 61, 38, 26});
    QObject::connect(_textColorWell, &ColorWell::colorChosen, _textColorWell,
                     [this] { textColorChanged(_textColorWell); });

    _drawBackgroundSwitch = named(new QCheckBox(frameworkString("INSP_BACKGROUND"), view),
                                  "_drawBackgroundSwitch", {10, 95, 120, 20});
    QObject::connect(_drawBackgroundSwitch, &QCheckBox::clicked, _drawBackgroundSwitch,
                     [this] { drawBackgroundChanged(_drawBackgroundSwitch); });
    _backgroundColorLabel = label(view, "INSP_BACKGROUND_COLOR", {140, 96, 66, 18});
    _backgroundColorLabel->setObjectName(str("_backgroundColorLabel"));
    _backgroundColorWell = named(new ColorWell(view), "_backgroundColorWell", {212, 92, 38, 26});
    QObject::connect(_backgroundColorWell, &ColorWell::colorChosen, _backgroundColorWell,
                     [this] { backgroundColorChanged(_backgroundColorWell); });

    // Places a label, a field 64 to the right and a stepper 107 to the right of the given point;
    // for the baseline at x 128 the stepper spans 235 to 254, inside the palette width of 260.
    const auto measure = [&](const char* key, const char* fieldName, const char* stepperName,
                             QPoint at, double step, QLineEdit*& field, Stepper*& stepper) {
        label(view, key, {at.x(), at.y() + 2, 60, 18});
        field = named(new QLineEdit(view), fieldName, {at.x() + 64, at.y(), 42, 22});
        stepper = named(new Stepper(view), stepperName, {at.x() + 107, at.y() - 1, 19, 24});
        stepper->setRange(-kStepperLimit, kStepperLimit);
        stepper->setSingleStep(step);
    };
    measure("INSP_KERN", "_kernField", "_kernStepper", {0, 124}, 0.1, _kernField, _kernStepper);
    measure("INSP_BASELINE", "_baselineField", "_baselineStepper", {128, 124}, 1.0, _baselineField,
            _baselineStepper);
    measure("INSP_LINE_HEIGHT", "_lineHeightField", "_lineHeightStepper", {0, 152}, 0.1,
            _lineHeightField, _lineHeightStepper);
    measure("INSP_LINE_SPACING", "_lineSpacingField", "_lineSpacingStepper", {128, 152}, 1.0,
            _lineSpacingField, _lineSpacingStepper);
    // The field and stepper of each measure share one action, which uses the sender to tell them
    // apart.
    connectMeasure(_kernField, _kernStepper, &TMTextObjectController::kernChanged);
    connectMeasure(_baselineField, _baselineStepper, &TMTextObjectController::baselineChanged);
    connectMeasure(_lineHeightField, _lineHeightStepper,
                   &TMTextObjectController::lineHeightChanged);
    connectMeasure(_lineSpacingField, _lineSpacingStepper,
                   &TMTextObjectController::lineSpacingChanged);

    // The shadow section takes the rows from kShadowTop, and the kind row is placed below its
    // height.
    buildShadowSection(view, kShadowTop);

    label(view, "INSP_TEXT_KIND", {4, kVariantTop + 3, 66, 18});
    _variantPopUp = named(new QComboBox(view), "_variantPopUp", {74, kVariantTop, 176, 24});
    // Each kind carries its TMTextObject value as item data, which selectItemWithData uses to show
    // the current kind.
    _variantPopUp->addItem(frameworkString("INSP_PLAIN_TEXT"), TMTextObject::PlainText);
    _variantPopUp->addItem(frameworkString("INSP_EDITABLE_FIELD"), TMTextObject::EditableField);
    _variantPopUp->addItem(frameworkString("INSP_PROPERTY_FIELD"), TMTextObject::PropertyText);
    QObject::connect(_variantPopUp, &QComboBox::activated, _variantPopUp,
                     [this] { variantChanged(_variantPopUp); });

    _variantContainerView = named(new QWidget(view), "_variantContainerView",
                                  {0, kContainerTop, kPaletteWidth, kContainerHeight});

    // Built without a parent; updateVariantContainer moves it into the container only while the
    // text is an editable field.
    _userEditVariantView =
        named(new QWidget, "_userEditVariantView", {0, 0, kPaletteWidth, kContainerHeight});
    label(_userEditVariantView, "INSP_FIELD_NAME", {4, 6, 66, 18});
    _fieldNameField =
        named(new QLineEdit(_userEditVariantView), "_fieldNameField", {74, 4, 176, 22});
    label(_userEditVariantView, "INSP_FIELD_IDENTIFIER", {4, 34, 66, 18});
    _fieldIdentifierField =
        named(new QLineEdit(_userEditVariantView), "_fieldIdentifierField", {74, 32, 176, 22});
    for (QLineEdit* field : {_fieldNameField, _fieldIdentifierField})
        QObject::connect(field, &QLineEdit::editingFinished, field,
                         [this, field] { userEditableAttributeChanged(field); });

    // Also parentless until shown; it holds the photo cell pop-up and the button that opens the
    // property menu.
    _propertyVariantView =
        named(new QWidget, "_propertyVariantView", {0, 0, kPaletteWidth, kContainerHeight});
    label(_propertyVariantView, "INSP_PHOTO_CELL", {4, 5, 66, 18});
    _propertyPhotoCellsPopUp =
        named(new QComboBox(_propertyVariantView), "_propertyPhotoCellsPopUp", {74, 2, 176, 24});
    // Item 0 means no cell and item 1 is a separator, which makes up the kFixedCellItems that come
    // before the numbered cells.
    _propertyPhotoCellsPopUp->addItem(frameworkString("INSP_NO_PHOTO_CELL"));
    _propertyPhotoCellsPopUp->insertSeparator(1);
    QObject::connect(_propertyPhotoCellsPopUp, &QComboBox::activated, _propertyPhotoCellsPopUp,
                     [this] { photoCellChanged(_propertyPhotoCellsPopUp); });
    label(_propertyVariantView, "INSP_PROPERTY", {4, 34, 66, 18});
    _propertyNamePopUp =
        named(new QPushButton(_propertyVariantView), "_propertyNamePopUp", {74, 31, 176, 24});

    // On an old system the line height controls are disabled here and again on each refresh.
    if (isOldSystem()) {
        _lineHeightField->setEnabled(false);
        _lineHeightStepper->setEnabled(false);
    }
}

void TMTextObjectController::connectMeasure(QLineEdit* field, Stepper* stepper,
                                            void (TMTextObjectController::*action)(QObject*)) {
    QObject::connect(field, &QLineEdit::editingFinished, field,
                     [this, field, action] { (this->*action)(field); });
    // The stepper signal is connected through QDoubleSpinBox, so any change to its value,
    // including a typed one, runs the action with the stepper as sender.
    QObject::connect(stepper, &QDoubleSpinBox::valueChanged, stepper,
                     [this, stepper, action] { (this->*action)(stepper); });
}

// ---------------------------------------------------------------------------
// Properties

QVariant TMTextObjectController::font() const {
    // Each getter and setter below passes the matching TMTextObject accessor and one of this
    // controller's members to propertyValue or setPropertyValue.
    return propertyValue(&TMTextObject::font, _myFont);
}
void TMTextObjectController::setFont(const QVariant& font) {
    setPropertyValue(font, &TMTextObject::setFont, _myFont);
}
QVariant TMTextObjectController::alignment() const {
    return propertyValue(&TMTextObject::alignment, _myAlignment);
}
void TMTextObjectController::setAlignment(const QVariant& alignment) {
    setPropertyValue(alignment, &TMTextObject::setAlignment, _myAlignment);
}
QVariant TMTextObjectController::drawBackground() const {
    return propertyValue(&TMTextObject::drawBackground, _drawBackground);
}
void TMTextObjectController::setDrawBackground(const QVariant& draw) {
    setPropertyValue(draw, &TMTextObject::setDrawBackground, _drawBackground);
}
QVariant TMTextObjectController::backgroundColor() const {
    return propertyValue(&TMTextObject::backgroundColor, _backgroundColor);
}
void TMTextObjectController::setBackgroundColor(const QVariant& color) {
    setPropertyValue(color, &TMTextObject::setBackgroundColor, _backgroundColor);
}
QVariant TMTextObjectController::textColor() const {
    return propertyValue(&TMTextObject::textColor, _textColor);
}
void TMTextObjectController::setTextColor(const QVariant& color) {
    setPropertyValue(color, &TMTextObject::setTextColor, _textColor);
}
QVariant TMTextObjectController::kern() const {
    return propertyValue(&TMTextObject::kern, _myKern);
}
void TMTextObjectController::setKern(const QVariant& kern) {
    setPropertyValue(kern, &TMTextObject::setKern, _myKern);
}
QVariant TMTextObjectController::baseline() const {
    return propertyValue(&TMTextObject::baseline, _myBaseline);
}
void TMTextObjectController::setBaseline(const QVariant& baseline) {
    setPropertyValue(baseline, &TMTextObject::setBaseline, _myBaseline);
}
QVariant TMTextObjectController::lineHeightMultiple() const {
    return propertyValue(&TMTextObject::lineHeightMultiple, _myLineHeightMultiple);
}
void TMTextObjectController::setLineHeightMultiple(const QVariant& multiple) {
    setPropertyValue(multiple, &TMTextObject::setLineHeightMultiple, _myLineHeightMultiple);
}
QVariant TMTextObjectController::lineSpacing() const {
    return propertyValue(&TMTextObject::lineSpacing, _myLineSpacing);
}
void TMTextObjectController::setLineSpacing(const QVariant& spacing) {
    setPropertyValue(spacing, &TMTextObject::setLineSpacing, _myLineSpacing);
}
QVariant TMTextObjectController::variant() const {
    return propertyValue(&TMTextObject::variant, _myVariant);
}
void TMTextObjectController::setVariant(const QVariant& variant) {
    setPropertyValue(variant, &TMTextObject::setVariant, _myVariant);
}
QVariant TMTextObjectController::name() const {
    return propertyValue(&TMTextObject::name, _name);
}
void TMTextObjectController::setName(const QVariant& name) {
    setPropertyValue(name, &TMTextObject::setName, _name);
}
QVariant TMTextObjectController::identifier() const {
    return propertyValue(&TMTextObject::identifier, _identifier);
}
void TMTextObjectController::setIdentifier(const QVariant& identifier) {
    setPropertyValue(identifier, &TMTextObject::setIdentifier, _identifier);
}
QVariant TMTextObjectController::propertyKey() const {
    return propertyValue(&TMTextObject::propertyKey, _propertyKey);
}
void TMTextObjectController::setPropertyKey(const QVariant& key) {
    setPropertyValue(key, &TMTextObject::setPropertyKey, _propertyKey);
}
QVariant TMTextObjectController::propertyCellID() const {
    return propertyValue(&TMTextObject::propertyCellID, _propertyCellID);
}
void TMTextObjectController::setPropertyCellID(const QVariant& cellID) {
    setPropertyValue(cellID, &TMTextObject::setPropertyCellID, _propertyCellID);
}

// ---------------------------------------------------------------------------
// Actions

void TMTextObjectController::familyChanged(QObject*) {
    // The shared font manager converts the current font to the family named by the chosen item.
    const Font current = font().value<Font>();
    setFont(QVariant::fromValue(FontManager::sharedFontManager().convertFontToFamily(
        current, _fontFamilyPopUp->currentText())));
}

void TMTextObjectController::typefaceChanged(QObject*) {
    const FontManager& manager = FontManager::sharedFontManager();
    const Font current = font().value<Font>();
    const QString face = _fontTypefacePopUp->currentText();
    // Finds the member of the current family whose face name is the chosen text and converts to
    // that member's font; if the conversion fails, or no member matches, the font is left as it
    // was.
    for (const FontMember& member : manager.availableMembersOfFontFamily(current.familyName())) {
        if (member.faceName != face)
            continue;
        if (const std::optional<Font> converted =
                manager.convertFontToFace(current, member.fontName))
            setFont(QVariant::fromValue(*converted));
        return;
    }
}

void TMTextObjectController::sizeChanged(QObject*) {
    const Font current = font().value<Font>();
    // The size is parsed from the combo box's text; text that gives no font is answered with a
    // beep, and the refresh puts back the size the object has.
    const std::optional<Font> converted = FontManager::sharedFontManager().convertFontToSize(
        current, textValue(_fontSizeComboBox->currentText()));
    if (!converted) {
        ModalAlert::beep();
        updateInspectorPalette();
        return;
    }
    setFont(QVariant::fromValue(*converted));
}

void TMTextObjectController::alignmentChanged(QObject*) {
    // The checked button's id is the ParagraphStyle value, so it is stored unchanged.
    setAlignment(_alignmentMatrix->checkedId());
}

void TMTextObjectController::drawBackgroundChanged(QObject*) {
    setDrawBackground(_drawBackgroundSwitch->isChecked());
}

void TMTextObjectController::backgroundColorChanged(QObject*) {
    setBackgroundColor(QVariant::fromValue(Color::fromQColor(_backgroundColorWell->color())));
}

void TMTextObjectController::textColorChanged(QObject*) {
    setTextColor(QVariant::fromValue(Color::fromQColor(_textColorWell->color())));
}

void TMTextObjectController::measureChanged(
    QObject* sender, QLineEdit* field, Stepper* stepper,
    void (TMTextObjectController::*setter)(const QVariant&)) {
    // A stepper value is taken as it is; field text is parsed with fieldValue.
    const float value = sender == stepper ? float(stepper->value()) : fieldValue(field);
    (this->*setter)(value);
    // Whichever control did not send is brought in line: typing 2.5 in the kern field stores 2.5
    // and sets the stepper silently, while stepping to 0.3 stores 0.3 and shows it in the field.
    if (sender == stepper) {
        showNumber(field, value);
    } else {
        // Blocked so that setting the stepper does not run the same action again through
        // valueChanged.
        const QSignalBlocker quiet(stepper);
        stepper->setValue(double(value));
    }
}

void TMTextObjectController::kernChanged(QObject* sender) {
    measureChanged(sender, _kernField, _kernStepper, &TMTextObjectController::setKern);
}

void TMTextObjectController::baselineChanged(QObject* sender) {
    measureChanged(sender, _baselineField, _baselineStepper, &TMTextObjectController::setBaseline);
}

void TMTextObjectController::lineHeightChanged(QObject* sender) {
    measureChanged(sender, _lineHeightField, _lineHeightStepper,
                   &TMTextObjectController::setLineHeightMultiple);
}

void TMTextObjectController::lineSpacingChanged(QObject* sender) {
    measureChanged(sender, _lineSpacingField, _lineSpacingStepper,
                   &TMTextObjectController::setLineSpacing);
}

void TMTextObjectController::variantChanged(QObject*) {
    // The pop-up's index is passed as the kind.
    setVariant(_variantPopUp->currentIndex());
    if (variant().toInt() == TMTextObject::EditableField) {
        // The name field is in the palette only once the container shows the field's view.
        updateInspectorPalette();
        QWidget* window = _fieldNameField->window();
        window->raise();
        window->activateWindow();
        makeFirstResponder(_fieldNameField);
    }
}

void TMTextObjectController::userEditableAttributeChanged(QObject* sender) {
    // The sender decides which attribute is written; any other sender changes nothing.
    if (sender == _fieldNameField)
        setName(_fieldNameField->text());
    else if (sender == _fieldIdentifierField)
        setIdentifier(_fieldIdentifierField->text());
}

void TMTextObjectController::propertyChanged(QObject* sender) {
    const auto* item = qobject_cast<const QAction*>(sender);
    if (!item)
        return;
    // The item's data is the full grouped name, such as "EXIF/Aperture", and it is looked up to
    // find the entry's key.
    const QString chosen = item->data().toString();
    for (const QVariantMap& entry : std::as_const(_sortedProperties)) {
        const QString entryName = entry.value(str("name")).toString();
        if (entryName != chosen)
            continue;
        setPropertyKey(entry.value(str("key")).toString());
        // The object's text becomes the localized property word, a colon and the full name; the
        // first entry with that name decides.
        if (const std::shared_ptr<TMTextObject> object = inspected<TMTextObject>())
            object->setText(str("%1: %2").arg(frameworkString(kPropertyKey), entryName));
        return;
    }
}

void TMTextObjectController::photoCellChanged(QObject*) {
    QString cellID;
    const int index = _propertyPhotoCellsPopUp->currentIndex();
    const TMObjectRef object = inspectedObject();
    auto* document = object ? qobject_cast<TemplateDocument*>(object->parentDocument()) : nullptr;
    // Items from index 2 on are photo cells whose title is the label text followed by the number;
    // the number is read from the text after the label.
    if (index >= kFixedCellItems && document) {
        const QString title = _propertyPhotoCellsPopUp->itemText(index);
        const int number = title.mid(frameworkString(kPhotoCellLabelKey).size()).toInt();
        cellID = document->idOfPhotoObjectWithNumber(number);
    }
    // No cell is the empty text, never none.
    setPropertyCellID(cellID.isNull() ? QStringLiteral("") : cellID);
}

// ---------------------------------------------------------------------------
// Showing the values

void TMTextObjectController::setInspectedObject(const TMObjectRef& object) {
    // Choosing the object that is already inspected does nothing, so its wells stay as they are.
    if (object == inspectedObject())
        return;
    // Both colour wells are deactivated before the base class switches to the new object.
    _textColorWell->deactivate();
    _backgroundColorWell->deactivate();
    TMObjectController::setInspectedObject(object);
}

void TMTextObjectController::updateInspectorPalette() {
    const Font current = font().value<Font>();
    const FontManager& manager = FontManager::sharedFontManager();
    {
        const QSignalBlocker quiet(_fontFamilyPopUp);
        // findText gives -1 for a family that is not listed, which leaves the pop-up with no
        // selection.
        _fontFamilyPopUp->setCurrentIndex(_fontFamilyPopUp->findText(current.familyName()));
    }
    {
        const QSignalBlocker quiet(_fontSizeComboBox);
        // The size is shown as a whole number; 10.5 points is shown as "10".
        _fontSizeComboBox->setEditText(QString::number(int(current.pointSize())));
    }
    {
        const QSignalBlocker quiet(_fontTypefacePopUp);
        // The typeface list is rebuilt for the current family on every refresh, sorted by face
        // name, and the face whose font name matches the current font is selected.
        const QList<FontMember> members =
            manager.availableMembersOfFontFamily(current.familyName());
        QStringList faces;
        for (const FontMember& member : members)
            faces.append(member.faceName);
        faces.sort();
        _fontTypefacePopUp->clear();
        _fontTypefacePopUp->addItems(faces);
        const QString fontName = manager.fontName(current);
        for (const FontMember& member : members)
            if (member.fontName == fontName) {
                _fontTypefacePopUp->setCurrentIndex(_fontTypefacePopUp->findText(member.faceName));
                break;
            }
    }
    // The button whose id is the alignment is checked, and the exclusive group unchecks the rest;
    // an alignment without a button leaves the buttons as they are. No blocker is needed, as the
    // group's idClicked reports only clicks.
    if (QAbstractButton* cell = _alignmentMatrix->button(alignment().toInt()))
        cell->setChecked(true);

    const bool background = drawBackground().toBool();
    {
        const QSignalBlocker quiet(_drawBackgroundSwitch);
        _drawBackgroundSwitch->setChecked(background);
    }
    _backgroundColorWell->setColor(backgroundColor().value<Color>().toQColor());
    // The background colour can be chosen only while a background is drawn.
    _backgroundColorWell->setEnabled(background);
    _textColorWell->setColor(textColor().value<Color>().toQColor());

    const auto showMeasure = [](QLineEdit* field, Stepper* stepper, float value) {
        showNumber(field, value);
        const QSignalBlocker quiet(stepper);
        stepper->setValue(double(value));
    };
    showMeasure(_kernField, _kernStepper, kern().toFloat());
    showMeasure(_baselineField, _baselineStepper, baseline().toFloat());
    showMeasure(_lineHeightField, _lineHeightStepper, lineHeightMultiple().toFloat());
    showMeasure(_lineSpacingField, _lineSpacingStepper, lineSpacing().toFloat());
    if (isOldSystem()) {
        _lineHeightField->setEnabled(false);
        _lineHeightStepper->setEnabled(false);
    }

    // The shadow section refreshes its own controls.
    _shadowSection->updateShadowControls();
    TM_EnableControlText(_backgroundColorLabel, background);

    selectItemWithData(_variantPopUp, variant().toInt());
    // The container is refreshed last, after the kind pop-up shows the current kind.
    updateVariantContainer();
}

void TMTextObjectController::updateVariantContainer() {
    // Hides and unparents whichever variant view is in the container, so at most one view is ever
    // in it.
    const auto empty = [this] {
        for (QWidget* shown : {_userEditVariantView.data(), _propertyVariantView.data()})
            if (shown && shown->parentWidget() == _variantContainerView) {
                shown->hide();
                shown->setParent(nullptr);
            }
    };
    // Moves a view into the container at its origin and shows it.
    const auto add = [this](QWidget* view) {
        view->setParent(_variantContainerView);
        view->move(0, 0);
        view->show();
    };
    switch (variant().toInt()) {
    case TMTextObject::PlainText:
        empty();
        break;
    case TMTextObject::EditableField:
        // The view is moved only when it is not already in the container; its name and identifier
        // fields are filled on every refresh.
        if (_userEditVariantView->parentWidget() != _variantContainerView) {
            empty();
            add(_userEditVariantView);
        }
        _fieldNameField->setText(name().toString());
        _fieldIdentifierField->setText(identifier().toString());
        break;
    case TMTextObject::PropertyText: {
        // The property menus are built only when the view first enters the container; the cell
        // list is refilled on every refresh.
        if (_propertyVariantView->parentWidget() != _variantContainerView) {
            empty();
            add(_propertyVariantView);
            buildPropertyMenus();
        }
        refillPhotoCells();
        const QString key = propertyKey().toString();
        // The button shows the last part of the name for the stored key, "Aperture" for
        // "EXIF/Aperture"; an unknown key leaves the text as it was.
        for (const QVariantMap& entry : std::as_const(_sortedProperties))
            if (entry.value(str("key")).toString() == key) {
                _propertyNamePopUp->setText(lastPathComponent(entry.value(str("name")).toString()));
                break;
            }
        break;
    }
    default:
        break;
    }
}

void TMTextObjectController::refillPhotoCells() {
    const QSignalBlocker quiet(_propertyPhotoCellsPopUp);
    // Removes every item after "none" and the separator, so the cells are counted again from the
    // document each time.
    while (_propertyPhotoCellsPopUp->count() > kFixedCellItems)
        _propertyPhotoCellsPopUp->removeItem(kFixedCellItems);
    int selected = 0;
    const TMObjectRef object = inspectedObject();
    if (auto* document =
            object ? qobject_cast<TemplateDocument*>(object->parentDocument()) : nullptr) {
        const QString label = frameworkString(kPhotoCellLabelKey);
        // One item per photo object, numbered from 1 to the document's count.
        for (int32_t number = 1; number <= document->countPhotoObjects(); ++number)
            _propertyPhotoCellsPopUp->addItem(str("%1%2").arg(label).arg(number));
        const int32_t bound = document->photoObjectNumberWithID(propertyCellID().toString());
        // The cell items follow the two fixed ones.
        selected = bound == 0 ? 0 : bound + 1;
    }
    _propertyPhotoCellsPopUp->setCurrentIndex(selected);
}

QWidget* TMTextObjectController::getInspectorPalette() {
    // Refreshed first, so the palette shows the inspected object's values when it appears.
    updateInspectorPalette();
    return _paletteView;
}

void TMTextObjectController::buildPropertyMenus() {
    // Returns at once unless the text shows a property, so the menus are built only for property
    // text.
    if (variant().toInt() != TMTextObject::PropertyText)
        return;
    refillPhotoCells();

    // The sorted list is built from the dictionary only once and kept; each entry pairs the
    // dictionary key with a grouped name such as "File/" followed by the tag's TagName.
    if (_sortedProperties.isEmpty()) {
        const QVariantMap tags = GetMasterEXIFTagDictionary().toMap();
        QVariantList entries;
        for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
            const QString tagName = it.value().toMap().value(str("TagName")).toString();
            entries.append(QVariantMap{{str("key"), it.key()},
                                       {str("name"), namePrefixForKey(it.key()).arg(tagName)}});
        }
        // The sort is stable, so entries that propertySort calls equal keep the dictionary's
        // order.
        std::stable_sort(entries.begin(), entries.end(), [](const QVariant& a, const QVariant& b) {
            return propertySort(a, b, nullptr) < 0;
        });
        for (const QVariant& entry : std::as_const(entries))
            _sortedProperties.append(entry.toMap());
    }

    // The menus are made anew each time; the old ones go with their button's.
    if (QMenu* old = _propertyNamePopUp->menu()) {
        // The old menu is detached first and deleted later by the event loop, after the current
        // event has been handled.
        _propertyNamePopUp->setMenu(nullptr);
        old->deleteLater();
    }
    auto* root = new QMenu(_propertyNamePopUp);
    root->setObjectName(str("propertyMenu"));
    QList<QMenu*> submenus;
    // One submenu per group, in kGroups order, which is the order in which they will appear.
    for (const Group& group : kGroups) {
        auto* submenu = new QMenu(frameworkString(group.key), root);
        submenu->setObjectName(str(group.key));
        submenus.append(submenu);
    }
    for (const QVariantMap& entry : std::as_const(_sortedProperties)) {
        const QString entryName = entry.value(str("name")).toString();
        // The loop stops at the first group whose prefix the name begins with, and it always stops
        // at the last group, EXIF, which takes every name that no earlier prefix matched.
        qsizetype group = 0;
        while (group + 1 < qsizetype(std::size(kGroups)) &&
               !entryName.startsWith(str(kGroups[group].prefix)))
            ++group;
        // Items show only the last part of the name and carry the full name, which propertyChanged
        // looks up.
        QAction* item = submenus.at(group)->addAction(lastPathComponent(entryName));
        item->setData(entryName);
        QObject::connect(item, &QAction::triggered, item, [this, item] { propertyChanged(item); });
    }
    for (QMenu* submenu : std::as_const(submenus)) {
        // Groups with no entries are deleted instead of being shown as empty submenus.
        if (submenu->isEmpty())
            delete submenu;
        else
            root->addMenu(submenu);
    }
    _propertyNamePopUp->setMenu(root);
}
