/*
 * Builds the printing benches' layout. It writes a one-page Letter template into the template
 * library, adds the photos to a new catalog document and marks each one, then binds the document
 * to that template through a TemplateMapper. Both constructors end in layOut, which sets the
 * host's layout settings before it installs the template and maps the document.
 */
#include "support/LetterLayout.h"

#include "catalog/VQFileCatalog.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TemplateDocument.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "library/NewTemplateManager.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printing/PrintInfo.h"
#include "support/SyntheticPhotos.h"

#include <QDir>
#include <cstdlib>

namespace {

// Writes the template file, then asks the library to rescan so that templateWithID can find it
// under `id` right after. A template that cannot be written ends the process.
void installLetterTemplate(const QString& id, bool withPrintArea) {
    TemplateDocument page;
    page.setDocumentID(id);
    PrintInfo info;
    info.setPaperName(QStringLiteral("Letter"));
    info.setPaperSize(kLetter);
    page.setPrintInfo(info);
    page.addObject(TMPhotoObject::newTemplateObjectWithOriginSize({0, 0}, kLetter));
    if (withPrintArea)
        page.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize({0, 0}, kLetter));
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    QDir().mkpath(library->templatesFolderPath());
    const QString file =
        QDir(library->templatesFolderPath()).filePath(id + QStringLiteral(".vyxTemplate"));
    if (!page.writeToFileOfType(file, QString::fromLatin1(kTemplateDocumentType)))
        std::abort();
    library->scanForChanges();
}

std::unique_ptr<CatalogDocument> letterLayoutOfPhotos(const QStringList& paths, const QString& id) {
    auto document = std::make_unique<CatalogDocument>();
    VQFileCatalog& catalog = document->fileCatalog();
    for (const QString& path : paths) {
        catalog.addFileEntry(path);
        // fileCount() - 1 is the entry just added, so each photo is marked as soon as it is in.
        catalog.setMarkerAtIndexTo(catalog.fileCount() - 1, true);
    }
    document->setTemplateMapper(std::make_shared<TemplateMapper>(
        NewTemplateManager::sharedTemplateManager()->templateWithID(id),
        document->sharedFileCatalog()));
    // One photo cell per page with every photo marked should give one page per path, for example 5
    // pages for 5 paths. Any other count aborts.
    if (document->templateMapper()->pageCount() != paths.size())
        std::abort();
    return document;
}

} // namespace

// photos is declared before paths, so the temporary folder exists by the time paths is written
// into it.
LetterLayoutSetup::LetterLayoutSetup(int photoCount, int pageCount, const QString& id,
                                     bool withPrintArea, const QColorSpace& space)
    : paths(writeSyntheticPhotos(QDir(photos.path()), photoCount, 4000, 3000, space)) {
    layOut(pageCount, id, withPrintArea);
}

LetterLayoutSetup::LetterLayoutSetup(const QStringList& photoPaths, int pageCount,
                                     const QString& id, bool withPrintArea)
    : paths(photoPaths) {
    layOut(pageCount, id, withPrintArea);
}

void LetterLayoutSetup::layOut(int pageCount, const QString& id, bool withPrintArea) {
    host.settings[PrefLayoutArrangementMode] = int(LayoutModeSequential);
    host.settings[PrefLayoutScaleMode] = 0;
    installLetterTemplate(id, withPrintArea);
    // mid gives the first pageCount paths, or all of them when there are fewer.
    document = letterLayoutOfPhotos(paths.mid(0, pageCount), id);
}

void exportPixelsOnly() {
    UserDefaults::standardUserDefaults().setObjectForKey(
        QVariantMap{{QString::fromLatin1(kExporterUseColorSyncKey), false},
                    {QString::fromLatin1(kExporterCreateThumbnailKey), false},
                    {QString::fromLatin1(kExporterCreateEXIFKey), false}},
        QString::fromLatin1(kExportDefaultConfigKey));
}
