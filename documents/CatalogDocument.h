#pragma once

#include "catalog/CatalogOwner.h"
#include "framework/model/GenericDocument.h"
#include "photoview/PhotoCatalogDocument.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Geometry.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

class CatalogEntry;
class Exporter;
class ScriptCommand;
class ScriptDispatcher;
class TemplateHandle;
class TemplateMapper;
class VQFileCatalog;
class WindowController;
class CatalogWindowController;

// The document type, its one file extension and the version of its file.
inline constexpr char kCatalogDocumentType[] = "Photo Catalog";
inline constexpr char kCatalogDocumentExtension[] = "lumisk";
inline constexpr int kCatalogFileFormat = 512;

// User defaults of the application's enhancement defaults (texts of numbers).
inline constexpr char kDefaultSharpnessKey[] = "default_sharpness";
inline constexpr char kDefaultContrastKey[] = "default_contrast";
inline constexpr char kDefaultSaturationKey[] = "default_saturation";
inline constexpr char kDefaultBrightnessKey[] = "default_brightness";

// Undo action names of the document's settings.
inline constexpr char kDefUsageAction[] = "DEF_USAGE";
inline constexpr char kDefSharpnessAction[] = "DEF_SHARPNESS";
inline constexpr char kDefContrastAction[] = "DEF_CONTRAST";
inline constexpr char kDefSaturationAction[] = "DEF_SATURATION";
inline constexpr char kDefBrightnessAction[] = "DEF_BRIGHTNESS";
inline constexpr char kTemplateChangeAction[] = "TEMPLATE_CHANGE";
inline constexpr char kPanelSwitchAction[] = "PANEL_SWITCH";
inline constexpr char kArrangeModeAction[] = "ARRANGE_MODE";
inline constexpr char kScaleModeAction[] = "SCALE_MODE";
inline constexpr char kPtdSettingAction[] = "PTD_SETTING";
inline constexpr char kPrintSettingAction[] = "PRINT_SETTING";

// Posted (queued, coalesced) with the document as object, as
// kPixelEnhancemntChangedNotify is.
inline constexpr char kScaleModeChangedNotify[] = "ScaleModeChangedNotify";
inline constexpr char kArrangementModeChangedNotify[] = "ArrangementModeChangedNotify";

// User-defaults key of the print-to-disk exporter default, an exporter dictionary.
inline constexpr char kPtdExportDefaultConfigKey[] = "ptdExportDefaultConfigKey";

// The panels of a catalog window.
enum DocumentPanel : int { DocumentPanelPhotograph = 0, DocumentPanelLayout = 1 };

// The "Photo Catalog" document: one file, one window, one photo catalog laid out
// on one master template. It owns the catalog, the layout mapper, the page set-up,
// the two exporters (export of photos, print to disk), the print and print-to-disk
// settings and the enhancement values of photos that have none of their own.
// Every setting the user changes through it is undoable under a named action.
//
// Its file is one archived dictionary. A file is checked whole before the document
// takes anything from it, so a damaged file, opened or reverted to, changes nothing.
// Undo, change counting and the file name come from the document base.
class CatalogDocument : public GenericDocument, public CatalogOwner, public PhotoCatalogDocument {
    Q_OBJECT

public:
    // Settings come from the settings store as they are now; later changes of the
    // store leave the document alone.
    CatalogDocument();
    ~CatalogDocument() override;

    // The type the document controller knows the document by; the application
    // registers it as it starts.
    static DocumentController::DocumentType documentType();

    Document& photoDocument() override { return *this; }
    VQFileCatalog& fileCatalog() const override { return *_fileCatalog; }
    std::shared_ptr<VQFileCatalog> sharedFileCatalog() const override { return _fileCatalog; }

    // What the catalog and its scripted entries ask of the document.
    UndoManager* undoManager() override { return GenericDocument::undoManager(); }
    void updateChangeCount(ChangeType change) override {
        GenericDocument::updateChangeCount(change);
    }
    QString fileName() const override { return GenericDocument::fileName(); }
    QObject* documentObject() override { return this; }
    // The exporter of photo export, made when none is set.
    std::shared_ptr<ImageFileExporter> photoExporter() override;
    QWidget* alertWindow() const override;
    // While a job runs, scripts are refused with a reason that names it.
    QString scriptingRefusal() const override;
    bool startJob(Job* job) override { return GenericDocument::startJob(job); }

    // One window controller; the undo list is emptied and the document starts
    // saved, or edited when its file was repaired while it was read. With setting
    // 14 on, the window takes the frame stored in the file.
    void makeWindowControllers() override;
    CatalogWindowController* windowController() const;
    Rect savedWindowFrame() const { return _savedWindowFrame; }

    // The file. Any other type is refused.
    QByteArray dataOfType(const QString& type, QString* error = nullptr) override;
    bool loadDataOfType(const QByteArray& data, const QString& type,
                        QString* error = nullptr) override;
    // Undo keeps this many steps: every change keeps what it replaced, and a
    // script can make changes by the thousand.
    static constexpr int kUndoLevels = 100;
    // Catalogs are read whole and decoded at several times their size; a
    // larger file is none this program could have written.
    static constexpr qint64 kMaxCatalogFileSize = qint64(256) * 1024 * 1024;
    qint64 maximumFileSize() const override { return kMaxCatalogFileSize; }
    bool readFromFileOfType(const QString& path, const QString& type,
                            QString* error = nullptr) override;

    // Made on first use over the library's default template (which first gives
    // the document its page), with the document's two modes.
    std::shared_ptr<TemplateMapper> templateMapper();
    // Null until something has made the mapper: for readers that must not make it.
    std::shared_ptr<TemplateMapper> existingTemplateMapper() const { return _mapper; }
    // Gives the new mapper the document's two modes.
    void setTemplateMapper(std::shared_ptr<TemplateMapper> mapper);
    // The mapper's master; null before the mapper exists.
    std::shared_ptr<TemplateHandle> masterTemplate() const;
    // One undoable step ("TEMPLATE_CHANGE") even for the same template: the
    // existing mapper's master (no mapper is made), and the template's page given
    // to the document. Null is passed on as it is.
    void setMasterTemplate(const std::shared_ptr<TemplateHandle>& masterTemplate);
    // The installed template of the ID becomes master; an ID the library lacks
    // changes nothing (the master would otherwise be lost) and answers false.
    bool setMasterTemplateWithID(const QString& documentID) override;
    // The book pages of a catalog record of an older generation ("bookContainer"),
    // which now belong to the layout.
    void takeOverBookContainer(const QVariantList& pages) override;

    // Undoable ("ARRANGE_MODE", "SCALE_MODE"); the mapper (made when none exists)
    // follows and a queued notice tells the window.
    int getPrintArrangementMode() const { return _printArrangementMode; }
    void setPrintArrangementMode(int mode);
    int getPrintScaleMode() const { return _printScaleMode; }
    void setPrintScaleMode(int mode);
    // The scripting forms: numbers clamped to 0 to 2, whole part taken.
    double photoScaling() const { return _printScaleMode; }
    double layoutArrangement() const { return _printArrangementMode; }
    void setPhotoScaling(double mode);
    void setLayoutArrangement(double mode);

    // The panel the window shows. Setting stores 0 or 1 only, and always
    // registers one "PANEL_SWITCH" step, which switches the window to the last
    // panel.
    int currentPanel() const { return _currentPanel; }
    void setCurrentPanel(int panel);
    int lastPanel() const { return _lastPanel; }
    void setLastPanel(int panel) { _lastPanel = panel; }
    void switchPanelToView(int panel);

    // The selected entries' indices; none without a window.
    QList<int> photoSelection() const;
    // Selects exactly the entries at the indices. An index no entry has is
    // refused (why, naming it) and nothing changes.
    QString setPhotoSelection(const std::optional<QList<int>>& indices);

    // Set while the catalog's read repairs entries: the document then counts
    // as modified once its window is made.
    void setModifiedOnDecode(bool flag) override;
    bool modifiedOnDecode() const { return _modifiedOnDecode; }

    // With the application's defaults in use, each value comes from the user
    // defaults (0 for sharpness and 1.0 for the others when absent); otherwise
    // the document's own. The setters are undoable and ignore an unchanged value;
    // the number forms, which undo and redo run, also queue the palette's notice.
    bool usesAppEnhancementDefaults() const override { return _useAppEnhDefaults; }
    void setUsesAppEnhancementDefaults(bool flag) override;
    int defaultSharpness() const override;
    float defaultContrast() const override;
    float defaultSaturation() const override;
    float defaultBrightness() const override;
    void setDefaultSharpness(int sharpness) override;
    void setDefaultContrast(float contrast) override;
    void setDefaultSaturation(float saturation) override;
    void setDefaultBrightness(float brightness) override;
    void setUsesAppEnhancementDefaultsNumber(bool flag);
    void setDefaultSharpnessNumber(int sharpness);
    void setDefaultContrastNumber(float contrast);
    void setDefaultSaturationNumber(float saturation);
    void setDefaultBrightnessNumber(float brightness);

    // The exporter of photo export; null until one is set. No undo.
    std::shared_ptr<Exporter> exporter() const { return _myExporter; }
    void setExporter(std::shared_ptr<Exporter> exporter);

    // Print to disk: the exporter (made on first use from the print-to-disk default,
    // replaced without undo), the resolution in dots per inch and the mirroring
    // (undoable "PTD_SETTING"). A resolution of 0 becomes setting 16, or 72.
    Exporter& ptdExporter();
    void setPtdExporter(std::shared_ptr<Exporter> exporter);
    int ptdResolution();
    void setPtdResolution(int resolution);
    bool ptdMirrorImage() const { return _ptdMirrorImage; }
    void setPtdMirrorImage(bool mirror);

    // Print: mirroring, skipping empty print areas and the resolution limit
    // (on, its kind and its dots per inch), from the stored settings at first;
    // each setter is undoable ("PRINT_SETTING") and ignores an unchanged value.
    bool printMirrorImage() const { return _printMirrorImage; }
    void setPrintMirrorImage(bool mirror);
    bool printSkipEmptyPrintAreas() const { return _printSkipEmptyPrintAreas; }
    void setPrintSkipEmptyPrintAreas(bool skip);
    bool printLimitEnabled() const { return _printLimitEnabled; }
    void setPrintLimitEnabled(bool enabled);
    int printLimitType() const { return _printLimitType; }
    void setPrintLimitType(int type);
    int printLimitDPI() const { return _printLimitDPI; }
    void setPrintLimitDPI(int dpi);

    // The scripted print: "Resolution" (0 when missing), "Scope" (0), "Mirror"
    // (no), "Skip Empty" (no) and "Interaction" (yes when missing), printed by
    // the document's catalog window after it shows the layout. The error says
    // why it did not print: a number out of range, or, without interaction, the
    // failed print, which is answered once the pages are done; with
    // interaction the command is answered before the print panel shows.
    void doPrint(ScriptCommand& command);
    // "Dimensions" (a size text) and "Quality", each optional: print to e-mail
    // from the layout panel, answered once the images are handed to the mailer.
    // The error says why a value is refused or no image was made.
    void doPrintToEmail(ScriptCommand& command);

    // The other scripted commands of the catalog window; each reads its
    // arguments by key and sets the command's error when it cannot do its work.
    // "File" (a path, tilde expanded): an existing file the catalog accepts is
    // appended; without it the Add Files sheet opens.
    void doAddPhoto(ScriptCommand& command);
    void doRotateCW(ScriptCommand& command);
    void doRotateCCW(ScriptCommand& command);
    // Removes the selection without asking.
    void doRemove(ScriptCommand& command);
    // "Saturation", "Brightness", "Contrast" (percent, held to -100 to 100)
    // and "Sharpness" (held to 0 to 8) over the window's last values; none
    // given opens the enhancement palette. A value that is not a finite
    // number is refused and nothing is applied.
    void doEnhance(ScriptCommand& command);
    // "Path" (the desktop folder when missing), "BaseName" ("Vyx_Photo"),
    // "Format", "Quality" (0 to 1024), "Resolution" (1 to 9600) and "Mirror";
    // a number out of its range is refused before anything is written. The
    // batch runs as the document's job; the command is answered when it ends.
    void doPrintToDisk(ScriptCommand& command);
    // "DocumentID": that installed template becomes master; without it the
    // template chooser opens.
    void doSelectMasterTemplate(ScriptCommand& command);
    // Every scripted command under its name, bound to this document; each is
    // refused while a job of the document runs.
    ScriptDispatcher scriptCommands();

    // The scripting objects of the photos, in catalog order, and the one at an
    // index (null past the end). Each is made anew on every call.
    QList<std::shared_ptr<CatalogEntry>> entries();
    std::shared_ptr<CatalogEntry> valueInEntriesAtIndex(int index);

    // The mappers of the document's catalog register their undo here.

protected:
    // A save that succeeded takes the application's enhancement defaults again,
    // as the file says, and queues the palette's notice.
    void documentDidSave(bool saved, SaveOperation operation) override;

private:
    struct FileContents;

    template <class T>
    bool setWithUndo(T& field, T value, void (CatalogDocument::*inverse)(T), const char* actionKey);
    void registerInverse(std::function<void()> inverse, const char* actionKey);
    void enqueueNotice(const char* name);
    std::optional<FileContents> readFile(const QByteArray& data, QString* error);
    void takeFileContents(FileContents& contents);
    // The catalog window's controller; none without a window.
    CatalogWindowController* catalogWindowController() const;

    std::shared_ptr<VQFileCatalog> _fileCatalog;
    std::shared_ptr<TemplateMapper> _mapper;
    QPointer<WindowController> _myController;
    int _printScaleMode = 0;
    int _printArrangementMode = 0;
    int _currentPanel = DocumentPanelPhotograph;
    int _lastPanel = DocumentPanelPhotograph;
    std::shared_ptr<Exporter> _myExporter;
    std::shared_ptr<Exporter> _myPtdExporter;
    bool _useAppEnhDefaults = true;
    int _sharpness = 0;
    float _contrast = 1.0f;
    float _saturation = 1.0f;
    float _brightness = 1.0f;
    bool _modifiedOnDecode = false;
    Rect _savedWindowFrame = kZeroRect;
    bool _printMirrorImage = false;
    bool _printLimitEnabled = false;
    bool _printSkipEmptyPrintAreas = false;
    int _printLimitType = 0;
    int _printLimitDPI = 0;
    int _ptdResolution = 0;
    bool _ptdMirrorImage = false;
    // The file being read, for the reasons a refusal gives.
    QString _readingPath;
};
