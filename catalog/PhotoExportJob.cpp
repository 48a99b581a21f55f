/*
 * Exports chosen catalog entries into a held folder as a background job that works on a snapshot
 * of the catalog. runItems drives two steps for each item: preparePhoto reads, crops and encodes a
 * photo with its own clone of the exporter, and writePhoto settles the name, checks the folder and
 * writes. Every failure goes through goOnAfterFailure, which first syncs what was written, then
 * records the error or asks the user through a sheet, and cancels the job on a stop. run syncs
 * once more at the end and reports how far a stopped export got.
 */
#include "catalog/PhotoExportJob.h"

#include "catalog/ImageFileExporter.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ModalAlert.h"

#include <QDir>
#include <QWidget>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

} // namespace

// The job reads the catalog's snapshot and a clone of the exporter, not the caller's objects.
// Every text it shows is fetched once, here.
PhotoExportJob::PhotoExportJob(const VQFileCatalog& catalog, QList<int> indices,
                               const ImageFileExporter& exporter, Settings settings,
                               QObject* parent)
    : Job(text("EXPORT"), parent), _settings(std::move(settings)), _catalog(catalog.snapshot()),
      _indices(std::move(indices)), _exporter(exporter.clone()), _exportMessage(text("EXPORT_MSG")),
      _failureTitle(text("EXPORT_FAIL_TITLE")), _failureMessage(text("EXPORT_FAIL_MSG")),
      _notReadMessage(text("EXPORT_NOT_READ")), _stoppedMessage(text("EXPORT_STOPPED")),
      _folderGone(text("EXPORT_FOLDER_GONE")), _continueButton(text("CONTINUE")),
      _cancelButton(text("CANCEL")) {
    // Reads of the snapshot watch the job's cancel flag.
    _catalog->setCancelFlag(cancelFlag());
    Q_ASSERT(_settings.folder);
    // A folder that did not open is refused now, and run reports that refusal without reading a
    // photo.
    _refusal = folderRefusal(*_settings.folder);
}

QString PhotoExportJob::folderRefusal(const HeldFolder& folder) {
    // A descriptor of 0 or more means the folder opened; otherwise the message names the folder
    // and why it failed to open.
    if (folder.descriptor() >= 0)
        return {};
    return stringWithFormat(text("EXPORT_FOLDER_REFUSED"), folder.path(),
                            qt_error_string(folder.openError()));
}

PhotoExportJob::~PhotoExportJob() {
    // The work reads the snapshot: it ends before the snapshot goes.
    cancel();
    wait();
}

PhotoExportJob::PreparedPhoto PhotoExportJob::preparePhoto(int item) const {
    PreparedPhoto prepared;
    // An item past the end of the list gives index -1.
    const int index = _indices.value(item, -1);
    // The snapshot delivers full-size photos and keeps their metadata.
    Image photo = _catalog->getFileAttributeAtIndex(kCatalogAttrFullImage, index).value<Image>();
    const QByteArray metaData =
        _catalog->getFileAttributeAtIndex(kCatalogAttrMetadata, index).toByteArray();
    if (!_exporter->ignoresCrop()) {
        const Rect crop = _catalog->getFileImageCropAtIndex(index);
        // A zero crop rectangle means the entry is not cropped.
        if (!(crop == kZeroRect) && !photo.isNull())
            photo = croppedImage(photo, crop, _catalog->getFileImageSizeAtIndex(index));
    }
    const std::unique_ptr<ImageFileExporter> exporter = _exporter->clone();
    prepared.name = exporter->fileNameWithExtension(exportBaseName(*_catalog, index));
    // Nothing to encode: the snapshot has noted why (a missing file too),
    // unless the work was stopped.
    if (photo.isNull()) {
        const std::optional<VQFileCatalog::UnreadablePhoto> unread =
            _catalog->unreadablePhotoAt(index);
        // The message prefers what the snapshot recorded about the unread photo; otherwise it
        // gives the entry's path with a generic reason.
        prepared.error = stringWithFormat(
            _notReadMessage,
            unread ? unread->name
                   : _catalog->getFileAttributeAtIndex(kCatalogAttrPath, index).toString(),
            unread ? unread->why : QStringLiteral("no picture came of it"));
        return prepared;
    }
    exporter->setMetaData(metaData);
    exporter->setPictureName(QDir(_settings.folder->path()).filePath(prepared.name));
    prepared.bytes = exporter->encodeImage(std::move(photo));
    // When the encoder gives no bytes, the exporter's own reason becomes the error, and writePhoto
    // asks whether to go on.
    if (!prepared.bytes)
        prepared.error = stringWithFormat(_failureMessage, exporter->errorString());
    return prepared;
}

void PhotoExportJob::run() {
    if (!_refusal.isEmpty()) {
        _error = _refusal;
        return;
    }
    runItems<PreparedPhoto>(
        count(), [this](int item) { return preparePhoto(item); },
        [this](int, PreparedPhoto photo) { return writePhoto(std::move(photo)); });
    // Whether it ran through, stopped or was cancelled, what it wrote lasts
    // before it says so.
    if (const int error = syncWritten())
        goOnAfterFailure(stringWithFormat(_failureMessage, qt_error_string(error)), false);
    // A cancel with no error of its own and items left gives the stopped message: cancelled after
    // 3 of 10 photos were written, it reports 3 of 10 and the folder.
    if (isCancelled() && _error.isEmpty() && _done < count())
        _error = stringWithFormat(_stoppedMessage, int(_written.size()), count(),
                                  _settings.folder->path());
}

// Syncs only when a write came after the last sync. The mark is cleared first, so a failing sync
// is reported once; 0 means there is nothing to report.
int PhotoExportJob::syncWritten() {
    if (!_unsynced)
        return 0;
    _unsynced = false;
    return _settings.folder->sync();
}

// Returns whether the job goes on to the next item. A photo that could not be prepared counts as
// done once the user chooses to go on.
bool PhotoExportJob::writePhoto(PreparedPhoto photo) {
    // Nothing to write, and so no name to ask about.
    if (!photo.bytes) {
        if (isCancelled() || !goOnAfterFailure(photo.error))
            return false;
        reportProgress(++_done, count(), stringWithFormat(_exportMessage, photo.name));
        return !isCancelled();
    }
    ExportNameQuestions questions;
    // Without a window the questions stay empty, and Ask becomes Refuse below, so nothing waits
    // for an answer that cannot come.
    if (_settings.window) {
        const QPointer<QWidget> window = _settings.window;
        questions.askTaken = [this, window](const QString& name) {
            return askOwner<int>([window, name](std::function<void(int)> answer) {
                askTakenNameInSheet(window, name, std::move(answer));
            });
        };
        questions.askNewName = [this, window](const QString& name) {
            return askOwner<QString>([window, name](std::function<void(QString)> answer) {
                askNewNameInSheet(window, name, std::move(answer));
            });
        };
    }
    const TakenName taken = _settings.taken == TakenName::Ask && !_settings.window
                                ? TakenName::Refuse
                                : _settings.taken;
    const HeldFolder& folder = *_settings.folder;
    const std::optional<QString> name =
        settleExportName(folder, photo.name, taken, questions, [&](const QString& n) {
            reportProgress(_done, count(), stringWithFormat(_exportMessage, n));
        });
    // No name means the name was refused or the questions stopped. A cancel leaves the error
    // empty, so run can give the stopped message instead.
    if (!name) {
        if (!isCancelled())
            _error = QStringLiteral("A file named \"%1\" is in \"%2\" already: \"Replacing\" "
                                    "true writes over it, false keeps it.")
                         .arg(photo.name, folder.path());
        return false;
    }
    // Right before the write, as the user may have been asked about the name
    // for long; the write looks again before it names the file.
    if (!name->isEmpty() && !folder.isStillAtItsPath()) {
        goOnAfterFailure(stringWithFormat(_folderGone, folder.path()), false);
        return false;
    }
    // An empty name means skip: nothing is written, yet the item counts as done.
    if (!name->isEmpty()) {
        if (_exporter->writeEncodedInto(folder, *name, *photo.bytes)) {
            _written << QDir(folder.path()).filePath(*name);
            _unsynced = true;
        } else if (!folder.isStillAtItsPath()) {
            goOnAfterFailure(stringWithFormat(_folderGone, folder.path()), false);
            return false;
        } else if (!goOnAfterFailure(stringWithFormat(_failureMessage, _exporter->errorString()))) {
            return false;
        }
    }
    reportProgress(++_done, count(), stringWithFormat(_exportMessage, *name));
    return !isCancelled();
}

// Returns whether to go on. A sync failure is added to the message and takes away the choice to go
// on; without a window the message becomes the job's error. Going on needs both the offer and the
// sheet's default button. Any stop, a missing answer included, cancels the job.
bool PhotoExportJob::goOnAfterFailure(QString message, bool mayGoOn) {
    // A card may be pulled once the user hears of the failure.
    if (const int error = syncWritten()) {
        message += u'\n' + stringWithFormat(_failureMessage, qt_error_string(error));
        mayGoOn = false;
    }
    if (!_settings.window) {
        _error = message;
        return false;
    }
    // With more to go the user may go on; with one photo only stop.
    mayGoOn = mayGoOn && count() > 1;
    ModalAlert::Request alert(_failureTitle, message);
    if (mayGoOn) {
        alert.defaultButton = _continueButton;
        alert.alternateButton = _cancelButton;
    } else {
        alert.defaultButton = _cancelButton;
    }
    const QPointer<QWidget> window = _settings.window;
    const std::optional<int> answer = askOwner<int>([window, alert](std::function<void(int)> done) {
        ModalAlert::beginSheet(window, alert, std::move(done));
    });
    const bool goOn = mayGoOn && answer == ModalAlert::DefaultReturn;
    if (!goOn)
        cancel();
    return goOn;
}
