// What makes a printed page or an exported photo last on its disk or card, as
// the real lumisk does it over its scripting bus, watched from outside the
// program by a preloaded library (support/SyncWatch.cpp) that logs each sync
// of a file and each name given to one, and that makes the sync of a folder
// fail as a failing card does.
#include "ScriptedLumisk.h"
#include "catalog/ImageFixtures.h"
#include "shell/ScriptingBus.h"
#include "support/FatFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QString home(const QString& relative) {
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// The last part of the path of the folder whose syncs fail.
constexpr char kFailingFolder[] = "failing-card";

// The lines of the watch's log, each split at its tabs.
QList<QStringList> watched(const QString& log) {
    QFile file(log);
    QList<QStringList> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromLocal8Bit(line).split(u'\t'));
    return lines;
}

// Why the file at `path` may not last, from the log: it never got its name,
// or got it before the file itself was synced; empty when it was synced first.
QString namedBeforeSynced(const QList<QStringList>& log, const QString& path) {
    for (qsizetype at = log.size() - 1; at >= 0; --at) {
        const QStringList& line = log[at];
        if (line.size() != 3 || line[0] != str("named") || line[2] != path)
            continue;
        for (qsizetype before = at - 1; before >= 0; --before)
            if (log[before] == QStringList{str("synced"), line[1]})
                return {};
        return str("named from \"%1\", which was not synced before").arg(line[1]);
    }
    return str("never named");
}

// The real lumisk (ScriptedLumisk) with the watch preloaded, and one photo
// added, printed as a page of its own size.
class FolderSyncTest : public ScriptedLumisk {
protected:
    static constexpr QSize kPhoto{48, 32};

    FolderSyncTest() : ScriptedLumisk(kPhoto) {}

    void SetUp() override {
        environment.insert(str("LD_PRELOAD"), str(SYNC_WATCH_LIBRARY));
        environment.insert(str("SYNC_WATCH_LOG"), watchLog());
        environment.insert(str("SYNC_WATCH_FAILING"), str(kFailingFolder));
        ASSERT_NO_FATAL_FAILURE(ScriptedLumisk::SetUp());
        const QString photo = home(str("photo.png"));
        writeImage(photo, solidImage(kPhoto.width(), kPhoto.height(), Qt::darkCyan), "png");
        ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "AddPhoto", {{str("File"), photo}})
                      .toStdString(),
                  "");
        ASSERT_TRUE(frontCatalogHas(client, 1));
        entry = catalog + str("/entry/") + QString::number(frontCatalogEntries(client)->first());
        ASSERT_EQ(call(catalog, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                       {{str("DocumentID"), str("WholePage")}})
                      .toStdString(),
                  "");
    }

    QString watchLog() const { return home(str("sync-watch.log")); }

    enum class Job { PrintToDisk, Export, ExportReplacing };
    struct Case {
        const char* what;
        Job job;
        QString folder;
        bool syncFails;
    };

    // Each file of the job is synced before it takes its name; a folder
    // whose sync fails fails the call, which names the folder for print to disk.
    void expectSyncedBeforeNamed(const Case& c) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(c.folder));
        const QString folder = QFileInfo(c.folder).canonicalFilePath();
        const QString replaced = QDir(folder).filePath(str("photo.png"));
        if (c.job == Job::ExportReplacing) {
            QFile old(replaced);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the old file");
        }
        QFile::remove(watchLog());
        const QString error = c.job == Job::PrintToDisk
                                  ? call(catalog, ScriptingBus::kCatalogInterface, "PrintToDisk",
                                         {{str("Path"), folder},
                                          {str("Format"), str("PNG")},
                                          {str("Resolution"), 72.0}})
                                  : call(entry, ScriptingBus::kEntryInterface, "Export",
                                         {{str("File"), folder},
                                          {str("Format"), str("PNG")},
                                          {str("Replacing"), c.job == Job::ExportReplacing}});
        const QList<QStringList> calls = watched(watchLog());
        if (c.syncFails) {
            EXPECT_NE(error, QString()) << "the job called done";
            if (c.job == Job::PrintToDisk) {
                EXPECT_TRUE(error.contains(folder)) << error.toStdString();
            }
            EXPECT_TRUE(calls.contains(QStringList{str("refused"), folder}))
                << "the folder was never synced";
        } else {
            EXPECT_EQ(error.toStdString(), "");
        }
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        if (c.job == Job::ExportReplacing) {
            EXPECT_EQ(QImage(replaced).size(), kPhoto);
        }
        for (const QString& name : files) {
            const QString path = QDir(folder).filePath(name);
            EXPECT_EQ(namedBeforeSynced(calls, path).toStdString(), "") << name.toStdString();
            ASSERT_TRUE(QFile::remove(path));
        }
    }

    QString entry;
};

} // namespace

// Each file of a print to disk and of an export is synced before it takes its
// name, through an unnamed file on the home folder's file system, so that a
// disk that loses its power once the name shows never holds an empty or cut
// file under it. A folder whose sync fails (a card that answers EIO) fails
// the call, which names the folder for print to disk.
TEST_F(FolderSyncTest, EveryFileIsSyncedBeforeItsNameAndAFailedFolderSyncFailsTheCall) {
    const Case cases[] = {
        {"print to disk into a folder", Job::PrintToDisk, home(str("printed")), false},
        {"export into a folder", Job::Export, home(str("exported")), false},
        {"print to disk into a folder whose sync fails", Job::PrintToDisk,
         home(str(kFailingFolder)), true},
        {"export into a folder whose sync fails", Job::Export, home(str(kFailingFolder)), true},
    };
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(expectSyncedBeforeNamed(c));
}

// The same on a FAT card, through a hidden temporary: a card pulled once the
// name shows never holds an empty or cut file under it.
TEST_F(FolderSyncTest, EveryFileOnAFatCardIsSyncedBeforeItsName) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    const Case cases[] = {
        {"print to disk onto a card", Job::PrintToDisk, card.root(), false},
        {"export onto a card", Job::Export, card.root(), false},
        {"export onto a card over a file of its name", Job::ExportReplacing, card.root(), false},
    };
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(expectSyncedBeforeNamed(c));
}
