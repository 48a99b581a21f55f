/*
 * Keeps one shared caption palette that edits the properties of the single selected caption of a
 * photo view. The palette's window is a stack of three pages; `setSelection` picks the page, and
 * `updateDisplayedInfo` fills the controls from the caption while `_updating` is set, so that
 * filling never counts as a user edit. Each user handler first registers an undo closure on the
 * view's document undo manager, then writes the property, then calls `changeMade`, which refreshes
 * the controls and names the step. The palette closes through its close box, through `heartbeat`
 * when the key window changes, or through `close`. It hides and comes back when the application
 * loses and regains focus, and `windowWillClose` clears the view and the caption each time it
 * closes.
 */
#include "photoview/CaptionController.h"

#include "framework/model/TMCaptionObject.h"
#include "photoview/ModePaletteWindow.h"
#include "photoview/PhotoView.h"
#include "platform/documents/Document.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/ToolWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Turns the ASCII literals used here as keys and object names into QStrings.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized text for a key.
QString text(const char* key) {
    return localizedString(qs(key));
}

// Key of the undo step name that `changeMade` sets after every property change.
constexpr char kCaptionPropertyAction[] = "CAP_PROPERTY";
// Point sizes listed in the size box; the box is editable, so other sizes can be typed.
constexpr int kSizes[] = {9, 10, 11, 12, 14, 18, 24, 36, 48, 64, 72, 96, 144};

// Returns null both for an empty reference and for an object that is not a `TMCaptionObject`, so
// every caller's null check covers both cases.
TMCaptionObject* balloon(const TMObjectRef& caption) {
    return dynamic_cast<TMCaptionObject*>(caption.get());
}

// When no item carries the tag, the current item stays as it was.
void selectTag(QComboBox& popUp, int tag) {
    const int index = popUp.findData(tag);
    if (index >= 0)
        popUp.setCurrentIndex(index);
}

} // namespace

namespace {
// Set by `sharedCaptionController` on first use.
CaptionController* gSharedCaptionController = nullptr;
} // namespace

// Creates the palette on first call and returns that same instance afterwards.
CaptionController* CaptionController::sharedCaptionController() {
    if (!gSharedCaptionController)
        gSharedCaptionController = new CaptionController;
    return gSharedCaptionController;
}

// Lets callers test for the palette without creating it as a side effect.
bool CaptionController::sharedCaptionControllerExists() {
    return gSharedCaptionController != nullptr;
}

// The close box is the user's close, which ends caption mode.
CaptionController::CaptionController()
    : _window(std::make_unique<ModePaletteWindow>(ModePaletteWindow::Keyboard::Takes, [this] {
          // The flag is set before `windowWillClose`, which posts `kCaptionPanelClosedNofity` only
          // when the flag is set, then resets it.
          _closedFromUser = true;
          windowWillClose();
      })) {
    // Hides the palette when the application goes to the background and restores it on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    // The nullptr sender means changes from any object arrive here; `captionObjectChanged` keeps
    // only those of the current caption.
    NotificationCenter::defaultCenter().addObserver(
        this, qs(kTemplateObjectChangedNofity), nullptr,
        [this](const Notification& n) { captionObjectChanged(n); });
    // Where the user works changes only with the key window.
    MainWindowTracker::sharedTracker();
    // Every key-window change, gained or lost, runs `heartbeat` to decide whether the palette
    // stays open.
    for (const char* name : {kWindowDidBecomeKeyNotification, kWindowDidResignKeyNotification})
        NotificationCenter::defaultCenter().addObserver(
            this, qs(name), nullptr, [this](const Notification&) { heartbeat(); });
    // Builds the controls only after the observers are registered.
    buildWindow();
}

CaptionController::~CaptionController() {
    // Drops every observer registration made above with this as the observer.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void CaptionController::buildWindow() {
    _window->setObjectName(qs("CaptionPanel"));
    _window->setWindowTitle(text("CAPTION"));
    // The stack's page indices must equal the `Content` values, because `content()` casts
    // `currentIndex` directly.
    _content = new QStackedWidget(_window.get());
    auto* none = new QLabel(text("CAPTION_NO_SELECTION"));
    none->setAlignment(Qt::AlignCenter);
    auto* several = new QLabel(text("CAPTION_MULTI_SELECTION"));
    several->setAlignment(Qt::AlignCenter);
    auto* properties = new QWidget;

    _fontFamilyPopUp = new QComboBox;
    _fontFamilyPopUp->setObjectName(qs("fontFamily"));
    QStringList families = FontManager::sharedFontManager().availableFontFamilies();
    // Sorting gives an alphabetical list; `updateDisplayedInfo` selects the caption's family in it
    // by exact text.
    families.sort();
    _fontFamilyPopUp->addItems(families);
    _fontTypefacePopUp = new QComboBox;
    _fontTypefacePopUp->setObjectName(qs("fontTypeface"));
    _fontSizeComboBox = new QComboBox;
    _fontSizeComboBox->setObjectName(qs("fontSize"));
    // Because the box is editable, a typed size arrives through its line edit's returnPressed,
    // which is connected below next to activated.
    _fontSizeComboBox->setEditable(true);
    for (int size : kSizes)
        _fontSizeComboBox->addItem(QString::number(size));
    _textColorWell = new ColorWell;
    _textColorWell->setObjectName(qs("textColor"));
    _fillColorWell = new ColorWell;
    _fillColorWell->setObjectName(qs("fillColor"));
    _basicShapePopUp = new QComboBox;
    _basicShapePopUp->setObjectName(qs("shape"));
    // Each shape item carries its shape value as item data, so `selectTag` and `currentData`
    // convert between item and shape without depending on item order.
    const std::pair<const char*, int> shapes[] = {
        {"CAPTION_SHAPE_OVAL", TMCaptionObject::Oval},
        {"CAPTION_SHAPE_ROUNDED", TMCaptionObject::Rounded},
        {"CAPTION_SHAPE_SMALL_CLOUD", TMCaptionObject::SmallCloud},
        {"CAPTION_SHAPE_MEDIUM_CLOUD", TMCaptionObject::MediumCloud},
        {"CAPTION_SHAPE_LARGE_CLOUD", TMCaptionObject::LargeCloud}};
    for (const auto& [key, tag] : shapes)
        _basicShapePopUp->addItem(text(key), tag);
    _tailStylePopUp = new QComboBox;
    _tailStylePopUp->setObjectName(qs("tailStyle"));
    _tailStylePopUp->addItem(text("CAPTION_TAIL_WEDGE"), int(TMCaptionObject::Wedge));
    _tailStylePopUp->addItem(text("CAPTION_TAIL_BUBBLES"), int(TMCaptionObject::Bubbles));
    _rotateLeftButton = new QPushButton(text("CAPTION_ROTATE_LEFT"));
    _rotateLeftButton->setObjectName(qs("rotateLeft"));
    _rotateRightButton = new QPushButton(text("CAPTION_ROTATE_RIGHT"));
    _rotateRightButton->setObjectName(qs("rotateRight"));

    auto* form = new QFormLayout(properties);
    form->addRow(text("CAPTION_FONT_LABEL"), _fontFamilyPopUp);
    form->addRow(text("CAPTION_TYPEFACE_LABEL"), _fontTypefacePopUp);
    form->addRow(text("CAPTION_SIZE_LABEL"), _fontSizeComboBox);
    auto* colours = new QHBoxLayout;
    colours->addWidget(new QLabel(text("CAPTION_TEXT_COLOR_LABEL")));
    colours->addWidget(_textColorWell);
    colours->addWidget(new QLabel(text("CAPTION_FILL_COLOR_LABEL")));
    colours->addWidget(_fillColorWell);
    form->addRow(colours);
    form->addRow(text("CAPTION_SHAPE_LABEL"), _basicShapePopUp);
    form->addRow(text("CAPTION_TAIL_LABEL"), _tailStylePopUp);
    auto* turns = new QHBoxLayout;
    turns->addWidget(_rotateLeftButton);
    turns->addWidget(_rotateRightButton);
    form->addRow(turns);

    // Inserted in order at 0, 1 and 2, so the indices match `NoSelection`, `Properties` and
    // `MultiSelection`.
    _content->insertWidget(NoSelection, none);
    _content->insertWidget(Properties, properties);
    _content->insertWidget(MultiSelection, several);
    auto* layout = new QVBoxLayout(_window.get());
    layout->addWidget(_content);

    // Wraps a handler so that it ignores signals raised while `updateDisplayedInfo` fills the
    // controls. Without this, refilling a colour well could register an undo step and write the
    // value back.
    const auto user = [this](void (CaptionController::*action)()) {
        return [this, action] {
            if (!_updating)
                (this->*action)();
        };
    };
    connect(_fontFamilyPopUp, &QComboBox::activated, this, user(&CaptionController::familyChanged));
    connect(_fontTypefacePopUp, &QComboBox::activated, this,
            user(&CaptionController::typefaceChanged));
    connect(_fontSizeComboBox, &QComboBox::activated, this, user(&CaptionController::sizeChanged));
    // Return in the size field applies a typed size; activated handles a size picked from the
    // list.
    connect(_fontSizeComboBox->lineEdit(), &QLineEdit::returnPressed, this,
            user(&CaptionController::sizeChanged));
    connect(_basicShapePopUp, &QComboBox::activated, this, user(&CaptionController::shapeChanged));
    connect(_tailStylePopUp, &QComboBox::activated, this,
            user(&CaptionController::tailStyleChanged));
    connect(_textColorWell, &ColorWell::colorChosen, this,
            user(&CaptionController::textColorChanged));
    connect(_fillColorWell, &ColorWell::colorChosen, this,
            user(&CaptionController::fillColorChanged));
    connect(_rotateRightButton, &QPushButton::clicked, this, user(&CaptionController::rotateRight));
    connect(_rotateLeftButton, &QPushButton::clicked, this, user(&CaptionController::rotateLeft));
    // Starts on the no-selection page before the window is ever shown.
    setSelection({});
    _window->adjustSize();
}

QWidget* CaptionController::window() const {
    return _window.get();
}

void CaptionController::showWindow(PhotoView* associatedView) {
    if (associatedView) {
        // `_associatedView` is a `QPointer`, so it becomes null once the view is destroyed.
        _associatedView = associatedView;
        // A panel that goes takes the palette with it, and nothing is posted.
        connect(associatedView, &QObject::destroyed, this, [this] {
            if (!_associatedView)
                close();
        });
    }
    // A null argument keeps the previous view and its window as the parent.
    showToolWindow(*_window, _associatedView ? _associatedView->window() : nullptr);
}

void CaptionController::close() {
    // `std::exchange` clears the hidden-with-application flag in every case. The method then
    // proceeds only if the palette was hidden that way or is visible. Because `_closedFromUser` is
    // not set, `windowWillClose` posts nothing.
    if (!std::exchange(_hiddenWithApplication, false) && !_window->isVisible())
        return;
    _window->hide();
    windowWillClose();
}

void CaptionController::applicationStateChanged(Qt::ApplicationState state) {
    // Leaving the foreground hides the palette only when it is visible, and records that so that
    // the palette can come back.
    if (state != Qt::ApplicationActive) {
        if (_window->isVisible()) {
            _hiddenWithApplication = true;
            _window->hide();
        }
        return;
    }
    // Back over the panel's window, caption mode as it was; the heartbeat
    // then closes it if the user came back to work in another window.
    if (std::exchange(_hiddenWithApplication, false) && _associatedView &&
        !_associatedView->window()->isMinimized())
        showToolWindow(*_window, _associatedView->window());
}

bool CaptionController::isVisible() const {
    // A palette hidden with the application still counts as open.
    return _window->isVisible() || _hiddenWithApplication;
}

void CaptionController::setOrigin(QPoint frameBottomLeft) {
    _window->moveFrameBottomLeftTo(frameBottomLeft);
}

void CaptionController::windowWillClose() {
    // Only a close-box close or a `heartbeat` close posts; resetting the flag first keeps later
    // programmatic closes silent.
    if (_closedFromUser) {
        _closedFromUser = false;
        NotificationCenter::defaultCenter().postNotificationName(qs(kCaptionPanelClosedNofity),
                                                                 static_cast<const QObject*>(this));
    }
    // The view's captions are deselected before the view is forgotten; afterwards the view is
    // unreachable.
    if (_associatedView)
        _associatedView->deselectAllCaptions();
    // Both colour wells are deactivated before the caption they edit is dropped.
    _textColorWell->deactivate();
    _fillColorWell->deactivate();
    _associatedView = nullptr;
    // Clears only the reference; the stack page is left as it was.
    setCurrentCaption(nullptr);
}

void CaptionController::heartbeat() {
    // While another application is in front the palette waits, hidden.
    if (!_window->isVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // With the view gone, the palette closes without posting.
    if (!_associatedView) {
        close();
        return;
    }
    QWidget* active = QApplication::activeWindow();
    // The colour panel is compared only if it exists, so this check never creates it.
    const bool colourPanel =
        ColorPanel::sharedColorPanelExists() && active == ColorPanel::sharedColorPanel()->dialog();
    // The palette stays open when the active window is the palette, the view's window or the
    // colour panel, or while the view is editing caption text.
    if (active == _window.get() || active == _associatedView->window() ||
        _associatedView->isEditingCaptionText() || colourPanel)
        return;
    // Any other window means the user went elsewhere. This counts as a user close, so the
    // panel-closed notification is posted.
    _closedFromUser = true;
    _window->hide();
    windowWillClose();
}

// ---------------------------------------------------------------------------
// What is shown

CaptionController::Content CaptionController::content() const {
    // Valid because the pages were inserted in `Content` order.
    return Content(_content->currentIndex());
}

void CaptionController::setCurrentCaption(const TMObjectRef& caption) {
    // Stores the reference only; callers refresh the display themselves.
    _currentCaption = caption;
}

void CaptionController::setSelection(const QList<TMObjectRef>& captions) {
    // Exactly one caption shows the properties page. `updateDisplayedInfo` still falls back to the
    // no-selection page if that object is not a caption.
    if (captions.size() == 1) {
        _multiSelection = false;
        setCurrentCaption(captions.first());
        updateDisplayedInfo();
        return;
    }
    // Zero or several captions: no current caption, and a placeholder page is shown.
    setCurrentCaption(nullptr);
    _multiSelection = captions.size() > 1;
    _content->setCurrentIndex(_multiSelection ? MultiSelection : NoSelection);
}

void CaptionController::updateDisplayedInfo() {
    TMCaptionObject* caption = balloon(_currentCaption);
    if (!caption) {
        _content->setCurrentIndex(NoSelection);
        return;
    }
    // Raised for the whole fill so that the `user` wrapper drops any signal it causes.
    _updating = true;
    const Font& font = caption->font();
    // `findText` returns -1 for a family that is not installed, which leaves the family pop-up
    // with no item selected.
    _fontFamilyPopUp->setCurrentIndex(_fontFamilyPopUp->findText(font.familyName()));
    // The size shown is truncated to an integer: 12.5 points shows as "12".
    _fontSizeComboBox->setCurrentText(QString::number(int(font.pointSize())));
    FontManager& fonts = FontManager::sharedFontManager();
    const QList<FontMember> members = fonts.availableMembersOfFontFamily(font.familyName());
    QStringList faces;
    for (const FontMember& member : members)
        faces.append(member.faceName);
    faces.sort();
    // Clearing and refilling leaves the first face selected. That first face stays selected when
    // no member's font name matches the caption's.
    _fontTypefacePopUp->clear();
    _fontTypefacePopUp->addItems(faces);
    const QString name = fonts.fontName(font);
    // When several members share the font name, the last one found is selected.
    for (const FontMember& member : members)
        if (member.fontName == name)
            _fontTypefacePopUp->setCurrentIndex(_fontTypefacePopUp->findText(member.faceName));
    _textColorWell->setColor(caption->textColor().toQColor());
    _fillColorWell->setColor(caption->fillColor().toQColor());
    selectTag(*_basicShapePopUp, caption->shape());
    selectTag(*_tailStylePopUp, caption->tailStyle());
    // The properties page is shown only after every control holds the caption's values.
    _content->setCurrentIndex(Properties);
    _updating = false;
}

void CaptionController::captionObjectChanged(const Notification& notification) {
    // Pointer identity decides; notifications about other objects, or arriving with no current
    // caption, are ignored.
    if (_currentCaption && notification.object() == static_cast<const void*>(_currentCaption.get()))
        updateDisplayedInfo();
}

// ---------------------------------------------------------------------------
// Changes

namespace {

// Each undo of a property sets the old value back and registers the inverse,
// so redo repeats the change.
template <class Value, class Get, class Set>
std::function<void()> propertyUndo(UndoManager* manager, TMObjectRef caption, Value old, Get get,
                                   Set set) {
    // When run as an undo, the closure first registers its inverse with the current value, then
    // restores the old one, so redo repeats the change. Example: a font changed from A to B
    // registers A. Undo registers B and sets A; redo registers A and sets B.
    return [manager, caption, old, get, set] {
        TMCaptionObject* b = balloon(caption);
        // If the object is no longer a caption, nothing is set and nothing is registered, so the
        // undo chain ends here.
        if (!b)
            return;
        manager->registerUndo(caption.get(), propertyUndo(manager, caption, get(*b), get, set));
        set(*b, old);
    };
}

template <class Get, class Set>
void registerPropertyUndo(UndoManager* manager, const TMObjectRef& caption, Get get, Set set) {
    // Must run before the property is written, since `get` captures the old value. With no undo
    // manager or no caption object it does nothing.
    if (TMCaptionObject* b = balloon(caption); b && manager)
        manager->registerUndo(caption.get(), propertyUndo(manager, caption, get(*b), get, set));
}

// Getter and setter pairs for each undoable property. A rotation uses the geometry pair, so
// undoing it restores the caption's whole geometry.
const auto fontOf = [](TMCaptionObject& c) { return c.font(); };
const auto setFontOf = [](TMCaptionObject& c, const Font& f) { c.setFont(f); };
const auto textColorOf = [](TMCaptionObject& c) { return c.textColor(); };
const auto setTextColorOf = [](TMCaptionObject& c, const Color& v) { c.setTextColor(v); };
const auto fillColorOf = [](TMCaptionObject& c) { return c.fillColor(); };
const auto setFillColorOf = [](TMCaptionObject& c, const Color& v) { c.setFillColor(v); };
const auto shapeOf = [](TMCaptionObject& c) { return c.shape(); };
const auto setShapeOf = [](TMCaptionObject& c, int32_t v) { c.setShape(v); };
const auto tailStyleOf = [](TMCaptionObject& c) { return c.tailStyle(); };
const auto setTailStyleOf = [](TMCaptionObject& c, int32_t v) { c.setTailStyle(v); };
const auto geometryOf = [](TMCaptionObject& c) { return c.geometry(); };
const auto setGeometryOf = [](TMCaptionObject& c, const QVariantMap& v) { c.setGeometry(v); };

} // namespace

UndoManager* CaptionController::undoManager() const {
    // Null when there is no view or the view has no document; changes are then made without undo.
    return _associatedView && _associatedView->document()
               ? _associatedView->document()->photoDocument().undoManager()
               : nullptr;
}

void CaptionController::changeMade() {
    // Refreshes first, then names the step that the handler has just registered.
    updateDisplayedInfo();
    if (UndoManager* manager = undoManager())
        manager->setActionName(text(kCaptionPropertyAction));
}

void CaptionController::setFont(const Font& font) {
    // Dereferences the caption without a check; every caller has already made sure it is a caption
    // object.
    registerPropertyUndo(undoManager(), _currentCaption, fontOf, setFontOf);
    balloon(_currentCaption)->setFont(font);
    changeMade();
}

void CaptionController::familyChanged() {
    if (TMCaptionObject* b = balloon(_currentCaption))
        setFont(FontManager::sharedFontManager().convertFontToFamily(
            b->font(), _fontFamilyPopUp->currentText()));
}

void CaptionController::typefaceChanged() {
    TMCaptionObject* b = balloon(_currentCaption);
    if (!b)
        return;
    FontManager& fonts = FontManager::sharedFontManager();
    const QList<FontMember> members = fonts.availableMembersOfFontFamily(b->font().familyName());
    // Finds the family member whose face name equals the chosen typeface. When none matches,
    // nothing changes.
    const auto member = std::find_if(members.begin(), members.end(), [&](const FontMember& m) {
        return m.faceName == _fontTypefacePopUp->currentText();
    });
    if (member == members.end())
        return;
    // The conversion can fail and return nothing; the font is then left unchanged.
    if (const std::optional<Font> font = fonts.convertFontToFace(b->font(), member->fontName))
        setFont(*font);
}

void CaptionController::sizeChanged() {
    TMCaptionObject* b = balloon(_currentCaption);
    if (!b)
        return;
    bool ok = false;
    // A text such as "13.5" gives 13.5. Text that is not a number, such as "abc", sets `ok` to
    // false and is handled like a size the font refuses.
    const float size = _fontSizeComboBox->currentText().toFloat(&ok);
    const std::optional<Font> font =
        ok ? FontManager::sharedFontManager().convertFontToSize(b->font(), size) : std::nullopt;
    if (!font) {
        // A size the font cannot take: refused, and the box shows the size again.
        ModalAlert::beep();
        updateDisplayedInfo();
        return;
    }
    setFont(*font);
}

void CaptionController::textColorChanged() {
    if (TMCaptionObject* b = balloon(_currentCaption)) {
        registerPropertyUndo(undoManager(), _currentCaption, textColorOf, setTextColorOf);
        // Registers the undo step, writes the well's colour, then refreshes; the same order keeps
        // the undo value correct in each handler below.
        b->setTextColor(Color::fromQColor(_textColorWell->color()));
        changeMade();
    }
}

void CaptionController::fillColorChanged() {
    if (TMCaptionObject* b = balloon(_currentCaption)) {
        registerPropertyUndo(undoManager(), _currentCaption, fillColorOf, setFillColorOf);
        b->setFillColor(Color::fromQColor(_fillColorWell->color()));
        changeMade();
    }
}

void CaptionController::shapeChanged() {
    if (TMCaptionObject* b = balloon(_currentCaption)) {
        registerPropertyUndo(undoManager(), _currentCaption, shapeOf, setShapeOf);
        // The shape comes from the item's data, not from its position.
        b->setShape(_basicShapePopUp->currentData().toInt());
        changeMade();
    }
}

void CaptionController::tailStyleChanged() {
    if (TMCaptionObject* b = balloon(_currentCaption)) {
        registerPropertyUndo(undoManager(), _currentCaption, tailStyleOf, setTailStyleOf);
        // The tail style comes from the item's data, as with the shape.
        b->setTailStyle(_tailStylePopUp->currentData().toInt());
        changeMade();
    }
}

void CaptionController::rotateBy(float degrees) {
    TMCaptionObject* b = balloon(_currentCaption);
    if (!b)
        return;
    // Keeps the angle in [0, 360) for angles that start there. For example, 270 + 90 = 360 becomes
    // 0, and 0 - 90 = -90 becomes 270.
    float rotation = b->rotation() + degrees;
    if (rotation < 0)
        rotation += 360;
    if (rotation >= 360)
        rotation -= 360;
    // Registered before the rotation is set, so undo restores the geometry as it was before the
    // turn.
    registerPropertyUndo(undoManager(), _currentCaption, geometryOf, setGeometryOf);
    b->setRotation(rotation);
    changeMade();
}

void CaptionController::rotateRight() {
    // Turning right is a negative quarter turn.
    rotateBy(-90);
}

void CaptionController::rotateLeft() {
    // Turning left is a positive quarter turn.
    rotateBy(90);
}
