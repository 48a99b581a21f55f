#pragma once

#include "platform/documents/Document.h"

#include <QVariantList>
#include <memory>

class ImageFileExporter;
class Job;
class QObject;
class QWidget;
class UndoManager;
class VQFileCatalog;

// What a catalog and its scripted entries ask of the document that keeps them.
// The document sets itself as the catalog's owner and clears that before it goes.
class CatalogOwner {
public:
    virtual ~CatalogOwner() = default;

    virtual std::shared_ptr<VQFileCatalog> sharedFileCatalog() const = 0;

    // Where edits of the catalog register their undo actions.
    virtual UndoManager* undoManager() = 0;
    virtual void updateChangeCount(Document::ChangeType change) = 0;
    // The document counts as modified once read.
    virtual void setModifiedOnDecode(bool flag) = 0;
    // Empty while untitled; moved files are looked for beside it.
    virtual QString fileName() const = 0;
    // The object that error notices name as their document.
    virtual QObject* documentObject() = 0;

    // Enhancement values of entries that have none of their own.
    virtual int defaultSharpness() const = 0;
    virtual float defaultContrast() const = 0;
    virtual float defaultSaturation() const = 0;
    virtual float defaultBrightness() const = 0;

    // The book pages of a catalog record written before the layout kept them.
    virtual void takeOverBookContainer(const QVariantList& pages) = 0;

    // The exporter of single photos, made on first use.
    virtual std::shared_ptr<ImageFileExporter> photoExporter() = 0;
    // The window over which questions about the export are asked; null for none.
    virtual QWidget* alertWindow() const = 0;

    // Why scripts may neither change the catalog nor start work on it now (a
    // job of the document runs, and the reason names it); empty when they may.
    virtual QString scriptingRefusal() const { return {}; }
    // Runs long work of the catalog's (an export) as the document's job;
    // false, with the job left to the caller, while another runs.
    virtual bool startJob(Job* job) = 0;
};
