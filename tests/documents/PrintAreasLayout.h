#pragma once

// The layouts print to disk is tested on, for PrintToDiskTest and for the
// program it runs a print to disk in: a master with a photo cell and a print
// area on each of its areas, written by the template file code into the
// templates folder, and photos of plain colours shaped as the cells.

#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "layout/TemplateMapper.h"
#include "platform/graphics/Image.h"
#include "support/MasterTemplateFile.h"

#include <QColor>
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
    QList<MasterCell> cells;
    for (const Area& a : areas) {
        const Rect frame(a.x, a.y, a.width, a.height);
        cells.append({frame, frame});
    }
    return writeMasterTemplate(id, page, cells, error, more);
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
