/*
 * Edits the captions, balloons with a tail, drawn over the photo in PhotoView's caption mode. A
 * mouse press selects a caption and starts a CaptionDrag in _captionDrag that moves or resizes it
 * or draws a new one; the release ends it. Keys type into a caption, nudge it or delete it, and
 * menu actions change the stacking order. Each change redraws the old and new areas, writes the
 * list back to the catalog entry, and registers undo that restores geometry, text or the whole
 * list. List undo finds its entry by serial number. The shared palette shows the selection of the
 * panel it belongs to.
 */
#include "catalog/VQFileCatalog.h"
#include "framework/model/TMCaptionObject.h"
#include "photoview/CaptionController.h"
#include "photoview/PhotoPanelHost.h"
#include "photoview/PhotoView.h"
#include "platform/documents/Document.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Latin-1 is enough for the ASCII keys and object names below.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Undo action-name keys; each passes through localizedString before it is set.
constexpr char kCaptionMoveAction[] = "CAP_MOVE";
constexpr char kCaptionResizeAction[] = "CAP_RESIZE";
constexpr char kCaptionCreateAction[] = "CAP_CREATE";
constexpr char kCaptionDeleteAction[] = "CAP_DELETE";
constexpr char kCaptionLayerAction[] = "CAP_LAYER";
constexpr char kCaptionTextAction[] = "CAP_TEXT";
// While a caption is drawn the spanned rectangle is redrawn grown by this, in image units.
constexpr float kCreateRedrawOutset = 8;
// Text typed over a small caption still has room to show.
constexpr int kMinTypingFieldWidth = 120;

// Undo puts the geometry back and registers the inverse, so redo repeats the change.
void registerGeometryUndo(UndoManager& undo, const TMObjectRef& caption) {
    // The geometry is captured now. When undone, the closure first registers the current geometry
    // and then puts the old one back, so redo works. Example: moved from (10,10) to (20,10), undo
    // registers (20,10) and restores (10,10).
    undo.registerUndo(caption.get(), [undo = &undo, caption, geometry = caption->geometry()] {
        registerGeometryUndo(*undo, caption);
        caption->setGeometry(geometry);
    });
}

void registerTextUndo(UndoManager& undo, const TMObjectRef& caption) {
    // Only TMCaptionObject has text, so other objects get no text undo.
    auto* balloon = dynamic_cast<TMCaptionObject*>(caption.get());
    if (!balloon)
        return;
    undo.registerUndo(caption.get(), [undo = &undo, caption, text = balloon->text()] {
        registerTextUndo(*undo, caption);
        if (auto* b = dynamic_cast<TMCaptionObject*>(caption.get()))
            b->setText(text);
    });
}

QVariantList variantList(const QList<TMObjectRef>& captions) {
    QVariantList list;
    for (const TMObjectRef& caption : captions)
        list.append(QVariant::fromValue(caption));
    return list;
}

// Items that do not hold a non-null TMObjectRef are dropped.
QList<TMObjectRef> captionList(const QVariantList& list) {
    QList<TMObjectRef> captions;
    for (const QVariant& item : list)
        if (TMObjectRef caption = item.value<TMObjectRef>())
            captions.append(caption);
    return captions;
}

// Puts the entry's caption list back, found by its serial number whatever is
// selected now, and registers the inverse. The panel follows when it shows the entry.
void restoreCaptions(UndoManager& undo, VQFileCatalog& catalog, QPointer<PhotoView> panel,
                     const QVariant& serial, const QList<TMObjectRef>& captions) {
    const int index = catalog.indexOfEntryWithSerialNumber(serial.toInt());
    // If the entry is gone, nothing happens and no inverse is registered.
    if (index < 0)
        return;
    // The list being replaced becomes the redo state.
    const QList<TMObjectRef> current = captionList(catalog.getFileImageCaptionsAtIndex(index));
    undo.registerUndo(&catalog, [undo = &undo, catalog = &catalog, panel, serial, current] {
        restoreCaptions(*undo, *catalog, panel, serial, current);
    });
    catalog.setFileImageCaptionsAtIndexTo(index, variantList(captions));
    // The panel may be destroyed or may show another entry; then only the catalog changes.
    if (panel && panel->photoSerialNumber() == serial) {
        panel->setCaptions(captions);
        panel->updateSelectedCaptionInfo();
    }
}

// Text typed over a caption, in its place: Return keeps it and Escape lets it
// go; losing the keyboard, other than to a menu, keeps it.
class CaptionTypingField : public QLineEdit {
public:
    CaptionTypingField(QWidget* parent, std::function<void(bool keep)> end)
        : QLineEdit(parent), _end(std::move(end)) {
        setObjectName(qs("captionTypingField"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Escape:
            finish(false);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish(true);
            return;
        default:
            QLineEdit::keyPressEvent(event);
        }
    }
    // The base handler runs first. Focus lost to a popup, such as a context menu, keeps the field
    // open.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason)
            finish(true);
    }

private:
    void finish(bool keep) {
        // _end is cleared before it is called, so a second Return, or the focus-out caused by
        // hiding the field, finds it empty and ends nothing twice.
        if (_end)
            std::exchange(_end, nullptr)(keep);
    }

    std::function<void(bool keep)> _end;
};

// The caption sheet: one text field, OK and Cancel.
class CaptionTextPanel : public QDialog {
public:
    // Built once by editCaptionText and reused; field is public so that code can fill and read it.
    explicit CaptionTextPanel(QWidget* parent) : QDialog(parent) {
        setObjectName(qs("CaptionTextPanel"));
        setWindowTitle(localizedString(qs("CAPTION")));
        field = new QLineEdit(this);
        field->setObjectName(qs("captionTextField"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(buttons);
    }
    QLineEdit* field = nullptr;
};

} // namespace

void PhotoView::observeCaptions() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, qs(kTemplateObjectChangedNofity), nullptr,
                       [this](const Notification& n) { captionPropertyChanged(n); });
    center.addObserver(this, qs(kCaptionPanelClosedNofity), nullptr,
                       [this](const Notification&) { captionPanelClosed(); });
}

void PhotoView::captionPropertyChanged(const Notification& notification) {
    // Matched by object identity; changes to objects not in this panel's list are ignored.
    const auto it = std::find_if(_captions.begin(), _captions.end(), [&](const TMObjectRef& c) {
        return static_cast<const void*>(c.get()) == notification.object();
    });
    if (it == _captions.end())
        return;
    redrawCaption(*it);
    // The whole list is written back, not just the changed caption.
    storeCaptionsInCatalog();
}

// ---------------------------------------------------------------------------
// The mode

void PhotoView::toggleCaptionMode() {
    // The show and close functions are handed over as the mode's entry and exit.
    toggleEditMode(PhotoEditModeCaption, &PhotoView::showCaptionPanel,
                   &PhotoView::closeCaptionPanel);
}

void PhotoView::showCaptionPanel() {
    CaptionController& palette = *CaptionController::sharedCaptionController();
    if (!palette.isVisible()) {
        // The position is set only when the palette is hidden, so an open palette stays where it
        // is.
        palette.setOrigin(modePanelOrigin());
        palette.showWindow(this);
    }
    updateSelectedCaptionInfo();
}

void PhotoView::closeCaptionPanel() {
    // A palette never made is not open; making it to ask builds its window.
    if (!CaptionController::sharedCaptionControllerExists())
        return;
    CaptionController& palette = *CaptionController::sharedCaptionController();
    // A palette that belongs to another panel is left alone.
    if (!palette.isVisible() || palette.associatedView() != this)
        return;
    // Finishing the drag first closes the undo group opened at the press.
    endCaptionDrag();
    unsetCursor();
    palette.close();
    if (PhotoPanelHost* controller = panelHost())
        controller->setEditMode(PhotoEditModeNone);
}

void PhotoView::captionPanelClosed() {
    closeCaptionPanel();
    // closeCaptionPanel returns early when the palette is already hidden, so the mode is reset
    // here as well.
    if (PhotoPanelHost* controller = panelHost())
        controller->setEditMode(PhotoEditModeNone);
}

void PhotoView::updateSelectedCaptionInfo() {
    CaptionController& palette = *CaptionController::sharedCaptionController();
    // Updates the palette only when it belongs to this panel or to none.
    if (palette.associatedView() == this || !palette.associatedView())
        palette.setSelection(selectedCaptions());
}

// ---------------------------------------------------------------------------
// Selection and storing

QList<TMObjectRef> PhotoView::selectedCaptions() const {
    // Kept in list order, back to front.
    QList<TMObjectRef> selected;
    for (const TMObjectRef& caption : _captions)
        if (caption->selected())
            selected.append(caption);
    return selected;
}

bool PhotoView::deselectAllCaptions() {
    bool any = false;
    for (const TMObjectRef& caption : _captions) {
        if (!caption->selected())
            continue;
        caption->setSelected(false);
        redrawCaption(caption);
        any = true;
    }
    // The palette is updated once, however many captions were deselected.
    if (any)
        updateSelectedCaptionInfo();
    return any;
}

void PhotoView::storeCaptionsInCatalog() {
    // Written only when singleSelection yields an index; otherwise the captions stay only in the
    // panel.
    if (const std::optional<int> index = singleSelection())
        _document->fileCatalog().setFileImageCaptionsAtIndexTo(*index, variantList(_captions));
}

Point PhotoView::captionPoint(Point viewPoint) const {
    const Rect b = bounds();
    // Clamping keeps a drag that leaves the view at the edge. The point is then mapped from the
    // frame to image pixels; example: a 2000-pixel image shown 500 wide at origin 0 maps x=250 to
    // 1000.
    const Point clamped{std::clamp(viewPoint.x, b.minX(), b.maxX()),
                        std::clamp(viewPoint.y, b.minY(), b.maxY())};
    return UTMapPoint(_imageFrame, _imageNaturalBounds, clamped);
}

void PhotoView::redrawImageRect(const Rect& imageRect) {
    // An empty rectangle would make the mapping meaningless, so nothing is redrawn.
    if (_imageNaturalBounds.isEmpty() || _imageFrame.isEmpty())
        return;
    redrawViewRect(UTMapRect(_imageNaturalBounds, _imageFrame, imageRect), 1);
}

void PhotoView::redrawCaption(const TMObjectRef& caption) {
    redrawImageRect(caption->visibleFrame());
}

// ---------------------------------------------------------------------------
// Mouse: select, move, resize, create

void PhotoView::testCaptionSelection(Point point, Qt::KeyboardModifiers modifiers, int clickCount) {
    const Point p = captionPoint(point);
    TMObjectRef hit;
    // Searched in reverse, because the last caption is drawn on top and should win the hit.
    for (auto it = _captions.crbegin(); it != _captions.crend(); ++it)
        if ((*it)->hitTest(p)) {
            hit = *it;
            break;
        }
    UndoManager* undo = _document ? _document->photoDocument().undoManager() : nullptr;
    if (!hit) {
        deselectAllCaptions();
        // An empty spot starts a Create drag, with start and previous both at p. The undo group
        // opened here is closed at the release in captionDragTo.
        _captionDrag = CaptionDrag{CaptionDrag::Create, p, p, nullptr, 0, kZeroRect};
        if (undo)
            undo->beginUndoGrouping();
        return;
    }
    // A double click acts only on a caption already selected; it opens the text sheet.
    if (clickCount > 1) {
        if (hit->selected())
            editCaptionText(hit);
        return;
    }
    // Shift toggles. A plain click on an already selected caption keeps the whole selection, so
    // all selected captions move together.
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!hit->selected()) {
        if (!shift)
            deselectAllCaptions();
        hit->setSelected(true);
        redrawCaption(hit);
        storeCaptionsInCatalog();
        updateSelectedCaptionInfo();
    } else if (shift) {
        // Shift-click on a selected caption deselects it and starts no drag, so no undo group is
        // opened.
        hit->setSelected(false);
        redrawCaption(hit);
        storeCaptionsInCatalog();
        updateSelectedCaptionInfo();
        return;
    }
    const int knob = hit->knobUnderPoint(p);
    // A knob of 0 means no knob is under the point, so the caption moves; otherwise it resizes.
    _captionDrag =
        CaptionDrag{knob ? CaptionDrag::Resize : CaptionDrag::Move, p, p, hit, knob, kZeroRect};
    if (undo)
        undo->beginUndoGrouping();
}

void PhotoView::captionDragTo(Point point, bool up) {
    // Requires a drag in progress; callers check _captionDrag first.
    CaptionDrag& drag = *_captionDrag;
    const Point p = captionPoint(point);
    UndoManager* undo = _document ? _document->photoDocument().undoManager() : nullptr;
    switch (drag.kind) {
    case CaptionDrag::Move:
        if (p != drag.previous) {
            // Each step moves by the distance from the previous point. Example: from (100,50) to
            // (103,48) moves by (3,-2).
            if (moveSelectedCaptions({p.x - drag.previous.x, p.y - drag.previous.y}))
                drag.changed = true;
            drag.previous = p;
        }
        break;
    case CaptionDrag::Resize:
        if (p != drag.previous) {
            // Registered at the first movement only, so undo restores the geometry from before the
            // drag.
            if (!drag.undoRegistered && undo) {
                registerGeometryUndo(*undo, drag.caption);
                drag.undoRegistered = true;
            }
            redrawCaption(drag.caption);
            // The returned knob is kept for the next step, since it may differ from the one passed
            // in.
            drag.knob = drag.caption->resizeByMovingKnobToPoint(drag.knob, p);
            redrawCaption(drag.caption);
            drag.changed = true;
            drag.previous = p;
        }
        break;
    case CaptionDrag::Create: {
        // No caption is made until the pointer leaves the start point.
        if (p == drag.start)
            break;
        const Rect r = UTRectFromPoints(drag.start, p);
        if (r == drag.last)
            break;
        if (!drag.caption) {
            // Registered before the append, so undo restores the list without the new caption.
            registerCaptionListUndo();
            drag.undoRegistered = true;
            TMCaptionObjectRef caption = TMCaptionObject::newTemplateObjectWithRepresentation(
                TMRectangleObject::filledRoundRepresentation());
            // The same size on screen whatever the photo's resolution.
            const float s = _imageNaturalBounds.width() / _imageFrame.width();
            const Point tail = caption->relativeTailVertex();
            caption->setRelativeTailVertex({tail.x * s, tail.y * s});
            caption->setMaxSize(_imageNaturalBounds.size);
            if (const std::optional<Font> font = FontManager::sharedFontManager().convertFontToSize(
                    caption->font(), s * caption->font().pointSize()))
                caption->setFont(*font);
            QList<TMObjectRef> captions = _captions;
            captions.append(caption);
            _captions = captions;
            caption->setSelected(true);
            caption->setInCreation(true);
            drag.caption = caption;
        }
        // The previous rectangle is redrawn grown, so shrinking the drag erases what was drawn.
        // kZeroRect marks the first step.
        if (drag.last != kZeroRect)
            redrawImageRect(insetRect(drag.last, -kCreateRedrawOutset, -kCreateRedrawOutset));
        drag.last = r;
        drag.caption->setFrameCornersFromTo(drag.start, p);
        redrawImageRect(insetRect(r, -kCreateRedrawOutset, -kCreateRedrawOutset));
        redrawCaption(drag.caption);
        break;
    }
    }
    if (!up)
        return;
    // drag refers into _captionDrag, so it is copied before reset destroys it.
    const CaptionDrag done = drag;
    _captionDrag.reset();
    switch (done.kind) {
    case CaptionDrag::Move:
        if (done.changed)
            storeCaptionsInCatalog();
        break;
    case CaptionDrag::Resize:
        done.caption->setInResize(false);
        done.caption->recache();
        if (done.changed)
            storeCaptionsInCatalog();
        if (done.undoRegistered && undo)
            undo->setActionName(localizedString(qs(kCaptionResizeAction)));
        break;
    case CaptionDrag::Create:
        if (done.caption) {
            done.caption->setSelected(true);
            done.caption->setInCreation(false);
            done.caption->recache();
            redrawCaption(done.caption);
            storeCaptionsInCatalog();
            updateSelectedCaptionInfo();
            if (undo)
                undo->setActionName(localizedString(qs(kCaptionCreateAction)));
        }
        break;
    }
    // Closes the group opened at the press, whatever the kind of drag.
    if (undo)
        undo->endUndoGrouping();
}

void PhotoView::endCaptionDrag() {
    if (!_captionDrag)
        return;
    // Ended from outside (the mode or the window went): as a release where it is.
    captionDragTo(UTMapPoint(_imageNaturalBounds, _imageFrame, _captionDrag->previous), true);
}

bool PhotoView::moveSelectedCaptions(Point delta) {
    UndoManager* undo = _document ? _document->photoDocument().undoManager() : nullptr;
    bool any = false;
    for (const TMObjectRef& caption : _captions) {
        if (!caption->selected())
            continue;
        if (undo)
            registerGeometryUndo(*undo, caption);
        redrawCaption(caption);
        caption->moveBy(delta);
        redrawCaption(caption);
        any = true;
    }
    if (any && undo)
        undo->setActionName(localizedString(qs(kCaptionMoveAction)));
    return any;
}

void PhotoView::nudgeCaptionByXByY(float dx, float dy) {
    // Converts screen units to image pixels, so one key press moves one screen point. An empty
    // frame uses 1.
    const float s = _imageFrame.width() > 0 ? _imageNaturalBounds.width() / _imageFrame.width() : 1;
    if (moveSelectedCaptions({dx * s, dy * s}))
        storeCaptionsInCatalog();
    else
        ModalAlert::beep();
}

bool PhotoView::captionKey(QKeyEvent* event) {
    const int key = event->key();
    // Printable text is checked first. Backspace yields a control character, not printable text,
    // so it falls through to delete.
    if (const QString typed = typedText(*event); !typed.isEmpty()) {
        typeIntoSelectedCaption(typed);
        return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (!deleteSelectedCaptions())
            ModalAlert::beep();
        return true;
    }
    // Alt moves by 8. typedText rejects Alt, so Alt with an arrow key still reaches this point.
    const float step = event->modifiers() & Qt::AltModifier ? 8 : 1;
    switch (key) {
    case Qt::Key_Left:
        nudgeCaptionByXByY(-step, 0);
        return true;
    case Qt::Key_Right:
        nudgeCaptionByXByY(step, 0);
        return true;
    case Qt::Key_Down:
        nudgeCaptionByXByY(0, -step);
        return true;
    case Qt::Key_Up:
        nudgeCaptionByXByY(0, step);
        return true;
    default:
        // false lets the caller handle any other key.
        return false;
    }
}

QString PhotoView::typedText(const QKeyEvent& event) {
    // Shortcuts and menu keys are no text.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return {};
    const QString text = event.text();
    // Empty text passes all_of and comes back empty, which captionKey treats as no text.
    const bool printable =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    return printable ? text : QString();
}

void PhotoView::typeIntoSelectedCaption(const QString& typed) {
    const QList<TMObjectRef> selected = selectedCaptions();
    // Exactly one caption must be selected and no field may be open; otherwise the key is dropped
    // with a beep.
    if (selected.size() != 1 || _captionTyping) {
        ModalAlert::beep();
        return;
    }
    // The guarded pointer makes a field that outlives the panel end nothing.
    auto* field = new CaptionTypingField(this, [self = QPointer(this)](bool keep) {
        if (self)
            self->endCaptionTyping(keep);
    });
    field->setText(typed);
    _captionTyping =
        CaptionTyping{field, selected.first(), _imageSerialNumber, QApplication::focusWidget()};
    placeCaptionTypingField();
    field->show();
    // Within this window the focus moves at once: the keys that follow come here.
    field->setFocus(Qt::OtherFocusReason);
}

void PhotoView::placeCaptionTypingField() {
    if (!_captionTyping || !_captionTyping->field || _imageFrame.isEmpty())
        return;
    QLineEdit& field = *_captionTyping->field;
    // Over the balloon's middle, where its text stands; its frame holds the tail too.
    const TMObject& caption = *_captionTyping->caption;
    // The rectangle is rebuilt from the center and the size.
    const Rect balloonRect{{caption.center().x - caption.size().width / 2,
                            caption.center().y - caption.size().height / 2},
                           caption.size()};
    const QRectF balloon =
        widgetRectFromBounds(UTMapRect(_imageNaturalBounds, _imageFrame, balloonRect));
    // The width is the balloon's width, at least kMinTypingFieldWidth and at most the view's
    // width. Example: a 60-wide balloon in a 400-wide view gives 120; a 500-wide balloon gives
    // 400.
    QRect place(0, 0, std::min(std::max(int(balloon.width()), kMinTypingFieldWidth), width()),
                field.sizeHint().height());
    place.moveCenter(balloon.center().toPoint());
    // max(0, …) keeps the clamp bounds ordered when the field is larger than the view.
    place.moveTo(std::clamp(place.x(), 0, std::max(0, width() - place.width())),
                 std::clamp(place.y(), 0, std::max(0, height() - place.height())));
    field.setGeometry(place);
}

void PhotoView::endCaptionTyping(bool keep) {
    if (!_captionTyping)
        return;
    // The state is cleared before focus moves, so a focus-out that comes back in returns at the
    // check above.
    const CaptionTyping typing = *std::exchange(_captionTyping, std::nullopt);
    if (!typing.field)
        return;
    // Only into the caption it was typed for, while the panel shows it.
    if (keep && typing.serial == _imageSerialNumber && _captions.contains(typing.caption))
        changeCaptionText(typing.caption, typing.field->text());
    // Focus is handed back only if the field still holds it, so focus the user moved elsewhere
    // stays there.
    if (typing.field->hasFocus()) {
        if (typing.previousFocus)
            typing.previousFocus->setFocus(Qt::OtherFocusReason);
        else
            typing.field->clearFocus();
    }
    typing.field->hide();
    // deleteLater, because this can run inside the field's own key or focus handler.
    typing.field->deleteLater();
}

void PhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Any open typing ends and keeps its text before the double click is handled.
    endCaptionTyping(true);
    // Outside caption mode, or with another button, the double click is handled as a plain press.
    if (editMode() != PhotoEditModeCaption || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const Point point = boundsPointFromWidget(event->position());
    if (!_myImage.isNull() && pointInRect(point, _imageFrame))
        testCaptionSelection(point, event->modifiers(), 2);
}

void PhotoView::updateCaptionCursorAt(Point point) {
    // The plain cursor shows while a sheet is attached or the point is outside the image.
    if (ModalAlert::hasAttachedSheet(window()) || !pointInRect(point, _imageFrame)) {
        unsetCursor();
        return;
    }
    const Point p = captionPoint(point);
    for (auto it = _captions.crbegin(); it != _captions.crend(); ++it)
        if ((*it)->hitTest(p)) {
            setCursor(cropCursor((*it)->knobUnderPoint(p) ? CropGeometry::Cursor::Resize
                                                          : CropGeometry::Cursor::Grab));
            return;
        }
    setCursor(cropCursor(CropGeometry::Cursor::Cross));
}

// ---------------------------------------------------------------------------
// The list: delete, stacking order, undo

void PhotoView::registerCaptionListUndo() {
    // Without a document there is no undo manager, so nothing is registered.
    if (!_document)
        return;
    UndoManager& undo = *_document->photoDocument().undoManager();
    VQFileCatalog& catalog = _document->fileCatalog();
    // The whole list and the serial are captured, so undo restores this entry even after the panel
    // shows another one.
    undo.registerUndo(&catalog, [undo = &undo, catalog = &catalog, panel = QPointer(this),
                                 serial = _imageSerialNumber, captions = _captions] {
        restoreCaptions(*undo, *catalog, panel, serial, captions);
    });
}

void PhotoView::changeCaptionList(const QList<TMObjectRef>& captions, const char* actionKey) {
    setCaptions(captions);
    storeCaptionsInCatalog();
    // The action name is set after the caller registered the undo.
    if (_document)
        _document->photoDocument().undoManager()->setActionName(localizedString(qs(actionKey)));
}

bool PhotoView::deleteSelectedCaptions() {
    QList<TMObjectRef> kept;
    bool any = false;
    for (const TMObjectRef& caption : _captions) {
        if (caption->selected()) {
            // Redrawn before removal, so its area is cleared.
            redrawCaption(caption);
            any = true;
        } else {
            kept.append(caption);
        }
    }
    if (!any)
        return false;
    registerCaptionListUndo();
    changeCaptionList(kept, kCaptionDeleteAction);
    updateSelectedCaptionInfo();
    return true;
}

void PhotoView::bringSelectedCaptionsToFront() {
    registerCaptionListUndo();
    // Unselected captions keep their order and the selected ones go last, which draws them on top.
    QList<TMObjectRef> order;
    for (const TMObjectRef& caption : _captions)
        if (!caption->selected())
            order.append(caption);
    order.append(selectedCaptions());
    changeCaptionList(order, kCaptionLayerAction);
}

void PhotoView::sendSelectedCaptionsToBack() {
    registerCaptionListUndo();
    // The selected captions go first, behind all others.
    QList<TMObjectRef> order = selectedCaptions();
    for (const TMObjectRef& caption : _captions)
        if (!caption->selected())
            order.append(caption);
    changeCaptionList(order, kCaptionLayerAction);
}

void PhotoView::moveSelectedCaptionsForward() {
    moveSelectedCaptionsOneStep(1);
}

void PhotoView::moveSelectedCaptionsBackward() {
    moveSelectedCaptionsOneStep(-1);
}

void PhotoView::moveSelectedCaptionsOneStep(int direction) {
    QList<TMObjectRef> order = _captions;
    // n is the last index; with fewer than two captions there is nothing to reorder.
    const qsizetype n = order.size() - 1;
    if (n < 1)
        return;
    bool swapped = false, seen = false;
    // From the far end of the move backwards, so that each selected caption
    // moves one place at most and one that is stuck holds those right behind.
    for (qsizetype step = 0; step < n; ++step) {
        // Example, forward on [A*,B,C] with A selected: ahead 2 (C) and behind 1 (B) are
        // unselected, so nothing happens; ahead 1 (B) with behind 0 (A) swaps, giving [B,A,C].
        const qsizetype ahead = direction > 0 ? n - step : step;
        const qsizetype behind = ahead - direction;
        // A selected caption at ahead cannot move past the end, and seen records it.
        if (order[ahead]->selected()) {
            seen = true;
        } else if (order[behind]->selected()) {
            order.swapItemsAt(ahead, behind);
            swapped = seen = true;
        }
    }
    if (swapped) {
        registerCaptionListUndo();
        changeCaptionList(order, kCaptionLayerAction);
    } else if (seen) {
        ModalAlert::beep();
    }
}

// ---------------------------------------------------------------------------
// The text sheet

void PhotoView::editCaptionText(const TMObjectRef& caption) {
    auto* balloon = dynamic_cast<TMCaptionObject*>(caption.get());
    if (!balloon)
        return;
    if (!_captionTextPanel)
        _captionTextPanel = new CaptionTextPanel(this);
    auto* sheet = static_cast<CaptionTextPanel*>(_captionTextPanel.data());
    sheet->field->setText(balloon->text());
    sheet->field->setFocus();
    sheet->field->selectAll();
    // Reported by isEditingCaptionText until the sheet ends.
    _editingCaptionText = true;
    // The caption is captured, so the text goes to the caption the sheet was opened for even if
    // the selection changes meanwhile.
    ModalAlert::beginDialogSheet(window(), sheet, [self = QPointer(this), caption](int code) {
        if (!self || !self->_captionTextPanel)
            return;
        self->_editingCaptionText = false;
        auto* panel = static_cast<CaptionTextPanel*>(self->_captionTextPanel.data());
        if (code == QDialog::Accepted)
            self->changeCaptionText(caption, panel->field->text());
        // Hidden rather than deleted, so the next edit reuses it.
        panel->hide();
    });
}

void PhotoView::changeCaptionText(const TMObjectRef& caption, const QString& text) {
    auto* balloon = dynamic_cast<TMCaptionObject*>(caption.get());
    if (!balloon || !_document)
        return;
    UndoManager& undo = *_document->photoDocument().undoManager();
    // The old text is registered before it is replaced.
    registerTextUndo(undo, caption);
    balloon->setText(text);
    redrawCaption(caption);
    undo.setActionName(localizedString(qs(kCaptionTextAction)));
}

bool PhotoView::isEditingCaptionText() const {
    return _editingCaptionText;
}

QDialog* PhotoView::captionTextPanel() const {
    return _captionTextPanel;
}
