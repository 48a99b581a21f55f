/*
 * Sends a message by one of three routes (the local mail service, SMTP, or a bridge script whose
 * tokens are filled with the message's quoted values) and reports the result through answer, which
 * queues the completion onto the application's thread. sendMessageWithSubject runs every check on
 * the caller's thread, and a failed check is answered before any thread starts. The sending runs
 * on a detached std::thread that holds the mailer's recursive mutex, so sends of one mailer run
 * one after another. The mutex is held by shared_ptr, so a worker keeps it alive after the mailer
 * is destroyed.
 */
#include "layout/VQMailer.h"

#include "layout/LocalMailDelivery.h"
#include "layout/VQMailDelivery.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/ScriptRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

namespace {

// Every token, path and message text in this file comes through this localized lookup of a Latin-1
// key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Systems before this one had an older default bridge.
constexpr uint32_t kLastPreJaguarVersion = 0x101F;

// The text in double quotes, safe inside a POSIX shell script.
QString shellQuoted(const QString& value) {
    // Only the four characters that stay special inside double quotes get a backslash: the text
    // cost $5 "now" becomes "cost \$5 \"now\"".
    QString escaped;
    // Two extra for the surrounding quotes; each escape may still grow the string beyond this.
    escaped.reserve(value.size() + 2);
    escaped += u'"';
    for (QChar c : value) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'"';
    return escaped;
}

// The values {a, b} give "a", "b"; an empty list gives an empty string, so its token vanishes from
// the script.
QString quotedList(const QStringList& values) {
    QStringList quoted;
    for (const QString& value : values)
        quoted << shellQuoted(value);
    return quoted.join(QStringLiteral(", "));
}

QString recipientValue(const QVariantMap& recipient, const char* key) {
    return recipient.value(QString::fromLatin1(key)).toString();
}

// The localized NONE_SELECTED text counts as no address, just like an empty one.
bool hasAddress(const QVariantMap& recipient) {
    const QString address = recipientValue(recipient, VQMailer::kRecipientAddressKey);
    return !address.isEmpty() && address != text("NONE_SELECTED");
}

// Keeps the recipients' order and any duplicate addresses; only recipients without an address are
// dropped.
QStringList addressesOf(const QList<QVariantMap>& recipients) {
    QStringList addresses;
    for (const QVariantMap& recipient : recipients)
        if (hasAddress(recipient))
            addresses << recipientValue(recipient, VQMailer::kRecipientAddressKey);
    return addresses;
}

// Posts the answer to the main thread, where the receiver, when there was one,
// is looked at: gone, it takes the answer with it.
void answer(const QPointer<QObject>& receiver, bool guarded, const VQMailer::Completion& done,
            bool sent, const QString& error) {
    // With no completion or no application instance the answer is dropped and nothing is called.
    QCoreApplication* application = QCoreApplication::instance();
    if (!done || !application)
        return;
    // Queued on the application object, so done runs on that object's thread after the current
    // event ends, even when answer is itself called there.
    QMetaObject::invokeMethod(
        application,
        [receiver, guarded, done, sent, error] {
            // An unguarded send (null receiver) always calls done; a guarded one checks the
            // QPointer, which turns null once its object is destroyed.
            if (!guarded || receiver)
                done(sent, error);
        },
        Qt::QueuedConnection);
}

} // namespace

// The bridges folder is resolved once here, while availableBridges resolves it again on each call.
VQMailer::VQMailer()
    : _myLock(std::make_shared<std::recursive_mutex>()),
      _bridgePath(FileAccess::expandTilde(text("BRIDGES_PATH"))) {}

QStringList VQMailer::availableBridges() {
    const QDir folder(FileAccess::expandTilde(text("BRIDGES_PATH")));
    QStringList names;
    // Only files directly in the folder are listed, hidden ones included, sorted by name; the
    // suffix test is case-sensitive, so "Mail.TXT" is not listed, and "a.b.txt" is listed as
    // "a.b".
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (file.suffix() == QLatin1String(kBridgeExtension))
            names << file.completeBaseName();
    return names;
}

QString VQMailer::bridgeFilePath(const QString& route) const {
    QString name = route;
    // compare is nonzero when the suffixes differ regardless of case: route "Mail" becomes
    // "Mail.txt", while "Mail.TXT" is kept as it is.
    if (QFileInfo(route).suffix().compare(QLatin1String(kBridgeExtension), Qt::CaseInsensitive))
        name += u'.' + QLatin1String(kBridgeExtension);
    return QDir(_bridgePath).filePath(name);
}

std::optional<QString> VQMailer::loadBridgeScript(const QString& route) const {
    QString name = route;
    // An empty route picks the default bridge, a separate script when the system version is at or
    // below kLastPreJaguarVersion; without HostServices the newer default is used.
    if (name.isEmpty()) {
        HostServices* services = HostServices::current();
        const bool older = services && services->osSystemVersion() <= kLastPreJaguarVersion;
        name = text(older ? "DEFAULT_BRIDGE_SCRIPT_PRE_JAG" : "DEFAULT_BRIDGE_SCRIPT");
    }
    QFile file(bridgeFilePath(name));
    // Any failure to open gives nullopt; the contents are decoded as UTF-8.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QString VQMailer::scriptWithTokens(const QString& script, const QString& subject,
                                   const QString& body, const QList<QVariantMap>& recipients,
                                   const QStringList& attachments, bool deliverImmediately) {
    // A name goes with its address; a recipient with a name alone is skipped.
    QStringList names;
    QStringList addresses;
    // A recipient with an address but no name adds to addresses alone, so the two lists need not
    // have the same length.
    for (const QVariantMap& recipient : recipients) {
        if (!hasAddress(recipient))
            continue;
        const QString name = recipientValue(recipient, kRecipientNameKey);
        if (!name.isEmpty())
            names << name;
        addresses << recipientValue(recipient, kRecipientAddressKey);
    }
    // The CR body swaps line feeds for carriage returns and double quotes for single ones before
    // quoting: He said "hi", a line feed, then Bye becomes He said 'hi', a carriage return, then
    // Bye.
    QString crBody = body;
    crBody.replace(u'\n', u'\r');
    crBody.replace(u'"', u'\'');
    // Token texts come from localization; an empty one is ignored by the scan below.
    const std::pair<QString, QString> tokens[] = {
        {text("SENDFLAG_TOKEN"), deliverImmediately ? QStringLiteral("1") : QStringLiteral("0")},
        {text("SUBJECT_TOKEN"), shellQuoted(subject)},
        {text("BODY_TOKEN"), shellQuoted(body)},
        {text("CR_BODY_TOKEN"), shellQuoted(crBody)},
        {text("NAMES_TOKEN"), quotedList(names)},
        {text("ADDRESS_TOKEN"), quotedList(addresses)},
        {text("ATTACHMENTS_TOKEN"), quotedList(attachments)},
    };
    // One pass over the script as written: a value is never searched again, so
    // a token inside a value (a subject holding "@BODY@") stays plain text
    // within its own quotes. Where tokens overlap, the longest wins.
    QString result;
    result.reserve(script.size());
    qsizetype at = 0;
    while (at < script.size()) {
        const QString* value = nullptr;
        qsizetype length = 0;
        // Every token is tried at each position; only a strictly longer match replaces the current
        // one, so among equal lengths the first in the table wins. With tokens X and XY, the text
        // XYZ takes XY's value, then Z.
        for (const auto& [token, replacement] : tokens) {
            if (token.size() > length && !token.isEmpty() &&
                QStringView(script).mid(at).startsWith(token)) {
                value = &replacement;
                length = token.size();
            }
        }
        if (value) {
            result += *value;
            at += length;
        } else {
            // A character that starts no token is copied as it stands, so the scan costs script
            // length times token count.
            result += script.at(at);
            ++at;
        }
    }
    return result;
}

void VQMailer::sendNotificationWithSubject(const QString& subject, const QString& body,
                                           const QList<QVariantMap>& recipients, QObject* receiver,
                                           Completion done) {
    // Read on every call, so a changed preference applies to the next notification.
    const QString route =
        UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kMailerRouteKey));
    // Notifications carry no attachments and ask for immediate delivery.
    sendMessageWithSubject(subject, body, recipients, {}, route, true, receiver, std::move(done));
}

void VQMailer::sendMessageWithSubject(const QString& subject, const QString& body,
                                      const QList<QVariantMap>& recipients,
                                      const QStringList& attachments, const QString& route,
                                      bool deliverImmediately, QObject* receiver, Completion done) {
    // Kept separately because a QPointer alone cannot tell a receiver that was null from the start
    // from one destroyed since.
    const bool guarded = receiver != nullptr;
    const QPointer<QObject> target(receiver);
    // finish owns copies of the pointer, the flag and the completion, and is itself copied into
    // the worker.
    const auto finish = [target, guarded, done](bool sent, const QString& error) {
        answer(target, guarded, done, sent, error);
    };
    // Only the exact texts "0" and "1" select a delivery route; any other text goes to a bridge.
    const bool local = route == QLatin1String(kLocalDeliveryRoute);
    const bool smtp = route == QLatin1String(kSMTPRoute);

    if (local || smtp) {
        // Settings are read here, on the caller's thread; the worker only sends.
        const VQMailDelivery::Configuration configuration = VQMailDelivery::currentConfiguration();
        // Local delivery checks its own state; SMTP checks the configuration just read.
        const bool configured = local
                                    ? LocalMailDelivery::hasDeliveryClassBeenConfigured()
                                    : VQMailDelivery::hasDeliveryClassBeenConfigured(configuration);
        if (!configured) {
            finish(false, text(local ? "MAIL_LOCAL_NOT_CONFIGURED" : "MAIL_NOT_CONFIGURED"));
            return;
        }
        // A message with no addressed recipient fails here, before a thread starts.
        const QStringList addresses = addressesOf(recipients);
        if (addresses.isEmpty()) {
            finish(false, text("MAIL_NO_RECIPIENTS"));
            return;
        }
        // Looked up for both routes but used only by local delivery.
        const QString program = LocalMailDelivery::sendmailPath();
        std::thread([lock = _myLock, local, configuration, program, addresses, subject, body,
                     finish] {
            // Held across all recipients, so a second send waits until the whole first send ends.
            const std::lock_guard<std::recursive_mutex> held(*lock);
            QStringList errors;
            for (const QString& address : addresses) {
                const VQMailDelivery::Outcome outcome =
                    local ? LocalMailDelivery::deliverMessage(program, configuration.fullName,
                                                              configuration.address, body, subject,
                                                              address)
                          : VQMailDelivery::deliverMessage(configuration, body, subject, address);
                // Every recipient is tried; one failure is the send's failure.
                if (!outcome.delivered)
                    errors << stringWithFormat(text("MAIL_RECIPIENT_FAILED"), address,
                                               outcome.error);
            }
            // With two of three recipients failing, the error has two lines and sent is false,
            // although one message went out.
            finish(errors.isEmpty(), errors.join(u'\n'));
        }).detach();
        return;
    }

    // Loading and token replacement happen on the caller's thread; only running the script is left
    // to the worker.
    const std::optional<QString> script = loadBridgeScript(route);
    if (!script) {
        // An empty route is named by the DEFAULT_BRIDGE_SCRIPT text in the message.
        finish(false, stringWithFormat(text("MAIL_NO_BRIDGE"),
                                       route.isEmpty() ? text("DEFAULT_BRIDGE_SCRIPT") : route));
        return;
    }
    const QByteArray replaced =
        scriptWithTokens(*script, subject, body, recipients, attachments, deliverImmediately)
            .toUtf8();
    // The hand-over time is copied now, so a later setHandOverMs does not touch a send already
    // started.
    std::thread([lock = _myLock, replaced, folder = _bridgePath, handOverMs = _handOverMs, finish] {
        const std::lock_guard<std::recursive_mutex> held(*lock);
        ScriptRunner::runShellText(
            replaced, folder, handOverMs, [&finish](const ScriptRunner::Outcome& outcome) {
                // Sent means still running at hand-over, or started, not killed and exit code 0.
                // An exit of 1 fails with 1 in the text; a script that never started reports -1.
                if (outcome.stillRunning ||
                    (outcome.started && !outcome.killed && outcome.exitCode == 0)) {
                    finish(true, QString());
                    return;
                }
                // The script's trimmed standard error is preferred; the runner's own error is used
                // only when it is empty.
                QString error = QString::fromLocal8Bit(outcome.standardError).trimmed();
                if (error.isEmpty())
                    error = outcome.error;
                finish(false, stringWithFormat(text("MAIL_BRIDGE_FAILED"),
                                               outcome.started ? outcome.exitCode : -1, error));
            });
    }).detach();
}
