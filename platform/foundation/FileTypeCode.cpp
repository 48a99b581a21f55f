/*
 * Tells a file's four-character type code from its leading bytes. The picture reader's format
 * detection is asked first, then a short table of signatures matched at offset zero. A file is
 * read only up to kLeadingBytes bytes, so no signature can be longer than that.
 */
#include "platform/foundation/FileTypeCode.h"

#include "platform/foundation/FileAccess.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/PictureReader.h"

#include <QFile>

namespace FileTypeCode {

namespace {

// Enough for every signature below, and for Targa's header.
constexpr qint64 kLeadingBytes = 18;

// False when the data is shorter than offset plus length, so a cut-short file never matches. The
// explicit length lets a signature hold NUL bytes.
bool startsWith(const QByteArray& data, const char* signature, qsizetype length,
                qsizetype offset = 0) {
    return data.size() >= offset + length &&
           data.mid(offset, length) == QByteArray::fromRawData(signature, length);
}

} // namespace

QString typeCodeOfData(const QByteArray& data) {
    // The formats pictures are read in are told as the picture reader tells them.
    if (const QByteArray format = DecodeLimit::formatOf(data); !format.isEmpty())
        return PictureReader::typeCodeOf(format);
    struct Signature {
        const char* bytes;
        qsizetype length;
        const char* code;
    };
    // Each length is given by hand because a signature may contain NULs, where a C-string length
    // would stop.
    static const Signature kSignatures[] = {
        {"8BPS", 4, "8BPS"},
        {"%PDF", 4, "PDF "},
        {"\0\0\0\x0CjP  \r\n\x87\n", 12, "jp2 "},
    };
    for (const Signature& signature : kSignatures)
        if (startsWith(data, signature.bytes, signature.length))
            return QString::fromLatin1(signature.code);
    return QString();
}

QString typeCodeOfFile(const QString& path) {
    QFile file;
    if (!FileAccess::openRegularFileForReading(file, path))
        return QString();
    // A file shorter than kLeadingBytes is still tested on the bytes it has.
    return typeCodeOfData(file.read(kLeadingBytes));
}

QString typeCodeText(const QString& code) {
    if (code.isEmpty())
        return QString();
    return QLatin1Char('\'') + code + QLatin1Char('\'');
}

// Characters past the fourth are dropped and a short code is padded with spaces, so "PDF" gives
// the same value as "PDF ". Each byte is shifted in from the low end, so 'JPEG' is 0x4A504547.
uint32_t fourCharCode(const QString& code) {
    const QByteArray chars = code.toLatin1().left(4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | (i < chars.size() ? uint8_t(chars[i]) : (chars.isEmpty() ? 0 : ' '));
    return value;
}

} // namespace FileTypeCode
