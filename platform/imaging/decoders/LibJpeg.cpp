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
// After jpeglib.h, which they need; jpegint.h for the entropy decoder's
// MCUs, counted to tell where a cut scan's made-up pixels begin.
#include <jerror.h>
#include <jpegint.h>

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

// Whether libjpeg made up pixels of the picture it decoded: its file ended
// inside a scan. Arithmetic coding stuffs zeros without a warning, so there
// a file ending before its end marker is taken for one cut inside its scan.
bool pixelsMadeUp(const jpeg_decompress_struct& decoder, const Errors& errors,
                  const Source& source) {
    return errors.cutInsideScan || (decoder.arith_code && source.ended);
}

// The MCUs of a picture in one Huffman-coded scan, counted as libjpeg decodes
// them, and the first whose bits ran out: libjpeg made it up in part, and
// every one after it whole.
struct McuCount {
    boolean (*decode)(j_decompress_ptr, JBLOCKROW*) = nullptr;
    qint64 decoded = 0;
    qint64 firstMadeUp = -1;
};

boolean decodeCounted(j_decompress_ptr decoder, JBLOCKROW* blocks) {
    auto* count = static_cast<McuCount*>(decoder->client_data);
    const bool hadRunOut = decoder->entropy->insufficient_data;
    const boolean decoded = count->decode(decoder, blocks);
    if (decoded) {
        if (!hadRunOut && decoder->entropy->insufficient_data && count->firstMadeUp < 0)
            count->firstMadeUp = count->decoded;
        ++count->decoded;
    }
    return decoded;
}

// Counts the MCUs of a decode begun (jpeg_start_decompress) where its picture
// is in one Huffman-coded scan, which is decoded as the rows are read; of
// several scans, the first are decoded by then, and what a later one lacks
// is not told by where its bits ran out.
void countMcus(jpeg_decompress_struct& decoder, McuCount& count) {
    if (jpeg_has_multiple_scans(&decoder) || decoder.arith_code || !decoder.entropy)
        return;
    count.decode = decoder.entropy->decode_mcu;
    decoder.client_data = &count;
    decoder.entropy->decode_mcu = decodeCounted;
}

constexpr char kCutInsideScan[] = "its file ends inside its picture";

// Why the pixels libjpeg made up are not read past; empty when none were, or
// where its file ends inside its last row of MCUs past the row's first: every
// row of pixels then holds pixels of the file, and the few made up at the
// bottom right are as libjpeg, and every reader on it, makes them. `mended`
// then says so.
QString madeUpVerdict(const jpeg_decompress_struct& decoder, const Errors& errors,
                      const Source& source, const McuCount& count, QString& mended) {
    if (!pixelsMadeUp(decoder, errors, source))
        return {};
    const qint64 across = decoder.MCUs_per_row;
    if (count.decode && count.firstMadeUp >= 0 && across > 0 &&
        count.firstMadeUp / across == qint64(decoder.MCU_rows_in_scan) - 1 &&
        count.firstMadeUp % across > 0) {
        mended = QStringLiteral("its file ends inside its last row of blocks, whose last %1 of "
                                "%2 are made up as libjpeg makes them")
                     .arg(across - count.firstMadeUp % across)
                     .arg(across);
        return {};
    }
    return QString::fromLatin1(kCutInsideScan);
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
                const std::function<bool(const CmykBand& band)>& convert, QString& why,
                QString& mended) {
    jpeg_decompress_struct decoder{};
    Errors errors{};
    McuCount count;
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
    countMcus(decoder, count);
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
    const QString madeUp = madeUpVerdict(decoder, errors, *source, count, mended);
    jpeg_destroy_decompress(&decoder);
    if (!madeUp.isEmpty()) {
        why = madeUp;
        return {};
    }
    return pixels;
}

QString rowsMadeUp(QIODevice& file, QString& mended) {
    jpeg_decompress_struct decoder{};
    Errors errors{};
    McuCount count;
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
    countMcus(decoder, count);
    JSAMPARRAY row =
        (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                     decoder.output_width * decoder.output_components, 1);
    while (decoder.output_scanline < decoder.output_height)
        if (jpeg_read_scanlines(&decoder, row, 1) == 0)
            break;
    const QString madeUp = madeUpVerdict(decoder, errors, *source, count, mended);
    jpeg_destroy_decompress(&decoder);
    return madeUp;
}

} // namespace LibJpeg
