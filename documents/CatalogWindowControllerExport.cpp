// The catalog window's Export command: selected photos written one by one as
// image files into a folder, through the document's export exporter.

#include "catalog/PhotoExport.h"
#include "catalog/PhotoExportJob.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "layout/Exporter.h"
#include "platform/foundation/HeldFolder.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ModalAlert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Looks up the localized string for a Latin-1 key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

} // namespace

// ---------------------------------------------------------------------------
// The command and its accessory

void CatalogWindowController::makeExportAccessoryView() {
    // The accessory is built once and owned through the unique_ptr; every control is a child of
    // the view, so all go with it. Its values are filled in by exportSelection() each time.
    _exportAccessoryViewPanther = std::make_unique<QWidget>();
    QWidget* view = _exportAccessoryViewPanther.get();
    auto* form = new QFormLayout(view);
    auto* formatRow = new QHBoxLayout;
    _exporterNamesPopupPanther = new QComboBox(view);
    _exporterOptionsButtonPanther = new QPushButton(text("EXPORT_OPTIONS"), view);
    formatRow->addWidget(_exporterNamesPopupPanther);
    formatRow->addWidget(_exporterOptionsButtonPanther);
    form->addRow(text("EXPORT_FORMAT"), formatRow);
    _exportCreateThumbnailSwitchPanther = new QCheckBox(text("EXPORT_THUMBNAIL"), view);
    form->addRow(QString(), _exportCreateThumbnailSwitchPanther);
    _exportPreserveEXIFSwitchPanther = new QCheckBox(text("EXPORT_PRESERVE_EXIF"), view);
    form->addRow(QString(), _exportPreserveEXIFSwitchPanther);
    _exportEmbedColorSyncSwitchPanther = new QCheckBox(text("EXPORT_EMBED_PROFILE"), view);
    form->addRow(QString(), _exportEmbedColorSyncSwitchPanther);
    _exportIgnoreCropsSwitchPanther = new QCheckBox(text("EXPORT_IGNORE_CROPS"), view);
    form->addRow(QString(), _exportIgnoreCropsSwitchPanther);
    _exportMakeDefaultButtonPanther = new QPushButton(text("EXPORT_MAKE_DEFAULT"), view);
    form->addRow(QString(), _exportMakeDefaultButtonPanther);

    // User choices only: filling the controls in exportSelection() sends nothing.
    connect(_exporterNamesPopupPanther, &QComboBox::activated, this,
            &CatalogWindowController::exporterNameChanged);
    connect(_exporterOptionsButtonPanther, &QPushButton::clicked, this,
            &CatalogWindowController::doExporterOptions);
    for (QCheckBox* box : {_exportCreateThumbnailSwitchPanther, _exportPreserveEXIFSwitchPanther,
                           _exportEmbedColorSyncSwitchPanther, _exportIgnoreCropsSwitchPanther})
        connect(box, &QCheckBox::clicked, this, [this, box] { exportOptionChanged(box); });
    connect(_exportMakeDefaultButtonPanther, &QPushButton::clicked, this,
            &CatalogWindowController::doMakeDefault);
}

void CatalogWindowController::exportSelection(QAction*) {
    CatalogDocument* doc = catalogDocument();
    // Nothing happens without a document or a selection.
    if (!doc || !getSelection())
        return;
    if (!doc->exporter())
        doc->setExporter(std::make_shared<Exporter>());
    Exporter& exporter = *doc->exporter();
    if (!_exportAccessoryViewPanther)
        makeExportAccessoryView();

    QComboBox* names = exporterNamesPopup();
    names->clear();
    names->addItems(exporter.exporterNames());
    // The list is rebuilt on each export; if the active name is not among the names, findText
    // gives -1 and no item is current.
    names->setCurrentIndex(names->findText(exporter.activeExporterName()));
    exporterOptionsButton()->setEnabled(exporter.optionsAvailable());
    exportCreateThumbnailSwitch()->setChecked(exporter.createsThumbnail());
    exportPreserveEXIFSwitch()->setChecked(exporter.createsEXIF());
    exportEmbedColorSyncSwitch()->setChecked(exporter.usesColorSync());
    exportIgnoreCropsSwitch()->setChecked(exporter.ignoresCrop());
    showWindow();

    // The file dialog creates folders itself.
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.chooseDirectories = true;
    request.title = text("EXPORT");
    request.prompt = text("EXPORT");
    request.accessory = exportAccessoryView();
    // The sheet's result goes to exportPanelDidEnd() only while the controller still exists.
    ModalAlert::beginPanelSheet(window(), request,
                                [self = QPointer(this)](const QStringList& folders) {
                                    if (self)
                                        self->exportPanelDidEnd(folders);
                                });
}

void CatalogWindowController::exporterNameChanged() {
    CatalogDocument* doc = catalogDocument();
    if (!doc || !doc->exporter())
        return;
    // The options button is refreshed because the newly active exporter may or may not offer
    // options.
    doc->exporter()->setActiveExporter(exporterNamesPopup()->currentText());
    exporterOptionsButton()->setEnabled(doc->exporter()->optionsAvailable());
}

void CatalogWindowController::doExporterOptions() {
    CatalogDocument* doc = catalogDocument();
    if (doc && doc->exporter())
        doc->exporter()->options();
}

void CatalogWindowController::exportOptionChanged(QObject* sender) {
    CatalogDocument* doc = catalogDocument();
    if (!doc || !doc->exporter())
        return;
    Exporter& exporter = *doc->exporter();
    // Each switch maps to one exporter setting; a sender that matches none changes nothing.
    if (sender == exportCreateThumbnailSwitch())
        exporter.setCreatesThumbnail(exportCreateThumbnailSwitch()->isChecked());
    else if (sender == exportPreserveEXIFSwitch())
        exporter.setCreatesEXIF(exportPreserveEXIFSwitch()->isChecked());
    else if (sender == exportEmbedColorSyncSwitch())
        exporter.setUsesColorSync(exportEmbedColorSyncSwitch()->isChecked());
    else if (sender == exportIgnoreCropsSwitch())
        exporter.setIgnoresCrop(exportIgnoreCropsSwitch()->isChecked());
}

void CatalogWindowController::doMakeDefault() {
    CatalogDocument* doc = catalogDocument();
    if (doc && doc->exporter())
        doc->exporter()->makeDefault();
}

// ---------------------------------------------------------------------------
// The run

void CatalogWindowController::exportPanelDidEnd(const QStringList& folders) {
    CatalogDocument* doc = catalogDocument();
    if (folders.isEmpty() || !doc || !doc->exporter())
        return;
    // The selection is read when the panel ends, not when the command began, and an absent one
    // becomes an empty list.
    const QList<int> selection = getSelection().value_or(QList<int>());
    // A non-empty scripting refusal stops the export with a beep and no message.
    if (!doc->scriptingRefusal().isEmpty()) {
        ModalAlert::beep();
        return;
    }
    PhotoExportJob::Settings settings;
    // Held from the choice on: a card pulled before the job's first photo
    // would otherwise leave it the empty mount point to write into.
    settings.folder = std::make_shared<const HeldFolder>(folders.first());
    settings.taken = TakenName::Ask;
    settings.window = window();
    auto job = std::make_unique<PhotoExportJob>(doc->fileCatalog(), selection, *doc->exporter(),
                                                std::move(settings));
    // A job that refuses to run is reported in a critical sheet, and the unique_ptr deletes it on
    // return.
    if (!job->refusal().isEmpty()) {
        ModalAlert::Request alert(text("EXPORT_FAIL_TITLE"), job->refusal());
        alert.style = ModalAlert::Style::Critical;
        ModalAlert::beginSheet(window(), alert, [](int) {});
        return;
    }
    // Progress is shown only when more than one photo is exported.
    if (selection.size() > 1)
        showProgressOf(*job, int(selection.size()));
    // The job is released only when the document accepts it; a refused job is deleted as the
    // unique_ptr goes out of scope.
    if (doc->startJob(job.get()))
        job.release();
}
