/*
 * Registers image formats as document types and opens an image by adding it to a photo catalog.
 * documentTypes crosses a fixed table of type names and extensions with the extensions the picture
 * reader reports. It keeps each type that has at least one readable extension and attaches the
 * reader's type codes for those extensions. The controller is given the function, not its result.
 * readFromFileOfType takes only type names from the table, makes sure the target is a catalog
 * document (creating a document when there is no target), turns on auto-selection in its grid and
 * adds the file. showWindows closes the loader.
 */
#include "shell/ImageLoader.h"

#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "platform/imaging/PictureReader.h"
#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QSet>
#include <array>

namespace {

// Pairs a type name with up to four extensions; unused slots are null.
struct ImageType {
    const char* name;
    // Extensions such files carry (null: none); only those a reader here
    // takes are registered.
    std::array<const char*, 4> extensions;
};

// A type none of whose extensions the reader takes is left out. For example, if "webp" is not
// readable, no WebP type is registered.
const ImageType kImageTypes[] = {
    {"TIFF Image", {"tiff", "tif"}}, {"JPEG Image", {"jpg", "jpeg", "jpe", "jfif"}},
    {"PICT Image", {"pict", "pct"}}, {"PDF File", {"pdf"}},
    {"EPS File", {"eps", "epsf"}},   {"QTIF Image", {"qtif", "qti"}},
    {"TARGA File", {"tga"}},         {"SGI File", {"sgi"}},
    {"Photoshop File", {"psd"}},     {"MacPaint File", {"pntg"}},
    {"Flashpix Image", {"fpx"}},     {"PNG File", {"png"}},
    {"GIF Image", {"gif"}},          {"BMP Image", {"bmp"}},
    {"WebP Image", {"webp"}},
};

// The type codes of the formats read that files of those extensions are in:
// such files are told by them whatever their names.
QStringList typeCodesOf(const QStringList& extensions) {
    // Codes come in the reader's own order, each at most once. If "jpg" and "jpeg" map to one
    // code, it is added once.
    QStringList codes;
    for (const QString& code : PictureReader::typeCodes())
        for (const QString& extension : PictureReader::fileExtensionsOfTypeCode(code))
            if (extensions.contains(extension) && !codes.contains(code))
                codes.append(code);
    return codes;
}

// A set, so each table extension is checked in one lookup.
QSet<QString> readableExtensions() {
    const QStringList extensions = PictureReader::fileExtensions();
    return QSet<QString>(extensions.begin(), extensions.end());
}

} // namespace

QStringList ImageLoader::acceptedTypeNames() {
    QStringList names;
    for (const ImageType& type : kImageTypes)
        names << QString::fromLatin1(type.name);
    return names;
}

QList<DocumentController::DocumentType> ImageLoader::documentTypes() {
    const QSet<QString> readable = readableExtensions();
    QList<DocumentController::DocumentType> types;
    for (const ImageType& type : kImageTypes) {
        QStringList extensions;
        // Null slots end a type's short list and are skipped.
        for (const char* extension : type.extensions)
            if (extension && readable.contains(QString::fromLatin1(extension)))
                extensions << QString::fromLatin1(extension);
        if (!extensions.isEmpty())
            types.append({QString::fromLatin1(type.name), extensions,
                          [] { return std::make_shared<ImageLoader>(); }, typeCodesOf(extensions)});
    }
    return types;
}

void ImageLoader::registerDocumentTypes(DocumentController& controller) {
    // The function is passed so the reader is queried only when the controller needs the types.
    controller.registerDocumentTypesWhenNeeded(documentTypes);
}

Document* ImageLoader::findTargetDocument() {
    return AppDelegate::findTargetDocument();
}

bool ImageLoader::readFromFileOfType(const QString& path, const QString& type, QString* error) {
    // The name must match a table entry exactly. It is checked against every table name, even one
    // that wasn't registered for lack of readable extensions.
    if (!acceptedTypeNames().contains(type)) {
        qWarning("ImageLoader: %s for type %s", qPrintable(path), qPrintable(type));
        return false;
    }
    if (!findTargetDocument())
        if (AppDelegate* delegate = AppDelegate::current())
            delegate->newCatalogDocument();
    // Looked up again after any creation. A target that isn't a catalog, or a missing delegate,
    // leads to the error below.
    auto* target = qobject_cast<CatalogDocument*>(findTargetDocument());
    if (!target) {
        // The error text is optional: a null pointer only gets false.
        if (error)
            *error = QCoreApplication::translate("ImageLoader", "No photo catalog can be opened.");
        return false;
    }
    // Auto-selection is turned on before the file is added. Without a window or grid, the file is
    // still added.
    if (CatalogWindowController* window = target->windowController())
        if (VQFileCatalogScrollView* grid = window->fileCatalogScrollView())
            grid->setAutoSelection(true);
    // A file that can't be added is reported by the catalog itself (its
    // alert, and the reader's log line): the file is dealt with either way.
    target->fileCatalog().addFileEntry(path);
    return true;
}

void ImageLoader::showWindows() {
    // The loader has no window to show, so it closes itself.
    close();
}
