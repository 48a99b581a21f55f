/*
 * Turns Qt MIME data into pasteboard types for reading, and writes pasteboard types into MIME
 * data, with mimeTypeForType mapping each type name to one MIME type. A Pasteboard works out its
 * offer on the first question: it splits the URI list into local files and other URLs and lists
 * the types offered. Every later read goes through that cached offer, which copies of the
 * Pasteboard share. PasteboardData holds back the bytes of each declared type until the first
 * retrieval runs its provider, then stores them. Drags go through runDrag so that the single
 * observer, guarded by a mutex, sees the data before QDrag::exec blocks.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/foundation/PropertyList.h"
#include "platform/imaging/PictureReader.h"

#include <QBuffer>
#include <QDrag>
#include <QImage>
#include <QImageWriter>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// An own type's MIME type is this prefix followed by the type name, and offer strips the prefix
// off again.
constexpr char kOwnTypePrefix[] = "application/x-lumisk.pasteboard.";
constexpr char kTiffMimeType[] = "image/tiff";
constexpr char kPdfMimeType[] = "application/pdf";
constexpr char kTextMimeType[] = "text/plain";
constexpr char kUtf8TextMimeType[] = "text/plain;charset=utf-8";

// Latin-1 is enough for the ASCII constants passed here.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// localFiles and otherURLs together split a URI list by the file: scheme, each keeping the list's
// order, so a writer can replace one half and carry the other over.
QList<QUrl> localFiles(const QList<QUrl>& urls) {
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    return files;
}

QList<QUrl> otherURLs(const QList<QUrl>& urls) {
    QList<QUrl> others;
    for (const QUrl& url : urls)
        if (!url.isLocalFile())
            others.append(url);
    return others;
}

// The MIME type of the first picture file the data offers in a format that
// is read, TIFF first; empty for none. Such files are never decoded here:
// outside pictures reach the picture reader as they came.
QString offeredPictureType(const QMimeData& data) {
    // TIFF is moved ahead of the reader's other formats, so data holding both image/png and
    // image/tiff answers image/tiff; otherwise the first readable format in the reader's order
    // wins.
    QList<QByteArray> types = PictureReader::mimeTypes();
    types.move(types.indexOf(kTiffMimeType), 0);
    for (const QByteArray& type : types)
        if (data.hasFormat(QString::fromLatin1(type)))
            return QString::fromLatin1(type);
    return {};
}

// Whether the data holds a picture of this process as pixels. Qt offers the
// pictures of other programs as pixels too, decoded on request by its own
// readers whatever their format: those are taken as files only.
bool offersOwnPicture(const QMimeData& data) {
    // Image data carrying any image/ format is taken to come from another program, so only pixels
    // with no image/ format at all count as this process's own.
    const QStringList formats = data.formats();
    return data.hasImage() &&
           std::none_of(formats.begin(), formats.end(),
                        [](const QString& format) { return format.startsWith(u"image/"); });
}

// runDrag copies the observer under this lock and calls it after the lock is released, so an
// observer may itself call setObserver without deadlock.
std::mutex gObserverMutex;
DragSession::Observer gObserver;

} // namespace

// The offer starts empty and is shared, so copies of this Pasteboard compute it at most once
// between them.
Pasteboard::Pasteboard(const QMimeData* data)
    : _data(data), _offer(std::make_shared<std::optional<Offer>>()) {}

const Pasteboard::Offer& Pasteboard::offer() const {
    if (*_offer)
        return **_offer;
    // The offer is emplaced before the null check, so null data caches an empty offer and every
    // query answers nothing.
    Offer& offer = _offer->emplace();
    if (!_data)
        return offer;
    const QList<QUrl> urls = _data->urls();
    offer.files = localFiles(urls);
    offer.others = otherURLs(urls);
    // The order of these appends is the order types() reports: files, URL, TIFF, PDF, string, then
    // own types.
    if (!offer.files.isEmpty())
        offer.types.append(str(FilenamesPboardType));
    if (!offer.others.isEmpty())
        offer.types.append(str(URLPboardType));
    if (!offeredPictureType(*_data).isEmpty() || offersOwnPicture(*_data))
        offer.types.append(str(TIFFPboardType));
    if (_data->hasFormat(str(kPdfMimeType)))
        offer.types.append(str(PDFPboardType));
    // Only text of its own: Qt would also offer a URI list as text.
    if (_data->hasFormat(str(kTextMimeType)) || _data->hasFormat(str(kUtf8TextMimeType)))
        offer.types.append(str(StringPboardType));
    // An own format such as "application/x-lumisk.pasteboard.VQFileCatalogSelection" is reported
    // as "VQFileCatalogSelection".
    const QString prefix = str(kOwnTypePrefix);
    for (const QString& format : _data->formats())
        if (format.startsWith(prefix))
            offer.types.append(format.mid(prefix.size()));
    return offer;
}

// File names and URL share text/uri-list, so the mapping runs one way only; any name not listed
// here, for example "Foo", becomes "application/x-lumisk.pasteboard.Foo".
QString Pasteboard::mimeTypeForType(const QString& type) {
    if (type == str(FilenamesPboardType) || type == str(URLPboardType))
        return str("text/uri-list");
    if (type == str(TIFFPboardType))
        return str(kTiffMimeType);
    if (type == str(PDFPboardType))
        return str(kPdfMimeType);
    if (type == str(StringPboardType))
        return str(kTextMimeType);
    return str(kOwnTypePrefix) + type;
}

QStringList Pasteboard::types() const {
    return offer().types;
}

bool Pasteboard::hasType(const QString& type) const {
    return offer().types.contains(type);
}

// The caller's order decides, not the data's; an empty QString means none of the types is offered.
QString Pasteboard::availableTypeFromArray(const QStringList& wanted) const {
    for (const QString& type : wanted)
        if (hasType(type))
            return type;
    return {};
}

QVariant Pasteboard::propertyListForType(const QString& type) const {
    // This check also backs the URL branch: URL is offered only when others is non-empty, so
    // constFirst has an element.
    if (!hasType(type))
        return {};
    if (type == str(FilenamesPboardType)) {
        QVariantList paths;
        for (const QUrl& url : offer().files)
            paths.append(url.toLocalFile());
        return paths;
    }
    if (type == str(URLPboardType))
        return QVariantList{offer().others.constFirst().toString(QUrl::FullyEncoded),
                            QString(QLatin1String(""))};
    // TIFF has no property-list form; its bytes come from dataForType.
    if (type == str(TIFFPboardType))
        return {};
    if (type == str(StringPboardType))
        return _data->text();
    // Own types are read as the XML property list that setPropertyListForType writes.
    return PropertyList::fromXml(_data->data(mimeTypeForType(type)));
}

QByteArray Pasteboard::dataForType(const QString& type) const {
    if (!hasType(type))
        return {};
    if (type == str(TIFFPboardType)) {
        // A picture file's bytes are returned unchanged in whatever format was offered, for
        // example PNG bytes when image/png was the first match.
        if (const QString file = offeredPictureType(*_data); !file.isEmpty())
            return _data->data(file);
        // Otherwise the process's own image is encoded as TIFF in memory; a null image, a buffer
        // that will not open or a failed write yields empty bytes.
        const QImage image = qvariant_cast<QImage>(_data->imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) ||
            !QImageWriter(&buffer, "tiff").write(image))
            return {};
        return bytes;
    }
    return _data->data(mimeTypeForType(type));
}

bool Pasteboard::setPropertyListForType(QMimeData& data, const QVariant& propertyList,
                                        const QString& type) {
    // File names and the URL share the URI list: each replaces only its own part.
    if (type == str(FilenamesPboardType)) {
        // Each path becomes a file: URL; an empty list is refused and leaves the data untouched.
        QList<QUrl> urls;
        for (const QVariant& path : propertyList.toList())
            urls.append(QUrl::fromLocalFile(path.toString()));
        if (urls.isEmpty())
            return false;
        // The new files come first, followed by the other URLs already there, so the URL part
        // survives.
        data.setUrls(urls + otherURLs(data.urls()));
        return true;
    }
    if (type == str(URLPboardType)) {
        const QVariantList entries = propertyList.toList();
        if (entries.isEmpty())
            return false;
        const QUrl url(entries.constFirst().toString());
        // A file: URL is refused because offer would read it back as a file name, not as the URL;
        // only the first entry is used.
        if (!url.isValid() || url.isLocalFile())
            return false;
        // Existing files are kept, and all other URLs are replaced by this one.
        data.setUrls(localFiles(data.urls()) + QList<QUrl>{url});
        return true;
    }
    if (type == str(TIFFPboardType))
        return false;
    if (type == str(StringPboardType)) {
        data.setText(propertyList.toString());
        return true;
    }
    // An empty XML result counts as failure, and nothing is stored.
    const QByteArray bytes = PropertyList::toXml(propertyList);
    if (bytes.isEmpty())
        return false;
    data.setData(mimeTypeForType(type), bytes);
    return true;
}

void Pasteboard::setDataForType(QMimeData& data, const QByteArray& bytes, const QString& type) {
    // For file names or URL this overwrites the whole URI list, both halves.
    data.setData(mimeTypeForType(type), bytes);
}

// ---------------------------------------------------------------------------

PasteboardData::PasteboardData(QObject* source) : _source(source) {}

PasteboardData::~PasteboardData() = default;

// Declaring a type again replaces its provider but keeps its first position in _declared.
void PasteboardData::declareType(const QString& type, Provider provider) {
    const QString mimeType = Pasteboard::mimeTypeForType(type);
    _providers.insert(mimeType, std::move(provider));
    if (!_declared.contains(mimeType))
        _declared.append(mimeType);
}

// Any format stored directly without a provider also counts as made.
bool PasteboardData::isTypeMade(const QString& type) const {
    const QString mimeType = Pasteboard::mimeTypeForType(type);
    return !_providers.contains(mimeType) && QMimeData::hasFormat(mimeType);
}

// Providers that have not run are copied as well, so such a type's provider can run once in each
// clone; the kept objects share ownership.
PasteboardData* PasteboardData::clone() const {
    auto* copy = new PasteboardData(_source);
    for (const QString& format : QMimeData::formats())
        copy->setData(format, QMimeData::data(format));
    copy->_providers = _providers;
    copy->_declared = _declared;
    copy->_kept = _kept;
    return copy;
}

QStringList PasteboardData::formats() const {
    // A type whose provider has run is both declared and stored, so the contains check keeps it
    // from appearing twice.
    QStringList all = _declared;
    for (const QString& format : QMimeData::formats())
        if (!all.contains(format))
            all.append(format);
    return all;
}

bool PasteboardData::hasFormat(const QString& mimeType) const {
    return _providers.contains(mimeType) || QMimeData::hasFormat(mimeType);
}

QVariant PasteboardData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (_providers.contains(mimeType)) {
        // Made once and kept. Qt asks through a const call, yet keeping what was
        // made is the whole point of the object, so the data is stored here.
        const Provider provider = _providers.take(mimeType);
        // The provider is taken out before its bytes are stored, so it runs at most once, and
        // hasFormat keeps answering true through the stored data; an empty provider stores empty
        // bytes.
        const_cast<PasteboardData*>(this)->setData(mimeType, provider ? provider() : QByteArray());
    }
    return QMimeData::retrieveData(mimeType, type);
}

namespace DragSession {

Qt::DropAction runDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction defaultAction) {
    Observer observer;
    {
        std::lock_guard lock(gObserverMutex);
        observer = gObserver;
    }
    // Only PasteboardData drags reach the observer; any other drag goes straight to exec.
    if (observer)
        if (const auto* data = qobject_cast<const PasteboardData*>(drag.mimeData()))
            observer(*data);
    return drag.exec(supported, defaultAction);
}

// The previous observer is returned so the caller can put it back.
Observer setObserver(Observer observer) {
    std::lock_guard lock(gObserverMutex);
    return std::exchange(gObserver, std::move(observer));
}

ScopedObserver::ScopedObserver(Observer observer) : _previous(setObserver(std::move(observer))) {}

// Nested scoped observers restore correctly only when destroyed in the reverse order of their
// creation.
ScopedObserver::~ScopedObserver() {
    setObserver(std::move(_previous));
}

} // namespace DragSession
