#pragma once

#include "catalog/VQFileCatalog.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Job.h"
#include "platform/foundation/NumberedFiles.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

class ImageFileExporter;
class TemplateMapper;

// What a print says of the photos it left out as they could not be read, each
// named with why, in the format for one photo or that for several.
QString leftOutPhotosMessage(const QList<VQFileCatalog::UnreadablePhoto>& photos,
                             const QString& one, const QString& several);

// Print to disk as a job: every print area of every page that holds a photo
// becomes one numbered image file in a folder, the one held since it was
// chosen (HeldFolder).
//
// Made on the main thread from the document's layout, it keeps snapshots of
// the catalog, the master template and its page objects, and a copy of the
// working exporter, so the user and scripts may change the document while it
// runs. Pages are drawn and encoded side by side on the job's threads
// (renderPage, one page at a time per thread); the files are written in page
// and area order, each whole or not at all, under numbers taken one file at a
// time from the running number in ".ptdCounter" (NumberedFiles), which every
// job of every document and other processes share: two jobs take disjoint
// numbers, a number is never handed out twice even when a job stops part way,
// and a name already in the folder is never written over.
class PrintToDiskJob : public Job {
    Q_OBJECT

public:
    struct Settings {
        // Opened where the folder was chosen; one that could not be is refused.
        std::shared_ptr<const HeldFolder> folder;
        QString baseName;
        int resolution = 72;
        bool mirror = false;
        // The counter file; counterFilePath() unless a test says otherwise.
        QString counterPath;
    };

    // The areas of one page, encoded, in the template's order; areas without a
    // photo give none. `error` says why the page could not be made; `notRead`
    // are the catalog indices of its photos that could not be read, whose
    // cells stay empty (an area holding no other photo gives no file).
    struct RenderedPage {
        QList<QByteArray> files;
        QString error;
        QList<int> notRead;
    };

    // The file of the running number, shared by all documents.
    static QString counterFilePath();

    // Reads the layout, the catalog and the exporter now. `refusal()` says why
    // nothing can be made (a resolution that gives no image, a page too large,
    // a folder that could not be opened).
    PrintToDiskJob(const TemplateMapper& layout, const VQFileCatalog& catalog,
                   const ImageFileExporter& exporter, Settings settings, QObject* parent = nullptr);
    ~PrintToDiskJob() override;

    const QString& refusal() const { return _refusal; }
    int pageCount() const { return _pageCount; }
    // Pages times print areas: what the progress bar counts to.
    int total() const { return _pageCount * int(_areas.size()); }

    // One page drawn at the resolution and cut into its areas' files. Safe on
    // any thread, one call per page at a time; each call has its own renderer,
    // layout copy and exporter.
    RenderedPage renderPage(int page) const;

    // After finished(): the files written in order, and why the job stopped
    // early or which photos it left out as they could not be read (empty
    // after a cancel or a whole run).
    const QStringList& writtenPaths() const { return _written; }
    const QString& error() const { return _error; }
    // After finished(): whether the error is only of photos left out, the
    // job having run through.
    bool onlyLeftPhotosOut() const { return _onlyLeftOut; }
    // After finished(): the running number's file, when the job found it
    // damaged and started the numbers afresh (NumberedFiles); empty otherwise.
    const QString& damagedCounter() const { return _damagedCounter; }

protected:
    void run() override;

private:
    // What drawing the layout's current page, of `size` pixels, holds at once,
    // as far as is known before it is drawn.
    RecycledPixels::Budget::Room pageRoom(TemplateMapper& layout, QSize size) const;
    // Writes the page's files under the next free numbers; false to stop.
    bool writePage(int page, RenderedPage rendered, NumberedFiles& files);
    // The message of a file that could not be written, or of a refused counter.
    QString failure(const NumberedFiles::Result& file) const;
    // The message naming the photos left out, and why each could not be read.
    QString leftOutMessage() const;

    Settings _settings;
    std::shared_ptr<VQFileCatalog> _catalog;
    TemplateHandleRef _master;
    TemplatePageObjects _pageObjects;
    mutable std::mutex _copyLock;
    std::shared_ptr<TemplateMapper> _layout;
    std::unique_ptr<ImageFileExporter> _exporter;
    QStringList _areas;
    Rect _page;
    Rect _frame;
    int _pageCount = 0;
    QString _refusal;
    // Texts of the messages, read on the main thread.
    QString _pageMessage;
    QString _fileMessage;
    QString _writeFailed;
    QString _counterRefused;
    QString _folderGone;
    QString _notReadPhoto;
    QString _notReadPhotos;

    QStringList _written;
    // Read by the drawing threads for their messages.
    std::atomic<int> _writtenCount{0};
    QString _error;
    // The catalog indices of the photos left out, in page order.
    QList<int> _notRead;
    bool _onlyLeftOut = false;
    QString _damagedCounter;
};
