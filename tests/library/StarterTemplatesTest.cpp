/*
 * Checks the templates and masks shipped with the application against a fresh, empty template
 * library. Every shipped template file is installed through the template manager, and each
 * resulting handle is checked for a unique identity, filled-in texts, an embedded thumbnail, at
 * least one photo cell, and print areas that cover every photo and text on its first page. Several
 * named templates are then checked for their own counts, page sizes, edit field and rotation, and
 * the manager's default template is checked last. The portrait templates must carry an oval,
 * feathered mask on their photo cell. Each shipped bitmap mask is drawn onto a solid photograph,
 * which must stay opaque in the middle and turn clear at its edges.
 */
#include "TemplateFiles.h"

#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/model/TMOvalPhotoMask.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageFocus.h"
#include "support/TestHome.h"
#include "support/TestHost.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Reads the bytes as Latin-1, which suits the plain ASCII literals here; a UTF-8 literal holding a
// character such as the multiplication sign would be misread, so that one name below goes through
// QString::fromUtf8 instead.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// The file carries a thumbnail of its own that shows the page's layout.
void expectOwnThumbnail(const QString& path) {
    // The document is read straight from the path rather than through a manager handle, so the
    // thumbnail checked is the one this document yields.
    TemplateDocument file;
    QString error;
    // An ASSERT inside this void helper only leaves the helper, not the calling test, so every
    // message names the path to show which template failed.
    ASSERT_TRUE(file.readFromFileOfType(path, str(kTemplateDocumentType), &error))
        << path.toStdString() << ": " << error.toStdString();
    const QImage thumbnail = file.thumbnailProxy().pixels();
    ASSERT_FALSE(thumbnail.isNull()) << path.toStdString();
    // Only the longer side is fixed at 96 pixels, so landscape and portrait pages both pass
    // whatever their aspect ratio.
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 96) << path.toStdString();
    // Counts pixels that are dark (grey level under 200) and mostly opaque (alpha over 128),
    // skipping a two-pixel band along every edge; more than 20 of them means the thumbnail draws
    // part of the layout rather than being blank or transparent.
    int marked = 0;
    for (int y = 2; y < thumbnail.height() - 2; ++y)
        for (int x = 2; x < thumbnail.width() - 2; ++x)
            if (qGray(thumbnail.pixel(x, y)) < 200 && qAlpha(thumbnail.pixel(x, y)) > 128)
                ++marked;
    EXPECT_GT(marked, 20) << path.toStdString();
}

// What a fresh account gets: every shipped template installs, reads whole,
// and one of them is the default.
TEST(StarterTemplatesTest, EveryShippedTemplateInstallsAndReads) {
    TestHome home;
    TestHost host;
    // Clears any stored default-template file name before installing, so the default checked at
    // the end is chosen with no stored preference.
    UserDefaults::standardUserDefaults().removeObjectForKey(str(kDefaultTemplateFileNameKey));
    const QDir shipped(Resources::sharePath() + str("/Templates"));
    // Only files with the template extension count, sorted by name; the exact count of 18 below
    // must change whenever a template is added to or removed from the shipped folder.
    const QStringList files = shipped.entryList({str("*.vyxTemplate")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 18);

    NewTemplateManager manager(NewTemplateManager::userTemplatesFolderPath());
    for (const QString& file : files)
        EXPECT_TRUE(manager.installTemplateAtFile(shipped.filePath(file), false))
            << file.toStdString();
    // A file that failed to install, or that took the place of another, would leave fewer handles
    // than files.
    ASSERT_EQ(manager.templates().size(), files.size());

    // Each carries its own identity, texts, thumbnail and cells.
    QStringList identities;
    for (const TemplateHandleRef& handle : manager.templates()) {
        const std::string name = handle->name().toStdString();
        // Every shipped file must report the same file format value.
        EXPECT_EQ(handle->fileFormat(), 512) << name;
        // IDs are collected as the loop goes, so a second template reusing an ID fails on the
        // later one.
        EXPECT_FALSE(identities.contains(handle->documentID())) << name;
        identities.append(handle->documentID());
        // The ID must be a value of its own, not the file name; the category and description must
        // not equal the localized CUSTOM and NONE strings.
        EXPECT_NE(handle->documentID(), handle->fileName()) << name;
        EXPECT_NE(handle->category(), localizedString(str("CUSTOM"))) << name;
        EXPECT_FALSE(handle->creator().isEmpty()) << name;
        EXPECT_FALSE(handle->description().isEmpty()) << name;
        EXPECT_NE(handle->description(), localizedString(str("NONE"))) << name;
        // 1.0.0, packed as the version utilities pack it.
        EXPECT_EQ(handle->version(), 0x100) << name;
        EXPECT_GT(handle->pageRect().size.width, 0) << name;
        expectOwnThumbnail(handle->path());
        // The page's objects are loaded before the cell count is read; this test makes that call
        // ahead of every cell-count check.
        const TemplatePageObjects page = handle->objectsOnPage(0);
        EXPECT_GE(handle->photoCells(), 1) << name;
        // Print areas take in every photo and every text the page shows, so
        // that printing to disk and to e-mail leave nothing out.
        const QStringList areas = handle->printAreaRects().value_or(QStringList());
        EXPECT_GE(areas.size(), 1) << name;
        // Each photo or text frame must fit inside at least one print area, with half a point of
        // slack on every side; for example a frame starting at x = 10.3 still fits an area
        // starting at 10.5, since 10.3 is not below 10.0.
        for (const TMObjectRef& object : page.objects) {
            // Objects of any other kind are not required to lie in a print area.
            if (!std::dynamic_pointer_cast<TMPhotoObject>(object) &&
                !std::dynamic_pointer_cast<TMTextObject>(object))
                continue;
            const Rect shown = object->frame();
            EXPECT_TRUE(std::any_of(areas.begin(), areas.end(),
                                    [&](const QString& area) {
                                        const Rect r = rectFromString(area);
                                        return shown.minX() >= r.minX() - 0.5f &&
                                               shown.maxX() <= r.maxX() + 0.5f &&
                                               shown.minY() >= r.minY() - 0.5f &&
                                               shown.maxY() <= r.maxY() + 0.5f;
                                    }))
                << name << ": " << object->kind().toStdString() << " at "
                << stringFromRect(shown).toStdString() << " is in no print area";
        }
    }

    // Templates are looked up by their display names, so renaming a shipped template breaks these
    // lookups.
    const TemplateHandleRef contact = manager.templateWithName(str("Contact Sheet (Letter)"));
    ASSERT_TRUE(contact);
    // Called for its effect before the counts are read, as at the top of the loop; the returned
    // objects are not needed.
    contact->objectsOnPage(0);
    EXPECT_EQ(contact->photoCells(), 20);
    const TemplateHandleRef twoUp = manager.templateWithName(str("2-Up with Cut Marks (A4)"));
    ASSERT_TRUE(twoUp);
    twoUp->objectsOnPage(0);
    EXPECT_EQ(twoUp->photoCells(), 2);
    EXPECT_EQ(twoUp->printAreas(), 2);
    // The A4 page in points: 595 by 842.
    EXPECT_EQ(twoUp->pageRect(), Rect(0, 0, 595, 842));

    const TemplateHandleRef fourUp = manager.templateWithName(str("4-Up with Cut Marks (Letter)"));
    ASSERT_TRUE(fourUp);
    fourUp->objectsOnPage(0);
    EXPECT_EQ(fourUp->photoCells(), 4);
    EXPECT_EQ(fourUp->printAreas(), 4);
    const TemplateHandleRef card = manager.templateWithName(str("Greeting Card (Letter)"));
    ASSERT_TRUE(card);
    card->objectsOnPage(0);
    ASSERT_EQ(card->editFields().value_or(QVariantList()).size(), 1);
    EXPECT_EQ(card->editFields()->first().toMap().value(str("id")).toString(), str("greeting"));
    // This name holds a non-ASCII multiplication sign, so it is decoded as UTF-8 rather than
    // through str.
    const TemplateHandleRef single = manager.templateWithName(QString::fromUtf8("5 × 7 Single"));
    ASSERT_TRUE(single);
    // Five by seven inches at 72 points per inch gives 360 by 504 points.
    EXPECT_EQ(single->pageRect(), Rect(0, 0, 360, 504));

    const TemplateHandleRef collage = manager.templateWithName(str("Collage (A4)"));
    ASSERT_TRUE(collage);
    EXPECT_FLOAT_EQ(collage->photoCellRotation(1, 0), 5);
    const TemplateHandleRef wallets = manager.templateWithName(str("Wallet Sheet (Letter)"));
    ASSERT_TRUE(wallets);
    // 180 by 252 points is two and a half by three and a half inches at 72 points per inch; the
    // sheet holds nine cells.
    EXPECT_EQ(wallets->photoCellSize(8, 0), (Size{180, 252}));
    EXPECT_EQ(wallets->photoCells(), 9);

    // With the stored default cleared at the start, the manager's default must be the template
    // whose ID matches the localized DEFAULT_DOC_ID string.
    const TemplateHandleRef fallback = manager.defaultTemplate();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->documentID(), localizedString(str("DEFAULT_DOC_ID")));
}

// Installs only the two portrait templates and checks that the single photo cell of each is masked
// by an oval whose feather lies above 0.2 and at most 1.0.
TEST(StarterTemplatesTest, ThePortraitFadesItsPhotoIntoAnOval) {
    TestHome home;
    TestHost host;
    const QDir shipped(Resources::sharePath() + str("/Templates"));
    NewTemplateManager manager(NewTemplateManager::userTemplatesFolderPath());
    for (const char* file : {"Portrait (Letter).vyxTemplate", "Portrait (A4).vyxTemplate"})
        ASSERT_TRUE(manager.installTemplateAtFile(shipped.filePath(str(file)), false)) << file;

    for (const char* name : {"Portrait (Letter)", "Portrait (A4)"}) {
        const TemplateHandleRef portrait = manager.templateWithName(str(name));
        ASSERT_TRUE(portrait) << name;
        EXPECT_FALSE(portrait->thumbnailProxy().isNull()) << name;
        const TemplatePageObjects page = portrait->objectsOnPage(0);
        ASSERT_EQ(portrait->photoCells(), 1) << name;
        // A page returns some objects already built and others as dictionaries; the dictionaries
        // are turned into objects too, so the photo cell is found in either form.
        QList<TMObjectRef> objects = page.objects;
        for (const QVariantMap& dictionary : page.dictionaries)
            objects.append(TMObject::newTemplateObjectWithRepresentation(dictionary));
        std::shared_ptr<TMPhotoObject> cell;
        // Should several photo objects turn up, the last one found is checked; the count above
        // allows one.
        for (const TMObjectRef& object : objects)
            if (auto photo = std::dynamic_pointer_cast<TMPhotoObject>(object))
                cell = photo;
        ASSERT_TRUE(cell) << name;
        EXPECT_TRUE(cell->maskEnabled()) << name;
        const auto oval = std::dynamic_pointer_cast<TMOvalPhotoMask>(cell->mask());
        ASSERT_TRUE(oval) << name;
        EXPECT_GT(oval->featherPct(), 0.2f) << name;
        EXPECT_LE(oval->featherPct(), 1.0f) << name;
    }
}

// Every shipped mask is a greyscale picture of the kind the start-up
// installer copies, is listed in a masks folder, and keeps the middle of a
// photograph while cutting away its corner.
TEST(StarterTemplatesTest, ShippedMasksCutAPhotographToTheirShape) {
    TestHost host;
    // Pointing the host at the shipped masks folder makes installedBitmapMasks list the shipped
    // files.
    host.masksPath = Resources::sharePath() + str("/Masks");
    const QStringList masks = TMBitmapPhotoMask::installedBitmapMasks();
    // Exactly these three, in this order; a newly shipped mask must be added here.
    ASSERT_EQ(masks, QStringList({str("Rounded Frame.jpg"), str("Soft Vignette.jpg"),
                                  str("Torn Edge.jpg")}));

    // Side length in pixels of both the photo cell and the photograph it masks.
    constexpr int side = 120;
    for (const QString& name : masks) {
        const std::string label = name.toStdString();
        QImageReader reader(host.masksPath + QLatin1Char('/') + name);
        // Each file must decode as 8-bit greyscale.
        EXPECT_EQ(reader.read().format(), QImage::Format_Grayscale8) << label;

        const auto cell = TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, {side, side});
        auto mask = TMPhotoMask::create<TMBitmapPhotoMask>();
        mask->setMaskPatternName(name);
        cell->setMask(mask);
        cell->setMaskEnabled(true);

        // A fully opaque red picture, so any lowered alpha can only come from the mask.
        QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        Image photograph(pixels);
        {
            // The focus directs the mask's drawing into the photograph; the inner block ends the
            // focus before its pixels are read.
            ImageFocus focus(photograph);
            mask->applyMasktoRect(Rect(0, 0, side, side));
            focus.unlockFocus();
        }
        const QImage& masked = photograph.pixels();
        // The centre pixel at (60, 60) must stay nearly opaque.
        EXPECT_GE(qAlpha(masked.pixel(side / 2, side / 2)), 250) << label;
        // Two opposite corners and the midpoints of the top and left edges, each one pixel in,
        // must be almost fully cleared: alpha at most 8 of 255.
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{side - 2, side - 2},
                                   std::pair{side / 2, 1}, std::pair{1, side / 2}})
            EXPECT_LE(qAlpha(masked.pixel(x, y)), 8) << label << " at " << x << "," << y;
    }
}

} // namespace
