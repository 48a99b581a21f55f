/*
 * Gives scripts one photo of a catalog by its serial number, reading and writing the catalog's
 * attributes at the index that number has now. Every getter and setter first calls index(), which
 * locks the weak catalog and searches it, so a deleted entry or a closed document makes getters
 * answer neutral values and setters do nothing. Each setter compares the new value with the
 * current one, so a value that is already held writes nothing and queues no notice. The export
 * command checks every argument, stores the options on the document's exporter, starts a job for
 * this one index and answers the suspended command when the job finishes.
 */
#include "catalog/CatalogEntry.h"

#include "catalog/CatalogOwner.h"
#include "catalog/ImageFileExporter.h"
#include "catalog/PhotoExport.h"
#include "catalog/PhotoExportJob.h"
#include "catalog/VQFileCatalog.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/system/ScriptCommand.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Compression qualities run from the least (0) to lossless (1024).
constexpr int kLowestQuality = 0;
constexpr int kHighestQuality = 1024;

} // namespace

// A factor of 1.25 gives lround(0.25 * 100) = 25, and a factor of 0.5 gives -50; lround rounds
// halves away from zero.
int percentFromFactor(float factor) {
    return int(std::lround((double(factor) - 1.0) * 100.0));
}

// A percent of 150 is clamped to 100 and gives 2.0; a percent of -30 gives 0.7.
float factorFromPercent(double percent) {
    return float(std::clamp(percent, -100.0, 100.0) * 0.01 + 1.0);
}

// A null document, or an index whose serial-number attribute is not a valid QVariant, gives no
// entry. Otherwise the entry is built from the serial number alone, so it keeps pointing at that
// photo when later inserts or removals move its index.
std::shared_ptr<CatalogEntry> CatalogEntry::initWithEntryInDocument(int index,
                                                                    CatalogOwner* document) {
    if (!document)
        return nullptr;
    const QVariant serial =
        document->sharedFileCatalog()->getFileAttributeAtIndex(kCatalogAttrSerialNumber, index);
    if (!serial.isValid())
        return nullptr;
    return std::make_shared<CatalogEntry>(serial.toInt(), document);
}

// A null document leaves the weak pointer empty, so every later lookup answers -1 and every setter
// does nothing.
CatalogEntry::CatalogEntry(int serialNumber, CatalogOwner* document)
    : _serialNumber(serialNumber), _myCatalog(document ? document->sharedFileCatalog() : nullptr) {}

// The list is built once, on the first call, and the same reference is returned after that.
const QStringList& CatalogEntry::kvcKeys() {
    static const QStringList keys{
        key("sharpness"), key("path"),     key("brightness"),  key("crop"), key("dimensions"),
        key("offset"),    key("selected"), key("saturation"),  key("name"), key("contrast"),
        key("rotation"),  key("marked"),   key("serialNumber")};
    return keys;
}

CatalogOwner* CatalogEntry::document() const {
    const std::shared_ptr<VQFileCatalog> catalog = _myCatalog.lock();
    return catalog ? catalog->document() : nullptr;
}

// The document holds its catalog as long as it is the catalog's document.
VQFileCatalog* CatalogEntry::catalog() const {
    const std::shared_ptr<VQFileCatalog> catalog = _myCatalog.lock();
    // A catalog that is still alive but has forgotten its document counts as gone, so entries then
    // behave as if they had been deleted.
    return catalog && catalog->document() ? catalog.get() : nullptr;
}

// The index is looked up again on every call because inserts and removals in the catalog move
// entries around. Callers treat any negative answer as "gone".
int CatalogEntry::index() const {
    VQFileCatalog* entries = catalog();
    return entries ? entries->findSerialNumber(_serialNumber) : -1;
}

QString CatalogEntry::displayname() const {
    const int at = index();
    // When index() is non-negative, catalog() was just found non-null, so it is dereferenced here
    // without a second check.
    return at < 0 ? QString() : catalog()->getFileAttributeAtIndex(kCatalogAttrName, at).toString();
}

QString CatalogEntry::pathname() const {
    const int at = index();
    return at < 0 ? QString() : catalog()->getFileAttributeAtIndex(kCatalogAttrPath, at).toString();
}

bool CatalogEntry::selected() const {
    const int at = index();
    return at >= 0 && catalog()->getFileAttributeAtIndex(kCatalogAttrSelected, at).toBool();
}

void CatalogEntry::setSelected(bool flag) {
    // Comparing with the current value first means that selecting an entry that is already
    // selected queues no notice.
    if (flag != selected())
        setAttribute(kCatalogAttrSelected, flag);
}

bool CatalogEntry::marked() const {
    const int at = index();
    return at >= 0 && catalog()->getFileAttributeAtIndex(kCatalogAttrMarked, at).toBool();
}

void CatalogEntry::setMarked(bool flag) {
    if (flag != marked())
        setAttribute(kCatalogAttrMarked, flag);
}

// The catalog stores a float factor, and this converts it to a percent; a missing entry reads as
// 0.
int CatalogEntry::percentOf(int attribute) const {
    const int at = index();
    if (at < 0)
        return 0;
    return percentFromFactor(catalog()->getFileAttributeAtIndex(attribute, at).toFloat());
}

void CatalogEntry::setPercent(int attribute, int percent) {
    // The percent is clamped before it is compared, so 250 and 100 count as the same value. A
    // stored factor of 1.004 reads as 0, so setting 0 on it writes nothing.
    percent = std::clamp(percent, -100, 100);
    if (percent != percentOf(attribute))
        setAttribute(attribute, factorFromPercent(percent));
}

int CatalogEntry::saturation() const {
    return percentOf(kCatalogAttrSaturation);
}

void CatalogEntry::setSaturation(int percent) {
    setPercent(kCatalogAttrSaturation, percent);
}

int CatalogEntry::brightness() const {
    return percentOf(kCatalogAttrBrightness);
}

void CatalogEntry::setBrightness(int percent) {
    setPercent(kCatalogAttrBrightness, percent);
}

int CatalogEntry::contrast() const {
    return percentOf(kCatalogAttrContrast);
}

void CatalogEntry::setContrast(int percent) {
    setPercent(kCatalogAttrContrast, percent);
}

int CatalogEntry::sharpness() const {
    const int at = index();
    return at < 0 ? 0 : catalog()->getFileAttributeAtIndex(kCatalogAttrSharpness, at).toInt();
}

void CatalogEntry::setSharpness(int sharpness) {
    // Values outside 0 to 8 are clamped rather than refused; for example, 12 is stored as 8.
    sharpness = std::clamp(sharpness, 0, 8);
    if (sharpness != this->sharpness())
        setAttribute(kCatalogAttrSharpness, sharpness);
}

int CatalogEntry::rotation() const {
    const int at = index();
    // The rotation is stored as a double and is rounded to whole degrees when it is read.
    return at < 0 ? 0
                  : int(std::lround(
                        catalog()->getFileAttributeAtIndex(kCatalogAttrRotation, at).toDouble()));
}

void CatalogEntry::setRotation(int degrees) {
    static constexpr int kTaken[] = {0, 90, -90, 180, -180, 270, -270};
    // Any other angle, such as 45, is ignored without an error or a notice.
    if (std::find(std::begin(kTaken), std::end(kTaken), degrees) == std::end(kTaken))
        return;
    if (degrees != rotation())
        setAttribute(kCatalogAttrRotation, degrees);
}

QString CatalogEntry::crop() const {
    const int at = index();
    return stringFromRect(at < 0 ? kZeroRect : catalog()->getFileImageCropAtIndex(at));
}

bool CatalogEntry::setCrop(const QString& rect) {
    // A text that does not parse, or a crop with a negative width or height, is refused with
    // false. A missing entry, or a crop equal to the current one, answers true without writing
    // anything.
    const std::optional<Rect> crop = rectFromExactString(rect);
    if (!crop || crop->width() < 0 || crop->height() < 0)
        return false;
    const int at = index();
    // The current crop is compared in its text form, read back through rectFromString.
    if (at < 0 || *crop == rectFromString(this->crop()))
        return true;
    // The crop has its own catalog setter rather than going through setAttribute, so the notice is
    // queued here by calling changed().
    catalog()->setFileImageCropAtIndexTo(at, *crop);
    changed();
    return true;
}

QString CatalogEntry::offset() const {
    const int at = index();
    return stringFromPoint(at < 0 ? kZeroPoint : catalog()->getFileImageOffsetAtIndex(at));
}

bool CatalogEntry::setOffset(const QString& point) {
    // Only the parse can fail; a missing entry or an unchanged offset still answers true.
    const std::optional<Point> offset = pointFromExactString(point);
    if (!offset)
        return false;
    const int at = index();
    if (at < 0 || *offset == pointFromString(this->offset()))
        return true;
    catalog()->setFileImageOffsetAtIndexTo(at, *offset);
    changed();
    return true;
}

QString CatalogEntry::dimensions() const {
    const int at = index();
    return stringFromSize(at < 0 ? kZeroSize : catalog()->getFileImageSizeAtIndex(at));
}

// A missing entry makes this a silent no-op, with no notice queued.
void CatalogEntry::setAttribute(int attribute, const QVariant& value) {
    const int at = index();
    if (at < 0)
        return;
    catalog()->setFileAttributeAtIndexToValue(attribute, at, value);
    changed();
}

void CatalogEntry::changed() const {
    const std::shared_ptr<VQFileCatalog> catalog = _myCatalog.lock();
    if (!catalog || !catalog->document())
        return;
    // The shared catalog keeps the queued notice's object alive until it is posted.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(key(kVQFileCatalogPropertyChangedNotify), catalog),
        NotificationQueue::PostASAP,
        NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

namespace {

// Why the folder held cannot take an export; empty when it can. Asked of the
// folder held, as the job will write there, with the rights it will write with.
QString folderRefusal(const HeldFolder& folder) {
    // The job's own folder checks run first. Then access is tested on the held descriptor with the
    // effective IDs (AT_EACCESS), and errno supplies the reason text.
    if (const QString refusal = PhotoExportJob::folderRefusal(folder); !refusal.isEmpty())
        return refusal;
    if (::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("The folder \"%1\" cannot be written to: %2")
            .arg(folder.path(), qt_error_string(errno));
    return {};
}

} // namespace

void CatalogEntry::handleExportScriptCommand(ScriptCommand& command) {
    // The checks run in a fixed order: the entry must still exist, then the document must not be
    // busy, then the quality, the folder and the format are checked. No setting is changed until
    // every check has passed.
    CatalogOwner* document = this->document();
    const int at = index();
    if (!document || at < 0) {
        command.setErrorString(
            QStringLiteral("The photo %1 is no longer in the catalog.").arg(_serialNumber));
        return;
    }
    if (const QString refusal = document->scriptingRefusal(); !refusal.isEmpty()) {
        command.setErrorString(refusal, ScriptCommand::Failure::Busy);
        return;
    }
    if (command.hasArgument(key("Quality"))) {
        // The quality is read as a long long before any narrowing, so a huge number is refused
        // rather than wrapped. A quality of 5000 gets the error "from 0 to 1024".
        const qlonglong quality = command.argument(key("Quality")).toLongLong();
        if (quality < kLowestQuality || quality > kHighestQuality) {
            command.setErrorString(QStringLiteral("\"Quality\" must be a number from %1 to %2.")
                                       .arg(kLowestQuality)
                                       .arg(kHighestQuality));
            return;
        }
    }
    const std::shared_ptr<ImageFileExporter> exporter = document->photoExporter();

    // Arguments that cannot work are refused before anything is read or written.
    QString folder;
    if (command.hasArgument(key("File"))) {
        // A leading tilde in the folder is expanded. Without a "File" argument the desktop folder
        // is created if needed; the mkpath result is not checked, and folderRefusal reports a
        // folder that still cannot be used.
        folder = FileAccess::expandTilde(command.argument(key("File")).toString());
    } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir().mkpath(folder);
    }
    // Held from the call on: a card pulled before the job's first photo
    // would otherwise leave it the empty mount point to write into.
    auto held = std::make_shared<const HeldFolder>(folder);
    if (const QString refusal = folderRefusal(*held); !refusal.isEmpty()) {
        command.setErrorString(QStringLiteral("File: %1").arg(refusal));
        return;
    }
    // The format is checked before setActiveExporter runs, so a refused call leaves the exporter's
    // settings as they were.
    if (command.hasArgument(key("Format")) &&
        !exporter->exporterNames().contains(command.argument(key("Format")).toString())) {
        command.setErrorString(QStringLiteral("Format: \"%1\" is none of the export formats (%2).")
                                   .arg(command.argument(key("Format")).toString(),
                                        exporter->exporterNames().join(QStringLiteral(", "))));
        return;
    }
    // The choices stay on the catalog's exporter, as its settings.
    if (command.hasArgument(key("Format")))
        exporter->setActiveExporter(command.argument(key("Format")).toString());
    // Only the arguments that are present are applied; any flag that is left out keeps the
    // exporter's current setting.
    const auto flag = [&](const char* name, void (ImageFileExporter::*set)(bool)) {
        if (command.hasArgument(key(name)))
            ((*exporter).*set)(command.argument(key(name)).toBool());
    };
    flag("EmbedColorsync", &ImageFileExporter::setUsesColorSync);
    flag("CreateThumbnail", &ImageFileExporter::setCreatesThumbnail);
    flag("PreserveEXIF", &ImageFileExporter::setCreatesEXIF);
    if (command.hasArgument(key("Quality")))
        exporter->setSpatialQuality(command.argument(key("Quality")).toInt());

    // A script is never asked: a taken name without "Replacing" is refused,
    // and a failed write is the call's error, not an alert.
    PhotoExportJob::Settings settings;
    settings.folder = std::move(held);
    // A missing "Replacing" refuses a name that is already taken, true replaces the existing file,
    // and false skips the write.
    settings.taken = !command.hasArgument(key("Replacing"))        ? TakenName::Refuse
                     : command.argument(key("Replacing")).toBool() ? TakenName::Replace
                                                                   : TakenName::Skip;
    auto job = std::make_unique<PhotoExportJob>(*catalog(), QList<int>{at}, *exporter,
                                                std::move(settings));
    const std::shared_ptr<ScriptReply> reply = command.suspendExecution();
    PhotoExportJob* running = job.get();
    // The connection uses the job as its context, so it is dropped when the job is deleted. The
    // reply carries the job's error text.
    QObject::connect(running, &Job::finished, running,
                     [reply, running] { reply->answer(running->error()); });
    // When startJob returns false, the job stays with the caller and the unique_ptr deletes it on
    // return. Only a started job has its ownership given up.
    if (!document->startJob(job.get())) {
        reply->answer(QStringLiteral("Other work of the catalog is running."));
        return;
    }
    job.release();
}

ScriptDispatcher CatalogEntry::scriptCommands() {
    ScriptDispatcher dispatcher;
    // The handler captures this, so the dispatcher must not be used after the entry is destroyed.
    dispatcher.registerCommand(key("Export"),
                               [this](ScriptCommand& c) { handleExportScriptCommand(c); });
    return dispatcher;
}
