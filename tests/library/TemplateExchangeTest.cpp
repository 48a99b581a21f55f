// The exchange's records and rows, and the conversation with a test exchange
// on 127.0.0.1.
#include "library/TemplateExchange.h"
#include "support/ExchangeServer.h"

#include <QJsonArray>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Builds an exchange record with only an ID and a version; the name and category keys are added
// only when given, so a null argument leaves the key out altogether rather than empty.
QVariantMap record(const char* id, int version, const char* name = nullptr,
                   const char* category = nullptr) {
    QVariantMap r{{str("template_document_id"), str(id)}, {str("template_version"), version}};
    if (name)
        r.insert(str("template_name"), str(name));
    if (category)
        r.insert(str("template_category"), str(category));
    return r;
}

// Document IDs of the records in list order, read the way TemplateExchange reads them.
QStringList ids(const QVariantList& list) {
    QStringList out;
    for (const QVariant& item : list)
        out.append(TemplateExchange::documentID(item.toMap()));
    return out;
}

// Each row as "id:status", such as "upd:2", so a whole filtered table compares as one string list.
QStringList rowText(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& item : rows) {
        const QVariantMap row = item.toMap();
        out.append(TemplateExchange::documentID(row.value(str("templateInfo")).toMap()) + u':' +
                   QString::number(row.value(str("status")).toInt()));
    }
    return out;
}

QJsonObject toJson(const QVariantMap& map) {
    return QJsonObject::fromVariantMap(map);
}

// Items that are not maps become empty JSON objects, since QVariant::toMap yields an empty map for
// them.
QJsonArray toJson(const QVariantList& list) {
    QJsonArray out;
    for (const QVariant& item : list)
        out.append(toJson(item.toMap()));
    return out;
}

// Captures what the client logs while alive.
class LogCapture {
public:
    // Clears the shared lines and routes every Qt message into them until destroyed; a second
    // capture made while one is alive would clear the first's lines, so one is kept alive at a
    // time.
    LogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // Puts back whichever handler was installed before, so later messages go where they went
    // before the capture.
    ~LogCapture() { qInstallMessageHandler(_previous); }
    static QStringList& lines() {
        // A function-local static, because the handler given to qInstallMessageHandler must be a
        // plain function pointer and cannot capture anything.
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler _previous;
};

// A client for the test exchange: only the loopback host counts as connected, so any other host is
// treated as offline, and each call may wait up to ten seconds.
ExchangeClient clientOf(const ExchangeServer& server) {
    ExchangeClient client(server.endpoint());
    client.internetConnected = [](const QUrl& url) { return url.host() == str("127.0.0.1"); };
    client.timeoutMs = 10000;
    return client;
}

} // namespace

// One master list of six records, checked against installed versions and an ignored list, gives
// the rows each filter produces.
TEST(TemplateExchangeTest, FilterTable) {
    const QVariantList master = {
        record("new", 1, "zeta", "Kids"),        record("upd", 5, "Alpha", "Kids"),
        record("same", 3, "beta", "Kids"),       record("ign", 9, "Gamma", "Travel"),
        record("newtravel", 1, "eta", "Travel"), record("old", 2, "delta", "Kids"),
    };
    // The ignored entry records version 8 while the master lists 9, yet the row still comes out
    // ignored.
    const QVariantList ignored = {
        QVariantMap{{str("templateInfo"), record("ign", 8)}, {str("status"), 2}}};
    // "upd" is behind (4 against 5), "same" equal, "ign" behind but ignored, and "old" ahead of
    // the master (3 against 2), while "new" and "newtravel" are not installed.
    const QMap<QString, int32_t> installed = {
        {str("upd"), 4}, {str("same"), 3}, {str("ign"), 1}, {str("old"), 3}};
    // Answers nullopt for a template that is not installed, which is what makes "new" and
    // "newtravel" count as new.
    const TemplateExchange::InstalledVersion version =
        [&installed](const QString& id) -> std::optional<int32_t> {
        if (!installed.contains(id))
            return std::nullopt;
        return installed.value(id);
    };
    // In these expected rows status 2 marks an update, 3 a new template and 4 an ignored one;
    // "same" and "old" never appear, and rows are ordered by name without regard to case (Alpha,
    // eta, Gamma, zeta). Category filters match exactly, so "kids" finds nothing.
    const struct {
        ExchangeFilter filter;
        QStringList rows;
    } cases[] = {
        {ExchangeFilter::newAndUpdated(), {str("upd:2"), str("newtravel:3"), str("new:3")}},
        {ExchangeFilter::ignored(), {str("ign:4")}},
        {ExchangeFilter::all(), {str("upd:2"), str("newtravel:3"), str("ign:4"), str("new:3")}},
        {ExchangeFilter::ofCategory(str("Kids")), {str("upd:2"), str("new:3")}},
        {ExchangeFilter::ofCategory(str("Travel")), {str("newtravel:3")}},
        {ExchangeFilter::ofCategory(str("kids")), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowText(TemplateExchange::buildFilteredExchangeList(master, ignored, c.filter,
                                                                      version)),
                  c.rows);
}

TEST(TemplateExchangeTest, WhichRecordsToFetchAndTheMerge) {
    const QVariantList master = {record("a", 1), record("b", 2), record("c", 3)};
    // The fetch list holds IDs that the old master lacks or lists at a lower version: in the last
    // case "a" goes from 1 to 2 and "d" is unknown, while "b" dropping from 2 to 1 is not fetched.
    // An empty minimal list fetches nothing, and an empty master fetches everything listed.
    const struct {
        QVariantList minimal;
        QVariantList master;
        QStringList fetch;
    } cases[] = {
        {{}, master, {}},
        {{record("a", 1), record("b", 2)}, {}, {str("a"), str("b")}},
        {{record("a", 1), record("b", 2), record("c", 3)}, master, {}},
        {{record("a", 2), record("b", 1), record("d", 1)}, master, {str("a"), str("d")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateExchange::updatedMasterTemplates(c.minimal, c.master), c.fetch);
    // Fetched first, then the old ones still listed and not fetched, in old order.
    const QVariantList merged = TemplateExchange::mergeMasterList(
        {record("d", 1)}, {record("c", 3), record("a", 1), record("b", 2)},
        {record("a", 1), record("c", 3), record("d", 1)}, {str("d")});
    // "d" was fetched and comes first; "c" and "a" follow in their old master order, and "b",
    // which the new minimal list no longer has, is dropped.
    EXPECT_EQ(ids(merged), (QStringList{str("d"), str("c"), str("a")}));
}

TEST(TemplateExchangeTest, CategoriesAndCleanedRecords) {
    // Records without a category are skipped, the two "Kids" collapse into one, and the order
    // ignores case: Kids, travel, Travel2.
    EXPECT_EQ(TemplateExchange::exchangeTemplateCategories(
                  {record("a", 1, "a", "travel"), record("b", 1, "b", "Kids"), record("c", 1),
                   record("d", 1, "d", "Travel2"), record("e", 1, "e", "Kids")}),
              (QStringList{str("Kids"), str("travel"), str("Travel2")}));
    // A null preview value removes its key, and the date string is read with its offset into UTC:
    // 04:05:06 at +0100 becomes 03:05:06.
    const QVariantMap cleaned =
        TemplateExchange::cleanedRecord({{str("template_name"), str("n")},
                                         {str("template_preview"), QVariant()},
                                         {str("template_date"), str("2024-02-03 04:05:06 +0100")}});
    EXPECT_FALSE(cleaned.contains(str("template_preview")));
    EXPECT_EQ(cleaned.value(str("template_date")).toDateTime(),
              QDateTime(QDate(2024, 2, 3), QTime(3, 5, 6), QTimeZone::utc()));
}

TEST(TemplateExchangeTest, DatesGoOutWithTheirOffset) {
    // The distant-past sentinel, written with a zero offset, is what a change check sends when no
    // date was stored.
    EXPECT_EQ(TemplateExchange::dateDescription(TemplateExchange::distantPast()),
              str("0001-01-01 00:00:00 +0000"));
    // An offset of -(5 * 3600 + 1800) = -19800 seconds is written as -0530, with the local clock
    // time left as it was.
    EXPECT_EQ(TemplateExchange::dateDescription(
                  QDateTime(QDate(2024, 12, 1), QTime(8, 9, 10), QTimeZone(-(5 * 3600 + 1800)))),
              str("2024-12-01 08:09:10 -0530"));
}

TEST(TemplateExchangeTest, ChangeCheckSendsTheStoredDateOrTheDistantPast) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    // The "changed" state makes every change check answer yes.
    server.setState({{str("changed"), true}});
    ExchangeClient client = clientOf(server);
    EXPECT_TRUE(client.hasUpdatedTemplates(std::nullopt));
    EXPECT_TRUE(
        client.hasUpdatedTemplates(QDateTime(QDate(2025, 6, 7), QTime(1, 2, 3), QTimeZone::utc())));
    // Each recorded call is a pair of method name and parameter array; the change check sends one
    // parameter, the date string.
    const QJsonArray calls = server.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toArray()[1].toArray(), (QJsonArray{str("0001-01-01 00:00:00 +0000")}));
    EXPECT_EQ(calls[1].toArray()[1].toArray(), (QJsonArray{str("2025-06-07 01:02:03 +0000")}));
    // Without a connection nothing is asked.
    client.internetConnected = [](const QUrl&) { return false; };
    // With no connection the check answers false without calling, leaving the server's call count
    // at two.
    EXPECT_FALSE(client.hasUpdatedTemplates(std::nullopt));
    EXPECT_EQ(server.calls().size(), 2);
}

TEST(TemplateExchangeTest, ListUpdateFetchesOnlyNewOrChangedRecords) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const QVariantList listed = {record("a", 1), record("b", 2)};
    const QVariantList full = {record("a", 1, "A", "Kids"), record("b", 2, "B", "Travel")};
    server.setState({{str("minimal"), toJson(listed)}, {str("full"), toJson(full)}});
    ExchangeClient client = clientOf(server);
    // Stays at -1 unless the begin callback runs.
    int begun = -1;
    int advanced = 0;
    // Starting from an empty old list, every listed record is new and fetched in full; here the
    // begin callback receives 2 and the step callback runs twice.
    ExchangeClient::ListResult first =
        client.getMasterExchangeList({}, false, {[&](int n) { begun = n; }, [&] { ++advanced; }});
    ASSERT_EQ(first.outcome, ExchangeClient::Outcome::Listed);
    EXPECT_EQ(ids(first.list), (QStringList{str("a"), str("b")}));
    EXPECT_EQ(begun, 2);
    EXPECT_EQ(advanced, 2);
    // A fetch asks for the minimal list first, then the full records.
    EXPECT_EQ(server.calledMethods(),
              (QStringList{str("Template_List"), str("Template_List_With_Info")}));

    // Same versions: no full-record call, the old order kept.
    const QVariantList old = {first.list[1], first.list[0]};
    ExchangeClient::ListResult same = client.getMasterExchangeList(old, false);
    EXPECT_FALSE(same.fetchedFullRecords);
    EXPECT_EQ(ids(same.list), (QStringList{str("b"), str("a")}));
    // Only the minimal list was asked for this time: three calls in all.
    EXPECT_EQ(server.calledMethods().size(), 3);

    // "a" no longer listed, "b" updated: only "b" asked for, "a" dropped.
    server.setState({{str("minimal"), toJson(QVariantList{record("b", 3)})},
                     {str("full"), toJson(QVariantList{record("b", 3, "B2")})}});
    // With the second argument true the full records come from Template_List_All_With_Info, whose
    // single parameter is the array of IDs to fetch, here only "b".
    ExchangeClient::ListResult next = client.getMasterExchangeList(first.list, true);
    EXPECT_EQ(ids(next.list), (QStringList{str("b")}));
    EXPECT_EQ(next.list[0].toMap().value(str("template_name")).toString(), str("B2"));
    const QJsonArray calls = server.calls();
    EXPECT_EQ(calls.last().toArray()[0].toString(), str("Template_List_All_With_Info"));
    EXPECT_EQ(calls.last().toArray()[1].toArray(), (QJsonArray{QJsonArray{str("b")}}));
}

TEST(TemplateExchangeTest, FaultsAreLoggedAndLeaveAnEmptyList) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const QVariantList listed = {record("a", 1)};
    const struct {
        const char* faulting;
        const char* firstLine;
        QStringList keptIDs;
    } cases[] = {
        {"Template_AnyChanges_Since", "Failed to retrieve template list.\n", {}},
        {"Template_List", "Failed to retrieve minimum-info template list.\n", {}},
        {"Template_List_With_Info", "Failed to retrieve maximum-info template list.\n", {str("a")}},
    };
    for (const auto& c : cases) {
        // Setting the state anew on each pass replaces the previous case's fault.
        server.setState({{str("minimal"), toJson(QVariantList{record("a", 1), record("n", 1)})},
                         {str("full"), toJson(listed)},
                         {str("fault"), QJsonArray{str(c.faulting)}}});
        ExchangeClient client = clientOf(server);
        // Made inside the loop, so its constructor clears the lines and only this case's messages
        // are read.
        LogCapture log;
        // The change check fails on its own method; the other two faults go through a list update.
        if (str(c.faulting) == str("Template_AnyChanges_Since")) {
            EXPECT_FALSE(client.hasUpdatedTemplates(std::nullopt));
        } else {
            // The old master knows "a": a failed full-record call keeps it.
            const ExchangeClient::ListResult result = client.getMasterExchangeList(listed, false);
            // A failed minimal list leaves nothing, not even "a"; a failed full-record call keeps
            // "a" from the old master but drops "n", which only the new list had.
            EXPECT_EQ(ids(result.list), c.keptIDs) << c.faulting;
        }
        const QStringList lines = LogCapture::lines();
        // Further lines may follow; only the first four are checked, and the extra text only by
        // its prefix.
        ASSERT_GE(lines.size(), 4) << c.faulting;
        EXPECT_EQ(lines[0], str(c.firstLine));
        EXPECT_EQ(lines[1], str("Fault String = exchange closed\n"));
        EXPECT_EQ(lines[2], str("Fault Code = 7\n"));
        EXPECT_TRUE(lines[3].startsWith(str("Fault Extra = "))) << lines[3].toStdString();
    }
}

TEST(TemplateExchangeTest, AbortDropsTheResult) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    server.setState({{str("minimal"), toJson(QVariantList{record("a", 1)})},
                     {str("full"), toJson(QVariantList{record("a", 1)})}});
    ExchangeClient client = clientOf(server);
    // The abort flag is already set, so the update stops before sending anything.
    std::atomic<bool> abort{true};
    client.abort = &abort;
    const ExchangeClient::ListResult result = client.getMasterExchangeList({}, false);
    EXPECT_EQ(result.outcome, ExchangeClient::Outcome::Aborted);
    EXPECT_TRUE(result.list.isEmpty());
    EXPECT_TRUE(server.calls().isEmpty());
    // The flag is still set here, yet the outcome is NoConnection: a missing connection is
    // reported ahead of an abort.
    client.internetConnected = [](const QUrl&) { return false; };
    EXPECT_EQ(client.getMasterExchangeList({}, false).outcome,
              ExchangeClient::Outcome::NoConnection);
}

TEST(TemplateExchangeTest, AHostileListIsCutToASensibleCountWithoutRecordsLackingAnID) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    // Four records without a usable string ID (none, version only, empty, a number) precede "a",
    // followed by more valid records than the client takes.
    QJsonArray listed = {QJsonObject{}, QJsonObject{{str("template_version"), 1}},
                         QJsonObject{{str("template_document_id"), str("")}},
                         QJsonObject{{str("template_document_id"), 5}}, toJson(record("a", 1))};
    for (int i = 0; i < kMaxExchangeTemplates + 500; ++i)
        listed.append(toJson(record(qPrintable(QStringLiteral("x%1").arg(i)), 1)));
    // The full reply also carries a record without an ID and one that was never asked for; neither
    // makes it into the list.
    const QJsonArray full = {toJson(record("a", 1, "A")),
                             QJsonObject{{str("template_name"), str("no ID")}},
                             toJson(record("unasked", 1, "Unasked"))};
    server.setState({{str("minimal"), listed}, {str("full"), full}});
    ExchangeClient client = clientOf(server);
    const ExchangeClient::ListResult result = client.getMasterExchangeList({}, false);
    EXPECT_EQ(result.outcome, ExchangeClient::Outcome::Listed);
    // Only "a" survives, since the other requested IDs got no full record in the reply.
    EXPECT_EQ(ids(result.list), QStringList{str("a")});
    const QJsonArray calls = server.calls();
    ASSERT_EQ(calls.size(), 2);
    // The only parameter of the full-record call is the array of requested IDs.
    const QJsonArray asked = calls.last().toArray()[1].toArray()[0].toArray();
    // The request is cut to kMaxExchangeTemplates IDs, and because it starts with "a" the four
    // records without an ID were left out before counting.
    EXPECT_EQ(asked.size(), kMaxExchangeTemplates);
    EXPECT_EQ(asked.first().toString(), str("a"));
}

TEST(TemplateExchangeTest, AReplyLargerThanAnyListIsRefused) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    QVariantMap huge = record("a", 1);
    // A name of kMaxExchangeReplyBytes characters makes the minimal reply larger than the client
    // accepts.
    huge.insert(str("template_name"), QString(int(kMaxExchangeReplyBytes), u'n'));
    server.setState({{str("minimal"), toJson(QVariantList{huge})},
                     {str("full"), toJson(QVariantList{record("a", 1, "A")})}});
    ExchangeClient client = clientOf(server);
    LogCapture log;
    const ExchangeClient::ListResult result = client.getMasterExchangeList({}, false);
    // The oversized reply is treated as an empty list, so the full-record call is never made.
    EXPECT_EQ(result.outcome, ExchangeClient::Outcome::Empty);
    EXPECT_TRUE(result.list.isEmpty());
    EXPECT_EQ(server.calledMethods(), QStringList{str("Template_List")});
}
