#include "platform/imaging/decoders/Decoders.h"

#include <algorithm>
#include <memory>
#include <webp/decode.h>

namespace {

// The file's bytes are handed to libwebp this many more at a time, and the
// decode looks between them whether to stop.
constexpr size_t kStepBytes = 256 * 1024;

struct DecoderDeleter {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

} // namespace

namespace LibWebp {

bool readScaled(QByteArrayView whole, QSize size, DecodedPicture& out, QString& why) {
    const auto* data = reinterpret_cast<const uint8_t*>(whole.data());
    const auto total = size_t(whole.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        why = QStringLiteral("libwebp cannot start");
        return false;
    }
    if (WebPGetFeatures(data, total, &config.input) != VP8_STATUS_OK) {
        why = QStringLiteral("its header cannot be read");
        return false;
    }
    if (config.input.has_animation) {
        why = QStringLiteral("it is animated");
        return false;
    }
    if (size.isEmpty() || size.width() > config.input.width ||
        size.height() > config.input.height) {
        why = QStringLiteral("it is not made larger");
        return false;
    }
    const bool alpha = config.input.has_alpha;
    QImage* pixels = out.pixels(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!pixels) {
        why = QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
                  .arg(size.width())
                  .arg(size.height());
        return false;
    }
    // Made smaller, where it is asked smaller, as its rows are decoded,
    // straight into the picture, whose layout on this byte order is blue,
    // green, red, alpha.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 is blue, green, red, alpha in memory");
    config.options.use_scaling = size != QSize(config.input.width, config.input.height);
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels->bits();
    config.output.u.RGBA.stride = int(pixels->bytesPerLine());
    config.output.u.RGBA.size = size_t(pixels->sizeInBytes());
    const std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) {
        why = QStringLiteral("libwebp cannot start");
        return false;
    }
    for (size_t given = std::min(kStepBytes, total);; given = std::min(given + kStepBytes, total)) {
        if (out.stopped()) {
            why = QStringLiteral("its decode was stopped");
            return false;
        }
        // The bytes grow in place: none is copied.
        const VP8StatusCode status = WebPIUpdate(decoder.get(), data, given);
        if (status == VP8_STATUS_OK)
            return true;
        if (status != VP8_STATUS_SUSPENDED || given == total) {
            why = status == VP8_STATUS_SUSPENDED
                      ? QStringLiteral("its file ends before its picture")
                      : QStringLiteral("its picture cannot be decoded (libwebp's status %1)")
                            .arg(int(status));
            return false;
        }
    }
}

} // namespace LibWebp
