/*
 * Shows an in-place Qt text editor for a page text object and reports its edits back. makeEditor
 * builds a TMTextEditView as a child of the canvas widget and returns a TextEditor handle that
 * forwards text and background updates to it through a guarded pointer. Each document shown is
 * wired so that every change is sent to the text object. Editing ends through the handle, which
 * detaches the view and schedules its deletion, or through a focus loss. If the canvas deletes the
 * view first, the destructor tells the text object on a later event pass.
 */
#include "framework/editor/TMTextEditView.h"

#include "platform/documents/View.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPalette>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

// The narrowest an editor gets, in widget pixels.
constexpr int kMinimumWidth = 20;

// Owns the widget for the text object; the canvas may delete it first.
class TextEditor : public TMTextEditor {
public:
    explicit TextEditor(TMTextEditView* view) : _view(view) {}
    ~TextEditor() override { endEditing(); }

    void showText(const TextStorage& text) override {
        if (live())
            _view->showText(text);
    }
    void setDrawsBackground(bool draws, const Color& color) override {
        if (live())
            _view->setDrawsBackground(draws, color);
    }
    // The pointer is cleared before detaching, so calls made while hiding and deleting see the
    // handle as no longer live. detach() also keeps the focus loss from hide() from ending editing
    // a second time, and keeps the destructor from queuing its own end notice.
    void endEditing() override {
        if (!live())
            return;
        TMTextEditView* view = _view;
        _view = nullptr;
        view->detach();
        view->moveCursor(QTextCursor::Start);
        QWidget* canvas = view->parentWidget();
        view->hide();
        // Editing may end inside the widget's own event handler.
        view->deleteLater();
        if (canvas)
            canvas->setFocus(Qt::OtherFocusReason);
    }

private:
    // The QPointer turns null if the canvas deletes the widget. _closing covers the stretch while
    // the widget's destructor is still running.
    bool live() const { return _view && !_view->isClosing(); }

    QPointer<TMTextEditView> _view;
};

} // namespace

TMTextEditView::TMTextEditView(const TMTextObjectRef& object, View* canvas, const Rect& frame)
    : QTextEdit(canvas), _object(object) {
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(TMTextObject::defaultFont().toQFont());
    viewport()->setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);

    // The width is capped at the canvas width and then raised to kMinimumWidth, so a frame 5 px
    // wide gets 20 px.
    QRect area = canvas ? canvas->widgetRectFromBounds(frame).toAlignedRect() : QRect();
    if (canvas)
        area.setWidth(std::min(area.width(), canvas->width()));
    area.setWidth(std::max(area.width(), kMinimumWidth));
    setGeometry(area);

    showText(object->textStorage());
    setDrawsBackground(object->drawBackground(), object->backgroundColor());
}

TMTextEditView::~TMTextEditView() {
    // Deleted with its canvas while still editing: the object ends editing
    // once the canvas is gone, since ending repaints it.
    _closing = true;
    if (!_object.expired())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [object = std::move(_object)] {
                if (TMTextObjectRef text = object.lock())
                    text->textDidEndEditing();
            },
            Qt::QueuedConnection);
}

std::unique_ptr<TMTextEditor> TMTextEditView::makeEditor(const TMTextObjectRef& object,
                                                         View* canvas, const Rect& frame) {
    // Returns nullptr when there is no object or no canvas. Otherwise the canvas widget owns the
    // view as its Qt parent.
    if (!object || !canvas)
        return nullptr;
    auto* view = new TMTextEditView(object, canvas, frame);
    view->show();
    view->selectAll();
    view->setFocus(Qt::OtherFocusReason);
    return std::make_unique<TextEditor>(view);
}

void TMTextEditView::showText(const TextStorage& text) {
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();

    // Asked before the swap: the editor's own first document is deleted by it.
    QTextDocument* old = document();
    // Only a document parented to this view is released here. Each document shown is given this
    // view as parent, so the next swap releases it, and deleteLater postpones that release.
    const bool oursToDelete = old && old->parent() == this;
    QTextDocument* shown = text.toTextDocument().release();
    shown->setParent(this);
    TMTextObject::layOutInPagePoints(*shown);
    setDocument(shown);
    if (oursToDelete)
        old->deleteLater();
    // Each new document gets its own connection, and the old connection ends when the old document
    // is deleted.
    connect(shown, &QTextDocument::contentsChanged, this, &TMTextEditView::reportText);

    // The old selection is clamped into the new text. For example, an anchor of 5 and a position
    // of 12 with characterCount 8 give an end of 7, so the selection becomes 5..7.
    const int end = std::max(0, shown->characterCount() - 1);
    QTextCursor cursor(shown);
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TMTextEditView::setDrawsBackground(bool draws, const Color& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, draws ? color.toQColor() : QColor(Qt::transparent));
    setPalette(palette);
    viewport()->setAutoFillBackground(draws);
}

void TMTextEditView::detach() {
    _object.reset();
}

void TMTextEditView::reportText() {
    if (TMTextObjectRef object = _object.lock())
        object->editorTextDidChange(TextStorage::fromTextDocument(*document()));
}

void TMTextEditView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // Opening a popup or switching windows keeps editing going. Any other loss of focus ends it
    // while an object is still attached.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (TMTextObjectRef object = _object.lock())
        object->textDidEndEditing();
}
