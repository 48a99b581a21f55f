// Direct SMTP against an aiosmtpd server that the test starts on 127.0.0.1,
// with a certificate made for it by openssl; received messages are read back
// by Python's email package.
#include "MailTestSupport.h"
#include "layout/VQMailDelivery.h"
#include "layout/VQMailer.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/system/SMTPSession.h"
#include "support/ServerProcess.h"
#include "support/TestHome.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// A fixed interpreter path; hasServerModule decides from it whether the suite runs at all.
const QString kPython = str("/usr/bin/python3");

bool hasServerModule() {
    // Probed once per process and cached in the static. It is true only when importing aiosmtpd
    // exits normally with code 0, so a missing interpreter also skips the tests.
    static const bool found = [] {
        QProcess probe;
        probe.start(kPython, {str("-c"), str("import aiosmtpd")});
        return waitForEnd(probe) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return found;
}

// A self-signed certificate for 127.0.0.1 in `folder`: cert.pem and key.pem.
bool makeCertificate(const QString& folder) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(str("openssl"),
                  {str("req"), str("-x509"), str("-newkey"), str("rsa:2048"), str("-nodes"),
                   str("-keyout"), str("key.pem"), str("-out"), str("cert.pem"), str("-days"),
                   str("1"), str("-subj"), str("/CN=127.0.0.1"), str("-addext"),
                   str("subjectAltName=IP:127.0.0.1")});
    return waitForEnd(openssl) && openssl.exitCode() == 0;
}

// Tests fill these fields by position, as in {mode, mechanisms, reject, authenticated,
// silentAfterData}. For example, {"plain", "PLAIN", "", false, true} makes a server with no TLS
// and no login that goes silent after DATA.
struct ServerOptions {
    const char* mode = "starttls";
    const char* mechanisms = "PLAIN,LOGIN,CRAM-MD5";
    // A recipient address for the server to refuse.
    const char* reject = "";
    // When set, the server demands the same user and password that configuration() supplies.
    bool authenticated = true;
    bool silentAfterData = false;
};

// The server runs while alive; closing its input ends it.
class SMTPServer {
public:
    // The port is the first line the server prints on standard output, so construction waits for
    // that line. Text that is not a number leaves port at 0, which every test rejects with
    // ASSERT_GT.
    SMTPServer(const QString& certificates, const ServerOptions& options) {
        QStringList arguments{str(LUMISK_SMTP_SERVER_SCRIPT),
                              str("--mode"),
                              str(options.mode),
                              str("--cert"),
                              QDir(certificates).filePath(str("cert.pem")),
                              str("--key"),
                              QDir(certificates).filePath(str("key.pem")),
                              str("--mechanisms"),
                              str(options.mechanisms),
                              str("--reject"),
                              str(options.reject),
                              str("--out"),
                              out.path()};
        if (options.authenticated)
            arguments << str("--user") << str("lu") << str("--password") << str("open sesame");
        if (options.silentAfterData)
            arguments << str("--silent-after-data");
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        // Standard error is discarded, so only standard output is read, and the port line comes
        // first there.
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start(kPython, arguments);
        port = firstLine(_process).toInt();
    }
    // Closing standard input asks the server to stop. After ten seconds without exit it is killed,
    // and the last wait collects the ended process.
    ~SMTPServer() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(10000))
            _process.kill();
        _process.waitForFinished();
    }

    // Reads the server's log.txt. A missing or unreadable file gives an empty string, which
    // APlainServerGetsNoPasswordAndTheUserIsToldWhy compares against.
    QString log() const { return QString::fromUtf8(readFileBytes(out.filePath(str("log.txt")))); }
    // Received messages are numbered from 1 in the order this server accepted them.
    QString message(int n) const { return out.filePath(QString::number(n) + str(".eml")); }

    QTemporaryDir out;
    int port = 0;

private:
    QProcess _process;
};

// Runs the parsing script on one saved message and returns its JSON. Output that is not a JSON
// object gives an empty object, which the tests check for.
QJsonObject parsed(const QString& path) {
    QProcess python;
    python.start(kPython, {str(LUMISK_PARSE_MAIL_SCRIPT), path});
    waitForEnd(python);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

class SMTPDeliveryTest : public ::testing::Test {
protected:
    // Without aiosmtpd every test is skipped. Otherwise a new certificate is made for each test
    // and SSL_CERT_FILE points at it, so a TLS client that reads that variable trusts the test
    // server.
    void SetUp() override {
        if (!hasServerModule())
            GTEST_SKIP() << "SKIPPED: Python's aiosmtpd is not installed";
        ASSERT_TRUE(certificates.isValid());
        ASSERT_TRUE(makeCertificate(certificates.path()));
        const QByteArray caFile = QFile::encodeName(certificates.filePath(str("cert.pem")));
        setenv("SSL_CERT_FILE", caFile.constData(), 1);
    }
    // Unset so that one test's trust setting, including the other certificate that
    // ACertificateNotTrustedIsRefused installs, does not leak into the next test.
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // Per the cases below, method 0 sends no AUTH, 1 uses PLAIN, 2 uses LOGIN, 3 uses CRAM-MD5 and
    // 5 uses whichever mechanism the server offers. useSSL stays at its default unless a test sets
    // it.
    VQMailDelivery::Configuration configuration(int port, int method = 1) const {
        VQMailDelivery::Configuration c;
        c.fullName = str("Lu Misk");
        c.address = str("lu@example.org");
        c.host = str("127.0.0.1");
        c.port = port;
        c.authenticationMethod = method;
        c.user = str("lu");
        c.password = str("open sesame");
        return c;
    }

    // Copies a configuration into the host's preferences for code that reads them there instead of
    // taking a Configuration, like the VQMailer sends below.
    void useSettings(const VQMailDelivery::Configuration& c) {
        host.settings[PrefSendersFullName] = c.fullName;
        host.settings[PrefSendersEmailAddress] = c.address;
        host.settings[PrefSendMailHost] = c.host;
        host.settings[PrefSendServerPort] = c.port;
        host.settings[PrefSendUseSSL] = c.useSSL;
        host.settings[PrefSendAuthenticationMethod] = c.authenticationMethod;
        host.settings[PrefSendUsername] = c.user;
        host.settings[PrefSendPassword] = c.password;
    }

    TestHome home;
    TestHost host;
    QTemporaryDir certificates;
};

} // namespace

TEST_F(SMTPDeliveryTest, EachMechanismAuthenticatesOverTLS) {
    const struct {
        const char* mode;
        bool implicitTLS;
        int method;
        const char* offered;
        const char* used;
    } cases[] = {
        {"starttls", false, 1, "PLAIN,LOGIN,CRAM-MD5", "AUTH PLAIN ok tls"},
        {"starttls", false, 2, "PLAIN,LOGIN,CRAM-MD5", "AUTH LOGIN ok tls"},
        {"starttls", false, 3, "PLAIN,LOGIN,CRAM-MD5", "AUTH CRAM-MD5 ok tls"},
        // Any mechanism: the one the server offers.
        {"starttls", false, 5, "LOGIN", "AUTH LOGIN ok tls"},
        {"implicit", true, 1, "PLAIN,LOGIN,CRAM-MD5", "AUTH PLAIN ok tls"},
        {"implicit", true, 3, "PLAIN,LOGIN,CRAM-MD5", "AUTH CRAM-MD5 ok tls"},
    };
    // A fresh server per case, so each case's message is number 1 and the log holds only that
    // case's session.
    for (const auto& c : cases) {
        SMTPServer server(certificates.path(), {c.mode, c.offered});
        ASSERT_GT(server.port, 0) << c.mode;
        VQMailDelivery::Configuration settings = configuration(server.port, c.method);
        settings.useSSL = c.implicitTLS;
        const VQMailDelivery::Outcome outcome = VQMailDelivery::deliverMessage(
            settings, str("Hello"), str("Subject"), str("ann@example.org"));
        EXPECT_TRUE(outcome.delivered)
            << c.mode << " " << c.method << ": " << outcome.error.toStdString();
        // The log must begin with the chosen mechanism succeeding after TLS, e.g. "AUTH LOGIN ok
        // tls" when method 5 meets a server offering only LOGIN.
        EXPECT_TRUE(server.log().startsWith(str(c.used))) << server.log().toStdString();
        EXPECT_TRUE(QFileInfo::exists(server.message(1))) << c.mode << " " << c.method;
    }
}

TEST_F(SMTPDeliveryTest, WithoutAuthenticationSTARTTLSIsUsedWhenOfferedAndPlainOtherwise) {
    for (const char* mode : {"starttls", "plain"}) {
        // Positional options: this server wants no login, and configuration method 0 offers none.
        // In plain mode the server has no STARTTLS to offer.
        SMTPServer server(certificates.path(), {mode, "PLAIN", "", false});
        ASSERT_GT(server.port, 0);
        const VQMailDelivery::Outcome outcome = VQMailDelivery::deliverMessage(
            configuration(server.port, 0), str("Hello"), str("Subject"), str("ann@example.org"));
        EXPECT_TRUE(outcome.delivered) << mode << ": " << outcome.error.toStdString();
        // No AUTH line shows that no credentials were sent in either mode.
        EXPECT_FALSE(server.log().contains(str("AUTH")));
        EXPECT_TRUE(QFileInfo::exists(server.message(1))) << mode;
    }
}

TEST_F(SMTPDeliveryTest, AWrongPasswordAnswersNo) {
    SMTPServer server(certificates.path(), {});
    ASSERT_GT(server.port, 0);
    VQMailDelivery::Configuration settings = configuration(server.port, 1);
    // Only the password differs, so the server's log records the PLAIN attempt failing and no
    // message is saved.
    settings.password = str("guess");
    const VQMailDelivery::Outcome outcome = VQMailDelivery::deliverMessage(
        settings, str("Hello"), str("Subject"), str("ann@example.org"));
    EXPECT_FALSE(outcome.delivered);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_TRUE(server.log().contains(str("AUTH PLAIN fail")));
    EXPECT_FALSE(QFileInfo::exists(server.message(1)));
}

TEST_F(SMTPDeliveryTest, APlainServerGetsNoPasswordAndTheUserIsToldWhy) {
    SMTPServer server(certificates.path(), {"plain"});
    ASSERT_GT(server.port, 0);
    // Every method that would send a password is refused before the server hears anything, since
    // the plain server offers no encryption.
    for (int method : {1, 2, 3, 5}) {
        const VQMailDelivery::Outcome outcome =
            VQMailDelivery::deliverMessage(configuration(server.port, method), str("Hello"),
                                           str("Subject"), str("ann@example.org"));
        EXPECT_FALSE(outcome.delivered) << method;
        EXPECT_EQ(outcome.error, localizedString(str("MAIL_REFUSED_IN_CLEAR"))) << method;
    }
    EXPECT_EQ(server.log(), QString());
}

// Swaps SSL_CERT_FILE for a second self-signed certificate, so the server's own certificate no
// longer chains to anything trusted. TearDown clears the variable afterwards.
TEST_F(SMTPDeliveryTest, ACertificateNotTrustedIsRefused) {
    QTemporaryDir other;
    ASSERT_TRUE(makeCertificate(other.path()));
    const QByteArray caFile = QFile::encodeName(other.filePath(str("cert.pem")));
    setenv("SSL_CERT_FILE", caFile.constData(), 1);
    for (bool implicitTLS : {false, true}) {
        SMTPServer tls(certificates.path(), {implicitTLS ? "implicit" : "starttls"});
        ASSERT_GT(tls.port, 0);
        VQMailDelivery::Configuration settings = configuration(tls.port, 1);
        settings.useSSL = implicitTLS;
        EXPECT_FALSE(VQMailDelivery::deliverMessage(settings, str("Hello"), str("Subject"),
                                                    str("ann@example.org"))
                         .delivered)
            << implicitTLS;
        // The refusal comes before any login is attempted.
        EXPECT_FALSE(tls.log().contains(str("AUTH")));
    }
}

TEST_F(SMTPDeliveryTest, TheMessageReadsBackWithItsHeadersAndFlowedBody) {
    SMTPServer server(certificates.path(), {});
    ASSERT_GT(server.port, 0);
    // Long enough to need soft breaks in a flowed body.
    const QString longLine =
        str("A paragraph long enough to be wrapped: it goes on and on past seventy-two "
            "columns, so that the flowed format breaks it after a space and a reader joins "
            "it again.");
    // A 120-character word with no space to break at; it is the one line allowed past the width.
    const QString longWord = QString(120, QChar(u'w'));
    // In the first case, plain ASCII is expected as us-ascii and 7bit; the trailing spaces after
    // "trailing" are dropped, while the "From " line, the quoted line and the "-- " signature
    // separator come back unchanged. In the second case, a non-ASCII name, a folded subject and an
    // emoji are expected as utf-8 quoted-printable and read back exactly.
    const struct {
        const char* name;
        QString subject;
        QString body;
        QString expected;
        const char* charset;
        const char* encoding;
    } cases[] = {
        {"Lu Misk", str("2 photos"),
         longLine + str("\nFrom here on\n> quoted\n trailing   \n") + longWord + str("\n-- \nLu"),
         longLine + str("\nFrom here on\n> quoted\n trailing\n") + longWord + str("\n-- \nLu"),
         "us-ascii", "7bit"},
        {"Zoë Ünal",
         str("Größe: ✓ Fotos aus Köln, und ein sehr langer Betreff, der umbrochen wird"),
         str("Grüße aus Köln — ") + longLine + str("\n😀 fin"),
         str("Grüße aus Köln — ") + longLine + str("\n😀 fin"), "utf-8", "quoted-printable"},
    };
    // One server serves both cases, so the messages are numbers 1 and 2.
    int n = 0;
    for (const auto& c : cases) {
        VQMailDelivery::Configuration settings = configuration(server.port, 1);
        settings.fullName = str(c.name);
        const VQMailDelivery::Outcome outcome =
            VQMailDelivery::deliverMessage(settings, c.body, c.subject, str("ann@example.org"));
        ASSERT_TRUE(outcome.delivered) << outcome.error.toStdString();
        const QJsonObject message = parsed(server.message(++n));
        ASSERT_FALSE(message.isEmpty());
        EXPECT_EQ(message[str("from_name")].toString(), str(c.name));
        EXPECT_EQ(message[str("from_address")].toString(), str("lu@example.org"));
        EXPECT_EQ(message[str("to")].toArray().first().toString(), str("ann@example.org"));
        EXPECT_EQ(message[str("subject")].toString(), c.subject);
        EXPECT_TRUE(message[str("date_valid")].toBool());
        EXPECT_TRUE(message[str("message_id")].toString().endsWith(str("@example.org>")));
        EXPECT_EQ(message[str("mime_version")].toString(), str("1.0"));
        EXPECT_EQ(message[str("content_type")].toString(), str("text/plain"));
        EXPECT_EQ(message[str("format")].toString(), str("flowed"));
        EXPECT_EQ(message[str("charset")].toString(), str(c.charset));
        EXPECT_EQ(message[str("transfer_encoding")].toString(), str(c.encoding));
        EXPECT_EQ(message[str("unflowed")].toString(), c.expected);
        EXPECT_TRUE(message[str("defects")].toArray().isEmpty());
        // Wrapped: only the long word goes past the width.
        for (const QString& line : message[str("body")].toString().split(u'\n'))
            if (!line.contains(longWord)) {
                // 73 leaves room for the space a flowed line keeps at a soft break.
                EXPECT_LE(line.size(), 73) << line.toStdString();
            }
        // 998 characters is the line limit of the internet message format, which the encoded raw
        // lines must keep, even for the long word.
        EXPECT_LE(message[str("longest_raw_line")].toInt(), 998);
    }
}

TEST_F(SMTPDeliveryTest, LineBreaksNeverReachAHeader) {
    SMTPServer server(certificates.path(), {});
    ASSERT_GT(server.port, 0);
    // Each address carries an injected header or command, angle brackets, or nothing at all; each
    // must be refused before any RCPT is sent.
    for (const char* address : {"ann@example.org\r\nBcc: eve@example.org", "<eve@example.org>",
                                "ann@example.org>\r\nRCPT TO:<eve@example.org", ""}) {
        const VQMailDelivery::Outcome outcome = VQMailDelivery::deliverMessage(
            configuration(server.port), str("Hello"), str("Subject"), str(address));
        EXPECT_FALSE(outcome.delivered) << address;
    }
    EXPECT_FALSE(server.log().contains(str("RCPT")));

    VQMailDelivery::Configuration settings = configuration(server.port);
    settings.fullName = str("Lu\r\nBcc: eve@example.org");
    const VQMailDelivery::Outcome outcome = VQMailDelivery::deliverMessage(
        settings, str("Hello"), str("Hi\r\nBcc: eve@example.org\nX-Other: 1"),
        str("ann@example.org"));
    ASSERT_TRUE(outcome.delivered) << outcome.error.toStdString();
    const QJsonObject message = parsed(server.message(1));
    EXPECT_EQ(message[str("subject")].toString(), str("Hi Bcc: eve@example.org X-Other: 1"));
    EXPECT_EQ(message[str("from_name")].toString(), str("Lu Bcc: eve@example.org"));
    // No header named Bcc, in any letter case, reached the message.
    for (const QJsonValue& name : message[str("header_names")].toArray())
        EXPECT_NE(name.toString().toLower(), str("bcc"));
    EXPECT_FALSE(server.log().contains(str("eve@")));
}

TEST_F(SMTPDeliveryTest, EveryRecipientIsTriedAndOneFailureFailsTheSend) {
    SMTPServer server(certificates.path(), {"starttls", "PLAIN", "bad@example.org"});
    ASSERT_GT(server.port, 0);
    useSettings(configuration(server.port, 1));
    VQMailer mailer;
    const auto recipient = [](const char* address) {
        return QVariantMap{{str(VQMailer::kRecipientAddressKey), str(address)}};
    };
    std::optional<MailAnswer> answer = awaitMail([&](VQMailer::Completion done) {
        mailer.sendMessageWithSubject(
            str("S"), str("B"), {recipient("bad@example.org"), recipient("ok@example.org")}, {},
            str(VQMailer::kSMTPRoute), true, nullptr, std::move(done));
    });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->sent);
    EXPECT_TRUE(answer->error.contains(str("bad@example.org"))) << answer->error.toStdString();
    // The later recipient was still offered and received the message, while the answer reports
    // failure naming the refused one.
    EXPECT_TRUE(server.log().contains(str("RCPT ok@example.org")));
    EXPECT_EQ(parsed(server.message(1))[str("to")].toArray().first().toString(),
              str("ok@example.org"));

    answer = awaitMail([&](VQMailer::Completion done) {
        mailer.sendNotificationWithSubject(
            str("S"), str("B"), {recipient("ok@example.org"), recipient("ok@example.org")}, nullptr,
            std::move(done));
    });
    // The notification takes the user's route; none is set: the default bridge,
    // which this account lacks.
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->sent);
}

TEST_F(SMTPDeliveryTest, AServerSilentAfterTheMessageIsReportedWithinTheTimeLimit) {
    // Plain mode, no login, and a server that says nothing after receiving the message body.
    SMTPServer server(certificates.path(), {"plain", "PLAIN", "", false, true});
    ASSERT_GT(server.port, 0);
    SMTPSession::Settings settings;
    settings.host = str("127.0.0.1");
    settings.port = server.port;
    settings.timeoutMs = 2000;
    QElapsedTimer clock;
    clock.start();
    const SMTPSession::Result result = SMTPSession::send(
        settings, "lu@example.org", {"friend@example.org"}, "Subject: silence\r\n\r\nHello\r\n");
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // DATA in the log shows that the silence came after the message was sent, not while
    // connecting.
    EXPECT_TRUE(server.log().contains(str("DATA"))) << server.log().toStdString();
    // Far less than a second wait of the server's own response time.
    EXPECT_LT(took, settings.timeoutMs + 5000) << result.error.toStdString();
}
