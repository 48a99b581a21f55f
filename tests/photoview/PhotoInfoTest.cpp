/*
 * Checks what the photo info palette shows for the fixture's catalog. One selected photo shows its
 * file facts, while no selection or several selected photos show a message on each of the three
 * tabs. Further tests cover EXIF lines, "NA" and the warning icon for entries without a readable
 * file, the fallback file icon, writing the file comment back, and catching up after being hidden.
 * SetUp activates the shared palette and asserts that it serves the fixture's document; TearDown
 * closes it again. Controls are found by object name through the palette's control<T>, and photos
 * are real JPEG files written into the fixture's temporary directory.
 */
#include "PaletteFixture.h"
#include "photoview/PhotoInfoWindowController.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Resources.h"
#include "utilities/FinderComment.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTextEdit>
#include <sys/xattr.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The comment attribute's bytes as the file system keeps them; null when absent.
QByteArray rawComment(const QString& path) {
    // Reads the extended attribute straight from the file system with getxattr, bypassing the
    // application's comment reader, so the tests see the exact bytes stored.
    char buffer[1024];
    const ssize_t size =
        getxattr(QFile::encodeName(path).constData(), "user.xdg.comment", buffer, sizeof buffer);
    // getxattr returns -1 on any failure, including an absent attribute or a value longer than the
    // 1024-byte buffer; each of these gives a null QByteArray.
    return size < 0 ? QByteArray() : QByteArray(buffer, int(size));
}

// Writes the bytes exactly as given, with flags 0 so the attribute is created or replaced; true
// only when setxattr succeeds.
bool setRawComment(const QString& path, const QByteArray& bytes) {
    return setxattr(QFile::encodeName(path).constData(), "user.xdg.comment", bytes.constData(),
                    size_t(bytes.size()), 0) == 0;
}

// One EXIF entry in the shape the palette renders: its TagName becomes the line's label and its
// exifValue the text after it.
QVariantMap tag(const char* name, const QVariant& value) {
    return {{str("TagName"), str(name)}, {str("exifValue"), value}};
}

} // namespace

class PhotoInfoTest : public PaletteFixture {
protected:
    void SetUp() override {
        PaletteFixture::SetUp();
        palette = PhotoInfoWindowController::sharedPhotoInfoController();
        palette->activate();
        drainEvents();
        // A fatal assertion in SetUp stops the test before its body runs against a palette serving
        // some other document.
        ASSERT_EQ(palette->document(), document.get());
    }
    void TearDown() override {
        palette->close();
        PaletteFixture::TearDown();
    }

    // Looks a widget up by object name through the palette controller.
    template <class T> T* control(const char* name) { return palette->control<T>(name); }
    QString label(const char* name) { return control<QLabel>(name)->text(); }
    // The name of the view each tab's container shows.
    QStringList shownPanels() {
        QStringList names;
        for (const char* container :
             {"_basicContainerView", "_exifContainerView", "_moreInfoContainerView"})
            names << control<QStackedWidget>(container)->currentWidget()->objectName();
        return names;
    }
    // Writes a width x height JPEG under that name, adds it to the catalog and drains events so
    // the palette has caught up. EXPECT is used rather than ASSERT because gtest's fatal
    // assertions only compile in functions returning void.
    QString addJPEG(const char* name, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        const QString path = dir.filePath(str(name));
        EXPECT_TRUE(picture.save(path, "JPEG"));
        EXPECT_TRUE(catalog().addFileEntry(path));
        drainEvents();
        return path;
    }
    QString na() { return localizedString(str("NA")); }
    // Converted to ARGB32, like asIcon's result, so the picture comparison does not depend on the
    // pixmap's native format.
    QImage shownIcon() {
        return control<QLabel>("_basicFileIcon")
            ->pixmap()
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
    // The shared image of that name as the file icon shows it.
    static QImage asIcon(const char* name, QSize size) {
        // Scales the application's image of that name to the shown icon's size, keeping aspect
        // ratio with smooth scaling, so both pictures can be compared pixel for pixel.
        const QImage own = Resources::applicationImageNamed(str(name));
        EXPECT_FALSE(own.isNull()) << name;
        return QPixmap::fromImage(own)
            .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    PhotoInfoWindowController* palette = nullptr;
};

TEST_F(PhotoInfoTest, OnePhotoShowsItsFileFactsAndNoneOrTwoShowAMessageOnEveryTab) {
    const QString path = addJPEG("facts.jpg", 120, 80);
    addJPEG("other.jpg", 10, 10);
    // An empty selection replaces all three tabs with their message page, each reading
    // NO_SELECTION.
    select({});
    EXPECT_EQ(shownPanels(), QStringList({str("_badSelectPanel1View"), str("_badSelectPanel2View"),
                                          str("_badSelectPanel3View")}));
    for (const char* field :
         {"_badSelectLabel1Field", "_badSelectLabel2Field", "_badSelectLabel3Field"})
        EXPECT_EQ(label(field), localizedString(str("NO_SELECTION")));

    select({0});
    EXPECT_EQ(shownPanels().first(), str("_basicPanelView"));
    EXPECT_EQ(shownPanels().last(), str("_moreInfoPanelView"));
    EXPECT_EQ(label("_basicFileNameField"), str("facts.jpg"));
    EXPECT_EQ(label("_basicFilePathField"), QFileInfo(path).path());
    // Width by height, as stored in the file: the 120 x 80 picture reads "120 x 80".
    EXPECT_EQ(label("_basicImageDimensionsField"), str("120 x 80"));
    EXPECT_EQ(label("_basicFileSizeField"), host().fileSizeString(QFileInfo(path).size()));
    EXPECT_FALSE(label("_basicFileKindField").isEmpty());
    EXPECT_NE(label("_basicFileKindField"), na());
    const QLocale locale;
    // Short date and short time of the current locale, joined by one space.
    EXPECT_EQ(label("_basicModifiedDateField"),
              locale.toString(QFileInfo(path).lastModified(),
                              locale.dateFormat(QLocale::ShortFormat) + str(" ") +
                                  locale.timeFormat(QLocale::ShortFormat)));
    EXPECT_EQ(label("_basicImageTransformsField"), catalog().getTransformSummaryAtIndex(0));
    // No iPhoto library: its fields are off and say so.
    for (const char* field : {"_moreInfoIPhotoCaptionField", "_moreInfoIPhotoCommentsField"}) {
        EXPECT_FALSE(control<QLineEdit>(field)->isEnabled());
        EXPECT_EQ(control<QLineEdit>(field)->text(), na());
    }
    EXPECT_EQ(label("_moreInfoIPhotoRatingField"), na());

    // Two selected photos give every tab the MULTI_SELECTION message instead.
    select({0, 1});
    EXPECT_EQ(shownPanels(), QStringList({str("_badSelectPanel1View"), str("_badSelectPanel2View"),
                                          str("_badSelectPanel3View")}));
    for (const char* field :
         {"_badSelectLabel1Field", "_badSelectLabel2Field", "_badSelectLabel3Field"})
        EXPECT_EQ(label(field), localizedString(str("MULTI_SELECTION")));
}

// Expected text traced from the first case: group "0" comes first as "Make:  Acme" then "Model:
// Box" (tag 271 before 272, whatever order they were written in), then group EXIF with tag 33434
// before 33437. The GPS group never appears. Each line is the tag name, a colon, two spaces and
// the value, ending in a newline.
TEST_F(PhotoInfoTest, EXIFLinesComeFromGroupZeroThenEXIFSortedByTagKey) {
    addJPEG("tags.jpg", 20, 20);
    struct Case {
        const char* what;
        QVariantMap exif;
        const char* text; // null: the "NO_EXIF" message
    };
    const Case cases[] = {
        {"both groups",
         {{str("EXIF"), QVariantMap{{str("33434"), tag("ExposureTime", str("1/60"))},
                                    {str("33437"), tag("FNumber", 2.8)}}},
          {str("0"), QVariantMap{{str("272"), tag("Model", str("Box"))},
                                 {str("271"), tag("Make", str("Acme"))}}},
          {str("GPS"), QVariantMap{{str("1"), tag("Latitude", str("N"))}}}},
         "Make:  Acme\nModel:  Box\nExposureTime:  1/60\nFNumber:  2.8\n"},
        {"EXIF only",
         {{str("EXIF"), QVariantMap{{str("33434"), tag("ExposureTime", 0.5)}}}},
         "ExposureTime:  0.5\n"},
        {"neither group",
         {{str("GPS"), QVariantMap{{str("1"), tag("Latitude", str("N"))}}}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces entry 0's cached EXIF tags; the entry is then selected so the palette reads the
        // tags just set.
        catalog().setFileAttributeAtIndexToValue(kCatalogAttrEXIF, 0, c.exif);
        select({0});
        if (c.text) {
            EXPECT_EQ(shownPanels().at(1), str("_exifPanelView"));
            EXPECT_EQ(control<QTextEdit>("_exifDataTextView")->toPlainText(), str(c.text));
        } else {
            // With neither group present, only the EXIF tab switches to its NO_EXIF message.
            EXPECT_EQ(shownPanels().at(1), str("_badSelectPanel2View"));
            EXPECT_EQ(label("_badSelectLabel2Field"), localizedString(str("NO_EXIF")));
        }
        // The other tabs show the photo all the same.
        EXPECT_EQ(shownPanels().at(0), str("_basicPanelView"));
        EXPECT_EQ(shownPanels().at(2), str("_moreInfoPanelView"));
        EXPECT_EQ(label("_basicFileNameField"), str("tags.jpg"));
    }
}

// The warning sign and "NA" for what only a file of the photo's own could tell;
// the pixel size is the picture's all the same.
TEST_F(PhotoInfoTest, EntriesWithoutAReadableFileShowNAAndTheKnownPixelSize) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Entry 0 is a pasted picture with no file behind it; entry 1 will lose its file, and entry 2
    // keeps a whole file.
    catalog().addImageEntry(Image(picture));
    drainEvents();
    catalog().getFileImageAtIndex(0); // the picture is decoded once shown
    const QString missing = addJPEG("gone.jpg", 30, 20);
    addJPEG("kept.jpg", 50, 40);
    struct Case {
        const char* what;
        int index;
        const char* dimensions;
    };
    const Case cases[] = {
        {"pasted picture", 0, "64 x 48"},
        {"missing file", 1, "30 x 20"},
    };
    // The size is read while the file still exists, which is how the palette can still show "30 x
    // 20" once it is gone.
    catalog().getFileImageSizeAtIndex(1);
    ASSERT_TRUE(QFile::remove(missing));
    // As the catalog's change test leaves an entry whose file went away.
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEnabled, 1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the intact entry, so showing the case's entry is a real change of
        // selection.
        select({2});
        EXPECT_EQ(label("_basicImageDimensionsField"), str("50 x 40"));
        select({c.index});
        EXPECT_EQ(shownPanels().first(), str("_basicPanelView"));
        for (const char* field : {"_basicCreationDateField", "_basicModifiedDateField",
                                  "_basicFileKindField", "_basicFileSizeField"})
            EXPECT_EQ(label(field), na()) << field;
        EXPECT_EQ(label("_basicImageDimensionsField"), str(c.dimensions));
        const QImage icon = shownIcon();
        ASSERT_FALSE(icon.isNull());
        // The icon must equal Alert32 scaled to the icon's own size.
        EXPECT_SAME_PICTURE(icon, asIcon("Alert32", icon.size()));
        // Without a readable file the comment field is disabled.
        EXPECT_FALSE(control<QLineEdit>("_moreInfoFinderCommentsField")->isEnabled());
    }
}

// A file whose picture cannot be read shows the warning sign and "NA" for its
// pixel size, while what is true of the file itself still shows; once the file
// is whole again, so is its pixel size.
TEST_F(PhotoInfoTest, AFileWhosePictureCannotBeReadShowsTheWarningAndNAForItsPixelSize) {
    const QString path = addJPEG("cut.jpg", 30, 20);
    ASSERT_FALSE(catalog().getFileImageAtIndex(0).isNull());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    // Halving the file (say 1000 bytes down to 500) leaves a JPEG whose picture cannot be decoded.
    ASSERT_TRUE(file.resize(whole.size() / 2));
    file.close();
    // The change test and then a fresh decode let the catalog record why the picture is
    // unreadable.
    catalog().testAllEntriesForChanges();
    catalog().getFileImageAtIndex(0);
    ASSERT_FALSE(catalog().getFileUnreadableReasonAtIndex(0).isEmpty());
    select({0});
    EXPECT_EQ(label("_basicImageDimensionsField"), na());
    // Size and modification date come from the file itself, so they still show.
    EXPECT_NE(label("_basicFileSizeField"), na());
    EXPECT_NE(label("_basicModifiedDateField"), na());
    const QImage icon = shownIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_SAME_PICTURE(icon, asIcon("Alert32", icon.size()));

    // The original bytes go back and the catalog is told to look again; the palette updates its
    // dimensions without a new selection.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(whole), whole.size());
    file.close();
    catalog().testAllEntriesForChanges();
    drainEvents();
    EXPECT_EQ(label("_basicImageDimensionsField"), str("30 x 20"));
}

// A desktop without an icon theme has no picture for the file: the palette
// shows the application's own file icon instead of an empty space.
TEST_F(PhotoInfoTest, WithoutAnIconThemeTheFileShowsTheApplicationsFileIcon) {
    // QIcon's theme settings are process-wide, so they are saved here and restored right after the
    // icon is captured, before any assertion can end the test early.
    const QString themeName = QIcon::themeName();
    const QStringList themePaths = QIcon::themeSearchPaths();
    const QString fallbackName = QIcon::fallbackThemeName();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    // A search path that does not exist and the theme name "none" leave no icon theme to look
    // icons up in.
    QIcon::setThemeSearchPaths({dir.filePath(str("no-icons"))});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(str("none"));
    QIcon::setFallbackThemeName(str("none"));
    addJPEG("plain.jpg", 40, 30);
    select({0});
    const QImage shown = shownIcon();
    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
    QIcon::setThemeName(themeName);
    QIcon::setFallbackThemeName(fallbackName);

    ASSERT_FALSE(shown.isNull());
    EXPECT_SAME_PICTURE(shown, asIcon("FileIcon", shown.size()));
}

TEST_F(PhotoInfoTest, TheCommentIsWrittenToTheFileOnlyWhenChanged) {
    const QString path = addJPEG("comment.jpg", 20, 20);
    // Skips when the temporary folder cannot hold user extended attributes.
    if (!UTSetFinderCommentInFile(path, str("probe")))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    // Quotes the reader leaves out: a rewrite of the same text would drop them.
    ASSERT_TRUE(setRawComment(path, "\"Beach\""));
    // Tag "Marker" in group "0" is one no written JPEG has, so its disappearance shows that the
    // cached tags were read again from the file.
    const QVariantMap marked{{str("0"), QVariantMap{{str("1"), tag("Marker", str("cached"))}}}};
    catalog().setFileAttributeAtIndexToValue(kCatalogAttrEXIF, 0, marked);
    select({0});
    auto* field = control<QLineEdit>("_moreInfoFinderCommentsField");
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->text(), str("Beach"));

    type(field, str("Beach"));
    // Typing the same text leaves the quoted bytes on disk and the cached tags as they were:
    // nothing was written.
    EXPECT_EQ(rawComment(path), QByteArray("\"Beach\""));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEXIF, 0).toMap(), marked);

    type(field, str("Beach at dusk"));
    // Different text is written as is, and the cached EXIF tags are dropped and read again.
    EXPECT_EQ(rawComment(path), QByteArray("Beach at dusk"));
    EXPECT_EQ(field->text(), str("Beach at dusk"));
    // The cached tags were dropped and read again from the file.
    EXPECT_NE(catalog().getFileAttributeAtIndex(kCatalogAttrEXIF, 0).toMap(), marked);
    EXPECT_FALSE(control<QTextEdit>("_exifDataTextView")->toPlainText().contains(str("Marker")));
}

TEST_F(PhotoInfoTest, AHiddenPaletteCatchesUpAsItShows) {
    addJPEG("a.jpg", 20, 20);
    addJPEG("b.jpg", 20, 20);
    select({0});
    EXPECT_EQ(label("_basicFileNameField"), str("a.jpg"));
    // The selection changes while the palette is hidden; activating it must show the entry now
    // selected rather than the one shown before.
    palette->hide();
    select({1});
    palette->activate();
    drainEvents();
    EXPECT_EQ(label("_basicFileNameField"), str("b.jpg"));
}
