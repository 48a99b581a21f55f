/*
 * Matches colours between ICC profiles held as bytes, through lcms2, rewriting pixel rows in
 * place: RGB to RGB for several pixel layouts, CMYK ink to RGB, and CIELab to RGB. Every profile
 * read and transform here runs under an AllocationLimit, a per-thread cap that a memory plugin,
 * registered once, checks on each lcms2 allocation; the cap is restored when the scope ends. Work
 * a batch repeats is kept in small RecentlyMade rings: ShaperMatrix tables per pair of profiles,
 * and CMYK conversions per profile and ink order. For native 32-bit words, ShaperMatrix tables are
 * used when shaperMatrixFor gives them; otherwise an lcms2 transform with the same pixel type in
 * and out is used. The default profiles come from paths in user defaults, falling back to an sRGB
 * profile made once.
 */
#include "platform/imaging/ColorMatching.h"

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/ShaperMatrix.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The last few values made for keys, since a batch asks for the same few
// again and again and making one costs as much as matching a photo.
template <typename Key, typename Value> class RecentlyMade {
public:
    // Looks through all four slots under the lock and skips empty ones; the first slot whose key
    // compares equal gives its value, returned as a copy.
    std::optional<Value> find(const Key& key) {
        const std::lock_guard lock(_mutex);
        for (const auto& made : _made)
            if (made && made->first == key)
                return made->second;
        return std::nullopt;
    }
    // Does not look for the key first, so two threads that make the same key at once can leave it
    // in two slots; find then answers from the first of them.
    void keep(Key key, Value value) {
        const std::lock_guard lock(_mutex);
        _made[_next] = std::pair(std::move(key), std::move(value));
        // Round robin, oldest first: after the fourth keep, _next is 0 again, so the fifth value
        // replaces the first.
        _next = (_next + 1) % _made.size();
    }

private:
    std::mutex _mutex;
    std::array<std::optional<std::pair<Key, Value>>, 4> _made;
    size_t _next = 0;
};

// lcms2 allocates, and zeroes, what a profile's tables claim before it reads
// them: a few damaged bytes in a photo's profile can claim half a gigabyte.
// While profiles are read and matched here, no single allocation may exceed a
// few times the bytes of the profiles at hand; the floor leaves room for the
// transform's own tables, which do not grow with the profiles.
constexpr qsizetype kAllocationFloor = 32 * 1024 * 1024;
// For example, two profiles of 3 MB together give 48 MB, while profiles under 4 MB in all get the
// 32 MB floor.
constexpr qsizetype kAllocationPerProfileByte = 8;
// Thread-local, so a limit set by one thread's matching never refuses another thread's lcms2
// allocations.
thread_local cmsUInt32Number tAllocationLimit = 0; // 0: no limit

// Answering null makes lcms2 fail the open or transform it was building instead of allocating; the
// context argument is ignored because the limit belongs to the calling thread.
void* limitedMalloc(cmsContext, cmsUInt32Number size) {
    if (tAllocationLimit != 0 && size > tAllocationLimit)
        return nullptr;
    return std::malloc(size);
}

void limitedFree(cmsContext, void* pointer) {
    std::free(pointer);
}

// A refused growth returns null without calling realloc, so the old block stays where it was,
// still lcms2's.
void* limitedRealloc(cmsContext, void* pointer, cmsUInt32Number size) {
    if (tAllocationLimit != 0 && size > tAllocationLimit)
        return nullptr;
    return std::realloc(pointer, size);
}

// The handler is registered with cmsPlugin exactly once per process, by whichever thread gets here
// first, before any limit is set.
void installAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        static cmsPluginMemHandler handler{};
        // lcms2 checks the magic number and expected version before it takes a plugin, and uses
        // the type to treat the handler as its memory handler.
        handler.base.Magic = cmsPluginMagicNumber;
        handler.base.ExpectedVersion = LCMS_VERSION;
        handler.base.Type = cmsPluginMemHandlerSig;
        handler.MallocPtr = limitedMalloc;
        handler.FreePtr = limitedFree;
        handler.ReallocPtr = limitedRealloc;
        cmsPlugin(&handler);
    });
}

// Holds lcms2's allocations to the profiles' bytes while alive.
class AllocationLimit {
public:
    // Saves the limit already in force so that nesting works: matchBitmap holds one limit while
    // shaperMatrixFor sets its own, and the destructor restores the outer limit.
    explicit AllocationLimit(qsizetype profileBytes) : _previous(tAllocationLimit) {
        installAllocationLimit();
        tAllocationLimit =
            cmsUInt32Number(std::max(kAllocationFloor, profileBytes * kAllocationPerProfileByte));
    }
    ~AllocationLimit() { tAllocationLimit = _previous; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    cmsUInt32Number _previous;
};

// Deleters for unique_ptr, so that every early return closes the profiles and deletes the
// transforms that are open.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// Profiles larger than this are not display or photo profiles.
constexpr qsizetype kMaxProfileSize = 16 * 1024 * 1024;

// Empty bytes and bytes over kMaxProfileSize are refused before lcms2 sees them; null also when
// lcms2 cannot read the profile.
ProfilePtr openAnyProfile(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxProfileSize)
        return nullptr;
    return ProfilePtr(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// A profile of any colour space other than RGB is closed on return and answered as null.
ProfilePtr openRGBProfile(const QByteArray& bytes) {
    ProfilePtr profile = openAnyProfile(bytes);
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        return nullptr;
    return profile;
}

// The lcms2 pixel type of a 32-bit QImage format kept as native 0xAARRGGBB words.
cmsUInt32Number wordPixelType() {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // On a little-endian machine the word 0xAARRGGBB lies in memory as B, G, R, A bytes.
    return TYPE_BGRA_8;
#else
    return TYPE_ARGB_8;
#endif
}

// Tables for the last few pairs of profiles, since a batch matches one pair
// again and again; null for a pair lcms2 matches itself.
std::shared_ptr<const ShaperMatrix> shaperMatrixFor(const QByteArray& source,
                                                    const QByteArray& destination) {
    // The key holds both profiles' bytes whole, and each lookup compares those bytes.
    static RecentlyMade<std::pair<QByteArray, QByteArray>, std::shared_ptr<const ShaperMatrix>>
        recent;
    // A null kept for a pair is found as well, so a pair that ShaperMatrix::make gave no tables
    // for is not built again. Failures to open a profile or make a transform return before keep
    // and are never kept.
    if (auto made = recent.find({source, destination}))
        return *made;
    std::shared_ptr<const ShaperMatrix> tables;
    {
        // Everything in this block is released, and the limit lifted, before the tables are kept
        // and returned.
        const AllocationLimit limit(source.size() + destination.size());
        const ProfilePtr from = openRGBProfile(source);
        const ProfilePtr to = openRGBProfile(destination);
        if (!from || !to)
            return nullptr;
        // The reference transform, with both profiles, goes to ShaperMatrix::make.
        const TransformPtr reference(cmsCreateTransform(from.get(), wordPixelType(), to.get(),
                                                        wordPixelType(), INTENT_PERCEPTUAL, 0));
        if (!reference)
            return nullptr;
        tables = ShaperMatrix::make(from.get(), to.get(), reference.get());
    }
    recent.keep({source, destination}, tables);
    return tables;
}

// The first save passes no buffer and only measures the size; the second fills a buffer of exactly
// that size. Empty bytes on any failure.
QByteArray makeSRGBProfile() {
    ProfilePtr profile(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size))
        return {};
    return bytes;
}

} // namespace

QByteArray defaultRGBProfile() {
    // A function-local static, so it is made once, on the first call from any thread, and copies
    // of it share its data.
    static const QByteArray sRGB = makeSRGBProfile();
    return sRGB;
}

// The path is read from user defaults on each call. A missing file, one over kMaxProfileSize, or a
// profile that is not RGB falls back to sRGB.
QByteArray defaultDisplayProfile() {
    const QString path = UserDefaults::standardUserDefaults().stringForKey(
        QString::fromLatin1(kDisplayProfilePathKey));
    if (!path.isEmpty()) {
        const std::optional<QByteArray> bytes = FileAccess::readRegularFile(path, kMaxProfileSize);
        if (bytes && isRGBProfile(*bytes))
            return *bytes;
    }
    return defaultRGBProfile();
}

bool isRGBProfile(const QByteArray& profile) {
    const AllocationLimit limit(profile.size());
    return openRGBProfile(profile) != nullptr;
}

QString cmykProfileFault(const QByteArray& profile) {
    // The header's 128 bytes, then the count of tags and 12 bytes a tag.
    constexpr qsizetype kHeader = 128;
    // The top byte is shifted as qint64, so that lengths of 2^31 and over stay positive. Callers
    // check the offset's bounds first.
    const auto be32 = [&profile](qsizetype at) {
        return qint64(quint8(profile[at])) << 24 | quint8(profile[at + 1]) << 16 |
               quint8(profile[at + 2]) << 8 | quint8(profile[at + 3]);
    };
    if (profile.isEmpty())
        return QStringLiteral("its parts are not all there");
    if (profile.size() > kMaxProfileSize)
        return QStringLiteral("its %1 bytes are more than any profile holds").arg(profile.size());
    // 132 bytes are needed: the header and the count of tags after it.
    if (profile.size() < kHeader + 4)
        return QStringLiteral("its %1 bytes are cut short").arg(profile.size());
    // lcms2 passes over a table that runs past the end: the profile would
    // convert through what is left of it.
    if (be32(0) != profile.size())
        return QStringLiteral("it holds %1 bytes where its header says %2")
            .arg(profile.size())
            .arg(be32(0));
    const qint64 tags = be32(kHeader);
    // Divides rather than multiplies, so a huge count cannot overflow. For example, 1000 bytes
    // leave room for at most (1000 - 132) / 12 = 72 tags.
    if (tags > (profile.size() - kHeader - 4) / 12)
        return QStringLiteral("its list of %1 tables runs past its end").arg(tags);
    for (qint64 i = 0; i < tags; ++i) {
        const qsizetype entry = kHeader + 4 + qsizetype(i) * 12;
        // Each entry's offset and size are 32-bit values, so their sum fits in qint64. The check
        // at 247 keeps entry + 12 within the bytes.
        if (be32(entry + 4) + be32(entry + 8) > profile.size())
            return QStringLiteral("its table %1 runs past its end").arg(i + 1);
    }
    // lcms2 only sees the profile once the checks above have passed.
    const AllocationLimit limit(profile.size());
    const ProfilePtr opened = openAnyProfile(profile);
    if (!opened)
        return QStringLiteral("it is no ICC profile lcms2 reads");
    if (cmsGetColorSpace(opened.get()) != cmsSigCmykData)
        return QStringLiteral("it is a profile of another colour space than CMYK");
    return {};
}

std::shared_ptr<const CmykConversion> CmykConversion::throughProfile(const QByteArray& profile,
                                                                     bool inverted, QString* why) {
    // Only conversions that were made are kept, so a faulty profile is checked again on every
    // call.
    static RecentlyMade<std::pair<QByteArray, bool>, std::shared_ptr<const CmykConversion>> recent;
    if (auto made = recent.find({profile, inverted}))
        return *made;
    QString fault = cmykProfileFault(profile);
    std::shared_ptr<const CmykConversion> conversion;
    if (fault.isEmpty()) {
        const QByteArray rgbProfile = defaultRGBProfile();
        const AllocationLimit limit(profile.size() + rgbProfile.size());
        const ProfilePtr source = openAnyProfile(profile);
        const ProfilePtr destination = openRGBProfile(rgbProfile);
        // The ink's four bytes become the colour's, in place: lcms2 writes the
        // three colours and leaves the fourth byte, made opaque after it.
        void* transform =
            source && destination
                ? cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                     destination.get(), wordPixelType(), INTENT_PERCEPTUAL, 0)
                : nullptr;
        // The conversion takes ownership of the transform; its destructor deletes it.
        if (transform)
            conversion.reset(new CmykConversion(transform, inverted));
        else
            fault = QStringLiteral("it makes no transform");
    }
    // The fault comes either from cmykProfileFault or from the failed transform; why may be null.
    if (!conversion) {
        if (why)
            *why = fault;
        return nullptr;
    }
    recent.keep({profile, inverted}, conversion);
    return conversion;
}

// Two shared instances made once; the conversion without a profile keeps the inverted flag to
// decide how to read the ink.
std::shared_ptr<const CmykConversion> CmykConversion::withoutProfile(bool inverted) {
    static const std::shared_ptr<const CmykConversion> plain(new CmykConversion(nullptr, false));
    static const std::shared_ptr<const CmykConversion> adobe(new CmykConversion(nullptr, true));
    return inverted ? adobe : plain;
}

CmykConversion::~CmykConversion() {
    if (_transform)
        cmsDeleteTransform(_transform);
}

void CmykConversion::convert(uchar* first, int width, int rows, qsizetype bytesPerLine) const {
    // Zero or negative width or rows change nothing.
    if (width <= 0 || rows <= 0)
        return;
    if (_transform) {
        const auto stride = cmsUInt32Number(bytesPerLine);
        // In and out are the same rows with the same stride. The OR that follows sets the native
        // word's top byte, the alpha byte of wordPixelType.
        cmsDoTransformLineStride(_transform, first, first, cmsUInt32Number(width),
                                 cmsUInt32Number(rows), stride, stride, 0, 0);
        for (int y = 0; y < rows; ++y) {
            auto* pixel = reinterpret_cast<quint32*>(first + y * bytesPerLine);
            for (int x = 0; x < width; ++x)
                pixel[x] |= 0xFF000000u;
        }
        return;
    }
    // As Qt's reader converts ink without a profile: each colour is what its
    // ink and the black let through.
    for (int y = 0; y < rows; ++y) {
        uchar* pixel = first + y * bytesPerLine;
        for (int x = 0; x < width; ++x, pixel += 4) {
            int cyan = pixel[0], magenta = pixel[1], yellow = pixel[2], black = pixel[3];
            if (!_inverted) {
                cyan = 255 - cyan;
                magenta = 255 - magenta;
                yellow = 255 - yellow;
                black = 255 - black;
            }
            *reinterpret_cast<quint32*>(pixel) =
                qRgb(black * cyan / 255, black * magenta / 255, black * yellow / 255);
        }
    }
}

// Only the two word formats are taken. A null picture still builds the transform, so the answer
// says whether one can be made.
bool labToRGB(QImage& pixels, double whiteX, double whiteY) {
    if (pixels.format() != QImage::Format_ARGB32 && pixels.format() != QImage::Format_RGB32)
        return false;
    const QByteArray rgbProfile = defaultRGBProfile();
    const AllocationLimit limit(rgbProfile.size());
    // The white point as chromaticity x, y with luminance Y of 1.
    const cmsCIExyY white{whiteX, whiteY, 1.0};
    const ProfilePtr source(cmsCreateLab4Profile(&white));
    const ProfilePtr destination = openRGBProfile(rgbProfile);
    if (!source || !destination)
        return false;
    // L*, a*, b* and a fourth byte, which stays where it is.
    constexpr cmsUInt32Number kLabAndAlpha =
        COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(1) | EXTRA_SH(1);
    // Relative colorimetric maps the given white onto the destination's white.
    const TransformPtr transform(cmsCreateTransform(source.get(), kLabAndAlpha, destination.get(),
                                                    wordPixelType(), INTENT_RELATIVE_COLORIMETRIC,
                                                    0));
    if (!transform)
        return false;
    if (pixels.isNull())
        return true;
    const auto stride = cmsUInt32Number(pixels.bytesPerLine());
    uchar* bits = pixels.bits();
    cmsDoTransformLineStride(transform.get(), bits, bits, cmsUInt32Number(pixels.width()),
                             cmsUInt32Number(pixels.height()), stride, stride, 0, 0);
    return true;
}

// Three paths: the same profile on both sides only checks the profile, ShaperMatrix tables when
// the pair has them, else an lcms2 transform.
bool matchPixels(QImage& image, const QByteArray& sourceProfile,
                 const QByteArray& destinationProfile) {
    const QImage::Format format = image.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)
        return false;
    // Matching between one profile and itself changes nothing.
    if (sourceProfile == destinationProfile)
        return isRGBProfile(sourceProfile);
    if (const std::shared_ptr<const ShaperMatrix> tables =
            shaperMatrixFor(sourceProfile, destinationProfile)) {
        if (!image.isNull())
            tables->matchWords(image.bits(), image.width(), image.height(), image.bytesPerLine());
        return true;
    }
    // Reached when shaperMatrixFor gave null: either a pair left to lcms2, or a profile that does
    // not open as RGB, which is answered false below.
    const AllocationLimit limit(sourceProfile.size() + destinationProfile.size());
    const ProfilePtr source = openRGBProfile(sourceProfile);
    const ProfilePtr destination = openRGBProfile(destinationProfile);
    if (!source || !destination)
        return false;
    // Matched in place: alpha stays where it is without lcms2 copying it,
    // which would cost a fifth of the matching.
    const TransformPtr transform(cmsCreateTransform(
        source.get(), wordPixelType(), destination.get(), wordPixelType(), INTENT_PERCEPTUAL, 0));
    if (!transform)
        return false;
    if (image.isNull())
        return true;
    const auto stride = cmsUInt32Number(image.bytesPerLine());
    uchar* bits = image.bits();
    cmsDoTransformLineStride(transform.get(), bits, bits, cmsUInt32Number(image.width()),
                             cmsUInt32Number(image.height()), stride, stride, 0, 0);
    return true;
}

namespace {

// Null when the tag is missing, unreadable, or has no text for en-US.
QString readDescriptionTag(void* profile, cmsTagSignature signature) {
    if (!cmsIsTag(profile, signature))
        return QString();
    const auto* text = static_cast<const cmsMLU*>(cmsReadTag(profile, signature));
    if (!text)
        return QString();
    const cmsUInt32Number bytes = cmsMLUgetWide(text, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t))
        return QString();
    // The buffer is one wchar_t longer than the size lcms2 reports and starts zeroed, so the text
    // read into it always ends with a zero.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsMLUgetWide(text, "en", "US", buffer.data(),
                  cmsUInt32Number(buffer.size() * sizeof(wchar_t)));
    const QString description = QString::fromWCharArray(buffer.data());
    // Empty text is answered as null, so profileDescription moves on to the second tag.
    return description.isEmpty() ? QString() : description;
}

} // namespace

// Unlike the display profile, any profile lcms2 reads is taken here, RGB or not.
QByteArray defaultOutputProfile() {
    const QString path = UserDefaults::standardUserDefaults().stringForKey(
        QString::fromLatin1(kOutputProfilePathKey));
    if (!path.isEmpty()) {
        const QByteArray bytes = readProfileFile(path);
        if (!bytes.isEmpty())
            return bytes;
    }
    return defaultRGBProfile();
}

// An empty path or a read that fails gives kColorMatchFileError; bytes lcms2 cannot open give
// kColorMatchNotAProfile and are cleared. result may be null.
QByteArray readProfileFile(const QString& path, int* result) {
    int code = kColorMatchNoError;
    QByteArray bytes;
    const std::optional<QByteArray> read =
        path.isEmpty() ? std::nullopt : FileAccess::readRegularFile(path, kMaxProfileSize);
    if (!read) {
        code = kColorMatchFileError;
    } else {
        bytes = *read;
        const AllocationLimit limit(bytes.size());
        if (!openAnyProfile(bytes)) {
            code = kColorMatchNotAProfile;
            bytes.clear();
        }
    }
    if (result)
        *result = code;
    return bytes;
}

// The limit covers both tag reads, since they run while it is in scope.
QString profileDescription(const QByteArray& profile) {
    const AllocationLimit limit(profile.size());
    const ProfilePtr opened = openAnyProfile(profile);
    if (!opened)
        return QString();
    const QString description = readDescriptionTag(opened.get(), cmsSigProfileDescriptionTag);
    if (!description.isNull())
        return description;
    return readDescriptionTag(opened.get(), cmsSigProfileDescriptionMLTag);
}

int matchBitmap(QImage& image, const QByteArray& sourceProfile,
                const QByteArray& destinationProfile) {
    cmsUInt32Number pixelType = 0;
    QImage::Format straight = image.format();
    // Each layout maps to lcms2's byte order. RGB888 is 3 bytes a pixel; RGBX8888's padding byte
    // is handled as the fourth byte, left where it is.
    switch (image.format()) {
    case QImage::Format_RGB888:
        pixelType = TYPE_RGB_8;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        pixelType = wordPixelType();
        break;
    case QImage::Format_ARGB32_Premultiplied:
        pixelType = wordPixelType();
        straight = QImage::Format_ARGB32;
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        pixelType = TYPE_RGBA_8;
        break;
    case QImage::Format_RGBA8888_Premultiplied:
        pixelType = TYPE_RGBA_8;
        straight = QImage::Format_RGBA8888;
        break;
    default:
        return kColorMatchUnknownLayout;
    }
    const AllocationLimit limit(sourceProfile.size() + destinationProfile.size());
    const ProfilePtr source = openAnyProfile(sourceProfile);
    const ProfilePtr destination = openAnyProfile(destinationProfile);
    if (!source || !destination)
        return kColorMatchNotAProfile;
    // Profiles that fail to open and profiles of another colour space get different codes.
    if (cmsGetColorSpace(source.get()) != cmsSigRgbData ||
        cmsGetColorSpace(destination.get()) != cmsSigRgbData)
        return kColorMatchNotRGB;
    // Only native 32-bit words can use the tables. RGB888 and the byte-ordered RGBA8888 layouts
    // always go through an lcms2 transform.
    const std::shared_ptr<const ShaperMatrix> tables =
        pixelType == wordPixelType() ? shaperMatrixFor(sourceProfile, destinationProfile) : nullptr;
    // In place, as above: alpha stays without being copied.
    TransformPtr transform;
    // The transform is built only when there are no tables; its failure leaves the pixels
    // untouched.
    if (!tables) {
        transform.reset(cmsCreateTransform(source.get(), pixelType, destination.get(), pixelType,
                                           INTENT_PERCEPTUAL, 0));
        if (!transform)
            return kColorMatchTransformFailed;
    }
    // A null picture succeeds once the profiles and the transform have been checked.
    if (image.isNull())
        return kColorMatchNoError;
    const auto run = [&transform, &tables](QImage& pixels) {
        if (tables) {
            tables->matchWords(pixels.bits(), pixels.width(), pixels.height(),
                               pixels.bytesPerLine());
            return;
        }
        const auto stride = cmsUInt32Number(pixels.bytesPerLine());
        uchar* bits = pixels.bits();
        cmsDoTransformLineStride(transform.get(), bits, bits, cmsUInt32Number(pixels.width()),
                                 cmsUInt32Number(pixels.height()), stride, stride, 0, 0);
    };
    if (straight == image.format()) {
        run(image);
    } else {
        // Colours are matched on straight values; premultiplied pixels go there and back.
        QImage pixels = image.convertToFormat(straight);
        run(pixels);
        // The converted copy is assigned back, so the picture keeps its premultiplied format.
        image = pixels.convertToFormat(image.format());
    }
    return kColorMatchNoError;
}
