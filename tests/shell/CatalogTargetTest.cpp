/*
 * Checks how AppDelegate's findTargetDocument picks the catalog that receives opened files from
 * the shared DocumentController, and that a folder opened at launch lands in a new catalog. The
 * fixture registers the catalog document type before each test. Afterwards it takes and closes
 * every document the shared controller still holds and processes pending events, so no test sees
 * documents left over from another. NoWindowDelegate reports no main window, which puts the
 * delegate in its state at launch.
 */
#include "FakeEnvironment.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The delegate as launched, with no window in front.
class NoWindowDelegate : public AppDelegate {
public:
    // The fixture's defaults outlive every delegate a test makes, so the raw pointer stays valid.
    explicit NoWindowDelegate(UserDefaults* defaults)
        : AppDelegate(std::make_unique<FakeEnvironment>(), defaults) {}

protected:
    // Returning null leaves the delegate without a main window, as right after launch before any
    // window is shown.
    QWidget* mainWindow() const override { return nullptr; }
};

class CatalogTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentController::sharedDocumentController().registerDocumentType(
            CatalogDocument::documentType());
    }
    // takeDocument may return null, and then there is nothing to close.
    void TearDown() override {
        DocumentController& controller = DocumentController::sharedDocumentController();
        for (Document* document : controller.documents())
            if (std::shared_ptr<Document> taken = controller.takeDocument(document))
                taken->close();
        QCoreApplication::processEvents();
    }
    TestHome account;
    // Declared after account, so it is constructed after account, and its path uses the home QDir
    // reports at that point.
    UserDefaults defaults{QDir::homePath() + QStringLiteral("/defaults.plist")};
};

} // namespace

TEST_F(CatalogTargetTest, TheTargetIsTheFrontmostCatalogDocumentOfThatClassExactly) {
    NoWindowDelegate delegate(&defaults);
    DocumentController& controller = DocumentController::sharedDocumentController();
    controller.addDocument(std::make_shared<TemplateDocument>());
    EXPECT_EQ(delegate.findTargetDocument(), nullptr) << "only a template is open";
    auto catalog = std::make_shared<CatalogDocument>();
    controller.addDocument(catalog);
    controller.addDocument(std::make_shared<TemplateDocument>());
    // Order of addition alone doesn't decide: template, catalog, template gives the catalog, not
    // the last-added template.
    EXPECT_EQ(delegate.findTargetDocument(), catalog.get()) << "a template in front of it";
}

TEST_F(CatalogTargetTest, AFolderOpenedWithNoWindowGoesToANewCatalog) {
    NoWindowDelegate delegate(&defaults);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    const QString folder = QDir::homePath() + QStringLiteral("/Pictures/Trip");
    // day2 is nested so one photo sits a level below the opened folder.
    QDir().mkpath(folder + QStringLiteral("/day2"));
    for (const char* name : {"/b.png", "/a.png", "/day2/c.png"})
        ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(folder + QLatin1String(name)));

    EXPECT_TRUE(delegate.applicationOpenFile(folder));
    auto* target = qobject_cast<CatalogDocument*>(delegate.findTargetDocument());
    ASSERT_NE(target, nullptr);
    VQFileCatalog& catalog = target->fileCatalog();
    ASSERT_EQ(catalog.fileCount(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << catalog.getFileAttributeAtIndex(kCatalogAttrName, i).toString();
    // The files were written b, a, then day2/c, yet come back a, b, c: the photo from the
    // subfolder is included, and only its bare name is stored.
    EXPECT_EQ(names, (QStringList{"a.png", "b.png", "c.png"}));
    delegate.applicationWillTerminate();
}
