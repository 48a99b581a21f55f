/*
 * Tests how VQMailer sends mail by its routes. A route can name a bridge script in the bridge
 * folder, which has its tokens filled in with shell quoting and is then run. Its exit status and
 * error output become a MailAnswer. The local sendmail and SMTP routes are checked the same way,
 * along with the settings each needs before it will try. The fixture gives each test a fresh
 * TestHome and TestHost, points local delivery at a sendmail path that does not exist, and creates
 * the bridge folder. send() wraps the mailer's completion through awaitMail, so every test reads a
 * finished answer.
 */
#include "layout/VQMailer.h"
#include "MailTestSupport.h"
#include "layout/LocalMailDelivery.h"
#include "layout/VQMailDelivery.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/Resources.h"
#include "support/TestHome.h"
#include "support/TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Every string the tests build or compare passes through here as UTF-8.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Expected messages and default bridge names are looked up through the localization, so the tests
// follow whatever the resources hold.
QString text(const char* key) {
    return localizedString(str(key));
}

// Writes every value it is given, each ended by a NUL, to "record" beside it.
constexpr char kRecordingBridge[] =
    "printf '%s\\0' @SENDFLAG@ @SUBJECT@ @BODY@ @CR_BODY@ @NAMES@ @ADDRESSES@ @ATTACHMENTS@ "
    "> record\n";

// Builds a recipient under the two keys VQMailer reads. Either value may be null or empty to test
// how such recipients are skipped.
QVariantMap recipient(const QString& name, const QString& address) {
    return {{str(VQMailer::kRecipientNameKey), name},
            {str(VQMailer::kRecipientAddressKey), address}};
}

// A fresh account with its bridges folder, and the mail settings of none.
class VQMailerTest : public ::testing::Test {
protected:
    // A sendmail path that does not exist keeps every test away from a real sendmail unless it
    // installs its own. The bridge folder must exist before writeBridge can write into it.
    void SetUp() override {
        LocalMailDelivery::setSendmailPath(QDir(home.path()).filePath(str("no-sendmail")));
        ASSERT_TRUE(QDir().mkpath(mailer.bridgePath()));
    }
    // Clearing the override stops one test's sendmail path from reaching the next test.
    void TearDown() override { LocalMailDelivery::setSendmailPath(QString()); }

    QString bridgeFile(const QString& name) const {
        return QDir(mailer.bridgePath()).filePath(name);
    }

    void writeBridge(const QString& name, const QByteArray& script) {
        ASSERT_TRUE(writeTextFile(bridgeFile(name), script));
    }

    // Subject and body have defaults so route tests can pass only the route. Callers check the
    // optional with ASSERT_TRUE before reading it.
    std::optional<MailAnswer> send(const QString& route, const QString& subject = str("Subject"),
                                   const QString& body = str("Body"),
                                   const QList<QVariantMap>& recipients = {},
                                   const QStringList& attachments = {}) {
        return awaitMail([&](VQMailer::Completion done) {
            mailer.sendMessageWithSubject(subject, body, recipients, attachments, route, false,
                                          nullptr, std::move(done));
        });
    }

    // The values the recording bridge wrote, in order.
    QStringList recorded() const {
        // The recording bridge ends each value with a NUL, so splitting leaves one empty piece
        // after the last value. For example, "0\0Hi\0" gives ["0","Hi",""], and only that final
        // piece is dropped. Empty values in the middle stay.
        QStringList values =
            QString::fromUtf8(readFileBytes(bridgeFile(str("record")))).split(QChar(u'\0'));
        if (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();
        return values;
    }

    TestHome home;
    TestHost host;
    VQMailer mailer;
};

} // namespace

// A null or empty route resolves to the localized default name plus ".txt". A bare name gains
// ".txt", so "Other.sh" finds "Other.sh.txt". A route that already ends in .txt or .TXT is used
// exactly, so the case of its extension picks the file. A missing file gives nullopt.
TEST_F(VQMailerTest, RoutesFindTheirBridgeFiles) {
    writeBridge(text("DEFAULT_BRIDGE_SCRIPT") + str(".txt"), "default");
    writeBridge(str("MyBridge.txt"), "lower");
    writeBridge(str("MyBridge.TXT"), "upper");
    writeBridge(str("Other.sh.txt"), "other");
    const struct {
        QString route;
        std::optional<QString> script;
    } cases[] = {
        {QString(), str("default")},         {str(""), str("default")},
        {str("MyBridge"), str("lower")},     {str("MyBridge.TXT"), str("upper")},
        {str("MyBridge.txt"), str("lower")}, {str("Other.sh"), str("other")},
        {str("Missing"), std::nullopt},
    };
    // Streaming the route makes a failing case name itself.
    for (const auto& c : cases)
        EXPECT_EQ(mailer.loadBridgeScript(c.route), c.script) << c.route.toStdString();

    // Older systems name another default.
    host.systemVersion = 0x1015;
    // With this lower system version the default comes from the PRE_JAG key. Only when both keys
    // localize to the same name does it find the "default" file; otherwise no such file was
    // written.
    EXPECT_EQ(mailer.loadBridgeScript(QString()),
              text("DEFAULT_BRIDGE_SCRIPT_PRE_JAG") == text("DEFAULT_BRIDGE_SCRIPT")
                  ? std::optional<QString>(str("default"))
                  : std::nullopt);
}

// With no bridge written, both the default route and a named one must still answer, with sent
// false and some error text.
TEST_F(VQMailerTest, AMissingBridgeAnswersNo) {
    for (const QString& route : {QString(), str("Missing")}) {
        const std::optional<MailAnswer> answer = send(route);
        ASSERT_TRUE(answer) << route.toStdString();
        EXPECT_FALSE(answer->sent);
        EXPECT_FALSE(answer->error.isEmpty());
    }
}

// Only files with a lowercase ".txt" extension count, so Notes.TXT and script.sh are left out. A
// folder named Folder.txt and the file inside it are left out too. Names lose their extension and
// sort by code point, so uppercase "Mail" and "Zed" come before "alpha".
TEST_F(VQMailerTest, AvailableBridgesAreTheTxtFilesByName) {
    for (const char* name : {"Zed.txt", "alpha.txt", "Mail.txt", "Notes.TXT", "script.sh"})
        writeBridge(str(name), "x");
    ASSERT_TRUE(QDir().mkpath(bridgeFile(str("Folder.txt"))));
    writeBridge(str("Folder.txt/Inner.txt"), "x");
    EXPECT_EQ(VQMailer::availableBridges(), (QStringList{str("Mail"), str("Zed"), str("alpha")}));
}

TEST_F(VQMailerTest, TokensAreReplacedQuotedAndEscaped) {
    // The subject appears twice to show that every occurrence of a token is replaced, not just the
    // first.
    const QString script = str("F=@SENDFLAG@ S=@SUBJECT@ B=@BODY@ C=@CR_BODY@ N=@NAMES@ "
                               "A=@ADDRESSES@ T=@ATTACHMENTS@ again @SUBJECT@");
    const struct {
        const char* body;
        const char* bodyToken;
        const char* crBodyToken;
    } bodies[] = {
        {"say \"hi\"\nbye", "\"say \\\"hi\\\"\nbye\"", "\"say 'hi'\rbye\""},
        {"$HOME `id` \\", "\"\\$HOME \\`id\\` \\\\\"", "\"\\$HOME \\`id\\` \\\\\""},
        {"", "\"\"", "\"\""},
    };
    for (const auto& b : bodies) {
        // The final true becomes SENDFLAG 1. Ann supplies both a name and an address. The nameless
        // recipient adds only its address. The name-only and NONE_SELECTED recipients add nothing
        // at all. Each list item is quoted on its own and the items are joined with ", ".
        const QString replaced = VQMailer::scriptWithTokens(
            script, str("Hi"), str(b.body),
            {recipient(str("Ann"), str("ann@example.org")), recipient(QString(), str("b@x.org")),
             recipient(str("Name only"), QString()), recipient(str("None"), text("NONE_SELECTED"))},
            {str("/tmp/a.jpg"), str("/tmp/b.jpg")}, true);
        // BODY backslash-escapes quotes, $, backquotes and backslashes. CR_BODY turns newlines
        // into CR and double quotes into single quotes, as the first case shows, and still escapes
        // the rest. An empty body becomes "".
        EXPECT_EQ(replaced,
                  str("F=1 S=\"Hi\" B=%1 C=%2 N=\"Ann\" A=\"ann@example.org\", \"b@x.org\" "
                      "T=\"/tmp/a.jpg\", \"/tmp/b.jpg\" again \"Hi\"")
                      .arg(str(b.bodyToken), str(b.crBodyToken)))
            << b.body;
    }
    // Empty lists give empty texts.
    EXPECT_EQ(VQMailer::scriptWithTokens(str("[@NAMES@][@ADDRESSES@][@ATTACHMENTS@]@SENDFLAG@"), {},
                                         {}, {}, {}, false),
              str("[][][]0"));
}

// Runs a real bridge that records what the shell received. Every value must arrive byte for byte,
// and no "touch x" inside a value may run.
TEST_F(VQMailerTest, HostileValuesReachTheBridgeExactlyAndRunNothing) {
    writeBridge(str("Recorder.txt"), kRecordingBridge);
    const QString subject = str("Say \"$(touch x)\" and `touch x`");
    const QString body = str("line \"one\"\n$(touch x) \\ `touch x` $HOME");
    const QString name = str("O\"Brien $(touch x)");
    const QString address = str("`touch x`@example.org");
    const QString path = QDir(home.path()).filePath(str("a \"b\" $(touch x) `touch x`.jpg"));
    const std::optional<MailAnswer> answer =
        send(str("Recorder"), subject, body, {recipient(name, address)}, {path, path});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sent) << answer->error.toStdString();
    // Builds the CR body by the same two replacements the token test expects.
    QString crBody = body;
    crBody.replace(u'\n', u'\r').replace(u'"', u'\'');
    EXPECT_EQ(recorded(),
              (QStringList{str("0"), subject, body, crBody, name, address, path + str(","), path}));
    // The bridge folder, the home and the working directory are where a stray touch x could land,
    // so none of them may hold an x.
    for (const QString& folder : {mailer.bridgePath(), home.path(), QDir::currentPath()})
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(str("x")))) << folder.toStdString();
}

// Each substituted value holds every token's text. Substitution must not scan its own output
// again, or tokens inside values would expand. "@CR_@BODY@@" catches a second pass that would
// build a new token out of replaced text.
TEST_F(VQMailerTest, TokensInsideValuesStayTextInTheirOwnQuotes) {
    writeBridge(str("Recorder.txt"), kRecordingBridge);
    // Every token, then every character the shell treats specially, in each value.
    const QString hostile =
        str("@SENDFLAG@ @SUBJECT@ @BODY@ @CR_BODY@ @NAMES@ @ADDRESSES@ @ATTACHMENTS@ @CR_@BODY@@ "
            "; touch x; | touch x & touch x && touch x || touch x > x < x >> x 2>&1 "
            "( touch x ) { touch x; } $(touch x) `touch x` ${HOME} $HOME $1 $@ $* $# $? $$ $! "
            "\\ \\\" \\$ \\` ' \" \"\" * ? [a] ~ # ! = %\ttab\nnew line\r");
    const QString subject = hostile;
    const QString body = str("body ") + hostile;
    const QString name = str("name ") + hostile;
    const QString address = str("address ") + hostile;
    const QString path = QDir(home.path()).filePath(str("photo ") + hostile);
    const std::optional<MailAnswer> answer =
        send(str("Recorder"), subject, body, {recipient(name, address)}, {path});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sent) << answer->error.toStdString();
    QString crBody = body;
    crBody.replace(u'\n', u'\r').replace(u'"', u'\'');
    // With a single attachment no comma follows the path.
    EXPECT_EQ(recorded(), (QStringList{str("0"), subject, body, crBody, name, address, path}));
    for (const QString& folder : {mailer.bridgePath(), home.path(), QDir::currentPath()})
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(str("x")))) << folder.toStdString();
}

// Covers three failures: a nonzero exit with a message on stderr, a shell syntax error, and exec
// of a program that does not exist. The answer's error must contain the expected word in any case,
// so it carries the shell's error output.
TEST_F(VQMailerTest, ABridgeThatFailsAnswersNoWithItsErrorOutput) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"echo 'no mail program' >&2\nexit 3\n", "no mail program"},
        {"if then fi\n", "syntax"},
        {"exec /nonexistent/mail-program\n", "nonexistent"},
    };
    // The same bridge file is overwritten for each case.
    for (const auto& c : cases) {
        writeBridge(str("Failing.txt"), c.script);
        const std::optional<MailAnswer> answer = send(str("Failing"));
        ASSERT_TRUE(answer) << c.script;
        EXPECT_FALSE(answer->sent) << c.script;
        EXPECT_TRUE(answer->error.contains(str(c.error), Qt::CaseInsensitive))
            << answer->error.toStdString();
    }
}

// The bridge loops until "go" exists. After a hand-over wait of 100 ms, send must already report
// sent while "done" is still absent, which proves the script was still running.
TEST_F(VQMailerTest, ABridgeStillRunningAfterTheWaitCountsAsHandedOver) {
    // It runs on until the test lets it end, however busy the machine.
    writeBridge(str("Slow.txt"), "while [ ! -e go ]; do sleep 0.02; done\ntouch done\n");
    mailer.setHandOverMs(100);
    const std::optional<MailAnswer> answer = send(str("Slow"));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sent);
    EXPECT_FALSE(QFileInfo::exists(bridgeFile(str("done"))));
    // Not killed for being slow: it runs to its end.
    ASSERT_TRUE(writeTextFile(bridgeFile(str("go")), ""));
    EXPECT_EVENTUALLY(QFileInfo::exists(bridgeFile(str("done"))));
    // Gives the shell time to exit after touching "done" before the test's folders are torn down.
    QThread::msleep(200);
}

// Copies the shipped default bridge into the bridge folder and puts a recording xdg-email first on
// PATH.
TEST_F(VQMailerTest, TheShippedBridgeOpensAMessageWithEveryAttachment) {
    const QString shipped =
        QDir(Resources::sharePath())
            .filePath(str("Mail Bridges/") + text("DEFAULT_BRIDGE_SCRIPT") + str(".txt"));
    ASSERT_TRUE(QFile::copy(shipped, bridgeFile(QFileInfo(shipped).fileName())))
        << shipped.toStdString();
    // A stand-in for the desktop's mail program that records its arguments.
    const QString bin = QDir(home.path()).filePath(str("bin"));
    ASSERT_TRUE(writeTextFile(QDir(bin).filePath(str("xdg-email")),
                              "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$HOME/xdg-email.args\"\n",
                              true));
    // PATH is restored right after send, so later tests cannot find the recording program.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // One name holds commas and the other holds quotes. The expected arguments show each file
    // passed whole after its own --attach.
    const QStringList files{str("/tmp/one, two.jpg,"), str("/tmp/\"three\".jpg")};
    const std::optional<MailAnswer> answer =
        send(QString(), str("2 photos"), str("\n\n"),
             {recipient(str("Ann"), str("ann@example.org")), recipient({}, str("b@x.org"))}, files);
    qputenv("PATH", path);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sent) << answer->error.toStdString();
    QStringList args =
        QString::fromUtf8(readFileBytes(QDir(home.path()).filePath(str("xdg-email.args"))))
            .split(QChar(u'\0'));
    // Drops the empty piece left by the final NUL.
    args.removeLast();
    EXPECT_EQ(args, (QStringList{str("--utf8"), str("--subject"), str("2 photos"), str("--body"),
                                 str("\n\n"), str("ann@example.org"), str("b@x.org"),
                                 str("--attach"), files[0], str("--attach"), files[1]}));
}

// The local route calls sendmail with "-t -i" once per recipient that has an address. Here three
// recipients give two calls, because the empty address is skipped. Attachments are left out of the
// message, and lines end with LF only.
TEST_F(VQMailerTest, TheLocalServiceGetsOneMessagePerRecipient) {
    // Records its arguments and each message; refuses a message to "bad@".
    const QString sendmail = QDir(home.path()).filePath(str("sendmail"));
    ASSERT_TRUE(writeTextFile(
        sendmail,
        "#!/bin/sh\n"
        "echo \"$*\" >> \"$HOME/sendmail.args\"\n"
        "message=$(cat)\n"
        "printf '%s\\n---\\n' \"$message\" >> \"$HOME/sendmail.messages\"\n"
        "case \"$message\" in *'To: <bad@'*) echo 'unknown user' >&2; exit 67;; esac\n",
        true));
    LocalMailDelivery::setSendmailPath(sendmail);
    host.settings[PrefSendersFullName] = str("Lu Misk");
    host.settings[PrefSendersEmailAddress] = str("lu@example.org");
    std::optional<MailAnswer> answer =
        send(str(VQMailer::kLocalDeliveryRoute), str("Hello"), str("Body text"),
             {recipient(str("Ann"), str("ann@example.org")), recipient({}, str("")),
              recipient(str("Bo"), str("bo@example.org"))},
             {str("/tmp/ignored.jpg")});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->sent) << answer->error.toStdString();
    EXPECT_EQ(readFileBytes(QDir(home.path()).filePath(str("sendmail.args"))),
              QByteArray("-t -i\n-t -i\n"));
    const QByteArray all = readFileBytes(QDir(home.path()).filePath(str("sendmail.messages")));
    EXPECT_TRUE(all.contains("To: <ann@example.org>\n"));
    EXPECT_TRUE(all.contains("To: <bo@example.org>\n"));
    EXPECT_TRUE(all.contains("From: \"Lu Misk\" <lu@example.org>\n"));
    EXPECT_TRUE(all.contains("Subject: Hello\n"));
    EXPECT_TRUE(all.contains("\n\nBody text\n"));
    EXPECT_FALSE(all.contains("ignored.jpg"));
    EXPECT_FALSE(all.contains('\r'));

    // A failure of the first recipient is not hidden by the second's success.
    QFile::remove(QDir(home.path()).filePath(str("sendmail.args")));
    answer = send(str(VQMailer::kLocalDeliveryRoute), str("Hello"), str("Body"),
                  {recipient({}, str("bad@example.org")), recipient({}, str("ok@example.org"))});
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->sent);
    EXPECT_TRUE(answer->error.contains(str("bad@example.org")));
    EXPECT_TRUE(answer->error.contains(str("unknown user")));
    // Both recipients are tried even though the first fails. The error still names the failing
    // address and carries sendmail's stderr.
    EXPECT_EQ(readFileBytes(QDir(home.path()).filePath(str("sendmail.args"))),
              QByteArray("-t -i\n-t -i\n"));
}

// Without a usable sendmail or SMTP settings, each route answers with its own not-configured
// message. Once configured, an empty recipient list, a name-only recipient or a NONE_SELECTED
// address all answer MAIL_NO_RECIPIENTS.
TEST_F(VQMailerTest, DeliveryRoutesWithoutConfigurationOrRecipientsAnswerNo) {
    const QString sendmail = QDir(home.path()).filePath(str("sendmail"));
    const struct {
        const char* route;
        bool configured;
        QList<QVariantMap> recipients;
        const char* error;
    } cases[] = {
        {VQMailer::kLocalDeliveryRoute,
         false,
         {recipient({}, str("a@x.org"))},
         "MAIL_LOCAL_NOT_CONFIGURED"},
        {VQMailer::kSMTPRoute, false, {recipient({}, str("a@x.org"))}, "MAIL_NOT_CONFIGURED"},
        {VQMailer::kLocalDeliveryRoute, true, {}, "MAIL_NO_RECIPIENTS"},
        {VQMailer::kSMTPRoute, true, {recipient(str("Name only"), {})}, "MAIL_NO_RECIPIENTS"},
        {VQMailer::kLocalDeliveryRoute,
         true,
         {recipient({}, text("NONE_SELECTED"))},
         "MAIL_NO_RECIPIENTS"},
    };
    for (const auto& c : cases) {
        // Settings and the sendmail path are reset on each pass, so a configured case cannot leak
        // into the next one.
        host.settings.clear();
        LocalMailDelivery::setSendmailPath(QDir(home.path()).filePath(str("no-sendmail")));
        if (c.configured) {
            ASSERT_TRUE(writeTextFile(sendmail, "#!/bin/sh\ntouch \"$HOME/sent\"\n", true));
            LocalMailDelivery::setSendmailPath(sendmail);
            host.settings[PrefSendersFullName] = str("Lu");
            host.settings[PrefSendersEmailAddress] = str("lu@example.org");
            host.settings[PrefSendMailHost] = str("127.0.0.1");
            host.settings[PrefSendServerPort] = 9;
        }
        const std::optional<MailAnswer> answer =
            send(str(c.route), str("S"), str("B"), c.recipients, {str("/tmp/a.jpg")});
        ASSERT_TRUE(answer) << c.route;
        EXPECT_FALSE(answer->sent) << c.route << " " << c.error;
        EXPECT_EQ(answer->error, text(c.error)) << c.route;
    }
    // The configured sendmail never ran in any case, so these refusals come before any delivery.
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(str("sent"))));
}

// SMTP counts as configured only with a sender name, sender address and server. With method 2 it
// also needs both a user name and a password, while method 0 needs neither.
TEST_F(VQMailerTest, SMTPNeedsSenderServerAndCredentialsWhenAuthenticating) {
    const struct {
        const char* name;
        const char* address;
        const char* server;
        int method;
        const char* user;
        const char* password;
        bool configured;
    } cases[] = {
        {"Lu", "lu@x.org", "mail.x.org", 0, "", "", true},
        {"", "lu@x.org", "mail.x.org", 0, "", "", false},
        {"Lu", "", "mail.x.org", 0, "", "", false},
        {"Lu", "lu@x.org", "", 0, "", "", false},
        {"Lu", "lu@x.org", "mail.x.org", 2, "lu", "", false},
        {"Lu", "lu@x.org", "mail.x.org", 2, "", "secret", false},
        {"Lu", "lu@x.org", "mail.x.org", 2, "lu", "secret", true},
    };
    for (const auto& c : cases) {
        host.settings[PrefSendersFullName] = str(c.name);
        host.settings[PrefSendersEmailAddress] = str(c.address);
        host.settings[PrefSendMailHost] = str(c.server);
        host.settings[PrefSendAuthenticationMethod] = c.method;
        host.settings[PrefSendUsername] = str(c.user);
        host.settings[PrefSendPassword] = str(c.password);
        EXPECT_EQ(VQMailDelivery::hasDeliveryClassBeenConfigured(), c.configured)
            << c.name << "|" << c.address << "|" << c.server << "|" << c.user << "|" << c.password;
    }
    // A port of 0 falls back to 25, and any other value is kept.
    host.settings[PrefSendServerPort] = 0;
    EXPECT_EQ(VQMailDelivery::currentConfiguration().port, 25);
    host.settings[PrefSendServerPort] = 2525;
    EXPECT_EQ(VQMailDelivery::currentConfiguration().port, 2525);
    // Methods 1 to 3 name a mechanism. Any other value, negative ones included, gives an empty
    // name.
    const std::pair<int, const char*> mechanisms[] = {{1, "PLAIN"}, {2, "LOGIN"}, {3, "CRAM-MD5"},
                                                      {4, ""},      {5, ""},      {-1, ""}};
    for (const auto& [method, name] : mechanisms)
        EXPECT_EQ(VQMailDelivery::mechanismName(method), str(name)) << method;
}
