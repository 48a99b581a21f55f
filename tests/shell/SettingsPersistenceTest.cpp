/*
 * Checks that settings outlive the process that wrote them and end up in the right file. A helper
 * binary writes settings in one process and reads them back in another, over a throwaway home
 * folder; the test then inspects the property list for its permissions and contents. A second test
 * launches the real program under a chosen locale with no reachable print server, waits until its
 * settings hold the page size, and stops it with SIGTERM. Python's plistlib then reads the file
 * back to check the page size and unit stored. Every process gets its own temporary home.
 */
#include "platform/foundation/Geometry.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs the helper as a process of its own over the given home folder.
int runHelper(const QString& home, const QString& mode, QString* errors) {
    // HOME and every XDG folder point into the given home, so calls over one home share a settings
    // file and calls over different homes share nothing; the offscreen platform lets the helper
    // start without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SETTINGS_PROCESS_HELPER), {mode});
    // When waitForEnd fails the result is -1 and errors is left as it was.
    if (!waitForEnd(process))
        return -1;
    *errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash counts as -1 whatever code it left; only a normal exit passes its own code through.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(SettingsPersistence, ASecondProcessSeesWhatTheFirstStored) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QString errors;
    ASSERT_EQ(runHelper(home.path(), QStringLiteral("write"), &errors), 0) << errors.toStdString();
    EXPECT_EQ(runHelper(home.path(), QStringLiteral("read"), &errors), 0) << errors.toStdString();

    // One property list a person can read, readable by its owner alone; the
    // password in it is scrambled.
    QFile file(home.path() + QStringLiteral("/.config/Lumisk/Lumisk.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Masking out the group and other read bits must leave no permission at all, so only the owner
    // can read the file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    const QByteArray xml = file.readAll();
    QXmlStreamReader reader(xml);
    QStringList strings;
    // Collects the text of every string element, where text values such as the size {800, 640}
    // appear; the password is searched for in the raw bytes instead.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("string"))
            strings << reader.readElementText();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_TRUE(strings.contains(QStringLiteral("alice")));
    EXPECT_TRUE(strings.contains(QStringLiteral("{800, 640}")));
    EXPECT_FALSE(xml.contains("open sesame"));

    // And a process over another home sees none of it.
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    // That home has no settings file, so a read there must fail; this shows the helper reads from
    // the home it is given.
    EXPECT_NE(runHelper(otherHome.path(), QStringLiteral("read"), &errors), 0);
}

// The real program's first launch with no printer: once its window is up, the
// settings hold the paper of the user's region in the unit sizes show in, as a
// first launch has always stored it.
TEST(SettingsPersistence, AFirstLaunchStoresThePaperOfTheRegionWithoutAPrinter) {
    // 612 x 792 points over 72 give 8.5 x 11 inches; 595 / 28.35 = 20.99 and 842 / 28.35 = 29.70
    // centimetres.
    const struct {
        const char* locale;
        float width;
        float height;
        int units;
    } cases[] = {
        // Letter in inches.
        {"en_US.UTF-8", 8.5f, 11.0f, 1},
        // A4 (595 x 842 whole points) in centimetres of 28.35 points.
        {"de_DE.UTF-8", 20.99f, 29.70f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        // No print server answers there, and no printer is named otherwise.
        env.insert(QStringLiteral("CUPS_SERVER"), home.filePath(QStringLiteral("no-cups.sock")));
        // With these gone, LANG and LC_ALL, set next, are the only source of the region, and no
        // printer is named by the environment.
        for (const char* name : {"PRINTER", "LPDEST", "LC_PAPER", "LC_MEASUREMENT", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        QProcess lumisk;
        lumisk.setProcessEnvironment(env);
        lumisk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        lumisk.start(QStringLiteral(LUMISK_BINARY), {});
        ASSERT_TRUE(lumisk.waitForStarted());
        const QString settings = home.filePath(QStringLiteral(".config/Lumisk/Lumisk.plist"));
        const auto stored = [&] {
            QFile file(settings);
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains("prefTemplatePageSizeKey");
        };
        // Polls until the file mentions the page-size key or the program has ended; the next
        // assertion tells which one happened.
        waitFor([&] { return stored() || lumisk.state() != QProcess::Running; });
        ASSERT_EQ(lumisk.state(), QProcess::Running) << "lumisk ended before storing its settings";
        ::kill(pid_t(lumisk.processId()), SIGTERM);
        ASSERT_TRUE(waitForEnd(lumisk));
        EXPECT_EQ(lumisk.exitStatus(), QProcess::NormalExit);

        // A separate standard parser must load the file; it prints the size text, the unit and
        // whether the deferred marker remains as one JSON array.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, plistlib, sys\n"
                                     "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                     "print(json.dumps([d['prefTemplatePageSizeKey'],\n"
                                     "    d['prefTemplatePageDisplayUnitsKey'],\n"
                                     "    '_template_page_size_deferred' in d]))"),
                      settings});
        ASSERT_TRUE(waitForEnd(python));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        ASSERT_EQ(read.size(), 3);
        EXPECT_EQ(read[1].toInt(), c.units);
        EXPECT_FALSE(read[2].toBool()) << "the size is still left for later";
        const Size size = sizeFromString(read[0].toString());
        EXPECT_NEAR(size.width, c.width, 0.01) << read[0].toString().toStdString();
        EXPECT_NEAR(size.height, c.height, 0.01) << read[0].toString().toStdString();
    }
}
