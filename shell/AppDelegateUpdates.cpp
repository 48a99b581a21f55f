// The application delegate's update checks and the running of scripts from the
// Scripts menu.
#include "shell/AppDelegate.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalAlert.h"
#include "shell/MainMenu.h"
#include "shell/NFVersionChecker.h"
#include "utilities/RunScriptFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <thread>

namespace {

constexpr char kScriptFailTitleKey[] = "SCRIPT_FAIL_TITLE";
constexpr char kScriptFailKey[] = "SCRIPT_FAIL";
constexpr char kOkKey[] = "OK";

// 86400 seconds is one day. If the last check was 20 hours (72000 s) ago, 72000 < 86400 and
// autoUpdate returns false.
constexpr qint64 kUpdateCheckInterval = 86400; // seconds
// Setting 41: how often the template exchange is checked.
constexpr int kExchangeWeekly = 1;
constexpr int kExchangeMonthly = 2;

// Builds a QString from the Latin-1 keys used for defaults and localized strings.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Returns nothing when the key is absent, holds another type, or holds an invalid date. Callers
// treat that as "never".
std::optional<QDateTime> storedDate(const UserDefaults& defaults, const char* key) {
    const QVariant value = defaults.objectForKey(str(key));
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

} // namespace

// The checker is told true only when a sender is given, so calls with and without a sender are
// kept apart.
void AppDelegate::checkForUpdates(const QObject* sender) {
    NFVersionChecker::versionChecker()->checkForUpdateUserCurrent(_versionFileURL,
                                                                  sender != nullptr, kCurrentBuild);
}

// Returns true only when a check was started. This method does not store a new check date.
bool AppDelegate::autoUpdate() {
    const std::optional<QDateTime> last = storedDate(_defaults, kLastUpdateCheckKey);
    if (last && last->secsTo(QDateTime::currentDateTimeUtc()) < kUpdateCheckInterval)
        return false;
    // The connectivity test and the flag update run on a pooled thread, not on the caller's.
    _shortThreads.start([this] { autoUpdateThread(); });
    return true;
}

bool AppDelegate::autoExchangeUpdate() {
    const std::optional<QDateTime> checked = storedDate(_defaults, kLastExchangeCheckDateKey);
    const std::optional<QDateTime> ignored = storedDate(_defaults, kLastExchangeIgnoreDateKey);
    // An absent date is the distant past.
    std::optional<QDateTime> base = checked;
    // The later of the two dates is the base. Checked 10 days ago and ignored 3 days ago gives a
    // base 3 days ago; weekly makes it due in 4 days, so the method returns false.
    if (ignored && (!base || *ignored > *base))
        base = ignored;
    if (base) {
        QDateTime due;
        switch (preferencesIntFor(PrefExchangeUpdateFrequency)) {
        case kExchangeWeekly:
            due = base->addDays(7);
            break;
        case kExchangeMonthly:
            due = base->addMonths(1);
            break;
        // Any other setting value, including one that was never set, means daily.
        default:
            due = base->addDays(1);
            break;
        }
        if (due > QDateTime::currentDateTimeUtc())
            return false;
    }
    // Reached when the check is overdue or when neither date is stored.
    _shortThreads.start([this] { autoExchangeUpdateThread(); });
    return true;
}

void AppDelegate::autoUpdateThread() {
    if (!internetConnected())
        return;
    // The atomic flag is stored before the heartbeat is woken, so the woken heartbeat can see it.
    _shouldAutoUpdate.store(true);
    _updateInfo->wakeHeartbeat();
}

void AppDelegate::autoExchangeUpdateThread() {
    if (!internetConnected())
        return;
    _shouldExchangeAutoUpdate.store(true);
    _updateInfo->wakeHeartbeat();
}

void AppDelegate::signalUpdateMessage(const QVariantMap& notice) {
    {
        // The notice is replaced under the mutex. A second notice that arrives before it is read
        // overwrites the first.
        std::lock_guard<std::mutex> locked(_updateInfo->mutex);
        _updateInfo->notice = notice;
    }
    _updateInfo->wakeHeartbeat();
}

void AppDelegate::runScript(const QString& path) {
    // The menu belongs to the delegate: while it is there, so is the delegate.
    const QPointer<MainMenu> alive = _mainMenu.get();
    // The script runs on a detached thread so the caller isn't blocked. The path is captured by
    // copy.
    std::thread([this, path, alive] {
        const int16_t status = RunScriptFile(path);
        // If the application object is already gone, the result is never delivered.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [this, path, status, alive] {
                    // The queued call runs on the application's thread. It is skipped once the
                    // menu, and so the delegate, is gone.
                    if (alive)
                        scriptFinished(path, status);
                },
                Qt::QueuedConnection);
    }).detach();
}

void AppDelegate::scriptFinished(const QString& path, int16_t status) {
    // Only a nonzero status shows the alert, which gives the status and the path.
    if (status != 0) {
        ModalAlert::Request alert;
        alert.title = localizedString(str(kScriptFailTitleKey));
        alert.message = stringWithFormat(localizedString(str(kScriptFailKey)), int(status), path);
        alert.defaultButton = localizedString(str(kOkKey));
        ModalAlert::run(alert);
    }
    // The main window is raised and activated whether or not the script failed.
    if (QWidget* window = mainWindow()) {
        window->raise();
        window->activateWindow();
    }
}
