#pragma once
// A template written into the user's templates: photo cells, each inside a
// print area when given one, on a page of a custom size. Free of the test
// framework, for the programs the tests start too.
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TemplateDocument.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateHandle.h"
#include "platform/printing/PrintInfo.h"

#include <QDir>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct MasterCell {
    Rect photo;
    std::optional<Rect> printArea;
};

// Writes the master, with what `more` adds, into the file at `path`; false
// with the reason in *error.
inline bool writeMasterTemplateFile(const QString& path, const QString& id, Size page,
                                    const QList<MasterCell>& cells, QString* error,
                                    const std::function<void(TemplateDocument&)>& more = {}) {
    TemplateDocument master;
    master.setDocumentID(id);
    master.setDocName(id);
    PrintInfo info;
    info.setPaperName(QStringLiteral("Custom"));
    info.setPaperSize(page);
    master.setPrintInfo(info);
    for (const MasterCell& cell : cells) {
        master.addObject(
            TMPhotoObject::newTemplateObjectWithOriginSize(cell.photo.origin, cell.photo.size));
        if (cell.printArea)
            master.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize(
                cell.printArea->origin, cell.printArea->size));
    }
    if (more)
        more(master);
    return master.writeToFileOfType(path, QString::fromLatin1(kTemplateDocumentType), error);
}

// Writes the master, with what `more` adds, and has the library find it: its
// handle, or null with the reason in *error.
inline TemplateHandleRef
writeMasterTemplate(const QString& id, Size page, const QList<MasterCell>& cells, QString* error,
                    const std::function<void(TemplateDocument&)>& more = {}) {
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    QDir().mkpath(library->templatesFolderPath());
    if (!writeMasterTemplateFile(
            QDir(library->templatesFolderPath()).filePath(id + QStringLiteral(".vyxTemplate")), id,
            page, cells, error, more))
        return nullptr;
    library->scanForChanges();
    TemplateHandleRef handle = library->templateWithID(id);
    if (!handle)
        *error = QStringLiteral("the library does not know the template just written");
    return handle;
}
