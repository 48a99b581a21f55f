/*
 * Writes two very large test pictures directly through libjpeg and libtiff, one scanline at a
 * time, so only one row buffer is held. Both fill their pixels from sample with a seed that starts
 * at 1, so every run writes the same samples.
 */
#include "support/PicturesAtTheBound.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <vector>

namespace {

// A sample of a smooth picture with grain, as a photo's.
uchar sample(int x, int y, int channel, quint32& seed) {
    // A multiply-add step on a 32-bit seed that wraps. Its top four bits add grain of 0 to 15 to a
    // gradient that rises one step per 64 columns and per 96 rows, and & 0xFF wraps the sum into a
    // byte.
    seed = seed * 1664525u + 1013904223u;
    return uchar((x / 64 + y / 96 + channel * 50 + int(seed >> 28)) & 0xFF);
}

} // namespace

bool writeCmykJpegAtTheBound(const QString& path) {
    QFile profileFile(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    // Without the profile file, no picture is written.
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
    // libjpeg accepts the profile only after jpeg_start_compress and before the first scanline.
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(profile.constData()),
                           unsigned(profile.size()));
    std::vector<uchar> row(size_t(kSideAtTheBound) * 4);
    quint32 seed = 1;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < kSideAtTheBound; ++x)
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + size_t(c)] = sample(x, y, c, seed);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

bool writeOneStripTiffAtTheBound(const QString& path) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSideAtTheBound);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSideAtTheBound);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 1);
    // Setting rows per strip to the full height puts the whole picture in a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSideAtTheBound);
    std::vector<uchar> row(size_t(kSideAtTheBound) * 3);
    quint32 seed = 1;
    bool written = true;
    for (int y = 0; y < kSideAtTheBound && written; ++y) {
        for (int x = 0; x < kSideAtTheBound; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = sample(x, y, c, seed);
        // TIFFWriteScanline returns 1 on success. The first failure ends the loop and becomes the
        // result, and the file is still closed.
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}
