/*
 * Keeps a list of template handles in step with the template files under one folder and posts each
 * change through the notification center. The constructor fills the list without posting.
 * scanForChanges, run when the application becomes active and after a template document is saved,
 * matches files to handles by path and modification date. Lookups, sorting and the default
 * template read only that list. An install copies to a temporary name, checks the copy, renames it
 * into place, then updates the list and posts; removal deletes the file before it drops the
 * handle.
 */
#include "library/NewTemplateManager.h"

#include "framework/model/TemplateDocument.h"
#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/FileNameUtilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>

namespace {

// Turns a Latin-1 name into a notification or user-default key; localized then looks it up as a
// localization key.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

QString localized(const char* name) {
    return localizedString(key(name));
}

// Copies are read and written in pieces of this size.
constexpr qint64 kCopyChunk = 1024 * 1024;

// Renames over an existing file in one step.
bool renameReplacing(const QString& from, const QString& to) {
    // std::rename replaces an existing destination on POSIX, which QFile::rename does not; both
    // paths go through the file-system encoding.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

NewTemplateManager* NewTemplateManager::sharedTemplateManager() {
    // Made on the first call as a function-local static and never deleted.
    static NewTemplateManager* manager = new NewTemplateManager(userTemplatesFolderPath());
    return manager;
}

QString NewTemplateManager::userTemplatesFolderPath() {
    return QDir(FileAccess::expandTilde(localized(kUserPathKey)))
        .filePath(localized(kTemplatesKey));
}

NewTemplateManager::NewTemplateManager(const QString& templatesFolderPath)
    : _templatesFolderPath(templatesFolderPath) {
    // A file that does not read as a template is skipped; no handle carries its path, so a later
    // scan tries it again.
    for (const QString& path : templateFilesInFolder())
        if (const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(path))
            _templates.append(handle);
    // Only a GUI application reports activation; otherwise only the saved notification triggers
    // scans.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        scanForChanges();
                });
    // The destructor removes this observer, so the lambda never runs on a destroyed manager.
    NotificationCenter::defaultCenter().addObserver(
        static_cast<const QObject*>(this), key(kTemplateDocumentSavedNotify), nullptr,
        [this](const Notification&) { scanForChanges(); });
}

NewTemplateManager::~NewTemplateManager() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const QObject*>(this));
}

// Every template file below the folder in a steady order; links are not
// followed, to files or to folders.
QStringList NewTemplateManager::templateFilesInFolder() const {
    QStringList paths;
    // Hidden and system entries are included; the suffix test below is what leaves out install
    // temporaries ending in ".part".
    QDirIterator it(_templatesFolderPath,
                    QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        if (info.suffix() == QLatin1String(kTemplateDocumentExtension))
            paths.append(info.filePath());
    }
    // Plain QString ordering, so paths differing only in case sort apart.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void NewTemplateManager::post(const char* name, const TemplateHandleRef& handle) {
    NotificationCenter::defaultCenter().postNotificationName(key(name), handle);
}

bool NewTemplateManager::scanForChanges() {
    // Starts as every handle; each path that still matches strikes its handle off, leaving those
    // whose files are gone.
    QList<TemplateHandleRef> unseen = _templates;
    bool changed = false;
    for (const QString& path : templateFilesInFolder()) {
        // Matching is by the exact path string.
        const TemplateHandleRef handle = templateWithPath(path);
        if (!handle) {
            if (const TemplateHandleRef added = TemplateHandle::templateHandleWithFile(path)) {
                _templates.append(added);
                post(kTemplateAddedNotify, added);
                changed = true;
            }
            continue;
        }
        // Dates compare in UTC; a file that became older counts as changed just like one that
        // became newer.
        if (QFileInfo(path).lastModified().toUTC() != handle->fileModDate()) {
            // A failed reset skips removeOne below, so the handle stays in unseen and is removed
            // and announced as gone.
            if (!handle->reset())
                continue;
            post(kTemplateChangedNotify, handle);
            changed = true;
        }
        unseen.removeOne(handle);
    }
    // Removals wait until the walk ends, so the list is not changed while it is being matched.
    for (const TemplateHandleRef& gone : std::as_const(unseen)) {
        _templates.removeOne(gone);
        post(kTemplateRemovedNotify, gone);
        changed = true;
    }
    return changed;
}

QList<TemplateHandleRef> NewTemplateManager::templatesInCategory(const QString& category) {
    QList<TemplateHandleRef> found;
    for (const TemplateHandleRef& handle : std::as_const(_templates))
        if (category.isNull() ||
            QString::compare(handle->category(), category, Qt::CaseInsensitive) == 0)
            found.append(handle);
    // The stable sort keeps list order among names that differ only in case.
    std::stable_sort(found.begin(), found.end(),
                     [](const TemplateHandleRef& a, const TemplateHandleRef& b) {
                         return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
                     });
    return found;
}

QStringList NewTemplateManager::templateCategories() {
    // contains is case-sensitive, so "Cards" and "cards" are both listed, even though the sort
    // ignores case.
    QStringList categories;
    for (const TemplateHandleRef& handle : std::as_const(_templates))
        if (!categories.contains(handle->category()))
            categories.append(handle->category());
    std::stable_sort(categories.begin(), categories.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return categories;
}

// The first match in list order wins; -1 when none matches.
qsizetype NewTemplateManager::indexOfID(const QString& documentID) {
    for (qsizetype i = 0; i < _templates.size(); ++i)
        if (_templates.at(i)->documentID() == documentID)
            return i;
    return -1;
}

TemplateHandleRef NewTemplateManager::templateWithID(const QString& documentID) {
    const qsizetype index = indexOfID(documentID);
    return index < 0 ? nullptr : _templates.at(index);
}

TemplateHandleRef NewTemplateManager::templateWithName(const QString& name) {
    for (const TemplateHandleRef& handle : std::as_const(_templates))
        if (QString::compare(handle->name(), name, Qt::CaseInsensitive) == 0)
            return handle;
    return nullptr;
}

TemplateHandleRef NewTemplateManager::templateWithPath(const QString& path) {
    for (const TemplateHandleRef& handle : std::as_const(_templates))
        if (handle->path() == path)
            return handle;
    return nullptr;
}

TemplateHandleRef NewTemplateManager::defaultTemplate() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(key(kDefaultTemplateFileNameKey));
    // Only a stored string counts; any other type falls through to the localized default ID.
    if (stored.metaType() == QMetaType::fromType<QString>()) {
        const QString storedPath = defaults.stringForKey(key(kDefaultTemplatePathKey));
        // The stored file wins only while it still carries the stored ID; otherwise the first
        // handle with that ID is used.
        if (const TemplateHandleRef handle = templateWithPath(storedPath))
            if (handle->documentID() == stored.toString())
                return handle;
        if (const TemplateHandleRef handle = templateWithID(stored.toString()))
            return handle;
    }
    // Last comes the first handle in list order (not sorted), or null when there are none.
    if (const TemplateHandleRef handle = templateWithID(localized(kDefaultDocIDKey)))
        return handle;
    return _templates.isEmpty() ? nullptr : _templates.first();
}

void NewTemplateManager::setDefaultTemplate(const TemplateHandleRef& handle) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A null handle clears both keys, so defaultTemplate falls back to the localized ID.
    if (handle) {
        defaults.setObjectForKey(handle->documentID(), key(kDefaultTemplateFileNameKey));
        defaults.setObjectForKey(handle->path(), key(kDefaultTemplatePathKey));
    } else {
        defaults.removeObjectForKey(key(kDefaultTemplateFileNameKey));
        defaults.removeObjectForKey(key(kDefaultTemplatePathKey));
    }
}

bool NewTemplateManager::installTemplateWithUIAtFile(const QString& path) {
    const TemplateHandleRef incoming = TemplateHandle::templateHandleWithFile(path);
    if (!incoming)
        return false;
    const TemplateHandleRef installed = templateWithID(incoming->documentID());
    // No template with the incoming ID is installed, so the install goes ahead without asking.
    if (!installed)
        return installTemplateAtFile(path, false);

    const char* reason = kReplaceSameKey;
    // Versions decide unless both are 0, then the modification dates do: installed version 2 and
    // incoming 3 picks the "older" text, equal nonzero versions pick the plain one.
    if (installed->version() == 0 && incoming->version() == 0) {
        const QDateTime oldDate = installed->fileModDate(), newDate = incoming->fileModDate();
        reason = oldDate < newDate   ? kReplaceOlderKey
                 : oldDate > newDate ? kReplaceNewerKey
                                     : kReplaceSameKey;
    } else if (incoming->version() > installed->version()) {
        reason = kReplaceOlderKey;
    } else if (installed->version() > incoming->version()) {
        reason = kReplaceNewerKey;
    }
    ModalAlert::Request request(localized(kDuplicateTemplateKey),
                                stringWithFormat(localized(kDuplicateTemplateDescriptionKey),
                                                 localized(reason), incoming->name()));
    // "No" is the default button; only the alternate "Yes" goes on to replace.
    request.defaultButton = localized(kNoKey);
    request.alternateButton = localized(kYesKey);
    if (ModalAlert::run(request) != ModalAlert::AlternateReturn)
        return false;
    return installTemplateAtFile(path, true);
}

// Shows what stopped a copy. A single file has nothing left to go on with, so
// either button ends the copy.
bool NewTemplateManager::copyTemplateFile(const QString& source, const QString& destination) {
    QString reason;
    QFile in;
    bool ok = FileAccess::openRegularFileForReading(in, source, &reason);
    // QSaveFile writes beside the destination and puts the file in place only at commit.
    QSaveFile out(destination);
    if (ok && !out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = out.errorString();
        ok = false;
    }
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        // An empty read counts as a failure only when the device reports an error; otherwise atEnd
        // ends the loop.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            reason = in.errorString();
            ok = false;
        } else {
            ok = FileAccess::writeAll(out, chunk, &reason);
        }
    }
    if (ok && !out.commit()) {
        reason = out.errorString();
        ok = false;
    }
    if (!ok) {
        // The partial data is discarded, so the destination never receives a partial file.
        out.cancelWriting();
        ModalAlert::Request request(
            localized(kFileOperationFailedKey),
            stringWithFormat(localized(kFileOperationFailedDescriptionKey), reason, source));
        request.defaultButton = localized(kProceedKey);
        request.alternateButton = localized(kStopKey);
        ModalAlert::run(request);
    }
    return ok;
}

bool NewTemplateManager::installTemplateAtFile(const QString& path, bool replace) {
    const TemplateHandleRef incoming = TemplateHandle::templateHandleWithFile(path);
    if (!incoming)
        return false;
    const TemplateHandleRef old = templateWithID(incoming->documentID());
    // An existing template of that ID is left in place unless replacing was asked for.
    if (old && !replace)
        return false;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(_templatesFolderPath))
        return false;

    // The copy goes under a name no scan takes, and takes the place of the old
    // file only once it reads as a template: the old template survives any failure.
    const QDir folder(_templatesFolderPath);
    // For an incoming file named Letter, the temporary is ".installing-Letter.part", given a free
    // name in the folder.
    const QString temporary = folder.filePath(UniqueFileNameInFolder(
        QStringLiteral(".installing-") + incoming->fileName() + QStringLiteral(".part"),
        _templatesFolderPath));
    if (!copyTemplateFile(path, temporary))
        return false;
    const TemplateHandleRef copy = TemplateHandle::templateHandleWithFile(temporary);
    // The copy must read as a template with the incoming ID; otherwise the temporary is deleted
    // and the old file is untouched.
    if (!copy || copy->documentID() != incoming->documentID()) {
        QFile::remove(temporary);
        return false;
    }

    // The source's file name is used. If that names the old template's file, it is overwritten in
    // place; otherwise a taken name, or a dangling link there, gets a free name.
    QString destination = folder.filePath(QFileInfo(path).fileName());
    const bool overOld = old && QFileInfo(destination) == QFileInfo(old->path());
    if (overOld)
        destination = old->path();
    else if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        destination = folder.filePath(
            UniqueFileNameInFolder(QFileInfo(path).fileName(), _templatesFolderPath));
    if (!renameReplacing(temporary, destination)) {
        QFile::remove(temporary);
        return false;
    }
    // The old file, kept under another name, is deleted only once the new one is in place; if that
    // fails, the new file goes, so the old one remains.
    if (old && !overOld && !QFile::remove(old->path())) {
        QFile::remove(destination);
        return false;
    }

    // Read again from its final path, so the handle's path is the installed file.
    const TemplateHandleRef installed = TemplateHandle::templateHandleWithFile(destination);
    if (old)
        _templates.removeOne(old);
    // The old file is replaced by now, so its handle is announced as removed even though the
    // install failed.
    if (!installed) {
        if (old)
            post(kTemplateRemovedNotify, old);
        return false;
    }
    _templates.append(installed);
    // Replaced when it took an old template's place, Added otherwise.
    post(old ? kTemplateReplacedNotify : kTemplateAddedNotify, installed);
    return true;
}

void NewTemplateManager::removeTemplate(const TemplateHandleRef& handle) {
    if (!handle)
        return;
    // By file: two files may carry one document ID, and only the one asked
    // for may go.
    const TemplateHandleRef kept = templateWithPath(handle->path());
    if (!kept)
        return;
    // An editor left on the file would write it back with its next Save. (Found
    // while the file is there: paths compare as the files they name.)
    Document* editor =
        DocumentController::sharedDocumentController().documentForFileName(kept->path());
    // When deletion fails nothing changes: the list, the editor and the notifications are left as
    // they were.
    if (!QFile::remove(kept->path()))
        return;
    // The editor closes only after its file is gone, and gives up its unsaved changes.
    if (editor)
        editor->close();
    _templates.removeOne(kept);
    post(kTemplateRemovedNotify, kept);
}
