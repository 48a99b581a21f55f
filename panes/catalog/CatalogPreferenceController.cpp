/*
 * Builds and runs the preferences pane for catalog documents. mainView builds the widgets on its
 * first call, and awakeFromNib then loads their values and installs an application-wide event
 * filter. Edits to window size, drawer, printing and layout go through applyCatalogPrefChanges,
 * which writes them to host preferences and then reloads them through initCatalogPrefUI. The
 * enhancement sliders and their fields are kept in step and written to UserDefaults by
 * recordEnhancementChange. The event filter watches top-level windows come and go, so that "Use
 * Current Window" is enabled only while a visible catalog window exists.
 */
#include "CatalogPreferenceController.h"

#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/Sharpness.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/WindowContentSize.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDockWidget>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr char kBundle[] = "CatalogPane";
constexpr char kToolTipKey[] = "PREFERENCE_PANE_ICON_TOOLTIP";
// frontCatalogWindowSize compares a document's file type with this text to find catalog windows.
constexpr char kCatalogDocumentType[] = "Photo Catalog";
constexpr char kBrightnessKey[] = "default_brightness";
constexpr char kSaturationKey[] = "default_saturation";
constexpr char kContrastKey[] = "default_contrast";
constexpr char kSharpnessKey[] = "default_sharpness";
constexpr char kLivePreviewKey[] = "default_live_preview";
// The smallest width and height that apply accepts; restore also uses them as its defaults.
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 528;
// Used by restore, and as the drawer width of a catalog window that has no dock widget.
constexpr int kRestoreDrawerWidth = 200;
// The slider value that means no change; the slider value minus this is the percent shown in the
// field.
constexpr int kNeutral = 100;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Slider 0-200 with 100 neutral <-> stored factor with 1.0 neutral.
double factorFromSlider(int slider) {
    // Slider 150 gives 1.5, slider 0 gives 0.0 and slider 200 gives 2.0.
    return (slider - kNeutral) * 0.01 + 1;
}

QSlider* percentSlider(const char* name) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(0, 2 * kNeutral);
    return slider;
}

QLineEdit* numberField(const char* name, int bottom, int top) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    // The validator is parented to the field, so it goes with it. QLineEdit emits editingFinished
    // only for input the validator accepts.
    field->setValidator(new QIntValidator(bottom, top, field));
    return field;
}

} // namespace

CatalogPreferenceController::CatalogPreferenceController() = default;

CatalogPreferenceController::~CatalogPreferenceController() {
    // The filter is installed in awakeFromNib, which runs only after the view is built, so it is
    // removed only in that case.
    if (prefsView)
        qApp->removeEventFilter(this);
    // Every widget, layout and button group is parented to the view, so deleting the view removes
    // them all.
    delete prefsView;
}

QString CatalogPreferenceController::paneToolTip() {
    return localizedString(key(kToolTipKey), key(kBundle));
}

QWidget* CatalogPreferenceController::mainView() {
    // The view is built on the first request; later calls return the same widget.
    if (!prefsView) {
        buildView();
        awakeFromNib();
    }
    return prefsView;
}

void CatalogPreferenceController::buildView() {
    prefsView = new QWidget;
    prefsView->setObjectName(QStringLiteral("CatalogPreferencePaneView"));
    auto* form = new QFormLayout(prefsView);

    _windowWidthField = numberField("_windowWidthField", 0, 100000);
    _windowHeightField = numberField("_windowHeightField", 0, 100000);
    _windowDrawerWidthField = numberField("_windowDrawerWidthField", 0, 100000);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(_windowWidthField);
    sizeRow->addWidget(_windowHeightField);
    form->addRow(tr("Window width, height:"), sizeRow);
    // One row label covers both fields, so each field gets its own accessible name.
    _windowWidthField->setAccessibleName(tr("Window width"));
    _windowHeightField->setAccessibleName(tr("Window height"));
    form->addRow(tr("Drawer width:"), _windowDrawerWidthField);
    _windowCurrentSizeButton = new QPushButton(tr("Use Current Window"));
    _windowCurrentSizeButton->setObjectName(QStringLiteral("_windowCurrentSizeButton"));
    _windowRestoreSizeButton = new QPushButton(tr("Restore Defaults"));
    _windowRestoreSizeButton->setObjectName(QStringLiteral("_windowRestoreSizeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_windowCurrentSizeButton);
    buttons->addWidget(_windowRestoreSizeButton);
    form->addRow(QString(), buttons);

    _showDrawerOnOpenSwitch = new QCheckBox(tr("Show the drawer when a window opens"));
    _showDrawerOnOpenSwitch->setObjectName(QStringLiteral("_showDrawerOnOpenSwitch"));
    _rememberSizeAndPosSwitch = new QCheckBox(tr("Remember window size and position"));
    _rememberSizeAndPosSwitch->setObjectName(QStringLiteral("_rememberSizeAndPosSwitch"));
    _simplifiedPrintingSwitch = new QCheckBox(tr("Simplified printing"));
    _simplifiedPrintingSwitch->setObjectName(QStringLiteral("_simplifiedPrintingSwitch"));
    form->addRow(QString(), _showDrawerOnOpenSwitch);
    form->addRow(QString(), _rememberSizeAndPosSwitch);
    form->addRow(QString(), _simplifiedPrintingSwitch);

    // Builds a radio group whose button ids are the positions in `titles`, which are the integer
    // modes stored in preferences. The group is parented to the view, and the row layout is owned
    // by the form once it is added.
    const auto matrix = [this](const char* name, const QStringList& titles) {
        auto* group = new QButtonGroup(prefsView);
        group->setObjectName(QString::fromLatin1(name));
        auto* row = new QHBoxLayout;
        for (int tag = 0; tag < titles.size(); ++tag) {
            auto* cell = new QRadioButton(titles[tag]);
            cell->setObjectName(QStringLiteral("%1Cell%2").arg(QString::fromLatin1(name)).arg(tag));
            group->addButton(cell, tag);
            row->addWidget(cell);
        }
        return std::pair{group, row};
    };
    auto [arrangement, arrangementRow] =
        matrix("_arrangementMatrix", {tr("One per page"), tr("Sequential"), tr("Book")});
    auto [scaling, scalingRow] = matrix("_scalingMatrix", {tr("Fill"), tr("Fit"), tr("Stretch")});
    _arrangementMatrix = arrangement;
    _scalingMatrix = scaling;
    form->addRow(tr("Arrangement:"), arrangementRow);
    form->addRow(tr("Scaling:"), scalingRow);

    _brightnessSlider = percentSlider("_brightnessSlider");
    // The slider runs from 0 to 200, while its field shows the same value as a percent from -100
    // to 100.
    _brightnessField = numberField("_brightnessField", -kNeutral, kNeutral);
    _saturationSlider = percentSlider("_saturationSlider");
    _saturationField = numberField("_saturationField", -kNeutral, kNeutral);
    _contrastSlider = percentSlider("_contrastSlider");
    _contrastField = numberField("_contrastField", -kNeutral, kNeutral);
    const auto enhancementRow = [form](const QString& title, QSlider* slider, QLineEdit* field) {
        auto* row = new QHBoxLayout;
        row->addWidget(slider);
        if (field) {
            field->setMaximumWidth(60);
            row->addWidget(field);
        }
        form->addRow(title, row);
        AccessibleNames::nameAfterLabel(title, {slider, field});
    };
    enhancementRow(tr("Brightness:"), _brightnessSlider, _brightnessField);
    enhancementRow(tr("Saturation:"), _saturationSlider, _saturationField);
    enhancementRow(tr("Contrast:"), _contrastSlider, _contrastField);
    // Sharpness has no number field, and its range ends at kMaxSharpness.
    _sharpnessSlider = new QSlider(Qt::Horizontal);
    _sharpnessSlider->setObjectName(QStringLiteral("_sharpnessSlider"));
    _sharpnessSlider->setRange(0, kMaxSharpness);
    enhancementRow(tr("Sharpness:"), _sharpnessSlider, nullptr);
    _livePreviewSwitch = new QCheckBox(tr("Live preview"));
    _livePreviewSwitch->setObjectName(QStringLiteral("_livePreviewSwitch"));
    form->addRow(QString(), _livePreviewSwitch);

    const auto apply = [this] { applyCatalogPrefChanges(); };
    for (QLineEdit* field : {_windowWidthField, _windowHeightField, _windowDrawerWidthField})
        connect(field, &QLineEdit::editingFinished, this, apply);
    for (QCheckBox* box :
         {_showDrawerOnOpenSwitch, _rememberSizeAndPosSwitch, _simplifiedPrintingSwitch})
        connect(box, &QCheckBox::clicked, this, apply);
    // idClicked fires only on user clicks, so setChecked in initCatalogPrefUI does not write the
    // preferences again.
    connect(_arrangementMatrix, &QButtonGroup::idClicked, this, apply);
    connect(_scalingMatrix, &QButtonGroup::idClicked, this, apply);
    connect(_windowCurrentSizeButton, &QPushButton::clicked, this,
            [this] { windowCurrentSizeButtonPressed(); });
    connect(_windowRestoreSizeButton, &QPushButton::clicked, this,
            [this] { windowRestoreSizeButtonPressed(); });

    for (const auto& pair : {std::pair{_brightnessSlider, _brightnessField},
                             std::pair{_saturationSlider, _saturationField},
                             std::pair{_contrastSlider, _contrastField}}) {
        QSlider* slider = pair.first;
        QLineEdit* field = pair.second;
        // A slider move updates the field and records. A finished field edit moves the slider
        // under a blocker and records once.
        connect(slider, &QSlider::valueChanged, this,
                [this, slider, field] { sliderChanged(slider, field); });
        connect(field, &QLineEdit::editingFinished, this,
                [this, slider, field] { fieldChanged(field, slider); });
    }
    // Sharpness and live preview have no twin control, so they record straight away.
    connect(_sharpnessSlider, &QSlider::valueChanged, this, [this] { recordEnhancementChange(); });
    connect(_livePreviewSwitch, &QCheckBox::clicked, this, [this] { recordEnhancementChange(); });

    prefsView->resize(prefsView->sizeHint());
}

void CatalogPreferenceController::awakeFromNib() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Watching windows come and go stands in for the application's update notice.
    qApp->installEventFilter(this);
    initCatalogPrefUI();

    for (auto [name, slider, field] :
         {std::tuple{kSaturationKey, _saturationSlider, _saturationField},
          std::tuple{kBrightnessKey, _brightnessSlider, _brightnessField},
          std::tuple{kContrastKey, _contrastSlider, _contrastField}}) {
        const QVariant stored = defaults.objectForKey(key(name));
        // A factor from 0 to 2 shows as -100 to 100 percent; anything else
        // stored (no number, an endless one) shows as none.
        const double factor = stored.isValid() ? stored.toDouble() : 1.0;
        // A stored 1.25 gives 25, so the slider shows 125 and the field shows "25". A stored 3 is
        // clamped to 2 and shows as 100.
        const int percent =
            std::isfinite(factor)
                ? static_cast<int>(std::lround((std::clamp(factor, 0.0, 2.0) - 1) * 100))
                : 0;
        // Without the blocker, setValue would run sliderChanged and write the defaults back while
        // they are still being loaded.
        const QSignalBlocker blocker(slider);
        slider->setValue(percent + kNeutral);
        field->setText(QString::number(percent));
    }
    {
        const QSignalBlocker blocker(_sharpnessSlider);
        // A missing key gives 0, and the slider holds any value within its own range.
        _sharpnessSlider->setValue(defaults.objectForKey(key(kSharpnessKey)).toInt());
    }
    // setChecked does not emit clicked, so loading does not record.
    _livePreviewSwitch->setChecked(defaults.objectForKey(key(kLivePreviewKey)).toInt() != 0);
    // Sets the current-size button's state now, without waiting for the first window event.
    applicationDidUpdate();
}

void CatalogPreferenceController::initCatalogPrefUI() {
    // Before the view is built there are no controls to fill.
    if (!prefsView)
        return;
    HostServices& settings = host();
    _windowWidthField->setText(
        QString::number(settings.preferencesIntFor(PrefDocumentWindowWidth)));
    _windowHeightField->setText(
        QString::number(settings.preferencesIntFor(PrefDocumentWindowHeight)));
    _windowDrawerWidthField->setText(
        QString::number(settings.preferencesIntFor(PrefDocumentDrawerWidth)));
    _showDrawerOnOpenSwitch->setChecked(settings.preferencesBOOLFor(PrefDocumentDrawerOpen));
    _rememberSizeAndPosSwitch->setChecked(
        settings.preferencesBOOLFor(PrefRememberWindowSizeAndPos));
    _simplifiedPrintingSwitch->setChecked(settings.preferencesBOOLFor(PrefSimplifiedPrinting));
    // button() returns null for an id without a button, so a stored mode out of range leaves no
    // cell checked.
    if (QAbstractButton* cell =
            _arrangementMatrix->button(settings.preferencesIntFor(PrefLayoutArrangementMode)))
        cell->setChecked(true);
    if (QAbstractButton* cell =
            _scalingMatrix->button(settings.preferencesIntFor(PrefLayoutScaleMode)))
        cell->setChecked(true);
}

void CatalogPreferenceController::applyCatalogPrefChanges() {
    if (!prefsView)
        return;
    // Text that does not parse reads as 0, and the checks below then raise it to the minimum.
    int width = _windowWidthField->text().toInt();
    int height = _windowHeightField->text().toInt();
    // Typing 450 stores 600 and rewrites the field to "600".
    if (width < kMinimumWidth) {
        width = kMinimumWidth;
        _windowWidthField->setText(QString::number(width));
    }
    if (height < kMinimumHeight) {
        height = kMinimumHeight;
        _windowHeightField->setText(QString::number(height));
    }
    HostServices& settings = host();
    settings.setPreferencesIntFor(width, PrefDocumentWindowWidth);
    settings.setPreferencesIntFor(height, PrefDocumentWindowHeight);
    // The drawer width is stored as typed, with no minimum.
    settings.setPreferencesIntFor(_windowDrawerWidthField->text().toInt(), PrefDocumentDrawerWidth);
    settings.setPreferencesBOOLFor(_showDrawerOnOpenSwitch->isChecked(), PrefDocumentDrawerOpen);
    settings.setPreferencesBOOLFor(_rememberSizeAndPosSwitch->isChecked(),
                                   PrefRememberWindowSizeAndPos);
    settings.setPreferencesBOOLFor(_simplifiedPrintingSwitch->isChecked(), PrefSimplifiedPrinting);
    // checkedId() is -1 while no cell is checked, and that value is stored as it is.
    settings.setPreferencesIntFor(_arrangementMatrix->checkedId(), PrefLayoutArrangementMode);
    settings.setPreferencesIntFor(_scalingMatrix->checkedId(), PrefLayoutScaleMode);
    // The reload makes the controls show what the host actually stored.
    initCatalogPrefUI();
}

void CatalogPreferenceController::windowRestoreSizeButtonPressed() {
    // Writes the defaults into the fields and then stores them through the normal apply path.
    _windowWidthField->setText(QString::number(kMinimumWidth));
    _windowHeightField->setText(QString::number(kMinimumHeight));
    _windowDrawerWidthField->setText(QString::number(kRestoreDrawerWidth));
    applyCatalogPrefChanges();
}

std::optional<CatalogPreferenceController::CatalogWindowSize>
CatalogPreferenceController::frontCatalogWindowSize() {
    // The active window first, then the others.
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    if (QWidget* active = QApplication::activeWindow()) {
        // Removing the active window first keeps it from appearing twice once it is put at the
        // front.
        windows.removeAll(active);
        windows.prepend(active);
    }
    for (QWidget* window : std::as_const(windows)) {
        if (!window->isVisible())
            continue;
        WindowController* controller = WindowController::forWindow(window);
        Document* document = controller ? controller->document() : nullptr;
        // Only windows whose controller holds a document of the catalog type count.
        if (!document || document->fileType() != QLatin1String(kCatalogDocumentType))
            continue;
        auto* main = qobject_cast<QMainWindow*>(window);
        // The content's size, as a new catalog window takes it.
        const QSize content = main ? WindowContentSize::contentSize(*main) : window->size();
        // The first dock widget's width stands as the drawer width.
        const auto drawers = window->findChildren<QDockWidget*>();
        return CatalogWindowSize{content.width(), content.height(),
                                 drawers.isEmpty() ? kRestoreDrawerWidth
                                                   : drawers.first()->width()};
    }
    // No visible catalog window was found.
    return std::nullopt;
}

void CatalogPreferenceController::windowCurrentSizeButtonPressed() {
    const std::optional<CatalogWindowSize> size = frontCatalogWindowSize();
    // The button is disabled in this case, but a window may have closed before the click.
    if (!size)
        return;
    _windowWidthField->setText(QString::number(size->width));
    _windowHeightField->setText(QString::number(size->height));
    _windowDrawerWidthField->setText(QString::number(size->drawerWidth));
    applyCatalogPrefChanges();
}

void CatalogPreferenceController::applicationDidUpdate() {
    // Clearing the flag lets the next window event queue another check.
    _updatePending = false;
    if (_windowCurrentSizeButton)
        _windowCurrentSizeButton->setEnabled(frontCatalogWindowSize().has_value());
}

bool CatalogPreferenceController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Destroy:
        // Only top-level windows matter. The pending flag folds a burst of events into a single
        // queued check.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            !_updatePending) {
            // Looked at once the event is done, when the window is in its new state.
            _updatePending = true;
            // With `this` as the context, the queued call is dropped if the controller is
            // destroyed first.
            QTimer::singleShot(0, this, [this] { applicationDidUpdate(); });
        }
        break;
    default:
        break;
    }
    // The base filter returns false, so every event still reaches its target.
    return QObject::eventFilter(watched, event);
}

void CatalogPreferenceController::sliderChanged(QSlider* slider, QLineEdit* field) {
    // Slider 130 shows as "30".
    field->setText(QString::number(slider->value() - kNeutral));
    recordEnhancementChange();
}

void CatalogPreferenceController::fieldChanged(QLineEdit* field, QSlider* slider) {
    {
        const QSignalBlocker blocker(slider);
        // A field of "-40" puts the slider at 60. The blocker keeps sliderChanged from rewriting
        // the text the user just typed.
        slider->setValue(field->text().toInt() + kNeutral);
    }
    recordEnhancementChange();
}

void CatalogPreferenceController::recordEnhancementChange() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // All five values are written on every change, not only the one that changed.
    defaults.setObjectForKey(_sharpnessSlider->value(), key(kSharpnessKey));
    defaults.setObjectForKey(factorFromSlider(_brightnessSlider->value()), key(kBrightnessKey));
    defaults.setObjectForKey(factorFromSlider(_saturationSlider->value()), key(kSaturationKey));
    defaults.setObjectForKey(factorFromSlider(_contrastSlider->value()), key(kContrastKey));
    defaults.setObjectForKey(_livePreviewSwitch->isChecked() ? 1 : 0, key(kLivePreviewKey));
    defaults.synchronize();
}
