/*
 * Runs a template document's editor window. It places the window, builds a scroll view with two
 * custom rulers around the canvas, installs a customizable toolbar, and handles zooming, printing
 * and error sheets. setup must run once a document is attached, and it stores the scroll view that
 * nearly every other method checks before acting. The zoom lives in _zoomFactor and the last page
 * size seen in _oldPageSize. adjustPageForZoom resizes the canvas widget while its bounds stay in
 * page units, and windowDynamicsChanged then caps the window's maximum size at the page plus the
 * window's chrome.
 */
#include "framework/editor/TemplateEditorController.h"

#include "framework/Formwell.h"
#include "framework/editor/CustomRuler.h"
#include "framework/editor/GeometryController.h"
#include "framework/editor/InspectorController.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/model/TemplateDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/printing/PrintOperation.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/RulerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// How far a new window stands from the frontmost template window.
constexpr int kCascadeRight = 22;
constexpr int kCascadeDown = 23;
// Room each ruler keeps for its markers.
constexpr float kRulerMarkerThickness = 13.0f;

// Prefix of every editor toolbar identifier: "save" becomes "editortoolbar.save".
constexpr char kToolbarItemPrefix[] = "editortoolbar.";

// One toolbar item. name completes its identifier, label and tip are keys looked up with
// frameworkString, image names an application image, action is a window command or null, and tag
// picks a canvas command.
struct ToolbarItemRow {
    const char* name;
    const char* label;
    const char* tip;
    const char* image;
    const char* action;
    int tag;
};

// The editor toolbar's items. Tag 0 items are the window's own commands; the
// others go to the canvas through toolbarAction.
constexpr ToolbarItemRow kToolbarItems[] = {
    {"save", "SAVE", "SAVE_TIP", "TB_Save", "saveDocument:", 0},
    {"saveas", "SAVE_AS", "SAVE_AS_TIP", "TB_SaveAs", "saveDocumentAs:", 0},
    {"pagesetup", "PAGE_SETUP", "PAGE_SETUP_TIP", "TB_PageSetup", "runPageLayout:", 0},
    {"bringtofront", "BRING_TO_FRONT", "BRING_TO_FRONT_TIP", "TB_BringToFront", nullptr,
     EditorTag::BringToFront},
    {"moveforward", "MOVE_FORWARD", "MOVE_FORWARD_TIP", "TB_MoveForward", nullptr,
     EditorTag::MoveForward},
    {"movebackward", "MOVE_BACKWARD", "MOVE_BACKWARD_TIP", "TB_MoveBackward", nullptr,
     EditorTag::MoveBackward},
    {"sendtoback", "SEND_TO_BACK", "SEND_TO_BACK_TIP", "TB_SendToBack", nullptr,
     EditorTag::SendToBack},
    {"scalebypercent", "SCALE_BY_PERCENT", "SCALE_BY_PERCENT_TIP", "ScaleByPercent", nullptr,
     EditorTag::ScaleByPercent},
    {"alignleftedges", "ALIGN_LEFT", "ALIGN_LEFT_TIP", "TB_AlignLeft", nullptr,
     EditorTag::AlignLeft},
    {"alignrightedges", "ALIGN_RIGHT", "ALIGN_RIGHT_TIP", "TB_AlignRight", nullptr,
     EditorTag::AlignRight},
    {"aligntopedges", "ALIGN_TOP", "ALIGN_TOP_TIP", "TB_AlignTop", nullptr, EditorTag::AlignTop},
    {"alignbottomedges", "ALIGN_BOTTOM", "ALIGN_BOTTOM_TIP", "TB_AlignBottom", nullptr,
     EditorTag::AlignBottom},
    {"alignhorizcenters", "ALIGN_HORZ_CENTERS", "ALIGN_HORZ_CENTERS_TIP",
     "TB_AignHorizontalCenters", nullptr, EditorTag::AlignHorizontalCenters},
    {"alignverticalcenters", "ALIGN_VERT_CENTERS", "ALIGN_VERT_CENTERS_TIP",
     "TB_AlignVerticalCenters", nullptr, EditorTag::AlignVerticalCenters},
    {"centeredvertical", "ALIGN_VERT_PAGE", "ALIGN_VERT_PAGE_TIP", "TB_AlignVPage", nullptr,
     EditorTag::CenterVertically},
    {"centeredhorizontal", "ALIGN_HORZ_PAGE", "ALIGN_HORZ_PAGE_TIP", "TB_AlignHPage", nullptr,
     EditorTag::CenterHorizontally},
    {"importgraphic", "IMPORT_GRAPHIC", "IMPORT_GRAPHIC_TIP", "TB_Import", nullptr,
     EditorTag::ImportGraphic},
};

QString itemIdentifier(const char* name) {
    return key(kToolbarItemPrefix) + key(name);
}

// The canvas's action behind a toolbar tag; null for none.
const char* canvasActionForTag(int tag) {
    // Several align tags share alignSelection:, and both centring tags share centerObjects:. The
    // item carrying the tag is passed along with the action in toolbarAction, and validation uses
    // the tag itself.
    switch (tag) {
    case EditorTag::BringToFront:
        return "bringToFront:";
    case EditorTag::MoveForward:
        return "moveForward:";
    case EditorTag::MoveBackward:
        return "moveBackward:";
    case EditorTag::SendToBack:
        return "sendToBack:";
    case EditorTag::ScaleByPercent:
        return "scaleByPercent:";
    case EditorTag::AlignLeft:
    case EditorTag::AlignRight:
    case EditorTag::AlignTop:
    case EditorTag::AlignBottom:
    case EditorTag::AlignHorizontalCenters:
    case EditorTag::AlignVerticalCenters:
        return "alignSelection:";
    case EditorTag::CenterVertically:
    case EditorTag::CenterHorizontally:
        return "centerObjects:";
    case EditorTag::ImportGraphic:
        return "importImage:";
    default:
        return nullptr;
    }
}

// The window's own commands.
constexpr const char* kWindowActions[] = {
    "zoomIn:",          "zoomOut:",      "toggleToolbar:",  "showGeometry:",  "showInspector:",
    "showToolPalette:", "saveDocument:", "saveDocumentAs:", "runPageLayout:", "printDocument:",
};

// The largest power of two not above n (n at least 1).
float largestPowerOfTwoNotAbove(int n) {
    // For example, 5 gives 4 and 8 gives 8; anything below 2, including zero or a negative number,
    // gives 1.
    int power = 1;
    while (power * 2 <= n)
        power *= 2;
    return float(power);
}

// Per axis: a far edge beyond the bounds' far edge is brought back to it (to
// the origin when the bounds are the shorter); otherwise the origin is at
// least 0.
void clampAxis(float& origin, float extent, float boundsOrigin, float boundsExtent) {
    // For example, origin 700 with extent 200 in bounds 0 to 800 runs past 800 and becomes 600. An
    // extent of 1000 there is wider than the bounds, so the origin becomes 0, not the bounds'
    // origin.
    if (origin + extent > boundsOrigin + boundsExtent) {
        if (boundsExtent > extent)
            origin = boundsOrigin + boundsExtent - extent;
        else
            origin = 0;
    } else {
        // A rect that fits is only kept from starting below 0, so -50 becomes 0.
        origin = std::max(origin, 0.0f);
    }
}

} // namespace

TemplateEditorController::TemplateEditorController() : WindowController(new QMainWindow) {
    window()->setObjectName(QStringLiteral("TemplateDocument"));
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Error notices from any sender are observed; errorEncountered keeps only those about this
    // controller's own document.
    center.addObserver(
        this, key(kUTErrorNofity), nullptr,
        [this](const Notification& notification) { errorEncountered(notification); });
    center.addObserver(this, key(kWindowDidBecomeKeyNotification), nullptr,
                       [this](const Notification& notification) {
                           // Key-window notices arrive for every window, so only those about this
                           // window move focus to the canvas.
                           if (notification.object() == static_cast<const QObject*>(window()))
                               windowDidBecomeKey();
                       });
    MainWindowTracker::sharedTracker();
    placeWindow();
}

TemplateEditorController::~TemplateEditorController() {
    // The observers' closures capture this, so all of them must be removed before the controller
    // goes.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TemplateEditorController::placeWindow() {
    // The window cascades from the first template document in the document controller's list whose
    // window is shown, 22 right and 23 down from that frame's top-left corner.
    for (Document* other : DocumentController::sharedDocumentController().documents()) {
        if (!qobject_cast<TemplateDocument*>(other))
            continue;
        QWidget* front = other->windowForSheet();
        if (!front || !front->isVisible())
            continue;
        WindowPlacement::moveFrameToFitting(*window(),
                                            WindowPlacement::frameGeometry(*front).topLeft() +
                                                QPoint(kCascadeRight, kCascadeDown));
        return;
    }
    // The first stands beside the tool palette's place at the screen's left
    // edge, where the palette would cover the window's menu bar.
    const QRect tools = ToolPaletteController::sharedToolPaletteController()->defaultFrame();
    // QRect::right is inclusive, so adding 1 starts the window just past the palette's frame.
    WindowPlacement::moveFrameToFitting(*window(), {tools.right() + 1, tools.top()});
}

TemplateDocument* TemplateEditorController::templateDocument() const {
    return qobject_cast<TemplateDocument*>(document());
}

ScrollView* TemplateEditorController::scrollView() const {
    return _mainScrollView;
}

TM_TemplateView* TemplateEditorController::templateView() const {
    return _mainScrollView ? qobject_cast<TM_TemplateView*>(_mainScrollView->documentView())
                           : nullptr;
}

Toolbar* TemplateEditorController::toolbar() const {
    return _toolbar;
}

Point TemplateEditorController::centerOfScrollView() const {
    return _mainScrollView ? _mainScrollView->documentVisibleRect().center() : Point{};
}

QString
TemplateEditorController::windowTitleForDocumentDisplayName(const QString& displayName) const {
    // For example, "Order.form.tmpl" becomes "Order.form", while a name whose only dot is its
    // first character keeps that dot, since dot must be above 0.
    QString name = displayName;
    // Only the last extension goes, as the path's own extension.
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name.truncate(dot);
    return name + frameworkString(kTemplateDocTitleKey);
}

void TemplateEditorController::setup() {
    TemplateDocument* doc = templateDocument();
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    // Repeated calls do nothing once the scroll view exists; with no document, or a window that is
    // not a QMainWindow, the window is left empty.
    if (!doc || !mainWindow || _mainScrollView)
        return;
    const PageDescRef& page = doc->pageDesc();
    // The canvas starts at the page's frame; any zoom is applied later by resizing it.
    auto* canvas = new TM_TemplateView(page->frame());
    canvas->setDocument(doc);
    canvas->setMainController(this);

    auto* scroll = new ScrollView;
    canvas->setParentScrollView(scroll);
    scroll->setBorderType(ScrollView::BorderType::BezelBorder);
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(true);
    scroll->setHorizontalRulerView(new CustomRuler(RulerView::Orientation::Horizontal));
    scroll->setVerticalRulerView(new CustomRuler(RulerView::Orientation::Vertical));
    scroll->setHasHorizontalRuler(true);
    scroll->setHasVerticalRuler(true);
    scroll->setRulersVisible(true);
    scroll->setDocumentView(canvas);
    QPalette palette = scroll->contentView()->palette();
    palette.setColor(QPalette::Window, Qt::gray);
    scroll->contentView()->setPalette(palette);
    scroll->contentView()->setAutoFillBackground(true);
    // Both rulers follow the canvas and keep the same room for markers.
    for (RulerView* ruler : {scroll->horizontalRulerView(), scroll->verticalRulerView()}) {
        ruler->setReservedThicknessForMarkers(kRulerMarkerThickness);
        ruler->setClientView(canvas);
    }
    mainWindow->setCentralWidget(scroll);
    // Stored before the toolbar and sizing calls below, which return early while it is null.
    _mainScrollView = scroll;
    canvas->setHorizontalGuides(page->horizontalGuides());
    canvas->setVerticalGuides(page->verticalGuides());

    setupToolbar();
    windowDynamicsChanged(true);
    windowPageLayoutChanged();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Added-or-removed notices are taken only from this document; page-description notices come
    // from any sender and are matched to this document's page in their handlers.
    center.addObserver(this, key(kObjectAddedOrRemoved), static_cast<const QObject*>(doc),
                       [this](const Notification&) { objectsAddedOrRemoved(); });
    center.addObserver(
        this, key(kPageDescDynamicsChangedNotification), nullptr,
        [this](const Notification& notification) { windowDynamicsChangedNotify(notification); });
    center.addObserver(
        this, key(kPageDescLayoutChangedNotification), nullptr,
        [this](const Notification& notification) { windowPageLayoutChangedNotify(notification); });

    // Zoomed last, once windowDynamicsChanged has set a maximum size that reflects the page.
    zoomWindow();
}

void TemplateEditorController::zoomWindow() {
    // The platform's zoom: as large as the maximum allows, the frame on the
    // screen from where its top-left corner stands, so that a cascaded window
    // keeps its place.
    QWidget* own = window();
    const QMargins margins = WindowPlacement::frameMargins(*own);
    const QRect frame = own->geometry().marginsAdded(margins);
    const QRect area = WindowPlacement::availableArea(frame.topLeft());
    // The usable room runs from the frame's top-left corner, pushed inside the available area, to
    // the area's bottom-right. That size less the frame margins, bounded by the maximum size
    // windowDynamicsChanged set, becomes the window's size.
    const QRect room(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())),
                     area.bottomRight());
    own->resize(own->maximumSize().boundedTo(room.size().shrunkBy(margins)));
}

void TemplateEditorController::windowDidBecomeKey() {
    if (TM_TemplateView* canvas = templateView())
        canvas->setFocus(Qt::ActiveWindowFocusReason);
}

void TemplateEditorController::windowWillClose() {
    if (TM_TemplateView* canvas = templateView())
        canvas->deselectAllObjects();
}

bool TemplateEditorController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window()) {
        if (event->type() == QEvent::ApplicationPaletteChange) {
            controlTintChanged();
        } else if (event->type() == QEvent::Show && !_shown) {
            // The menu bar joins the window as it is first shown: the chrome
            // is measured again and the window zoomed to it.
            _shown = true;
            windowDynamicsChanged(true);
            zoomWindow();
        } else if (event->type() == QEvent::Close) {
            // The base filter decides whether closing goes ahead. windowWillClose runs only when
            // the base did not stop the event and the event is still accepted, so a cancelled
            // close keeps the selection.
            const bool kept = WindowController::eventFilter(watched, event);
            if (!kept && event->isAccepted())
                windowWillClose();
            return kept;
        }
    }
    return WindowController::eventFilter(watched, event);
}

void TemplateEditorController::controlTintChanged() {
    // Cached handle drawings are cleared so that handles redraw in the new palette.
    if (HostServices* services = HostServices::current())
        services->clearHandleGraphics();
    if (_mainScrollView)
        _mainScrollView->update();
    if (TM_TemplateView* canvas = templateView())
        canvas->update();
}

void TemplateEditorController::objectsAddedOrRemoved() {
    TM_TemplateView* canvas = templateView();
    if (!canvas)
        return;
    canvas->update();
    // The selection notice is reposted with the canvas as its object, so listeners refresh after
    // objects come or go even when the selection itself was not touched.
    NotificationCenter::defaultCenter().postNotificationName(
        key(kTemplateViewSelectionDidChangeNotification), static_cast<const QObject*>(canvas));
}

void TemplateEditorController::windowDynamicsChangedNotify(const Notification& notification) {
    const TemplateDocument* doc = templateDocument();
    const auto* page = static_cast<const PageDesc*>(notification.object());
    // The notice's object is taken to be a page description; only one equal to this document's
    // page triggers the update.
    if (doc && page && page->isEqual(doc->pageDesc().get()))
        windowDynamicsChanged(true);
}

void TemplateEditorController::windowPageLayoutChangedNotify(const Notification& notification) {
    const TemplateDocument* doc = templateDocument();
    const auto* page = static_cast<const PageDesc*>(notification.object());
    if (doc && page && page->isEqual(doc->pageDesc().get()))
        windowPageLayoutChanged();
}

void TemplateEditorController::windowPageLayoutChanged() {
    const TemplateDocument* doc = templateDocument();
    if (!doc || !_mainScrollView)
        return;
    // Both rulers take the page's display unit.
    for (RulerView* ruler :
         {_mainScrollView->horizontalRulerView(), _mainScrollView->verticalRulerView()})
        ruler->setMeasurementUnits(doc->pageDesc()->displayUnit());
    if (TM_TemplateView* canvas = templateView())
        canvas->update();
}

void TemplateEditorController::adjustPageForZoom() {
    TM_TemplateView* canvas = templateView();
    const TemplateDocument* doc = templateDocument();
    if (!canvas || !doc)
        return;
    // The bounds are read before the resize and set back after it, so the canvas keeps page
    // coordinates while its widget becomes the page size times the zoom. A 612 by 792 page at zoom
    // 2 gives a 1224 by 1584 widget that still draws 612 by 792 of bounds.
    const Rect bounds = canvas->bounds();
    const Rect page = doc->pageDesc()->frame();
    canvas->resize(int(std::lround(page.width() * _zoomFactor)),
                   int(std::lround(page.height() * _zoomFactor)));
    canvas->setBoundsSize(bounds.size);
    canvas->setBoundsOrigin(bounds.origin);
    canvas->update();
}

void TemplateEditorController::windowDynamicsChanged(bool resize) {
    TemplateDocument* doc = templateDocument();
    TM_TemplateView* canvas = templateView();
    QWidget* win = window();
    if (!doc || !canvas || !win || !_mainScrollView)
        return;
    // Everything around the clip view: rulers, scrollers, border, toolbar and
    // menu bar (Qt's window sizes leave the title bar out), laid out now so
    // that a window not yet shown measures what it will show. Activated as
    // the window lays itself out, so that the menu bar keeps its strip: a
    // geometry set on the layout directly would put the toolbar under it.
    if (QLayout* layout = win->layout()) {
        layout->invalidate();
        layout->activate();
    }
    const Size content = _mainScrollView->contentSize();
    // The chrome on each axis is the window's size less the clip view's content; a 900-wide window
    // with 860 of content leaves 40.
    const int extraW = int(float(win->width()) - content.width);
    const int extraH = int(float(win->height()) - content.height);
    const PageDescRef& page = doc->pageDesc();
    QSizeF wanted;
    // With the same page size the zoom is kept, and the window may grow to the zoomed canvas plus
    // its chrome.
    if (page->pageSize() == _oldPageSize) {
        adjustPageForZoom();
        wanted = QSizeF(canvas->width() + extraW, canvas->height() + extraH);
    } else {
        // A new page size resets the zoom to 1 and sizes the canvas to the page frame; the wanted
        // size is the page size in units times the points per unit.
        _oldPageSize = page->pageSize();
        _zoomFactor = 1.0f;
        const float ppu = page->pointsPerUnit();
        wanted = QSizeF(ppu * _oldPageSize.width + float(extraW),
                        ppu * _oldPageSize.height + float(extraH));
        const Rect frame = page->frame();
        canvas->resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
        canvas->setBoundsSize(frame.size);
        canvas->setBoundsOrigin(frame.origin);
        canvas->update();
        _mainScrollView->reflectScrolledClipView(_mainScrollView->contentView());
    }
    // The maximum is never below the window's minimum, is rounded up, and is no wider than the
    // primary screen's usable width; the height gets no screen cap here.
    QSize maximum(std::max(win->minimumWidth(), int(std::ceil(wanted.width()))),
                  std::max(win->minimumHeight(), int(std::ceil(wanted.height()))));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        maximum.setWidth(std::min(maximum.width(), screen->availableGeometry().width()));
    // Qt shrinks a larger window to its new maximum itself, keeping its top edge.
    const QSize before = win->size();
    win->setMaximumSize(maximum);
    // When resize is false and the new maximum changed the window's size, the window is set back
    // to its old size, within that maximum.
    if (!resize && win->size() != before)
        win->resize(before.boundedTo(maximum));
}

float TemplateEditorController::zoomedIn(float zoom, float factor) {
    zoom *= factor;
    // Zooms above 1 snap to whole numbers: an even one stays, and an odd one drops to the largest
    // power of two below it. 1 × 2 = 2 stays; a marquee factor of 3.3 rounds to 3 and becomes 2;
    // 5.6 rounds to 6 and stays. Below 1 the product is kept, so 0.25 × 2 = 0.5.
    if (zoom > 1.0f) {
        const int whole = int(std::lround(zoom));
        zoom = whole % 2 ? largestPowerOfTwoNotAbove(whole) : float(whole);
    }
    // A thin marquee would otherwise ask for a zoom whose renderings no memory
    // holds (a 1-point band in an 800-point view: 800, cached at 57,600 dpi).
    return std::min(zoom, kMaximumZoom);
}

float TemplateEditorController::zoomedOut(float zoom) {
    if (zoom > 1.0f) {
        // For example, 6 halves to 3; 3 is odd and drops to 2; 5.5 truncates to 5 and drops to 4;
        // 2 halves to 1, and from there every step halves.
        const int whole = int(zoom);
        return whole % 2 ? largestPowerOfTwoNotAbove(whole) : zoom * 0.5f;
    }
    return zoom * 0.5f;
}

void TemplateEditorController::zoomIn(QObject* sender) {
    // At or past the maximum, zooming in only beeps.
    if (!(_zoomFactor < kMaximumZoom)) {
        ModalAlert::beep();
        return;
    }
    TM_TemplateView* canvas = templateView();
    if (!canvas || !_mainScrollView)
        return;
    const Rect visible = _mainScrollView->documentVisibleRect();
    // Only the canvas as sender counts as the zoom tool; any other sender zooms by 2 and keeps the
    // visible origin.
    auto* zoomTool = qobject_cast<TM_TemplateView*>(sender);
    float factor = 2.0f;
    if (zoomTool && zoomTool->zoomRect() != Rect{}) {
        const Rect marquee = zoomTool->zoomRect();
        // The marquee fills the view along its tighter axis: an 800 by 600 view with a 100 by 200
        // marquee gives min(8, 3) = 3, which zoomedIn then snaps.
        factor = std::min(visible.width() / marquee.width(), visible.height() / marquee.height());
    }
    const float old = _zoomFactor;
    const float zoom = zoomedIn(old, factor);
    _zoomFactor = zoom;
    adjustPageForZoom();

    // The part that the new zoom shows, centred on the tool's point.
    Rect shown = visible;
    // The shown part shrinks by old over new zoom: 800 units wide at zoom 1 shows 400 once the
    // zoom is 2.
    shown.size = {visible.width() * old / zoom, visible.height() * old / zoom};
    if (zoomTool) {
        const Point center = zoomTool->zoomCenter();
        shown.origin = {center.x - shown.width() / 2, center.y - shown.height() / 2};
    }
    scrollToVisibleRect(shown);
}

void TemplateEditorController::zoomOut(QObject*) {
    if (!(_zoomFactor > kMinimumZoom)) {
        ModalAlert::beep();
        return;
    }
    if (!templateView() || !_mainScrollView)
        return;
    const Rect visible = _mainScrollView->documentVisibleRect();
    _zoomFactor = zoomedOut(_zoomFactor);
    adjustPageForZoom();
    // The negative insets double the rect about its centre, so (100,100,400,300) becomes
    // (-100,-50,800,600), which scrollToVisibleRect then clamps into the bounds.
    scrollToVisibleRect(insetRect(visible, -visible.width() / 2, -visible.height() / 2));
}

void TemplateEditorController::scrollToVisibleRect(Rect visible) {
    TM_TemplateView* canvas = templateView();
    // The canvas is used unchecked here; both zoom methods confirm it exists before calling.
    const Rect bounds = canvas->bounds();
    clampAxis(visible.origin.x, visible.width(), bounds.minX(), bounds.width());
    clampAxis(visible.origin.y, visible.height(), bounds.minY(), bounds.height());
    // The clip view measures its scroll point in the canvas's bounds (the
    // canvas is flipped: the upper left).
    _mainScrollView->contentView()->scrollToPoint(visible.origin);
    _mainScrollView->reflectScrolledClipView(_mainScrollView->contentView());
    _mainScrollView->update();
    // The window's maximum is refreshed for the new canvas size without resizing the window.
    windowDynamicsChanged(false);
}

void TemplateEditorController::toggleToolbar() {
    if (!_toolbar)
        return;
    _toolbar->setVisible(!_toolbar->isVisible());
    // The page's room in the window changed with it.
    windowDynamicsChanged(false);
}

void TemplateEditorController::showGeometry() {
    GeometryController::sharedGeometryController()->orderFront();
}

void TemplateEditorController::showInspector() {
    InspectorController::sharedInspectorController()->orderFront();
}

void TemplateEditorController::showToolPalette() {
    ToolPaletteController::sharedToolPaletteController()->orderFront();
}

void TemplateEditorController::printDocument() {
    printShowingPrintPanel(true);
}

void TemplateEditorController::printShowingPrintPanel(bool showPanels) {
    TemplateDocument* doc = templateDocument();
    // A print that is still running holds _printedTemplateView, so a second request is ignored
    // until printOperationDidRun releases it.
    if (!doc || _printedTemplateView)
        return;
    // The page is the paper: the document's own print info loses its margins,
    // as page set-up and not as an undoable change.
    PrintInfo info = doc->printInfo();
    info.clearMargins();
    doc->Document::setPrintInfo(info);
    const Size paper = info.paperSize();
    // A paper size of zero, a negative size or NaN prints nothing, but the cleared margins stay
    // set.
    if (!(paper.width > 0) || !(paper.height > 0))
        return;
    // A separate canvas sized to the paper draws the document for printing, leaving the editor's
    // own canvas and zoom untouched.
    _printedTemplateView = std::make_unique<TM_TemplateView>(Rect{0, 0, paper.width, paper.height});
    _printedTemplateView->setDocument(doc);
    _printOperation = std::make_unique<PrintOperation>(_printedTemplateView.get(), info);
    _printedTemplateView->setPrintOp(_printOperation.get());
    _printOperation->setShowsPrintPanel(showPanels);
    // The canvas draws the live objects, so the operation runs on the main thread.
    _printOperation->runOperationModalForWindow(
        window(), [this](PrintOperation&, bool success) { printOperationDidRun(success); });
}

void TemplateEditorController::printOperationDidRun(bool) {
    // The operation is still running the call that brought us here: it and
    // its canvas go once control is back in the event loop.
    QTimer::singleShot(
        0, qApp,
        [operation = std::shared_ptr<PrintOperation>(std::move(_printOperation)),
         canvas = std::shared_ptr<TM_TemplateView>(std::move(_printedTemplateView))] {});
    if (TM_TemplateView* canvas = templateView())
        canvas->assertObjectView();
    showWindow();
}

void TemplateEditorController::errorEncountered(const Notification& notification) {
    QObject* source = notification.userInfo().value(key(kErrDocumentKey)).value<QObject*>();
    // Only errors about this controller's own document are shown, and only while it has a window.
    if (!source || source != document() || !window())
        return;
    const int code = notification.userInfo().value(key(kErrCodeKey)).toInt();
    // The error code is formatted into the message key, so each code looks up its own string.
    ModalAlert::Request request(
        frameworkString(kErrorSheetTitleKey),
        frameworkString(stringWithFormat(key(kErrorMessageKeyFormat), code)));
    request.defaultButton = frameworkString(kErrorSheetButtonKey);
    // The sheet's answer is not used.
    ModalAlert::beginSheet(window(), request, [](int) {});
}

// ---------------------------------------------------------------------------
// Toolbar

void TemplateEditorController::setupToolbar() {
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    // Runs once; the toolbar is kept in _toolbar afterwards.
    if (!mainWindow || _toolbar)
        return;
    auto* bar = new Toolbar(key(kEditorToolbarIdentifier), mainWindow);
    // Users may rearrange the items, the arrangement is saved under the toolbar's identifier, and
    // the items show small icons only.
    bar->setAllowsUserCustomization(true);
    bar->setAutosavesConfiguration(true);
    bar->setDisplayMode(Toolbar::DisplayModeIconOnly);
    bar->setSizeMode(Toolbar::SizeModeSmall);
    mainWindow->addToolBar(Qt::TopToolBarArea, bar);
    _toolbar = bar;
    bar->setDelegate(this);
}

QAction* TemplateEditorController::toolbarItemForItemIdentifier(Toolbar& bar,
                                                                const QString& identifier) {
    // Identifiers that are not in the table give null, including the print, space and separator
    // identifiers that are listed as allowed.
    for (const ToolbarItemRow& row : kToolbarItems) {
        if (identifier != itemIdentifier(row.name))
            continue;
        const QIcon image(QPixmap::fromImage(Resources::applicationImageNamed(key(row.image))));
        auto* item = new QAction(image, frameworkString(row.label), &bar);
        item->setIconText(frameworkString(row.label));
        item->setToolTip(frameworkString(row.tip));
        Commands::setItemTag(item, row.tag);
        // Rows with an action are window commands run through performAction; tagged rows go to the
        // canvas through toolbarAction.
        if (row.action) {
            Commands::setItemAction(item, key(row.action));
            connect(item, &QAction::triggered, this,
                    [this, item] { performAction(Commands::itemAction(item), item); });
        } else {
            connect(item, &QAction::triggered, this, [this, item] { toolbarAction(item); });
        }
        return item;
    }
    return nullptr;
}

QStringList TemplateEditorController::toolbarAllowedItemIdentifiers(const Toolbar&) const {
    QStringList allowed{key(kToolbarPrintItemIdentifier)};
    for (const char* name :
         {"pagesetup", "save", "saveas", "importgraphic", "scalebypercent", "bringtofront",
          "moveforward", "movebackward", "sendtoback", "alignleftedges", "alignrightedges",
          "aligntopedges", "alignbottomedges", "alignverticalcenters", "alignhorizcenters",
          "centeredvertical", "centeredhorizontal"})
        allowed.append(itemIdentifier(name));
    allowed << key(kToolbarFlexibleSpaceItemIdentifier) << key(kToolbarSpaceItemIdentifier)
            << key(kToolbarSeparatorItemIdentifier);
    return allowed;
}

QStringList TemplateEditorController::toolbarDefaultItemIdentifiers(const Toolbar&) const {
    const QString separator = key(kToolbarSeparatorItemIdentifier);
    return {itemIdentifier("importgraphic"),
            separator,
            itemIdentifier("alignleftedges"),
            itemIdentifier("alignrightedges"),
            itemIdentifier("aligntopedges"),
            itemIdentifier("alignbottomedges"),
            itemIdentifier("alignverticalcenters"),
            itemIdentifier("alignhorizcenters"),
            separator,
            itemIdentifier("scalebypercent")};
}

bool TemplateEditorController::validateToolbarItem(QAction& item) {
    // Every item is disabled while another window is key.
    if (!MainWindowTracker::sharedTracker().isKeyWindow(window()))
        return false;
    const int tag = Commands::itemTag(&item);
    // Tag 0 marks a window command, which is always enabled here.
    if (tag == 0)
        return true;
    TM_TemplateView* canvas = templateView();
    const char* action = canvasActionForTag(tag);
    // Commands whose canvas action isn't there stay off.
    return canvas && action && canvas->respondsToAction(key(action)) &&
           canvas->validateMenuItemTag(tag);
}

void TemplateEditorController::toolbarAction(QAction* item) {
    TM_TemplateView* canvas = templateView();
    const char* action = canvasActionForTag(Commands::itemTag(item));
    if (canvas && action && canvas->respondsToAction(key(action)))
        canvas->performAction(key(action), item);
}

QAction* TemplateEditorController::findToolbarItemWithIdentifier(const QString& identifier) const {
    return _toolbar ? _toolbar->itemWithIdentifier(identifier) : nullptr;
}

// ---------------------------------------------------------------------------
// Commands

bool TemplateEditorController::respondsToAction(const QString& action) const {
    // Must list every action that performAction handles, or the command would go unanswered.
    return std::any_of(std::begin(kWindowActions), std::end(kWindowActions),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

bool TemplateEditorController::validateMenuItem(QAction&) {
    // Zooming past its ends stays enabled: it answers with a beep.
    return true;
}

void TemplateEditorController::performAction(const QString& action, QAction*) {
    // The document check stands only in front of the three document commands, so zooming, the
    // panels and printing run even without a document.
    TemplateDocument* doc = templateDocument();
    if (action == QLatin1String("zoomIn:"))
        zoomIn();
    else if (action == QLatin1String("zoomOut:"))
        zoomOut();
    else if (action == QLatin1String("toggleToolbar:"))
        toggleToolbar();
    else if (action == QLatin1String("showGeometry:"))
        showGeometry();
    else if (action == QLatin1String("showInspector:"))
        showInspector();
    else if (action == QLatin1String("showToolPalette:"))
        showToolPalette();
    else if (action == QLatin1String("printDocument:"))
        printDocument();
    else if (!doc)
        return;
    else if (action == QLatin1String("saveDocument:"))
        doc->saveDocument();
    else if (action == QLatin1String("saveDocumentAs:"))
        doc->saveDocumentAs();
    else if (action == QLatin1String("runPageLayout:"))
        doc->runPageLayout();
}
