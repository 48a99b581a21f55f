#pragma once

// The layouts print to disk is tested on, for PrintToDiskTest and for the
// program it runs a print to disk in: a master with a photo cell and a print
// area on each of its areas, written by the template file code into the
// templates folder, and photos of plain colours shaped as the cells.

#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/graphics/Image.h"
#include "platform/printing/PrintInfo.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

// A frame in page points (y downward) given to a photo cell and a print area alike.
struct Area {
    float x, y, width, height;
};

// Writes a master into the templates folder: a page of `page` points, a photo
// cell and a print area on each area, and what `more` adds. The library's
// handle, or null with the reason in *error.
inline TemplateHandleRef
installPrintAreasTemplate(const QString& id, Size page, const QList<Area>& areas, QString* error,
                          const std::function<void(TemplateDocument&)>& more = {}) {
    TemplateDocument templateDocument;
    templateDocument.setDocumentID(id);
    templateDocument.setDocName(id);
    PrintInfo info;
    info.setPaperName(QStringLiteral("Custom"));
    info.setPaperSize(page);
    templateDocument.setPrintInfo(info);
    for (const Area& a : areas) {
        templateDocument.addObject(
            TMPhotoObject::newTemplateObjectWithOriginSize({a.x, a.y}, {a.width, a.height}));
        templateDocument.addObject(
            TMPrintAreaObject::newTemplateObjectWithOriginSize({a.x, a.y}, {a.width, a.height}));
    }
    if (more)
        more(templateDocument);
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    QDir().mkpath(library->templatesFolderPath());
    const QString path =
        QDir(library->templatesFolderPath()).filePath(id + QStringLiteral(".vyxTemplate"));
    if (!templateDocument.writeToFileOfType(path, QString::fromLatin1(kTemplateDocumentType),
                                            error))
        return nullptr;
    library->scanForChanges();
    TemplateHandleRef master = library->templateWithID(id);
    if (!master)
        *error = QStringLiteral("the library does not know the template just written");
    return master;
}

// Makes such a master the master of the document's layout; false with the
// reason in *error when it could not be written or read back.
inline bool layOutOnPrintAreas(CatalogDocument& document, const QString& id, Size page,
                               const QList<Area>& areas, QString* error,
                               const std::function<void(TemplateDocument&)>& more = {}) {
    const TemplateHandleRef master = installPrintAreasTemplate(id, page, areas, error, more);
    if (!master)
        return false;
    document.setTemplateMapper(
        std::make_shared<TemplateMapper>(master, document.sharedFileCatalog()));
    return true;
}

// A photo of each colour shaped as the cells (2 : 3), marked as new photos are.
inline void addMarkedPhotos(VQFileCatalog& catalog, const QList<QColor>& colours) {
    for (const QColor& colour : colours) {
        QImage picture(80, 120, QImage::Format_RGB32);
        picture.fill(colour);
        catalog.addImageEntry(Image(picture));
        catalog.setMarkerAtIndexTo(catalog.fileCount() - 1, true);
    }
}
