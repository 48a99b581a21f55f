/*
 * Saves catalog photos back over their own files in the background. The constructor captures a
 * snapshot of the catalog together with a list of catalog indices. run() hands each item to
 * encode(), which only reads the snapshot, and passes each result to write(). write() writes the
 * bytes, restores the file's comment attribute and records the serial number; on any failure it
 * asks the user through a sheet on the window.
 */
#include "documents/SaveBackJob.h"

#include "catalog/VQFileCatalog.h"
#include "layout/Exporter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ModalAlert.h"

#include <QFile>
#include <QWidget>
#include <sys/xattr.h>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The extended attribute that is read before a save back and written again after it.
constexpr char kCommentAttribute[] = "user.xdg.comment";

// The comment attribute as it stands, to put back on a file written anew.
std::optional<QByteArray> readComment(const QString& path) {
    // The first call, with no buffer, asks only for the size. The second call must return exactly
    // that size, otherwise no comment is returned. An attribute of length 0 gives an empty value,
    // which is still put back.
    const QByteArray file = QFile::encodeName(path);
    const ssize_t size = ::getxattr(file.constData(), kCommentAttribute, nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(size, Qt::Uninitialized);
    if (::getxattr(file.constData(), kCommentAttribute, value.data(), size_t(size)) != size)
        return std::nullopt;
    return value;
}

// The result of setxattr is not checked, so a comment that cannot be put back does not fail the
// save.
void writeComment(const QString& path, const QByteArray& value) {
    ::setxattr(QFile::encodeName(path).constData(), kCommentAttribute, value.constData(),
               size_t(value.size()), 0);
}

} // namespace

// The snapshot is taken here, on the calling thread, so later catalog edits do not reach the job;
// the window is held only weakly through QPointer.
SaveBackJob::SaveBackJob(const VQFileCatalog& catalog, QList<int> indices, QPointer<QWidget> window,
                         QObject* parent)
    : Job(text("SAVE_BACK"), parent), _catalog(catalog.snapshot()), _indices(std::move(indices)),
      _window(std::move(window)) {}

SaveBackJob::~SaveBackJob() {
    // The work reads the snapshot: it ends before the snapshot goes.
    cancel();
    wait();
}

SaveBackJob::Encoded SaveBackJob::encode(int item) const {
    Encoded encoded;
    // An item past the end of the list reads as index -1.
    const int index = _indices.value(item, -1);
    VQFileCatalog& entries = *_catalog;
    // Disabled photos are marked skipped, and write() then counts them as done without writing
    // anything or asking the user.
    if (!entries.getFileAttributeAtIndex(kCatalogAttrEnabled, index).toBool()) {
        encoded.skipped = true;
        return encoded;
    }
    encoded.serialNumber = entries.getFileAttributeAtIndex(kCatalogAttrSerialNumber, index).toInt();
    encoded.name = entries.getFileAttributeAtIndex(kCatalogAttrName, index).toString();
    encoded.path = entries.getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
    Image image = entries.getFileAttributeAtIndex(kCatalogAttrFullImage, index).value<Image>();
    Exporter exporter;
    exporter.setMetaData(
        entries.getFileAttributeAtIndex(kCatalogAttrMetadata, index).toByteArray());
    exporter.setPictureName(encoded.path);
    // A missing full image or a failed exporter setup is reported with the second pair of
    // messages, and no bytes are made.
    if (image.isNull() ||
        !exporter.setupWithComponentInfo(
            entries.getFileAttributeAtIndex(kCatalogAttrComponentInfo, index).toMap())) {
        encoded.failureTitle = text("SAVE_BACK_FAIL2_TITLE");
        encoded.failureMessage = stringWithFormat(text("SAVE_BACK_FAIL2_MSG"), encoded.name);
        return encoded;
    }
    encoded.bytes = exporter.encodeImage(std::move(image));
    // An encoder that returns no bytes reports its own error text.
    if (!encoded.bytes) {
        encoded.failureTitle = text("SAVE_BACK_FAIL_TITLE");
        encoded.failureMessage =
            stringWithFormat(text("SAVE_BACK_FAIL_MSG"), exporter.errorString());
    }
    return encoded;
}

void SaveBackJob::run() {
    // encode is the step run for each item, and write receives each result; write's answer tells
    // runItems whether to go on.
    runItems<Encoded>(
        count(), [this](int item) { return encode(item); },
        [this](int, Encoded encoded) { return write(std::move(encoded)); });
}

bool SaveBackJob::write(Encoded encoded) {
    if (!encoded.skipped) {
        // The progress shown while writing counts the items already done: 0 of 3 for the first
        // item, then 1 of 3 once it finishes below.
        reportProgress(_done, count(), stringWithFormat(text("SAVE_BACK_MSG"), encoded.name));
        if (encoded.bytes) {
            // The comment is read before the file is rewritten and put back only after a
            // successful write.
            const std::optional<QByteArray> comment = readComment(encoded.path);
            Exporter writer;
            if (writer.writeEncodedToFile(*encoded.bytes, encoded.path)) {
                if (comment)
                    writeComment(encoded.path, *comment);
                // Only successful writes add their serial number, so savedSerialNumbers() lists
                // just those.
                _saved.append(encoded.serialNumber);
            } else {
                encoded.failureTitle = text("SAVE_BACK_FAIL_TITLE");
                encoded.failureMessage =
                    stringWithFormat(text("SAVE_BACK_FAIL_MSG"), writer.errorString());
            }
        }
        if (!encoded.failureMessage.isEmpty()) {
            // With several photos the user may go on with the rest; with one
            // there is nothing to go on with.
            ModalAlert::Request alert(encoded.failureTitle, encoded.failureMessage);
            const bool several = count() > 1;
            alert.defaultButton = text(several ? "CONTINUE" : "CANCEL");
            if (several)
                alert.alternateButton = text("CANCEL");
            // The window pointer is copied so that the request made through askOwner does not read
            // the job's member.
            const QPointer<QWidget> window = _window;
            const std::optional<int> answer =
                askOwner<int>([window, alert](std::function<void(int)> done) {
                    ModalAlert::beginSheet(window, alert, std::move(done));
                });
            // Stops with a single photo, on Cancel, and also when no answer comes back; only
            // Continue with several photos goes on.
            if (!several || answer != ModalAlert::DefaultReturn)
                return false;
        }
    }
    // Skipped items and failed items the user chose to pass also count here; a cancel request ends
    // the run after the current item.
    reportProgress(++_done, count(), QString());
    return !isCancelled();
}
