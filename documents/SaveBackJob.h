#pragma once

#include "platform/foundation/Job.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QWidget;
class VQFileCatalog;

// Save back as a job: each edited photo of a list written over its own file,
// in the file's own format, with its edits, its metadata and the file's
// comment. Made on the main thread, it keeps a snapshot of the catalog; the
// photos are decoded and encoded side by side and written one at a time. After
// a failed write the user is asked on the window whether to go on (with one
// photo only to stop).
class SaveBackJob : public Job {
    Q_OBJECT

public:
    SaveBackJob(const VQFileCatalog& catalog, QList<int> indices, QPointer<QWidget> window,
                QObject* parent = nullptr);
    ~SaveBackJob() override;

    int count() const { return int(_indices.size()); }
    // After finished(): the serial numbers of the photos written back.
    const QList<int>& savedSerialNumbers() const { return _saved; }

protected:
    void run() override;

private:
    struct Encoded {
        bool skipped = false;
        int serialNumber = -1;
        QString name;
        QString path;
        std::optional<QByteArray> bytes;
        QString failureTitle;
        QString failureMessage;
    };
    Encoded encode(int item) const;
    bool write(Encoded encoded);

    std::shared_ptr<VQFileCatalog> _catalog;
    QList<int> _indices;
    QPointer<QWidget> _window;
    int _done = 0;
    QList<int> _saved;
};
