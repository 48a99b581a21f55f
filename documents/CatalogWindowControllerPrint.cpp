// The catalog window's Print command, its print options and the layout sheets.
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "documents/PrintOptionsController.h"
#include "documents/TemplateSelectorWindowController.h"
#include "documents/TextEditorWindowController.h"
#include "layout/ColorProfileHandle.h"
#include "layout/PrintToDiskJob.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "library/TemplateHandle.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ModalAlert.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Templates of an older file format print limited pages only as bitmaps.
constexpr int kFirstPhotoLimitFormat = 512;
// Tags of the profile pop-up's fixed items; the user's profiles follow them.
constexpr int kProfileNoneTag = -1;
constexpr int kProfileChooseTag = -2;
constexpr int kProfileBypassTag = -3;
// The pop-up opens with three fixed entries plus the separator inserted at index 3, so the first
// profile sits at index 4. selectedMenuProfile subtracts this count to index _menuProfiles, and
// buildColorProfileMenu keeps this many items when it clears the list.
constexpr int kFixedProfileItems = 4;
// The resolutions a limit can have, in dots per inch.
constexpr int kLimitResolutions[] = {72, 150, 200, 240, 300, 360, 600, 720};

// Returns the profile archived under the default-profile key in the user defaults, or null when
// nothing is stored there.
std::shared_ptr<ColorProfileHandle> storedDefaultProfile() {
    const QByteArray data = UserDefaults::standardUserDefaults().dataForKey(
        QString::fromLatin1(kPrefDefaultProfileKey));
    if (data.isEmpty())
        return nullptr;
    // The class is registered before unarchiving, so the data can be read back as a
    // ColorProfileHandle.
    ColorProfileHandle::registerArchivableClass();
    return Unarchiver::unarchiveObjectOfClass<ColorProfileHandle>(data);
}

// Two nulls count as the same, and a null never matches a profile. Two profiles are compared with
// isEqual, not by pointer, so separate handles to one profile match.
bool sameProfile(const std::shared_ptr<ColorProfileHandle>& a,
                 const std::shared_ptr<ColorProfileHandle>& b) {
    if (!a || !b)
        return !a && !b;
    return a->isEqual(*b);
}

// Works only when the combo box's model is a QStandardItemModel, as Qt's default model is. With
// any other model, or an index past the end, nothing changes.
void setItemEnabled(QComboBox* popUp, int index, bool enabled) {
    auto* model = qobject_cast<QStandardItemModel*>(popUp->model());
    if (QStandardItem* item = model ? model->item(index) : nullptr)
        item->setEnabled(enabled);
}

// The output colour settings of a layout, copied in this order.
struct ColorSettings {
    bool usesOutputProfile = false;
    std::shared_ptr<ColorProfileHandle> outputProfile;
    bool profileUsesExternalMatching = false;
    bool bypassColorMatching = false;
};

// Reads the four settings in the order the struct declares them, which is also the order
// setColorSettingsWithUndo writes them back.
ColorSettings colorSettingsOf(TemplateMapper& mapper) {
    return {mapper.usesOutputProfile(), mapper.outputProfile(),
            mapper.profileUsesExternalMatching(), mapper.bypassColorMatching()};
}

// Gives the document's layout the settings as one undoable change; nothing
// when they are the ones it has.
void setColorSettingsWithUndo(CatalogDocument* doc, const ColorSettings& settings) {
    // Needs a document with a layout: the mapper is dereferenced without a check.
    const TemplateMapperRef mapper = doc->templateMapper();
    const ColorSettings old = colorSettingsOf(*mapper);
    // The profile is compared as a shared pointer here, not with isEqual, so a different handle to
    // an equal profile still counts as a change.
    if (old.usesOutputProfile == settings.usesOutputProfile &&
        old.outputProfile == settings.outputProfile &&
        old.profileUsesExternalMatching == settings.profileUsesExternalMatching &&
        old.bypassColorMatching == settings.bypassColorMatching)
        return;
    mapper->setUsesOutputProfile(settings.usesOutputProfile);
    mapper->setOutputProfile(settings.outputProfile);
    mapper->setProfileUsesExternalMatching(settings.profileUsesExternalMatching);
    mapper->setBypassColorMatching(settings.bypassColorMatching);
    UndoManager* undo = doc->undoManager();
    // The undo step calls this same function with the old values. Undoing therefore registers, in
    // turn, a step back to the values set here.
    undo->registerUndo(doc, [doc, old] { setColorSettingsWithUndo(doc, old); });
    undo->setActionName(text(kPrintSettingAction));
}

// What a print says of the photos it left out as they could not be read;
// empty when it left none out.
QString photosLeftOut(const TemplateMapperRef& mapper) {
    // Gathers the photos the layout's catalog marks as unreadable. A null mapper or catalog gives
    // an empty list and so an empty message.
    const std::shared_ptr<VQFileCatalog> photos = mapper ? mapper->fileCatalog() : nullptr;
    const QList<VQFileCatalog::UnreadablePhoto> notRead =
        photos ? photos->unreadablePhotos() : QList<VQFileCatalog::UnreadablePhoto>();
    return notRead.isEmpty()
               ? QString()
               : leftOutPhotosMessage(notRead, text("PTD_NOT_READ"), text("PTD_NOT_READ_PHOTOS"));
}

} // namespace

// ---------------------------------------------------------------------------
// Panels and the layout sheets

void CatalogWindowController::switchView(int tag) {
    // The switch tells its delegate, which shows the panel; before set-up the
    // switch has none yet.
    ensurePanelViews();
    // Setting the value is what tells the delegate. Without a delegate, the panel is shown
    // directly.
    _viewSwitcher->setValue(tag);
    if (!_viewSwitcher->delegate())
        showPanelOfSwitch(false);
}

// Null when there is no document or nothing to print, so callers can use the optional as a yes/no
// test. In book mode, the list is every page entry of the layout, which may repeat an index.
// Otherwise it is the catalog's marked indices.
std::optional<QList<int>> CatalogWindowController::getMarked() const {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return std::nullopt;
    QList<int> indices;
    if (doc->getPrintArrangementMode() == LayoutModeBook) {
        // Asked on every validation; a layout not made yet places nothing.
        if (const auto layout = doc->existingTemplateMapper())
            for (int32_t index : layout->getAllPageEntryIndices())
                indices.append(index);
    } else {
        indices = doc->fileCatalog().getMarkedIndices();
    }
    if (indices.isEmpty())
        return std::nullopt;
    return indices;
}

// Gives the same yes/no answer as getMarked without building the list of indices.
bool CatalogWindowController::hasMarked() const {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return false;
    if (doc->getPrintArrangementMode() != LayoutModeBook)
        return doc->fileCatalog().markedCount() > 0;
    const auto layout = doc->existingTemplateMapper();
    return layout && layout->hasPageEntries();
}

void CatalogWindowController::layoutOptions() {
    CatalogDocument* doc = catalogDocument();
    // A second call while the sheet is open does nothing.
    if (!doc || _printOptions)
        return;
    // The sheet works on these copies. printOptionsDidEnd writes them back to the document
    // whatever the sheet returned.
    _printArrangementMode = doc->getPrintArrangementMode();
    _printScalingMode = doc->getPrintScaleMode();
    _printOptions = new PrintOptionsController(this);
    _printOptions->setParent(this);
    _printOptions->beginSheetForWindow(window(), [self = QPointer(this)](int returnCode) {
        if (self)
            self->printOptionsDidEnd(returnCode);
    });
}

void CatalogWindowController::printOptionsDidEnd(int) {
    if (CatalogDocument* doc = catalogDocument()) {
        doc->setPrintArrangementMode(_printArrangementMode);
        doc->setPrintScaleMode(_printScalingMode);
    }
    // deleteLater, not delete: the sheet's own callback may still be on the stack.
    if (_printOptions)
        _printOptions->deleteLater();
}

void CatalogWindowController::editText() {
    CatalogDocument* doc = catalogDocument();
    // At most one text editor sheet at a time. Its deletion is deferred in the same way as the
    // print options sheet's.
    if (!doc || _textEditor)
        return;
    _textEditor = new TextEditorWindowController;
    _textEditor->setParent(this);
    _textEditor->setDocument(doc);
    _textEditor->awakeFromNib();
    _textEditor->beginSheetForWindow(window(), [self = QPointer(this)](int) {
        if (self && self->_textEditor)
            self->_textEditor->deleteLater();
    });
}

void CatalogWindowController::chooseTemplate() {
    CatalogDocument* doc = catalogDocument();
    // Refused while any sheet is attached to the window, not only another template chooser.
    if (!doc || ModalAlert::hasAttachedSheet(window()))
        return;
    auto* chooser = new TemplateSelectorWindowController;
    chooser->setParent(this);
    chooser->setDocument(doc);
    chooser->awakeFromNib();
    // The chooser is captured through a QPointer, so a chooser already destroyed with its parent
    // is not deleted a second time.
    chooser->beginSheetForWindow(window(), [chooser = QPointer(chooser)](int) {
        if (chooser)
            chooser->deleteLater();
    });
}

void CatalogWindowController::showPhotoInfo() {
    PhotoInfoWindowController::sharedPhotoInfoController()->orderFront();
}

void CatalogWindowController::adjustImage() {
    PixelAdjusterController::sharedPixelAdjusterController()->orderFront();
    // Edit mode 0 is set before the selection handling runs again, so that handling sees the new
    // mode.
    setEditMode(0);
    fileCatalogSelectionChanged();
}

// ---------------------------------------------------------------------------
// The accessory

void CatalogWindowController::makePrintAccessoryView() {
    // The accessory is owned by the controller through the unique_ptr. Its controls are children
    // of the view, so they are freed with it.
    _printAccessoryView = std::make_unique<QWidget>();
    QWidget* view = _printAccessoryView.get();
    view->setWindowTitle(text("PRINT_OPTIONS_TAB"));
    auto* form = new QFormLayout(view);
    _printMirrorImageSwitch = new QCheckBox(text("PRINT_MIRROR"), view);
    form->addRow(QString(), _printMirrorImageSwitch);
    _printSkipEmptyPrintAreasSwitch = new QCheckBox(text("PRINT_SKIP_EMPTY"), view);
    form->addRow(QString(), _printSkipEmptyPrintAreasSwitch);
    _printLimitEnabledSwitch = new QCheckBox(text("PRINT_LIMIT"), view);
    form->addRow(QString(), _printLimitEnabledSwitch);
    _printLimitTypePopUp = new QComboBox(view);
    _printLimitTypePopUp->addItem(text("PRINT_LIMIT_PHOTOS"), 0);
    _printLimitTypePopUp->addItem(text("PRINT_LIMIT_PAGES"), 1);
    form->addRow(QString(), _printLimitTypePopUp);
    _printLimitResLabel = new QLabel(text("PRINT_LIMIT_RESOLUTION"), view);
    _printLimitResPopUp = new QComboBox(view);
    // Each item's data is its resolution, so findData(dpi) in printShowingPrintPanel selects a
    // stored value. A value outside kLimitResolutions finds no item.
    for (int dpi : kLimitResolutions)
        _printLimitResPopUp->addItem(QString::number(dpi) + QStringLiteral(" dpi"), dpi);
    form->addRow(_printLimitResLabel, _printLimitResPopUp);
    _printProfileEnabledSwitch = new QCheckBox(text("PRINT_USE_PROFILE"), view);
    form->addRow(QString(), _printProfileEnabledSwitch);
    _printProfilePopUp = new QComboBox(view);
    // Item order is None (0), Bypass (1), Choose (2), then the separator (3).
    // buildColorProfileMenu relies on None being at 0 and Bypass at 1.
    _printProfilePopUp->addItem(text("PROFILE_NONE"), kProfileNoneTag);
    _printProfilePopUp->addItem(text("PROFILE_BYPASS"), kProfileBypassTag);
    _printProfilePopUp->addItem(text("PROFILE_CHOOSE"), kProfileChooseTag);
    _printProfilePopUp->insertSeparator(3);
    form->addRow(QString(), _printProfilePopUp);
    _printExternalMatchingSwitch = new QCheckBox(text("PRINT_EXTERNAL_MATCHING"), view);
    form->addRow(QString(), _printExternalMatchingSwitch);
    _printMakeDefaultButton = new QPushButton(text("PRINT_MAKE_DEFAULT"), view);
    form->addRow(QString(), _printMakeDefaultButton);

    // User choices only: filling the controls for a run sends nothing.
    for (QCheckBox* box :
         {_printMirrorImageSwitch, _printSkipEmptyPrintAreasSwitch, _printLimitEnabledSwitch,
          _printProfileEnabledSwitch, _printExternalMatchingSwitch})
        connect(box, &QCheckBox::clicked, this, [this, box] { printAccessoryChanged(box); });
    // activated fires only on the user's choice, not on setCurrentIndex, as the check boxes'
    // clicked does not fire on setChecked.
    for (QComboBox* popUp : {_printLimitTypePopUp, _printLimitResPopUp, _printProfilePopUp})
        connect(popUp, &QComboBox::activated, this,
                [this, popUp] { printAccessoryChanged(popUp); });
    connect(_printMakeDefaultButton, &QPushButton::clicked, this,
            [this] { printAccessoryChanged(_printMakeDefaultButton); });
}

void CatalogWindowController::printAccessoryChanged(QObject* sender) {
    // Outside a print run there is no mapper or view to change, so the controls' signals are
    // ignored.
    if (!_printingMapper || !_printedTemplateView)
        return;
    if (sender == _printMirrorImageSwitch) {
        // Mirroring and skipping are kept in fields as well as set on the view, because the fields
        // are what a successful print saves to the document.
        _printMirrorImage = _printMirrorImageSwitch->isChecked();
        _printedTemplateView->setDrawMirrored(_printMirrorImage);
    } else if (sender == _printSkipEmptyPrintAreasSwitch) {
        _printSkipEmptyPrintAreas = _printSkipEmptyPrintAreasSwitch->isChecked();
        _printedTemplateView->setSkipEmptyPrintAreas(_printSkipEmptyPrintAreas);
    } else if (sender == _printLimitEnabledSwitch) {
        _printLimitEnabled = _printLimitEnabledSwitch->isChecked();
        // Each of the three limit controls updates its field and then reapplies all of them, since
        // type and resolution only matter together with the switch.
        assertResolutionLimits();
    } else if (sender == _printLimitTypePopUp) {
        _printLimitType = _printLimitTypePopUp->currentData().toInt();
        assertResolutionLimits();
    } else if (sender == _printLimitResPopUp) {
        _printLimitDPI = _printLimitResPopUp->currentData().toInt();
        assertResolutionLimits();
    } else if (sender == _printProfileEnabledSwitch) {
        // Profile choices live on the printing mapper alone, not in fields. printOperationDidRun
        // copies them from there.
        _printingMapper->setUsesOutputProfile(_printProfileEnabledSwitch->isChecked());
    } else if (sender == _printExternalMatchingSwitch) {
        _printingMapper->setProfileUsesExternalMatching(_printExternalMatchingSwitch->isChecked());
    } else if (sender == _printProfilePopUp) {
        selectColorProfile(_printProfilePopUp->currentData().toInt());
    } else if (sender == _printMakeDefaultButton) {
        // Without host services, only the profile below is stored as the default.
        if (HostServices* services = HostServices::current()) {
            services->setPreferencesBOOLFor(_printLimitEnabled, PrefPrintLimitEnabled);
            services->setPreferencesIntFor(_printLimitType, PrefPrintLimitType);
            services->setPreferencesIntFor(_printLimitDPI, PrefPrintLimitResolution);
            services->setPreferencesBOOLFor(_printMirrorImage, PrefPrintMirroredEnabled);
            services->setPreferencesBOOLFor(_printSkipEmptyPrintAreas,
                                            PrefPrintSkipEmptyPrintAreasEnabled);
            services->setPreferencesBOOLFor(_printingMapper->usesOutputProfile(),
                                            PrefPrintUseProfile);
            services->setPreferencesBOOLFor(_printingMapper->profileUsesExternalMatching(),
                                            PrefPrintExternalMatching);
            services->setPreferencesBOOLFor(_printingMapper->bypassColorMatching(),
                                            PrefPrintBypassColorMatching);
        }
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QString key = QString::fromLatin1(kPrefDefaultProfileKey);
        // The profile is archived into the user defaults. No profile removes the key, so
        // storedDefaultProfile then returns null.
        if (const std::shared_ptr<ColorProfileHandle> profile = _printingMapper->outputProfile())
            defaults.setObjectForKey(Archiver::archivedData(variantFromObject(profile)), key);
        else
            defaults.removeObjectForKey(key);
    }
    // Runs after every change, including Make Default, whose button then turns off because nothing
    // differs any more.
    updatePrintAccessoryState();
}

void CatalogWindowController::assertResolutionLimits() {
    if (!_printingMapper || !_printedTemplateView)
        return;
    // Type 0 limits each photo: the mapper is given the resolution and the view draws as usual.
    // Type 1 prerenders the whole page at that resolution. For example, limit on, type 1, 150 dpi
    // gives the view 150 with prerendering, and the mapper 0.
    if (_printLimitEnabled && _printLimitType == 0) {
        _printingMapper->setPreferredDPI(float(_printLimitDPI));
        _printedTemplateView->setRenderDPI(0);
        _printedTemplateView->setPreRender(false);
    } else if (_printLimitEnabled) {
        _printingMapper->setPreferredDPI(0);
        _printedTemplateView->setRenderDPI(float(_printLimitDPI));
        _printedTemplateView->setPreRender(true);
    } else {
        _printingMapper->setPreferredDPI(0);
        _printedTemplateView->setRenderDPI(0);
        _printedTemplateView->setPreRender(false);
    }
}

std::shared_ptr<ColorProfileHandle> CatalogWindowController::selectedMenuProfile() const {
    // For example, index 5 gives 1, the second listed profile. The fixed items give a negative
    // index and so null, as does an index past the list.
    const int index = _printProfilePopUp->currentIndex() - kFixedProfileItems;
    return index >= 0 && index < _menuProfiles.size() ? _menuProfiles[index] : nullptr;
}

void CatalogWindowController::updatePrintAccessoryState() {
    // Enabling follows the check boxes, not the fields, so it matches what the user sees.
    const bool limited = _printLimitEnabledSwitch->isChecked();
    _printLimitTypePopUp->setEnabled(limited);
    _printLimitResPopUp->setEnabled(limited);
    _printLimitResLabel->setEnabled(limited);
    const bool profiled = _printProfileEnabledSwitch->isChecked();
    _printProfilePopUp->setEnabled(profiled);
    _printExternalMatchingSwitch->setEnabled(profiled);

    // The button stays enabled when there are no host services or no mapper to compare.
    bool differs = true;
    HostServices* services = HostServices::current();
    if (services && _printingMapper) {
        // The bypass setting takes no part: it goes with the profile item.
        const bool same =
            _printLimitEnabled == services->preferencesBOOLFor(PrefPrintLimitEnabled) &&
            _printLimitDPI == services->preferencesIntFor(PrefPrintLimitResolution) &&
            _printLimitType == services->preferencesIntFor(PrefPrintLimitType) &&
            _printMirrorImage == services->preferencesBOOLFor(PrefPrintMirroredEnabled) &&
            _printSkipEmptyPrintAreas ==
                services->preferencesBOOLFor(PrefPrintSkipEmptyPrintAreasEnabled) &&
            _printingMapper->usesOutputProfile() ==
                services->preferencesBOOLFor(PrefPrintUseProfile) &&
            _printingMapper->profileUsesExternalMatching() ==
                services->preferencesBOOLFor(PrefPrintExternalMatching);
        // With every stored preference matching, only the profile can differ. It counts only when
        // profiles are on and the selected item is not the stored default, so with profiles off an
        // unequal profile still leaves the button off.
        if (same)
            differs = profiled && !sameProfile(selectedMenuProfile(), storedDefaultProfile());
    }
    _printMakeDefaultButton->setEnabled(differs);
}

void CatalogWindowController::buildColorProfileMenu() {
    if (!_printingMapper)
        return;
    const std::shared_ptr<ColorProfileHandle> output = _printingMapper->outputProfile();
    // Falls back to Bypass (1) or None (0). It stays there when the mapper's profile is not among
    // the active ones.
    int select = _printingMapper->bypassColorMatching() ? 1 : 0;
    // Removes only the listed profiles, keeping the fixed items and the separator.
    while (_printProfilePopUp->count() > kFixedProfileItems)
        _printProfilePopUp->removeItem(kFixedProfileItems);
    _menuProfiles = ColorProfileHandle::activeProfiles(UserDefaults::standardUserDefaults());
    // Case-insensitive by name. Being stable, profiles with equal names keep the order
    // activeProfiles gave them.
    std::stable_sort(_menuProfiles.begin(), _menuProfiles.end(), [](const auto& a, const auto& b) {
        return a->name().compare(b->name(), Qt::CaseInsensitive) < 0;
    });
    for (const std::shared_ptr<ColorProfileHandle>& profile : std::as_const(_menuProfiles)) {
        // Each profile's data is 0, which none of the fixed tags use, so choosing one reaches the
        // default branch of selectColorProfile.
        _printProfilePopUp->addItem(profile->name(), 0);
        if (output && profile->isEqual(*output))
            select = _printProfilePopUp->count() - 1;
    }
    _printProfilePopUp->setCurrentIndex(select);
}

void CatalogWindowController::selectColorProfile(int tag) {
    if (!_printingMapper)
        return;
    switch (tag) {
    // None and Bypass rebuild the menu, so the selection shown matches the mapper.
    case kProfileNoneTag:
        _printingMapper->setOutputProfile(nullptr);
        _printingMapper->setBypassColorMatching(false);
        buildColorProfileMenu();
        return;
    case kProfileBypassTag:
        _printingMapper->setOutputProfile(nullptr);
        _printingMapper->setBypassColorMatching(true);
        buildColorProfileMenu();
        return;
    case kProfileChooseTag: {
        ModalAlert::PanelRequest request;
        request.kind = ModalAlert::PanelRequest::Kind::Open;
        request.title = text("PROFILE_CHOOSE");
        // Profiles are known by their extensions here; there are no file type codes.
        request.extensions = {QStringLiteral("icc"), QStringLiteral("pf"), QStringLiteral("icm")};
        // An empty list means the panel was cancelled: nothing changes, but the menu is still
        // rebuilt.
        const QStringList chosen = ModalAlert::runPanel(request);
        if (!chosen.isEmpty()) {
            std::shared_ptr<ColorProfileHandle> profile =
                ColorProfileHandle::profileWithPath(chosen.first());
            if (profile) {
                UserDefaults& defaults = UserDefaults::standardUserDefaults();
                QList<std::shared_ptr<ColorProfileHandle>> active =
                    ColorProfileHandle::activeProfiles(defaults);
                // A profile equal to one already active reuses that handle, so
                // buildColorProfileMenu finds it with isEqual and selects it. A new one is
                // appended and stored as active for later prints too.
                const auto listed =
                    std::find_if(active.begin(), active.end(),
                                 [&](const auto& other) { return other->isEqual(*profile); });
                if (listed != active.end()) {
                    profile = *listed;
                } else {
                    active.append(profile);
                    ColorProfileHandle::setActiveProfiles(active, defaults);
                }
                _printingMapper->setOutputProfile(profile);
                _printingMapper->setBypassColorMatching(false);
            } else {
                // A file that does not load as a profile only beeps and leaves the mapper as it
                // was.
                ModalAlert::beep();
            }
        }
        buildColorProfileMenu();
        // The window is brought forward again after the open panel.
        showWindow();
        return;
    }
    default:
        // Relies on the pop-up's current index, already moved by the user's choice.
        _printingMapper->setOutputProfile(selectedMenuProfile());
        _printingMapper->setBypassColorMatching(false);
        return;
    }
}

// ---------------------------------------------------------------------------
// Printing

void CatalogWindowController::printDocument() {
    // The layout panel is shown before printing, with the print panel.
    switchView(LayoutPanel);
    printShowingPrintPanel(true);
}

bool CatalogWindowController::makePrintedTemplateView() {
    CatalogDocument* doc = catalogDocument();
    const TemplateHandleRef master = doc ? doc->masterTemplate() : nullptr;
    if (!master)
        return false;
    const Rect page = master->pageRect();
    // A page with no positive width or height makes no view, so nothing is printed.
    if (!(page.width() > 0) || !(page.height() > 0))
        return false;
    _printedTemplateView = std::make_unique<TemplateView>();
    _printedTemplateView->setFrame(page);
    return true;
}

// Needs a document with a template and a view already made by makePrintedTemplateView. None of
// these are checked here.
void CatalogWindowController::preparePrintingMapperAndView() {
    CatalogDocument* doc = catalogDocument();
    // Snapshots of the layout, its photos and its template: the pages are drawn
    // on the job's thread while the user goes on with the window.
    const std::shared_ptr<VQFileCatalog> photos = doc->fileCatalog().snapshot();
    const TemplateHandleRef master = doc->masterTemplate()->snapshot();
    _printingMapper = doc->templateMapper()->snapshotCopy(photos, master);
    // The copy draws for output, not for the screen, as the pages it feeds are printed.
    _printingMapper->setDestinationDevice(DestinationOutput);
    _printedTemplateView->setTemplate(master);
    _printedTemplateView->setImageSource(_printingMapper.get());
    _printedTemplateView->setAllowsUserInteraction(false);
    _printedTemplateView->setDrawMirrored(_printMirrorImage);
    _printedTemplateView->setSkipEmptyPrintAreas(_printSkipEmptyPrintAreas);
    // Called last, because it writes to both the mapper and the view set above.
    assertResolutionLimits();
    // Qt's pop-ups enable their items only as told: nothing to turn off.
}

void CatalogWindowController::printShowingPrintPanel(bool showPanels) {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    // An existing print view means a print is still running or not yet released by endPrintRun. A
    // running document job also refuses, with a beep.
    if (_printedTemplateView || doc->runningJob()) {
        ModalAlert::beep();
        return;
    }
    // Nothing to print ends quietly, without a view being made.
    if (!getMarked())
        return;
    PrintInfo info = doc->printInfo();
    // Margins are cleared, so the page is the template's page rect.
    info.clearMargins();
    doc->setPrintInfo(info);
    if (!makePrintedTemplateView())
        return;
    if (!_printAccessoryView)
        makePrintAccessoryView();
    _printLimitEnabledSwitch->setEnabled(true);

    // The accessory's fields start from the document's saved print settings.
    _printMirrorImage = doc->printMirrorImage();
    _printSkipEmptyPrintAreas = doc->printSkipEmptyPrintAreas();
    _printLimitEnabled = doc->printLimitEnabled();
    _printLimitType = doc->printLimitType();
    _printLimitDPI = doc->printLimitDPI();
    // Limiting each photo needs a template of format 512 or later. Older ones lose that item and
    // are switched to whole pages, whatever the document saved.
    const bool photosCanBeLimited = doc->masterTemplate()->fileFormat() >= kFirstPhotoLimitFormat;
    setItemEnabled(_printLimitTypePopUp, 0, photosCanBeLimited);
    if (!photosCanBeLimited)
        _printLimitType = 1;
    // Follows the loading above, because it applies the mirror, skip and limit fields to the view
    // and mapper.
    preparePrintingMapperAndView();

    _printOperation = std::make_unique<PrintOperation>(_printedTemplateView.get(), info);
    _printedTemplateView->setPrintOp(_printOperation.get());
    _printOperation->setShowsPanels(showPanels);
    _printOperation->setCanSpawnSeparateThread(true);
    HostServices* services = HostServices::current();
    if (services && services->preferencesBOOLFor(PrefSimplifiedPrinting))
        _printOperation->setJobStyleHint(PrintOperation::JobStyle::Photo);
    _printOperation->setAccessoryView(_printAccessoryView.get());

    // Filling the controls sends no signals, as only clicks and activations are connected.
    _printMirrorImageSwitch->setChecked(_printMirrorImage);
    _printSkipEmptyPrintAreasSwitch->setChecked(_printSkipEmptyPrintAreas);
    _printLimitEnabledSwitch->setChecked(_printLimitEnabled);
    // A saved value with no item gives index -1, which shows an empty pop-up.
    _printLimitTypePopUp->setCurrentIndex(_printLimitTypePopUp->findData(_printLimitType));
    _printLimitResPopUp->setCurrentIndex(_printLimitResPopUp->findData(_printLimitDPI));
    buildColorProfileMenu();
    // Read from the mapper after buildColorProfileMenu, since the mapper copies the layout's
    // colour settings.
    _printProfileEnabledSwitch->setChecked(_printingMapper->usesOutputProfile());
    _printExternalMatchingSwitch->setChecked(_printingMapper->profileUsesExternalMatching());
    updatePrintAccessoryState();

    // The QPointer and the operation check keep the callback from running on a controller or
    // operation already gone.
    startPrintRun([self = QPointer(this)](bool success) {
        if (self && self->_printOperation)
            self->printOperationDidRun(*self->_printOperation, success);
    });
}

// Expects _printOperation to be made already. The return is always true: failures arrive through
// the operation's callback.
bool CatalogWindowController::startPrintRun(std::function<void(bool printed)> done) {
    const QPointer<CatalogDocument> doc = catalogDocument();
    _printOperation->setCanSpawnSeparateThread(true);
    // The pages are printed as the document's job, in the progress sheet whose
    // Stop cancels it between two pages.
    _printOperation->setJobStarter([self = QPointer(this), doc](Job* job) {
        // A page waiting on a photo from the web stops with the job too.
        if (self && self->_printingMapper)
            if (const std::shared_ptr<VQFileCatalog> photos = self->_printingMapper->fileCatalog())
                photos->setCancelFlag(job->cancelFlag());
        // A document that is gone, or refuses the job (as when another runs), stops the job from
        // starting.
        if (!doc || !doc->startJob(job))
            return false;
        if (self)
            // Not "Print", the title of the panel it follows.
            self->showProgressOf(*job, 0, text("PRINTING_PROGRESS"));
        return true;
    });
    _printOperation->runOperationModalForWindow(
        window(), [done = std::move(done)](PrintOperation&, bool success) {
            if (done)
                done(success);
        });
    return true;
}

void CatalogWindowController::printOperationDidRun(PrintOperation&, bool success) {
    // Taken before endPrintRun hands the mapper to the deferred release. After that,
    // _printingMapper is empty.
    const QString leftOut = success ? photosLeftOut(_printingMapper) : QString();
    CatalogDocument* doc = catalogDocument();
    // Only a print that succeeded stores its settings in the document. A cancelled or failed one
    // leaves them as they were.
    if (success && doc && _printingMapper) {
        doc->setPrintMirrorImage(_printMirrorImage);
        doc->setPrintSkipEmptyPrintAreas(_printSkipEmptyPrintAreas);
        doc->setPrintLimitEnabled(_printLimitEnabled);
        doc->setPrintLimitType(_printLimitType);
        doc->setPrintLimitDPI(_printLimitDPI);
        // Colour settings are one undoable change. The other settings are set without undo.
        setColorSettingsWithUndo(doc, colorSettingsOf(*_printingMapper));
    }
    // Ending comes before the alert, so the print's view is already released when the next print
    // is asked for.
    endPrintRun();
    showWindow();
    if (!leftOut.isEmpty()) {
        ModalAlert::Request alert(text("PTD_LEFT_OUT"), leftOut);
        alert.style = ModalAlert::Style::Critical;
        ModalAlert::beginSheet(window(), alert, [](int) {});
    }
}

void CatalogWindowController::endPrintRun() {
    // The view no longer points at the operation, which is freed separately below.
    if (_printedTemplateView)
        _printedTemplateView->setPrintOp(nullptr);
    // The operation is still running the call that brought us here: it and its
    // view go once control is back in the event loop, the operation first, as
    // it waits for the pages it draws from the view. When the application ends
    // before, the view is not freed: a widget freed while the application
    // drops its queued events waits for ever on the lock of that queue.
    QTimer::singleShot(0, qApp,
                       [operation = std::shared_ptr<PrintOperation>(std::move(_printOperation)),
                        view = _printedTemplateView.release(),
                        mapper = std::move(_printingMapper)]() mutable {
                           // The operation goes first, then the view it draws from. The mapper
                           // goes when the lambda itself is destroyed.
                           operation.reset();
                           delete view;
                       });
}

// Refusals come back at once as a non-empty string. An empty return means the print started, and
// its outcome, empty on success, goes to done.
QString CatalogWindowController::printWithResolution(int resolution, int scope, bool mirrored,
                                                     bool skipEmptyPrintAreas, bool interaction,
                                                     std::function<void(const QString&)> done) {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return QStringLiteral("The catalog has no document.");
    // A view still held means a print is running or not yet released.
    if (_printedTemplateView) {
        ModalAlert::beep();
        return QString::fromLatin1(kPrintingAlready);
    }
    if (const QString refusal = doc->scriptingRefusal(); !refusal.isEmpty())
        return refusal;
    if (!getMarked())
        return QStringLiteral("No photo is marked for printing.");
    // The defaults of a print operation fill in only what the document's print
    // info lacks: its paper and orientation are the template's.
    PrintInfo info = doc->printInfo();
    // Keys the document's settings lack are filled in from the shared print info. Those it has,
    // such as its paper and orientation, are kept.
    QVariantMap settings = info.printSettings();
    const QVariantMap defaults = PrintInfo::sharedPrintInfo().printSettings();
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        if (!settings.contains(it.key()))
            settings.insert(it.key(), it.value());
    info.setPrintSettings(settings);
    info.clearMargins();
    doc->setPrintInfo(info);
    if (!makePrintedTemplateView())
        return QStringLiteral("The catalog has no template with a page to print.");

    _printMirrorImage = mirrored;
    _printSkipEmptyPrintAreas = skipEmptyPrintAreas;
    // Only a positive resolution limits: none would leave empty pages.
    _printLimitEnabled = resolution > 0;
    _printLimitType = _printLimitEnabled ? scope : 0;
    _printLimitDPI = _printLimitEnabled ? resolution : 0;
    // Older templates are forced to page limiting, as in printShowingPrintPanel, even when no
    // limit is on.
    if (doc->masterTemplate()->fileFormat() < kFirstPhotoLimitFormat)
        _printLimitType = 1;
    preparePrintingMapperAndView();

    _printOperation = std::make_unique<PrintOperation>(_printedTemplateView.get(), info);
    _printedTemplateView->setPrintOp(_printOperation.get());
    _printOperation->setShowsPanels(interaction);
    // Without interaction nobody may be there to close an alert: the failure
    // goes back to whoever asked.
    _printOperation->setShowsFailureAlert(interaction);
    startPrintRun([self = QPointer(this), done = std::move(done)](bool printed) {
        QString failure;
        // Read before endPrintRun, which takes the operation away.
        if (self && self->_printOperation)
            failure = self->_printOperation->failureReason();
        // Not printed and no failure: stopped in the progress sheet (or, with
        // interaction, cancelled in the panel).
        if (!printed && failure.isEmpty())
            failure = QString::fromLatin1(kPrintStopped);
        // Unreadable photos are reported only when nothing else failed.
        if (failure.isEmpty() && self)
            failure = photosLeftOut(self->_printingMapper);
        // Ended before done runs, so a print started from done is not refused by the check for a
        // running view.
        if (self)
            self->endPrintRun();
        if (done)
            done(failure);
    });
    // Empty: the print was started. Its result arrives through done.
    return {};
}
