/*
 * Writes the platform's value types (colours, fonts, shadows, images, print info, text storage,
 * Bézier paths and URLs) into an Archiver and reads them back from an Unarchiver, and registers
 * each under a class name and form. Every decoder reads fields in the order its encoder wrote them
 * and checks each one (finite numbers, enum ranges, sizes, counts) with coder.fail. Pictures are
 * the heavy case: their rows are cut into bands, each band is differenced and packed as one zstd
 * frame in parallel, and the frames are encoded in band order as they become ready. Reading checks
 * every frame's declared size before any pixels are allocated, then unpacks the bands in parallel.
 * Workspaces keep zstd contexts and scratch buffers from band to band.
 */
#include "platform/archiving/ArchivedValues.h"

#include "platform/archiving/Archiver.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/archiving/Unarchiver.h"

#include "platform/foundation/HugePages.h"
#include "platform/foundation/OrderedParallel.h"
#include "platform/foundation/ParallelRanges.h"
#include "platform/imaging/RecycledPixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

// Reads one float and fails on NaN or infinity; `what` names the field in the failure message.
float finiteFloat(Unarchiver& coder, const char* what) {
    const float f = coder.decodeFloat();
    if (!std::isfinite(f))
        coder.fail(QStringLiteral("%1 is not a finite number").arg(QLatin1String(what)));
    return f;
}

// Reads a size and fails when either side is NaN or infinite; signs are left for the caller to
// check.
Size finiteSize(Unarchiver& coder, const char* what) {
    const Size s = coder.decodeSize();
    if (!std::isfinite(s.width) || !std::isfinite(s.height))
        coder.fail(QStringLiteral("%1 is not finite").arg(QLatin1String(what)));
    return s;
}

// Bytes per pixel of the formats that are archived as they are.
int storedBytesPerPixel(QImage::Format format) {
    // Returns 0 for any format not listed, which encodeImage takes as a cue to convert first and
    // checkedBytesPerPixel takes as a reason to reject. For example, a Format_RGB888 picture 100
    // pixels wide has 300 bytes of pixels per row.
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return 4;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 3;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 1;
    case QImage::Format_Grayscale16:
        return 2;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return 8;
    default:
        return 0;
    }
}

// deflate never shrinks data by more than about 1:1032.
constexpr qint64 kMaxInflateRatio = 1032;
// A cap of 1 GiB on width x height x bytes per pixel, and of 65536 on either side; 16384 x 16384
// in a 4-byte format is exactly 1 GiB and still passes, because the test is strictly greater.
constexpr qint64 kMaxImageBytes = qint64(1) << 30;
constexpr int kMaxImageSide = 1 << 16;

// Fills the picture row by row, `rowBytes` at a time, so any padding at the end of a scan line is
// never written. It succeeds only when the stream fills every row exactly, ends right after the
// last row, and leaves no input over. inflateEnd runs on every path after a successful init.
bool inflateRows(const QByteArray& compressed, QImage& image, int rowBytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    bool ok = true;
    int status = Z_OK;
    for (int y = 0; y < image.height() && ok; ++y) {
        z.next_out = image.scanLine(y);
        z.avail_out = uInt(rowBytes);
        while (z.avail_out > 0) {
            status = inflate(&z, Z_NO_FLUSH);
            // Z_OK means more is to come. Z_STREAM_END is accepted only when it also fills the
            // row, so a stream that ends early, even on a row boundary before the last row, fails
            // at the next row. Any other status, such as running out of input, fails.
            if (status != Z_OK && !(status == Z_STREAM_END && z.avail_out == 0)) {
                ok = false;
                break;
            }
        }
    }
    if (ok && status != Z_STREAM_END) {
        // All rows are filled; the stream must end here, with no bytes left over.
        unsigned char extra;
        z.next_out = &extra;
        z.avail_out = 1;
        // A one-byte output buffer lets Z_FINISH report the end of the stream; if it writes that
        // byte instead, the stream held more than the rows.
        status = inflate(&z, Z_FINISH);
        ok = status == Z_STREAM_END && z.avail_out == 1;
    }
    // Input left after the end of the stream means the data is more than this picture.
    ok = ok && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

// Pictures are written in form 1; form 0 files are still read.
//
// Form 0: all rows, each width x bytes per pixel, deflated as one stream.
// Form 1: rows in bands of about kBandBytes, each band one zstd frame of its
// rows with every byte replaced by its difference to the byte above (the
// band's first row as it is). The difference turns smooth photos into small
// numbers that pack well, and costs one subtraction; the bands are
// independent, so they are packed and unpacked on all cores.
constexpr qint32 kImageFormZlib = 0;
// The form encodeImage writes and registerPlatformValueClasses registers; decodeImage also assumes
// it for an image written inline.
constexpr qint32 kImageFormBands = 1;
// Small enough that a photo's bands share out evenly over the cores (a 12
// megapixel one has 23), large enough that zstd packs each as well as the whole.
constexpr qint64 kBandBytes = qint64(2) << 20;
constexpr int kZstdLevel = 1;
// A zstd block holds at most 128 KiB and takes at least 4 bytes.
constexpr qint64 kMaxZstdRatio = 32768;

using PackContext = std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)>;
using UnpackContext = std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)>;

// Rows per band are kBandBytes divided by the row's bytes, clamped to 1 through the height. For
// example, 4000 pixels x 4 bytes = 16000 bytes per row, so 2097152 / 16000 gives 131 rows, and a
// 3000-row photo makes 23 bands. A row over 2 MiB gets one row per band. The max calls keep a zero
// width from dividing by zero and a zero height from giving an empty clamp range.
int rowsPerBand(int rowBytes, int height) {
    return int(std::clamp<qint64>(kBandBytes / std::max(rowBytes, 1), 1, std::max(height, 1)));
}

// A buffer that grows to the largest size asked of it and is kept.
class Scratch {
public:
    // Reallocates only when asked for more than it holds, so earlier contents are lost and earlier
    // pointers become invalid on growth. The memory is never zeroed.
    uchar* get(size_t bytes) {
        if (bytes > _size) {
            _bytes.reset(new uchar[bytes]);
            _size = bytes;
            HugePages::advise(_bytes.get(), qsizetype(bytes));
        }
        return _bytes.get();
    }

private:
    std::unique_ptr<uchar[]> _bytes;
    size_t _size = 0;
};

// The context is null if ZSTD_createCCtx failed; packBand checks for that before compressing.
struct PackWorkspace {
    PackContext context{ZSTD_createCCtx(), ZSTD_freeCCtx};
    Scratch differences;
};

struct UnpackWorkspace {
    UnpackContext context{ZSTD_createDCtx(), ZSTD_freeDCtx};
    Scratch rows;
};

// Rows first to last - 1 of the picture, as differences, into their slot;
// false when they cannot be packed.
bool packBand(PackWorkspace& workspace, const QImage& image, int rowBytes, int first, int last,
              char* slot, size_t slotBytes, size_t& size) {
    // The band's first row is copied as it is and each later row as its bytewise difference to the
    // row above, wrapping modulo 256. For example, 203 under 200 gives 3, and 10 under 250 gives
    // uchar(-240) = 16. The band never reads above its first row, so it can be unpacked alone.
    const size_t bytes = size_t(rowBytes) * size_t(last - first);
    // Every byte is written below.
    uchar* out = workspace.differences.get(bytes);
    uchar* const start = out;
    std::memcpy(out, image.constScanLine(first), size_t(rowBytes));
    for (int y = first + 1; y < last; ++y) {
        const uchar* row = image.constScanLine(y);
        const uchar* above = image.constScanLine(y - 1);
        out += rowBytes;
        for (int i = 0; i < rowBytes; ++i)
            out[i] = uchar(row[i] - above[i]);
    }
    if (!workspace.context)
        return false;
    // Returns the frame's size or a zstd error code; the frame takes the first `size` bytes of its
    // slot.
    size = ZSTD_compressCCtx(workspace.context.get(), slot, slotBytes, start, bytes, kZstdLevel);
    return !ZSTD_isError(size);
}

// Rows first to last - 1 into bits, rows bytesPerLine apart.
bool unpackBand(UnpackWorkspace& workspace, QByteArrayView frame, uchar* bits,
                qsizetype bytesPerLine, int rowBytes, int first, int last) {
    // When scan lines have no padding (bytesPerLine equals rowBytes), the frame is unpacked
    // straight into the picture; otherwise it goes into scratch and each row is copied to its scan
    // line.
    const size_t bytes = size_t(rowBytes) * size_t(last - first);
    const bool contiguous = bytesPerLine == rowBytes;
    uchar* target = contiguous ? bits + bytesPerLine * first : workspace.rows.get(bytes);
    if (!workspace.context)
        return false;
    const size_t size = ZSTD_decompressDCtx(workspace.context.get(), target, bytes, frame.data(),
                                            size_t(frame.size()));
    // decodeBandPixels has checked the declared size already; this also catches a frame that
    // yields fewer bytes than that.
    if (ZSTD_isError(size) || size != bytes)
        return false;
    // Rows are restored top to bottom, because row y adds the already restored row y - 1. The
    // band's first row is skipped, as it was stored raw, so no band reads rows another thread is
    // writing.
    for (int y = first; y < last; ++y) {
        uchar* row = bits + bytesPerLine * y;
        if (!contiguous)
            std::memcpy(row, target + size_t(rowBytes) * size_t(y - first), size_t(rowBytes));
        if (y == first)
            continue;
        const uchar* above = row - bytesPerLine;
        for (int i = 0; i < rowBytes; ++i)
            row[i] = uchar(row[i] + above[i]);
    }
    return true;
}

// Workspaces lent to one band at a time and kept from band to band: fresh
// memory costs a page fault on each first write, which for buffers of
// megabytes is a good part of the work done in them.
template <class Workspace> class Workspaces {
public:
    // What work(workspace) answers, done in a workspace nobody else has.
    template <class Work> auto lend(const Work& work) {
        // If `work` throws, the workspace is destroyed rather than returned to the idle list; the
        // lock is held only while handing it back.
        std::unique_ptr<Workspace> workspace = take();
        auto result = work(*workspace);
        const std::lock_guard lock(_mutex);
        _idle.push_back(std::move(workspace));
        return result;
    }

private:
    // The lock covers only the pop; a new workspace, with its zstd context, is created outside it.
    std::unique_ptr<Workspace> take() {
        {
            const std::lock_guard lock(_mutex);
            if (!_idle.empty()) {
                std::unique_ptr<Workspace> workspace = std::move(_idle.back());
                _idle.pop_back();
                return workspace;
            }
        }
        return std::make_unique<Workspace>();
    }

    std::mutex _mutex;
    std::vector<std::unique_ptr<Workspace>> _idle;
};

// Packs the bands on all cores and encodes each band's frame as soon as it and
// the bands before it are packed: an archive written out as it is made writes
// the first bands while the last are still being packed.
void encodeBands(Archiver& coder, const QImage& image, int rowBytes, int bandRows) {
    // Bands are ceil(height / bandRows): with 3000 rows of 131 there are 23, the last holding 3000
    // - 22 x 131 = 118 rows. Each slot is sized by ZSTD_compressBound of a full band, so the
    // shorter last band fits too.
    const int count = (image.height() + bandRows - 1) / bandRows;
    const size_t slotBytes = ZSTD_compressBound(size_t(rowBytes) * size_t(bandRows));
    // Each band's frame in a slot of its own; left uninitialised, as each band
    // writes what its frame takes of its slot.
    std::unique_ptr<char[]> slots(new (std::nothrow) char[slotBytes * size_t(count)]);
    if (!slots)
        coder.fail(QStringLiteral("The pixels of a picture cannot be packed"));
    HugePages::advise(slots.get(), qsizetype(slotBytes * size_t(count)));
    // Band rows, then the count, then one data value per frame: the order decodeBandPixels reads
    // them.
    coder.encodeInt32(bandRows);
    coder.encodeCount(count);
    // Each frame's tag and length take 5 bytes; no frame is larger than its slot.
    coder.reserve(qsizetype((slotBytes + 5) * size_t(count)));

    Workspaces<PackWorkspace> workspaces;
    const std::atomic<bool> stop = false;
    bool packed = true;
    std::exception_ptr failure;
    // The first callback packs bands in parallel; the second takes each band's result in band
    // order and encodes it. A false return from the second ends the run, and every failure is
    // reported only on this thread after orderedParallel returns.
    orderedParallel<std::optional<size_t>>(
        count, QThread::idealThreadCount(), stop,
        [&](int band) -> std::optional<size_t> {
            // A bad_alloc from a scratch buffer or a new workspace becomes nullopt, so running out
            // of memory is reported like a band that cannot be packed.
            const int first = band * bandRows;
            try {
                size_t size = 0;
                if (workspaces.lend([&](PackWorkspace& workspace) {
                        return packBand(workspace, image, rowBytes, first,
                                        std::min(image.height(), first + bandRows),
                                        slots.get() + slotBytes * size_t(band), slotBytes, size);
                    }))
                    return size;
            } catch (const std::bad_alloc&) {
            }
            return std::nullopt;
        },
        [&](int band, std::optional<size_t> size) {
            // A missing size stops the run; `packed` then stays false and is reported below.
            packed = size.has_value();
            if (!packed)
                return false;
            try {
                coder.encodeData(
                    QByteArrayView(slots.get() + slotBytes * size_t(band), qsizetype(*size)));
            } catch (...) {
                // Thrown on once the packing threads have stopped.
                failure = std::current_exception();
                return false;
            }
            return true;
        });
    // An exception from the encoder is rethrown before the packing check, so it is the one the
    // caller sees.
    if (failure)
        std::rethrow_exception(failure);
    if (!packed)
        coder.fail(QStringLiteral("The pixels of a picture cannot be packed"));
}

bool unpackBands(const std::vector<QByteArrayView>& frames, QImage& image, int rowBytes,
                 int bandRows) {
    // Taken once here: the threads must not each detach the picture.
    uchar* bits = image.bits();
    // All threads write into `bits` at rows derived from the band number; each band covers rows
    // first to first + bandRows - 1, so no two threads write the same row.
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int height = image.height();
    Workspaces<UnpackWorkspace> workspaces;
    std::atomic<bool> ok = true;
    parallelRanges(int(frames.size()), 1, 0, [&](int band, int) {
        const int first = band * bandRows;
        bool unpacked = false;
        try {
            // Once any band has failed, bands that start after it skip their work; `ok` stays
            // false from then on.
            unpacked = ok && workspaces.lend([&](UnpackWorkspace& workspace) {
                return unpackBand(workspace, frames[size_t(band)], bits, bytesPerLine, rowBytes,
                                  first, std::min(height, first + bandRows));
            });
        } catch (const std::bad_alloc&) {
        }
        if (!unpacked)
            ok = false;
    });
    return ok;
}

} // namespace

// The colour space code, then one float per component of that space, then alpha.
void encodeColor(Archiver& coder, const Color& color) {
    coder.encodeInt32(qint32(color.colorSpace()));
    for (int i = 0; i < color.componentCount(); ++i)
        coder.encodeFloat(color.component(i));
    coder.encodeFloat(color.alphaComponent());
}

Color decodeColor(Unarchiver& coder) {
    const qint32 code = coder.decodeInt32();
    const auto space = Color::Space(code);
    // A negative code, or a space with no components, fails before any component is read.
    const int count = code >= 0 ? Color::componentCount(space) : 0;
    if (count == 0)
        coder.fail(QStringLiteral("Unknown colour space %1").arg(code));
    float components[4];
    for (int i = 0; i < count; ++i)
        components[i] = finiteFloat(coder, "Colour component");
    const float alpha = finiteFloat(coder, "Alpha");
    return *Color::fromComponents(space, components, count, alpha);
}

// Family, point size, weight and italic, in the order decodeFont reads them.
void encodeFont(Archiver& coder, const Font& font) {
    coder.encodeString(font.familyName());
    coder.encodeFloat(font.pointSize());
    coder.encodeInt32(font.weight());
    coder.encodeBool(font.isItalic());
}

Font decodeFont(Unarchiver& coder) {
    const QString family = coder.decodeString();
    const float size = finiteFloat(coder, "Font size");
    const qint32 weight = coder.decodeInt32();
    const bool italic = coder.decodeBool();
    // The size must be positive and at most Font::kMaxPointSize; the weight must be 1 to 1000.
    if (!(size > 0) || size > Font::kMaxPointSize)
        coder.fail(QStringLiteral("Font size %1 is out of range").arg(size));
    if (weight < 1 || weight > 1000)
        coder.fail(QStringLiteral("Font weight %1 is out of range").arg(weight));
    return Font(family, size, weight, italic);
}

// The colour goes through Color, so decodeShadow reads it with decodeColor and converts it back to
// a QColor.
void encodeShadow(Archiver& coder, const ShadowValue& shadow) {
    coder.encodeSize(shadow.offset);
    coder.encodeFloat(shadow.blurRadius);
    encodeColor(coder, Color::fromQColor(shadow.color));
}

ShadowValue decodeShadow(Unarchiver& coder) {
    ShadowValue shadow;
    shadow.offset = finiteSize(coder, "Shadow offset");
    shadow.blurRadius = finiteFloat(coder, "Shadow blur radius");
    // The blur radius may be zero but not negative; the offset may have any finite sign.
    if (shadow.blurRadius < 0)
        coder.fail(QStringLiteral("Negative shadow blur radius"));
    shadow.color = decodeColor(coder).toQColor();
    return shadow;
}

void encodeImage(Archiver& coder, const Image& image) {
    QImage pixels = image.pixels();
    // Formats with no stored size are converted first, to ARGB32 when the picture has alpha and
    // RGB32 when not, so every archived picture is in a format storedBytesPerPixel knows.
    if (!pixels.isNull() && storedBytesPerPixel(pixels.format()) == 0)
        pixels = pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB32);
    const int bpp = storedBytesPerPixel(pixels.format());
    // A null picture is written as width, height and format 0 with no ICC bytes left out, then
    // band rows 0 and a count of 0; the decoders return a null QImage when they read exactly that.
    coder.encodeInt32(pixels.isNull() ? 0 : pixels.width());
    coder.encodeInt32(pixels.isNull() ? 0 : pixels.height());
    coder.encodeInt32(pixels.isNull() ? 0 : qint32(pixels.format()));
    // The image's own size is written apart from the pixel dimensions, after them and before the
    // flip flag and ICC profile.
    coder.encodeSize(image.size());
    coder.encodeBool(image.isFlipped());
    coder.encodeData(image.iccProfile());
    if (pixels.isNull()) {
        coder.encodeInt32(0);
        coder.encodeCount(0);
        return;
    }
    const int rowBytes = pixels.width() * bpp;
    encodeBands(coder, pixels, rowBytes, rowsPerBand(rowBytes, pixels.height()));
}

namespace {

// Bytes per pixel of a picture the archive describes; fails for formats and
// sizes no archive holds.
int checkedBytesPerPixel(Unarchiver& coder, qint32 width, qint32 height, qint32 formatCode) {
    // Format code 0 is Format_Invalid, so only codes 1 to NImageFormats - 1 with a stored size
    // pass.
    const int bpp = formatCode > 0 && formatCode < QImage::NImageFormats
                        ? storedBytesPerPixel(QImage::Format(formatCode))
                        : 0;
    if (bpp == 0)
        coder.fail(QStringLiteral("Pixel format %1 is not an archive format").arg(formatCode));
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        coder.fail(QStringLiteral("Image of %1 x %2 pixels").arg(width).arg(height));
    // Computed in 64 bits: 65536 x 65536 x 8 would overflow 32 bits.
    if (qint64(width) * height * bpp > kMaxImageBytes)
        coder.fail(QStringLiteral("Image of %1 x %2 pixels is too large").arg(width).arg(height));
    return bpp;
}

// On memory a picture let go of before, where there is some: a photo's worth
// of fresh memory costs about as much to touch as unpacking it.
QImage newPixels(Unarchiver& coder, qint32 width, qint32 height, qint32 formatCode) {
    // A null picture from RecycledPixels::make means no memory could be had for it.
    QImage pixels = RecycledPixels::make(QSize(width, height), QImage::Format(formatCode));
    if (pixels.isNull())
        coder.fail(
            QStringLiteral("No memory for an image of %1 x %2 pixels").arg(width).arg(height));
    return pixels;
}

QImage decodeZlibPixels(Unarchiver& coder, qint32 width, qint32 height, qint32 formatCode) {
    const QByteArray compressed = coder.decodeData();
    // The all-zero header with empty data is the null picture encodeImage writes.
    if (width == 0 && height == 0 && formatCode == 0 && compressed.isEmpty())
        return {};
    const int bpp = checkedBytesPerPixel(coder, width, height, formatCode);
    // Checked before allocating: 1000 x 1000 pixels x 4 bytes = 4000000 bytes need at least
    // 4000000 / 1032, about 3876 compressed bytes.
    if (qint64(width) * height * bpp > compressed.size() * kMaxInflateRatio)
        coder.fail(
            QStringLiteral("Image of %1 x %2 pixels exceeds its data").arg(width).arg(height));
    QImage pixels = newPixels(coder, width, height, formatCode);
    if (!inflateRows(compressed, pixels, width * bpp))
        coder.fail(QStringLiteral("Damaged pixel data"));
    return pixels;
}

QImage decodeBandPixels(Unarchiver& coder, qint32 width, qint32 height, qint32 formatCode) {
    // The frames are read before the null picture test, so a null picture must also have a count
    // of 0.
    const qint32 bandRows = coder.decodeInt32();
    // A band takes at least its tag and its length.
    const qint32 count = coder.decodeCount(5);
    // Read where they stand in the archive, which outlives them.
    std::vector<QByteArrayView> frames;
    frames.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i)
        frames.push_back(coder.decodeDataView());
    if (width == 0 && height == 0 && formatCode == 0 && bandRows == 0 && count == 0)
        return {};

    // Every band must hold exactly its rows before the pixels are allocated.
    const qint64 rowBytes = qint64(width) * checkedBytesPerPixel(coder, width, height, formatCode);
    // Band rows must be 1 to the height, and the count must be ceil(height / bandRows): 3000 rows
    // of 131 need exactly 23 frames.
    if (bandRows <= 0 || bandRows > height)
        coder.fail(QStringLiteral("Bands of %1 rows").arg(bandRows));
    if (qint64(count) != (qint64(height) + bandRows - 1) / bandRows)
        coder.fail(QStringLiteral("%1 bands for %2 rows").arg(count).arg(height));
    for (qint32 band = 0; band < count; ++band) {
        const QByteArrayView frame = frames[size_t(band)];
        // Each band's byte count is its rows times rowBytes, the last band holding only the rows
        // left (118 in the example above).
        const qint64 bytes =
            std::min<qint64>(bandRows, height - qint64(band) * bandRows) * rowBytes;
        // Each frame must declare exactly its band's bytes, be one whole frame with nothing after
        // it, and not claim more than kMaxZstdRatio bytes per compressed byte.
        const auto declared = ZSTD_getFrameContentSize(frame.constData(), size_t(frame.size()));
        if (declared != static_cast<unsigned long long>(bytes) ||
            ZSTD_findFrameCompressedSize(frame.constData(), size_t(frame.size())) !=
                size_t(frame.size()) ||
            bytes > frame.size() * kMaxZstdRatio)
            coder.fail(QStringLiteral("Band %1 does not hold its rows").arg(band));
    }
    QImage pixels = newPixels(coder, width, height, formatCode);
    if (!unpackBands(frames, pixels, int(rowBytes), bandRows))
        coder.fail(QStringLiteral("Damaged pixel data"));
    return pixels;
}

} // namespace

Image decodeImage(Unarchiver& coder) {
    // An image written inline, without its class named, is of the current form.
    qint32 form = coder.versionForClassName(QStringLiteral("Image"));
    if (form < 0)
        form = kImageFormBands;
    if (form != kImageFormZlib && form != kImageFormBands)
        coder.fail(QStringLiteral("Image form %1 is not known to this version").arg(form));
    // The header fields are read in the order encodeImage wrote them, whichever form follows.
    const qint32 width = coder.decodeInt32();
    const qint32 height = coder.decodeInt32();
    const qint32 formatCode = coder.decodeInt32();
    const Size size = finiteSize(coder, "Image size");
    const bool flipped = coder.decodeBool();
    const QByteArray icc = coder.decodeData();
    QImage pixels = form == kImageFormZlib ? decodeZlibPixels(coder, width, height, formatCode)
                                           : decodeBandPixels(coder, width, height, formatCode);
    Image image(std::move(pixels), size);
    image.setFlipped(flipped);
    image.setIccProfile(icc);
    return image;
}

// Paper name, size, orientation, four margins, scaling, the two centering flags, then the settings
// as an object.
void encodePrintInfo(Archiver& coder, const PrintInfo& info) {
    coder.encodeString(info.paperName());
    coder.encodeSize(info.paperSize());
    coder.encodeInt32(qint32(info.orientation()));
    coder.encodeFloat(info.leftMargin());
    coder.encodeFloat(info.rightMargin());
    coder.encodeFloat(info.topMargin());
    coder.encodeFloat(info.bottomMargin());
    coder.encodeFloat(info.scalingFactor());
    coder.encodeBool(info.isHorizontallyCentered());
    coder.encodeBool(info.isVerticallyCentered());
    coder.encodeObject(info.printSettings());
}

PrintInfo decodePrintInfo(Unarchiver& coder) {
    PrintInfo info;
    info.setPaperName(coder.decodeString());
    const Size paper = finiteSize(coder, "Paper size");
    // The paper size may be zero but not negative; the orientation code must be 0 or 1.
    if (paper.width < 0 || paper.height < 0)
        coder.fail(QStringLiteral("Negative paper size"));
    const qint32 orientation = coder.decodeInt32();
    if (orientation != 0 && orientation != 1)
        coder.fail(QStringLiteral("Unknown orientation %1").arg(orientation));
    info.setOrientation(PrintInfo::Orientation(orientation));
    info.setPaperSize(paper);
    // Margins are only checked to be finite; any sign is accepted.
    info.setLeftMargin(finiteFloat(coder, "Margin"));
    info.setRightMargin(finiteFloat(coder, "Margin"));
    info.setTopMargin(finiteFloat(coder, "Margin"));
    info.setBottomMargin(finiteFloat(coder, "Margin"));
    const float scaling = finiteFloat(coder, "Scaling");
    if (!(scaling > 0))
        coder.fail(QStringLiteral("Scaling %1 is not positive").arg(scaling));
    info.setScalingFactor(scaling);
    info.setHorizontallyCentered(coder.decodeBool());
    info.setVerticallyCentered(coder.decodeBool());
    // The settings must decode as a QVariantMap; any other type fails.
    const QVariant settings = coder.decodeObject();
    if (settings.metaType() != QMetaType::fromType<QVariantMap>())
        coder.fail(QStringLiteral("Print settings are not a dictionary"));
    info.setPrintSettings(settings.toMap());
    return info;
}

namespace {

// One bit per attribute a run carries; each present attribute's values follow the flags in bit
// order, from font to shadow, in both encoder and decoder. kAllFlags is 63, and any higher bit
// fails decoding.
enum AttributeFlag : qint32 {
    kHasFont = 1 << 0,
    kHasColor = 1 << 1,
    kHasParagraphStyle = 1 << 2,
    kHasKern = 1 << 3,
    kHasBaselineOffset = 1 << 4,
    kHasShadow = 1 << 5,
    kAllFlags = (1 << 6) - 1,
};

// Each run takes at least its length and its flags.
constexpr int kMinRunBytes = 10;

} // namespace

void encodeTextStorage(Archiver& coder, const TextStorage& text) {
    coder.encodeString(text.string());
    // The string, then the run count, then each run's length, flags and present attributes.
    coder.encodeCount(qsizetype(text.runs().size()));
    for (const TextStorage::Run& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        coder.encodeInt32(run.length);
        coder.encodeInt32((a.font ? kHasFont : 0) | (a.foregroundColor ? kHasColor : 0) |
                          (a.paragraphStyle ? kHasParagraphStyle : 0) | (a.kern ? kHasKern : 0) |
                          (a.baselineOffset ? kHasBaselineOffset : 0) |
                          (a.shadow ? kHasShadow : 0));
        if (a.font)
            encodeFont(coder, *a.font);
        if (a.foregroundColor)
            encodeColor(coder, *a.foregroundColor);
        if (a.paragraphStyle) {
            coder.encodeInt32(a.paragraphStyle->alignment);
            coder.encodeFloat(a.paragraphStyle->lineSpacing);
            coder.encodeFloat(a.paragraphStyle->lineHeightMultiple);
            coder.encodeFloat(a.paragraphStyle->minimumLineHeight);
        }
        if (a.kern)
            coder.encodeFloat(*a.kern);
        if (a.baselineOffset)
            coder.encodeFloat(*a.baselineOffset);
        if (a.shadow)
            encodeShadow(coder, *a.shadow);
    }
}

TextStorage decodeTextStorage(Unarchiver& coder) {
    const QString text = coder.decodeString();
    // The minimum bytes per run, kMinRunBytes, lets decodeCount weigh the count against the
    // archive before the reserve below.
    const qint32 count = coder.decodeCount(kMinRunBytes);
    std::vector<TextStorage::Run> runs;
    runs.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        TextStorage::Run run;
        run.length = coder.decodeInt32();
        const qint32 flags = coder.decodeInt32();
        if (flags & ~kAllFlags)
            coder.fail(QStringLiteral("Unknown text attributes 0x%1").arg(flags, 0, 16));
        TextAttributes& a = run.attributes;
        if (flags & kHasFont)
            a.font = decodeFont(coder);
        if (flags & kHasColor)
            a.foregroundColor = decodeColor(coder);
        if (flags & kHasParagraphStyle) {
            ParagraphStyle p;
            p.alignment = coder.decodeInt32();
            // Alignment codes outside Left to Natural fail; the three line heights are only
            // checked to be finite.
            if (p.alignment < ParagraphStyle::Left || p.alignment > ParagraphStyle::Natural)
                coder.fail(QStringLiteral("Unknown alignment %1").arg(p.alignment));
            p.lineSpacing = finiteFloat(coder, "Line spacing");
            p.lineHeightMultiple = finiteFloat(coder, "Line height multiple");
            p.minimumLineHeight = finiteFloat(coder, "Minimum line height");
            a.paragraphStyle = p;
        }
        if (flags & kHasKern)
            a.kern = finiteFloat(coder, "Kern");
        if (flags & kHasBaselineOffset)
            a.baselineOffset = finiteFloat(coder, "Baseline offset");
        if (flags & kHasShadow)
            a.shadow = decodeShadow(coder);
        runs.push_back(std::move(run));
    }
    // Run lengths are not checked one by one; TextStorage::fromRuns rejects runs that don't cover
    // the text.
    auto storage = TextStorage::fromRuns(text, std::move(runs));
    if (!storage)
        coder.fail(QStringLiteral("Text runs don't cover the text"));
    return *storage;
}

namespace {

Point finitePoint(Unarchiver& coder) {
    const Point p = coder.decodePoint();
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        coder.fail(QStringLiteral("Path point is not finite"));
    return p;
}

// Reads an enum code and fails unless it is 0 to `last`; the callers below pass 1 for winding
// rules, 2 for caps and joins and 3 for element kinds.
qint32 enumCode(Unarchiver& coder, qint32 last, const char* what) {
    const qint32 code = coder.decodeInt32();
    if (code < 0 || code > last)
        coder.fail(QStringLiteral("Unknown %1 %2").arg(QLatin1String(what)).arg(code));
    return code;
}

// An element takes at least its kind.
constexpr int kMinElementBytes = 5;

} // namespace

// Stroke settings first, then the dash lengths and phase, then each element's kind and its points:
// one for move and line, three for curve, none for close.
void encodeBezierPath(Archiver& coder, const BezierPath& path) {
    coder.encodeInt32(qint32(path.windingRule()));
    coder.encodeFloat(path.lineWidth());
    coder.encodeInt32(qint32(path.lineCapStyle()));
    coder.encodeInt32(qint32(path.lineJoinStyle()));
    coder.encodeFloat(path.miterLimit());
    coder.encodeFloat(path.flatness());
    coder.encodeCount(qsizetype(path.lineDash().size()));
    for (float length : path.lineDash())
        coder.encodeFloat(length);
    coder.encodeFloat(path.lineDashPhase());
    coder.encodeCount(qsizetype(path.elements().size()));
    for (const BezierPath::Element& e : path.elements()) {
        coder.encodeInt32(qint32(e.kind));
        switch (e.kind) {
        case BezierPathElement::MoveTo:
        case BezierPathElement::LineTo:
            coder.encodePoint(e.points[0]);
            break;
        case BezierPathElement::CurveTo:
            for (const Point& p : e.points)
                coder.encodePoint(p);
            break;
        case BezierPathElement::ClosePath:
            break;
        }
    }
}

BezierPath decodeBezierPath(Unarchiver& coder) {
    BezierPath path;
    path.setWindingRule(WindingRule(enumCode(coder, 1, "winding rule")));
    const float width = finiteFloat(coder, "Line width");
    if (width < 0)
        coder.fail(QStringLiteral("Negative line width"));
    path.setLineWidth(width);
    path.setLineCapStyle(LineCapStyle(enumCode(coder, 2, "line cap")));
    path.setLineJoinStyle(LineJoinStyle(enumCode(coder, 2, "line join")));
    path.setMiterLimit(finiteFloat(coder, "Miter limit"));
    path.setFlatness(finiteFloat(coder, "Flatness"));
    // Each dash length must be finite and not negative; the count is weighed against the archive
    // at 5 bytes a length.
    const qint32 dashCount = coder.decodeCount(5);
    std::vector<float> dash;
    dash.reserve(size_t(dashCount));
    for (qint32 i = 0; i < dashCount; ++i) {
        dash.push_back(finiteFloat(coder, "Dash length"));
        if (dash.back() < 0)
            coder.fail(QStringLiteral("Negative dash length"));
    }
    const float phase = finiteFloat(coder, "Dash phase");
    path.setLineDashCountPhase(dash.data(), int(dash.size()), phase);
    const qint32 count = coder.decodeCount(kMinElementBytes);
    for (qint32 i = 0; i < count; ++i) {
        const auto kind = BezierPathElement(enumCode(coder, 3, "path element"));
        // Only a move may come when there is no current point, so a path must begin with a move.
        if (kind != BezierPathElement::MoveTo && !path.hasCurrentPoint())
            coder.fail(QStringLiteral("Path segment without a current point"));
        switch (kind) {
        case BezierPathElement::MoveTo:
            path.moveToPoint(finitePoint(coder));
            break;
        case BezierPathElement::LineTo:
            path.lineToPoint(finitePoint(coder));
            break;
        case BezierPathElement::CurveTo: {
            // The two control points are read into locals first because the order in which
            // function arguments are evaluated is unspecified; read inside the call, the three
            // points could come out of order. Encoded points[0] and points[1] are the controls and
            // points[2] is the end point.
            const Point control1 = finitePoint(coder);
            const Point control2 = finitePoint(coder);
            path.curveToPointControlPoint1ControlPoint2(finitePoint(coder), control1, control2);
            break;
        }
        case BezierPathElement::ClosePath:
            path.closePath();
            break;
        }
    }
    return path;
}

void encodeURL(Archiver& coder, const QUrl& url) {
    // Written fully encoded and read back in strict mode.
    coder.encodeString(url.toString(QUrl::FullyEncoded));
}

QUrl decodeURL(Unarchiver& coder) {
    const QString text = coder.decodeString();
    const QUrl url(text, QUrl::StrictMode);
    // Empty text gives an empty URL, which is accepted; any other text must make a valid URL.
    if (!text.isEmpty() && !url.isValid())
        coder.fail(QStringLiteral("Damaged URL"));
    return url;
}

// Each class is registered under its archived name with the form it writes: 0 for all but Image,
// which writes kImageFormBands, the form decodeImage reads back through versionForClassName.
void registerPlatformValueClasses(ClassRegistry& registry) {
    registry.registerValueClass<BezierPath>(QStringLiteral("BezierPath"), 0, encodeBezierPath,
                                            decodeBezierPath);
    registry.registerValueClass<Color>(QStringLiteral("Color"), 0, encodeColor, decodeColor);
    registry.registerValueClass<Font>(QStringLiteral("Font"), 0, encodeFont, decodeFont);
    registry.registerValueClass<ShadowValue>(QStringLiteral("ShadowValue"), 0, encodeShadow,
                                             decodeShadow);
    registry.registerValueClass<Image>(QStringLiteral("Image"), kImageFormBands, encodeImage,
                                       decodeImage);
    registry.registerValueClass<PrintInfo>(QStringLiteral("PrintInfo"), 0, encodePrintInfo,
                                           decodePrintInfo);
    registry.registerValueClass<TextStorage>(QStringLiteral("TextStorage"), 0, encodeTextStorage,
                                             decodeTextStorage);
    registry.registerValueClass<QUrl>(QStringLiteral("URL"), 0, encodeURL, decodeURL);
}
