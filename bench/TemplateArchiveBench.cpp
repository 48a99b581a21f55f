// Saving and opening a template that holds one 12-megapixel decoded picture,
// on one core and on all of them, against the floor of that work: the same
// pixels' row differences packed by zstd at level 1 in the template's 2 MiB
// bands, and unpacked, on one thread into buffers reused from call to call. Also shows a
// safe write and a plain read of the saved file's bytes, and the size deflate
// at zlib's default level, the earlier form, gives the same pixels.
// Targets: with 8 cores or more, save and load at least 4 x faster on all
// cores than on one; the template no larger than the deflated pixels. Each
// figure is the fastest of its runs, the one-core and all-core runs taking
// turns, so that a neighbour's burst weighs on both alike. Exit status 1 when a
// target is missed, 2 when a figure could not be measured.
// Usage: bench/TemplateArchiveBench [runs] (default 8)
#include "framework/model/TMObject.h"
#include "framework/model/TemplateDocument.h"
#include "framework/model/TemplateFileFormat.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sched.h>
#include <vector>
#include <zstd.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRowBytes = kWidth * 4;
// The rows of each of the template's bands.
constexpr int kBandRows = (2 << 20) / kRowBytes;
constexpr double kSpeedUp = 4;
constexpr int kCoresForTheTarget = 8;

// What the importer hands out: opaque 8-bit RGBA, smooth gradients with grain.
QImage makePhoto() {
    QImage made(kWidth, kHeight, QImage::Format_RGBX8888);
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = made.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 15) - 8;
            row[4 * x] = uchar(std::clamp(x * 255 / kWidth + grain, 0, 255));
            row[4 * x + 1] = uchar(std::clamp(y * 255 / kHeight + grain, 0, 255));
            row[4 * x + 2] = uchar(std::clamp((x + y) * 255 / (kWidth + kHeight) + grain, 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return made;
}

// A page object that shows a named picture of its document.
class PictureUser : public TMObject {
public:
    bool supportsSharedIamges() const override { return true; }
    QString sharedImageRef() const override { return _ref; }
    void setSharedImageRef(const QString& reference) override { _ref = reference; }

private:
    QString _ref;
};

const QString kType = QString::fromLatin1(kTemplateDocumentType);

// Seconds of the fastest run of each step.
struct Fastest {
    double seconds = std::numeric_limits<double>::infinity();
    bool failed = false;
    // What checks the step's result afterwards, on one thread, is not timed:
    // it would dilute the all-core figure with work that is not the step's.
    void time(const std::function<bool()>& step, const std::function<bool()>& check = {}) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = step();
        seconds = std::min(seconds, timer.nsecsElapsed() / 1e9);
        failed |= !ok || (check && !check());
    }
    bool measured() const { return !failed && seconds < std::numeric_limits<double>::infinity(); }
};

// The floor: the zstd work of the picture's bands, on one thread, every buffer
// made once and reused.
class ZstdFloor {
public:
    explicit ZstdFloor(const QImage& photo)
        : _photo(photo), _bound(ZSTD_compressBound(size_t(kRowBytes) * kBandRows)),
          _differences(size_t(kRowBytes) * kBandRows), _frames(_bound * bandCount()),
          _sizes(size_t(bandCount())), _pixels(size_t(kRowBytes) * kHeight),
          _packer(ZSTD_createCCtx()), _unpacker(ZSTD_createDCtx()) {}
    ~ZstdFloor() {
        ZSTD_freeCCtx(_packer);
        ZSTD_freeDCtx(_unpacker);
    }

    static int bandCount() { return (kHeight + kBandRows - 1) / kBandRows; }

    bool pack() {
        for (int band = 0; band < bandCount(); ++band) {
            const int first = band * kBandRows;
            const int last = std::min(kHeight, first + kBandRows);
            uchar* out = _differences.data();
            std::memcpy(out, _photo.constScanLine(first), kRowBytes);
            for (int y = first + 1; y < last; ++y) {
                const uchar* row = _photo.constScanLine(y);
                const uchar* above = _photo.constScanLine(y - 1);
                out += kRowBytes;
                for (int i = 0; i < kRowBytes; ++i)
                    out[i] = uchar(row[i] - above[i]);
            }
            const size_t size =
                ZSTD_compressCCtx(_packer, _frames.data() + _bound * size_t(band), _bound,
                                  _differences.data(), size_t(kRowBytes) * (last - first), 1);
            if (ZSTD_isError(size))
                return false;
            _sizes[size_t(band)] = size;
        }
        return true;
    }

    bool unpack() {
        for (int band = 0; band < bandCount(); ++band) {
            const int first = band * kBandRows;
            const int last = std::min(kHeight, first + kBandRows);
            uchar* rows = _pixels.data() + size_t(kRowBytes) * first;
            const size_t bytes = size_t(kRowBytes) * (last - first);
            if (ZSTD_decompressDCtx(_unpacker, rows, bytes, _frames.data() + _bound * size_t(band),
                                    _sizes[size_t(band)]) != bytes)
                return false;
            for (int y = 1; y < last - first; ++y)
                for (int i = 0; i < kRowBytes; ++i)
                    rows[size_t(kRowBytes) * y + i] = uchar(rows[size_t(kRowBytes) * y + i] +
                                                            rows[size_t(kRowBytes) * (y - 1) + i]);
        }
        return true;
    }
    bool unpackedThePhoto() const {
        return std::memcmp(_pixels.data(), _photo.constBits(), _pixels.size()) == 0;
    }

private:
    const QImage& _photo;
    size_t _bound;
    std::vector<uchar> _differences;
    std::vector<char> _frames;
    std::vector<size_t> _sizes;
    std::vector<uchar> _pixels;
    ZSTD_CCtx* _packer;
    ZSTD_DCtx* _unpacker;
};

// The cores the bench may use; it runs its one-core steps on the first.
class Cores {
public:
    Cores() { sched_getaffinity(0, sizeof _all, &_all); }
    int count() const { return CPU_COUNT(&_all); }
    // Threads made meanwhile inherit the mask, and the number of threads
    // the code starts follows it.
    void useOne() const {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &_all)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    void useAll() const { sched_setaffinity(0, sizeof _all, &_all); }

private:
    cpu_set_t _all;
};

void print(const char* what, double seconds) {
    std::printf("%-52s %8.1f ms\n", what, seconds * 1e3);
}

bool check(const char* what, double figure, double target, bool atLeast) {
    const bool met = atLeast ? figure >= target : figure <= target;
    std::printf("%-52s %8.2f    target %s %.2f  %s\n", what, figure, atLeast ? ">=" : "<=", target,
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHost host;
    TMObject::registerKind<PictureUser>(QStringLiteral("BenchPictureUser"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 8;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.vyxTemplate"));
    const QString rawPath = folder.filePath(QStringLiteral("raw.bin"));
    const QImage photo = makePhoto();
    TemplateDocument document;
    const QString name =
        document.addImageSourceDataWithName(Image(photo), QByteArray(), QStringLiteral("picture"));
    TMObjectRef user = TMObject::newTemplateObjectOfKind(QStringLiteral("BenchPictureUser"));
    user->setSharedImageRef(name);
    document.addObject(user);
    document.setThumbnailGenMode(1);

    const auto save = [&] { return document.writeToFileOfType(path, kType); };
    std::unique_ptr<TemplateDocument> opened;
    const auto load = [&] {
        opened = std::make_unique<TemplateDocument>();
        return opened->readFromFileOfType(path, kType);
    };
    const auto loadedThePhoto = [&] {
        const bool same = opened->getImageWithName(QStringLiteral("picture")).pixels() == photo;
        opened.reset();
        return same;
    };
    ZstdFloor floor(photo);
    QByteArray fileBytes;
    const auto rawSave = [&] {
        QSaveFile file(rawPath);
        return file.open(QIODevice::WriteOnly) && file.write(fileBytes) == fileBytes.size() &&
               file.commit();
    };
    const auto rawLoad = [&] {
        QFile file(rawPath);
        QByteArray bytes(fileBytes.size(), Qt::Uninitialized);
        const bool ok =
            file.open(QIODevice::ReadOnly) && file.read(bytes.data(), bytes.size()) == bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
        return ok;
    };

    Cores cores;
    Fastest saveOne, saveAll, loadOne, loadAll, packFloor, unpackFloor, rawSaves, rawLoads;
    // The first save and load make what the others find ready, as in a session.
    if (!save() || !load() || !loadedThePhoto()) {
        std::printf("the template could not be saved and opened: nothing to measure\n");
        return 2;
    }
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            fileBytes = file.readAll();
    }
    for (int run = 0; run < runs; ++run) {
        cores.useOne();
        saveOne.time(save);
        loadOne.time(load, loadedThePhoto);
        packFloor.time([&] { return floor.pack(); });
        unpackFloor.time([&] { return floor.unpack(); }, [&] { return floor.unpackedThePhoto(); });
        cores.useAll();
        saveAll.time(save);
        loadAll.time(load, loadedThePhoto);
        rawSaves.time(rawSave);
        rawLoads.time(rawLoad);
    }
    const QByteArray deflated = qCompress(
        QByteArray(reinterpret_cast<const char*>(photo.constBits()), photo.sizeInBytes()));

    std::printf("fastest of %d runs; %d cores available\n", runs, cores.count());
    print("template save, one core", saveOne.seconds);
    print("template save, all cores", saveAll.seconds);
    print("template load, one core", loadOne.seconds);
    print("template load, all cores", loadAll.seconds);
    print("zstd floor: pack the bands, one thread", packFloor.seconds);
    print("zstd floor: unpack the bands, one thread", unpackFloor.seconds);
    print("safe write of the template's bytes", rawSaves.seconds);
    print("plain read of the template's bytes", rawLoads.seconds);
    std::printf("template save, one core / zstd floor %25.2f\n",
                saveOne.seconds / packFloor.seconds);
    std::printf("template load, one core / zstd floor %25.2f\n",
                loadOne.seconds / unpackFloor.seconds);
    std::printf("template %.1f MB, the pixels deflated at the default level %.1f MB\n",
                fileBytes.size() / 1e6, deflated.size() / 1e6);

    for (const Fastest* figure :
         {&saveOne, &saveAll, &loadOne, &loadAll, &packFloor, &unpackFloor, &rawSaves, &rawLoads})
        if (!figure->measured()) {
            std::printf("a step failed: its figure was not measured\n");
            return 2;
        }
    bool met = check("template size / deflated pixels", double(fileBytes.size()) / deflated.size(),
                     1, false);
    if (cores.count() >= kCoresForTheTarget) {
        met &= check("template save, one core / all cores", saveOne.seconds / saveAll.seconds,
                     kSpeedUp, true);
        met &= check("template load, one core / all cores", loadOne.seconds / loadAll.seconds,
                     kSpeedUp, true);
    } else {
        std::printf("fewer than %d cores: the speed-up on all cores is not checked\n",
                    kCoresForTheTarget);
    }
    return met ? 0 : 1;
}
