// The layout on its own: the document that owns a catalog is a small double
// here, and the layout answers the library's thumbnail drawer itself.
#include "RendererFixtures.h"

#include "catalog/CatalogOwner.h"
#include "catalog/VQFileCatalog.h"
#include "framework/model/TMPhotoObject.h"
#include "layout/TemplateMapper.h"
#include "library/TemplateHandle.h"
#include "library/TemplateThumbnailDrawer.h"
#include "platform/archiving/Archiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Color.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// A document that owns a catalog and keeps the undo steps of its layout.
class RecordingOwner : public CatalogOwner {
public:
    // Registering as the catalog's document is what lets a TemplateMapper over this catalog reach
    // this owner's undo manager. The tests then read undo and asked to see whether it did.
    explicit RecordingOwner(std::shared_ptr<VQFileCatalog> owned) : catalog(std::move(owned)) {
        catalog->setDocument(this);
    }
    // Letting go on destruction keeps a catalog that outlives its owner from naming a dead
    // document. EachCatalogHasItsOwnOwner checks that the catalog reads null afterwards.
    ~RecordingOwner() override { giveUp(); }
    void giveUp() {
        // The check leaves the catalog alone when another owner has taken it since, and it makes a
        // second call do nothing, as happens when a test calls giveUp before the destructor runs.
        if (catalog->document() == this)
            catalog->setDocument(nullptr);
    }

    // Counts every request, so a test can tell a layout that never looked for an undo manager from
    // one that looked and recorded nothing.
    UndoManager* undoManager() override {
        ++asked;
        return &undo;
    }
    std::shared_ptr<VQFileCatalog> sharedFileCatalog() const override { return catalog; }
    void updateChangeCount(Document::ChangeType) override {}
    void setModifiedOnDecode(bool) override {}
    QString fileName() const override { return {}; }
    QObject* documentObject() override { return nullptr; }
    int defaultSharpness() const override { return 0; }
    float defaultContrast() const override { return 1.0f; }
    float defaultSaturation() const override { return 1.0f; }
    float defaultBrightness() const override { return 1.0f; }
    void takeOverBookContainer(const QVariantList&) override {}
    std::shared_ptr<ImageFileExporter> photoExporter() override { return nullptr; }
    QWidget* alertWindow() const override { return nullptr; }
    bool startJob(Job*) override { return false; }

    std::shared_ptr<VQFileCatalog> catalog;
    UndoManager undo;
    int asked = 0;
};

class LayoutLayer : public ::testing::Test {
protected:
    // Writes a 200 by 100 page with one 50 by 50 photo cell and the category Cards into the
    // fixture's folder, then opens it. Cards is the hint the first undo below returns to.
    TemplateHandleRef cardTemplate() {
        TemplateDocument page;
        page.setDocCategory(str("Cards"));
        const QString path = writeNewTemplate(
            folder, "card.vyxTemplate", {200, 100},
            {TMPhotoObject::newTemplateObjectWithOriginSize({10, 10}, {50, 50})}, &page);
        return TemplateHandle::templateHandleWithFile(path);
    }

    TestHost host;
    QTemporaryDir folder;
};

} // namespace

TEST_F(LayoutLayer, MapperChangesAreUndoneWithTheCatalogsOwner) {
    const auto catalog = std::make_shared<VQFileCatalog>();
    RecordingOwner owner(catalog);
    const TemplateHandleRef card = cardTemplate();
    ASSERT_TRUE(card);
    auto mapper = std::make_shared<TemplateMapper>(card, catalog);

    mapper->setCategoryHint(str("Posters"));
    // Events are drained before the undo manager is inspected, so anything queued by the change
    // has been handled first.
    drainEvents();
    EXPECT_GT(owner.asked, 0);
    ASSERT_TRUE(owner.undo.canUndo());
    ASSERT_TRUE(owner.undo.undo());
    EXPECT_EQ(mapper->getCategoryHint(), str("Cards"));

    // A mapper that goes takes its steps with it.
    mapper->setCategoryHint(str("Prints"));
    drainEvents();
    ASSERT_TRUE(owner.undo.canUndo());
    // Dropping the last reference to the mapper clears its pending step from the owner's undo
    // manager, as the next check asserts.
    mapper.reset();
    EXPECT_FALSE(owner.undo.canUndo());

    // Once the owner has given the catalog up, its layout changes have no undo.
    owner.giveUp();
    EXPECT_EQ(catalog->document(), nullptr);
    const auto orphan = std::make_shared<TemplateMapper>(card, catalog);
    // Reset so that only requests made by the orphan mapper count.
    owner.asked = 0;
    orphan->setCategoryHint(str("Posters"));
    drainEvents();
    EXPECT_EQ(owner.asked, 0);
    EXPECT_FALSE(owner.undo.canUndo());
    EXPECT_EQ(orphan->getCategoryHint(), str("Posters"));
}

TEST_F(LayoutLayer, EachCatalogHasItsOwnOwner) {
    const auto first = std::make_shared<VQFileCatalog>();
    const auto second = std::make_shared<VQFileCatalog>();
    RecordingOwner one(first);
    {
        RecordingOwner two(second);
        EXPECT_EQ(first->document(), &one);
        EXPECT_EQ(second->document(), &two);
        // Only the second owner's undo manager may receive the step; the first owner is checked to
        // have none.
        const auto mapper = std::make_shared<TemplateMapper>(cardTemplate(), second);
        mapper->setCategoryHint(str("Posters"));
        drainEvents();
        EXPECT_TRUE(two.undo.canUndo());
        EXPECT_FALSE(one.undo.canUndo());
    }
    // An owner that goes releases its catalog.
    EXPECT_EQ(second->document(), nullptr);
    EXPECT_EQ(first->document(), &one);
}

TEST_F(LayoutLayer, TheRendererDrawsTheLibrarysThumbnails) {
    // A 100 x 200 page whose lower half is red.
    const QVariantMap red{{str("kind"), str("rectangle")},
                          {str("origin"), inches(0, 0)},
                          {str("size"), inches(100, 100, "width", "height")},
                          {str("fill"), true},
                          {str("stroke"), 0.0},
                          {str("fillColor"), Archiver::archivedValue(Color::deviceRGB(1, 0, 0))},
                          {str("color"), Archiver::archivedValue(Color::deviceRGB(1, 0, 0))}};
    const QString path = writeOldTemplate(folder, "half.vyxTemplate", {100, 200}, {red});
    // The renderer's drawer is installed only around the thumbnail fetch and removed before any
    // assertion can end the test, so no later test inherits it.
    TemplateThumbnailDrawer::install(&TemplateRenderer::thumbnailDrawer());
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path);
    ASSERT_TRUE(handle);
    const Image thumbnail = handle->thumbnailProxy();
    TemplateThumbnailDrawer::install(nullptr);
    ASSERT_FALSE(thumbnail.isNull());
    const QImage pixels = thumbnail.toQImage();
    // 96 by 48 keeps the page's 1 to 2 width to height ratio.
    ASSERT_EQ(pixels.height(), 96);
    ASSERT_EQ(pixels.width(), 48);
    // Upright: red below, not above.
    EXPECT_TRUE(reddish(pixels.pixelColor(24, 72)));
    EXPECT_FALSE(reddish(pixels.pixelColor(24, 24)));
}
