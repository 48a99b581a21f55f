/*
 * Builds the catalog window and routes its input to the controller. The window is a switch bar, a
 * main view and a status line stacked in one column, plus a right-hand dock that holds the catalog
 * scroll view and its action button. The switches, the shown panel and the right end of the status
 * line are not managed by layouts: eventFilter places them on resize and move events. Drops are
 * checked by canIHandleDrag. Catalog entries go straight to the controller, while files and image
 * URLs are queued as notifications for it and TIFF pictures are decoded and appended. The
 * controller is looked up with WindowController::forWindow, so most methods return null or false,
 * or do nothing, when no CatalogWindowController or document is attached.
 */
#include "documents/CatalogWindow.h"

#include "catalog/DroppedPhotos.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQFileCatalogScrollView.h"
#include "catalog/VQFileCatalogView.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "documents/VQViewSwitch.h"
#include "layout/TemplateMapper.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/PictureReader.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WindowContentSize.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Turns the ASCII key and type constants into QStrings through Latin-1.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The notification is queued, not posted at once. Its object is the controller, which is the
// object the controller's observers in setUpCatalogWindow register with.
void enqueueForController(CatalogWindowController* controller, const char* name,
                          const QVariantMap& info) {
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(qs(name), static_cast<const QObject*>(controller), info),
        NotificationQueue::PostASAP);
}

// The switches are forced to kSwitchHeight and centred vertically in the bar: (28 − 22) / 2 = 3
// points from the top.
constexpr int kSwitchBarHeight = 28;
constexpr int kSwitchHeight = 22;
constexpr int kStatusMargin = 4;
constexpr int kStatusControlSize = 18;
// Fixed widths that layOutStatusLineRight lays out from the status line's right edge.
constexpr int kRightInfoWidth = 180;
constexpr int kPageFieldWidth = 110;
// Where the controller parks a status control that is not shown.
constexpr int kHiddenOffset = 1000;

// A flat status-line button that never takes focus, so key presses keep reaching the window and
// its controller.
QToolButton* statusButton(QWidget* parent, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(kStatusControlSize, kStatusControlSize);
    return button;
}

} // namespace

// The scroll view is created here but only placed later, in makeDrawerContent. The event filters
// installed on the bar, the switches and the main view are what keep those widgets placed as sizes
// change.
CatalogWindow::CatalogWindow(QWidget* parent)
    : QMainWindow(parent), _fileCatalogScrollView(new VQFileCatalogScrollView) {
    setAcceptDrops(true);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The switches keep the widths they give themselves, so the bar places them.
    auto* switchBar = new QWidget(content);
    switchBar->setObjectName(QStringLiteral("switchBar"));
    switchBar->setFixedHeight(kSwitchBarHeight);
    // Both switches are children of switchBar, and eventFilter reaches the bar as
    // _viewSwitcher->parentWidget().
    _viewSwitcher = new VQViewSwitch(switchBar);
    _toolModeSwitcher = new VQViewSwitch(switchBar);
    for (VQViewSwitch* each : {_viewSwitcher, _toolModeSwitcher}) {
        // Each switch keeps its own width; only its height is forced.
        each->resize(each->width(), kSwitchHeight);
        each->installEventFilter(this);
    }
    switchBar->installEventFilter(this);
    column->addWidget(switchBar);

    _mainView = new QWidget(content);
    _mainView->setObjectName(QStringLiteral("mainView"));
    _mainView->installEventFilter(this);
    // Stretch factor 1 gives the main view all the height the fixed-height bar and status line
    // leave over.
    column->addWidget(_mainView, 1);
    // makeStatusLine also sets _statusLine and the status controls; nothing reads them before this
    // point.
    column->addWidget(makeStatusLine());
    setCentralWidget(content);

    _catalogDrawer = new QDockWidget(this);
    _catalogDrawer->setObjectName(QStringLiteral("catalogDrawer"));
    // The drawer can be closed but cannot be floated or moved.
    _catalogDrawer->setFeatures(QDockWidget::DockWidgetClosable);
    _catalogDrawer->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    _catalogDrawer->setWidget(makeDrawerContent());
    addDockWidget(Qt::RightDockWidgetArea, _catalogDrawer);
    resize(640, 528);
}

CatalogWindow::~CatalogWindow() = default;

// Reparents the scroll view made in the constructor into the drawer's column, where it takes all
// the height the button bar leaves over.
QWidget* CatalogWindow::makeDrawerContent() {
    // The grid above, the action pop-up in a bar under it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("catalogDrawerContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_fileCatalogScrollView, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kStatusMargin, 2, kStatusMargin, 2);
    auto* actions = new QToolButton(content);
    actions->setObjectName(QStringLiteral("actionPopUpMenu"));
    actions->setAccessibleName(localizedString(QStringLiteral("ACTIONS_BUTTON")));
    actions->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(actions);
    bar->addStretch(1);
    column->addLayout(bar);
    // The pop-up button is handed to the scroll view before awakeFromNib runs on it.
    _fileCatalogScrollView->setActionPopUpMenu(actions);
    _fileCatalogScrollView->awakeFromNib();
    return content;
}

// If the window is hidden, the content size and the window size it produced are both remembered.
// showEvent then gives the content that size again, unless the window has been resized in between.
// If the window is already visible, an invalid QSize cancels any pending reapply.
void CatalogWindow::setContentSize(const QSize& size) {
    WindowContentSize::setContentSize(*this, size);
    _contentSizeToKeep = isVisible() ? QSize() : size;
    _sizeForContent = this->size();
}

// The content size is reapplied only when the window is still exactly the size setContentSize
// left, so a size set since then wins. The pending size is cleared on every show, so this happens
// at most once after each setContentSize.
void CatalogWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (_contentSizeToKeep.isValid() && size() == _sizeForContent) {
        WindowContentSize::setContentSize(*this, _contentSizeToKeep);
        // Before the window manager maps it: one that clamps a window too
        // large itself keeps the window's place, and the frame off the screen.
        if (CatalogWindowController* owner = controller())
            owner->cascadeFromFrontCatalogWindow();
    }
    _contentSizeToKeep = QSize();
    // std::exchange returns false only on the first call and sets _shownBefore to true. Because of
    // the && short-circuit, a show without a controller leaves the flag untouched, and
    // windowWillFirstShow still fires at the first show that has one.
    if (CatalogWindowController* owner = controller(); owner && !std::exchange(_shownBefore, true))
        owner->windowWillFirstShow();
}

QWidget* CatalogWindow::makeStatusLine() {
    _statusLine = new QWidget;
    _statusLine->setObjectName(QStringLiteral("statusLine"));
    _statusLine->setFixedHeight(kStatusLineHeight);
    // Centres 18-point controls in the 20-point line: (20 − 18) / 2 = 1.
    const int top = (kStatusLineHeight - kStatusControlSize) / 2;
    _errorButton = statusButton(_statusLine, QStyle::SP_MessageBoxWarning);
    // The error button and the marker start 1000 points to the left (x = 4 − 1000 = −996), off the
    // line; the controller moves them in when they are needed.
    _errorButton->move(kStatusMargin - kHiddenOffset, top);
    _statusMarkerSwitch = new QCheckBox(_statusLine);
    _statusMarkerSwitch->setFocusPolicy(Qt::NoFocus);
    _statusMarkerSwitch->resize(kStatusControlSize, kStatusControlSize);
    _statusMarkerSwitch->move(kStatusMargin - kHiddenOffset, top);
    // Put aside until they show, and hidden there from screen readers.
    _errorButton->hide();
    _statusMarkerSwitch->hide();
    _centerInfo = new QLabel(_statusLine);
    // The centre text starts 4 points in with zero width; its width comes from
    // layOutStatusLineRight.
    _centerInfo->setGeometry(kStatusMargin, 0, 0, kStatusLineHeight);
    // The filter on the centre label catches its moves as well as its resizes, so moving it
    // re-fits the text.
    _centerInfo->installEventFilter(this);
    _rightInfo = new QLabel(_statusLine);
    _rightInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _statusPrevButton = statusButton(_statusLine, QStyle::SP_ArrowLeft);
    _statusPageField = new QLabel(_statusLine);
    _statusPageField->setAlignment(Qt::AlignCenter);
    _statusNextButton = statusButton(_statusLine, QStyle::SP_ArrowRight);
    // Named as the commands they stand for.
    const auto name = [](QWidget* control, const char* key) {
        control->setAccessibleName(
            AccessibleNames::fromLabel(localizedString(QString::fromLatin1(key))));
    };
    name(_errorButton, "ERROR_OCCURRED");
    name(_statusMarkerSwitch, "MARK_MENU_ITEM");
    name(_statusPrevButton, "PREVIOUS_PAGE_MENU_ITEM");
    name(_statusNextButton, "NEXT_PAGE_MENU_ITEM");
    // The three text fields use 85% of their font's point size.
    for (QLabel* label : {_centerInfo, _rightInfo, _statusPageField}) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    _statusLine->installEventFilter(this);
    return _statusLine;
}

// Example with a 640-point line: Next sits at 640 − 4 − 18 = 618, the page field spans 508 to 618,
// and Prev sits at 490. The right text then starts at 490 − 184 = 306 and is 180 wide, which
// leaves a 4-point gap before Prev.
void CatalogWindow::layOutStatusLineRight() {
    const int top = (kStatusLineHeight - kStatusControlSize) / 2;
    int x = _statusLine->width() - kStatusMargin - kStatusControlSize;
    _statusNextButton->move(x, top);
    x -= kPageFieldWidth;
    _statusPageField->setGeometry(x, 0, kPageFieldWidth, kStatusLineHeight);
    x -= kStatusControlSize;
    _statusPrevButton->move(x, top);
    x -= kRightInfoWidth + kStatusMargin;
    _rightInfo->setGeometry(x, 0, kRightInfoWidth, kStatusLineHeight);
    // The centre text runs up to the right text from wherever it was moved.
    _centerInfo->resize(std::max(0, x - kStatusMargin - _centerInfo->x()), kStatusLineHeight);
}

// Handles only resize events, plus moves of the centre text. The event is always passed on to
// QMainWindow afterwards, so these widgets still get their own handling.
bool CatalogWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || (watched == _centerInfo && type == QEvent::Move)) {
        if (watched == _statusLine || watched == _centerInfo) {
            layOutStatusLineRight();
        } else if (watched == _mainView) {
            // The shown panel keeps filling the main view, 1 point in.
            for (QWidget* child : _mainView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isHidden())
                    child->setGeometry(_mainView->rect().adjusted(1, 1, -1, -1));
        } else if (watched == _viewSwitcher || watched == _toolModeSwitcher ||
                   watched == _viewSwitcher->parentWidget()) {
            // The same code runs whether the bar or a switch was resized. A switch that changes
            // its own width is therefore centred again, while the tool-mode switch stays 8 points
            // from the left.
            const QWidget* bar = _viewSwitcher->parentWidget();
            const int top = (bar->height() - kSwitchHeight) / 2;
            _viewSwitcher->move((bar->width() - _viewSwitcher->width()) / 2, top);
            _toolModeSwitcher->move(8, top);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

Toolbar* CatalogWindow::toolbar() const {
    return Toolbar::toolbarOfWindow(this);
}

void CatalogWindow::setToolbar(Toolbar* toolbar) {
    Toolbar::installInWindow(this, toolbar);
}

// Null when no window controller is registered for this window, or when it is not a
// CatalogWindowController.
CatalogWindowController* CatalogWindow::controller() const {
    return qobject_cast<CatalogWindowController*>(WindowController::forWindow(this));
}

// The controller itself answers the grid's commands; this is null whenever controller() is.
CatalogGridCommands* CatalogWindow::gridCommands() const {
    return controller();
}

VQFileCatalog* CatalogWindow::documentCatalog() const {
    const CatalogWindowController* owner = controller();
    CatalogDocument* document = owner ? owner->catalogDocument() : nullptr;
    return document ? &document->fileCatalog() : nullptr;
}

TemplateHandleRef CatalogWindow::masterTemplate() const {
    const CatalogWindowController* windowController = controller();
    const CatalogDocument* document =
        windowController ? windowController->catalogDocument() : nullptr;
    return document ? document->masterTemplate() : nullptr;
}

// Fails without a document. Otherwise it also switches to the layout panel, so the newly applied
// template is the one shown.
bool CatalogWindow::applyMasterTemplate(const TemplateHandleRef& handle) {
    CatalogWindowController* windowController = controller();
    CatalogDocument* document = windowController ? windowController->catalogDocument() : nullptr;
    if (!document)
        return false;
    document->setMasterTemplate(handle);
    windowController->switchView(CatalogWindowController::LayoutPanel);
    return true;
}

bool CatalogWindow::hasAttachedSheet() const {
    return ModalAlert::hasAttachedSheet(this);
}

// Compares catalog pointers: the one behind the drag's source view against the document's own. It
// is false when there is no document.
bool CatalogWindow::isFromOwnCatalog(const DraggingInfo& info) const {
    CatalogWindowController* owner = controller();
    const CatalogDocument* document = owner ? owner->catalogDocument() : nullptr;
    return document && VQFileCatalogView::catalogOfDragSource(info.draggingSource()) ==
                           &document->fileCatalog();
}

// Whichever of the three types comes first, the answer depends only on the drag's source. Drags
// from elsewhere are always accepted. Drags from the window's own catalog are refused only when
// the layout panel shows book mode. Without any of these types, only an image URL is accepted.
bool CatalogWindow::canIHandleDrag(const DraggingInfo& info) const {
    const Pasteboard pasteboard = info.draggingPasteboard();
    for (const char* type :
         {FilenamesPboardType, TIFFPboardType, kVQFileCatalogSelectionPboardType})
        if (pasteboard.hasType(qs(type))) {
            if (!isFromOwnCatalog(info))
                return true;
            const CatalogWindowController* owner = controller();
            return !owner || !(owner->currentViewTag() == CatalogWindowController::LayoutPanel &&
                               owner->getPrintArrangementMode() == LayoutModeBook);
        }
    return DroppedPhotos::imageURL(pasteboard).isValid();
}

void CatalogWindow::dragEnterEvent(QDragEnterEvent* event) {
    const DraggingInfo info(*event);
    // Drags from the window's own catalog are refused here even when canIHandleDrag allows them,
    // so the drawer's grid gets to handle those.
    if (!canIHandleDrag(info) || isFromOwnCatalog(info)) {
        event->ignore();
        return;
    }
    if (CatalogWindowController* owner = controller())
        owner->dragHilight(true);
    event->acceptProposedAction();
}

void CatalogWindow::dragMoveEvent(QDragMoveEvent* event) {
    // Qt sends moves only after dragEnterEvent accepted the drag, so the decision was already made
    // there.
    event->acceptProposedAction();
}

void CatalogWindow::dragLeaveEvent(QDragLeaveEvent*) {
    if (CatalogWindowController* owner = controller())
        owner->dragHilight(false);
}

void CatalogWindow::dropEvent(QDropEvent* event) {
    const DraggingInfo info(*event);
    // The highlight is cleared before the drop is checked, so a refused drop does not leave it on.
    if (CatalogWindowController* owner = controller())
        owner->dragHilight(false);
    if (!canIHandleDrag(info)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    concludeDragOperation(info);
}

void CatalogWindow::concludeDragOperation(const DraggingInfo& info) {
    if (isFromOwnCatalog(info))
        return;
    // −1 appends at the end of the catalog.
    concludeDragOperationAtPosition(info, -1);
}

// The pasteboard is tried in a fixed order: catalog entries, then files, then an image URL, then a
// TIFF picture. Catalog entries go straight to the controller. Files and URLs reach it later
// through the notification queue, with the position carried in the user info.
void CatalogWindow::concludeDragOperationAtPosition(const DraggingInfo& info, int position) {
    CatalogWindowController* owner = controller();
    if (!owner)
        return;
    const Pasteboard pasteboard = info.draggingPasteboard();
    const QVariantList items =
        pasteboard.propertyListForType(qs(kVQFileCatalogSelectionPboardType)).toList();
    if (!items.isEmpty()) {
        owner->receiveCatalogEntries(items, position);
        return;
    }
    if (pasteboard.hasType(qs(FilenamesPboardType))) {
        const QStringList files =
            pasteboard.propertyListForType(qs(FilenamesPboardType)).toStringList();
        enqueueForController(owner, kVQReceiveFilesNofity,
                             {{qs(kReceiveFilesKey), files}, {entryKey<kEntryPosKey>(), position}});
        // An empty file list has still been queued, and it does not end the drop: the URL and
        // picture types are tried next.
        if (!files.isEmpty())
            return;
    }
    const QUrl url = DroppedPhotos::imageURL(pasteboard);
    if (url.isValid()) {
        enqueueForController(owner, kVQReceiveURLNofity,
                             {{qs(kReceiveURLKey), url}, {entryKey<kEntryPosKey>(), position}});
        return;
    }
    if (pasteboard.hasType(qs(TIFFPboardType))) {
        const QImage picture = PictureReader(QStringLiteral("the dropped picture"),
                                             pasteboard.dataForType(qs(TIFFPboardType)))
                                   .read();
        // A picture that cannot be decoded is dropped without any message.
        if (!picture.isNull())
            owner->receiveImage(Image(picture));
    }
}

void CatalogWindow::keyPressEvent(QKeyEvent* event) {
    CatalogWindowController* owner = controller();
    // The controller gets the key first; only keys it does not take reach QMainWindow's own
    // handling.
    if (owner && owner->keyDown(event)) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
