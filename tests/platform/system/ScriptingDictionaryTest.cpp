/*
 * Tests ScriptingDictionary, built from D-Bus introspection XML. It reads only the first
 * interface, with its methods and properties, and takes each method's argument keys from
 * annotations sharing one name prefix, whose values are D-Bus type codes. checkArguments matches a
 * QVariantMap against a method's keys and quotes the offending key in its error. kindOfType maps
 * basic type codes to kinds and other codes to none. Unreadable or invalid input leaves the
 * dictionary empty with an error string.
 */
#include "platform/system/ScriptingDictionary.h"

#include <QXmlStreamReader>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The second interface must be ignored. The Deprecated annotation lacks the key prefix, so it adds
// no key. The XML comment before the interface must not disturb reading.
const char* const kInterface =
    R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <!-- a comment before -->
  <interface name="org.example.Thing">
    <method name="Make">
      <arg name="arguments" type="a{sv}" direction="in"/>
      <annotation name="com.varnsoft.Lumisk.Key.Name" value="s"/>
      <annotation name="com.varnsoft.Lumisk.Key.Size" value="d"/>
      <annotation name="com.varnsoft.Lumisk.Key.Count" value="i"/>
      <annotation name="com.varnsoft.Lumisk.Key.Skip Empty" value="b"/>
      <annotation name="com.varnsoft.Lumisk.Key.Extra" value="v"/>
      <annotation name="org.freedesktop.DBus.Deprecated" value="false"/>
    </method>
    <method name="Drop"/>
    <property name="Level" type="d" access="readwrite"/>
    <property name="Items" type="ai" access="read"/>
  </interface>
  <interface name="org.example.Second">
    <method name="Other"/>
  </interface>
</node>
)";

} // namespace

TEST(ScriptingDictionary, ReadsTheFirstInterfaceItsMethodsKeysAndProperties) {
    const ScriptingDictionary dictionary{QByteArray(kInterface)};
    ASSERT_TRUE(dictionary.isValid()) << dictionary.errorString().toStdString();
    EXPECT_EQ(dictionary.interfaceName(), str("org.example.Thing"));
    ASSERT_EQ(dictionary.methods().size(), 2);
    // Other belongs to the second interface, so it is not found.
    EXPECT_FALSE(dictionary.method(str("Other")));
    const ScriptingDictionary::Method* make = dictionary.method(str("Make"));
    ASSERT_TRUE(make);
    QStringList keys;
    // Keys keep their annotations' order, and each key's name is the text after the prefix, spaces
    // included.
    for (const ScriptingDictionary::Key& key : make->keys)
        keys.append(key.name);
    EXPECT_EQ(keys, (QStringList{str("Name"), str("Size"), str("Count"), str("Skip Empty"),
                                 str("Extra")}));
    EXPECT_TRUE(dictionary.method(str("Drop"))->keys.isEmpty());
    ASSERT_TRUE(dictionary.property(str("Items")));
    EXPECT_FALSE(dictionary.property(str("Items"))->writable);
    // Access readwrite makes a property writable; read does not.
    EXPECT_TRUE(dictionary.property(str("Level"))->writable);
    EXPECT_EQ(dictionary.property(str("Items"))->type, str("ai"));

    // The introspection is the element itself, and is well formed on its own.
    const QString element = dictionary.introspection();
    EXPECT_TRUE(element.startsWith(str("<interface name=\"org.example.Thing\">")));
    EXPECT_TRUE(element.trimmed().endsWith(str("</interface>")));
    EXPECT_FALSE(element.contains(str("org.example.Second")));
    QXmlStreamReader reader(element);
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST(ScriptingDictionary, ArgumentsAreCheckedByKeyAndKind) {
    const ScriptingDictionary dictionary{QByteArray(kInterface)};
    const ScriptingDictionary::Method& make = *dictionary.method(str("Make"));
    // Each case pairs an argument map with the key its error must quote, or an empty string when
    // the map passes.
    struct Case {
        QVariantMap arguments;
        const char* error; // empty: accepted
    } cases[] = {
        {{}, ""},
        {{{str("Name"), str("x")}, {str("Size"), 2}, {str("Count"), 3}}, ""},
        {{{str("Size"), 2.5}, {str("Skip Empty"), true}, {str("Extra"), QVariantList{1}}}, ""},
        {{{str("Name"), 7}}, "Name"},
        {{{str("Size"), str("big")}}, "Size"},
        {{{str("Size"), std::nan("")}}, "Size"},
        {{{str("Size"), -HUGE_VAL}}, "Size"},
        {{{str("Count"), 2.5}}, "Count"},
        {{{str("Skip Empty"), 1}}, "Skip Empty"},
        {{{str("Colour"), 1}}, "Colour"},
    };
    // Absent keys are allowed, as the empty map shows. A Number takes 2 or 2.5 but not text, NaN
    // or minus infinity; an Integer refuses 2.5; a Flag refuses 1; an Any takes a list; and an
    // unknown key such as Colour is refused.
    for (const Case& c : cases) {
        const QString error = ScriptingDictionary::checkArguments(make, c.arguments);
        if (*c.error == '\0')
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(str("\"%1\"").arg(str(c.error)))) << error.toStdString();
    }
}

TEST(ScriptingDictionary, ABrokenOrMissingFileLeavesItEmptyWithAReason) {
    // Broken inputs: XML cut off partway, a node with no interface, and a key whose type code q is
    // not an accepted kind.
    const char* const broken[] = {
        "<node><interface name=\"a.b\"><method name=\"M\">",
        "<node/>",
        "<node><interface name=\"a.b\"><method name=\"M\"><annotation "
        "name=\"com.varnsoft.Lumisk.Key.K\" value=\"q\"/></method></interface></node>",
    };
    for (const char* xml : broken) {
        const ScriptingDictionary dictionary{QByteArray(xml)};
        EXPECT_FALSE(dictionary.isValid()) << xml;
        EXPECT_TRUE(dictionary.methods().isEmpty()) << xml;
    }
    // A file that cannot be read gives an invalid dictionary whose error names the path.
    const ScriptingDictionary missing = ScriptingDictionary::fromFile(str("/nonexistent/x.xml"));
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.errorString().contains(str("/nonexistent/x.xml")));
}

TEST(ScriptingDictionary, BasicTypesHaveKindsAndContainersNone) {
    using Kind = ScriptingDictionary::Kind;
    EXPECT_EQ(ScriptingDictionary::kindOfType(str("s")), Kind::Text);
    EXPECT_EQ(ScriptingDictionary::kindOfType(str("d")), Kind::Number);
    EXPECT_EQ(ScriptingDictionary::kindOfType(str("i")), Kind::Integer);
    EXPECT_EQ(ScriptingDictionary::kindOfType(str("b")), Kind::Flag);
    EXPECT_EQ(ScriptingDictionary::kindOfType(str("v")), Kind::Any);
    // Arrays, dicts, the empty string and basic codes outside the five, such as x, give no kind.
    for (const char* other : {"ai", "a{sv}", "", "x"})
        EXPECT_FALSE(ScriptingDictionary::kindOfType(str(other))) << other;
}
