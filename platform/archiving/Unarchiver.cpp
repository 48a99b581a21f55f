/*
 * Decodes archives made by Archiver, reading tags and payloads in write order from a byte array
 * with bounds checks on every read. unarchive checks the header, decodes one root value and
 * rejects trailing bytes; decodeObject and decodeTagged dispatch on each tag to the typed
 * decoders, which an object's initWithCoder or a value class's decoder also calls directly. Class
 * references and objects are indexed in order of appearance, mirroring the encoder. Every
 * inconsistency raises an Exception carrying the byte position, which unarchive catches to return
 * a null QVariant.
 */
#include "platform/archiving/Unarchiver.h"

#include "platform/archiving/ArchiveFormat.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/HugePages.h"

#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace archive_format;

namespace {

const char* const kInconsistentArchive = "NSInconsistentArchiveException";

// Nesting of values and objects on this thread, across all unarchivers, so
// that archives decoded from data inside an object's decoding count too.
thread_local int tDepth = 0;

// The constructor undoes its own increment before failing, because a throwing constructor never
// runs the destructor.
struct DepthGuard {
    explicit DepthGuard(Unarchiver& u) {
        if (++tDepth > kMaxDepth) {
            --tDepth;
            u.fail(QStringLiteral("Values are nested too deeply"));
        }
    }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The names match the what strings passed to expectTag, so error messages say the same thing for
// expected and found tags.
const char* tagName(quint8 tag) {
    switch (tag) {
    case kNil:
        return "nil";
    case kInt32:
        return "32-bit integer";
    case kInt64:
        return "64-bit integer";
    case kFloat:
        return "float";
    case kDouble:
        return "double";
    case kBool:
        return "flag";
    case kString:
        return "text";
    case kData:
        return "data";
    case kDate:
        return "date";
    case kArray:
        return "array";
    case kDictionary:
        return "dictionary";
    case kPoint:
        return "point";
    case kSize:
        return "size";
    case kRect:
        return "rectangle";
    case kObject:
        return "object";
    case kObjectRef:
        return "object reference";
    case kValueObject:
        return "value";
    case kObjectEnd:
        return "end of object";
    default:
        return "unknown tag";
    }
}

} // namespace

Unarchiver::Unarchiver(const QByteArray& data, DataValues dataValues)
    : _data(data), _dataValues(dataValues) {}

QVariant Unarchiver::unarchiveObject(const QByteArray& data, QString* error) {
    return unarchive(data, DataValues::Copied, error);
}

QVariant Unarchiver::unarchiveObjectLendingData(const QByteArray& data, QString* error) {
    return unarchive(data, DataValues::Lent, error);
}

// With DataValues::Lent, top-level data values refer to data's bytes instead of copying them.
QVariant Unarchiver::unarchive(const QByteArray& data, DataValues dataValues, QString* error) {
    Unarchiver u(data, dataValues);
    try {
        // The magic is compared before the version is read, so a short or foreign buffer fails
        // with "Not an archive" rather than an early-end error.
        if (data.size() < kHeaderSize || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
            u.fail(QStringLiteral("Not an archive"));
        u._pos = sizeof kMagic;
        const quint32 version = u.readU32();
        if (version != kVersion)
            u.fail(QStringLiteral("Archive format %1 is not supported").arg(version));
        QVariant root = u.decodeObject();
        // A valid archive holds exactly one root value; anything after it fails the whole decode.
        if (u.bytesLeft() != 0)
            u.fail(QStringLiteral("%1 bytes follow the root object").arg(u.bytesLeft()));
        if (error)
            error->clear();
        return root;
    } catch (const Exception& e) {
        if (error)
            *error = e.reason();
        return {};
    }
}

// _pos is where reading stopped, which expectTag rewinds to the offending tag.
void Unarchiver::fail(const QString& reason) {
    Exception::raise(QString::fromLatin1(kInconsistentArchive),
                     QStringLiteral("%1 (at byte %2)").arg(reason).arg(_pos));
}

// Every read goes through this check, so a length taken from the archive can never reach past its
// end. The pointer refers into _data.
const char* Unarchiver::readRaw(qsizetype length) {
    if (length < 0 || length > bytesLeft())
        fail(QStringLiteral("Archive ends early"));
    const char* p = _data.constData() + _pos;
    _pos += length;
    return p;
}

// memcpy allows fields at any byte offset, since the archive has no alignment.
template <class T> T Unarchiver::readLittleEndian() {
    T value;
    std::memcpy(&value, readRaw(sizeof value), sizeof value);
    return qFromLittleEndian(value);
}

quint32 Unarchiver::readU32() {
    return readLittleEndian<quint32>();
}

float Unarchiver::readFloatBits() {
    const quint32 bits = readU32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint8 Unarchiver::readTag() {
    return quint8(*readRaw(1));
}

// Rewinds before failing so the reported position is the tag itself, not the byte after it.
void Unarchiver::expectTag(quint8 tag, const char* what) {
    const qsizetype at = _pos;
    const quint8 found = readTag();
    if (found != tag) {
        _pos = at;
        fail(QStringLiteral("Expected %1, found %2")
                 .arg(QLatin1String(what), QLatin1String(tagName(found))));
    }
}

// A stateless decoder checks each string on its own, and malformed UTF-8 fails instead of being
// replaced.
QString Unarchiver::readUtf8() {
    const quint32 length = readU32();
    const char* bytes = readRaw(qsizetype(length));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, length));
    if (decoder.hasError())
        fail(QStringLiteral("Text is not valid UTF-8"));
    return text;
}

qint32 Unarchiver::decodeInt32() {
    expectTag(kInt32, "32-bit integer");
    return readLittleEndian<qint32>();
}

qint64 Unarchiver::decodeInt64() {
    expectTag(kInt64, "64-bit integer");
    return readLittleEndian<qint64>();
}

float Unarchiver::decodeFloat() {
    expectTag(kFloat, "float");
    return readFloatBits();
}

double Unarchiver::decodeDouble() {
    expectTag(kDouble, "double");
    const quint64 bits = readLittleEndian<quint64>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Only 0 and 1 are accepted, so each flag has exactly one encoding.
bool Unarchiver::decodeBool() {
    expectTag(kBool, "flag");
    const quint8 b = quint8(*readRaw(1));
    if (b > 1)
        fail(QStringLiteral("Flag byte %1 is neither 0 nor 1").arg(b));
    return b == 1;
}

QString Unarchiver::decodeString() {
    expectTag(kString, "text");
    return readUtf8();
}

// Always a fresh copy, independent of the archive's buffer.
QByteArray Unarchiver::decodeData() {
    const QByteArrayView view = decodeDataView();
    QByteArray data(view.size(), Qt::Uninitialized);
    HugePages::advise(data.data(), data.size());
    std::memcpy(data.data(), view.data(), size_t(view.size()));
    return data;
}

// The view points into the archive's bytes and is valid only while they are.
QByteArrayView Unarchiver::decodeDataView() {
    expectTag(kData, "data");
    const quint32 length = readU32();
    const char* bytes = readRaw(qsizetype(length));
    return {bytes, qsizetype(length)};
}

// Values outside ±2^62 ms are never passed to QDateTime. Any value it still cannot represent gives
// an invalid date, which fails.
QDateTime Unarchiver::decodeDate() {
    expectTag(kDate, "date");
    const qint64 ms = readLittleEndian<qint64>();
    // QDateTime covers about 292 million years either side of 1970.
    constexpr qint64 kLimit = qint64(1) << 62;
    QDateTime date;
    if (ms > -kLimit && ms < kLimit)
        date = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!date.isValid())
        fail(QStringLiteral("Date out of range"));
    return date;
}

Point Unarchiver::decodePoint() {
    expectTag(kPoint, "point");
    Point p;
    p.x = readFloatBits();
    p.y = readFloatBits();
    return p;
}

Size Unarchiver::decodeSize() {
    expectTag(kSize, "size");
    Size s;
    s.width = readFloatBits();
    s.height = readFloatBits();
    return s;
}

Rect Unarchiver::decodeRect() {
    expectTag(kRect, "rectangle");
    Rect r;
    r.origin.x = readFloatBits();
    r.origin.y = readFloatBits();
    r.size.width = readFloatBits();
    r.size.height = readFloatBits();
    return r;
}

// minBytesPerItem is at least 1; a count of 1000 with 5 bytes per item needs 5000 bytes left, so a
// forged count fails before a caller allocates for it.
qint32 Unarchiver::decodeCount(int minBytesPerItem) {
    const qint32 count = decodeInt32();
    if (count < 0 || qint64(count) * std::max(minBytesPerItem, 1) > bytesLeft())
        fail(QStringLiteral("Count %1 exceeds what the archive holds").arg(count));
    return count;
}

// Answers −1 for a class not yet named in this archive; only classes met so far can be found.
qint32 Unarchiver::versionForClassName(const QString& name) const {
    for (const ClassEntry& entry : _classes)
        if (entry.info->name == name)
            return entry.version;
    return -1;
}

// Mirrors writeClassReference: an index refers to an earlier entry of _classes, and a kNewClass
// marker appends a new one. The same name appearing twice fails, because the encoder names each
// class once.
std::shared_ptr<const ClassInfo> Unarchiver::readClassReference() {
    const quint32 ref = readU32();
    if (ref != kNewClass) {
        if (ref >= _classes.size())
            fail(QStringLiteral("Reference to class %1 that the archive has not named").arg(ref));
        return _classes[ref].info;
    }
    const QString name = readUtf8();
    const qint32 version = readLittleEndian<qint32>();
    for (const ClassEntry& entry : _classes)
        if (entry.info->name == name)
            fail(QStringLiteral("Class %1 is named twice").arg(name));
    auto info = ClassRegistry::shared().classNamed(name);
    if (!info)
        fail(QStringLiteral("Unknown class %1").arg(name));
    _classes.push_back({info, version});
    return info;
}

QVariant Unarchiver::decodeObject() {
    DepthGuard depth(*this);
    return decodeTagged(readTag());
}

// The slot is reserved before initWithCoder, so object indexes match the encoder's order and a
// reference back to this object while it decodes finds done false.
QVariant Unarchiver::decodeArchivable() {
    auto info = readClassReference();
    if (info->isValueClass())
        fail(QStringLiteral("%1 is a value, not an object").arg(info->name));
    const qsizetype index = qsizetype(_objects.size());
    _objects.push_back({});
    // While _objectDepth is above zero, data values are copied even when lending was asked for.
    ArchivableRef object = info->factory();
    ++_objectDepth;
    const auto left = qScopeGuard([this] { --_objectDepth; });
    const bool ok = object->initWithCoder(*this);
    expectTag(kObjectEnd, "end of object");
    // An object whose initWithCoder returns false is stored as null, and later references to it
    // also yield null.
    QVariant value = ok ? variantFromObject(std::move(object)) : QVariant();
    // Assigned by index because decoding nested objects may have grown _objects.
    _objects[index] = {value, true};
    return value;
}

QVariant Unarchiver::decodeValueObject() {
    auto info = readClassReference();
    if (!info->isValueClass())
        fail(QStringLiteral("%1 is an object, not a value").arg(info->name));
    ++_objectDepth;
    const auto left = qScopeGuard([this] { --_objectDepth; });
    QVariant value = info->decodeValue(*this);
    expectTag(kObjectEnd, "end of value");
    return value;
}

// The rewind lets the typed readers check the tag themselves; cases without one step past it again
// with ++_pos.
QVariant Unarchiver::decodeTagged(quint8 tag) {
    --_pos; // the typed readers check the tag themselves
    switch (tag) {
    case kNil:
        ++_pos;
        return {};
    case kInt32:
        return decodeInt32();
    case kInt64:
        return decodeInt64();
    case kFloat:
        return decodeFloat();
    case kDouble:
        return decodeDouble();
    case kBool:
        return decodeBool();
    case kString:
        return decodeString();
    case kData:
        // Only outside any object's decoding: the result refers to the archive's bytes rather than
        // owning a copy.
        if (_dataValues == DataValues::Lent && _objectDepth == 0) {
            const QByteArrayView lent = decodeDataView();
            return QByteArray::fromRawData(lent.data(), lent.size());
        }
        return decodeData();
    case kDate:
        return decodeDate();
    case kArray: {
        ++_pos;
        // Each element takes at least its tag byte, so a count above the bytes left cannot be
        // valid.
        const quint32 count = readU32();
        if (count > quint64(bytesLeft())) // every element takes at least its tag byte
            fail(QStringLiteral("Array of %1 elements exceeds the archive").arg(count));
        QVariantList list;
        // Capped at 4096 so a large but still possible count does not allocate ahead of its
        // elements.
        list.reserve(qsizetype(std::min<quint32>(count, 4096)));
        for (quint32 i = 0; i < count; ++i)
            list.append(decodeObject());
        return list;
    }
    case kDictionary: {
        ++_pos;
        const quint32 count = readU32();
        // Each entry takes at least 5 bytes, a 4-byte key length and a value tag, so 100 bytes
        // left allow at most 20 entries.
        if (count > quint64(bytesLeft()) / 5) // key length word and value tag
            fail(QStringLiteral("Dictionary of %1 entries exceeds the archive").arg(count));
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            QString key = readUtf8();
            if (map.contains(key))
                fail(QStringLiteral("Dictionary key %1 appears twice").arg(key));
            map.insert(key, decodeObject());
        }
        return map;
    }
    case kObject:
        ++_pos;
        return decodeArchivable();
    case kObjectRef: {
        ++_pos;
        // Indexes refer to objects already started; done is false only while that object is still
        // decoding, which means a cycle.
        const quint32 index = readU32();
        if (index >= _objects.size())
            fail(QStringLiteral("Reference to object %1 that the archive has not written")
                     .arg(index));
        if (!_objects[index].done)
            fail(QStringLiteral("Object %1 refers to itself").arg(index));
        return _objects[index].value;
    }
    case kValueObject:
        ++_pos;
        return decodeValueObject();
    // The tag is shown as two hex digits, for example 0x7f.
    default:
        ++_pos;
        fail(QStringLiteral("Unexpected %1 (0x%2)")
                 .arg(QLatin1String(tagName(tag)))
                 .arg(tag, 2, 16, QLatin1Char('0')));
    }
}
