#pragma once

#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"
#include "utilities/GWorld.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

class GraphicsImporter;

// Keys of the component information dictionary.
inline constexpr const char* kComponentNameKey = "componentName";
inline constexpr const char* kCodecTypeKey = "codecType";
inline constexpr const char* kSpatialQualityKey = "spatialQuality";
inline constexpr const char* kHadColorSyncKey = "hadColorSync";
inline constexpr const char* kHadThumbnailKey = "hadThumbnail";
inline constexpr const char* kFileTypeKey = "fileType";
inline constexpr const char* kExtensionKey = "extension";

// Decodes one image file for the photo catalog: its natural size, the photo at a
// requested size turned, colour-matched and adjusted, its thumbnail, metadata
// and component information. A cache of the last decoded picture, under a
// lock that no decode or read of a file holds, spares a change of an
// adjustment alone a second decode of the file. An importer serves one
// request.
class Importer {
public:
    // Null when the file cannot be opened as an image, with why in `refusal`
    // when given; paths that name no regular file (pipes, devices) are
    // refused without being opened.
    static std::unique_ptr<Importer> initWithFile(const QString& path, QString* refusal = nullptr);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // The types of the image files that can be read: their extensions and
    // their type codes as file-type lists spell them ("'JPEG'").
    static QStringList validExtensions();
    // Forgets the cached picture when it was decoded from that file.
    static void flushCachedGWorld(const QString& path);
    static bool isGWorldCached(const QString& path);

    // Natural pixel size; the zero size on failure.
    Size size();

    // What a photo's file tells before its pixels are decoded.
    struct Header {
        // The natural pixel size; zero when the picture would not be decoded.
        Size pixelSize = kZeroSize;
        // Why it would not be decoded, when it would not.
        QString refusal;
        // The rotation that stands the photo upright, as its EXIF orientation
        // asks: a half turn for orientations 3 and 4, a quarter turn right
        // (90) for 5 and 6, left (-90) for 7 and 8, none for any other. The
        // mirror of 2, 4, 5 and 7 is no turn: the decode sets the pixels the
        // right way round before they turn.
        float uprightRotation = 0;
    };
    // Of the file, what judging it takes (see PictureReader::headerOfFile):
    // no pixels but a GIF's.
    static Header headerOfFile(const QString& path,
                               FileAccess::Seen seen = FileAccess::Seen::nothing());
    // The same of a whole file's bytes, which `name` names for a message.
    static Header headerOfBytes(const QString& name, const QByteArray& bytes);

    float rotationAngle() const { return _rotationAngle; }
    void setRotationAngle(float degrees) { _rotationAngle = degrees; }
    float sharpness() const { return _sharpness; }
    void setSharpness(float sharpness) { _sharpness = sharpness; }
    float contrast() const { return _contrast; }
    void setContrast(float contrast) { _contrast = contrast; }
    float saturation() const { return _saturation; }
    void setSaturation(float saturation) { _saturation = saturation; }
    float brightness() const { return _brightness; }
    void setBrightness(float brightness) { _brightness = brightness; }
    uint32_t renderQuality() const { return _renderQuality; }
    void setRenderQuality(uint32_t quality) { _renderQuality = quality; }
    const QList<QByteArray>& redEyeArray() const { return _redEyeArray; }
    void setRedEyeArray(QList<QByteArray> redEyeArray) { _redEyeArray = std::move(redEyeArray); }
    bool usesColorSync() const { return _useColorSync; }
    void setUsesColorSync(bool flag) { _useColorSync = flag; }

    // The photo at the requested pixel size (zero: natural), mirrored as its
    // file's EXIF orientation asks, with rotation, colour matching, the
    // adjustments and red-eye correction; null on failure.
    Image getImageWithSize(Size requested);
    // A plain thumbnail at the requested size (zero: natural), from the file's
    // embedded thumbnail when it has one, mirrored as the photo is and turned
    // by the rotation; null on failure.
    Image getThumbnailWithSize(Size requested);
    // Why the last of the two requests above gave no picture, when the
    // file's picture could not be read (the reader has logged it); empty when
    // it gave one, or when it failed otherwise (no memory for the picture).
    const QString& failure() const { return _failure; }
    // The file's metadata as flattened items; null when it cannot be read.
    QByteArray getMetaData();
    QVariantMap getComponentInfo();
    void applyRedEyeToBitmap(QImage& bitmap) const;

private:
    Importer(std::unique_ptr<GraphicsImporter> importer, QString path);
    // The EXIF orientation of the file's bytes, read once.
    int exifOrientation();
    // Decodes into a new world for the request, colour-matched to the display
    // profile when asked to; the profile its pixels are in.
    GWorldPtr decodeWorld(Size requested, const QByteArray& display, QByteArray& profile,
                          Size& natural);
    Image imageWithSize(Size requested);
    Image drawThumbnail(Size requested);
    // Keeps why the request gave no picture.
    Image noteFailure(Image picture);

    std::unique_ptr<GraphicsImporter> _gi;
    float _sharpness = 0;
    float _contrast = 1.0f;
    float _saturation = 1.0f;
    float _brightness = 1.0f;
    float _rotationAngle = 0;
    uint32_t _renderQuality;
    QList<QByteArray> _redEyeArray;
    QString _filePath;
    std::optional<int> _exifOrientation;
    QString _failure;
    Size _naturalBounds;
    bool _useColorSync = false;
    bool _hadColorSync = false;
    // Files carry no type code on this platform, so this stays 0.
    int32_t _fileType = 0;
};

// Whether image 2 of the importer's file is an embedded thumbnail with a size.
bool HasEmbeddedThumbnail(GraphicsImporter& importer);
