// The catalog window's Edit menu: its rules by tag and paste.

#include "catalog/DroppedPhotos.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <algorithm>

namespace {

// Pasteboard type names are C strings; this reads them as Latin-1.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The action names respondsToAction accepts; performAction has a branch for each.
constexpr const char* kEditActions[] = {
    "undo:", "redo:", "cut:", "copy:", "paste:", "duplicate:", "clear:", "selectAll:", "deselect:"};

// The records of a copy of catalog entries; null when the data is anything
// else, whoever put it there.
std::optional<QList<QVariantMap>> entryRecords(const QVariant& propertyList) {
    // A record passes only as a non-empty map whose keys all begin with "en_". One failing element
    // rejects the whole list, so [{en_a:1}, {en_b:2, x:3}] gives null. An empty list passes with
    // no records.
    if (propertyList.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QVariantMap> records;
    for (const QVariant& value : propertyList.toList()) {
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap record = value.toMap();
        if (record.isEmpty())
            return std::nullopt;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            if (!it.key().startsWith(QLatin1String("en_")))
                return std::nullopt;
        records.append(record);
    }
    return records;
}

} // namespace

QImage CatalogWindow::getImageFromPasteboard(const Pasteboard& pasteboard) {
    // Only the TIFF type is read; without it the image is null and pasteFromPasteboard beeps.
    if (!pasteboard.hasType(qs(TIFFPboardType)))
        return QImage();
    return PictureReader(QStringLiteral("the pasted picture"),
                         pasteboard.dataForType(qs(TIFFPboardType)))
        .read();
}

bool CatalogWindow::respondsToAction(const QString& action) const {
    return std::any_of(std::begin(kEditActions), std::end(kEditActions),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

bool CatalogWindow::validateMenuItem(QAction& item) {
    return validateItemTag(Commands::itemTag(&item), &item);
}

bool CatalogWindow::validateItemTag(int tag, QAction* item) const {
    // Every item, whatever its tag, is disabled unless this window is main and has no sheet
    // attached.
    if (!MainWindowTracker::sharedTracker().isMainWindow(this) || hasAttachedSheet())
        return false;
    // Tags outside 210 to 310 stay enabled; tags inside that range that the switch does not name
    // reach its default and are enabled too.
    if (tag < 210 || tag > 310)
        return true;
    CatalogWindowController* owner = controller();
    CatalogDocument* document = owner ? owner->catalogDocument() : nullptr;
    if (!document)
        return false;
    VQFileCatalog& catalog = document->fileCatalog();
    const bool selected = !catalog.getSelectedIndices().isEmpty();
    // While a job of the document reads it, only a copy leaves it as it is.
    if (document->runningJob())
        return tag == 304 && owner->editMode() == 0 && selected;
    const bool editing = owner->editMode() != 0;
    UndoManager* undo = document->undoManager();
    switch (tag) {
    case 210:
    case 211:
    case 307:
        // These need entries in the catalog, not a selection.
        return !catalog.getAllIndices().isEmpty();
    case 301:
        if (item) {
            // Only the first '&' is removed, so "&Undo Move" shows as "Undo Move"; a null item
            // gets only the state.
            QString title = undo->undoMenuItemTitle();
            const qsizetype amp = title.indexOf(QLatin1Char('&'));
            if (amp >= 0)
                title.remove(amp, 1);
            item->setText(title);
        }
        return undo->canUndo();
    case 302:
        return undo->canRedo();
    case 303:
    case 304:
    case 306:
    case 308:
        return !editing && selected;
    case 305:
        // Whether paste is enabled comes from DroppedPhotos, not from the type checks
        // pasteFromPasteboard makes.
        return !editing && DroppedPhotos::clipboardCanBePasted();
    case 310:
        // 310 needs only a selection and stays enabled while editing.
        return selected;
    default:
        return true;
    }
}

void CatalogWindow::performAction(const QString& action, QAction*) {
    CatalogWindowController* owner = controller();
    CatalogDocument* document = owner ? owner->catalogDocument() : nullptr;
    // Without a document nothing runs, undo and redo included; unknown names are ignored.
    if (!document)
        return;
    if (action == QLatin1String("undo:"))
        document->undoManager()->undo();
    else if (action == QLatin1String("redo:"))
        document->undoManager()->redo();
    else if (action == QLatin1String("paste:"))
        paste();
    else if (action == QLatin1String("copy:"))
        owner->copySelectionToPasteboard();
    else if (action == QLatin1String("cut:")) {
        // The copy first: removing clears the selection it is made from.
        owner->copySelectionToPasteboard();
        owner->removeSelectedFiles();
    } else if (action == QLatin1String("duplicate:"))
        owner->duplicateSelectionInCatalog();
    else if (action == QLatin1String("clear:"))
        owner->removeSelectedFiles();
    else if (action == QLatin1String("selectAll:"))
        document->fileCatalog().selectAll();
    else if (action == QLatin1String("deselect:"))
        document->fileCatalog().clearSelection();
}

void CatalogWindow::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard with no data beeps.
    if (!data) {
        ModalAlert::beep();
        return;
    }
    pasteFromPasteboard(Pasteboard(data));
}

void CatalogWindow::pasteFromPasteboard(const Pasteboard& pasteboard) {
    CatalogWindowController* owner = controller();
    CatalogDocument* document = owner ? owner->catalogDocument() : nullptr;
    if (!document)
        return;
    VQFileCatalog& catalog = document->fileCatalog();
    const QList<int> selected = catalog.getSelectedIndices();
    // Entries go in at the lowest selected index, so a selection of {7, 3, 9} inserts at 3. With
    // no selection, position is -1 and entries are appended.
    int position = selected.isEmpty() ? -1 : *std::min_element(selected.begin(), selected.end());
    UndoManager* undo = document->undoManager();
    const auto selectAt = [&catalog](int at) {
        // A negative position means appended, so the entry selected is the catalog's last.
        catalog.setSelectionAtIndex(at < 0 ? catalog.fileCount() - 1 : at);
    };

    // The checks run in order: catalog entries, then a picture when no file names are offered,
    // then file names. A pasteboard with both file names and a picture therefore pastes the files.
    if (pasteboard.hasType(qs(kVQFileCatalogObjectPboardType))) {
        // A copy writes the archive; a property list is read as well.
        QVariant list =
            Unarchiver::unarchiveObject(pasteboard.dataForType(qs(kVQFileCatalogObjectPboardType)));
        // When the archive does not give a list, the same data is read as a property list.
        if (list.typeId() != QMetaType::QVariantList)
            list = pasteboard.propertyListForType(qs(kVQFileCatalogObjectPboardType));
        const std::optional<QList<QVariantMap>> records = entryRecords(list);
        // Catalog-type data that is not a list of entry records beeps and changes nothing.
        if (!records) {
            ModalAlert::beep();
            return;
        }
        // An empty list pastes nothing, with no beep and no undo group.
        if (records->isEmpty())
            return;
        // One undo group holds the inserts and selection changes, so one undo takes back the whole
        // paste.
        undo->beginUndoGrouping();
        catalog.clearSelection();
        for (const QVariantMap& record : *records) {
            // Three records at position 3 land at 3, 4 and 5, each passed to selectAt as it
            // arrives. Appended ones stay at -1 and select the last entry each time.
            owner->receiveObjectAtPosition(record, position);
            selectAt(position);
            if (position >= 0)
                ++position;
        }
        undo->endUndoGrouping();
        return;
    }
    if (!pasteboard.hasType(qs(FilenamesPboardType))) {
        const QImage picture = getImageFromPasteboard(pasteboard);
        if (picture.isNull()) {
            ModalAlert::beep();
            return;
        }
        undo->beginUndoGrouping();
        catalog.clearSelection();
        owner->receiveImageAtPosition(Image(picture), position);
        selectAt(position);
        undo->endUndoGrouping();
        return;
    }
    const QStringList paths =
        pasteboard.propertyListForType(qs(FilenamesPboardType)).toStringList();
    // No file names means no paste and no undo group.
    if (paths.isEmpty())
        return;
    undo->beginUndoGrouping();
    catalog.clearSelection();
    for (const QString& path : paths) {
        // A path for which receivePathAtPosition returns 0 is skipped without advancing. With a,
        // b, c at 3 and b refused, a lands at 3 and c at 4.
        if (owner->receivePathAtPosition(path, position) == 0)
            continue;
        selectAt(position);
        if (position >= 0)
            ++position;
    }
    undo->endUndoGrouping();
}
