// The template manager window's exchange tab against a test exchange on
// 127.0.0.1, worked as a user would.
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateExchange.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintInfo.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "support/CatalogViewSwitches.h"
#include "support/ExchangeServer.h"
#include "support/HostilePictures.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Localized text for a key; UI checks compare against these so they hold in any language.
QString text(const char* key) {
    return localizedString(str(key));
}

// The shared manager that the window's installs go into and that the tests read back.
NewTemplateManager* library() {
    return NewTemplateManager::sharedTemplateManager();
}

// Builds a one-photo template with the given ID, name and version, category Kids and a 200 by 100
// custom paper, writes it into a temporary folder and returns the file's bytes; the folder is
// removed on return, and an unreadable file yields an empty array. EXPECT is used because a
// function returning a value cannot use ASSERT.
QByteArray templateBytes(const QString& id, const QString& name, int32_t version) {
    TemplateDocument page;
    page.setDocumentID(id);
    page.setDocName(name);
    page.setDocCategory(str("Kids"));
    page.setDocChangeVersion(version);
    PrintInfo info;
    info.setPaperName(str("Custom"));
    info.setPaperSize({200, 100});
    page.setPrintInfo(info);
    page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {50, 50}));
    QTemporaryDir dir;
    const QString path = dir.filePath(str("t.vyxTemplate"));
    QString error;
    EXPECT_TRUE(page.writeToFileOfType(path, str(kTemplateDocumentType), &error));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes straight into the library folder as "<name>.vyxTemplate" and rescans, so the
// manager lists the template without going through its own install path.
void installTemplate(const QString& id, const QString& name, int32_t version) {
    ASSERT_TRUE(QDir().mkpath(library()->templatesFolderPath()));
    QFile file(QDir(library()->templatesFolderPath()).filePath(name + str(".vyxTemplate")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(templateBytes(id, name, version));
    file.close();
    library()->scanForChanges();
}

// Packs the data as a gzip stream whose header carries storedName as the file name inside it; one
// test stores a name that climbs out of its folder.
QByteArray gzipped(const QByteArray& data, const QByteArray& storedName) {
    z_stream stream{};
    // Adding 16 to MAX_WBITS asks zlib for a gzip wrapper rather than a zlib one; zlib takes the
    // header only after this call and before the first deflate.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // A local copy gives the header a writable, zero-terminated name that lives until deflate has
    // written it.
    QByteArray name = storedName;
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name.data());
    deflateSetHeader(&stream, &header);
    // deflateBound covers the compressed data; the extra 64 bytes plus the name's length leave
    // room for the gzip header and trailer, so a single Z_FINISH call can complete the stream.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64 + name.size(),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes deflate actually wrote.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A full exchange record in category Kids; without a location it has no download address, as the
// "noloc" row below has.
QJsonObject record(const char* id, int version, const char* name, const QString& location = {}) {
    QJsonObject r{{str("template_document_id"), str(id)},
                  {str("template_version"), version},
                  {str("template_name"), str(name)},
                  {str("template_category"), str("Kids")}};
    if (!location.isEmpty())
        r.insert(str("template_location"), location);
    return r;
}

// Reduces full records to the ID and version the minimal list call returns, so both lists the
// server gives agree.
QJsonArray minimal(const QJsonArray& full) {
    QJsonArray out;
    for (const QJsonValue& value : full) {
        const QJsonObject r = value.toObject();
        out.append(QJsonObject{{str("template_document_id"), r[str("template_document_id")]},
                               {str("template_version"), r[str("template_version")]}});
    }
    return out;
}

// Everything under the folder, relative to it.
QStringList listing(const QString& folder) {
    QStringList found;
    // Hidden entries are included, so a leftover dot-file shows up as well.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    return found;
}

class TemplateExchangeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the stored panel, filter, master list, ignored list, last check date and exchange
        // address, and deletes the kept list file, so each test starts with no list and an empty
        // library.
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const char* key :
             {kTemplateManagerActivePanelKey, kTemplateManagerFilterKey,
              kTemplateManagerMasterExchangeListKey, kTemplateManagerIgnoredExchangeListKey,
              kTemplateManagerLastExchangeCheckDateKey, kTemplateManagerExchangeURLKey})
            defaults.removeObjectForKey(str(key));
        QFile::remove(TemplateExchange::masterListFilePath());
        emptyLibrary();
    }
    void TearDown() override {
        // The controller goes first, then the library folder; draining events lets queued work
        // from the window run out before the next test.
        controller.reset();
        emptyLibrary();
        drainEvents();
    }

    static void emptyLibrary() {
        QDir(library()->templatesFolderPath()).removeRecursively();
        library()->scanForChanges();
    }

    TemplateManagerWindowController& open(const QUrl& endpoint) {
        // The exchange address reaches the controller through the stored setting, so it is written
        // before the controller is made.
        UserDefaults::standardUserDefaults().setObjectForKey(endpoint.toString(),
                                                             str(kTemplateManagerExchangeURLKey));
        controller = std::make_unique<TemplateManagerWindowController>();
        // Only the loopback host counts as connected, so any call or download to another host is
        // treated as offline.
        controller->internetConnected = [](const QUrl& url) {
            return url.host() == str("127.0.0.1");
        };
        controller->exchangeTimeoutMs = 10000;
        controller->activate();
        EXPECT_TRUE(waitFor([this] { return controller->window()->isVisible(); }));
        QTabWidget& tabs = *controller->tabPanelView();
        // The exchange panel is the last tab.
        tabs.setCurrentIndex(tabs.count() - 1);
        drainEvents();
        return *controller;
    }

    void check() {
        // The update runs in the background: it is already under way right after the click, and
        // the helper waits for it to finish.
        QTest::mouseClick(controller->exchangeCheckButton(), Qt::LeftButton);
        EXPECT_TRUE(controller->isUpdatingList());
        EXPECT_TRUE(waitFor([this] { return !controller->isUpdatingList(); }));
        drainEvents();
    }

    QStringList rows() {
        QStringList out;
        VQToolTipTableView* table = controller->exchangeTable();
        for (int row = 0; row < table->model()->rowCount(); ++row)
            out.append(table->model()->index(row, 0).data().toString() + u' ' +
                       table->model()->index(row, 1).data().toString());
        return out;
    }

    void chooseFilter(const QString& title) {
        QComboBox& menu = *controller->exchangeFilterMenu();
        const int index = menu.findText(title);
        // Index 0 is never taken as a match for a filter title.
        ASSERT_GT(index, 0) << title.toStdString();
        menu.setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
        // signal is emitted by hand to run the controller's filter change.
        Q_EMIT menu.activated(index);
        drainEvents();
    }

    void selectAll() {
        controller->exchangeTable()->selectAll();
        drainEvents();
    }

    // Finds a menu action by the tag stored in its data; null when no action has that tag.
    QAction* item(int tag) {
        for (QAction* action : controller->exchangeActionMenu()->actions())
            if (action->data().toInt() == tag)
                return action;
        return nullptr;
    }

    // Runs Install from the action menu, answering the replace question.
    void install() {
        QAction* installItem = item(kExchangeInstallTag);
        ASSERT_TRUE(installItem);
        // The action is triggered only once the controller enables it for the current selection.
        ASSERT_TRUE(controller->validateMenuItem(*installItem));
        installItem->trigger();
    }

    bool batchDone() {
        // A batch is over once no file is downloading and the progress panel has closed.
        return !controller->filesAreDownloading() && !controller->progressPanel()->isVisible();
    }

    TestHost host;
    CatalogViewSwitches services;
    // Held by the fixture so TearDown can destroy the window before emptying the library.
    std::unique_ptr<TemplateManagerWindowController> controller;
};

} // namespace

TEST_F(TemplateExchangeWindow, CheckShowsNewAndUpdatedRowsAndInstallReplacesTheConfirmedUpdate) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    // "upd" is installed one version behind the exchange and "same" at the exchange's version, so
    // only the new template and the update show as rows.
    installTemplate(str("upd"), str("Updated"), 0x01000000);
    installTemplate(str("same"), str("Same"), 0x02000000);
    // Each download is gzipped with its template's file name stored in the header.
    for (const auto& [file, id, name, version] :
         {std::tuple{"new.gz", "new", "Fresh", 0x01000000},
          std::tuple{"upd.gz", "upd", "Updated", 0x01100000}}) {
        QFile out(QDir(server.filesFolder()).filePath(str(file)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(
            gzipped(templateBytes(str(id), str(name), version), QByteArray(name) + ".vyxTemplate"));
    }
    // "same" has no location, but it never needs a download.
    const QJsonArray full = {record("new", 0x01000000, "Fresh", server.fileURL(str("new.gz"))),
                             record("upd", 0x01100000, "Updated", server.fileURL(str("upd.gz"))),
                             record("same", 0x02000000, "Same")};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});

    open(server.endpoint());
    // Before any check the message reads NEVER and the description says the exchange is
    // unavailable.
    EXPECT_EQ(controller->exchangeMessageField()->text(), text("NEVER"));
    EXPECT_EQ(controller->exchangeDescriptionField()->text(),
              text("EXCHANGE_UNAVAILABLE_DESCRIPTION"));
    check();
    // A manual check begins with the minimal list, with no change check before it.
    EXPECT_EQ(server.calls().at(0).toArray().at(0).toString(), str("Template_List"));
    EXPECT_NE(controller->exchangeMessageField()->text(), text("NEVER"));
    EXPECT_EQ(rows(), (QStringList{str("N Fresh"), str("U Updated")}));
    // Our five items, then the categories.
    QComboBox& menu = *controller->exchangeFilterMenu();
    // Six entries: five fixed ones, then the only category, Kids, at index 5.
    ASSERT_EQ(menu.count(), 6);
    EXPECT_EQ(menu.itemText(1), text("NEW_AND_UPDATED"));
    EXPECT_EQ(menu.itemText(5), str("Kids"));

    selectAll();
    int asked = 0;
    // Confirms every alert and counts the replace questions; only "upd" replaces an installed
    // template, so exactly one is expected.
    ModalAlert::ScopedResponder answer([&asked](const ModalAlert::Request& request) {
        if (request.title == text("REPLACE_TEMP"))
            ++asked;
        return int(ModalAlert::DefaultReturn);
    });
    install();
    ASSERT_TRUE(waitFor([this] { return batchDone() && library()->templateWithID(str("new")); }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(controller->failedTemplateDownloads().isEmpty());
    EXPECT_EQ(library()->templateWithID(str("new"))->version(), 0x01000000);
    EXPECT_EQ(library()->templateWithID(str("upd"))->version(), 0x01100000);
    // Both templates now match the exchange's versions, so no row is left under the default
    // filter.
    EXPECT_EQ(rows(), QStringList());
    QProgressBar& bar = *controller->progressBar();
    // The bar ends full once the batch completes.
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(TemplateExchangeWindow, FailedDownloadsAreReportedAndNothingLandsOutsideItsFolders) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const auto put = [&server](const char* name, const QByteArray& bytes) {
        QFile out(QDir(server.filesFolder()).filePath(str(name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // Not gzip data, so unpacking it fails.
    put("plain.gz", "<html>not packed</html>");
    // The stored name climbs two folders up; no x.vyxTemplate may appear outside the server's
    // folder afterwards.
    put("escape.gz", gzipped("junk", "../../x.vyxTemplate"));
    // Two locations ending in one name: both arrive.
    QDir(server.filesFolder()).mkdir(str("a"));
    // Both locations end in same.gz, yet each template arrives: one download must not overwrite
    // the other.
    put("a/same.gz", gzipped(templateBytes(str("s1"), str("One"), 1), "One.vyxTemplate"));
    put("same.gz", gzipped(templateBytes(str("s2"), str("Two"), 1), "Two.vyxTemplate"));
    // "missing.gz" is never written, so its download fails; the file and ftp locations are not web
    // addresses; "noloc" has no location at all.
    const QJsonArray full = {record("gone", 1, "Gone", server.fileURL(str("missing.gz"))),
                             record("plain", 1, "Plain", server.fileURL(str("plain.gz"))),
                             record("esc", 1, "Escape", server.fileURL(str("escape.gz"))),
                             record("s1", 1, "One", server.fileURL(str("a/same.gz"))),
                             record("s2", 1, "Two", server.fileURL(str("same.gz"))),
                             record("noloc", 1, "Nowhere"),
                             record("file", 1, "Local", str("file:///etc/passwd")),
                             record("ftp", 1, "Ftp", str("ftp://127.0.0.1/x.gz"))};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    // All eight rows show, including those that cannot be downloaded.
    ASSERT_EQ(rows().size(), 8);
    selectAll();
    ModalAlert::ScopedResponder answer(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });
    install();
    ASSERT_TRUE(waitFor([this] { return batchDone(); }));
    drainEvents();
    EXPECT_TRUE(library()->templateWithID(str("s1")));
    EXPECT_TRUE(library()->templateWithID(str("s2")));
    QStringList failed;
    for (const ExchangeDownload& download : controller->failedTemplateDownloads()) {
        failed.append(download.displayName);
        EXPECT_FALSE(download.reason.isEmpty()) << download.displayName.toStdString();
    }
    failed.sort();
    // Five failures, each with a reason; the row without a location is not among them.
    EXPECT_EQ(failed,
              (QStringList{str("Escape"), str("Ftp"), str("Gone"), str("Local"), str("Plain")}));
    for (const ExchangeDownload& download : controller->failedTemplateDownloads()) {
        // Locations that are not web addresses get the TM_DOWNLOAD_NOT_WEB reason filled with the
        // location.
        if (download.location.startsWith(str("file:")) ||
            download.location.startsWith(str("ftp:"))) {
            EXPECT_EQ(download.reason,
                      stringWithFormat(text("TM_DOWNLOAD_NOT_WEB"), download.location));
        }
    }
    EXPECT_TRUE(controller->downloadErrorPanel()->isVisible());
    EXPECT_EQ(controller->failedFilesTable()->model()->rowCount(), 5);
    // Download and unpack folders are gone; only the templates remain.
    EXPECT_TRUE(controller->tempDownloadFolderPath().isEmpty());
    // The server's files lie under the home folder too, so everything under the parent of its
    // files folder is exempt from the check below.
    const QString serverFolder =
        QDir::home().relativeFilePath(QFileInfo(server.filesFolder()).path());
    for (const QString& entry : listing(QDir::homePath()))
        EXPECT_TRUE(entry.startsWith(serverFolder) ||
                    !(entry.endsWith(str("x.vyxTemplate")) || entry.endsWith(str(".gz"))))
            << entry.toStdString();
    // Nothing is left in the host's temporary folder.
    EXPECT_TRUE(listing(host.tempFolder()).isEmpty());
}

TEST_F(TemplateExchangeWindow, CancelMidDownloadInstallsNothingAndRemovesTheFolders) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    LocalHttpServer files;
    ASSERT_TRUE(files.isListening());
    LocalHttpServer::Reply silent;
    // A reply that never comes keeps the download running until it is cancelled.
    silent.hang = true;
    files.setReply("/slow.gz", silent);
    const QJsonArray full = {record("slow", 1, "Slow", QString::fromLatin1(files.url("/slow.gz")))};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    selectAll();
    install();
    ASSERT_TRUE(waitFor([this] { return controller->filesAreDownloading(); }));
    // Waiting for the request to reach the server makes the cancel land mid-download rather than
    // before the download starts.
    ASSERT_TRUE(waitFor([&files] { return files.requestCount("/slow.gz") > 0; }));
    // Read while the download runs, since the path is cleared when the batch ends.
    const QString folder = controller->tempDownloadFolderPath();
    ASSERT_TRUE(QDir(folder).exists());
    QTest::mouseClick(controller->progressCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return batchDone(); }));
    EXPECT_FALSE(library()->templateWithID(str("slow")));
    // The folder read mid-download must be gone after the cancel.
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(listing(host.tempFolder()).isEmpty());
    QProgressBar& bar = *controller->progressBar();
    // A cancelled batch still leaves the bar full.
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(TemplateExchangeWindow, ASilentExchangeLeavesTheWindowResponsiveUntilItsTimeOut) {
    LocalHttpServer silent;
    ASSERT_TRUE(silent.isListening());
    LocalHttpServer::Reply hang;
    hang.hang = true;
    // The exchange endpoint itself never answers.
    silent.setReply("/RPC2", hang);
    open(QUrl(QString::fromLatin1(silent.url("/RPC2"))));
    // Set after opening so it governs the check below; the 1400 ms bound further down leaves 100
    // ms of slack under it.
    controller->exchangeTimeoutMs = 1500;
    int ticks = 0;
    // A 20 ms timer on the main thread: over at least 1.4 seconds up to about 70 ticks can fire,
    // so more than 30 shows the loop kept running while the call waited.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(controller->exchangeCheckButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !controller->isUpdatingList(); }));
    EXPECT_GE(clock.elapsed(), 1400);
    // The main thread kept turning its loop while the call waited.
    EXPECT_GT(ticks, 30);
    // A timed-out update leaves no list.
    EXPECT_FALSE(controller->hasMasterExchangeList());
}

TEST_F(TemplateExchangeWindow, CancelOfAListUpdateKeepsListAndFilterMenu) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const QJsonArray full = {record("a", 1, "A")};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    ASSERT_EQ(rows(), QStringList{str("N A")});
    // From here the minimal-list call fails.
    server.setState(
        {{str("minimal"), QJsonArray{}}, {str("fault"), QJsonArray{str("Template_List")}}});
    QTest::mouseClick(controller->exchangeCheckButton(), Qt::LeftButton);
    // The progress panel is titled as soon as the button is clicked.
    EXPECT_EQ(controller->progressPanel()->windowTitle(), text("UPDATING_EXCHANGELIST"));
    QTest::mouseClick(controller->progressCancelButton(), Qt::LeftButton);
    // Cancel shows CANCELING until the update actually stops.
    EXPECT_EQ(controller->progressMessage()->text(), text("CANCELING"));
    ASSERT_TRUE(waitFor([this] { return !controller->isUpdatingList(); }));
    // The cancelled update leaves the earlier row and all six filter entries.
    EXPECT_EQ(rows(), QStringList{str("N A")});
    EXPECT_EQ(controller->exchangeFilterMenu()->count(), 6);
    // Not cancelled, the failed list clears it.
    check();
    // A failed update that is not cancelled clears the list, and the menu loses the Kids category,
    // dropping to its five fixed entries.
    EXPECT_EQ(rows(), QStringList());
    EXPECT_FALSE(controller->hasMasterExchangeList());
    EXPECT_EQ(controller->exchangeFilterMenu()->count(), 5);
}

TEST_F(TemplateExchangeWindow, TheListIsKeptOutOfTheSettingsFileAndSurvivesAReopening) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const QJsonArray full = {record("a", 1, "A"), record("b", 1, "B")};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    ASSERT_EQ(rows(), (QStringList{str("N A"), str("N B")}));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Synchronizing first makes the file on disk hold every setting written so far.
    defaults.synchronize();
    QFile settings(defaults.filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray written = settings.readAll();
    // Neither a record key nor the list's settings key may appear in the settings file; the list
    // lives in its own file instead.
    EXPECT_FALSE(written.contains("template_document_id"));
    EXPECT_FALSE(written.contains(kTemplateManagerMasterExchangeListKey));
    EXPECT_TRUE(QFileInfo::exists(TemplateExchange::masterListFilePath()));

    // A new window, as after a restart, shows the kept list without asking.
    controller.reset();
    drainEvents();
    // Counts the calls made so far, so the reopened window can be shown to make none.
    const int calls = int(server.calls().size());
    open(server.endpoint());
    EXPECT_EQ(rows(), (QStringList{str("N A"), str("N B")}));
    EXPECT_EQ(server.calls().size(), calls);
}

TEST_F(TemplateExchangeWindow, AListAnEarlierVersionKeptInTheSettingsIsMovedOutOfThem) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A list as stored in the settings: one good record and one without an ID.
    defaults.setObjectForKey(QVariantList{QVariantMap{{str("template_document_id"), str("old")},
                                                      {str("template_version"), 1},
                                                      {str("template_name"), str("Old")},
                                                      {str("template_category"), str("Kids")}},
                                          QVariantMap{{str("template_name"), str("No ID")}}},
                             str(kTemplateManagerMasterExchangeListKey));
    // Nothing answers at this endpoint, so rows can only come from the stored list.
    open(QUrl(str("http://127.0.0.1:1/RPC2")));
    // The record without an ID is dropped on the way.
    EXPECT_EQ(rows(), QStringList{str("N Old")});
    // The settings key is removed once the list has moved to its file.
    EXPECT_FALSE(defaults.objectForKey(str(kTemplateManagerMasterExchangeListKey)).isValid());
    EXPECT_TRUE(QFileInfo::exists(TemplateExchange::masterListFilePath()));
}

// No list of the exchange's templates takes more than a few megabytes: a
// larger file was not written here, and is set aside unread.
TEST_F(TemplateExchangeWindow, AStoredListLargerThanAnyListIsSetAsideUnreadAndFetchedAgain) {
    const QString path = TemplateExchange::masterListFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A well-formed list whose description alone is three times kMaxExchangeListFileBytes.
    const QByteArray large =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
        "<key>template_document_id</key><string>big</string>"
        "<key>template_version</key><integer>1</integer>"
        "<key>template_name</key><string>Big</string>"
        "<key>template_category</key><string>Kids</string>"
        "<key>template_description</key><string>" +
        QByteArray(3 * kMaxExchangeListFileBytes, 'a') + "</string></dict></array></plist>\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(large), large.size());
    }
    const OddFiles::PeakMemory peak;
    open(QUrl(str("http://127.0.0.1:1/RPC2")));
    // Growth under twice the limit shows that the file, three times the limit, was not read into
    // memory.
    EXPECT_LT(peak.growth(), 2 * kMaxExchangeListFileBytes) << "the file was read";
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(controller->hasMasterExchangeList());
    // The file is moved aside under a ".damaged-" suffix, whole and unread, rather than deleted.
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList copies = QFileInfo(path).dir().entryList(
        {QFileInfo(path).fileName() + str(".damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(QFileInfo(path).dir().filePath(copies.first())).size(), large.size());
    // SetUp removes only the list file itself, so the copy is removed here.
    QFile::remove(QFileInfo(path).dir().filePath(copies.first()));
}

TEST_F(TemplateExchangeWindow, IgnoredUpdateShowsOnlyUnderIgnoredAndAll) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    installTemplate(str("upd"), str("Updated"), 1);
    installTemplate(str("same"), str("Same"), 1);
    const QJsonArray full = {record("upd", 2, "Updated"), record("new", 1, "Fresh"),
                             record("same", 1, "Same")};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    ASSERT_EQ(rows(), (QStringList{str("N Fresh"), str("U Updated")}));

    // An update without a location still asks before replacing; Cancel downloads nothing.
    controller->exchangeTable()->selectRowIndex(1);
    QStringList asked;
    {
        ModalAlert::ScopedResponder answer([&asked](const ModalAlert::Request& request) {
            asked.append(request.title);
            // The alternate button declines the replace question.
            return int(ModalAlert::AlternateReturn);
        });
        install();
        drainEvents();
        // A short wait lets queued work run before the panel is checked.
        QTest::qWait(50);
        drainEvents();
    }
    EXPECT_EQ(asked, QStringList{text("REPLACE_TEMP")});
    // No progress panel: declining the replace started no download.
    EXPECT_FALSE(controller->progressPanel()->isVisible());

    controller->exchangeTable()->selectRowIndex(1);
    // The Ignore item is found by its text with the mnemonic marker stripped.
    for (QAction* action : controller->exchangeActionMenu()->actions())
        if (Mnemonics::plainText(action->text()) == text("TM_EXCHANGE_IGNORE_ITEM"))
            action->trigger();
    // Once ignored, the update shows only under Ignored and All, marked I.
    const struct {
        const char* filter;
        QStringList rows;
    } cases[] = {
        {"NEW_AND_UPDATED", {str("N Fresh")}},
        {"IGNORED", {str("I Updated")}},
        {"ALL", {str("N Fresh"), str("I Updated")}},
    };
    for (const auto& c : cases) {
        chooseFilter(text(c.filter));
        EXPECT_EQ(rows(), c.rows) << c.filter;
    }
    chooseFilter(str("Kids"));
    // Kids shows only the new template, though the ignored one is in Kids as well.
    EXPECT_EQ(rows(), QStringList{str("N Fresh")});
    // Kept across windows, with the chosen filter.
    controller->window()->close();
    drainEvents();
    controller.reset();
    open(server.endpoint());
    // The reopened window restores the chosen filter and the ignored entry.
    EXPECT_EQ(controller->exchangeFilterMenu()->currentText(), str("Kids"));
    chooseFilter(text("IGNORED"));
    EXPECT_EQ(rows(), QStringList{str("I Updated")});
    controller->exchangeTable()->selectRowIndex(0);
    QAction* acknowledge = item(kExchangeAcknowledgeTag);
    ASSERT_TRUE(controller->validateMenuItem(*acknowledge));
    // Acknowledging takes the row off the ignored list.
    acknowledge->trigger();
    EXPECT_EQ(rows(), QStringList());
    chooseFilter(text("NEW_AND_UPDATED"));
    // The acknowledged template shows again as an update.
    EXPECT_EQ(rows(), (QStringList{str("N Fresh"), str("U Updated")}));
}

TEST_F(TemplateExchangeWindow, ThumbnailsLoadOffTheMainThreadAndLateOnesAreDropped) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    LocalHttpServer silent;
    ASSERT_TRUE(silent.isListening());
    LocalHttpServer::Reply hang;
    hang.hang = true;
    // This thumbnail's address never answers.
    silent.setReply("/slow.png", hang);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QDir(server.filesFolder()).filePath(str("red.png"))));
    QJsonObject slow = record("a", 1, "A");
    slow.insert(str("template_thumbnail"), QString::fromLatin1(silent.url("/slow.png")));
    QJsonObject shown = record("b", 1, "B");
    shown.insert(str("template_thumbnail"), server.fileURL(str("red.png")));
    QJsonObject broken = record("c", 1, "C");
    broken.insert(str("template_thumbnail"), server.fileURL(str("missing.png")));
    const QJsonArray full = {slow, shown, broken};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    // Set after the check so only the thumbnail loads wait at most 800 ms.
    controller->exchangeTimeoutMs = 800;
    QLabel& thumbnail = *controller->exchangeThumbnailView();
    // Centre pixel of the shown thumbnail, or an invalid colour when none is shown.
    const auto pixel = [&thumbnail] {
        const QPixmap pixmap = thumbnail.pixmap();
        return pixmap.isNull()
                   ? QColor()
                   : pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    };
    // A failed load shows the broken globe.
    controller->exchangeTable()->selectRowIndex(2);
    ASSERT_TRUE(waitFor([&thumbnail] { return !thumbnail.pixmap().isNull(); }));
    // A failed load still shows a picture, and it is not the red one.
    EXPECT_NE(pixel(), QColor(Qt::red));
    // The silent one is left behind: its late answer does not replace the red one.
    controller->exchangeTable()->selectRowIndex(0);
    // Row 0 starts a load that never answers, then row 1 is selected at once.
    controller->exchangeTable()->selectRowIndex(1);
    ASSERT_TRUE(waitFor([&] { return pixel() == QColor(Qt::red); }));
    // The silent one's answer (its time is up) has come once none is awaited.
    ASSERT_EQ_EVENTUALLY(controller->exchangeImagesLoading(), 0);
    // After the silent load timed out, its late result must not replace the selected row's red
    // thumbnail.
    drainEvents();
    EXPECT_EQ(pixel(), QColor(Qt::red));
}

TEST_F(TemplateExchangeWindow, PeriodicCheckStoresItsDateOrOffersTheExchange) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const QJsonArray full = {record("a", 1, "A")};
    // No change: only the check date is stored and nothing is asked. A change declined with the
    // alternate button stores the ignore date and fetches no list; accepted, it stores the check
    // date, fetches the list and shows the exchange panel.
    const struct {
        bool changed;
        int answer;
        const char* storedKey;
        bool listUpdated;
    } cases[] = {
        {false, ModalAlert::DefaultReturn, kTemplateManagerLastExchangeCheckDateKey, false},
        {true, ModalAlert::AlternateReturn, kTemplateManagerLastExchangeIgnoreDateKey, false},
        {true, ModalAlert::DefaultReturn, kTemplateManagerLastExchangeCheckDateKey, true},
    };
    for (const auto& c : cases) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        for (const char* key :
             {kTemplateManagerLastExchangeCheckDateKey, kTemplateManagerLastExchangeIgnoreDateKey,
              kTemplateManagerMasterExchangeListKey, kTemplateManagerActivePanelKey})
            defaults.removeObjectForKey(str(key));
        server.setState(
            {{str("changed"), c.changed}, {str("minimal"), minimal(full)}, {str("full"), full}});
        // Each case starts from a new controller that is never activated, after clearing the
        // dates, list and panel keys.
        controller.reset();
        defaults.setObjectForKey(server.endpoint().toString(), str(kTemplateManagerExchangeURLKey));
        controller = std::make_unique<TemplateManagerWindowController>();
        controller->internetConnected = [](const QUrl& url) {
            return url.host() == str("127.0.0.1");
        };
        QStringList asked;
        // Made inside the loop so each case's answer is the one given.
        ModalAlert::ScopedResponder answer([&](const ModalAlert::Request& request) {
            asked.append(request.title);
            return c.answer;
        });
        controller->checkForExchangeUpdates();
        // The check finishes in the background, so the test waits for its stored date.
        ASSERT_TRUE(waitFor([&] { return defaults.objectForKey(str(c.storedKey)).isValid(); }))
            << c.storedKey;
        EXPECT_EQ(asked,
                  c.changed ? QStringList{text("EXCHANGE_NEEDS_UPDATE_TITLE")} : QStringList());
        if (c.listUpdated) {
            ASSERT_TRUE(waitFor([this] { return controller->hasMasterExchangeList(); }));
            // The exchange panel's widget is named "2".
            EXPECT_EQ(controller->tabPanelView()->currentWidget()->objectName(), str("2"));
        } else {
            EXPECT_FALSE(controller->hasMasterExchangeList());
        }
    }
}

TEST_F(TemplateExchangeWindow, PreviewShowsTheNameOrNotAvailableWhenItsPictureFails) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QDir(server.filesFolder()).filePath(str("red.png"))));
    QJsonObject good = record("a", 1, "Alpha");
    good.insert(str("template_preview"), server.fileURL(str("red.png")));
    QJsonObject bad = record("b", 1, "Beta");
    // missing.png is never written, so this preview fails.
    bad.insert(str("template_preview"), server.fileURL(str("missing.png")));
    const QJsonArray full = {good, bad};
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    const struct {
        int row;
        QString title;
    } cases[] = {
        {0, stringWithFormat(text("EXCHANGE_PREVIEW_TITLE"), str("Alpha"))},
        {1, stringWithFormat(text("EXCHANGE_PREVIEW_TITLE"), text("NA"))},
    };
    for (const auto& c : cases) {
        controller->exchangeTable()->selectRowIndex(c.row);
        QAction* preview = item(kExchangePreviewTag);
        ASSERT_TRUE(controller->validateMenuItem(*preview));
        preview->trigger();
        // A picture appears even for the failed preview, so the wait ends in both cases; the title
        // tells them apart, naming the template or NA.
        ASSERT_TRUE(waitFor([this] { return !controller->previewImageView()->pixmap().isNull(); }));
        EXPECT_EQ(controller->previewWindow()->windowTitle(), c.title);
        // Hidden before the next row is previewed.
        controller->previewWindow()->hide();
    }
}

// Thumbnails and previews whose pictures claim gigabytes in a few bytes are
// refused at little cost, naming their address, and show as failed loads.
TEST_F(TemplateExchangeWindow, PicturesClaimingGigabytesAreRefusedAndShowAsFailedLoads) {
    ExchangeServer server;
    ASSERT_TRUE(server.isRunning());
    const std::vector<HostilePictures::Picture> hostile = HostilePictures::all();
    QJsonArray full;
    // Each picture serves as both the row's thumbnail and its preview.
    for (const HostilePictures::Picture& picture : hostile) {
        QFile file(QDir(server.filesFolder()).filePath(QString::fromLatin1(picture.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(picture.bytes), picture.bytes.size());
        QJsonObject row = record(picture.name, 1, picture.name);
        row.insert(str("template_thumbnail"), server.fileURL(QString::fromLatin1(picture.name)));
        row.insert(str("template_preview"), server.fileURL(QString::fromLatin1(picture.name)));
        full.append(row);
    }
    server.setState({{str("minimal"), minimal(full)}, {str("full"), full}});
    open(server.endpoint());
    check();
    for (int row = 0; row < int(hostile.size()); ++row) {
        // Rows read "N <name>": a new template.
        const QString name = rows().at(row).mid(2);
        SCOPED_TRACE(name.toStdString());
        const QUrl address = QUrl::fromUserInput(server.fileURL(name));
        LogCapture log;
        const OddFiles::PeakMemory peak;
        controller->exchangeTable()->selectRowIndex(row);
        item(kExchangePreviewTag)->trigger();
        ASSERT_TRUE(waitFor([this] { return !controller->previewImageView()->pixmap().isNull(); }));
        ASSERT_EQ_EVENTUALLY(controller->exchangeImagesLoading(), 0);
        // 64 << 20 bytes is 64 MiB.
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        EXPECT_EQ(controller->previewWindow()->windowTitle(),
                  stringWithFormat(text("EXCHANGE_PREVIEW_TITLE"), text("NA")));
        int lines = 0;
        // Counts log lines that start with the picture's display address followed by ": picture
        // not decoded: ".
        for (const QString& line : log.lines())
            lines += line.startsWith(address.toDisplayString() + str(": picture not decoded: "));
        // Two lines are expected, as the thumbnail and the preview share the address.
        EXPECT_EQ(lines, 2) << log.lines().join(u'\n').toStdString();
        controller->previewWindow()->hide();
        // Cleared so the next row's wait sees a new pixmap rather than this one.
        controller->previewImageView()->clear();
    }
}
