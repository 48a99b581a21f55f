// Prints a catalog's layout to a print queue of a print server that the test
// starts for itself (tests/support/cups_server.py, which the acceptance
// scenarios use too): a cupsd listening on a socket in a folder of its own,
// with the PDF printer's backend writing into that folder. The system's print
// server, its queues and its configuration are left alone.
#include "PrintFixture.h"
#include "UnreadablePhoto.h"
#include "catalog/HeldWebPhoto.h"
#include "catalog/ImageFixtures.h"
#include "platform/system/ScriptCommand.h"
#include "platform/ui/ProgressSheet.h"
#include "support/LocalHttpServer.h"
#include "support/RetrieverHost.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr char kQueue[] = "LumiskTest";

class CupsPrint : public PrintFixture {
public:
    static void stopServer() {
        if (server && server->state() != QProcess::NotRunning) {
            // The script stops its server when its input closes.
            server->closeWriteChannel();
            if (!server->waitForFinished(20000)) {
                ::kill(pid_t(server->processId()), SIGTERM);
                if (!server->waitForFinished(10000)) {
                    server->kill();
                    server->waitForFinished();
                }
            }
        }
        server.reset();
        spool.reset();
    }

protected:
    // One server for every case of the process: the print system asks for its
    // server once, when the first document takes the default page set-up, so
    // the server and its queue come first and stay until the process ends.
    static void SetUpTestSuite() {
        if (attempted)
            return;
        attempted = true;
        if (const QString why = startServer(); !why.isEmpty()) {
            skipReason = str("No print server of our own: ") + why;
            return;
        }
        setenv("CUPS_SERVER", socket.toLocal8Bit().constData(), 1);
    }

    void SetUp() override {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        // Each case finds only its own output.
        for (const QString& old : QDir(outFolder).entryList(QDir::Files))
            QFile::remove(QDir(outFolder).filePath(old));
        PrintFixture::SetUp();
    }

    void TearDown() override {
        if (document)
            PrintFixture::TearDown();
    }

    // Starts the server; empty when it runs, else why not.
    static QString startServer() {
        // Filters run as lp: the folder must be reachable for it, so not in
        // the test's private home.
        spool = std::make_unique<QTemporaryDir>(str("/tmp/lumisk-cups-XXXXXX"));
        if (!spool->isValid())
            return str("no folder for the server");
        server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::SeparateChannels);
        // The server ends with the test, however the test ends.
        server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server->start(str("/usr/bin/python3"), {str(LUMISK_CUPS_SERVER_SCRIPT), str("--folder"),
                                                spool->path(), str("--queue"), str(kQueue)});
        if (!server->waitForStarted(-1))
            return str("python3 could not be started");
        const RunNote::Waiting noted("the print server to start");
        QString said;
        while (!RunNote::waitsEnd().hasExpired()) {
            while (server->canReadLine()) {
                const QString line = QString::fromUtf8(server->readLine()).trimmed();
                if (line.startsWith(str("socket ")))
                    socket = line.mid(7);
                else if (line.startsWith(str("out ")))
                    outFolder = line.mid(4);
                else if (line == str("ready"))
                    return socket.isEmpty() || outFolder.isEmpty() ? str("no socket named")
                                                                   : QString();
                else
                    said += line + u'\n';
            }
            if (server->state() == QProcess::NotRunning)
                return said + QString::fromLocal8Bit(server->readAllStandardError());
            server->waitForReadyRead(RunNote::msUntilWaitsEnd());
        }
        return str("the print server did not answer");
    }

    // The print panel accepted as it comes up, the queue its own default one;
    // `choose` sets the job up first.
    static ModalAlert::DialogResponder acceptedPanel(std::function<void(QPrinter&)> choose = {}) {
        return [choose](QDialog& dialog) {
            auto* panel = qobject_cast<QPrintDialog*>(&dialog);
            EXPECT_TRUE(panel);
            if (!panel)
                return int(QDialog::Rejected);
            panel->accept();
            if (choose)
                choose(*panel->printer());
            return int(QDialog::Accepted);
        };
    }
    // Records each alert as "title: message".
    static ModalAlert::Responder recordedIn(QStringList& alerts) {
        return [&alerts](const ModalAlert::Request& request) {
            alerts << request.title + str(": ") + request.message;
            return int(ModalAlert::DefaultReturn);
        };
    }

    static QString lpadmin() {
        const QString found = QStandardPaths::findExecutable(str("lpadmin"));
        return found.isEmpty() ? QStandardPaths::findExecutable(str("lpadmin"),
                                                                {str("/usr/sbin"), str("/sbin")})
                               : found;
    }

    // The PDF the queue's backend wrote, once the server has no job left
    // undone (a file that only stopped growing for a while may be cut short);
    // empty when waits end first.
    static QString queuedPDF() {
        QString pdf;
        waitFor([&] {
            const QStringList made = QDir(outFolder).entryList({str("*.pdf")}, QDir::Files);
            if (made.isEmpty())
                return false;
            const ToolRun undone = runTool(str("lpstat"), {str("-h"), socket, str("-o")});
            if (undone.exitCode != 0 || !undone.output.trimmed().isEmpty()) {
                QThread::msleep(100);
                return false;
            }
            pdf = QDir(outFolder).filePath(made.first());
            return true;
        });
        return pdf;
    }

    static inline bool attempted = false;
    static inline QString skipReason;
    static inline std::unique_ptr<QTemporaryDir> spool;
    static inline std::unique_ptr<QProcess> server;
    static inline QString socket;
    static inline QString outFolder;
};

// Ends the print server once the last case of the process has run.
class PrintServerEnd : public ::testing::Environment {
public:
    void TearDown() override { CupsPrint::stopServer(); }
};
[[maybe_unused]] const ::testing::Environment* const kPrintServerEnd =
    ::testing::AddGlobalTestEnvironment(new PrintServerEnd);

} // namespace

TEST_F(CupsPrint, ThreePagesReachTheQueueAsAPDF) {
    useTemplate("queued", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red, Qt::green, Qt::blue});
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder(recordedIn(alerts));
    // Accepting takes the panel's queue: the default one of our server.
    QString chosenPrinter;
    ModalAlert::ScopedDialogResponder responder(
        acceptedPanel([&](QPrinter& printer) { chosenPrinter = printer.printerName(); }));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    EXPECT_EQ(chosenPrinter, str(kQueue));
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();

    const QString pdf = queuedPDF();
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue";
    const auto [pages, size] = pdfInfo(pdf);
    EXPECT_EQ(pages, 3);
}

// The print server records each job under the catalog's name in its page
// log, one line a job: "queue user id [time] total pages billing host name
// media sides", the billing empty here.
TEST_F(CupsPrint, TheJobCarriesTheCatalogsName) {
    useTemplate("named", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red});
    document->setFileName(folder.filePath(str("Holiday Beach.lumisk")));
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder(recordedIn(alerts));
    ModalAlert::ScopedDialogResponder responder(acceptedPanel());
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();
    ASSERT_FALSE(queuedPDF().isEmpty()) << "no PDF from the queue";

    const QRegularExpression line(
        str("^%1 \\S+ (\\d+) \\[[^\\]]*\\] total \\d+ \\S* \\S+ (.*) \\S+ \\S+$").arg(str(kQueue)),
        QRegularExpression::MultilineOption);
    // The newest job is ours; the log is written as the job ends.
    QString log;
    const auto newestName = [&] {
        QFile file(QDir(spool->path()).filePath(str("log/page_log")));
        log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        int newest = 0;
        QString name;
        for (QRegularExpressionMatchIterator it = line.globalMatch(log); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(1).toInt() > newest) {
                newest = match.captured(1).toInt();
                name = match.captured(2);
            }
        }
        return name;
    };
    EXPECT_TRUE(waitFor([&] { return newestName() == str("Holiday Beach.lumisk"); }))
        << log.toStdString();
}

// The panel hands the job the queue's own default paper; the pages still
// have the template's paper, and nothing near its right or bottom edge is cut.
TEST_F(CupsPrint, EveryPageHasTheTemplatesPaperWhateverTheQueuesDefault) {
    struct Case {
        const char* id;
        const char* queuePaper;
        Size page;
    };
    addPhotos({Qt::red, Qt::green, Qt::blue});
    ModalAlert::ScopedResponder alertResponder([&](const ModalAlert::Request& request) {
        ADD_FAILURE() << request.title.toStdString() << ": " << request.message.toStdString();
        return int(ModalAlert::DefaultReturn);
    });
    ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
        auto* panel = qobject_cast<QPrintDialog*>(&dialog);
        EXPECT_TRUE(panel);
        if (!panel)
            return int(QDialog::Rejected);
        // As the user sees it: the panel shows the queue, then Print is pressed.
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        drainEvents();
        QPushButton* print = nullptr;
        for (QDialogButtonBox* box : panel->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    print = qobject_cast<QPushButton*>(button);
        EXPECT_TRUE(print);
        if (!print)
            return int(QDialog::Rejected);
        print->click();
        return panel->result();
    });
    for (const Case c :
         {Case{"letter-on-a4", "A4", {612, 792}}, Case{"a4-on-letter", "Letter", {595, 842}}}) {
        const std::string label = c.id;
        const ToolRun set = runTool(lpadmin(), {str("-h"), socket, str("-p"), str(kQueue),
                                                str("-o"), str("PageSize=") + str(c.queuePaper)});
        ASSERT_EQ(set.exitCode, 0) << set.errors.toStdString();
        for (const QString& old : QDir(outFolder).entryList(QDir::Files))
            QFile::remove(QDir(outFolder).filePath(old));
        // Blue squares on the right edge, the bottom edge and in that corner.
        const float w = c.page.width, h = c.page.height;
        useTemplate(c.id, c.page, {{w / 2 - 50, h / 2 - 75, 100, 150}}, {},
                    {{w - 24, h / 2, 24, 24}, {w / 2, h - 24, 24, 24}, {w - 24, h - 24, 24, 24}});
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd()) << label;

        const QString pdf = queuedPDF();
        ASSERT_FALSE(pdf.isEmpty()) << label << ": no PDF from the queue";
        const QList<QSizeF> sizes = pdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 3) << label;
        for (const QSizeF& size : sizes) {
            EXPECT_NEAR(size.width(), w, 1) << label;
            EXPECT_NEAR(size.height(), h, 1) << label;
        }
        const QList<QImage> rendered = pdfPages(pdf);
        ASSERT_EQ(rendered.size(), 3) << label;
        for (const QImage& page : rendered)
            for (const QPoint at :
                 {QPoint(int(w) - 6, int(h / 2) + 12), QPoint(int(w / 2) + 12, int(h) - 6),
                  QPoint(int(w) - 6, int(h) - 6)})
                EXPECT_TRUE(near(page.pixelColor(at), Qt::blue))
                    << label << " at " << at.x() << "," << at.y() << ": "
                    << page.pixelColor(at).name().toStdString();
        // The document keeps the template's paper too.
        EXPECT_EQ(document->printInfo().paperSize(), c.page) << label;
    }
}

// Stop in the progress sheet, while a page waits on its photo from the web:
// the queue never gets a job, so no page of it comes out, nothing of the run
// is left in the temporary folder, and a script that printed hears that it was
// stopped. The queue still prints what follows.
TEST_F(CupsPrint, AStoppedPrintSendsNothingToTheQueue) {
    RetrieverHost webHost;
    LocalHttpServer web;
    useTemplate("stopped", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red, Qt::green});
    ASSERT_NO_FATAL_FAILURE(addHeldWebPhoto(document->fileCatalog(), web, "/late.png"));
    addPhotos({Qt::blue});
    ASSERT_EQ(document->templateMapper()->pageCount(), 4);
    const QStringList spooledBefore =
        QDir::temp().entryList({str("lumisk-print-*")}, QDir::Files | QDir::Hidden);
    // Every job the server has had, done or not (earlier cases printed too).
    const auto jobsHad = [] {
        const ToolRun listed =
            runTool(str("lpstat"), {str("-h"), socket, str("-W"), str("all"), str("-o")});
        EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
        return QString::fromLocal8Bit(listed.output);
    };
    const QString jobsBefore = jobsHad();
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder(recordedIn(alerts));
    ModalAlert::ScopedDialogResponder responder(acceptedPanel());
    // The Print command, and a script that prints without the panel and hears
    // how the print ended.
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "a script's print" : "the Print command");
        std::optional<QString> answered;
        ScriptCommand command(str("Print"), {{str("Interaction"), false}});
        command.setLaterAnswer([&answered](const QString& error) { answered = error; });
        if (scripted)
            document->doPrint(command);
        else
            controller->printDocument();
        // Two pages drawn, the third waits on its photo.
        ASSERT_EVENTUALLY(web.requestCount("/late.png") > 0 && controller->progressPanel() &&
                          controller->progressPanel()->isVisible() &&
                          controller->progressPanel()->value() == 2);
        controller->progressPanel()->cancelButton()->click();
        ASSERT_TRUE(waitForPrintEnd());
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();
        if (scripted) {
            ASSERT_EVENTUALLY(answered.has_value());
            EXPECT_EQ(*answered, str(CatalogWindowController::kPrintStopped));
        }

        EXPECT_EQ(jobsHad().toStdString(), jobsBefore.toStdString()) << "the queue got a job";
        EXPECT_EQ(QDir(outFolder).entryList(QDir::Files), QStringList());
        EXPECT_EQ(QDir::temp().entryList({str("lumisk-print-*")}, QDir::Files | QDir::Hidden),
                  spooledBefore);
    }

    // The photo comes after all; the next print is whole.
    LocalHttpServer::Reply picture;
    picture.contentType = "image/png";
    picture.body = encodedImage(solidImage(80, 120, Qt::yellow), "png");
    web.setReply("/late.png", picture);
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();
    const QString pdf = queuedPDF();
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue";
    EXPECT_EQ(pdfInfo(pdf).first, 4);
}

// A script's print without the panel whose photo cannot be read at full size,
// or whose file has gone, reaches the queue without it and without a blank
// sheet for its page, and the call answers an error naming it with why, not
// success.
TEST_F(CupsPrint, AScriptedPrintLeavingOutAPhotoThatCannotBeReadOrIsMissingAnswersAnErrorNamingIt) {
    useTemplate("unread", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red});
    for (const LeftOut how : {LeftOut::Unreadable, LeftOut::Missing}) {
        SCOPED_TRACE(nameOf(how));
        const QString leftOut = addLeftOutPhoto(document->fileCatalog(), folder.path(), how);
        QStringList alerts;
        ModalAlert::ScopedResponder alertResponder(recordedIn(alerts));
        std::optional<QString> answered;
        ScriptCommand command(str("Print"), {{str("Interaction"), false}});
        command.setLaterAnswer([&answered](const QString& error) { answered = error; });
        for (const QString& old : QDir(outFolder).entryList(QDir::Files))
            QFile::remove(QDir(outFolder).filePath(old));
        document->doPrint(command);
        ASSERT_TRUE(waitForPrintEnd());
        ASSERT_EVENTUALLY(answered.has_value());
        EXPECT_TRUE(answered->contains(leftOut)) << answered->toStdString();
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();
        const QString pdf = queuedPDF();
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue";
        EXPECT_EQ(pdfInfo(pdf).first, 1);
        const QList<QImage> pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(near(pages[0].pixelColor(60, 85), Qt::red));
        document->fileCatalog().removeEntryAtIndex(1);
        drainEvents();
    }
}

// What the panel chose for the job goes with it: two copies of three pages
// come out as six.
TEST_F(CupsPrint, TheCopiesChosenInThePanelReachTheQueue) {
    useTemplate("copies", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red, Qt::green, Qt::blue});
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder(recordedIn(alerts));
    ModalAlert::ScopedDialogResponder responder(acceptedPanel([](QPrinter& printer) {
        printer.setCopyCount(2);
        printer.setCollateCopies(true);
    }));
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();
    const QString pdf = queuedPDF();
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue";
    EXPECT_EQ(pdfInfo(pdf).first, 6);
}
