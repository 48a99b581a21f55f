/*
 * Makes the pictures, files and ICC profiles the importer tests use, and reads back what was
 * written. Quadrant and solid pictures are drawn in Qt, turned for an EXIF orientation when
 * needed, and saved through Qt's writers. Files saved this way are then tagged in place with
 * exiv2: camera make, JPEG thumbnail, orientation or ICC profile. Profiles are built with lcms2
 * and saved with their creation time zeroed, so the same profile is the same bytes.
 * readMetadataBack reopens a file with exiv2 alone, so a test can check a file without the
 * importer.
 */
#include "ImageFixtures.h"
#include "ExifFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QPainter>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <string>

QImage quadrantImage(int width, int height) {
    // Uses the four colours declared in the header, in the order top left, top right, bottom left,
    // bottom right.
    return quadrantImage(width, height, {kTopLeft, kTopRight, kBottomLeft, kBottomRight});
}

QImage quadrantImage(int width, int height, const QuadrantColours& colours) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The right and bottom quadrants take the odd pixel, so every pixel is painted. For example, a
    // width of 161 gives 80 columns on the left and 81 on the right.
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, colours[0]);
    painter.fillRect(w, 0, width - w, h, colours[1]);
    painter.fillRect(0, h, w, height - h, colours[2]);
    painter.fillRect(w, h, width - w, height - h, colours[3]);
    return image;
}

QString quadrantMismatches(const QImage& shot, const QRectF& frame, const QuadrantColours& colours,
                           int tolerance) {
    static const char* const kNames[] = {"top left", "top right", "bottom left", "bottom right"};
    QStringList wrong;
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the right column and i / 2 the bottom row. For example, a frame at (10, 20)
        // of 100 x 80 samples quadrant 3 at (85, 80).
        const QPoint centre(int(frame.left() + frame.width() * (i % 2 ? 0.75 : 0.25)),
                            int(frame.top() + frame.height() * (i / 2 ? 0.75 : 0.25)));
        // A centre outside the shot reads as 0, black, and is always reported.
        const QRgb seen = shot.valid(centre) ? shot.pixel(centre) : 0;
        if (!shot.valid(centre) || !near(seen, colours[i], tolerance))
            wrong << QStringLiteral("%1 %2 not %3")
                         .arg(QLatin1String(kNames[i]), QColor(seen).name(), colours[i].name());
    }
    // An empty string means all four quadrants matched.
    return wrong.join(QStringLiteral(", "));
}

QImage storedForOrientation(const QImage& upright, int orientation) {
    // QTransform's rotate(90) turns the picture clockwise on screen, because y grows downwards.
    const QTransform right = QTransform().rotate(90);
    switch (orientation) {
    // Each case stores the inverse of the turn a reader applies for that orientation. For example,
    // 6 asks for a clockwise quarter turn, so the pixels are stored turned a quarter
    // anticlockwise.
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 4:
        return upright.mirrored(false, true);
    case 5: // the transpose: rows become columns
        return upright.transformed(right).mirrored(true, false);
    case 6:
        return upright.transformed(QTransform().rotate(-90));
    case 7: // the transverse: rows become columns the other way round
        return upright.transformed(right).mirrored(false, true);
    case 8:
        return upright.transformed(right);
    // Orientation 1 and any value outside 2 to 8 store the picture as it is.
    default:
        return upright;
    }
}

QString writeOrientedJpeg(const QString& path, const QImage& upright, int orientation,
                          const QImage& thumbnail) {
    // The JPEG is written before any tag, and a failed save returns early without tagging.
    if (writeImage(path, storedForOrientation(upright, orientation), "jpeg").isEmpty())
        return QString();
    const std::string value = std::to_string(orientation);
    // The thumbnail is turned the same way, so it agrees with the stored main picture under one
    // orientation tag.
    const QImage storedThumbnail =
        thumbnail.isNull() ? QImage() : storedForOrientation(thumbnail, orientation);
    return writeExifTags(path, {{"Exif.Image.Orientation", value.c_str()}}, false, storedThumbnail)
               ? path
               : QString();
}

QImage solidImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QString writeImage(const QString& path, const QImage& image, const char* format) {
    // A failed save gives an empty path, which callers test with isEmpty.
    return image.save(path, format, 100) ? path : QString();
}

QByteArray encodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save leaves the array empty.
    image.save(&buffer, format, 100);
    return bytes;
}

namespace {

// The existing metadata is read first, so that writing back keeps the tags already in the file.
// exiv2 signals an open or read failure by throwing, and the callers catch it.
Exiv2::Image::AutoPtr openForWriting(const QString& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    return image;
}

} // namespace

bool addExif(const QString& path, const QString& make, const QImage& thumbnail) {
    try {
        Exiv2::Image::AutoPtr image = openForWriting(path);
        // The tags are edited on a copy, which only takes effect through setExifData.
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = make.toStdString();
        if (!thumbnail.isNull()) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // The thumbnail is encoded as a JPEG at quality 95, in memory.
            thumbnail.save(&buffer, "jpeg", 95);
            Exiv2::ExifThumb(exif).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
        }
        image->setExifData(exif);
        // The changed metadata is written into the file itself.
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

bool embedProfile(const QString& path, const QByteArray& profile) {
    try {
        Exiv2::Image::AutoPtr image = openForWriting(path);
        Exiv2::DataBuf bytes(reinterpret_cast<const Exiv2::byte*>(profile.constData()),
                             long(profile.size()));
        // The profile replaces any profile already in the file.
        image->setIccProfile(bytes);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

QByteArray adobeRGBProfile() {
    return QColorSpace(QColorSpace::AdobeRgb).iccProfile();
}

namespace {

// The bytes of a profile, which is closed. The header's creation time is
// cleared, so that a profile made twice is the same bytes whatever the clock.
QByteArray savedProfile(cmsHPROFILE profile) {
    // The first call, with a null buffer, only asks for the size; the second fills a buffer of
    // that size.
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    // The handle is closed here, so callers must not touch the profile after passing it in.
    cmsCloseProfile(profile);
    // The ICC header keeps its creation date and time in 12 bytes starting at offset 24. A profile
    // shorter than the header is left unchanged.
    constexpr qsizetype kDateTimeOffset = 24;
    constexpr qsizetype kDateTimeSize = 12;
    if (bytes.size() >= kDateTimeOffset + kDateTimeSize)
        std::fill_n(bytes.begin() + kDateTimeOffset, kDateTimeSize, '\0');
    return bytes;
}

} // namespace

QByteArray wideGamutProfile() {
    // D65 white with BT.2020 primaries, and a gamma of 2.2 on all three channels.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

QByteArray gammaProfile(double gamma, const char* description, bool multilingualDescription) {
    cmsCIExyY white;
    // A temperature of 6504 K puts the white point at D65.
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    // The description is stored as a single English (US) entry.
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    // lcms2 writes a 'desc' tag of its own; a null one removes it.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, multilingualDescription ? nullptr : text);
    // When the description is multilingual, the 'desc' tag was removed above, so the description
    // is only in 'dscm'.
    if (multilingualDescription)
        cmsWriteTag(profile, cmsSigProfileDescriptionMLTag, text);
    cmsMLUfree(text);
    return savedProfile(profile);
}

QByteArray grayProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    // The grey profile uses lcms2's D50 white point.
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

bool near(QRgb pixel, const QColor& color, int tolerance) {
    // Each channel must be within the tolerance, inclusive, and alpha is not compared. For
    // example, with a tolerance of 8, red 247 matches 255 and red 246 does not.
    return std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

MetadataReadBack readMetadataBack(const QString& path) {
    MetadataReadBack found;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
#pragma GCC diagnostic pop
        image->readMetadata();
        // readable is set only once readMetadata has returned without throwing.
        found.readable = true;
        if (image->iccProfileDefined())
            found.profile = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                                       image->iccProfile()->size_);
        const Exiv2::ExifData& exif = image->exifData();
        // A TIFF file's own structure is listed with the EXIF data; an EXIF block
        // proper adds the EXIF directory, the thumbnail's or a camera's tags.
        for (const Exiv2::Exifdatum& datum : exif) {
            // Tags in these groups, or a Make or ExifTag entry, mean there is an EXIF block proper
            // and not just a TIFF file's own structure.
            const std::string group = datum.groupName();
            if (group == "Photo" || group == "Thumbnail" || group == "GPSInfo" ||
                datum.key() == "Exif.Image.Make" || datum.key() == "Exif.Image.ExifTag")
                found.hasExif = true;
        }
        const auto make = exif.findKey(Exiv2::ExifKey("Exif.Image.Make"));
        if (make != exif.end())
            found.make = QString::fromStdString(make->toString());
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end())
            found.orientation = int(orientation->toLong());
        const Exiv2::XmpData& xmp = image->xmpData();
        const auto xmpOrientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xmpOrientation != xmp.end())
            found.xmpOrientation = QString::fromStdString(xmpOrientation->toString());
        // The copy is empty when there is no thumbnail; otherwise only its decoded size is kept.
        const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(exif).copy();
        if (thumbnail.size_ > 0)
            found.thumbnail =
                QImage::fromData(
                    QByteArray(reinterpret_cast<const char*>(thumbnail.pData_), thumbnail.size_))
                    .size();
    } catch (...) {
    }
    return found;
}
