/*
 * Finds preference pane bundles in a search folder at construction and loads the plug-in inside
 * each. Each loaded pane is filed under its bundle identifier and added to an order list, and a
 * process-wide table refuses a principal class that another plug-in file already took. The window
 * is built lazily by createPreferencesWindowAndDisplay, which makes the toolbar from the order
 * list and reopens the pane named in user defaults, falling back to the other panes in order.
 * loadPrefsPaneNamed swaps the window's content and fits the window to the pane. Pane views stay
 * owned by their panes, so every path that replaces or deletes content detaches them first.
 */
#include "shell/SS_PrefsController.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/PreferencePane.h"
#include "platform/ui/WindowContentSize.h"
#include "platform/ui/WindowPlacement.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QJsonObject>
#include <QMainWindow>
#include <QPluginLoader>
#include <QScreen>
#include <QToolBar>
#include <QtDebug>
#include <limits>

namespace {

// Used when the constructor is given an empty extension; bundles are matched as
// "*.preferencePane".
constexpr char kDefaultExtension[] = "preferencePane";
// Appended to the application's bundle identifier, so each application keeps its own last-pane
// setting.
constexpr char kLastPaneKeySuffix[] = "_Preferences_Last_Pane_Defaults_Key";
constexpr char kToolbarIdentifierSuffix[] = "_Preferences_Toolbar_Identifier";
constexpr char kPrincipalClassKey[] = "NSPrincipalClass";
constexpr char kIdentifierKey[] = "CFBundleIdentifier";
constexpr char kIconLabelKey[] = "NSPrefPaneIconLabel";
constexpr char kIconFileKey[] = "NSPrefPaneIconFile";
constexpr char kBundleNameKey[] = "CFBundleName";
constexpr char kBundleIconFileKey[] = "CFBundleIconFile";
constexpr char kUnknownLabel[] = "<?"
                                 "?"
                                 "?>";
constexpr char kWindowTitle[] = "Preferences";
// The window's size before any pane has fitted it.
constexpr int kInitialWidth = 350;
constexpr int kInitialHeight = 200;

QString latin(const char* text) {
    return QString::fromLatin1(text);
}

QString mainBundleEntry(const char* key) {
    return MainBundle::objectForInfoDictionaryKey(latin(key)).toString();
}

// The principal classes taken by loaded pane plug-ins, with the plug-in file that
// brought each: the process's class table, as far as panes are concerned. Loading
// the same plug-in again is no conflict.
QHash<QString, QString>& principalClasses() {
    // Created on first use and never cleared, so a class stays claimed even after its controller
    // is gone.
    static QHash<QString, QString> classes;
    return classes;
}

} // namespace

QString SS_PrefsController::lastPaneDefaultsKey() {
    return mainBundleEntry(kIdentifierKey) + latin(kLastPaneKeySuffix);
}

QString SS_PrefsController::toolbarIdentifier() {
    return mainBundleEntry(kIdentifierKey) + latin(kToolbarIdentifierSuffix);
}

// The folder is listed by name, so panes are activated, and first ordered, alphabetically; an
// empty search path falls back to the bundled panes folder.
SS_PrefsController::SS_PrefsController(const QString& searchPath, const QString& bundleExtension)
    : _bundleExtension(bundleExtension.isEmpty() ? latin(kDefaultExtension) : bundleExtension),
      _searchPath(searchPath.isEmpty() ? Resources::preferencePanesPath() : searchPath) {
    const QDir folder(_searchPath);
    const QStringList bundles = folder.entryList({QStringLiteral("*.") + _bundleExtension},
                                                 QDir::Dirs | QDir::Files, QDir::Name);
    for (const QString& name : bundles)
        activatePane(folder.filePath(name));
}

SS_PrefsController::~SS_PrefsController() {
    releaseWindow();
}

// The binary must sit inside the bundle under the bundle's base name. For example,
// "General.preferencePane" is looked for as "General.preferencePane/General.so". Its metadata is
// read before anything else is checked.
void SS_PrefsController::activatePane(const QString& bundlePath) {
    const QFileInfo bundle(bundlePath);
    const QString binary =
        QDir(bundlePath).filePath(bundle.completeBaseName() + QStringLiteral(".so"));
    QPluginLoader loader(binary);
    const QJsonObject metaData = loader.metaData();
    if (!bundle.isDir() || metaData.isEmpty()) {
        debugLog(QStringLiteral("Could not initialize bundle: %1").arg(bundlePath));
        return;
    }
    const QVariantMap info = metaData.value(QStringLiteral("MetaData")).toObject().toVariantMap();
    const QString principalClass = info.value(latin(kPrincipalClassKey)).toString();
    if (principalClass.isEmpty()) {
        debugLog(QStringLiteral("Could not obtain name of Principal Class for bundle: %1")
                     .arg(bundlePath));
        return;
    }
    // Taking the canonical path means the same plug-in reached through another path or a link does
    // not count as a conflict.
    const QString canonical = QFileInfo(binary).canonicalFilePath();
    const auto taken = principalClasses().constFind(principalClass);
    // Refuses the bundle only when the class was claimed by a different plug-in file.
    if (taken != principalClasses().constEnd() && *taken != canonical) {
        debugLog(QStringLiteral("Did not load bundle: %1 because its Principal Class was already "
                                "used in another Preference pane.")
                     .arg(bundlePath));
        return;
    }
    // instance() loads the plug-in; the cast fails for a root object that is not a
    // PreferencePaneBundle.
    auto* root = qobject_cast<PreferencePaneBundle*>(loader.instance());
    if (!root) {
        debugLog(QStringLiteral("Did not load bundle: %1 because its Principal Class is either "
                                "not an NSObject subclass, or does not conform to the "
                                "PreferencePane Protocol.")
                     .arg(bundlePath));
        return;
    }
    // The class is claimed only once the plug-in has loaded and cast correctly, so a refused
    // bundle leaves its class free.
    principalClasses().insert(principalClass, canonical);

    const QString identifier = info.value(latin(kIdentifierKey)).toString();
    // Every pane of one bundle takes the bundle's identifier, so a later pane replaces the earlier
    // entry while the order list gains the identifier again. createPrefsToolbar skips such
    // repeats.
    for (auto& pane : root->preferencePanes()) {
        if (identifier.isEmpty()) {
            debugLog(QStringLiteral("Did not load bundle: %1 because it has no "
                                    "CFBundleIdentifier defined.")
                         .arg(bundlePath));
            continue;
        }
        _panesOrder.append(identifier);
        // operator[] makes an empty entry for a new identifier; for a known one the old pane is
        // replaced below.
        LoadedPane& entry = _preferencePanes[identifier];
        // A view of a replaced pane may still be the window's content.
        if (_prefsWindow && entry.pane && _prefsWindow->centralWidget() &&
            _prefsWindow->centralWidget() == entry.pane->mainView())
            _prefsWindow->takeCentralWidget()->setParent(nullptr);
        entry.pane = std::move(pane);
        entry.info = info;
        entry.bundleFolder = bundlePath;
    }
}

// Only identifiers of loaded panes are kept, and unknown ones are logged and dropped. The toolbar
// is built only when a window is created, so a window that already exists keeps its old button
// order.
void SS_PrefsController::setPanesOrder(const QStringList& order) {
    _panesOrder.clear();
    for (const QString& identifier : order) {
        if (_preferencePanes.count(identifier))
            _panesOrder.append(identifier);
        else
            debugLog(QStringLiteral("Did not add preference pane \"%1\" to the toolbar ordering "
                                    "array, because that pane does not exist.")
                         .arg(identifier));
    }
}

// Lists identifiers in the container's own order, not in _panesOrder.
QStringList SS_PrefsController::loadedPanes() const {
    QStringList identifiers;
    for (const auto& [identifier, entry] : _preferencePanes)
        identifiers.append(identifier);
    return identifiers;
}

// Prints nothing unless _debug is set.
void SS_PrefsController::debugLog(const QString& text) const {
    if (_debug)
        qInfo().noquote()
            << QStringLiteral("[--- PREFERENCES DEBUG MESSAGE ---]\r%1\r\r").arg(text);
}

// Does nothing without a window or a primary screen; the frame is centred in the screen's
// available area.
void SS_PrefsController::centerWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !_prefsWindow)
        return;
    WindowPlacement::moveFrameTo(*_prefsWindow,
                                 WindowPlacement::centredIn(screen->availableGeometry()));
}

// Checks every loaded pane; replaced panes are no longer in the container.
bool SS_PrefsController::isPaneView(const QWidget* widget) const {
    for (const auto& [identifier, entry] : _preferencePanes) {
        if (entry.pane && entry.pane->mainView() == widget)
            return true;
    }
    return false;
}

// Deleting the window deletes its children. That is why a pane view is detached first, and why the
// toolbar and action pointers are cleared rather than deleted.
void SS_PrefsController::releaseWindow() {
    if (!_prefsWindow)
        return;
    // The pane views belong to their panes, not to the window.
    if (QWidget* content = _prefsWindow->centralWidget(); content && isPaneView(content))
        _prefsWindow->takeCentralWidget()->setParent(nullptr);
    delete _prefsWindow;
    _prefsWindow = nullptr;
    _prefsToolbar = nullptr;
    _prefsToolbarItems.clear();
}

void SS_PrefsController::destroyPreferencesWindow() {
    releaseWindow();
}

void SS_PrefsController::createPreferencesWindowAndDisplay(bool display) {
    // An existing window is only brought forward, recentred when _alwaysOpensCentered is set and
    // the window is hidden.
    if (_prefsWindow) {
        if (_alwaysOpensCentered && !_prefsWindow->isVisible())
            centerWindow();
        _prefsWindow->show();
        _prefsWindow->raise();
        _prefsWindow->activateWindow();
        return;
    }

    _prefsWindow = new QMainWindow;
    // The filter and the cleared _shownOnce let the first Show event refit the window to the pane.
    _prefsWindow->installEventFilter(this);
    _shownOnce = false;
    _paneViewSize = QSize();
    _prefsWindow->setContextMenuPolicy(Qt::NoContextMenu); // the toolbar can't be hidden
    _prefsWindow->setWindowTitle(latin(kWindowTitle));
    // A placeholder that is not a pane view, so loadPrefsPaneNamed deletes it when the first pane
    // arrives.
    _prefsWindow->setCentralWidget(new QWidget);
    _prefsWindow->resize(kInitialWidth, kInitialHeight);
    centerWindow();
    createPrefsToolbar();

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString lastPaneKey = lastPaneDefaultsKey();
    // Makes the first ordered pane the fallback value, so a first launch opens it.
    if (!_panesOrder.isEmpty())
        defaults.registerDefaults({{lastPaneKey, _panesOrder.first()}});

    const QString last = defaults.stringForKey(lastPaneKey);
    // The last pane is loaded with display false, so the window stays hidden until the end of this
    // method.
    bool loaded = _panesOrder.contains(last) && loadPrefsPaneNamed(last, false);
    if (!loaded) {
        debugLog(QStringLiteral("Could not load last-used preference pane \"%1\". Trying to load "
                                "another pane instead.")
                     .arg(last));
        // Tries the remaining panes in order, and the first one that loads wins.
        for (const QString& identifier : std::as_const(_panesOrder)) {
            if (identifier != last && loadPrefsPaneNamed(identifier, false)) {
                loaded = true;
                break;
            }
        }
    }
    if (!loaded) {
        debugLog(QStringLiteral("Could not load any valid preference panes. The preference pane "
                                "bundle extension was \"%1\" and the search path was: %2")
                     .arg(_bundleExtension, _searchPath));
        ModalAlert::Request alert(latin(kWindowTitle),
                                  QStringLiteral("Preferences are not available for %1.")
                                      .arg(mainBundleEntry(kBundleNameKey)));
        alert.defaultButton = QStringLiteral("OK");
        ModalAlert::run(alert);
        // The window is released so that a later call builds it anew.
        releaseWindow();
        return;
    }
    // With display false the window stays built but hidden.
    if (display) {
        centerWindow();
        _prefsWindow->show();
        _prefsWindow->raise();
        _prefsWindow->activateWindow();
    }
}

QString SS_PrefsController::paneLabel(const QString& identifier) const {
    const auto found = _preferencePanes.find(identifier);
    if (found == _preferencePanes.end())
        return latin(kUnknownLabel);
    const QVariantMap& info = found->second.info;
    for (const char* key : {kIconLabelKey, kBundleNameKey}) {
        const QString label = info.value(latin(key)).toString();
        if (!label.isEmpty())
            return label;
    }
    return latin(kUnknownLabel);
}

void SS_PrefsController::createPrefsToolbar() {
    if (!_prefsWindow)
        return;
    // The toolbar is a child of the window, so releaseWindow deletes it with the window. It cannot
    // be moved, floated or toggled.
    _prefsToolbar = new QToolBar(_prefsWindow);
    _prefsToolbar->setObjectName(toolbarIdentifier());
    _prefsToolbar->setMovable(false);
    _prefsToolbar->setFloatable(false);
    _prefsToolbar->toggleViewAction()->setEnabled(false);
    // Mode 1 puts text under the icon, 2 shows the icon only and 3 the text only; any other value
    // follows the style.
    switch (_toolbarDisplayMode) {
    case 1:
        _prefsToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    case 2:
        _prefsToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case 3:
        _prefsToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    default:
        _prefsToolbar->setToolButtonStyle(Qt::ToolButtonFollowStyle);
        break;
    }
    // Mode 1 gives 32-pixel icons and mode 2 gives 24-pixel icons; any other mode keeps the
    // toolbar's default size.
    if (_toolbarSizeMode == 1)
        _prefsToolbar->setIconSize(QSize(32, 32));
    else if (_toolbarSizeMode == 2)
        _prefsToolbar->setIconSize(QSize(24, 24));

    _prefsToolbarItems.clear();
    for (const QString& identifier : std::as_const(_panesOrder)) {
        const auto found = _preferencePanes.find(identifier);
        if (found == _preferencePanes.end() || !found->second.pane) {
            debugLog(QStringLiteral("Could not create toolbar item for preference pane \"%1\", "
                                    "because that pane does not exist.")
                         .arg(identifier));
            continue;
        }
        // A repeated identifier in the order list gets only its first button.
        if (_prefsToolbarItems.contains(identifier))
            continue;
        const LoadedPane& entry = found->second;
        auto* item = new QAction(paneLabel(identifier), _prefsToolbar);
        item->setObjectName(identifier);
        const QString toolTip = entry.pane->paneToolTip();
        item->setToolTip(toolTip.isEmpty() ? QString() : toolTip);
        // The pane's own icon file is tried before the bundle's, relative to the bundle folder. A
        // name that is given but whose file is missing falls through to the next key.
        for (const char* key : {kIconFileKey, kBundleIconFileKey}) {
            const QString file = entry.info.value(latin(key)).toString();
            const QString path = QDir(entry.bundleFolder).filePath(file);
            if (!file.isEmpty() && QFileInfo::exists(path)) {
                item->setIcon(QIcon(path));
                break;
            }
        }
        // The identifier is captured by value; a click loads that pane and shows the window.
        connect(item, &QAction::triggered, this,
                [this, identifier] { loadPrefsPaneNamed(identifier, true); });
        _prefsToolbar->addAction(item);
        _prefsToolbarItems.insert(identifier, item);
    }

    // With one button the toolbar still exists but stays hidden, and toolbarInUse is false, so the
    // window title stays "Preferences".
    if (_prefsToolbarItems.size() > 1 || _alwaysShowsToolbar) {
        _prefsWindow->addToolBar(Qt::TopToolBarArea, _prefsToolbar);
    } else {
        if (_prefsToolbarItems.size() == 1)
            debugLog(QStringLiteral(
                "Not showing toolbar in Preferences window because there is only one preference "
                "pane loaded. You can override this behaviour using "
                "-[setAlwaysShowsToolbar:YES]."));
        _prefsToolbar->hide();
    }
}

// Must match the rule in createPrefsToolbar that decides whether the toolbar is shown.
bool SS_PrefsController::toolbarInUse() const {
    return _prefsToolbarItems.size() > 1 || _alwaysShowsToolbar;
}

void SS_PrefsController::fitWindowToPane() {
    // The content area takes the pane's size, with the bars above it; the top
    // edge stays where it is. The old limits go before the new size comes.
    _prefsWindow->setMinimumSize(0, 0);
    _prefsWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Needs _prefsWindow to be set, and every caller has one.
    WindowContentSize::setContentSize(*_prefsWindow, _paneViewSize);
    // The limits hold the pane's own area and the bars, which stay shown.
    const QSize frame = _prefsWindow->size();
    // For example, a pane that allows horizontal resizing only gets an unlimited maximum width,
    // while its height is fixed at the fitted frame height.
    _prefsWindow->setMinimumSize(frame);
    _prefsWindow->setMaximumSize(_paneResizing.first ? QWIDGETSIZE_MAX : frame.width(),
                                 _paneResizing.second ? QWIDGETSIZE_MAX : frame.height());
}

bool SS_PrefsController::eventFilter(QObject* watched, QEvent* event) {
    // The application's menu bar joins the window as it is first shown.
    if (watched == _prefsWindow && event->type() == QEvent::Show && !_shownOnce) {
        // Later Show events are ignored until a new window clears _shownOnce.
        _shownOnce = true;
        if (_paneViewSize.isValid())
            fitWindowToPane();
    }
    return QObject::eventFilter(watched, event);
}

// Returns zero when there is no window or toolbar, when the toolbar is not in use, or when it is
// hidden; otherwise it returns the toolbar's preferred height.
float SS_PrefsController::PrefsToolbarHeight() const {
    if (!_prefsWindow || !_prefsToolbar || !toolbarInUse() || _prefsToolbar->isHidden())
        return 0;
    return static_cast<float>(_prefsToolbar->sizeHint().height());
}

bool SS_PrefsController::loadPrefsPaneNamed(const QString& identifier, bool display) {
    if (!_prefsWindow) {
        // Beeps and fails when there is no window, which happens, for example, after
        // releaseWindow.
        ModalAlert::beep();
        debugLog(QStringLiteral("Could not load \"%1\" preference pane because the Preferences "
                                "window seems to no longer exist.")
                     .arg(identifier));
        return false;
    }
    const auto found = _preferencePanes.find(identifier);
    if (found == _preferencePanes.end() || !found->second.pane) {
        debugLog(QStringLiteral("Could not load preference pane \"%1\", because that pane does "
                                "not exist.")
                     .arg(identifier));
        return false;
    }
    SS_PreferencePaneProtocol& pane = *found->second.pane;
    QWidget* view = pane.mainView();
    if (!view) {
        debugLog(QStringLiteral("Could not load \"%1\" preference pane because its view could not "
                                "be loaded from the bundle.")
                     .arg(identifier));
        return false;
    }

    // Take the old content out without deleting it: pane views belong to their panes.
    const QSize viewSize = view->size();
    QWidget* old = _prefsWindow->centralWidget();
    const QSize oldSize = old ? old->size() : QSize();
    if (old) {
        _prefsWindow->takeCentralWidget();
        // A pane view is detached and kept; anything else, such as the placeholder from window
        // creation, is deleted.
        if (isPaneView(old))
            old->setParent(nullptr);
        else
            delete old;
    }
    if (display) {
        // The old pane disappears during the resize.
        auto* blank = new QWidget;
        blank->resize(oldSize);
        _prefsWindow->setCentralWidget(blank);
    }

    if (display)
        delete _prefsWindow->takeCentralWidget();
    _prefsWindow->setCentralWidget(view);
    view->show();
    // Kept so that the first Show event can fit the window again once the bars are in place.
    _paneViewSize = viewSize;
    _paneResizing = {pane.allowsHorizontalResizing(), pane.allowsVerticalResizing()};
    fitWindowToPane();

    // The title names the pane only while the toolbar is in use.
    if (toolbarInUse())
        _prefsWindow->setWindowTitle(paneLabel(identifier));
    // Saved even when display is false, so the pane loaded at window creation becomes the
    // remembered one.
    UserDefaults::standardUserDefaults().setObjectForKey(identifier, lastPaneDefaultsKey());
    return true;
}
