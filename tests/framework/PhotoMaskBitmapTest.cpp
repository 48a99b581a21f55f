/*
 * Tests how a bitmap photo mask turns a picture file from the test host's masks folder into
 * coverage on a drawn photograph. The fixture points `host.masksPath` at a fresh temporary folder
 * and writes or touches files there, and `mask()` builds a mask from a pattern name and rotation.
 * `Drawn` is an opaque red canvas that holds the focus while it lives, so `applyMasktoRect` draws
 * into it, and `alpha()` reads the result back. The tests cover listing and default choice, grey
 * and alpha coverage, quarter-turn rotation, refusal of missing, unusable, oversized and escaping
 * files with a single warning, caching by name, and how a template document stores the mask file.
 */
#include "framework/model/TMBitmapPhotoMask.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TemplateDocument.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageFocus.h"
#include "support/HostilePictures.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "support/TestHost.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An opaque red picture, one pixel a unit, y upward, in focus while it lives.
class Drawn {
public:
    // The focus is made last, after `_image` holds the pixels, and the members are declared in the
    // order that destroys the focus before the image it points at.
    Drawn(int width, int height) : _height(height) {
        QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        _image = Image(pixels);
        _focus = std::make_unique<ImageFocus>(_image);
    }
    int alpha(int x, int y) {
        // The focus is unlocked before each read so the mask's drawing is in the pixels; QImage
        // rows run top-down, so y is flipped, e.g. height 40 and y 35 read row 4, near the top.
        _focus->unlockFocus();
        return qAlpha(_image.pixels().pixel(x, _height - 1 - y));
    }

private:
    int _height;
    Image _image;
    std::unique_ptr<ImageFocus> _focus;
};

// Counts the warnings that say a photograph was left unmasked.
class UnmaskedWarnings {
public:
    // The previous handler is saved here and put back on destruction; `count` is static because a
    // QtMessageHandler is a plain function with no object to reach, and `handle` does not pass
    // other messages on while installed.
    UnmaskedWarnings() { _previous = qInstallMessageHandler(&UnmaskedWarnings::handle); }
    ~UnmaskedWarnings() { qInstallMessageHandler(_previous); }
    static inline int count = 0;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && message.contains(QLatin1String("unmasked")))
            ++count;
    }
    QtMessageHandler _previous = nullptr;
};

// A masks folder of the test host.
struct BitmapMasks : ::testing::Test {
    // `host` and `folder` are built before the body runs, so `folder.path()` is valid; the masks
    // folder is a subfolder so that its parent can hold files outside it.
    BitmapMasks() {
        host.masksPath = folder.path() + QStringLiteral("/Masks");
        QDir().mkpath(host.masksPath);
    }

    // The name is appended as given, with no normalisation.
    QString path(const QString& name) const { return host.masksPath + QLatin1Char('/') + name; }

    // A picture of the size whose pixels the function gives.
    void write(const QString& name, QImage picture) {
        // Parent folders are made first so nested names such as "Sub/inside.png" can be saved; a
        // failed ASSERT here ends only this helper, with the name in the message.
        QDir().mkpath(QFileInfo(path(name)).path());
        ASSERT_TRUE(picture.save(path(name), "PNG")) << name.toStdString();
    }
    static QImage grey(int width, int height, const std::function<int(int, int)>& value) {
        // Grayscale8 keeps one byte a pixel, so `scanLine(y)[x]` is column x of row y, with row 0
        // at the top; the uchar cast wraps values outside 0 to 255.
        QImage picture(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.scanLine(y)[x] = uchar(value(x, y));
        return picture;
    }
    void touch(const QString& name) {
        QDir().mkpath(QFileInfo(path(name)).path());
        // Opening for writing creates an empty file, which is not a picture, so touched files
        // serve only the listing checks.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    static std::shared_ptr<TMBitmapPhotoMask> mask(const QString& pattern, int rotation = 0) {
        // `create` already gives the mask the default pattern, as the listing test checks; the
        // name set here replaces it before the rotation is set.
        auto m = TMPhotoMask::create<TMBitmapPhotoMask>();
        m->setMaskPatternName(pattern);
        m->setPatternRotation(rotation);
        return m;
    }

    TestHost host;
    QTemporaryDir folder;
};

} // namespace

// The list is sorted without regard to case, so "A.png" comes before "b.jpg"; "notes.txt" is left
// out, and a subfolder appears with a trailing slash ahead of its pictures.
TEST_F(BitmapMasks, InstalledMasksListFilesAndFoldersCaseInsensitively) {
    touch("b.jpg");
    touch("A.png");
    touch("notes.txt");
    touch("Hearts/x.tif");
    EXPECT_EQ(TMBitmapPhotoMask::installedBitmapMasks(),
              QStringList({"A.png", "b.jpg", "Hearts/", "Hearts/x.tif"}));
    // The default is the first entry of that list.
    EXPECT_EQ(TMBitmapPhotoMask::defaultBitmapMask(), "A.png");
    EXPECT_EQ(TMPhotoMask::create<TMBitmapPhotoMask>()->maskPatternName(), "A.png");

    // A masks folder that does not exist gives an empty list and an empty default rather than a
    // failure.
    host.masksPath = folder.path() + QStringLiteral("/Nowhere");
    EXPECT_TRUE(TMBitmapPhotoMask::installedBitmapMasks().isEmpty());
    EXPECT_EQ(TMBitmapPhotoMask::defaultBitmapMask(), "");
}

TEST_F(BitmapMasks, GreyValuesBecomeCoverageStretchedOverTheRectangle) {
    // Three columns: white, mid-grey, black.
    write("steps.png", grey(3, 1, [](int x, int) { return x == 0 ? 255 : x == 1 ? 128 : 0; }));
    Drawn drawn(80, 40);
    // Three columns stretched over 60 units from x 10 are 20 units each: white over x 10 to 30,
    // grey over 30 to 50, black over 50 to 70. So x 15, 40 and 65 fall mid-column, and y 20 lies
    // within 10 to 30. White keeps coverage, black removes it, and grey 128 keeps about half,
    // within 3 for scaling.
    mask("steps.png")->applyMasktoRect(Rect(10, 10, 60, 20));
    EXPECT_EQ(drawn.alpha(15, 20), 255);
    EXPECT_NEAR(drawn.alpha(40, 20), 128, 3);
    EXPECT_EQ(drawn.alpha(65, 20), 0);
    EXPECT_EQ(drawn.alpha(5, 5), 255); // outside the rectangle
    EXPECT_EQ(drawn.alpha(75, 35), 255);
}

TEST_F(BitmapMasks, APicturesOwnAlphaIsTheCoverage) {
    // Format_ARGB32 carries alpha, and then alpha alone decides: the white but transparent pixel
    // clears and the black but opaque one keeps, the opposite of what the grey values would give.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 255));
    write("alpha.png", picture);
    Drawn drawn(40, 20);
    mask("alpha.png")->applyMasktoRect(Rect(0, 0, 40, 20));
    EXPECT_EQ(drawn.alpha(5, 10), 0);
    EXPECT_EQ(drawn.alpha(35, 10), 255);
}

TEST_F(BitmapMasks, QuarterTurnsTurnThePictureOtherAnglesDoNot) {
    // White on top, black below.
    write("half.png", grey(4, 4, [](int, int y) { return y < 2 ? 255 : 0; }));
    struct Case {
        int rotation;
        bool upperLeft, upperRight, lowerLeft, lowerRight;
    };
    // 90 turns clockwise, -90 anticlockwise.
    const Case cases[] = {
        {0, true, true, false, false},   {45, true, true, false, false},
        {90, false, true, false, true},  {-90, true, false, true, false},
        {180, false, false, true, true},
    };
    // Each case draws on a fresh canvas; x 10 and 30 are the left and right quadrant centres of 40
    // x 40, and y 30 and 10 are the upper and lower ones. Fully kept means the white half landed
    // there, and 45 acts like 0 because only quarter turns apply.
    for (const Case& c : cases) {
        Drawn drawn(40, 40);
        mask("half.png", c.rotation)->applyMasktoRect(Rect(0, 0, 40, 40));
        // y upward: the top of the picture is at the largest y.
        EXPECT_EQ(drawn.alpha(10, 30) == 255, c.upperLeft) << c.rotation;
        EXPECT_EQ(drawn.alpha(30, 30) == 255, c.upperRight) << c.rotation;
        EXPECT_EQ(drawn.alpha(10, 10) == 255, c.lowerLeft) << c.rotation;
        EXPECT_EQ(drawn.alpha(30, 10) == 255, c.lowerRight) << c.rotation;
    }
}

TEST_F(BitmapMasks, AMissingOrUnusablePictureLeavesThePhotographUnmaskedAndIsLoggedOnce) {
    QImage colour(2, 2, QImage::Format_RGB32);
    colour.fill(Qt::black);
    write("colour.png", colour); // neither alpha nor plain grey
    // "gone.png" is never written, and "colour.png" has neither an alpha channel nor a grey
    // format; `count` is zeroed after installing because the static carries over from the previous
    // pattern.
    for (const char* pattern : {"gone.png", "colour.png"}) {
        UnmaskedWarnings warnings;
        UnmaskedWarnings::count = 0;
        auto m = mask(pattern);
        // Two applications of the same mask object give one warning, so the warning is issued once
        // for each mask, not once for each draw.
        for (int i = 0; i < 2; ++i) {
            Drawn drawn(20, 20);
            m->applyMasktoRect(Rect(0, 0, 20, 20));
            EXPECT_EQ(drawn.alpha(10, 10), 255) << pattern;
            EXPECT_EQ(drawn.alpha(1, 1), 255) << pattern;
        }
        EXPECT_TRUE(m->maskingImage().isNull());
        EXPECT_EQ(UnmaskedWarnings::count, 1) << pattern;
    }
}

// A mask file whose picture claims gigabytes in a few bytes leaves the
// photograph unmasked at little cost, and its refusal names the file.
TEST_F(BitmapMasks, PicturesClaimingGigabytesLeaveThePhotographUnmaskedAtLittleCost) {
    // Each picture is written as raw bytes under its own name, and the log and memory probes are
    // made only afterwards, so they measure loading and applying alone.
    for (const HostilePictures::Picture& hostile : HostilePictures::all()) {
        SCOPED_TRACE(hostile.name);
        const QString name = QString::fromLatin1(hostile.name);
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(hostile.bytes), hostile.bytes.size());
        file.close();
        LogCapture log;
        const OddFiles::PeakMemory peak;
        auto m = mask(name);
        Drawn drawn(20, 20);
        m->applyMasktoRect(Rect(0, 0, 20, 20));
        EXPECT_EQ(drawn.alpha(10, 10), 255);
        EXPECT_TRUE(m->maskingImage().isNull());
        // 64 << 20 is 67,108,864 bytes, a 64 MiB bound on growth.
        EXPECT_LT(peak.growth(), qint64(64) << 20);
        // The refusal names the full path followed by the fixed text and then the reason checked
        // next; on failure, every captured line is printed.
        EXPECT_TRUE(log.contains(path(name) + QStringLiteral(": picture not decoded: ")))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(hostile.reason)));
    }
}

TEST_F(BitmapMasks, PatternNamesThatLeaveTheMasksFolderAreMissingMasks) {
    // A picture that would clear everything, outside the masks folder.
    const QImage black = grey(2, 2, [](int, int) { return 0; });
    // "outside.png" sits in the temporary folder, the parent of Masks, and "link.png" inside Masks
    // is a symbolic link to it; being black, it would clear all coverage, so full coverage shows
    // the pattern was not used.
    ASSERT_TRUE(black.save(folder.path() + QStringLiteral("/outside.png"), "PNG"));
    ASSERT_TRUE(QFile::link(folder.path() + QStringLiteral("/outside.png"), path("link.png")));
    write("Sub/inside.png", black);

    // These are four ways out of the folder: a leading "..", an absolute path, ".." after a
    // subfolder, and a symbolic link.
    for (const QString& pattern :
         {QStringLiteral("../outside.png"), folder.path() + QStringLiteral("/outside.png"),
          QStringLiteral("Sub/../../outside.png"), QStringLiteral("link.png")}) {
        Drawn drawn(20, 20);
        mask(pattern)->applyMasktoRect(Rect(0, 0, 20, 20));
        EXPECT_EQ(drawn.alpha(10, 10), 255) << pattern.toStdString();
    }
    // A black picture reached through a subfolder without leaving the folder does clear coverage.
    Drawn drawn(20, 20);
    mask("Sub/inside.png")->applyMasktoRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(drawn.alpha(10, 10), 0);

    struct Case {
        const char* name;
        bool plain;
    };
    // `isPlainPatternName` judges the text alone: "A.png" and "Hearts/x.tif" are not written here
    // yet count as plain. Empty names, absolute paths, "." or ".." components, a trailing slash
    // and an empty component from "//" are all refused.
    const Case cases[] = {{"A.png", true},        {"Hearts/x.tif", true}, {"", false},
                          {"/etc/passwd", false}, {"../a.png", false},    {"a/../b.png", false},
                          {"./a.png", false},     {"Hearts/", false},     {"a//b.png", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TMBitmapPhotoMask::isPlainPatternName(c.name), c.plain) << c.name;
}

TEST_F(BitmapMasks, TheSamePatternAgainKeepsTheCachedPicture) {
    // The picture is loaded when the name is set, so `maskingImage` is already filled.
    write("a.png", grey(2, 2, [](int, int) { return 0; }));
    auto m = mask("a.png");
    ASSERT_FALSE(m->maskingImage().isNull());
    ASSERT_TRUE(QFile::remove(path("a.png")));
    // Setting the same name again keeps the loaded picture even though the file is gone; a
    // different name loads anew, and "b.png" is missing.
    m->setMaskPatternName("a.png");
    EXPECT_FALSE(m->maskingImage().isNull());
    m->setMaskPatternName("b.png");
    EXPECT_TRUE(m->maskingImage().isNull());
}

TEST_F(BitmapMasks, TheMaskFileIsKeptOnceAmongTheTemplatesNamedImages) {
    // White on top, black below.
    write("A.png", grey(4, 4, [](int, int y) { return y < 2 ? 255 : 0; }));
    // The file's bytes are read so the document's copy can be compared byte for byte.
    QFile file(path("A.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    TemplateDocument document;
    TMPhotoObjectRef first = TMPhotoObject::newTemplateObject();
    document.addObject(first);
    first->setMask(mask("A.png"));
    // The stored name is ":mask:_" followed by the pattern name, and the photo object refers to
    // it.
    EXPECT_EQ(document.getSourceDataWithName(":mask:_A.png"), bytes);
    EXPECT_EQ(first->sharedImageRef(), ":mask:_A.png");

    TMPhotoObjectRef second = TMPhotoObject::newTemplateObject();
    // The second object sets its mask before joining the document, the other order, and still no
    // suffixed second copy appears and no stored image is left unused.
    second->setMask(mask("A.png"));
    document.addObject(second);
    EXPECT_TRUE(document.getSourceDataWithName(":mask:_A.png_0000").isNull());
    EXPECT_TRUE(document.listUnusedImages().isEmpty());

    // Without the file, the document's copy masks, the right way up.
    ASSERT_TRUE(QFile::remove(path("A.png")));
    TMPhotoObjectRef third = TMPhotoObject::newTemplateObject();
    document.addObject(third);
    third->setMask(mask("A.png"));
    // The cast relies on `mask()` returning the bitmap mask set just before.
    auto m = std::static_pointer_cast<TMBitmapPhotoMask>(third->mask());
    Drawn drawn(40, 40);
    m->applyMasktoRect(Rect(0, 0, 40, 40));
    // With y upward, y 35 lies in the white top and y 5 in the black bottom, so the stored copy is
    // not flipped.
    EXPECT_EQ(drawn.alpha(20, 35), 255);
    EXPECT_EQ(drawn.alpha(20, 5), 0);

    // Nothing outside the folder reaches the document.
    ASSERT_TRUE(grey(2, 2, [](int, int) {
                    return 0;
                }).save(folder.path() + QStringLiteral("/outside.png"), "PNG"));
    // A pattern that leaves the folder adds no entry under its name.
    third->setMask(mask("../outside.png"));
    EXPECT_TRUE(document.getSourceDataWithName(":mask:_../outside.png").isNull());
}
