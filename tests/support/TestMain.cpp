// Shared main of every test program: a private HOME and XDG folders for this
// process, the offscreen platform, and one QApplication.
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/TestRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Whether a case's file is one of the files, named from the source tree's top:
// the compiler may have been given the file's whole path or one relative to the
// build tree (a cache that rewrites paths does so).
bool isOneOf(const QByteArray& file, const QList<QByteArray>& files) {
    for (const QByteArray& wanted : files)
        if (file == wanted || file.endsWith('/' + wanted))
            return true;
    return false;
}

// The test programs of a folder share one executable: a program's whole run is
// told its source files and keeps to the cases defined there. False when none is.
bool keepToCasesOf(const QByteArray& files) {
    const QList<QByteArray> wanted = files.split(':');
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    std::string filter;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (!isOneOf(QByteArray(test.file()), wanted))
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(suite.name()) + '.' + test.name();
        }
    }
    GTEST_FLAG_SET(filter, filter);
    return !filter.empty();
}

// Every case starts with no settings stored, as it would in a process of its
// own. The process's settings store outlives cases: settings a case left would
// reach later ones, and a store first opened inside a case's home would read
// what that case wrote there for a lumisk it starts. So the store is opened in
// the process's own home, and its file taken away before each case; a sync with
// nothing pending then reads it as empty, as it reads another process's writes.
class FreshSettingsForEachCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        UserDefaults& settings = UserDefaults::standardUserDefaults();
        settings.synchronize();
        QFile::remove(settings.filePath());
        settings.synchronize();
    }
};

} // namespace

int main(int argc, char** argv) {
    limitRunTime();
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray files = qgetenv("LUMISK_TEST_FILES");
    if (!files.isEmpty() && !keepToCasesOf(files)) {
        fprintf(stderr, "No test case is defined in %s\n", files.constData());
        return 1;
    }

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lumisk-test-XXXXXX"));
    if (!home.isValid() || !useHomeFolder(home.path()))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Accepting a print panel switches its printer to the chosen queue: no
    // queue of this machine's print server may be reached. Nothing listens on
    // this socket; a test that starts a server of its own points here again.
    const QByteArray noPrintServer =
        QDir(home.path()).filePath(QStringLiteral("no-cups.sock")).toLocal8Bit();
    setenv("CUPS_SERVER", noPrintServer.constData(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumisk"));
    QApplication::setOrganizationName(QStringLiteral("Lumisk"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsForEachCase);
    return answerForRun(RUN_ALL_TESTS());
}
