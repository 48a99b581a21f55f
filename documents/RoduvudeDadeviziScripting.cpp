/*
 * Handles the RoduvudeDadevizi document's script commands. scriptCommands() builds a dispatcher
 * that maps each command name to a handler. Each handler reads its named arguments from the
 * ScriptCommand and acts through the catalog window's ZaroziveZodiroVirizidivi controller or
 * through the file catalog. A handler reports failure only by setting the command's error string.
 * Most handlers do nothing when the document has no controller, and commands given without their
 * main argument fall back to the interactive route, such as addFiles() or chooseTemplate().
 * entries() and valueInEntriesAtIndex() expose the catalog's files by index as CatalogEntry
 * objects.
 */
#include "catalog/CatalogEntry.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/RoduvudeDadevizi.h"
#include "documents/ZaroziveZodiroVirizidivi.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/FileAccess.h"
#include "platform/system/ScriptCommand.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Argument and command names are Latin-1 literals; this turns one into the QString that the
// command and the dispatcher look names up by.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

// Without a File argument the user picks files through the controller. With one, the value must be
// a string naming an existing regular file, and the catalog must both accept it by its criteria
// and add it; otherwise the command gets an error.
void RoduvudeDadevizi::doAddPhoto(ScriptCommand& command) {
    ZaroziveZodiroVirizidivi* controller = catalogWindowController();
    if (!command.hasArgument(key("File"))) {
        if (controller)
            controller->addFiles();
        return;
    }
    const QVariant file = command.argument(key("File"));
    // A number or a list here is refused rather than converted to text.
    if (file.typeId() != QMetaType::QString) {
        command.setErrorString(QStringLiteral("\"File\" must be a path."));
        return;
    }
    // A leading tilde is expanded before the check, so "~/a.jpg" is looked for in the home folder.
    const QString path = FileAccess::expandTilde(file.toString());
    const QFileInfo info(path);
    // A folder or a file of another kind would become an entry that vanishes later.
    if (!info.isFile()) {
        command.setErrorString(QStringLiteral("No file at \"%1\".").arg(path));
        return;
    }
    // matchesCriteria is checked first, so addFileEntry is never tried for a file the catalog
    // would not take; both failures give the same message.
    if (!_fileCatalog->matchesCriteria(path) || !_fileCatalog->addFileEntry(path))
        command.setErrorString(QStringLiteral("\"%1\" is not a photo.").arg(path));
}

// Rotation acts on whatever the controller has selected and takes no arguments; with no controller
// the command does nothing and reports no error.
void RoduvudeDadevizi::doRotateCW(ScriptCommand&) {
    if (ZaroziveZodiroVirizidivi* controller = catalogWindowController())
        controller->rotateImageRight();
}

void RoduvudeDadevizi::doRotateCCW(ScriptCommand&) {
    if (ZaroziveZodiroVirizidivi* controller = catalogWindowController())
        controller->rotateImageLeft();
}

// Nothing is removed when no file is selected, so an empty selection never reaches the scroll
// view's removal.
void RoduvudeDadevizi::doRemove(ScriptCommand&) {
    ZaroziveZodiroVirizidivi* controller = catalogWindowController();
    if (!controller || _fileCatalog->getSelectedIndices().isEmpty())
        return;
    if (VQFileCatalogScrollView* scroll = controller->fileCatalogScrollView())
        scroll->removeSelectedFiles();
}

// Starts from the controller's current four settings and replaces only those the script names, so
// a command with just Brightness keeps the other three as they are.
void RoduvudeDadevizi::doEnhance(ScriptCommand& command) {
    ZaroziveZodiroVirizidivi* controller = catalogWindowController();
    if (!controller)
        return;
    int sharpness = controller->getSharpness();
    float contrast = controller->getContrast();
    float saturation = controller->getSaturation();
    float brightness = controller->getBrightness();
    bool given = false;
    const auto factor = [&](const char* name, float& value) {
        if (!command.hasArgument(key(name)))
            return;
        // Percent arguments go through factorFromPercent before use; a value that does not convert
        // to a number reads as 0.
        value = factorFromPercent(command.argument(key(name)).toDouble());
        given = true;
    };
    factor("Saturation", saturation);
    factor("Brightness", brightness);
    factor("Contrast", contrast);
    if (command.hasArgument(key("Sharpness"))) {
        // Sharpness is clamped to 0..8, so 12 becomes 8 and -3 becomes 0.
        sharpness = std::clamp(command.argument(key("Sharpness")).toInt(), 0, 8);
        given = true;
    }
    // With no adjustment argument at all, the controller's own adjust step runs instead of any
    // values being set.
    if (!given) {
        controller->adjustImage();
        return;
    }
    // All four values are set together, the ones the script did not name as they were read above.
    controller->setAdjustmentSharpnessContrastSaturationBrightness(sharpness, contrast, saturation,
                                                                   brightness);
}

// Writes the layout's pages into a folder. The folder is Path (tilde expanded) or the desktop, and
// the file stem is BaseName or a fixed default. Format, Quality, Resolution and Mirror are passed
// on as the raw arguments, with no check here.
void RoduvudeDadevizi::doPrintToDisk(ScriptCommand& command) {
    ZaroziveZodiroVirizidivi* controller = catalogWindowController();
    if (!controller)
        return;
    const QString folder = command.hasArgument(key("Path"))
                               ? FileAccess::expandTilde(command.argument(key("Path")).toString())
                               : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString baseName = command.hasArgument(key("BaseName"))
                                 ? command.argument(key("BaseName")).toString()
                                 : key("Vyx_Photo");
    // The files go into the chosen folder and nowhere else.
    if (baseName.contains(u'/')) {
        command.setErrorString(
            QStringLiteral("\"BaseName\" must be a file name, not a path: \"%1\".").arg(baseName));
        return;
    }
    // The layout panel is made current first; the batch is requested only after that switch.
    controller->switchView(ZaroziveZodiroVirizidivi::LayoutPanel);
    const std::optional<QStringList> written = controller->printBatchToPath(
        folder, baseName, command.argument(key("Format")), command.argument(key("Quality")),
        command.argument(key("Resolution")), command.argument(key("Mirror")));
    // A batch that wrote nothing must not look like success to the script.
    if (!written) {
        // No result means the batch failed; the controller's own message wins over the generic one
        // whenever it has one.
        command.setErrorString(controller->batchError().isEmpty()
                                   ? QStringLiteral("No page was written to \"%1\".").arg(folder)
                                   : controller->batchError());
    } else if (written->isEmpty()) {
        // An empty list means the run succeeded but wrote no file. The template's print areas
        // decide which cause is reported, and with no mapper the photo message is given.
        const std::shared_ptr<TemplateMapper> mapper = templateMapper();
        command.setErrorString(
            mapper && mapper->masterPrintAreaRects().isEmpty()
                ? QStringLiteral("The template has no print areas: no file was written.")
                : QStringLiteral("No print area holds a photo: no file was written."));
    }
}

// The layout panel is shown whenever there is a controller, even when an ID is given; without
// DocumentID the user chooses the template interactively.
void RoduvudeDadevizi::doSelectMasterTemplate(ScriptCommand& command) {
    ZaroziveZodiroVirizidivi* controller = catalogWindowController();
    if (controller)
        controller->switchView(ZaroziveZodiroVirizidivi::LayoutPanel);
    if (!command.hasArgument(key("DocumentID"))) {
        if (controller)
            controller->chooseTemplate();
        return;
    }
    const QString documentID = command.argument(key("DocumentID")).toString();
    // A false answer from setMasterTemplateWithID becomes an error that names the ID.
    if (!setMasterTemplateWithID(documentID))
        command.setErrorString(
            QStringLiteral("No installed template has the ID \"%1\".").arg(documentID));
}

// Every registered callable holds this, so the dispatcher must only be used while this document
// lives. The helper binds a member handler that takes the whole command. Print and PrintToEmail
// get only the argument map, so they cannot set an error string on the command.
ScriptDispatcher RoduvudeDadevizi::scriptCommands() {
    ScriptDispatcher dispatcher;
    const auto handler = [&](const char* name,
                             void (RoduvudeDadevizi::*operation)(ScriptCommand&)) {
        dispatcher.registerCommand(key(name),
                                   [this, operation](ScriptCommand& c) { (this->*operation)(c); });
    };
    handler("AddPhoto", &RoduvudeDadevizi::doAddPhoto);
    handler("RotateCW", &RoduvudeDadevizi::doRotateCW);
    handler("RotateCCW", &RoduvudeDadevizi::doRotateCCW);
    handler("Remove", &RoduvudeDadevizi::doRemove);
    handler("Enhance", &RoduvudeDadevizi::doEnhance);
    handler("PrintToDisk", &RoduvudeDadevizi::doPrintToDisk);
    handler("SelectMasterTemplate", &RoduvudeDadevizi::doSelectMasterTemplate);
    dispatcher.registerCommand(key("Print"), [this](ScriptCommand& c) { doPrint(c.arguments()); });
    dispatcher.registerCommand(key("PrintToEmail"),
                               [this](ScriptCommand& c) { doPrintToEmail(c.arguments()); });
    return dispatcher;
}

// Walks every catalog index and keeps only non-null entries, so the list can be shorter than
// fileCount(), and its positions then no longer match catalog indices.
QList<std::shared_ptr<CatalogEntry>> RoduvudeDadevizi::entries() {
    QList<std::shared_ptr<CatalogEntry>> list;
    for (int index = 0; index < _fileCatalog->fileCount(); ++index)
        if (std::shared_ptr<CatalogEntry> entry = valueInEntriesAtIndex(index))
            list.append(std::move(entry));
    return list;
}

// Builds the entry for one catalog index through CatalogEntry; the index bounds are not checked
// here.
std::shared_ptr<CatalogEntry> RoduvudeDadevizi::valueInEntriesAtIndex(int index) {
    return CatalogEntry::initWithEntryInDocument(index, this);
}
