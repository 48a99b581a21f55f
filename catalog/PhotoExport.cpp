/*
 * Gives the photo exports their shared steps: reading an entry's full-resolution photo and
 * metadata, choosing a file name that cannot leave the folder, and settling a name that is already
 * taken. It also asks the user about that name through sheets and cuts a crop out of a photo.
 * settleExportName asks only through the ExportNameQuestions it is handed, so the same loop serves
 * callers with sheets and callers without them.
 */
#include "catalog/PhotoExport.h"

#include "catalog/RenamePanel.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/GeometryUtilities.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

} // namespace

// Both modes are saved first and put back only after both reads, so the caller finds the catalog
// as it left it.
PhotoForExport readPhotoForExport(VQFileCatalog& entries, int index) {
    const bool screenResolution = entries.deliverScreenResolution();
    const bool extractsMetaData = entries.extractsMetaData();
    entries.setDeliverScreenResolution(false);
    entries.setExtractsMetaData(true);
    PhotoForExport photo{
        entries.getFileAttributeAtIndex(kCatalogAttrFullImage, index).value<Image>(),
        entries.getFileAttributeAtIndex(kCatalogAttrMetadata, index).toByteArray()};
    entries.setDeliverScreenResolution(screenResolution);
    entries.setExtractsMetaData(extractsMetaData);
    return photo;
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

// Tries the last part of the entry's path, then its name attribute; the result gives way to
// kDefaultPhotoBaseName when it is not plain, so a name such as ".." or "a/b" never reaches the
// folder.
QString exportBaseName(VQFileCatalog& entries, int index) {
    const QString path = entries.getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        name = entries.getFileAttributeAtIndex(kCatalogAttrName, index).toString();
    if (!isPlainFileName(name))
        name = QString::fromLatin1(kDefaultPhotoBaseName);
    return name;
}

std::optional<QString> settleExportName(const HeldFolder& folder, QString name, TakenName taken,
                                        const ExportNameQuestions& questions,
                                        const std::function<void(const QString&)>& beforeCheck) {
    // Each round tests one candidate. Only a rename brings another round, with the typed name, or
    // with the same name again when the panel gave an empty one.
    for (;;) {
        if (beforeCheck)
            beforeCheck(name);
        if (!folder.holds(name))
            return name;
        switch (taken) {
        case TakenName::Replace:
            return name;
        case TakenName::Skip:
            return QString();
        case TakenName::Refuse:
            return std::nullopt;
        case TakenName::Ask:
            break;
        }
        // Without an askTaken function, or without an answer from it, the export of this name
        // stops.
        const std::optional<int> answer =
            questions.askTaken ? questions.askTaken(name) : std::nullopt;
        if (!answer)
            return std::nullopt;
        if (*answer == ModalAlert::DefaultReturn)
            return QString();
        if (*answer == ModalAlert::OtherReturn)
            return name;
        const std::optional<QString> typed =
            questions.askNewName ? questions.askNewName(name) : std::nullopt;
        if (!typed)
            return std::nullopt;
        // The name as typed: no extension is added, and a dot is no sign of one.
        if (!typed->isEmpty())
            name = *typed;
    }
}

void askTakenNameInSheet(QWidget* window, const QString& name, std::function<void(int)> done) {
    ModalAlert::Request alert(text("DUP_EXPORT"), stringWithFormat(text("DUP_EXPORT_DESC"), name));
    alert.defaultButton = text("SKIP");
    alert.alternateButton = text("RENAME");
    alert.otherButton = text("REPLACE");
    ModalAlert::beginSheet(window, alert, std::move(done));
}

void askNewNameInSheet(QWidget* window, const QString& name, std::function<void(QString)> done) {
    auto* panel = new RenamePanel(window, name);
    ModalAlert::beginDialogSheet(
        window, panel,
        [window = QPointer<QWidget>(window), panel, name, done = std::move(done)](int code) {
            // Only code 1 takes the typed name; any other code ends with the empty text, which the
            // caller reads as cancelled.
            const QString typed = code == 1 ? panel->name() : QString();
            panel->deleteLater();
            if (code == 1 && !isPlainFileName(typed)) {
                ModalAlert::beep();
                // Shown again with the first name, not the rejected one, and with the same done,
                // so done runs once, with an accepted name or the empty text.
                askNewNameInSheet(window, name, done);
                return;
            }
            done(typed);
        });
}

Image croppedImage(const Image& photo, const Rect& crop, const Size& natural) {
    const Rect bounds(kZeroPoint, photo.size());
    // With no usable natural size the crop is taken as already in the photo's own bounds;
    // otherwise it is mapped from the natural-size frame into them.
    const Rect source = natural.width > 0 && natural.height > 0
                            ? UTMapRect(Rect(kZeroPoint, natural), bounds, crop)
                            : crop;
    // The pixel size is the source size times the photo's density, at least 1. A 50 by 25 point
    // source at scale 2 gives 100 by 50 pixels, and a source 0.2 points wide at scale 1 rounds to
    // 0 and is raised to 1.
    const int width = std::max(1, int(std::lround(source.width() * photo.scaleX())));
    const int height = std::max(1, int(std::lround(source.height() * photo.scaleY())));
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        GraphicsContext context(painter, source.size, DestinationKind::Image);
        GraphicsContext::Focus focus(context);
        photo.drawInRectFromRectOperationFraction(Rect(kZeroPoint, source.size), source,
                                                  CompositingOperation::Copy, 1.0f);
    }
    Image part(std::move(pixels), source.size);
    part.setIccProfile(photo.iccProfile());
    return part;
}
