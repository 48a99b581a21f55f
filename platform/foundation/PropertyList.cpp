/*
 * Converts QVariant trees to and from the XML property list format, and reads and writes them as
 * files. toXml walks the value with Writer, which maps each kindOf to an element, sorts hash keys,
 * writes carriage returns as references and refuses what XML or the format cannot carry. fromXml
 * first settles the bytes' encoding with decodeDocument, then Parser walks the elements with the
 * same depth limit and strict readings of integers, reals, base64 and dates. Both sides refuse the
 * same characters, so a list that reads back writes again. writeToFile and readFromFile add a size
 * bound and put the path before every error message.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/FileAccess.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace PropertyList {

namespace {

// Dates are written in UTC with a literal Z, and parseDate accepts only this same shape, checked
// character by character.
const QString kDateFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");

// The Char production of XML 1.0: tab, line feed, carriage return and three ranges, which leave
// out the other C0 controls, the surrogate block and U+FFFE/U+FFFF.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The first character XML 1.0 cannot carry (control characters, unpaired
// surrogates, U+FFFE/U+FFFF), or -1.
qsizetype firstNonXmlChar(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper surrogate pair stands for one character above U+FFFF, so both halves are
        // skipped together; a lone half falls through and is caught by isSurrogate below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode()))
            return i;
    }
    return -1;
}

// Names the UTF-16 unit at `at`, padded to four hex digits: a unit of 0x1 gives U+0001, and a lone
// surrogate gives its own unit.
QString characterName(const QString& text, qsizetype at) {
    return QStringLiteral("U+%1").arg(
        QString::number(text.at(at).unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

enum class Encoding { Utf8, Utf16 };

// The document's text in the encodings property lists are written in: UTF-8,
// with or without its mark, and UTF-16 with its mark. Anything the decoder
// had to guess at or replace is refused, and so is any character XML cannot
// hold (unpaired surrogates among them): a list that reads must write again.
std::optional<QString> decodeDocument(const QByteArray& bytes, Encoding* encoding, QString* error) {
    const auto startsWith = [&](const char* mark, qsizetype size) {
        return bytes.size() >= size && std::equal(mark, mark + size, bytes.constData());
    };
    QStringDecoder::Encoding decoderEncoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    *encoding = Encoding::Utf8;
    // The UTF-32 little-endian mark begins with the UTF-16 little-endian one, so it is tested
    // first; otherwise the text would be taken as UTF-16.
    if (startsWith("\xFF\xFE\x00\x00", 4) || startsWith("\x00\x00\xFE\xFF", 4)) {
        *error = QStringLiteral("UTF-32 text is not accepted");
        return std::nullopt;
    }
    // With no mark the text is taken as UTF-8, unless its first two bytes are a '<' with a zero
    // byte beside it, the shape of UTF-16 without a mark.
    if (startsWith("\xEF\xBB\xBF", 3)) {
        skip = 3;
    } else if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        // The first byte tells the order: FF FE is little-endian and FE FF big-endian.
        decoderEncoding = bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        *encoding = Encoding::Utf16;
        skip = 2;
    } else if (startsWith("\x00<", 2) || startsWith("<\x00", 2)) {
        *error = QStringLiteral("UTF-16 text without its byte-order mark is not accepted");
        return std::nullopt;
    }
    QStringDecoder decoder(decoderEncoding, QStringDecoder::Flag::Stateless);
    // The mark, if any, is cut off before decoding; any invalid sequence sets hasError, so
    // replaced characters never reach the parser.
    QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    if (decoder.hasError()) {
        *error = *encoding == Encoding::Utf8 ? QStringLiteral("the text is not valid UTF-8")
                                             : QStringLiteral("the text is not valid UTF-16");
        return std::nullopt;
    }
    if (const qsizetype bad = firstNonXmlChar(text); bad >= 0) {
        const qsizetype line = text.left(bad).count(QLatin1Char('\n')) + 1;
        *error = QStringLiteral("line %1: the character %2 cannot be held by XML")
                     .arg(line)
                     .arg(characterName(text, bad));
        return std::nullopt;
    }
    return text;
}

// A declared encoding must name the one the text was found in.
bool declaredEncodingMatches(QStringView declared, Encoding encoding) {
    // No declaration leaves nothing to contradict; otherwise it must name what decodeDocument
    // found, so a UTF-8 text declaring another encoding is refused.
    if (declared.isEmpty())
        return true;
    if (encoding == Encoding::Utf8)
        return declared.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    // Any of the three UTF-16 names is accepted, since the byte-order mark has already fixed the
    // order.
    return declared.compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0 ||
           declared.compare(QLatin1String("UTF-16LE"), Qt::CaseInsensitive) == 0 ||
           declared.compare(QLatin1String("UTF-16BE"), Qt::CaseInsensitive) == 0;
}

// Writes one value as a complete property list document into the byte array given; the first
// failure stops the walk and keeps its message for error().
class Writer {
public:
    explicit Writer(QByteArray* out) : _xml(out) {
        _xml.setAutoFormatting(true);
        // A negative indent makes the writer indent each nesting level with one tab.
        _xml.setAutoFormattingIndent(-1);
    }

    bool write(const QVariant& value) {
        _xml.writeStartDocument();
        _xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
        _xml.writeStartElement(QStringLiteral("plist"));
        _xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        // The top value sits at depth 1, the same depth Parser gives the value inside <plist>, so
        // both sides refuse the same nesting.
        if (!writeValue(value, 1))
            return false;
        _xml.writeEndElement();
        _xml.writeEndDocument();
        if (_xml.hasError())
            return fail(QStringLiteral("the XML writer failed"));
        return true;
    }

    const QString& error() const { return _error; }

private:
    // Keeps only the first message and always answers false, so each caller can return the result
    // of fail directly.
    bool fail(const QString& message) {
        if (_error.isEmpty())
            _error = message;
        return false;
    }

    // A carriage return goes out as a character reference: a literal one
    // would read back as a line feed.
    bool writeText(const QString& element, const QString& text) {
        // Such text is refused rather than escaped: even a character reference to one of these
        // characters would not be well-formed XML.
        const qsizetype bad = firstNonXmlChar(text);
        if (bad >= 0)
            return fail(QStringLiteral("text contains the character %1, which XML cannot hold")
                            .arg(characterName(text, bad)));
        _xml.writeStartElement(element);
        qsizetype start = 0;
        // Each run between carriage returns is written as text, with a reference after it. For
        // "a\rb" the writer gives "a", then &#13;, then "b"; then cr reaches the size and the loop
        // ends.
        while (start <= text.size()) {
            qsizetype cr = text.indexOf(QLatin1Char('\r'), start);
            if (cr < 0)
                cr = text.size();
            if (cr > start)
                _xml.writeCharacters(text.mid(start, cr - start));
            if (cr == text.size())
                break;
            // The writer puts out &name;, so the name #13 gives the reference &#13;.
            _xml.writeEntityReference(QStringLiteral("#13"));
            start = cr + 1;
        }
        _xml.writeEndElement();
        return true;
    }

    void writeSimple(const QString& element, const QString& text) {
        _xml.writeTextElement(element, text);
    }

    // Depth counts containers, and the value inside <plist> is depth 1. So kMaxDepth nested dicts
    // or arrays pass, and one more fails.
    bool enter(int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
        return true;
    }

    bool writeValue(const QVariant& value, int depth) {
        switch (kindOf(value)) {
        case Kind::Invalid:
            return fail(QStringLiteral("a value of type %1 cannot be stored in a property list")
                            .arg(QLatin1String(value.isValid() ? value.typeName() : "(none)")));
        case Kind::Dictionary: {
            if (!enter(depth))
                return false;
            _xml.writeStartElement(QStringLiteral("dict"));
            // A hash has no order, so its keys are sorted to make one hash always give the same
            // text; a QVariantMap already iterates in key order.
            if (value.typeId() == QMetaType::QVariantHash) {
                const QVariantHash hash = value.toHash();
                QStringList keys = hash.keys();
                std::sort(keys.begin(), keys.end());
                for (const QString& key : keys)
                    if (!writeText(QStringLiteral("key"), key) ||
                        !writeValue(hash.value(key), depth + 1))
                        return false;
            } else {
                const QVariantMap map = value.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (!writeText(QStringLiteral("key"), it.key()) ||
                        !writeValue(it.value(), depth + 1))
                        return false;
            }
            _xml.writeEndElement();
            return true;
        }
        case Kind::Array: {
            if (!enter(depth))
                return false;
            _xml.writeStartElement(QStringLiteral("array"));
            // A string list's items are plain strings, so they take no depth and need no kind
            // check.
            if (value.typeId() == QMetaType::QStringList) {
                for (const QString& s : value.toStringList())
                    if (!writeText(QStringLiteral("string"), s))
                        return false;
            } else {
                for (const QVariant& item : value.toList())
                    if (!writeValue(item, depth + 1))
                        return false;
            }
            _xml.writeEndElement();
            return true;
        }
        case Kind::String:
            return writeText(QStringLiteral("string"), value.toString());
        case Kind::Integer: {
            const int id = value.typeId();
            // Unsigned types go through toULongLong, so values above the largest qint64 keep their
            // digits. Signed ones, Char and SChar among them, go through toLongLong.
            const bool isUnsigned = id == QMetaType::UInt || id == QMetaType::ULongLong ||
                                    id == QMetaType::ULong || id == QMetaType::UShort ||
                                    id == QMetaType::UChar;
            writeSimple(QStringLiteral("integer"), isUnsigned
                                                       ? QString::number(value.toULongLong())
                                                       : QString::number(value.toLongLong()));
            return true;
        }
        case Kind::Real:
            writeSimple(QStringLiteral("real"), realText(value));
            return true;
        case Kind::Boolean:
            // Booleans are the empty elements <true/> and <false/>, and parseValue accepts them
            // only without content.
            _xml.writeEmptyElement(value.toBool() ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
            return true;
        case Kind::Data:
            // Base64 goes out on one line with padding, which parseData accepts along with any
            // whitespace breaks.
            writeSimple(QStringLiteral("data"),
                        QString::fromLatin1(value.toByteArray().toBase64()));
            return true;
        case Kind::Date: {
            // A date whose year falls outside four digits would not match kDateFormat's shape on
            // reading back, so it is refused here along with invalid dates.
            const QDateTime utc = value.toDateTime().toUTC();
            if (!utc.isValid())
                return fail(QStringLiteral("invalid date"));
            if (utc.date().year() < 1 || utc.date().year() > 9999)
                return fail(QStringLiteral("date outside the years 1 to 9999"));
            writeSimple(QStringLiteral("date"), utc.toString(kDateFormat));
            return true;
        }
        }
        return fail(QStringLiteral("unknown value kind"));
    }

    // The shortest text that reads back as the same number.
    static QString realText(const QVariant& value) {
        // NaN and the infinities have no digits, so they go out as the words nan, +infinity and
        // -infinity, which parseReal reads back.
        const double d = value.toDouble();
        if (std::isnan(d))
            return QStringLiteral("nan");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        char buffer[64];
        // A float is printed as a float, so 0.1f gives "0.1" rather than 0.10000000149011612, the
        // digits of its double widening; either converts back to the same float.
        const std::to_chars_result r =
            value.typeId() == QMetaType::Float
                ? std::to_chars(buffer, buffer + sizeof buffer, value.toFloat())
                : std::to_chars(buffer, buffer + sizeof buffer, d);
        return QString::fromLatin1(buffer, r.ptr - buffer);
    }

    QXmlStreamWriter _xml;
    QString _error;
};

// Reads one property list document from decoded text. Errors are raised on the stream reader
// itself, so hasError stops every loop, and the first message, with its line and column, becomes
// error().
class Parser {
public:
    // The text is read as it stands: whatever encoding it declares was
    // checked against the one it was found in.
    Parser(const QString& text, Encoding encoding) : _xml(text), _encoding(encoding) {}

    QVariant parse() {
        QVariant result;
        bool haveRoot = false;
        while (!_xml.atEnd() && !_xml.hasError()) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::StartDocument:
                // The declaration is compared with the encoding the bytes were actually found in,
                // which decodeDocument reported.
                if (!declaredEncodingMatches(_xml.documentEncoding(), _encoding))
                    _xml.raiseError(
                        QStringLiteral("the declared encoding \"%1\" is not accepted here (%2)")
                            .arg(_xml.documentEncoding().toString(),
                                 _encoding == Encoding::Utf8
                                     ? QStringLiteral("the text is UTF-8")
                                     : QStringLiteral("the text is UTF-16")));
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EndDocument:
                break;
            // Besides declared entities, any '[' in the DTD's text counts as an internal subset,
            // so subsets that declare only elements or attributes are turned away too.
            case QXmlStreamReader::DTD:
                // An internal subset could declare entities; a property list has no use for one.
                if (!_xml.entityDeclarations().isEmpty() || _xml.text().contains(QLatin1Char('[')))
                    _xml.raiseError(QStringLiteral("document type declarations with an internal "
                                                   "subset are not accepted"));
                break;
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace())
                    _xml.raiseError(QStringLiteral("text outside the root element"));
                break;
            case QXmlStreamReader::StartElement:
                if (haveRoot) {
                    _xml.raiseError(QStringLiteral("more than one root element"));
                } else if (_xml.name() != QLatin1String("plist")) {
                    _xml.raiseError(QStringLiteral("root element is <%1>, not <plist>")
                                        .arg(_xml.name().toString()));
                } else {
                    haveRoot = true;
                    // parsePlistBody reads through </plist>, so after the root the loop meets only
                    // trailing whitespace, comments, or a second root, which is refused.
                    result = parsePlistBody();
                }
                break;
            // Any other token at this level is refused; on Invalid the reader has already raised
            // its own error, and fail keeps that one.
            default:
                fail(QStringLiteral("unexpected %1").arg(_xml.tokenString()));
                break;
            }
        }
        // A document holding only a declaration, comments or whitespace gets here without an error
        // and is refused.
        if (!_xml.hasError() && !haveRoot)
            _xml.raiseError(QStringLiteral("no <plist> element"));
        if (_xml.hasError()) {
            _error = QStringLiteral("line %1, column %2: %3")
                         .arg(_xml.lineNumber())
                         .arg(_xml.columnNumber())
                         .arg(_xml.errorString());
            // An invalid QVariant is the failure sign fromXml tests; every path that succeeds
            // returns a value built from a concrete type.
            return {};
        }
        return result;
    }

    const QString& error() const { return _error; }

private:
    bool failed() const { return _xml.hasError(); }

    // Raises only the first error, so an error the reader raised itself, such as a mismatched tag,
    // is not covered by a later, vaguer message.
    QVariant fail(const QString& message) {
        if (!_xml.hasError())
            _xml.raiseError(message);
        return {};
    }

    // Skips whitespace, comments and processing instructions up to the next
    // start or end element; anything else is an error (answered as Invalid).
    QXmlStreamReader::TokenType nextElement() {
        while (!_xml.atEnd()) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return _xml.tokenType();
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace()) {
                    fail(QStringLiteral("unexpected text"));
                    return QXmlStreamReader::Invalid;
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            // Invalid means the reader has already raised its own error.
            case QXmlStreamReader::Invalid:
                return QXmlStreamReader::Invalid;
            default:
                fail(QStringLiteral("unexpected %1").arg(_xml.tokenString()));
                return QXmlStreamReader::Invalid;
            }
        }
        // If the reader raised its own error for the early end, fail keeps that message.
        fail(QStringLiteral("unexpected end of document"));
        return QXmlStreamReader::Invalid;
    }

    // Expects exactly one value between <plist> and </plist>: an empty <plist/> is refused, and so
    // is a second value.
    QVariant parsePlistBody() {
        switch (nextElement()) {
        case QXmlStreamReader::EndElement:
            return fail(QStringLiteral("empty property list"));
        case QXmlStreamReader::StartElement:
            break;
        default:
            return {};
        }
        QVariant value = parseValue(1);
        if (failed())
            return {};
        switch (nextElement()) {
        case QXmlStreamReader::EndElement:
            return value;
        case QXmlStreamReader::StartElement:
            return fail(QStringLiteral("more than one value in <plist>"));
        default:
            return {};
        }
    }

    QString elementText() {
        QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // With ErrorOnUnexpectedElement, a nested element raises an error; the partial text is
        // then dropped and the reader is left in error.
        return failed() ? QString() : text;
    }

    // The current token is the value's start element.
    QVariant parseValue(int depth) {
        const QStringView name = _xml.name();
        if (name == QLatin1String("dict"))
            return parseDict(depth);
        if (name == QLatin1String("array"))
            return parseArray(depth);
        if (name == QLatin1String("string")) {
            const QString text = elementText();
            // An empty <string/> reads as a null QString, so it is replaced by an empty, non-null
            // one.
            return failed() ? QVariant() : QVariant(text.isNull() ? QStringLiteral("") : text);
        }
        if (name == QLatin1String("integer"))
            return parseInteger(elementText().trimmed());
        if (name == QLatin1String("real"))
            return parseReal(elementText().trimmed());
        // <true/> and <false/> must have no content at all: <true>1</true> is refused.
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool flag = name == QLatin1String("true");
            const QString text = elementText();
            if (failed())
                return {};
            if (!text.isEmpty())
                return fail(QStringLiteral("<%1> must be empty").arg(flag ? "true" : "false"));
            return QVariant(flag);
        }
        if (name == QLatin1String("data"))
            return parseData(elementText());
        if (name == QLatin1String("date"))
            return parseDate(elementText().trimmed());
        return fail(QStringLiteral("unknown element <%1>").arg(name.toString()));
    }

    QVariant parseDict(int depth) {
        // The same depth rule as Writer::enter: the value inside <plist> is depth 1, and each
        // container adds one.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
        QVariantMap map;
        for (;;) {
            const QXmlStreamReader::TokenType token = nextElement();
            if (token == QXmlStreamReader::EndElement)
                return map;
            if (token != QXmlStreamReader::StartElement)
                return {};
            // A dict alternates a <key> and a value; nextElement fetches both starts, so comments
            // and whitespace may sit between them.
            if (_xml.name() != QLatin1String("key"))
                return fail(QStringLiteral("<%1> where a <key> was expected in <dict>")
                                .arg(_xml.name().toString()));
            const QString key = elementText();
            if (failed())
                return {};
            const QXmlStreamReader::TokenType next = nextElement();
            if (next == QXmlStreamReader::EndElement)
                return fail(QStringLiteral("key \"%1\" has no value").arg(key));
            if (next != QXmlStreamReader::StartElement)
                return {};
            // A second <key> right after a key means the first has no value; without this check it
            // would reach parseValue and be reported as an unknown element.
            if (_xml.name() == QLatin1String("key"))
                return fail(QStringLiteral("key \"%1\" has no value").arg(key));
            QVariant value = parseValue(depth + 1);
            if (failed())
                return {};
            // Duplicate keys are refused rather than letting the later value win. The check
            // follows parsing, so an error inside that value is reported first.
            if (map.contains(key))
                return fail(QStringLiteral("key \"%1\" appears twice").arg(key));
            map.insert(key, value);
        }
    }

    QVariant parseArray(int depth) {
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
        QVariantList list;
        for (;;) {
            const QXmlStreamReader::TokenType token = nextElement();
            if (token == QXmlStreamReader::EndElement)
                return list;
            if (token != QXmlStreamReader::StartElement)
                return {};
            QVariant value = parseValue(depth + 1);
            if (failed())
                return {};
            list.append(value);
        }
    }

    // Decimal, or hexadecimal after "0x", with an optional sign.
    QVariant parseInteger(const QString& text) {
        if (failed())
            return {};
        const QByteArray bytes = text.toLatin1();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        bool negative = false;
        // The sign is taken off first because from_chars reads an unsigned magnitude only. "-5"
        // gives negative with magnitude 5, and "+-5" fails when from_chars meets the '-'.
        if (p != end && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        int base = 10;
        // The test needs a digit after the prefix, so "0x" alone is read in base 10; from_chars
        // then stops at the x, and the text is refused.
        if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        }
        quint64 magnitude = 0;
        const std::from_chars_result r = std::from_chars(p, end, magnitude, base);
        // p == end catches an empty text or a lone sign, and r.ptr != end refuses trailing
        // characters, as in "12a".
        if (p == end || r.ec == std::errc::invalid_argument || r.ptr != end)
            return fail(QStringLiteral("\"%1\" is not an integer").arg(text));
        constexpr quint64 kSignedMax = quint64(std::numeric_limits<qint64>::max());
        // Negative values may reach one past the largest qint64, since -9223372036854775808 fits a
        // qint64; "-9223372036854775809" is out of range.
        if (r.ec == std::errc::result_out_of_range || (negative && magnitude > kSignedMax + 1))
            return fail(QStringLiteral("integer \"%1\" out of range").arg(text));
        if (negative)
            return QVariant(qint64(0 - magnitude));
        // Only values above the largest qint64 come back as quint64; all others come back as
        // qint64.
        if (magnitude > kSignedMax)
            return QVariant(magnitude);
        return QVariant(qint64(magnitude));
    }

    QVariant parseReal(const QString& text) {
        if (failed())
            return {};
        // Special values are matched regardless of case, so "NaN", "+Infinity" and "-INF" are
        // accepted.
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        for (const char* inf : {"inf", "+inf", "infinity", "+infinity"})
            if (lower == QLatin1String(inf))
                return QVariant(std::numeric_limits<double>::infinity());
        for (const char* inf : {"-inf", "-infinity"})
            if (lower == QLatin1String(inf))
                return QVariant(-std::numeric_limits<double>::infinity());
        const QByteArray bytes = text.toLatin1();
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        // from_chars accepts no leading '+', so one is skipped when a digit-like character
        // follows. "+-1" keeps its '+' and fails, as does a lone "+".
        if (p != end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;
        double value = 0;
        const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
        // The isfinite test refuses the spellings of NaN and infinity that from_chars would take
        // beyond the words matched above, such as "-nan" or "nan(1)".
        if (p == end || r.ec == std::errc::invalid_argument || r.ptr != end ||
            !std::isfinite(value))
            return fail(QStringLiteral("\"%1\" is not a real number").arg(text));
        // An overflow such as "1e400" leaves value at 0 and is reported as out of range.
        if (r.ec == std::errc::result_out_of_range)
            return fail(QStringLiteral("real \"%1\" out of range").arg(text));
        return QVariant(value);
    }

    // Whitespace may break the text into lines; anything else must be strict
    // padded base64.
    QVariant parseData(const QString& text) {
        if (failed())
            return {};
        QByteArray compact;
        compact.reserve(text.size());
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == ' ' || u == '\t' || u == '\n' || u == '\r')
                continue;
            const bool alphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                                  (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=';
            if (!alphabet)
                return fail(QStringLiteral("<data> is not base64"));
            compact.append(char(u));
        }
        const qsizetype firstPad = compact.indexOf('=');
        const qsizetype padding = firstPad < 0 ? 0 : compact.size() - firstPad;
        // Padding may only close the text, with at most two '='. "QQ==" passes; "QQ=A" fails
        // because one '=' is counted against a padding of two; "QQ" fails the multiple-of-four
        // test.
        if (compact.size() % 4 != 0 || padding > 2 || compact.count('=') != padding)
            return fail(QStringLiteral("<data> is not base64"));
        // After the checks above, strict decoding is a last guard; a failed decode gives a result
        // that tests false.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("<data> is not base64"));
        return QVariant(*decoded);
    }

    QVariant parseDate(const QString& text) {
        if (failed())
            return {};
        // yyyy-MM-ddTHH:mm:ssZ, nothing else.
        static const char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
        // The text must have exactly the pattern's 20 characters, with digits where it has d and
        // the same character elsewhere. So "2006-1-02T15:04:05Z" or a lowercase z fails before any
        // number is read.
        bool shape = text.size() == int(sizeof kPattern) - 1;
        for (qsizetype i = 0; shape && i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            shape = kPattern[i] == 'd' ? (u >= '0' && u <= '9') : u == char16_t(kPattern[i]);
        }
        if (shape) {
            const auto number = [&](int from, int count) { return text.mid(from, count).toInt(); };
            const QDate date(number(0, 4), number(5, 2), number(8, 2));
            const QTime time(number(11, 2), number(14, 2), number(17, 2));
            // QDate and QTime check the ranges, so month 13, 30 February or second 60 make them
            // invalid. The year must also be at least 1, as the writer's dates are.
            if (date.isValid() && time.isValid() && date.year() >= 1)
                return QVariant(QDateTime(date, time, QTimeZone::utc()));
        }
        return fail(
            QStringLiteral("\"%1\" is not a date of the form 2006-01-02T15:04:05Z").arg(text));
    }

    QXmlStreamReader _xml;
    Encoding _encoding;
    QString _error;
};

void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

} // namespace

// This is narrower than kindOf: Long, Short, Char and their unsigned forms are written as integers
// but are not counted here. What fromXml reads, qint64 or quint64, always is.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& value) {
    return isInteger(value) || value.typeId() == QMetaType::Float ||
           value.typeId() == QMetaType::Double;
}

// Looks for a key in `written` that the dictionary lacks, while the dictionary holds a key outside
// `written` that differs from it in exactly one character. For written {"Pages"} and a dictionary
// with "Pagez", it answers "Pages", with "Pagez" as stranger. It answers empty when no such pair
// exists.
QString damagedKey(const QVariantMap& dictionary, const QStringList& written, QString* stranger) {
    const auto oneApart = [](const QString& a, const QString& b) {
        if (a.size() != b.size())
            return false;
        qsizetype differences = 0;
        // Counting stops at two differences, which is enough to tell exactly one from more.
        for (qsizetype i = 0; i < a.size() && differences < 2; ++i)
            differences += a.at(i) != b.at(i);
        return differences == 1;
    };
    // Keys are tried in the order of `written`, then in the dictionary's key order; the first pair
    // found is answered.
    for (const QString& key : written) {
        if (dictionary.contains(key))
            continue;
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
            if (written.contains(it.key()) || !oneApart(key, it.key()))
                continue;
            if (stranger)
                *stranger = it.key();
            return key;
        }
    }
    return {};
}

// Maps Qt types onto property list kinds. Any other type, or a QVariant holding none, is Invalid,
// and the writer refuses it.
Kind kindOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Dictionary;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QDateTime:
        return Kind::Date;
    default:
        return Kind::Invalid;
    }
}

// An empty result is the failure sign writeToFile relies on; a document written in full always
// holds at least the declaration and <plist>.
QByteArray toXml(const QVariant& value, QString* error) {
    QByteArray out;
    Writer writer(&out);
    if (!writer.write(value)) {
        setError(error, writer.error());
        return {};
    }
    return out;
}

QVariant fromXml(const QByteArray& xml, QString* error) {
    Encoding encoding = Encoding::Utf8;
    QString reason;
    const std::optional<QString> text = decodeDocument(xml, &encoding, &reason);
    if (!text) {
        setError(error, reason);
        return {};
    }
    Parser parser(*text, encoding);
    QVariant value = parser.parse();
    if (!value.isValid())
        setError(error, parser.error());
    return value;
}

bool writeToFile(const QVariant& value, const QString& path, QString* error) {
    QString reason;
    const QByteArray xml = toXml(value, &reason);
    if (xml.isEmpty()) {
        setError(error, QStringLiteral("%1: %2").arg(path, reason));
        return false;
    }
    // The bound is the same kMaxFileSize that readFromFile passes to readRegularFile, so a list
    // that is written can be read again.
    if (xml.size() > kMaxFileSize) {
        setError(error,
                 QStringLiteral("%1: the property list is larger than a file may hold").arg(path));
        return false;
    }
    if (!FileAccess::writeFileAtomically(path, xml, &reason)) {
        setError(error, QStringLiteral("%1: %2").arg(path, reason));
        return false;
    }
    return true;
}

QVariant readFromFile(const QString& path, QString* error) {
    QString reason;
    const std::optional<QByteArray> xml = FileAccess::readRegularFile(path, kMaxFileSize, &reason);
    if (!xml) {
        setError(error, QStringLiteral("%1: %2").arg(path, reason));
        return {};
    }
    // The path goes before fromXml's reason, which for parse errors already carries the line and
    // column.
    QVariant value = fromXml(*xml, &reason);
    if (!value.isValid())
        setError(error, QStringLiteral("%1: %2").arg(path, reason));
    return value;
}

} // namespace PropertyList
