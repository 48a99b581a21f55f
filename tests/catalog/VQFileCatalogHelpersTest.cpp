// The typed accessors over the catalog's numbered attributes.
#include "CatalogFixture.h"

#include "platform/foundation/LocalizedStrings.h"

namespace {

// Each test starts with "." as the decimal separator, so summaries built with the user's separator
// give a known text. TearDown removes the setting again so no test carries it into the next.
class VQFileCatalogHelpersTest : public CatalogFixture {
protected:
    void SetUp() override {
        CatalogFixture::SetUp();
        separator(".");
    }
    void TearDown() override {
        UserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("NSDecimalSeparator"));
        CatalogFixture::TearDown();
    }
    // Writes the user default that the summary's number formatting follows. The first test changes
    // it partway through to show that each summary call uses the current value.
    static void separator(const char* text) {
        UserDefaults::standardUserDefaults().setObjectForKey(QString::fromLatin1(text),
                                                             QStringLiteral("NSDecimalSeparator"));
    }
    // Looks up a key in the localized string table, which holds the words the summary uses.
    static QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }
    // Writes one attribute of entry 0 through the generic attribute setter.
    void set(int attribute, const QVariant& value) {
        catalog().setFileAttributeAtIndexToValue(attribute, 0, value);
    }
};

TEST_F(VQFileCatalogHelpersTest, SummaryListsTheChangedAdjustmentsInTheUsersSeparator) {
    addPhotos(1);
    // A fresh photo has no adjustments, so its summary is only the localized word for none.
    EXPECT_EQ(catalog().getTransformSummaryAtIndex(0), text("NONE"));
    // Makes sure the lookup really translated the key, so the comparison above is between
    // localized texts and not two equal raw keys.
    EXPECT_NE(text("NONE"), QStringLiteral("NONE"));

    set(kCatalogAttrRotation, 90.0f);
    set(kCatalogAttrSaturation, 1.25f);
    separator(",");
    // Only changed adjustments appear, joined by a comma and a space. Saturation is shown as its
    // change from 1 in percent, so 1.25 gives 25,0% with the comma separator; rotation 90 gives
    // 90,0.
    EXPECT_EQ(catalog().getTransformSummaryAtIndex(0), text("ROTATE") + QStringLiteral(": 90,0, ") +
                                                           text("SATURATE") +
                                                           QStringLiteral(": 25,0%"));

    // Every part, in order; sharpness is a whole number, never localized.
    set(kCatalogAttrBrightness, 0.5f);
    set(kCatalogAttrContrast, 1.5f);
    set(kCatalogAttrSharpness, 3.0f);
    separator(".");
    // All five appear in the order rotation, saturation, brightness, contrast, sharpness.
    // Brightness 0.5 gives (0.5 - 1) * 100 = -50.0%, contrast 1.5 gives 50.0%, and sharpness 3
    // prints as the whole number 3.
    EXPECT_EQ(catalog().getTransformSummaryAtIndex(0),
              text("ROTATE") + QStringLiteral(": 90.0, ") + text("SATURATE") +
                  QStringLiteral(": 25.0%, ") + text("BRIGHTEN") + QStringLiteral(": -50.0%, ") +
                  text("CONTRAST") + QStringLiteral(": 50.0%, ") + text("SHARPEN") +
                  QStringLiteral(": 3"));
}

TEST_F(VQFileCatalogHelpersTest, CropIsNormalisedIntoThePicture) {
    catalog().addFileEntry(photo(QStringLiteral("c.png"), 300, 200));
    // The picture is 300 by 200. An x of -10 moves to 0. For 250 + 100 past 300, x becomes 200,
    // and for 150 + 80 past 200, y becomes 120. A 400 by 300 crop is larger both ways and stores
    // the zero rectangle. A width of 500 alone is cut to 300 at x 0. A crop inside the picture
    // stays as given.
    const struct {
        Rect given;
        Rect stored;
    } cases[] = {
        {Rect(-10, 20, 100, 80), Rect(0, 20, 100, 80)},
        {Rect(250, 150, 100, 80), Rect(200, 120, 100, 80)},
        {Rect(0, 0, 400, 300), kZeroRect},
        {Rect(10, 10, 500, 50), Rect(0, 10, 300, 50)},
        {Rect(5, 6, 50, 60), Rect(5, 6, 50, 60)},
    };
    // Each case overwrites the crop of the one before, and the last case's crop is the one the
    // too-small check below expects to survive.
    for (const auto& c : cases) {
        catalog().setFileImageCropAtIndexTo(0, c.given);
        EXPECT_EQ(catalog().getFileImageCropAtIndex(0), c.stored) << c.given.origin.x;
    }
    // Too small a crop stores nothing; the zero rectangle removes the crop.
    catalog().setFileImageCropAtIndexTo(0, Rect(5, 5, 3, 50));
    // The 3-wide crop was refused, so the crop of the last case is still stored.
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), Rect(5, 6, 50, 60));
    catalog().setFileImageCropAtIndexTo(0, kZeroRect);
    EXPECT_EQ(catalog().getFileImageCropAtIndex(0), kZeroRect);
    // With the crop removed, the raw attribute is sixteen zero bytes, four floats of the zero
    // rectangle.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrCrop, 0).toByteArray(),
              QByteArray(16, '\0'));
}

TEST_F(VQFileCatalogHelpersTest, OffsetIsTwoFloats) {
    addPhotos(1);
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(0), kZeroPoint);
    catalog().setFileImageOffsetAtIndexTo(0, Point{1.5f, -2.25f});
    EXPECT_EQ(catalog().getFileImageOffsetAtIndex(0), (Point{1.5f, -2.25f}));
    // The raw attribute holds the two floats as bytes, four bytes each.
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrOffset, 0).toByteArray().size(), 8);
}

TEST_F(VQFileCatalogHelpersTest, EnhancingTheSelectionSetsOnlyWhatDiffers) {
    addPhotos(3);
    // With nothing selected there is nothing to change, so the call returns false.
    EXPECT_FALSE(catalog().adjustSelectionSharpnessContrastSaturationBrightness(1, 2, 3, 4));
    catalog().setFileSelectionStateAtIndexTo(0, true);
    catalog().setFileSelectionStateAtIndexTo(2, true);
    EXPECT_TRUE(catalog().getFileSelectionStateAtIndex(2));
    // Once queued events have run, the undo stack is emptied so that only the adjust calls below
    // can leave an undo step.
    drainEvents();
    undo().removeAllActions();

    // The values they already have: nothing to undo.
    EXPECT_FALSE(catalog().adjustSelectionSharpnessContrastSaturationBrightness(0, 1, 1, 1));
    drainEvents();
    EXPECT_FALSE(undo().canUndo());

    // Only sharpness and saturation differ from the current values. Only the selected entries 0
    // and 2 receive them, and entry 1 keeps saturation 1.
    EXPECT_TRUE(catalog().adjustSelectionSharpnessContrastSaturationBrightness(2, 1, 1.5f, 1));
    drainEvents();
    for (int index : {0, 2}) {
        EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSharpness, index).toInt(), 2);
        EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSaturation, index).toFloat(),
                        1.5f);
    }
    EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSaturation, 1).toFloat(), 1.0f);
    ASSERT_TRUE(undo().canUndo());
    // One undo restores both selected entries, so the change was registered as a single step.
    undo().undo();
    drainEvents();
    for (int index : {0, 2})
        EXPECT_FLOAT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrSaturation, index).toFloat(),
                        1.0f);
}

TEST_F(VQFileCatalogHelpersTest, TypedGettersReadTheirAttributes) {
    addPhotos(1);
    EXPECT_EQ(catalog().getFileNameAtIndex(0), name(0));
    EXPECT_TRUE(catalog().getFilePathAtIndex(0).endsWith(QLatin1String("p0.png")));
    EXPECT_EQ(catalog().getFileLocationAtIndex(0), dir.path());
    EXPECT_EQ(catalog().getSerialNumberAtIndex(0).toInt(), serials().first());
    EXPECT_GT(catalog().getFileImageDataSizeAtIndex(0).toLongLong(), 0);
    // The picture is read lazily: the loaded flag is false until the first image request and true
    // after it.
    EXPECT_FALSE(catalog().fileImageLoadedAtIndex(0));
    // The fixture's photos are 40 by 30, and the cached image, the direct image and the stored
    // size all report that.
    EXPECT_EQ(catalog().getFileImageAtIndex(0).pixelSize(), QSize(40, 30));
    EXPECT_TRUE(catalog().fileImageLoadedAtIndex(0));
    EXPECT_EQ(catalog().getFileDirectImageAtIndex(0).pixelSize(), QSize(40, 30));
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(0), (Size{40, 30}));
    EXPECT_TRUE(catalog().getFileImageRedEyeAtIndex(0).isEmpty());
    EXPECT_TRUE(catalog().getFileImageCaptionsAtIndex(0).isEmpty());
}

TEST_F(VQFileCatalogHelpersTest, AnUnknownSizeIsTheZeroSize) {
    // An entry of a catalog written before sizes were kept, whose file no
    // longer holds a picture the importer can open, has no known size.
    const QString path = photo(QStringLiteral("broken.png"));
    ASSERT_TRUE(catalog().addFileEntry(path));
    // With both stored size keys removed and the file then overwritten with bytes that are no
    // picture, the catalog has no way to learn the size.
    catalog().entryAtIndex(0)->remove(entryKey<kEntryPixelSizeKey>());
    catalog().entryAtIndex(0)->remove(entryKey<kEntryImageSizeKey>());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("no picture");
    file.close();
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(0), kZeroSize);
    // An index past the only entry also gives the zero size rather than failing.
    EXPECT_EQ(catalog().getFileImageSizeAtIndex(7), kZeroSize);
}

TEST_F(VQFileCatalogHelpersTest, IPhotoFieldsAnswerAsTheLibraryWithoutDataDoes) {
    addPhotos(1);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Entry 1 is a picture held in the document, with no file behind it.
    catalog().addImageEntry(Image(picture));
    drainEvents();
    // Every iPhoto tag gives an empty text except the rating, which for a file gives the localized
    // zero-star text. The document picture gives empty even for the rating.
    const struct {
        const char* tag;
        int index;
        QString expected;
    } cases[] = {
        {"iPhoto-IP001", 0, QStringLiteral("")},
        {"iPhoto-IP002", 0, text("STAR_RATING_0")},
        {"iPhoto-IP003", 0, QStringLiteral("")},
        {"iPhoto-IP004", 0, QStringLiteral("")},
        {"iPhoto", 0, QStringLiteral("")},
        // A photo kept in the document has no path to ask about.
        {"iPhoto-IP002", 1, QStringLiteral("")},
    };
    for (const auto& c : cases) {
        const QString value =
            catalog().getEXIFValueForTagAtIndex(QString::fromLatin1(c.tag), c.index);
        EXPECT_EQ(value, c.expected) << c.tag << " " << c.index;
        // An empty QString and a null one differ, and callers must get the empty one.
        EXPECT_FALSE(value.isNull()) << c.tag << " " << c.index;
    }
    // Confirms the rating text was really translated, so the case above cannot pass by comparing a
    // key with itself.
    EXPECT_NE(text("STAR_RATING_0"), QStringLiteral("STAR_RATING_0"));
}

TEST_F(VQFileCatalogHelpersTest, PhotoPropertyTextsAreNeverNull) {
    addPhotos(1);
    // iPhoto, template and plain EXIF tag names all give a non-null text for a photo that has no
    // such data.
    for (const char* tag : {"iPhoto-IP001", "iPhoto", "Template-T001", "Template-T009", "Make"})
        EXPECT_FALSE(catalog().getEXIFValueForTagAtIndex(QString::fromLatin1(tag), 0).isNull())
            << tag;
    // The EXIF attribute maps group keys to maps of tag keys, each holding its value under
    // exifValue. The tag 0-10F names group 0 and key 10F.
    QVariantMap make;
    make.insert(QStringLiteral("exifValue"), QStringLiteral("Cam"));
    QVariantMap group;
    group.insert(QStringLiteral("10F"), make);
    QVariantMap exif;
    exif.insert(QStringLiteral("0"), group);
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEXIF, 0, exif);
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("0-10F"), 0),
              QStringLiteral("Cam"));
    // A tag missing from an existing group gives an empty, non-null string.
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("0-110"), 0), QString(""));
    EXPECT_FALSE(catalog().getEXIFValueForTagAtIndex(QStringLiteral("0-110"), 0).isNull());
}

} // namespace
