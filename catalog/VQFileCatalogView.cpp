/*
 * Draws a catalog as a grid of fixed-size cells laid out from the top of its bounds, and turns
 * mouse, keyboard, drag and menu input into selection changes and commands on the attached
 * VQFileCatalog. calculateCellLayout caches the column, row and entry counts; sizeToSuperView fits
 * the frame to the clip view. Catalog notices, some posted on the loader thread, trigger relayout
 * and redraw. A drag out puts catalog items, file paths and a lazily produced TIFF on a
 * pasteboard. A drag in opens a hover gap, posts scroll notices near the edges and passes the drop
 * to the grid window. The keyboard cursor and anchor are held as entry serial numbers.
 */
#include "catalog/VQFileCatalogView.h"

#include "catalog/CatalogGridCommands.h"
#include "catalog/CatalogGridWindow.h"
#include "catalog/DroppedPhotos.h"
#include "catalog/RenamePanel.h"
#include "catalog/URLLocator.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/system/Workspace.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Commands.h"
#include "platform/ui/CurrentEvent.h"
#include "platform/ui/Mnemonics.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TickClock.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Latin-1 conversion for the char constants used as keys, names and pasteboard types.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized string for a key.
QString text(const char* key) {
    return localizedString(qs(key));
}

// The label font's size in points, and the badge of a photo that cannot be read.
constexpr int kLabelFontSize = 10;
constexpr float kBadgeSize = 16;
// Thickness of the frame drawn around the visible area while a drop is accepted.
constexpr float kHilightWidth = 3;
constexpr char kAlertBadgeName[] = "Alert16";

QColor selectedTextBackgroundColor() {
    return QApplication::palette().color(QPalette::Highlight);
}

QColor eraseColor() {
    return QApplication::palette().color(QPalette::Base);
}

QFont labelFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(kLabelFontSize);
    return font;
}

// The badge image of the shared images, else one drawn here: a warning sign.
const Image& alertBadge() {
    // Built once, on the first call. The fallback is painted at 32 by 32 and shown at kBadgeSize.
    static const Image badge = [] {
        QImage pixels = Resources::applicationImageNamed(qs(kAlertBadgeName));
        if (pixels.isNull()) {
            pixels = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
            pixels.fill(Qt::transparent);
            QPainter painter(&pixels);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(120, 80, 0), 2));
            painter.setBrush(QColor(255, 200, 0));
            painter.drawPolygon(QPolygonF({{16, 2}, {30, 29}, {2, 29}}));
            painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(16, 11), QPointF(16, 19));
            painter.drawPoint(QPointF(16, 25));
        }
        return Image(pixels, {kBadgeSize, kBadgeSize});
    }();
    return badge;
}

// The name wrapped into as many whole lines as the label holds (at least one),
// the last one elided when the name goes on: a line cut in half at the
// label's edge reads as something else.
QStringList labelLines(const QString& name, const QFont& font, qreal width, qreal height) {
    const QFontMetricsF metrics(font);
    // Example: a label 25 high with a 12-point line spacing holds 2 lines; any height gives at
    // least one.
    const int maxLines = std::max(1, int(height / metrics.lineSpacing()));
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    qsizetype lastStart = 0;
    qsizetype end = 0;
    layout.beginLayout();
    // Each line is laid out at the label width. lastStart keeps the last line's start so that
    // elision can restart from there with the rest of the name.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
        lastStart = line.textStart();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Only when text remains past the last line: that line is replaced by the whole remainder,
    // elided to the width.
    if (end < name.size() && !lines.isEmpty())
        lines.last() = metrics.elidedText(name.mid(lastStart).trimmed(), Qt::ElideRight, width);
    return lines;
}

// One context-menu entry. slot names the method that is invoked by name with the action; tag
// becomes the action's data, which validateMenuItem and contextProcessInFinder read back.
struct MenuItem {
    const char* titleKey;
    const char* slot;
    int tag;
    bool separatorBefore;
};

// Order matters: the first kShortContextItemCount entries (copy, cut, paste, clear) form the short
// menu. The two file manager items share one slot and are told apart by tag.
constexpr MenuItem kEntryContextItems[] = {
    {"COPY_MENU_TITLE", "contextCopy", kTagCopy, false},
    {"CUT_MENU_TITLE", "contextCut", kTagCut, false},
    {"PASTE_MENU_TITLE", "contextPaste", kTagPaste, false},
    {"CLEAR_MENU_TITLE", "contextClear", kTagClear, false},
    {"DUP_MENU_TITLE", "contextDuplicate", kTagDuplicate, false},
    {"ROTATE_90", "contextRotateRight", kTagRotateRight, true},
    {"ROTATE_270", "contextRotateLeft", kTagRotateLeft, false},
    {"ROTATE_180", "contextFlip", kTagFlip, false},
    {"EXPORT_MENU", "contextExport", kTagExport, true},
    {"REMOVE_MENU", "contextRemove", kTagRemove, false},
    {"RENAME_MENU", "contextRename", kTagRename, false},
    {"MARK_MENU", "contextMark", kTagMark, true},
    {"UNMARK_MENU", "contextUnmark", kTagUnmark, false},
    {"REFRESH", "contextRefresh", kTagRefresh, true},
    {"LOCATE", "contextLocate", kTagLocate, false},
    {"OPEN_IN_FINDER", "contextProcessInFinder", kTagOpenInFinder, true},
    {"REVEAL_IN_FINDER", "contextProcessInFinder", kTagRevealInFinder, false},
};
// The short menu holds the first four.
constexpr int kShortContextItemCount = 4;

// The tag an action carries; 0 without one.
int tagOf(const QAction* action) {
    // The tag is read from the action's data.
    return action ? action->data().toInt() : 0;
}

} // namespace

VQFileCatalogView::VQFileCatalogView(QWidget* parent) : View(parent) {
    // Every pass erases what it draws over, so a scroll moves the pixels shown
    // and repaints only the strip that comes into view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The same types that canIHandleDrag accepts, apart from bare image URLs.
    registerForDraggedTypes({qs(kVQFileCatalogSelectionPboardType), qs(FilenamesPboardType),
                             qs(URLPboardType), qs(TIFFPboardType)});
    // While a press is held, this timer keeps autoscrolling toward the pointer even when the mouse
    // is not moving.
    _trackingTimer = new QTimer(this);
    _trackingTimer->setInterval(kDragRepeatMs);
    connect(_trackingTimer, &QTimer::timeout, this, [this] { autoscrollTracking(); });
    // Repeats the last drag update while a drag rests, so that hover timing and edge scrolling go
    // on without pointer motion.
    _dragRepeatTimer = new QTimer(this);
    _dragRepeatTimer->setInterval(kDragRepeatMs);
    connect(_dragRepeatTimer, &QTimer::timeout, this, [this] {
        if (!_lastDragUpdate)
            return;
        // The pointer rests on the screen, where the grid may have scrolled away under it.
        const QWidget* clip = parentWidget();
        // Turns the pointer position saved relative to the clip view back into current bounds
        // coordinates, since the grid may have scrolled under a resting pointer.
        draggingUpdated(clip ? _lastDragUpdate->withLocation(
                                   boundsPointFromWidget(mapFrom(clip, _lastDragPointer)))
                             : *_lastDragUpdate);
    });
    // A property change from any sender repaints the whole grid.
    NotificationCenter::defaultCenter().addObserver(this, qs(kVQFileCatalogPropertyChangedNotify),
                                                    nullptr,
                                                    [this](const Notification&) { redrawAll(); });
    // Without a catalog this gives zero columns and rows.
    calculateCellLayout();
}

VQFileCatalogView::~VQFileCatalogView() {
    // The loader thread may be delivering to this view: removal waits for it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

VQFileCatalog* VQFileCatalogView::catalogOfDragSource(const QObject* source) {
    // Null for drags that do not come from a grid, which the drop code treats as coming from
    // outside.
    const auto* grid = qobject_cast<const VQFileCatalogView*>(source);
    return grid ? grid->fileCatalog() : nullptr;
}

CatalogGridCommands* VQFileCatalogView::windowController() const {
    return _gridWindow ? _gridWindow->gridCommands() : nullptr;
}

int VQFileCatalogView::entryCount() const {
    return _attachedCatalog ? _attachedCatalog->fileCount() : 0;
}

bool VQFileCatalogView::markersShown() const {
    const CatalogGridCommands* controller = windowController();
    // Markers are hidden only when a controller reports arrangement mode 2; without a controller
    // they are shown.
    return !controller || controller->getPrintArrangementMode() != 2;
}

void VQFileCatalogView::setFileCatalog(VQFileCatalog* catalog) {
    // Drops the observers registered for the old catalog as sender, so its notices stop reaching
    // this view.
    if (_attachedCatalog)
        NotificationCenter::defaultCenter().removeObserver(this, QString(), _attachedCatalog);
    _attachedCatalog = catalog;
    if (catalog) {
        catalog->setUsesDeferedLoader(true);
        observeCatalog();
    }
    calculateCellLayout();
    sizeToSuperView();
    redrawAll();
}

void VQFileCatalogView::observeCatalog() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Every observer below is tied to this catalog as sender, so notices from other catalogs are
    // ignored.
    const void* sender = _attachedCatalog;
    // Posted on the loader thread: the first of a run hands one redraw to the
    // main thread, which takes in all that came by then.
    const auto thumbnailsChanged = [this](const Notification&) {
        // exchange returns the previous flag. Only the first notice since the last redraw queues a
        // call, and redrawChangedThumbnails clears the flag again.
        if (!_updateThumbnails.exchange(true))
            QMetaObject::invokeMethod(this, &VQFileCatalogView::redrawChangedThumbnails,
                                      Qt::QueuedConnection);
    };
    center.addObserver(this, qs(kVQFileCatalogThumbnailLoadCompletNofity), sender,
                       thumbnailsChanged);
    center.addObserver(this, qs(kVQFileCatalogEntriesMovedNofity), sender, thumbnailsChanged);
    center.addObserver(this, qs(kVQFileCatalogFileAddedNofity), sender,
                       [this](const Notification&) { catalogCountChanged(true); });
    center.addObserver(this, qs(kVQFileCatalogFileRemovedNofity), sender,
                       [this](const Notification&) { catalogCountChanged(false); });
    center.addObserver(this, qs(kVQFileCatalogAttributeChangedNofity), sender,
                       [this](const Notification&) { redrawAll(); });
    center.addObserver(this, qs(kVQFileCatalogSelectionChangedNotify), sender,
                       [this](const Notification& n) { cellsChanged(n); });
    center.addObserver(this, qs(kVQFileCatalogMarkerChangedNotify), sender,
                       [this](const Notification& n) { cellsChanged(n); });
}

void VQFileCatalogView::catalogCountChanged(bool added) {
    // Relayout, resize and full redraw happen only when the column, row or entry count actually
    // changed. The clip view is repainted too, for the area the grid no longer covers.
    if (calculateCellLayout()) {
        sizeToSuperView();
        redrawAll();
        if (QWidget* clip = parentWidget())
            clip->update();
    }
    // Removals always get a selection check. Additions get one only when _autoSelectFlag was set,
    // and that flag is used up here.
    if (added && !_autoSelectFlag)
        return;
    if (_attachedCatalog && _attachedCatalog->getSelectedIndices().isEmpty())
        _attachedCatalog->advanceSelection();
    _autoSelectFlag = false;
}

void VQFileCatalogView::cellsChanged(const Notification& notification) {
    // The notice carries the changed indexes under kUpdatedIndexesKey; only those cells are
    // repainted.
    for (const QVariant& index : notification.userInfo().value(qs(kUpdatedIndexesKey)).toList())
        redrawCell(index.toInt());
}

void VQFileCatalogView::setCellSize(Size size) {
    // An unchanged size skips relayout and redraw.
    if (size == _cellSize)
        return;
    _cellSize = size;
    calculateCellLayout();
    sizeToSuperView();
    redrawAll();
}

void VQFileCatalogView::redrawCell(int index) {
    const Rect cell = getCellRectAtIndex(index);
    // Indexes with no cell (out of range, or no columns) are skipped.
    if (!cell.isEmpty())
        setNeedsDisplayInRect(cell);
}

void VQFileCatalogView::redrawAll() {
    setNeedsDisplay(true);
}

// ---------------------------------------------------------------------------
// Geometry

bool VQFileCatalogView::getSelectionOfCellAtIndex(int index) const {
    return _attachedCatalog &&
           _attachedCatalog->getFileAttributeAtIndex(kCatalogAttrSelected, index).toBool();
}

std::optional<QList<int>> VQFileCatalogView::getSelectedCellIndices() const {
    // Returns nullopt both without a catalog and with an empty selection.
    if (!_attachedCatalog)
        return std::nullopt;
    const QList<int> selected = _attachedCatalog->getSelectedIndices();
    if (selected.isEmpty())
        return std::nullopt;
    return selected;
}

Rect VQFileCatalogView::getCellRectAtIndex(int index) const {
    // Returns the zero rectangle, which is empty, for any index that has no cell.
    if (!_attachedCatalog || _columns <= 0 || index < 0 || index >= entryCount())
        return kZeroRect;
    const Rect b = bounds();
    const float top = b.minY() + b.height();
    const float w = _cellSize.width;
    const float h = _cellSize.height;
    // Row 0 sits at the top of the bounds. Example: 4 columns, 100 by 120 cells and bounds 360
    // high put index 5 in row 1, column 1, at x 100 and y 360 - 240 = 120.
    const int row = index / _columns;
    const int column = index % _columns;
    return {column * w, top - (row + 1) * h, w, h};
}

Rect VQFileCatalogView::imageBoxOfCell(const Rect& cell) const {
    // Leaves 9 on each side and at the top, and 27 at the bottom for the label. Example: a 100 by
    // 120 cell gives an 82 by 84 box.
    return {cell.minX() + 9, cell.minY() + 27, cell.width() - 18, cell.height() - 36};
}

int VQFileCatalogView::cellIndexUnderPoint(Point point) const {
    if (!_attachedCatalog || _columns <= 0 || !(_cellSize.width > 0) || !(_cellSize.height > 0))
        return -1;
    // Straight to the row and column; the neighbours decide points on an edge,
    // where the half-open rectangles (and float rounding) have the last word.
    const Rect b = bounds();
    const float top = b.minY() + b.height();
    // Example: 100 by 120 cells, top at 360 and point (250, 100) give column 2 and row floor(260 /
    // 120) = 2. The 3 by 3 neighbourhood around that cell is then tested exactly.
    const int column = int(std::floor(point.x / _cellSize.width));
    const int row = int(std::floor((top - point.y) / _cellSize.height));
    const int count = entryCount();
    for (int r = row - 1; r <= row + 1; ++r) {
        for (int c = column - 1; c <= column + 1; ++c) {
            // Row 0 and column 0 have no neighbours before them, and the last column has none
            // after it; entries past the count are skipped below.
            if (r < 0 || c < 0 || c >= _columns)
                continue;
            const int index = r * _columns + c;
            if (index < count && pointInRect(point, getCellRectAtIndex(index)))
                return index;
        }
    }
    return -1;
}

bool VQFileCatalogView::calculateCellLayout() {
    return calculateCellLayoutForWidth(float(width()));
}

bool VQFileCatalogView::calculateCellLayoutForWidth(float frameWidth) {
    const int count = entryCount();
    // Columns are capped by the entry count, so a few entries never leave empty columns. Example:
    // 10 entries, width 450 and cells 100 wide give 4 columns and 3 rows.
    const int fit = _cellSize.width > 0 ? int(frameWidth / _cellSize.width) : 0;
    const int columns = std::min(count, fit);
    // Rows are rounded up. With entries but no column fitting, one row is kept.
    const int rows = columns > 0 ? (count + columns - 1) / columns : (count > 0 ? 1 : 0);
    // Returns true only when something changed, which callers use to decide on resizing and
    // redrawing.
    if (columns == _columns && rows == _rows && count == _fileCount)
        return false;
    _columns = columns;
    _rows = rows;
    _fileCount = count;
    return true;
}

void VQFileCatalogView::setFrameSizeAndBounds(Size size) {
    // Widths and heights are rounded and clamped at 0; bounds then take the integer size that
    // results.
    resize(std::max(0, int(std::lround(size.width))), std::max(0, int(std::lround(size.height))));
    setBoundsSize({float(width()), float(height())});
}

void VQFileCatalogView::optimizeDimensions() {
    // Sizes the frame exactly to the cells, with no room for the clip view.
    setFrameSizeAndBounds({_columns * _cellSize.width, _rows * _cellSize.height});
}

void VQFileCatalogView::sizeToSuperView() {
    const QWidget* clip = parentWidget();
    if (!clip)
        return;
    const QSize clipSize = clip->size();
    // The frame is never smaller than the clip view. Example: a 450 by 300 clip view with 10 cells
    // of 100 by 120 (4 columns, 3 rows) gives 450 by 360.
    QSize target = clipSize;
    if (entryCount() > 0) {
        // The layout the clip view's width gives, then the frame in one step:
        // every frame change constrains the scroll point, and a passing
        // smaller frame would lose it.
        calculateCellLayoutForWidth(float(clipSize.width()));
        const Size cells{_columns * _cellSize.width, _rows * _cellSize.height};
        target = QSize(std::max(int(std::lround(cells.width)), clipSize.width()),
                       std::max(int(std::lround(cells.height)), clipSize.height()));
    }
    if (target != size()) {
        setFrameSizeAndBounds({float(target.width()), float(target.height())});
        redrawAll();
    }
    // Recomputes the layout from the frame's actual width after any resize.
    calculateCellLayout();
}

Rect VQFileCatalogView::visibleRect() const {
    // Inside a scroll view this is the shown part; otherwise it is the whole bounds.
    if (const ScrollView* scroll = ScrollView::enclosingScrollView(this))
        return scroll->documentVisibleRect();
    return bounds();
}

// ---------------------------------------------------------------------------
// Drawing

void VQFileCatalogView::drawRect(const Rect& dirtyRect) {
    GraphicsContext* context = GraphicsContext::currentContext();
    const bool markers = markersShown();
    context->setFillColor(eraseColor());
    // Required by WA_OpaquePaintEvent: the dirty area is filled first, because nothing else clears
    // it.
    context->rectFill(dirtyRect);

    const int count = entryCount();
    int columns = _columns;
    if (_attachedCatalog && columns > 0 && !(_cellSize.height <= 0)) {
        // Room for the gap when a copy arrives in a full grid: a column when it
        // fits, else a row.
        if (_hoverDestIdx >= 0 && _hoverSourceIdx == -1 && count == _rows * _columns &&
            float(width()) > (_columns + 1) * _cellSize.width)
            ++columns;
        const Rect b = bounds();
        const float top = b.minY() + b.height();
        const float w = _cellSize.width;
        const float h = _cellSize.height;
        // Only the rows that meet the dirty rectangle.
        const int firstRow = std::max(0, int(std::floor((top - dirtyRect.maxY()) / h)));
        const int lastRow = std::max(0, int(std::floor((top - dirtyRect.minY()) / h)));
        // k is a display slot and e is the entry drawn in it. Slots after the gap show the entry
        // before them, and during a move the source entry is skipped. Example: gap 2 and source 5
        // draw entry 2 in slot 3, skip entry 5, and draw entry 6 in slot 6.
        for (int k = firstRow * columns; k < (lastRow + 1) * columns; ++k) {
            if (k == _hoverDestIdx)
                continue;
            int e = k;
            if (_hoverDestIdx >= 0) {
                e = _hoverDestIdx < k ? k - 1 : k;
                if (_hoverSourceIdx >= 0 && _hoverSourceIdx <= e)
                    ++e;
            }
            // Slots only increase from here, so the first one past the last entry ends the pass.
            if (e >= count)
                break;
            const Rect cell{(k % columns) * w, top - (k / columns + 1) * h, w, h};
            if (intersectsRect(cell, dirtyRect))
                drawCell(e, cell, markers);
        }
    }
    // The drop frame surrounds the visible area, not the whole grid.
    if (_dragHilightState) {
        context->setFillColor(selectedTextBackgroundColor());
        context->frameRect(visibleRect(), kHilightWidth);
    }
}

void VQFileCatalogView::drawCell(int entry, const Rect& cell, bool markers) {
    GraphicsContext* context = GraphicsContext::currentContext();
    VQFileCatalog& catalog = *_attachedCatalog;
    // A selected cell gets the highlight fill, then black for the text.
    if (catalog.getFileAttributeAtIndex(kCatalogAttrSelected, entry).toBool()) {
        context->setFillColor(selectedTextBackgroundColor());
        context->rectFill(cell);
        context->setFillColor(Qt::black);
    } else {
        context->setFillColor(eraseColor());
        context->rectFill(cell);
    }

    QString name = catalog.getFileAttributeAtIndex(kCatalogAttrName, entry).toString();
    if (name.isEmpty())
        name = text("UNKNOWN");
    const QFont font = labelFont();
    // With markers shown, the label starts past the 16-point marker column and is left-aligned;
    // otherwise it is centred over the full width.
    const float labelX = markers ? cell.minX() + 16 : cell.minX();
    const float labelWidth = markers ? cell.width() - 16 : cell.width();
    // The label gets a taller box, 25 instead of 20, when the name does not fit on one line.
    const float lineHeight = QFontMetricsF(font).horizontalAdvance(name) > labelWidth ? 25 : 20;
    const Rect label{labelX, cell.minY() + 2, labelWidth, lineHeight};
    context->drawWithPainter(label, [&](QPainter& painter) {
        // Text reads downward: turn the upward user space over inside the label.
        painter.translate(label.minX(), label.maxY());
        painter.scale(1, -1);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const Qt::Alignment alignment = markers ? Qt::AlignLeft : Qt::AlignHCenter;
        const QFontMetricsF metrics(font);
        const QStringList lines = labelLines(name, font, label.width(), label.height());
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(
                QRectF(0, i * metrics.lineSpacing(), label.width(), metrics.lineSpacing()),
                alignment | Qt::AlignTop, lines.at(i));
    });

    const Rect box = imageBoxOfCell(cell);
    const Image thumbnail =
        catalog.getFileAttributeAtIndex(kCatalogAttrThumbnail, entry).value<Image>();
    if (!thumbnail.isNull()) {
        // The thumbnail is scaled to fit the image box, centred in it and snapped to whole pixels.
        const Size fitted = UTScaleSizeToFit(thumbnail.size(), box.size);
        const Rect placed = integralRect(UTCenterRectInRect({kZeroPoint, fitted}, box));
        const bool enabled = catalog.getFileAttributeAtIndex(kCatalogAttrEnabled, entry).toBool();
        context->drawImage(thumbnail, placed, kZeroRect, CompositingOperation::SourceOver,
                           enabled ? 1.0f : 0.5f);
        if (!enabled)
            context->drawImage(alertBadge(), {placed.origin, {kBadgeSize, kBadgeSize}}, kZeroRect,
                               CompositingOperation::SourceOver, 1.0f);
    } else {
        // With no thumbnail, only the box outline is drawn.
        context->setFillColor(Qt::black);
        context->frameRect(box, 1);
    }

    if (markers) {
        // A switch-style check box in the marker box.
        const Rect marker{cell.minX() + 2, cell.minY() + 9, 12, 12};
        const bool marked = catalog.getFileAttributeAtIndex(kCatalogAttrMarked, entry).toBool();
        context->setFillColor(Qt::white);
        context->rectFill(marker);
        context->setFillColor(Qt::black);
        context->frameRect(marker, 1);
        if (marked) {
            context->drawWithPainter(marker, [&](QPainter& painter) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Qt::black, 2));
                const float x = marker.minX();
                const float y = marker.minY();
                painter.drawPolyline(
                    QPolygonF({{x + 2.5, y + 6.5}, {x + 5, y + 3}, {x + 10, y + 10}}));
            });
        }
    }
}

// ---------------------------------------------------------------------------
// Mouse

void VQFileCatalogView::mousePressEvent(QMouseEvent* event) {
    // Right clicks are left to contextMenuEvent, which opens the menu.
    if (event->button() == Qt::RightButton)
        return; // the context menu event follows
    if (event->button() != Qt::LeftButton)
        return;
    handleClick(event, 1);
}

void VQFileCatalogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        handleClick(event, 2);
}

void VQFileCatalogView::handleClick(QMouseEvent* event, int clickCount) {
    // The scope makes CurrentEvent report this click's modifiers and count for as long as the
    // click is handled.
    CurrentEvent::Scope current(CurrentEvent::modifierFlagsFromQt(event->modifiers()), clickCount);
    const uint32_t flags = CurrentEvent::modifierFlags();
    const Point point = boundsPointFromWidget(event->position());
    // Control-click opens the context menu instead of selecting.
    if (flags & ControlKeyMask) {
        if (QMenu* menu = menuForEvent(point, flags))
            menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (!_attachedCatalog)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    const int i = cellIndexUnderPoint(point);
    // A click on empty space clears any selection.
    if (i < 0) {
        if (!catalog.getSelectedIndices().isEmpty())
            catalog.clearSelection();
        return;
    }
    const Rect cell = getCellRectAtIndex(i);
    const Rect markerBox{cell.minX(), cell.minY() + 7, 16, 16};
    // In every layout mode, shown or not.
    if (pointInRect(point, markerBox)) {
        catalog.toggleMarkerAtIndex(i);
        setNeedsDisplayInRect(markerBox);
        return;
    }
    const bool shift = flags & ShiftKeyMask;
    const bool command = flags & CommandKeyMask;
    // The cell the keys go on from; a range spans from the anchor.
    int anchor = i;
    if (shift && !command) {
        const QList<int> selected = catalog.getSelectedIndices();
        // Finds the first selected index at or after the clicked one. Example: with {2, 8}
        // selected, a Shift-click on 5 selects 5 to 7, and 8 anchors the range unless a stored
        // anchor is still selected.
        const auto after =
            std::find_if(selected.begin(), selected.end(), [i](int s) { return s >= i; });
        // The range reaches to the nearest selected cell, which anchors it
        // unless a cell selected the plain way still does.
        anchor = selectionAnchor();
        if (after != selected.end()) {
            for (int k = i; k < *after; ++k)
                catalog.setSelectionAtIndex(k);
            if (anchor < 0)
                anchor = *after;
        } else if (!selected.isEmpty()) {
            // With nothing selected after the click, the range runs down from the clicked cell to
            // just past the last selected index.
            for (int k = i - 1; k > selected.last(); --k)
                catalog.setSelectionAtIndex(k);
            if (anchor < 0)
                anchor = selected.last();
        }
    } else if (!shift && !command) {
        // A plain click starts over; a full redraw clears every old highlight.
        catalog.clearSelection();
        redrawAll();
    }
    // Command toggles the clicked cell; every other case selects it.
    if (command && getSelectionOfCellAtIndex(i))
        catalog.clearSelectionAtIndex(i);
    else
        catalog.setSelectionAtIndex(i);
    setCursorAndAnchor(i, anchor < 0 ? i : anchor);
    redrawCell(i);

    // A single click starts tracking for a possible drag (Alt means copy), with the timer driving
    // autoscroll. A double click with exactly one selected entry switches the window between views
    // 0 and 1.
    if (clickCount == 1) {
        _tracking =
            Tracking{point, i, bool(flags & AlternateKeyMask), event->globalPosition().toPoint()};
        _trackingTimer->start();
    } else if (catalog.getSelectedIndices().size() == 1) {
        if (CatalogGridCommands* controller = windowController())
            controller->switchView(controller->currentViewTag() == 0 ? 1 : 0);
    }
}

void VQFileCatalogView::mouseMoveEvent(QMouseEvent* event) {
    if (!_tracking)
        return;
    _tracking->lastGlobal = event->globalPosition().toPoint();
    autoscrollTracking();
    const Point point = boundsPointFromWidget(event->position());
    // A move past kDragStartDistance on either axis starts the drag. Tracking and the timer are
    // cleared first, so neither runs during the drag.
    if (std::abs(point.x - _tracking->start.x) > kDragStartDistance ||
        std::abs(point.y - _tracking->start.y) > kDragStartDistance) {
        const Tracking tracking = *_tracking;
        _tracking.reset();
        _trackingTimer->stop();
        startDrag(tracking, point);
    }
}

void VQFileCatalogView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_tracking)
        return;
    const Point point = boundsPointFromWidget(event->position());
    const Tracking tracking = *_tracking;
    _tracking.reset();
    _trackingTimer->stop();
    // The distance test comes first, for a release too.
    if (std::abs(point.x - tracking.start.x) > kDragStartDistance ||
        std::abs(point.y - tracking.start.y) > kDragStartDistance)
        startDrag(tracking, point);
}

void VQFileCatalogView::autoscrollTracking() {
    // Uses the last global pointer position, since the timer fires without a mouse event.
    if (!_tracking)
        return;
    if (const ScrollView* scroll = ScrollView::enclosingScrollView(this))
        scroll->contentView()->autoscroll(_tracking->lastGlobal);
}

// ---------------------------------------------------------------------------
// Drag out

void VQFileCatalogView::startDrag(const Tracking& tracking, Point current) {
    if (!_attachedCatalog)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    const int i = tracking.index;
    // A move records its source so drawRect can hide that entry; a copy leaves the source at -1
    // and may widen a full grid.
    _hoverSourceIdx = tracking.copy ? -1 : i;
    const int operation = tracking.copy ? 1 : 0;
    _lastHoverIdx = -1;
    _iveHovered = false;

    // The grabbed entry comes first, followed by the other selected entries in descending index
    // order.
    QList<int> order{i};
    QList<int> selected = catalog.getSelectedIndices();
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (int s : selected)
        if (s != i)
            order.append(s);
    QVariantList items;
    QVariantList paths;
    for (int index : order) {
        // Each item carries the catalog's description, the entry index and the operation: 1 for a
        // copy, 0 for a move.
        items.append(QVariantMap{{qs(kVQSelectionCatalogKey), catalog.description()},
                                 {qs(kVQSelectionIndexKey), index},
                                 {qs(kVQSelectionOperationKey), operation}});
        const QString path = catalog.getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
        if (!path.isEmpty())
            paths.append(path);
    }

    auto* data = new PasteboardData(this);
    Pasteboard::setPropertyListForType(*data, items, qs(kVQFileCatalogSelectionPboardType));
    // TIFF data is offered only for a single entry. It is produced when asked for, and the
    // QPointer yields empty data once the view is gone.
    if (selected.size() <= 1)
        data->declareType(qs(TIFFPboardType), [self = QPointer<VQFileCatalogView>(this)] {
            return self ? self->draggedTIFF() : QByteArray();
        });
    // Entries without a path are left out of the file names, and the type is skipped when no entry
    // has one.
    if (!paths.isEmpty())
        Pasteboard::setPropertyListForType(*data, paths, qs(FilenamesPboardType));

    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Rect cell = getCellRectAtIndex(i);
    const Rect box = imageBoxOfCell(cell);
    const Image thumbnail =
        catalog.getFileAttributeAtIndex(kCatalogAttrThumbnail, i).value<Image>();
    if (!thumbnail.isNull()) {
        const Rect placed = integralRect(
            UTCenterRectInRect({kZeroPoint, UTScaleSizeToFit(thumbnail.size(), box.size)}, box));
        QPixmap picture(int(placed.width()), int(placed.height()));
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setOpacity(0.5);
            painter.drawImage(picture.rect(), thumbnail.toQImage());
        }
        drag->setPixmap(picture);
        // Held where it was grabbed, moved on by what the pointer moved since.
        const QRectF shown = widgetRectFromBounds(placed);
        const QPointF grabbed = widgetRectFromBounds({tracking.start, kZeroSize}).topLeft();
        const QPointF moved = widgetRectFromBounds({current, kZeroSize}).topLeft() - grabbed;
        drag->setHotSpot((grabbed - shown.topLeft() - moved).toPoint());
    }
    DragSession::runDrag(*drag, Qt::CopyAction | Qt::MoveAction,
                         tracking.copy ? Qt::CopyAction : Qt::MoveAction);
    // deleteLater is used once the drag has run, rather than an immediate delete.
    drag->deleteLater();
}

QByteArray VQFileCatalogView::draggedTIFF() {
    return _attachedCatalog ? _attachedCatalog->selectionTIFFData() : QByteArray();
}

// ---------------------------------------------------------------------------
// Drop in

bool VQFileCatalogView::canIHandleDrag(const DraggingInfo& info) {
    const Pasteboard pasteboard = info.draggingPasteboard();
    // File names, TIFF and catalog selections are accepted as is; any other pasteboard needs an
    // image URL.
    for (const char* type :
         {FilenamesPboardType, TIFFPboardType, kVQFileCatalogSelectionPboardType})
        if (pasteboard.hasType(qs(type)))
            return true;
    return DroppedPhotos::imageURL(pasteboard).isValid();
}

void VQFileCatalogView::setDragHilight(bool flag) {
    // Drags of this grid's own catalog never get the frame, and a state already set causes no
    // redraw.
    if (_senderIsSelf || flag == _dragHilightState)
        return;
    _dragHilightState = flag;
    redrawAll();
}

uint32_t VQFileCatalogView::draggingEntered(const DraggingInfo& info) {
    // Set before setDragHilight below, so a drag of this grid's own catalog gets no frame.
    _senderIsSelf =
        _attachedCatalog && catalogOfDragSource(info.draggingSource()) == _attachedCatalog;
    _lastHoverIdx = -1;
    _iveHovered = false;
    _lastDragUpdate = info;
    // The repeat timer starts even for drags that are refused.
    _dragRepeatTimer->start();
    if (!canIHandleDrag(info))
        return DragOperationNone;
    setDragHilight(true);
    return DragOperationGeneric;
}

uint32_t VQFileCatalogView::draggingUpdated(const DraggingInfo& info) {
    _lastDragUpdate = info;
    if (const QWidget* clip = parentWidget())
        _lastDragPointer =
            mapTo(clip, widgetRectFromBounds({info.draggingLocation(), kZeroSize}).topLeft());
    if (!_dragRepeatTimer->isActive())
        _dragRepeatTimer->start();
    if (!canIHandleDrag(info))
        return DragOperationNone;
    // Near the edges of what is shown, the scroll view moves on.
    const Point location = info.draggingLocation();
    const Rect shown = visibleRect();
    if (location.y <= shown.minY() + kAutoscrollMargin)
        NotificationCenter::defaultCenter().postNotificationName(qs(kVQFScrollUpNotify), this);
    else if (location.y >= shown.maxY() - kAutoscrollMargin)
        NotificationCenter::defaultCenter().postNotificationName(qs(kVQFScrollDownNotify), this);
    // Only drags from a grid open a gap. The pointer must rest on one index for more than
    // kHoverTicks; after that, the gap follows it without waiting. An index of -1 closes the gap.
    if (catalogOfDragSource(info.draggingSource())) {
        const int j = cellIndexUnderPoint(info.draggingLocation());
        if (!_iveHovered) {
            const uint32_t now = TickClock::tickCount();
            // The first update, or a change of cell, restarts the hover clock.
            if (j != _lastHoverIdx || !_lastHoverTime) {
                _lastHoverIdx = j;
                _lastHoverTime = now;
            } else if (now - *_lastHoverTime > kHoverTicks) {
                _iveHovered = true;
            }
        }
        if (_iveHovered && j != _hoverDestIdx) {
            _hoverDestIdx = j;
            redrawAll();
        }
    }
    return DragOperationGeneric;
}

void VQFileCatalogView::draggingExited() {
    setDragHilight(false);
    // The source index stays, but drawRect ignores it while there is no gap.
    if (_hoverDestIdx != -1) {
        _hoverDestIdx = -1;
        redrawAll();
    }
    _iveHovered = false;
    _lastHoverIdx = -1;
    _lastHoverTime.reset();
    _lastDragUpdate.reset();
    _dragRepeatTimer->stop();
}

bool VQFileCatalogView::prepareForDragOperation(const DraggingInfo& info) {
    // Repeating stops once the drop begins, so no late update reopens the gap.
    _dragRepeatTimer->stop();
    setDragHilight(false);
    return canIHandleDrag(info);
}

bool VQFileCatalogView::performDragOperation(const DraggingInfo& info) {
    setDragHilight(false);
    return canIHandleDrag(info);
}

void VQFileCatalogView::concludeDragOperation(const DraggingInfo& info) {
    // The drop position is taken before resetDragState clears the gap. Drops from outside get -1,
    // and the window does the actual insertion.
    const int position = catalogOfDragSource(info.draggingSource())
                             ? cellIndexUnderPoint(info.draggingLocation())
                             : -1;
    resetDragState();
    if (_gridWindow)
        _gridWindow->concludeDragOperationAtPosition(info, position);
}

void VQFileCatalogView::resetDragState() {
    _hoverSourceIdx = -1;
    _hoverDestIdx = -1;
    _lastHoverIdx = -1;
    _iveHovered = false;
    _lastHoverTime.reset();
    _lastDragUpdate.reset();
    _dragRepeatTimer->stop();
    _senderIsSelf = false;
    redrawAll();
}

// ---------------------------------------------------------------------------
// Selection movement, rotation, removal

void VQFileCatalogView::advanceSelectionRow() {
    if (!_attachedCatalog || entryCount() == 0)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    const int count = entryCount();
    const QList<int> selected = catalog.getSelectedIndices();
    // With nothing selected, the first entry is chosen.
    int t = 0;
    if (!selected.isEmpty()) {
        // Moves one row down from the last selected index and wraps to the same column in the top
        // row. Example: 10 entries, 4 columns and 3 rows: 9 goes to 13 - 12 = 1, and 7 goes to 11
        // - 12 = -1, then +4 = 3.
        t = selected.last() + _columns;
        if (t >= count) {
            t -= _columns * _rows;
            if (t < 0)
                t += _columns;
        }
        catalog.clearSelection();
    }
    if (t >= 0 && t < count) {
        catalog.setSelectionAtIndex(t);
        redrawCell(t);
    }
}

void VQFileCatalogView::retreatSelectionRow() {
    if (!_attachedCatalog || entryCount() == 0)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    const int count = entryCount();
    const QList<int> selected = catalog.getSelectedIndices();
    // With nothing selected, the last entry is chosen.
    int t = count - 1;
    if (!selected.isEmpty()) {
        // Moves one row up and wraps to the same column in the bottom row. Example: 10 entries, 4
        // columns and 3 rows: 2 goes to -2 + 12 = 10, which is past the end, so 6.
        t = selected.first() - _columns;
        if (t < 0) {
            t += _columns * _rows;
            if (t >= count)
                t -= _columns;
        }
        catalog.clearSelection();
    }
    if (t >= 0 && t < count) {
        catalog.setSelectionAtIndex(t);
        redrawCell(t);
    }
}

// ---------------------------------------------------------------------------
// Keyboard

int VQFileCatalogView::serialAtIndex(int index) const {
    // Requires a catalog. Returns -1 for an entry without a serial number.
    const QVariant serial = _attachedCatalog->getSerialNumberAtIndex(index);
    return serial.isValid() ? serial.toInt() : -1;
}

int VQFileCatalogView::selectedIndexOfSerial(int serial) const {
    if (!_attachedCatalog || serial < 0)
        return -1;
    const int index = _attachedCatalog->indexOfEntryWithSerialNumber(serial);
    // A serial resolves only while its entry is still selected; otherwise -1, so a stale cursor or
    // anchor is ignored.
    return index >= 0 && getSelectionOfCellAtIndex(index) ? index : -1;
}

int VQFileCatalogView::selectionCursor() const {
    return selectedIndexOfSerial(_cursorSerial);
}

int VQFileCatalogView::selectionAnchor() const {
    return selectedIndexOfSerial(_anchorSerial);
}

// Held as serials, so the cursor and anchor stay with their entries when indexes shift.
void VQFileCatalogView::setCursorAndAnchor(int cursor, int anchor) {
    _cursorSerial = cursor >= 0 ? serialAtIndex(cursor) : -1;
    _anchorSerial = anchor >= 0 ? serialAtIndex(anchor) : -1;
}

void VQFileCatalogView::anchorAtSelection() {
    const QList<int> selected =
        _attachedCatalog ? _attachedCatalog->getSelectedIndices() : QList<int>();
    const int first = selected.isEmpty() ? -1 : selected.first();
    setCursorAndAnchor(first, first);
}

int VQFileCatalogView::rowsPerPage() const {
    // At least one row. Cell heights below 1 are treated as 1. Example: a visible height of 500
    // with 120-high cells gives 4.
    return std::max(1, int(visibleRect().height() / std::max(1.0f, _cellSize.height)));
}

int VQFileCatalogView::stepTarget(GridStep step, int from) const {
    return GridNavigation::target(step, from, entryCount(), _columns, rowsPerPage());
}

int VQFileCatalogView::stepSelection(GridStep step) {
    if (!_attachedCatalog || _columns <= 0 || entryCount() == 0)
        return -1;
    VQFileCatalog& catalog = *_attachedCatalog;
    const QList<int> selected = catalog.getSelectedIndices();
    // With no selection, any step other than Home or End just selects the first entry (forward) or
    // the last.
    int target = GridNavigation::isForward(step) ? 0 : entryCount() - 1;
    if (step == GridStep::Home || step == GridStep::End || !selected.isEmpty()) {
        int from = selectionCursor();
        // Without a valid cursor, the step starts from the selection's end in the step's
        // direction.
        if (from < 0 && !selected.isEmpty())
            from = GridNavigation::isForward(step) ? selected.last() : selected.first();
        target = stepTarget(step, std::max(from, 0));
    }
    // The result is always a single selection, with the cursor and anchor both on it.
    catalog.clearSelection();
    catalog.setSelectionAtIndex(target);
    setCursorAndAnchor(target, target);
    return target;
}

int VQFileCatalogView::extendSelection(GridStep step) {
    if (!_attachedCatalog || _columns <= 0 || entryCount() == 0)
        return -1;
    VQFileCatalog& catalog = *_attachedCatalog;
    const QList<int> selected = catalog.getSelectedIndices();
    // With nothing selected, the step is a plain one.
    if (selected.isEmpty())
        return stepSelection(step);
    int cursor = selectionCursor();
    if (cursor < 0)
        cursor = GridNavigation::isForward(step) ? selected.last() : selected.first();
    // Without one of its own the range spans from the selection's other end.
    int anchor = selectionAnchor();
    if (anchor < 0)
        anchor = cursor == selected.first() ? selected.last() : selected.first();
    const int target = stepTarget(step, cursor);
    const int low = std::min(anchor, target);
    const int high = std::max(anchor, target);
    // The catalog's own selection calls and one notice of every cell changed,
    // the cells taken from the anchor toward the cursor.
    QList<int> changed;
    // First deselects whatever lies outside the new range. Example: anchor 3 and cursor 5 stepping
    // back to 4 deselect 5, then ensure 3 and 4 are selected.
    for (const int index : selected)
        if (index < low || index > high) {
            catalog.setSelectionAtIndexTo(index, false);
            changed.append(index);
        }
    const int direction = target >= anchor ? 1 : -1;
    // Walks from the anchor toward the target, one index at a time, and ends on the target.
    for (int index = anchor;; index += direction) {
        if (!getSelectionOfCellAtIndex(index)) {
            catalog.setSelectionAtIndexTo(index, true);
            changed.append(index);
        }
        if (index == target)
            break;
    }
    if (!changed.isEmpty())
        catalog.notifySelectionChanged(changed);
    setCursorAndAnchor(target, anchor);
    return target;
}

void VQFileCatalogView::rotateSelection(float degrees) {
    if (!_attachedCatalog)
        return;
    QList<int> selected = _attachedCatalog->getSelectedIndices();
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (int index : selected) {
        float r = _attachedCatalog->getFileAttributeAtIndex(kCatalogAttrRotation, index).toFloat() +
                  degrees;
        // Keeps the angle strictly within -360 to 360. Example: 270 + 90 = 360 becomes 0.
        if (r >= 360)
            r -= 360;
        else if (r <= -360)
            r += 360;
        _attachedCatalog->setFileAttributeAtIndexToValue(kCatalogAttrRotation, index,
                                                         QVariant::fromValue(r));
        redrawCell(index);
    }
}

void VQFileCatalogView::removeSelectedFiles() {
    if (!_attachedCatalog)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    QList<int> selected = catalog.getSelectedIndices();
    if (selected.isEmpty())
        return;
    // The entry after the last selected one, wrapping to 0 past the end. It is chosen by its index
    // before anything is removed.
    int next = selected.last() + 1;
    if (next >= entryCount())
        next = 0;
    // Serials are collected first, because indexes shift as entries are removed.
    QList<int> serials;
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (int index : selected)
        serials.append(catalog.getFileAttributeAtIndex(kCatalogAttrSerialNumber, index).toInt());
    catalog.clearSelection();
    if (next < entryCount()) {
        catalog.setSelectionAtIndex(next);
        redrawCell(next);
    }
    for (int serial : serials)
        catalog.removeSerialNumberEntry(serial);
}

void VQFileCatalogView::redrawChangedThumbnails() {
    // Clears the flag, so the next thumbnail notice queues another redraw.
    if (_updateThumbnails.exchange(false))
        redrawAll();
}

// ---------------------------------------------------------------------------
// Rename

namespace {

bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // Two paths name the same file when both stat and share device and inode, as a case-only
    // rename on a case-insensitive volume does.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString extensionOf(const QString& name) {
    // A leading dot is not an extension. Example: "a.b.jpg" gives "jpg", and ".hidden" gives
    // nothing.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The error handler of the move, as a file manager asks it: whether to go on.
// The failed operation is named by the rename command's own title.
bool shouldProceedAfterError(const QString& path, int error) {
    const QString operation = text("RENAME_CAT_FILE");
    QString detail;
    // Busy and disk-full errors get localized texts; every other error uses the C library's
    // message.
    if (error == EBUSY)
        detail = stringWithFormat(qs("%@, %@"), operation, text("ERROR_-47"));
    else if (error == ENOSPC)
        detail = stringWithFormat(qs("%@, %@"), operation, text("ERROR_-34"));
    else
        detail = stringWithFormat(qs("%@, %s"), operation, std::strerror(error));
    ModalAlert::Request alert(text("ERROR_OCCURRED"),
                              stringWithFormat(text("FILE_ERR_FORMAT"), detail, path));
    alert.defaultButton = text("PROCEED");
    alert.alternateButton = text("STOP");
    // True when the user picks Proceed, which lets the rename command go on to the next entry.
    return ModalAlert::run(alert) == ModalAlert::DefaultReturn;
}

} // namespace

void VQFileCatalogView::renameSelection() {
    if (!_attachedCatalog)
        return;
    QList<int> selected = _attachedCatalog->getSelectedIndices();
    // Entries are visited in descending index order. Disabled or non-local entries are skipped,
    // and a false result ends the whole command.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (int index : selected) {
        if (!_attachedCatalog->getFileAttributeAtIndex(kCatalogAttrEnabled, index).toBool() ||
            !_attachedCatalog->getFileAttributeAtIndex(kCatalogAttrIsLocalFile, index).toBool())
            continue;
        if (!renameEntry(index))
            return;
    }
}

// False when the user ended the whole command.
bool VQFileCatalogView::renameEntry(int index) {
    VQFileCatalog& catalog = *_attachedCatalog;
    const QString oldPath = catalog.getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
    const QFileInfo oldFile(oldPath);
    const QString folder = oldFile.absolutePath();
    const QString oldName = oldFile.fileName();
    const QString oldExtension = extensionOf(oldName);
    const QString displayName = catalog.getFileAttributeAtIndex(kCatalogAttrName, index).toString();
    // The name keeps its old extension, added after a typed one that differs.
    // This desktop shows every extension: there is no hidden-extension flag to
    // set, so a name that differs only in case is a rename of its own here.
    for (;;) {
        RenamePanel panel(_myParentWindow ? _myParentWindow.data() : window(), displayName);
        const int code = ModalAlert::runDialog(panel);
        // Cancelling the panel ends the whole command.
        if (code == 0)
            return false;
        QString typed = panel.name();
        // A slash would move the file to another folder and an empty name hide
        // it behind its extension: neither is a name.
        if (typed.trimmed().isEmpty() || typed.contains(QLatin1Char('/'))) {
            ModalAlert::beep();
            continue;
        }
        const QString typedExtension = extensionOf(typed);
        // Example: with the old name "photo.jpg", typing "beach" gives "beach.jpg", typing
        // "beach.png" gives "beach.png.jpg", and typing "beach.JPG" is kept as typed.
        if (!oldExtension.isEmpty() &&
            (typedExtension.isEmpty() ||
             typedExtension.compare(oldExtension, Qt::CaseInsensitive) != 0))
            typed += QLatin1Char('.') + oldExtension;
        const QString newPath = QDir(folder).filePath(typed);
        if (!QFileInfo::exists(newPath)) {
            if (std::rename(QFile::encodeName(oldPath).constData(),
                            QFile::encodeName(newPath).constData()) != 0) {
                // A failed move asks the user whether to go on, using errno from the rename call.
                return shouldProceedAfterError(oldPath, errno);
            }
            // The catalog is asked to pick up file changes, and the cell is redrawn only when it
            // reports a change.
            if (catalog.testAllEntriesForChanges())
                redrawCell(index);
            return true;
        }
        // A name that points to the file itself counts as done.
        if (sameFile(oldPath, newPath))
            return true;
        ModalAlert::Request alert(text("DUP_RENAME"),
                                  stringWithFormat(text("DUP_RENAME_DESC"), typed));
        alert.defaultButton = text("RENAME");
        alert.alternateButton = text("CANCEL");
        // Rename in the duplicate alert goes back to the panel for another name; Cancel ends the
        // command.
        if (ModalAlert::run(alert) != ModalAlert::DefaultReturn)
            return false;
    }
}

// ---------------------------------------------------------------------------
// Refresh, locate, show in the file manager

void VQFileCatalogView::contextRefresh(QAction*) {
    if (!_attachedCatalog)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    bool refreshed = false;
    for (int index : catalog.getSelectedIndices()) {
        // Only URL entries are refreshed; selected files are left alone.
        if (!catalog.getFileAttributeAtIndex(kCatalogAttrIsURL, index).toBool())
            continue;
        for (int attribute : {kCatalogAttrPath, kCatalogAttrMetadata, kCatalogAttrComponentInfo,
                              kCatalogAttrThumbnail, kCatalogAttrImage})
            if (catalog.getFileAttributeAtIndex(attribute, index).isValid())
                catalog.setFileAttributeAtIndexToValue(attribute, index, QVariant());
        catalog.setFileAttributeAtIndexToValue(kCatalogAttrEnabled, index, true);
        // The result is discarded; only the read of the image attribute matters here.
        catalog.getFileAttributeAtIndex(kCatalogAttrImage, index);
        redrawCell(index);
        refreshed = true;
    }
    if (refreshed)
        catalog.markDocumentChanged();
}

void VQFileCatalogView::contextLocate(QAction*) {
    locateEntries();
}

void VQFileCatalogView::locateEntries() {
    if (!_attachedCatalog)
        return;
    VQFileCatalog& catalog = *_attachedCatalog;
    bool located = false;
    for (int index : catalog.getSelectedIndices()) {
        // Only disabled entries that are not raw are offered for locating.
        if (catalog.getFileAttributeAtIndex(kCatalogAttrEnabled, index).toBool() ||
            catalog.getFileAttributeAtIndex(kCatalogAttrIsRaw, index).toBool())
            continue;
        if (catalog.getFileAttributeAtIndex(kCatalogAttrIsURL, index).toBool()) {
            URLLocator locator;
            locator.setValidFileTypes(DroppedPhotos::imageFileTypes());
            const QUrl url = locator.locateURLModally(
                catalog.getFileAttributeAtIndex(kCatalogAttrURL, index).toUrl());
            // Cancelling either chooser stops locating the remaining entries.
            if (!url.isValid())
                break;
            catalog.setFileAttributeAtIndexToValue(kCatalogAttrURL, index, url);
        } else {
            const QString oldPath =
                catalog.getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
            ModalAlert::PanelRequest panel;
            panel.kind = ModalAlert::PanelRequest::Kind::Open;
            panel.title = stringWithFormat(
                text("LOCATE_TITLE"),
                catalog.getFileAttributeAtIndex(kCatalogAttrName, index).toString());
            panel.prompt = text("LOCATE_PROMPT");
            // The open panel starts in the folder the file used to be in.
            panel.directory = QFileInfo(oldPath).absolutePath();
            panel.extensions = DroppedPhotos::imageFileTypes();
            const QStringList chosen = ModalAlert::runPanel(panel);
            if (chosen.isEmpty())
                break;
            catalog.setFileAttributeAtIndexToValue(kCatalogAttrPath, index, chosen.first());
        }
        redrawCell(index);
        located = true;
    }
    // Once anything was located, the document is marked changed and all entries are checked again.
    if (located) {
        catalog.markDocumentChanged();
        catalog.testAllEntriesForChanges();
    }
}

void VQFileCatalogView::contextProcessInFinder(QAction* sender) {
    contextProcessInFinderWithTag(tagOf(sender));
}

void VQFileCatalogView::contextProcessInFinderWithTag(int tag) {
    if (!_attachedCatalog)
        return;
    for (int index : _attachedCatalog->getSelectedIndices()) {
        const QString path =
            _attachedCatalog->getFileAttributeAtIndex(kCatalogAttrPath, index).toString();
        if (path.isEmpty())
            continue;
        // The open tag opens the file; any other tag shows it in its folder. Entries without a
        // path are skipped.
        if (tag == kTagOpenInFinder)
            Workspace::sharedWorkspace().openFile(path);
        else
            Workspace::sharedWorkspace().selectFile(path, QFileInfo(path).absolutePath());
    }
}

// ---------------------------------------------------------------------------
// Context menu and commands

void VQFileCatalogView::contextMenuEvent(QContextMenuEvent* event) {
    const uint32_t flags = CurrentEvent::modifierFlagsFromQt(event->modifiers());
    // Control is added to the modifiers, so menuForEvent treats this as a contextual click.
    if (QMenu* menu = menuForEvent(boundsPointFromWidget(event->pos()), flags | ControlKeyMask))
        menu->popup(event->globalPos());
}

QMenu* VQFileCatalogView::menuForEvent(Point point, uint32_t modifierFlags) {
    if (!_attachedCatalog)
        return nullptr;
    VQFileCatalog& catalog = *_attachedCatalog;
    const bool contextual = modifierFlags & ControlKeyMask;
    const bool extend = modifierFlags & (ShiftKeyMask | CommandKeyMask);
    const int i = cellIndexUnderPoint(point);
    if (i >= 0) {
        // A contextual click on a cell that is already selected keeps the whole selection for the
        // menu. Otherwise the cell is selected, replacing the selection unless Shift or Command is
        // held.
        if (!(contextual && getSelectionOfCellAtIndex(i))) {
            if (!extend)
                catalog.clearSelection();
            catalog.setSelectionAtIndex(i);
        }
        redrawCell(i);
        return stdContextMenu();
    }
    // Away from any cell, the short menu is shown and the selection is cleared unless Shift or
    // Command is held.
    if (!extend)
        catalog.clearSelection();
    return shortContextMenu();
}

void VQFileCatalogView::fillMenu(QMenu* menu, bool full) {
    int count = 0;
    for (const MenuItem& item : kEntryContextItems) {
        // The short menu stops after kShortContextItemCount entries.
        if (!full && count == kShortContextItemCount)
            break;
        ++count;
        if (item.separatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(text(item.titleKey));
        action->setData(item.tag);
        action->setObjectName(qs(item.slot));
        const QByteArray slot(item.slot);
        connect(action, &QAction::triggered, this, [this, slot, action] {
            // The slot is invoked by name and receives the action, so its tag reaches the handler.
            QMetaObject::invokeMethod(this, slot.constData(), Q_ARG(QAction*, action));
        });
    }
    Mnemonics::assignMissing(menu->actions());
    // Enabled as the menu opens, item by item.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                action->setEnabled(validateMenuItem(action));
    });
}

QMenu* VQFileCatalogView::newContextMenu(QWidget* parent) {
    // A new menu on every call, owned by the given parent.
    auto* menu = new QMenu(parent);
    fillMenu(menu, true);
    return menu;
}

QMenu* VQFileCatalogView::stdContextMenu() {
    // Built on first use and kept as a child of this view.
    if (!_stdContextMenu) {
        _stdContextMenu = new QMenu(this);
        _stdContextMenu->setObjectName(qs("Entry Context"));
        fillMenu(_stdContextMenu, true);
    }
    return _stdContextMenu;
}

QMenu* VQFileCatalogView::shortContextMenu() {
    if (!_shortContextMenu) {
        _shortContextMenu = new QMenu(this);
        _shortContextMenu->setObjectName(qs("Short Entry Context"));
        fillMenu(_shortContextMenu, false);
    }
    return _shortContextMenu;
}

bool VQFileCatalogView::validateMenuItem(const QAction* item) const {
    // Every item is disabled while the parent window shows a sheet.
    if (_myParentWindow && ModalAlert::hasAttachedSheet(_myParentWindow))
        return false;
    const int tag = tagOf(item);
    // Tags outside this range are always enabled.
    if (tag < 2001 || tag > 2045)
        return true;
    const QList<int> selected =
        _attachedCatalog ? _attachedCatalog->getSelectedIndices() : QList<int>();
    const bool any = !selected.isEmpty();
    auto someSelected = [&](auto test) {
        return std::any_of(selected.begin(), selected.end(), test);
    };
    auto attribute = [&](int attr, int index) {
        return _attachedCatalog->getFileAttributeAtIndex(attr, index).toBool();
    };
    switch (tag) {
    case kTagPaste:
        return DroppedPhotos::clipboardCanBePasted();
    case kTagCopy:
    case kTagCut:
    case kTagClear:
    case kTagDuplicate:
    case kTagRotateRight:
    case kTagRotateLeft:
    case kTagFlip:
    case kTagOpenInFinder:
    case kTagRevealInFinder:
    case kTagRemove:
        return any;
    case kTagMark:
    case kTagUnmark: {
        const CatalogGridCommands* controller = windowController();
        // Marking needs a selection and is off in arrangement mode 2, where markers are hidden.
        return any && !(controller && controller->getPrintArrangementMode() == 2);
    }
    case kTagRefresh:
        return someSelected([&](int i) { return attribute(kCatalogAttrIsURL, i); });
    case kTagLocate:
        return someSelected([&](int i) { return !attribute(kCatalogAttrEnabled, i); });
    case kTagRename:
    case kTagExport:
        return someSelected([&](int i) {
            return attribute(kCatalogAttrIsLocalFile, i) && attribute(kCatalogAttrEnabled, i);
        });
    default:
        return true;
    }
}

void VQFileCatalogView::sendToParentWindow(const char* action, QAction* sender) {
    // The action name, colon included, goes to the parent window together with the sending item.
    Commands::sendActionToObject(_myParentWindow, qs(action), sender);
}

void VQFileCatalogView::contextCopy(QAction* sender) {
    sendToParentWindow("copy:", sender);
}

void VQFileCatalogView::contextCut(QAction* sender) {
    sendToParentWindow("cut:", sender);
}

void VQFileCatalogView::contextPaste(QAction* sender) {
    sendToParentWindow("paste:", sender);
}

void VQFileCatalogView::contextClear(QAction* sender) {
    sendToParentWindow("clear:", sender);
}

void VQFileCatalogView::contextDuplicate(QAction* sender) {
    sendToParentWindow("duplicate:", sender);
}

void VQFileCatalogView::contextRotateRight(QAction* sender) {
    // Without a grid window controller the command does nothing.
    if (CatalogGridCommands* controller = windowController())
        controller->rotateImageRight(sender);
}

void VQFileCatalogView::contextRotateLeft(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->rotateImageLeft(sender);
}

void VQFileCatalogView::contextFlip(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->flipImage(sender);
}

void VQFileCatalogView::contextMark(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->markSelection(sender);
}

void VQFileCatalogView::contextUnmark(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->unmarkSelection(sender);
}

void VQFileCatalogView::contextExport(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->exportSelection(sender);
}

void VQFileCatalogView::contextRemove(QAction* sender) {
    if (CatalogGridCommands* controller = windowController())
        controller->removeFiles(sender);
}

void VQFileCatalogView::contextRename(QAction*) {
    renameSelection();
}
