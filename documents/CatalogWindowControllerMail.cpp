// The catalog window's Print to E-mail command.
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "layout/TemplateMapper.h"
#include "layout/TemplateRenderer.h"
#include "layout/TemplateView.h"
#include "layout/VQMailer.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/GeometryUtilities.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

constexpr int kDefaultScriptQuality = 512;
constexpr Size kDefaultScriptDimensions{320, 240};
constexpr char kFolderFormat[] = "vyx%d";
constexpr char kBody[] = "\n\n";
// Of a failed send's reason, the lines the alert shows.
constexpr int kShownErrorLines = 8;

void selectTag(QComboBox* popUp, int tag) {
    popUp->setCurrentIndex(std::max(0, popUp->findData(tag)));
}

// What a stopped print to e-mail says: that nothing was sent, and where the
// images made before the stop are. A folder that got none goes.
QString stoppedMessage(const QString& folder) {
    if (QDir(folder).isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden) &&
        QDir().rmdir(folder))
        return text("PTE_STOPPED");
    return stringWithFormat(text("PTE_STOPPED_KEPT"), folder);
}

} // namespace

Size CatalogWindowController::pteDimensionsForTag(int tag) {
    switch (tag) {
    case -1:
        return {320, 240};
    case 1:
        return {1280, 960};
    default:
        return {640, 480};
    }
}

int CatalogWindowController::pteSpatialQualityForTag(int tag) {
    switch (tag) {
    case -1:
        return 256;
    case 1:
        return 512;
    default:
        return 768;
    }
}

void CatalogWindowController::makePTEConfigWindow() {
    _pteConfigWindow = new QDialog(window());
    _pteConfigWindow->setWindowTitle(text("PTE_TITLE"));
    auto* layout = new QVBoxLayout(_pteConfigWindow);
    auto* form = new QFormLayout;
    _pteDimsPopup = new QComboBox(_pteConfigWindow);
    _pteDimsPopup->addItem(text("PTE_DIMS_SMALL"), -1);
    _pteDimsPopup->addItem(text("PTE_DIMS_MEDIUM"), 0);
    _pteDimsPopup->addItem(text("PTE_DIMS_LARGE"), 1);
    form->addRow(text("PTE_DIMENSIONS"), _pteDimsPopup);
    _pteQualityPopup = new QComboBox(_pteConfigWindow);
    // Named and ordered by the quality each tag writes: tag 1 is the middle one.
    _pteQualityPopup->addItem(text("PTE_QUALITY_LOW"), -1);
    _pteQualityPopup->addItem(text("PTE_QUALITY_MEDIUM"), 1);
    _pteQualityPopup->addItem(text("PTE_QUALITY_HIGH"), 0);
    form->addRow(text("PTE_QUALITY"), _pteQualityPopup);
    _pteCountField = new QLabel(_pteConfigWindow);
    form->addRow(text("PTE_COUNT"), _pteCountField);
    _pteDataSizeField = new QLabel(_pteConfigWindow);
    form->addRow(text("PTE_SIZE"), _pteDataSizeField);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(_pteConfigWindow);
    _pteCancelButton = buttons->addButton(text("CANCEL"), QDialogButtonBox::RejectRole);
    _pteComposeButton = buttons->addButton(text("PTE_COMPOSE"), QDialogButtonBox::AcceptRole);
    _pteComposeButton->setDefault(true);
    layout->addWidget(buttons);

    // User choices only: selecting the items in printToEmail() sends nothing.
    for (QComboBox* popUp : {_pteDimsPopup, _pteQualityPopup})
        connect(popUp, &QComboBox::activated, this, [this, popUp] { pteSettingChanged(popUp); });
    for (QPushButton* button : {_pteCancelButton, _pteComposeButton})
        connect(button, &QPushButton::clicked, this, [this, button] { pteSettingChanged(button); });
}

void CatalogWindowController::printToEmail() {
    if (!catalogDocument())
        return;
    if (!_pteConfigWindow)
        makePTEConfigWindow();
    selectTag(_pteDimsPopup, 0);
    selectTag(_pteQualityPopup, 0);
    calcPTEValues();
    showWindow();
    ModalAlert::beginDialogSheet(window(), *_pteConfigWindow, [self = QPointer(this)](int code) {
        if (self)
            self->configPTEDidEnd(code);
    });
}

void CatalogWindowController::pteSettingChanged(QObject* sender) {
    if (!_pteConfigWindow)
        return;
    if (sender == _pteCancelButton)
        _pteConfigWindow->done(0);
    else if (sender == _pteComposeButton)
        _pteConfigWindow->done(1);
    else
        calcPTEValues();
}

QList<Rect> CatalogWindowController::pteAreasHoldingPhotos() {
    CatalogDocument* doc = catalogDocument();
    const TemplateHandleRef master = doc ? doc->masterTemplate() : nullptr;
    const TemplateMapperRef mapper = doc ? doc->templateMapper() : nullptr;
    if (!master || !mapper)
        return {};
    const Rect page = master->pageRect();
    const Rect frame(0, 0, page.size.width, page.size.height);
    TemplateView view;
    view.setFrame(frame);
    const TemplateMapperRef copy = mapper->copy();
    copy->setDestinationDevice(DestinationOutput);
    const QStringList areas = mapper->masterPrintAreaRects();
    view.setTemplate(master);
    view.setImageSource(copy.get());
    view.setAllowsUserInteraction(false);
    view.setPreRender(true);
    view.setRenderDPI(72);
    view.renderer().setRenderDPI(72);
    view.renderer().setIsPrintingToDisk(true);

    QList<Rect> found;
    const int32_t pageCount = copy->pageCount();
    for (int32_t p = 0; p < pageCount; ++p) {
        copy->setCurrentPageNum(p);
        for (const QString& area : areas) {
            const Rect r = UTMapRect(page, frame, insetRect(rectFromString(area), 1, 1));
            if (view.photoIntersectsRect(r))
                found << r;
        }
    }
    return found;
}

bool CatalogWindowController::pteLeavesOutPhotos() {
    CatalogDocument* doc = catalogDocument();
    const std::optional<QList<int>> placed = getMarked();
    return doc && placed && std::any_of(placed->cbegin(), placed->cend(), [doc](int index) {
               return doc->fileCatalog().leftOutOfOutputAt(index);
           });
}

namespace {

// The largest width and the largest height among the areas.
Size largestSides(const QList<Rect>& areas) {
    Size largest = kZeroSize;
    for (const Rect& r : areas) {
        largest.width = std::max(largest.width, r.size.width);
        largest.height = std::max(largest.height, r.size.height);
    }
    return largest;
}

// The scale at which the largest of the areas fits the size.
float scaleFittingAreas(const QList<Rect>& areas, float width, float height) {
    const Size largest = largestSides(areas);
    return std::min(width / largest.width, height / largest.height);
}

// The resolution at which the largest of the areas fits the size; 72 for none.
int dpiFittingAreas(const QList<Rect>& areas, float width, float height) {
    if (areas.isEmpty())
        return 72;
    return int(scaleFittingAreas(areas, width, height) * 72);
}

// Of the size estimate: tag 1 writes the middle quality, yet its files are
// reckoned the largest.
double sizeFactorForTag(int tag) {
    switch (tag) {
    case -1:
        return 0.08;
    case 1:
        return 0.25;
    default:
        return 0.16;
    }
}

// About the bytes of the areas' images at the size and quality: three bytes a
// pixel of each area at the scale it is rendered, times what the quality is
// reckoned to keep of them. A guess made as the pop-ups move, that neither
// renders nor encodes anything.
int64_t estimatedBytes(const QList<Rect>& areas, Size wanted, int qualityTag) {
    if (areas.isEmpty())
        return 0;
    const float s = scaleFittingAreas(areas, wanted.width, wanted.height);
    const double factor = sizeFactorForTag(qualityTag);
    double bytes = 0;
    for (const Rect& r : areas)
        bytes += (s * r.size.width) * (s * r.size.height) * 3 * factor;
    return int64_t(bytes);
}

} // namespace

int CatalogWindowController::calcPTEDPIwithWidthHeight(float width, float height) {
    return dpiFittingAreas(pteAreasHoldingPhotos(), width, height);
}

void CatalogWindowController::calcPTEValues() {
    const QList<Rect> areas = pteAreasHoldingPhotos();
    _pteFileCount = int(areas.size());
    const Size wanted = pteDimensionsForTag(_pteDimsPopup->currentData().toInt());
    _pteRenderDPI = dpiFittingAreas(areas, wanted.width, wanted.height);
    _pteDataSize = estimatedBytes(areas, wanted, _pteQualityPopup->currentData().toInt());
    _pteCountField->setText(QString::number(_pteFileCount));
    HostServices* services = HostServices::current();
    _pteDataSizeField->setText(services ? services->fileSizeString(_pteDataSize)
                                        : QString::number(_pteDataSize));
    _pteComposeButton->setEnabled(_pteFileCount != 0);
}

std::unique_ptr<Exporter> CatalogWindowController::pteExporter() const {
    // The command's own exporter: the document's print-to-disk choices, and a
    // folder sheet the user may open meanwhile, keep theirs.
    auto exporter = std::make_unique<Exporter>();
    exporter->setSpatialQuality(pteSpatialQualityForTag(_pteQualityPopup->currentData().toInt()));
    return exporter;
}

void CatalogWindowController::configPTEDidEnd(int returnCode) {
    _pteConfigWindow->hide();
    if (returnCode == 0)
        return;
    if (!renderAndMail(*pteExporter(), _pteRenderDPI, _pteFileCount))
        showBatchError();
}

bool CatalogWindowController::printToEmailWithDimensionsQuality(
    const QVariant& dimensions, const QVariant& quality, std::function<void(const QString&)> done) {
    const bool hasQuality = quality.isValid() && !quality.isNull();
    const bool hasDimensions = dimensions.isValid() && !dimensions.isNull();
    const Size size =
        hasDimensions ? sizeFromString(dimensions.toString()) : kDefaultScriptDimensions;
    const QList<Rect> areas = pteAreasHoldingPhotos();
    // Nothing to send is no failure: nothing is rendered or sent. Photos the
    // layout places that outputs leave out are named by the rendering.
    if (areas.isEmpty() && !pteLeavesOutPhotos()) {
        if (done)
            done(QString());
        return true;
    }
    Exporter exporter;
    exporter.setSpatialQuality(hasQuality ? quality.toInt() : kDefaultScriptQuality);
    return renderAndMail(exporter, dpiFittingAreas(areas, size.width, size.height), -1,
                         std::move(done));
}

bool CatalogWindowController::renderAndMail(const Exporter& exporter, int resolution, int count,
                                            std::function<void(const QString&)> done) {
    const QString folder = QDir(host().tempFolder())
                               .filePath(stringWithFormat(QString::fromLatin1(kFolderFormat),
                                                          int(QDateTime::currentSecsSinceEpoch())));
    QDir().mkpath(folder);
    return startBatch(
        folder, QString::fromLatin1(kDefaultBaseName), exporter, resolution, false,
        [self = QPointer(this), folder, count,
         done = std::move(done)](const std::optional<QStringList>& written) mutable {
            if (!self)
                return;
            // A script hears why; the user is told in an alert.
            if (!written && self->_batchLeftPhotosOut) {
                // Nothing is mailed without the photos it would show.
                const QString failure = stringWithFormat(text("PTE_NOT_READ"), self->batchError());
                if (done) {
                    done(failure);
                    return;
                }
                ModalAlert::Request alert(text("PTE_FAILED"), failure);
                alert.style = ModalAlert::Style::Critical;
                ModalAlert::beginSheet(self->window(), alert, [](int) {});
                return;
            }
            if (!written) {
                if (!done)
                    self->showBatchError();
                else if (self->batchError().isEmpty())
                    done(stoppedMessage(folder));
                else
                    done(self->batchError());
                return;
            }
            // Nothing written is nothing to send, and no failure.
            if (written->isEmpty()) {
                if (done)
                    done(QString());
                return;
            }
            self->mailImages(*written, count, folder, std::move(done));
        },
        text("PTE_TITLE"));
}

void CatalogWindowController::mailImages(const QStringList& written, int count,
                                         const QString& folder,
                                         std::function<void(const QString&)> done) {
    const int files = count < 0 ? int(written.size()) : count;
    const QString subject =
        stringWithFormat(text(files == 1 ? "SUBJECT_FORMAT1" : "SUBJECT_FORMAT2"), files);
    const QString route = UserDefaults::standardUserDefaults().stringForKey(
        QString::fromLatin1(VQMailer::kMailerRouteKey));
    VQMailer mailer;
    mailer.sendMessageWithSubject(
        subject, QString::fromLatin1(kBody), {}, written, route, false, this,
        [self = QPointer(this), folder, done = std::move(done)](bool sent, const QString& error) {
            const QString shown = ModalAlert::firstLines(error, kShownErrorLines);
            // What the alert leaves out goes to the log whole.
            if (shown != error)
                qWarning("%s", qPrintable(error));
            const QString failure =
                sent ? QString() : stringWithFormat(text("PTE_FAILED_MSG"), shown, folder);
            // A script hears how the hand-over ended, the user sees it in an alert.
            if (done) {
                done(failure);
                return;
            }
            if (sent || !self)
                return;
            // A bridge's whole error output would make the alert taller than
            // the screen: the first lines, the rest in the log.
            ModalAlert::Request alert(text("PTE_FAILED"), failure);
            alert.style = ModalAlert::Style::Critical;
            ModalAlert::beginSheet(self->window(), alert, [](int) {});
        });
}
