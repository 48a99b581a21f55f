/*
 * Runs script commands against a catalog document: each handler checks its arguments first and
 * refuses a bad one with an error before anything changes, then passes the work to the window
 * controller or the file catalog. scriptCommands registers every handler behind a guard that
 * refuses with Busy while scriptingRefusal gives a reason. Handlers whose work finishes later
 * (AddPhoto, PrintToDisk, PrintToEmail and Print without its panel) suspend the command and answer
 * through the reply once that work reports back. Most handlers do nothing, and report no error,
 * when the document has no window controller. entries shows the catalog's files to scripts as
 * entry objects found by index.
 */
#include "catalog/CatalogEntry.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Geometry.h"
#include "platform/system/ScriptCommand.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Argument maps are keyed by QString, so every literal key passes through here.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Limits of scripted numbers. A value outside them, or one that is not a
// finite number, is refused with an error naming its key, and nothing changes.
// Dots per inch: no printer resolves finer, and pages at more are bitmaps no
// memory holds.
constexpr double kMaxScriptedResolution = 9600;
// Compression qualities run from the least (0) to lossless (1024).
constexpr double kLowestQuality = 0;
constexpr double kHighestQuality = 1024;
// Pixels on a side of a mailed picture: larger ones are no longer pictures to mail.
constexpr double kMaxScriptedImageSide = 20000;
// Print limit scopes: 0 limits the photos, 1 the pages.
constexpr double kLastPrintScope = 1;
// Used as -kUnbounded to kUnbounded to mean no range at all: with the finiteness check, any finite
// number passes.
constexpr double kUnbounded = std::numeric_limits<double>::max();

// Without a range only finiteness is asked for; with one, Quality, for example, reads "\"Quality\"
// must be a number from 0 to 1024."
QString numberError(const QString& name, double low, double high) {
    if (low == -kUnbounded && high == kUnbounded)
        return QStringLiteral("\"%1\" must be a finite number.").arg(name);
    return QStringLiteral("\"%1\" must be a number from %2 to %3.").arg(name).arg(low).arg(high);
}

// The argument as a finite number from low to high; nothing, with the error
// naming the key, otherwise. Texts and flags are not numbers here.
std::optional<double> scriptedNumber(const QVariantMap& arguments, const char* name, double low,
                                     double high, QString* error) {
    const QVariant value = arguments.value(key(name));
    const int type = value.typeId();
    bool ok = type != QMetaType::QString && type != QMetaType::Bool;
    const double number = ok ? value.toDouble(&ok) : 0;
    // NaN and infinities fail isfinite; a Resolution of 0 against a low of 1 fails the range.
    if (!ok || !std::isfinite(number) || number < low || number > high) {
        *error = numberError(key(name), low, high);
        return std::nullopt;
    }
    return number;
}

// Whether the key is given: absent and null arguments take their defaults.
bool given(const QVariantMap& arguments, const char* name) {
    const QVariant value = arguments.value(key(name));
    // A key present in the map with a null value counts as absent, just as a missing key does.
    return value.isValid() && !value.isNull();
}

} // namespace

void CatalogDocument::doAddPhoto(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    // Without "File" the controller's own adding takes over, and the command ends with no error
    // even when there is no controller.
    if (!command.hasArgument(key("File"))) {
        if (controller)
            controller->addFiles();
        return;
    }
    const QVariant file = command.argument(key("File"));
    if (file.typeId() != QMetaType::QString) {
        command.setErrorString(QStringLiteral("\"File\" must be a path."));
        return;
    }
    // The tilde is expanded before QFileInfo sees the path, so "~/..." is looked up under the home
    // folder.
    const QString path = FileAccess::expandTilde(file.toString());
    const QFileInfo info(path);
    // A folder or a file of another kind would become an entry that vanishes later.
    if (!info.isFile()) {
        command.setErrorString(QStringLiteral("No file at \"%1\".").arg(path));
        return;
    }
    // Told by its contents, whatever its name: a file that holds no picture
    // that is decoded would become an entry that never shows.
    const auto unreadable = [path](const QString& why) {
        return QStringLiteral("\"%1\" is not a photo that can be read: %2.").arg(path, why);
    };
    QString refusal;
    // On refusal addPhotoFileEntry fills in the reason, which becomes the text after the colon.
    if (!_fileCatalog->addPhotoFileEntry(path, &refusal)) {
        command.setErrorString(unreadable(refusal));
        return;
    }
    // A picture damaged past a sound header is found by its first read: the
    // script hears what became of the photo then.
    const int serialNumber =
        _fileCatalog->getSerialNumberAtIndex(_fileCatalog->fileCount() - 1).toInt();
    // The command is suspended as the callback is made, so the script waits until one of the three
    // outcomes answers it; answer() with no text means success.
    _fileCatalog->awaitFirstRead(serialNumber, [reply = command.suspendExecution(), path,
                                                unreadable](VQFileCatalog::FirstRead outcome,
                                                            const QString& why) {
        switch (outcome) {
        case VQFileCatalog::FirstRead::Read:
            reply->answer();
            break;
        case VQFileCatalog::FirstRead::Refused:
            reply->answer(unreadable(why));
            break;
        case VQFileCatalog::FirstRead::Removed:
            reply->answer(
                QStringLiteral("\"%1\" was removed from the catalog before its picture was read.")
                    .arg(path));
            break;
        }
    });
}

// Rotations take no arguments and act on whatever the controller rotates; without a controller
// nothing happens.
void CatalogDocument::doRotateCW(ScriptCommand&) {
    if (CatalogWindowController* controller = catalogWindowController())
        controller->rotateImageRight();
}

void CatalogDocument::doRotateCCW(ScriptCommand&) {
    if (CatalogWindowController* controller = catalogWindowController())
        controller->rotateImageLeft();
}

void CatalogDocument::doRemove(ScriptCommand&) {
    CatalogWindowController* controller = catalogWindowController();
    // With nothing selected the command does nothing and reports no error.
    if (!controller || _fileCatalog->getSelectedIndices().isEmpty())
        return;
    if (VQFileCatalogScrollView* scroll = controller->fileCatalogScrollView())
        scroll->removeSelectedFiles();
}

void CatalogDocument::doEnhance(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    if (!controller)
        return;
    // Starting from the current values, any factor the script leaves out keeps its present
    // setting.
    int sharpness = controller->getSharpness();
    float contrast = controller->getContrast();
    float saturation = controller->getSaturation();
    float brightness = controller->getBrightness();
    bool any = false;
    QString error;
    // Every key is checked before anything is applied.
    const auto factor = [&](const char* name, float& value) {
        if (!command.hasArgument(key(name)) || !error.isEmpty())
            return;
        if (const std::optional<double> percent =
                scriptedNumber(command.arguments(), name, -kUnbounded, kUnbounded, &error))
            value = factorFromPercent(*percent);
        any = true;
    };
    factor("Saturation", saturation);
    factor("Brightness", brightness);
    factor("Contrast", contrast);
    if (command.hasArgument(key("Sharpness")) && error.isEmpty()) {
        if (const std::optional<double> value =
                scriptedNumber(command.arguments(), "Sharpness", -kUnbounded, kUnbounded, &error))
            sharpness = int(std::clamp(*value, 0.0, 8.0));
        any = true;
    }
    if (!error.isEmpty()) {
        command.setErrorString(error);
        return;
    }
    // With no factor given, the controller's own adjustImage runs instead of setting values.
    if (!any) {
        controller->adjustImage();
        return;
    }
    controller->setAdjustmentSharpnessContrastSaturationBrightness(sharpness, contrast, saturation,
                                                                   brightness);
}

void CatalogDocument::doPrintToDisk(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    if (!controller)
        return;
    const QVariantMap& arguments = command.arguments();
    QString error;
    // Quality is checked first, and if it fails Resolution is not looked at; Resolution must be
    // from 1 to 9600.
    if ((given(arguments, "Quality") &&
         !scriptedNumber(arguments, "Quality", kLowestQuality, kHighestQuality, &error)) ||
        (given(arguments, "Resolution") &&
         !scriptedNumber(arguments, "Resolution", 1, kMaxScriptedResolution, &error))) {
        command.setErrorString(error);
        return;
    }
    // A format no exporter writes would give files of another format.
    if (given(arguments, "Format")) {
        const QVariant format = arguments.value(key("Format"));
        // The format must match an exporter name exactly, as a string.
        const QStringList formats = Exporter().exporterNames();
        if (format.typeId() != QMetaType::QString || !formats.contains(format.toString())) {
            command.setErrorString(QStringLiteral("\"Format\" must be one of %1, not \"%2\".")
                                       .arg(formats.join(QStringLiteral(", ")), format.toString()));
            return;
        }
    }
    // Without a Path the files go to the desktop; a given Path is read as text with no type check.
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
    controller->switchView(CatalogWindowController::LayoutPanel);
    const std::shared_ptr<ScriptReply> reply = command.suspendExecution();
    // The controller can be destroyed before the batch reports; the guarded pointer then reads as
    // null and the cancellation text is used in place of its batchError.
    const QPointer<CatalogWindowController> window(controller);
    // Format, Quality, Resolution and Mirror are passed as the script gave them, absent ones as
    // invalid variants. The callback gets no list when the batch failed or was cancelled, an empty
    // list when it wrote nothing, and the paths it wrote otherwise.
    const bool started = controller->printBatchToPath(
        folder, baseName, command.argument(key("Format")), command.argument(key("Quality")),
        command.argument(key("Resolution")), command.argument(key("Mirror")),
        [this, reply, window, folder](const std::optional<QStringList>& written) {
            // A batch that wrote nothing must not look like success to the script.
            if (!written) {
                const QString error = window ? window->batchError() : QString();
                reply->answer(error.isEmpty() ? QStringLiteral("The print to disk was cancelled; "
                                                               "what it wrote stays in \"%1\".")
                                                    .arg(folder)
                                              : error);
            } else if (written->isEmpty()) {
                // An empty result is told apart by the template: one with no print areas at all,
                // or areas that hold no photo.
                const std::shared_ptr<TemplateMapper> mapper = templateMapper();
                reply->answer(
                    mapper && mapper->masterPrintAreaRects().isEmpty()
                        ? QStringLiteral("The template has no print areas: no file was written.")
                        : QStringLiteral("No print area holds a photo: no file was written."));
            } else {
                reply->answer();
            }
        });
    // When the batch does not start, the reply is answered here, with the controller's batch error
    // if it has one or a message naming the folder.
    if (!started)
        reply->answer(controller->batchError().isEmpty()
                          ? QStringLiteral("No page was written to \"%1\".").arg(folder)
                          : controller->batchError());
}

void CatalogDocument::doPrintToEmail(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    if (!controller)
        return;
    const QVariantMap& arguments = command.arguments();
    QString error;
    if (given(arguments, "Quality") &&
        !scriptedNumber(arguments, "Quality", kLowestQuality, kHighestQuality, &error)) {
        command.setErrorString(error);
        return;
    }
    if (given(arguments, "Dimensions")) {
        const QVariant text = arguments.value(key("Dimensions"));
        // Only a string parsed by sizeFromExactString is accepted: "{640, 480}" passes, while "{0,
        // 480}" or a side of 20001 is refused.
        const std::optional<Size> size = text.typeId() == QMetaType::QString
                                             ? sizeFromExactString(text.toString())
                                             : std::nullopt;
        if (!size || size->width < 1 || size->height < 1 || size->width > kMaxScriptedImageSide ||
            size->height > kMaxScriptedImageSide) {
            command.setErrorString(
                QStringLiteral("\"Dimensions\" must be \"{width, height}\", each from 1 to %1.")
                    .arg(kMaxScriptedImageSide));
            return;
        }
    }
    controller->switchView(CatalogWindowController::LayoutPanel);
    const std::shared_ptr<ScriptReply> reply = command.suspendExecution();
    // Nothing to render is nothing to send, and no failure.
    if (!controller->printToEmailWithDimensionsQuality(
            arguments.value(key("Dimensions")), arguments.value(key("Quality")),
            [reply](const QString& failure) { reply->answer(failure); }))
        reply->answer(controller->batchError());
}

void CatalogDocument::doPrint(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    if (!controller)
        return;
    const QVariantMap& arguments = command.arguments();
    QString error;
    // Here Resolution may be 0, the value used when it is absent; Scope is checked only when
    // Resolution passed, and defaults to 0, the photos.
    const std::optional<double> resolution =
        given(arguments, "Resolution")
            ? scriptedNumber(arguments, "Resolution", 0, kMaxScriptedResolution, &error)
            : 0.0;
    const std::optional<double> scope =
        given(arguments, "Scope") && error.isEmpty()
            ? scriptedNumber(arguments, "Scope", 0, kLastPrintScope, &error)
            : 0.0;
    if (!error.isEmpty()) {
        command.setErrorString(error);
        return;
    }
    // A given flag is read with QVariant's toBool; an absent or null one takes the fallback.
    const auto flag = [&](const char* name, bool fallback) {
        return given(arguments, name) ? arguments.value(key(name)).toBool() : fallback;
    };
    // The user's print panel, or a print already under way, holds the printing.
    if (controller->printedTemplateView()) {
        command.setErrorString(QString::fromLatin1(CatalogWindowController::kPrintingAlready),
                               ScriptCommand::Failure::Busy);
        return;
    }
    controller->switchView(CatalogWindowController::LayoutPanel);
    const bool interaction = flag("Interaction", true);
    // With the print panel the script is answered before the panel comes up,
    // rather than after the user closes it. Without it, the script hears
    // whether the print failed once the pages are done.
    std::shared_ptr<ScriptReply> reply;
    // The reply stays null with the panel, so the callback below answers nothing in that case.
    if (!interaction)
        reply = command.suspendExecution();
    // Both values are known to be present here, since a missing one would have left an error;
    // int() truncates, so 300.9 dots per inch prints at 300. A non-empty return is a refusal given
    // at once, before any page.
    const QString refused = controller->printWithResolution(
        int(*resolution), int(*scope), flag("Mirror", false), flag("Skip Empty", false),
        interaction, [reply](const QString& failure) {
            if (reply)
                reply->answer(failure);
        });
    if (!refused.isEmpty()) {
        if (reply)
            reply->answer(refused);
        else
            command.setErrorString(refused);
    }
}

// The layout panel is shown even when no template is then chosen.
void CatalogDocument::doSelectMasterTemplate(ScriptCommand& command) {
    CatalogWindowController* controller = catalogWindowController();
    if (controller)
        controller->switchView(CatalogWindowController::LayoutPanel);
    if (!command.hasArgument(key("DocumentID"))) {
        if (controller)
            controller->chooseTemplate();
        return;
    }
    const QString documentID = command.argument(key("DocumentID")).toString();
    // An ID that matches no installed template leaves the master template as it was and reports
    // the ID.
    if (!setMasterTemplateWithID(documentID))
        command.setErrorString(
            QStringLiteral("No installed template has the ID \"%1\".").arg(documentID));
}

ScriptDispatcher CatalogDocument::scriptCommands() {
    ScriptDispatcher dispatcher;
    // Every command changes the catalog or starts work on it: none runs inside a job.
    const auto unlessBusy = [this](std::function<void(ScriptCommand&)> run) {
        return [this, run = std::move(run)](ScriptCommand& c) {
            if (const QString refusal = scriptingRefusal(); !refusal.isEmpty())
                c.setErrorString(refusal, ScriptCommand::Failure::Busy);
            else
                run(c);
        };
    };
    // Each registered command keeps this document's pointer, so the dispatcher must not be used
    // after the document is gone.
    const auto handler = [&](const char* name, void (CatalogDocument::*operation)(ScriptCommand&)) {
        dispatcher.registerCommand(
            key(name), unlessBusy([this, operation](ScriptCommand& c) { (this->*operation)(c); }));
    };
    handler("AddPhoto", &CatalogDocument::doAddPhoto);
    handler("RotateCW", &CatalogDocument::doRotateCW);
    handler("RotateCCW", &CatalogDocument::doRotateCCW);
    handler("Remove", &CatalogDocument::doRemove);
    handler("Enhance", &CatalogDocument::doEnhance);
    handler("PrintToDisk", &CatalogDocument::doPrintToDisk);
    handler("SelectMasterTemplate", &CatalogDocument::doSelectMasterTemplate);
    handler("Print", &CatalogDocument::doPrint);
    handler("PrintToEmail", &CatalogDocument::doPrintToEmail);
    return dispatcher;
}

QList<std::shared_ptr<CatalogEntry>> CatalogDocument::entries() {
    QList<std::shared_ptr<CatalogEntry>> list;
    // Indices with no entry are skipped, so the list can be shorter than fileCount and a position
    // in it need not equal the catalog index.
    for (int index = 0; index < _fileCatalog->fileCount(); ++index)
        if (std::shared_ptr<CatalogEntry> entry = valueInEntriesAtIndex(index))
            list.append(std::move(entry));
    return list;
}

std::shared_ptr<CatalogEntry> CatalogDocument::valueInEntriesAtIndex(int index) {
    // A new entry object is made on each call from the index and the document.
    return CatalogEntry::initWithEntryInDocument(index, this);
}
