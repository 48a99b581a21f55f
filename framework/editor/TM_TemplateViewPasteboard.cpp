// The canvas's pasteboard commands, drag and drop, and image import.

#include "framework/Formwell.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/model/TMGeometry.h"
#include "framework/model/TMImageObject.h"
#include "framework/model/TMObjectGroup.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateDocument.h"
#include "platform/archiving/Archiver.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/UndoManager.h"
#include "platform/imaging/GraphicsImporter.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"

#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kCopyAction[] = "copy:";
constexpr char kCutAction[] = "cut:";
constexpr char kPasteAction[] = "paste:";
constexpr char kClearAction[] = "clear:";
constexpr char kDuplicateAction[] = "duplicate:";
constexpr char kImportImageAction[] = "importImage:";
constexpr char kReplaceImageAction[] = "replaceImage:";

// Keys passed to nameUndoAction and frameworkString for undo names and panel titles; REPLACEOP
// serves as both the replace panel's title and its undo name, while the two failure texts below
// are shown as they stand.
constexpr char kPasteKey[] = "PASTE";
constexpr char kClearKey[] = "CLEAR";
constexpr char kDuplicateKey[] = "DUP";
constexpr char kAddObjectsKey[] = "ADD_OBJECTS";
constexpr char kImportKey[] = "IMPORT";
constexpr char kImportPanelKey[] = "ImportOp";
constexpr char kReplaceKey[] = "REPLACEOP";
constexpr char kOKKey[] = "OK";
constexpr char kReplaceFailedTitle[] = "Replace Operation Failed!!!";
constexpr char kReplaceFailedMessage[] = "Could not replace the selected graphics.";
// Kind strings compared with an object's kind and with a representation's kind entry, to single
// out image objects and text objects.
constexpr char kImageObjectKind[] = "TMImageObject";
constexpr char kTextObjectKind[] = "TMTextObject";

// Successive imports cascade by this much on both axes.
constexpr float kImportCascade = 16;

QString key(const char* text) {
    return QString::fromLatin1(text);
}

// A fresh random UUID in upper case without braces, used both for new photo cell identifiers and
// for the names of imported pictures.
QString newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Photo cells get new identifiers, and the property texts among the same
// objects that were bound to one of them follow; a text bound to a cell
// outside the set keeps its binding. The objects belong to no document yet.
void renewCellIdentifiers(const QList<TMObjectRef>& objects) {
    // Maps each photo cell's old identifier to its new one, so the second pass can rebind texts: a
    // text bound to cell A is moved to B.
    QHash<QString, QString> renewed;
    for (const TMObjectRef& object : objects) {
        if (!object->isPhotoObject())
            continue;
        const QString identifier = newIdentifier();
        renewed.insert(object->uniqueID(), identifier);
        object->setUniqueID(identifier);
    }
    // With no photo cells nothing a text could point at changed, so the second pass is skipped.
    if (renewed.isEmpty())
        return;
    for (const TMObjectRef& object : objects) {
        // Both the cast and the kind must match, and the variant must be PropertyText; other texts
        // are never rebound.
        auto* text = dynamic_cast<TMTextObject*>(object.get());
        if (text && text->kind() == key(kTextObjectKind) &&
            text->variant() == TMTextObject::PropertyText)
            if (const auto it = renewed.constFind(text->propertyCellID()); it != renewed.cend())
                text->setPropertyCellID(*it);
    }
}

// The objects the pasteboard's data names, made from their representations;
// pictures carried by image objects go into the document unless it holds
// one by their name. Anything that is not a page object is left out; an image
// object without a picture beeps.
QList<TMObjectRef> objectsFromPasteboardData(const QByteArray& data, TemplateDocument& document,
                                             bool* beeped) {
    // A failed unarchive, or a root that is not a list, yields an empty list, and the caller then
    // beeps.
    QList<TMObjectRef> made;
    const QVariant root = Unarchiver::unarchiveObject(data);
    if (root.typeId() != QMetaType::QVariantList)
        return made;
    for (const QVariant& item : root.toList()) {
        // Entries that are not maps are skipped silently, as are maps whose kind is not a page
        // object kind.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap representation = item.toMap();
        const QString kind = representation.value(key(kKindKey)).toString();
        if (!TMObject::isPageObjectKind(kind))
            continue;
        if (kind == key(kImageObjectKind)) {
            const QVariant name = representation.value(key(kImageRefKey));
            // When the document already holds a picture of this name, the raw bytes are dropped
            // and the object keeps its reference to that picture.
            if (name.typeId() == QMetaType::QString &&
                !document.getImageWithName(name.toString()).isNull()) {
                representation.remove(key(kImageRawKey));
            } else {
                const QVariant raw = representation.value(key(kImageRawKey));
                // Raw bytes are present only when the copy embedded them; a missing entry, or one
                // that is not a byte array, counts as no picture.
                const std::optional<Image> picture =
                    raw.typeId() == QMetaType::QByteArray
                        ? Unarchiver::unarchiveValue<Image>(raw.toByteArray())
                        : std::nullopt;
                if (!picture || picture->isNull()) {
                    // Only this object is skipped. The flag tells the caller a beep was already
                    // given, so an empty result does not beep twice; beeped must not be null.
                    ModalAlert::beep();
                    *beeped = true;
                    continue;
                }
                // The raw bytes are replaced by the name the document returns for the added
                // picture, so the object is made referring to a picture in this document.
                representation.remove(key(kImageRawKey));
                representation.insert(key(kImageRefKey), document.addImageSourceDataWithName(
                                                             *picture, QByteArray(), QString()));
            }
        }
        // A null object from the factory is left out without a beep here.
        if (TMObjectRef object =
                TMObject::newTemplateObjectOfKindWithRepresentation(kind, representation))
            made.append(object);
    }
    return made;
}

// The resolution a picture's file recorded: Qt gives a picture whose file
// records none the default of a new image. Files store whole dots per metre
// or per inch, so two decimals give back what was written.
float fileResolution(const Image& image) {
    constexpr double kMetresPerInch = 0.0254;
    const QImage& pixels = image.pixels();
    const int perMetre = pixels.dotsPerMeterX();
    // A resolution of zero or less, or one equal to what Qt gives a fresh image of the same
    // format, is read as none recorded, and the answer is 72.
    if (perMetre <= 0 || perMetre == QImage(1, 1, pixels.format()).dotsPerMeterX())
        return 72.0f;
    // For example, 11811 dots per metre times 0.0254 is 299.9994; times 100 that rounds to 30000,
    // which gives 300 dpi.
    return float(std::round(perMetre * kMetresPerInch * 100) / 100);
}

// A picture from image-file bytes, with the resolution its file recorded.
Image imageFromFileData(const QByteArray& data, const QString& name, float* dotsPerInch) {
    // The reader gets the name along with the bytes. An image it cannot read comes back null, and
    // the caller's resolution is then left as it was set.
    Image image = PictureReader(name, data).image();
    if (dotsPerInch && !image.isNull())
        *dotsPerInch = fileResolution(image);
    return image;
}

// A picture that the data offers in a format that is read, with its resolution.
Image imageFromMimeData(const QMimeData& data, float* dotsPerInch) {
    const Pasteboard pasteboard(&data);
    // Only the TIFF type is looked for; data offering pictures in other formats gives a null
    // image.
    const QString picture = QString::fromLatin1(TIFFPboardType);
    if (!pasteboard.hasType(picture))
        return {};
    return imageFromFileData(pasteboard.dataForType(picture), QStringLiteral("the pasted picture"),
                             dotsPerInch);
}

} // namespace

bool TM_TemplateView::respondsToPasteboardAction(const QString& action) {
    // Must list the same actions that performPasteboardAction dispatches, or a command would be
    // reported but do nothing.
    for (const char* known : {kCopyAction, kCutAction, kPasteAction, kClearAction, kDuplicateAction,
                              kImportImageAction, kReplaceImageAction})
        if (action == QLatin1String(known))
            return true;
    return false;
}

bool TM_TemplateView::performPasteboardAction(const QString& action) {
    // Dispatch is by exact string match; false means the action was none of these and nothing ran.
    if (action == QLatin1String(kCopyAction))
        copy();
    else if (action == QLatin1String(kCutAction))
        cut();
    else if (action == QLatin1String(kPasteAction))
        paste();
    else if (action == QLatin1String(kClearAction))
        clear();
    else if (action == QLatin1String(kDuplicateAction))
        duplicate();
    else if (action == QLatin1String(kImportImageAction))
        importImage();
    else if (action == QLatin1String(kReplaceImageAction))
        replaceImage();
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Copy

QVariantList TM_TemplateView::representationsOfSelection(bool pictures,
                                                         QList<TMObjectRef>* drawn) const {
    // The copies are made first and given new cell identifiers, so what is copied never shares a
    // cell identifier with the objects still on the page.
    const QList<TMObjectRef> selected = selectedObjects();
    QList<TMObjectRef> copies;
    for (const TMObjectRef& object : selected)
        copies.append(object->copy());
    renewCellIdentifiers(copies);
    QVariantList representations;
    // copies and selected stay parallel, index for index, which is how each copy's picture is
    // taken from its original.
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const TMObjectRef& copy = copies.at(i);
        QVariantMap representation = copy->dictRepresentation();
        Image picture;
        if (const auto* image = dynamic_cast<const TMImageObject*>(selected.at(i).get()))
            picture = image->image();
        // The raw picture is embedded only when asked, when the original supports shared images,
        // and when it has a picture. Otherwise only the reference travels, and
        // objectsFromPasteboardData must then find that name in the receiving document.
        if (pictures && selected.at(i)->supportsSharedIamges() && !picture.isNull())
            representation.insert(key(kImageRawKey), Archiver::archivedValue(picture));
        representations.append(representation);
        // Callers that need nothing drawn pass null and stop after the representation, as
        // duplicate does.
        if (!drawn)
            continue;
        // The copy shows the picture without the document that names it.
        if (auto* image = dynamic_cast<TMImageObject*>(copy.get()); image && !picture.isNull()) {
            image->setSharedImageRef(QString());
            image->setImage(picture);
        }
        drawn->append(copy);
    }
    return representations;
}

bool TM_TemplateView::copyToPasteboard(PasteboardData& pasteboard, QList<TMObjectRef>* shown) {
    QList<TMObjectRef> drawn;
    // Pictures are embedded so that the archive can be pasted into a document that lacks the named
    // pictures.
    const QVariantList representations = representationsOfSelection(true, &drawn);
    // With nothing selected no type is declared, and the callers leave the clipboard and drag
    // alone.
    if (representations.isEmpty())
        return false;
    const QByteArray archived = Archiver::archivedData(QVariant(representations));
    // Each type is declared with a provider that captures its data, so it can be produced after
    // this call returns; the PDF is drawn from the detached copies, which need no document.
    pasteboard.declareType(key(kObjectPasteboardType), [archived] { return archived; });
    pasteboard.declareType(key(PDFPboardType), [drawn] { return PDFDataForObjects(drawn); });
    if (shown)
        *shown = drawn;
    return true;
}

void TM_TemplateView::dragSelectionOut() {
    auto data = std::make_unique<PasteboardData>(this);
    QList<TMObjectRef> drawn;
    // With nothing copied, the unique_ptr frees the data and no drag starts.
    if (!copyToPasteboard(*data, &drawn))
        return;
    // Widget pixels per bounds unit, so the drag image matches the screen: a 1600-pixel-wide
    // widget over 800 units of bounds gives 2, and bounds with no width fall back to 1.
    const float zoom = bounds().width() > 0 ? float(width()) / bounds().width() : 1.0f;
    const QImage picture = imageOfObjects(drawn, zoom);
    if (picture.isNull())
        return;
    auto* drag = new QDrag(this);
    // release hands the data to the QDrag, which owns it from here on; the hot spot centres the
    // image under the pointer.
    drag->setMimeData(data.release());
    drag->setPixmap(QPixmap::fromImage(picture));
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    DragSession::runDrag(*drag, Qt::CopyAction, Qt::CopyAction);
}

void TM_TemplateView::copy() {
    auto data = std::make_unique<PasteboardData>(this);
    // The clipboard takes the data only when something was copied; otherwise it is freed at the
    // end of the scope.
    if (copyToPasteboard(*data))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void TM_TemplateView::cut() {
    // clear works on the selection, so copy must run first, while the selected objects are still
    // there.
    copy();
    clear();
}

// ---------------------------------------------------------------------------
// Paste

bool TM_TemplateView::pastObjectsFromPasteboard(const Pasteboard& pasteboard) {
    if (!_myDocument)
        return false;
    bool beeped = false;
    const QList<TMObjectRef> made = objectsFromPasteboardData(
        pasteboard.dataForType(key(kObjectPasteboardType)), *_myDocument, &beeped);
    // One copy may be pasted many times: every paste makes cells of its own.
    renewCellIdentifiers(made);
    // Each object is added through createNewObject, selected, and marked as drawn in this view,
    // and its frame is invalidated so that it appears.
    for (const TMObjectRef& object : made) {
        createNewObject(object);
        object->setSelected(true);
        object->setLastDrawnInView(this);
        setNeedsDisplayInRect(object->visibleFrame());
    }
    // An empty result beeps once: here when nothing could be made at all, or earlier in
    // objectsFromPasteboardData for an image without a picture.
    if (made.isEmpty() && !beeped)
        ModalAlert::beep();
    return !made.isEmpty();
}

bool TM_TemplateView::offersImage(const QMimeData& data) {
    // Only TIFF is checked, matching what imageFromMimeData reads.
    return Pasteboard(&data).hasType(QString::fromLatin1(TIFFPboardType));
}

Image TM_TemplateView::getImageFromPasteboard(const Pasteboard& pasteboard, float* dotsPerInch) {
    const QMimeData* data = pasteboard.mimeData();
    // A pasteboard without mime data gives a null image.
    return data ? imageFromMimeData(*data, dotsPerInch) : Image();
}

void TM_TemplateView::paste() {
    makeWindowKey();
    // The old selection is cleared first, so that afterwards only what was pasted is selected and
    // moved.
    deselectAllObjects();
    const Pasteboard pasteboard(QGuiApplication::clipboard()->mimeData());
    // Objects of the editor's own type win over an image offered alongside them.
    if (pasteboard.hasType(key(kObjectPasteboardType))) {
        if (!pastObjectsFromPasteboard(pasteboard))
            return;
    } else if (pasteboard.mimeData() && offersImage(*pasteboard.mimeData())) {
        // 72 is used when no resolution is read; getImageFromPasteboard overwrites it for any
        // picture it returns.
        float dotsPerInch = 72;
        const Image image = getImageFromPasteboard(pasteboard, &dotsPerInch);
        if (image.isNull()) {
            ModalAlert::beep();
            return;
        }
        // The picture is placed at the origin with no source bytes, and the move below brings it
        // to the visible centre just as pasted objects are brought.
        receiveImage(image, QByteArray(), {0, 0}, dotsPerInch);
    } else {
        return;
    }
    postSelectionDidChange();
    // Without a controller, the centre of the bounds is used instead of the centre of the scroll
    // view.
    const Point center = _myMainController ? _myMainController->centerOfScrollView()
                                           : Point{bounds().midX(), bounds().midY()};
    const Point selection = centerOfSelection();
    // For example, with a visible centre of (400,300) and a selection centred at (120,80), the
    // selection moves by (280,220).
    moveSelection({center.x - selection.x, center.y - selection.y});
    nameUndoAction(kPasteKey);
}

// ---------------------------------------------------------------------------
// Clear and duplicate

void TM_TemplateView::clear() {
    makeWindowKey();
    // A snapshot taken before any removal, so destroying objects does not disturb the list being
    // walked; it is visited from the end back.
    const QList<TMObjectRef> objects = documentObjects();
    bool removed = false;
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const TMObjectRef& object = objects.at(i);
        if (!object->selected())
            continue;
        setNeedsDisplayInRect(object->visibleFrame());
        destroyNewObject(object);
        removed = true;
    }
    // When nothing was selected, no undo name is set and no selection notice is posted.
    if (!removed)
        return;
    nameUndoAction(kClearKey);
    postSelectionDidChange();
}

void TM_TemplateView::duplicate() {
    makeWindowKey();
    if (!_myDocument || selectedObjects().isEmpty())
        return;
    // Pictures are not embedded, since the new objects stay in this document, whose named pictures
    // their references already point at. The representations already carry fresh cell identifiers.
    const QVariantList representations = representationsOfSelection(false, nullptr);
    deselectAllObjects();
    // Each copy lands one grid step right and down; a spacing of 8 moves it by (8,8).
    const float offset = gridSpacing();
    bool added = false;
    for (const QVariant& item : representations) {
        const QVariantMap representation = item.toMap();
        TMObjectRef object = TMObject::newTemplateObjectOfKindWithRepresentation(
            representation.value(key(kKindKey)).toString(), representation);
        // A representation the factory rejects is skipped; if none succeeds, the undo name and the
        // notice are skipped too.
        if (!object)
            continue;
        // The parent document is set before the move and before createNewObject adds the object.
        object->setParentDocument(_myDocument);
        object->moveBy({offset, offset});
        createNewObject(object);
        object->setSelected(true);
        object->setLastDrawnInView(this);
        setNeedsDisplayInRect(object->visibleFrame());
        added = true;
    }
    if (!added)
        return;
    nameUndoAction(kDuplicateKey);
    postSelectionDidChange();
}

// ---------------------------------------------------------------------------
// Drag destination

bool TM_TemplateView::canIHandleDrag(const DraggingInfo& info) {
    const Pasteboard pasteboard = info.draggingPasteboard();
    // Any one of file names, TIFF or the editor's object type makes the drag acceptable.
    return !pasteboard
                .availableTypeFromArray(
                    {key(FilenamesPboardType), key(TIFFPboardType), key(kObjectPasteboardType)})
                .isNull();
}

void TM_TemplateView::setDragHilight(bool hilight) {
    // Repaints only when the state really changes, so repeated calls do not redraw.
    if (hilight == _dragHilightState)
        return;
    _dragHilightState = hilight;
    setNeedsDisplay(true);
}

uint32_t TM_TemplateView::draggingEntered(const DraggingInfo& info) {
    if (!canIHandleDrag(info))
        return DragOperationNone;
    setDragHilight(true);
    return DragOperationGeneric;
}

void TM_TemplateView::draggingExited() {
    setDragHilight(false);
}

bool TM_TemplateView::prepareForDragOperation(const DraggingInfo& info) {
    // The highlight goes off before the drop is checked, whether or not the drop is then accepted.
    setDragHilight(false);
    return canIHandleDrag(info);
}

bool TM_TemplateView::performDragOperation(const DraggingInfo& info) {
    setDragHilight(false);
    return canIHandleDrag(info);
}

void TM_TemplateView::concludeDragOperation(const DraggingInfo& info) {
    const Point drop = info.draggingLocation();
    const Pasteboard pasteboard = info.draggingPasteboard();
    // Objects are preferred, then files, then a TIFF picture, with one kind handled per drop.
    if (pasteboard.hasType(key(kObjectPasteboardType))) {
        deselectAllObjects();
        if (!pastObjectsFromPasteboard(pasteboard))
            return;
        postSelectionDidChange();
        const Point selection = centerOfSelection();
        // The pasted selection's centre is moved onto the drop point.
        moveSelection({drop.x - selection.x, drop.y - selection.y});
        nameUndoAction(kAddObjectsKey);
    } else if (pasteboard.hasType(key(FilenamesPboardType))) {
        const Rect visible =
            _parentScrollView ? _parentScrollView->documentVisibleRect() : bounds();
        for (const QVariant& path :
             pasteboard.propertyListForType(key(FilenamesPboardType)).toList()) {
            // Each file is centred at the drop point. Recording the visible rect lets a later
            // importImage keep cascading from the last point, as long as the view has not scrolled
            // or resized since.
            _lastImportViewRect = visible;
            _lastImportPoint = drop;
            receiveImageFile(path.toString());
        }
    } else if (pasteboard.hasType(key(TIFFPboardType))) {
        // A picture that cannot be read is ignored without a beep.
        if (const Image image = getImageFromPasteboard(pasteboard); !image.isNull())
            receiveImage(image, QByteArray(), drop);
    }
}

// ---------------------------------------------------------------------------
// Import

void TM_TemplateView::importImage() {
    const uint32_t held = ShiftKeyMask | AlternateKeyMask | CommandKeyMask;
    // Only with Shift, Alternate and Command all held does the import become a replace, announced
    // by a beep; any two of them alone do not count.
    if ((CurrentEvent::modifierFlags() & held) == held) {
        ModalAlert::beep();
        replaceImage();
        return;
    }
    ModalAlert::PanelRequest request;
    request.title = frameworkString(kImportPanelKey);
    request.extensions = GraphicsImporter::fileExtensions();
    request.multipleSelection = true;
    const QStringList paths = ModalAlert::runPanel(request);
    if (paths.isEmpty())
        return;
    const Rect visible = _parentScrollView ? _parentScrollView->documentVisibleRect() : bounds();
    // The cascade restarts at the visible centre only when the visible rect differs from the one
    // at the last import; otherwise new pictures keep stepping on from the last point.
    if (visible != _lastImportViewRect) {
        _lastImportViewRect = visible;
        _lastImportPoint = {visible.midX(), visible.midY()};
    }
    // A file that cannot be read or decoded is skipped without a message and does not advance the
    // cascade.
    for (const QString& path : paths)
        receiveImageFile(path);
}

void TM_TemplateView::receiveImageFile(const QString& path) {
    const std::optional<QByteArray> data = GraphicsImporter::readFile(path);
    if (!data)
        return;
    float dotsPerInch = 72;
    const Image image = imageFromFileData(*data, path, &dotsPerInch);
    if (image.isNull())
        return;
    receiveImage(image, *data, _lastImportPoint, dotsPerInch);
    // For example, the first picture is centred at (400,300) and the next at (416,316).
    _lastImportPoint = {_lastImportPoint.x + kImportCascade, _lastImportPoint.y + kImportCascade};
}

void TM_TemplateView::receiveImage(const Image& image, const QByteArray& sourceData, Point point,
                                   float dotsPerInch) {
    // A resolution of zero or less, or NaN, fails the test and the picture is dropped.
    if (!_myDocument || image.isNull() || !(dotsPerInch > 0))
        return;
    // A new identifier names the picture, and its source bytes are stored with it; the name the
    // document returns is the one the object refers to.
    const QString name =
        _myDocument->addImageSourceDataWithName(image, sourceData, newIdentifier());
    const Size pixels = TMIntegralSize(image.size());
    // Pixels are scaled to points at 72 per inch. 600 by 300 pixels at 144 dpi gives 300 by 150
    // points, and centred on (400,300) the frame's origin is (250,225).
    const Size size{pixels.width * 72 / dotsPerInch, pixels.height * 72 / dotsPerInch};
    const Rect frame = TMIntegralRect(
        {point.x - size.width / 2, point.y - size.height / 2, size.width, size.height});

    const TMImageObjectRef object = TMImageObject::newTemplateObject();
    // Shaped before it joins the document, so that only its adding is undone.
    object->setFrame(frame);
    object->setSharedImageRef(name);
    // The object records a resolution only when it differs from 72.
    if (dotsPerInch != 72)
        object->setImageDpi(dotsPerInch);
    object->setParentDocument(_myDocument);
    object->setLastDrawnInView(this);

    deselectAllObjects();
    ToolPaletteController::sharedToolPaletteController()->resetTool();
    createNewObject(object);
    object->setSelected(true);
    setNeedsDisplayInRect(object->visibleFrame());
    postSelectionDidChange();
    nameUndoAction(kImportKey);
}

// ---------------------------------------------------------------------------
// Replace

void TM_TemplateView::setNamedImage(const QString& name, const Image& image,
                                    const QByteArray& data) {
    if (!_myDocument)
        return;
    // The undo closure holds a guarded pointer, so it does nothing once the view is gone. It
    // captures the picture and bytes stored under the name now, and running it calls this method
    // again, which registers the redo.
    QPointer<TM_TemplateView> self(this);
    _myDocument->undoManager()->registerUndo(
        this, [self, name, image = _myDocument->getImageWithName(name),
               data = _myDocument->getSourceDataWithName(name)] {
            if (self)
                self->setNamedImage(name, image, data);
        });
    // Registration must come before the store, or the closure would capture the new picture
    // instead of the old one.
    _myDocument->setImageSourceDataWithName(image, data, name);
    // Every image object sharing the name redraws from the new picture and is marked changed.
    for (const TMObjectRef& object :
         _myDocument->objectsTakenBy(TMObjectGroup::Query::SharedImageObjects)) {
        if (object->sharedImageRef() != name || !dynamic_cast<TMImageObject*>(object.get()))
            continue;
        object->recache();
        object->changeMade();
    }
}

void TM_TemplateView::replaceImage() {
    if (!_myDocument)
        return;
    ModalAlert::PanelRequest request;
    request.title = frameworkString(kReplaceKey);
    request.extensions = GraphicsImporter::fileExtensions();
    // No multiple selection is set here, so only the first path is used.
    const QStringList paths = ModalAlert::runPanel(request);
    if (paths.isEmpty())
        return;
    QString name;
    QByteArray data;
    // The name is taken from the first selected image object that has a shared picture name and
    // for which the chosen file reads as a picture. Only that one name is replaced, even when
    // several objects are selected.
    for (const TMObjectRef& object : documentObjects()) {
        if (!object->selected() || !dynamic_cast<TMImageObject*>(object.get()) ||
            object->sharedImageRef().isNull())
            continue;
        const std::optional<QByteArray> bytes = GraphicsImporter::readFile(paths.first());
        if (!bytes)
            continue;
        data = *bytes;
        // Bytes that are no picture would leave every user of the name blank.
        if (PictureReader(paths.first(), data).image().isNull())
            continue;
        name = object->sharedImageRef();
        break;
    }
    // No selected image object qualified, or the file could not be read or decoded: the user gets
    // a beep and an alert, and nothing changes.
    if (name.isNull()) {
        ModalAlert::beep();
        ModalAlert::Request alert(key(kReplaceFailedTitle), key(kReplaceFailedMessage));
        alert.defaultButton = frameworkString(kOKKey);
        ModalAlert::run(alert);
        return;
    }
    // Only the bytes go in, with a null image, through the same method undo uses, so the
    // replacement can be undone.
    setNamedImage(name, Image(), data);
    nameUndoAction(kReplaceKey);
}
