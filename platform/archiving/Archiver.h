#pragma once

#include "platform/archiving/Archivable.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PlatformExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class ArchiveSink;

// A value archived on its own, stored where it stands as the data of that
// archive: the same bytes as archivedData(root) stored as data, but written
// straight into the archive that holds it, so that a sink gets them as they
// are made.
struct NestedArchive {
    QVariant root;
};

// Writes a sequential, keyless archive: values in the order they are encoded,
// read back by Unarchiver in the same order. Objects are written by class
// name and class version followed by what their encoder writes; an object
// referenced twice is written once.
//
// Property-list values (QVariant): nil, int, qlonglong (and the unsigned kinds
// that fit), float, double, bool, QString, QByteArray, QDateTime, QVariantList,
// QStringList, QVariantMap, plus registered value classes, ArchivableRef and
// NestedArchive.
// Integer, real and boolean numbers stay apart.
class LUMISK_PLATFORM_EXPORT Archiver {
public:
    // The archive of one root object; a null QByteArray when something in the
    // graph cannot be archived (the reason goes to *error).
    static QByteArray archivedData(const QVariant& root, QString* error = nullptr);
    static QByteArray archivedData(const ArchivableRef& root, QString* error = nullptr) {
        return archivedData(variantFromObject(root), error);
    }
    template <class T> static QByteArray archivedValue(const T& value, QString* error = nullptr) {
        return archivedData(QVariant::fromValue(value), error);
    }
    // The same archive handed to `sink` as it is made: data values of 64 KiB
    // or more go on as they are encoded, never copied. False when something
    // cannot be archived; the sink then holds the start of an archive, which
    // the caller drops.
    static bool archiveInto(const QVariant& root, ArchiveSink& sink, QString* error = nullptr);

    // For encodeWithCoder and value encoders.
    void encodeInt32(qint32 value);
    void encodeInt64(qint64 value);
    void encodeFloat(float value);
    void encodeDouble(double value);
    void encodeBool(bool value);
    void encodeString(const QString& text); // a null text is written as empty
    void encodeData(QByteArrayView data);
    void encodeDate(const QDateTime& date); // an invalid date fails the archive
    void encodePoint(Point p);
    void encodeSize(Size s);
    void encodeRect(const Rect& r);
    // Makes room for that many more bytes, for values about to be written
    // that take them: an archive that grows as it goes copies what it holds.
    // An archive going into a sink has no use for it and ignores it.
    void reserve(qsizetype bytes);
    // A count that the decoder reads with decodeCount before a loop.
    void encodeCount(qsizetype count);
    void encodeObject(const QVariant& value);
    void encodeObject(const ArchivableRef& object) { encodeObject(variantFromObject(object)); }
    template <class T> void encodeValue(const T& value) {
        encodeObject(QVariant::fromValue(value));
    }

    // Gives up on the whole archive (archivedData answers null).
    [[noreturn]] void fail(const QString& reason);

private:
    // What the archivers of one archive and of those nested in it write to.
    struct Output;

    explicit Archiver(Output& output);
    static bool archive(const QVariant& root, Output& output, QString* error);

    void writeTag(quint8 tag);
    void writeRaw(const void* bytes, qsizetype length);
    void writeU32(quint32 value);
    // The length as written, when an archive can hold it.
    quint32 checkedLength(qint64 length);
    void writeLength(qsizetype length);
    void writeUtf8(const QString& text);
    void writeClassReference(const QString& name, qint32 version);
    void writeArchivable(const ArchivableRef& object);
    void encodeNestedArchive(const QVariant& root);

    Output& _output;
    // The bytes not yet handed on; the archive itself without a sink.
    QByteArray& _bytes;
    int _depth = 0;
    QHash<QString, quint32> _classIndex;
    std::unordered_map<const Archivable*, quint32> _objectIndex;
    std::unordered_set<const Archivable*> _inProgress;
    quint32 _objectCount = 0;
};
