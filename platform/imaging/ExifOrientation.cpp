#include "platform/imaging/ExifOrientation.h"

#include "platform/foundation/FileAccess.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/MetadataLibrary.h"
#include "platform/imaging/TiffDirectory.h"

#include <QtEndian>
#include <algorithm>

namespace {

constexpr quint16 kOrientationTag = 0x112;
// Bytes read from a file at a time: a JPEG's EXIF directory lies in its first
// ones, after at most the JFIF segment.
constexpr qint64 kChunk = 4096;
// Cameras write the EXIF segment first; it is sought no further into a file
// than this, nor past this many segments, so that a damaged file costs no
// more than a few reads.
constexpr qint64 kMaxWalk = qint64(1) << 20;
constexpr int kMaxSegments = 256;
// A first directory of more entries is damaged, as the metadata library
// takes it.
constexpr qint64 kMaxEntries = 256;
// How TIFF data begins, in either byte order.
constexpr QByteArrayView kLittleEndianTiff("II*\0", 4);
constexpr QByteArrayView kBigEndianTiff("MM\0*", 4);

bool isTiff(QByteArrayView bytes) {
    return bytes.startsWith(kLittleEndianTiff) || bytes.startsWith(kBigEndianTiff);
}

// A file's bytes by position, read as they are asked for.
class Bytes {
public:
    explicit Bytes(qint64 size) : _size(size) {}
    virtual ~Bytes() = default;
    qint64 size() const { return _size; }
    // The `count` bytes at `at`, fewer where the file ends; good until the
    // next call.
    virtual QByteArrayView at(qint64 at, qint64 count) = 0;
    int byteAt(qint64 at) {
        const QByteArrayView byte = this->at(at, 1);
        return byte.isEmpty() ? -1 : uchar(byte.front());
    }

protected:
    qint64 clipped(qint64 at, qint64 count) const {
        return at < 0 || at >= _size ? 0 : std::min(count, _size - at);
    }

private:
    qint64 _size;
};

class WholeBytes final : public Bytes {
public:
    explicit WholeBytes(QByteArrayView bytes) : Bytes(bytes.size()), _bytes(bytes) {}
    QByteArrayView at(qint64 at, qint64 count) override {
        return _bytes.sliced(std::clamp<qint64>(at, 0, size()), clipped(at, count));
    }

private:
    QByteArrayView _bytes;
};

// Reads a chunk at a time, so that neighbouring asks cost one read.
class FileBytes final : public Bytes {
public:
    explicit FileBytes(const FileAccess::RegularFileReader& file)
        : Bytes(file.size()), _file(file) {}
    QByteArrayView at(qint64 at, qint64 count) override {
        count = clipped(at, count);
        if (at >= _bufferAt && at + count <= _bufferAt + _buffer.size())
            return QByteArrayView(_buffer).sliced(at - _bufferAt, count);
        _buffer.resize(std::max(count, clipped(at, kChunk)));
        _bufferAt = at;
        // A file that shrank meanwhile ends where it now ends.
        _buffer.truncate(std::max<qint64>(_file.read(at, _buffer.data(), _buffer.size()), 0));
        return QByteArrayView(_buffer).first(std::min<qint64>(count, _buffer.size()));
    }

private:
    const FileAccess::RegularFileReader& _file;
    QByteArray _buffer;
    qint64 _bufferAt = 0;
};

int orientationOrUpright(qint64 value) {
    return value >= 1 && value <= 8 ? int(value) : ExifOrientation::kUpright;
}

// The orientation in the first directory of the TIFF block of `size` bytes
// at `start`.
int ofTiff(Bytes& bytes, qint64 start, qint64 size) {
    const QByteArray header = bytes.at(start, std::min<qint64>(size, 8)).toByteArray();
    if (header.size() < 8 || !isTiff(header))
        return ExifOrientation::kUpright;
    const bool bigEndian = header.startsWith(kBigEndianTiff);
    const qint64 directory = bigEndian ? qFromBigEndian<quint32>(header.data() + 4)
                                       : qFromLittleEndian<quint32>(header.data() + 4);
    if (directory > size - 2)
        return ExifOrientation::kUpright;
    const QByteArrayView count = bytes.at(start + directory, 2);
    if (count.size() < 2)
        return ExifOrientation::kUpright;
    const qint64 entries = bigEndian ? qFromBigEndian<quint16>(count.data())
                                     : qFromLittleEndian<quint16>(count.data());
    if (entries > kMaxEntries)
        return ExifOrientation::kUpright;
    const TiffDirectory read(
        header, bytes.at(start + directory, std::min(2 + 12 * entries, size - directory)),
        directory, size);
    // A fault leaves out only the entries it concerns: the orientation stands
    // among the others, as the metadata library reads them.
    for (const TiffDirectory::Entry& entry : read.entries())
        if (entry.tag == kOrientationTag) {
            const std::optional<quint32> value = read.value(entry);
            return entry.count == 1 && value ? orientationOrUpright(*value)
                                             : ExifOrientation::kUpright;
        }
    return ExifOrientation::kUpright;
}

bool hasLength(int code) {
    constexpr int kDefineQuantization = 0xDB;
    constexpr int kDefineRestartInterval = 0xDD;
    constexpr int kComment = 0xFE;
    // The starts of frames (0xC0 to 0xCF, with the Huffman tables at 0xC4)
    // and the application segments (0xE0 to 0xEF).
    return (code >= 0xC0 && code <= 0xCF) || (code >= 0xE0 && code <= 0xEF) ||
           code == kDefineQuantization || code == kDefineRestartInterval || code == kComment;
}

// The orientation in the first EXIF segment before the picture's data. What
// follows that segment is not read: a file damaged there, which no decoder
// shows, may so have an orientation the metadata library does not read.
int ofJpeg(Bytes& bytes) {
    constexpr int kStartOfScan = 0xDA;
    constexpr int kEndOfImage = 0xD9;
    constexpr int kApp1 = 0xE1;
    qint64 at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        // A marker is 0xFF and a code, after any bytes that are not 0xFF and
        // any number of 0xFF.
        while (at < kMaxWalk && bytes.byteAt(at) >= 0 && bytes.byteAt(at) != 0xFF)
            ++at;
        while (at < kMaxWalk && bytes.byteAt(at) == 0xFF)
            ++at;
        if (at >= kMaxWalk)
            return ExifOrientation::kUpright;
        const int code = bytes.byteAt(at++);
        if (code < 0 || code == kStartOfScan || code == kEndOfImage)
            return ExifOrientation::kUpright;
        // Only the segments that hold a picture's tables and the application
        // and comment segments have a length, as the metadata library reads
        // them; any other code stands alone.
        if (!hasLength(code))
            continue;
        const QByteArrayView length = bytes.at(at, 2);
        if (length.size() < 2)
            return ExifOrientation::kUpright;
        const qint64 bytesInSegment = qFromBigEndian<quint16>(length.data());
        if (bytesInSegment < 2)
            return ExifOrientation::kUpright;
        if (code == kApp1 && bytesInSegment >= 8 &&
            bytes.at(at + 2, 6) == QByteArrayView("Exif\0\0", 6)) {
            // A segment cut short by the file's end is damaged, whatever
            // its first bytes say.
            if (at + bytesInSegment > bytes.size())
                return ExifOrientation::kUpright;
            return ofTiff(bytes, at + 8, bytesInSegment - 8);
        }
        at += bytesInSegment;
    }
    return ExifOrientation::kUpright;
}

enum class Container { Jpeg, Tiff, ReadWhole, None };

Container containerOf(Bytes& bytes) {
    const QByteArrayView head = bytes.at(0, 12);
    if (head.startsWith("\xFF\xD8"))
        return Container::Jpeg;
    if (isTiff(head))
        return Container::Tiff;
    if (head.startsWith("\x89PNG\r\n\x1A\n") ||
        (head.size() == 12 && head.startsWith("RIFF") && head.sliced(8) == "WEBP"))
        return Container::ReadWhole;
    return Container::None;
}

int ofWhole(QByteArrayView file) {
    const MetadataLibrary* library = MetadataLibrary::shared();
    if (!library)
        return ExifOrientation::kUpright;
    return orientationOrUpright(
        library->orientation(reinterpret_cast<const uchar*>(file.data()), file.size()));
}

int ofContainer(Bytes& bytes) {
    switch (containerOf(bytes)) {
    case Container::Jpeg:
        return ofJpeg(bytes);
    case Container::Tiff:
        return ofTiff(bytes, 0, bytes.size());
    case Container::ReadWhole:
        if (bytes.size() > DecodeLimit::kCeilingBytes)
            return ExifOrientation::kUpright;
        return ofWhole(bytes.at(0, bytes.size()));
    case Container::None:
        break;
    }
    return ExifOrientation::kUpright;
}

} // namespace

int ExifOrientation::ofFile(const QString& path, FileAccess::Seen seen) {
    const FileAccess::RegularFileReader file(path, nullptr, seen);
    if (!file.isOpen())
        return kUpright;
    FileBytes bytes(file);
    return ofContainer(bytes);
}

int ExifOrientation::ofBytes(QByteArrayView file) {
    WholeBytes bytes(file);
    return ofContainer(bytes);
}
