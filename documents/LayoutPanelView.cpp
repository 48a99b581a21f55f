/*
 * Shows the current page of the document's layout as a child page view, placed by pageFrame, and
 * passes a fixed list of commands on to the window controller. setDocument, showEvent and the
 * master-changed notification can lead to calculateLayout. That first re-points any page view at
 * the document's current mapper through followDocumentMapper, then lets templateView make the view
 * once a template exists, and frames it. _shownMapper is the mapper the view draws through, and
 * both notification handlers ignore every other sender. drawRect paints the border, a shadow and
 * the drag highlight.
 */
#include "documents/LayoutPanelView.h"

#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateView.h"
#include "library/NewTemplateManager.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/DraggingInfo.h"
#include "utilities/GeometryUtilities.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <iterator>

namespace {

QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// Commands the panel passes on; isForwarded compares each name in turn, exact match only.
constexpr const char* kForwardedActions[] = {
    "rotateImageRight:", "rotateImageLeft:",  "flipImage:",      "removeFiles:",
    "renameFiles:",      "saveBack:",         "firstSelection:", "prevSelection:",
    "nextSelection:",    "lastSelection:",    "markSelection:",  "unmarkSelection:",
    "locateEntry:",      "refreshPhoto:",     "showPhotoInfo:",  "adjustImage:",
    "exportSelection:",  "printToDisk:",      "printToEmail:",   "editText:",
    "addLayoutPage:",    "removeLayoutPage:", "nextLayoutPage:", "previousLayoutPage:",
    "clearPhotoCells:",
};

bool isForwarded(const QString& action) {
    return std::any_of(std::begin(kForwardedActions), std::end(kForwardedActions),
                       [&action](const char* known) { return action == QLatin1String(known); });
}

// The shadow is stroked in widening rings of faint black.
constexpr float kShadowAlpha = 0.075f;
// All five strokes follow one path, each reaching half its width to either side, so the faint
// layers pile up near the path. A point 3 out lies under the 8, 12 and 16 strokes; one 7 out lies
// under the 16 only.
constexpr float kShadowWidths[] = {0, 4, 8, 12, 16};

} // namespace

LayoutPanelView::LayoutPanelView(QWidget* parent) : View(parent) {
    registerForDraggedTypes({qs(kDragDropInstalledTemplatePboardType)});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A null sender subscribes to these notifications from every mapper, which is why each handler
    // checks the sender itself.
    center.addObserver(this, qs(kTemplateMapperMasterChangedNotify), nullptr,
                       [this](const Notification& n) { templateMapperMasterChanged(n); });
    center.addObserver(this, qs(kTemplateMapperPageChangedNotify), nullptr,
                       [this](const Notification& n) { templateMapperPageChanged(n); });
}

LayoutPanelView::~LayoutPanelView() {
    // Unsubscribed first, so no notification reaches a panel partly torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view goes first, while the mapper it draws through is still alive.
    delete _templateView;
}

void LayoutPanelView::setDocument(CatalogDocument* document) {
    _document = document;
    // A document's layout is made on first use; a hidden panel does not use it.
    if (isVisible() || _templateView)
        calculateLayout();
    update();
}

TemplateMapper* LayoutPanelView::mapper() const {
    return _document ? _document->templateMapper().get() : nullptr;
}

void LayoutPanelView::followDocumentMapper() {
    // The new mapper is stored only after the view points at it, so the old one stays alive until
    // then. An unchanged mapper does nothing, and a null one leaves the view with no source or
    // template.
    const std::shared_ptr<TemplateMapper> current =
        _document ? _document->templateMapper() : nullptr;
    if (current == _shownMapper)
        return;
    if (_templateView) {
        _templateView->setImageSource(current.get());
        _templateView->setTemplate(current ? current->templateForCurrentPage() : nullptr);
    }
    _shownMapper = current;
}

TemplateView* LayoutPanelView::templateView() {
    if (_templateView)
        return _templateView;
    // No view is made until the current page has a template; before that callers get null.
    TemplateMapper* layout = mapper();
    const TemplateHandleRef page = layout ? layout->templateForCurrentPage() : nullptr;
    if (!page)
        return nullptr;
    followDocumentMapper();
    _templateView = new TemplateView(this);
    _templateView->setFrame(rectFromQt(widgetRectFromBounds(pageFrame())));
    _templateView->setTemplate(page);
    _templateView->setImageSource(layout);
    _templateView->setAllowsUserInteraction(true);
    _templateView->show();
    return _templateView;
}

Rect LayoutPanelView::pageFrame() {
    TemplateMapper* layout = mapper();
    const TemplateHandleRef page = layout ? layout->templateForCurrentPage() : nullptr;
    if (!page)
        return {};
    // Worked through: bounds of 400×300 leave 360×260 inside the margin. A 612×792 page, reduced
    // by 260/792, becomes about 201×260 and is placed at about (99.5, 20).
    const Rect available = insetRect(bounds(), kPageMargin, kPageMargin);
    const Size size = UTScaleSizeToFit(page->pageRect().size, available.size);
    // Centred in the bounds: the panel's frame origin lies in its parent.
    return UTCenterRectInRect(Rect({0, 0}, size), bounds());
}

void LayoutPanelView::calculateLayout() {
    followDocumentMapper();
    if (!templateView())
        return;
    _templateView->setFrame(rectFromQt(widgetRectFromBounds(pageFrame())));
}

void LayoutPanelView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // Only the page already made moves here: Qt holds updates off while it hands
    // out pending resizes, and a page view made then would never be drawn.
    if (_templateView)
        _templateView->setFrame(rectFromQt(widgetRectFromBounds(pageFrame())));
}

void LayoutPanelView::showEvent(QShowEvent* event) {
    // A panel that was hidden when its document was set makes its page view here, on first show.
    View::showEvent(event);
    calculateLayout();
}

bool LayoutPanelView::canIHandleDrag(const DraggingInfo& info) {
    return info.draggingPasteboard().hasType(qs(kDragDropInstalledTemplatePboardType));
}

void LayoutPanelView::concludeDragOperation(const DraggingInfo& info) {
    const QVariant id =
        info.draggingPasteboard().propertyListForType(qs(kDragDropInstalledTemplatePboardType));
    if (!id.isValid() || !_document)
        return;
    if (!_document->setMasterTemplateWithID(id.toString()))
        return;
    // Only a master that was actually set brings the window to the front and activates it.
    window()->show();
    window()->raise();
    window()->activateWindow();
}

void LayoutPanelView::templateMapperMasterChanged(const Notification& notification) {
    if (!_shownMapper || notification.object() != _shownMapper.get())
        return;
    TemplateMapper* layout = _shownMapper.get();
    // templateView may make the view now, if the new master gives the page its first template.
    // calculateLayout reframes it, since the new page size can differ.
    if (TemplateView* view = templateView())
        view->setTemplate(layout->templateForCurrentPage());
    calculateLayout();
    update();
}

void LayoutPanelView::templateMapperPageChanged(const Notification& notification) {
    if (!_shownMapper || notification.object() != _shownMapper.get())
        return;
    // A page change redraws only the page view; its frame stays.
    if (_templateView)
        _templateView->update();
}

void LayoutPanelView::clearSelectedCells() {
    TemplateMapper* layout = mapper();
    VQFileCatalog* catalog = layout ? layout->fileCatalog().get() : nullptr;
    if (!catalog)
        return;
    // Only cells of the current page are looked at, and -1 marks an empty cell. The panel redraws
    // only when a cell was changed.
    const int32_t page = layout->currentPageNum();
    bool cleared = false;
    for (int32_t position = 0; position < layout->photoCellCount(); ++position) {
        const int32_t index = layout->entryIndexOnPage(page, position);
        if (index == -1 || !catalog->getFileAttributeAtIndex(kCatalogAttrSelected, index).toBool())
            continue;
        layout->setEntryIndexOnPage(page, position, -1);
        cleared = true;
    }
    if (cleared)
        update();
}

bool LayoutPanelView::areSelectedCellsVisible() const {
    // Asked on every validation: a layout not made yet holds no cells.
    TemplateMapper* layout = _document ? _document->existingTemplateMapper().get() : nullptr;
    VQFileCatalog* catalog = layout ? layout->fileCatalog().get() : nullptr;
    if (!catalog)
        return false;
    const int32_t page = layout->currentPageNum();
    for (int32_t position = 0; position < layout->photoCellCount(); ++position) {
        // Same walk as clearSelectedCells, read only, stopping at the first selected photo.
        const int32_t index = layout->entryIndexOnPage(page, position);
        if (index != -1 && catalog->getFileAttributeAtIndex(kCatalogAttrSelected, index).toBool())
            return true;
    }
    return false;
}

bool LayoutPanelView::areSelectedCellsOnAPage() const {
    // Asked on every validation: a layout not made yet holds no cells.
    TemplateMapper* layout = _document ? _document->existingTemplateMapper().get() : nullptr;
    VQFileCatalog* catalog = layout ? layout->fileCatalog().get() : nullptr;
    if (!catalog)
        return false;
    // Every page's cells are searched, not just the current page's; -1 entries are empty cells.
    const QList<int32_t> placed = layout->getAllPageEntryIndices();
    return std::any_of(placed.begin(), placed.end(), [catalog](int32_t index) {
        return index != -1 &&
               catalog->getFileAttributeAtIndex(kCatalogAttrSelected, index).toBool();
    });
}

void LayoutPanelView::drawRect(const Rect&) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!context)
        return;
    const Rect b = bounds();
    context->setColor(Qt::gray);
    context->frameRect(b, 1);
    if (!_templateView)
        return;
    // geometry() runs down from the top. With bounds 300 high, a page at y 20 and 260 high gives a
    // minY of 300 − 20 − 260 = 20 below.
    const Rect page = rectFromQt(_templateView->geometry());
    // The page view's frame in the panel's y-up bounds.
    const Rect frame(page.minX(), b.height() - page.minY() - page.height(), page.width(),
                     page.height());
    // The shadow's left edge is 2 in from the page's and its top is 15 below the page's top; its
    // right and bottom edges lie on the page's. The page view, a child drawn over the panel, hides
    // whatever falls inside it.
    BezierPath shadow = BezierPath::bezierPathWithRect(
        Rect(frame.minX() + 2, frame.minY(), frame.width() - 2, frame.height() - 15));
    shadow.setLineJoinStyle(LineJoinStyle::Round);
    context->setStrokeColor(QColor::fromRgbF(0, 0, 0, kShadowAlpha));
    for (float width : kShadowWidths) {
        shadow.setLineWidth(width);
        context->strokePath(shadow);
    }
    if (dragHilight()) {
        context->setColor(QApplication::palette().color(QPalette::Highlight));
        // The drag highlight is a 3-wide frame inset 1, drawn over the gray border.
        context->frameRect(insetRect(b, 1, 1), 3);
    }
}

CommandResponder* LayoutPanelView::controllerFor(const QString& action) const {
    // Null unless the window's controller is a CommandResponder that answers this action.
    auto* responder = dynamic_cast<CommandResponder*>(WindowController::forWindow(window()));
    return responder && responder->respondsToAction(action) ? responder : nullptr;
}

bool LayoutPanelView::respondsToAction(const QString& action) const {
    return isForwarded(action) &&
           Commands::objectRespondsToAction(WindowController::forWindow(window()), action);
}

bool LayoutPanelView::validateMenuItem(QAction& item) {
    CommandResponder* controller = controllerFor(Commands::itemAction(&item));
    return controller ? controller->validateMenuItem(item) : true;
}

void LayoutPanelView::performAction(const QString& action, QAction* sender) {
    // Names off the list are dropped; the rest go to the window controller with the original
    // sender.
    if (isForwarded(action))
        Commands::sendActionToObject(WindowController::forWindow(window()), action, sender);
}
