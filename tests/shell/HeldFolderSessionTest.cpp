// The folder of a print to disk or an export, chosen by a script over the bus
// and in the folder sheets of the window, and what becomes of the job when
// the folder cannot be opened at the choice, or goes while the job writes:
// a memory card pulled between the choice and the job's first step, or
// between a file's write and its name, as a user pulls it (unmounted, its
// mount point left an empty folder of the disk), or a folder swapped for
// another. The jobs are held at their steps by the gates of the jobs and of
// the writers, and the folder pulled there.
#include "ScriptedApplication.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/FatFileSystem.h"
#include "support/PlainUserRights.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QString text(const char* key) {
    return localizedString(str(key));
}

// Everything in a folder, hidden files too.
QString everythingIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name)
        .join(u' ');
}

// The jobs' gate while it lives.
class JobGate {
public:
    explicit JobGate(Job::StartGate gate) : _previous(Job::setStartGate(std::move(gate))) {}
    ~JobGate() { Job::setStartGate(std::move(_previous)); }
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

private:
    Job::StartGate _previous;
};

// The writers' gate while it lives.
class WriterGate {
public:
    explicit WriterGate(HeldFolder::Gate gate) : _previous(HeldFolder::setGate(std::move(gate))) {}
    ~WriterGate() { HeldFolder::setGate(std::move(_previous)); }
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;

private:
    HeldFolder::Gate _previous;
};

enum class Work { PrintToDisk, Export };

// The ways a user or a script sets the work off into a folder.
struct Way {
    const char* what;
    Work work;
    bool bySheet;
};

constexpr Way kWays[] = {
    {"PrintToDisk called", Work::PrintToDisk, false},
    {"Export called", Work::Export, false},
    {"Print to Disk… chosen", Work::PrintToDisk, true},
    {"Export… chosen", Work::Export, true},
};

// One photo in the catalog, selected, and a master whose page it fills.
class HeldFolderSessionTest : public ScriptedApplication {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScriptedApplication::SetUp());
        const QString photo = QDir::home().filePath(str("photo.png"));
        writeImage(photo, solidImage(48, 32, Qt::darkCyan), "png");
        ASSERT_EQ(
            call(catalogPath, ScriptingBus::kCatalogInterface, "AddPhoto", {{str("File"), photo}})
                .toStdString(),
            "");
        ASSERT_TRUE(installWholePageMaster({48, 32}));
        ASSERT_EQ(call(catalogPath, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                       {{str("DocumentID"), str(kWholePageMasterID)}})
                      .toStdString(),
                  "");
        document->fileCatalog().selectAll();
        entry = catalogPath + str("/entry/") +
                document->fileCatalog().getSerialNumberAtIndex(0).toString();
    }
    void TearDown() override {
        removeWholePageMaster();
        ScriptedApplication::TearDown();
    }

    QString call(const QString& path, const char* interface, const char* method,
                 const QVariantMap& arguments) {
        return errorOf(send(path, interface, method, {QVariant::fromValue(arguments)}));
    }

    static QString titleOf(Work work) {
        return text(work == Work::PrintToDisk ? "PRINT_DISK" : "EXPORT");
    }

    // Sets the work off into the folder the way given, and waits for its end:
    // what the call answered, or what the alerts on the window said, every
    // alert answered with its default button. `beforeChoice` runs right
    // before the folder is chosen.
    QString setOff(const Way& way, const QString& folder,
                   const std::function<void()>& beforeChoice = {}) {
        QStringList alerts;
        ModalAlert::ScopedResponder answer([&](const ModalAlert::Request& request) {
            alerts << request.title + str(": ") + request.message;
            return int(ModalAlert::DefaultReturn);
        });
        if (!way.bySheet) {
            if (beforeChoice)
                beforeChoice();
            return way.work == Work::PrintToDisk
                       ? call(catalogPath, ScriptingBus::kCatalogInterface, "PrintToDisk",
                              {{str("Path"), folder}})
                       : call(entry, ScriptingBus::kEntryInterface, "Export",
                              {{str("File"), folder}});
        }
        ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest&) {
            if (beforeChoice)
                beforeChoice();
            return QStringList{folder};
        });
        // Ended once the job that started has ended, or without a job once an
        // alert has said why.
        int started = 0;
        int ended = 0;
        const QMetaObject::Connection jobs =
            QObject::connect(document, &Document::runningJobChanged,
                             [&] { ++(document->runningJob() ? started : ended); });
        activate(controllerOf(document)->window());
        EXPECT_TRUE(way.work == Work::PrintToDisk
                        ? choose(*delegate->mainMenu(), "printToDisk:")
                        : choose(*delegate->mainMenu(), "exportSelection:", 208));
        EXPECT_EVENTUALLY(started > 0 ? ended == started : !alerts.isEmpty());
        QObject::disconnect(jobs);
        return alerts.join(u'\n');
    }

    // What the way says of a failure: its alert's title and the message, or
    // the message as the call's error.
    static QString saidOf(const Way& way, const QString& message) {
        if (!way.bySheet)
            return message;
        return text(way.work == Work::PrintToDisk ? "PTD_FAILED" : "EXPORT_FAIL_TITLE") +
               str(": ") + message;
    }

    // The work set off into a folder that is taken from its path at the
    // writers' step given, another folder, or nothing, put there: the call,
    // or the alert on the window, says the folder is no longer there, and not
    // a file is left in either folder.
    void expectStopNamingTheFolderTakenAt(HeldFolder::Step step, bool anotherPutThere) {
        const QString folder = QDir::home().filePath(str("chosen"));
        const QString away = QDir::home().filePath(str("away"));
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.what);
            ASSERT_TRUE(QDir().mkpath(folder));
            std::atomic<int> taken = 0;
            const WriterGate gate([&](HeldFolder::Step reached) {
                if (reached != step || taken++ > 0)
                    return;
                EXPECT_TRUE(QDir().rename(folder, away));
                if (anotherPutThere) {
                    EXPECT_TRUE(QDir().mkdir(folder));
                }
            });
            const QString said = setOff(way, folder);
            EXPECT_EQ(taken, 1) << "no file was written, or more than one";
            const QString gone = stringWithFormat(
                text(way.work == Work::PrintToDisk ? "PTD_FOLDER_GONE" : "EXPORT_FOLDER_GONE"),
                folder);
            EXPECT_EQ(said.toStdString(), saidOf(way, gone).toStdString());
            EXPECT_EQ(everythingIn(folder).toStdString(), "") << "files in the folder put there";
            EXPECT_EQ(everythingIn(away).toStdString(), "") << "files in the folder held";
            QDir(folder).removeRecursively();
            QDir(away).removeRecursively();
        }
    }

    QString entry;
};

} // namespace

// The job holds the folder as it was chosen, the card's root: the call, or an
// alert on the window, names the folder, not one file lands in the mount
// point, and the card, put back, holds nothing of the job either.
TEST_F(HeldFolderSessionTest, ACardPulledBeforeTheJobsFirstStepGetsNoFileWrittenElsewhere) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    const QString outside = everythingIn(card.outside());
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        const QString title = titleOf(way.work);
        // Read here once `gated` is, which the gate sets last.
        QPointer<Job> held;
        bool pulled = false;
        std::atomic<bool> gated = false;
        const JobGate gate([&](Job& job) {
            if (job.title() != title || gated)
                return;
            held = &job;
            pulled = card.pull();
            gated = true;
        });
        const QString said = setOff(way, card.root());
        ASSERT_TRUE(gated && pulled) << "no job started, or the card could not be pulled";
        // The job lets go of the card once it has gone.
        EXPECT_EVENTUALLY(!held);
        EXPECT_TRUE(said.contains(card.root())) << said.toStdString();
        EXPECT_EQ(everythingIn(card.root()).toStdString(), "") << "files in the mount point";
        EXPECT_EQ(everythingIn(card.outside()), outside);
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        EXPECT_EQ(everythingIn(card.root()).toStdString(), "") << "files on the card";
    }
}

// A folder that cannot be opened when it is chosen (one its user may not
// open, a file, one removed before the call) is refused at once, before any
// job starts: the call, or an alert on the window, names the folder and the
// system's reason, and nothing is made at its path.
TEST_F(HeldFolderSessionTest, AFolderThatCannotBeOpenedIsRefusedAtOnceNamingItAndWhy) {
    const QString folder = QDir::home().filePath(str("chosen"));
    const QByteArray path = QFile::encodeName(folder);
    enum class Kind { Closed, File, Removed };
    const struct {
        const char* what;
        Kind kind;
        int error;
    } kinds[] = {
        {"a folder of mode 000", Kind::Closed, EACCES},
        {"a file", Kind::File, ENOTDIR},
        {"a folder removed before the call", Kind::Removed, ENOENT},
    };
    std::atomic<int> started = 0;
    const JobGate gate([&](Job&) { ++started; });
    for (const auto& kind : kinds) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(testing::Message() << kind.what << ", " << way.what);
            if (kind.kind == Kind::File) {
                QFile file(folder);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not a folder");
            } else {
                ASSERT_TRUE(QDir().mkpath(folder));
            }
            if (kind.kind == Kind::Closed) {
                ASSERT_EQ(::chmod(path.constData(), 0), 0);
            }
            started = 0;
            QString said;
            {
                // The folder is opened on this thread, as the choice is taken here.
                PlainUserRights plain;
                ASSERT_TRUE(plain.ok());
                if (kind.kind == Kind::Closed) {
                    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    const int error = errno;
                    if (fd >= 0)
                        ::close(fd);
                    ASSERT_TRUE(fd < 0 && error == EACCES) << "a folder of mode 000 opens";
                }
                said = setOff(way, folder, [&] {
                    if (kind.kind == Kind::Removed) {
                        EXPECT_TRUE(QDir().rmdir(folder));
                    }
                });
            }
            const QString refused =
                stringWithFormat(text(way.work == Work::PrintToDisk ? "PTD_FOLDER_REFUSED"
                                                                    : "EXPORT_FOLDER_REFUSED"),
                                 folder, QString::fromLocal8Bit(std::strerror(kind.error)));
            EXPECT_EQ(said.toStdString(),
                      saidOf(way, way.work == Work::Export && !way.bySheet ? str("File: ") + refused
                                                                           : refused)
                          .toStdString());
            EXPECT_EQ(started, 0) << "a job started";
            switch (kind.kind) {
            case Kind::Closed:
                ::chmod(path.constData(), 0700);
                EXPECT_EQ(everythingIn(folder).toStdString(), "");
                break;
            case Kind::File: {
                QFile file(folder);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), "not a folder");
                break;
            }
            case Kind::Removed:
                EXPECT_FALSE(QFileInfo::exists(folder)) << "made again";
                break;
            }
            QFile::remove(folder);
            QDir(folder).removeRecursively();
        }
    }
}

// A folder taken from its path between an export's or a print's write of a
// file and the file's name, an empty folder left there as by a card pulled,
// or nothing: the file is named in neither, and the call or alert says so.
TEST_F(HeldFolderSessionTest, AFolderPulledBetweenAFilesWriteAndItsNameGetsNoFile) {
    for (const bool emptyLeft : {true, false}) {
        SCOPED_TRACE(emptyLeft ? "an empty folder left" : "nothing left");
        expectStopNamingTheFolderTakenAt(HeldFolder::Step::Written, emptyLeft);
    }
}

// A folder swapped for another after the job last looked at it and before it
// makes a file's temporary: the temporary is made in the folder held, never in
// the one now at its path, and the job stops there, naming the folder.
TEST_F(HeldFolderSessionTest, AFolderSwappedBeforeATemporaryIsMadeGetsNoneOfIt) {
    expectStopNamingTheFolderTakenAt(HeldFolder::Step::Making, true);
}
