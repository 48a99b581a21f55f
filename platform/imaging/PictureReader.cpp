#include "platform/imaging/PictureReader.h"

#include "platform/graphics/Image.h"
#include "platform/imaging/BmpPicture.h"
#include "platform/imaging/ColorMatching.h"
#include "platform/imaging/DecodeLimit.h"
#include "platform/imaging/DecoderLibrary.h"
#include "platform/imaging/ExifOrientation.h"
#include "platform/imaging/GifPicture.h"
#include "platform/imaging/PictureRows.h"
#include "platform/imaging/PixelFreeBytes.h"
#include "platform/imaging/PngPasses.h"
#include "platform/imaging/RecycledPixels.h"
#include "platform/imaging/TargaPicture.h"
#include "platform/imaging/TiffDirectory.h"

#include <QBuffer>
#include <QColorSpace>
#include <QIODevice>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSet>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct Format {
    const char* name;
    const char* mimeType;
    QList<const char*> extensions;
    // The four-character type code of its files.
    const char* typeCode;
};

// The formats a photo comes in; DecodeLimit tells them by their contents.
const Format kFormats[] = {
    {"jpeg", "image/jpeg", {"jpg", "jpeg", "jpe", "jfif"}, "JPEG"},
    {"png", "image/png", {"png"}, "PNGf"},
    {"tiff", "image/tiff", {"tif", "tiff"}, "TIFF"},
    {"gif", "image/gif", {"gif"}, "GIFf"},
    {"bmp", "image/bmp", {"bmp"}, "BMPf"},
    {"tga", "image/x-tga", {"tga"}, "TPIC"},
    {"webp", "image/webp", {"webp"}, "WEBP"},
};

// What a decode may take: this long, and this long again per million pixels
// claimed. The slowest honest decodes here (deflate TIFF, interlaced PNG)
// take about 20 ms per million pixels; the budget leaves room for a machine
// ten times slower. It counts the decoding thread's own processor time: a
// loaded machine slows an honest decode down without making it cost more.
constexpr milliseconds kTimeBase{2000};
constexpr milliseconds kTimePerMegapixel{200};
std::atomic<milliseconds::rep> gTestTimeBase{0};
std::atomic<milliseconds::rep> gTestTimePerMegapixel{0};

// libjpeg keeps the coefficients of a progressive or multi-scan JPEG in
// buffers of its own, beside the picture and larger than it: they are held
// to the ceiling through the variable libjpeg reads at each decode's start
// (in thousands of bytes; past it the decode fails, as it has nowhere to
// spill). Set while the library loads, before any thread can read the
// environment.
[[maybe_unused]] const bool kJpegMemoryHeld = [] {
    const QByteArray thousands = QByteArray::number(DecodeLimit::kCeilingBytes / 1000);
    return ::setenv("JPEGMEM", thousands.constData(), 0) == 0;
}();

// The previous filter of Qt's logging categories.
QLoggingCategory::CategoryFilter gPreviousFilter = nullptr;

// Qt's JPEG reader warns of damage it reads past (a scan cut short, stray
// bytes): the reader logs a picture it refuses itself, once, with why.
void quietJpegReader(QLoggingCategory* category) {
    if (gPreviousFilter)
        gPreviousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.gui.imageio.jpeg") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// Qt's readers refuse to allocate a picture past this limit, and log through
// these categories, both the whole process's; every decode goes through
// here, so they are set here.
void setUpQtReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(int(DecodeLimit::kCeilingBytes >> 20));
        gPreviousFilter = QLoggingCategory::installFilter(quietJpegReader);
    });
}

nanoseconds threadProcessorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// How long a decode may still run; once past it, or once the job of the item
// this thread works on is cancelled, it is stopped at the next look and stays
// so.
class Deadline {
public:
    explicit Deadline(milliseconds budget) : _at(threadProcessorTime() + budget) {}
    bool passed() {
        if (!_passed && !_cancelled) {
            _cancelled = RecycledPixels::Budget::cancelled();
            _passed = !_cancelled && threadProcessorTime() > _at;
        }
        return _passed || _cancelled;
    }
    bool hasPassed() const { return _passed; }
    bool wasCancelled() const { return _cancelled; }

private:
    const nanoseconds _at;
    bool _passed = false;
    bool _cancelled = false;
};

// The bytes of one picture as its decoder reads them, copied as it goes: the
// bytes at hand, then, past them, the rest of the file read as it is asked
// for, never held whole. Once the decode has run past its time, every
// further read fails, and the decoder stops there.
class TimedBytes : public QIODevice {
public:
    TimedBytes(const QByteArray& bytes, Deadline& deadline,
               const FileAccess::RegularFileReader* file = nullptr, qint64 fileSize = 0)
        : _bytes(bytes), _deadline(deadline), _file(file),
          _size(file ? std::max<qint64>(fileSize, bytes.size()) : bytes.size()) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _size; }
    // Whether the file ended before the size it had when it was judged.
    bool cutShort() const { return _cutShort; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (_deadline.passed())
            return -1;
        const qint64 at = pos();
        const qint64 count = std::clamp<qint64>(_size - at, 0, maxSize);
        // A decoder may seek past the end: there is nothing there to read.
        if (count == 0)
            return 0;
        if (at + count <= _bytes.size()) {
            std::memcpy(data, _bytes.constData() + at, size_t(count));
            return count;
        }
        qint64 done = 0;
        if (at < _bytes.size()) {
            done = _bytes.size() - at;
            std::memcpy(data, _bytes.constData() + at, size_t(done));
        }
        const qint64 got = _file->read(at + done, data + done, count - done);
        if (got < count - done)
            _cutShort = true;
        return got < 0 ? (done > 0 ? done : -1) : done + got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& _bytes;
    Deadline& _deadline;
    const FileAccess::RegularFileReader* const _file;
    const qint64 _size;
    bool _cutShort = false;
};

// The first bytes read of a file: all a camera's JPEG holds before its scan,
// usually, EXIF thumbnail and colour profile included.
constexpr qint64 kFirstBytes = 16 * 1024;
// A file read whole is read this much at a time: a job cancelled meanwhile
// stops it between two.
constexpr qint64 kWholeReadBytes = qint64(16) << 20;
// A TIFF or PNG file larger than this is held but for its pixel data, which is
// read as it is decoded: a TIFF's strips or tiles where each is no larger
// than kStripReadBytes, a PNG's image data always.
constexpr qint64 kHeldWholeMost = qint64(32) << 20;
// libtiff reads a strip or tile from the file whole, into a buffer of its own
// (which its in-place reading of bytes at hand spares): a picture in fewer,
// larger ones, as an LZW one in one strip, is held whole. A deflated strip is
// inflated as it is read, whatever its size.
constexpr qint64 kStripReadBytes = qint64(16) << 20;
// Nothing of the file at hand.
const QByteArray kNoBytes;
// Each thread keeps the first bytes' buffer of its last reader for its next:
// photos are added by the hundred, each judged by its first bytes, and a fresh
// block of that size costs the allocator more than reading them does.
constexpr qsizetype kSpareBytesMost = 4 * kFirstBytes;

// Set once the thread's spare is gone: readers let go of after it, as the
// thread or the program ends, keep their bytes to themselves. Trivially
// destroyed, it is there as long as the thread.
thread_local bool spareGone = false;

struct Spare {
    QByteArray bytes;
    ~Spare() { spareGone = true; }
};

// Null once the thread's spare is gone.
QByteArray* spareFirstBytes() {
    if (spareGone)
        return nullptr;
    thread_local Spare spare;
    return &spare.bytes;
}

// Bytes of a JPEG the decoder is handed a window at a time.
constexpr qint64 kWindowBytes = 16 * 1024;
// Bytes of a JPEG file read at a time past its first ones.
constexpr qint64 kFileReadBytes = 4 * kWindowBytes;

// A JPEG's bytes as Qt's JPEG reader takes them from a buffer: in place,
// without a copy, one window of the buffer at a time. Once the reader has
// taken a window the buffer moves on to the next, and the decode's time is
// looked at then: past it, no more come and the decoder ends there. The
// windows run over `start`, then over the rest of the file, if any, which is
// read as the windows reach it into one of two buffers in turn (the decoder
// still reads the last window of the other).
class JpegWindows : public QBuffer {
public:
    JpegWindows(const QByteArray& start, const FileAccess::RegularFileReader* file, qint64 fileSize,
                Deadline& deadline)
        : _start(start), _file(file), _end(file ? fileSize : start.size()), _deadline(deadline) {
        setData(window(0));
        open(QIODevice::ReadOnly);
    }
    // Whether the file ended before the size it had when it was judged.
    bool cutShort() const { return _cutShort; }
    // Whether the decoder, done, stands right after an end marker: where it
    // does not, it ran out of bytes before the picture's end and made up an
    // end of its own, answering the picture greyed below the cut.
    bool endedAtItsMarker() const {
        const qint64 end = _stands;
        char marker[2] = {};
        if (end < 2 || end > _end)
            return false;
        if (end <= _start.size())
            std::memcpy(marker, _start.constData() + end - 2, 2);
        else if (!_file || _file->read(end - 2, marker, 2) != 2)
            return false;
        return quint8(marker[0]) == 0xFF && quint8(marker[1]) == 0xD9;
    }

    bool seek(qint64 pos) override {
        _stands = _at + pos;
        // The reader has taken the window whole.
        if (pos == buffer().size() && pos > 0 && moveOn())
            return QBuffer::seek(0);
        // As it ends, the reader gives back what it read ahead, which may lie
        // in a window gone by: nothing is read after that.
        if (pos < 0 || pos > buffer().size())
            return false;
        return QBuffer::seek(pos);
    }

private:
    QByteArray window(qint64 at) {
        if (at < _start.size())
            return QByteArray::fromRawData(_start.constData() + at,
                                           qsizetype(std::min(kWindowBytes, _start.size() - at)));
        QByteArray& read = _read[_current];
        if (at < _readAt || at >= _readAt + read.size()) {
            // The other buffer: the decoder still reads this one's last window.
            _current = 1 - _current;
            QByteArray& next = _read[_current];
            next.resize(qsizetype(std::min(kFileReadBytes, _end - at)));
            const qint64 got = _file->read(at, next.data(), next.size());
            if (got < next.size()) {
                _cutShort = true;
                next.truncate(qsizetype(std::max<qint64>(got, 0)));
            }
            _readAt = at;
            return QByteArray::fromRawData(next.constData(),
                                           qsizetype(std::min<qint64>(kWindowBytes, next.size())));
        }
        return QByteArray::fromRawData(
            read.constData() + (at - _readAt),
            qsizetype(std::min(kWindowBytes, _readAt + read.size() - at)));
    }

    bool moveOn() {
        const qint64 next = _at + buffer().size();
        if (next >= _end || _cutShort || _deadline.passed())
            return false;
        QByteArray moved = window(next);
        if (moved.isEmpty())
            return false;
        buffer() = moved;
        _at = next;
        return true;
    }

    const QByteArray& _start;
    const FileAccess::RegularFileReader* const _file;
    const qint64 _end;
    Deadline& _deadline;
    // Where the window shown starts.
    qint64 _at = 0;
    QByteArray _read[2];
    int _current = 0;
    qint64 _readAt = -1;
    bool _cutShort = false;
    // Where in the file the reader last sought to stand: as it ends, after
    // the last byte it read.
    qint64 _stands = 0;
};

// Why a JPEG that Qt's reader read without coming to its end marker was made
// up in part, its file ending inside a scan (see
// DecoderLibrary::jpegRowsMadeUp); empty when every row came from its file,
// or when what was made up is read past, which `mended` then says.
QString jpegRowsMadeUp(const QByteArray& start, const FileAccess::RegularFileReader* file,
                       qint64 fileSize, Deadline& deadline, QString& mended) {
    const DecoderLibrary* library = DecoderLibrary::shared();
    if (!library)
        return QStringLiteral("its file ends inside its picture");
    TimedBytes device(start, deadline, file, fileSize);
    const QString why = library->jpegRowsMadeUp(device, mended);
    return device.cutShort() ? QStringLiteral("its file ended before its %1 bytes").arg(fileSize)
                             : why;
}

// Logs damage a decoder read past, as other readers read past it: once for
// each picture and damage, however often the picture is decoded.
void logReadPast(const QString& name, const QString& damage) {
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        const std::lock_guard lock(mutex);
        const QString key = name + QLatin1Char('\n') + damage;
        if (logged.contains(key))
            return;
        logged.insert(key);
    }
    qWarning("%s: picture read past damage: %s", qPrintable(name), qPrintable(damage));
}

// The ICC profile a JPEG embeds in its APP2 segments before its first scan,
// its chunks put together in their order; empty when it has none whole.
QByteArray jpegProfile(const QByteArray& bytes) {
    constexpr qsizetype kChunkHeader = 14; // "ICC_PROFILE\0", number, count
    std::vector<QByteArray> chunks;
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && quint8(bytes[at]) == 0xFF) {
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const qsizetype length = quint8(bytes[at + 2]) << 8 | quint8(bytes[at + 3]);
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const QByteArrayView data = QByteArrayView(bytes).sliced(at + 4, length - 2);
        if (marker == 0xE2 && data.size() > kChunkHeader &&
            data.startsWith(QByteArrayView("ICC_PROFILE\0", 12))) {
            const int number = quint8(data[12]);
            const int count = quint8(data[13]);
            if (number < 1 || number > count)
                return {};
            chunks.resize(size_t(count));
            chunks[size_t(number - 1)] = data.sliced(kChunkHeader).toByteArray();
        }
        at += 2 + length;
    }
    QByteArray profile;
    for (const QByteArray& chunk : chunks) {
        if (chunk.isEmpty())
            return {};
        profile += chunk;
    }
    return profile;
}

// The pixels as the EXIF orientation stands them up.
QImage turnedUpright(const QImage& pixels, int orientation) {
    switch (orientation) {
    case 2:
        return pixels.mirrored(true, false);
    case 3:
        return pixels.mirrored(true, true);
    case 4:
        return pixels.mirrored(false, true);
    case 5:
        return pixels.transformed(QTransform(0, 1, 1, 0, 0, 0));
    case 6:
        return pixels.transformed(QTransform().rotate(90));
    case 7:
        return pixels.transformed(QTransform(0, -1, -1, 0, 0, 0));
    case 8:
        return pixels.transformed(QTransform().rotate(270));
    default:
        return pixels;
    }
}

// Whether the first directory of a TIFF says its extra sample is alpha.
bool tiffHasAlpha(const QByteArray& bytes) {
    const TiffDirectory directory(bytes);
    for (const TiffDirectory::Entry& entry : directory.entries())
        if (entry.tag == 338) {
            const std::optional<quint32> kind = directory.value(entry);
            return kind == 1u || kind == 2u;
        }
    return false;
}

// A picture decoded without its profile says so, as metadata left out does.
void logProfileLeftOut(const QString& name, const QString& why) {
    qWarning("%s: its colour profile is left out: %s", qPrintable(name), qPrintable(why));
}

milliseconds timeBudget(QSize size) {
    const auto base = gTestTimeBase.load();
    const auto perMegapixel = gTestTimePerMegapixel.load();
    const qint64 megapixels = (qint64(size.width()) * size.height() + 999'999) / 1'000'000;
    if (base || perMegapixel)
        return milliseconds(base + perMegapixel * megapixels);
    return kTimeBase + kTimePerMegapixel * megapixels;
}

} // namespace

// The picture a decoder of the formats' libraries makes, at the size wanted
// (see DecodedPicture): its rows made into that size as they come, or the
// whole picture, scaled afterwards by the reader. Either way on memory from
// RecycledPixels::make, which may be a picture offered to decode into.
class PictureReader::Output final : public DecodedPicture {
public:
    Output(QSize wanted, Deadline& deadline) : _wanted(wanted), _deadline(deadline) {}

    bool beginRows(QSize size, bool alpha) override {
        _rows.emplace(PictureRows::Layout{size, alpha, true, false, 0}, _wanted,
                      [this] { return _deadline.passed(); });
        return !_rows->isNull();
    }
    QRgb* nextRow() override {
        if (!_rows)
            return nullptr;
        if (_rowGiven)
            _rows->endRow();
        _rowGiven = true;
        return _rows->wholeRow();
    }
    QImage* pixels(QSize size, QImage::Format format) override {
        _whole = RecycledPixels::make(size, format);
        return _whole.isNull() ? nullptr : &_whole;
    }
    bool stopped() override { return _deadline.passed(); }

    // The picture made; null when none was begun.
    QImage finish() {
        if (_rows)
            return std::move(*_rows).finish();
        return std::move(_whole);
    }

private:
    const QSize _wanted;
    Deadline& _deadline;
    std::optional<PictureRows> _rows;
    bool _rowGiven = false;
    QImage _whole;
};

PictureReader::PictureReader(QString name, QByteArray bytes, bool logsRefusal)
    : _name(std::move(name)), _bytes(std::move(bytes)) {
    judge(DecodeLimit::examine(_bytes), logsRefusal);
}

PictureReader::PictureReader(QString name, QByteArray start,
                             std::shared_ptr<const FileAccess::RegularFileReader> file,
                             qint64 fileSize, const DecodeLimit::Verdict& verdict)
    : _name(std::move(name)), _bytes(std::move(start)), _file(std::move(file)),
      _fileSize(fileSize) {
    judge(verdict);
}

PictureReader::PictureReader(QString name, PixelFreeBytes::Read read,
                             std::shared_ptr<const FileAccess::RegularFileReader> file)
    : _name(std::move(name)), _memory(std::move(read.memory)), _bytes(std::move(read.bytes)),
      _pixelsLeftOut(read.leftOut), _file(std::move(file)), _fileSize(_bytes.size()) {
    judge(DecodeLimit::examine(_bytes));
    if (!isReadable())
        return;
    // The pixel data is not held, but read as it is decoded: by libtiff a
    // strip at a time, by libpng a little at a time.
    _decodeBytes += kStripReadBytes - _pixelsLeftOut;
    if (_smallerDecodeBytes >= 0)
        _smallerDecodeBytes += kStripReadBytes - _pixelsLeftOut;
}

const QByteArray& PictureReader::atHand() const {
    return _pixelsLeftOut > 0 ? kNoBytes : _bytes;
}

PictureReader::~PictureReader() {
    if (!_bytes.isDetached() || _bytes.capacity() > kSpareBytesMost)
        return;
    if (QByteArray* spare = spareFirstBytes())
        *spare = std::move(_bytes);
}

void PictureReader::judge(const DecodeLimit::Verdict& verdict, bool logsRefusal) {
    _refusal = verdict.refusal;
    _decoder = verdict.decoder;
    if (_refusal.isEmpty() && _decoder == DecodeLimit::Decoder::LibTiff) {
        // Which TIFFs libtiff decodes only libtiff knows for sure.
        if (const DecoderLibrary* library = DecoderLibrary::shared()) {
            Deadline deadline(timeBudget(verdict.size));
            TimedBytes device(atHand(), deadline, _file.get(), _fileSize);
            _refusal = library->tiffRefusal(device, atHand(), verdict.size);
        } else {
            _refusal = QStringLiteral("TIFF pictures cannot be read here");
        }
    }
    if (_refusal.isEmpty() && _decoder == DecodeLimit::Decoder::CmykJpeg) {
        _cmykProfile = jpegProfile(_bytes);
        // A damaged profile is left out, and the ink converted as Qt's reader
        // converts ink without one.
        _cmykProfileFault = cmykProfileFault(_cmykProfile);
        if (!DecoderLibrary::shared()) {
            _cmykProfile.clear();
            _decoder = DecodeLimit::Decoder::Qt;
        }
    }
    if (!_refusal.isEmpty()) {
        if (logsRefusal)
            fail(_refusal);
        return;
    }
    _format = verdict.format;
    _size = verdict.size;
    _decodeBytes = verdict.decodeBytes;
    _smallerDecodeBytes = verdict.smallerDecodeBytes;
}

std::unique_ptr<PictureReader> PictureReader::ofFile(const QString& path, FileAccess::Seen seen) {
    return fromFile(path, seen, false);
}

std::optional<PictureReader::Header> PictureReader::headerOfFile(const QString& path,
                                                                 FileAccess::Seen seen) {
    const std::unique_ptr<PictureReader> reader = fromFile(path, seen, true);
    if (!reader)
        return std::nullopt;
    return Header{reader->_refusal, reader->_size, ExifOrientation::ofBytes(reader->_bytes)};
}

std::unique_ptr<PictureReader> PictureReader::fromFile(const QString& path, FileAccess::Seen seen,
                                                       bool forTheDoor) {
    if (path.isEmpty())
        return nullptr;
    const auto refused = [&path](QString why) {
        DecodeLimit::Verdict verdict;
        verdict.refusal = std::move(why);
        return std::unique_ptr<PictureReader>(
            new PictureReader(path, QByteArray(), nullptr, 0, verdict));
    };
    QString error;
    auto file = std::make_shared<const FileAccess::RegularFileReader>(path, &error, seen);
    const qint64 size = file->size();
    if (!file->isOpen())
        return refused(QStringLiteral("its file cannot be read: %1").arg(error));
    if (size > DecodeLimit::kCeilingBytes)
        return refused(QStringLiteral("its file of %1 MB is larger than any picture read, %2 MB")
                           .arg(size >> 20)
                           .arg(DecodeLimit::kCeilingBytes >> 20));
    // As much as a camera's JPEG holds before its scan, usually; more when it
    // holds more, and any other format whole.
    QByteArray start;
    if (QByteArray* spare = spareFirstBytes())
        start = std::exchange(*spare, QByteArray());
    start.truncate(0);
    qint64 wanted = std::min(size, kFirstBytes);
    for (;;) {
        const qint64 had = start.size();
        start.resize(qsizetype(wanted));
        qint64 got = 0;
        while (had + got < wanted) {
            if (RecycledPixels::Budget::cancelled())
                return refused(QStringLiteral("its read was stopped"));
            const qint64 part = file->read(had + got, start.data() + had + got,
                                           std::min(kWholeReadBytes, wanted - had - got));
            if (part < 0)
                return refused(QStringLiteral("its file cannot be read"));
            if (part == 0)
                break;
            got += part;
        }
        // A file cut short meanwhile is judged as it now is, whole.
        if (had + got < wanted || wanted == size) {
            start.truncate(qsizetype(had + got));
            return std::unique_ptr<PictureReader>(new PictureReader(path, std::move(start)));
        }
        const DecodeLimit::Verdict verdict = DecodeLimit::examineStart(start, size);
        if (!verdict.incomplete)
            return std::unique_ptr<PictureReader>(
                new PictureReader(path, std::move(start), std::move(file), size, verdict));
        const auto stopped = [] { return RecycledPixels::Budget::cancelled(); };
        std::optional<PixelFreeBytes::Read> read;
        if (forTheDoor && !start.startsWith("\xff\xd8"))
            read = PixelFreeBytes::forTheDoor(*file, start, stopped);
        else if (size > kHeldWholeMost && !start.startsWith("\xff\xd8"))
            read = PixelFreeBytes::read(*file, start, kStripReadBytes, stopped);
        if (read)
            return std::unique_ptr<PictureReader>(
                new PictureReader(path, std::move(*read), std::move(file)));
        wanted = start.startsWith("\xff\xd8") ? std::min(size, wanted * 4) : size;
    }
}

QImage PictureReader::read(Request request) const {
    if (!isReadable()) {
        if (request.failure)
            *request.failure = _refusal;
        return {};
    }
    const QSize wanted = request.size.isValid() ? request.size : _size;
    // Decodes wait for room in the memory budget of their job, or of the work
    // of no job.
    const RecycledPixels::Budget::Reservation room(
        readBytes(wanted, request.into.size(), request.into.format()));
    setUpQtReaders();
    const milliseconds budget = timeBudget(_size);
    Deadline deadline(budget);
    // Not the picture's fault, nor news: the job that asked for it is gone.
    const auto stopped = [&request] {
        if (request.failure)
            *request.failure = QStringLiteral("its decode was stopped");
        return QImage();
    };
    const DecodeLimit::Decoder decoder = decoderFor(wanted);
    if (decoder != DecodeLimit::Decoder::Qt) {
        // A JPEG's scan is read from its file as it is decoded, as Qt's
        // reader reads it below; the other formats' bytes are at hand whole.
        TimedBytes device(atHand(), deadline, _file.get(), _fileSize);
        QString why;
        const RecycledPixels::Offer offer(std::move(request.into));
        Output out(wanted, deadline);
        QImage pixels = readOwn(decoder, wanted, device, atHand(), out, why);
        if (deadline.wasCancelled())
            return stopped();
        if (deadline.hasPassed()) {
            fail(
                QStringLiteral("its decode took longer than %1 ms, its budget").arg(budget.count()),
                request.failure);
            return {};
        }
        if (device.cutShort()) {
            fail(QStringLiteral("its file ended before its %1 bytes").arg(_fileSize),
                 request.failure);
            return {};
        }
        if (pixels.isNull()) {
            fail(why, request.failure);
            return {};
        }
        pixels = std::move(pixels).convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
        if (pixels.size() != wanted)
            pixels = pixels.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return request.upright ? turnedUpright(pixels, ExifOrientation::ofBytes(_bytes)) : pixels;
    }
    std::optional<JpegWindows> windows;
    std::optional<TimedBytes> copied;
    QIODevice* device;
    if (_format == "jpeg")
        device = &windows.emplace(_bytes, _file.get(), _fileSize, deadline);
    else
        device = &copied.emplace(atHand(), deadline, _file.get(), _fileSize);
    QImageReader reader(device, _format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(request.upright);
    if (request.quality >= 0)
        reader.setQuality(request.quality);
    if (wanted != _size)
        reader.setScaledSize(wanted);
    QImage pixels = std::move(request.into);
    // A JPEG cut short still reads, greyed below the cut: an overrun, a file
    // that ended early or one that ends inside its scan is refused whatever
    // the reader answers. One that lacks only what follows its last scan's
    // data reads whole, as libjpeg reads it, and so does one that lacks only
    // part of its last row of blocks, saying so.
    const bool read = reader.read(&pixels);
    if (deadline.wasCancelled())
        return stopped();
    QString madeUp;
    QString mended;
    if (read && windows && !windows->endedAtItsMarker() && !deadline.hasPassed())
        madeUp = jpegRowsMadeUp(_bytes, _file.get(), _fileSize, deadline, mended);
    if (deadline.hasPassed()) {
        fail(QStringLiteral("its decode took longer than %1 ms, its budget").arg(budget.count()),
             request.failure);
        return {};
    }
    if (windows && windows->cutShort()) {
        fail(QStringLiteral("its file ended before its %1 bytes").arg(_fileSize), request.failure);
        return {};
    }
    if (!madeUp.isEmpty()) {
        fail(madeUp, request.failure);
        return {};
    }
    if (!read) {
        fail(reader.errorString(), request.failure);
        return {};
    }
    if (!mended.isEmpty())
        logReadPast(_name, mended);
    // Readers that cannot scale while decoding scale afterwards, as asked;
    // an upright picture may come turned.
    if (!request.upright && pixels.size() != wanted)
        pixels = pixels.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixels;
}

qint64 PictureReader::readBytes(QSize wanted, QSize intoSize, QImage::Format intoFormat) const {
    const qint64 scaled = qint64(wanted.width()) * wanted.height() * 4;
    qint64 bytes = _decodeBytes + (wanted != _size ? scaled : 0);
    // Made smaller as the rows come, never whole; an interlaced PNG's from
    // its first passes, those before the last held.
    if (isSmaller(wanted) && _smallerDecodeBytes >= 0 && _format != "jpeg") {
        bytes = _smallerDecodeBytes + scaled;
        if (_format == "png" && PngPasses::interlaced(_bytes))
            bytes += PngPasses::heldBytes(_size, wanted);
    }
    // A JPEG is decoded at the smallest of its scales that covers the size.
    if (_format == "jpeg" && wanted != _size) {
        const double factor = std::min(double(_size.width()) / std::max(wanted.width(), 1),
                                       double(_size.height()) / std::max(wanted.height(), 1));
        const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
        const qint64 across = (qint64(_size.width()) * eighths + 7) / 8;
        const qint64 down = (qint64(_size.height()) * eighths + 7) / 8;
        const qint64 whole = qint64(_size.width()) * _size.height() * 4;
        bytes = _decodeBytes - whole + across * down * 4 + scaled;
    }
    // What the pixels handed over hold is had already, where the decoder
    // decodes into them (see RecycledPixels::Offer).
    const bool decodesInto = decoderFor(wanted) == DecodeLimit::Decoder::Qt ||
                             (intoSize == wanted && intoFormat == pixelFormat());
    const qint64 into = intoSize.isEmpty() || intoFormat == QImage::Format_Invalid
                            ? 0
                            : qint64(intoSize.width()) * intoSize.height() *
                                  QImage::toPixelFormat(intoFormat).bitsPerPixel() / 8;
    return decodesInto ? std::max<qint64>(bytes - into, 0) : bytes;
}

Image PictureReader::image() const {
    const QImage pixels = read();
    if (pixels.isNull())
        return {};
    Image image(pixels, Size{float(pixels.width()), float(pixels.height())});
    if (pixels.colorSpace().isValid())
        image.setIccProfile(pixels.colorSpace().iccProfile());
    image.setFlipped(true);
    return image;
}

bool PictureReader::isSmaller(QSize wanted) const {
    return wanted != _size && !wanted.isEmpty() && wanted.width() <= _size.width() &&
           wanted.height() <= _size.height();
}

DecodeLimit::Decoder PictureReader::decoderFor(QSize wanted) const {
    using DecodeLimit::Decoder;
    if (_decoder != Decoder::Qt || !isSmaller(wanted) || _smallerDecodeBytes < 0 ||
        !DecoderLibrary::shared())
        return _decoder;
    if (_format == "png")
        return Decoder::LibPng;
    if (_format == "webp")
        return Decoder::LibWebp;
    return _decoder;
}

QImage PictureReader::readOwn(DecodeLimit::Decoder decoder, QSize wanted, QIODevice& file,
                              const QByteArray& bytes, Output& out, QString& why) const {
    using DecodeLimit::Decoder;
    const DecoderLibrary* library = DecoderLibrary::shared();
    const auto stopped = [&out] { return out.stopped(); };
    switch (decoder) {
    case Decoder::Targa:
        return TargaPicture::read(bytes, &why, wanted, stopped);
    case Decoder::Gif:
        return GifPicture::read(bytes, &why, wanted, stopped);
    case Decoder::Bmp: {
        QString mended;
        QImage picture = BmpPicture::read(bytes, &why, wanted, &mended, stopped);
        if (!picture.isNull() && !mended.isEmpty())
            logReadPast(_name, mended);
        return picture;
    }
    case Decoder::LibTiff:
        if (library) {
            TiffPicture picture;
            if (!library->readTiff(file, bytes, out, picture, why))
                return {};
            QImage pixels = out.finish();
            if (picture.lab && !labToRGB(pixels, picture.whiteX, picture.whiteY)) {
                why = QStringLiteral("its CIELab samples make no transform");
                return {};
            }
            return pixels;
        }
        break;
    case Decoder::LibPng:
        if (library && library->readPng(file, wanted, out, why))
            return out.finish();
        if (library)
            return {};
        break;
    case Decoder::LibWebp:
        // Never made larger: the reader scales it up.
        if (library && library->readWebp(bytes, isSmaller(wanted) ? wanted : _size, out, why))
            return out.finish();
        if (library)
            return {};
        break;
    case Decoder::CmykJpeg:
        if (library) {
            // Which conversion the ink takes is known once its first rows are.
            std::shared_ptr<const CmykConversion> conversion;
            QString leftOut = _cmykProfileFault;
            const auto convert = [&](const CmykBand& band) {
                if (out.stopped())
                    return false;
                if (!conversion) {
                    if (leftOut.isEmpty())
                        conversion =
                            CmykConversion::throughProfile(_cmykProfile, band.inverted, &leftOut);
                    if (!conversion) {
                        logProfileLeftOut(_name, leftOut);
                        conversion = CmykConversion::withoutProfile(band.inverted);
                    }
                }
                conversion->convert(band.first, band.width, band.rows, band.bytesPerLine);
                return true;
            };
            QString mended;
            QImage pixels =
                library->readCmykJpeg(file, wanted, RecycledPixels::make, convert, why, mended);
            if (!pixels.isNull() && !mended.isEmpty())
                logReadPast(_name, mended);
            return pixels;
        }
        break;
    case Decoder::Qt:
        break;
    }
    why = QStringLiteral("its decoder cannot be loaded");
    return {};
}

QImage::Format PictureReader::pixelFormat() const {
    if (!isReadable())
        return QImage::Format_Invalid;
    const auto alphaOrNot = [](bool alpha) {
        return alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    };
    switch (_decoder) {
    case DecodeLimit::Decoder::Targa:
        return alphaOrNot(TargaPicture::header(_bytes).alpha);
    case DecodeLimit::Decoder::Bmp:
        return alphaOrNot(BmpPicture::header(_bytes).alpha);
    case DecodeLimit::Decoder::Gif:
        return alphaOrNot(GifPicture::header(_bytes).alpha);
    case DecodeLimit::Decoder::LibTiff:
        return alphaOrNot(tiffHasAlpha(_bytes));
    case DecodeLimit::Decoder::LibPng:
        return alphaOrNot(true);
    case DecodeLimit::Decoder::CmykJpeg:
        return alphaOrNot(false);
    case DecodeLimit::Decoder::LibWebp:
    case DecodeLimit::Decoder::Qt:
        break;
    }
    Deadline deadline(timeBudget(_size));
    TimedBytes device(atHand(), deadline, _file.get(), _fileSize);
    QImageReader reader(&device, _format);
    reader.setAutoDetectImageFormat(false);
    // A reader that cannot read the header may answer a format it never set.
    const int format = reader.imageFormat();
    return format > QImage::Format_Invalid && format < QImage::NImageFormats
               ? QImage::Format(format)
               : QImage::Format_Invalid;
}

void PictureReader::fail(const QString& why, QString* to) const {
    if (to)
        *to = why;
    // A cancelled job's reads are stopped, whatever they find: not news.
    if (!RecycledPixels::Budget::cancelled())
        logRefusal(_name, why);
}

void PictureReader::logRefusal(const QString& name, const QString& why) {
    qWarning("%s: picture not decoded: %s", qPrintable(name), qPrintable(why));
}

QStringList PictureReader::fileExtensions() {
    QStringList extensions;
    for (const Format& format : kFormats)
        for (const char* extension : format.extensions)
            extensions.append(QString::fromLatin1(extension));
    return extensions;
}

QStringList PictureReader::typeCodes() {
    QStringList codes;
    for (const Format& format : kFormats)
        codes.append(QString::fromLatin1(format.typeCode));
    return codes;
}

QString PictureReader::typeCodeOf(const QByteArray& name) {
    for (const Format& format : kFormats)
        if (name == format.name)
            return QString::fromLatin1(format.typeCode);
    return {};
}

QStringList PictureReader::fileExtensionsOfTypeCode(const QString& typeCode) {
    QStringList extensions;
    for (const Format& format : kFormats)
        if (typeCode == QLatin1String(format.typeCode))
            for (const char* extension : format.extensions)
                extensions.append(QString::fromLatin1(extension));
    return extensions;
}

QList<QByteArray> PictureReader::mimeTypes() {
    QList<QByteArray> types;
    for (const Format& format : kFormats)
        types.append(format.mimeType);
    return types;
}

void PictureReader::setTimeBudgetForTesting(milliseconds base, milliseconds perMegapixel) {
    gTestTimeBase = base.count();
    gTestTimePerMegapixel = perMegapixel.count();
}
