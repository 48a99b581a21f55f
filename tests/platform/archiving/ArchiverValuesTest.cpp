/*
 * Tests that values such as colours, images, fonts, shadows, dates, URLs, print info, Bezier paths
 * and styled text survive being archived and unarchived, and that damaged archives are refused
 * with an error. Most tests pass a value through roundTrip, which archives it, saves the bytes as
 * a fuzzing seed when a seed directory is set, and reads it back. Damaged archives are built byte
 * by byte with small encoders (valueArchive, i32, f32 and the like) that follow archive_format's
 * tags, so each case changes one field of an otherwise sound body. Image tests also check the
 * banded pixel form with BodyReader and readAsTheFirstBandReader, which parse the bytes without
 * Unarchiver, and check that the older deflate form still opens.
 */
#include "platform/archiving/ArchiveFormat.h"
#include "platform/archiving/ArchivedValues.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zstd.h>

namespace {

// Writes the archive under the given name into the directory named by LUMISK_FUZZ_SEED_DIR; does
// nothing when the variable is unset or the archive is empty, and a file that can't be opened is
// skipped without a failure.
void saveSeed(const QString& name, const QByteArray& archive) {
    const QByteArray dir = qgetenv("LUMISK_FUZZ_SEED_DIR");
    if (dir.isEmpty() || archive.isEmpty())
        return;
    // mkpath also creates missing parent directories and succeeds when the directory already
    // exists.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(archive);
}

// Archives value, reports failures through EXPECT so the test keeps going, and reads it back as
// the same type; when decoding fails, a default-constructed T is returned so the caller's equality
// check fails instead of the test crashing.
template <class T> T roundTrip(const T& value, const QString& seedName) {
    QString error;
    const QByteArray data = Archiver::archivedValue(value, &error);
    // archivedValue signals failure with a null array and fills error, which is printed with the
    // failure.
    EXPECT_FALSE(data.isNull()) << qPrintable(error);
    saveSeed(seedName, data);
    // The seed is saved before decoding, so bytes that don't read back still reach the seed
    // directory.
    const std::optional<T> back = Unarchiver::unarchiveValue<T>(data, &error);
    EXPECT_TRUE(back.has_value()) << qPrintable(error);
    return back.value_or(T());
}

// Fills a w x h ARGB32 picture with a pattern of the position and converts it to the requested
// format, so every format starts from the same colours; pixel (3, 2) is red 111, green 182, blue
// 1, alpha 252.
QImage testPixels(QImage::Format format, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 37 % 256, y * 91 % 256, (x ^ y) % 256, 255 - x));
    // Narrower formats may drop alpha or precision here; the tests compare against this converted
    // picture, not the ARGB32 one.
    return image.convertToFormat(format);
}

// Every colour space made by a factory, plus the clear colour, must come back with equal
// components and the same space, both alone and inside a dictionary.
TEST(ArchiverValuesTest, ColorsKeepSpaceComponentsAndAlpha) {
    const Color cases[] = {
        Color::calibratedRGB(0.1f, 0.2f, 0.3f, 0.4f),
        Color::deviceRGB(1, 0, 0.5f),
        Color::calibratedWhite(0.5f, 0.75f),
        Color::deviceWhite(1),
        Color::deviceCMYK(0.1f, 0.2f, 0.3f, 0.4f, 0.9f),
        Color::clearColor(),
    };
    int i = 0;
    for (const Color& c : cases) {
        const Color back = roundTrip(c, QStringLiteral("color-%1").arg(i++));
        EXPECT_EQ(back, c);
        EXPECT_EQ(back.colorSpace(), c.colorSpace());
    }
    // As part of a dictionary, the way page objects keep them.
    const QVariantMap dict{{QStringLiteral("stroke_color"), QVariant::fromValue(cases[0])}};
    // archivedData takes the QVariantMap as an object graph rather than a single value, so the
    // Color goes through the dictionary path of the unarchiver.
    const QByteArray data = Archiver::archivedData(dict);
    saveSeed(QStringLiteral("color-in-dictionary"), data);
    // unarchiveObject yields a QVariant; the Color is looked up by key and converted with
    // value<Color>().
    EXPECT_EQ(Unarchiver::unarchiveObject(data)
                  .toMap()
                  .value(QStringLiteral("stroke_color"))
                  .value<Color>(),
              cases[0]);
}

TEST(ArchiverValuesTest, ColorsConvertToAndFromQColor) {
    EXPECT_EQ(Color::calibratedWhite(1, 0.5f).toQColor(), QColor::fromRgbF(1, 1, 1, 0.5f));
    EXPECT_EQ(Color::calibratedRGB(1, 0, 0).toQColor(), QColor(Qt::red));
    // A CMYK colour becomes a QColor with the Cmyk spec rather than an RGB one, yet converts to
    // pure red: cyan 0, magenta 1, yellow 1, black 0.
    const QColor cmyk = Color::deviceCMYK(0, 1, 1, 0).toQColor();
    EXPECT_EQ(cmyk.spec(), QColor::Cmyk);
    EXPECT_EQ(cmyk.toRgb(), QColor(Qt::red));
    // Converting back keeps the device CMYK space, so the QColor's spec decides the space.
    EXPECT_EQ(Color::fromQColor(cmyk).colorSpace(), Color::Space::DeviceCMYK);
    // redComponent on a CMYK colour answers in RGB terms: full black ink gives 0.
    EXPECT_EQ(Color::deviceCMYK(0, 0, 0, 1).redComponent(), 0.0f);
    // A QColor made from 8-bit integers becomes calibrated RGB and gives back the same integers,
    // so the float form loses nothing at 8 bits.
    const Color fromQt = Color::fromQColor(QColor(0, 128, 255, 64));
    EXPECT_EQ(fromQt.colorSpace(), Color::Space::CalibratedRGB);
    EXPECT_EQ(fromQt.toQColor(), QColor(0, 128, 255, 64));
    // Components are clamped like the platform's.
    EXPECT_EQ(Color::calibratedRGB(2, -1, std::nanf(""), 5), Color::calibratedRGB(1, 0, 0, 1));
}

// Each format, size and flip setting must survive with its pixel format unchanged; the physical
// size is 0.24 points a pixel, so 17 x 9 pixels gives 4.08 x 2.16.
TEST(ArchiverValuesTest, ImagesKeepPixelsSizeFlipAndProfile) {
    struct Case {
        const char* name;
        QImage::Format format;
        int w, h;
    };
    // The cases cover 8, 16 and 64-bit formats, one of 3 bytes a pixel, and a single pixel.
    const Case cases[] = {
        {"argb32", QImage::Format_ARGB32, 17, 9},
        {"rgb32", QImage::Format_RGB32, 3, 40},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, 5, 5},
        {"rgb888", QImage::Format_RGB888, 7, 3},
        {"gray8", QImage::Format_Grayscale8, 9, 2},
        {"gray16", QImage::Format_Grayscale16, 4, 4},
        {"rgba64", QImage::Format_RGBA64, 3, 3},
        {"one-pixel", QImage::Format_ARGB32, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(testPixels(c.format, c.w, c.h), Size{c.w * 0.24f, c.h * 0.24f});
        // The flip flag and ICC profile are set before archiving so the equality below covers
        // them.
        image.setFlipped(true);
        image.setIccProfile(QByteArray("profile bytes"));
        const Image back = roundTrip(image, QStringLiteral("image-%1").arg(c.name));
        // The format is checked on its own so a failure shows whether it changed.
        EXPECT_EQ(back.pixels().format(), c.format);
        EXPECT_EQ(back, image);
    }
    // Formats without an archive form of their own keep every colour.
    QImage indexed = testPixels(QImage::Format_RGB32, 8, 8)
                         .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    // Indexed8 may come back in another format, so only the pixel size and each pixel's ARGB value
    // are compared, not the Image as a whole.
    const Image back = roundTrip(Image(indexed), QStringLiteral("image-indexed"));
    ASSERT_EQ(back.pixelSize(), indexed.size());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(back.pixels().pixel(x, y), indexed.pixel(x, y));
    // No picture at all.
    EXPECT_TRUE(roundTrip(Image(), QStringLiteral("image-null")).isNull());
}

// A 1000 x 1000 RGB32 picture is 4,000,000 bytes raw; one plain colour must archive in under
// 20,000 bytes and still compare equal.
TEST(ArchiverValuesTest, LargeUniformImageStaysSmallAndRoundTrips) {
    QImage pixels(1000, 1000, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    const Image image(pixels, Size{240, 240});
    const QByteArray data = Archiver::archivedValue(image);
    EXPECT_LT(data.size(), 20000);
    EXPECT_EQ(Unarchiver::unarchiveValue<Image>(data), image);
}

TEST(ArchiverValuesTest, ShadowsFontsAndDates) {
    ShadowValue shadow;
    // EXPECT_EQ compares floats exactly, so these offset values must come back bit for bit.
    shadow.offset = {3.535534f, -3.535534f};
    shadow.blurRadius = 6;
    shadow.color = QColor::fromRgbF(0, 0, 0, 0.75f);
    EXPECT_EQ(roundTrip(shadow, QStringLiteral("shadow")), shadow);
    // A default shadow round-trips too, covering the fields' defaults.
    EXPECT_EQ(roundTrip(ShadowValue(), QStringLiteral("shadow-default")), ShadowValue());

    // Family, point size 14.5, bold weight and the italic flag, which is checked through
    // qfont.italic() below.
    const Font font(QStringLiteral("DejaVu Sans"), 14.5f, QFont::Bold, true);
    const Font fontBack = roundTrip(font, QStringLiteral("font"));
    EXPECT_EQ(fontBack, font);
    EXPECT_TRUE(fontBack.isBold());
    // toQFont keeps the fractional size as pointSizeF rather than rounding it to an integer point
    // size.
    const QFont qfont = fontBack.toQFont();
    EXPECT_EQ(qfont.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(qfont.pointSizeF(), 14.5);
    EXPECT_TRUE(qfont.italic());
    EXPECT_EQ(qfont.weight(), QFont::Bold);
    // fromQFont must undo toQFont for this font.
    EXPECT_EQ(Font::fromQFont(qfont), font);
    // Only the size of the system font is checked, as its family depends on the machine.
    EXPECT_EQ(Font::systemFontOfSize(14).pointSize(), 14.0f);

    // A UTC time built from milliseconds since the epoch; it goes through archivedData as an
    // object rather than through archivedValue.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const QByteArray data = Archiver::archivedData(date);
    saveSeed(QStringLiteral("date"), data);
    EXPECT_EQ(Unarchiver::unarchiveObject(data).toDateTime(), date);
}

TEST(ArchiverValuesTest, URLsKeepTheirText) {
    // The URL has a port, a percent-escaped space, a query and a fragment, all of which must
    // survive; an empty QUrl comes back empty.
    const QUrl url(QStringLiteral("http://127.0.0.1:8080/photos/a%20b.jpg?x=1#top"));
    EXPECT_EQ(roundTrip(url, QStringLiteral("url")), url);
    EXPECT_EQ(roundTrip(QUrl(), QStringLiteral("url-empty")), QUrl());
}

TEST(ArchiverValuesTest, PrintInfoRoundTripsAndConvertsToPageLayout) {
    PrintInfo info;
    // A fresh PrintInfo reports a 612 x 792 point paper, US Letter at 72 points an inch.
    EXPECT_EQ(info.paperSize(), (Size{612, 792}));
    info.setPaperName(QStringLiteral("A4"));
    info.setPaperSize({595, 842});
    info.setOrientation(PrintInfo::Orientation::Landscape);
    // paperSize reports width and height swapped in landscape: 595 x 842 was set, 842 x 595 is
    // read.
    EXPECT_EQ(info.paperSize(), (Size{842, 595}));
    info.setLeftMargin(10);
    info.setRightMargin(20);
    info.setTopMargin(30);
    info.setBottomMargin(0);
    info.setScalingFactor(0.5f);
    info.setHorizontallyCentered(false);
    // Settings keep their QVariant types; copies must still be an Int after the round trip.
    info.setPrintSettings({{QStringLiteral("copies"), 2}, {QStringLiteral("dpi"), 300.0}});
    const PrintInfo back = roundTrip(info, QStringLiteral("printinfo"));
    EXPECT_EQ(back, info);
    EXPECT_EQ(back.printSettings().value(QStringLiteral("copies")).typeId(), QMetaType::Int);

    const QPageLayout layout = info.toPageLayout();
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(layout.fullRect(QPageLayout::Point).size(), QSizeF(842, 595));
    // QMarginsF takes left, top, right, bottom, so margins set as left 10, right 20, top 30,
    // bottom 0 appear as (10, 30, 20, 0).
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(10, 30, 20, 0));

    // Converting back must recover paper size, orientation, margins and the A4 name from the
    // layout.
    PrintInfo fromLayout = PrintInfo::fromPageLayout(layout);
    EXPECT_EQ(fromLayout.paperSize(), info.paperSize());
    EXPECT_EQ(fromLayout.orientation(), info.orientation());
    EXPECT_EQ(fromLayout.leftMargin(), 10.0f);
    EXPECT_EQ(fromLayout.topMargin(), 30.0f);
    EXPECT_EQ(fromLayout.paperName(), QStringLiteral("A4"));

    // A layout made by Qt's own page sizes.
    const PrintInfo letter = PrintInfo::fromPageLayout(QPageLayout(
        QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(72, 90, 72, 90)));
    // Letter from Qt's page sizes comes back as 612 x 792 points and keeps its 90-point bottom
    // margin.
    EXPECT_EQ(letter.paperSize(), (Size{612, 792}));
    EXPECT_EQ(letter.bottomMargin(), 90.0f);
}

TEST(ArchiverValuesTest, BezierPathsKeepElementsAndLineSettings) {
    // Builds curved subpaths from the rounded rect and the oval, then a closed straight subpath
    // and one more line, and sets every line style field so each is archived.
    BezierPath path =
        BezierPath::bezierPathWithRoundedRectXRadiusYRadius(Rect(0, 0, 100, 50), 10, 5);
    path.appendBezierPathWithOvalInRect(Rect(10, 10, 20, 30));
    path.moveToPoint({1, 2});
    path.lineToPoint({3, 4});
    path.closePath();
    path.lineToPoint({5, 6}); // starts a new subpath at the closed one's start
    path.setLineWidth(2.5f);
    path.setWindingRule(WindingRule::EvenOdd);
    path.setLineCapStyle(LineCapStyle::Round);
    path.setLineJoinStyle(LineJoinStyle::Bevel);
    path.setMiterLimit(4);
    const float dash[] = {2, 2, 5};
    // Three dash lengths, 2, 2 and 5, starting at a phase of 1.
    path.setLineDashCountPhase(dash, 3, 1);
    const BezierPath back = roundTrip(path, QStringLiteral("bezierpath"));
    EXPECT_EQ(back, path);
    // The paths are also compared as QPainterPath, so each element converts the same after the
    // round trip.
    EXPECT_EQ(back.toQPainterPath(), path.toQPainterPath());
    EXPECT_EQ(roundTrip(BezierPath(), QStringLiteral("bezierpath-empty")), BezierPath());
}

// Builds "Title\nBody text", 15 characters, with the body attributes, then gives indices 0 to 5,
// "Title\n", the heading attributes, making two runs.
TextStorage sampleText() {
    TextAttributes heading;
    heading.font = Font(QStringLiteral("DejaVu Serif"), 24, QFont::Bold);
    heading.foregroundColor = Color::calibratedRGB(0.2f, 0.4f, 0.6f);
    heading.paragraphStyle = ParagraphStyle{ParagraphStyle::Center, 0, 1.5f, 0};
    TextAttributes body;
    body.font = Font(QStringLiteral("DejaVu Sans"), 12, QFont::Normal, true);
    body.paragraphStyle = ParagraphStyle{ParagraphStyle::Right, 2, 0, 0};
    body.kern = 1.5f;
    body.baselineOffset = -2;
    ShadowValue shadow;
    shadow.blurRadius = 4;
    body.shadow = shadow;
    TextStorage text(QStringLiteral("Title\nBody text"), body);
    // The heading range includes the newline, so the centered paragraph style ends at the line
    // break.
    text.setAttributes(0, 6, heading);
    return text;
}

TEST(ArchiverValuesTest, TextStorageKeepsCharactersAndRuns) {
    const TextStorage text = sampleText();
    // sampleText must give exactly two runs, or the run counts checked later mean nothing.
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(roundTrip(text, QStringLiteral("text")), text);
    EXPECT_EQ(roundTrip(TextStorage(), QStringLiteral("text-empty")), TextStorage());

    // Editing: new characters take the attributes of the first replaced one.
    TextStorage edited = text;
    // Replaces "Body", 4 characters from index 6, with "Plain"; the new characters take the body
    // attributes of index 6, so index 8 matches the original.
    edited.replaceCharacters(6, 4, QStringLiteral("Plain"));
    EXPECT_EQ(edited.string(), QStringLiteral("Title\nPlain text"));
    EXPECT_EQ(edited.attributesAtIndex(8), text.attributesAtIndex(8));
    // setString replaces everything with one run that takes the attributes of index 0, the
    // heading's.
    edited.setString(QStringLiteral("All new"));
    EXPECT_EQ(edited.runs().size(), 1u);
    EXPECT_EQ(edited.attributesAtIndex(0), text.attributesAtIndex(0));
    // Changing kern on the first 3 characters splits "All new" into two runs.
    edited.modifyAttributes(0, 3, [](TextAttributes& a) { a.kern = 2; });
    EXPECT_EQ(edited.runs().size(), 2u);
    EXPECT_EQ(edited.attributesAtIndex(2).kern, 2.0f);
    // kern is optional; the heading never set it, so index 3 has none.
    EXPECT_FALSE(edited.attributesAtIndex(3).kern);
    // Resetting kern everywhere makes both runs equal, and they merge back into one.
    edited.modifyAttributes(0, edited.length(), [](TextAttributes& a) { a.kern.reset(); });
    EXPECT_EQ(edited.runs().size(), 1u);
    // A single run of length 2 against the 3-character "abc" is refused, so fromRuns gives no
    // value.
    EXPECT_FALSE(TextStorage::fromRuns(QStringLiteral("abc"), {{2, {}}}).has_value());
}

TEST(ArchiverValuesTest, TextStorageConvertsToAndFromTextDocument) {
    const TextStorage text = sampleText();
    // toTextDocument returns a smart pointer; each line becomes a block, so "Title\nBody text"
    // gives two.
    auto document = text.toTextDocument();
    EXPECT_EQ(document->toPlainText(), text.string());
    EXPECT_EQ(document->blockCount(), 2);
    const QTextBlock title = document->begin();
    // Center maps to AlignHCenter; the body's right alignment maps to AlignRight with
    // AlignAbsolute, so it stays on the right in right-to-left text.
    EXPECT_EQ(title.blockFormat().alignment(), Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 24);
    EXPECT_EQ(titleFormat.foreground().color(), Color::calibratedRGB(0.2f, 0.4f, 0.6f).toQColor());
    const QTextBlock body = title.next();
    EXPECT_EQ(body.blockFormat().alignment(), Qt::AlignRight | Qt::AlignAbsolute);
    // The body's kern of 1.5 becomes a letter spacing of 1.5.
    EXPECT_DOUBLE_EQ(body.begin().fragment().charFormat().fontLetterSpacing(), 1.5);

    // Reading the document back gives the same storage, runs included.
    EXPECT_EQ(TextStorage::fromTextDocument(*document), text);

    // A document edited in Qt comes back with Qt's values.
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    // The "!" inserted through Qt carries only a red foreground, and must come back as calibrated
    // RGB red.
    cursor.insertText(QStringLiteral("!"), red);
    const TextStorage back = TextStorage::fromTextDocument(*document);
    EXPECT_EQ(back.string(), text.string() + QLatin1Char('!'));
    EXPECT_EQ(back.attributesAtIndex(back.length() - 1).foregroundColor,
              Color::calibratedRGB(1, 0, 0));
}

// The four bytes of v in little-endian order, as the archive stores integers; u32(1) gives 01 00
// 00 00.
QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds a whole archive holding one value object: magic, format version, value tag, new-class
// marker, the class name with its length, four zero bytes where the class version goes (version
// 0), the caller's body and the end tag.
QByteArray valueArchive(const char* className, const QByteArray& body) {
    using namespace archive_format;
    const QByteArray name(className);
    // versionedArchive, archivedClassVersion and BodyReader all rely on this exact layout.
    return QByteArray(kMagic, 4) + u32(kVersion) + char(kValueObject) + u32(kNewClass) +
           u32(quint32(name.size())) + name + QByteArray(4, '\0') + body + char(kObjectEnd);
}

QByteArray i32(qint32 v) {
    // Tagged 32-bit integer; negative values keep their two's-complement bits through the quint32
    // cast.
    return char(archive_format::kInt32) + u32(quint32(v));
}
QByteArray f32(float f) {
    quint32 bits;
    // Copies the float's bit pattern, so NaN reaches the archive unchanged.
    std::memcpy(&bits, &f, 4);
    return char(archive_format::kFloat) + u32(bits);
}
QByteArray str(const QByteArray& s) {
    // Length-prefixed string; the length counts bytes, not characters.
    return char(archive_format::kString) + u32(quint32(s.size())) + s;
}
QByteArray dat(const QByteArray& s) {
    return char(archive_format::kData) + u32(quint32(s.size())) + s;
}
QByteArray flag(bool b) {
    // One tag byte followed by one byte, 0 or 1.
    return QByteArray(1, char(archive_format::kBool)) + char(b ? 1 : 0);
}
QByteArray size(float w, float h) {
    QByteArray b(1, char(archive_format::kSize));
    // A size is one tag and two untagged floats: mid(1) drops each f32's own tag, giving 9 bytes.
    return b + f32(w).mid(1) + f32(h).mid(1);
}

QByteArray pt(float x, float y) {
    // A point has the same 9-byte layout as a size under its own tag.
    QByteArray b(1, char(archive_format::kPoint));
    return b + f32(x).mid(1) + f32(y).mid(1);
}

// Each case changes one field of a value body so it can't form a valid value; unarchiveObject must
// return an invalid QVariant and fill error.
TEST(ArchiverValuesTest, DamagedValuesGiveNil) {
    const float nan = std::nanf("");
    // 1 x 1 pixel claims that need far more pixels than the data could inflate to.
    const QByteArray tiny = qCompress(QByteArray(4, '\0')).mid(4);
    // tiny is the zlib stream of 4 zero bytes, qCompress's 4-byte length prefix cut off by mid(4);
    // a 1 x 1 ARGB32 picture needs exactly those 4 bytes.
    struct Case {
        const char* name;
        QByteArray data;
    };
    // The image cases measure against tiny's 4 bytes: 65536 x 65536 ARGB32 would need
    // 17,179,869,184, 2 x 1 ARGB32 needs 8, and 1 x 1 Grayscale8 only 1. In the text cases the
    // string "ab" has 2 characters, so a run of 3 overruns it.
    const Case cases[] = {
        {"unknown colour space", valueArchive("Color", i32(9) + f32(0) + f32(1))},
        {"colour NaN", valueArchive("Color", i32(2) + f32(nan) + f32(1))},
        {"colour missing alpha", valueArchive("Color", i32(0) + f32(0) + f32(0) + f32(0))},
        {"font size zero", valueArchive("Font", str("A") + f32(0) + i32(400) + flag(false))},
        {"font weight", valueArchive("Font", str("A") + f32(12) + i32(5000) + flag(false))},
        {"shadow blur negative",
         valueArchive("ShadowValue", size(1, 1) + f32(-1) + i32(2) + f32(0) + f32(1))},
        {"image huge claim",
         valueArchive("Image", i32(65536) + i32(65536) + i32(QImage::Format_ARGB32) + size(1, 1) +
                                   flag(false) + dat("") + dat(tiny))},
        {"image bad format",
         valueArchive("Image", i32(1) + i32(1) + i32(QImage::Format_Indexed8) + size(1, 1) +
                                   flag(false) + dat("") + dat(tiny))},
        {"image short pixels",
         valueArchive("Image", i32(2) + i32(1) + i32(QImage::Format_ARGB32) + size(1, 1) +
                                   flag(false) + dat("") + dat(tiny))},
        {"image extra pixels",
         valueArchive("Image", i32(1) + i32(1) + i32(QImage::Format_Grayscale8) + size(1, 1) +
                                   flag(false) + dat("") + dat(tiny))},
        {"image garbage pixels",
         valueArchive("Image", i32(1) + i32(1) + i32(QImage::Format_ARGB32) + size(1, 1) +
                                   flag(false) + dat("") + dat("garbage"))},
        {"print info orientation", valueArchive("PrintInfo", str("A4") + size(1, 1) + i32(7))},
        {"text runs past the end",
         valueArchive("TextStorage", str("ab") + i32(1) + i32(3) + i32(0))},
        {"text run count too large",
         valueArchive("TextStorage", str("ab") + i32(0x7fffffff) + i32(3) + i32(0))},
        {"path line without current point",
         valueArchive("BezierPath", i32(0) + f32(1) + i32(0) + i32(0) + f32(10) + f32(0.6f) +
                                        i32(0) + f32(0) + i32(1) + i32(1) + pt(1, 1))},
        {"path unknown element",
         valueArchive("BezierPath", i32(0) + f32(1) + i32(0) + i32(0) + f32(10) + f32(0.6f) +
                                        i32(0) + f32(0) + i32(1) + i32(4) + pt(1, 1))},
        {"path NaN point",
         valueArchive("BezierPath", i32(0) + f32(1) + i32(0) + i32(0) + f32(10) + f32(0.6f) +
                                        i32(0) + f32(0) + i32(1) + i32(0) + pt(nan, 1))},
        {"path negative width",
         valueArchive("BezierPath", i32(0) + f32(-1) + i32(0) + i32(0) + f32(10) + f32(0.6f) +
                                        i32(0) + f32(0) + i32(0))},
        {"text unknown attribute",
         valueArchive("TextStorage", str("ab") + i32(1) + i32(2) + i32(64))},
        {"url not a url", valueArchive("URL", str("http://a b/%zz"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Each case must fail with an invalid QVariant and a non-empty error message.
        EXPECT_FALSE(Unarchiver::unarchiveObject(c.data, &error).isValid());
        EXPECT_FALSE(error.isEmpty());
    }
    // The same builders make sound archives, so the cases above fail for their damage.
    EXPECT_TRUE(
        Unarchiver::unarchiveValue<Color>(valueArchive("Color", i32(2) + f32(0.5f) + f32(1)))
            .has_value());
    // A sound path: an element of type 0 at (1, 1), then type 1 to (2, 2); the case without a
    // current point differs by starting with type 1.
    EXPECT_TRUE(Unarchiver::unarchiveValue<BezierPath>(
                    valueArchive("BezierPath", i32(0) + f32(1) + i32(0) + i32(0) + f32(10) +
                                                   f32(0.6f) + i32(0) + f32(0) + i32(2) + i32(0) +
                                                   pt(1, 1) + i32(1) + pt(2, 2)))
                    .has_value());
    // The same 1 x 1 ARGB32 body as the damaged image cases, with tiny's 4 bytes exactly filling
    // one pixel.
    EXPECT_TRUE(Unarchiver::unarchiveValue<Image>(
                    valueArchive("Image", i32(1) + i32(1) + i32(QImage::Format_ARGB32) +
                                              size(1, 1) + flag(false) + dat("") + dat(tiny)))
                    .has_value());
}

} // namespace

namespace {

// Gradients with noise, as in a photo; random, so rows differ from each other.
QImage photoLike(QImage::Format format, int w, int h, unsigned seed) {
    // Seeded so each run is repeatable; grain from -8 to 8 is added to each channel and alpha
    // falls with x modulo 7, so neighbouring pixels and rows rarely repeat.
    std::mt19937 random(seed);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int grain = int(random() % 17) - 8;
            image.setPixel(x, y,
                           qRgba(std::clamp(x * 255 / w + grain, 0, 255),
                                 std::clamp(y * 255 / h + grain, 0, 255),
                                 std::clamp((x + y) * 255 / (w + h) - grain, 0, 255),
                                 std::clamp(255 - x % 7 + grain, 0, 255)));
        }
    return image.convertToFormat(format);
}

// The bytes of the rows, each width x bytes per pixel, without padding.
QByteArray rowBytes(const QImage& image, int bytesPerPixel) {
    // Copies width x bytesPerPixel bytes of each scan line, dropping the padding QImage adds to
    // align lines to 4 bytes; a 1365-pixel RGB888 line is 4095 bytes of a 4096-byte scan line.
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                     qsizetype(image.width()) * bytesPerPixel);
    return bytes;
}

QByteArray zstdFrame(const QByteArray& bytes) {
    // Compresses bytes into a single zstd frame at level 1 in a buffer of ZSTD_compressBound
    // bytes, then cuts it to the size written.
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(bytes.size()))), '\0');
    const size_t size = ZSTD_compress(frame.data(), size_t(frame.size()), bytes.constData(),
                                      size_t(bytes.size()), 1);
    frame.truncate(qsizetype(size));
    return frame;
}

// An archive of one value whose class is named with the given version.
QByteArray versionedArchive(const char* className, quint32 version, const QByteArray& body) {
    // Finds the class name and overwrites the four bytes right after it, which valueArchive left
    // zero, with the version in little-endian order.
    QByteArray archive = valueArchive(className, body);
    const qsizetype at = archive.indexOf(className) + qsizetype(std::strlen(className));
    archive.replace(at, 4, u32(version));
    return archive;
}

// The version the archive gives the class, read from its bytes.
qint32 archivedClassVersion(const QByteArray& archive, const char* className) {
    // Reads the signed little-endian integer right after the class name, where valueArchive puts
    // the class version.
    const qsizetype at = archive.indexOf(className) + qsizetype(std::strlen(className));
    return qFromLittleEndian<qint32>(archive.constData() + at);
}

} // namespace

// Pictures large enough for several bands, including a 1365-pixel RGB888 one with padded rows,
// must be written as class version 1 and read back with format, pixels, flip flag and profile.
TEST(ArchiverValuesTest, ImagesAreWrittenInBandsAndReadBackEqual) {
    struct Case {
        const char* name;
        QImage::Format format;
        int w, h;
    };
    // Pictures of several bands, one with rows padded in memory (3 bytes a pixel).
    const Case cases[] = {
        {"argb32", QImage::Format_ARGB32, 1100, 1000},
        {"rgb888 padded", QImage::Format_RGB888, 1365, 1100},
        {"rgba64", QImage::Format_RGBA64, 700, 800},
        {"one column", QImage::Format_Grayscale8, 1, 9},
    };
    // Each case gets its own seed so the pictures differ.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(photoLike(c.format, c.w, c.h, seed++), Size{100, 100});
        image.setFlipped(true);
        image.setIccProfile(QByteArray("profile"));
        const QByteArray data = Archiver::archivedValue(image);
        // The writer marks Image as class version 1, the banded form; version 0 is the deflate
        // form read in ImagesWrittenInTheFirstFormStillOpen.
        EXPECT_EQ(archivedClassVersion(data, "Image"), 1);
        const std::optional<Image> back = Unarchiver::unarchiveValue<Image>(data);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->pixels().format(), c.format);
        EXPECT_SAME_PICTURE(back->pixels(), image.pixels());
        EXPECT_EQ(*back, image);
    }
}

namespace {

// Reads the values of an image archive's body one after the other, as the
// format lays them out, without the archive code under test.
class BodyReader {
public:
    // The body starts where an empty-body Image archive ends, just before its end tag, so _at
    // begins at that archive's length less one; this holds only for archives whose class is Image.
    explicit BodyReader(const QByteArray& archive)
        : _bytes(archive), _at(valueArchive("Image", {}).size() - 1) {}

    // Checks the tag byte, then decodes a little-endian integer.
    qint32 int32() {
        expect(archive_format::kInt32);
        return qFromLittleEndian<qint32>(take(4).constData());
    }
    // Checks the tag and skips a fixed payload, such as 8 bytes for a size or 1 for a flag.
    void skip(archive_format::Tag tag, qsizetype bytes) {
        expect(tag);
        take(bytes);
    }
    // Reads the 4-byte length, then that many bytes.
    QByteArray data() {
        expect(archive_format::kData);
        return take(qFromLittleEndian<quint32>(take(4).constData()));
    }
    // True only when every body byte was consumed and the single byte left is the end tag.
    bool atEnd() const {
        return _at == _bytes.size() - 1 && _bytes.back() == archive_format::kObjectEnd;
    }

private:
    // A wrong tag records a test failure but reading goes on.
    void expect(archive_format::Tag tag) { EXPECT_EQ(quint8(take(1)[0]), tag); }
    // mid returns fewer bytes near the end, but _at still advances by the full count.
    QByteArray take(qsizetype bytes) {
        const QByteArray taken = _bytes.mid(_at, bytes);
        _at += bytes;
        return taken;
    }

    // The whole archive.
    QByteArray _bytes;
    // Index of the next unread byte.
    qsizetype _at;
};

// The picture in an archive read the way the first reader of bands read it:
// each band one frame, unpacked with one plain zstd call into its rows, each
// row but the band's first the sum of its bytes and the row above.
QImage readAsTheFirstBandReader(const QByteArray& archive, int bytesPerPixel) {
    // Reads the header fields in order, then count frames; band b covers bandRows rows from row b
    // x bandRows, the last band possibly fewer.
    BodyReader body(archive);
    const qint32 width = body.int32();
    const qint32 height = body.int32();
    const auto format = QImage::Format(body.int32());
    // The physical size is two floats, 8 bytes, and the flip flag one byte; both are skipped.
    body.skip(archive_format::kSize, 8);
    body.skip(archive_format::kBool, 1);
    body.data(); // the profile
    const qint32 bandRows = body.int32();
    const qint32 count = body.int32();
    // The image is made in the archived format so each scan line matches the writer's row layout.
    QImage image(width, height, format);
    const qsizetype rowBytes = qsizetype(width) * bytesPerPixel;
    for (qint32 band = 0; band < count; ++band) {
        const QByteArray frame = body.data();
        // With bandRows 256 and height 1100, band 4 covers rows 1024 to 1099.
        const int first = band * bandRows;
        const int last = std::min(height, first + bandRows);
        QByteArray rows(rowBytes * (last - first), Qt::Uninitialized);
        // A frame must declare its content size and decompress to exactly the band's bytes; a
        // frame without a size, a short frame or several frames in a row give a null picture.
        if (ZSTD_getFrameContentSize(frame.constData(), size_t(frame.size())) !=
                size_t(rows.size()) ||
            ZSTD_decompress(rows.data(), size_t(rows.size()), frame.constData(),
                            size_t(frame.size())) != size_t(rows.size()))
            return {};
        for (int y = first; y < last; ++y) {
            uchar* row = image.scanLine(y);
            std::memcpy(row, rows.constData() + rowBytes * (y - first), size_t(rowBytes));
            // Each row after the band's first is stored as its byte-wise difference from the row
            // above; adding the already restored row above undoes it modulo 256, so 2 stored under
            // 10 gives 12.
            for (qsizetype i = 0; y > first && i < rowBytes; ++i)
                row[i] = uchar(row[i] + image.constScanLine(y - 1)[i]);
        }
    }
    // Bytes left over after the last band make the result null.
    return body.atEnd() ? image : QImage();
}

} // namespace

// Files written now open in the version that first wrote bands: its reader
// takes every band as one frame of exactly its rows.
TEST(ArchiverValuesTest, ImagesWrittenNowOpenInTheFirstBandReader) {
    // Archives from the current writer must decode with readAsTheFirstBandReader to the same
    // pixels; each case gives its bytes a pixel because that reader has no table of formats.
    struct Case {
        const char* name;
        QImage::Format format;
        int bytesPerPixel, w, h;
    };
    // Of many bands, one band and less than one; rows padded in memory.
    const Case cases[] = {
        {"photo of many bands", QImage::Format_RGBX8888, 4, 4000, 3000},
        {"rgb888 padded", QImage::Format_RGB888, 3, 1365, 1100},
        {"one band", QImage::Format_Grayscale8, 1, 1000, 1000},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage pixels = photoLike(c.format, c.w, c.h, seed++);
        const QByteArray archive = Archiver::archivedValue(Image(pixels));
        EXPECT_EQ(archivedClassVersion(archive, "Image"), 1);
        EXPECT_SAME_PICTURE(readAsTheFirstBandReader(archive, c.bytesPerPixel), pixels);
    }
}

TEST(ArchiverValuesTest, ImagesWrittenInTheFirstFormStillOpen) {
    const QImage pixels = photoLike(QImage::Format_ARGB32, 31, 17, 5);
    // qCompress puts a 4-byte length in front, which mid(4) drops to leave the plain zlib stream
    // of the first form; rows are unpadded, 31 x 4 = 124 bytes each.
    const QByteArray deflated = qCompress(rowBytes(pixels, 4)).mid(4);
    const QByteArray body = i32(31) + i32(17) + i32(QImage::Format_ARGB32) + size(7.5f, 4) +
                            flag(true) + dat("icc") + dat(deflated);
    // Version 0 written into the class header selects the first form.
    const std::optional<Image> back =
        Unarchiver::unarchiveValue<Image>(versionedArchive("Image", 0, body));
    ASSERT_TRUE(back.has_value());
    EXPECT_SAME_PICTURE(back->pixels(), pixels);
    EXPECT_EQ(back->size(), (Size{7.5f, 4}));
    EXPECT_TRUE(back->isFlipped());
    EXPECT_EQ(back->iccProfile(), QByteArray("icc"));
    // A null picture of the first form.
    const std::optional<Image> empty = Unarchiver::unarchiveValue<Image>(versionedArchive(
        "Image", 0, i32(0) + i32(0) + i32(0) + size(0, 0) + flag(false) + dat("") + dat("")));
    // A 0 x 0 body with empty data reads back as a null image rather than a failure.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isNull());
}

// The 800 x 600 RGB32 rows are 1,920,000 bytes; the whole archive, header included, must be
// smaller than deflate of the same unpadded rows.
TEST(ArchiverValuesTest, BandsPackNoLargerThanDeflate) {
    const QImage pixels = photoLike(QImage::Format_RGB32, 800, 600, 9);
    const QByteArray data = Archiver::archivedValue(Image(pixels));
    const QByteArray deflated = qCompress(rowBytes(pixels, 4)).mid(4);
    EXPECT_LT(data.size(), deflated.size());
}

TEST(ArchiverValuesTest, DamagedBandsGiveNil) {
    const QImage pixels = photoLike(QImage::Format_ARGB32, 6, 4, 3);
    // 6 x 4 ARGB32 rows are 24 bytes each, 96 in all, so two bands of 2 rows cover the picture.
    const QByteArray rows = rowBytes(pixels, 4);
    // The sound form: bands of 2 rows, each row less the one above but the band's first.
    auto band = [&](int first) {
        // Takes the 48 bytes of two rows from row first and subtracts the first row from the
        // second byte by byte modulo 256, the form readAsTheFirstBandReader undoes.
        QByteArray bytes = rows.mid(first * 24, 48);
        for (int i = 47; i >= 24; --i)
            bytes[i] = char(uchar(bytes[i]) - uchar(bytes[i - 24]));
        return bytes;
    };
    // The head has an empty profile, after which come rows per band, band count and one data item
    // per band.
    const QByteArray head =
        i32(6) + i32(4) + i32(QImage::Format_ARGB32) + size(6, 4) + flag(false) + dat("");
    const QByteArray band0 = zstdFrame(band(0)), band1 = zstdFrame(band(2));
    // version defaults to 1, the banded form; the newer-form case passes 2.
    auto archive = [&](const QByteArray& bands, quint32 version = 1) {
        return versionedArchive("Image", version, head + bands);
    };
    // The sound archive shows the helpers build valid bands, so each case below fails for its one
    // change.
    const std::optional<Image> sound =
        Unarchiver::unarchiveValue<Image>(archive(i32(2) + i32(2) + dat(band0) + dat(band1)));
    ASSERT_TRUE(sound.has_value());
    EXPECT_SAME_PICTURE(sound->pixels(), pixels);

    struct Case {
        const char* name;
        QByteArray data;
    };
    // 4 rows need exactly 2 bands of 2; 5 rows a band exceeds the 4 rows; 47 bytes is one short of
    // a band; two frames in one band's data are refused like trailing bytes; a 4096 x 4096 ARGB32
    // claim in one band needs 67,108,864 bytes from a 48-byte band; a count of 0x7fffffff promises
    // far more bands than follow.
    const Case cases[] = {
        {"newer form", archive(i32(2) + i32(2) + dat(band0) + dat(band1), 2)},
        {"one band missing", archive(i32(2) + i32(1) + dat(band0))},
        {"one band too many", archive(i32(2) + i32(3) + dat(band0) + dat(band1) + dat(band1))},
        {"no rows per band", archive(i32(0) + i32(2) + dat(band0) + dat(band1))},
        {"more rows per band than rows", archive(i32(5) + i32(1) + dat(band0))},
        {"band of the wrong size",
         archive(i32(2) + i32(2) + dat(band0) + dat(zstdFrame(band(2).left(47))))},
        {"bytes after a band", archive(i32(2) + i32(2) + dat(band0) + dat(band1 + "x"))},
        {"two frames in a band",
         archive(i32(2) + i32(2) + dat(band0) +
                 dat(zstdFrame(band(2).left(24)) + zstdFrame(band(2).mid(24))))},
        {"garbage band", archive(i32(2) + i32(2) + dat(band0) + dat("garbage"))},
        {"large claim on a small band",
         versionedArchive("Image", 1,
                          i32(4096) + i32(4096) + i32(QImage::Format_ARGB32) + size(1, 1) +
                              flag(false) + dat("") + i32(4096) + i32(1) + dat(band0))},
        {"band count beyond the data", archive(i32(2) + i32(0x7fffffff) + dat(band0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Each must give an invalid result and an error message.
        EXPECT_FALSE(Unarchiver::unarchiveObject(c.data, &error).isValid());
        EXPECT_FALSE(error.isEmpty());
    }
}
