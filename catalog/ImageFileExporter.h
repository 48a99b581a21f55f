#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class HeldFolder;
class Image;

// Writes one photo into an image file of a chosen format: what the exports of
// photos need of the document's exporter. One exporter serves one thread; a
// clone serves another.
class ImageFileExporter {
public:
    virtual ~ImageFileExporter() = default;

    // Another exporter with the same format, settings and choices.
    virtual std::unique_ptr<ImageFileExporter> clone() const = 0;

    virtual QStringList exporterNames() const = 0;
    virtual void setActiveExporter(const QString& name) = 0;
    virtual void setUsesColorSync(bool flag) = 0;
    virtual void setCreatesThumbnail(bool flag) = 0;
    virtual void setCreatesEXIF(bool flag) = 0;
    // Codec quality (256 low to 1024 lossless).
    virtual void setSpatialQuality(int quality) = 0;
    // The photo's metadata items, flattened as the catalog keeps them.
    virtual void setMetaData(QByteArray metaData) = 0;
    // The name the log gives the picture when some of its metadata cannot go
    // into its file (the file's path, where known).
    virtual void setPictureName(const QString&) {}
    // Whether photos are written whole, without their crops.
    virtual bool ignoresCrop() const = 0;
    // The name with its extension replaced by the active format's.
    virtual QString fileNameWithExtension(const QString& fileName) = 0;
    // False when the file could not be written; errorString() then says why.
    virtual bool exportImageToFile(Image image, const QString& path) = 0;
    // The same in two steps: the file's bytes (none on failure), then the
    // file written whole or not at all.
    virtual std::optional<QByteArray> encodeImage(Image image) = 0;
    virtual bool writeEncodedToFile(const QByteArray& bytes, const QString& path) = 0;
    // The bytes written whole or not at all as the file `name` of the folder
    // held, relative to it; nothing is named once its path leads elsewhere.
    // The folder is not synced: its holder syncs it once for all its files.
    virtual bool writeEncodedInto(const HeldFolder& folder, const QString& name,
                                  const QByteArray& bytes) = 0;
    virtual QString errorString() const = 0;
};
