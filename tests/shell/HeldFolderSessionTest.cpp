// A memory card pulled between the choice of its folder and the first step of
// the job that writes there, as a user pulls it while a print to disk or an
// export is being set off: chosen by a script over the bus, and in the folder
// sheets of the window. The jobs are held at their first step by the jobs'
// gate, and the card is pulled there, unmounted as a user pulls it, its mount
// point left an empty folder of the disk.
#include "ScriptedApplication.h"
#include "catalog/ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/FatFileSystem.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QPointer>
#include <atomic>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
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

class HeldFolderSessionTest : public ScriptedApplication {
protected:
    void TearDown() override {
        removeWholePageMaster();
        ScriptedApplication::TearDown();
    }
};

} // namespace

// The job holds the folder as it was chosen, the card's root: the call, or an
// alert on the window, names the folder, not one file lands in the mount
// point, and the card, put back, holds nothing of the job either.
TEST_F(HeldFolderSessionTest, ACardPulledBeforeTheJobsFirstStepGetsNoFileWrittenElsewhere) {
    FatFileSystem card;
    REQUIRE_FAT(card);
    const QString photo = QDir::home().filePath(str("photo.png"));
    writeImage(photo, solidImage(48, 32, Qt::darkCyan), "png");
    const auto call = [&](const QString& path, const char* interface, const char* method,
                          const QVariantMap& arguments) {
        return errorOf(send(path, interface, method, {QVariant::fromValue(arguments)}));
    };
    ASSERT_EQ(call(catalogPath, ScriptingBus::kCatalogInterface, "AddPhoto", {{str("File"), photo}})
                  .toStdString(),
              "");
    ASSERT_TRUE(installWholePageMaster({48, 32}));
    ASSERT_EQ(call(catalogPath, ScriptingBus::kCatalogInterface, "SelectMasterTemplate",
                   {{str("DocumentID"), str(kWholePageMasterID)}})
                  .toStdString(),
              "");
    document->fileCatalog().selectAll();
    const QString entry =
        catalogPath + str("/entry/") + document->fileCatalog().getSerialNumberAtIndex(0).toString();
    const QString outside = everythingIn(card.outside());

    enum class Work { PrintToDisk, Export };
    const struct {
        const char* what;
        Work work;
        bool bySheet;
    } cases[] = {
        {"PrintToDisk called", Work::PrintToDisk, false},
        {"Export called", Work::Export, false},
        {"Print to Disk… chosen", Work::PrintToDisk, true},
        {"Export… chosen", Work::Export, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        const QString title =
            localizedString(str(c.work == Work::PrintToDisk ? "PRINT_DISK" : "EXPORT"));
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
        QStringList alerts;
        ModalAlert::ScopedResponder answer([&](const ModalAlert::Request& request) {
            alerts << request.message;
            return int(ModalAlert::DefaultReturn);
        });
        QString said;
        if (c.bySheet) {
            ModalAlert::ScopedPanelResponder panel(
                [&](const ModalAlert::PanelRequest&) { return QStringList{card.root()}; });
            activate(controllerOf(document)->window());
            ASSERT_TRUE(c.work == Work::PrintToDisk
                            ? choose(*delegate->mainMenu(), "printToDisk:")
                            : choose(*delegate->mainMenu(), "exportSelection:", 208));
            EXPECT_EVENTUALLY(gated && !document->runningJob() && !alerts.isEmpty(), 60000);
            said = alerts.join(u'\n');
        } else {
            said = c.work == Work::PrintToDisk ? call(catalogPath, ScriptingBus::kCatalogInterface,
                                                      "PrintToDisk", {{str("Path"), card.root()}})
                                               : call(entry, ScriptingBus::kEntryInterface,
                                                      "Export", {{str("File"), card.root()}});
        }
        ASSERT_TRUE(gated && pulled) << "no job started, or the card could not be pulled";
        // The job lets go of the card once it has gone.
        EXPECT_EVENTUALLY(!held, 60000);
        EXPECT_TRUE(said.contains(card.root())) << said.toStdString();
        EXPECT_EQ(everythingIn(card.root()).toStdString(), "") << "files in the mount point";
        EXPECT_EQ(everythingIn(card.outside()), outside);
        ASSERT_TRUE(card.insert()) << card.failure().toStdString();
        EXPECT_EQ(everythingIn(card.root()).toStdString(), "") << "files on the card";
    }
}
