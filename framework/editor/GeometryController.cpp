/*
 * Runs the geometry palette: position, size and rotation fields, lock switches and preset menus
 * for the single object selected in the main template editor's canvas. Selection, creation,
 * deletion, object-change and unit notifications funnel into scheduleUpdate, which folds them into
 * one activatePalette per pass of the event loop. activatePalette either picks the object and
 * shows the palette or shows a message; updatePaletteValues then fills the controls, and
 * recordDisplayedValues remembers the numbers shown. User edits return through geometryChanged and
 * geometryLocked, which skip unchanged values, register an undo step and write to the object. The
 * anchor chosen in the anchor menu decides which point of the frame the X and Y fields show and
 * move.
 */
#include "framework/editor/GeometryController.h"

#include "framework/Formwell.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/inspectors/SSCircularSlider.h"
#include "framework/model/TemplateDocument.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/AngleDial.h"

#include <QCheckBox>
#include <QDial>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

// Compared by name with the notification the template view posts; only the editing canvas's own
// notices count.
constexpr char kSelectionChanged[] = "TemplateViewSelectionDidChangeNotification";
// On a host older than this, updatePaletteValues swaps the dial for the circular slider.
constexpr uint32_t kPantherVersion = 0x1030;
// Converts the circular slider's radians to degrees and back.
constexpr float kDegreesPerRadian = float(180.0 / M_PI);

QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The number at the start of a field's text, read as it is shown: in the
// user's locale first, then as a C number. Non-finite numbers are not numbers.
bool readNumber(const QString& text, double& value) {
    // Only the leading run of digits, signs, separators and exponent letters is kept. So "12.5 cm"
    // reads as 12.5, while "cm 12" leaves an empty number that fails.
    QString number = text.trimmed();
    qsizetype end = 0;
    while (end < number.size() &&
           (number.at(end).isDigit() || QStringLiteral("+-.,eE").contains(number.at(end))))
        ++end;
    number.truncate(end);
    bool ok = false;
    // The user's locale is tried first, so its decimal separator is accepted; the C locale then
    // accepts a dot-separated number.
    value = QLocale().toDouble(number, &ok);
    if (!ok)
        value = QLocale::c().toDouble(number, &ok);
    return ok && std::isfinite(value);
}

// A missing field or unreadable text counts as 0.
float fieldNumber(const QLineEdit* field) {
    double value = 0;
    return field && readNumber(field->text(), value) ? float(value) : 0.0f;
}

struct AnchorRow {
    int tag;
    const char* key;
};
// The menu order lists the right upper anchor before the left lower one; the tags match the cases
// in anchorPt.
constexpr AnchorRow kAnchors[] = {{0, "ANC_CENTER"},
                                  {1, "ANC_UPPER_LEFT"},
                                  {3, "ANC_UPPER_RIGHT"},
                                  {2, "ANC_LOWER_LEFT"},
                                  {4, "ANC_LOWER_RIGHT"}};

// Texts of the palette's labels.
constexpr char kPositionLabelKey[] = "GEO_POSITION";
constexpr char kSizeLabelKey[] = "GEO_SIZE";
constexpr char kRotationLabelKey[] = "GEO_ROTATION";
constexpr char kXLabelKey[] = "GEO_X";
constexpr char kYLabelKey[] = "GEO_Y";
constexpr char kWidthLabelKey[] = "GEO_WIDTH";
constexpr char kHeightLabelKey[] = "GEO_HEIGHT";
constexpr char kAngleLabelKey[] = "GEO_ANGLE";
constexpr char kLockLabelKey[] = "GEO_LOCK";
constexpr char kAnchorTipKey[] = "GEO_ANCHOR_TIP";
constexpr char kSizePresetTipKey[] = "GEO_PRESET_TIP";

// The key is "ANC_ABBREV_" followed by the tag number, for example "ANC_ABBREV_3".
QString anchorAbbreviation(int tag) {
    return frameworkString(QStringLiteral("ANC_ABBREV_%1").arg(tag));
}

// Mask 0 is off and 3 is on; any other mask, such as 1, shows as mixed.
void setLockState(QCheckBox* box, int32_t mask) {
    box->setCheckState(mask == 0 ? Qt::Unchecked : mask == 3 ? Qt::Checked : Qt::PartiallyChecked);
}

} // namespace

// Every caller gets the one shared palette controller.
GeometryController* GeometryController::sharedGeometryController() {
    return sharedInstance<GeometryController>();
}

GeometryController::GeometryController()
    : PaletteController(QStringLiteral("Geometry"), QSize(260, 150)) {
    window()->setWindowTitle(frameworkString("GEOMETRY"));
    setFrameAutosaveName(QStringLiteral("_geometry_window_Y"));
    buildStandardPalette();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Only a selection change in the canvas being edited schedules a rebuild.
    center.addObserver(this, str(kSelectionChanged), nullptr, [this](const Notification& n) {
        if (_editingTemplateView && n.object() == static_cast<const QObject*>(_editingTemplateView))
            scheduleUpdate();
    });
    // A new object in the edited canvas rebuilds the palette at once instead of waiting for the
    // scheduled pass.
    center.addObserver(this, str(kTemplateViewObjectCreatedNotification), nullptr,
                       [this](const Notification& n) {
                           if (_editingTemplateView &&
                               n.object() == static_cast<const QObject*>(_editingTemplateView))
                               activatePalette();
                       });
    center.addObserver(this, str(kTemplateViewObjectDeletedNotification), nullptr,
                       [this](const Notification& n) {
                           // When the shown object is deleted, the reference is dropped first so
                           // no later edit writes to it.
                           if (_geometryObject && n.object() == _geometryObject.get()) {
                               _geometryObject.reset();
                               scheduleUpdate();
                           }
                       });
    // A change to any selected object refreshes the numbers immediately, and also schedules a
    // rebuild for the selection.
    center.addObserver(this, str(kTemplateObjectChangedNofity), nullptr,
                       [this](const Notification& n) {
                           if (!_editingTemplateView)
                               return;
                           for (const TMObjectRef& object : _editingTemplateView->selectedObjects())
                               if (object.get() == n.object()) {
                                   updatePaletteValues();
                                   scheduleUpdate();
                                   return;
                               }
                       });
    // New units change both the displayed numbers and which preset menu applies.
    center.addObserver(this, str(kPageDescUnitsChangedNotification), nullptr,
                       [this](const Notification&) {
                           if (!_editingTemplateView)
                               return;
                           updatePaletteValues();
                           setupPopupMenus();
                       });
    // The palette starts with no editing canvas, so the first activation shows the message.
    observeMainWindows();
    activatePalette();
}

// Observers go first so no callback runs during teardown. The three menus are created without a
// parent and so are deleted here.
GeometryController::~GeometryController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    discardWindow();
    delete _usMenu;
    delete _metricMenu;
    delete _anchorPtsMenu;
}

QPoint GeometryController::defaultOrigin(const QRect& visibleFrame, const QSize& frameSize) const {
    // 116 points from the main screen's left edge, 10 above the bottom of the
    // visible area.
    return {mainScreenFrame().x() + 116,
            visibleFrame.y() + visibleFrame.height() - frameSize.height() - 10};
}

// The notification object is a window; only a window whose controller is a
// TemplateEditorController yields one, anything else gives null.
TemplateEditorController* GeometryController::editorOfWindow(const void* window) {
    const auto* widget = qobject_cast<const QWidget*>(static_cast<const QObject*>(window));
    return widget ? qobject_cast<TemplateEditorController*>(WindowController::forWindow(widget))
                  : nullptr;
}

const void* GeometryController::documentOfWindow(const void* window) const {
    TemplateEditorController* controller = editorOfWindow(window);
    return controller ? controller->document() : nullptr;
}

// The palette follows the main editor window's canvas and comes up with it
// when wanted; it hides only when no editor window is main any more.
void GeometryController::mainWindowChanged(const Notification& notification) {
    // Windows that are not template editors are ignored, so the palette keeps following the last
    // editor window.
    if (TemplateEditorController* controller = editorOfWindow(notification.object())) {
        setEditingTemplateView(controller->templateView());
        PaletteController::mainWindowChanged(notification);
    }
}

void GeometryController::mainWindowResigned(const Notification& notification) {
    if (!editorOfWindow(notification.object()))
        return;
    // Losing the editor clears the canvas at once. The base class's resign handling runs only when
    // servesMainWindow reports false.
    setEditingTemplateView(nullptr);
    if (!servesMainWindow())
        PaletteController::mainWindowResigned(notification);
}

bool GeometryController::canShow() const {
    return _editingTemplateView != nullptr;
}

void GeometryController::setEditingTemplateView(TM_TemplateView* view) {
    _editingTemplateView = view;
    scheduleUpdate();
}

void GeometryController::scheduleUpdate() {
    // Rebuilt once, at the end of this pass of the event loop.
    if (_needsUpdate)
        return;
    _needsUpdate = true;
    // The timer is tied to the palette window, so it is dropped if that window goes. The flag is
    // cleared before activation, so a notification raised during activation schedules another
    // pass.
    QTimer::singleShot(0, window(), [this] {
        if (!_needsUpdate)
            return;
        _needsUpdate = false;
        activatePalette();
    });
}

TemplateDocument* GeometryController::document() const {
    // Without an object there is no document, so edits, undo registration and the size menu all
    // need an object.
    return _geometryObject ? qobject_cast<TemplateDocument*>(_geometryObject->parentDocument())
                           : nullptr;
}

// ---------------------------------------------------------------------------
// Building

void GeometryController::buildStandardPalette() {
    QWidget* content = window();
    _standardPalette = new QWidget(content);
    _standardPalette->setObjectName(str("standardPalette"));
    auto* grid = new QGridLayout(_standardPalette);
    // Each field carries its tag as a property, which geometryChanged reads. editingFinished
    // commits on Return or when focus leaves.
    const auto field = [this](int tag) {
        auto* f = new QLineEdit(_standardPalette);
        f->setProperty("tag", tag);
        // Room for a measure with its unit, as the fields show them.
        f->setFixedWidth(f->fontMetrics().horizontalAdvance(str("000.000 cm")) + 12);
        QObject::connect(f, &QLineEdit::editingFinished, f, [this, f] { geometryChanged(f); });
        return f;
    };
    const auto lock = [this](int tag) {
        auto* box = new QCheckBox(_standardPalette);
        box->setProperty("tag", tag);
        QObject::connect(box, &QCheckBox::clicked, box, [this, box] {
            // A mixed switch clicked is on.
            if (box->checkState() == Qt::PartiallyChecked)
                box->setCheckState(Qt::Checked);
            geometryLocked(box);
        });
        return box;
    };
    // Each control is named by a label beside it (its buddy) or by its own text.
    const auto label = [this](const char* key, QWidget* buddy) {
        auto* text = new QLabel(frameworkString(key), _standardPalette);
        text->setBuddy(buddy);
        buddy->setAccessibleName(text->text());
        return text;
    };
    const auto lockBox = [&](int tag) {
        QCheckBox* box = lock(tag);
        box->setText(frameworkString(kLockLabelKey));
        return box;
    };
    _anchorPopUp = new QToolButton(_standardPalette);
    _anchorPopUp->setPopupMode(QToolButton::InstantPopup);
    _anchorPopUp->setToolTip(frameworkString(kAnchorTipKey));
    // The abbreviation of the anchor the fields show, from the first showing on.
    _anchorLabel = new QLabel(anchorAbbreviation(_curAnchorPt), _standardPalette);
    _anchorLabel->setToolTip(frameworkString(kAnchorTipKey));
    _xField = field(AnchorX);
    _yField = field(AnchorY);
    _controlLock = lockBox(ControlPointLock);
    _sizePresetPopUp = new QToolButton(_standardPalette);
    _sizePresetPopUp->setPopupMode(QToolButton::InstantPopup);
    _sizePresetPopUp->setToolTip(frameworkString(kSizePresetTipKey));
    _widthField = field(Width);
    _heightField = field(Height);
    _sizeLock = lockBox(SizeLock);
    _rotationField = field(Rotation);
    _dial = new AngleDial(_standardPalette);
    _dial->setProperty("tag", RotationSlider);
    _dial->setFixedSize(40, 40);
    // Releasing a drag commits once. Value changes outside a drag, such as key or wheel steps,
    // commit each step, so a drag registers one undo step instead of many.
    QObject::connect(_dial, &QDial::sliderReleased, _dial, [this] { geometryChanged(_dial); });
    QObject::connect(_dial, &QDial::valueChanged, _dial, [this] {
        if (!_dial->isSliderDown())
            geometryChanged(_dial);
    });
    _rotationLock = lockBox(RotationLock);

    // Position  [anchor] C   X [x]  Y [y]  Lock
    // Size      [preset]     W [w]  H [h]  Lock
    // Rotation  (dial)   Angle [r]         Lock
    grid->addWidget(label(kPositionLabelKey, _anchorPopUp), 0, 0);
    grid->addWidget(_anchorPopUp, 0, 1);
    grid->addWidget(_anchorLabel, 0, 2);
    grid->addWidget(label(kXLabelKey, _xField), 0, 3, Qt::AlignRight);
    grid->addWidget(_xField, 0, 4);
    grid->addWidget(label(kYLabelKey, _yField), 0, 5, Qt::AlignRight);
    grid->addWidget(_yField, 0, 6);
    grid->addWidget(_controlLock, 0, 7);
    grid->addWidget(label(kSizeLabelKey, _sizePresetPopUp), 1, 0);
    grid->addWidget(_sizePresetPopUp, 1, 1);
    grid->addWidget(label(kWidthLabelKey, _widthField), 1, 3, Qt::AlignRight);
    grid->addWidget(_widthField, 1, 4);
    grid->addWidget(label(kHeightLabelKey, _heightField), 1, 5, Qt::AlignRight);
    grid->addWidget(_heightField, 1, 6);
    grid->addWidget(_sizeLock, 1, 7);
    _rotationLabel = label(kRotationLabelKey, _dial);
    grid->addWidget(_rotationLabel, 2, 0);
    grid->addWidget(_dial, 2, 1, 1, 2);
    grid->addWidget(label(kAngleLabelKey, _rotationField), 2, 3, Qt::AlignRight);
    grid->addWidget(_rotationField, 2, 4);
    grid->addWidget(_rotationLock, 2, 7);
    // The window is made large enough for the whole palette.
    content->resize(content->size().expandedTo(_standardPalette->sizeHint()));
    // The palette stays hidden until activatePalette finds exactly one selected object.
    _standardPalette->hide();

    // The message label takes the palette's place when zero or several objects are selected.
    _messageView = new QLabel(content);
    _messageView->setAlignment(Qt::AlignCenter);
    QFont font = _messageView->font();
    font.setPointSize(18);
    _messageView->setFont(font);
    _messageView->setStyleSheet(str("color: lightgray; background: transparent;"));
    _messageView->hide();
}

// Maps a tag back to its control. RotationSlider gives the circular slider once it exists,
// otherwise the dial.
QWidget* GeometryController::control(int tag) const {
    switch (tag) {
    case AnchorX:
        return _xField;
    case AnchorY:
        return _yField;
    case ControlPointLock:
        return _controlLock;
    case Width:
        return _widthField;
    case Height:
        return _heightField;
    case SizeLock:
        return _sizeLock;
    case Rotation:
        return _rotationField;
    case RotationSlider:
        return _ssSlider ? static_cast<QWidget*>(_ssSlider) : _dial;
    case RotationLock:
        return _rotationLock;
    default:
        return nullptr;
    }
}

QString GeometryController::message() const {
    // The text is returned only while the message view isn't hidden; otherwise the result is an
    // empty string.
    return _messageView->isVisible() || !_messageView->isHidden() ? _messageView->text()
                                                                  : QString();
}

void GeometryController::activatePalette() {
    const QList<TMObjectRef> selected =
        _editingTemplateView ? _editingTemplateView->selectedObjects() : QList<TMObjectRef>();
    QWidget* content = window();
    // Exactly one selected object gets the palette. Zero or several drop the object and show one
    // of the two messages.
    if (selected.size() == 1) {
        _geometryObject = selected.first();
        _messageView->hide();
        _standardPalette->setGeometry(content->rect());
        _standardPalette->show();
    } else {
        _geometryObject.reset();
        _standardPalette->hide();
        // A strip the window's width, 24 high, centred and moved down by 10.
        _messageView->setGeometry(0, content->height() / 2 - 12 + 10, content->width(), 24);
        _messageView->setText(frameworkString(selected.isEmpty() ? "No Objects Selected"
                                                                 : "Multiple Objects Selected"));
        _messageView->show();
    }
    // Both branches refresh values and menus. With no object, recordDisplayedValues zeroes the
    // remembered values and the size menu is removed.
    updatePaletteValues();
    setupPopupMenus();
}

// ---------------------------------------------------------------------------
// Values

void GeometryController::updatePaletteValues() {
    // Nothing is filled unless an object is set and the palette is showing.
    if (_geometryObject && !_standardPalette->isHidden()) {
        // The first fill on an older host puts the circular slider in place of the dial; later
        // fills find _ssSlider set and skip this.
        if (!_ssSlider && HostServices::current() &&
            HostServices::current()->osSystemVersion() < kPantherVersion) {
            _ssSlider = new SSCircularSlider(QRect(_dial->geometry().topLeft(), QSize(50, 50)),
                                             _standardPalette);
            _ssSlider->setFixedSize(50, 50);
            _ssSlider->setAllowsCenterPoint(false);
            _ssSlider->setAllowsNonEdgePositions(false);
            _ssSlider->setContinuous(true);
            _ssSlider->setAction([this](SSCircularSlider*) { geometryChanged(_ssSlider); });
            _ssSlider->setAccessibleName(_dial->accessibleName());
            _rotationLabel->setBuddy(_ssSlider);
            // In the dial's place, named by its label; the window grows to
            // the larger control.
            delete _standardPalette->layout()->replaceWidget(_dial, _ssSlider);
            _dial->hide();
            _ssSlider->show();
            QWidget* content = window();
            content->resize(content->size().expandedTo(_standardPalette->sizeHint()));
            _standardPalette->setGeometry(content->rect());
        }
        const TMObjectRef& object = _geometryObject;
        if (TemplateDocument* doc = document()) {
            const PageDescRef& page = doc->pageDesc();
            const Point anchor = anchorPt();
            // Positions and sizes are shown in the page's display unit; rotation is shown with six
            // significant digits in the user's locale.
            _xField->setText(page->convertPointToDisplayUnit(anchor.x));
            _yField->setText(page->convertPointToDisplayUnit(anchor.y));
            _widthField->setText(page->convertPointToDisplayUnit(object->size().width));
            _heightField->setText(page->convertPointToDisplayUnit(object->size().height));
            _rotationField->setText(QLocale().toString(double(object->rotation()), 'g', 6));
            setSliderValue(object->rotation());
        }
        // Position controls are enabled only for mask 0, so a mixed control-point lock disables
        // them too.
        const int32_t control = object->lockedControlPtMask();
        setLockState(_controlLock, control);
        _xField->setEnabled(control == 0);
        _yField->setEnabled(control == 0);
        _anchorPopUp->setEnabled(control == 0);
        _controlLock->setEnabled(object->supportsControlPtLock());

        const int32_t size = object->lockedSizeMask();
        setLockState(_sizeLock, size);
        _widthField->setEnabled(size == 0);
        _heightField->setEnabled(size == 0);
        _sizePresetPopUp->setEnabled(size == 0);
        _sizeLock->setEnabled(object->supportsSizeLock());

        // The rotation control currently in use, dial or circular slider, is enabled and disabled
        // here.
        QWidget* dial = this->control(RotationSlider);
        if (!object->supportsRotation()) {
            _rotationLock->setEnabled(false);
            _rotationField->setEnabled(false);
            dial->setEnabled(false);
        } else {
            _rotationLock->setEnabled(true);
            _rotationLock->setChecked(object->rotationLocked());
            _rotationField->setEnabled(!object->rotationLocked());
            dial->setEnabled(!object->rotationLocked());
            if (_ssSlider)
                _ssSlider->setEnabled(!object->rotationLocked());
        }
        // The rotation lock stays usable only if the object supports both rotation and a rotation
        // lock.
        _rotationLock->setEnabled(_rotationLock->isEnabled() && object->supportsRotationLock());
    }
    // The shown values are recorded after every fill, so later edits compare against exactly what
    // the fields display.
    recordDisplayedValues();
}

void GeometryController::recordDisplayedValues() {
    if (_geometryObject && !_standardPalette->isHidden()) {
        // The numbers are read back from the field texts rather than from the object, so
        // committing a field unchanged matches the recorded value after display rounding and is
        // ignored.
        _displayedObjWidth = fieldNumber(_widthField);
        _displayedObjHeight = fieldNumber(_heightField);
        _displayedObjCtrlX = fieldNumber(_xField);
        _displayedObjCtrlY = fieldNumber(_yField);
        _displayedObjRotation = fieldNumber(_rotationField);
    } else {
        _displayedObjWidth = _displayedObjHeight = _displayedObjCtrlX = _displayedObjCtrlY =
            _displayedObjRotation = 0;
    }
}

// Tag 0 is the object's centre; 1 is (minX, minY), 3 is (maxX, minY), 2 is (minX, maxY) and 4 is
// (maxX, maxY). Unknown tags give (0, 0).
Point GeometryController::anchorPt() const {
    if (!_geometryObject)
        return {0, 0};
    const Rect f = _geometryObject->frame();
    switch (_curAnchorPt) {
    case 0:
        return _geometryObject->center();
    case 1:
        return {f.minX(), f.minY()};
    case 3:
        return {f.minX() + f.width(), f.minY()};
    case 2:
        return {f.minX(), f.minY() + f.height()};
    case 4:
        return {f.minX() + f.width(), f.minY() + f.height()};
    default:
        return {0, 0};
    }
}

void GeometryController::setAnchorPt(Point p) {
    if (!_geometryObject)
        return;
    if (_curAnchorPt == 0) {
        _geometryObject->setCenter(p);
        return;
    }
    const Point anchor = anchorPt();
    const Point center = _geometryObject->center();
    // The centre moves by the offset from the current anchor to p. For example, anchor (10, 10),
    // centre (30, 20) and p (15, 10) give centre (35, 20).
    _geometryObject->setCenter({p.x - anchor.x + center.x, p.y - anchor.y + center.y});
}

float GeometryController::sliderValue() const {
    if (_ssSlider) {
        float angle = 0;
        _ssSlider->getAngleAndDistance(&angle, nullptr);
        // The slider angle is turned into degrees running the other way from 90. For example, π/2
        // gives 360 - 90 + 90 = 360, which wraps to 0.
        float value = 360 - angle * kDegreesPerRadian + 90;
        if (value >= 360)
            value -= 360;
        return value;
    }
    return float(_dial->degrees());
}

void GeometryController::setSliderValue(float degrees) {
    if (_ssSlider) {
        // This is the inverse of sliderValue. For example, 30° gives 60°, and 120° gives -30°,
        // which wraps to 330°, before conversion to radians at distance 1.
        float angle = 90 - degrees;
        if (angle < 0)
            angle += 360;
        _ssSlider->setAngleAndDistance(angle / kDegreesPerRadian, 1.0f);
        return;
    }
    // The dial holds whole degrees, so the angle is rounded.
    _dial->setDegrees(int(std::lround(degrees)));
}

// Without a document nothing is registered; callers still go on to change the object.
void GeometryController::registerGeometryUndo(const char* actionKey) {
    TemplateDocument* doc = document();
    if (!doc)
        return;
    // Callers call this before they write to the object. The action name comes from the framework
    // string for the key.
    const TMObjectRef object = _geometryObject;
    ::registerGeometryUndo(*doc->undoManager(), object);
    doc->undoManager()->setActionName(frameworkString(actionKey));
}

void GeometryController::geometryChanged(QWidget* sender) {
    if (!_geometryObject || !sender)
        return;
    // The circular slider has no tag property, so it is recognised by pointer.
    const int tag = sender == _ssSlider ? int(RotationSlider) : sender->property("tag").toInt();
    const auto* field = qobject_cast<QLineEdit*>(sender);
    if (tag == Rotation || tag == RotationSlider) {
        // A locked rotation ignores rotation edits entirely.
        if (_geometryObject->rotationLocked())
            return;
        double value = 0;
        if (tag == RotationSlider)
            value = sliderValue();
        else if (!field || !readNumber(field->text(), value))
            return;
        // A remainder, not repeated steps: any finite number ends at once;
        // whole turns above 360 stay 360.
        if (value > 360) {
            // For example, 370 gives 10; 720 gives 0 and then 360; -370 gives -10 and then 350;
            // -30 becomes 330.
            value = std::fmod(value, 360.0);
            if (value == 0)
                value = 360;
        } else if (value < -360) {
            value = std::fmod(value, 360.0);
        }
        if (value < 0)
            value += 360;
        // A value equal to the one shown makes no undo step and no change.
        if (float(value) == _displayedObjRotation)
            return;
        registerGeometryUndo("ROTATION");
        _geometryObject->setRotation(float(value));
        // Only slider edits need the field rewritten; a field edit already shows its own text.
        if (tag == RotationSlider)
            _rotationField->setText(QLocale().toString(value, 'g', 6));
        updatePaletteValues();
        return;
    }
    // Only the four measure fields go on from here; any other tag is ignored.
    if (tag != AnchorX && tag != AnchorY && tag != Width && tag != Height)
        return;
    TemplateDocument* doc = document();
    double number = 0;
    if (!doc || !field || !readNumber(field->text(), number))
        return;
    const float n = float(number);
    // The comparison uses the number as typed, in display units, while the object gets points.
    const float points = doc->pageDesc()->convertDisplayUnitToPoint(n);
    const float shown = tag == AnchorX   ? _displayedObjCtrlX
                        : tag == AnchorY ? _displayedObjCtrlY
                        : tag == Width   ? _displayedObjWidth
                                         : _displayedObjHeight;
    if (n == shown)
        return;
    Point anchor = anchorPt();
    Size size = _geometryObject->size();
    if (tag == AnchorX || tag == AnchorY) {
        registerGeometryUndo("MOVE");
        (tag == AnchorX ? anchor.x : anchor.y) = points;
        setAnchorPt(anchor);
    } else {
        registerGeometryUndo("RESIZE");
        (tag == Width ? size.width : size.height) = points;
        _geometryObject->setSize(size);
    }
    updatePaletteValues();
}

void GeometryController::geometryLocked(QAbstractButton* sender) {
    if (!_geometryObject || !sender)
        return;
    auto* box = qobject_cast<QCheckBox*>(sender);
    // A mixed check box counts as on; other buttons use their checked state.
    const bool on = box ? box->checkState() != Qt::Unchecked : sender->isChecked();
    switch (sender->property("tag").toInt()) {
    case ControlPointLock:
        // Point and size locks are all or nothing, mask 3 or 0; asking for the current mask does
        // nothing.
        if ((on ? 3 : 0) == _geometryObject->lockedControlPtMask())
            return;
        registerGeometryUndo("OBJECT_LOCK");
        _geometryObject->setLockedControlPtMask(on ? 3 : 0);
        break;
    case SizeLock:
        if ((on ? 3 : 0) == _geometryObject->lockedSizeMask())
            return;
        registerGeometryUndo("OBJECT_LOCK");
        _geometryObject->setLockedSizeMask(on ? 3 : 0);
        break;
    case RotationLock:
        if (on == _geometryObject->rotationLocked())
            return;
        registerGeometryUndo("OBJECT_LOCK");
        _geometryObject->setRotationLocked(on);
        break;
    default:
        return;
    }
    updatePaletteValues();
}

// ---------------------------------------------------------------------------
// Menus

void GeometryController::setupPopupMenus() {
    TemplateDocument* doc = document();
    // The size menu follows the document's display unit; without a document, the preset button has
    // no menu.
    _sizePresetPopUp->setMenu(doc ? menuForUnits(doc->pageDesc()->displayUnit()) : nullptr);
    // The anchor menu is built once, begins with a separator, and is reused for every document.
    if (!_anchorPtsMenu) {
        _anchorPtsMenu = new QMenu;
        _anchorPtsMenu->addSeparator();
        for (const AnchorRow& row : kAnchors) {
            QAction* item = _anchorPtsMenu->addAction(frameworkString(row.key));
            item->setData(row.tag);
            const int tag = row.tag;
            QObject::connect(item, &QAction::triggered, item,
                             [this, tag] { anchorPtChanged(tag); });
        }
    }
    _anchorPopUp->setMenu(_anchorPtsMenu);
    // A single space leaves both pop-up buttons without a visible label.
    _anchorPopUp->setText(str(" "));
    _sizePresetPopUp->setText(str(" "));
}

QMenu* GeometryController::menuForUnits(const QString& unit) {
    // Only "Centimeters" selects the metric list; any other unit gets the US list. Each menu is
    // built once and kept.
    const bool metric = unit == str("Centimeters");
    QMenu*& menu = metric ? _metricMenu : _usMenu;
    if (menu)
        return menu;
    menu = new QMenu(str(metric ? "Metric Sizes" : "US Sizes"));
    menu->addSeparator();
    const QStringList metricSizes{str("9 x 13"),  str("10 x 15"), str("13 x 18"),
                                  str("20 x 25"), QString(),      str("13 x 9"),
                                  str("15 x 10"), str("18 x 13"), str("25 x 20")};
    const QStringList usSizes{str("3 x 4"),  str("4 x 5"), str("4 x 6"), str("5 x 7"),
                              str("8 x 10"), QString(),    str("4 x 3"), str("5 x 4"),
                              str("6 x 4"),  str("7 x 5"), str("10 x 8")};
    for (const QString& title : metric ? metricSizes : usSizes) {
        // The empty entry becomes a separator between the two orientations of each size.
        if (title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(title);
        QObject::connect(item, &QAction::triggered, item,
                         [this, title] { sizePresetChanged(title); });
    }
    return menu;
}

void GeometryController::anchorPtChanged(int tag) {
    // Choosing the anchor already in use does nothing. Otherwise the label and fields switch to
    // the new point, and focus goes to X.
    if (tag == _curAnchorPt)
        return;
    _curAnchorPt = tag;
    _anchorLabel->setText(anchorAbbreviation(tag));
    updatePaletteValues();
    _xField->setFocus();
}

void GeometryController::sizePresetChanged(const QString& title) {
    // For example, "5 x 7" splits into 5 and 7. A title without " x " is ignored.
    const QStringList parts = title.split(str(" x "));
    if (parts.size() != 2)
        return;
    // The numbers count in the page's display unit, whatever it is.
    _widthField->setText(QLocale().toString(parts.at(0).toDouble()));
    geometryChanged(_widthField);
    // Two steps, width then height: the pass's own group ends after the width.
    if (TemplateDocument* doc = document()) {
        UndoManager* undo = doc->undoManager();
        if (undo->groupsByEvent() && undo->groupingLevel() == 1)
            undo->endUndoGrouping();
    }
    // geometryChanged refreshed the recorded values after the width, so the height counts as
    // changed only if it differs from what is now shown.
    _heightField->setText(QLocale().toString(parts.at(1).toDouble()));
    geometryChanged(_heightField);
    // Focus returns to the width field once both changes are made.
    _widthField->setFocus();
}
