/*
 * Parses an XML interface description into methods with their typed argument keys and into
 * properties, and keeps the interface element's own text as introspection data. Only the first
 * interface element is read, and elements outside it are skipped. Any parse error, unknown kind
 * code or missing interface leaves the dictionary empty with an error string. checkArguments then
 * tests a command's arguments against a method's keys through fits, using the kinds that kindOf
 * maps from one-letter codes.
 */
#include "platform/system/ScriptingDictionary.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>

namespace {

QString latin(const char* text) {
    return QString::fromLatin1(text);
}

// Gives false for any code outside the table and leaves kind unchanged, so the caller's default
// stays in place.
bool kindOf(const QString& code, ScriptingDictionary::Kind& kind) {
    using Kind = ScriptingDictionary::Kind;
    static const QList<std::pair<QString, Kind>> codes{{latin("s"), Kind::Text},
                                                       {latin("d"), Kind::Number},
                                                       {latin("i"), Kind::Integer},
                                                       {latin("b"), Kind::Flag},
                                                       {latin("v"), Kind::Any}};
    for (const auto& [text, value] : codes)
        if (text == code) {
            kind = value;
            return true;
        }
    return false;
}

// Only integral types count here: a double holding 3.0 is not an integer, and neither is a bool.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

ScriptingDictionary::ScriptingDictionary(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    Method* current = nullptr;
    // This is the character offset just past the interface start tag, or -1 until one is seen; the
    // branches below use it to skip everything before the interface.
    qint64 start = -1;
    // An error set by an annotation ends the loop at once, and the cleanup below then empties
    // everything.
    while (!reader.atEnd() && _errorString.isEmpty()) {
        reader.readNext();
        const auto attribute = [&reader](const char* name) {
            return reader.attributes().value(latin(name)).toString();
        };
        if (reader.isStartElement()) {
            const QStringView element = reader.name();
            // Only the first named interface is taken. An interface without a name attribute
            // leaves _interfaceName empty, so it ends as "No interface."
            if (element == latin("interface") && _interfaceName.isEmpty()) {
                _interfaceName = attribute("name");
                start = reader.characterOffset();
            } else if (start < 0) {
                continue;
            } else if (element == latin("method")) {
                _methods.append({attribute("name"), {}});
                // current is reassigned after each append, so a reallocation of _methods never
                // leaves it pointing at a moved element. It stays null outside a method, which
                // makes stray annotations ignored.
                current = &_methods.last();
            } else if (element == latin("property")) {
                _properties.append({attribute("name"), attribute("type"),
                                    attribute("access") == latin("readwrite")});
            } else if (element == latin("annotation") && current &&
                       attribute("name").startsWith(latin(kKeyAnnotation))) {
                // The part of the annotation name after the kKeyAnnotation prefix is the key; the
                // annotation's value is its one-letter kind code.
                Key key{attribute("name").mid(int(qstrlen(kKeyAnnotation))), Kind::Any};
                // The key is still appended on an unknown kind, but the error it sets clears all
                // methods after the loop.
                if (!kindOf(attribute("value"), key.kind))
                    _errorString = latin("Unknown kind \"%1\" of key \"%2\".")
                                       .arg(attribute("value"), key.name);
                current->keys.append(key);
            }
        } else if (reader.isEndElement()) {
            // The break on the interface's end tag stops the reader right after it, so
            // characterOffset then marks the end of that element.
            if (reader.name() == latin("method"))
                current = nullptr;
            else if (reader.name() == latin("interface") && start >= 0)
                break;
        }
    }
    if (reader.hasError())
        _errorString = reader.errorString();
    else if (_interfaceName.isEmpty() && _errorString.isEmpty())
        _errorString = latin("No interface.");
    if (!_errorString.isEmpty()) {
        _interfaceName.clear();
        _methods.clear();
        _properties.clear();
        return;
    }
    // The element as written: from its start tag up to the end of its end tag.
    const QString text = QString::fromUtf8(xml);
    // start lies just past the interface start tag, so searching backwards from it finds where
    // that tag begins.
    const qsizetype open = text.lastIndexOf(latin("<interface"), start);
    _introspection = text.mid(open, reader.characterOffset() - open) + QLatin1Char('\n');
}

ScriptingDictionary ScriptingDictionary::fromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The constructor fails on an empty array and clears everything; only its error is
        // replaced here with the read error.
        ScriptingDictionary empty{QByteArray()};
        empty._errorString = latin("Cannot read \"%1\": %2").arg(path, file.errorString());
        return empty;
    }
    return ScriptingDictionary(file.readAll());
}

// A linear search that returns the first method of that name.
const ScriptingDictionary::Method* ScriptingDictionary::method(const QString& name) const {
    for (const Method& candidate : _methods)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

const ScriptingDictionary::Property* ScriptingDictionary::property(const QString& name) const {
    for (const Property& candidate : _properties)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

// Any accepts every value, invalid ones included. Number takes integers and finite doubles only.
bool ScriptingDictionary::fits(const QVariant& value, Kind kind) {
    switch (kind) {
    case Kind::Text:
        return value.typeId() == QMetaType::QString;
    case Kind::Number:
        // NaN and the infinities are no number a script means: every use of
        // one would turn it into nonsense (a contrast of NaN blackens photos).
        return isInteger(value) ||
               (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()));
    case Kind::Integer:
        return isInteger(value);
    case Kind::Flag:
        return value.typeId() == QMetaType::Bool;
    case Kind::Any:
        return true;
    }
    // This is reached only by a value outside the enumerators listed above.
    return false;
}

// Because "v" maps to Any, only an unknown code gives nullopt.
std::optional<ScriptingDictionary::Kind> ScriptingDictionary::kindOfType(const QString& signature) {
    Kind kind = Kind::Any;
    if (!kindOf(signature, kind))
        return std::nullopt;
    return kind;
}

// An empty string means every given argument has a declared key and a fitting value. Declared keys
// that are missing from the arguments are not reported. The first bad key in the map's sorted key
// order is the one named.
QString ScriptingDictionary::checkArguments(const Method& method, const QVariantMap& arguments) {
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const Key* known = nullptr;
        // When a key is declared twice, the last declaration decides the kind.
        for (const Key& key : method.keys)
            if (key.name == it.key())
                known = &key;
        if (!known)
            return latin("Unknown key \"%1\".").arg(it.key());
        if (!fits(it.value(), known->kind))
            return latin("Wrong kind of value for \"%1\".").arg(it.key());
    }
    return {};
}
