/*
 * Builds and runs the template editor's shared tool palette: a two-column grid of checkable
 * buttons, one per tool tag, held in an exclusive button group that loadWindow makes on first
 * need. Clicks reach toolSelected, which routes through setCurrentTool to record the tool in
 * _lastSelectedTool, drop sticky mode and post the change notification. A double click, caught by
 * a filter, also toggles sticky mode and highlights the checked button with a style sheet. While
 * the zoom button is checked, an application-wide input watch calls heartbeat, which reposts when
 * Option turns zoom into zoom out.
 */
#include "framework/editor/ToolPaletteController.h"

#include "framework/Formwell.h"
#include "framework/editor/TemplateEditorController.h"
#include "platform/documents/Document.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <functional>
#include <utility>

namespace {

constexpr int kIconSize = 24;
constexpr char kStickyStyle[] = "QToolButton { background: #9cb8ff; }";

// Our picture of a tool: what it draws, hollow or filled.
QIcon toolIcon(int tool) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    // Filled variants sit at odd offsets from kTMToolRect: 7 gives offset 1 and is filled, 6 gives
    // 0 and is hollow, and tools below kTMToolRect are never filled.
    const bool filled = tool >= kTMToolRect && (tool - kTMToolRect) % 2 == 1;
    p.setBrush(filled ? QBrush(Qt::darkGray) : Qt::NoBrush);
    const QRectF box(4, 6, 16, 12);
    switch (tool) {
    case kTMToolSelect: {
        QPainterPath arrow;
        arrow.moveTo(7, 3);
        arrow.lineTo(7, 19);
        arrow.lineTo(11, 15);
        arrow.lineTo(14, 21);
        arrow.lineTo(16, 20);
        arrow.lineTo(13, 14);
        arrow.lineTo(18, 14);
        arrow.closeSubpath();
        // The select tool gets no brush above; its arrow is filled black here.
        p.setBrush(Qt::black);
        p.drawPath(arrow);
        break;
    }
    case kTMToolZoom:
        p.drawEllipse(QRectF(4, 4, 11, 11));
        p.drawLine(QPointF(13, 13), QPointF(20, 20));
        break;
    case kTMToolPhoto:
        p.drawRect(box);
        p.drawLine(QPointF(6, 16), QPointF(10, 11));
        p.drawLine(QPointF(10, 11), QPointF(13, 14));
        p.drawLine(QPointF(13, 14), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(18, 16));
        break;
    case kTMToolPrintArea:
        p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
        p.drawRect(box);
        break;
    case kTMToolLine:
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    case kTMToolText: {
        QFont font = p.font();
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case kTMToolRect:
    case kTMToolFilledRect:
        p.drawRect(box);
        break;
    case kTMToolRoundRect:
    case kTMToolFilledRoundRect:
        p.drawRoundedRect(box, 4, 4);
        break;
    case kTMToolOval:
    case kTMToolFilledOval:
        p.drawEllipse(box);
        break;
    case kTMToolArc:
    case kTMToolFilledArc:
        // Qt angles are in sixteenths of a degree, so this is a 90° pie starting at 90° on a 32-px
        // box centred at (18,20); only its upper-left quarter, from (18,4) to (2,20), falls inside
        // the 24-px pixmap.
        p.drawPie(QRectF(2, 4, 32, 32), 90 * 16, 90 * 16);
        break;
    case kTMToolPolygon:
    case kTMToolFilledPolygon:
        p.drawPolygon(QPolygonF({{4, 18}, {9, 5}, {20, 9}, {16, 20}}));
        break;
    case kTMToolBezigon:
    case kTMToolFilledBezigon: {
        QPainterPath curve;
        curve.moveTo(4, 18);
        curve.cubicTo(4, 2, 20, 2, 20, 18);
        curve.closeSubpath();
        p.drawPath(curve);
        break;
    }
    // Tags with no drawing, such as kTMToolZoomOut, give a blank transparent icon.
    default:
        break;
    }
    return QIcon(pixmap);
}

// Calls back once after the input events of a turn of the event loop: any of
// them may have changed the modifiers the application knows.
class InputWatch : public QObject {
public:
    explicit InputWatch(std::function<void()> changed) : _changed(std::move(changed)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // std::exchange sets _queued and returns its old value, so only the first input event
        // queues a call; events arriving before the queued lambda clears the flag add nothing.
        if (event->isInputEvent() && !std::exchange(_queued, true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _queued = false;
                    _changed();
                },
                Qt::QueuedConnection);
        // The event is only observed, never consumed.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _changed;
    bool _queued = false;
};

// A double click on a button chooses its tool and toggles sticky mode; the
// click that begins it has already chosen the tool.
class DoubleClickFilter : public QObject {
public:
    explicit DoubleClickFilter(ToolPaletteController* palette) : _palette(palette) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every other event reaches the button unchanged.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button)
            return false;
        // Returning true keeps the button from handling the double click, so the steps are done
        // here in this order: check first, so setStickyMode finds this button checked; then
        // toolSelected, since setCurrentTool ends sticky mode on a change of tool; then
        // stickyClick. Double-clicking the tool that is already sticky leaves the tool unchanged
        // and turns sticky off.
        button->setChecked(true);
        _palette->toolSelected();
        _palette->stickyClick();
        return true;
    }

private:
    ToolPaletteController* _palette;
};

} // namespace

ToolPaletteController* ToolPaletteController::sharedToolPaletteController() {
    return sharedInstance<ToolPaletteController>();
}

ToolPaletteController::ToolPaletteController()
    : PaletteController(QStringLiteral("ToolPalette"), QSize(64, 280)) {
    window()->setWindowTitle(frameworkString("TOOL_PALETTE"));
    observeMainWindows();
}

ToolPaletteController::~ToolPaletteController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

QPoint ToolPaletteController::defaultOrigin(const QRect& visibleFrame,
                                            const QSize& /*frameSize*/) const {
    // 1 point from the main screen's left edge, its top at the top of the
    // visible area.
    return {mainScreenFrame().x() + 1, visibleFrame.y()};
}

const void* ToolPaletteController::documentOfWindow(const void* window) const {
    // The window arrives untyped; anything that is not a QWidget maps to no document.
    const auto* widget = qobject_cast<const QWidget*>(static_cast<const QObject*>(window));
    if (!widget)
        return nullptr;
    // A window with no controller, or a controller that isn't a TemplateEditorController, also
    // maps to null.
    auto* controller = qobject_cast<TemplateEditorController*>(WindowController::forWindow(widget));
    return controller ? static_cast<const void*>(controller->document()) : nullptr;
}

void ToolPaletteController::loadWindow() {
    // Runs once; later calls find the group and return, which is why toolButton, defaultFrame and
    // activate may all call it.
    if (_toolMatrix)
        return;
    QWidget* palette = window();
    auto* layout = new QGridLayout(palette);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    _toolMatrix = new QButtonGroup(palette);
    _toolMatrix->setExclusive(true);
    auto* filter = new DoubleClickFilter(this);
    filter->setParent(palette);
    // The tag is both the group id and the grid cell: tool 7 goes to row 3, column 1, so the 18
    // tools fill nine rows of two.
    for (int tool = 0; tool < kTMToolCount; ++tool) {
        auto* button = new QToolButton(palette);
        button->setCheckable(true);
        button->setIcon(toolIcon(tool));
        button->setAccessibleName(frameworkString(QStringLiteral("TOOL_NAME_%1").arg(tool)));
        button->setIconSize({kIconSize, kIconSize});
        button->setAutoRaise(true);
        button->installEventFilter(filter);
        _toolMatrix->addButton(button, tool);
        layout->addWidget(button, tool / 2, tool % 2);
    }
    // The select tool is the one chosen as the buttons appear.
    _toolMatrix->button(kTMToolSelect)->setChecked(true);
    // idClicked fires on a user click, not on setChecked; the id is ignored and read back through
    // checkedId.
    QObject::connect(_toolMatrix, &QButtonGroup::idClicked, [this](int) { toolSelected(); });
    // _lastSelectedTool starts as the select tool, so this returns without posting unless
    // setCurrentTool chose another tool before the buttons existed.
    setCurrentTool(kTMToolSelect);
}

QAbstractButton* ToolPaletteController::toolButton(int tool) {
    loadWindow();
    // No button exists for tags outside 0 to 17, such as kTMToolZoomOut, and the group then gives
    // null.
    return _toolMatrix->button(tool);
}

bool ToolPaletteController::isHighlighted(int tool) const {
    const QAbstractButton* button = _toolMatrix ? _toolMatrix->button(tool) : nullptr;
    // The sticky highlight is the only style sheet set on a button here, so a non-empty sheet
    // means highlighted.
    return button && !button->styleSheet().isEmpty();
}

int ToolPaletteController::currentTool() const {
    const int tool = _toolMatrix ? _toolMatrix->checkedId() : kTMToolSelect;
    // The modifiers come from the event being handled, so the same checked zoom button reads as
    // zoom out only while Option is down.
    if (tool == kTMToolZoom && (CurrentEvent::modifierFlags() & AlternateKeyMask))
        return kTMToolZoomOut;
    return tool;
}

void ToolPaletteController::postToolSelectionChanged() {
    NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(kToolSelectionChangedNotification), static_cast<const void*>(this));
}

void ToolPaletteController::setCurrentTool(int tool) {
    // Compares with the last announced tool, not the checked button: after heartbeat has stored
    // kTMToolZoomOut, choosing zoom again still runs.
    if (tool == _lastSelectedTool)
        return;
    // Clears the old button's highlight before the new one is checked.
    setStickyMode(false);
    _lastSelectedTool = tool;
    if (_toolMatrix)
        if (QAbstractButton* button = _toolMatrix->button(tool))
            button->setChecked(true);
    followZoomTool();
    postToolSelectionChanged();
}

void ToolPaletteController::followZoomTool() {
    // A watch is made only if none exists, so one filter is installed; leaving zoom destroys the
    // watch and its filter with it.
    const bool zoom = _toolMatrix && _toolMatrix->checkedId() == kTMToolZoom;
    if (zoom && !_modifierWatch)
        _modifierWatch = std::make_unique<InputWatch>([this] { heartbeat(); });
    else if (!zoom)
        _modifierWatch.reset();
}

void ToolPaletteController::resetTool() {
    // In sticky mode the chosen tool stays for the next object.
    if (!_stickyModeEnabled)
        setCurrentTool(kTMToolSelect);
}

void ToolPaletteController::toolSelected() {
    // The group has already checked the clicked button, so checkedId is the new tool.
    if (_toolMatrix)
        setCurrentTool(_toolMatrix->checkedId());
    // Runs even when setCurrentTool returned early for an unchanged tool.
    followZoomTool();
}

void ToolPaletteController::stickyClick() {
    setStickyMode(!_stickyModeEnabled);
}

void ToolPaletteController::setStickyMode(bool sticky) {
    if (sticky == _stickyModeEnabled)
        return;
    _stickyModeEnabled = sticky;
    if (sticky) {
        // Highlights whichever button is checked now; with none checked, sticky mode is on but
        // nothing is highlighted.
        _stickyCell = _toolMatrix ? _toolMatrix->checkedButton() : nullptr;
        if (_stickyCell)
            _stickyCell->setStyleSheet(QString::fromLatin1(kStickyStyle));
    } else if (_stickyCell) {
        // _stickyCell is a QPointer, so a deleted button reads as null and is skipped.
        _stickyCell->setStyleSheet({});
        _stickyCell = nullptr;
    }
}

void ToolPaletteController::heartbeat() {
    // Holding Option with zoom checked turns 1 into -1, posted once; releasing it posts again for
    // 1.
    const int tool = currentTool();
    if (tool == _lastSelectedTool)
        return;
    postToolSelectionChanged();
    _lastSelectedTool = tool;
}

QRect ToolPaletteController::defaultFrame() {
    loadWindow();
    QWidget& palette = *window();
    // Not shown yet, it has not taken the size its buttons need.
    palette.ensurePolished();
    // A shown palette keeps its present size, otherwise the layout's size hint is used; the frame
    // margins are added so the result is the outer frame.
    const QSize size = (palette.isVisible() ? palette.size() : palette.sizeHint())
                           .grownBy(WindowPlacement::frameMargins(palette));
    // Where placing puts it: within the visible frame, right of a panel at the left edge.
    const QRect visible = mainScreenVisibleFrame();
    return WindowPlacement::withinArea({defaultOrigin(visible, size), size}, visible);
}

void ToolPaletteController::activate() {
    // The buttons are made before the base class activates the window.
    loadWindow();
    PaletteController::activate();
}

void ToolPaletteController::mainWindowResigned(const Notification& notification) {
    // Only the resignation of a template editor's window concerns the palette.
    if (!documentOfWindow(notification.object()))
        return;
    // Another editor window may already be main.
    if (servesMainWindow())
        return;
    PaletteController::mainWindowResigned(notification);
}
