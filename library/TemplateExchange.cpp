/*
 * Keeps a capped list of exchange template records, fetches it from the server over XML-RPC, and
 * turns it into filtered, sorted rows for display. The list lives in a property-list file in the
 * cache folder, after a one-time move out of the user defaults. A refresh first asks for a minimal
 * list, then requests full records only for IDs that are new or newer than the cached master, and
 * merges them with the cached records still listed. Every server request goes through call(), and
 * the fetch checks aborted() between its steps.
 */
#include "library/TemplateExchange.h"

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/URLFetch.h"
#include "platform/system/XmlRpc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>
#include <algorithm>
#include <netdb.h>

namespace {

// Reads a Latin-1 C string, the form of the key constants and method names used below.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The IDs are rewrapped as a variant list so they can be passed as a single call parameter.
QVariantList idList(const QStringList& ids) {
    QVariantList list;
    for (const QString& id : ids)
        list.append(id);
    return list;
}

// The server counts as reachable when its host name resolves through getaddrinfo; no connection is
// opened. An empty host counts as unreachable.
bool resolves(const QUrl& url) {
    if (url.host().isEmpty())
        return false;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(url.host().toUtf8().constData(), nullptr, nullptr, &found);
    // The result is freed only when getaddrinfo set it.
    if (found)
        freeaddrinfo(found);
    return status == 0;
}

// Logs the caller's message, then the fault string, the code, and each extra entry as key=value,
// joined by commas.
void logFault(const char* failure, const XmlRpc::Response& reply) {
    qWarning("%s", failure);
    qWarning("Fault String = %s\n", qPrintable(reply.faultString));
    qWarning("Fault Code = %s\n", qPrintable(reply.faultCode.toString()));
    QStringList extra;
    for (auto it = reply.faultExtra.begin(); it != reply.faultExtra.end(); ++it)
        extra.append(it.key() + u'=' + it.value().toString());
    qWarning("Fault Extra = %s\n", qPrintable(extra.join(u", ")));
}

} // namespace

// Records and rows.

QString TemplateExchange::documentID(const QVariantMap& record) {
    // A missing key gives an empty string.
    return record.value(str(kExchangeDocumentIDKey)).toString();
}

QVariantList TemplateExchange::usableRecords(const QVariantList& list) {
    QVariantList records;
    for (const QVariant& item : list) {
        // The cap counts kept records, and the warning is logged once: when the cap is full and
        // any item is still left.
        if (records.size() >= kMaxExchangeTemplates) {
            qWarning("The exchange lists more than %d templates; the rest are left out.",
                     kMaxExchangeTemplates);
            break;
        }
        // Items that are not maps, or whose ID is missing, not a string or empty, are dropped
        // without a warning.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant id = item.toMap().value(str(kExchangeDocumentIDKey));
        if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
            records.append(item);
    }
    return records;
}

QString TemplateExchange::masterListFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(str("ExchangeList.plist"));
}

std::optional<QVariantList> TemplateExchange::loadMasterList() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString key = str(kTemplateManagerMasterExchangeListKey);
    const QVariant kept = defaults.objectForKey(key);
    // A list left in the user defaults is moved once. It is written to the file, or the file is
    // removed when the value is not a list, and then the key is deleted, so later starts read only
    // the file.
    if (kept.isValid()) {
        std::optional<QVariantList> moved;
        if (kept.typeId() == QMetaType::QVariantList)
            moved = usableRecords(kept.toList());
        storeMasterList(moved);
        defaults.removeObjectForKey(key);
        defaults.synchronize();
        return moved;
    }
    const QFileInfo file(masterListFilePath());
    if (!file.exists())
        return std::nullopt;
    // An oversized file is set aside rather than read. setAsideAsDamaged returns a null string
    // when it could not move the file, and the message says so.
    if (file.size() > kMaxExchangeListFileBytes) {
        const QString copy = FileAccess::setAsideAsDamaged(file.filePath());
        qWarning("The stored exchange list is larger than any list and will be fetched again; "
                 "%s",
                 qPrintable(copy.isNull() ? QStringLiteral("it could not be set aside")
                                          : QStringLiteral("set aside as ") + copy));
        return std::nullopt;
    }
    QString error;
    const QVariant stored = PropertyList::readFromFile(masterListFilePath(), &error);
    // Anything but a list, including a failed read, is logged with the reader's error and treated
    // as no stored list.
    if (stored.typeId() != QMetaType::QVariantList) {
        qWarning("The stored exchange list is unreadable and will be fetched again: %s",
                 qPrintable(error));
        return std::nullopt;
    }
    // Records read back pass the same ID filter and cap as fetched ones.
    return usableRecords(stored.toList());
}

void TemplateExchange::storeMasterList(const std::optional<QVariantList>& list) {
    const QString path = masterListFilePath();
    // No list means the file is deleted, so the next load returns nullopt.
    if (!list) {
        QFile::remove(path);
        return;
    }
    QString error;
    const QByteArray xml = PropertyList::toXml(QVariant(*list), &error);
    // Uses the same limit that loadMasterList enforces on reading.
    if (xml.size() > kMaxExchangeListFileBytes) {
        // Kept, it would be set aside unread at the next start.
        QFile::remove(path);
        qWarning("The exchange list is larger than a stored list may be and is not kept");
        return;
    }
    // An empty encoding, a cache folder that cannot be created and a failed write are each only
    // logged.
    if (xml.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !FileAccess::writeFileAtomically(path, xml, &error))
        qWarning("The exchange list could not be kept: %s", qPrintable(error));
}

// Returns the first record with that ID, or an empty map when no record has it.
QVariantMap TemplateExchange::templateWithIDInList(const QString& id, const QVariantList& list) {
    for (const QVariant& item : list) {
        const QVariantMap record = item.toMap();
        if (record.contains(str(kExchangeDocumentIDKey)) && documentID(record) == id)
            return record;
    }
    return {};
}

// Returns the minimal-list IDs that need a full fetch. Example: with master A at version 3,
// minimal A at 4 and an unknown B give [A, B], while A at 3 would be left out. A missing version
// reads as 0, and an empty master asks for every ID.
QStringList TemplateExchange::updatedMasterTemplates(const QVariantList& minimal,
                                                     const QVariantList& master) {
    // The version of the first master record of each ID, looked up once per record.
    QHash<QString, qlonglong> known;
    for (const QVariant& item : master) {
        const QVariantMap record = item.toMap();
        if (record.contains(str(kExchangeDocumentIDKey)) && !known.contains(documentID(record)))
            known.insert(documentID(record), record.value(str(kExchangeVersionKey)).toLongLong());
    }
    QStringList ids;
    for (const QVariant& item : minimal) {
        const QVariantMap record = item.toMap();
        const QString id = documentID(record);
        if (master.isEmpty()) {
            ids.append(id);
            continue;
        }
        const auto version = known.constFind(id);
        if (version == known.cend() ||
            record.value(str(kExchangeVersionKey)).toLongLong() > *version)
            ids.append(id);
    }
    return ids;
}

// The result is the fetched records, followed by each old record whose ID the minimal list still
// names and that was not asked for again. Old records no longer listed drop out, and an asked ID
// whose fetch returned nothing is absent.
QVariantList TemplateExchange::mergeMasterList(const QVariantList& fetched,
                                               const QVariantList& oldMaster,
                                               const QVariantList& minimal,
                                               const QStringList& fetchedIDs) {
    QSet<QString> listed;
    for (const QVariant& item : minimal)
        listed.insert(documentID(item.toMap()));
    const QSet<QString> asked(fetchedIDs.begin(), fetchedIDs.end());
    QVariantList merged = fetched;
    for (const QVariant& item : oldMaster) {
        const QString id = documentID(item.toMap());
        if (listed.contains(id) && !asked.contains(id))
            merged.append(item);
    }
    return merged;
}

// Keeps only valid, non-null values. A date given as text becomes a QDateTime, or is removed when
// parseDate cannot read it; a date of any other type is kept as it is.
QVariantMap TemplateExchange::cleanedRecord(const QVariantMap& record) {
    QVariantMap cleaned;
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.value().isValid() && !it.value().isNull())
            cleaned.insert(it.key(), it.value());
    const QString dateKey = str(kExchangeDateKey);
    if (cleaned.value(dateKey).typeId() == QMetaType::QString) {
        const QDateTime date = parseDate(cleaned.value(dateKey).toString());
        if (date.isValid())
            cleaned.insert(dateKey, date);
        else
            cleaned.remove(dateKey);
    }
    return cleaned;
}

// Collects the categories of records that carry the key, each once as spelled (the uniqueness test
// is case-sensitive), then orders them ignoring case.
QStringList TemplateExchange::exchangeTemplateCategories(const QVariantList& master) {
    QStringList categories;
    for (const QVariant& item : master) {
        const QVariantMap record = item.toMap();
        if (!record.contains(str(kExchangeCategoryKey)))
            continue;
        const QString category = record.value(str(kExchangeCategoryKey)).toString();
        if (!categories.contains(category))
            categories.append(category);
    }
    std::sort(categories.begin(), categories.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return categories;
}

QVariantList TemplateExchange::buildFilteredExchangeList(const QVariantList& master,
                                                         const QVariantList& ignored,
                                                         const ExchangeFilter& filter,
                                                         const InstalledVersion& installedVersion) {
    QSet<QString> ignoredIDs;
    for (const QVariant& row : ignored)
        ignoredIDs.insert(documentID(row.toMap().value(str(kExchangeRowInfoKey)).toMap()));
    QVariantList rows;
    const auto add = [&rows](const QVariantMap& record, ExchangeRowStatus status) {
        rows.append(QVariantMap{{str(kExchangeRowInfoKey), record},
                                {str(kExchangeRowStatusKey), int(status)}});
    };
    for (const QVariant& item : master) {
        const QVariantMap record = item.toMap();
        const QString id = documentID(record);
        const bool inCategory =
            !filter.category ||
            record.value(str(kExchangeCategoryKey)).toString() == *filter.category;
        // Ignored IDs are shown only under showIgnored, whatever the category. An installed
        // template appears only when the exchange version is higher: installed 2 with exchange 3
        // gives an updated row, and exchange 2 gives none.
        if (ignoredIDs.contains(id)) {
            if (filter.showIgnored)
                add(record, kExchangeRowIgnored);
        } else if (const std::optional<int32_t> installed = installedVersion(id)) {
            if (filter.showUpdated && inCategory &&
                record.value(str(kExchangeVersionKey)).toLongLong() > *installed)
                add(record, kExchangeRowUpdated);
        } else if (filter.showNew && inCategory) {
            add(record, kExchangeRowNew);
        }
    }
    // The sort is stable, so rows whose names are equal ignoring case keep the master list's
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) {
        const auto name = [](const QVariant& row) {
            return row.toMap()
                .value(str(kExchangeRowInfoKey))
                .toMap()
                .value(str(kExchangeNameKey))
                .toString();
        };
        return name(a).compare(name(b), Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QString TemplateExchange::dateDescription(const QDateTime& date) {
    // Example: an offset of -18000 s is 300 minutes, written -0500, and +19800 s is 330 minutes,
    // written +0530. Leftover seconds of the offset are dropped.
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toString(str("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime TemplateExchange::parseDate(const QString& text) {
    const QString trimmed = text.trimmed();
    QDateTime date = QDateTime::fromString(trimmed, str("yyyy-MM-dd HH:mm:ss t"));
    if (!date.isValid()) {
        // "±HHMM" after the time.
        const qsizetype space = trimmed.lastIndexOf(u' ');
        const QString zone = trimmed.mid(space + 1);
        // The last word must be a sign followed by exactly four characters. Otherwise the date
        // stays invalid and ISO 8601 is tried next.
        if (space > 0 && zone.size() == 5 && (zone[0] == u'+' || zone[0] == u'-')) {
            bool hoursOk = false;
            bool minutesOk = false;
            const int hours = zone.mid(1, 2).toInt(&hoursOk);
            const int minutes = zone.mid(3, 2).toInt(&minutesOk);
            date = QDateTime::fromString(trimmed.left(space), str("yyyy-MM-dd HH:mm:ss"));
            if (date.isValid() && hoursOk && minutesOk)
                date.setTimeZone(
                    QTimeZone((zone[0] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60)));
            else
                date = {};
        }
    }
    if (!date.isValid())
        date = QDateTime::fromString(trimmed, Qt::ISODate);
    return date;
}

QDateTime TemplateExchange::distantPast() {
    // Year 1 in UTC, sent when no earlier check is known, so every change on the server counts as
    // later.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// The conversation.

ExchangeClient::ExchangeClient(QUrl endpoint)
    : internetConnected(resolves), _endpoint(std::move(endpoint)) {}

ExchangeClient::Call ExchangeClient::call(const QString& method, const QVariantList& params,
                                          const char* failure) {
    URLFetch::Options options;
    // Connecting may take at most 20 seconds even with a longer overall timeout; a shorter
    // timeoutMs applies to both.
    options.connectTimeoutMs = std::min(timeoutMs, 20000L);
    options.timeoutMs = timeoutMs;
    options.maxBytes = kMaxExchangeReplyBytes;
    const URLFetch::Result reply =
        URLFetch::post(_endpoint, XmlRpc::encodeCall(method, params), "text/xml", options, abort);
    // Transport errors, undecodable replies and XML-RPC faults each log the caller's message and
    // return an empty Call.
    if (!reply.ok()) {
        qWarning("%s", failure);
        qWarning("Error = %s\n", qPrintable(reply.error));
        return {};
    }
    const XmlRpc::Response response = XmlRpc::decodeResponse(reply.body);
    if (!response.error.isEmpty()) {
        qWarning("%s", failure);
        qWarning("Error = %s\n", qPrintable(response.error));
        return {};
    }
    if (response.isFault) {
        logFault(failure, response);
        return {};
    }
    return {true, response.value};
}

bool ExchangeClient::hasUpdatedTemplates(const std::optional<QDateTime>& lastCheck) {
    // Without a resolvable host no call is made, and the result is false, the same as no changes.
    if (!internetConnected(_endpoint))
        return false;
    const QString since = TemplateExchange::dateDescription(
        lastCheck && lastCheck->isValid() ? *lastCheck : TemplateExchange::distantPast());
    const Call answer =
        call(str("Template_AnyChanges_Since"), {since}, "Failed to retrieve template list.\n");
    // A failed call and a reply that converts to false both report no updates.
    return answer.ok && answer.value.toBool();
}

ExchangeClient::ListResult ExchangeClient::getMasterExchangeList(const QVariantList& oldMaster,
                                                                 bool developerMode,
                                                                 const Progress& progress) {
    ListResult result;
    if (!internetConnected(_endpoint)) {
        result.outcome = Outcome::NoConnection;
        return result;
    }
    const auto usableList = [this](const Call& answer, const char* failure) -> QVariantList {
        if (!answer.ok)
            return {};
        // A map where a list is expected is the server's error object; its message and code are
        // logged, and it counts as no records.
        if (answer.value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap error = answer.value.toMap();
            qWarning("%s", failure);
            qWarning("Message = %s\n", qPrintable(error.value(str("message")).toString()));
            qWarning("Code = %s\n", qPrintable(error.value(str("code")).toString()));
            return {};
        }
        // Once aborted, even a good reply is discarded.
        if (aborted() || answer.value.typeId() != QMetaType::QVariantList)
            return {};
        return TemplateExchange::usableRecords(answer.value.toList());
    };

    QVariantList minimal;
    // When already aborted or the call fails, minimal stays empty, so no IDs are asked for and no
    // old records survive the merge.
    if (!aborted()) {
        const char* failure = "Failed to retrieve minimum-info template list.\n";
        minimal = usableList(
            call(str(developerMode ? "Template_List_All" : "Template_List"), {}, failure), failure);
    }
    const QStringList ids = TemplateExchange::updatedMasterTemplates(minimal, oldMaster);
    QVariantList fetched;
    // fetchedFullRecords is set as soon as a full fetch is attempted, whatever it returns.
    if (!ids.isEmpty() && !aborted()) {
        result.fetchedFullRecords = true;
        const char* failure = "Failed to retrieve maximum-info template list.\n";
        const QVariantList answered = usableList(
            call(str(developerMode ? "Template_List_All_With_Info" : "Template_List_With_Info"),
                 {QVariant(idList(ids))}, failure),
            failure);
        // Only what was asked for: a reply cannot add records of its own.
        const QSet<QString> asked(ids.cbegin(), ids.cend());
        QVariantList full;
        for (const QVariant& item : answered)
            if (asked.contains(TemplateExchange::documentID(item.toMap())))
                full.append(item);
        // Progress counts only records that passed the ID filter, and begin is called only when
        // there are some.
        if (!full.isEmpty() && progress.begin)
            progress.begin(int(full.size()));
        for (const QVariant& item : full) {
            if (aborted())
                break;
            fetched.append(TemplateExchange::cleanedRecord(item.toMap()));
            if (progress.advance)
                progress.advance();
        }
    }
    result.list = TemplateExchange::mergeMasterList(fetched, oldMaster, minimal, ids);
    // An abort at any point yields Aborted with an empty list. Otherwise the outcome is Empty when
    // nothing remains and Listed when records do.
    if (aborted()) {
        result.outcome = Outcome::Aborted;
        result.list.clear();
    } else {
        result.outcome = result.list.isEmpty() ? Outcome::Empty : Outcome::Listed;
    }
    return result;
}
