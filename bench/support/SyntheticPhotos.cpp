/*
 * Generates photo-like test images from gradients plus pseudo-random noise, and saves a numbered
 * series of them as JPEGs. Each image's gradients and starting noise state depend on its seed, so
 * the photos of one series differ from each other.
 */
#include "SyntheticPhotos.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Three xor-shift steps advance the state in place, and the new state is returned.
uint32_t nextNoise(uint32_t& noise) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return noise;
}

} // namespace

QImage syntheticPhoto(int seed, int width, int height, Grain grain) {
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t noise = 2463534242u + uint32_t(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int r = (x * 255 / width + seed * 40) % 256;
            int g = (y * 255 / height + ((x / 97) % 3) * 30) % 256;
            int b = ((x + y) * 255 / (width + height) + seed * 20) % 256;
            const uint32_t bits = nextNoise(noise);
            if (grain == Grain::Fine) {
                // One value from -16 to 15 is added to all three channels alike.
                const int shared = int(bits & 31) - 16;
                r += shared;
                g += shared;
                b += shared;
            } else {
                // Detail of a few pixels (foliage, fabric), light's grain, and
                // each channel's own noise.
                const int detail = ((x * 7 + y * 3) / 5 + (x ^ y) / 3) % 48 - 24;
                // The sum of two 6-bit fields less 63, giving a range of -63 to 63.
                const int light = int(bits & 63) + int((bits >> 6) & 63) - 63;
                r += detail + light + int((bits >> 12) & 31) - 16;
                g += detail + light + int((bits >> 17) & 31) - 16;
                b += detail + light + int((bits >> 22) & 31) - 16;
            }
            // The sums can fall outside 0 to 255, so clamping brings them back into byte range.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

QStringList writeSyntheticPhotos(const QDir& dir, int count, int width, int height,
                                 const QColorSpace& space, Grain grain) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QImage photo = syntheticPhoto(i, width, height, grain);
        photo.setColorSpace(space);
        // Photos are saved as JPEG at quality 90; a failed save ends the process.
        if (!photo.save(path, "jpeg", 90)) {
            std::fprintf(stderr, "Couldn't write %s\n", qPrintable(path));
            std::abort();
        }
        paths.append(path);
    }
    return paths;
}
