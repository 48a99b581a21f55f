/*
 * Checks how a catalog document builds and keeps its template mapper over an installed template
 * library. The fixture writes two template files into the library folder, rescans it and sets the
 * host's layout modes. It then makes a document with tabloid paper, so each test can tell whether
 * a template's paper replaced it. The mapper is made on the first templateMapper call and takes
 * the document's modes and file catalog. Template and mode changes go through the document's undo
 * manager under their own action names.
 */
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal to a QString.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The library holds the default template (Letter, one cell) and a second one
// (A4, two cells); the document starts from the settings of its modes.
class CatalogDocumentLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Any stored default template file name is removed before the library is rescanned.
        UserDefaults::standardUserDefaults().removeObjectForKey(str(kDefaultTemplateFileNameKey));
        NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
        ASSERT_TRUE(QDir().mkpath(library->templatesFolderPath()));
        // The default template's ID is the localized DEFAULT_DOC_ID text, the same text it is
        // later looked up by.
        install(localizedString(str("DEFAULT_DOC_ID")), {612, 792}, 1);
        install(str("two-a4"), {595, 842}, 2);
        library->scanForChanges();
        defaultTemplate = library->templateWithID(localizedString(str("DEFAULT_DOC_ID")));
        otherTemplate = library->templateWithID(str("two-a4"));
        ASSERT_TRUE(defaultTemplate);
        ASSERT_TRUE(otherTemplate);
        // The document reads these modes when it is made, so they must be set before the document
        // exists.
        host.settings[PrefLayoutArrangementMode] = 1;
        host.settings[PrefLayoutScaleMode] = 2;
        document = std::make_unique<CatalogDocument>();
        // The 792x1224 paper differs from both installed templates, which makes a replacement by
        // template paper visible.
        PrintInfo tabloid;
        tabloid.setPaperSize({792, 1224});
        document->setPrintInfo(tabloid);
    }
    // Releasing the document and then draining lets any events it queued run before the next test.
    void TearDown() override {
        document.reset();
        drainEvents();
    }

    // Writes a template file into the library folder with the given ID, paper size and number of
    // 50x50 photo cells.
    void install(const QString& documentID, Size paper, int cells) {
        TemplateDocument templateDocument;
        templateDocument.setDocumentID(documentID);
        templateDocument.setDocName(documentID);
        PrintInfo info;
        info.setPaperSize(paper);
        templateDocument.setPrintInfo(info);
        for (int i = 0; i < cells; ++i)
            templateDocument.addObject(
                TMPhotoObject::newTemplateObjectWithOriginSize({float(10 + 60 * i), 10}, {50, 50}));
        const QString path =
            QDir(NewTemplateManager::sharedTemplateManager()->templatesFolderPath())
                .filePath(documentID + str(".vyxTemplate"));
        QString error;
        // The writer's error text is shown on failure; the assertion returns only from install,
        // and the checks in SetUp then catch the missing template.
        ASSERT_TRUE(templateDocument.writeToFileOfType(path, str(kTemplateDocumentType), &error))
            << error.toStdString();
    }

    TestHost host;
    TemplateHandleRef defaultTemplate;
    TemplateHandleRef otherTemplate;
    std::unique_ptr<CatalogDocument> document;
};

} // namespace

TEST_F(CatalogDocumentLayout, TheMapperIsMadeOnFirstUseOverTheDefaultTemplate) {
    // No master exists until the mapper is first asked for.
    EXPECT_FALSE(document->masterTemplate());
    EXPECT_EQ(document->getPrintArrangementMode(), 1);
    EXPECT_EQ(document->getPrintScaleMode(), 2);
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    ASSERT_TRUE(mapper);
    // A second call returns the same mapper rather than a new one.
    EXPECT_EQ(document->templateMapper(), mapper);
    EXPECT_EQ(mapper->masterTemplate(), defaultTemplate);
    EXPECT_EQ(document->masterTemplate(), defaultTemplate);
    EXPECT_EQ(mapper->fileCatalog(), document->sharedFileCatalog());
    EXPECT_EQ(mapper->layoutMode(), 1);
    EXPECT_EQ(mapper->scalingMode(), 2);
    EXPECT_EQ(mapper->photoCellCount(), 1);
    // Making the mapper replaced the document's tabloid paper with the default template's 612x792.
    EXPECT_EQ(document->printInfo().paperSize(), (Size{612, 792}));

    // A mapper handed in takes the document's modes.
    const auto restored = std::make_shared<TemplateMapper>();
    // A mapper handed in is given the document's modes, not kept with its own.
    document->setTemplateMapper(restored);
    EXPECT_EQ(document->templateMapper(), restored);
    EXPECT_EQ(restored->layoutMode(), 1);
    EXPECT_EQ(restored->scalingMode(), 2);
}

TEST_F(CatalogDocumentLayout, ChangingTheMasterIsOneUndoableStep) {
    // Making the mapper here gives the document its default master before the undo stack is
    // emptied.
    document->templateMapper();
    UndoManager* undo = document->undoManager();
    drainEvents();
    // Only the template change will be on the stack, so the single-undo check below is exact.
    undo->removeAllActions();
    const int changes = document->changeCount();
    document->setMasterTemplate(otherTemplate);
    EXPECT_EQ(document->masterTemplate(), otherTemplate);
    EXPECT_EQ(document->templateMapper()->photoCellCount(), 2);
    EXPECT_EQ(document->printInfo().paperSize(), (Size{595, 842}));
    EXPECT_EQ(undo->undoActionName(), localizedString(str("TEMPLATE_CHANGE")));
    drainEvents();
    // The change count rises by one only after the queued events have run.
    EXPECT_EQ(document->changeCount(), changes + 1);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(document->masterTemplate(), defaultTemplate);
    EXPECT_EQ(document->printInfo().paperSize(), (Size{612, 792}));
    // The template change, with its paper and cell count, was exactly one step.
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(document->masterTemplate(), otherTemplate);
}

TEST_F(CatalogDocumentLayout, ArrangementAndScalingAreUndoableAndReachTheMapper) {
    UndoManager* undo = document->undoManager();
    undo->removeAllActions();
    // Each change is checked both on the document and on the mapper it made.
    document->setPrintArrangementMode(LayoutModeBook);
    EXPECT_EQ(document->getPrintArrangementMode(), LayoutModeBook);
    EXPECT_EQ(document->templateMapper()->layoutMode(), LayoutModeBook);
    EXPECT_EQ(undo->undoActionName(), localizedString(str("ARRANGE_MODE")));
    drainEvents();
    document->setPrintScaleMode(ScalingModeFit);
    EXPECT_EQ(document->templateMapper()->scalingMode(), ScalingModeFit);
    EXPECT_EQ(undo->undoActionName(), localizedString(str("SCALE_MODE")));
    drainEvents();
    // Undo goes in reverse order: scaling first, back to 2, then arrangement, back to 1.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(document->getPrintScaleMode(), 2);
    EXPECT_EQ(document->templateMapper()->scalingMode(), 2);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(document->getPrintArrangementMode(), 1);
    EXPECT_EQ(document->templateMapper()->layoutMode(), 1);
}

TEST_F(CatalogDocumentLayout, AnOlderRecordHandsItsBookPagesToTheLayout) {
    document->fileCatalog().addImageEntry(Image(QImage(8, 8, QImage::Format_RGB32)));
    // The serial number is how the older book record refers to this entry.
    const int serial =
        document->fileCatalog().getFileAttributeAtIndex(kCatalogAttrSerialNumber, 0).toInt();
    // Of the three items, only the two maps become pages; the string item is not kept as a page.
    document->takeOverBookContainer(
        {QVariantMap{{str("Pos1"), serial}}, str("not a page"), QVariantMap()});
    const std::shared_ptr<TemplateMapper> mapper = document->templateMapper();
    ASSERT_EQ(mapper->bookContainer()->pages.size(), 2);
    // The serial stored under Pos1 resolves to entry index 0 at page 0, position 1.
    EXPECT_EQ(mapper->entryIndexOnPage(0, 1), 0);
    EXPECT_EQ(mapper->getAllPageEntryIndices(), QList<int32_t>{0});
}
