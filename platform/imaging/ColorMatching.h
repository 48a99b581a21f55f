#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

// Colour matching of pixels between ICC profiles (kept as their bytes).

// User-defaults key of the path to the ICC profile of the user's display.
inline constexpr const char* kDisplayProfilePathKey = "DisplayProfilePath";

// The profile of the RGB colour space that unprofiled pictures are taken to be in (sRGB).
LUMISK_PLATFORM_EXPORT QByteArray defaultRGBProfile();

// The display's profile: the one the user configured when it is a readable RGB
// profile, else the default RGB profile.
LUMISK_PLATFORM_EXPORT QByteArray defaultDisplayProfile();

// Whether the bytes form an ICC profile of an RGB colour space.
LUMISK_PLATFORM_EXPORT bool isRGBProfile(const QByteArray& profile);

// Whether the bytes form an ICC profile of a CMYK colour space.
LUMISK_PLATFORM_EXPORT bool isCMYKProfile(const QByteArray& profile);

// Why the bytes of a CMYK JPEG's embedded profile are no CMYK profile to
// convert its ink through: damaged (cut short, a table past its end), of
// another colour space, or no profile at all; empty when they are one.
LUMISK_PLATFORM_EXPORT QString cmykProfileFault(const QByteArray& profile);

// Converts rows of CMYK ink in place into opaque 32-bit RGB: four bytes a
// pixel, cyan first (Adobe's inverted ink, 255 for none, when `inverted`),
// become the pixel's colour in the default RGB profile's space, through a
// CMYK profile, or without one as ink on white paper. A conversion through a
// profile is made once for its profile: a batch of photos from one source
// shares it, and lcms2's transforms may be used from any thread at once.
class LUMISK_PLATFORM_EXPORT CmykConversion {
public:
    // Null, with why, when the profile has a fault (cmykProfileFault) or
    // makes no transform.
    static std::shared_ptr<const CmykConversion> throughProfile(const QByteArray& profile,
                                                                bool inverted, QString* why);
    static std::shared_ptr<const CmykConversion> withoutProfile(bool inverted);
    ~CmykConversion();
    CmykConversion(const CmykConversion&) = delete;
    CmykConversion& operator=(const CmykConversion&) = delete;

    void convert(uchar* first, int width, int rows, qsizetype bytesPerLine) const;

private:
    CmykConversion(void* transform, bool inverted) : _transform(transform), _inverted(inverted) {}

    void* const _transform;
    const bool _inverted;
};

// Converts pictures of CIELab samples in place into 32-bit (A)RGB of the
// default RGB profile's space: ARGB32 or RGB32 pictures whose pixels hold
// L*, a* and b* in that order as lcms2 takes 8-bit Lab (L* 0 to 100 as 0 to
// 255, a* and b* offset by 128), then alpha, which stays. The samples are
// relative to the white of chromaticity x, y. False, the pixels unchanged,
// when no transform can be made.
LUMISK_PLATFORM_EXPORT bool labToRGB(QImage& pixels, double whiteX, double whiteY);

// Converts the colours of a 32-bit (A)RGB picture in place from the source to the
// destination profile, alpha untouched. False, with the pixels unchanged, when
// either profile is not an RGB profile or the picture is not 32-bit RGB.
LUMISK_PLATFORM_EXPORT bool matchPixels(QImage& image, const QByteArray& sourceProfile,
                                        const QByteArray& destinationProfile);

// User-defaults key of the path to the ICC profile of the user's printer or proofing
// device: the profile output is tagged with when no other is chosen.
inline constexpr const char* kOutputProfilePathKey = "OutputProfilePath";

// Result codes of the profile calls below; 0 is success.
enum ColorMatchResult : int {
    kColorMatchNoError = 0,
    kColorMatchFileError = -1,       // the file cannot be read or is too large
    kColorMatchNotAProfile = -2,     // the bytes are no ICC profile
    kColorMatchNotRGB = -3,          // a profile of another colour space than RGB
    kColorMatchUnknownLayout = -4,   // pixels the matcher takes no layout for
    kColorMatchTransformFailed = -5, // no transform between the two profiles
};

// The output profile: the one the user configured when it is a readable profile,
// else the default RGB profile.
LUMISK_PLATFORM_EXPORT QByteArray defaultOutputProfile();

// The bytes of an ICC profile file; empty, with the reason in *result, when the path
// names no readable profile (a folder, a missing file, another kind of file).
LUMISK_PLATFORM_EXPORT QByteArray readProfileFile(const QString& path, int* result = nullptr);

// The profile's description: its 'desc' tag, else its 'dscm' tag; null when it has
// neither or the bytes are no profile.
LUMISK_PLATFORM_EXPORT QString profileDescription(const QByteArray& profile);

// Converts pixels in place from the source to the destination profile, both RGB:
// 24-bit RGB, 32-bit RGB with a padding byte, and 32-bit RGB with alpha (straight or
// premultiplied), alpha and padding untouched. Answers a ColorMatchResult; the
// pixels are unchanged unless it is kColorMatchNoError.
LUMISK_PLATFORM_EXPORT int matchBitmap(QImage& image, const QByteArray& sourceProfile,
                                       const QByteArray& destinationProfile);
