/*
 * This is the application delegate, which the whole process uses as its host. The constructor
 * installs it, hooks up the template library's drawer and view switch, routes the version
 * checker's notices into a single-shot heartbeat timer, and binds the main menu's actions. Most
 * host calls are forwarded: settings to the settings store, system facts to the environment,
 * fetches to the URL retriever and wait-cursor calls to the monitor. Cursors, handle shapes and
 * handle images are made on first use and cached in fields. Update notices reach the main thread
 * through the shared UpdateInfo, whose wake the destructor clears under its mutex after waiting
 * for the short threads.
 */
#include "shell/AppDelegate.h"
#include "shell/SS_PrefsController.h"

#include "documents/CatalogDocument.h"
#include "documents/VQViewSwitch.h"
#include "layout/ColorProfileHandle.h"
#include "layout/TemplateRenderer.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateThumbnailDrawer.h"
#include "library/ViewSwitchControl.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/BezierPath.h"
#include "shell/MainMenu.h"
#include "shell/NFVersionChecker.h"
#include "shell/PreferenceTable.h"
#include "shell/ScriptingBus.h"
#include "shell/SystemEnvironment.h"
#include "shell/URLResourceRetriever.h"

#include <QAction>
#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys looked up in the localized strings, not the texts themselves. The colour-variant key is
// read from user defaults and compared with kGraphiteColorVariant.
constexpr char kMasksPathKey[] = "MASKS_PATH";
constexpr char kByteValueTypeKey[] = "BYTE_VALUE_TYPE";
constexpr char kKByteValueTypeKey[] = "KBYTE_VALUE_TYPE";
constexpr char kMByteValueTypeKey[] = "MBYTE_VALUE_TYPE";
constexpr char kAppleAquaColorVariantKey[] = "AppleAquaColorVariant";
constexpr int kGraphiteColorVariant = 6;

// The last path component of tempFolder.
constexpr char kTempFolderName[] = "Vyx";

constexpr char kGrabImage[] = "Grab";
constexpr char kResizeImage[] = "Resize";
constexpr char kZoomArrowsImage[] = "ZoomArrows";
// Indexed by handle kind 0..2; handleGraphic appends "1" or "6" before loading.
constexpr const char* kHandleImages[3] = {"HandleSegment", "HandleControl", "HandleSelected"};
constexpr char kTiffType[] = "tiff";

// The only code accessPath answers.
constexpr int kCodeMasksPath = 1;
// Binary units: 1536 bytes shows as 1.5 with the kilobyte unit.
constexpr int kFileSizeKiloByte = 1024;
constexpr int kFileSizeMegaByte = 1024 * 1024;

// The application's image of that name; any image type when none is given.
QImage bundleImage(const QString& name, const QString& type = QString()) {
    // With a type the name gets a dot and that extension, so ("HandleSegment1", "tiff") asks for
    // "HandleSegment1.tiff".
    return Resources::applicationImageNamed(type.isEmpty() ? name : name + QLatin1Char('.') + type);
}

// The hotspot is in the image's pixels.
QCursor imageCursor(const char* name, int hotX, int hotY) {
    return QCursor(QPixmap::fromImage(bundleImage(QString::fromLatin1(name))), hotX, hotY);
}

// A folder only this user can enter: made when missing, and refused when it is not a
// real folder owned by the user (someone else may have made it first).
bool makePrivateFolder(const QString& path) {
    // The mkdir result is ignored because an existing folder is acceptable; the lstat check
    // decides. lstat does not follow links, so a symbolic link at the path fails S_ISDIR and is
    // refused. An owned folder with group or other bits, such as 0755, is narrowed to 0700, and a
    // failed chmod refuses it.
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// The user's private place for temporary files: a folder of the user's own under the
// system's temporary folder, or inside the user's cache when that can't be had safely.
QString privateTempRoot() {
    // A per-user name built from the uid, so two users never share one folder.
    const QString shared =
        QDir::tempPath() + QStringLiteral("/lumisk-") + QString::number(::getuid());
    if (makePrivateFolder(shared))
        return shared;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    const QString fallback = cache + QStringLiteral("/tmp");
    // The fallback's result is not checked; this path is returned whether or not it could be made
    // private.
    makePrivateFolder(fallback);
    return fallback;
}

} // namespace

// Null also when the installed host is some other HostServices, such as the template generator's.
AppDelegate* AppDelegate::current() {
    return dynamic_cast<AppDelegate*>(HostServices::current());
}

// Members are initialised in header declaration order, which puts _environment and _defaults
// before _settings and _resources, which use them. A null environment or defaults falls back to
// the running system and the standard user defaults.
AppDelegate::AppDelegate(std::unique_ptr<SystemEnvironment> environment, UserDefaults* defaults)
    : _environment(environment ? std::move(environment) : std::make_unique<SystemEnvironment>()),
      _defaults(defaults ? *defaults : UserDefaults::standardUserDefaults()),
      _settings(_defaults, *_environment), _urlRetriever(std::make_unique<URLResourceRetriever>()),
      _resources(_defaults, _environment->systemVersion()),
      _updateInfo(std::make_shared<UpdateInfo>()),
      _versionFileURL(QString::fromLatin1(kVersionFileURL)),
      _mainMenu(std::make_unique<MainMenu>()) {
    // The thread is recorded before the delegate installs itself, so isMainThread is already right
    // for anything that reaches it through the host.
    recordMainAppThread();
    HostServices::install(this);
    // The template library draws with the layout and shows the catalog window's switch.
    TemplateThumbnailDrawer::install(&TemplateRenderer::thumbnailDrawer());
    ViewSwitchControl::setMaker([](QWidget* parent) { return new VQViewSwitch(parent); });
    NFVersionChecker* checker = NFVersionChecker::versionChecker();
    checker->setUserDefaults(&_defaults);
    _heartbeatTimer = std::make_unique<QTimer>();
    _heartbeatTimer->setSingleShot(true);
    _heartbeatTimer->setInterval(kHeartbeatInterval);
    _heartbeatTimer->callOnTimeout([this] { heartbeat(); });
    // Any thread may call wake. It only queues beatSoon onto the timer's thread, so background
    // threads never touch the timer or the delegate directly.
    _updateInfo->wake = [this, timer = _heartbeatTimer.get()] {
        QMetaObject::invokeMethod(
            timer, [this] { beatSoon(); }, Qt::QueuedConnection);
    };
    // The receiver captures the shared UpdateInfo, not this, so a checker thread that outlives the
    // delegate still has valid state. The notice is stored in its own scope so the mutex is
    // released before wakeHeartbeat runs.
    checker->setNoticeReceiver([info = _updateInfo](const QVariantMap& notice) {
        {
            std::lock_guard<std::mutex> locked(info->mutex);
            info->notice = notice;
        }
        info->wakeHeartbeat();
    });
    // The menu is the connection context, so these lambdas are disconnected when the menu goes.
    QObject::connect(_mainMenu->checkForUpdatesItem(), &QAction::triggered, _mainMenu.get(),
                     [this] { checkForUpdates(_mainMenu->checkForUpdatesItem()); });
    QObject::connect(_mainMenu->preferencesItem(), &QAction::triggered, _mainMenu.get(),
                     [this] { showPreferences(); });
    // Each menu action is keyed by its command name and calls into this delegate.
    _mainMenu->setApplicationAction(QStringLiteral("newTemplateDocument:"),
                                    [this] { newTemplateDocument(); });
    _mainMenu->setApplicationAction(QStringLiteral("newCatalogDocument:"),
                                    [this] { newCatalogDocument(); });
    _mainMenu->setApplicationAction(QStringLiteral("openDocument:"), [] {
        DocumentController::sharedDocumentController().openDocument();
    });
    _mainMenu->setApplicationAction(QStringLiteral("showTemplateManager:"),
                                    [this] { showTemplateManager(); });
    _mainMenu->setApplicationAction(QStringLiteral("resetPalettes:"), [this] { resetPalettes(); });
    _mainMenu->setApplicationAction(QStringLiteral("openTechSupport:"),
                                    [this] { openTechSupport(); });
    _mainMenu->setApplicationAction(QStringLiteral("openComment:"), [this] { openComment(); });
    _mainMenu->setApplicationAction(QStringLiteral("openVarnWeb:"), [this] { openVarnWeb(); });
    _mainMenu->setApplicationAction(QStringLiteral("openTips:"), [this] { openTips(); });
}

// The short threads use the environment, so they are waited for first. The checker then drops its
// defaults and receiver, and wake is cleared under the notice's mutex so a late notice cannot
// reach a destroyed delegate.
AppDelegate::~AppDelegate() {
    _shortThreads.waitForDone();
    NFVersionChecker* checker = NFVersionChecker::versionChecker();
    checker->setUserDefaults(nullptr);
    checker->setNoticeReceiver(nullptr);
    std::lock_guard<std::mutex> locked(_updateInfo->mutex);
    _updateInfo->wake = nullptr;
}

// Settings store.

int AppDelegate::preferencesIntFor(int index) {
    // Each settings call is forwarded to the settings store unchanged.
    return _settings.preferencesIntFor(index);
}
void AppDelegate::setPreferencesIntFor(int value, int index) {
    _settings.setPreferencesIntFor(value, index);
}
bool AppDelegate::preferencesBOOLFor(int index) {
    return _settings.preferencesBOOLFor(index);
}
void AppDelegate::setPreferencesBOOLFor(bool value, int index) {
    _settings.setPreferencesBOOLFor(value, index);
}
QString AppDelegate::preferencesStringFor(int index) {
    return _settings.preferencesStringFor(index);
}
void AppDelegate::setPreferencesStringFor(const QString& value, int index) {
    _settings.setPreferencesStringFor(value, index);
}
Size AppDelegate::preferencesNSSizeFor(int index) {
    return _settings.preferencesNSSizeFor(index);
}
void AppDelegate::setPreferencesNSSizeFor(Size value, int index) {
    _settings.setPreferencesNSSizeFor(value, index);
}
void AppDelegate::initPreferences() {
    _settings.initPreferences();
}

QList<std::shared_ptr<ColorProfileHandle>> AppDelegate::activeProfiles() {
    // The profiles live in user defaults, not the settings store.
    return ColorProfileHandle::activeProfiles(_defaults);
}

void AppDelegate::setActiveProfiles(const QList<std::shared_ptr<ColorProfileHandle>>& profiles) {
    ColorProfileHandle::setActiveProfiles(profiles, _defaults);
}

// System.

uint32_t AppDelegate::osSystemVersion() {
    return _environment->systemVersion();
}
int AppDelegate::systemArchitecture() {
    return _environment->processorCode();
}
int32_t AppDelegate::physicalRAM() {
    return _environment->installedMemoryMB();
}
bool AppDelegate::isMainThread() const {
    // Compared with the thread recorded in the constructor or by a later recordMainAppThread.
    return QThread::currentThread() == _mainAppThread;
}
void AppDelegate::recordMainAppThread() {
    _mainAppThread = QThread::currentThread();
}

QString AppDelegate::tempFolder() {
    // A per-user root plus a fixed last component, checked on every call, so a folder deleted
    // while the program runs is made again.
    const QString path = privateTempRoot() + QLatin1Char('/') + QLatin1String(kTempFolderName);
    makePrivateFolder(path); // a failure is ignored: the path is still the answer
    return path;
}

QString AppDelegate::fileSizeString(int64_t bytes) {
    // The default locale formats the numbers, so the decimal mark follows the user. For example,
    // 512 gives "512" with the byte unit, and 1 048 576 gives "1.0" with the megabyte unit.
    // Negative counts fall into the byte branch.
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("--");
    if (bytes < kFileSizeKiloByte)
        return locale.toString(qlonglong(bytes)) +
               localizedString(QString::fromLatin1(kByteValueTypeKey));
    if (bytes < kFileSizeMegaByte)
        return locale.toString(double(bytes) * (1.0 / kFileSizeKiloByte), 'f', 1) +
               localizedString(QString::fromLatin1(kKByteValueTypeKey));
    return locale.toString(double(bytes) * (1.0 / kFileSizeMegaByte), 'f', 1) +
           localizedString(QString::fromLatin1(kMByteValueTypeKey));
}

QString AppDelegate::accessPath(int code) {
    if (code == kCodeMasksPath)
        return localizedString(QString::fromLatin1(kMasksPathKey));
    // Every code except kCodeMasksPath gets the empty text.
    return QString(QLatin1String(""));
}

QStringList AppDelegate::installedTemplateCategories() {
    return NewTemplateManager::sharedTemplateManager()->templateCategories();
}

QString AppDelegate::templatesFolder() {
    return NewTemplateManager::sharedTemplateManager()->templatesFolderPath();
}

// Image fetches.

Image AppDelegate::synchronousImageFetch(const QUrl& url) {
    return _urlRetriever->synchronousImageFetch(url);
}

QByteArray AppDelegate::synchronousDataFetch(const QUrl& url) {
    return _urlRetriever->synchronousDataFetch(url);
}

void AppDelegate::asynchronousImageFetchDataTagCompletionDelegate(
    const QUrl& url, int32_t tag, std::shared_ptr<URLImageRetrievalDelegate> delegate) {
    _urlRetriever->asynchronousImageFetchDataTagCompletionDelegate(url, tag, std::move(delegate));
}

// Cursors.

const QCursor& AppDelegate::openHandCursor() {
    if (!_openHandCursor) {
        // Systems reporting a version below 0x1030 get the bundled grab image with its hotspot at
        // (8, 8); others get Qt's open hand. Either way it is made once and kept.
        if (osSystemVersion() < 0x1030)
            _openHandCursor = imageCursor(kGrabImage, 8, 8);
        else
            _openHandCursor = QCursor(Qt::OpenHandCursor);
    }
    return *_openHandCursor;
}

const QCursor& AppDelegate::crossArrowsCursor() {
    if (!_crossArrowsCursor)
        _crossArrowsCursor = imageCursor(kResizeImage, 8, 8);
    return *_crossArrowsCursor;
}

const QCursor& AppDelegate::zoomArrowsCursor() {
    if (!_zoomArrowsCursor)
        _zoomArrowsCursor = imageCursor(kZoomArrowsImage, 10, 10);
    return *_zoomArrowsCursor;
}

// Selection handles.

const BezierPath* AppDelegate::handlePath(int style) {
    // Unlike a clamping host, this one returns null for a style outside 0..2. Each shape is built
    // on first request and owned by _handlePaths, so the pointer stays valid while the delegate
    // lives.
    if (style < 0 || style > 2)
        return nullptr;
    std::unique_ptr<BezierPath>& slot = _handlePaths[size_t(style)];
    if (!slot) {
        slot = std::make_unique<BezierPath>(makeSelectionHandlePath(style));
    }
    return slot.get();
}

Image AppDelegate::handleGraphic() {
    return handleGraphic(0);
}

Image AppDelegate::handleGraphic(int kind) {
    if (kind < 0 || kind > 2)
        return Image();
    // A loaded image is cached; a failed load returns null without caching, so the next call tries
    // again.
    if (!_handleGraphics[size_t(kind)].isNull())
        return _handleGraphics[size_t(kind)];
    // The colour variant is read only when the image is built, so a change of appearance shows
    // after clearHandleGraphics. For example, kind 2 without graphite loads
    // "HandleSelected1.tiff".
    const bool graphite = _defaults.integerForKey(QString::fromLatin1(kAppleAquaColorVariantKey)) ==
                          kGraphiteColorVariant;
    const QString name = QString::fromLatin1(kHandleImages[kind]) +
                         (graphite ? QStringLiteral("6") : QStringLiteral("1"));
    const QImage pixels = bundleImage(name, QString::fromLatin1(kTiffType));
    if (pixels.isNull())
        return Image();
    const Image image(pixels);
    setHandleStyleToGraphic(kind, image);
    return image;
}

void AppDelegate::setHandleStyleToGraphic(int kind, const Image& image) {
    // Out-of-range kinds are ignored; a valid kind replaces any cached image.
    if (kind < 0 || kind > 2)
        return;
    _handleGraphics[size_t(kind)] = image;
}

void AppDelegate::clearHandleGraphics() {
    // Empties all three slots so the next handleGraphic reloads each one from the bundle.
    for (Image& image : _handleGraphics)
        image = Image();
}

// Documents and network.

Document* AppDelegate::findTargetDocument() {
    // The class exactly: a document of a kind made from the catalog's is not a target.
    const auto isCatalog = [](const Document* document) {
        return document && document->metaObject() == &CatalogDocument::staticMetaObject;
    };
    DocumentController& controller = DocumentController::sharedDocumentController();
    // The current document wins. Otherwise the first exact catalog in the controller's document
    // order is taken.
    if (Document* current = controller.currentDocument(); isCatalog(current))
        return current;
    for (Document* document : controller.documents())
        if (isCatalog(document))
            return document;
    return nullptr;
}

bool AppDelegate::internetConnected() {
    const std::optional<uint32_t> flags =
        _environment->reachabilityFlags(QString::fromLatin1(kMakerWebServerHost));
    // No answer for the host counts as offline. Otherwise the host must be reachable without first
    // needing a connection to be made.
    if (!flags)
        return false;
    return (*flags & SystemEnvironment::kReachable) &&
           !(*flags & SystemEnvironment::kConnectionRequired);
}

// Wait-cursor monitor.

void AppDelegate::startWaitMonitor() {
    // Each wait-cursor call is forwarded to the monitor owned by the delegate.
    _waitMonitor.startWaitMonitor();
}

void AppDelegate::stopWaitMonitor() {
    _waitMonitor.stopWaitMonitor();
}

void AppDelegate::resumeWaitMonitor() {
    _waitMonitor.resumeWaitMonitor();
}

void AppDelegate::suspendWaitMonitor() {
    _waitMonitor.suspendWaitMonitor();
}

void AppDelegate::clearWaitCursor() {
    _waitMonitor.clearWaitCursor();
}
