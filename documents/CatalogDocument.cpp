/*
 * Keeps a photo catalog as a document. It owns a file catalog, a template mapper for the layout,
 * two exporters and the print, print-to-disk and enhancement settings, and writes them all into
 * one archived dictionary. Reading has two steps: readFile checks every key of the dictionary and
 * decodes the archived parts into a FileContents, and only when all of it passes does
 * takeFileContents put it into the document, so a damaged file changes nothing. Most setters go
 * through setWithUndo, which records the old value as an Undo action. The mode and enhancement
 * changes post coalesced notices, which the destructor withdraws.
 */
#include "documents/CatalogDocument.h"

#include "catalog/Importer.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/Sharpness.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/ModalAlert.h"

#include <QFileInfo>
#include <QLocale>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Keys of the file's dictionary.
constexpr char kFileFmtKey[] = "fileFmt";
constexpr char kCmpFileFmtKey[] = "cmpFileFmt";
constexpr char kCatalogKey[] = "catalog";
constexpr char kPrintScaleModeKey[] = "printScaleMode";
constexpr char kPrintArrangementModeKey[] = "printArrangementMode";
constexpr char kExporterKey[] = "exporter";
constexpr char kPtdExporterKey[] = "ptd_exporter";
constexpr char kUseAppEnhDefaultsKey[] = "useAppEnhDefaults";
constexpr char kDefaultSharpnessFileKey[] = "defaultSharpness";
constexpr char kDefaultContrastFileKey[] = "defaultContrast";
constexpr char kDefaultSaturationFileKey[] = "defaultSaturation";
constexpr char kDefaultBrightnessFileKey[] = "defaultBrightness";
constexpr char kPrintMirrorImageKey[] = "printMirrorImage";
constexpr char kPrintLimitEnabledKey[] = "printLimitEnabled";
constexpr char kPrintSkipEmptyKey[] = "printSkipEmptyPrintAreasEnabled";
constexpr char kPrintLimitTypeKey[] = "printLimitType";
constexpr char kPrintLimitDPIKey[] = "printLimitDPI";
constexpr char kPtdMirrorImageKey[] = "ptdMirrorImage";
constexpr char kPtdResolutionKey[] = "ptdResolution";
constexpr char kCurrentPanelKey[] = "currentPanel";
constexpr char kWindowFrameKey[] = "windowFrame";
constexpr char kTemplateMapperKey[] = "templateMapper";
constexpr char kPrintInfoKey[] = "printInfo";
constexpr char kTemplateFileNameKey[] = "templateFileName";

// Turns a key constant into the QString that the dictionaries, user defaults and notices use.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// The localized text for a string-table key, used for alert texts and Undo action names.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// A stored text read as a number, held to the range the setting has; `fallback`
// when the key is absent or holds no finite number ("nan", "inf").
double defaultsNumber(const char* key, double fallback, double lowest, double highest) {
    // The value is read as text, so a number stored as a string and one stored as a number go the
    // same way. For example, "3.5" asked for with the range 0 to 2 gives 2, and "0.8" gives 0.8.
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(key));
    if (!value.isValid())
        return fallback;
    const double number = value.toString().trimmed().toDouble();
    return std::isfinite(number) ? std::clamp(number, lowest, highest) : fallback;
}

// The enhancements other than sharpness are factors from 0 to 2.
constexpr double kMostFactor = 2;

// Reads an integer preference through the host services, or 0 when there are none, so a document
// made without them starts with zeroed modes and settings.
int settingInt(int index) {
    HostServices* services = HostServices::current();
    return services ? services->preferencesIntFor(index) : 0;
}

// As settingInt: false when there are no host services.
bool settingBool(int index) {
    HostServices* services = HostServices::current();
    return services && services->preferencesBOOLFor(index);
}

} // namespace

// Everything the document takes from a file, checked before any of it is taken.
struct CatalogDocument::FileContents {
    // An empty optional means that the key is absent, and takeFileContents then keeps the
    // document's current value for it. The two modes and the frame are always taken, present or
    // not.
    std::optional<QVariantMap> catalog;
    int printScaleMode = 0;
    int printArrangementMode = 0;
    std::shared_ptr<Exporter> exporter;
    std::shared_ptr<Exporter> ptdExporter;
    std::optional<bool> useAppEnhDefaults;
    std::optional<int> sharpness;
    std::optional<float> contrast, saturation, brightness;
    std::optional<bool> printMirrorImage, printLimitEnabled, printSkipEmptyPrintAreas;
    std::optional<int> printLimitType, printLimitDPI;
    std::optional<bool> ptdMirrorImage;
    std::optional<int> ptdResolution;
    std::optional<int> currentPanel;
    // Stays kZeroRect when the file has no frame, which makeWindowControllers takes as no frame to
    // restore.
    Rect windowFrame = kZeroRect;
    std::shared_ptr<TemplateMapper> mapper;
    std::optional<QString> templateFileName;
    std::optional<PrintInfo> printInfo;
};

DocumentController::DocumentType CatalogDocument::documentType() {
    // The type's name, its one extension and a factory that makes an empty document, for the
    // document controller.
    return {key(kCatalogDocumentType), {key(kCatalogDocumentExtension)}, [] {
                return std::make_shared<CatalogDocument>();
            }};
}

CatalogDocument::CatalogDocument() : _fileCatalog(std::make_shared<VQFileCatalog>()) {
    // Known by its type from the start, also to code that cannot name this class.
    setFileType(QString::fromLatin1(kCatalogDocumentType));
    undoManager()->setLevelsOfUndo(kUndoLevels);
    _fileCatalog->setDocument(this);
    _fileCatalog->setFileExtensionFiltersWhenNeeded(Importer::validExtensions);
    // The print and print-to-disk settings start from the application's preferences; a file read
    // later replaces only the ones it holds.
    _printArrangementMode = settingInt(PrefLayoutArrangementMode);
    _printScaleMode = settingInt(PrefLayoutScaleMode);
    _ptdResolution = settingInt(PrefPTDResolution);
    _ptdMirrorImage = settingBool(PrefPTDMirroredEnabled);
    _printLimitEnabled = settingBool(PrefPrintLimitEnabled);
    _printSkipEmptyPrintAreas = settingBool(PrefPrintSkipEmptyPrintAreasEnabled);
    _printLimitDPI = settingInt(PrefPrintLimitResolution);
    _printLimitType = settingInt(PrefPrintLimitType);
    _printMirrorImage = settingBool(PrefPrintMirroredEnabled);
    // While a job runs on the document, the catalog holds back its thumbnails, and it lets them go
    // when runningJob becomes null again.
    connect(this, &Document::runningJobChanged, this,
            [this] { _fileCatalog->holdThumbnailsForBatch(runningJob() != nullptr); });
}

CatalogDocument::~CatalogDocument() {
    // Nothing queued about this document may arrive once it is gone.
    for (const char* name :
         {kPixelEnhancemntChangedNotify, kScaleModeChangedNotify, kArrangementModeChangedNotify})
        NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            Notification(key(name), static_cast<const QObject*>(this)),
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
    // The window controller shuts down first, while the mapper and catalog are still whole. The
    // mapper is dropped before the catalog is shut down, and the catalog's back pointer to this
    // document is cleared last.
    if (CatalogWindowController* controller = windowController())
        controller->shutdown();
    _mapper.reset();
    _fileCatalog->shutdown();
    _fileCatalog->setDocument(nullptr);
}

// Window ---------------------------------------------------------------------------

CatalogWindowController* CatalogDocument::windowController() const {
    // The controller that makeWindowControllers stored, cast without a check, since only a
    // CatalogWindowController is ever stored there.
    return static_cast<CatalogWindowController*>(_myController.data());
}

void CatalogDocument::makeWindowControllers() {
    auto* controller = new CatalogWindowController;
    // Closing the catalog window closes the document too.
    controller->setShouldCloseDocument(true);
    addWindowController(controller);
    _myController = controller;
    controller->setup();
    // The saved frame is put back only when the preference asks for it and the file held a frame.
    if (settingBool(PrefRememberWindowSizeAndPos) && !(_savedWindowFrame == kZeroRect))
        controller->restoreWindowFrame(_savedWindowFrame.toQRectF().toRect());
    // Setting up the window must leave no Undo actions behind. A catalog that decoding repaired
    // starts edited, so that the repair gets saved; otherwise the document starts clean. The flag
    // is reset so that it counts once.
    undoManager()->removeAllActions();
    if (_modifiedOnDecode) {
        updateChangeCount(ChangeDone);
        _modifiedOnDecode = false;
    } else {
        updateChangeCount(ChangeCleared);
    }
}

// Undo and notices -----------------------------------------------------------------

void CatalogDocument::registerInverse(std::function<void()> inverse, const char* actionKey) {
    // Every undoable change ends here: the inverse runs on Undo, and the menu shows the localized
    // action name.
    UndoManager* undo = undoManager();
    undo->registerUndo(this, std::move(inverse));
    undo->setActionName(text(actionKey));
}

template <class T>
bool CatalogDocument::setWithUndo(T& field, T value, void (CatalogDocument::*inverse)(T),
                                  const char* actionKey) {
    // An equal value records no action and returns false, so that callers skip their mapper
    // updates and notices.
    if (field == value)
        return false;
    const T old = field;
    // The inverse is the same setter with the old value captured by copy. For example, changing
    // the print limit DPI from 300 to 600 records setPrintLimitDPI(300).
    registerInverse([this, inverse, old] { (this->*inverse)(old); }, actionKey);
    field = value;
    return true;
}

void CatalogDocument::enqueueNotice(const char* name) {
    // Posted as soon as possible, and coalesced on name and sender, so several changes in one pass
    // give this document one notice of each name.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(key(name), static_cast<const QObject*>(this)), NotificationQueue::PostASAP,
        NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

// Layout ---------------------------------------------------------------------------

void CatalogDocument::setPrintMirrorImage(bool mirror) {
    setWithUndo(_printMirrorImage, mirror, &CatalogDocument::setPrintMirrorImage,
                kPrintSettingAction);
}

void CatalogDocument::setPrintSkipEmptyPrintAreas(bool skip) {
    setWithUndo(_printSkipEmptyPrintAreas, skip, &CatalogDocument::setPrintSkipEmptyPrintAreas,
                kPrintSettingAction);
}

void CatalogDocument::setPrintLimitEnabled(bool enabled) {
    setWithUndo(_printLimitEnabled, enabled, &CatalogDocument::setPrintLimitEnabled,
                kPrintSettingAction);
}

void CatalogDocument::setPrintLimitType(int type) {
    setWithUndo(_printLimitType, type, &CatalogDocument::setPrintLimitType, kPrintSettingAction);
}

void CatalogDocument::setPrintLimitDPI(int dpi) {
    setWithUndo(_printLimitDPI, dpi, &CatalogDocument::setPrintLimitDPI, kPrintSettingAction);
}

std::shared_ptr<TemplateMapper> CatalogDocument::templateMapper() {
    // Made on first use, on the manager's default template, which is first asserted onto this
    // document's page description. The mapper is still made when there is no default template,
    // with a null master.
    if (!_mapper) {
        const TemplateHandleRef master =
            NewTemplateManager::sharedTemplateManager()->defaultTemplate();
        if (master)
            master->assertPageDescOnDocument(*this);
        _mapper = std::make_shared<TemplateMapper>(master, _fileCatalog);
        _mapper->setLayoutMode(_printArrangementMode);
        _mapper->setScalingMode(_printScaleMode);
    }
    return _mapper;
}

void CatalogDocument::setTemplateMapper(std::shared_ptr<TemplateMapper> mapper) {
    _mapper = std::move(mapper);
    // A mapper set from outside takes the document's modes at once, so the mapper and the document
    // agree.
    if (_mapper) {
        _mapper->setLayoutMode(_printArrangementMode);
        _mapper->setScalingMode(_printScaleMode);
    }
}

TemplateHandleRef CatalogDocument::masterTemplate() const {
    // Null until a mapper exists; unlike templateMapper, this never makes one.
    return _mapper ? _mapper->masterTemplate() : nullptr;
}

bool CatalogDocument::setMasterTemplateWithID(const QString& documentID) {
    const TemplateHandleRef master =
        NewTemplateManager::sharedTemplateManager()->templateWithID(documentID);
    // An identifier the manager does not know changes nothing and records no Undo action.
    if (!master)
        return false;
    setMasterTemplate(master);
    return true;
}

void CatalogDocument::setMasterTemplate(const TemplateHandleRef& masterTemplate) {
    // A new catalog has no layout yet: it is made on the template the catalog
    // starts on, which Undo then goes back to.
    const std::shared_ptr<TemplateMapper> mapper = templateMapper();
    const TemplateHandleRef old = mapper->masterTemplate();
    // Undo goes back to the master the mapper held before, and the action is recorded even when
    // the new master is the same one.
    registerInverse([this, old] { setMasterTemplate(old); }, kTemplateChangeAction);
    mapper->setMasterTemplate(masterTemplate);
    // Only a real template is asserted onto the page description; a null master just clears the
    // mapper's.
    if (masterTemplate)
        masterTemplate->assertPageDescOnDocument(*this);
}

void CatalogDocument::takeOverBookContainer(const QVariantList& pages) {
    // The pages go into the mapper, which is made now on the default template if none exists yet.
    templateMapper()->setBookContainer(pages);
}

void CatalogDocument::setPrintArrangementMode(int mode) {
    // An unchanged mode returns here: no mapper update and no notice.
    if (!setWithUndo(_printArrangementMode, mode, &CatalogDocument::setPrintArrangementMode,
                     kArrangeModeAction))
        return;
    const std::shared_ptr<TemplateMapper> mapper = templateMapper();
    mapper->setLayoutMode(mode);
    // The scaling mode is applied again after the layout mode has been set.
    mapper->setScalingMode(_printScaleMode);
    enqueueNotice(kArrangementModeChangedNotify);
}

void CatalogDocument::setPrintScaleMode(int mode) {
    if (!setWithUndo(_printScaleMode, mode, &CatalogDocument::setPrintScaleMode, kScaleModeAction))
        return;
    templateMapper()->setScalingMode(mode);
    enqueueNotice(kScaleModeChangedNotify);
}

namespace {
// The whole part of a scripted mode, within 0 to 2 (NaN gives 0).
int scriptedMode(double mode) {
    // For example, 1.7 gives 1, -3 gives 0, 5.2 gives 2 and NaN gives 0.
    return int(std::clamp(std::isnan(mode) ? 0.0 : mode, 0.0, 2.0));
}
} // namespace

void CatalogDocument::setPhotoScaling(double mode) {
    // Scripting passes any double; scriptedMode makes it a mode from 0 to 2, and the change then
    // gets the same Undo action and notice as one from the menu.
    setPrintScaleMode(scriptedMode(mode));
}

void CatalogDocument::setLayoutArrangement(double mode) {
    setPrintArrangementMode(scriptedMode(mode));
}

// Panels and selection -------------------------------------------------------------

void CatalogDocument::setCurrentPanel(int panel) {
    // Only the photograph and layout panels are stored; any other number leaves the current panel
    // as it is.
    if (panel != _currentPanel &&
        (panel == DocumentPanelPhotograph || panel == DocumentPanelLayout))
        _currentPanel = panel;
    const int last = _lastPanel;
    // An Undo action is recorded whether or not the panel changed.
    registerInverse([this, last] { switchPanelToView(last); }, kPanelSwitchAction);
}

void CatalogDocument::switchPanelToView(int) {
    if (CatalogWindowController* controller = windowController())
        controller->switchView(_lastPanel);
}

QList<int> CatalogDocument::photoSelection() const {
    // Empty while there is no window controller, whatever the catalog holds selected.
    if (!_myController)
        return {};
    return _fileCatalog->getSelectedIndices();
}

QString CatalogDocument::setPhotoSelection(const std::optional<QList<int>>& indices) {
    // Returns the text a script is told, or an empty text on success; a null list leaves the
    // selection alone and reports nothing.
    if (!indices)
        return {};
    // All or nothing: a script that names a photo the catalog lacks hears so,
    // and the selection stays as it was.
    const int count = _fileCatalog->fileCount();
    // For example, with 5 photos the indices {1, 7} give "there is no photo at index 7; the
    // photos' indices are 0 to 4.", and photo 1 is not selected.
    for (int index : *indices)
        if (index < 0 || index >= count)
            return count == 0
                       ? QStringLiteral("\"PhotoSelection\": there is no photo at index %1; the "
                                        "catalog is empty.")
                             .arg(index)
                       : QStringLiteral("\"PhotoSelection\": there is no photo at index %1; the "
                                        "photos' indices are 0 to %2.")
                             .arg(index)
                             .arg(count - 1);
    // The old selection is cleared only after every index has passed the check; a duplicate index
    // selects the same photo again.
    _fileCatalog->clearSelection();
    for (int index : *indices)
        _fileCatalog->setSelectionAtIndex(index);
    return {};
}

void CatalogDocument::setModifiedOnDecode(bool flag) {
    // makeWindowControllers reads and clears this flag, and takeFileContents clears it before it
    // decodes the catalog.
    _modifiedOnDecode = flag;
}

// Enhancement defaults -------------------------------------------------------------

int CatalogDocument::defaultSharpness() const {
    // While the document follows the application's defaults, each call reads the user defaults
    // again, clamped to the setting's range; otherwise it returns the document's own value.
    // Sharpness falls back to 0 and is truncated, so 3.9 gives 3.
    return _useAppEnhDefaults ? int(defaultsNumber(kDefaultSharpnessKey, 0, 0, kMaxSharpness))
                              : _sharpness;
}

float CatalogDocument::defaultContrast() const {
    // Contrast, saturation and brightness fall back to 1.0 when unset and are clamped to 0 to
    // kMostFactor; a stored 2.5 gives 2.
    return _useAppEnhDefaults ? float(defaultsNumber(kDefaultContrastKey, 1.0, 0, kMostFactor))
                              : _contrast;
}

float CatalogDocument::defaultSaturation() const {
    return _useAppEnhDefaults ? float(defaultsNumber(kDefaultSaturationKey, 1.0, 0, kMostFactor))
                              : _saturation;
}

float CatalogDocument::defaultBrightness() const {
    return _useAppEnhDefaults ? float(defaultsNumber(kDefaultBrightnessKey, 1.0, 0, kMostFactor))
                              : _brightness;
}

void CatalogDocument::setUsesAppEnhancementDefaults(bool flag) {
    // The inverse is the Number variant, so Undo and Redo also post the pixel enhancement notice,
    // while a direct call posts none.
    setWithUndo(_useAppEnhDefaults, flag, &CatalogDocument::setUsesAppEnhancementDefaultsNumber,
                kDefUsageAction);
}

void CatalogDocument::setDefaultSharpness(int sharpness) {
    setWithUndo(_sharpness, sharpness, &CatalogDocument::setDefaultSharpnessNumber,
                kDefSharpnessAction);
}

void CatalogDocument::setDefaultContrast(float contrast) {
    setWithUndo(_contrast, contrast, &CatalogDocument::setDefaultContrastNumber,
                kDefContrastAction);
}

void CatalogDocument::setDefaultSaturation(float saturation) {
    setWithUndo(_saturation, saturation, &CatalogDocument::setDefaultSaturationNumber,
                kDefSaturationAction);
}

void CatalogDocument::setDefaultBrightness(float brightness) {
    setWithUndo(_brightness, brightness, &CatalogDocument::setDefaultBrightnessNumber,
                kDefBrightnessAction);
}

// Goes through the plain setter, which records the inverse, and then posts the notice that the
// defaults changed.
void CatalogDocument::setUsesAppEnhancementDefaultsNumber(bool flag) {
    setUsesAppEnhancementDefaults(flag);
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

void CatalogDocument::setDefaultSharpnessNumber(int sharpness) {
    setDefaultSharpness(sharpness);
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

void CatalogDocument::setDefaultContrastNumber(float contrast) {
    setDefaultContrast(contrast);
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

void CatalogDocument::setDefaultSaturationNumber(float saturation) {
    setDefaultSaturation(saturation);
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

void CatalogDocument::setDefaultBrightnessNumber(float brightness) {
    setDefaultBrightness(brightness);
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

// Exporters, print and print to disk -----------------------------------------------

void CatalogDocument::setExporter(std::shared_ptr<Exporter> exporter) {
    _myExporter = std::move(exporter);
}

std::shared_ptr<ImageFileExporter> CatalogDocument::photoExporter() {
    // Made with default settings on first use; the Exporter is handed out as an ImageFileExporter.
    if (!_myExporter)
        setExporter(std::make_shared<Exporter>());
    return _myExporter;
}

QWidget* CatalogDocument::alertWindow() const {
    // The window that alerts attach to, or null without a controller.
    const CatalogWindowController* controller = windowController();
    return controller ? controller->window() : nullptr;
}

QString CatalogDocument::scriptingRefusal() const {
    // Empty when no job runs; otherwise a script is told which job holds the catalog, by its
    // title.
    const Job* job = runningJob();
    if (!job)
        return {};
    return QStringLiteral("The catalog is busy with \"%1\"; try again once it has ended.")
        .arg(job->title());
}

Exporter& CatalogDocument::ptdExporter() {
    // Made on first use; the stored print-to-disk default settings are decoded into it when there
    // are any.
    if (!_myPtdExporter) {
        _myPtdExporter = std::make_shared<Exporter>();
        const QVariantMap stored = UserDefaults::standardUserDefaults().dictionaryForKey(
            QString::fromLatin1(kPtdExportDefaultConfigKey));
        if (!stored.isEmpty())
            _myPtdExporter->decodeFromDictionary(stored);
    }
    return *_myPtdExporter;
}

void CatalogDocument::setPtdExporter(std::shared_ptr<Exporter> exporter) {
    _myPtdExporter = std::move(exporter);
}

int CatalogDocument::ptdResolution() {
    // A resolution of 0 means unset: the preference is tried, then 72. For example, a preference
    // of 0 makes 72 stored and returned.
    if (_ptdResolution == 0) {
        _ptdResolution = settingInt(PrefPTDResolution);
        if (_ptdResolution == 0)
            _ptdResolution = 72;
    }
    return _ptdResolution;
}

void CatalogDocument::setPtdResolution(int resolution) {
    if (resolution == _ptdResolution)
        return;
    // The old value is read through ptdResolution, so Undo goes back to the preference or 72
    // rather than to 0.
    const int old = ptdResolution();
    registerInverse([this, old] { setPtdResolution(old); }, kPtdSettingAction);
    _ptdResolution = resolution;
}

void CatalogDocument::setPtdMirrorImage(bool mirror) {
    setWithUndo(_ptdMirrorImage, mirror, &CatalogDocument::setPtdMirrorImage, kPtdSettingAction);
}

// Saving ---------------------------------------------------------------------------

void CatalogDocument::documentDidSave(bool saved, SaveOperation) {
    // After a failed save the document keeps its own enhancement settings.
    if (!saved)
        return;
    // After a save the document follows the application's enhancement defaults again, which is
    // what dataOfType wrote, and the notice tells listeners that the defaults changed.
    _useAppEnhDefaults = true;
    _sharpness = 0;
    _contrast = _saturation = _brightness = 1.0f;
    enqueueNotice(kPixelEnhancemntChangedNotify);
}

QByteArray CatalogDocument::dataOfType(const QString& type, QString* error) {
    // Types other than the catalog's go to Document.
    if (type != key(kCatalogDocumentType))
        return Document::dataOfType(type, error);
    QVariantMap file;
    // A part that cannot be archived fails the whole write: no file goes out without it.
    QString failedPart;
    // Only the first failure's text is kept; every part is still inserted, so the later parts are
    // tried as well.
    const auto insertArchive = [&](const char* fileKey, const QByteArray& archive,
                                   const QString& reason) {
        if (archive.isNull() && failedPart.isEmpty())
            failedPart = tr("its \"%1\" could not be written (%2).").arg(key(fileKey), reason);
        file.insert(key(fileKey), archive);
    };
    QString reason;
    // Both format keys carry the current format; readFile turns down a file whose cmpFileFmt is
    // above it.
    file.insert(key(kFileFmtKey), kCatalogFileFormat);
    file.insert(key(kCmpFileFmtKey), kCatalogFileFormat);
    // The catalog goes in as its encoded dictionary, not as archive data.
    file.insert(key(kCatalogKey), _fileCatalog->encodedCatalog());
    file.insert(key(kPrintScaleModeKey), _printScaleMode);
    file.insert(key(kPrintArrangementModeKey), _printArrangementMode);
    if (_myExporter)
        insertArchive(kExporterKey, Archiver::archivedData(_myExporter, &reason), reason);
    if (_myPtdExporter)
        insertArchive(kPtdExporterKey, Archiver::archivedData(_myPtdExporter, &reason), reason);

    // A saved document goes back to the application's enhancement defaults
    // (documentDidSave), so those are what its file holds.
    file.insert(key(kUseAppEnhDefaultsKey), true);
    file.insert(key(kDefaultSharpnessFileKey), 0);
    file.insert(key(kDefaultContrastFileKey), 1.0f);
    file.insert(key(kDefaultSaturationFileKey), 1.0f);
    file.insert(key(kDefaultBrightnessFileKey), 1.0f);

    file.insert(key(kPrintMirrorImageKey), _printMirrorImage);
    file.insert(key(kPrintLimitEnabledKey), _printLimitEnabled);
    file.insert(key(kPrintSkipEmptyKey), _printSkipEmptyPrintAreas);
    file.insert(key(kPrintLimitTypeKey), _printLimitType);
    file.insert(key(kPrintLimitDPIKey), _printLimitDPI);
    file.insert(key(kPtdMirrorImageKey), _ptdMirrorImage);
    file.insert(key(kPtdResolutionKey), _ptdResolution);
    file.insert(key(kCurrentPanelKey), _currentPanel);
    // The frame is written only while a window exists; a file without it is read back as
    // kZeroRect.
    if (_myController && _myController->window())
        file.insert(key(kWindowFrameKey),
                    stringFromRect(Rect::fromQRectF(_myController->window()->geometry())));
    // A document that never made a mapper writes none, and the mapper is then made on first use
    // after a read.
    if (_mapper)
        insertArchive(kTemplateMapperKey, Archiver::archivedData(_mapper, &reason), reason);
    // The page set-up is always archived, so a failure to archive it fails the whole write.
    insertArchive(kPrintInfoKey, Archiver::archivedValue(printInfo(), &reason), reason);
    if (!failedPart.isEmpty()) {
        if (error)
            *error = tr("The photo catalog could not be written: %1").arg(failedPart);
        return {};
    }

    // The whole dictionary is archived at once; null data comes with the archiver's reason in the
    // error.
    const QByteArray data = Archiver::archivedData(QVariant(file), &reason);
    if (data.isNull() && error)
        *error = tr("The photo catalog could not be written: %1").arg(reason);
    // Written, it could never be opened again: the file on disk stays as it was.
    if (data.size() > kMaxCatalogFileSize) {
        if (error)
            *error = tr("The photo catalog could not be written: at %1 it is larger than %2, "
                        "the most a catalog file may hold.")
                         .arg(QLocale::c().formattedDataSize(data.size()),
                              QLocale::c().formattedDataSize(kMaxCatalogFileSize));
        return {};
    }
    return data;
}

// Reading --------------------------------------------------------------------------

bool CatalogDocument::readFromFileOfType(const QString& path, const QString& type, QString* error) {
    // While this path is set, readFile names this file in its messages in place of fileName(). It
    // is cleared once the read ends, either way, so later loads of raw data fall back to
    // fileName().
    _readingPath = path;
    const bool read = GenericDocument::readFromFileOfType(path, type, error);
    _readingPath.clear();
    return read;
}

std::optional<CatalogDocument::FileContents> CatalogDocument::readFile(const QByteArray& data,
                                                                       QString* error) {
    // Messages name no file when both the path and fileName() are empty.
    const QString name = QFileInfo(_readingPath.isEmpty() ? fileName() : _readingPath).fileName();
    const auto refuse = [&](const QString& why) -> std::optional<FileContents> {
        if (error)
            *error = name.isEmpty() ? tr("The photo catalog is damaged: %1").arg(why)
                                    : tr("The photo catalog \"%1\" is damaged: %2").arg(name, why);
        return std::nullopt;
    };
    const auto wrongKind = [&](const char* fileKey, const char* kind) {
        return refuse(tr("its \"%1\" is not %2.").arg(key(fileKey), tr(kind)));
    };

    QString reason;
    // The message says that the file holds no catalog when the unarchiver gave a value that is not
    // a dictionary, or failed without a reason; otherwise it passes the unarchiver's reason on.
    const QVariant root = Unarchiver::unarchiveObject(data, &reason);
    if (root.typeId() != QMetaType::QVariantMap)
        return refuse(root.isValid() || reason.isEmpty() ? tr("it holds no catalog.") : reason);
    const QVariantMap file = root.toMap();
    const auto present = [&](const char* fileKey) { return file.contains(key(fileKey)); };
    const auto value = [&](const char* fileKey) { return file.value(key(fileKey)); };
    // Takes only integer-typed values that fit an int, so a stored 3000000000 is refused as not a
    // whole number rather than cut down.
    const auto integer = [&](const char* fileKey) -> std::optional<qint64> {
        const QVariant v = value(fileKey);
        if (!PropertyList::isInteger(v))
            return std::nullopt;
        bool fits = false;
        const qint64 n = v.toLongLong(&fits);
        if (!fits || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return n;
    };

    // A newer file is turned down before anything else is looked at.
    if (present(kCmpFileFmtKey)) {
        const QVariant v = value(kCmpFileFmtKey);
        if (!PropertyList::isInteger(v))
            return wrongKind(kCmpFileFmtKey, "a whole number");
        // Unsigned values are compared as unsigned: an unsigned 2^64-1 read through toLongLong
        // would be -1 and would pass as an older format.
        const bool unsignedKind =
            v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt;
        if (unsignedKind ? v.toULongLong() > quint64(kCatalogFileFormat)
                         : v.toLongLong() > kCatalogFileFormat) {
            // The user sees the alert, and the error carries the same message.
            ModalAlert::run({text("FILE_FORMAT_TITLE"), text("FILE_FORMAT_MESSAGE")});
            if (error)
                *error = text("FILE_FORMAT_MESSAGE");
            return std::nullopt;
        }
    }

    // A damaged byte in a key would otherwise read as a file without that part,
    // and the next save would write the loss.
    QString damage;
    const auto damaged = [&](const QVariantMap& dictionary, const QStringList& written,
                             const QString& where) {
        QString stranger;
        const QString missing = PropertyList::damagedKey(dictionary, written, &stranger);
        if (!missing.isEmpty())
            damage = tr("%1\"%2\" is missing and an unknown \"%3\" stands in its place.")
                         .arg(where, missing, stranger);
        return !missing.isEmpty();
    };
    // Every top-level key this code knows, templateFileName included, although dataOfType never
    // writes it.
    QStringList fileKeys;
    for (const char* fileKey : {kFileFmtKey,
                                kCmpFileFmtKey,
                                kCatalogKey,
                                kPrintScaleModeKey,
                                kPrintArrangementModeKey,
                                kExporterKey,
                                kPtdExporterKey,
                                kUseAppEnhDefaultsKey,
                                kDefaultSharpnessFileKey,
                                kDefaultContrastFileKey,
                                kDefaultSaturationFileKey,
                                kDefaultBrightnessFileKey,
                                kPrintMirrorImageKey,
                                kPrintLimitEnabledKey,
                                kPrintSkipEmptyKey,
                                kPrintLimitTypeKey,
                                kPrintLimitDPIKey,
                                kPtdMirrorImageKey,
                                kPtdResolutionKey,
                                kCurrentPanelKey,
                                kWindowFrameKey,
                                kTemplateMapperKey,
                                kPrintInfoKey,
                                kTemplateFileNameKey})
        fileKeys << key(fileKey);
    // Checked before any value is taken, so a misspelt key cannot pass as an absent part.
    if (damaged(file, fileKeys, tr("its key ")))
        return refuse(damage);

    FileContents contents;
    // Without a catalog key the contents hold no catalog, and the document keeps the one it has.
    if (present(kCatalogKey)) {
        if (value(kCatalogKey).typeId() != QMetaType::QVariantMap)
            return wrongKind(kCatalogKey, "a catalog");
        contents.catalog = value(kCatalogKey).toMap();
        // Every catalog written holds its list of entries, an empty one included.
        const QVariant entries = contents.catalog->value(key(kCatalogEntriesKey));
        if (!entries.isValid())
            return refuse(tr("its catalog has no \"%1\".").arg(key(kCatalogEntriesKey)));
        if (entries.typeId() != QMetaType::QVariantList)
            return refuse(tr("its catalog's \"%1\" is not a list.").arg(key(kCatalogEntriesKey)));
        // The catalog's own keys are checked the same way, then each stored entry by
        // VQFileCatalog; the first damage found refuses the file.
        QStringList catalogKeys;
        for (const char* catalogKey :
             {kCatalogEntriesKey, kCatalogFileTypesKey, kCatalogAllowDeferedLoaderKey,
              kCatalogThumbWidthKey, kCatalogThumbHeightKey, kCatalogSerialNumberKey,
              kCatalogBookContainerKey})
            catalogKeys << key(catalogKey);
        if (damaged(*contents.catalog, catalogKeys, tr("its catalog's key ")))
            return refuse(damage);
        const QString entryDamage = VQFileCatalog::damagedStoredEntry(entries.toList());
        if (!entryDamage.isEmpty())
            return refuse(entryDamage);
    }

    struct IntegerSlot {
        const char* fileKey;
        std::optional<int>* slot;
    };
    std::optional<int> scaleMode, arrangementMode;
    // Each present integer must pass the integer check; the first one that fails refuses the whole
    // file.
    for (const IntegerSlot& s : {IntegerSlot{kPrintScaleModeKey, &scaleMode},
                                 IntegerSlot{kPrintArrangementModeKey, &arrangementMode},
                                 IntegerSlot{kDefaultSharpnessFileKey, &contents.sharpness},
                                 IntegerSlot{kPrintLimitTypeKey, &contents.printLimitType},
                                 IntegerSlot{kPrintLimitDPIKey, &contents.printLimitDPI},
                                 IntegerSlot{kPtdResolutionKey, &contents.ptdResolution},
                                 IntegerSlot{kCurrentPanelKey, &contents.currentPanel}}) {
        if (!present(s.fileKey))
            continue;
        const std::optional<qint64> n = integer(s.fileKey);
        if (!n)
            return wrongKind(s.fileKey, "a whole number");
        *s.slot = int(*n);
    }
    // The panel must also be one of the two panels, so a file with currentPanel 7 is refused
    // although 7 is a whole number.
    if (contents.currentPanel && *contents.currentPanel != DocumentPanelPhotograph &&
        *contents.currentPanel != DocumentPanelLayout)
        return refuse(tr("its \"%1\" names no panel.").arg(key(kCurrentPanelKey)));
    // Both modes are read whether or not the file has them.
    contents.printScaleMode = scaleMode.value_or(0);
    contents.printArrangementMode = arrangementMode.value_or(0);

    struct FloatSlot {
        const char* fileKey;
        std::optional<float>* slot;
    };
    for (const FloatSlot& s : {FloatSlot{kDefaultContrastFileKey, &contents.contrast},
                               FloatSlot{kDefaultSaturationFileKey, &contents.saturation},
                               FloatSlot{kDefaultBrightnessFileKey, &contents.brightness}}) {
        if (!present(s.fileKey))
            continue;
        const QVariant v = value(s.fileKey);
        // Each value must be a finite number; the double is narrowed to a float when it is stored.
        if (!PropertyList::isNumber(v) || !std::isfinite(v.toDouble()))
            return wrongKind(s.fileKey, "a number");
        *s.slot = v.toFloat();
    }

    struct FlagSlot {
        const char* fileKey;
        std::optional<bool>* slot;
    };
    for (const FlagSlot& s : {FlagSlot{kUseAppEnhDefaultsKey, &contents.useAppEnhDefaults},
                              FlagSlot{kPrintMirrorImageKey, &contents.printMirrorImage},
                              FlagSlot{kPrintLimitEnabledKey, &contents.printLimitEnabled},
                              FlagSlot{kPrintSkipEmptyKey, &contents.printSkipEmptyPrintAreas},
                              FlagSlot{kPtdMirrorImageKey, &contents.ptdMirrorImage}}) {
        if (!present(s.fileKey))
            continue;
        // Flags must be stored as booleans; an integer 0 or 1 is refused.
        if (value(s.fileKey).typeId() != QMetaType::Bool)
            return wrongKind(s.fileKey, "a flag");
        *s.slot = value(s.fileKey).toBool();
    }

    if (present(kWindowFrameKey)) {
        if (value(kWindowFrameKey).typeId() != QMetaType::QString)
            return wrongKind(kWindowFrameKey, "a frame");
        // The parsed frame is checked on each of its four values, so a NaN or infinite value
        // refuses the file.
        contents.windowFrame = rectFromString(value(kWindowFrameKey).toString());
        const Rect& f = contents.windowFrame;
        if (!std::isfinite(f.origin.x) || !std::isfinite(f.origin.y) ||
            !std::isfinite(f.size.width) || !std::isfinite(f.size.height))
            return wrongKind(kWindowFrameKey, "a frame");
    }
    if (present(kTemplateFileNameKey)) {
        if (value(kTemplateFileNameKey).typeId() != QMetaType::QString)
            return wrongKind(kTemplateFileNameKey, "a template name");
        contents.templateFileName = value(kTemplateFileNameKey).toString();
    }

    // The archived parts must each decode as their class; a reason the archive
    // reader gives is passed on.
    Exporter::registerArchivableClass();
    TemplateMapper::registerArchivableClass();
    // With no reason from the reader, the message is the same as wrongKind's; otherwise the reason
    // follows in parentheses.
    const auto unreadable = [&](const char* fileKey, const char* kind, const QString& why) {
        return why.isEmpty()
                   ? wrongKind(fileKey, kind)
                   : refuse(tr("its \"%1\" is not %2 (%3).").arg(key(fileKey), tr(kind), why));
    };
    // A part stored as anything other than bytes is handed on as empty bytes instead of being
    // refused here.
    const auto archiveIn = [&](const char* fileKey) {
        const QVariant v = value(fileKey);
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
    };
    for (const auto& [fileKey, slot] : {std::pair{kExporterKey, &contents.exporter},
                                        std::pair{kPtdExporterKey, &contents.ptdExporter}}) {
        if (!present(fileKey))
            continue;
        QString why;
        *slot = Unarchiver::unarchiveObjectOfClass<Exporter>(archiveIn(fileKey), &why);
        if (!*slot)
            return unreadable(fileKey, "an exporter", why);
    }
    if (present(kTemplateMapperKey)) {
        QString why;
        contents.mapper =
            Unarchiver::unarchiveObjectOfClass<TemplateMapper>(archiveIn(kTemplateMapperKey), &why);
        if (!contents.mapper)
            return unreadable(kTemplateMapperKey, "a layout", why);
    }
    if (present(kPrintInfoKey)) {
        QString why;
        // The page set-up decodes as a value; the optional stays empty when it fails.
        contents.printInfo = Unarchiver::unarchiveValue<PrintInfo>(archiveIn(kPrintInfoKey), &why);
        if (!contents.printInfo)
            return unreadable(kPrintInfoKey, "a page set-up", why);
    }
    // Only here has the whole file passed, and nothing in the document has changed yet.
    return contents;
}

void CatalogDocument::takeFileContents(FileContents& contents) {
    // Set again by the catalog when this read repairs entries.
    _modifiedOnDecode = false;
    if (contents.catalog) {
        _fileCatalog->decodeCatalog(*contents.catalog);
        if (CatalogWindowController* controller = catalogWindowController()) {
            // A revert: every view of the catalog (the photograph panel, the
            // grid, the palettes) still shows the entries and selection that
            // are gone.
            _fileCatalog->notifySelectionChanged(_fileCatalog->getAllIndices());
            controller->fileCatalogSelectionChanged();
            controller->scrollToSelection();
        }
    }
    // The modes are always taken, 0 when the file lacked them.
    _printScaleMode = contents.printScaleMode;
    _printArrangementMode = contents.printArrangementMode;
    // An exporter is replaced only when the file held one; otherwise the one the document already
    // has stays.
    if (contents.exporter)
        setExporter(contents.exporter);
    if (contents.ptdExporter)
        setPtdExporter(contents.ptdExporter);
    // Absent keys keep the current value: for example, a file without ptdResolution leaves the one
    // taken from the preferences.
    _useAppEnhDefaults = contents.useAppEnhDefaults.value_or(_useAppEnhDefaults);
    _sharpness = contents.sharpness.value_or(_sharpness);
    _contrast = contents.contrast.value_or(_contrast);
    _saturation = contents.saturation.value_or(_saturation);
    _brightness = contents.brightness.value_or(_brightness);
    _printMirrorImage = contents.printMirrorImage.value_or(_printMirrorImage);
    _printLimitEnabled = contents.printLimitEnabled.value_or(_printLimitEnabled);
    _printSkipEmptyPrintAreas =
        contents.printSkipEmptyPrintAreas.value_or(_printSkipEmptyPrintAreas);
    _printLimitType = contents.printLimitType.value_or(_printLimitType);
    _printLimitDPI = contents.printLimitDPI.value_or(_printLimitDPI);
    _ptdMirrorImage = contents.ptdMirrorImage.value_or(_ptdMirrorImage);
    _ptdResolution = contents.ptdResolution.value_or(_ptdResolution);
    _currentPanel = contents.currentPanel.value_or(_currentPanel);
    // The frame is always replaced, with kZeroRect when the file had none.
    _savedWindowFrame = contents.windowFrame;

    if (contents.mapper) {
        // The file's mapper takes the document's modes and is bound to this document's catalog.
        setTemplateMapper(contents.mapper);
        contents.mapper->setFileCatalog(_fileCatalog);
    } else {
        // Without a stored mapper, a template name the manager knows becomes the master, and a
        // mapper is made for it if there is none; an unknown name is passed over.
        if (contents.templateFileName)
            if (const TemplateHandleRef master =
                    NewTemplateManager::sharedTemplateManager()->templateWithID(
                        *contents.templateFileName))
                templateMapper()->setMasterTemplate(master);
        // A mapper kept from before a revert follows the modes just read.
        if (_mapper) {
            _mapper->setLayoutMode(_printArrangementMode);
            _mapper->setScalingMode(_printScaleMode);
        }
    }
    if (contents.printInfo)
        setPrintInfo(*contents.printInfo);
    // The document reads as clean unless the catalog reported repairs, which makeWindowControllers
    // then counts as an edit.
    if (!_modifiedOnDecode)
        updateChangeCount(ChangeCleared);
}

bool CatalogDocument::loadDataOfType(const QByteArray& data, const QString& type, QString* error) {
    // Types other than the catalog's go to Document.
    if (type != key(kCatalogDocumentType))
        return Document::loadDataOfType(data, type, error);
    // Nothing is taken into the document unless the whole file passed readFile.
    std::optional<FileContents> contents = readFile(data, error);
    if (!contents)
        return false;
    takeFileContents(*contents);
    return true;
}

CatalogWindowController* CatalogDocument::catalogWindowController() const {
    // Searches the controllers by class instead of using the stored one; the first catalog
    // controller found is returned, or null when there is none.
    for (WindowController* candidate : windowControllers())
        if (auto* controller = qobject_cast<CatalogWindowController*>(candidate))
            return controller;
    return nullptr;
}
