/*
 * Tests how a TemplateMapper answers a template's cells from the document's file catalog and
 * writes cell edits back to it. The answers covered are images, bounds, crops, offsets, selection,
 * text properties and field texts. Each test builds marked or unmarked photos and a mapper through
 * the LayoutFixture helpers, acts on the mapper, then checks the catalog, the undo manager, the
 * document's change count or the user defaults. drainEvents runs before change counts are read and
 * after catalog edits, so queued notices are handled before anything is checked. Later tests cover
 * archiving round trips, colour matching from the user's print settings, and offsets bounded while
 * drawing without editing the document.
 */
#include "LayoutFixture.h"
#include "catalog/ImageFixtures.h"

#include "layout/ColorProfileHandle.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/ColorMatching.h"

#include <QPainter>
#include <lcms2.h>
#include <thread>

namespace {

using TemplateMapperSource = LayoutFixture;

// Returns true only when the file opens for writing and every byte lands; a short write counts as
// failure, and QFile closes the file when it leaves scope.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// addPhotos(2, false) adds photos that are not marked, so no cell of the two-cell template holds a
// photo. Every getter must then give its empty answer, and every setter must leave crops, offsets,
// selection and undo history alone.
TEST_F(TemplateMapperSource, EmptyCellsAnswerNothingAndIgnoreChanges) {
    addPhotos(2, false);
    const TemplateMapperRef mapper = makeMapper(makeTemplate("two.vyxTemplate", 2));
    // Cleared after setup, so the final canUndo reflects only the three setters below.
    document->undoManager()->removeAllActions();
    EXPECT_TRUE(mapper->imageForCell(0).isNull());
    EXPECT_TRUE(mapper->hiresImageForCell(0).isNull());
    EXPECT_EQ(mapper->naturalImageBoundsForCell(0), kZeroRect);
    EXPECT_EQ(mapper->cropRectForCell(0), kZeroRect);
    EXPECT_EQ(mapper->offsetForCell(0), kZeroPoint);
    EXPECT_TRUE(mapper->captionArrayForCell(0).empty());
    EXPECT_FALSE(mapper->selectionStateForCell(0));
    mapper->setCropRectForCell(Rect(0, 0, 10, 10), 0);
    mapper->setOffsetForCell(Point{5, 5}, 0);
    mapper->setSelectionStateForCell(true, 0);
    // Both catalog entries are checked, since an empty cell must not fall through to any photo.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(catalog().getFileImageCropAtIndex(i), kZeroRect);
        EXPECT_EQ(catalog().getFileImageOffsetAtIndex(i), kZeroPoint);
    }
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// With three marked photos on two cells in sequential mode, page 0 holds catalog indices 0 and 1,
// so cell 1 answers for photo 1 and its 40 by 30 natural bounds.
TEST_F(TemplateMapperSource, CellsAnswerFromTheCatalog) {
    addPhotos(3);
    const TemplateMapperRef mapper = makeMapper(makeTemplate("two.vyxTemplate", 2));
    mapper->setLayoutMode(LayoutModeSequential);
    mapper->setCurrentPageNum(0);
    EXPECT_FALSE(mapper->imageForCell(1).isNull());
    EXPECT_EQ(mapper->naturalImageBoundsForCell(1), Rect(0, 0, 40, 30));
    // Selecting index 0 first shows that selecting through cell 1 leaves index 1 as the only
    // selection; deselecting it then empties the selection.
    catalog().setSelectionAtIndex(0);
    mapper->setSelectionStateForCell(true, 1);
    EXPECT_EQ(catalog().getSelectedIndices(), QList<int>{1});
    EXPECT_TRUE(mapper->selectionStateForCell(1));
    mapper->setSelectionStateForCell(false, 1);
    EXPECT_TRUE(catalog().getSelectedIndices().isEmpty());

    // A pan in the template view stays an undoable change of the document.
    drainEvents();
    // The history and change count are reset only after the earlier selection notices are drained,
    // so just the pan is counted.
    document->undoManager()->removeAllActions();
    const int changes = document->changeCount();
    mapper->setOffsetForCell(Point{4, 2}, 1);
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(1), (Point{4, 2}));
    EXPECT_EQ(mapper->offsetForCell(1), (Point{4, 2}));
    EXPECT_EQ(document->undoManager()->undoActionName(), localizedString(str("PLACEMENT")));
    drainEvents();
    // The change count rises by exactly one, and only once events are drained.
    EXPECT_EQ(document->changeCount(), changes + 1);
    EXPECT_EQ(mapper->scalingModeForCell(0), ScalingModeFill);
}

// Three photos on two cells give two pages; page 1 holds catalog index 2 in cell 0 and nothing in
// cell 1, which the asserts confirm before any key is read.
TEST_F(TemplateMapperSource, TemplateCodesAreTheCatalogsAnswersForCellsWithPhotos) {
    addPhotos(3);
    // Two cells a page: the second page holds the third photo and an empty cell.
    const TemplateMapperRef mapper = makeMapper(makeTemplate("codes.vyxTemplate", 2));
    mapper->setLayoutMode(LayoutModeSequential);
    mapper->setCurrentPageNum(1);
    ASSERT_EQ(mapper->sourceIndexForCell(0), 2);
    ASSERT_EQ(mapper->sourceIndexForCell(1), -1);
    // A copy drawn for output answers for the page it draws.
    const TemplateMapperRef output = mapper->copy();
    // The copy moves to page 0 on its own, which is why Template-T001 reads 2 from the mapper on
    // page 1 and 1 from the copy. Template-T002 reads the same from both, so it does not depend on
    // the current page.
    output->setCurrentPageNum(0);
    const struct {
        const char* key;
        QString text;
        QString outputText;
    } cases[] = {
        {"Template-T001", str("2"), str("1")},
        {"Template-T002", str("2"), str("2")},
        {"Template-T003", str("codes.vyxTemplate name"), str("codes.vyxTemplate name")},
        {"Template-T004", str("Cards"), str("Cards")},
        {"Template-T005", str("Maker"), str("Maker")},
        {"Template-T006", str("Owned"), str("Owned")},
        {"Template-T007", str("Described"), str("Described")},
        {"Template", str(""), str("")},
        {"Template-T999", str(""), str("")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapper->propertyForCell(str(c.key), 0), c.text) << c.key;
        EXPECT_EQ(output->propertyForCell(str(c.key), 0), c.outputText) << c.key;
        // The mapper's answer must equal the catalog's own lookup for index 2 when the mapper is
        // passed as the layout to ask.
        EXPECT_EQ(mapper->propertyForCell(str(c.key), 0),
                  catalog().getEXIFValueForTagAtIndex(str(c.key), 2, mapper.get()))
            << c.key;
        // No photo in the cell: nothing to answer for, not even the page.
        const QString empty = mapper->propertyForCell(str(c.key), 1);
        // An empty cell gives empty but non-null text, even for keys that only concern the
        // template.
        EXPECT_TRUE(empty.isEmpty() && !empty.isNull()) << c.key;
    }
    // Without a layout to ask, the catalog has no page to name.
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(str("Template-T001"), 0), str(""));

    // A photo key on an empty cell is the empty text, not nothing.
    const TemplateMapperRef empty = makeMapper(makeTemplate("none.vyxTemplate", 1));
    // With every marker cleared the one-cell template holds no photo, so a photo key on cell 0
    // must still give an empty, non-null string.
    catalog().clearMarkerAtIndex(0);
    catalog().clearMarkerAtIndex(1);
    catalog().clearMarkerAtIndex(2);
    const QString photoKey = empty->propertyForCell(str("File-F001"), 0);
    EXPECT_FALSE(photoKey.isNull());
    EXPECT_TRUE(photoKey.isEmpty());
    EXPECT_EQ(empty->propertyForCell(str("Template-T002"), 0), str(""));
}

// Two documents with their own catalogs use templates that both have a field with id greet. Text
// set on that field in one mapper shows in the other and is stored in user defaults under that id,
// while fields without an id keep their text per mapper.
TEST_F(TemplateMapperSource, FieldsWithAnIdShareTheirTextAcrossDocuments) {
    CatalogDocument other;
    const TemplateMapperRef mine = makeMapper(
        makeTemplate("a.vyxTemplate", 1, {{str("greet"), str("")}, {str(""), str("m")}}));
    const auto theirs = std::make_shared<TemplateMapper>(
        makeTemplate("b.vyxTemplate", 1, {{str(""), str("Own default")}, {str("greet"), str("")}}),
        other.sharedFileCatalog());
    // fieldNumber finds the index of the field with the given id and default text, so the test
    // does not depend on field order.
    const int32_t myGreet = fieldNumber(*mine, str("greet"), str(""));
    const int32_t myPlain = fieldNumber(*mine, str(""), str("m"));
    const int32_t theirGreet = fieldNumber(*theirs, str("greet"), str(""));
    const int32_t theirPlain = fieldNumber(*theirs, str(""), str("Own default"));
    EXPECT_EQ(mine->editValueForField(myGreet), str(""));
    EXPECT_EQ(theirs->editValueForField(theirPlain), str("Own default"));
    // Indices 2, 5 and -1 lie outside the two-field template; each gives empty, non-null text.
    for (int32_t outside : {2, 5, -1}) {
        const QString text = mine->editValueForField(outside);
        EXPECT_TRUE(text.isEmpty() && !text.isNull()) << outside;
    }

    MapperNotices notices(mine.get());
    mine->setEditValueForField(str("Hello"), myGreet);
    mine->setEditValueForField(str("Mine"), myPlain);
    // Field 7 does not exist, so only the two in-range edits announce a page change, giving the
    // count of 2.
    mine->setEditValueForField(str("Nowhere"), 7);
    EXPECT_EQ(notices.pageChanges, 2);
    EXPECT_EQ(mine->editValueForField(myGreet), str("Hello"));
    EXPECT_EQ(theirs->editValueForField(theirGreet), str("Hello"));
    EXPECT_EQ(mine->editValueForField(myPlain), str("Mine"));
    EXPECT_EQ(theirs->editValueForField(theirPlain), str("Own default"));
    EXPECT_EQ(UserDefaults::standardUserDefaults()
                  .dictionaryForKey(str(kTemplateTextObjectsKey))
                  .value(str("greet")),
              QVariant(str("Hello")));

    // A field with an id and a default text shows the default until shared.
    const TemplateMapperRef withDefault =
        makeMapper(makeTemplate("c.vyxTemplate", 1, {{str("sign"), str("Bye")}}));
    // A document text is stored under key "0". While the shared dictionary exists, the field with
    // id sign shows its default Bye, even though the dictionary holds no sign entry. Once the
    // dictionary is removed, the document text shows.
    withDefault->editTextValues()->texts.insert(str("0"), str("Document's"));
    EXPECT_EQ(withDefault->editValueForField(0), str("Bye"));
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kTemplateTextObjectsKey));
    EXPECT_EQ(withDefault->editValueForField(0), str("Document's"));
}

// Book mode with two fields sharing id x and one plain field; two addPage calls on the one
// automatic page give three pages.
TEST_F(TemplateMapperSource, BookPagesKeepTheirOwnTexts) {
    const TemplateMapperRef mapper = makeMapper(
        makeTemplate("book.vyxTemplate", 1,
                     {{str("x"), str("1")}, {str("x"), str("2")}, {str(""), str("Plain")}}));
    const int32_t x1 = fieldNumber(*mapper, str("x"), str("1"));
    const int32_t x2 = fieldNumber(*mapper, str("x"), str("2"));
    const int32_t plain = fieldNumber(*mapper, str(""), str("Plain"));
    mapper->setLayoutMode(LayoutModeBook);
    ASSERT_EQ(mapper->pageCount(), 1);
    mapper->addPage();
    mapper->addPage();
    mapper->setCurrentPageNum(1);
    mapper->setCurrentPageEditValueForField(str("Second"), plain);
    mapper->setCurrentPageNum(0);
    // Setting a page text on x1 marks page 0 as having its own texts and copies the value to x2.
    // Page 2, with no texts of its own, falls back to the document's plain text.
    mapper->setCurrentPageEditValueForField(str("First"), x1);
    EXPECT_TRUE(mapper->currentPageHasTextValues());
    EXPECT_EQ(mapper->editValueForField(x1), str("First"));
    // Copied to the page's other field of the same id.
    EXPECT_EQ(mapper->editValueForField(x2), str("First"));
    EXPECT_EQ(mapper->editValueForField(plain), str("Plain"));
    mapper->setCurrentPageNum(2);
    EXPECT_FALSE(mapper->currentPageHasTextValues());
    EXPECT_EQ(mapper->editValueForField(plain), str("Plain"));

    // The whole document afterwards: the current page stops using its own.
    mapper->setCurrentPageNum(0);
    // A document-wide edit while on page 0 clears that page's own-text flag. Page 1 keeps its flag
    // and its Second text.
    mapper->setEditValueForField(str("Everywhere"), plain);
    EXPECT_FALSE(mapper->currentPageHasTextValues());
    EXPECT_EQ(mapper->editValueForField(plain), str("Everywhere"));
    mapper->setCurrentPageNum(1);
    EXPECT_TRUE(mapper->currentPageHasTextValues());
    EXPECT_EQ(mapper->editValueForField(plain), str("Second"));
    // Page texts are placements of nothing.
    EXPECT_TRUE(mapper->getAllPageEntryIndices().isEmpty());

    // Outside book mode a page text is a document text.
    mapper->setLayoutMode(LayoutModeOnePhotoPerPage);
    // Outside book mode the page setter writes the document text, and the own-text flag cannot be
    // turned on.
    mapper->setCurrentPageEditValueForField(str("Doc"), plain);
    mapper->setCurrentPageHasTextValues(true);
    EXPECT_FALSE(mapper->currentPageHasTextValues());
    EXPECT_EQ(mapper->editValueForField(plain), str("Doc"));
}

// A default template is installed with the localized default document id, so a mapper whose
// archived template id is not installed falls back to it.
TEST_F(TemplateMapperSource, ArchiveDefaultsAndRoundTrip) {
    // The library's default template, installed in the user's folder.
    const QString folder = NewTemplateManager::sharedTemplateManager()->templatesFolderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    writeTemplate(str("default.vyxTemplate"), 1, {}, folder,
                  localizedString(str("DEFAULT_DOC_ID")));
    writeTemplate(str("kept.vyxTemplate"), 2, {{str(""), str("")}}, folder);
    NewTemplateManager::sharedTemplateManager()->scanForChanges();
    const TemplateHandleRef kept =
        NewTemplateManager::sharedTemplateManager()->templateWithID(str("kept.vyxTemplate"));
    ASSERT_TRUE(kept);

    // A mapper built with no catalog decodes a dictionary holding an unknown template id and
    // entries of unexpected forms. The expectations below show which values fall back to defaults;
    // the string NO for TrackSel, for instance, still leaves tracking on.
    TemplateMapper defaults;
    defaults.decodeFromDictionary({{str("TMap_TemplateID"), str("not installed")},
                                   {str("TMap_LayMode"), str("2")},
                                   {str("TMap_TrackSel"), str("NO")},
                                   {str("TMap_BookCont"), str("pages")}});
    ASSERT_TRUE(defaults.masterTemplate());
    EXPECT_EQ(defaults.masterTemplate()->documentID(), localizedString(str("DEFAULT_DOC_ID")));
    EXPECT_EQ(defaults.layoutMode(), LayoutModeOnePhotoPerPage);
    EXPECT_EQ(defaults.previousPageNum(), -1);
    EXPECT_TRUE(defaults.tracksSelection());
    EXPECT_FALSE(defaults.usesOutputProfile());
    EXPECT_TRUE(defaults.bookContainer()->pages.isEmpty());
    EXPECT_FALSE(defaults.outputProfile());
    // With the default master the category hint is Cards, the same answer the fixture templates
    // give in the other tests.
    EXPECT_EQ(defaults.getCategoryHint(), str("Cards"));

    addPhotos(3);
    const TemplateMapperRef mapper = makeMapper(kept);
    mapper->setLayoutMode(LayoutModeBook);
    mapper->setScalingMode(ScalingModeStretch);
    mapper->addPage();
    mapper->setEntryIndexOnPage(1, 1, 2);
    mapper->setCurrentPageNum(1);
    mapper->setEditValueForField(str("Saved"), 0);
    mapper->setCategoryHint(str("Hint"));
    mapper->setDestinationDevice(DestinationOutput);
    mapper->setPreferredDPI(300);
    mapper->setTracksSelection(false);
    mapper->setUsesOutputProfile(true);
    mapper->setProfileUsesExternalMatching(true);
    mapper->setBypassColorMatching(true);
    mapper->setOutputProfile(ColorProfileHandle::profileWithPath(str("/nowhere/p.icc")));

    // Encoding must write exactly these 15 keys, no more.
    const QStringList keys = mapper->encodeInDictionary().keys();
    for (const char* name :
         {"TMap_TemplateID", "TMap_CatHint", "TMap_BookCont", "TMap_TextVals", "TMap_OutProf",
          "TMap_LayMode", "TMap_ScaleMode", "TMap_CurPage", "TMap_PrevPage", "TMap_TrackSel",
          "TMap_DestDev", "TMap_PrefDPI", "TMap_UseProf", "TMap_ExMatch", "TMap_BypMatch"})
        EXPECT_TRUE(keys.contains(str(name))) << name;
    EXPECT_EQ(keys.size(), 15);

    TemplateMapper::registerArchivableClass();
    const TemplateMapperRef back = Unarchiver::unarchiveObjectOfClass<TemplateMapper>(
        Archiver::archivedData(ArchivableRef(mapper)));
    ASSERT_TRUE(back);
    // The catalog is not part of the archive; the restored mapper has none until one is set.
    EXPECT_FALSE(back->fileCatalog());
    back->setFileCatalog(sharedCatalog());
    EXPECT_EQ(back->masterTemplate(), kept);
    EXPECT_EQ(back->layoutMode(), LayoutModeBook);
    EXPECT_EQ(back->scalingMode(), ScalingModeStretch);
    EXPECT_EQ(back->currentPageNum(), 1);
    EXPECT_EQ(back->previousPageNum(), mapper->previousPageNum());
    EXPECT_EQ(back->entryIndexOnPage(1, 1), 2);
    EXPECT_EQ(back->editValueForField(0), str("Saved"));
    EXPECT_EQ(back->getCategoryHint(), str("Hint"));
    EXPECT_EQ(back->destinationDevice(), DestinationOutput);
    EXPECT_FLOAT_EQ(back->preferredDPI(), 300);
    EXPECT_FALSE(back->tracksSelection());
    EXPECT_TRUE(back->usesOutputProfile());
    EXPECT_TRUE(back->profileUsesExternalMatching());
    EXPECT_TRUE(back->bypassColorMatching());
    ASSERT_TRUE(back->outputProfile());
    EXPECT_EQ(back->outputProfile()->path(), str("/nowhere/p.icc"));
    // The profile's external-matching flag survives the round trip as well as the mapper's own
    // flag.
    EXPECT_TRUE(back->outputProfile()->usesExternalMatching());
    // The restored mapper observes the catalog it was given.
    back->setLayoutMode(LayoutModeOnePhotoPerPage);
    back->setTracksSelection(true);
    catalog().setSelectionAtIndex(2);
    drainEvents();
    EXPECT_EQ(back->currentPageNum(), 2);
}

// An archived profile written to user defaults under kPrefDefaultProfileKey, together with the
// host's print settings, is what a new mapper starts from.
TEST_F(TemplateMapperSource, NewMappersTakeTheColourSettingsOfTheUser) {
    const QString path = dir.filePath(str("paper.icc"));
    ASSERT_TRUE(writeFile(path, gammaProfile(1.8, "Paper")));
    ColorProfileHandle::registerArchivableClass();
    UserDefaults::standardUserDefaults().setObjectForKey(
        Archiver::archivedData(ArchivableRef(ColorProfileHandle::profileWithPath(path))),
        str(kPrefDefaultProfileKey));
    host.settings[PrefPrintUseProfile] = true;
    host.settings[PrefPrintExternalMatching] = true;
    host.settings[PrefPrintBypassColorMatching] = false;
    const TemplateMapperRef mapper = makeMapper(makeTemplate("one.vyxTemplate", 1));
    EXPECT_TRUE(mapper->usesOutputProfile());
    EXPECT_TRUE(mapper->profileUsesExternalMatching());
    EXPECT_FALSE(mapper->bypassColorMatching());
    ASSERT_TRUE(mapper->outputProfile());
    EXPECT_EQ(mapper->outputProfile()->name(), str("Paper"));
    EXPECT_TRUE(mapper->outputProfile()->usesExternalMatching());

    // Matched into the profile, tagged with it under external matching.
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(QColor(200, 100, 50));
    Image image(pixels);
    // With matching on, the pixels change and the image is tagged with the output profile's
    // reference.
    mapper->colorMatchImage(image);
    EXPECT_PICTURES_DIFFER(image.pixels(), pixels);
    EXPECT_EQ(image.iccProfile(), mapper->outputProfile()->profileRef());

    // Bypassed: the pixels stay, the default output profile is attached.
    mapper->setBypassColorMatching(true);
    Image bypassed(pixels);
    mapper->colorMatchImage(bypassed);
    EXPECT_SAME_PICTURE(bypassed.pixels(), pixels);
    EXPECT_EQ(bypassed.iccProfile(), defaultOutputProfile());

    // Not used at all: nothing happens.
    mapper->setUsesOutputProfile(false);
    Image untouched(pixels);
    mapper->colorMatchImage(untouched);
    EXPECT_SAME_PICTURE(untouched.pixels(), pixels);
    EXPECT_TRUE(untouched.iccProfile().isEmpty());

    // A default that is no archived profile leaves a new mapper without one.
    UserDefaults::standardUserDefaults().setObjectForKey(QByteArray("junk"),
                                                         str(kPrefDefaultProfileKey));
    EXPECT_FALSE(makeMapper(mapper->masterTemplate())->outputProfile());
}

// Drawing a page must not edit the document: a photo cell that finds the stored
// offset too far keeps the nearest one quietly, and only for the window.
TEST_F(TemplateMapperSource, DrawingKeepsABoundOffsetWithoutEditingTheDocument) {
    // An x offset of 500 is far beyond what the 10 by 30 cell allows, so drawing has to bound it.
    // The history and change count are reset after draining so only drawing could alter them.
    addPhotos(1);
    const TemplateMapperRef mapper = makeMapper(makeTemplate("one.vyxTemplate", 1));
    mapper->setCurrentPageNum(0);
    const TMPhotoObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {10, 30});
    cell->setPhotoNumber(1);
    catalog().setFileImageOffsetAtIndexTo(0, Point{500, 0});
    drainEvents();
    document->undoManager()->removeAllActions();
    const int changes = document->changeCount();

    // Each draw points the cell at a source, recaches it and draws into a white 20 by 40 page
    // through a GraphicsContext of the given kind; the Focus stays alive across drawObject.
    const auto draw = [&cell](TemplateImageSource* source, DestinationKind kind) {
        cell->setImageSource(source);
        cell->recache();
        QImage page(20, 40, QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        QPainter painter(&page);
        GraphicsContext context(painter, Size{20, 40}, kind, true);
        GraphicsContext::Focus focus(context);
        cell->drawObject(false);
    };

    // An output copy shows the bound offset but stores nothing.
    const TemplateMapperRef output = mapper->copy();
    output->setDestinationDevice(DestinationOutput);
    draw(output.get(), DestinationKind::Printer);
    drainEvents();
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(0), (Point{500, 0}));

    // Nor does the window's mapper when a print thread draws with it.
    std::thread printThread([&mapper] { mapper->keepDrawnOffsetForCell(Point{20, 0}, 0); });
    printThread.join();
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(0), (Point{500, 0}));

    // The window's mapper keeps it, without undo or a change to the document.
    draw(mapper.get(), DestinationKind::Screen);
    drainEvents();
    const Point kept = catalog().getFileImageOffsetAtIndex(0);
    EXPECT_LT(kept.x, 500);
    EXPECT_GT(kept.x, 0);
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(document->changeCount(), changes);
    EXPECT_FALSE(catalog().notificationsDisabled());
    EXPECT_TRUE(document->undoManager()->isUndoRegistrationEnabled());
}
