/*
 * Tests colour matching between ICC profiles: the default and display profile lookup, matchPixels
 * and matchBitmap on ARGB32 images, and the refusal of input they cannot use. Helpers build a Lab
 * profile with lcms2 and RGB profiles with QColorSpace, a cube of colours, and a reference match
 * made by lcms2 directly, which the program's result must equal within one step per channel with
 * alpha untouched. configureDisplayProfile writes a file into the home directory and sets a user
 * default, so that state carries across tests sharing UserDefaults.
 */
#include "platform/imaging/ColorMatching.h"

#include "platform/foundation/UserDefaults.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

// lcms2 is called twice: with a null buffer it only reports the size, then it fills the array; Lab
// is a well-formed profile that is not RGB.
QByteArray labProfile() {
    cmsHPROFILE profile = cmsCreateLab4Profile(nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray gammaProfile(double gamma) {
    // sRGB primaries with a single pure gamma curve, e.g. 1.8.
    const QColorSpace space(QColorSpace::Primaries::SRgb, float(gamma));
    return space.iccProfile();
}

// Every channel's values in steps of three with both ends, in all mixtures.
QImage colourCube() {
    // 0 to 255 in steps of three gives 86 values, and 1 and 254 make 88, so the cube is 7744 by
    // 88: column r × 88 + g, row b, alpha the index sum modulo 256.
    std::vector<int> values;
    for (int v = 0; v < 256; v += 3)
        values.push_back(v);
    values.push_back(1);
    values.push_back(254);
    const int n = int(values.size());
    QImage cube(n * n, n, QImage::Format_ARGB32);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                cube.setPixel(r * n + g, b,
                              qRgba(values[r], values[g], values[b], (r + g + b) % 256));
    return cube;
}

// The picture matched by lcms2 itself, as the transform it makes for these profiles.
QImage matchedByLcms(QImage picture, const QByteArray& from, const QByteArray& to) {
    // TYPE_BGRA_8 is ARGB32's byte order on a little-endian machine; the copy passed in is
    // transformed row by row in place with the perceptual intent.
    const auto open = [](const QByteArray& bytes) {
        return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    };
    cmsHPROFILE source = open(from);
    cmsHPROFILE destination = open(to);
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_BGRA_8, destination, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < picture.height(); ++y)
        cmsDoTransform(transform, picture.scanLine(y), picture.scanLine(y),
                       cmsUInt32Number(picture.width()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(destination);
    return picture;
}

void configureDisplayProfile(const QByteArray& bytes) {
    // The profile is saved as display.icc in the home directory and the user default points at it
    // until changed; a failed ASSERT here ends only this helper.
    const QString path = QDir::home().filePath(QStringLiteral("display.icc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    UserDefaults::standardUserDefaults().setObjectForKey(path, kDisplayProfilePathKey);
}

} // namespace

TEST(ColorMatchingTest, DefaultRGBProfileIsSRGB) {
    // With no usable display profile set, the display default is the sRGB profile itself.
    const QByteArray srgb = defaultRGBProfile();
    EXPECT_TRUE(isRGBProfile(srgb));
    EXPECT_EQ(QColorSpace::fromIccProfile(srgb), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(defaultDisplayProfile(), srgb);
}

TEST(ColorMatchingTest, DisplayProfileComesFromTheUserDefaults) {
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    configureDisplayProfile(adobe);
    // A usable RGB profile in the defaults comes back byte for byte.
    EXPECT_EQ(defaultDisplayProfile(), adobe);

    // A profile that is not an RGB one, or no profile at all, falls back to sRGB.
    for (const QByteArray& unusable : {labProfile(), QByteArray("not a profile")}) {
        configureDisplayProfile(unusable);
        EXPECT_EQ(defaultDisplayProfile(), defaultRGBProfile());
    }
    // A path to no file falls back too.
    UserDefaults::standardUserDefaults().setObjectForKey(QString("/nonexistent/display.icc"),
                                                         kDisplayProfilePathKey);
    EXPECT_EQ(defaultDisplayProfile(), defaultRGBProfile());
}

TEST(ColorMatchingTest, MatchesPixelsInPlaceKeepingAlpha) {
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(128, 128, 128, 40));

    // Matching a profile to itself must leave every pixel as it was.
    QImage same = image;
    ASSERT_TRUE(matchPixels(same, defaultRGBProfile(), defaultRGBProfile()));
    EXPECT_SAME_PICTURE(same, image);

    // Full sRGB red in Adobe RGB is about 219 red with no green, and the translucent grey keeps
    // alpha 40.
    ASSERT_TRUE(matchPixels(image, defaultRGBProfile(), adobe));
    EXPECT_NEAR(qRed(image.pixel(0, 0)), 219, 3);
    EXPECT_EQ(qGreen(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 40);
}

TEST(ColorMatchingTest, RefusesWhatItCannotMatch) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 30));
    const QImage original = image;
    // A Lab source, an unreadable destination and an indexed image each give false, and the ARGB32
    // image stays untouched.
    EXPECT_FALSE(matchPixels(image, labProfile(), defaultRGBProfile()));
    EXPECT_FALSE(matchPixels(image, defaultRGBProfile(), QByteArray("junk")));
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8);
    EXPECT_FALSE(matchPixels(indexed, defaultRGBProfile(), defaultRGBProfile()));
    EXPECT_SAME_PICTURE(image, original);
}

TEST(ColorMatchingTest, MatchesWithinAStepOfLcms2) {
    const QByteArray srgb = defaultRGBProfile();
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray proPhoto = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
    // Seven pairs among sRGB, Adobe RGB, Display P3, ProPhoto RGB and a gamma 1.8 space, each
    // matched over the whole cube.
    const QImage original = colourCube();
    const struct {
        QByteArray from;
        QByteArray to;
    } pairs[] = {{adobe, srgb},
                 {srgb, adobe},
                 {p3, srgb},
                 {proPhoto, srgb},
                 {srgb, p3},
                 {adobe, p3},
                 {gammaProfile(1.8), adobe}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(profileDescription(pair.from).toStdString() + " to " +
                     profileDescription(pair.to).toStdString());
        // Twice: the second match takes the pair's tables as they were kept.
        for (int round = 0; round < 2; ++round) {
            QImage matched = original;
            ASSERT_TRUE(matchPixels(matched, pair.from, pair.to));
            QImage bitmap = original;
            // matchBitmap must report kColorMatchNoError and give exactly the pixels matchPixels
            // gave.
            ASSERT_EQ(matchBitmap(bitmap, pair.from, pair.to), kColorMatchNoError);
            EXPECT_SAME_PICTURE(bitmap, matched);
            const QImage expected = matchedByLcms(original, pair.from, pair.to);
            int worst = 0;
            bool alphaKept = true;
            for (int y = 0; y < original.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(matched.constScanLine(y));
                const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                const auto* o = reinterpret_cast<const QRgb*>(original.constScanLine(y));
                for (int x = 0; x < original.width(); ++x) {
                    // worst keeps the largest channel difference from lcms2's result over all
                    // pixels, which may reach 1; alpha must equal the original's.
                    worst = std::max({worst, std::abs(qRed(a[x]) - qRed(e[x])),
                                      std::abs(qGreen(a[x]) - qGreen(e[x])),
                                      std::abs(qBlue(a[x]) - qBlue(e[x]))});
                    alphaKept &= qAlpha(a[x]) == qAlpha(o[x]);
                }
            }
            EXPECT_LE(worst, 1);
            EXPECT_TRUE(alphaKept);
        }
    }
}
