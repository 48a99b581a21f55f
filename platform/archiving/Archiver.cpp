/*
 * Encodes a QVariant graph into a byte archive: a header of magic bytes and format version, then
 * each value as a one-byte tag followed by a little-endian payload. encodeObject dispatches on the
 * variant's meta type to the typed encoders, which all append to Output::staged through the _bytes
 * reference. Archivable objects and registered value classes are written as a class reference
 * followed by what their own encoders write, and an object met again becomes an index reference.
 * With a sink, staged bytes are handed on ahead of any large data value, so the sink receives
 * bytes in archive order. Any failure raises an Exception that archive catches and turns into a
 * false result with an error string.
 */
#include "platform/archiving/Archiver.h"

#include "platform/archiving/ArchiveFormat.h"
#include "platform/archiving/ArchiveSink.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/HugePages.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <utility>

using namespace archive_format;

namespace {

const char* const kArchiveFailure = "NSArchiverArchiveInconsistency";

// Data values this large go to a sink as they are, not copied first.
constexpr qsizetype kHandedOnData = qsizetype(64) << 10;

// Stores the value in little-endian order whatever the host order, so every fixed-width field
// reads back the same on any platform.
template <class T> void appendLittleEndian(QByteArray& bytes, T value) {
    T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

} // namespace

Archivable::~Archivable() = default;

QVariant variantFromObject(ArchivableRef object) {
    return object ? QVariant::fromValue(std::move(object)) : QVariant();
}

ArchivableRef objectFromVariant(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<ArchivableRef>() ? value.value<ArchivableRef>()
                                                                    : nullptr;
}

// State shared by the top-level archiver and every nested one built on it. position() is the
// absolute archive offset: bytes already given to the sink plus those still staged.
struct Archiver::Output {
    // Null: the archive is `staged` itself.
    ArchiveSink* sink = nullptr;
    QByteArray staged;
    qint64 handedOn = 0;

    qint64 position() const { return handedOn + staged.size(); }
    void handOn(QByteArrayView bytes) {
        sink->append(bytes);
        handedOn += bytes.size();
    }
    // Without a sink this does nothing, so staged keeps the whole archive for archivedData.
    void handOnStaged() {
        if (!sink || staged.isEmpty())
            return;
        handOn(staged);
        // Kept allocated: the next values are staged in it again.
        staged.resize(0);
    }
    // An offset at or past handedOn still lies in staged: with handedOn 4096, offset 4100 lands at
    // staged[4]. Earlier offsets were already given to the sink, which has to rewrite them in
    // place. Without a sink handedOn stays 0, so every patch lands in staged.
    void patch(qint64 offset, QByteArrayView bytes) {
        if (offset >= handedOn)
            std::memcpy(staged.data() + (offset - handedOn), bytes.data(), size_t(bytes.size()));
        else
            sink->patch(offset, bytes);
    }
};

// _bytes aliases output.staged, so nested archivers append to the same buffer. Every archiver
// writes the header, nested ones included, so a nested archive's bytes form a complete archive of
// their own.
Archiver::Archiver(Output& output) : _output(output), _bytes(output.staged) {
    _bytes.append(kMagic, sizeof kMagic);
    appendLittleEndian<quint32>(_bytes, kVersion);
}

// Each call uses a fresh Archiver, so class and object indexes start empty for every archive. A
// failure anywhere below, in a nested archive or in an object's encoder, lands in the catch.
bool Archiver::archive(const QVariant& root, Output& output, QString* error) {
    try {
        Archiver(output).encodeObject(root);
    } catch (const Exception& e) {
        if (error)
            *error = e.reason();
        qWarning("Archiver: %s", qPrintable(e.reason()));
        return false;
    }
    if (error)
        error->clear();
    return true;
}

// Without a sink, the staged buffer is the finished archive.
QByteArray Archiver::archivedData(const QVariant& root, QString* error) {
    Output output;
    if (!archive(root, output, error))
        return {};
    // Room made for large values that packed smaller than they might have.
    if (output.staged.capacity() - output.staged.size() >= HugePages::kLargeBuffer)
        output.staged.squeeze();
    return output.staged;
}

// Large data values were already handed on during encoding; this call hands on the tail still
// staged. On failure the tail is not handed on, and the sink keeps only what it already received.
bool Archiver::archiveInto(const QVariant& root, ArchiveSink& sink, QString* error) {
    Output output;
    output.sink = &sink;
    if (!archive(root, output, error))
        return false;
    output.handOnStaged();
    return true;
}

// Raises instead of returning; encoding stops at once and archive reports the reason.
void Archiver::fail(const QString& reason) {
    Exception::raise(QString::fromLatin1(kArchiveFailure), reason);
}

void Archiver::writeTag(quint8 tag) {
    _bytes.append(char(tag));
}

void Archiver::writeRaw(const void* bytes, qsizetype length) {
    _bytes.append(static_cast<const char*>(bytes), length);
}

void Archiver::writeU32(quint32 value) {
    appendLittleEndian(_bytes, value);
}

// Accepts lengths from 0 up to one below kNewClass and fails on anything else, so a length is
// never silently truncated to 32 bits.
quint32 Archiver::checkedLength(qint64 length) {
    if (length < 0 || quint64(length) >= kNewClass)
        fail(QStringLiteral("Length %1 is too large for an archive").arg(length));
    return quint32(length);
}

void Archiver::writeLength(qsizetype length) {
    writeU32(checkedLength(length));
}

// Untagged: a 32-bit byte count, then the UTF-8 bytes. Class names and dictionary keys use this
// form too, besides tagged strings.
void Archiver::writeUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writeLength(utf8.size());
    writeRaw(utf8.constData(), utf8.size());
}

void Archiver::encodeInt32(qint32 value) {
    writeTag(kInt32);
    appendLittleEndian(_bytes, value);
}

void Archiver::encodeInt64(qint64 value) {
    writeTag(kInt64);
    appendLittleEndian(_bytes, value);
}

// The raw bit pattern is copied, so NaN payloads and negative zero survive the round trip.
void Archiver::encodeFloat(float value) {
    writeTag(kFloat);
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(_bytes, bits);
}

void Archiver::encodeDouble(double value) {
    writeTag(kDouble);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(_bytes, bits);
}

void Archiver::encodeBool(bool value) {
    writeTag(kBool);
    _bytes.append(char(value ? 1 : 0));
}

void Archiver::encodeString(const QString& text) {
    writeTag(kString);
    writeUtf8(text);
}

// With a sink, the buffer is flushed whenever large data arrives, so reserving would only hold
// memory. Only the newly reserved tail is advised, for example 1 MiB of spare room past the
// current size.
void Archiver::reserve(qsizetype bytes) {
    if (_output.sink || _bytes.capacity() - _bytes.size() >= bytes)
        return;
    _bytes.reserve(_bytes.size() + bytes);
    HugePages::advise(_bytes.data() + _bytes.size(), _bytes.capacity() - _bytes.size());
}

// The extra 5 bytes cover the tag byte and the 32-bit length written ahead of the data.
void Archiver::encodeData(QByteArrayView data) {
    if (data.size() >= HugePages::kLargeBuffer)
        reserve(data.size() + 5);
    writeTag(kData);
    writeLength(data.size());
    // The staged bytes must go first so the sink sees the tag and length before the data; the data
    // itself is passed straight through and never enters staged.
    if (_output.sink && data.size() >= kHandedOnData) {
        _output.handOnStaged();
        _output.handOn(data);
        return;
    }
    writeRaw(data.constData(), data.size());
}

// Written as an ordinary data value whose length is unknown until the nested archive is done, so a
// zero placeholder is written and patched afterwards.
void Archiver::encodeNestedArchive(const QVariant& root) {
    writeTag(kData);
    const qint64 lengthAt = _output.position();
    writeU32(0);
    // The nested archiver has its own class and object indexes, so references never cross from the
    // outer archive into the nested one.
    Archiver(_output).encodeObject(root);
    // Example: with the length word at offset 100 and a nested archive of 30 bytes, position is
    // 134, so 134 − 100 − 4 gives 30. If a large data value inside was handed on meanwhile, the
    // patch goes to the sink.
    const quint32 le =
        qToLittleEndian(checkedLength(_output.position() - lengthAt - qint64(sizeof(quint32))));
    _output.patch(lengthAt, QByteArrayView(reinterpret_cast<const char*>(&le), sizeof le));
}

void Archiver::encodeDate(const QDateTime& date) {
    if (!date.isValid())
        fail(QStringLiteral("An invalid date cannot be archived"));
    writeTag(kDate);
    // Stored as milliseconds since the epoch, so the time zone is lost; Unarchiver rebuilds the
    // date in UTC.
    appendLittleEndian<qint64>(_bytes, date.toMSecsSinceEpoch());
}

// Each coordinate is written as the 32-bit pattern of its float, x before y.
void Archiver::encodePoint(Point p) {
    writeTag(kPoint);
    for (float f : {p.x, p.y}) {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        appendLittleEndian(_bytes, bits);
    }
}

void Archiver::encodeSize(Size s) {
    writeTag(kSize);
    for (float f : {s.width, s.height}) {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        appendLittleEndian(_bytes, bits);
    }
}

void Archiver::encodeRect(const Rect& r) {
    writeTag(kRect);
    for (float f : {r.origin.x, r.origin.y, r.size.width, r.size.height}) {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        appendLittleEndian(_bytes, bits);
    }
}

// Written as a tagged 32-bit integer, so the decoder reads it with the same check as any int.
void Archiver::encodeCount(qsizetype count) {
    if (count < 0 || count > std::numeric_limits<qint32>::max())
        fail(QStringLiteral("Count %1 is out of range").arg(count));
    encodeInt32(qint32(count));
}

// A class is named in full once per archive: the kNewClass marker, its name and its version. After
// that only its index is written, in order of first appearance (0, 1, 2…), matching the order in
// which Unarchiver appends to its class list.
void Archiver::writeClassReference(const QString& name, qint32 version) {
    auto it = _classIndex.constFind(name);
    if (it != _classIndex.constEnd()) {
        writeU32(*it);
        return;
    }
    const quint32 index = quint32(_classIndex.size());
    _classIndex.insert(name, index);
    writeU32(kNewClass);
    writeUtf8(name);
    appendLittleEndian(_bytes, version);
}

// Objects are keyed by address, so one instance reached twice is encoded once and then referred to
// by index.
void Archiver::writeArchivable(const ArchivableRef& object) {
    auto known = _objectIndex.find(object.get());
    if (known != _objectIndex.end()) {
        // Still in _inProgress means the object is being encoded further up this call chain, so
        // the reference would point at an unfinished object.
        if (_inProgress.count(object.get()))
            fail(QStringLiteral("An object refers to itself; cycles cannot be archived"));
        writeTag(kObjectRef);
        writeU32(known->second);
        return;
    }
    const Archivable& instance = *object;
    auto info = ClassRegistry::shared().classOfObject(instance);
    if (!info)
        fail(QStringLiteral("Class %1 is not registered for archiving")
                 .arg(QString::fromLatin1(typeid(instance).name())));
    // Indexes follow the order in which kObject tags are written, the same order in which the
    // decoder reserves its object slots. Registering before encodeWithCoder lets the cycle check
    // above catch self-references.
    _objectIndex.emplace(object.get(), _objectCount++);
    _inProgress.insert(object.get());
    writeTag(kObject);
    writeClassReference(info->name, info->version);
    object->encodeWithCoder(*this);
    writeTag(kObjectEnd);
    _inProgress.erase(object.get());
}

// Each call counts one level of nesting; lists, maps, objects and value classes recurse through
// here, so kMaxDepth bounds the whole graph.
void Archiver::encodeObject(const QVariant& value) {
    if (++_depth > kMaxDepth)
        fail(QStringLiteral("Values are nested too deeply to archive"));
    // Restores the depth on every return and when a deeper call throws.
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{_depth};

    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        writeTag(kNil);
        return;
    case QMetaType::Int:
        encodeInt32(value.toInt());
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        encodeInt32(value.toInt());
        return;
    // These go to 64 bits because their values may not fit a signed 32-bit integer, for example a
    // UInt of 4000000000.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        encodeInt64(value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Only values up to the qint64 maximum fit. A value of 2^63 fails rather than being
        // written as a negative number.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            fail(QStringLiteral("Unsigned number %1 is too large to archive").arg(u));
        encodeInt64(qint64(u));
        return;
    }
    case QMetaType::Float:
        encodeFloat(value.toFloat());
        return;
    case QMetaType::Double:
        encodeDouble(value.toDouble());
        return;
    case QMetaType::Bool:
        encodeBool(value.toBool());
        return;
    case QMetaType::QString:
        encodeString(value.toString());
        return;
    case QMetaType::QByteArray:
        encodeData(value.toByteArray());
        return;
    case QMetaType::QDateTime:
        encodeDate(value.toDateTime());
        return;
    // Written with the same array tag as a QVariantList, so it decodes as a list of strings rather
    // than a QStringList.
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        writeTag(kArray);
        writeLength(list.size());
        for (const QString& s : list)
            encodeString(s);
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        writeTag(kArray);
        writeLength(list.size());
        for (const QVariant& v : list)
            encodeObject(v);
        return;
    }
    // Keys are written untagged, in the map's sorted key order; each value is a full tagged value.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        writeTag(kDictionary);
        writeLength(map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            writeUtf8(it.key());
            encodeObject(it.value());
        }
        return;
    }
    default:
        break;
    }
    // The types handled below are not built-in meta types, so they are matched after the switch.
    if (type == QMetaType::fromType<NestedArchive>()) {
        encodeNestedArchive(value.value<NestedArchive>().root);
        return;
    }
    if (type == QMetaType::fromType<ArchivableRef>()) {
        const ArchivableRef object = value.value<ArchivableRef>();
        if (!object)
            writeTag(kNil);
        else
            writeArchivable(object);
        return;
    }
    // Any other type must be registered as a value class; its encoder writes its fields between
    // the class reference and kObjectEnd.
    auto info = ClassRegistry::shared().classOfValue(type);
    if (!info)
        fail(QStringLiteral("Values of type %1 cannot be archived")
                 .arg(QString::fromLatin1(type.name())));
    writeTag(kValueObject);
    writeClassReference(info->name, info->version);
    info->encodeValue(*this, value);
    writeTag(kObjectEnd);
}
