/*
 * Checks how a template document treats objects nested in groups. It covers numbering photo cells,
 * print areas and editable fields at any depth, turning a group that holds a print area, keeping
 * named images that only nested objects use, and reading files back record for record. Tests build
 * documents from small helpers, write them into a temporary folder with writeToFileOfType, read
 * them into a fresh TemplateDocument and compare objects, numbers or raw records. recordsOf and
 * withPage work on saved bytes directly: the first walks the record chain after the header area,
 * and the second appends a page record and points the header at it. The fixture writes a mask
 * pattern image before each test so bitmap masks can name it.
 */
#include "ClickOut.h"
#include "TestPage.h"
#include "framework/model/TMArcObject.h"
#include "framework/model/TMBezigonObject.h"
#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/model/TMCaptionObject.h"
#include "framework/model/TMImageObject.h"
#include "framework/model/TMLineObject.h"
#include "framework/model/TMObjectGroup.h"
#include "framework/model/TMOvalObject.h"
#include "framework/model/TMOvalPhotoMask.h"
#include "framework/model/TMPhotoMaskManager.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPolygonObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRectPhotoMask.h"
#include "framework/model/TMRectangleObject.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateDocument.h"
#include "framework/model/TemplateFileFormat.h"
#include "framework/model/VQGradientFill.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestHost.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every literal name and key in these tests goes through this Latin-1 conversion into a QString.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The document type passed to every write and read below.
const QString kType = str(kTemplateDocumentType);

// An editable text field as far as numbering goes.
class NumberedField : public TMObject {
public:
    static std::shared_ptr<NumberedField> make() { return create<NumberedField>(); }
    bool isEditableTextObject() const override { return true; }
    int32_t editableTextNumber() const override { return number; }
    void setEditableTextNumber(int32_t n) override { number = n; }

    // Holds whatever number the document assigns; it starts at 0 and the tests read it after the
    // fields are added.
    int32_t number = 0;
};

// Registration runs once during static initialisation, before any test; the flag itself is never
// read.
[[maybe_unused]] const bool kRegistered = [] {
    TMObject::registerKind<NumberedField>(str("TMTestGroupedField"));
    return true;
}();

// The group is not added to any document here; callers add it, and the numbering checks are made
// only after that.
TMObjectGroupRef groupOf(const QList<TMObjectRef>& members) {
    TMObjectGroupRef group = TMObjectGroup::newTemplateObject();
    group->setGroupedObjects(members);
    return group;
}

// Within the half point by which turned outlines are set for drawing.
void expectNearRect(const Rect& got, const Rect& wanted) {
    EXPECT_NEAR(got.minX(), wanted.minX(), 0.5f);
    EXPECT_NEAR(got.minY(), wanted.minY(), 0.5f);
    EXPECT_NEAR(got.width(), wanted.width(), 0.5f);
    EXPECT_NEAR(got.height(), wanted.height(), 0.5f);
}

// Every cell is 40 by 30 at the given origin; tests space them 50 apart on x so their frames never
// overlap.
TMPhotoObjectRef cellAt(float x, float y) {
    return TMPhotoObject::newTemplateObjectWithOriginSize({x, y}, {40, 30});
}

// Encodes a solid-colour image of the given size as PNG bytes in memory, the form in which named
// image data is handed to the document.
QByteArray pngBytes(QSize size, QColor colour) {
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    return bytes;
}

// The records of a template file, found by walking it from the end of its
// header area.
std::map<QByteArray, QByteArray> recordsOf(const QString& path) {
    // If the file cannot be opened the map comes back empty, so the callers' checks for named
    // records fail.
    std::map<QByteArray, QByteArray> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray bytes = file.readAll();
    // Walking starts at byte 512, and each record is a 32-byte header followed by its data; the
    // loop stops at the first place without the 12-byte tag or with fewer than 32 bytes left.
    qint64 at = 512;
    while (at + 32 <= bytes.size() && bytes.mid(at, 12) == "OBJHVARNVXTM") {
        // The data length is a big-endian 32-bit value at offset 20 of the header, and the 4-byte
        // record name sits at offset 12. Example: a record at 512 with length 100 keeps bytes 544
        // to 643, and the next header is looked for at 644. A later record with the same name
        // replaces an earlier one in the map.
        const uint32_t length = qFromBigEndian<uint32_t>(bytes.constData() + at + 20);
        records[bytes.mid(at + 12, 4)] = bytes.mid(at + 32, length);
        at += 32 + length;
    }
    return records;
}

// Replaces the page of a saved file by a record of its own at the end.
QByteArray withPage(QByteArray bytes, const QVariantList& page) {
    // The page list is archived first so its size can go into the header's length field.
    const QByteArray archive = Archiver::archivedData(page);
    ObjectHeader header{kObjectHeaderTag,
                        kTemplateMagicVARN,
                        kTemplateMagicVXTM,
                        kRecordPage,
                        1,
                        uint32_t(archive.size()),
                        {0, 0}};
    // The header is built in host order and swapped to big-endian before being appended, the byte
    // order recordsOf reads.
    SwapObjectHeaderHostToBig(&header);
    // The file's size is taken before anything is appended, so it is the offset at which the new
    // header will start. Writing it into the page slot of the header's offset table sends readers
    // to this record; the old page record stays where it was.
    qToBigEndian(uint32_t(bytes.size()),
                 bytes.data() + sizeof(HeaderPrefixRec) + 4 * HeaderOffsetsRec::Page);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(archive);
    return bytes;
}

struct TemplateGroups : ::testing::Test {
    // Each test gets a fresh temporary folder, and the host's mask path points at a Masks folder
    // inside it holding Star.png, an 8 by 8 all-white grayscale pattern.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        host.masksPath = folder.filePath(str("Masks"));
        QDir().mkpath(host.masksPath);
        QImage mask(8, 8, QImage::Format_Grayscale8);
        mask.fill(255);
        ASSERT_TRUE(mask.save(host.masksPath + str("/Star.png"), "PNG"));
    }
    // Full path of a file inside the test's temporary folder.
    QString path(const char* name) const { return folder.filePath(str(name)); }

    // A bitmap mask naming the Star.png pattern that SetUp writes.
    std::shared_ptr<TMBitmapPhotoMask> bitmapMask() {
        auto mask = TMPhotoMask::create<TMBitmapPhotoMask>();
        mask->setMaskPatternName(str("Star.png"));
        return mask;
    }

    TestHost host;
    // The folder and its files are removed when the fixture is destroyed.
    QTemporaryDir folder;
};

} // namespace

// Photo cells take numbers 1, 2, 3 and so on in list order, going into each group at the place the
// group stands.
TEST_F(TemplateGroups, PhotoCellsAreNumberedThroughGroupsInListOrder) {
    TemplateDocument document;
    const auto first = cellAt(0, 0);
    const auto second = cellAt(50, 0);
    const auto third = cellAt(100, 0);
    const auto fourth = cellAt(150, 0);
    const auto deep = cellAt(200, 0);
    document.addObject(first);
    // The plain object between the two cells takes no number, so third becomes 3 and not 4.
    document.addObject(groupOf({second, TMObject::newTemplateObject(), third}));
    document.addObject(fourth);
    EXPECT_EQ(first->photoNumber(), 1);
    EXPECT_EQ(second->photoNumber(), 2);
    EXPECT_EQ(third->photoNumber(), 3);
    EXPECT_EQ(fourth->photoNumber(), 4);

    // A nested group counts in its place.
    document.addObject(groupOf({groupOf({deep})}));
    // deep is two groups down in the fifth top-level entry and still gets the next number, 5.
    EXPECT_EQ(deep->photoNumber(), 5);
    EXPECT_EQ(document.countPhotoObjects(), 5);
    EXPECT_EQ(document.photoObjectNumberWithID(third->uniqueID()), 3);
    EXPECT_EQ(document.photoObjectNumberWithID(deep->uniqueID()), 5);
    EXPECT_EQ(document.idOfPhotoObjectWithNumber(2), second->uniqueID());
    EXPECT_EQ(document.idOfPhotoObjectWithNumber(5), deep->uniqueID());
    // A number past the count gives a null id, and an unknown id gives 0.
    EXPECT_TRUE(document.idOfPhotoObjectWithNumber(6).isNull());
    EXPECT_EQ(document.photoObjectNumberWithID(str("no such cell")), 0);

    // Inside a group, a cell without a number matches nothing.
    second->setPhotoNumber(0);
    EXPECT_EQ(document.photoObjectNumberWithID(second->uniqueID()), 0);
    EXPECT_TRUE(document.idOfPhotoObjectWithNumber(0).isNull());
    // At the top of the list it does.
    first->setPhotoNumber(0);
    EXPECT_EQ(document.idOfPhotoObjectWithNumber(0), first->uniqueID());

    // Removing the first cell renumbers those in groups too.
    document.removeObject(first);
    // Every remaining cell moves down one; second, set to 0 by hand above, is given 1 again.
    EXPECT_EQ(second->photoNumber(), 1);
    EXPECT_EQ(third->photoNumber(), 2);
    EXPECT_EQ(fourth->photoNumber(), 3);
    EXPECT_EQ(deep->photoNumber(), 4);
}

TEST_F(TemplateGroups, PrintAreasAndFieldsAreNumberedInNestedGroups) {
    TemplateDocument document;
    const auto area1 = TMPrintAreaObject::newTemplateObject();
    const auto area2 = TMPrintAreaObject::newTemplateObject();
    const auto area3 = TMPrintAreaObject::newTemplateObject();
    const auto field1 = NumberedField::make();
    const auto field2 = NumberedField::make();
    const auto field3 = NumberedField::make();
    document.addObject(field1);
    // Print areas and editable fields are counted apart: the cell in this group takes neither kind
    // of number, and field2 gets 2 although it sits in a nested group after area1.
    document.addObject(groupOf({area1, groupOf({field2, area2}), cellAt(0, 0)}));
    document.addObject(area3);
    // field3 is three groups down and is still numbered 3.
    document.addObject(groupOf({groupOf({groupOf({field3})})}));
    EXPECT_EQ(area1->printAreaNumber(), 1);
    EXPECT_EQ(area2->printAreaNumber(), 2);
    EXPECT_EQ(area3->printAreaNumber(), 3);
    EXPECT_EQ(field1->number, 1);
    EXPECT_EQ(field2->number, 2);
    EXPECT_EQ(field3->number, 3);
    // The query gathers print areas from every depth, in the same order they were numbered.
    EXPECT_EQ(document.objectsTakenBy(TMObjectGroup::Query::PrintAreaObjects),
              (QList<TMObjectRef>{area1, area2, area3}));

    // Numbers come from the document, never from the file.
    const QString target = path("numbered.vyxTemplate");
    ASSERT_TRUE(document.writeToFileOfType(target, kType));
    TemplateDocument reopened;
    ASSERT_TRUE(reopened.readFromFileOfType(target, kType));
    const QList<TMObjectRef> areas =
        reopened.objectsTakenBy(TMObjectGroup::Query::PrintAreaObjects);
    ASSERT_EQ(areas.size(), 3);
    // After reopening, the areas are numbered 1 to 3 again in list order.
    for (qsizetype i = 0; i < areas.size(); ++i)
        EXPECT_EQ(std::static_pointer_cast<TMPrintAreaObject>(areas.at(i))->printAreaNumber(),
                  i + 1);
}

TEST_F(TemplateGroups, APrintAreaTurnsWithItsGroupAndTheGroupReopensWhereItWasLeft) {
    TemplateDocument document;
    const auto cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {100, 100});
    const auto area = TMPrintAreaObject::newTemplateObjectWithOriginSize({100, 0}, {50, 100});
    const TMObjectGroupRef group = groupOf({cell, area});
    document.addObject(group);
    // The group's centre comes from the union of its members' frames: x runs from 0 to 150 and y
    // from 0 to 100, giving (75, 50).
    const Point c = group->center();
    ASSERT_EQ(c, (Point{75, 50}));
    // Turning the group turns each member by the same angle about the group's centre. The area's
    // centre (125, 50) lies 50 to the right of (75, 50); after a quarter turn it lies 50 below, at
    // (75, 100). Its 50 by 100 frame becomes 100 by 50, so minX is 75 - 50 = 25 and minY is 100 -
    // 25 = 75.
    group->setRotation(90);
    EXPECT_FLOAT_EQ(cell->rotation(), 90);
    EXPECT_FLOAT_EQ(area->rotation(), 90);
    // A quarter turn about the group's centre: the area now lies across the
    // top of the cell, and what output cuts is that upright rectangle.
    expectNearRect(area->frame(), {25, 75, 100, 50});
    // On its own the area does not turn, but for back to upright.
    area->setRotation(45);
    EXPECT_FLOAT_EQ(area->rotation(), 90);

    const QString target = path("turned-group.vyxTemplate");
    ASSERT_TRUE(document.writeToFileOfType(target, kType));
    TemplateDocument reopened;
    ASSERT_TRUE(reopened.readFromFileOfType(target, kType));
    ASSERT_EQ(reopened.objects().size(), 1);
    // The reopened document holds only the group at its top level.
    const auto group2 = std::dynamic_pointer_cast<TMObjectGroup>(reopened.objects().first());
    ASSERT_TRUE(group2);
    // Reopened, the group is made again from its members' frames, turned ones
    // included; their outlines are set on half points for drawing.
    EXPECT_NEAR(group2->center().x, c.x, 0.5f);
    EXPECT_NEAR(group2->center().y, c.y, 0.5f);
    ASSERT_EQ(group2->groupedObjects().size(), 2);
    // Members keep their order, so the area is still the second one.
    const TMObjectRef area2 = group2->groupedObjects().at(1);
    EXPECT_FLOAT_EQ(area2->rotation(), 90);
    EXPECT_EQ(area2->center(), area->center());
    EXPECT_EQ(area2->frame(), area->frame());
    // Turned, it is free only to stand upright.
    EXPECT_FALSE(area2->rotationLocked());

    // Turned back, the group is as it was made.
    group2->setRotation(0);
    EXPECT_FLOAT_EQ(area2->rotation(), 0);
    // Turning back puts the area on its first frame, 50 by 100 at (100, 0), within half a point.
    expectNearRect(area2->frame(), {100, 0, 50, 100});
}

TEST_F(TemplateGroups, NamedImagesUsedOnlyInsideNestedGroupsSurviveSaveAndReopen) {
    TemplateDocument document;
    // The name returned here is the one the data is kept under, and the test uses it instead of
    // the literal.
    const QString logo =
        document.addImageSourceDataWithName(Image(), pngBytes({6, 6}, Qt::red), str("logo"));
    document.addImageSourceDataWithName(Image(), pngBytes({6, 6}, Qt::blue), str("spare"));
    const auto picture = TMImageObject::newTemplateObjectWithOriginSize({10, 10}, {30, 30});
    picture->setSharedImageRef(logo);
    const auto masked = cellAt(60, 10);
    // picture sits three groups down, after a plain object in the outer group, and is the only
    // user of the logo.
    document.addObject(groupOf({TMObject::newTemplateObject(), groupOf({groupOf({picture})})}));
    document.addObject(groupOf({groupOf({masked})}));
    // The mask goes on after the cell is in the document; the assertion below shows the document
    // then holds data under the cell's shared image name.
    masked->setMask(bitmapMask());
    masked->setMaskEnabled(true);
    const QString maskName = masked->sharedImageRef();
    ASSERT_FALSE(document.getSourceDataWithName(maskName).isNull());

    // Only the image that no object uses is reported, so the logo and the mask image, both used
    // only in nested groups, count as used.
    EXPECT_EQ(document.listUnusedImages(), QStringList{str("spare")});

    const QString target = path("nested.vyxTemplate");
    ASSERT_TRUE(document.writeToFileOfType(target, kType));
    TemplateDocument reopened;
    ASSERT_TRUE(reopened.readFromFileOfType(target, kType));
    EXPECT_EQ(reopened.getSourceDataWithName(logo), document.getSourceDataWithName(logo));
    EXPECT_EQ(reopened.getSourceDataWithName(maskName), document.getSourceDataWithName(maskName));
    // Writing drops the unused spare image, and nothing in the reopened document is left unused.
    EXPECT_TRUE(reopened.getSourceDataWithName(str("spare")).isNull());
    EXPECT_TRUE(reopened.listUnusedImages().isEmpty());

    // The reopened picture draws the named image from inside its groups.
    const QList<TMObjectRef> shared =
        reopened.objectsTakenBy(TMObjectGroup::Query::SharedImageObjects);
    ASSERT_EQ(shared.size(), 2);
    // Drawing goes to this 100 by 60 page; the point (25, 25) lies inside the picture's frame,
    // which runs from 10 to 40 on both axes.
    TestPage page(100, 60, DestinationKind::Image);
    // The picture comes first because its group is first in the list.
    shared.front()->drawObject(false);
    EXPECT_TRUE(nearColour(page.at(25, 25), Qt::red)) << colourText(page.at(25, 25));

    // Saved again, they are still there.
    const QString again = path("nested-again.vyxTemplate");
    ASSERT_TRUE(reopened.writeToFileOfType(again, kType));
    TemplateDocument third;
    ASSERT_TRUE(third.readFromFileOfType(again, kType));
    // A second round trip still keeps both names.
    EXPECT_FALSE(third.getSourceDataWithName(logo).isNull());
    EXPECT_FALSE(third.getSourceDataWithName(maskName).isNull());
}

TEST_F(TemplateGroups, ANamedImageSharedByTwoObjectsIsStoredOnce) {
    TemplateDocument document;
    const QString logo =
        document.addImageSourceDataWithName(Image(), pngBytes({8, 8}, Qt::green), str("logo"));
    const auto left = TMImageObject::newTemplateObjectWithOriginSize({0, 0}, {40, 40});
    const auto right = TMImageObject::newTemplateObjectWithOriginSize({60, 0}, {40, 40});
    left->setSharedImageRef(logo);
    right->setSharedImageRef(logo);
    document.addObject(left);
    document.addObject(groupOf({right}));
    const QString target = path("shared.vyxTemplate");
    ASSERT_TRUE(document.writeToFileOfType(target, kType));

    const auto records = recordsOf(target);
    // Looked up by the 4-byte record names that recordsOf collected.
    ASSERT_TRUE(records.count("NIMG"));
    const QVariantList stored = Unarchiver::unarchiveObject(records.at("NIMG")).toList();
    // One stored entry, although two objects use the logo.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.front().toMap().value(str("name")).toString(), logo);
    const QVariantList page = Unarchiver::unarchiveObject(records.at("PAGE")).toList();
    ASSERT_EQ(page.size(), 2);
    // The first page entry, left, refers to the image by name and carries no raw image data of its
    // own.
    EXPECT_EQ(page.front().toMap().value(str(kImageRefKey)).toString(), logo);
    EXPECT_FALSE(page.front().toMap().contains(str(kImageRawKey)));

    TemplateDocument reopened;
    ASSERT_TRUE(reopened.readFromFileOfType(target, kType));
    TestPage pixels(100, 40, DestinationKind::Image);
    // left covers x 0 to 40 and right covers 60 to 100 on the 100 by 40 page, so both points
    // sample the logo and x 50 between them stays white.
    for (const TMObjectRef& object : reopened.objects())
        object->drawObject(false);
    EXPECT_TRUE(nearColour(pixels.at(20, 20), Qt::green)) << colourText(pixels.at(20, 20));
    EXPECT_TRUE(nearColour(pixels.at(80, 20), Qt::green)) << colourText(pixels.at(80, 20));
    EXPECT_TRUE(nearColour(pixels.at(50, 20), Qt::white));
}

TEST_F(TemplateGroups, EveryPageObjectClassReadsBackAndWritesTheSameRecords) {
    TemplateDocument document;
    const QString logo =
        document.addImageSourceDataWithName(Image(), pngBytes({5, 3}, Qt::cyan), str("logo"));
    QImage decoded(3, 3, QImage::Format_ARGB32);
    decoded.fill(Qt::magenta);
    // This image is given only as decoded pixels, with no encoded bytes.
    document.addImageSourceDataWithName(Image(decoded), QByteArray(), str("decoded only"));

    const auto oval = cellAt(0, 0);
    auto ovalMask = TMPhotoMask::create<TMOvalPhotoMask>();
    ovalMask->setFeatherPct(0.25f);
    oval->setMask(ovalMask);
    oval->setMaskEnabled(true);
    const auto rect = cellAt(50, 0);
    auto rectMask = TMPhotoMask::create<TMRectPhotoMask>();
    rectMask->setCornerRadius(0.5f);
    rect->setMask(rectMask);
    rect->setOpacity(0.75f);
    const auto bitmap = cellAt(100, 0);
    bitmap->setRotation(20);
    const auto unmasked = cellAt(150, 0);
    // Passing null leaves this cell without any mask.
    unmasked->setMask(nullptr);
    unmasked->setShadowEnabled(true);

    const auto area = TMPrintAreaObject::newTemplateObjectWithOriginSize({0, 100}, {80, 60});
    area->setCutMarkOffset(3);
    area->setCutMarkColor(Color::deviceRGB(0, 0.5f, 1));
    const auto own = TMImageObject::newTemplateObjectWithOriginSize({100, 100}, {30, 20});
    QImage ownPixels(3, 2, QImage::Format_ARGB32);
    ownPixels.fill(Qt::darkYellow);
    own->setImage(Image(ownPixels));
    own->setFlipVertical(true);
    own->setComposition(13);
    const auto sharedOne = TMImageObject::newTemplateObjectWithOriginSize({150, 100}, {30, 20});
    sharedOne->setSharedImageRef(logo);
    const auto sharedTwo = TMImageObject::newTemplateObjectWithOriginSize({200, 100}, {30, 20});
    sharedTwo->setSharedImageRef(str("decoded only"));
    sharedTwo->setRotation(45);

    document.addObject(oval);
    document.addObject(groupOf({rect, groupOf({bitmap, area, groupOf({sharedOne})})}));
    document.addObject(unmasked);
    document.addObject(own);
    document.addObject(groupOf({sharedTwo, TMObject::newTemplateObject()}));
    // As in the nested-images test, the bitmap mask is set only after its cell is in the document.
    bitmap->setMask(bitmapMask());
    // A plain object at the top level, with nothing else about it changed.
    document.addObject(TMObject::newTemplateObjectWithOriginSize({5, 5}, {10, 10}));

    // Text in its three variants, the property text bound to a cell in a group.
    const auto plain = TMTextObject::newTemplateObjectWithOriginSize({0, 200}, {120, 40});
    plain->setText(str("Happy birthday"));
    plain->setDrawBackground(true);
    const auto field = TMTextObject::newTemplateObjectWithOriginSize({0, 250}, {120, 40});
    field->setVariant(1);
    field->setName(str("Greeting"));
    const auto property = TMTextObject::newTemplateObjectWithOriginSize({0, 300}, {120, 40});
    property->setVariant(2);
    // The property text is bound to rect, which sits inside a group; the check further down
    // compares their photo numbers.
    property->setPropertyCellID(rect->uniqueID());
    // Shapes with their stroke and fill models.
    const auto box = TMRectangleObject::newTemplateObjectWithOriginSize({200, 200}, {60, 40});
    box->setFillState(true);
    box->setGradientFillState(true);
    box->setDashPattern(str("6 3"));
    box->setRoundedCornersState(true);
    box->setCornerRadius(6);
    const auto ellipse = TMOvalObject::newTemplateObjectWithOriginSize({200, 250}, {60, 40});
    ellipse->setStrokeWidth(3);
    const auto line = TMLineObject::newTemplateObject();
    line->setInCreation(true);
    line->setFrameCornersFromTo({10, 400}, {90, 430});
    line->setInCreation(false);
    const auto arc = TMArcObject::newTemplateObject();
    arc->setInCreation(true);
    arc->setFrameCornersFromTo({100, 400}, {200, 450});
    arc->setInCreation(false);
    document.addObject(plain);
    document.addObject(groupOf({field, groupOf({property, box})}));
    document.addObject(ellipse);
    document.addObject(groupOf({line, arc}));

    // Polygons clicked out as the editor does, and a cell with each mask kind.
    const auto polygon = TMPolygonObject::newTemplateObject();
    clickOut(*polygon, {300, 300}, {{360, 300}}, {340, 350});
    polygon->setClosedState(true);
    polygon->setFillState(true);
    const auto bezigon = TMBezigonObject::newTemplateObject();
    clickOut(*bezigon, {300, 400}, {{360, 400}}, {330, 460});
    document.addObject(polygon);
    document.addObject(groupOf({bezigon}));
    // A thought cloud whose puffs were built before saving.
    const auto caption = TMCaptionObject::newTemplateObjectWithOriginSize({300, 550}, {120, 60});
    caption->setShape(TMCaptionObject::SmallCloud);
    caption->setTailStyle(TMCaptionObject::Bubbles);
    caption->setMaxSize({600, 400});
    caption->setText(str("Look!"));
    // Asking for the basic shape builds the puffs, so the saved caption carries a cached outline.
    caption->basicShape();
    ASSERT_TRUE(caption->hasCachedOutline());
    document.addObject(caption);
    float x = 400;
    // One cell is added for each mask the shared manager can make, laid out 45 apart from x 400; a
    // name whose mask comes back null is skipped without moving x.
    for (const QString& name : TMPhotoMaskManager::sharedManager()->photoMaskNames()) {
        const TMPhotoMaskRef mask = TMPhotoMaskManager::sharedManager()->photoMaskWithName(name);
        if (!mask)
            continue;
        const auto masked = cellAt(x, 500);
        masked->setMask(mask);
        masked->setMaskEnabled(true);
        document.addObject(masked);
        x += 45;
    }
    // x grows by 45 per cell, so reaching 400 + 45 × 8 = 760 means at least eight masks were made.
    EXPECT_GE(x, 400 + 45 * 8) << "the oval, rectangle and six shaped masks";
    // A property text takes the photo number of the cell it names; here that is rect's number, 2,
    // after oval's 1.
    EXPECT_EQ(property->photoNumber(), rect->photoNumber());

    const QString first = path("every.vyxTemplate");
    ASSERT_TRUE(document.writeToFileOfType(first, kType));
    TemplateDocument reopened;
    ASSERT_TRUE(reopened.readFromFileOfType(first, kType));
    ASSERT_EQ(reopened.objects().size(), document.objects().size());
    // Each top-level entry must come back as the same class and kind, with the same dictionary,
    // groups included with everything inside them.
    for (qsizetype i = 0; i < document.objects().size(); ++i) {
        const TMObjectRef& written = document.objects().at(i);
        const TMObjectRef& read = reopened.objects().at(i);
        EXPECT_EQ(read->kind(), written->kind());
        EXPECT_EQ(typeid(*read), typeid(*written)) << written->kind().toStdString();
        EXPECT_EQ(read->dictRepresentation(), written->dictRepresentation())
            << written->kind().toStdString();
    }

    const QString second = path("every-again.vyxTemplate");
    // Writing the reopened document must give the same page and named-image records, byte for
    // byte, as the first write.
    ASSERT_TRUE(reopened.writeToFileOfType(second, kType));
    const auto before = recordsOf(first);
    const auto after = recordsOf(second);
    ASSERT_TRUE(before.count("PAGE") && before.count("NIMG"));
    EXPECT_EQ(after.at("PAGE"), before.at("PAGE"));
    EXPECT_EQ(after.at("NIMG"), before.at("NIMG"));
    // Three named images are stored in the named-image record.
    EXPECT_EQ(Unarchiver::unarchiveObject(before.at("NIMG")).toList().size(), 3);

    // The property text in its group follows its cell once reopened.
    const QList<TMObjectRef> properties =
        reopened.objectsTakenBy(TMObjectGroup::Query::PropertyTextObjects);
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties.first()->photoNumber(),
              reopened.photoObjectNumberWithID(rect->uniqueID()));
    // The number is not 0, so the binding to rect was found again after reading.
    EXPECT_NE(properties.first()->photoNumber(), 0);
}

TEST_F(TemplateGroups, APropertyTextInAGroupFollowsItsCell) {
    TemplateDocument document;
    const auto first = cellAt(0, 0);
    const auto second = cellAt(50, 0);
    const auto text = TMTextObject::newTemplateObjectWithOriginSize({0, 100}, {80, 20});
    text->setVariant(2);
    text->setPropertyCellID(second->uniqueID());
    document.addObject(first);
    document.addObject(groupOf({groupOf({text}), second}));
    // second is the second cell in list order, so the text shows 2; once first is removed, both
    // move to 1.
    EXPECT_EQ(text->photoNumber(), 2);
    document.removeObject(first);
    EXPECT_EQ(text->photoNumber(), 1);
}

TEST_F(TemplateGroups, OlderGenerationKindsReadIntoTheirClasses) {
    // The same archived 4 by 4 image serves as a named image file and as one object's own data.
    const QByteArray picture = Archiver::archivedValue(Image(QImage(4, 4, QImage::Format_ARGB32)));
    // Each object gets its kind, an origin of (1, 0.5) and a size of (2, 1) in the file's own
    // units.
    const auto object = [](const char* kind, QVariantMap more) {
        more.insert(str("kind"), str(kind));
        more.insert(str("origin"), QVariantMap{{str("x"), 1.0}, {str("y"), 0.5}});
        more.insert(str("size"), QVariantMap{{str("width"), 2.0}, {str("height"), 1.0}});
        return more;
    };
    const QVariantMap file{
        {str("name"), str("Old")},
        {str("image files"),
         QVariantList{QVariantMap{{str("name"), str("seal")}, {str("data"), picture}}}},
        {str("objects"),
         QVariantList{object("photo", {}),
                      object("image", {{str("file"), str("seal")}, {str("opacity"), 0.5}}),
                      object("image", {{str("data"), picture}, {str("composition"), 1}}),
                      object("group", {}), object("rectangle", {}), object("oval", {}),
                      object("line", {}), object("text", {})}},
    };
    const QString older = path("older.vyxTemplate");
    // This file is written as a property list, not in the record format.
    ASSERT_TRUE(PropertyList::writeToFile(file, older));

    TemplateDocument document;
    ASSERT_TRUE(document.readFromFileOfType(older, kType));
    // Kinds the older generation never had are not read.
    ASSERT_EQ(document.objects().size(), 7);
    // Eight objects were written and the group is left out, so the objects after it move down one
    // place.
    const auto cell = std::dynamic_pointer_cast<TMPhotoObject>(document.objects().at(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->photoNumber(), 1);
    // Values are multiplied by 72: the size (2, 1) becomes 144 by 72, and the centre (1 + 2/2, 0.5
    // + 1/2) = (2, 1) becomes (144, 72).
    EXPECT_EQ(cell->size(), (Size{144, 72}));
    EXPECT_EQ(cell->center(), (Point{144, 72}));
    const auto named = std::dynamic_pointer_cast<TMImageObject>(document.objects().at(1));
    ASSERT_TRUE(named);
    // A "file" value becomes a shared image reference, and the image is drawn from the named
    // entry.
    EXPECT_EQ(named->sharedImageRef(), str("seal"));
    EXPECT_FLOAT_EQ(named->opacity(), 0.5f);
    EXPECT_EQ(named->image().pixelSize(), QSize(4, 4));
    const auto own = std::dynamic_pointer_cast<TMImageObject>(document.objects().at(2));
    ASSERT_TRUE(own);
    // Inline "data" gives the object its own image and no shared name.
    EXPECT_TRUE(own->sharedImageRef().isNull());
    EXPECT_EQ(own->image().pixelSize(), QSize(4, 4));
    EXPECT_EQ(own->composition(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<TMRectangleObject>(document.objects().at(3)));
    EXPECT_TRUE(std::dynamic_pointer_cast<TMOvalObject>(document.objects().at(4)));
    EXPECT_TRUE(std::dynamic_pointer_cast<TMLineObject>(document.objects().at(5)));
    EXPECT_TRUE(std::dynamic_pointer_cast<TMTextObject>(document.objects().at(6)));
    // "seal" is used by the second object, so no image is left unused.
    EXPECT_TRUE(document.listUnusedImages().isEmpty());
}

TEST_F(TemplateGroups, TenThousandNestedGroupsReadWithoutACrash) {
    constexpr int kLevels = 10000;
    // The innermost dictionary is a group holding one cell, its member list archived under the
    // group container key.
    QVariantMap representation{{str("kind"), str("TMObjectGroup")},
                               {str(kGroupContainerKey), Archiver::archivedData(QVariantList{
                                                             cellAt(0, 0)->dictRepresentation()})}};
    // Each pass wraps the previous dictionary in one more group, giving 10000 groups in all with
    // the cell at the bottom.
    for (int level = 1; level < kLevels; ++level)
        representation = {
            {str("kind"), str("TMObjectGroup")},
            {str(kGroupContainerKey), Archiver::archivedData(QVariantList{representation})}};

    // An empty document saved the normal way gives a valid file, whose page is then replaced by
    // the deep one.
    TemplateDocument saved;
    const QString target = path("deep.vyxTemplate");
    ASSERT_TRUE(saved.writeToFileOfType(target, kType));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = withPage(file.readAll(), QVariantList{representation});
    file.close();
    const QString deep = path("deeper.vyxTemplate");
    QFile out(deep);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();

    TemplateDocument document;
    ASSERT_TRUE(document.readFromFileOfType(deep, kType));
    ASSERT_EQ(document.objects().size(), 1);
    int depth = 0;
    TMObjectRef at = document.objects().front();
    // The walk follows first members until it reaches something that is not a group; an empty
    // group gives null, which also ends the loop.
    while (auto group = std::dynamic_pointer_cast<TMObjectGroup>(at)) {
        ++depth;
        at = group->groupedObjects().isEmpty() ? nullptr : group->groupedObjects().front();
    }
    // Reading keeps kMaxNestingDepth levels of groups instead of following all 10000.
    EXPECT_EQ(depth, TMObjectGroup::kMaxNestingDepth);
    // The innermost group kept lay beyond what was read: no cell is numbered.
    EXPECT_EQ(document.countPhotoObjects(), 0);
}
