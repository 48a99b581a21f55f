#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/decoders/Decoders.h"

#include <QIODevice>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <tiffio.h>
#include <vector>

namespace {

// The device a TIFF is read from, and libtiff's first complaint about it.
struct Client {
    QIODevice* device;
    QString error;
};

Client& clientOf(thandle_t handle) {
    return *static_cast<Client*>(handle);
}

tmsize_t readBytes(thandle_t handle, void* into, tmsize_t count) {
    return tmsize_t(clientOf(handle).device->read(static_cast<char*>(into), qint64(count)));
}

tmsize_t writeBytes(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    QIODevice* device = clientOf(handle).device;
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = device->pos();
    else if (whence == SEEK_END)
        base = device->size();
    const qint64 at = base + qint64(offset);
    if (at < 0 || !device->seek(at))
        return toff_t(-1);
    return toff_t(at);
}

int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOf(thandle_t handle) {
    return toff_t(clientOf(handle).device->size());
}

int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's complaints go with the file instead of to the standard error
// under the name it was opened with: the first error is why it is not read.
int keepError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* client = static_cast<Client*>(user);
    if (client->error.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        client->error = QString::fromLocal8Bit(text);
    }
    return 1;
}

// Warnings (an unknown tag, a field of an odd type) do not stop the picture.
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffPtr open(Client& client) {
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    // No one allocation larger than the largest picture decoded.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(DecodeLimit::kCeilingBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &client);
    client.device->seek(0);
    // "m": read through the device, never mapped.
    return TiffPtr(TIFFClientOpenExt("", "rm", &client, readBytes, writeBytes, seekTo, closeNothing,
                                     sizeOf, mapNothing, unmapNothing, options.get()));
}

QString why(const Client& client, const char* message) {
    return !client.error.isEmpty() ? client.error : QString::fromLocal8Bit(message);
}

// An RGBA reading of the TIFF's first picture that is begun, ended when it goes.
class Reading {
public:
    Reading(TIFF* tiff, QString& error) {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&_image, tiff, 0, message)) {
            error = QString::fromLocal8Bit(message);
            return;
        }
        _begun = true;
    }
    ~Reading() {
        if (_begun)
            TIFFRGBAImageEnd(&_image);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    bool begun() const { return _begun; }
    TIFFRGBAImage& image() { return _image; }

private:
    TIFFRGBAImage _image{};
    bool _begun = false;
};

// A grey picture with alpha: libtiff's RGBA reading drops 16-bit alpha and
// leaves 8-bit alpha unmultiplied where it multiplies it for colour, so such
// pictures are read here, a plane at a time. Nothing when the TIFF is of
// another kind; the picture, or null with why, when it is one.
struct GreyWithAlpha {
    bool whiteIsZero = false;
    bool premultiplied = false;
    bool planes = false;
    uint16_t bits = 0;
};

std::optional<GreyWithAlpha> greyWithAlpha(TIFF* tiff) {
    uint16_t photometric = 0;
    uint16_t samples = 0;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    GreyWithAlpha kind;
    uint16_t planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) ||
        (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) || samples != 2 ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) ||
        extraCount != 1 ||
        (extra[0] != EXTRASAMPLE_ASSOCALPHA && extra[0] != EXTRASAMPLE_UNASSALPHA) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &kind.bits) ||
        (kind.bits != 8 && kind.bits != 16) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar))
        return std::nullopt;
    kind.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    kind.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    kind.planes = planar == PLANARCONFIG_SEPARATE;
    return kind;
}

QString greyWithAlphaRefusal(TIFF* tiff) {
    if (TIFFIsTiled(tiff))
        return QStringLiteral("its grey pixels with alpha come in tiles, which are not read");
    return {};
}

QImage readGreyWithAlpha(TIFF* tiff, const GreyWithAlpha& kind, const Client& client,
                         QString& error) {
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    QImage pixels(int(width), int(height),
                  kind.premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                     : QImage::Format_RGBA8888);
    if (pixels.isNull()) {
        error = QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
                    .arg(width)
                    .arg(height);
        return {};
    }
    std::vector<uchar> line(size_t(TIFFScanlineSize64(tiff)));
    const int perPixel = kind.planes ? 1 : 2;
    if (line.size() < size_t(width) * perPixel * kind.bits / 8) {
        error = QStringLiteral("its rows are shorter than its width");
        return {};
    }
    const auto sample = [&](uint32_t index) -> int {
        if (kind.bits == 8)
            return line[index];
        // libtiff gives 16-bit samples in this machine's byte order.
        uint16_t value;
        std::memcpy(&value, line.data() + 2 * size_t(index), 2);
        return (value + 128) / 257;
    };
    // Plane by plane, so that each plane's strips are decoded once, in order.
    const int planes = kind.planes ? 2 : 1;
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, line.data(), y, uint16_t(plane)) < 0) {
                error = why(client, "its pixels cannot be read");
                return {};
            }
            uchar* to = pixels.scanLine(int(y));
            for (uint32_t x = 0; x < width; ++x) {
                uchar* pixel = to + 4 * x;
                if (plane == 0)
                    pixel[0] = pixel[1] = pixel[2] = uchar(sample(perPixel * x));
                if (!kind.planes || plane == 1)
                    pixel[3] = uchar(sample(kind.planes ? x : 2 * x + 1));
            }
        }
    // Where zero is white, full is what alpha holds (premultiplied) or 255.
    if (kind.whiteIsZero)
        for (uint32_t y = 0; y < height; ++y) {
            uchar* pixel = pixels.scanLine(int(y));
            for (uint32_t x = 0; x < width; ++x, pixel += 4)
                pixel[0] = pixel[1] = pixel[2] =
                    uchar(std::max((kind.premultiplied ? pixel[3] : 255) - pixel[0], 0));
        }
    return pixels;
}

} // namespace

namespace LibTiff {

QString refusal(QIODevice& file) {
    Client client{&file, {}};
    const TiffPtr tiff = open(client);
    if (!tiff)
        return why(client, "it cannot be opened as a TIFF");
    if (greyWithAlpha(tiff.get()))
        return greyWithAlphaRefusal(tiff.get());
    QString error;
    const Reading reading(tiff.get(), error);
    if (!reading.begun())
        return client.error.isEmpty() ? error : client.error;
    return {};
}

QImage read(QIODevice& file, QString& error) {
    Client client{&file, {}};
    const TiffPtr tiff = open(client);
    if (!tiff) {
        error = why(client, "it cannot be opened as a TIFF");
        return {};
    }
    if (const std::optional<GreyWithAlpha> kind = greyWithAlpha(tiff.get())) {
        if (error = greyWithAlphaRefusal(tiff.get()); !error.isEmpty())
            return {};
        QImage pixels = readGreyWithAlpha(tiff.get(), *kind, client, error);
        if (!client.error.isEmpty()) {
            error = client.error;
            return {};
        }
        return pixels;
    }
    Reading reading(tiff.get(), error);
    if (!reading.begun()) {
        if (!client.error.isEmpty())
            error = client.error;
        return {};
    }
    TIFFRGBAImage& image = reading.image();
    // As stored: the turn the file's orientation asks for is the caller's.
    image.req_orientation = image.orientation;
    const bool alpha = image.alpha != 0;
    // libtiff's words hold red in their lowest byte and alpha premultiplied,
    // which is RGBA8888 in memory on this byte order.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the words libtiff fills read as RGBA8888");
    QImage pixels(int(image.width), int(image.height),
                  alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    if (pixels.isNull()) {
        error = QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
                    .arg(image.width)
                    .arg(image.height);
        return {};
    }
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels.bits()), image.width,
                          image.height)) {
        error = why(client, "its pixels cannot be read");
        return {};
    }
    // A picture read in part fills the rest with nothing; it is not the picture.
    if (!client.error.isEmpty()) {
        error = client.error;
        return {};
    }
    return pixels;
}

} // namespace LibTiff
