/*
 * Writes the large test pictures and their smaller kin, through each format's own library
 * (libjpeg, libtiff, libpng, libwebp) or, for BMP and Targa, from header bytes built by hand.
 * Every writer draws its samples from fillRow: a gradient, with grain from a generator seeded at 1
 * for each picture, so a given call writes the same pixels each time. Each writer returns false
 * when opening, encoding or writing fails. The WebP with a damaged EXIF chunk is made by writing
 * the bound WebP, then appending to it and patching its RIFF size.
 */
#include "support/PicturesAtTheBound.h"

#include "support/HostilePictures.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <vector>
#include <webp/encode.h>

using namespace HostilePictures;

namespace {

// A sample of a smooth picture with grain, as a photo's.
uchar sample(int x, int y, int channel, quint32& seed) {
    // A linear congruential step whose top 4 bits, 0 to 15, are the grain. The base steps every 64
    // columns and 96 rows, with channels 50 apart: at x 640, y 960, channel 1 it is 10 + 10 + 50 =
    // 70, plus grain.
    seed = seed * 1664525u + 1013904223u;
    return uchar((x / 64 + y / 96 + channel * 50 + int(seed >> 28)) & 0xFF);
}

// The same without the grain.
uchar smoothSample(int x, int y, int channel) {
    return uchar((x / 64 + y / 96 + channel * 50) & 0xFF);
}

// A row of 8-bit samples, `channels` a pixel.
void fillRow(std::vector<uchar>& row, int width, int y, int channels, bool grain, quint32& seed) {
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            row[size_t(x) * size_t(channels) + size_t(c)] =
                grain ? sample(x, y, c, seed) : smoothSample(x, y, c);
}

bool writeTiff(const QString& path, const char* mode, int width, int height, bool grain,
               int rowsPerStrip, int compression = COMPRESSION_ADOBE_DEFLATE) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // A ZIPQUALITY of 1 asks deflate for its fastest level.
    if (compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<uchar> row(size_t(width) * 3);
    quint32 seed = 1;
    bool written = true;
    // Stops at the first scanline that libtiff fails to write; the file is closed either way and
    // the failure returned.
    for (int y = 0; y < height && written; ++y) {
        fillRow(row, width, y, 3, grain, seed);
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}

// A header, then rows of 8-bit samples in blue, green, red order, bottom row
// first, each of `rowBytes`.
bool writeRows(const QString& path, const QByteArray& header, QSize size, qsizetype rowBytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    // The buffer starts zeroed and fillRow writes only its first width × 3 bytes, so a BMP's row
    // padding goes out as zeros.
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    quint32 seed = 1;
    // Rows go out from y = height - 1 down to 0, so the file's first row is the picture's bottom
    // one, and the seed advances in that order.
    for (int y = size.height() - 1; y >= 0; --y) {
        fillRow(row, size.width(), y, 3, true, seed);
        if (file.write(reinterpret_cast<const char*>(row.data()), rowBytes) != rowBytes)
            return false;
    }
    return true;
}

} // namespace

bool writeCmykJpegAtTheBound(const QString& path) {
    // The profile is read from a fixed system path; without it, no file is made.
    QFile profileFile(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    if (!profileFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray profile = profileFile.readAll();
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = kSideAtTheBound;
    info.image_height = kSideAtTheBound;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes the profile only after jpeg_start_compress and before the first scanline, so
    // this call must stay between them.
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()),
                           unsigned(profile.size()));
    std::vector<uchar> row(size_t(kSideAtTheBound) * 4);
    quint32 seed = 1;
    while (info.next_scanline < info.image_height) {
        fillRow(row, kSideAtTheBound, int(info.next_scanline), 4, true, seed);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

bool writeOneStripTiffAtTheBound(const QString& path) {
    return writeTiff(path, "w", kSideAtTheBound, kSideAtTheBound, true, kSideAtTheBound);
}

bool writeStripsTiffAtTheBound(const QString& path) {
    return writeTiff(path, "w", kSideAtTheBound, kSideAtTheBound, true, 64);
}

bool writeSmoothBigTiffAtTheBound(const QString& path) {
    // Mode "w8" makes libtiff write BigTIFF: one row short of the side, in a single strip of all
    // its rows.
    return writeTiff(path, "w8", kSideAtTheBound, kSideAtTheBound - 1, false, kSideAtTheBound - 1);
}

namespace {

// An RGB PNG with a photo's grain or smooth, interlaced or not.
bool writePng(const QString& path, QSize size, int level, bool grain, bool interlaced) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here from any later call; the structures and the file
    // are then freed before returning false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Interlaced, every row is handed over once a pass; libpng takes the
    // pixels of those in the pass.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    std::vector<uchar> row(size_t(size.width()) * 3);
    for (int pass = 0; pass < passes; ++pass) {
        quint32 seed = 1;
        for (int y = 0; y < size.height(); ++y) {
            if (!interlaced || PNG_ROW_IN_INTERLACE_PASS(y, pass))
                fillRow(row, size.width(), y, 3, grain, seed);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

} // namespace

bool writePng(const QString& path, QSize size, int level) {
    return writePng(path, size, level, true, false);
}

bool writePngAtTheBound(const QString& path) {
    return writePng(path, QSize(kSideAtTheBound, kSideAtTheBound), 1, true, false);
}

bool writeSmoothInterlacedPngAtTheBound(const QString& path) {
    return writePng(path, QSize(kSideAtTheBound, kSideAtTheBound), 1, false, true);
}

bool writeWebpAtTheBound(const QString& path) {
    return writeWebp(path, QSize(kWebpSideAtTheBound, kWebpSideAtTheBound));
}

bool writeWebp(const QString& path, QSize size, float quality) {
    const int width = size.width();
    const int height = size.height();
    // The whole picture is held in memory: at 16383 square and three bytes a pixel, 805208067
    // bytes.
    std::vector<uchar> pixels(size_t(width) * size_t(height) * 3);
    std::vector<uchar> row(size_t(width) * 3);
    quint32 seed = 1;
    for (int y = 0; y < height; ++y) {
        fillRow(row, width, y, 3, true, seed);
        std::copy(row.begin(), row.end(), pixels.begin() + std::ptrdiff_t(y) * width * 3);
    }
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return false;
    // The fastest coding: the bench's setup is not what is measured. The
    // modes of a picture this large overflow the first partition's 512 KB
    // unless they are of one segment, coded coarser.
    config.method = 0;
    config.quality = quality;
    config.segments = 1;
    config.sns_strength = 0;
    config.partition_limit = 100;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // The encoded bytes collect in writer.mem through WebPMemoryWrite; the picture is freed
    // whether or not encoding succeeded.
    const bool encoded =
        WebPPictureImportRGB(&picture, pixels.data(), width * 3) && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    QFile file(path);
    // Nothing is written unless encoding succeeded, and the memory writer is cleared on every
    // path.
    const bool written = encoded && file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(writer.mem),
                                    qint64(writer.size)) == qint64(writer.size);
    WebPMemoryWriterClear(&writer);
    return written;
}

QByteArray runLengthTarga(QSize size) {
    const int width = size.width();
    const int height = size.height();
    // Type byte 10 is Targa's run-length truecolour, followed by the width and height
    // little-endian, then 0x18 for 24 bits a pixel and a zero descriptor byte.
    QByteArray bytes = QByteArray(2, '\0') + char(10) + QByteArray(9, '\0');
    bytes +=
        littleEndian16(quint16(width)) + littleEndian16(quint16(height)) + QByteArray("\x18\0", 2);
    // Each run of up to 128 pixels takes 4 bytes, about a 32nd of the pixel count: 16384 square
    // reserves 8388608 bytes more.
    bytes.reserve(bytes.size() + qsizetype(width) * height / 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 128) {
            // The last run of a row ends with it.
            bytes += char(0x80 | (std::min(128, width - x) - 1));
            // Three colour bytes: a fixed 128, then one rising with the row and one with the
            // column, each from 0 to 255. max(…, 1) keeps a side of 1 from dividing by zero.
            bytes += char(128);
            bytes += char(y * 255 / std::max(height - 1, 1));
            bytes += char(x * 255 / std::max(width - 1, 1));
        }
    return bytes;
}

QByteArray runLengthTargaAtTheBound() {
    return runLengthTarga(QSize(kSideAtTheBound, kSideAtTheBound));
}

bool writeRunLengthTargaAtTheBound(const QString& path) {
    const QByteArray bytes = runLengthTargaAtTheBound();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeBmpAtTheBound(const QString& path) {
    return writeBmp(path, QSize(kSideAtTheBound, kSideAtTheBound));
}

bool writeBmp(const QString& path, QSize size) {
    const int width = size.width();
    const int height = size.height();
    // Rows of whole 32-bit words.
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) / 4 * 4;
    // Pixels start after the 14-byte file header and the 40-byte info header.
    const quint32 pixelsAt = 14 + 40;
    QByteArray header("BM");
    // File size, reserved, pixel offset, info header size, width, then a positive height, which
    // puts rows bottom first, as writeRows writes them.
    for (const quint32 field : {quint32(pixelsAt + rowBytes * height), 0u, pixelsAt, 40u,
                                quint32(width), quint32(height)})
        header += littleEndian32(field);
    header += littleEndian16(1) + littleEndian16(24);
    // No compression, then the pixel data's size, the two resolutions, and zero for the colours
    // used and the colours important.
    for (const quint32 field : {0u, quint32(rowBytes * height), 2835u, 2835u, 0u, 0u})
        header += littleEndian32(field);
    return writeRows(path, header, size, rowBytes);
}

bool writeStoredTarga(const QString& path, QSize size) {
    // Type byte 2, stored truecolour; its rows carry no padding, width × 3 bytes each.
    const QByteArray header = QByteArray(2, '\0') + char(2) + QByteArray(9, '\0') +
                              littleEndian16(quint16(size.width())) +
                              littleEndian16(quint16(size.height())) + QByteArray("\x18\0", 2);
    return writeRows(path, header, size, qsizetype(size.width()) * 3);
}

bool writeStoredTiff(const QString& path, QSize size) {
    return writeTiff(path, "w", size.width(), size.height(), true, 64, COMPRESSION_NONE);
}

bool writeWebpWithExifPastItsEndAtTheBound(const QString& path) {
    if (!writeWebpAtTheBound(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Sixteen bytes of EXIF, while the chunk's size field claims 17, one byte past the end of the
    // file.
    const QByteArray exif("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);
    const QByteArray chunk = "EXIF" + littleEndian32(quint32(exif.size() + 1)) + exif;
    const qint64 size = file.size() + chunk.size();
    // Appends the chunk, then rewrites the RIFF size at offset 4 as the new file size less 8, so
    // the chunk lies within the RIFF and only its own claim overruns.
    return file.seek(file.size()) && file.write(chunk) == chunk.size() && file.seek(4) &&
           file.write(littleEndian32(quint32(size - 8))) == 4;
}
