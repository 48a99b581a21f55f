#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <array>

// Small image files for the importer tests, made on the spot.

inline const QColor kTopLeft(255, 0, 0);
inline const QColor kTopRight(0, 255, 0);
inline const QColor kBottomLeft(0, 0, 255);
inline const QColor kBottomRight(255, 255, 0);

// A picture whose four quadrants have the four colours above.
QImage quadrantImage(int width, int height);
// Quadrant colours: top left, top right, bottom left, bottom right.
using QuadrantColours = std::array<QColor, 4>;
QImage quadrantImage(int width, int height, const QuadrantColours& colours);
// The quadrants of a picture shown in `frame` of `shot` (pixels of the shot)
// whose centres are not near the colours, named; empty when all are.
QString quadrantMismatches(const QImage& shot, const QRectF& frame, const QuadrantColours& colours,
                           int tolerance);

// The pixels a camera stores for the upright picture when it writes the EXIF
// orientation (1 to 8) that stands them upright again.
QImage storedForOrientation(const QImage& upright, int orientation);
// The upright picture stored as a JPEG under the EXIF orientation, tagged by
// exiv2, with an EXIF thumbnail stored the same way when `thumbnail` is not
// null; the path, or empty on failure.
QString writeOrientedJpeg(const QString& path, const QImage& upright, int orientation,
                          const QImage& thumbnail = QImage());
QImage solidImage(int width, int height, const QColor& color);

// Writes the picture in the format ("jpeg", "png", "tiff") and answers the path.
QString writeImage(const QString& path, const QImage& image, const char* format);
// The picture's bytes in the format, as a web server sends them.
QByteArray encodedImage(const QImage& image, const char* format);

// Adds EXIF data to a written file: the camera make and, when not null, a JPEG thumbnail.
bool addExif(const QString& path, const QString& make, const QImage& thumbnail = QImage());
// Embeds an ICC profile in a written file.
bool embedProfile(const QString& path, const QByteArray& profile);

// The ICC profile of Adobe RGB (1998), whose primaries differ from sRGB's.
QByteArray adobeRGBProfile();
// An RGB ICC profile with wider primaries than Adobe RGB's (those of BT.2020).
QByteArray wideGamutProfile();
// An RGB ICC profile with sRGB's primaries over a plain gamma, with the
// description in the 'desc' tag, or in the multilingual 'dscm' tag only.
QByteArray gammaProfile(double gamma, const char* description,
                        bool multilingualDescription = false);
// A valid ICC profile of a grey colour space.
QByteArray grayProfile();

// Whether every channel of the pixel is within the tolerance of the colour.
bool near(QRgb pixel, const QColor& color, int tolerance = 8);

// What exiv2, as an independent reader, finds in a written file. A TIFF file's
// own structure is listed with the EXIF data; `hasExif` means an EXIF block
// proper (the EXIF directory, a thumbnail's or a camera's tags).
struct MetadataReadBack {
    bool readable = false;
    QByteArray profile;
    bool hasExif = false;
    QString make;
    QSize thumbnail;
    int orientation = 0;    // "Exif.Image.Orientation"; 0: none
    QString xmpOrientation; // "Xmp.tiff.Orientation"; empty: none
};
MetadataReadBack readMetadataBack(const QString& path);
