#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Image;

// Writes one photo into an image file of a chosen format: what a scripted
// entry's export needs of the document's exporter.
class ImageFileExporter {
public:
    virtual ~ImageFileExporter() = default;

    virtual QStringList exporterNames() const = 0;
    virtual void setActiveExporter(const QString& name) = 0;
    virtual void setUsesColorSync(bool flag) = 0;
    virtual void setCreatesThumbnail(bool flag) = 0;
    virtual void setCreatesEXIF(bool flag) = 0;
    // Codec quality (256 low to 1024 lossless).
    virtual void setSpatialQuality(int quality) = 0;
    // The photo's metadata items, flattened as the catalog keeps them.
    virtual void setMetaData(QByteArray metaData) = 0;
    // The name with its extension replaced by the active format's.
    virtual QString fileNameWithExtension(const QString& fileName) = 0;
    // False when the file could not be written; errorString() then says why.
    virtual bool exportImageToFile(Image image, const QString& path) = 0;
    virtual QString errorString() const = 0;
};
