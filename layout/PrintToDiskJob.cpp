#include "layout/PrintToDiskJob.h"

#include "catalog/ImageFileExporter.h"
#include "catalog/VQFileCatalog.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NumberedFiles.h"
#include "platform/foundation/Vectorised.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/imaging/GraphicsExporter.h"
#include "platform/imaging/RecycledPixels.h"
#include "utilities/GeometryUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

constexpr double kPointsPerInch = 72.0;

// Without branches, so that the compiler does several pixels at a time.
VECTORISED bool isOpaqueRow(const QRgb* line, int count) {
    QRgb all = 0xFFFFFFFFu;
    for (int x = 0; x < count; ++x)
        all &= line[x];
    return (all >> 24) == 0xFF;
}

// An opaque pixel gains 0.
VECTORISED void flattenRow(QRgb* __restrict line, int count) {
    for (int x = 0; x < count; ++x) {
        const QRgb p = line[x];
        const QRgb clear = 255 - (p >> 24);
        line[x] = 0xFF000000u | ((((p >> 16) + clear) & 0xFF) << 16) |
                  ((((p >> 8) + clear) & 0xFF) << 8) | ((p + clear) & 0xFF);
    }
}

// A printed page is opaque: what the drawing left translucent shows the white
// paper under it. Afterwards every pixel of the premultiplied page is also a
// pixel of the same colour in 32-bit RGB. Rows a photo covers are only read.
void flattenOntoPaper(QImage& page) {
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        if (!isOpaqueRow(line, page.width()))
            flattenRow(reinterpret_cast<QRgb*>(page.scanLine(y)), page.width());
    }
}

// The part of the flattened page's pixels in `rect` as an opaque RGB picture
// (so the files hold no alpha channel), read in place when it lies on the
// page: the part is encoded before the page goes. The part is writable, so
// that setting its resolution does not copy it. Off the page is paper.
QImage pixelsIn(QImage& page, const QRect& rect) {
    if (rect.isEmpty())
        return {};
    if (!page.rect().contains(rect)) {
        QImage part(rect.size(), QImage::Format_RGB32);
        part.fill(Qt::white);
        QPainter(&part).drawImage(QPoint(0, 0), page, rect);
        return part;
    }
    return QImage(page.scanLine(rect.top()) + qsizetype(rect.left()) * 4, rect.width(),
                  rect.height(), page.bytesPerLine(), QImage::Format_RGB32);
}

QRect pixelRect(const Rect& rect) {
    return QRect(int(std::lround(rect.origin.x)), int(std::lround(rect.origin.y)),
                 int(std::lround(rect.size.width)), int(std::lround(rect.size.height)));
}

TemplatePageObjects copyOf(const TemplatePageObjects& objects) {
    TemplatePageObjects copy;
    copy.dictionaries = objects.dictionaries;
    for (const TMObjectRef& object : objects.objects)
        if (object)
            copy.objects.append(object->copy());
    return copy;
}

} // namespace

QString PrintToDiskJob::counterFilePath() {
    return QDir(FileAccess::expandTilde(text("USER_PATH"))).filePath(QStringLiteral(".ptdCounter"));
}

PrintToDiskJob::PrintToDiskJob(const TemplateMapper& layout, const VQFileCatalog& catalog,
                               const ImageFileExporter& exporter, Settings settings,
                               QObject* parent)
    : Job(text("PRINT_DISK"), parent), _settings(std::move(settings)), _exporter(exporter.clone()),
      _pageMessage(text("PTD_PAGE_MSG")), _fileMessage(text("PTD_FILE_MSG")),
      _writeFailed(text("PTD_WRITE_FAILED")), _counterRefused(text("PTD_COUNTER_REFUSED")),
      _folderGone(text("PTD_FOLDER_GONE")), _notReadPhoto(text("PTD_NOT_READ")),
      _notReadPhotos(text("PTD_NOT_READ_PHOTOS")) {
    if (_settings.counterPath.isEmpty())
        _settings.counterPath = counterFilePath();
    if (_settings.folder && _settings.folder->descriptor() < 0) {
        _refusal = stringWithFormat(text("PTD_FOLDER_REFUSED"), _settings.folder->path(),
                                    qt_error_string(_settings.folder->openError()));
        return;
    }
    const TemplateHandleRef master = layout.masterTemplate();
    if (!master) {
        _refusal = text("PTD_EMPTY_PAGE");
        return;
    }
    // Refused before anything is read: no bitmap could hold the page.
    if (_settings.resolution < 1) {
        _refusal = stringWithFormat(text("PTD_BAD_RESOLUTION"), _settings.resolution);
        return;
    }
    _master = master->snapshot();
    _pageObjects = _master->objectsOnPage(0);
    _catalog = catalog.snapshot();
    _catalog->setCancelFlag(cancelFlag());
    _layout = layout.snapshotCopy(_catalog, _master);
    // Cells render at the page's resolution, not at their photos' own: the
    // page is made at that resolution and scaling twice adds nothing to it.
    _layout->setDestinationDevice(DestinationOutput);
    _layout->setOutputProfile(nullptr);
    _layout->setBypassColorMatching(false);
    _layout->setPreferredDPI(float(_settings.resolution));
    _pageCount = _layout->pageCount();
    _areas = _layout->masterPrintAreaRects();
    _page = _master->pageRect();

    const double scale = _settings.resolution / kPointsPerInch;
    const double width = std::round(scale * _page.size.width);
    const double height = std::round(scale * _page.size.height);
    // Pages come of photos: without one in the layout there is none.
    if (_pageCount < 1) {
        _refusal = text("PTD_NOTHING_MARKED");
        return;
    }
    if (!(width >= 1) || !(height >= 1)) {
        _refusal = text("PTD_EMPTY_PAGE");
        return;
    }
    if (width * height * 4 > double(std::numeric_limits<int>::max())) {
        _refusal = stringWithFormat(text("PTD_TOO_LARGE"), int(std::min(width, 1e9)),
                                    int(std::min(height, 1e9)));
        return;
    }
    _frame = Rect(0, 0, float(scale * _page.size.width), float(scale * _page.size.height));
    // Until a page has been measured: its own pixels, and about as many again
    // for a photo drawn into its cell and for the photo decoded.
    setItemPixelsGuess(qsizetype(3 * width * height * 4));
}

PrintToDiskJob::~PrintToDiskJob() {
    // The work reads the snapshots: it ends before they go.
    cancel();
    wait();
}

RecycledPixels::Budget::Room PrintToDiskJob::pageRoom(TemplateMapper& layout, QSize size) const {
    RecycledPixels::Budget::Room photo;
    for (int32_t cell = 0, cells = layout.photoCellCount(); cell < cells; ++cell)
        if (const int32_t index = layout.sourceIndexForCell(cell); index >= 0) {
            const RecycledPixels::Budget::Room decode = _catalog->fullDecodeRoomAt(index);
            photo.bytes = std::max(photo.bytes, decode.bytes);
            photo.pictureBytes = std::max(photo.pictureBytes, decode.pictureBytes);
        }
    // Its pixels, a photo drawn into its cell (about the page's size at most),
    // and the largest photo decoded: they are decoded one at a time. All but
    // the photo's file and its decoder's room are pictures, which the last
    // page's memory serves.
    const qint64 pages = 2 * RecycledPixels::memoryFor(qint64(size.width()) * size.height() * 4);
    return {pages + photo.bytes, pages + photo.pictureBytes};
}

PrintToDiskJob::RenderedPage PrintToDiskJob::renderPage(int page) const {
    RenderedPage rendered;
    const std::shared_ptr<TemplateMapper> layout = _layout->copy();
    layout->setCurrentPageNum(page);
    const QSize size(int(std::round(_frame.size.width)), int(std::round(_frame.size.height)));
    // The page waits for room for all it will hold before it makes any of it:
    // one holding its pixels while it waits for its photo's room takes the
    // room of a page that could go on.
    const RecycledPixels::Budget::Room holds = RecycledPixels::Budget::workingOnItem()
                                                   ? pageRoom(*layout, size)
                                                   : RecycledPixels::Budget::Room();
    const RecycledPixels::Budget::Reservation room(holds.bytes, holds.pictureBytes);
    // On the memory of this thread's last page.
    QImage pixels = RecycledPixels::make(size, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull()) {
        rendered.error = stringWithFormat(text("PTD_TOO_LARGE"), int(_frame.size.width),
                                          int(_frame.size.height));
        return rendered;
    }
    TemplatePageObjects objects;
    {
        // Copying writes to the object copied (a text settles its archived
        // form), so the threads take their copies one at a time.
        std::lock_guard lock(_copyLock);
        objects = copyOf(_pageObjects);
    }
    TemplateRenderer renderer(_master, std::move(objects));
    renderer.setImageSource(layout.get());
    renderer.setRenderDPI(float(_settings.resolution));
    renderer.setIsPrintingToDisk(true);
    pixels.fill(Qt::white);
    {
        QPainter painter(&pixels);
        GraphicsContext context(painter, _frame.size, DestinationKind::Image, true);
        GraphicsContext::Focus focus(context);
        if (_settings.mirror) {
            AffineTransform mirrored;
            mirrored.translateXByYBy(_frame.size.width, 0);
            mirrored.scaleXByYBy(-1, 1);
            context.concat(mirrored);
        }
        renderer.renderInRect(_frame);
    }
    // A page cancelled while it was drawn (waiting on a web photo, say) is
    // never written: encoding it would only keep Cancel waiting.
    if (isCancelled())
        return rendered;
    flattenOntoPaper(pixels);
    const std::optional<QList<BezierPath>> cells = renderer.photoCellPathsInRect(_frame);
    // The cells of photos that could not be read stay empty: they hold no photo.
    QList<qsizetype> notReadCells;
    if (cells && !_catalog->unreadablePhotos().isEmpty())
        for (qsizetype i = 0; i < cells->size(); ++i) {
            const int index = layout->sourceIndexForCell(int32_t(i));
            if (index < 0 || !_catalog->unreadablePhotoAt(index))
                continue;
            notReadCells.append(i);
            if (!rendered.notRead.contains(index))
                rendered.notRead.append(index);
        }
    const auto photoIntersectsRect = [&](const Rect& rect) {
        if (!cells)
            return false;
        for (qsizetype i = 0; i < cells->size(); ++i)
            if (intersectsRect((*cells)[i].bounds(), rect) && !notReadCells.contains(i) &&
                !(layout->naturalImageBoundsForCell(int32_t(i)) == kZeroRect))
                return true;
        return false;
    };

    const std::unique_ptr<ImageFileExporter> exporter = _exporter->clone();
    const double pointsPerPixel = kPointsPerInch / _settings.resolution;
    for (const QString& area : _areas) {
        const Rect r = rectFromString(area);
        const Rect inset(r.origin.x + 1, r.origin.y + 1, r.size.width - 2, r.size.height - 2);
        Rect m = UTMapRect(_page, _frame, inset);
        if (isCancelled())
            return rendered;
        if (!photoIntersectsRect(m))
            continue;
        if (_settings.mirror)
            m = UTMirrorRect(m, _frame);
        QImage part = pixelsIn(pixels, pixelRect(m));
        // The file's size in points is its pixels at the chosen resolution, so
        // that it records that resolution, the same across and down. The cut
        // holds the only reference, which the exporter changes in place.
        const Size points{float(part.width() * pointsPerPixel),
                          float(part.height() * pointsPerPixel)};
        Image cut(std::move(part), points);
        std::optional<QByteArray> bytes = exporter->encodeImage(std::move(cut));
        if (!bytes) {
            rendered.error = exporter->errorString();
            return rendered;
        }
        rendered.files.append(std::move(*bytes));
    }
    return rendered;
}

void PrintToDiskJob::run() {
    if (!_refusal.isEmpty())
        return;
    Q_ASSERT(_settings.folder);
    // The extension goes after the whole name, dots in the base name and all.
    NumberedFiles files(_settings.folder, _settings.counterPath, [this](int n) {
        return _exporter->fileNameWithExtension(
            stringWithFormat(QStringLiteral("%@_%04d"), _settings.baseName, n) + QLatin1Char('.'));
    });
    runItems<RenderedPage>(
        _pageCount,
        [this](int page) {
            reportProgress(_writtenCount, total(), stringWithFormat(_pageMessage, page + 1));
            return renderPage(page);
        },
        [this, &files](int page, RenderedPage rendered) {
            return writePage(page, std::move(rendered), files);
        });
    // Whether it ran through, stopped or was cancelled, what it named lasts
    // before it says so.
    if (const NumberedFiles::Result synced = files.syncNames(); !synced.ok() && _error.isEmpty())
        _error = failure(synced);
    // Photos left out are told after whatever else stopped the job; a cancel
    // says enough.
    if (!_notRead.isEmpty() && !isCancelled()) {
        _onlyLeftOut = _error.isEmpty();
        _error += (_error.isEmpty() ? QString() : QStringLiteral("\n")) + leftOutMessage();
    }
    if (files.metDamagedCounter())
        _damagedCounter = _settings.counterPath;
}

bool PrintToDiskJob::writePage(int, RenderedPage rendered, NumberedFiles& files) {
    for (const int index : std::as_const(rendered.notRead))
        if (!_notRead.contains(index))
            _notRead.append(index);
    for (const QByteArray& bytes : std::as_const(rendered.files)) {
        if (isCancelled())
            return false;
        const NumberedFiles::Result file = files.write(bytes);
        if (!file.ok()) {
            _error = failure(file);
            return false;
        }
        _written << file.path;
        reportProgress(++_writtenCount, total(),
                       stringWithFormat(_fileMessage, QFileInfo(file.path).fileName()));
    }
    if (!rendered.error.isEmpty()) {
        const NumberedFiles::Result spent = files.spend();
        _error = spent.counterRefused ? failure(spent)
                                      : stringWithFormat(_writeFailed, spent.path, rendered.error);
        return false;
    }
    return true;
}

QString leftOutPhotosMessage(const QList<VQFileCatalog::UnreadablePhoto>& photos,
                             const QString& one, const QString& several) {
    QStringList lines;
    for (const VQFileCatalog::UnreadablePhoto& photo : photos)
        lines.append(QStringLiteral("\"%1\": %2").arg(photo.name, photo.why));
    return lines.size() == 1
               ? stringWithFormat(one, lines.first())
               : stringWithFormat(several, int(lines.size()), lines.join(QLatin1Char('\n')));
}

QString PrintToDiskJob::leftOutMessage() const {
    QList<VQFileCatalog::UnreadablePhoto> photos;
    for (const int index : _notRead)
        if (const std::optional<VQFileCatalog::UnreadablePhoto> photo =
                _catalog->unreadablePhotoAt(index))
            photos.append(*photo);
    return leftOutPhotosMessage(photos, _notReadPhoto, _notReadPhotos);
}

QString PrintToDiskJob::failure(const NumberedFiles::Result& file) const {
    if (file.counterRefused)
        return stringWithFormat(_counterRefused, file.path, FileAccess::kindOf(file.counterType));
    if (file.folderGone)
        return stringWithFormat(_folderGone, file.path);
    return stringWithFormat(
        _writeFailed, file.path,
        Exporter::errorStringForCode(GraphicsExporter::errorForSystemError(file.error)));
}
