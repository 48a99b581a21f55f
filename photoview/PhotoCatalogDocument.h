#pragma once

#include <QPointer>
#include <QString>

class Document;
class VQFileCatalog;

// Posted (queued, coalesced) by a catalog document, object the document, when
// its enhancement defaults have changed.
inline constexpr char kPixelEnhancemntChangedNotify[] = "PixelEnhancemntChangedNotify";

// What the photograph panel and the photo palettes use of the catalog document
// whose photos they show and edit.
class PhotoCatalogDocument {
public:
    virtual ~PhotoCatalogDocument() = default;

    // The document itself: its display name, its undo manager, the object of
    // the notices it posts, and gone when it is destroyed.
    virtual Document& photoDocument() = 0;
    virtual VQFileCatalog& fileCatalog() const = 0;
    // Makes the installed template of the document ID the master; false when
    // none is installed.
    virtual bool setMasterTemplateWithID(const QString& documentID) = 0;

    // The enhancements of photos that have none of their own.
    virtual bool usesAppEnhancementDefaults() const = 0;
    virtual void setUsesAppEnhancementDefaults(bool flag) = 0;
    virtual int defaultSharpness() const = 0;
    virtual float defaultContrast() const = 0;
    virtual float defaultSaturation() const = 0;
    virtual float defaultBrightness() const = 0;
    virtual void setDefaultSharpness(int sharpness) = 0;
    virtual void setDefaultContrast(float contrast) = 0;
    virtual void setDefaultSaturation(float saturation) = 0;
    virtual void setDefaultBrightness(float brightness) = 0;
};

// A document pointer that turns null when the document is destroyed.
class PhotoCatalogDocumentRef {
public:
    PhotoCatalogDocumentRef() = default;
    PhotoCatalogDocumentRef(PhotoCatalogDocument* document);

    PhotoCatalogDocument* get() const { return _object.isNull() ? nullptr : _document; }
    operator PhotoCatalogDocument*() const { return get(); }
    PhotoCatalogDocument* operator->() const { return get(); }

private:
    QPointer<Document> _object;
    PhotoCatalogDocument* _document = nullptr;
};
