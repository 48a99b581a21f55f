#include "platform/imaging/decoders/Decoders.h"

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
// jpeglib.h leaves these to whoever includes it.
#include <cstddef>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The file ended inside a scan: libjpeg made up the rest of it as zeros.
    bool cutInsideScan = false;
};

[[noreturn]] void stop(j_common_ptr decoder) {
    auto* errors = reinterpret_cast<Errors*>(decoder->err);
    (*decoder->err->format_message)(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

constexpr size_t kBufferBytes = 64 * 1024;

// The file's bytes as the device gives them, a buffer at a time.
struct Source {
    jpeg_source_mgr manager;
    QIODevice* device;
    // Its bytes ran out before an end marker, and one stands in for it.
    bool ended = false;
    JOCTET buffer[kBufferBytes];
};

// Warnings (a corrupt byte in a scan) leave the picture as libjpeg makes it;
// a scan that wants bits past the file's end is noted.
void noteMessage(j_common_ptr decoder, int level) {
    if (level >= 0 || decoder->err->msg_code != JWRN_HIT_MARKER || !decoder->is_decompressor)
        return;
    const auto* source =
        reinterpret_cast<const Source*>(reinterpret_cast<j_decompress_ptr>(decoder)->src);
    if (source && source->ended)
        reinterpret_cast<Errors*>(decoder->err)->cutInsideScan = true;
}

// Whether libjpeg made up rows of the picture it decoded: its file ended
// inside a scan. Arithmetic coding stuffs zeros without a warning, so there
// a file ending before its end marker is taken for one cut inside its scan.
bool rowsMadeUp(const jpeg_decompress_struct& decoder, const Errors& errors, const Source& source) {
    return errors.cutInsideScan || (decoder.arith_code && source.ended);
}

void initSource(j_decompress_ptr) {}

boolean fillBuffer(j_decompress_ptr decoder) {
    auto* source = reinterpret_cast<Source*>(decoder->src);
    qint64 read = source->device->read(reinterpret_cast<char*>(source->buffer), kBufferBytes);
    if (read <= 0) {
        // As libjpeg's own sources do at the end: an end marker, and what
        // was decoded stands (the reader tells a file cut short itself).
        source->ended = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        read = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(read);
    return TRUE;
}

void skipBytes(j_decompress_ptr decoder, long count) {
    auto* source = reinterpret_cast<Source*>(decoder->src);
    if (count <= 0)
        return;
    while (size_t(count) > source->manager.bytes_in_buffer) {
        count -= long(source->manager.bytes_in_buffer);
        fillBuffer(decoder);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

constexpr char kCutInsideScan[] = "its file ends inside its picture";

// Errors that jump back to `errors.jump`, and the file's bytes from `file`.
void begin(jpeg_decompress_struct& decoder, Errors& errors, Source& source, QIODevice& file) {
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stop;
    errors.manager.emit_message = noteMessage;
    jpeg_create_decompress(&decoder);
    source.device = &file;
    source.manager.init_source = initSource;
    source.manager.fill_input_buffer = fillBuffer;
    source.manager.skip_input_data = skipBytes;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = termSource;
    decoder.src = &source.manager;
}

// libjpeg's scale, in eighths, that covers `wanted` the closest.
int eighthsFor(QSize natural, QSize wanted) {
    if (!wanted.isValid() || wanted.isEmpty())
        return 8;
    const double factor = std::min(double(natural.width()) / wanted.width(),
                                   double(natural.height()) / wanted.height());
    return std::clamp(int(std::ceil(8 / factor)), 1, 8);
}

} // namespace

namespace LibJpeg {

QImage readCmyk(QIODevice& file, QSize size, MakePixels make,
                const std::function<bool(const CmykBand& band)>& convert, QString& why) {
    jpeg_decompress_struct decoder{};
    Errors errors{};
    // Made before the jump's mark, so that a jump back finds them as they were.
    auto source = std::make_unique<Source>();
    QImage pixels;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        why = QString::fromLocal8Bit(errors.message);
        return {};
    }
    begin(decoder, errors, *source, file);
    jpeg_read_header(&decoder, TRUE);
    if (decoder.num_components != 4) {
        jpeg_destroy_decompress(&decoder);
        why = QStringLiteral("it has %1 components, not four").arg(decoder.num_components);
        return {};
    }
    decoder.out_color_space = JCS_CMYK;
    decoder.scale_num =
        unsigned(eighthsFor(QSize(int(decoder.image_width), int(decoder.image_height)), size));
    decoder.scale_denom = 8;
    jpeg_start_decompress(&decoder);
    // The ink goes where its colours will be, four bytes a pixel either way.
    pixels =
        make(QSize(int(decoder.output_width), int(decoder.output_height)), QImage::Format_RGB32);
    if (pixels.isNull()) {
        jpeg_destroy_decompress(&decoder);
        why = QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
                  .arg(decoder.output_width)
                  .arg(decoder.output_height);
        return {};
    }
    CmykBand converted;
    converted.width = pixels.width();
    converted.bytesPerLine = pixels.bytesPerLine();
    converted.inverted = decoder.saw_Adobe_marker;
    // Rows are handed on in bands of this many, converted while they are
    // still in the processor's cache.
    constexpr int kBandRows = 16;
    JSAMPROW band[kBandRows];
    while (decoder.output_scanline < decoder.output_height) {
        const int first = int(decoder.output_scanline);
        const int count = std::min(kBandRows, int(decoder.output_height) - first);
        for (int i = 0; i < count; ++i)
            band[i] = pixels.scanLine(first + i);
        for (int read = 0; read < count;) {
            const auto got =
                int(jpeg_read_scanlines(&decoder, band + read, JDIMENSION(count - read)));
            if (got <= 0) {
                jpeg_destroy_decompress(&decoder);
                why = QStringLiteral("its scan ends before its last row");
                return {};
            }
            read += got;
        }
        converted.first = pixels.scanLine(first);
        converted.rows = count;
        if (!convert(converted)) {
            jpeg_destroy_decompress(&decoder);
            why = QStringLiteral("its decode was stopped");
            return {};
        }
    }
    jpeg_finish_decompress(&decoder);
    const bool madeUp = rowsMadeUp(decoder, errors, *source);
    jpeg_destroy_decompress(&decoder);
    if (madeUp) {
        why = QString::fromLatin1(kCutInsideScan);
        return {};
    }
    return pixels;
}

QString rowsMadeUp(QIODevice& file) {
    jpeg_decompress_struct decoder{};
    Errors errors{};
    auto source = std::make_unique<Source>();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&decoder);
        return QString::fromLocal8Bit(errors.message);
    }
    begin(decoder, errors, *source, file);
    jpeg_read_header(&decoder, TRUE);
    // Only the scans' coding tells: the smallest scale, the quickest transforms.
    decoder.scale_num = 1;
    decoder.scale_denom = 8;
    decoder.dct_method = JDCT_IFAST;
    decoder.do_fancy_upsampling = FALSE;
    decoder.do_block_smoothing = FALSE;
    jpeg_start_decompress(&decoder);
    JSAMPARRAY row =
        (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                     decoder.output_width * decoder.output_components, 1);
    while (decoder.output_scanline < decoder.output_height)
        if (jpeg_read_scanlines(&decoder, row, 1) == 0)
            break;
    const bool madeUp = rowsMadeUp(decoder, errors, *source);
    jpeg_destroy_decompress(&decoder);
    return madeUp ? QString::fromLatin1(kCutInsideScan) : QString();
}

} // namespace LibJpeg
