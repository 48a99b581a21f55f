/*
 * Maps a photo's object path, "<catalog path>/entry/<serial>", to and from a catalog path and a
 * serial number, and reads and writes the photo's scripting properties through a fixed table. Each
 * row of the table pairs a property name with a getter and an optional setter. property() and
 * setProperty() find the row by its exact name and call through it.
 */
#include "shell/ScriptingBusEntries.h"

#include "catalog/CatalogEntry.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char kEntrySegment[] = "/entry/";

// An integer of any width as an int, held to the int range so that a huge
// value is not taken as a small one.
int integer(const QVariant& value) {
    // For example, 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648, where a
    // plain cast would wrap to an unrelated value.
    return int(std::clamp<qlonglong>(value.toLongLong(), std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

// One row of the property table: the scripting name with plain function pointers, so the table can
// be a constant array.
struct Access {
    const char* name;
    QVariant (*get)(const CatalogEntry&);
    // Null: read only. Answers why the value is refused; empty when taken.
    QString (*set)(CatalogEntry&, const QVariant&);
};

// By the entry's scripting keys.
const Access kAccess[] = {
    {"SerialNumber", [](const CatalogEntry& e) -> QVariant { return e.serialNumber(); }, nullptr},
    {"Name", [](const CatalogEntry& e) -> QVariant { return e.displayname(); }, nullptr},
    {"Path", [](const CatalogEntry& e) -> QVariant { return e.pathname(); }, nullptr},
    {"Selected", [](const CatalogEntry& e) -> QVariant { return e.selected(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setSelected(v.toBool());
         return QString();
     }},
    {"Marked", [](const CatalogEntry& e) -> QVariant { return e.marked(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setMarked(v.toBool());
         return QString();
     }},
    {"Saturation", [](const CatalogEntry& e) -> QVariant { return e.saturation(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setSaturation(integer(v));
         return QString();
     }},
    {"Brightness", [](const CatalogEntry& e) -> QVariant { return e.brightness(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setBrightness(integer(v));
         return QString();
     }},
    {"Contrast", [](const CatalogEntry& e) -> QVariant { return e.contrast(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setContrast(integer(v));
         return QString();
     }},
    {"Sharpness", [](const CatalogEntry& e) -> QVariant { return e.sharpness(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setSharpness(integer(v));
         return QString();
     }},
    {"Rotation", [](const CatalogEntry& e) -> QVariant { return e.rotation(); },
     [](CatalogEntry& e, const QVariant& v) {
         e.setRotation(integer(v));
         return QString();
     }},
    {"Crop", [](const CatalogEntry& e) -> QVariant { return e.crop(); },
     [](CatalogEntry& e, const QVariant& v) {
         // Crop and Offset take text and can be refused: the entry's setter reports whether it
         // accepted the text, and a false answer becomes the message sent back to the client.
         return e.setCrop(v.toString())
                    ? QString()
                    : QStringLiteral("\"Crop\" must be \"{{x, y}, {width, height}}\" with finite "
                                     "numbers and no negative size.");
     }},
    {"Offset", [](const CatalogEntry& e) -> QVariant { return e.offset(); },
     [](CatalogEntry& e, const QVariant& v) {
         return e.setOffset(v.toString())
                    ? QString()
                    : QStringLiteral("\"Offset\" must be \"{x, y}\" with finite numbers.");
     }},
    {"Dimensions", [](const CatalogEntry& e) -> QVariant { return e.dimensions(); }, nullptr},
};

// Linear, case-sensitive lookup; a name that is not in the table gives null.
const Access* access(const QString& name) {
    for (const Access& a : kAccess)
        if (name == QLatin1String(a.name))
            return &a;
    return nullptr;
}

} // namespace

namespace ScriptingBusEntries {

QString entryPath(const QString& catalogPath, int serialNumber) {
    // For example, the catalog path ".../catalog/2" and serial 17 give ".../catalog/2/entry/17";
    // parseEntryPath reverses this.
    return catalogPath + QLatin1String(kEntrySegment) + QString::number(serialNumber);
}

std::optional<EntryPath> parseEntryPath(const QString& path) {
    // The last "/entry/" is taken, so the serial is the final segment. If the segment is missing
    // or sits at position 0, no catalog path precedes it and the path is rejected.
    const qsizetype at = path.lastIndexOf(QLatin1String(kEntrySegment));
    if (at <= 0)
        return std::nullopt;
    // sizeof counts the terminating NUL, so subtracting one skips exactly the 7 characters of the
    // segment.
    const QString number = path.mid(at + qsizetype(sizeof(kEntrySegment) - 1));
    // Digits only, as serial numbers are written: "+5", " 5" or "05" name no entry.
    bool ok = false;
    const int serialNumber = number.toInt(&ok);
    // A number beyond the int range fails toInt through ok. The round trip through QString::number
    // rejects any text that the parsed integer would not print back as.
    if (!ok || number != QString::number(serialNumber))
        return std::nullopt;
    return EntryPath{path.left(at), serialNumber};
}

QVariant property(const CatalogEntry& entry, const QString& name) {
    const Access* a = access(name);
    // An unknown name gives an invalid QVariant.
    return a ? a->get(entry) : QVariant();
}

QString setProperty(CatalogEntry& entry, const QString& name, const QVariant& value) {
    const Access* a = access(name);
    // Unknown and read-only names answer empty, which callers take as accepted; runProperties has
    // already refused read-only properties through the dictionary before this is reached.
    return a && a->set ? a->set(entry, value) : QString();
}

} // namespace ScriptingBusEntries
