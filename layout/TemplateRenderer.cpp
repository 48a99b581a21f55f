/*
 * Draws the first page of a template into a rectangle of the current graphics context, for two
 * file generations: property-list dictionaries (format family 1) and binary TMObjects (family 2).
 * Page objects are read lazily from the template's page 0 and cached until setTemplate or a
 * template-changed notice for that same template drops them. renderInRect maps the template's page
 * rectangle onto the target rectangle, then hands off by family; photo cells are numbered in page
 * order and filled from the image source, whose crop, offset and scaling mode decide what part of
 * each photo shows. A static drawer reuses a throwaway renderer for thumbnails.
 */
#include "layout/TemplateRenderer.h"

#include "framework/model/TMImageObject.h"
#include "framework/model/TMLabelText.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMRenderPass.h"
#include "framework/model/TMShapeValues.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TemplateFileFormat.h"
#include "framework/model/TemplateImageSource.h"
#include "library/NewTemplateManager.h"
#include "platform/archiving/ArchivedValues.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/documents/View.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Compositing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageFocus.h"
#include "platform/imaging/PictureReader.h"
#include "utilities/GeometryUtilities.h"

#include <cmath>
#include <limits>

namespace {

// Wraps a Latin-1 key constant as a QString for lookups in variant maps.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// An exact type match, with no conversion: a QVariant holding an int does not count as
// holds<double>, and a string never counts as a map.
template <class T> bool holds(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<T>();
}

// Keys of the property-list generation's objects; lengths are inches.
constexpr char kKind[] = "kind";
constexpr char kSize[] = "size";
constexpr char kWidth[] = "width";
constexpr char kHeight[] = "height";
constexpr char kScale[] = "scale";
constexpr char kRatio[] = "ratio";
constexpr char kOrigin[] = "origin";
constexpr char kCenter[] = "center";
constexpr char kX[] = "x";
constexpr char kY[] = "y";
constexpr char kVector[] = "vector";
constexpr char kDX[] = "dX";
constexpr char kDY[] = "dY";
constexpr char kStartPt[] = "startPt";
constexpr char kEndPt[] = "endPt";
constexpr char kStroke[] = "stroke";
constexpr char kColor[] = "color";
constexpr char kFill[] = "fill";
constexpr char kFillColor[] = "fillColor";
constexpr char kFile[] = "file";
constexpr char kData[] = "data";
constexpr char kComposition[] = "composition";
constexpr char kOpacity[] = "opacity";
// Lengths in the property-list generation are inches, so 1.5 becomes 108 points.
constexpr float kPointsPerInch = 72;
// The side of an older-generation object that states no size.
constexpr float kDefaultSide = 100;

// Shades of the platform's control-highlight and grid colours.
QColor controlHighlightColor() {
    // A light grey fills empty cells on screen; the darker grey below draws their number labels.
    return Color::calibratedWhite(0.85f).toQColor();
}

QColor gridColor() {
    return Color::calibratedWhite(0.5f).toQColor();
}

QColor blackColor() {
    return Qt::black;
}

// Rejects NaN and infinite edges, which a page that was not read or a degenerate crop could
// produce before a division.
bool isFiniteRect(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// An absent key, and a value that does not convert to a number (such as the text "abc"), both give
// the fallback.
double number(const QVariantMap& map, const char* name, double fallback) {
    const QVariant value = map.value(key(name));
    bool ok = false;
    const double n = value.toDouble(&ok);
    return value.isValid() && ok ? n : fallback;
}

// A stored bool is taken as it is; anything else is read as an integer, nonzero meaning set, so an
// absent key and a text that does not parse both read as unset.
bool flag(const QVariantMap& map, const char* name) {
    const QVariant value = map.value(key(name));
    return holds<bool>(value) ? value.toBool() : value.toLongLong() != 0;
}

// Only a value that is exactly a map counts; any other kind reads as absent.
std::optional<QVariantMap> dictionary(const QVariantMap& map, const char* name) {
    const QVariant value = map.value(key(name));
    if (!holds<QVariantMap>(value))
        return std::nullopt;
    return value.toMap();
}

// Inches to points.
Point pointIn(const QVariantMap& point, const char* xKey, const char* yKey) {
    // A missing coordinate counts as 0, e.g. {x: 2} gives (144, 0).
    return {float(number(point, xKey, 0) * kPointsPerInch),
            float(number(point, yKey, 0) * kPointsPerInch)};
}

// Older files keep images archived; some keep the image file's bytes.
Image imageFromData(const QVariant& data, const TemplateHandleRef& from) {
    // Anything but bytes gives a null image. An archived Image is tried first; when that fails or
    // is null, the bytes are decoded as a picture file, and the name given to the reader only says
    // where the bytes came from.
    if (!holds<QByteArray>(data))
        return {};
    if (const std::optional<Image> image = Unarchiver::unarchiveValue<Image>(data.toByteArray()))
        if (!image->isNull())
            return *image;
    const QString name = QStringLiteral("an image object of %1")
                             .arg(from ? from->path() : QStringLiteral("a template"));
    const QImage pixels = PictureReader(name, data.toByteArray()).read();
    return pixels.isNull() ? Image() : Image(pixels);
}

// Falls back when the value does not decode as an archived colour.
QColor archivedColor(const QVariantMap& map, const char* name, const QColor& fallback) {
    const std::optional<Color> color = colorFromData(map.value(key(name)));
    return color ? color->toQColor() : fallback;
}

} // namespace

TemplateRendererView::~TemplateRendererView() = default;

// The observer hears every template's change notice; templateChanged drops those about other
// templates.
TemplateRenderer::TemplateRenderer() {
    NotificationCenter::defaultCenter().addObserver(
        this, key(kTemplateChangedNotify), nullptr,
        [this](const Notification& notification) { templateChanged(notification); });
}

// A renderer over a given snapshot and its objects: it registers no observer, and with
// _followsTemplateFiles false its destructor removes none.
TemplateRenderer::TemplateRenderer(TemplateHandleRef snapshot, TemplatePageObjects objects)
    : _template(std::move(snapshot)), _pageObjects(std::move(objects)),
      _followsTemplateFiles(false) {}

// Removes the observer only when this renderer follows template files; the snapshot constructor
// never added one.
TemplateRenderer::~TemplateRenderer() {
    if (_followsTemplateFiles)
        NotificationCenter::defaultCenter().removeObserver(this);
}

// Dropping the cache makes the next pageObjects call read page 0 of the new template.
void TemplateRenderer::setTemplate(const TemplateHandleRef& handle) {
    _template = handle;
    _pageObjects.reset();
}

// Out-of-range float-to-int conversion is undefined, so the value is clamped first: NaN or
// infinity gives 0, 3e10 gives INT32_MAX, and 300.7 truncates to 300.
void TemplateRenderer::setRenderDPI(float dpi) {
    if (!std::isfinite(dpi))
        _renderDPI = 0;
    else if (dpi >= float(std::numeric_limits<int32_t>::max()))
        _renderDPI = std::numeric_limits<int32_t>::max();
    else if (dpi <= float(std::numeric_limits<int32_t>::min()))
        _renderDPI = std::numeric_limits<int32_t>::min();
    else
        _renderDPI = int32_t(dpi);
}

// Reads page 0 on first use; without a template an empty set is cached, which stays until
// setTemplate or a change notice resets it.
TemplatePageObjects& TemplateRenderer::pageObjects() {
    if (!_pageObjects)
        _pageObjects = _template ? _template->objectsOnPage(0) : TemplatePageObjects();
    return *_pageObjects;
}

// After the reset, recache's call to pageObjects reads the page again, so the fresh objects are
// the ones recached.
void TemplateRenderer::templateChanged(const Notification& notification) {
    if (!_template || notification.object() != static_cast<const void*>(_template.get()))
        return;
    _pageObjects.reset();
    recache();
}

// ---------------------------------------------------------------------------
// Page geometry

std::optional<AffineTransform> TemplateRenderer::transformForRect(const Rect& rect) {
    // No transform without a template or with a page that has no finite area, so callers draw
    // nothing rather than divide by zero. Example: a 612×792 page into a 306×396 rectangle scales
    // by 0.5 on each axis.
    if (!_template)
        return std::nullopt;
    const Rect page = _template->pageRect();
    // A page that was not read has no area: its scale would be infinite.
    if (page.isEmpty() || !isFiniteRect(page))
        return std::nullopt;
    AffineTransform transform;
    transform.translateXByYBy(rect.minX() - page.minX(), rect.minY() - page.minY());
    transform.scaleXByYBy(rect.width() / page.width(), rect.height() / page.height());
    return transform;
}

Size TemplateRenderer::calculateScaleInRect(const Rect& rect) {
    if (!transformForRect(rect))
        return Size{};
    const Rect page = _template->pageRect();
    return Size{rect.width() / page.width(), rect.height() / page.height()};
}

// The bounds are recorded even when nothing can be drawn. Saving and restoring the state keeps the
// page transform from leaking into the caller's later drawing.
void TemplateRenderer::renderInRect(const Rect& rect) {
    if (!_template)
        return;
    _renderBounds = rect;
    const std::optional<AffineTransform> transform = transformForRect(rect);
    GraphicsContext* context = GraphicsContext::currentContext();
    if (!transform || !context)
        return;
    context->saveGraphicsState();
    context->concat(*transform);
    // Only the family bits of the format choose the renderer; any other family draws nothing
    // inside the saved state.
    const int32_t family = _template->fileFormat() & kTemplateFormatFamilyMask;
    if (family == TemplateFormat1)
        render1xObjects();
    else if (family == TemplateFormat2)
        render2xObjects();
    context->restoreGraphicsState();
}

// Unlike an empty list (a page with no photo cells), nullopt means no transform or an unknown
// format family.
std::optional<QList<BezierPath>> TemplateRenderer::photoCellPathsInRect(const Rect& rect) {
    const std::optional<AffineTransform> transform = transformForRect(rect);
    if (!transform)
        return std::nullopt;
    const int32_t family = _template->fileFormat() & kTemplateFormatFamilyMask;
    QList<BezierPath> paths;
    if (family == TemplateFormat1)
        paths = photoCell1xPaths();
    else if (family == TemplateFormat2)
        paths = photoCell2xPaths();
    else
        return std::nullopt;
    for (BezierPath& path : paths)
        path.transformUsingAffineTransform(*transform);
    return paths;
}

// Every photo dictionary is listed, zero-sized ones included, so the index of a path equals the
// cell number render1xObjects gives that photo.
QList<BezierPath> TemplateRenderer::photoCell1xPaths() {
    QList<BezierPath> paths;
    for (const QVariantMap& object : pageObjects().dictionaries)
        if (object.value(key(kKind)).toString() == QLatin1String("photo"))
            paths.append(BezierPath::bezierPathWithRect(get1xTemplateObjectRect(object)));
    return paths;
}

// Cell numbers of the binary generation are the order of photo objects among all page objects;
// recachePhotoCell and printAreaHoldsPhoto count the same way.
QList<BezierPath> TemplateRenderer::photoCell2xPaths() {
    QList<BezierPath> paths;
    for (const TMObjectRef& object : pageObjects().objects)
        if (std::dynamic_pointer_cast<TMPhotoObject>(object))
            paths.append(object->path());
    return paths;
}

void TemplateRenderer::recache() {
    for (const TMObjectRef& object : pageObjects().objects)
        object->recache();
}

// Counts photo objects only: with objects [text, photo, shape, photo], cell 1 recaches the fourth
// object. A cell past the last does nothing.
void TemplateRenderer::recachePhotoCell(int32_t cell) {
    int32_t index = 0;
    for (const TMObjectRef& object : pageObjects().objects) {
        if (!std::dynamic_pointer_cast<TMPhotoObject>(object))
            continue;
        if (index++ == cell) {
            object->recache();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Named images

Image TemplateRenderer::getTemplateImageFileByName(const QString& name) {
    // Returns the first entry with this name whose image reads; an entry that fails is skipped, so
    // a later entry of the same name can still supply it. Empty names and a missing template give
    // a null image.
    if (name.isEmpty() || !_template)
        return {};
    const bool sourceFiles =
        (_template->fileFormat() & kTemplateFormatFamilyMask) == TemplateFormat2;
    for (const QVariant& item : _template->namedImages()) {
        const QVariantMap entry = item.toMap();
        if (entry.value(key(kNamedImageNameKey)).toString() != name)
            continue;
        Image image;
        // In the binary generation, the source data holds the file's bytes archived once more;
        // when it is present but fails to read, this entry is skipped without trying its archived
        // Image.
        if (sourceFiles && entry.contains(key(kNamedImageSourceDataKey))) {
            const QVariant source = entry.value(key(kNamedImageSourceDataKey));
            const QVariant bytes = holds<QByteArray>(source)
                                       ? Unarchiver::unarchiveObject(source.toByteArray())
                                       : QVariant();
            if (holds<QByteArray>(bytes))
                image = PictureReader(
                            QStringLiteral("the image \"%1\" of %2").arg(name, _template->path()),
                            bytes.toByteArray())
                            .image();
        } else {
            const QVariant data = entry.value(key(kNamedImageDataKey));
            if (holds<QByteArray>(data))
                if (const std::optional<Image> unarchived =
                        Unarchiver::unarchiveValue<Image>(data.toByteArray()))
                    image = *unarchived;
        }
        if (!image.isNull())
            return image;
    }
    return {};
}

// ---------------------------------------------------------------------------
// The binary generation

void TemplateRenderer::render2xObjects() {
    // The render pass spans the whole loop, carrying the destination DPI, the thumbnail and
    // offscreen flags and the image source to the objects while they draw.
    const QList<TMObjectRef> objects = pageObjects().objects;
    const TMRenderPass pass(objects,
                            TMRenderState{.destinationDPI = renderDPI(),
                                          .drawingThumbnail = _drawingThumbnailFlag,
                                          .renderingOffscreen = _offscreenFlag,
                                          .imageSource = _imageSource},
                            TMRenderPass::Renderings::Keep);
    for (const TMObjectRef& object : objects) {
        if (!object || !shouldDraw2xObject(*object))
            continue;
        // An image object whose own picture is null takes the template's named image of its shared
        // reference; one that has a picture is drawn as it is.
        if (const auto image = std::dynamic_pointer_cast<TMImageObject>(object);
            image && image->image().isNull())
            if (const Image named = getTemplateImageFileByName(image->sharedImageRef());
                !named.isNull())
                image->setImage(named);
        object->drawObject(false);
    }
}

// Everything but a print area is drawn. Under a focused TemplateRendererView, print areas are
// hidden when printing to disk and otherwise shown unless the view skips empty ones and no photo
// meets the area. Without such a view, not skipping draws them unless printing to disk; skipping
// draws only those holding a photo, whether or not printing to disk.
bool TemplateRenderer::shouldDraw2xObject(const TMObject& object) {
    if (!dynamic_cast<const TMPrintAreaObject*>(&object))
        return true;
    if (auto* view = dynamic_cast<TemplateRendererView*>(View::focusView())) {
        if (_printToDiskFlag)
            return false;
        return !view->skipEmptyPrintAreas() || view->photoIntersectsRect(object.frame());
    }
    if (!_skipEmptyPrintAreas)
        return !_printToDiskFlag;
    return printAreaHoldsPhoto(object.frame());
}

// A cell counts when its bounds meet the frame and its natural bounds are not zero; TemplateMapper
// reports zero bounds for an output photo it cannot read. Without an image source no area holds a
// photo. Cells and frame are both in page coordinates.
bool TemplateRenderer::printAreaHoldsPhoto(const Rect& frame) {
    if (!_imageSource)
        return false;
    const QList<BezierPath> cells = photoCell2xPaths();
    for (qsizetype i = 0; i < cells.size(); ++i)
        if (intersectsRect(cells[i].bounds(), frame) &&
            !(_imageSource->naturalImageBoundsForCell(int32_t(i)) == kZeroRect))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The property-list generation

bool TemplateRenderer::isDrawingToScreen() const {
    // The offscreen flag makes even a screen context count as not the screen, so thumbnails get no
    // cached screen copies and no empty-cell placeholders.
    const GraphicsContext* context = GraphicsContext::currentContext();
    return context && context->isDrawingToScreen() && !_offscreenFlag;
}

// A line spans its origin to origin plus vector; with no vector it spans 100 points on each axis.
Rect TemplateRenderer::get1xTemplateObjectRect(const QVariantMap& object) {
    const QString kind = object.value(key(kKind)).toString();
    if (kind == QLatin1String("line")) {
        const std::optional<QVariantMap> origin = dictionary(object, kOrigin);
        const Point start = origin ? pointIn(*origin, kX, kY) : Point{};
        const std::optional<QVariantMap> vector = dictionary(object, kVector);
        const Point delta = vector ? pointIn(*vector, kDX, kDY) : Point{kDefaultSide, kDefaultSide};
        return UTRectFromPoints(start, Point{start.x + delta.x, start.y + delta.y});
    }
    // Any other kind, or a missing kind, gives the zero rectangle, which callers skip.
    static const QStringList kBoxed{QStringLiteral("photo"), QStringLiteral("rectangle"),
                                    QStringLiteral("oval"), QStringLiteral("text"),
                                    QStringLiteral("image")};
    if (!kBoxed.contains(kind))
        return kZeroRect;

    // Priority: an explicit size in inches, else a square of the scale ratio times 100 points
    // (ratio 0.5 gives 50×50), else an image's own size, else 100×100.
    Size size{kDefaultSide, kDefaultSide};
    if (const std::optional<QVariantMap> s = dictionary(object, kSize)) {
        size = {float(number(*s, kWidth, 0) * kPointsPerInch),
                float(number(*s, kHeight, 0) * kPointsPerInch)};
    } else if (const std::optional<QVariantMap> scale = dictionary(object, kScale)) {
        const float side = float(number(*scale, kRatio, 0) * kDefaultSide);
        size = {side, side};
    } else if (kind == QLatin1String("image")) {
        Image image;
        if (const QVariant file = object.value(key(kFile)); holds<QString>(file))
            image = TemplateHandle::applicationImageNamed(file.toString());
        else
            image = imageFromData(object.value(key(kData)), _template);
        if (!image.isNull())
            size = image.size();
    }

    // An origin wins over a centre; neither gives (0, 0). Example: centre {2, 3} with size 72×36
    // gives origin (108, 198).
    Point origin;
    if (const std::optional<QVariantMap> o = dictionary(object, kOrigin)) {
        origin = pointIn(*o, kX, kY);
    } else if (const std::optional<QVariantMap> c = dictionary(object, kCenter)) {
        const Point center = pointIn(*c, kX, kY);
        origin = {center.x - size.width / 2, center.y - size.height / 2};
    }
    return Rect(origin, size);
}

// The counters restart each pass so cell and field numbers stay the same from one drawing to the
// next. Iterating by reference lets render1xImage cache its pictures in the dictionaries.
void TemplateRenderer::render1xObjects() {
    _photoCellNumber = 0;
    _editFieldNumber = 0;
    for (QVariantMap& object : pageObjects().dictionaries) {
        const QString kind = object.value(key(kKind)).toString();
        if (kind == QLatin1String("photo")) {
            render1xPhotoObject(object);
            // Counted even when the cell draws nothing, to stay in step with photoCell1xPaths.
            ++_photoCellNumber;
            continue;
        }
        const Rect rect = get1xTemplateObjectRect(object);
        // Applies to every kind, although text and lines draw from their own keys rather than from
        // this rectangle.
        if (rect == kZeroRect)
            continue;
        if (kind == QLatin1String("rectangle"))
            render1xShape(object, rect, false);
        else if (kind == QLatin1String("oval"))
            render1xShape(object, rect, true);
        else if (kind == QLatin1String("image"))
            render1xImage(object, rect);
        else if (kind == QLatin1String("text"))
            render1xText(object);
        else if (kind == QLatin1String("line"))
            render1xLine(object);
    }
}

// Stroke width defaults to 1 point. The fill, white unless given, is drawn only when the fill flag
// is set; the stroke is black unless given.
void TemplateRenderer::render1xShape(const QVariantMap& object, const Rect& rect, bool oval) {
    GraphicsContext* context = GraphicsContext::currentContext();
    BezierPath path =
        oval ? BezierPath::bezierPathWithOvalInRect(rect) : BezierPath::bezierPathWithRect(rect);
    path.setLineWidth(float(number(object, kStroke, 1.0)));
    if (flag(object, kFill)) {
        context->setFillColor(archivedColor(object, kFillColor, Qt::white));
        context->fillPath(path);
    }
    context->setStrokeColor(archivedColor(object, kColor, blackColor()));
    context->strokePath(path);
    // Each property-list renderer leaves the colour black, so the next object starts from the same
    // state.
    context->setColor(blackColor());
}

// Drawn from startPt to endPt, while its rectangle comes from origin and vector and only decides
// whether it is drawn; a missing endpoint is (0, 0).
void TemplateRenderer::render1xLine(const QVariantMap& object) {
    GraphicsContext* context = GraphicsContext::currentContext();
    const std::optional<QVariantMap> start = dictionary(object, kStartPt);
    const std::optional<QVariantMap> end = dictionary(object, kEndPt);
    BezierPath path;
    path.moveToPoint(start ? pointIn(*start, kX, kY) : Point{});
    path.lineToPoint(end ? pointIn(*end, kX, kY) : Point{});
    path.setLineWidth(float(number(object, kStroke, 1.0)));
    context->setStrokeColor(archivedColor(object, kColor, blackColor()));
    context->strokePath(path);
    context->setColor(blackColor());
}

// A new text object is made from the dictionary each pass. Editable ones are numbered from 1 in
// page order by the pre-increment.
void TemplateRenderer::render1xText(const QVariantMap& object) {
    const TMTextObjectRef text = TMTextObject::newTemplateObjectWithRepresentation(object);
    if (!text)
        return;
    if (text->isEditableTextObject())
        text->setEditableTextNumber(++_editFieldNumber);
    {
        const TMRenderPass pass({text},
                                TMRenderState{.destinationDPI = renderDPI(),
                                              .drawingThumbnail = _drawingThumbnailFlag,
                                              .renderingOffscreen = _offscreenFlag,
                                              .imageSource = _imageSource},
                                TMRenderPass::Renderings::Keep);
        text->drawObject(false);
    }
    GraphicsContext::currentContext()->setColor(blackColor());
}

// On screen a cached copy scaled to the object's size is used when present; otherwise the full
// picture, cached in the dictionary once read, is drawn. A file name is looked up among the
// template's named images first, then the application's resources; else the data bytes are
// decoded.
void TemplateRenderer::render1xImage(QVariantMap& object, const Rect& rect) {
    GraphicsContext* context = GraphicsContext::currentContext();
    const bool toScreen = isDrawingToScreen();
    Image image;
    if (toScreen && holds<Image>(object.value(key(kScaledImageKey)))) {
        image = object.value(key(kScaledImageKey)).value<Image>();
    } else {
        if (const QVariant kept = object.value(key(kUnarchivedImageKey)); holds<Image>(kept)) {
            image = kept.value<Image>();
        } else if (const QVariant file = object.value(key(kFile)); holds<QString>(file)) {
            // Older files name images of their own or of the application's resources.
            image = getTemplateImageFileByName(file.toString());
            if (image.isNull())
                image = TemplateHandle::applicationImageNamed(file.toString());
        } else {
            image = imageFromData(object.value(key(kData)), _template);
        }
        if (image.isNull()) {
            // An image that cannot be read leaves only an outline of its rectangle.
            context->frameRect(rect);
            context->setColor(blackColor());
            return;
        }
        object.insert(key(kUnarchivedImageKey), QVariant::fromValue(image));
        if (toScreen) {
            // For the screen's next drawings: a copy at the object's size.
            Image scaled;
            // Drawing the whole picture into a context at the rectangle's size makes the scaled
            // copy; it is kept only when that drawing produced an image.
            scaled.setSize(rect.size);
            {
                ImageFocus focus(scaled);
                if (focus.context())
                    image.drawInRectFromRectOperationFraction(Rect(Point{}, rect.size), kZeroRect,
                                                              CompositingOperation::SourceOver, 1);
            }
            if (!scaled.isNull())
                object.insert(key(kScaledImageKey), QVariant::fromValue(scaled));
        }
    }
    // Composition defaults to source-over and opacity to 1.
    const auto operation = Compositing::operationFromInt(
        int(number(object, kComposition, double(CompositingOperation::SourceOver))));
    image.drawInRectFromRectOperationFraction(rect, kZeroRect, operation,
                                              float(number(object, kOpacity, 1.0)));
    context->setColor(blackColor());
}

// The screen gets imageForCell, anything else the high-resolution picture. A cell without a photo
// draws the placeholder instead.
void TemplateRenderer::render1xPhotoObject(const QVariantMap& object) {
    const Rect cell = get1xTemplateObjectRect(object);
    if (cell == kZeroRect)
        return;
    GraphicsContext* context = GraphicsContext::currentContext();
    const int32_t c = _photoCellNumber;
    Image photo;
    if (_imageSource)
        photo = isDrawingToScreen() ? _imageSource->imageForCell(c)
                                    : _imageSource->hiresImageForCell(c);
    if (photo.isNull()) {
        render1xEmptyCell(cell, c);
        return;
    }
    const Rect crop = _imageSource->cropRectForCell(c);
    const Rect natural = _imageSource->naturalImageBoundsForCell(c);
    const int32_t mode = _imageSource->scalingModeForCell(c);
    const Point offset = _imageSource->offsetForCell(c);

    const Rect bounds(Point{}, photo.size());
    // Without a crop the whole picture is the source; a crop, given in the natural bounds'
    // coordinates, is mapped into the picture's pixel bounds.
    const Rect src = crop == kZeroRect ? bounds : UTMapRect(natural, bounds, crop);
    if (src.isEmpty() || !isFiniteRect(src) || cell.isEmpty()) {
        context->setColor(blackColor());
        return;
    }

    Rect destination = cell;
    Rect visible = src;
    // Fill finds the size that covers the cell at the source's aspect. Example: a 300×200 source
    // in a 100×100 cell gives h1 66.7 and w1 150; h1 falls short, so the cover is 150×100 and the
    // visible part is the centred 200×200 of the source.
    if (mode == ScalingModeFill) {
        const float h1 = src.height() / src.width() * cell.width();
        const float w1 = src.width() / src.height() * cell.height();
        Size cover;
        if (h1 < cell.height())
            cover = {w1, cell.height()};
        else if (w1 < cell.width())
            cover = {cell.width(), h1};
        else if ((w1 - cell.width()) * cell.height() > (h1 - cell.height()) * cell.width())
            cover = {cell.width(), h1};
        else
            cover = {w1, cell.height()};
        visible = UTCenterRectInRect(UTMapRect(Rect(cell.origin, cover), src, cell), src);
        // The offset, in natural-bound coordinates, is mapped to pixels and moves the visible part
        // the opposite way, then is bound inside the source.
        if (!(offset == kZeroPoint) && !natural.isEmpty()) {
            const Point p = UTMapPoint(natural, bounds, offset);
            const Rect moved = offsetRect(visible, -p.x, -p.y);
            visible = UTBindRectInRect(moved, src);
            if (!(visible.origin == moved.origin)) {
                // An offset never pushes the photo past its edge: the one shown goes back.
                const Point shown{p.x + moved.minX() - visible.minX(),
                                  p.y + moved.minY() - visible.minY()};
                _imageSource->keepDrawnOffsetForCell(UTMapPoint(bounds, natural, shown), c);
            }
        }
    } else if (mode == ScalingModeFit) {
        destination =
            UTCenterRectInRect(Rect(cell.origin, UTScaleSizeToFit(src.size, cell.size)), cell);
    }

    // The crop, the offset and the platform's source rectangle all count y
    // upward from the picture's bottom edge, flipped picture or not: the
    // source is taken as it is, so that the crop's own part shows and an
    // offset moves the photo as in a cell of the binary generation.
    photo.setFlipped(_template->flipped());
    context->drawImage(photo, destination, visible, CompositingOperation::SourceAtop, 1);
    context->setColor(blackColor());
}

// Only the screen shows a placeholder: a highlighted fill and a 1-based label, so cell 0 reads 1.
// Printing and offscreen drawing leave the cell blank.
void TemplateRenderer::render1xEmptyCell(const Rect& cell, int32_t cellIndex) {
    GraphicsContext* context = GraphicsContext::currentContext();
    if (isDrawingToScreen()) {
        context->setFillColor(controlHighlightColor());
        context->rectFill(cell);
        const QString label =
            stringWithFormat(localizedString(key(kCellNumberLabelKey)), cellIndex + 1);
        TMLabelText::drawInRect(label, cell, gridColor());
    }
    context->setColor(blackColor());
}

namespace {

// Each thumbnail gets its own renderer, offscreen and without an image source, so property-list
// photo cells draw nothing.
class RendererThumbnailDrawer final : public TemplateThumbnailDrawer {
public:
    void drawThumbnail(const TemplateHandleRef& handle, Rect bounds) override {
        TemplateRenderer renderer;
        renderer.setTemplate(handle);
        renderer.setIsRenderingOffscreen(true);
        renderer.setDrawingThumbnail(true);
        renderer.renderInRect(bounds);
    }
};

} // namespace

// A function-local static: one shared drawer, made on first use.
TemplateThumbnailDrawer& TemplateRenderer::thumbnailDrawer() {
    static RendererThumbnailDrawer drawer;
    return drawer;
}
