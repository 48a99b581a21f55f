/*
 * Publishes the open catalog documents, and the photos within them, as objects under one D-Bus
 * virtual object that answers method calls and org.freedesktop.DBus.Properties calls itself.
 * start() claims the bus name, registers the virtual object over the whole subtree and numbers
 * every open catalog. handleMessage() then routes each call by its path to the root listing, a
 * catalog or an entry. Method calls go through runMethod into the target's ScriptDispatcher;
 * property calls go through runProperties and a PropertyAccess built for that target. The
 * interface dictionaries are loaded once from resources, and they both check the calls and supply
 * the introspection data.
 */
#include "shell/ScriptingBus.h"

#include "catalog/CatalogEntry.h"
#include "documents/CatalogDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/ScriptCommand.h"
#include "platform/system/ScriptingDictionary.h"
#include "shell/ScriptingBusEntries.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>
#include <functional>
#include <optional>

namespace {

// Converts the Latin-1 C strings used for paths, member names and error names into QString.
QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// One element of the root object's "Catalogs": a document's path and name.
struct CatalogRef {
    QDBusObjectPath path;
    QString name;
};

// Marshals a CatalogRef as a D-Bus structure holding the object path and then the name; the reader
// below must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const CatalogRef& ref) {
    argument.beginStructure();
    argument << ref.path << ref.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, CatalogRef& ref) {
    argument.beginStructure();
    argument >> ref.path >> ref.name;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets QVariant and qDBusRegisterMetaType handle CatalogRef; the constructor completes the
// registration.
Q_DECLARE_METATYPE(CatalogRef)

namespace {

// Strips QDBusVariant layers recursively, so a value sent as a variant inside a variant reaches
// the checks as its plain value.
QVariant unwrap(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return unwrap(value.value<QDBusVariant>().variant());
    return value;
}

QString propertyError() {
    return text("org.freedesktop.DBus.Error.InvalidArgs");
}

QString failedError() {
    return text("org.freedesktop.DBus.Error.Failed");
}

// A call refused because a job of the catalog runs: the program's own error,
// so that a client tells it from a wrong call and may try again later.
QString busyError() {
    return text(ScriptingBus::kBusyError);
}

// Only the Busy failure gets the program's own error name; every other failure is reported as the
// generic Failed.
QString errorNameOf(ScriptCommand::Failure failure) {
    return failure == ScriptCommand::Failure::Busy ? busyError() : failedError();
}

// The interface files are built into the program, so a missing or broken one
// is a fault of the build, not of the user's set-up.
const ScriptingDictionary& dictionary(const char* interface) {
    // Keeps one parsed dictionary per interface name for the program's life, so each resource file
    // ":/dbus/<interface>.xml" is read and checked only on its first request.
    static QHash<QString, ScriptingDictionary> loaded;
    const QString name = text(interface);
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        it = loaded.insert(name,
                           ScriptingDictionary::fromFile(text(":/dbus/") + name + text(".xml")));
        if (!it->isValid())
            qFatal("The scripting interface %s: %s", interface, qPrintable(it->errorString()));
    }
    return *it;
}

// Runs a method of an object's dictionary, given its arguments as a dictionary,
// through the object's commands. A command whose work goes on is answered
// when it ends: nothing is answered now.
std::optional<QDBusMessage> runMethod(const ScriptingDictionary& dictionary,
                                      const ScriptDispatcher& commands, const QDBusMessage& message,
                                      const QDBusConnection& connection) {
    // The call must name a method of the dictionary and carry exactly one argument, the dictionary
    // of named arguments; anything else is answered as UnknownMethod.
    const ScriptingDictionary::Method* method = dictionary.method(message.member());
    if (!method || message.arguments().size() != 1)
        return message.createErrorReply(text("org.freedesktop.DBus.Error.UnknownMethod"),
                                        text("No method \"%1\".").arg(message.member()));
    QVariantMap arguments;
    const QVariant given = message.arguments().constFirst();
    // A map that is still marshalled as a QDBusArgument is demarshalled; otherwise the variant is
    // read directly as a map.
    if (given.userType() == qMetaTypeId<QDBusArgument>())
        arguments = qdbus_cast<QVariantMap>(given.value<QDBusArgument>());
    else
        arguments = given.toMap();
    // Each value is unwrapped in place before the check, since variant-typed values arrive wrapped
    // in QDBusVariant.
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        it.value() = unwrap(it.value());
    // checkArguments answers empty when the arguments fit the method and otherwise gives the
    // reason, which is sent back as InvalidArgs.
    const QString wrong = ScriptingDictionary::checkArguments(*method, arguments);
    if (!wrong.isEmpty())
        return message.createErrorReply(propertyError(), wrong);
    ScriptCommand command(message.member(), arguments);
    // The later answer is set before dispatch, because a command may suspend itself during it. It
    // copies the message and the connection so it can reply after this function has returned. An
    // empty error is sent as success and any other as Failed, never as Busy.
    command.setLaterAnswer([message, connection](const QString& error) {
        QDBusConnection(connection)
            .send(error.isEmpty() ? message.createReply()
                                  : message.createErrorReply(failedError(), error));
    });
    const bool succeeded = commands.dispatch(command);
    // A suspended command is answered only by its later answer. Marking the reply delayed stops
    // Qt's automatic reply, and nullopt tells handleMessage to send nothing now.
    if (command.isSuspended()) {
        message.setDelayedReply(true);
        return std::nullopt;
    }
    if (!succeeded)
        return message.createErrorReply(errorNameOf(command.failure()), command.errorString());
    return message.createReply();
}

// What an object's properties read and write. The setter is called only for a
// writable property of the dictionary with a value of the property's type,
// while the object is not busy; it answers why it refused the value, empty
// when it took it. `busy` answers why nothing may change now, empty when
// changes may be made.
struct PropertyAccess {
    std::function<QVariant(const QString& name)> get;
    std::function<QString(const QString& name, const QVariant& value)> set;
    std::function<QString()> busy;
};

// A simple type known to the dictionary is checked by its kind. Any other type, such as an array,
// arrives as a QDBusArgument and must carry exactly the declared signature: a list of ints fits
// only "ai".
bool fitsType(const QVariant& value, const QString& type) {
    if (const std::optional<ScriptingDictionary::Kind> kind = ScriptingDictionary::kindOfType(type))
        return ScriptingDictionary::fits(value, *kind);
    return value.userType() == qMetaTypeId<QDBusArgument>() &&
           value.value<QDBusArgument>().currentSignature() == type;
}

// Get, GetAll and Set of org.freedesktop.DBus.Properties.
QDBusMessage runProperties(const ScriptingDictionary& dictionary, const PropertyAccess& access,
                           const QDBusMessage& message) {
    // For Get and Set, args[0] is the interface name and args[1] the property name. GetAll ignores
    // its interface argument and lists every property of the dictionary.
    const QList<QVariant> args = message.arguments();
    if (message.member() == text("GetAll")) {
        QVariantMap all;
        for (const ScriptingDictionary::Property& listed : dictionary.properties())
            all.insert(listed.name, access.get(listed.name));
        return message.createReply(QVariant::fromValue(all));
    }
    if (args.size() < 2)
        return message.createErrorReply(propertyError(), text("Missing property name."));
    const QString name = args.at(1).toString();
    const ScriptingDictionary::Property* listed = dictionary.property(name);
    if (!listed)
        return message.createErrorReply(propertyError(), text("No property \"%1\".").arg(name));
    if (message.member() == text("Get"))
        return message.createReply(QVariant::fromValue(QDBusVariant(access.get(name))));
    if (message.member() != text("Set") || args.size() != 3)
        return message.createErrorReply(propertyError(), text("No such call."));
    // The checks run in a fixed order: read-only, then busy, then type. The setter is therefore
    // reached only with a writable property, a document that accepts changes and a value of the
    // declared type, as PropertyAccess requires.
    if (!listed->writable)
        return message.createErrorReply(text("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                        text("\"%1\" cannot be set.").arg(name));
    if (const QString refusal = access.busy(); !refusal.isEmpty())
        return message.createErrorReply(busyError(), refusal);
    const QVariant newValue = unwrap(args.at(2));
    if (!fitsType(newValue, listed->type))
        return message.createErrorReply(propertyError(),
                                        text("Wrong kind of value for \"%1\".").arg(name));
    if (const QString refused = access.set(name, newValue); !refused.isEmpty())
        return message.createErrorReply(propertyError(), refused);
    return message.createReply();
}

// Reads map to the document's accessors. "Entries" answers the serial numbers of the document's
// entries in the order they are listed, and an unknown name gives an invalid QVariant. Of the
// setters, only PhotoSelection can refuse a value; the other two always answer empty and take the
// value.
PropertyAccess catalogProperties(CatalogDocument* document) {
    return {[document](const QString& name) -> QVariant {
                if (name == text("PhotoScaling"))
                    return document->photoScaling();
                if (name == text("LayoutArrangement"))
                    return document->layoutArrangement();
                if (name == text("PhotoSelection"))
                    return QVariant::fromValue(document->photoSelection());
                if (name == text("Entries")) {
                    QList<int> serials;
                    for (const std::shared_ptr<CatalogEntry>& entry : document->entries())
                        serials.append(entry->serialNumber());
                    return QVariant::fromValue(serials);
                }
                return {};
            },
            [document](const QString& name, const QVariant& value) {
                if (name == text("PhotoScaling"))
                    document->setPhotoScaling(value.toDouble());
                else if (name == text("LayoutArrangement"))
                    document->setLayoutArrangement(value.toDouble());
                else if (name == text("PhotoSelection"))
                    return document->setPhotoSelection(
                        qdbus_cast<QList<int>>(value.value<QDBusArgument>()));
                return QString();
            },
            [document] { return document->scriptingRefusal(); }};
}

// The lambdas hold the entry by reference, so the access must be used while the entry exists;
// handleMessage uses it within the same call. The busy answer comes from the owning document, so a
// running job of the catalog also locks its photos.
PropertyAccess entryProperties(CatalogEntry& entry, CatalogDocument* document) {
    return {[&entry](const QString& name) { return ScriptingBusEntries::property(entry, name); },
            [&entry](const QString& name, const QVariant& value) {
                return ScriptingBusEntries::setProperty(entry, name, value);
            },
            [document] { return document->scriptingRefusal(); }};
}

} // namespace

const ScriptingDictionary& ScriptingBus::rootDictionary() {
    return dictionary(kRootInterface);
}

const ScriptingDictionary& ScriptingBus::catalogDictionary() {
    return dictionary(kCatalogInterface);
}

const ScriptingDictionary& ScriptingBus::entryDictionary() {
    return dictionary(kEntryInterface);
}

// Both the struct and its list must be registered with the D-Bus type system before the Catalogs
// reply can marshal a QList<CatalogRef>.
ScriptingBus::ScriptingBus(QObject* parent) : QDBusVirtualObject(parent) {
    qDBusRegisterMetaType<CatalogRef>();
    qDBusRegisterMetaType<QList<CatalogRef>>();
}

ScriptingBus::~ScriptingBus() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // An empty connection name means start() never succeeded, so there is no object or name to
    // release.
    if (_connectionName.isEmpty())
        return;
    QDBusConnection connection(_connectionName);
    connection.unregisterObject(text(kRootPath), QDBusConnection::UnregisterTree);
    connection.unregisterService(text(kService));
}

bool ScriptingBus::start(const QDBusConnection& connection) {
    if (!connection.isConnected()) {
        qWarning("No session bus: scripting over D-Bus is off.");
        return false;
    }
    QDBusConnection bus = connection;
    if (!bus.registerService(text(kService))) {
        qWarning("The bus name %s is taken: scripting over D-Bus is off.", kService);
        return false;
    }
    // With SubPath, this one object receives calls for every path below the root, so catalogs and
    // entries need no registration of their own. If it fails, the bus name claimed above is
    // released again.
    if (!bus.registerVirtualObject(text(kRootPath), this, QDBusConnection::SubPath)) {
        qWarning("The scripting object could not be registered on the bus.");
        bus.unregisterService(text(kService));
        return false;
    }
    // The connection's name is kept so that the destructor can reach the same connection to
    // unregister.
    _connectionName = bus.name();
    // Every catalog is on the bus from its opening, numbered in the order the
    // catalogs opened, whether or not a script has listed them.
    const QList<Document*> open = DocumentController::sharedDocumentController().documents();
    // Walks the controller's list from its end, so the last listed document takes the lowest
    // number; pathOf gives each document its number.
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (auto* catalog = qobject_cast<CatalogDocument*>(*it))
            pathOf(catalog);
    NotificationCenter::defaultCenter().addObserver(
        this, text(kDocumentControllerDidAddDocumentNotification), nullptr,
        [this](const Notification& notification) {
            // The notification names the added document only as a QObject. It is matched against
            // the controller's list to get the Document pointer, and a document that is not a
            // catalog is ignored.
            for (Document* listed : DocumentController::sharedDocumentController().documents())
                if (static_cast<const QObject*>(listed) == notification.object())
                    if (auto* catalog = qobject_cast<CatalogDocument*>(listed))
                        pathOf(catalog);
        });
    return true;
}

// Numbers come from a counter that only grows: the first call for a document assigns
// ++_lastNumber, and later calls reuse that number. When the document is destroyed its record is
// dropped and the number is never handed out again. For example, with catalogs 1 and 2 open,
// closing 1 and opening another gives 3.
QString ScriptingBus::pathOf(CatalogDocument* document) {
    auto it = _numbers.find(document);
    if (it == _numbers.end()) {
        it = _numbers.insert(document, ++_lastNumber);
        connect(document, &QObject::destroyed, this,
                [this, document] { _numbers.remove(document); });
    }
    return text(kRootPath) + text("/catalog/") + QString::number(*it);
}

// Also numbers any catalog that has not been seen before, through pathOf.
QStringList ScriptingBus::catalogPaths() {
    QStringList paths;
    for (Document* document : DocumentController::sharedDocumentController().documents())
        if (auto* catalog = qobject_cast<CatalogDocument*>(document))
            paths.append(pathOf(catalog));
    return paths;
}

// Scans linearly, rebuilding each document's path and comparing whole strings, so only the exact
// form matches: ".../catalog/3" finds document 3, while ".../catalog/03" finds nothing.
CatalogDocument* ScriptingBus::documentAt(const QString& path) const {
    for (auto it = _numbers.begin(); it != _numbers.end(); ++it)
        if (path == text(kRootPath) + text("/catalog/") + QString::number(it.value()))
            return it.key();
    return nullptr;
}

QString ScriptingBus::introspect(const QString& path) const {
    if (path == text(kRootPath))
        return rootDictionary().introspection();
    if (documentAt(path))
        return catalogDictionary().introspection();
    // An entry path counts only if its catalog prefix names a numbered document; the serial number
    // itself is not checked here.
    if (const auto entry = ScriptingBusEntries::parseEntryPath(path);
        entry && documentAt(entry->catalogPath))
        return entryDictionary().introspection();
    return {};
}

// Returning false leaves the message to Qt: messages that are not method calls, introspection
// calls (answered from introspect()) and paths naming no known object. Returning true means this
// object has answered or will answer.
bool ScriptingBus::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Qt answers introspection from introspect().
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface() == text("org.freedesktop.DBus.Introspectable"))
        return false;
    const QString path = message.path();
    std::optional<QDBusMessage> reply;
    // Catalogs replies with one (path, name) structure per catalog in catalogPaths order.
    // documentAt cannot miss here, because catalogPaths has just numbered each one.
    if (path == text(kRootPath) && message.member() == text("Catalogs")) {
        QList<CatalogRef> refs;
        for (const QString& catalog : catalogPaths())
            refs.append({QDBusObjectPath(catalog), documentAt(catalog)->displayName()});
        reply = message.createReply(QVariant::fromValue(refs));
    } else if (CatalogDocument* document = documentAt(path)) {
        reply =
            message.interface() == text("org.freedesktop.DBus.Properties")
                ? runProperties(catalogDictionary(), catalogProperties(document), message)
                : runMethod(catalogDictionary(), document->scriptCommands(), message, connection);
    } else if (const auto entryPath = ScriptingBusEntries::parseEntryPath(path);
               entryPath && documentAt(entryPath->catalogPath)) {
        CatalogDocument* document = documentAt(entryPath->catalogPath);
        // An entry object is built afresh for each call from the serial number and the document,
        // and it lasts only until this call returns.
        CatalogEntry entry(entryPath->serialNumber, document);
        reply = message.interface() == text("org.freedesktop.DBus.Properties")
                    ? runProperties(entryDictionary(), entryProperties(entry, document), message)
                    : runMethod(entryDictionary(), entry.scriptCommands(), message, connection);
    } else {
        return false;
    }
    // An empty reply means a suspended command will answer later through its own callback.
    if (reply)
        connection.send(*reply);
    return true;
}
