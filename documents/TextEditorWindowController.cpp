/*
 * Provides the sheet that edits the text fields of the document's master template. awakeFromNib()
 * builds one row per distinct field from the mapper. Each row is a label and a
 * TextEditorContaionerField, and the fields are linked into a tab ring that scrolls each focused
 * row into view through makeRectVisible(). acceptTextEdit() gathers every row's text by field
 * number, and storeTexts() writes the texts to all pages, or only to the current page when the
 * switch is on, as one undoable step. Either button ends the sheet through endSheet(), which later
 * calls the done callback given to beginSheetForWindow() from the event loop.
 */
#include "documents/TextEditorWindowController.h"

#include "documents/CatalogDocument.h"
#include "layout/TemplateMapper.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/SheetKeyboard.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The sheet's size with one row.
constexpr int kBaseWidth = 560;
constexpr int kBaseHeight = 150;

// The system's general font at 11 points, used by the label and the box of every row.
QFont messageFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11);
    return font;
}

using FieldTexts = QList<std::pair<int, QString>>;

// Stores the texts (by field number) in the document's layout, for every page
// or for one page only, as one undoable change that puts back the texts shown
// before. Nothing is registered when no text changes.
void storeTexts(CatalogDocument* document, bool pageOnly, int page, const FieldTexts& texts) {
    // Undo restores only the fields that changed. For texts (1, "A") and (2, "B") over old texts
    // "A" and "X", previous holds just (2, "X"); both texts are written, and undo puts field 2
    // back to "X".
    const TemplateMapperRef mapper = document->templateMapper();
    if (!mapper)
        return;
    if (pageOnly)
        mapper->setCurrentPageNum(page);
    FieldTexts previous;
    for (const auto& [field, value] : texts) {
        const QString old = mapper->editValueForField(field);
        if (old != value)
            previous.append({field, old});
    }
    if (previous.isEmpty())
        return;
    for (const auto& [field, value] : texts) {
        if (pageOnly)
            mapper->setCurrentPageEditValueForField(value, field);
        else
            mapper->setEditValueForField(value, field);
    }
    UndoManager* undo = document->undoManager();
    // The undo step calls storeTexts with the old texts, so undoing is itself a text change on the
    // same pages.
    undo->registerUndo(document, [document, pageOnly, page, previous] {
        storeTexts(document, pageOnly, page, previous);
    });
    undo->setActionName(text("EDIT_TEXT_ACTION"));
}

} // namespace

// Setting the next view also sets that view's previous one, so Tab and Shift-Tab walk the same
// ring in opposite directions.
void TextEditorContaionerField::setNextKeyView(TextEditorContaionerField* view) {
    _nextKeyView = view;
    if (view)
        view->_previousKeyView = this;
}

void TextEditorContaionerField::focusInEvent(QFocusEvent* event) {
    // The geometry is in the container's coordinates, which are what the delegate compares with
    // the scroll position.
    if (_delegate)
        _delegate->makeRectVisible(geometry());
    QLineEdit::focusInEvent(event);
}

bool TextEditorContaionerField::focusNextPrevChild(bool next) {
    TextEditorContaionerField* target = next ? _nextKeyView : _previousKeyView;
    // Without a link, Qt's own focus chain is used.
    if (!target)
        return QLineEdit::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

TextEditorWindowController::TextEditorWindowController() : WindowController(new QDialog) {
    _dialog = static_cast<QDialog*>(window());
    _dialog->setWindowTitle(text("TEXT_EDITOR_TITLE"));
    auto* layout = new QVBoxLayout(_dialog);
    _textEditScrollView = new QScrollArea(_dialog);
    _textEditScrollView->setFrameShape(QFrame::NoFrame);
    _textEditScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textEditScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll view is never smaller than one row, with 20 extra points of width.
    _textEditScrollView->setMinimumSize(kRowWidth + 20, kRowHeight);
    layout->addWidget(_textEditScrollView, 1);
    _textEditApplyToPageSwitch = new QCheckBox(text("APPLY_TO_PAGE"), _dialog);
    layout->addWidget(_textEditApplyToPageSwitch);
    auto* buttons = new QDialogButtonBox(_dialog);
    // The object names let the buttons be found by name.
    buttons->addButton(text("OK"), QDialogButtonBox::AcceptRole)->setObjectName("okButton");
    buttons->addButton(text("CANCEL"), QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this,
            &TextEditorWindowController::acceptTextEdit);
    connect(buttons, &QDialogButtonBox::rejected, this,
            &TextEditorWindowController::cancelTextEdit);
    // Escape or closing the window rejects the dialog without going through the button box. This
    // ends the sheet with 0, but only while a callback is still pending, since a button's end has
    // already cleared it.
    connect(_dialog, &QDialog::rejected, this, [this] {
        if (_done)
            endSheet(0);
    });
    _dialog->setMinimumHeight(kBaseHeight);
    _dialog->resize(kBaseWidth, kBaseHeight);
}

TextEditorWindowController::~TextEditorWindowController() = default;

CatalogDocument* TextEditorWindowController::catalogDocument() const {
    return qobject_cast<CatalogDocument*>(document());
}

// Returns only the direct children of the scroll view's content, one label per row; the list is
// empty before awakeFromNib() has made any rows.
QList<QLabel*> TextEditorWindowController::labels() const {
    QWidget* container = _textEditScrollView->widget();
    return container ? container->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                     : QList<QLabel*>();
}

void TextEditorWindowController::awakeFromNib() {
    // The rows are rebuilt from nothing. With no mapper or no edit fields the sheet keeps no rows
    // and nothing is focused.
    _values.clear();
    _textEditScrollView->viewport()->setAutoFillBackground(false);
    _textEditScrollView->setAutoFillBackground(false);
    CatalogDocument* doc = catalogDocument();
    const TemplateMapperRef mapper = doc ? doc->templateMapper() : nullptr;
    const QVariantList fields = mapper ? mapper->masterEditFields() : QVariantList();
    if (fields.isEmpty())
        return;

    // A field repeating an id already shown edits the same text: one row.
    QList<QVariantMap> kept;
    // Fields without an id are never merged, so ids a, b, a plus two empty ones give four rows.
    QSet<QString> seen;
    for (const QVariant& field : fields) {
        const QVariantMap record = field.toMap();
        const QString id = record.value(QString::fromLatin1(kEditFieldIDKey)).toString();
        if (!id.isEmpty()) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
        }
        kept.append(record);
    }

    auto* container = new TextEditorContaionerView;
    // The content is exactly one row height per field, so scrolling reaches the bottom of the last
    // row.
    container->resize(kRowWidth, kRowHeight * int(kept.size()));

    // The sheet grows by one row height for each row after the first, up to kMaxGrownRows rows,
    // and more fields than that scroll. With three fields and a cap of at least three, it grows by
    // two rows.
    const int grownRows = std::min(int(kept.size()), kMaxGrownRows);
    if (grownRows >= 2) {
        const int growth = kRowHeight * (grownRows - 1);
        const int height = _dialog->height();
        _textEditScrollView->setMinimumHeight(_textEditScrollView->minimumHeight() + growth);
        _dialog->setMinimumHeight(_dialog->minimumHeight() + growth);
        // The growth is added to the height read before the minimum was raised.
        _dialog->resize(_dialog->width(), height + growth);
        // A line is a row; Qt's scroll area pages by its visible height itself.
        _textEditScrollView->verticalScrollBar()->setSingleStep(kRowHeight);
    }

    const QFont font = messageFont();
    TextEditorContaionerField* previous = nullptr;
    for (int k = 0; k < kept.size(); ++k) {
        const QVariantMap& field = kept[k];
        const int y = kRowHeight * k;
        QString name = field.value(QString::fromLatin1(kEditFieldNameKey)).toString();
        // Labels always end in one colon: "Name" becomes "Name:", and "Name:" stays as it is.
        if (!name.endsWith(QLatin1Char(':')))
            name = name + QLatin1Char(':');
        auto* label = new QLabel(name, container);
        // Within its row the label sits 11 points down and the box 6 points down, and the box
        // starts 8 points to the right of the label's end.
        label->setGeometry(20, y + 11, 98, 17);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::NoTextInteraction);

        const int number = field.value(QString::fromLatin1(kEditFieldSerialKey)).toInt();
        auto* box = new TextEditorContaionerField(container);
        box->setGeometry(126, y + 6, 340, 24);
        box->setAlignment(Qt::AlignLeft);
        box->setFont(font);
        box->setFrame(true);
        QString value = mapper->editValueForField(number);
        // Only a null value falls back to the field's own default; an empty text held by the
        // mapper is kept.
        if (value.isNull())
            value = field.value(QString::fromLatin1(kEditFieldValueKey)).toString();
        box->setText(value);
        // The tag carries the field number that acceptTextEdit() stores the text under.
        box->setTag(number);
        box->setDelegate(this);
        _values.append(box);
        if (previous)
            previous->setNextKeyView(box);
        previous = box;
    }
    // Closes the ring from the last row back to the first; with one row, the row links to itself.
    _values.last()->setNextKeyView(_values.first());

    _textEditScrollView->setWidget(container);

    // The switch starts on when the current page already has its own texts.
    _textEditApplyToPageSwitch->setChecked(mapper->currentPageHasTextValues());
    // Page-only edits are offered only in book layout. Otherwise the switch is disabled and gets
    // the MANUAL_ONLY text appended; in book layout it gets a full stop.
    if (mapper->layoutMode() != LayoutModeBook) {
        _textEditApplyToPageSwitch->setEnabled(false);
        _textEditApplyToPageSwitch->setText(_textEditApplyToPageSwitch->text() +
                                            text("MANUAL_ONLY"));
    } else {
        _textEditApplyToPageSwitch->setText(_textEditApplyToPageSwitch->text() + QLatin1Char('.'));
    }
    _values.first()->setFocus(Qt::OtherFocusReason);
}

void TextEditorWindowController::acceptTextEdit() {
    if (CatalogDocument* doc = catalogDocument()) {
        // The switch chooses between the current page and all pages; the page is whichever one is
        // the mapper's current page at accept time.
        const bool pageOnly = _textEditApplyToPageSwitch->isChecked();
        FieldTexts texts;
        for (TextEditorContaionerField* box : std::as_const(_values))
            texts.append({box->tag(), box->text()});
        const TemplateMapperRef mapper = doc->templateMapper();
        if (mapper && !texts.isEmpty())
            storeTexts(doc, pageOnly, mapper->currentPageNum(), texts);
    }
    // The sheet ends as accepted even when there is no document or no row.
    endSheet(1);
}

void TextEditorWindowController::cancelTextEdit() {
    endSheet(0);
}

// The visible area is the viewport placed at the scroll bars' values, in the same content
// coordinates as the row geometry.
void TextEditorWindowController::makeRectVisible(const QRect& rect) {
    QScrollBar* bar = _textEditScrollView->verticalScrollBar();
    const QSize viewport = _textEditScrollView->viewport()->size();
    QRect visible(_textEditScrollView->horizontalScrollBar()->value(), bar->value(),
                  viewport.width(), viewport.height());
    if (visible.intersects(rect))
        return;
    // When the rect is below the view, the view moves down one row at a time until they overlap.
    // With R as kRowHeight, a viewport 2R high at 0 and a box at 3R + 6, this takes two steps.
    if (visible.top() <= rect.top()) {
        // Row by row down to the rectangle; positions, not row numbers, are
        // compared, so the walk always ends.
        while (!visible.intersects(rect) && visible.top() <= rect.top())
            visible.translate(0, kRowHeight);
    } else {
        // When the rect is above the view, the view jumps so its top is the start of the rect's
        // row; a box at 2R + 6 gives a top of 2R.
        visible.moveTop(kRowHeight * (rect.top() / kRowHeight));
    }
    // QScrollBar clamps the value to its range, so a step past the end stops at the last position.
    bar->setValue(visible.top());
}

void TextEditorWindowController::beginSheetForWindow(QWidget* parent,
                                                     std::function<void(int)> done) {
    // The callback is kept until endSheet() runs it once.
    _done = std::move(done);
    if (parent) {
        _dialog->setParent(parent, Qt::Sheet);
        _dialog->setWindowModality(Qt::WindowModal);
        SheetKeyboard::keep(_dialog);
    } else {
        _dialog->setWindowModality(Qt::ApplicationModal);
    }
    _dialog->show();
    // Focus goes to the first row again on show; nothing is focused when no rows were made.
    if (!_values.isEmpty())
        _values.first()->setFocus(Qt::OtherFocusReason);
}

void TextEditorWindowController::endSheet(int returnCode) {
    // _done is taken and cleared before anything else, so a second endSheet() call finds nothing
    // to run.
    std::function<void(int)> done = std::move(_done);
    _done = nullptr;
    _dialog->hide();
    if (done)
        QTimer::singleShot(0, this, [done = std::move(done), returnCode] { done(returnCode); });
}
