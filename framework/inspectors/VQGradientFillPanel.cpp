/*
 * Edits one gradient fill through a style pop-up, an angle dial and text field, a preview view, a
 * spectrum strip carrying one colour marker per fill step, and a matrix of stored presets. The
 * panel works on its own copy of the fill: each control changes that copy, refreshes the widgets
 * through updateDisplayedValues, and then changeMade hands a fresh copy to the active fill well,
 * if there is one. The first and last markers are made once in buildWindow and only recoloured
 * later, while rebuildMarkers recreates the inner ones whenever a fill with possibly different
 * steps arrives. Press-and-release gestures on the dial and on markers are grouped into one undo
 * step of the document of the current editor window, which the panel tracks as main windows
 * change. Presets live in user defaults as one archived dictionary keyed by "row:column".
 */
#include "framework/inspectors/VQGradientFillPanel.h"

#include "framework/Formwell.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/inspectors/SSCircularSlider.h"
#include "framework/inspectors/VQColorMarker.h"
#include "framework/inspectors/VQGradientFillWell.h"
#include "framework/inspectors/VQGradientView.h"
#include "framework/inspectors/VQGradientViewMatrix.h"
#include "framework/model/TemplateDocument.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AngleDial.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Used for object names, notification names, menu titles and the defaults key, which are all plain
// ASCII here.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Compared with the host's osSystemVersion in updateDisplayedValues to choose between the circular
// slider and the dial.
constexpr uint32_t kPantherVersion = 0x1030;
constexpr double kPi = 3.141592653589793;
// Number of fills seeded into row 0 of a new preset store, at 45 degree steps, so their angles run
// 0, 45, ... 315.
constexpr int kPresetCount = 8;

constexpr char kGradientActionsMenu[] = "Gradient Actions";
constexpr char kColorMarkerActionsMenu[] = "Color Marker Actions";

// Calls back when the watched widget is moved or resized.
class FrameWatcher : public QObject {
public:
    // The watcher is a child of the watched widget, so it is deleted along with it and needs no
    // other owner.
    FrameWatcher(QWidget* watched, std::function<void()> changed)
        : QObject(watched), _changed(std::move(changed)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            _changed();
        // Returning false leaves the event to the widget, so the watcher only observes.
        return false;
    }

private:
    std::function<void()> _changed;
};

// A number typed into a field: in the user's locale first, then as a C number.
bool readNumber(const QString& text, double& value) {
    bool ok = false;
    value = QLocale().toDouble(text.trimmed(), &ok);
    // The C locale is the fallback, so "12.5" still reads under a locale whose decimal separator
    // is a comma.
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Text that parses as infinity or NaN is still rejected.
    return ok && std::isfinite(value);
}

QString angleText(float degrees) {
    // Six significant digits, so 45 shows as "45" and 12.3456789 as "12.3457".
    return QLocale().toString(double(degrees), 'g', 6);
}

} // namespace

VQGradientFillPanel* VQGradientFillPanel::sharedGradientFillPanelController() {
    return sharedInstance<VQGradientFillPanel>();
}

VQGradientFillPanel::VQGradientFillPanel()
    : PaletteController(QStringLiteral("GradientFillPanel"), QSize(300, 324)),
      _gradientFill(VQGradientFill::stdFill()) {
    window()->setWindowTitle(frameworkString("GRADIENT_PANEL"));
    setFrameAutosaveName(QStringLiteral("_gradient_fill_window_Y"));
    // The store is checked before buildWindow, which reads presets through
    // presetsTableFrameDidChange.
    ensurePresetStore();
    buildWindow();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, str(kVQColorMarkerSelectedNotification), nullptr,
                       [this](const Notification& n) { markerSelected(n); });
    observeMainWindows();
    updateDisplayedValues();
}

VQGradientFillPanel::~VQGradientFillPanel() {
    // The observer is removed first, so no marker notification reaches a panel that is being torn
    // down.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (_activeWell) {
        VQGradientFillWell* well = _activeWell;
        // Cleared before deactivate, for the same reason as in setActiveGradientFillWell: the
        // well's deactivation must find no active well.
        _activeWell = nullptr;
        well->deactivate();
    }
    discardWindow();
    // The context menu is created without a parent, so the panel deletes it itself.
    delete _myContextMenu;
}

// ---------------------------------------------------------------------------
// Building

void VQGradientFillPanel::buildWindow() {
    QWidget* content = window();
    content->setFixedSize(300, 324);
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(str(name));
        return w;
    };

    _fillStylePopUp = new QComboBox(content);
    named(_fillStylePopUp, "_fillStylePopUp");
    _fillStylePopUp->addItem(frameworkString("AXIAL_GRADIENT"), int(VQGradientFill::Axial));
    _fillStylePopUp->addItem(frameworkString("RADIAL_GRADIENT"), int(VQGradientFill::Radial));
    _fillStylePopUp->setGeometry(10, 12, 120, 24);
    // activated is emitted only for a user's choice, so the programmatic index set in
    // updateDisplayedValues does not come back here.
    QObject::connect(_fillStylePopUp, &QComboBox::activated, content,
                     [this] { fillStyleChanged(); });

    _axialRotationSlider = new AngleDial(content);
    named(_axialRotationSlider, "_axialRotationSlider");
    _axialRotationSlider->setGeometry(196, 4, 40, 40);
    QObject::connect(_axialRotationSlider, &QDial::valueChanged, content,
                     [this] { axialRotationChanged(_axialRotationSlider); });
    // Pressing and releasing the dial brackets all its value changes into one undo group.
    QObject::connect(_axialRotationSlider, &QDial::sliderPressed, content,
                     [this] { beginGesture(); });
    QObject::connect(_axialRotationSlider, &QDial::sliderReleased, content,
                     [this] { endGesture(); });

    _axialRotationField = new QLineEdit(content);
    named(_axialRotationField, "_axialRotationField");
    _axialRotationField->setGeometry(244, 13, 46, 22);
    // editingFinished fires on Return or when the field loses focus; the text is then checked and
    // rewritten by axialRotationChanged.
    QObject::connect(_axialRotationField, &QLineEdit::editingFinished, content,
                     [this] { axialRotationChanged(_axialRotationField); });

    _previewGradient = new VQGradientView(content);
    named(_previewGradient, "_previewGradient");
    _previewGradient->setGeometry(10, 48, 280, 64);
    _previewGradient->setDelegate(this);
    _previewGradient->setDrawsCompass(true);
    _previewGradient->setDragEnabled(true);
    _previewGradient->setDrawsBorder(true);

    _spectrumGradient = new VQGradientView(content);
    named(_spectrumGradient, "_spectrumGradient");
    _spectrumGradient->setGeometry(14, 124, 272, 20);
    _spectrumGradient->setDelegate(this);
    _spectrumGradient->setDrawsBorder(true);
    // When the strip moves or resizes, the markers are moved to match it.
    new FrameWatcher(_spectrumGradient, [this] { spectrumGradientFrameDidChange(); });

    _addMarkerButton = new QPushButton(QStringLiteral("+"), content);
    named(_addMarkerButton, "_addMarkerButton");
    _addMarkerButton->setGeometry(10, 180, 28, 22);
    QObject::connect(_addMarkerButton, &QPushButton::clicked, content,
                     [this] { addColorMarker(_addMarkerButton); });
    _removeMarkerButton = new QPushButton(QStringLiteral("\u2212"), content);
    named(_removeMarkerButton, "_removeMarkerButton");
    _removeMarkerButton->setGeometry(42, 180, 28, 22);
    QObject::connect(_removeMarkerButton, &QPushButton::clicked, content,
                     [this] { deleteColorMarker(); });

    // The end markers stay for the panel's life; inner ones come and go.
    const QRect s = _spectrumGradient->geometry();
    // Markers hang from the bottom edge of the spectrum strip; index 0 is the left end and the
    // last index the right end, matching steps 0 and steps - 1.
    _colorMarkers.push_back(makeMarker(QPointF(s.x() + 1, s.y() + s.height()), VQColorMarker::Small,
                                       _gradientFill->colorAtStep(0).toQColor()));
    _colorMarkers.push_back(
        makeMarker(QPointF(s.x() + s.width() - 2, s.y() + s.height()), VQColorMarker::Small,
                   _gradientFill->colorAtStep(_gradientFill->steps() - 1).toQColor()));

    _presetsTable = new VQGradientViewMatrix(content);
    named(_presetsTable, "_presetsTable");
    _presetsTable->setDelegate(this);
    _presetsTable->setAction([this](VQGradientViewMatrix*) { presetSelectionMade(); });
    _presetsTable->setGeometry(10, 210, 273, 105);
    new FrameWatcher(_presetsTable, [this] { presetsTableFrameDidChange(); });
    // Called once here, because the watcher reacts only to later moves and resizes.
    presetsTableFrameDidChange();
}

VQColorMarker* VQGradientFillPanel::makeMarker(const QPointF& anchor, int size,
                                               const QColor& color) {
    // Each marker is a child of the panel window; the caller places it into _colorMarkers at the
    // index of its step.
    auto* marker = new VQColorMarker(anchor, window());
    marker->setMarkerSize(size);
    marker->setColor(color);
    // A colour change on the marker goes to markerColorChanged; offsets and tracking reach the
    // panel through the delegate.
    marker->setAction([this](VQColorMarker* m) { markerColorChanged(m); });
    marker->setDelegate(this);
    marker->show();
    return marker;
}

// ---------------------------------------------------------------------------
// Following the editor windows

QPoint VQGradientFillPanel::defaultOrigin(const QRect& visibleFrame, const QSize& frameSize) const {
    // Centred in the visible area.
    return {visibleFrame.x() + (visibleFrame.width() - frameSize.width()) / 2,
            visibleFrame.y() + (visibleFrame.height() - frameSize.height()) / 2};
}

// Returns null when the pointer is not a widget or when its window controller is not a template
// editor.
TemplateEditorController* VQGradientFillPanel::editorOfWindow(const void* window) {
    const auto* widget = qobject_cast<const QWidget*>(static_cast<const QObject*>(window));
    return widget ? qobject_cast<TemplateEditorController*>(WindowController::forWindow(widget))
                  : nullptr;
}

const void* VQGradientFillPanel::documentOfWindow(const void* window) const {
    TemplateEditorController* controller = editorOfWindow(window);
    return controller ? controller->document() : nullptr;
}

void VQGradientFillPanel::mainWindowChanged(const Notification& notification) {
    TemplateEditorController* controller = editorOfWindow(notification.object());
    // Main windows that are not editors are ignored, so the panel keeps serving the document it
    // had.
    if (!controller)
        return;
    _myDocument = qobject_cast<TemplateDocument*>(controller->document());
    PaletteController::mainWindowChanged(notification);
    updateDisplayedValues();
}

void VQGradientFillPanel::mainWindowResigned(const Notification& notification) {
    if (!editorOfWindow(notification.object()))
        return;
    // The served document is dropped only when the window giving up main status belongs to it.
    if (_myDocument == documentOfWindow(notification.object()))
        _myDocument = nullptr;
    // Hidden but still wanted, unless another editor window is main now.
    if (!servesMainWindow())
        PaletteController::mainWindowResigned(notification);
}

void VQGradientFillPanel::activate() {
    PaletteController::activate();
    // The display is refreshed here because updateDisplayedValues does nothing while the window is
    // hidden.
    updateDisplayedValues();
}

void VQGradientFillPanel::windowWillClose() {
    // Dropping the well on close deactivates it, so no well keeps pointing at a closed panel.
    setActiveGradientFillWell(nullptr);
    PaletteController::windowWillClose();
}

// ---------------------------------------------------------------------------
// The well and the fill

void VQGradientFillPanel::setActiveGradientFillWell(VQGradientFillWell* well) {
    // The same well calling again is reporting its fill; the same pointer means there is nothing
    // new.
    if (well && well == _activeWell) {
        if (well->gradientFill() == _gradientFill)
            return;
        // The well gives back each edit; a fill that is more than that echo
        // (another object's, or one restored by Undo) needs markers of its own,
        // or they would stand for steps it does not have.
        const bool echo = *well->gradientFill() == *_gradientFill;
        // A copy, so panel edits reach the well only through changeMade.
        _gradientFill = well->gradientFill()->copy();
        updateDisplayedValues();
        if (!echo)
            rebuildMarkers();
        return;
    }
    // Cleared first, so that the old well's deactivation does not come back here.
    VQGradientFillWell* previous = _activeWell;
    _activeWell = nullptr;
    // The previous well is deactivated only when it differs from the new one.
    if (previous && previous != well)
        previous->deactivate();
    _activeWell = well;
    if (well) {
        _gradientFill = well->gradientFill()->copy();
        updateDisplayedValues();
    }
    // Markers are rebuilt even when the well is cleared, so the inner markers match the steps of
    // the fill still shown.
    rebuildMarkers();
}

VQGradientFillWell* VQGradientFillPanel::activeGradientFillWell() const {
    return _activeWell;
}

void VQGradientFillPanel::setGradientFill(const VQGradientFillRef& fill) {
    // A null fill or the fill already held is ignored; unlike setActiveGradientFillWell, markers
    // are not rebuilt here.
    if (!fill || fill == _gradientFill)
        return;
    _gradientFill = fill;
    updateDisplayedValues();
}

void VQGradientFillPanel::changeMade() {
    // Each push is a new copy, so the well and the panel never share one fill object; with no
    // well, edits stay in the panel.
    if (_activeWell)
        _activeWell->setGradientFill(_gradientFill->copy());
}

void VQGradientFillPanel::beginGesture() {
    // Everything one press changes is one undo step of the served document.
    if (_gestureDocument || !_myDocument)
        return;
    // The document is kept so that endGesture closes the group on the same undo manager even if
    // the main window changes during the gesture.
    _gestureDocument = _myDocument;
    _gestureDocument->undoManager()->beginUndoGrouping();
}

void VQGradientFillPanel::endGesture() {
    if (!_gestureDocument)
        return;
    _gestureDocument->undoManager()->endUndoGrouping();
    _gestureDocument = nullptr;
}

// ---------------------------------------------------------------------------
// Style and angle

void VQGradientFillPanel::fillStyleChanged() {
    _gradientFill->setKind(_fillStylePopUp->currentData().toInt());
    updateDisplayedValues();
    changeMade();
}

void VQGradientFillPanel::setAxialSliderValue(float degrees) {
    if (_ssSlider) {
        // The circular slider runs the other way round: 90 degrees becomes 270, which is set as
        // 3π/2 radians.
        float angle = 360 - degrees;
        if (angle < 0)
            angle += 360;
        _ssSlider->setAngleAndDistance(float(angle / 180 * kPi), 1.0f);
        return;
    }
    // The dial is offset by a quarter turn: 300 degrees becomes 390, wrapped to 30.
    float value = degrees + 90;
    if (value >= 360)
        value -= 360;
    // The modulo catches rounding up to 360, e.g. 359.6 rounds to 360 and is shown as 0.
    const int shown = int(std::lround(value)) % 360;
    _axialRotationSlider->setDegrees(shown);
}

int VQGradientFillPanel::dialDegrees() const {
    return _axialRotationSlider->degrees();
}

float VQGradientFillPanel::axialSliderValue() const {
    if (_ssSlider) {
        float radians = 0;
        _ssSlider->getAngleAndDistance(&radians, nullptr);
        // Inverse of setAxialSliderValue: π/2 radians reads back as 270 degrees, and 0 radians as
        // 360, wrapped to 0.
        float degrees = float(360 - radians * 180 / kPi);
        if (degrees >= 360)
            degrees -= 360;
        return degrees;
    }
    // Inverse of the dial offset: a dial at 30 gives -60, wrapped to 300.
    float degrees = float(dialDegrees() - 90);
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

void VQGradientFillPanel::axialRotationChanged(QObject* sender) {
    if (sender == _axialRotationField) {
        double value = 0;
        // Unreadable text or a value outside [0, 360) falls back to 0, so "400" becomes 0.
        if (!readNumber(_axialRotationField->text(), value) || value < 0 || value >= 360)
            value = 0;
        _axialRotationField->setText(angleText(float(value)));
        _gradientFill->setAngle(float(value));
        setAxialSliderValue(float(value));
    } else {
        const float degrees = axialSliderValue();
        _gradientFill->setAngle(degrees);
        _axialRotationField->setText(angleText(degrees));
        // Focusing the field keeps updateDisplayedValues from overwriting the text just written,
        // since it skips a focused field.
        _axialRotationField->setFocus();
    }
    updateDisplayedValues();
    changeMade();
}

void VQGradientFillPanel::showAngleControls(bool shown) {
    _axialRotationField->setVisible(shown);
    // The dial stays hidden while the circular slider takes its place.
    _axialRotationSlider->setVisible(shown && !_ssSlider);
    if (_ssSlider)
        _ssSlider->setVisible(shown);
}

// ---------------------------------------------------------------------------
// Display

void VQGradientFillPanel::updateDisplayedValues() {
    // While hidden, the widgets are left stale; activate calls this again once the panel is shown.
    if (!window()->isVisible())
        return;
    // Hosts before 10.3 turn the angle with the circular slider.
    const HostServices* host = HostServices::current();
    // osSystemVersion is not const, hence the cast; with no host services the dial is used.
    const bool old = host && const_cast<HostServices*>(host)->osSystemVersion() < kPantherVersion;
    if (old && !_ssSlider) {
        const QPoint origin = _axialRotationSlider->geometry().topLeft();
        // The circular slider is placed relative to the dial's corner, slightly larger than it.
        _ssSlider = new SSCircularSlider(QRect(origin + QPoint(-12, 7), QSize(46, 46)), window());
        _ssSlider->setObjectName(str("_ssSlider"));
        _ssSlider->setAllowsCenterPoint(false);
        _ssSlider->setAllowsNonEdgePositions(false);
        _ssSlider->setContinuous(true);
        _ssSlider->setAction([this](SSCircularSlider*) { axialRotationChanged(_ssSlider); });
    } else if (!old && _ssSlider) {
        delete _ssSlider;
        _ssSlider = nullptr;
    }
    // findData gives -1 for a kind the pop-up does not list, and the pop-up is then left as it
    // was.
    const int style = _fillStylePopUp->findData(_gradientFill->kind());
    if (style >= 0) {
        // The blocker keeps the programmatic index change from emitting any of the pop-up's
        // signals.
        const QSignalBlocker quiet(_fillStylePopUp);
        _fillStylePopUp->setCurrentIndex(style);
    }
    if (_gradientFill->kind() != VQGradientFill::Axial) {
        showAngleControls(false);
    } else {
        showAngleControls(true);
        if (!_axialRotationField->hasFocus())
            _axialRotationField->setText(angleText(_gradientFill->angle()));
        setAxialSliderValue(_gradientFill->angle());
    }
    drawPreviewBox();
    drawSpectrumBox();
    // Button states are refreshed last, after the views show the current fill.
    updateDisplayedState();
}

void VQGradientFillPanel::updateDisplayedState() {
    if (!window()->isVisible())
        return;
    // Adding is allowed while there are fewer markers than the fill's maximum number of steps.
    _addMarkerButton->setEnabled(int(_colorMarkers.size()) < VQGradientFill::maxSteps());
    const int s = selectedMarkerIdx();
    // Only an inner marker can be removed: with three markers and the middle one selected, s is 1
    // and the button is enabled.
    _removeMarkerButton->setEnabled(s > 0 && s < int(_colorMarkers.size()) - 1);
}

void VQGradientFillPanel::drawPreviewBox() {
    _previewGradient->setGradientFill(_gradientFill);
    _previewGradient->update();
}

void VQGradientFillPanel::drawSpectrumBox() {
    // The strip shows a copy forced to axial at 0 degrees, so colours run left to right whatever
    // the fill's own style; the panel's fill is untouched.
    VQGradientFillRef spectrum = _gradientFill->copy();
    spectrum->setKind(VQGradientFill::Axial);
    spectrum->setAngle(0);
    _spectrumGradient->setGradientFill(spectrum);
    _spectrumGradient->update();
}

QPointF VQGradientFillPanel::anchorForWeight(float weight) const {
    const QRect s = _spectrumGradient->geometry();
    // The anchor leaves one pixel on each side: with the strip at x 14 and width 272, weight 0.5
    // gives 14 + 1 + 135 = 150.
    return {s.x() + 1 + (s.width() - 2) * double(weight), double(s.y() + s.height())};
}

void VQGradientFillPanel::rebuildMarkers() {
    // Only inner markers are deleted; the two end markers are kept and recoloured below.
    while (_colorMarkers.size() >= 3) {
        delete _colorMarkers[1];
        _colorMarkers.erase(_colorMarkers.begin() + 1);
    }
    const int steps = _gradientFill->steps();
    _colorMarkers.front()->setColor(_gradientFill->colorAtStep(0).toQColor());
    _colorMarkers.front()->setSelected(false);
    _colorMarkers.back()->setColor(_gradientFill->colorAtStep(steps - 1).toQColor());
    _colorMarkers.back()->setSelected(false);
    // One Medium marker per inner step, inserted in step order so that marker index equals step
    // index.
    for (int i = 1; i <= steps - 2; ++i)
        _colorMarkers.insert(_colorMarkers.begin() + i,
                             makeMarker(anchorForWeight(_gradientFill->weightAtStep(i)),
                                        VQColorMarker::Medium,
                                        _gradientFill->colorAtStep(i).toQColor()));
    // Every marker has just been deselected or created, so the remembered selection is reset.
    _selectedColorMarkerIndex = -1;
    updateDisplayedState();
}

void VQGradientFillPanel::spectrumGradientFrameDidChange() {
    // The smaller count guards against markers and steps disagreeing in number.
    const int count = std::min(int(_colorMarkers.size()), _gradientFill->steps());
    for (int i = 0; i < count; ++i)
        _colorMarkers[size_t(i)]->setAnchorPoint(anchorForWeight(_gradientFill->weightAtStep(i)));
}

// ---------------------------------------------------------------------------
// Markers

int VQGradientFillPanel::indexOfMarker(const VQColorMarker* marker) const {
    const auto found = std::find(_colorMarkers.begin(), _colorMarkers.end(), marker);
    // Gives -1 for a marker that is not in the list.
    return found == _colorMarkers.end() ? -1 : int(found - _colorMarkers.begin());
}

int VQGradientFillPanel::selectedMarkerIdx() const {
    // The selection is read from the markers' own flags, not from _selectedColorMarkerIndex.
    for (size_t i = 0; i < _colorMarkers.size(); ++i)
        if (_colorMarkers[i]->selected())
            return int(i);
    return -1;
}

// The point is in window coordinates; the first marker in index order whose frame contains it
// wins.
VQColorMarker* VQGradientFillPanel::colorMarkerAtMousePos(const QPoint& point) const {
    const int count = std::min(int(_colorMarkers.size()), _gradientFill->steps());
    for (int i = 0; i < count; ++i)
        if (_colorMarkers[size_t(i)]->geometry().contains(point))
            return _colorMarkers[size_t(i)];
    return nullptr;
}

void VQGradientFillPanel::markerSelected(const Notification& notification) {
    const auto* marker =
        qobject_cast<const VQColorMarker*>(static_cast<const QObject*>(notification.object()));
    // Notifications from markers in other windows are ignored.
    if (!marker || marker->window() != window())
        return;
    _selectedColorMarkerIndex = indexOfMarker(marker);
    updateDisplayedState();
}

void VQGradientFillPanel::offsetColorMarkerBy(VQColorMarker* marker, float dx, float) {
    const int i = indexOfMarker(marker);
    // Only inner markers move, and only sideways, never onto a neighbour.
    if (i <= 0 || i >= int(_colorMarkers.size()) - 1)
        return;
    const QPointF anchor = marker->anchorPoint();
    const double x = anchor.x() + double(dx);
    const double left = std::trunc(_colorMarkers[size_t(i - 1)]->anchorPoint().x());
    const double right = std::trunc(_colorMarkers[size_t(i + 1)]->anchorPoint().x());
    // Neighbour positions are truncated to whole pixels, and the new x must lie strictly between
    // them, so markers never meet or cross.
    if (!(x > left && x < right))
        return;
    marker->setAnchorPoint(QPointF(x, anchor.y()));
    const QRect s = _spectrumGradient->geometry();
    // The weight is taken over the strip's full width: x 150 on a strip at x 14 with width 272
    // gives 0.5. The vertical offset is ignored.
    _gradientFill->setWeightAtStep(float((x - s.x()) / s.width()), i);
    updateDisplayedValues();
    changeMade();
}

void VQGradientFillPanel::colorMarkerTrackingBegan(VQColorMarker*) {
    beginGesture();
}

void VQGradientFillPanel::colorMarkerTrackingEnded(VQColorMarker*) {
    endGesture();
}

void VQGradientFillPanel::markerColorChanged(VQColorMarker* marker) {
    const int i = indexOfMarker(marker);
    // Markers beyond the fill's steps and invalid colours are ignored.
    if (i < 0 || i >= _gradientFill->steps() || !marker->color().isValid())
        return;
    _gradientFill->setColorAtStep(Color::fromQColor(marker->color()), i);
    updateDisplayedValues();
    changeMade();
}

void VQGradientFillPanel::addColorMarker(QObject* sender) {
    const int count = int(_colorMarkers.size());
    if (count >= VQGradientFill::maxSteps())
        return;
    const auto x = [this](int i) { return _colorMarkers[size_t(i)]->anchorPoint().x(); };
    const auto y = [this](int i) { return _colorMarkers[size_t(i)]->anchorPoint().y(); };
    const int s = selectedMarkerIdx();
    int index = -1;
    QPointF at;
    if (sender == _addMarkerButton) {
        // The button inserts before the selected marker, or before index 1 when nothing or the
        // first marker is selected, so the new marker sits halfway between the two markers either
        // side of that place.
        index = s >= 1 ? s : 1;
        at = QPointF((x(index - 1) + x(index)) / 2, y(index - 1));
    } else if (sender == _addItem) {
        const double px = _colorMarkerInsertionPoint.x();
        // A point outside the end markers cannot take a new step.
        if (px < x(0) || px > x(count - 1))
            return;
        index = 0;
        // The new index is that of the first marker right of the point: with markers at 15, 150
        // and 285 and the point at 200, index is 2.
        while (index < count && x(index) <= px)
            ++index;
        const QRect spectrum = _spectrumGradient->geometry();
        at = QPointF(px, spectrum.y() + spectrum.height());
    } else if (sender == _addBeforeItem) {
        if (s < 1 || s > count - 1)
            return;
        index = s;
        at = QPointF((x(s - 1) + x(s)) / 2, y(s));
    } else if (sender == _addAfterItem) {
        if (s < 0 || s > count - 2)
            return;
        index = s + 1;
        at = QPointF((x(s) + x(s + 1)) / 2, y(s + 1));
    }
    // Index 0 or count would put a step outside the end markers; a point exactly on the last
    // marker, for example, gives count and is rejected here.
    if (index < 1 || index >= count)
        return;
    const QRect spectrum = _spectrumGradient->geometry();
    const float weight = float((at.x() - spectrum.x()) / spectrum.width());
    // The fill's own colour at the new place, so that the look stays as it was.
    const Color color = _gradientFill->colorWithWeight(weight);
    VQColorMarker* marker = makeMarker(at, VQColorMarker::Medium, color.toQColor());
    _colorMarkers.insert(_colorMarkers.begin() + index, marker);
    marker->setSelected(true);
    // The step is inserted at the marker's index, which keeps marker and step indices equal.
    _gradientFill->insertColorWithWeightAtStep(color, weight, index);
    updateDisplayedState();
}

void VQGradientFillPanel::deleteColorMarker() {
    const int s = selectedMarkerIdx();
    // The end markers cannot be deleted.
    if (s <= 0 || s >= int(_colorMarkers.size()) - 1)
        return;
    // The step and its marker are removed at the same index so the two lists stay aligned.
    _gradientFill->removeStep(s);
    delete _colorMarkers[size_t(s)];
    _colorMarkers.erase(_colorMarkers.begin() + s);
    _selectedColorMarkerIndex = -1;
    updateDisplayedValues();
    changeMade();
}

void VQGradientFillPanel::editColorMarker() {
    // This uses the index remembered by menuForEvent or the selection notification, not the
    // markers' flags.
    const int s = _selectedColorMarkerIndex;
    if (s >= 0 && s < int(_colorMarkers.size()))
        _colorMarkers[size_t(s)]->editColor();
}

// ---------------------------------------------------------------------------
// Context menus

QMenu* VQGradientFillPanel::menuForEvent(QWidget* source, const QPoint& point) {
    // Window coordinates match the geometry addColorMarker uses for the spectrum strip.
    const QPoint p = source->mapTo(window(), point);
    auto* marker = qobject_cast<VQColorMarker*>(source);
    const int steps = _gradientFill->steps();
    if (source == _spectrumGradient) {
        // One menu exists at a time and _markerMenuKept says which kind it is; switching kinds
        // builds the other one anew.
        if (!_myContextMenu || _markerMenuKept) {
            delete _myContextMenu;
            _myContextMenu = new QMenu(str(kGradientActionsMenu));
            _markerMenuKept = false;
            _addItem = _myContextMenu->addAction(frameworkString("ADD_COLORMARKER"));
            QObject::connect(_addItem, &QAction::triggered, _myContextMenu,
                             [this] { addColorMarker(_addItem); });
            // The marker-menu actions are cleared so addColorMarker cannot match a deleted action
            // as its sender.
            _addBeforeItem = nullptr;
            _addAfterItem = nullptr;
        }
        const bool room = steps < VQGradientFill::maxSteps();
        _addItem->setEnabled(room);
        // The click point is kept only while a step can still be added; addColorMarker reads it
        // when the item is chosen.
        if (room)
            _colorMarkerInsertionPoint = p;
        return _myContextMenu;
    }
    const int index = indexOfMarker(marker);
    if (index < 0)
        return nullptr;
    if (!_myContextMenu || !_markerMenuKept) {
        delete _myContextMenu;
        _myContextMenu = new QMenu(str(kColorMarkerActionsMenu));
        _markerMenuKept = true;
        QMenu* menu = _myContextMenu;
        QAction* edit = menu->addAction(frameworkString("EDIT_COLORMARKER"));
        edit->setObjectName(str("EDIT_COLORMARKER"));
        QObject::connect(edit, &QAction::triggered, menu, [this] { editColorMarker(); });
        menu->addSeparator();
        _addBeforeItem = menu->addAction(frameworkString("ADD_COLORMARKER_BEFORE"));
        _addBeforeItem->setObjectName(str("ADD_COLORMARKER_BEFORE"));
        QObject::connect(_addBeforeItem, &QAction::triggered, menu,
                         [this] { addColorMarker(_addBeforeItem); });
        _addAfterItem = menu->addAction(frameworkString("ADD_COLORMARKER_AFTER"));
        _addAfterItem->setObjectName(str("ADD_COLORMARKER_AFTER"));
        QObject::connect(_addAfterItem, &QAction::triggered, menu,
                         [this] { addColorMarker(_addAfterItem); });
        menu->addSeparator();
        QAction* remove = menu->addAction(frameworkString("DELETE_COLORMARKER"));
        remove->setObjectName(str("DELETE_COLORMARKER"));
        QObject::connect(remove, &QAction::triggered, menu, [this] { deleteColorMarker(); });
        // The spectrum menu's action is gone now, so its pointer is cleared for the same reason.
        _addItem = nullptr;
    }
    _selectedColorMarkerIndex = index;
    const QList<QAction*> items = _myContextMenu->actions();
    // Everything is re-enabled, then disabled by object name for the marker clicked and the fill's
    // room.
    for (QAction* item : items)
        item->setEnabled(true);
    const auto disable = [&](const char* name) {
        for (QAction* item : items)
            if (item->objectName() == str(name))
                item->setEnabled(false);
    };
    if (steps >= VQGradientFill::maxSteps()) {
        disable("ADD_COLORMARKER_BEFORE");
        disable("ADD_COLORMARKER_AFTER");
    }
    // Nothing can be added before the first marker or after the last, and neither can be deleted.
    if (index == 0) {
        disable("ADD_COLORMARKER_BEFORE");
        disable("DELETE_COLORMARKER");
    }
    if (index == int(_colorMarkers.size()) - 1) {
        disable("ADD_COLORMARKER_AFTER");
        disable("DELETE_COLORMARKER");
    }
    return _myContextMenu;
}

// ---------------------------------------------------------------------------
// Presets

QString VQGradientFillPanel::presetKey(int row, int column) {
    // Zero-padded to four digits, so row 0 and column 3 give "0000:0003".
    return QString::asprintf("%04d:%04d", row, column);
}

QVariantMap VQGradientFillPanel::storedPresets() {
    const QVariant root = Unarchiver::unarchiveObject(
        UserDefaults::standardUserDefaults().dataForKey(str(kGradientPresetsKey)));
    // Anything but a dictionary reads as an empty map.
    return root.metaType() == QMetaType::fromType<QVariantMap>() ? root.toMap() : QVariantMap();
}

void VQGradientFillPanel::ensurePresetStore() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant root =
        Unarchiver::unarchiveObject(defaults.dataForKey(str(kGradientPresetsKey)));
    // Anything but a dictionary is no store at all.
    if (root.metaType() == QMetaType::fromType<QVariantMap>())
        return;
    QVariantMap presets;
    for (int column = 0; column < kPresetCount; ++column) {
        VQGradientFillRef fill = VQGradientFill::stdFill();
        fill->setAngle(float(column * 45));
        presets.insert(presetKey(0, column), variantFromObject(fill));
    }
    defaults.setObjectForKey(Archiver::archivedData(presets), str(kGradientPresetsKey));
}

void VQGradientFillPanel::presetsTableFrameDidChange() {
    const QSize size = _presetsTable->size();
    // The integer part of size over cell side plus one, so a partly visible cell counts as a whole
    // one, and an exact fit still adds one more.
    _presetColumns = int(float(size.width()) / VQGradientViewMatrix::kCellSide + 1);
    _presetRows = int(float(size.height()) / VQGradientViewMatrix::kCellSide + 1);
    _presetsTable->renewRowsColumns(_presetRows, _presetColumns);
    ensurePresetStore();
    const QVariantMap presets = storedPresets();
    for (int r = 0; r < _presetRows; ++r)
        for (int c = 0; c < _presetColumns; ++c) {
            // A value that is no fill is an empty cell.
            const VQGradientFillRef fill =
                objectFromVariantAs<VQGradientFill>(presets.value(presetKey(r, c)));
            // Each cell gets its own copy, so changing a cell does not alter the fill held in the
            // stored dictionary.
            _presetsTable->cellAtRowColumn(r, c)->setRepresentedObject(fill ? fill->copy()
                                                                            : nullptr);
        }
    _presetsTable->update();
}

void VQGradientFillPanel::cellDidChangeAtRowColumnOfMatrix(int row, int column,
                                                           VQGradientViewMatrix* matrix) {
    if (matrix != _presetsTable)
        return;
    const VQGradientViewCell* cell = matrix->cellAtRowColumn(row, column);
    if (!cell)
        return;
    ensurePresetStore();
    // The whole dictionary is read, changed at one key and written back.
    QVariantMap presets = storedPresets();
    if (cell->representedObject())
        presets.insert(presetKey(row, column),
                       variantFromObject(cell->representedObject()->copy()));
    else
        presets.remove(presetKey(row, column));
    UserDefaults::standardUserDefaults().setObjectForKey(Archiver::archivedData(presets),
                                                         str(kGradientPresetsKey));
}

void VQGradientFillPanel::presetSelectionMade() {
    const VQGradientFillRef fill = _presetsTable->selectedFill();
    if (!fill)
        return;
    _previewGradient->setGradientFill(fill);
    // A chosen preset goes through the same path as a fill dropped on the preview.
    gradientViewDragConcluded(_previewGradient);
}

void VQGradientFillPanel::gradientViewDragConcluded(VQGradientView* view) {
    if (!view || !view->gradientFill())
        return;
    // A copy: the panel's edits must never reach the preset's own fill.
    _gradientFill = view->gradientFill()->copy();
    // The well is updated before the markers are rebuilt, since the new fill may have a different
    // number of steps.
    changeMade();
    rebuildMarkers();
    updateDisplayedValues();
}
