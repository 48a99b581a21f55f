// Prints a catalog's layout to a print queue of a print server that the test
// starts for itself (tests/support/cups_server.py, which the acceptance
// scenarios use too): a cupsd listening on a socket in a folder of its own,
// with the PDF printer's backend writing into that folder. The system's print
// server, its queues and its configuration are left alone.
#include "PrintFixture.h"

#include <QThread>
#include <cstdlib>
#include <signal.h>
#include <sys/prctl.h>

namespace {

constexpr char kQueue[] = "LumiskTest";

class CupsPrint : public PrintFixture {
protected:
    // The server and its queue come first: the print system asks for its
    // server once, when the first document takes the default page set-up.
    void SetUp() override {
        if (const QString why = startServer(); !why.isEmpty())
            GTEST_SKIP() << "No print server of our own: " << why.toStdString();
        setenv("CUPS_SERVER", socket.toLocal8Bit().constData(), 1);
        PrintFixture::SetUp();
    }

    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            // The server ends when its input closes.
            server.closeWriteChannel();
            if (!server.waitForFinished(20000)) {
                ::kill(pid_t(server.processId()), SIGTERM);
                if (!server.waitForFinished(10000)) {
                    server.kill();
                    server.waitForFinished();
                }
            }
        }
        if (document)
            PrintFixture::TearDown();
    }

    // Starts the server; empty when it runs, else why not.
    QString startServer() {
        // Filters run as lp: the folder must be reachable for it, so not in
        // the test's private home.
        spool = std::make_unique<QTemporaryDir>(str("/tmp/lumisk-cups-XXXXXX"));
        if (!spool->isValid())
            return str("no folder for the server");
        server.setProcessChannelMode(QProcess::SeparateChannels);
        // The server ends with the test, however the test ends.
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start(str("/usr/bin/python3"), {str(LUMISK_CUPS_SERVER_SCRIPT), str("--folder"),
                                               spool->path(), str("--queue"), str(kQueue)});
        if (!server.waitForStarted(10000))
            return str("python3 could not be started");
        QDeadlineTimer deadline(60000);
        QString said;
        while (!deadline.hasExpired()) {
            while (server.canReadLine()) {
                const QString line = QString::fromUtf8(server.readLine()).trimmed();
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
            if (server.state() == QProcess::NotRunning)
                return said + QString::fromLocal8Bit(server.readAllStandardError());
            server.waitForReadyRead(100);
        }
        return str("the print server did not answer");
    }

    std::unique_ptr<QTemporaryDir> spool;
    QProcess server;
    QString socket;
    QString outFolder;
};

} // namespace

TEST_F(CupsPrint, ThreePagesReachTheQueueAsAPDF) {
    useTemplate("queued", {300, 200}, {{10, 10, 100, 150}});
    addPhotos({Qt::red, Qt::green, Qt::blue});
    QStringList alerts;
    ModalAlert::ScopedResponder alertResponder([&](const ModalAlert::Request& request) {
        alerts << request.title + str(": ") + request.message;
        return int(ModalAlert::DefaultReturn);
    });
    QString chosenPrinter;
    ModalAlert::ScopedDialogResponder responder([&](QDialog& dialog) {
        auto* panel = qobject_cast<QPrintDialog*>(&dialog);
        EXPECT_TRUE(panel);
        if (!panel)
            return int(QDialog::Rejected);
        // Accepting takes the panel's queue: the default one of our server.
        panel->accept();
        chosenPrinter = panel->printer()->printerName();
        return int(QDialog::Accepted);
    });
    controller->printDocument();
    ASSERT_TRUE(waitForPrintEnd());
    EXPECT_EQ(chosenPrinter, str(kQueue));
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(str("\n")).toStdString();

    QString pdf;
    QDeadlineTimer deadline(90000);
    while (pdf.isEmpty() && !deadline.hasExpired()) {
        const QStringList made = QDir(outFolder).entryList({str("*.pdf")}, QDir::Files);
        // Finished once it has stopped growing.
        if (!made.isEmpty()) {
            const QString path = QDir(outFolder).filePath(made.first());
            const qint64 size = QFileInfo(path).size();
            QThread::msleep(500);
            if (size > 0 && QFileInfo(path).size() == size)
                pdf = path;
        } else {
            QThread::msleep(200);
        }
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue";
    const auto [pages, size] = pdfInfo(pdf);
    EXPECT_EQ(pages, 3);
}
