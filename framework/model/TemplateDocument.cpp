/*
 * Implements the template document. It builds a new template from the host's settings and keeps
 * its descriptive properties, whose setters undo and queue a change notice. It owns the page, the
 * page objects and the named images, and renders a thumbnail of the page. When the object list
 * changes, photo cells, editable texts, property texts and print areas are renumbered in that
 * order, and kObjectAddedOrRemoved is posted at once. Notices carry the document as sender through
 * senderOf, which is what lets the destructor take back those still queued. Named images are
 * stored flipped and decoded lazily from their source bytes.
 */
#include "framework/model/TemplateDocument.h"
#include "framework/Formwell.h"

#include "framework/editor/GeometryController.h"
#include "framework/editor/InspectorController.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMTextObject.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserAccount.h"
#include "platform/imaging/PictureReader.h"
#include "platform/printing/PrintInfo.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <unistd.h>

FORMWELL_EXPORT int32_t gNewDcoumentCount = 0;
FORMWELL_EXPORT int32_t gSaveCount = 0;
FORMWELL_EXPORT int32_t gPrintCount = 0;

namespace {

// Change version 2.0.0, for settings that give none.
constexpr int32_t kDefaultChangeVersion = 512;
// The thumbnail's longer side, in points.
constexpr float kThumbnailSide = 96.0f;

// Converts the Latin-1 key constants to the QString the maps and notifications use.
QString key(const char* name) {
    return QString::fromLatin1(name);
}

// Null and empty texts differ, as a missing property and an empty one do.
bool sameText(const QString& a, const QString& b) {
    return a.isNull() == b.isNull() && a == b;
}

// The sender is built the same way wherever a notice is posted or dequeued, so the destructor's
// match finds the notices this document queued.
Notification::Sender senderOf(const TemplateDocument* document) {
    return Notification::Sender(static_cast<const QObject*>(document));
}

[[maybe_unused]] const bool kTypeRegistered = [] {
    // Registers the type, its extension and a factory once at static initialization; the
    // controller makes each document through that factory.
    DocumentController::sharedDocumentController().registerDocumentType(
        {key(kTemplateDocumentType), {key(kTemplateDocumentExtension)}, [] {
             return std::make_shared<TemplateDocument>();
         }});
    return true;
}();

} // namespace

TemplateDocument::TemplateDocument() {
    // The palettes are windows: a process without a GUI application has none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        InspectorController::sharedInspectorController()->activate();
        GeometryController::sharedGeometryController()->activate();
    }
    // The name takes the running count, so the second template made in a session is formatted with
    // 2.
    ++gNewDcoumentCount;
    _name = stringWithFormat(frameworkString(kTemplateNameKey), gNewDcoumentCount);
    if (HostServices* host = HostServices::current()) {
        _category = host->preferencesStringFor(PrefTemplateDocCategory);
        _copyright = host->preferencesStringFor(PrefTemplateDocCopyright);
        _creator = host->preferencesStringFor(PrefTemplateDocCreator);
    } else {
        _category = frameworkString(kTemplateCategoryKey);
        _copyright = QString(QLatin1String(""));
        _creator = UserAccount::userFullName();
    }
    _description = frameworkString(kTemplateDescriptionKey);

    _page = PageDesc::newPageDesc();

    _changeVersion = kDefaultChangeVersion;
    if (HostServices* host = HostServices::current()) {
        const int32_t version = host->preferencesIntFor(PrefTemplateDocVersion);
        // A missing or unset preference, 0 or below, keeps the default.
        if (version >= 1)
            _changeVersion = version;
    }

    // Done last, once the page exists and the document's fields are set.
    _page->setParentDocument(this);
}

QString TemplateDocument::savePanelDirectory() const {
    HostServices* host = HostServices::current();
    // A document that has a file, or a missing host or templates folder, keeps the base's choice.
    if (!fileName().isEmpty() || !host || host->templatesFolder().isEmpty())
        return GenericDocument::savePanelDirectory();
    const QString folder = host->templatesFolder();
    // The folder is created when missing, so the panel can open in it.
    QDir().mkpath(folder);
    return folder;
}

TemplateDocument::~TemplateDocument() {
    // Nothing queued about this document may arrive once it is gone, but for
    // its saved notice: the file it wrote is still new to the template library
    // (New Template… writes and closes at once). That notice comes without
    // an object, as the queue posts one whose sender has gone.
    for (const char* name : {kTemplateDocumentPropertiesChangedNotify, kUTErrorNofity})
        NotificationQueue::defaultQueue().dequeueNotificationsMatching(
            Notification(key(name), senderOf(this)),
            NotificationQueue::CoalescingOnName | NotificationQueue::CoalescingOnSender);
}

void TemplateDocument::makeWindowControllers() {
    auto* controller = new TemplateEditorController();
    // The undo list is emptied before setup and the change count cleared after it, so the window
    // opens on an unedited document.
    addWindowController(controller);
    undoManager()->removeAllActions();
    controller->setup();
    updateChangeCount(ChangeCleared);
}

void TemplateDocument::postError(int32_t code) {
    // The window reads the code and the document from userInfo; the document is passed as a
    // QObject pointer.
    QVariantMap userInfo;
    userInfo.insert(key(kErrCodeKey), code);
    userInfo.insert(key(kErrDocumentKey), QVariant::fromValue(static_cast<QObject*>(this)));
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(key(kUTErrorNofity), senderOf(this), userInfo), NotificationQueue::PostASAP);
}

// ---------------------------------------------------------------------------
// Properties

bool TemplateDocument::undoingOrRedoing() {
    UndoManager* undo = undoManager();
    return undo->isUndoing() || undo->isRedoing();
}

void TemplateDocument::nameUndoAction(const char* actionKey) {
    undoManager()->setActionName(frameworkString(actionKey));
}

void TemplateDocument::setStringProperty(QString& field, const QString& value,
                                         void (TemplateDocument::*setter)(const QString&)) {
    // An unchanged value does nothing: no undo step and no notice.
    if (sameText(field, value))
        return;
    const bool registered = undoingOrRedoing();
    if (registered) {
        // The guarded pointer lets an undo that runs after the document is gone do nothing.
        QPointer<TemplateDocument> self(this);
        undoManager()->registerUndo(this, [self, setter, old = field] {
            if (self)
                (self->*setter)(old);
        });
    }
    field = value;
    // The notice is queued whether or not a step was registered, so views refresh for every
    // change.
    notifyPropertiesChanged();
    if (registered)
        nameUndoAction(kDocInfoActionKey);
}

void TemplateDocument::setDocName(const QString& name) {
    setStringProperty(_name, name, &TemplateDocument::setDocName);
}

void TemplateDocument::setDocCategory(const QString& category) {
    setStringProperty(_category, category, &TemplateDocument::setDocCategory);
}

void TemplateDocument::setDocCreator(const QString& creator) {
    setStringProperty(_creator, creator, &TemplateDocument::setDocCreator);
}

void TemplateDocument::setDocDescription(const QString& description) {
    setStringProperty(_description, description, &TemplateDocument::setDocDescription);
}

void TemplateDocument::setDocCopyright(const QString& copyright) {
    setStringProperty(_copyright, copyright, &TemplateDocument::setDocCopyright);
}

void TemplateDocument::setDocChangeVersion(int32_t version) {
    if (version == _changeVersion)
        return;
    // Same rule as the text properties: an inverse is registered only while undoing or redoing.
    const bool registered = undoingOrRedoing();
    if (registered) {
        QPointer<TemplateDocument> self(this);
        undoManager()->registerUndo(this, [self, old = _changeVersion] {
            if (self)
                self->setDocChangeVersion(old);
        });
    }
    _changeVersion = version;
    notifyPropertiesChanged();
    if (registered)
        nameUndoAction(kDocInfoActionKey);
}

void TemplateDocument::setThumbnailProxy(const Image& image) {
    // A thumbnail made while saving never enters the undo list.
    const bool registered = !_saveInProgress;
    if (registered) {
        QPointer<TemplateDocument> self(this);
        undoManager()->registerUndo(this, [self, old = _thumbnailProxy] {
            if (self)
                self->setThumbnailProxy(old);
        });
    }
    _thumbnailProxy = image;
    notifyPropertiesChanged();
    if (registered)
        nameUndoAction(kDocInfoActionKey);
}

void TemplateDocument::setThumbnailGenMode(int32_t mode) {
    if (mode == _thumbnailGenMode)
        return;
    // Unlike the text properties, this always registers its inverse and names the action, undoing
    // or not.
    QPointer<TemplateDocument> self(this);
    undoManager()->registerUndo(this, [self, old = int32_t(_thumbnailGenMode)] {
        if (self)
            self->setThumbnailGenMode(old);
    });
    // The value is stored narrowed to int8_t.
    _thumbnailGenMode = int8_t(mode);
    notifyPropertiesChanged();
    nameUndoAction(kDocInfoActionKey);
}

void TemplateDocument::notifyPropertiesChanged() {
    // Queued to be posted as soon as possible, not delivered at once.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(key(kTemplateDocumentPropertiesChangedNotify), senderOf(this)),
        NotificationQueue::PostASAP);
}

void TemplateDocument::notifyDocumentSaved() {
    // Posted only once the queue is idle, later than the change notices.
    NotificationQueue::defaultQueue().enqueueNotification(
        Notification(key(kTemplateDocumentSavedNotify), senderOf(this)),
        NotificationQueue::PostWhenIdle);
}

void TemplateDocument::autoGenerateThumbnail() {
    // A template with no objects keeps its current thumbnail.
    if (_objects.isEmpty() || !_page)
        return;
    const Rect frame = _page->frame();
    const float longer = std::max(frame.width(), frame.height());
    // A page without area has no thumbnail to scale to.
    if (!(longer > 0))
        return;
    // A 612 by 792 page gives a scale of 96 / 792, about 0.121, and a proxy of about 74.2 by 96
    // before integralRect.
    const float scale = kThumbnailSide / longer;
    const Rect proxyRect = integralRect({0, 0, frame.width() * scale, frame.height() * scale});
    // A view made only for this render, sized to the page and showing this document.
    TM_TemplateView canvas(frame);
    canvas.setDocument(this);
    const Image image = canvas.renderTemplateProxyInRect(proxyRect);
    // A failed render keeps the old thumbnail and registers no step.
    if (!image.isNull())
        setThumbnailProxy(image);
}

void TemplateDocument::setPrintInfo(const PrintInfo& printInfo) {
    QPointer<TemplateDocument> self(this);
    // The old print info is captured before the base stores the new one. Undoing calls this setter
    // again, which registers the redo.
    undoManager()->registerUndo(this, [self, old = this->printInfo()] {
        if (self)
            self->setPrintInfo(old);
    });
    GenericDocument::setPrintInfo(printInfo);
    // The page follows every print-info change, the undo's included.
    setupPageFromPrintInfo();
    nameUndoAction(kPageSetupActionKey);
}

void TemplateDocument::setupPageFromPrintInfo() {
    if (!_page)
        return;
    const PrintInfo& info = printInfo();
    const Size paper = info.paperSize();
    const float unit = _page->pointsPerUnit();
    // The paper size in points is divided by the page's points per unit: at 72, a 612-point width
    // becomes 8.5.
    _page->setPageSize({paper.width / unit, paper.height / unit});
    _page->setName(info.paperName());
}

// ---------------------------------------------------------------------------
// Named images

Image TemplateDocument::getImageWithName(const QString& name) {
    const auto it = _namedImages.find(name);
    if (it == _namedImages.end())
        return {};
    // A decoded image is answered without touching the bytes again.
    if (it->img)
        return *it->img;
    // An entry with neither a picture nor bytes answers a null image.
    if (!it->src)
        return {};
    // Left undecoded on failure, so a later request tries again.
    const Image image =
        PictureReader(QStringLiteral("the image \"%1\" of %2").arg(name, displayName()), *it->src)
            .image();
    if (!image.isNull())
        it->img = image;
    return image;
}

QByteArray TemplateDocument::getSourceDataWithName(const QString& name) const {
    const auto it = _namedImages.constFind(name);
    // An unknown name, or an entry without bytes, answers an empty array.
    if (it == _namedImages.constEnd() || !it->src)
        return {};
    return *it->src;
}

QString TemplateDocument::addImageSourceDataWithName(const Image& image,
                                                     const QByteArray& sourceData,
                                                     const QString& name) {
    QString base = name;
    int counter = 0;
    // Only a null name gets a UUID; an empty but non-null name is used as given.
    if (name.isNull()) {
        base = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        counter = 1;
    }
    QString candidate = base;
    // A given name counts from 0: if "logo" is taken, the entry becomes "logo_0000", then
    // "logo_0001". A UUID counts from 1.
    while (_namedImages.contains(candidate))
        candidate = stringWithFormat(QStringLiteral("%@_%04d"), base, counter++);

    NamedImage entry;
    if (!image.isNull()) {
        // The stored picture is a flipped copy; the caller's image is left as it was.
        Image flipped = image;
        flipped.setFlipped(true);
        entry.img = flipped;
    }
    // Null bytes leave the entry with a picture only, so getSourceDataWithName answers empty for
    // it.
    if (!sourceData.isNull())
        entry.src = sourceData;
    _namedImages.insert(candidate, entry);
    return candidate;
}

void TemplateDocument::setImageSourceDataWithName(const Image& image, const QByteArray& sourceData,
                                                  const QString& name) {
    const auto it = _namedImages.find(name);
    if (it == _namedImages.end())
        return;
    // Each part is replaced or cleared on its own; an entry may end up with neither.
    if (image.isNull()) {
        it->img.reset();
    } else {
        Image flipped = image;
        flipped.setFlipped(true);
        it->img = flipped;
    }
    if (sourceData.isNull())
        it->src.reset();
    else
        it->src = sourceData;
}

QStringList TemplateDocument::listUnusedImages() const {
    QStringList names = _namedImages.keys();
    // removeAll removes every copy of a name, and a name that no entry has changes nothing.
    for (const TMObjectRef& object : objectsTakenBy(TMObjectGroup::Query::SharedImageObjects))
        names.removeAll(object->sharedImageRef());
    return names;
}

// ---------------------------------------------------------------------------
// Objects

void TemplateDocument::addObject(const TMObjectRef& object) {
    if (!object)
        return;
    // The object is given this document before it is numbered, and the notice goes out only after
    // numbering.
    object->setParentDocument(this);
    _objects.append(object);
    numberObjects();
    NotificationCenter::defaultCenter().postNotificationName(key(kObjectAddedOrRemoved),
                                                             senderOf(this));
}

void TemplateDocument::removeObject(const TMObjectRef& object) {
    if (!object)
        return;
    // Told even when the object is not in the list.
    object->objectWillBeRemoved(this);
    bool removed = false;
    // Walking backwards keeps the indices valid while every copy of the object is removed.
    for (qsizetype i = _objects.size() - 1; i >= 0; --i) {
        if (_objects.at(i) == object) {
            _objects.removeAt(i);
            removed = true;
        }
    }
    // Nothing removed: no renumbering and no notice.
    if (!removed)
        return;
    numberObjects();
    NotificationCenter::defaultCenter().postNotificationName(key(kObjectAddedOrRemoved),
                                                             senderOf(this));
}

void TemplateDocument::replaceObjects(const QList<TMObjectRef>& objects) {
    // Every current object is told it is leaving, even one that is also in the new list.
    for (const TMObjectRef& object : std::as_const(_objects))
        object->objectWillBeRemoved(this);
    _objects.clear();
    // Null entries are dropped; the new objects are not given a parent document here.
    for (const TMObjectRef& object : objects)
        if (object)
            _objects.append(object);
    numberObjects();
    NotificationCenter::defaultCenter().postNotificationName(key(kObjectAddedOrRemoved),
                                                             senderOf(this));
}

QList<TMObjectRef> TemplateDocument::objectsTakenBy(TMObjectGroup::Query query) const {
    return TMObjectGroup::objectsTakenBy(_objects, query);
}

void TemplateDocument::numberObjects() {
    // Photo cells come before property texts, since a property text takes its number from the
    // cell. A cell inside a group is found only once it carries a number.
    numberPhotoObjects();
    numberEditableTextObjects();
    numberPropertyTextObjects();
    numberPrintAreaObjects();
}

void TemplateDocument::numberPhotoObjects() {
    // Numbering starts at 1 on every call, so numbers always follow the current list order.
    int32_t number = 0;
    for (const TMObjectRef& object : objectsTakenBy(TMObjectGroup::Query::PhotoObjects))
        object->setPhotoNumber(++number);
}

void TemplateDocument::numberEditableTextObjects() {
    int32_t number = 0;
    for (const TMObjectRef& object : objectsTakenBy(TMObjectGroup::Query::EditableTextObjects))
        object->setEditableTextNumber(++number);
}

void TemplateDocument::numberPrintAreaObjects() {
    int32_t number = 0;
    for (const TMObjectRef& object : objectsTakenBy(TMObjectGroup::Query::PrintAreaObjects))
        static_cast<TMPrintAreaObject&>(*object).setPrintAreaNumber(++number);
}

void TemplateDocument::numberPropertyTextObjects() {
    // Objects that are not TMTextObject are skipped. A text whose cell is gone gets 0.
    for (const TMObjectRef& object : objectsTakenBy(TMObjectGroup::Query::PropertyTextObjects))
        if (auto* text = dynamic_cast<TMTextObject*>(object.get()))
            text->setPhotoNumber(photoObjectNumberWithID(text->propertyCellID()));
}

int32_t TemplateDocument::countPhotoObjects() const {
    return int32_t(objectsTakenBy(TMObjectGroup::Query::PhotoObjects).size());
}

namespace {

// The first photo cell of the list that matches, those inside groups searched
// in their group's place; one inside a group matches only once it is numbered.
TMObjectRef firstPhotoObject(const QList<TMObjectRef>& objects,
                             const std::function<bool(const TMObject&)>& matches) {
    for (const TMObjectRef& object : objects) {
        // A cell outside a group matches even unnumbered, so number 0 can find one there but never
        // one inside a group.
        if (object->isPhotoObject()) {
            if (matches(*object))
                return object;
        } else if (const auto* group = dynamic_cast<const TMObjectGroup*>(object.get())) {
            // Only the cells the group reports are searched; the group itself is never a match.
            for (const TMObjectRef& cell : group->containedPhotoObjects())
                if (matches(*cell) && cell->photoNumber() != 0)
                    return cell;
        }
    }
    return nullptr;
}

} // namespace

int32_t TemplateDocument::photoObjectNumberWithID(const QString& uniqueID) const {
    const TMObjectRef cell = firstPhotoObject(
        _objects, [&](const TMObject& object) { return object.uniqueID() == uniqueID; });
    // No match gives 0, which is also the number a cell has before numbering.
    return cell ? cell->photoNumber() : 0;
}

QString TemplateDocument::idOfPhotoObjectWithNumber(int32_t number) const {
    const TMObjectRef cell = firstPhotoObject(
        _objects, [&](const TMObject& object) { return object.photoNumber() == number; });
    // No match gives a null string.
    return cell ? cell->uniqueID() : QString();
}

QList<QObject*> TemplateDocument::objectControllers() const {
    QList<QObject*> controllers;
    // The pointers stay owned by the vector and are valid only while the document lives.
    for (const std::unique_ptr<QObject>& controller : _objectControllers)
        controllers.append(controller.get());
    return controllers;
}

void TemplateDocument::addObjectController(std::unique_ptr<QObject> controller) {
    // A null controller is ignored.
    if (controller)
        _objectControllers.push_back(std::move(controller));
}
