#pragma once
// The front catalog of a running lumisk, as a script sees it over the bus.
#include "platform/foundation/UserDefaults.h"
#include "shell/PreferenceTable.h"
#include "shell/ScriptingBus.h"
#include "support/MasterTemplateFile.h"
#include "support/PrivateBus.h"
#include "support/TestHost.h"
#include "support/TestRun.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QList>
#include <QThread>
#include <optional>
#include <string>

// The user's settings for a lumisk the test starts: a new catalog at start,
// and no update checks that would reach the network.
inline bool writeStartSettings() {
    UserDefaults settings(QDir::homePath() + QStringLiteral("/.config/Lumisk/Lumisk.plist"));
    settings.setIntegerForKey(144, QString::fromLatin1(kPreferencesInitializedKey));
    settings.setBoolForKey(true, QStringLiteral("prefAppNewDocumentOnActivatekey"));
    settings.setBoolForKey(false, QStringLiteral("prefCheckForApplicationUpdatesKey"));
    settings.setBoolForKey(false, QStringLiteral("prefExchangeCheckForUpdatesKey"));
    return settings.synchronize();
}

// A master "WholePage" among the user's templates, where lumisk finds it as it
// starts: one photo cell and one print area over a page of `page` points, so
// that a printed page is its photo. False with the reason in *error.
inline bool writeWholePageMasterFile(Size page, QString* error) {
    const TestHost host;
    const QString templates = QDir::homePath() + QStringLiteral("/.local/share/Lumisk/Templates");
    const Rect whole(0, 0, page.width, page.height);
    return QDir().mkpath(templates) &&
           writeMasterTemplateFile(
               QDir(templates).filePath(QStringLiteral("WholePage.vyxTemplate")),
               QStringLiteral("WholePage"), page, {{whole, whole}}, error);
}

// The object path of the front catalog of the lumisk on the bus; empty while
// there is no catalog (or no lumisk).
inline QString frontCatalogPath(QDBusConnection& bus) {
    const QString service = QString::fromUtf8(ScriptingBus::kService);
    const QDBusMessage catalogs = bus.call(QDBusMessage::createMethodCall(
        service, QString::fromUtf8(ScriptingBus::kRootPath), service, QStringLiteral("Catalogs")));
    if (catalogs.type() != QDBusMessage::ReplyMessage || catalogs.arguments().isEmpty())
        return {};
    const QDBusArgument list = catalogs.arguments().first().value<QDBusArgument>();
    list.beginArray();
    if (list.atEnd())
        return {};
    QDBusObjectPath path;
    QString name;
    list.beginStructure();
    list >> path >> name;
    list.endStructure();
    return path.path();
}

// A script's call of a method that takes a dictionary of arguments, once
// answered: its error, empty when it succeeded.
inline QString scriptCall(QDBusConnection& bus, const QString& path, const char* interface,
                          const char* method, const QVariantMap& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromUtf8(ScriptingBus::kService), path,
                                       QString::fromUtf8(interface), QString::fromUtf8(method));
    message.setArguments({arguments});
    const QDBusMessage reply = bus.call(message, QDBus::Block, kNoCallTimeout);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

// The entries of the front catalog of the lumisk on the bus; none while there
// is no catalog (or no lumisk).
inline std::optional<QList<int>> frontCatalogEntries(QDBusConnection& bus) {
    const QString path = frontCatalogPath(bus);
    if (path.isEmpty())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromUtf8(ScriptingBus::kService), path,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments(
        {QString::fromUtf8(ScriptingBus::kCatalogInterface), QStringLiteral("Entries")});
    const QDBusMessage entries = bus.call(get);
    if (entries.type() != QDBusMessage::ReplyMessage || entries.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<QList<int>>(
        entries.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>());
}

// Waits until the front catalog has the number of entries, as long as waits
// last (support/WaitFor.h); whether it has.
inline bool frontCatalogHas(QDBusConnection& bus, qsizetype count) {
    const RunNote::Waiting noted("the front catalog to have " + std::to_string(count) + " entries");
    const QDeadlineTimer end = RunNote::waitsEnd();
    while (!end.hasExpired()) {
        const std::optional<QList<int>> entries = frontCatalogEntries(bus);
        if (entries && entries->size() == count)
            return true;
        QThread::msleep(50);
    }
    return false;
}
