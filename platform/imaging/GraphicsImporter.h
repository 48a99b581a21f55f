#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/imaging/UserData.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>

class PictureReader;

// Reads one image file and draws it into an offscreen picture. Image 1 is the
// picture itself; image 2 is the thumbnail embedded in the file's EXIF data,
// present only when the file has one. Drawing maps the current image's natural
// bounds through the matrix into the coordinates of the destination, whose
// top-left pixel sits at the destination's origin; a picture drawn smaller
// than its natural size is decoded at the smaller size.
class LUMISK_PLATFORM_EXPORT GraphicsImporter {
public:
    // Qualities, as the platform's codecs number them.
    static constexpr uint32_t kCodecLowQuality = 0x100;
    static constexpr uint32_t kCodecNormalQuality = 0x200;
    static constexpr uint32_t kCodecHighQuality = 0x300;
    static constexpr uint32_t kCodecLosslessQuality = 0x400;
    // Flag: draw the pixels as they are, ignoring any destination profile.
    static constexpr uint32_t kDontUseColorMatching = 8;
    // Metadata item types.
    static constexpr uint32_t kExifItemType = fourCharCode("exif");
    static constexpr uint32_t kXmpItemType = fourCharCode("xmp ");
    static constexpr uint32_t kIptcItemType = fourCharCode("iptc");
    // Item of image 2's metadata that marks it as a thumbnail by holding the word "n=th".
    static constexpr uint32_t kThumbnailItemType = fourCharCode("nth?");
    // Offscreen rectangles are 16-bit, so no image side may exceed this: a
    // longer one is not drawn.
    static constexpr int kMaxSide = 32767;

    struct ImageDescription {
        uint32_t codecType = 0; // four-character code of the compression
        uint32_t spatialQuality = 0;
        QSize size;
    };

    // Null when the file is not an image we can read: bytes that the picture
    // reader refuses, with a log line that names the file and why, which also
    // goes to `refusal` when given. Every byte of the file is read once (see
    // PictureReader::ofFile); devices and pipes are never opened.
    static std::unique_ptr<GraphicsImporter> forFile(const QString& path,
                                                     QString* refusal = nullptr);
    // The whole file: nothing when the path names no regular file or one
    // larger than any picture we decode. Devices and pipes are never opened.
    static std::optional<QByteArray> readFile(const QString& path);
    // An importer of bytes read with readFile(); `path` names them.
    static std::unique_ptr<GraphicsImporter> forData(const QString& path, QByteArray bytes);
    // Lower-case extensions of the files that can be read.
    static QStringList fileExtensions();
    ~GraphicsImporter();
    GraphicsImporter(const GraphicsImporter&) = delete;
    GraphicsImporter& operator=(const GraphicsImporter&) = delete;

    const QString& path() const;
    // The bytes its metadata is read from: the whole file, or a JPEG's
    // segments up to its first scan.
    const QByteArray& metadataBytes() const;

    int imageCount();
    int imageIndex() const { return _imageIndex; }
    bool setImageIndex(int index);

    // Of the current image, at the origin; nothing when it cannot be read.
    std::optional<QRect> naturalBounds();

    QTransform matrix() const { return _matrix; }
    void setMatrix(const QTransform& matrix) { _matrix = matrix; }
    // Sets the matrix that maps the natural bounds onto the rectangle.
    bool setBoundsRect(const QRect& bounds);
    // The natural bounds as the matrix places them.
    std::optional<QRect> boundsRect();

    uint32_t quality() const { return _quality; }
    void setQuality(uint32_t quality) { _quality = quality; }
    uint32_t flags() const { return _flags; }
    void setFlags(uint32_t flags) { _flags = flags; }
    // The profile drawn pixels are matched to; empty: no matching.
    void setDestinationColorProfile(QByteArray profile) {
        _destinationProfile = std::move(profile);
    }

    // The picture to draw into (32-bit, not owned) and the coordinates of its top-left pixel.
    void setGWorld(QImage* pixels, QPoint origin);
    // A colour the destination is first filled with wherever the drawing will not
    // cover it with opaque pixels, so that a caller need not clear a buffer the
    // picture overwrites anyway; none: the destination is drawn over as it is.
    void setEraseColor(std::optional<QRgb> color) { _eraseColor = color; }
    bool draw();
    // Why the last draw() failed, when its picture could not be read (the
    // reader has logged it); empty after any other failure.
    const QString& failure() const { return _failure; }
    // What draw() holds at once, at most, beside a destination of that size
    // and origin, with the matrix as it is: the decode, and the picture it
    // makes where it does not decode into the destination; 0 when there is
    // no picture.
    qint64 drawBytes(QSize destination, QPoint origin);

    // The ICC profile embedded in the file; empty when it has none.
    QByteArray colorProfile();
    // The current image's metadata; nothing when it cannot be read.
    std::optional<UserData> metaData();
    std::optional<ImageDescription> imageDescription();
    // The name of the decoder that reads the file.
    std::optional<QString> componentName();

private:
    // How draw() lays the current image into a destination.
    struct Placement {
        enum class Kind {
            // Outside the destination, or too small to show.
            Nothing,
            // Decoded at the size drawn, then turned or mirrored without resampling.
            Aligned,
            // Decoded no larger than drawn, then resampled.
            Resampled,
        };
        Kind kind = Kind::Nothing;
        QSize decoded;
        // Aligned: the turn or mirror after the decode, and where the picture
        // lands; whether it fills the destination unturned.
        QTransform turn;
        QPoint at;
        bool fills = false;
        // Resampled: from the decoded picture to the destination's pixels.
        QTransform toPixels;
    };

    explicit GraphicsImporter(std::unique_ptr<PictureReader> reader);
    // Nothing when the current image cannot be read.
    std::optional<Placement> placement(QSize destination, QPoint origin);
    void loadMetadata();
    // The reader of the current image.
    const PictureReader* currentReader();
    // Decodes into `into`'s pixels when the decoder's size and format match them.
    QImage decode(QSize size, QImage into = QImage());
    QImage prepareForDrawing(QImage picture);
    void matchForDrawing(QImage& picture);
    // Fills the destination with the erase colour unless the picture, placed
    // at `at`, covers it with opaque pixels.
    void eraseUnlessCovered(const QImage& picture, QPoint at);

    std::unique_ptr<PictureReader> _reader;
    int _imageIndex = 1;
    QTransform _matrix;
    uint32_t _quality = kCodecNormalQuality;
    uint32_t _flags = 0;
    QByteArray _destinationProfile;
    QImage* _destination = nullptr;
    QPoint _origin;
    std::optional<QRgb> _eraseColor;
    QString _failure;

    bool _metadataLoaded = false;
    QByteArray _profile;
    QByteArray _thumbnail;
    std::unique_ptr<PictureReader> _thumbnailReader;
    UserData _userData;
};
