#pragma once

#include "catalog/PhotoExport.h"
#include "platform/foundation/Job.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class HeldFolder;
class ImageFileExporter;
class QWidget;

// The export of photos as a job: each photo of a list, at full size with its
// edits and its crop (unless the exporter ignores crops), written into a folder
// under its own name with the format's extension. A photo whose file is
// missing or cannot be read is left out, named with why, as a failed write is.
//
// Made on the main thread, it keeps a snapshot of the catalog and a copy of
// the exporter. Photos are read and encoded side by side on the job's threads
// (preparePhoto); names are settled and files written one at a time, in the
// list's order, each whole or not at all. With a window, the user is asked
// there, in sheets, about a taken name (TakenName::Ask) and after a failed
// write (go on or stop); without one nobody is asked: a failed write or a
// refused name ends the job with error(). The folder is held from the moment
// it was chosen (HeldFolder), and every file is made relative to it: once its
// path leads to another (a card pulled leaves its empty mount point), the job
// stops and says so instead of writing there.
class PhotoExportJob : public Job {
    Q_OBJECT

public:
    struct Settings {
        // Opened where the folder was chosen; one that could not be is refused.
        std::shared_ptr<const HeldFolder> folder;
        TakenName taken = TakenName::Ask;
        // Where questions are asked; null: nobody is.
        QPointer<QWidget> window;
    };

    // One photo made ready to write: its name and its file's bytes; `error`
    // says why no bytes could be made (the photo's file is missing, or it
    // could not be read or encoded), naming the photo.
    struct PreparedPhoto {
        QString name;
        std::optional<QByteArray> bytes;
        QString error;
    };

    PhotoExportJob(const VQFileCatalog& catalog, QList<int> indices,
                   const ImageFileExporter& exporter, Settings settings, QObject* parent = nullptr);
    ~PhotoExportJob() override;

    // Why nothing can be exported (a folder that could not be opened); empty
    // when the job may start.
    const QString& refusal() const { return _refusal; }
    // The same of a folder, before a job is made: naming it and the system's reason.
    static QString folderRefusal(const HeldFolder& folder);
    int count() const { return int(_indices.size()); }
    // Safe on any thread, each call with an exporter of its own.
    PreparedPhoto preparePhoto(int item) const;

    // After finished(): the files written, in order, and why the job ended
    // early when nobody was there to ask (empty otherwise); a stop before
    // every photo was done (a quit, a close, a cancel) says so too.
    const QStringList& writtenPaths() const { return _written; }
    const QString& error() const { return _error; }

protected:
    void run() override;

private:
    // Settles the name and writes the photo; false to stop.
    bool writePhoto(PreparedPhoto photo);
    // After a failed write: whether to go on with the next photo. Without
    // `mayGoOn` the user is only told, and the job stops.
    bool goOnAfterFailure(QString message, bool mayGoOn = true);
    // Syncs the folder, so that the names of the files written since the last
    // sync last: 0, or the system's error number.
    int syncWritten();

    Settings _settings;
    std::shared_ptr<VQFileCatalog> _catalog;
    QList<int> _indices;
    std::unique_ptr<ImageFileExporter> _exporter;
    // Texts of the messages, read on the main thread.
    QString _exportMessage;
    QString _failureTitle;
    QString _failureMessage;
    QString _notReadMessage;
    QString _stoppedMessage;
    QString _folderGone;
    QString _continueButton;
    QString _cancelButton;

    QString _refusal;
    int _done = 0;
    QStringList _written;
    // A file was written since the folder was last synced.
    bool _unsynced = false;
    QString _error;
};
