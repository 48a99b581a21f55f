/*
 * Reads the parts of a template file from a QIODevice and turns their stored big-endian words into
 * host order. The fixed prefix record sits at byte 0 and the offsets record follows it directly.
 * readRecord then takes one tagged record at a byte offset the caller gives. It checks the
 * header's tag and length against the file size before it allocates anything, and it reports a bad
 * record as Damaged with a readable reason instead of failing. A process-wide alert hook, guarded
 * by a mutex, lets the file-format alert go somewhere other than a modal dialog.
 */
#include "framework/model/TemplateFileFormat.h"
#include "framework/Formwell.h"

#include "platform/foundation/HugePages.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ModalAlert.h"

#include <QIODevice>
#include <QMutex>
#include <QtEndian>
#include <cstring>

namespace {

// Steps through the record 4 bytes at a time and swaps each step as one word, so every field must
// be a whole 32-bit word for the result to be right. memcpy keeps the access legal whatever the
// record's alignment.
template <class Record> void swapWords(Record* record, bool toHost) {
    static_assert(sizeof(Record) % sizeof(uint32_t) == 0);
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    for (size_t at = 0; at < sizeof(Record); at += sizeof(uint32_t)) {
        uint32_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        word = toHost ? qFromBigEndian(word) : qToBigEndian(word);
        std::memcpy(bytes + at, &word, sizeof word);
    }
}

// Reads exactly sizeof(Record) bytes at `position`, when the device holds them.
template <class Record> std::optional<Record> readRecordAt(QIODevice& device, qint64 position) {
    // The test subtracts instead of adding position and size, so a position near the top of qint64
    // cannot overflow. For example, a 10-byte device at position 8 has 2 bytes left, which is
    // fewer than a 4-byte record, so it gives nullopt.
    if (position < 0 || device.size() - position < qint64(sizeof(Record)))
        return std::nullopt;
    if (!device.seek(position))
        return std::nullopt;
    Record record;
    if (device.read(reinterpret_cast<char*>(&record), sizeof record) != qint64(sizeof record))
        return std::nullopt;
    return record;
}

// Guards gAlertHook, which setFileFormatAlertHook writes and showFileFormatAlert reads from any
// thread.
QMutex gAlertHookLock;
TemplateFile::AlertHook gAlertHook;

} // namespace

extern "C" {

// C-callable wrappers: each BigToHost passes true to swapWords and each HostToBig passes false.
void SwapHeaderPrefixRecBigToHost(HeaderPrefixRec* record) {
    swapWords(record, true);
}

void SwapHeaderPrefixRecHostToBig(HeaderPrefixRec* record) {
    swapWords(record, false);
}

void SwapHeaderOffsetsRecBigToHost(HeaderOffsetsRec* record) {
    swapWords(record, true);
}

void SwapHeaderOffsetsRecHostToBig(HeaderOffsetsRec* record) {
    swapWords(record, false);
}

void SwapObjectHeaderBigToHost(ObjectHeader* record) {
    swapWords(record, true);
}

void SwapObjectHeaderHostToBig(ObjectHeader* record) {
    swapWords(record, false);
}
}

namespace TemplateFile {

bool hasTemplateMagics(const HeaderPrefixRec& prefix) {
    return prefix.magic1 == kTemplateMagicVARN && prefix.magic2 == kTemplateMagicVXTM;
}

// The words are swapped only when the whole prefix was read; a short file gives nullopt untouched.
std::optional<HeaderPrefixRec> readHeaderPrefix(QIODevice& device) {
    std::optional<HeaderPrefixRec> prefix = readRecordAt<HeaderPrefixRec>(device, 0);
    if (prefix)
        SwapHeaderPrefixRecBigToHost(&*prefix);
    return prefix;
}

// The offsets record starts immediately after the prefix, so its position is
// sizeof(HeaderPrefixRec).
std::optional<HeaderOffsetsRec> readHeaderOffsets(QIODevice& device) {
    std::optional<HeaderOffsetsRec> offsets =
        readRecordAt<HeaderOffsetsRec>(device, qint64(sizeof(HeaderPrefixRec)));
    if (offsets)
        SwapHeaderOffsetsRecBigToHost(&*offsets);
    return offsets;
}

// Orders the tag's bytes with the high byte first, then shows them as four characters only when
// all are printable ASCII. For example, 0x41424344 gives "ABCD", while 0x00000001 gives
// "0x00000001".
QString tagText(uint32_t tag) {
    char bytes[4];
    qToBigEndian(tag, bytes);
    for (const char c : bytes)
        if (c < 0x20 || c > 0x7E)
            return QStringLiteral("0x%1").arg(tag, 8, 16, QLatin1Char('0'));
    return QString::fromLatin1(bytes, 4);
}

Record readRecord(QIODevice& device, uint32_t offset, uint32_t tag) {
    Record record;
    // Offset 0 stands for no record; the default-constructed record comes back and is never marked
    // Damaged.
    if (offset == 0)
        return record;
    const auto damaged = [&](const QString& damage) {
        record.state = Record::State::Damaged;
        record.damage = damage;
        return record;
    };
    const qint64 size = device.size();
    if (qint64(offset) >= size)
        return damaged(QStringLiteral("its place, byte %1, lies beyond the end of the file "
                                      "(%2 bytes)")
                           .arg(offset)
                           .arg(size));
    std::optional<ObjectHeader> header = readRecordAt<ObjectHeader>(device, qint64(offset));
    if (!header)
        return damaged(
            QStringLiteral("the file ends inside the header of the record at byte %1").arg(offset));
    SwapObjectHeaderBigToHost(&*header);
    if (header->tag != tag)
        return damaged(QStringLiteral("the record at byte %1 is marked \"%2\" instead of \"%3\"")
                           .arg(offset)
                           .arg(tagText(header->tag), tagText(tag)));
    // Both lengths are checked before anything is allocated.
    if (header->length > kMaxRecordLength)
        return damaged(QStringLiteral("the record at byte %1 claims %2 bytes, more than a record "
                                      "may hold")
                           .arg(offset)
                           .arg(header->length));
    // Computed in qint64 so that an offset near the top of uint32_t plus the header size cannot
    // wrap.
    const qint64 start = qint64(offset) + qint64(sizeof(ObjectHeader));
    const qint64 length = qint64(header->length);
    if (size - start < length)
        return damaged(QStringLiteral("the record at byte %1 claims %2 bytes, but the file ends "
                                      "after %3")
                           .arg(offset)
                           .arg(length)
                           .arg(size - start));
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    HugePages::advise(payload.data(), payload.size());
    // readRecordAt left the device just past the header, so this read starts at `start` without
    // another seek.
    if (device.read(payload.data(), length) != length)
        return damaged(QStringLiteral("the record at byte %1 cannot be read: %2")
                           .arg(offset)
                           .arg(device.errorString()));
    record.state = Record::State::Read;
    record.payload = payload;
    return record;
}

void setFileFormatAlertHook(AlertHook hook) {
    QMutexLocker locker(&gAlertHookLock);
    gAlertHook = std::move(hook);
}

// The hook is copied under the lock and called outside it, so a hook that itself calls
// setFileFormatAlertHook cannot deadlock on the non-recursive mutex. ModalAlert is used only when
// no hook is set.
void showFileFormatAlert() {
    const QString title = frameworkString(kFileFormatTitleKey);
    const QString message = frameworkString(kFileFormatMessageKey);
    AlertHook hook;
    {
        QMutexLocker locker(&gAlertHookLock);
        hook = gAlertHook;
    }
    if (hook) {
        hook(title, message);
        return;
    }
    ModalAlert::run({title, message});
}

} // namespace TemplateFile
