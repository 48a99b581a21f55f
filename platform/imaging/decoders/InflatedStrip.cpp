/*
 * Inflates a zlib stream as its caller asks for the next bytes, taking input from a device through
 * a window of bytes or from bytes at hand. begin sets where the stream lies and throws away any
 * earlier stream state. read starts zlib on its first call, refills the input as zlib drains it,
 * and fills the caller's buffer in pieces small enough for zlib's 32-bit counts.
 */
#include "platform/imaging/decoders/InflatedStrip.h"

#include <QIODevice>
#include <algorithm>
// zlib reads its input through pointers to const.
#define ZLIB_CONST
#include <zlib.h>

namespace {

// Large enough that reading it costs little beside inflating it.
constexpr size_t kWindowBytes = 256 * 1024;

} // namespace

struct InflatedStrip::Stream {
    z_stream z{};
    bool begun = false;

    // zlib's state is ended only when inflateInit succeeded, so a Stream never read from needs
    // nothing.
    ~Stream() {
        if (begun)
            inflateEnd(&z);
    }
};

InflatedStrip::InflatedStrip() : _stream(std::make_unique<Stream>()) {}

InflatedStrip::~InflatedStrip() = default;

void InflatedStrip::begin(QIODevice* device, quint64 offset, quint64 bytes) {
    // A new Stream ends the old one's zlib state through its destructor, so begin may be called
    // again mid-stream.
    _stream = std::make_unique<Stream>();
    _device = device;
    _atHand = {};
    _at = offset;
    _left = bytes;
    // Only the device path reads through _input; bytes at hand are handed to zlib in place.
    _input.resize(kWindowBytes);
}

void InflatedStrip::begin(QByteArrayView bytes) {
    _stream = std::make_unique<Stream>();
    _device = nullptr;
    _atHand = bytes;
    _at = 0;
    _left = quint64(bytes.size());
}

bool InflatedStrip::read(uchar* into, size_t count, QString& error) {
    z_stream& z = _stream->z;
    // Started on the first read, after begin has set where the bytes lie.
    if (!_stream->begun) {
        if (inflateInit(&z) != Z_OK) {
            error = QStringLiteral("its pixels cannot be inflated: no memory");
            return false;
        }
        _stream->begun = true;
        // Reckoning it took a quarter of a smooth picture's decode.
        inflateValidate(&z, 0);
    }
    while (count > 0) {
        // zlib counts in 32 bits; a row may be longer.
        const size_t part = std::min<size_t>(count, 1u << 30);
        z.next_out = into;
        z.avail_out = uInt(part);
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                if (_left == 0) {
                    error = QStringLiteral("its pixels end before its last row");
                    return false;
                }
                if (!_device) {
                    // zlib counts in 32 bits.
                    const quint64 part = std::min<quint64>(_left, 1u << 30);
                    z.next_in = reinterpret_cast<const Bytef*>(_atHand.data() + _at);
                    z.avail_in = uInt(part);
                    _at += part;
                    _left -= part;
                    continue;
                }
                // The device is shared with libtiff, which moves it.
                const qint64 want = qint64(std::min<quint64>(_left, _input.size()));
                // A short read counts as failure, since _left says those bytes lie in the file.
                if (!_device->seek(qint64(_at)) ||
                    _device->read(reinterpret_cast<char*>(_input.data()), want) != want) {
                    error = QStringLiteral("its pixels cannot be read");
                    return false;
                }
                _at += quint64(want);
                _left -= quint64(want);
                z.next_in = _input.data();
                z.avail_in = uInt(want);
            }
            const int result = inflate(&z, Z_NO_FLUSH);
            // The stream ending while output is still wanted means fewer bytes than asked; ending
            // exactly at the last byte asked for is accepted.
            if (result == Z_STREAM_END && z.avail_out > 0) {
                error = QStringLiteral("its pixels end before its last row");
                return false;
            }
            if (result != Z_OK && result != Z_STREAM_END) {
                error = QStringLiteral("its pixels cannot be inflated: %1")
                            .arg(QString::fromLatin1(z.msg ? z.msg : "damaged data"));
                return false;
            }
        }
        into += part;
        count -= part;
    }
    return true;
}
