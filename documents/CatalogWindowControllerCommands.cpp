// The catalog window's selection, enhancement and page commands, and the
// copies of its entries: to the clipboard and within the catalog.

#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "framework/model/TMObject.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

namespace {

// Builds a QString from a Latin-1 C string, the form in which this file's key constants, clipboard
// type names and localization keys are passed to Qt maps and the pasteboard.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Cached or derived data: the receiving catalog makes its own.
constexpr const char* kLocalKeys[] = {
    kEntryImageKey, kEntryImageAccessKey,   kEntryImageSizeKey, kEntryMetadataKey,
    kEntryEXIFKey,  kEntryComponentInfoKey, kEntryThumbnailKey};

// The bytes a clipboard type holds once written the platform's way.
QByteArray propertyListBytes(const QVariant& propertyList, const QString& type) {
    // Writes the property list into a throwaway QMimeData and reads it back under the MIME type
    // the pasteboard maps the type to, so the bytes can be computed now and handed out later; a
    // type with nothing stored under it yields an empty array.
    QMimeData data;
    Pasteboard::setPropertyListForType(data, propertyList, type);
    return data.data(Pasteboard::mimeTypeForType(type));
}

} // namespace

// ---------------------------------------------------------------------------
// Selection and markers

std::optional<QList<int>> CatalogWindowController::getAllIndices() const {
    VQFileCatalog* entries = catalog();
    // A missing catalog and an empty one both end in nullopt, so a caller that gets a list always
    // gets at least one index.
    const QList<int> all = entries ? entries->getAllIndices() : QList<int>();
    if (all.isEmpty())
        return std::nullopt;
    return all;
}

bool CatalogWindowController::isSelectionEnabled() const {
    VQFileCatalog* entries = catalog();
    return entries && entries->selectionKinds().enabled;
}

bool CatalogWindowController::isSelectionDisabled() const {
    VQFileCatalog* entries = catalog();
    return entries && entries->selectionKinds().disabled;
}

bool CatalogWindowController::isSelectionURL() const {
    VQFileCatalog* entries = catalog();
    return entries && entries->selectionKinds().url;
}

bool CatalogWindowController::isSelectionFile() const {
    VQFileCatalog* entries = catalog();
    return entries && entries->selectionKinds().file;
}

void CatalogWindowController::selectAll() {
    if (VQFileCatalog* entries = catalog())
        entries->selectAll();
}

void CatalogWindowController::deselect() {
    if (VQFileCatalog* entries = catalog())
        entries->clearSelection();
}

void CatalogWindowController::toggleMarker() {
    if (VQFileCatalog* entries = catalog())
        entries->toggleSelectionMarker();
}

void CatalogWindowController::locateEntry() {
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->locateSelection();
}

void CatalogWindowController::refreshPhoto() {
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->refreshSelection();
}

void CatalogWindowController::scrollToSelection() {
    if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
        grid->scrollToSelection();
}

void CatalogWindowController::setAdjustmentSharpnessContrastSaturationBrightness(int sharpness,
                                                                                 float contrast,
                                                                                 float saturation,
                                                                                 float brightness) {
    // The four values are stored on the controller before the catalog is checked, so they are kept
    // even when no catalog exists; the catalog call takes the sharpness as a float.
    setSharpness(sharpness);
    setContrast(contrast);
    setSaturation(saturation);
    setBrightness(brightness);
    if (VQFileCatalog* entries = catalog())
        entries->adjustSelectionSharpnessContrastSaturationBrightness(float(sharpness), contrast,
                                                                      saturation, brightness);
}

// ---------------------------------------------------------------------------
// Pages

void CatalogWindowController::addLayoutPage() {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    const TemplateMapperRef mapper = doc->templateMapper();
    // The count read before addPage becomes the current page number: with 3 pages numbered 0 to 2,
    // page 3 is made current after the add.
    const int32_t added = mapper->pageCount();
    mapper->addPage();
    mapper->setCurrentPageNum(added);
    updateInfoLabels();
}

void CatalogWindowController::removeLayoutPage() {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    const TemplateMapperRef mapper = doc->templateMapper();
    // At least one page is always kept.
    if (mapper->pageCount() < 2)
        return;
    const int32_t current = mapper->currentPageNum();
    mapper->removePage(current);
    // Clamps to the new last page: removing page 4 of 5 leaves 4 pages and min(4, 3) makes page 3
    // current, while removing page 1 keeps page 1, now the page that followed it.
    mapper->setCurrentPageNum(std::min(current, mapper->pageCount() - 1));
    updateInfoLabels();
}

void CatalogWindowController::nextLayoutPage() {
    turnLayoutPage(1);
}

void CatalogWindowController::previousLayoutPage() {
    turnLayoutPage(-1);
}

void CatalogWindowController::turnLayoutPage(int step) {
    CatalogDocument* doc = catalogDocument();
    if (!doc)
        return;
    const TemplateMapperRef mapper = doc->templateMapper();
    mapper->setCurrentPageNum(mapper->currentPageNum() + step);

    const std::optional<QList<int>> selection = getSelection();
    const std::optional<QList<int>> marked = getMarked();
    // Moves the selection along the marked entries, starting from where the first selected entry
    // sits among them; book mode leaves the selection alone. Sequential mode jumps to the first
    // entry of the next or previous block of k cells: with k = 4, marked position 6 and step 1, 4
    // * (6 / 4 + 1) = 8; with step -1, 4 * (1 - 1) = 0. Other modes move one marked entry. A
    // target outside the marked list changes nothing.
    if (_printArrangementMode != LayoutModeBook && selection && marked) {
        const qsizetype j = marked->indexOf(selection->first());
        const int32_t k = mapper->photoCellCount();
        if (j >= 0 && k > 0) {
            qsizetype target = -1;
            if (_printArrangementMode == LayoutModeSequential)
                target = k * (j / k + step);
            else
                target = j + step;
            if (target >= 0 && target < marked->size())
                if (VQFileCatalogScrollView* grid = fileCatalogScrollView())
                    grid->setSelectionIndex(marked->at(target));
        }
    }

    UndoManager* undo = doc->undoManager();
    // Undo turns the page the other way by calling this method again, which registers the opposite
    // turn in its turn and so gives redo; the QPointer makes the action do nothing once the
    // controller is gone.
    undo->registerUndo(this, [self = QPointer(this), step] {
        if (self)
            self->turnLayoutPage(-step);
    });
    // Undo and redo keep the name of the command the user gave.
    if (!undo->isUndoing() && !undo->isRedoing())
        undo->setActionName(localizedString(qs(step > 0 ? "NEXT_PAGE" : "PREV_PAGE")));
}

void CatalogWindowController::cycleInteractionMode() {
    TemplateView* view = _layoutPanelView ? _layoutPanelView->templateView() : nullptr;
    if (!view || !_toolModeSwitcher)
        return;
    const int32_t mode = view->interactionMode();
    // Advances to the next interaction mode, wrapping any mode at or past InteractionModeMove back
    // to 0.
    _toolModeSwitcher->setValue(mode >= TemplateView::InteractionModeMove ? 0 : mode + 1);
}

// ---------------------------------------------------------------------------
// Copies of entries

QVariantMap CatalogWindowController::portableRecord(const QVariantMap& entry) {
    // The record is a copy of the entry with its cached and derived keys removed, ready to be
    // archived and received by another catalog.
    QVariantMap record(entry);
    for (const char* key : kLocalKeys)
        record.remove(qs(key));
    // A throwaway entry holding only the raw and URL flags, so isRaw() and isURL() can be asked of
    // the source entry.
    VQFileCatalogEntry kind;
    for (const char* flag : {kEntryRawImageFlagKey, kEntryImageURLFlagKey})
        kind.insert(qs(flag), entry.value(qs(flag)));
    // The source's temporary file goes when the source closes; the receiver
    // writes or fetches its own.
    if (kind.isRaw() || kind.isURL())
        record.remove(entryKey<kEntryPathKey>());
    // Caption objects are replaced by their dictionary representations, so the record holds plain
    // data that survives archiving.
    const auto captions = record.find(entryKey<kEntryCaptionsKey>());
    if (captions != record.end()) {
        QVariantList representations;
        for (const QVariant& item : captions->toList())
            if (const TMObjectRef caption = item.value<TMObjectRef>())
                representations.append(caption->dictRepresentation());
        *captions = representations;
    }
    // The copy carries no position or selection over from its source.
    record.insert(entryKey<kEntryPositionKey>(), -1);
    record.insert(entryKey<kEntrySelectedKey>(), false);
    return record;
}

QVariantList CatalogWindowController::selectionPortableRecords() const {
    QVariantList records;
    VQFileCatalog* entries = catalog();
    if (!entries)
        return records;
    // Indices with no entry are skipped, so there can be fewer records than selected indices.
    for (int index : entries->getSelectedIndices())
        if (const VQFileCatalogEntryRef entry = entries->entryAtIndex(index))
            records.append(portableRecord(*entry));
    return records;
}

// Returns nullptr when nothing is selected. The data is parented to the controller, and
// setMimeData on the clipboard takes ownership of it.
QMimeData* CatalogWindowController::makeSelectionPasteboardData() {
    VQFileCatalog* entries = catalog();
    const QList<int> selected = entries ? entries->getSelectedIndices() : QList<int>();
    if (selected.isEmpty())
        return nullptr;
    QVariantList paths;
    // Paths are gathered in selection order, one per selected index.
    for (int index : selected)
        paths.append(entries->getFileAttributeAtIndex(kCatalogAttrPath, index).toString());
    const QByteArray archive = Archiver::archivedData(QVariant(selectionPortableRecords()));
    const QByteArray uriList = propertyListBytes(paths, qs(FilenamesPboardType));

    auto* data = new PasteboardData(this);
    // The archive and the path list are computed now and captured by value; each type is declared
    // only when its bytes are non-empty.
    if (!archive.isEmpty())
        data->declareType(qs(kVQFileCatalogObjectPboardType), [archive] { return archive; });
    // A TIFF type is offered only for a single selection.
    if (selected.size() == 1) {
        // Made from the copied photo when asked, found again by its serial number.
        const int serial =
            entries->getFileAttributeAtIndex(kCatalogAttrSerialNumber, selected.first()).toInt();
        // The weak pointer keeps the clipboard from holding the catalog alive, and the serial
        // number finds the entry even if its index has changed by the time the data is asked for;
        // a closed catalog yields empty bytes.
        const std::weak_ptr<VQFileCatalog> source = entries->weak_from_this();
        data->declareType(qs(TIFFPboardType), [source, serial]() -> QByteArray {
            const std::shared_ptr<VQFileCatalog> owner = source.lock();
            return owner
                       ? owner->fullSizeTIFFDataAtIndex(owner->indexOfEntryWithSerialNumber(serial))
                       : QByteArray();
        });
    }
    if (!uriList.isEmpty())
        data->declareType(qs(FilenamesPboardType), [uriList] { return uriList; });
    return data;
}

void CatalogWindowController::copySelectionToPasteboard() {
    // With nothing selected the clipboard keeps whatever it held before.
    if (QMimeData* data = makeSelectionPasteboardData())
        QGuiApplication::clipboard()->setMimeData(data);
}

void CatalogWindowController::duplicateSelectionInCatalog() {
    VQFileCatalog* entries = catalog();
    CatalogDocument* doc = catalogDocument();
    if (!entries || !doc)
        return;
    const QList<int> selected = entries->getSelectedIndices();
    const QVariantList records = selectionPortableRecords();
    // A non-empty record list means at least one index was selected, so selected.first() below has
    // an element.
    if (records.isEmpty())
        return;
    // Through the archive, so that the copies share nothing with their sources.
    const QVariantList copies =
        Unarchiver::unarchiveObject(Archiver::archivedData(QVariant(records))).toList();
    // The copies are inserted one after another starting at the first selected index and become
    // the new selection: with {5, 9} selected, the copies go to 5 and 6 and both are selected.
    int position = selected.first();
    UndoManager* undo = doc->undoManager();
    // The grouping makes the whole duplication a single undo step.
    undo->beginUndoGrouping();
    entries->clearSelection();
    for (const QVariant& record : copies) {
        receiveObjectAtPosition(record.toMap(), position);
        entries->setSelectionAtIndex(position);
        ++position;
    }
    undo->endUndoGrouping();
}
