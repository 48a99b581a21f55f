#include "platform/imaging/PictureReader.h"

#include "platform/graphics/Image.h"
#include "platform/imaging/DecodeLimit.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct Format {
    const char* name;
    const char* mimeType;
    QList<const char*> extensions;
};

// The formats a photo comes in; DecodeLimit tells them by their contents.
const Format kFormats[] = {
    {"jpeg", "image/jpeg", {"jpg", "jpeg", "jpe"}},
    {"png", "image/png", {"png"}},
    {"tiff", "image/tiff", {"tif", "tiff"}},
    {"gif", "image/gif", {"gif"}},
    {"bmp", "image/bmp", {"bmp"}},
    {"tga", "image/x-tga", {"tga"}},
    {"webp", "image/webp", {"webp"}},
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

// Qt's readers refuse to allocate a picture past this limit, which is the
// whole process's; every decode goes through here, so it is set here.
void holdReadersToTheCeiling() {
    static std::once_flag once;
    std::call_once(once,
                   [] { QImageReader::setAllocationLimit(int(DecodeLimit::kCeilingBytes >> 20)); });
}

nanoseconds threadProcessorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// The bytes of one picture as its decoder reads them, as it goes: once the
// decode has run past its time, every further read fails, and the decoder
// stops there.
class TimedBytes : public QIODevice {
public:
    TimedBytes(const QByteArray& bytes, milliseconds budget)
        : _bytes(bytes), _deadline(threadProcessorTime() + budget) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return _bytes.size(); }
    bool overran() const { return _overran; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (threadProcessorTime() > _deadline) {
            _overran = true;
            return -1;
        }
        const qint64 count = std::clamp<qint64>(_bytes.size() - pos(), 0, maxSize);
        std::memcpy(data, _bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& _bytes;
    const nanoseconds _deadline;
    bool _overran = false;
};

milliseconds timeBudget(QSize size) {
    const auto base = gTestTimeBase.load();
    const auto perMegapixel = gTestTimePerMegapixel.load();
    const qint64 megapixels = (qint64(size.width()) * size.height() + 999'999) / 1'000'000;
    if (base || perMegapixel)
        return milliseconds(base + perMegapixel * megapixels);
    return kTimeBase + kTimePerMegapixel * megapixels;
}

} // namespace

PictureReader::PictureReader(QString name, QByteArray bytes)
    : _name(std::move(name)), _bytes(std::move(bytes)) {
    const DecodeLimit::Verdict verdict = DecodeLimit::examine(_bytes);
    _refusal = verdict.refusal;
    if (!_refusal.isEmpty()) {
        fail(_refusal);
        return;
    }
    _format = verdict.format;
    _size = verdict.size;
}

QImage PictureReader::read(Request request) const {
    if (!isReadable())
        return {};
    const QSize wanted = request.size.isValid() ? request.size : _size;
    holdReadersToTheCeiling();
    const milliseconds budget = timeBudget(_size);
    TimedBytes device(_bytes, budget);
    QImageReader reader(&device, _format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(request.upright);
    if (request.quality >= 0)
        reader.setQuality(request.quality);
    if (wanted != _size)
        reader.setScaledSize(wanted);
    QImage pixels = std::move(request.into);
    // A JPEG cut short still reads, greyed below the cut: an overrun is
    // refused whatever the reader answers.
    const bool read = reader.read(&pixels);
    if (device.overran()) {
        fail(QStringLiteral("its decode took longer than %1 ms, its budget").arg(budget.count()));
        return {};
    }
    if (!read) {
        fail(reader.errorString());
        return {};
    }
    // Readers that cannot scale while decoding scale afterwards, as asked;
    // an upright picture may come turned.
    if (!request.upright && pixels.size() != wanted)
        pixels = pixels.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixels;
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

QImage::Format PictureReader::pixelFormat() const {
    if (!isReadable())
        return QImage::Format_Invalid;
    TimedBytes device(_bytes, timeBudget(_size));
    QImageReader reader(&device, _format);
    reader.setAutoDetectImageFormat(false);
    // A reader that cannot read the header may answer a format it never set.
    const int format = reader.imageFormat();
    return format > QImage::Format_Invalid && format < QImage::NImageFormats
               ? QImage::Format(format)
               : QImage::Format_Invalid;
}

void PictureReader::fail(const QString& why) const {
    qWarning("%s: picture not decoded: %s", qPrintable(_name), qPrintable(why));
}

QStringList PictureReader::fileExtensions() {
    QStringList extensions;
    for (const Format& format : kFormats)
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
