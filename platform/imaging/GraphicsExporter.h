#pragma once

#include "platform/foundation/PlatformExport.h"
#include "platform/imaging/UserData.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class HeldFolder;
class QWidget;

// Writes a picture into an image file of one format. The formats are those of
// Qt's image writers ("JPEG", "PNG", "TIFF", "BMP", when the writer is present),
// each with a default file type and file-name extension as four-character codes
// (the extension padded with spaces: 'jpg '). A format's own settings (the JPEG
// quality, the TIFF compression) are kept as bytes, an XML property list, that its
// settings dialog edits; a format without settings has no dialog.
//
// The file gets the format's pixels from Qt's writer; exiv2 then adds the ICC
// profile, the metadata items ('exif', 'iptc', 'xmp ') and an EXIF thumbnail to
// the formats that can hold them (JPEG, PNG, TIFF; a BMP file holds pixels only).
// Metadata is no part of the picture: an item that cannot go along is left out,
// the log says so, and the picture is written.
// Writing goes to a temporary file beside the target that replaces it only when
// every byte is written, so a failed export leaves an existing file as it was.
class LUMISK_PLATFORM_EXPORT GraphicsExporter {
public:
    // Errors, numbered as the platform's file and codec calls number them.
    enum Error : int {
        NoError = 0,
        DiskFullError = -34, // no room left
        IOError = -36,       // any other failure of the system's file calls
        VolumeLockedError = -44,
        ParamError = -50, // no picture, or settings bytes that are not this format's
        WritePermissionError = -61,
        OutOfMemoryError = -108,
        FolderNotFoundError = -120,
        UserCanceledError = -128,
        FileTooLargeError = -1310, // over the largest file the system (or its limit) allows
        CodecError = -8960,        // the encoder refused the picture
    };

    // Codec qualities, as the platform numbers them.
    static constexpr int kCodecLowQuality = 0x100;
    static constexpr int kCodecNormalQuality = 0x200;
    static constexpr int kCodecHighQuality = 0x300;
    static constexpr int kCodecLosslessQuality = 0x400;

    // The installed formats, in a fixed order.
    static QStringList formatNames();
    // Null when no such format is installed.
    static std::unique_ptr<GraphicsExporter> open(const QString& formatName);
    ~GraphicsExporter();
    GraphicsExporter(const GraphicsExporter&) = delete;
    GraphicsExporter& operator=(const GraphicsExporter&) = delete;

    const QString& name() const;
    uint32_t defaultFileType() const;
    uint32_t defaultFileNameExtension() const;

    // Whether the format has settings, and so a settings dialog.
    bool canRequestSettings() const;
    QByteArray settingsAsBytes() const;
    // ParamError, with the settings unchanged, when the bytes are not settings of this format.
    int setSettingsFromBytes(const QByteArray& bytes);
    // Shows the settings dialog over the parent; UserCanceledError when the user cancels.
    int requestSettings(QWidget* parent = nullptr);

    // A codec quality (0 to 1024) that overrides the format's setting; -1: the setting.
    void setCompressionQuality(int codecQuality) { _compressionQuality = codecQuality; }
    int compressionQuality() const { return _compressionQuality; }
    // The ICC profile to embed; empty: none.
    void setColorProfile(QByteArray profile) { _profile = std::move(profile); }
    // Whether an EXIF block is written at all; without it no metadata or thumbnail is.
    void setExifEnabled(bool enabled) { _exifEnabled = enabled; }
    // The metadata items to carry into the file; nothing: none.
    void setMetaData(std::optional<UserData> items) { _metaData = std::move(items); }
    // The largest thumbnail to put in the EXIF block; the empty size: none.
    void setThumbnailSize(QSize maximum) { _thumbnailSize = maximum; }
    // The picture's name in the log, which says what of its metadata was left
    // out of its file; empty: the file's name when written by exportImage, its
    // size otherwise.
    void setPictureName(QString name) { _pictureName = std::move(name); }

    // Writes the picture; NoError or an Error. Its dots per metre, when set,
    // become the file's resolution. The same as encodeImage, then writeFile.
    int exportImage(const QImage& pixels, const QString& path);
    // The whole file's bytes for the picture, metadata and profile included;
    // empty, with `error` set, on failure. Reads the exporter's settings only,
    // so that the bytes can be made on another thread than the one that writes
    // them.
    QByteArray encodeImage(const QImage& pixels, int& error) const;
    // Writes the bytes as the file at the path, replacing it whole or not at
    // all, and syncs its folder so that the name lasts.
    static int writeFile(const QString& path, const QByteArray& bytes);
    // The same as the file `name` of the folder held, relative to it: a link
    // with the name is replaced, not followed out of the folder, and nothing
    // is named once the folder's path leads elsewhere (FolderNotFoundError).
    // The folder is not synced: its holder syncs it once for all its files.
    static int writeFileIn(const HeldFolder& folder, const QString& name, const QByteArray& bytes);
    // The error of a failed file call, from the system's error number.
    static int errorForSystemError(int code);

    // What the exporter knows of one format (defined with the list of formats).
    struct Format;

private:
    explicit GraphicsExporter(const Format& format);
    QByteArray encode(const QImage& pixels, int& error) const;
    QByteArray encodeImage(const QImage& pixels, const QString& name, int& error) const;
    QByteArray addMetadata(const QByteArray& encoded, const QImage& pixels, const QString& name,
                           int& error) const;

    const Format& _format;
    int _quality = kCodecHighQuality; // JPEG setting, codec quality
    int _tiffCompression = 1;         // TIFF setting: 0 none, 1 LZW
    int _compressionQuality = -1;
    QByteArray _profile;
    bool _exifEnabled = false;
    std::optional<UserData> _metaData;
    QSize _thumbnailSize;
    QString _pictureName;
};

// Qt's writer quality (10 to 100) for a codec quality: low (256) is 40, normal
// (512) 75, high (768) 90 and lossless (1024) 100, linear in between; 0 is 10.
LUMISK_PLATFORM_EXPORT int qtQualityForCodecQuality(int codecQuality);
