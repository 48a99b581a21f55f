#include "platform/foundation/Vectorised.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/TiffDirectory.h"
#include "platform/imaging/decoders/Decoders.h"
#include "platform/imaging/decoders/InflatedStrip.h"

#include <QIODevice>
#include <QRgb>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <tiffio.h>
#include <vector>

namespace {

// The device a TIFF is read from, the file's bytes when they are at hand
// whole, and libtiff's first complaint about it.
struct Client {
    QIODevice* device;
    QByteArrayView whole;
    QString error;
    // Whether libtiff took the bytes to read in place.
    bool mapped = false;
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

// The bytes at hand, which libtiff then reads in place: no strip of them is
// copied, nor held beside the picture.
int mapWhole(thandle_t handle, void** base, toff_t* size) {
    const QByteArrayView whole = clientOf(handle).whole;
    clientOf(handle).mapped = false;
    if (whole.isEmpty())
        return 0;
    // Opened for reading only, libtiff never writes to them.
    *base = const_cast<char*>(whole.data());
    *size = toff_t(whole.size());
    clientOf(handle).mapped = true;
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// Whether the decode still has time: the device's reads fail once it has not.
bool timeLeft(QIODevice& device) {
    char byte;
    return device.seek(0) && device.read(&byte, 1) == 1;
}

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

// Read in place when `mapped` and the bytes are at hand, else through the
// device, a part at a time (whose reads stop a decode past its time).
TiffPtr open(Client& client, bool mapped) {
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    // No one allocation larger than the largest picture decoded.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(DecodeLimit::kCeilingBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &client);
    client.device->seek(0);
    return TiffPtr(TIFFClientOpenExt("", mapped && !client.whole.isEmpty() ? "r" : "rm", &client,
                                     readBytes, writeBytes, seekTo, closeNothing, sizeOf, mapWhole,
                                     unmapNothing, options.get()));
}

QString why(const Client& client, const char* message) {
    return !client.error.isEmpty() ? client.error : QString::fromLocal8Bit(message);
}

QString noMemory(uint32_t width, uint32_t height) {
    return QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
        .arg(width)
        .arg(height);
}

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

Size sizeOf(TIFF* tiff) {
    Size size;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.height);
    return size;
}

// How rows of a deflated strip are made what libtiff makes of them.
struct Deflated {
    bool differenced = false;
    uint16_t bits = 8;
    uint16_t stride = 1;
};

std::optional<Deflated> deflatedOf(TIFF* tiff) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    Deflated deflated;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // The predictor is a field of compressions that have one only.
    if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE)
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &deflated.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &deflated.stride);
    if (!TiffDirectory::inflatedAsDecoded(compression, predictor, fillOrder, deflated.bits))
        return std::nullopt;
    deflated.differenced = predictor == PREDICTOR_HORIZONTAL;
    if (planar == PLANARCONFIG_SEPARATE)
        deflated.stride = 1;
    return deflated;
}

// A row of samples as inflated made the row libtiff gives: 16-bit samples
// in this machine's order, then each sample summed with the one before.
void undoDeflatedRow(TIFF* tiff, const Deflated& deflated, uchar* row, uint64_t bytes) {
    const uint64_t samples = bytes * 8 / deflated.bits;
    if (deflated.bits == 16) {
        auto* sample = reinterpret_cast<uint16_t*>(row);
        if (TIFFIsByteSwapped(tiff))
            TIFFSwabArrayOfShort(sample, tmsize_t(samples));
        if (deflated.differenced)
            for (uint64_t i = deflated.stride; i < samples; ++i)
                sample[i] = uint16_t(sample[i] + sample[i - deflated.stride]);
    } else if (deflated.differenced) {
        for (uint64_t i = deflated.stride; i < samples; ++i)
            row[i] = uchar(row[i] + row[i - deflated.stride]);
    }
}

// The rows of the first picture's samples as stored, top first, one at a
// time, whether the picture comes in strips or in tiles; its planes one
// after another when it keeps them apart. Strips are decoded as their rows
// are asked for, never whole; tiles a band of them across at a time.
class Rows {
public:
    Rows(TIFF* tiff, const Client& client) : _tiff(tiff), _client(client) {
        _height = sizeOf(tiff).height;
        _bytes = TIFFScanlineSize64(tiff);
        _deflated = deflatedOf(tiff);
        // A tile may claim more than its picture: what is held for it is
        // bounded as the picture is.
        const uint64_t most = uint64_t(DecodeLimit::kCeilingBytes);
        if (_bytes == 0 || _bytes > most)
            return;
        if (TIFFIsTiled(tiff)) {
            TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &_tileWidth);
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &_tileHeight);
            _tileRowBytes = TIFFTileRowSize64(tiff);
            const uint64_t tile = TIFFTileSize64(tiff);
            if (_tileWidth == 0 || _tileHeight == 0 || _tileRowBytes == 0 || tile == 0 ||
                tile > most || _tileHeight > most / _bytes)
                return;
            _tile.resize(size_t(tile));
            _band.resize(size_t(_bytes) * _tileHeight);
        } else {
            _line.resize(size_t(_bytes));
        }
        _ready = true;
    }

    qsizetype bytes() const { return _ready ? qsizetype(_bytes) : 0; }

    // Row `y` of plane `plane`, asked for in order: each plane's rows from
    // the top, one plane after another. Null with why on failure.
    const uchar* row(uint32_t y, uint16_t plane, QString& error) {
        if (!_ready || y >= _height) {
            error = QStringLiteral("its rows or tiles are larger than any picture read");
            return nullptr;
        }
        if (!timeLeft(*_client.device)) {
            error = QStringLiteral("its decode ran past its time");
            return nullptr;
        }
        if (_tileHeight == 0) {
            // Deflated strips are inflated here: libtiff reads a strip's
            // bytes from the file whole before it decodes it.
            if (_deflated)
                return inflatedRow(TIFFComputeStrip(_tiff, y, plane), y, error);
            if (TIFFReadScanline(_tiff, _line.data(), y, plane) < 0) {
                error = why(_client, "its pixels cannot be read");
                return nullptr;
            }
            return _line.data();
        }
        const uint32_t top = y - y % _tileHeight;
        if (top != _bandTop || plane != _bandPlane) {
            if (!readBand(top, plane, error))
                return nullptr;
            _bandTop = top;
            _bandPlane = plane;
        }
        return _band.data() + size_t(y - top) * size_t(_bytes);
    }

private:
    // Row `y` of a deflated strip, inflated from the file or the bytes at
    // hand: the rows before it in the strip are passed over when it is not
    // the next.
    const uchar* inflatedRow(uint32_t strip, uint32_t y, QString& error) {
        if (strip != _inflating || y < _nextRow) {
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(_tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            const uint64_t offset = TIFFGetStrileOffset(_tiff, strip);
            const uint64_t bytes = TIFFGetStrileByteCount(_tiff, strip);
            if (!_client.mapped) {
                _strip.begin(_client.device, offset, bytes);
            } else if (offset <= uint64_t(_client.whole.size()) &&
                       bytes <= uint64_t(_client.whole.size()) - offset) {
                _strip.begin(_client.whole.sliced(qsizetype(offset), qsizetype(bytes)));
            } else {
                error = QStringLiteral("its pixels lie past its end");
                return nullptr;
            }
            _inflating = strip;
            _nextRow = y - y % std::max<uint32_t>(std::min(rowsPerStrip, _height), 1);
        }
        for (; _nextRow <= y; ++_nextRow)
            if (!_strip.read(_line.data(), _line.size(), error)) {
                _inflating = UINT32_MAX;
                return nullptr;
            }
        undoDeflatedRow(_tiff, *_deflated, _line.data(), _bytes);
        return _line.data();
    }

    // The tiles across from row `top` put side by side, as rows.
    bool readBand(uint32_t top, uint16_t plane, QString& error) {
        const uint32_t width = sizeOf(_tiff).width;
        const uint32_t rows = std::min(_tileHeight, _height - top);
        // A tile's width is a multiple of 16, so each starts on a whole byte.
        uint64_t at = 0;
        for (uint32_t x = 0; x < width; x += _tileWidth) {
            const ttile_t tile = TIFFComputeTile(_tiff, x, top, 0, plane);
            if (TIFFReadEncodedTile(_tiff, tile, _tile.data(), tmsize_t(_tile.size())) < 0) {
                error = why(_client, "its pixels cannot be read");
                return false;
            }
            const uint64_t count = std::min(_tileRowBytes, _bytes - at);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(_band.data() + size_t(r) * size_t(_bytes) + at,
                            _tile.data() + size_t(r) * size_t(_tileRowBytes), size_t(count));
            at += count;
            if (at >= _bytes)
                break;
        }
        return true;
    }

    TIFF* const _tiff;
    const Client& _client;
    uint32_t _height = 0;
    uint64_t _bytes = 0;
    bool _ready = false;
    std::vector<uchar> _line;
    std::optional<Deflated> _deflated;
    InflatedStrip _strip;
    uint32_t _inflating = UINT32_MAX;
    uint32_t _nextRow = 0;
    uint32_t _tileWidth = 0;
    uint32_t _tileHeight = 0;
    uint64_t _tileRowBytes = 0;
    std::vector<uchar> _tile;
    std::vector<uchar> _band;
    uint32_t _bandTop = UINT32_MAX;
    uint16_t _bandPlane = 0;
};

// An RGBA reading of the TIFF's first picture that is begun, ended when it
// goes: libtiff's conversions of every kind of sample to RGBA.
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

// ---- grey with alpha ------------------------------------------------------

// A grey picture with alpha: libtiff's RGBA reading drops 16-bit alpha and
// leaves 8-bit alpha unmultiplied where it multiplies it for colour, so such
// pictures are read here, a plane at a time.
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

// Sample `index` of a row of 8- or 16-bit samples, at 8 bits.
int sampleOf(const uchar* row, uint32_t index, uint16_t bits) {
    if (bits == 8)
        return row[index];
    // libtiff gives 16-bit samples in this machine's byte order.
    uint16_t value;
    std::memcpy(&value, row + 2 * size_t(index), 2);
    return (value + 128) / 257;
}

bool readGreyWithAlpha(TIFF* tiff, const GreyWithAlpha& kind, const Client& client,
                       DecodedPicture& out, QString& error) {
    const auto [width, height] = sizeOf(tiff);
    // Grey, then alpha: the same bytes in ARGB32's layout as in RGBA8888's.
    QImage* made = out.pixels(QSize(int(width), int(height)), QImage::Format_ARGB32);
    if (!made) {
        error = noMemory(width, height);
        return false;
    }
    QImage& pixels = *made;
    Rows rows(tiff, client);
    const int perPixel = kind.planes ? 1 : 2;
    if (rows.bytes() < qsizetype(width) * perPixel * kind.bits / 8) {
        error = QStringLiteral("its rows are shorter than its width");
        return false;
    }
    // Plane by plane, so that each plane's strips are decoded once, in order.
    const int planes = kind.planes ? 2 : 1;
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < height; ++y) {
            const uchar* row = rows.row(y, uint16_t(plane), error);
            if (!row)
                return false;
            uchar* to = pixels.scanLine(int(y));
            for (uint32_t x = 0; x < width; ++x) {
                uchar* pixel = to + 4 * x;
                if (plane == 0)
                    pixel[0] = pixel[1] = pixel[2] = uchar(sampleOf(row, perPixel * x, kind.bits));
                if (!kind.planes || plane == 1)
                    pixel[3] = uchar(sampleOf(row, kind.planes ? x : 2 * x + 1, kind.bits));
            }
        }
    // Where zero is white, full is what alpha holds (premultiplied) or 255;
    // premultiplied grey is then made straight.
    if (kind.whiteIsZero || kind.premultiplied)
        for (uint32_t y = 0; y < height; ++y) {
            uchar* pixel = pixels.scanLine(int(y));
            for (uint32_t x = 0; x < width; ++x, pixel += 4) {
                if (kind.whiteIsZero)
                    pixel[0] = pixel[1] = pixel[2] =
                        uchar(std::max((kind.premultiplied ? pixel[3] : 255) - pixel[0], 0));
                if (kind.premultiplied) {
                    QRgb& word = *reinterpret_cast<QRgb*>(pixel);
                    word = qUnpremultiply(word);
                }
            }
        }
    return true;
}

// ---- CIELab ---------------------------------------------------------------

// CIELab samples: libtiff's RGBA reading converts them wrongly (white comes
// out yellow), so they are read here as they are, and converted through
// lcms2 by the caller.
struct Lab {
    uint16_t bits = 0;
    bool alpha = false;
};

std::optional<Lab> labOf(TIFF* tiff) {
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_CIELAB)
        return std::nullopt;
    Lab lab;
    uint16_t samples = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &lab.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    lab.alpha = samples == 4;
    return lab;
}

QString labRefusal(TIFF* tiff, const Lab& lab) {
    uint16_t samples = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (lab.bits != 8 && lab.bits != 16)
        return QStringLiteral("its CIELab samples of %1 bits are not read").arg(lab.bits);
    if (samples != 3 && samples != 4)
        return QStringLiteral("its CIELab pixels of %1 samples are not read").arg(samples);
    if (planar != PLANARCONFIG_CONTIG)
        return QStringLiteral("its CIELab samples come in planes, which are not read");
    return {};
}

bool readLab(TIFF* tiff, const Lab& lab, const Client& client, DecodedPicture& out,
             TiffPicture& picture, QString& error) {
    const auto [width, height] = sizeOf(tiff);
    QImage* made = out.pixels(QSize(int(width), int(height)),
                              lab.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!made) {
        error = noMemory(width, height);
        return false;
    }
    QImage& pixels = *made;
    Rows rows(tiff, client);
    const int samples = lab.alpha ? 4 : 3;
    if (rows.bytes() < qsizetype(width) * samples * lab.bits / 8) {
        error = QStringLiteral("its rows are shorter than its width");
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* row = rows.row(y, 0, error);
        if (!row)
            return false;
        uchar* to = pixels.scanLine(int(y));
        for (uint32_t x = 0; x < width; ++x, to += 4) {
            const size_t at = size_t(x) * size_t(samples);
            if (lab.bits == 8) {
                // a* and b* are signed: offset by 128, as lcms2 takes them.
                to[0] = row[at];
                to[1] = uchar(row[at + 1] ^ 0x80);
                to[2] = uchar(row[at + 2] ^ 0x80);
                to[3] = lab.alpha ? row[at + 3] : 0xFF;
            } else {
                uint16_t l;
                int16_t a;
                int16_t b;
                uint16_t alpha = 0xFFFF;
                std::memcpy(&l, row + 2 * at, 2);
                std::memcpy(&a, row + 2 * at + 2, 2);
                std::memcpy(&b, row + 2 * at + 4, 2);
                if (lab.alpha)
                    std::memcpy(&alpha, row + 2 * at + 6, 2);
                // 16-bit a* and b* stand for a 256th of a unit.
                to[0] = uchar((l + 128) / 257);
                to[1] = uchar(std::clamp((a + 128 * 256 + 128) / 256, 0, 255));
                to[2] = uchar(std::clamp((b + 128 * 256 + 128) / 256, 0, 255));
                to[3] = uchar((alpha + 128) / 257);
            }
        }
    }
    float* white = nullptr;
    picture.whiteX = 0.3457;
    picture.whiteY = 0.3585;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_WHITEPOINT, &white) && white && white[1] > 0) {
        picture.whiteX = white[0];
        picture.whiteY = white[1];
    }
    picture.lab = true;
    return true;
}

// ---- every other kind -------------------------------------------------------

// Whether libtiff's RGBA reading must read the picture itself: its rows do
// not come one by one (colour sampled once for blocks of rows, planes that
// are put together a pixel at a time) or come through old-style JPEG.
bool readsWhole(TIFF* tiff) {
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (greyWithAlpha(tiff) || labOf(tiff))
        return false;
    if (compression == COMPRESSION_OJPEG || (planar == PLANARCONFIG_SEPARATE && samples > 1))
        return true;
    if (photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG) {
        uint16_t across = 1;
        uint16_t down = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        return across != 1 || down != 1;
    }
    return false;
}

// Turns a row of libtiff's words, red in their lowest byte and alpha
// premultiplied, into the pixels of an ARGB32 (straight alpha) or RGB32
// picture, in place: the picture's own layout, which takes no copy. Red and
// blue change places.
VECTORISED void toArgb(uchar* row, uint32_t width, bool alpha) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "libtiff's words hold red in their first byte");
    auto* word = reinterpret_cast<uint32_t*>(row);
    const auto swapped = [](uint32_t p) {
        return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    };
    if (!alpha) {
        for (uint32_t x = 0; x < width; ++x)
            word[x] = swapped(word[x]) | 0xFF000000u;
        return;
    }
    for (uint32_t x = 0; x < width; ++x)
        word[x] = qUnpremultiply(swapped(word[x]));
}

// Rows of samples that become Qt's pixels as they are: 8-bit RGB, or 8-bit
// grey where zero is black. They are made into them in one pass, not
// through libtiff's words and a second pass over them.
enum class PlainSamples { None, Rgb, Grey };

PlainSamples plainSamplesOf(TIFF* tiff, const TIFFRGBAImage& image) {
    uint16_t samples = 1;
    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    if (image.bitspersample != 8 || extra != 0 || image.alpha != 0)
        return PlainSamples::None;
    if (image.photometric == PHOTOMETRIC_RGB && samples == 3)
        return PlainSamples::Rgb;
    if (image.photometric == PHOTOMETRIC_MINISBLACK && samples == 1)
        return PlainSamples::Grey;
    return PlainSamples::None;
}

VECTORISED void rgbToRgb32(const uchar* from, uint32_t* to, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, from += 3)
        to[x] = 0xFF000000u | uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
}

VECTORISED void greyToRgb32(const uchar* from, uint32_t* to, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x)
        to[x] = 0xFF000000u | uint32_t(from[x]) * 0x010101u;
}

bool readRgba(TIFF* tiff, const Client& client, DecodedPicture& out, QString& error) {
    Reading reading(tiff, error);
    if (!reading.begun()) {
        if (!client.error.isEmpty())
            error = client.error;
        return false;
    }
    TIFFRGBAImage& image = reading.image();
    // As stored: the turn the file's orientation asks for is the caller's.
    image.req_orientation = image.orientation;
    const bool alpha = image.alpha != 0;
    const QSize size(int(image.width), int(image.height));
    if (readsWhole(tiff)) {
        QImage* pixels = out.pixels(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!pixels) {
            error = noMemory(image.width, image.height);
            return false;
        }
        if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels->bits()), image.width,
                              image.height)) {
            error = why(client, "its pixels cannot be read");
            return false;
        }
        for (uint32_t y = 0; y < image.height; ++y)
            toArgb(pixels->scanLine(int(y)), image.width, alpha);
        return true;
    }
    // A row at a time, through libtiff's conversion of a row of samples:
    // no strip or picture of samples is held beside the pixels, and a
    // smaller picture is made as they come.
    if (!out.beginRows(size, alpha)) {
        error = noMemory(image.width, image.height);
        return false;
    }
    Rows rows(tiff, client);
    const PlainSamples plain = plainSamplesOf(tiff, image);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uchar* row = rows.row(y, 0, error);
        if (!row)
            return false;
        auto* to = reinterpret_cast<uint32_t*>(out.nextRow());
        if (!to) {
            error = QStringLiteral("its decode was stopped");
            return false;
        }
        if (plain == PlainSamples::Rgb) {
            rgbToRgb32(row, to, image.width);
        } else if (plain == PlainSamples::Grey) {
            greyToRgb32(row, to, image.width);
        } else {
            (*image.put.contig)(&image, to, 0, y, image.width, 1, 0, 0, const_cast<uchar*>(row));
            toArgb(reinterpret_cast<uchar*>(to), image.width, alpha);
        }
    }
    return true;
}

} // namespace

namespace LibTiff {

QString refusal(QIODevice& file, QByteArrayView whole, QSize judged) {
    Client client{&file, whole, {}, false};
    const TiffPtr tiff = open(client, true);
    if (!tiff)
        return why(client, "it cannot be opened as a TIFF");
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (qint64(width) != judged.width() || qint64(height) != judged.height())
        return QStringLiteral("its directory gives its size two ways, %1 x %2 and %3 x %4")
            .arg(judged.width())
            .arg(judged.height())
            .arg(width)
            .arg(height);
    if (greyWithAlpha(tiff.get()))
        return {};
    if (const std::optional<Lab> lab = labOf(tiff.get()))
        return labRefusal(tiff.get(), *lab);
    QString error;
    const Reading reading(tiff.get(), error);
    if (!reading.begun())
        return client.error.isEmpty() ? error : client.error;
    return {};
}

bool read(QIODevice& file, QByteArrayView whole, DecodedPicture& out, TiffPicture& picture,
          QString& error) {
    Client client{&file, whole, {}, false};
    TiffPtr tiff = open(client, true);
    if (!tiff) {
        error = why(client, "it cannot be opened as a TIFF");
        return false;
    }
    // libtiff's own reading of a whole picture looks at no clock: it reads
    // through the device, whose reads stop it.
    if (client.mapped && readsWhole(tiff.get())) {
        tiff.reset();
        tiff = open(client, false);
        if (!tiff) {
            error = why(client, "it cannot be opened as a TIFF");
            return false;
        }
    }
    bool read = false;
    if (const std::optional<GreyWithAlpha> kind = greyWithAlpha(tiff.get())) {
        read = readGreyWithAlpha(tiff.get(), *kind, client, out, error);
    } else if (const std::optional<Lab> lab = labOf(tiff.get())) {
        error = labRefusal(tiff.get(), *lab);
        read = error.isEmpty() && readLab(tiff.get(), *lab, client, out, picture, error);
    } else {
        read = readRgba(tiff.get(), client, out, error);
    }
    // A picture read in part fills the rest with nothing; it is not the picture.
    if (!client.error.isEmpty()) {
        error = client.error;
        picture = TiffPicture();
        return false;
    }
    return read;
}

} // namespace LibTiff
