// The EXIF reader: value texts, the walk of hand-made TIFF blocks, JPEG files
// written by exiv2, the "File" group and the catalog's photo property texts.
#include "catalog/EXIFReader.h"
#include "CatalogFixture.h"
#include "ExifFixtures.h"
#include "catalog/FileAttributeInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Resources.h"
#include "platform/system/FileDisplay.h"
#include "support/LogCapture.h"
#include "support/OddFiles.h"
#include "utilities/FinderComment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

// ---- bytes in either order --------------------------------------------------

class Bytes {
public:
    // The byte order is fixed at construction, and every multi-byte write below follows it.
    explicit Bytes(bool bigEndian) : _big(bigEndian) {}
    Bytes& u8(uint8_t v) {
        _data.append(char(v));
        return *this;
    }
    // Splits the value into its two bytes: 0x0112 is written as 01 12 when big-endian and as 12 01
    // otherwise.
    Bytes& u16(uint16_t v) { return _big ? u8(v >> 8).u8(v & 0xFF) : u8(v & 0xFF).u8(v >> 8); }
    // Built from two u16 calls, so 0x00060000 is written as 00 06 00 00 in MM order and as 00 00
    // 06 00 in II order.
    Bytes& u32(uint32_t v) {
        return _big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16);
    }
    Bytes& text(const QByteArray& bytes) {
        _data.append(bytes);
        return *this;
    }
    // Eight bytes in the block's order: the four-byte numerator, then the four-byte denominator.
    Bytes& rational(uint32_t numerator, uint32_t denominator) {
        return u32(numerator).u32(denominator);
    }
    const QByteArray& data() const { return _data; }
    // Points into _data, so it is valid only while this object lives and nothing more is appended.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(_data.constData()); }

private:
    bool _big;
    QByteArray _data;
};

// One 12-byte directory entry: tag, type, count and a four-byte field that holds either the value
// or an offset to it.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t field;                    // the value itself (first bytes) or its offset
    QByteArray inline_ = QByteArray(); // bytes that fill the field instead
};

// An APP1 payload: the Exif header, the TIFF header with IFD0 at 8, IFD0's
// entries and next offset, then `tail` (data and further directories).
QByteArray app1(bool big, const std::vector<Entry>& ifd0, uint32_t next,
                const QByteArray& tail = QByteArray(), uint16_t count = 0xFFFF) {
    // The Exif and TIFF headers take 6 + 8 bytes. IFD0 then starts at offset 8, counted from the
    // byte-order mark.
    Bytes b(big);
    b.text(QByteArray("Exif\0\0", 6)).text(big ? "MM" : "II").u16(42).u32(8);
    // 0xFFFF means "use the real number of entries". Any other count is written as given, even
    // when it disagrees with the entries that follow; the tests that claim more entries than the
    // block holds rely on this.
    b.u16(count == 0xFFFF ? uint16_t(ifd0.size()) : count);
    for (const Entry& e : ifd0) {
        b.u16(e.tag).u16(e.type).u32(e.count);
        // Inline bytes are padded with zeros or cut to exactly four and are written unswapped, so
        // they read the same in either order. A null inline_ writes field as a u32 in the block's
        // order instead.
        if (!e.inline_.isNull())
            b.text(e.inline_.leftJustified(4, '\0', true));
        else
            b.u32(e.field);
    }
    // A next offset of 0 ends the chain after IFD0. Any other value sends the reader to a further
    // directory.
    b.u32(next);
    b.text(tail);
    return b.data();
}

// Where data after IFD0 starts, counted from the TIFF header.
uint32_t tailOffset(size_t entries) {
    // 8 header bytes, a 2-byte count, 12 bytes per entry and the 4-byte next offset: three entries
    // give 8 + 2 + 36 + 4 = 50.
    return uint32_t(8 + 2 + 12 * entries + 4);
}

// An invalid parse result converts to an empty map, so the callers here can treat "nothing read"
// and "no entries" alike.
QVariantMap parse(const QByteArray& payload) {
    return EXIFParseAPP1(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size())
        .toMap();
}

// Looks up a "group-tag" key such as "0-112" and returns the formatted text.
QString value(const QVariantMap& dictionary, const char* key) {
    return EXIFValueForKey(QString::fromLatin1(key), dictionary);
}

// A directory of the given entries, written at `offset` in a block.
QByteArray directory(bool big, const std::vector<Entry>& entries, uint32_t next = 0) {
    // Unlike app1, every field is written as a u32 and there are no inline bytes. The caller must
    // append the result at the offset its pointer names.
    Bytes b(big);
    b.u16(uint16_t(entries.size()));
    for (const Entry& e : entries)
        b.u16(e.tag).u16(e.type).u32(e.count).u32(e.field);
    b.u32(next);
    return b.data();
}

// Field 0 gives the value 0 in both byte orders, so this entry can be reused for MM and II blocks.
const Entry kOrientation{0x0112, kEXIFShort, 1, 0};

class EXIFReaderTest : public ::testing::Test {
protected:
    // Clearing the share-path override makes name lookups use the default location. TearDown
    // clears it again, so the test that points it at a temporary folder does not affect later
    // tests.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Resources::setSharePathForTesting(QString());
    }
    void TearDown() override { Resources::setSharePathForTesting(QString()); }

    // Writes a 32x24 grey JPEG and then adds the sample tags in the chosen byte order, with an
    // optional thumbnail. A failed tag write is only an EXPECT, so the test goes on and its later
    // checks fail.
    QString jpeg(const QString& name, bool bigEndian, const QImage& thumbnail = QImage()) {
        const QString path = writeImage(dir.filePath(name), solidImage(32, 24, Qt::gray), "jpeg");
        EXPECT_TRUE(writeExifTags(path, sampleExifTags(), bigEndian, thumbnail));
        return path;
    }

    TestHome home;
    TestHost testHost;
    // Holds the test images; it and its files are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// ---- value texts -------------------------------------------------------------

struct ValueCase {
    const char* name;
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    QByteArray data;
    const char* text;
    // The one log line this case must produce; null means the formatter must log nothing.
    const char* logged = nullptr;
};

// Always little-endian, to match the LittleEndian order that ValueTexts passes to the formatter.
QByteArray rationalBytes(std::initializer_list<std::pair<uint32_t, uint32_t>> parts) {
    Bytes b(false);
    for (const auto& [n, d] : parts)
        b.rational(n, d);
    return b.data();
}

// Two little-endian bytes per value, e.g. {10, 20} gives 0A 00 14 00.
QByteArray shorts(std::initializer_list<uint16_t> values) {
    Bytes b(false);
    for (uint16_t v : values)
        b.u16(v);
    return b.data();
}

// Four little-endian bytes per value; 0xFFFFFFFF and uint32_t(-5) keep their two's-complement
// bits, which signed reads turn back into -1 and -5.
QByteArray longs(std::initializer_list<uint32_t> values) {
    Bytes b(false);
    for (uint32_t v : values)
        b.u32(v);
    return b.data();
}

TEST_F(EXIFReaderTest, ValueTexts) {
    // The bit pattern of -2 in an unsigned field. An SRATIONAL read takes it as -2, so {minus2, 3}
    // is -2/3.
    const uint32_t minus2 = uint32_t(-2);
    // Worked values: bias -2/3 = -0.667 is shown with one decimal and a sign as "-0.7", and 1/3 as
    // "+0.3". An exposure of 1/125 = 0.008 rounds to "0 sec." and adds the fraction. Shutter speed
    // 7 APEX gives 2^7 = 128, hence 1/128. At 1000 APEX the divisor exceeds an int and shows as
    // 2147483647. A zero denominator always prints the raw fraction instead of a number.
    const ValueCase cases[] = {
        {"exposure 1/125", 0x829A, kEXIFRational, 1, rationalBytes({{1, 125}}),
         "0 sec. (1/125 sec.)"},
        {"exposure 2/1", 0x829A, kEXIFRational, 1, rationalBytes({{2, 1}}), "2 sec."},
        {"exposure 10/0", 0x829A, kEXIFRational, 1, rationalBytes({{10, 0}}), "10/0 sec."},
        {"exposure 0/1", 0x829A, kEXIFRational, 1, rationalBytes({{0, 1}}), "0 sec."},
        {"exposure of two parts", 0x829A, kEXIFRational, 2, rationalBytes({{1, 2}, {1, 3}}), "",
         "Invalid number of components (2, expected 1)."},
        {"bias -2/3", 0x9204, kEXIFSRational, 1, rationalBytes({{minus2, 3}}), "-0.7 APEX"},
        {"bias +1/3", 0x9204, kEXIFSRational, 1, rationalBytes({{1, 3}}), "+0.3 APEX"},
        {"bias 0/1", 0x9204, kEXIFSRational, 1, rationalBytes({{0, 1}}), "0.0 APEX"},
        {"bias 2/-3", 0x9204, kEXIFSRational, 1, rationalBytes({{2, uint32_t(-3)}}), "-0.7 APEX"},
        {"bias -1/0", 0x9204, kEXIFSRational, 1, rationalBytes({{uint32_t(-1), 0}}), "-1/0 APEX"},
        {"copyright of both", 0x8298, kEXIFAscii, 4, QByteArray("A\0B\0", 4),
         "A (Photographer) - B (Editor)"},
        {"copyright of the photographer", 0x8298, kEXIFAscii, 2, QByteArray("A\0", 2),
         "A (Photographer) - [None] (Editor)"},
        {"copyright of the editor", 0x8298, kEXIFAscii, 3, QByteArray("\0B\0", 3),
         "[None] (Photographer) - B (Editor)"},
        {"orientation as LONG", 0x0112, kEXIFLong, 1, longs({6}), "",
         "Invalid format '4', expected '3'."},
        {"orientation", 0x0112, kEXIFShort, 1, shorts({6}), "right - top"},
        {"orientation unknown", 0x0112, kEXIFShort, 1, shorts({9}), "9"},
        {"subject point", 0x9214, kEXIFShort, 2, shorts({10, 20}), "(x,y) = (10,20)"},
        {"subject circle", 0x9214, kEXIFShort, 3, shorts({10, 20, 5}),
         "Within distance 5 of (x,y) = (10,20)"},
        {"subject rectangle", 0x9214, kEXIFShort, 4, shorts({10, 20, 30, 40}),
         "Within rectangle (width 30, height 40) around (x,y) = (10,20)"},
        {"subject of five", 0x9214, kEXIFShort, 5, shorts({1, 2, 3, 4, 5}),
         "Unexpected number of components (5, expected 2, 3, or 4)."},
        {"flash auto", 0x9209, kEXIFShort, 1, shorts({25}), "Flash fired, auto mode."},
        {"flash red-eye", 0x9209, kEXIFShort, 1, shorts({95}),
         "Flash fired, auto mode, return light detected, red-eye reduction mode."},
        {"flash unknown", 0x9209, kEXIFShort, 1, shorts({2}), "2"},
        {"Exif version", 0x9000, kEXIFUndefined, 4, "0220", "Exif Version 2.2"},
        {"Exif version unknown", 0x9000, kEXIFUndefined, 4, "0230", "Unknown Exif Version"},
        {"FlashPix version", 0xA000, kEXIFUndefined, 4, "0100", "FlashPix Format Version 1.0"},
        {"interoperability version", 0x0002, kEXIFUndefined, 4, "0100",
         "Interoperability Version 1.0"},
        {"interoperability version unknown", 0x0002, kEXIFUndefined, 4, "0200",
         "Unknown Interoperability Version"},
        {"components", 0x9101, kEXIFUndefined, 4, QByteArray("\1\2\3\0", 4), "Y Cb Cr -"},
        {"components reserved", 0x9101, kEXIFUndefined, 4, QByteArray("\4\5\6\7", 4),
         "R G B reserved"},
        {"f-number", 0x829D, kEXIFRational, 1, rationalBytes({{28, 10}}), "f/2.8"},
        {"f-number 0", 0x829D, kEXIFRational, 1, rationalBytes({{28, 0}}), "28/0"},
        {"shutter speed", 0x9201, kEXIFSRational, 1, rationalBytes({{7, 1}}),
         "7.00 APEX  (1/128 sec.)"},
        {"shutter speed beyond an int", 0x9201, kEXIFSRational, 1, rationalBytes({{1000, 1}}),
         "1000.00 APEX  (1/2147483647 sec.)"},
        {"aperture", 0x9202, kEXIFRational, 1, rationalBytes({{2, 1}}), "2.00 APEX  (f/2.0)"},
        {"brightness", 0x9203, kEXIFSRational, 1, rationalBytes({{uint32_t(-1), 4}}), "-0.25 APEX"},
        {"subject distance", 0x9206, kEXIFRational, 1, rationalBytes({{5, 2}}), "2.50 m"},
        {"focal length", 0x920A, kEXIFRational, 1, rationalBytes({{50, 1}}), "50.00 mm"},
        {"focal length 0", 0x920A, kEXIFRational, 1, rationalBytes({{50, 0}}), "50/0 mm"},
        {"subsampling", 0x0212, kEXIFShort, 2, shorts({2, 1}), "YCbCr4:2:2"},
        {"subsampling other", 0x0212, kEXIFShort, 2, shorts({1, 1}), "1, 1"},
        {"maker note", 0x927C, kEXIFUndefined, 10, QByteArray(10, 'x'), "10 bytes unknown data"},
        {"file source", 0xA300, kEXIFUndefined, 1, QByteArray("\3", 1), "DSC"},
        {"file source other", 0xA300, kEXIFUndefined, 1, QByteArray("\2", 1), "0x02"},
        {"scene type", 0xA301, kEXIFUndefined, 1, QByteArray("\1", 1),
         "A directly photographed image"},
        {"scene type other", 0xA301, kEXIFUndefined, 2, QByteArray("\1\1", 2),
         "Unknown scene type"},
        {"colour space", 0xA001, kEXIFShort, 1, shorts({65535}), "Uncalibrated"},
        {"light source", 0x9208, kEXIFShort, 1, shorts({12}),
         "Daylight fluorescent (D 5700 - 7100K"},
        {"bytes", 0x0000, kEXIFByte, 4, QByteArray("\2\2\0\xff", 4), "0x02, 0x02, 0x00, 0xff"},
        {"text", 0x010F, kEXIFAscii, 4, QByteArray("Cam\0", 4), "Cam"},
        {"shorts", 0x0102, kEXIFShort, 3, shorts({8, 8, 65535}), "8, 8, 65535"},
        {"longs", 0xA002, kEXIFLong, 2, longs({64, 0xFFFFFFFF}), "64, -1"},
        {"signed longs", 0x9999, kEXIFSLong, 2, longs({uint32_t(-5), 7}), "-5, 7"},
        {"rationals", 0x011A, kEXIFRational, 2, rationalBytes({{300, 1}, {72, 1}}), "300/1, 72/1"},
        {"undefined", 0x9999, kEXIFUndefined, 2, QByteArray("ab"), ""},
        {"float", 0x9999, kEXIFFloat, 1, longs({0}), ""},
    };
    // A fresh LogCapture per case, so one case's log lines cannot be counted against the next.
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The byte count passed is the data's real length, and all data here is little-endian.
        const QString text =
            EXIFFormatValue(c.tag, c.type, c.count, reinterpret_cast<const uint8_t*>(c.data.data()),
                            uint64_t(c.data.size()), EXIFByteOrder::LittleEndian);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // Even cases that fail or have nothing to show return an empty, non-null text, unlike
        // lookups of missing keys, which return null.
        EXPECT_FALSE(text.isNull());
        // A case with a log text must produce exactly that one line; every other case must log
        // nothing.
        if (c.logged) {
            EXPECT_EQ(log.lines(), QStringList{QString::fromLatin1(c.logged)});
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}

TEST_F(EXIFReaderTest, BigEndianValuesReadTheSame) {
    // The same 1/125 written big-endian must give the same text as the little-endian case above.
    Bytes big(true);
    big.rational(1, 125);
    EXPECT_EQ(EXIFFormatValue(0x829A, kEXIFRational, 1, big.bytes(), 8, EXIFByteOrder::BigEndian),
              QStringLiteral("0 sec. (1/125 sec.)"));
    Bytes orientation(true);
    // The two padding bytes are written but only 2 bytes are passed, so just the SHORT 3 is read.
    orientation.u16(3).u16(0);
    EXPECT_EQ(
        EXIFFormatValue(0x0112, kEXIFShort, 1, orientation.bytes(), 2, EXIFByteOrder::BigEndian),
        QStringLiteral("bottom - right"));
}

// ---- walking hand-made blocks ---------------------------------------------------

TEST_F(EXIFReaderTest, AValueEndingOnTheLimitIsStoredOneByteMoreStopsTheDirectory) {
    // Each block is built in both byte orders; the fields that hold a SHORT value are chosen per
    // order below.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // Orientation, then a six-byte make that ends the block, then a model after it.
        const uint32_t makeAt = tailOffset(3);
        // A SHORT value occupies the field's first two bytes. Written through u32, MM needs
        // 0x00060000 to put 00 06 there, while II gets 06 00 from a plain 6.
        const std::vector<Entry> entries = {{0x0112, kEXIFShort, 1, big ? 0x00060000u : 6u},
                                            {0x010F, kEXIFAscii, 6, makeAt},
                                            {0x0110, kEXIFAscii, 2, 0, QByteArray("M\0", 2)}};
        // The payload is 6 + 50 + 6 = 62 bytes, and the make ends exactly on the last one.
        const QByteArray whole = app1(big, entries, 0, QByteArray("Canon\0", 6));
        const QVariantMap stored = parse(whole);
        EXPECT_EQ(value(stored, "0-112"), QStringLiteral("right - top"));
        EXPECT_EQ(value(stored, "0-10F"), QStringLiteral("Canon"));
        EXPECT_EQ(value(stored, "0-110"), QStringLiteral("M"));

        // With one byte cut, the make reaches one byte past the limit. The orientation before it
        // survives, but the make and the model entry after it are both absent, so the directory
        // stops at that entry.
        const QVariantMap cut = parse(whole.left(whole.size() - 1));
        EXPECT_EQ(value(cut, "0-112"), QStringLiteral("right - top"));
        EXPECT_TRUE(value(cut, "0-10F").isNull());
        EXPECT_TRUE(value(cut, "0-110").isNull());
    }
}

// Every stored entry as "group-tag", in order.
QStringList storedKeys(const QVariantMap& dictionary) {
    // QVariantMap iterates in key order, so the list is sorted by group and then by tag text:
    // "0-110" comes before "0-112" whatever order the entries had in the block.
    QStringList keys;
    for (auto group = dictionary.cbegin(); group != dictionary.cend(); ++group)
        for (const QString& tag : group.value().toMap().keys())
            keys << group.key() + QLatin1Char('-') + tag;
    return keys;
}

TEST_F(EXIFReaderTest, InputThatPointsOutsideTheBlockStopsItsDirectory) {
    const bool big = true;
    const QByteArray sixBytes("Canon\0", 6);
    // Only MM blocks here. In "offset wrapping", the rational's offset 0xFFFFFFFC plus its 8 bytes
    // overflows 32 bits. In "size wrapping", 0x40000001 LONGs of 4 bytes each come to 0x100000004,
    // which wraps to 4. In both, the bad entry and the model after it are dropped while the
    // orientation before them stays. A next offset of 5000 is past the end and leaves nothing at
    // all.
    const struct {
        const char* name;
        QByteArray payload;
        QStringList stored; // exactly these, nothing more
    } cases[] = {
        {"IFD0 beyond the block",
         [&] {
             QByteArray p = app1(big, {kOrientation}, 0);
             // Byte 10 is the high byte of the big-endian IFD0 offset (6 Exif bytes + 2 order + 2
             // magic), making it 0x7F000008.
             p[10] = char(0x7F); // IFD0 offset 0x7F000008
             return p;
         }(),
         {}},
        {"more entries than the block holds",
         app1(big, {{0x0112, kEXIFShort, 1, 0, shorts({1})}}, 0, QByteArray(), 40),
         {"0-112"}},
        // The bytes after the real entries would read as entries: the next offset
        // and the make's text, then the model's, and so on to the end of the block.
        {"more entries than the block holds, with values after them",
         app1(big,
              {{0x010F, kEXIFAscii, 6, tailOffset(2)}, {0x0110, kEXIFAscii, 8, tailOffset(2) + 6}},
              0, sixBytes + QByteArray("Model 7\0", 8) + QByteArray(48, '\x01'), 40),
         {"0-10F", "0-110"}},
        {"next offset beyond the block drops IFD0", app1(big, {kOrientation}, 5000), {}},
        {"offset wrapping 32 bits",
         app1(big,
              {{0x0112, kEXIFShort, 1, 0, shorts({1})},
               {0x011A, kEXIFRational, 1, 0xFFFFFFFC},
               {0x0110, kEXIFAscii, 2, 0, QByteArray("M\0", 2)}},
              0),
         {"0-112"}},
        {"size wrapping 32 bits",
         app1(big,
              {{0x0112, kEXIFShort, 1, 0, shorts({1})},
               {0x0111, kEXIFLong, 0x40000001, tailOffset(3)},
               {0x0110, kEXIFAscii, 2, 0, QByteArray("M\0", 2)}},
              0, QByteArray(16, '\0')),
         {"0-112"}},
        {"a text ending on the limit",
         app1(big, {{0x010F, kEXIFAscii, 6, tailOffset(1)}}, 0, sixBytes),
         {"0-10F"}},
    };
    // The keys are compared as a whole list, so an extra entry read from the trailing bytes would
    // fail the case as surely as a missing one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap result = parse(c.payload);
        EXPECT_EQ(storedKeys(result), c.stored);
        // An empty expectation also demands an empty map, so not even an empty group may be added.
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(result.isEmpty());
        }
    }
    // In the third case, tailOffset(2) = 38 holds the six make bytes and 44 holds the model. Both
    // must read fully although the false count of 40 makes the later bytes look like entries.
    const QVariantMap values = parse(cases[2].payload);
    EXPECT_EQ(value(values, "0-10F"), QStringLiteral("Canon"));
    EXPECT_EQ(value(values, "0-110"), QStringLiteral("Model 7"));
}

TEST_F(EXIFReaderTest, ATextIsReadToItsCountOrItsFirstZeroAndTheDirectoryGoesOn) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // Read to count without a zero ("Cams"); count 0 ("Zz" unused); stopped at the first zero
        // ("ab\0c" gives "ab"); and a 12-byte text at tailOffset(5) = 70 that fills its count with
        // no zero. The orientation after them shows the directory goes on.
        const QVariantMap result = parse(app1(big,
                                              {{0x010F, kEXIFAscii, 4, 0, QByteArray("Cams")},
                                               {0x0110, kEXIFAscii, 0, 0, QByteArray("Zz")},
                                               {0x0131, kEXIFAscii, 4, 0, QByteArray("ab\0c", 4)},
                                               {0x0132, kEXIFAscii, 12, tailOffset(5)},
                                               {0x0112, kEXIFShort, 1, big ? 0x00060000u : 6u}},
                                              0, QByteArray("2006:07:14 1")));
        // The keys come out in key order, not in the order the entries were written.
        EXPECT_EQ(storedKeys(result), (QStringList{"0-10F", "0-110", "0-112", "0-131", "0-132"}));
        EXPECT_EQ(value(result, "0-10F"), QStringLiteral("Cams"));
        EXPECT_EQ(value(result, "0-110"), QString());
        EXPECT_EQ(value(result, "0-131"), QStringLiteral("ab"));
        EXPECT_EQ(value(result, "0-132"), QStringLiteral("2006:07:14 1"));
        EXPECT_EQ(value(result, "0-112"), QStringLiteral("right - top"));
        // The entry with count 0 is still stored and keeps its count of 0.
        EXPECT_EQ(result.value(QStringLiteral("0"))
                      .toMap()
                      .value(QStringLiteral("110"))
                      .toMap()
                      .value(QLatin1String(kEXIFDataCountKey))
                      .toInt(),
                  0);
    }
}

TEST_F(EXIFReaderTest, ASubDirectoryPointingBackEndsTheDirectoryThatHoldsThePointer) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // IFD0 -> Exif; Exif holds an exposure, a pointer back to itself, then a flash.
        const uint32_t exifAt = tailOffset(2);
        // The exposure's rational sits at 34 + 2 + 36 + 4 = 76, just after this three-entry
        // directory and its next offset, where the appended rational lands. Entry 0xA005 points
        // back to 34, the directory itself.
        const QByteArray exif = directory(big, {{0x829A, kEXIFRational, 1, exifAt + 2 + 3 * 12 + 4},
                                                {0xA005, kEXIFLong, 1, exifAt},
                                                {0x9209, kEXIFShort, 1, big ? 0x00190000u : 25u}}) +
                                Bytes(big).rational(1, 125).data();
        const QVariantMap result = parse(app1(
            big, {{0x0112, kEXIFShort, 1, big ? 0x00060000u : 6u}, {0x8769, kEXIFLong, 1, exifAt}},
            0, exif));
        EXPECT_EQ(value(result, "0-112"), QStringLiteral("right - top"));
        // The exposure before the looping pointer is kept; the flash after it is not, and the loop
        // creates no Interoperability group.
        EXPECT_EQ(value(result, "EXIF-829A"), QStringLiteral("0 sec. (1/125 sec.)"));
        EXPECT_TRUE(value(result, "EXIF-9209").isNull());
        EXPECT_FALSE(result.contains(QStringLiteral("Interoperability")));

        // A pointer to IFD0 from IFD0 itself is a cycle too.
        const QVariantMap self = parse(app1(big,
                                            {{0x0112, kEXIFShort, 1, big ? 0x00060000u : 6u},
                                             {0x8825, kEXIFLong, 1, 8},
                                             {0x0110, kEXIFAscii, 2, 0, QByteArray("M\0", 2)}},
                                            0));
        EXPECT_EQ(value(self, "0-112"), QStringLiteral("right - top"));
        EXPECT_TRUE(value(self, "0-110").isNull());
    }
}

TEST_F(EXIFReaderTest, HeadersThatAreNotExifGiveNothing) {
    // All the bad blocks below differ from this good one by a single change, so only that change
    // makes them fail.
    const QByteArray good = app1(false, {kOrientation}, 0);
    QByteArray notExif = good;
    // "Exif" becomes "exif". Then the order mark becomes the mixed "IM". Then byte 8, the low byte
    // of little-endian 42, becomes 43.
    notExif[0] = 'e';
    QByteArray order = good;
    order[6] = 'I';
    order[7] = 'M';
    QByteArray magic = good;
    magic[8] = 43;
    // left(13) keeps 6 + 2 + 2 bytes and only three of the four IFD0 offset bytes.
    for (const QByteArray& bytes : {notExif, order, magic, good.left(13)})
        EXPECT_FALSE(
            EXIFParseAPP1(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size())
                .isValid());
    // Null data with a nonzero size must give an invalid result.
    EXPECT_FALSE(EXIFParseAPP1(nullptr, 100).isValid());
    EXPECT_TRUE(
        EXIFParseAPP1(reinterpret_cast<const uint8_t*>(good.constData()), good.size()).isValid());
}

QVariant scan(const QByteArray& jpeg) {
    // A copy, because QBuffer needs a non-const QByteArray to point at.
    QByteArray bytes = jpeg;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return EXIFReadJPEGStream(stream);
}

// The big-endian length counts its own two bytes plus the payload, so a 7-byte payload is written
// with length 9.
QByteArray segment(uint8_t marker, const QByteArray& payload) {
    Bytes b(true);
    b.u8(0xFF).u8(marker).u16(uint16_t(payload.size() + 2)).text(payload);
    return b.data();
}

TEST_F(EXIFReaderTest, TheScanTakesOnlyAnExifAPP1AfterAPP0Segments) {
    const QByteArray soi("\xFF\xD8", 2);
    // An Exif APP1 with one orientation entry (6 in MM order), reused in each stream below.
    const QByteArray exif = segment(0xE1, app1(true, {{0x0112, kEXIFShort, 1, 0x00060000}}, 0));
    const QByteArray jfif = segment(0xE0, QByteArray("JFIF\0\1\1", 7));
    // APP1 right after SOI is found, and any number of APP0 segments before it are skipped.
    EXPECT_TRUE(scan(soi + exif).isValid());
    EXPECT_TRUE(scan(soi + jfif + jfif + exif).isValid());
    // A comment segment or a non-Exif APP1 before the Exif one ends the scan, as do a segment cut
    // by one byte and an empty stream.
    EXPECT_FALSE(scan(soi + segment(0xFE, "comment") + exif).isValid());
    EXPECT_FALSE(scan(soi + segment(0xE1, "http://ns.adobe.com/xap/1.0/\0") + exif).isValid());
    EXPECT_FALSE(scan(soi + exif.left(exif.size() - 1)).isValid());
    EXPECT_FALSE(scan(QByteArray()).isValid());
    // A length below its own two bytes would step backwards or read a negative size.
    for (const char* length : {"\x00\x00", "\x00\x01"}) {
        EXPECT_FALSE(
            scan(soi + QByteArray("\xFF\xE0", 2) + QByteArray(length, 2) + exif).isValid());
        EXPECT_FALSE(
            scan(soi + QByteArray("\xFF\xE1", 2) + QByteArray(length, 2) + exif).isValid());
    }
}

// ---- files written by exiv2 ------------------------------------------------------

TEST_F(EXIFReaderTest, BothByteOrdersGiveIdenticalDictionaries) {
    const QImage thumbnail = solidImage(8, 6, Qt::blue);
    // Both files get the same tags and the same 8x6 thumbnail, so any difference must come from
    // byte order.
    const QVariantMap little =
        EXIFReadJPEGFile(jpeg(QStringLiteral("ii.jpg"), false, thumbnail)).toMap();
    const QVariantMap big =
        EXIFReadJPEGFile(jpeg(QStringLiteral("mm.jpg"), true, thumbnail)).toMap();
    ASSERT_FALSE(little.isEmpty());
    // The whole maps are compared, types, counts and names included, not just the texts below.
    EXPECT_EQ(little, big);
    // Four groups in key order; IFD1 appears because a thumbnail was written.
    EXPECT_EQ(QStringList(little.keys()), (QStringList{"0", "1", "EXIF", "Interoperability"}));
    const struct {
        const char* key;
        const char* text;
    } expected[] = {
        {"0-10F", "Lumisk Test Camera"},
        {"0-112", "right - top"},
        {"0-8298", "A (Photographer) - [None] (Editor)"},
        {"EXIF-829A", "0 sec. (1/125 sec.)"},
        {"EXIF-829D", "f/2.8"},
        {"EXIF-9000", "Exif Version 2.2"},
        {"EXIF-9101", "Y Cb Cr -"},
        {"EXIF-9201", "7.00 APEX  (1/128 sec.)"},
        {"EXIF-9204", "-0.7 APEX"},
        {"EXIF-9209", "Flash did not fire, compulsory flash mode."},
        {"EXIF-9214", "Within rectangle (width 30, height 40) around (x,y) = (100,200)"},
        {"EXIF-A000", "FlashPix Format Version 1.0"},
        {"EXIF-A300", "DSC"},
        {"EXIF-A301", "A directly photographed image"},
        {"Interoperability-1", "R98"},
        {"Interoperability-2", "Interoperability Version 1.0"},
        {"1-103", "JPEG compression"}};
    // The key is streamed with each failure, so a mismatch names the entry.
    for (const auto& e : expected)
        EXPECT_EQ(value(little, e.key), QString::fromUtf8(e.text)) << e.key;
    const QVariantMap entry =
        little.value(QStringLiteral("EXIF")).toMap().value(QStringLiteral("829A")).toMap();
    EXPECT_EQ(entry.value(QLatin1String(kEXIFTagNameKey)).toString(),
              QStringLiteral("Exposure Time"));
    EXPECT_EQ(entry.value(QLatin1String(kEXIFFieldNameKey)).toString(),
              QStringLiteral("ExposureTime"));
}

// A JPEG file's TIFF block, to damage one field of IFD0 in place.
class TiffPatch {
public:
    // Reads the whole file. All offsets in the other methods count from just after "Exif\0\0",
    // which is where TIFF offsets start.
    explicit TiffPatch(const QString& path) : _path(path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            _bytes = file.readAll();
        // A missing header or an unreadable file makes indexOf return -1, giving _tiff = 5, which
        // valid() rejects.
        _tiff = _bytes.indexOf(QByteArray("Exif\0\0", 6)) + 6;
        _big = _bytes.mid(_tiff, 2) == "MM";
    }
    bool valid() const { return _tiff > 6; }
    // The IFD0 offset is stored at bytes 4 to 7 of the TIFF header.
    uint32_t ifd0() const { return u32(4); }
    // Where IFD0's entry of the tag lies; 0 when there is none.
    uint32_t entryOf(uint16_t tag) const {
        // Entries are 12 bytes each and start after IFD0's 2-byte count. Position 0 lies in the
        // header, so it can never be an entry.
        for (uint32_t i = 0; i < u16(ifd0()); ++i) {
            const uint32_t entry = ifd0() + 2 + 12 * i;
            if (u16(entry) == tag)
                return entry;
        }
        return 0;
    }
    // Reads two bytes at a TIFF offset in the file's own order, high byte first for "MM".
    uint16_t u16(uint32_t at) const {
        const auto* p = reinterpret_cast<const uint8_t*>(_bytes.constData() + _tiff + at);
        return _big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(uint32_t at) const {
        return _big ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at);
    }
    void setByte(uint32_t at, char value) { _bytes[_tiff + at] = value; }
    // In MM order the high byte goes first, in II order second; setU32 then places the two halves
    // the same way.
    void setU16(uint32_t at, uint16_t value) {
        setByte(at + (_big ? 0 : 1), char(value >> 8));
        setByte(at + (_big ? 1 : 0), char(value & 0xFF));
    }
    void setU32(uint32_t at, uint32_t value) {
        setU16(at + (_big ? 0 : 2), uint16_t(value >> 16));
        setU16(at + (_big ? 2 : 0), uint16_t(value & 0xFFFF));
    }
    // True only if the file opened and every byte was written; the file is truncated first.
    bool write() const {
        QFile file(_path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(_bytes) == _bytes.size();
    }

private:
    QString _path;
    QByteArray _bytes;
    qsizetype _tiff = 0;
    bool _big = false;
};

// Camera files as exiv2 writes them, with one field of IFD0 damaged: the rest of
// the file's EXIF data reads as before.
TEST_F(EXIFReaderTest, ACameraFileWithOneDamagedEntryKeepsEverythingElse) {
    const struct {
        const char* name;
        std::function<void(TiffPatch&)> damage;
        const char* changedKey; // the one entry that reads differently; null: none
        const char* changedText;
        bool keepsIFD1;
    } cases[] = {
        {"a make without its terminating zero",
         [](TiffPatch& t) {
             // The make's field (+8) is an offset and +4 is its count, so offset + count - 1 is
             // its closing zero. Replacing it with 'X' makes the text run to its count and end in
             // X.
             const uint32_t make = t.entryOf(0x010F);
             t.setByte(t.u32(make + 8) + t.u32(make + 4) - 1, 'X');
         },
         "0-10F", "Lumisk Test CameraX", true},
        {"a model of count 0", [](TiffPatch& t) { t.setU32(t.entryOf(0x0110) + 4, 0); }, "0-110",
         "", true},
        // IFD1 is lost with the next offset, which a wrong count hides.
        {"an entry count reaching past the block", [](TiffPatch& t) { t.setU16(t.ifd0(), 0x7FFF); },
         nullptr, nullptr, false},
    };
    // The camera file is built once per byte order, and each case damages a fresh copy of it.
    for (bool big : {false, true}) {
        const QString path = jpeg(QStringLiteral("camera.jpg"), big, solidImage(8, 6, Qt::red));
        const QVariantMap whole = EXIFReadJPEGFile(path).toMap();
        ASSERT_EQ(QStringList(whole.keys()), (QStringList{"0", "1", "EXIF", "Interoperability"}));
        // An untouched copy that is restored before each case.
        QFile::copy(path, path + QStringLiteral(".original"));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(big ? "MM, " : "II, ") + c.name);
            // QFile::copy does not overwrite an existing file, so the damaged one is removed
            // first.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(path + QStringLiteral(".original"), path));
            TiffPatch patch(path);
            ASSERT_TRUE(patch.valid());
            c.damage(patch);
            ASSERT_TRUE(patch.write());
            const QVariantMap damaged = EXIFReadJPEGFile(path).toMap();
            // The expected keys are the undamaged ones; only the case marked as losing IFD1 drops
            // every "1-" key.
            QStringList expected = storedKeys(whole);
            if (!c.keepsIFD1)
                expected.erase(std::remove_if(expected.begin(), expected.end(),
                                              [](const QString& key) {
                                                  return key.startsWith(QLatin1String("1-"));
                                              }),
                               expected.end());
            EXPECT_EQ(storedKeys(damaged), expected);
            // Every surviving entry other than the one changed key must read exactly as it did in
            // the undamaged file.
            for (const QString& key : storedKeys(damaged)) {
                if (c.changedKey && key == QLatin1String(c.changedKey))
                    EXPECT_EQ(EXIFValueForKey(key, damaged), QString::fromUtf8(c.changedText));
                else
                    EXPECT_EQ(EXIFValueForKey(key, damaged), EXIFValueForKey(key, whole))
                        << qPrintable(key);
            }
        }
        // Removed so the next byte order's copy to the same name can succeed.
        QFile::remove(path + QStringLiteral(".original"));
    }
}

TEST_F(EXIFReaderTest, GPSEntriesLandInGroupZeroUnderTheirOwnNumbers) {
    // Captures the log from the start, so the format message logged while reading the file is
    // seen.
    LogCapture log;
    const QVariantMap exif = EXIFReadJPEGFile(jpeg(QStringLiteral("gps.jpg"), false)).toMap();
    const QVariantMap latitude =
        exif.value(QStringLiteral("0")).toMap().value(QStringLiteral("2")).toMap();
    // Tag 2 is the interoperability version's number, so the latitude is no version.
    EXPECT_EQ(latitude.value(QLatin1String(kEXIFValueKey)).toString(), QString());
    // The latitude is a RATIONAL of count 3. Formatting it as the version fails and logs the
    // message below, yet its type and count are still stored.
    EXPECT_EQ(latitude.value(QLatin1String(kEXIFDataTypeKey)).toInt(), int(kEXIFRational));
    EXPECT_EQ(latitude.value(QLatin1String(kEXIFDataCountKey)).toLongLong(), 3);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Invalid format '5', expected '7'.")));
    // The other GPS entries format normally, e.g. three rationals print as fractions.
    EXPECT_EQ(value(exif, "0-1"), QStringLiteral("N"));
    EXPECT_EQ(value(exif, "0-0"), QStringLiteral("0x02, 0x02, 0x00, 0x00"));
    EXPECT_EQ(value(exif, "0-4"), QStringLiteral("8/1, 15/1, 30/1"));
}

TEST_F(EXIFReaderTest, ThumbnailLocationAndPointerTagsAreNeverStored) {
    // Written with a thumbnail, so IFD1 and its location tags exist in the file to be left out.
    const QVariantMap exif =
        EXIFReadJPEGFile(jpeg(QStringLiteral("t.jpg"), true, solidImage(8, 6, Qt::red))).toMap();
    ASSERT_TRUE(exif.contains(QStringLiteral("1")));
    // Every group is checked, so none of these tags may appear under any group.
    for (auto group = exif.cbegin(); group != exif.cend(); ++group)
        for (const char* tag : {"201", "202", "8769", "8825", "A005"})
            EXPECT_FALSE(group.value().toMap().contains(QLatin1String(tag)))
                << qPrintable(group.key()) << " " << tag;
}

TEST_F(EXIFReaderTest, EveryTagExiv2ReadsIsThereWithItsTypeAndCount) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        const QString path = jpeg(QStringLiteral("all.jpg"), big, solidImage(8, 6, Qt::red));
        const QVariantMap exif = EXIFReadJPEGFile(path).toMap();
        // readExifTags reads the same file back with exiv2, so each tag it lists must also be
        // found by the reader with the same type and count.
        const std::vector<ExifReadBack> tags = readExifTags(path);
        ASSERT_GT(tags.size(), sampleExifTags().size());
        // Maps exiv2's group names to the reader's group keys; GPS entries share group "0".
        const QHash<QString, QString> groups = {{"Image", "0"},
                                                {"GPSInfo", "0"},
                                                {"Photo", "EXIF"},
                                                {"Iop", "Interoperability"},
                                                {"Thumbnail", "1"}};
        for (const ExifReadBack& tag : tags) {
            // The pointer and thumbnail-location tags are skipped here because the reader never
            // stores them.
            if (tag.tag == 0x8769 || tag.tag == 0x8825 || tag.tag == 0xA005 || tag.tag == 0x0201 ||
                tag.tag == 0x0202)
                continue;
            SCOPED_TRACE(qPrintable(tag.group + QLatin1Char(' ') + QString::number(tag.tag, 16)));
            ASSERT_TRUE(groups.contains(tag.group));
            const QVariantMap entry = exif.value(groups.value(tag.group))
                                          .toMap()
                                          .value(QString::number(tag.tag, 16).toUpper())
                                          .toMap();
            ASSERT_FALSE(entry.isEmpty());
            EXPECT_EQ(entry.value(QLatin1String(kEXIFDataTypeKey)).toInt(), tag.type);
            EXPECT_EQ(entry.value(QLatin1String(kEXIFDataCountKey)).toLongLong(), tag.count);
        }
    }
}

TEST_F(EXIFReaderTest, AnotherMarkerBeforeAPP1GivesOnlyTheFileGroupAsAPNGDoes) {
    QFile file(jpeg(QStringLiteral("c.jpg"), false));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // A comment segment is put right after SOI at byte 2, so it comes before the Exif APP1.
    bytes.insert(2, segment(0xFE, "a comment"));
    file.resize(0);
    file.write(bytes);
    file.close();
    // With the Exif data not found, only the "File" group remains, as for the PNG.
    EXPECT_EQ(QStringList(EXIFDictionaryForFile(file.fileName()).toMap().keys()),
              QStringList{QStringLiteral("File")});
    const QString png =
        writeImage(dir.filePath(QStringLiteral("p.png")), solidImage(4, 4, Qt::red), "png");
    EXPECT_EQ(QStringList(EXIFDictionaryForFile(png).toMap().keys()),
              QStringList{QStringLiteral("File")});
    // A missing file and an empty path give an invalid result, not a map.
    EXPECT_FALSE(EXIFDictionaryForFile(dir.filePath(QStringLiteral("missing.jpg"))).isValid());
    EXPECT_FALSE(EXIFDictionaryForFile(QString()).isValid());
}

TEST_F(EXIFReaderTest, APipeInPlaceOfThePhotoIsNeverOpened) {
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    // A named FIFO stands where the photo would be.
    ASSERT_TRUE(OddFiles::makeFifo(pipe));
    OddFiles::PipeWatchdog watchdog(pipe, std::chrono::seconds(10));
    const QVariant dictionary = EXIFDictionaryForFile(pipe);
    // This test takes release() returning false as the sign that the FIFO was never opened. The
    // dictionary must also lack an "Exif" group.
    EXPECT_FALSE(watchdog.release());
    EXPECT_FALSE(dictionary.toMap().contains(QStringLiteral("Exif")));
}

TEST_F(EXIFReaderTest, KeysNameOneGroupAndOneTag) {
    const QVariantMap exif = EXIFReadJPEGFile(jpeg(QStringLiteral("k.jpg"), false)).toMap();
    const struct {
        const char* key;
        const char* text; // null: no value
    } cases[] = {{"EXIF-829A", "0 sec. (1/125 sec.)"},
                 {"0-112", "right - top"},
                 {"EXIF-829A-1", nullptr},
                 {"EXIF", nullptr},
                 {"EXIF-829a", nullptr},
                 {"EXIF-", nullptr},
                 {"-829A", nullptr},
                 {"Nothing-829A", nullptr},
                 {"EXIF-FFFF", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString text = value(exif, c.key);
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        } else {
            EXPECT_TRUE(text.isNull());
        }
    }
    // An empty dictionary gives null for any key.
    EXPECT_TRUE(EXIFValueForKey(QStringLiteral("EXIF-829A"), QVariantMap()).isNull());
}

TEST_F(EXIFReaderTest, TheFileGroupDescribesTheFile) {
    const QString path = jpeg(QStringLiteral("Beach Day.jpg"), false);
    // A comment is set on the file first, so F00B has a known value to show.
    ASSERT_TRUE(UTSetFinderCommentInFile(path, QStringLiteral("sunny")));
    const QVariantMap file =
        EXIFDictionaryForFile(path).toMap().value(QStringLiteral("File")).toMap();
    // F007 is compared with the canonical path, so links and relative parts in the temporary path
    // are resolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const struct {
        const char* tag;
        QString text;
    } cases[] = {{"F001", QStringLiteral("Beach Day.jpg")},
                 {"F002", QStringLiteral("Beach Day.jpg")},
                 {"F003", QStringLiteral("jpg")},
                 {"F005", QStringLiteral("''")},
                 {"F006", FileDisplay::kindAtPath(path)},
                 {"F007", canonical},
                 {"F00A", testHost.fileSizeString(QFileInfo(path).size())},
                 {"F00B", QStringLiteral("sunny")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const QVariantMap entry = file.value(QLatin1String(c.tag)).toMap();
        EXPECT_EQ(entry.value(QLatin1String(kEXIFValueKey)).toString(), c.text);
        EXPECT_EQ(entry.value(QLatin1String(kEXIFDataTypeKey)).toInt(), 2);
        EXPECT_EQ(entry.value(QLatin1String(kEXIFDataCountKey)).toInt(), 1);
    }
    // Guards the F006 case, which would pass trivially if the kind were empty.
    EXPECT_FALSE(FileDisplay::kindAtPath(path).isEmpty());
    // The modification date must take the form "YYYY-MM-DD hh:mm:ss" plus a signed four-digit zone
    // offset.
    const QRegularExpression dateForm(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"));
    const QString modified =
        file.value(QStringLiteral("F008")).toMap().value(QLatin1String(kEXIFValueKey)).toString();
    EXPECT_TRUE(dateForm.match(modified).hasMatch()) << qPrintable(modified);
    // F004 must be present, but its value is not checked.
    EXPECT_TRUE(file.contains(QStringLiteral("F004")));
    EXPECT_EQ(file.value(QStringLiteral("F001")).toMap().value(QLatin1String(kEXIFTagNameKey)),
              QStringLiteral("File Name"));
}

TEST_F(EXIFReaderTest, AMissingNameTableGivesFallbackNamesAndIsLookedForAgain) {
    QTemporaryDir share;
    ASSERT_TRUE(share.isValid());
    // An empty share folder: there is no name table, so the lookups fall back to texts that name
    // the tag in hex.
    Resources::setSharePathForTesting(share.path());
    EXPECT_EQ(EXIFTagName(kEXIFIFDExif, 0x829A), QStringLiteral("Unknown name for tag '829A'"));
    EXPECT_EQ(EXIFFieldName(kEXIFIFDExif, 0x829A),
              QStringLiteral("UnknownFieldName for tag '829A'"));

    QVariantMap tag;
    tag.insert(QStringLiteral("TagName"), QStringLiteral("Shutter open"));
    tag.insert(QStringLiteral("FieldName"), QStringLiteral("Open"));
    QVariantMap group;
    group.insert(QStringLiteral("829A"), tag);
    QVariantMap table;
    table.insert(QStringLiteral("EXIF"), group);
    // The table is written into the same folder after the failed lookups. The new names show that
    // a missing table is looked for again rather than remembered as missing.
    ASSERT_TRUE(PropertyList::writeToFile(
        table, QDir(share.path()).filePath(QLatin1String(kEXIFNameTableName))));
    EXPECT_EQ(EXIFTagName(kEXIFIFDExif, 0x829A), QStringLiteral("Shutter open"));
    EXPECT_EQ(EXIFFieldName(kEXIFIFDExif, 0x829A), QStringLiteral("Open"));
    // Lookups the table lacks, another tag or the same tag in another group, still get the
    // fallback.
    EXPECT_EQ(EXIFTagName(kEXIFIFDExif, 0x829D), QStringLiteral("Unknown name for tag '829D'"));
    EXPECT_EQ(EXIFTagName(kEXIFIFDGPS, 0x829A), QStringLiteral("Unknown name for tag '829A'"));
}

TEST_F(EXIFReaderTest, DirectoryIndexesNameTheirGroups) {
    // Index 3 also names group "0", which is where GPS entries land.
    const QStringList names = {"0", "1", "EXIF", "0", "Interoperability", "File"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(EXIFNameForIFD(i), names[i]);
    // An unknown index is named in hex: 26 gives "1A".
    EXPECT_EQ(EXIFNameForIFD(26), QStringLiteral("Unknown name for IFD '1A'"));
}

// ---- the catalog ---------------------------------------------------------------

class EXIFCatalogTest : public CatalogFixture {};

TEST_F(EXIFCatalogTest, PhotoPropertyTextsComeFromThePhotosFile) {
    const QString path =
        writeImage(dir.filePath(QStringLiteral("e.jpg")), solidImage(32, 24, Qt::gray), "jpeg");
    // In MM order, so the catalog reads the same big-endian tags as the reader tests.
    ASSERT_TRUE(writeExifTags(path, sampleExifTags(), true));
    ASSERT_TRUE(catalog().addFileEntry(path));
    ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("plain.png"))));
    // Pending events are processed before the entries' attributes are read.
    drainEvents();

    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("EXIF-829A"), 0),
              QStringLiteral("0 sec. (1/125 sec.)"));
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("File-F001"), 0),
              QStringLiteral("e.jpg"));
    // Where the reader gives null for a malformed key or a missing Exif group, the catalog gives
    // empty text. The PNG at index 1 still has a File group.
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("EXIF-829A-1"), 0), QString(""));
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("EXIF-829A"), 1), QString(""));
    EXPECT_EQ(catalog().getEXIFValueForTagAtIndex(QStringLiteral("File-F001"), 1),
              QStringLiteral("plain.png"));

    // Read once and kept with the entry, so a changed file is not read again.
    const QVariant kept = catalog().getFileAttributeAtIndex(kCatalogAttrEXIF, 0);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(catalog().getFileAttributeAtIndex(kCatalogAttrEXIF, 0), kept);
}

} // namespace
