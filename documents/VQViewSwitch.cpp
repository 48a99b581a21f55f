/*
 * Draws a segmented switch from cap, middle and divider images, and turns a press, drag and
 * release on one cell into a new value. addCell fixes each cell's width and resizes the widget to
 * hold the cells plus one-point dividers. cellRect derives each cell's place from those widths,
 * and painting, hit testing and mouse tracking all go through it. The pressed cell, the value and
 * whether the window is active together choose which of four image sets each cell is drawn with.
 * The images are reloaded when the palette or style changes, so the selected set follows the
 * colour-variant default.
 */
#include "documents/VQViewSwitch.h"

#include "platform/foundation/HostServices.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>

namespace {

// The AppleAquaColorVariant default is compared with this to pick the selected-image suffix "6"
// instead of "1".
constexpr int kGraphiteColorVariant = 6;
// A host OS version above this, or no host services at all, selects the image names that end in
// "P".
constexpr uint32_t kLastBeforePanther = 0x102F;
constexpr qreal kFontSize = 11;

// Titles are measured in addCell and drawn in drawCellContents with this one font, so a cell's
// stored width fits the text that is painted later.
QFont cellFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(kFontSize);
    return font;
}

// Every window's switches draw the same few pictures: each is read once.
QImage named(const QString& name) {
    // Every image is converted to premultiplied ARGB before it is stored, whatever format the
    // cached resource has.
    return Resources::cachedApplicationImageNamed(name).convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

} // namespace

VQViewSwitch::VQViewSwitch(QWidget* parent) : QWidget(parent) {
    preloadImages();
}

VQViewSwitch::~VQViewSwitch() = default;

// The names are built from a base name, the optional "P" and, for the selected sets only, the
// variant suffix. For example, with the "P" names and the graphite variant, the selected left cap
// is "LeftCapP6" and the plain left cap is "LeftCapP".
void VQViewSwitch::preloadImages() {
    HostServices* services = HostServices::current();
    const bool panther = !services || services->osSystemVersion() > kLastBeforePanther;
    const QString p = panther ? QStringLiteral("P") : QString();
    const bool graphite = UserDefaults::standardUserDefaults().integerForKey(
                              QStringLiteral("AppleAquaColorVariant")) == kGraphiteColorVariant;
    const QString variant = graphite ? QStringLiteral("6") : QStringLiteral("1");
    _vDivider = named(QStringLiteral("vDiv"));
    _leftCap = named(QStringLiteral("LeftCap") + p);
    _leftCapPressed = named(QStringLiteral("LeftCapPressed") + p);
    _midSection = named(QStringLiteral("Mid") + p);
    _midSectionPressed = named(QStringLiteral("MidPressed") + p);
    _rightCap = named(QStringLiteral("RightCap") + p);
    _rightCapPressed = named(QStringLiteral("RightCapPressed") + p);
    _leftCapSelected = named(QStringLiteral("LeftCap") + p + variant);
    _leftCapSelectedPressed = named(QStringLiteral("LeftCapPressed") + p + variant);
    _midSectionSelected = named(QStringLiteral("Mid") + p + variant);
    _midSectionSelectedPressed = named(QStringLiteral("MidPressed") + p + variant);
    _rightCapSelected = named(QStringLiteral("RightCap") + p + variant);
    _rightCapSelectedPressed = named(QStringLiteral("RightCapPressed") + p + variant);
}

// Called from changeEvent on a palette or style change: the image set is reloaded and the switch
// is repainted with it.
void VQViewSwitch::controlTintChanged() {
    preloadImages();
    update();
}

void VQViewSwitch::addCell(const QString& title, const QImage& image) {
    Cell cell;
    cell.title = title;
    cell.image = image;
    // Width example: a title 40 wide gives 48. Adding a 16-wide image gives 48 + 16 + 4 = 68. An
    // image-only cell 16 wide gives 16, which is raised to kCapWidth (26).
    int natural = 0;
    if (!title.isNull())
        natural = int(QFontMetricsF(cellFont()).horizontalAdvance(title) + 8);
    if (!image.isNull()) {
        natural += int(image.deviceIndependentSize().width());
        if (!title.isNull())
            natural += 4;
    }
    cell.width = std::max(natural, kCapWidth);
    _cells.append(cell);

    // The total is every cell's width plus one divider between each pair. For example, three
    // 26-wide cells give 78 + 2 = 80.
    int total = int(_cells.size()) - 1;
    for (const Cell& each : std::as_const(_cells))
        total += each.width;
    // A resize repaints the switch by itself; when the width happens not to change, the new cell
    // still has to be drawn, hence the explicit update.
    if (total != width())
        resize(total, height());
    else
        update();
}

int VQViewSwitch::cellWidth(int index) const {
    // An out-of-range index gives width 0, so cellRect for it yields an empty rectangle.
    return index >= 0 && index < _cells.size() ? _cells[index].width : 0;
}

// x adds up the earlier widths plus one divider each. For example, with widths 30 and 40, cell 2
// starts at 31 + 41 = 72.
QRect VQViewSwitch::cellRect(int index) const {
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += _cells[i].width + 1;
    return QRect(x, 0, cellWidth(index), height());
}

// A point on a one-point divider lies in no cell rectangle, so it falls through to -1.
int VQViewSwitch::cellAtPoint(QPoint point) const {
    if (point.y() < 0 || point.y() >= height())
        return -1;
    for (int i = 0; i < _cells.size(); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

// Setting the current value again returns early, so nobody is notified twice. The delegate is told
// before the handler.
void VQViewSwitch::setValue(int value) {
    if (value == _curValue)
        return;
    _curValue = value;
    update();
    if (_myDelegate)
        _myDelegate->viewSwitchSelectionChanged(this);
    if (_valueChanged)
        _valueChanged(*this);
}

// Only the flag and a repaint change; paintEvent and mousePressEvent check the flag.
void VQViewSwitch::setSwitchVisible(bool flag) {
    if (flag == _visible)
        return;
    _visible = flag;
    update();
}

// A tool window counts as active even when it isn't the active window, so its selected cell keeps
// the selected images.
bool VQViewSwitch::isActive() const {
    const QWidget* top = window();
    return top && (top->isActiveWindow() || (top->windowFlags() & Qt::Tool) == Qt::Tool);
}

// Unselected cells use Plain, or Pressed while held. A selected cell that is held uses
// SelectedPressed. A selected cell in an inactive window is drawn with the Pressed set instead of
// Selected.
VQViewSwitch::CellImages VQViewSwitch::imagesForCell(int index) const {
    const bool selected = index == _curValue;
    const bool pressed = index == _curHilight;
    if (!selected)
        return pressed ? CellImages::Pressed : CellImages::Plain;
    if (pressed)
        return CellImages::SelectedPressed;
    return isActive() ? CellImages::Selected : CellImages::Pressed;
}

void VQViewSwitch::paintEvent(QPaintEvent* event) {
    // Painting is skipped while the switch is hidden and on any thread other than the
    // application's.
    if (!_visible || QThread::currentThread() != qApp->thread())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The background is filled with the window colour, inset by one point on every side, before
    // the images go over it.
    painter.fillRect(event->rect().adjusted(1, 1, -1, -1), palette().window());
    const int count = int(_cells.size());
    for (int i = 0; i < count; ++i) {
        const QRect cell = cellRect(i);
        const CellImages set = imagesForCell(i);
        // pick chooses, from the four images of one part (left cap, middle or right cap), the one
        // for this cell's set.
        const auto pick = [set](const QImage& plain, const QImage& pressed, const QImage& selected,
                                const QImage& selectedPressed) -> const QImage& {
            switch (set) {
            case CellImages::Plain:
                return plain;
            case CellImages::Pressed:
                return pressed;
            case CellImages::Selected:
                return selected;
            case CellImages::SelectedPressed:
                break;
            }
            return selectedPressed;
        };
        const QImage& mid =
            pick(_midSection, _midSectionPressed, _midSectionSelected, _midSectionSelectedPressed);
        // Each cell except the first gets the divider in the one-point gap just left of it.
        if (i > 0)
            painter.drawImage(QRect(cell.x() - 1, cell.y(), 1, cell.height()), _vDivider);
        // The first cell gets the left cap plus stretched middle for the rest, inner cells get
        // only the middle, and the last cell gets middle then the right cap. A lone cell takes the
        // first-cell branch, so it has no right cap.
        if (i == 0) {
            painter.drawImage(
                QRect(cell.x(), cell.y(), kCapWidth, cell.height()),
                pick(_leftCap, _leftCapPressed, _leftCapSelected, _leftCapSelectedPressed));
            if (cell.width() > kCapWidth)
                painter.drawImage(
                    QRect(cell.x() + kCapWidth, cell.y(), cell.width() - kCapWidth, cell.height()),
                    mid);
        } else if (i < count - 1) {
            painter.drawImage(cell, mid);
        } else {
            if (cell.width() > kCapWidth)
                painter.drawImage(
                    QRect(cell.x(), cell.y(), cell.width() - kCapWidth, cell.height()), mid);
            painter.drawImage(
                QRect(cell.right() + 1 - kCapWidth, cell.y(), kCapWidth, cell.height()),
                pick(_rightCap, _rightCapPressed, _rightCapSelected, _rightCapSelectedPressed));
        }
        drawCellContents(painter, _cells[i], i, cell);
    }
}

void VQViewSwitch::drawCellContents(QPainter& painter, const Cell& cell, int index,
                                    QRect rect) const {
    // Contents are inset by 2, then pushed 2 away from the cap: right on the first cell, left on
    // the last. Index 0 wins when there is only one cell.
    rect.setWidth(cell.width);
    rect.adjust(2, 2, -2, -2);
    if (index == 0)
        rect.translate(2, 0);
    else if (index == _cells.size() - 1)
        rect.translate(-2, 0);
    if (!cell.title.isNull()) {
        painter.setFont(cellFont());
        painter.setPen(palette().color(QPalette::ButtonText));
        // Titles are centred horizontally and top-aligned 3 points below the inset rectangle's
        // top.
        painter.drawText(rect.translated(0, 3), Qt::AlignHCenter | Qt::AlignTop, cell.title);
    }
    if (!cell.image.isNull()) {
        const QSizeF size = cell.image.deviceIndependentSize();
        // The image is centred on the inset rectangle at its device-independent size, offset by
        // half a point.
        const QRectF at(rect.center().x() - size.width() / 2 + 0.5,
                        rect.center().y() - size.height() / 2 + 0.5, size.width(), size.height());
        painter.drawImage(at, cell.image);
    }
}

void VQViewSwitch::mousePressEvent(QMouseEvent* event) {
    // Every press clears the tracked cell first, so a right-button press, or a press outside every
    // cell, leaves nothing tracked for move and release.
    _trackedCell = -1;
    if (!_visible || event->button() != Qt::LeftButton)
        return;
    const int cell = cellAtPoint(event->position().toPoint());
    if (cell < 0)
        return;
    _trackedCell = cell;
    _curHilight = cell;
    update();
}

void VQViewSwitch::mouseMoveEvent(QMouseEvent* event) {
    if (_trackedCell < 0)
        return;
    // The cell looks pressed only while the pointer is inside it. Leaving the cell shows it
    // unpressed, and coming back presses it again.
    const int hilight =
        cellRect(_trackedCell).contains(event->position().toPoint()) ? _trackedCell : -1;
    if (hilight != _curHilight) {
        _curHilight = hilight;
        update();
    }
}

void VQViewSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (_trackedCell < 0 || event->button() != Qt::LeftButton)
        return;
    const int cell = _trackedCell;
    _trackedCell = -1;
    // A release outside the tracked cell, or on the cell that is already the value, changes
    // nothing. Either way the highlight is cleared.
    if (cellRect(cell).contains(event->position().toPoint()) && cell != _curValue)
        setValue(cell);
    _curHilight = -1;
    update();
}

// Activation changes only need a repaint, because imagesForCell asks isActive at paint time.
// Palette and style changes reload the images.
void VQViewSwitch::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update();
    else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        controlTintChanged();
}
